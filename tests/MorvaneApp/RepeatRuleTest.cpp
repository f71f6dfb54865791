// End-to-end: both converters print the warnings of a model in the order of their lines, though
// a block notes a keyword given again only at its end, after what it noted as it read; and a
// value that comes back is warned only where another value stood.

#include <gtest/gtest.h>

#include <sstream>
#include <string>

#include "MorvaneApp/ConverterTestSupport.h"

namespace {

class RepeatRuleTest : public converter_test::ConverterTest {};

const char kPivot[] = "PIVOT 1 0 0 0 0 1 0 0 0 0 1 0 0 0 0 1 END_OF_PARENT END_OF_LINKINFO\r\n";

// Lines 1-32: a model's TIMESTAMP twice, a mesh whose layout and group count come back (kept,
// other, kept) around an obsolete MATERIAL_REF, and a helper whose LINKINFO comes back around
// a TYPE its kind replaces.
std::string Model() {
    return std::string("#!TXT#MODEL#\r\nMODEL \"m\"\r\nTIMESTAMP \"x\"\r\nTIMESTAMP \"y\"\r\n") +
           "MATERIAL_LIST\r\nEND_OF_MATERIAL_LIST\r\nMESH \"a\"\r\n"
           "FIXED_VERTEX_ATTRIBS 7 3 0 0 0 0 0 0\r\nFIXED_VERTEX_ATTRIBS 7 3 2 3 0 0 0 0\r\n"
           "FIXED_VERTEX_ATTRIBS 7 3 0 0 0 0 0 0\r\nMATERIAL_REF 0\r\n"
           "VERTS 3\r\n0 0 0\r\n1 0 0\r\n0 1 0\r\nGENERIC_ATTRIBS\r\nGENERIC_ATTRIBS_END\r\n"
           "PRIMITIVE_GEOMETRY_GROUPS 1\r\nPRIMITIVE_GEOMETRY_GROUPS 2\r\nPRIMITIVE_GEOMETRY_GROUPS 1\r\n"
           "GROUP 0 TYPE_LIST\r\nCOUNT 3\r\n0 1 2\r\nEND_OF_GROUP 0\r\nEND_OF_MESH \"a\"\r\n"
           "HELPER \"h\"\r\nTYPE 1\r\n"
           "LINKINFO LINK_TYPE NORMAL PARENT \"p\" " + kPivot +
           "LINKINFO LINK_TYPE NORMAL PARENT \"q\" " + kPivot + "TYPE 0\r\n" +
           "LINKINFO LINK_TYPE NORMAL PARENT \"p\" " + kPivot + "END_OF_HELPER \"h\"\r\nEND_OF_MODEL\r\n";
}

// The warning lines of a report, in order, without their marker.
std::string Warnings(const std::string& report) {
    std::istringstream in(report);
    std::string all;
    const std::string marker = "<WARNING> ";
    for (std::string line; std::getline(in, line);) {
        const size_t at = line.find(marker);
        if (at != std::string::npos) all += line.substr(at + marker.size()) + "\n";
    }
    return all;
}

TEST_F(RepeatRuleTest, WarningsPrintInTheOrderOfTheirLinesInBothConverters) {
    WriteTestFile("in.txt", Model());
    const std::string expected =
        "\"in.txt\": line 3, \"TIMESTAMP\", is left out: given again: the last value is kept\n"
        "\"in.txt\": line 9, \"FIXED_VERTEX_ATTRIBS\", is left out: given again: the last value is kept\n"
        "\"in.txt\": line 11, \"MATERIAL_REF\", is left out: the model's material table gives the mesh its material\n"
        "\"in.txt\": line 19, \"PRIMITIVE_GEOMETRY_GROUPS\", is left out: given again: the last value is kept\n"
        "\"in.txt\": line 29, \"LINKINFO\", is left out: given again: the last value is kept\n"
        "\"in.txt\": line 30, \"TYPE\", is left out: a value the engine does not use\n";
    for (const char* program : {MORVANE_PROGRAM, MORVANE_LEGACY_PROGRAM}) {
        converter_test::ConversionBatch batch;
        batch.Add("tt", "in.txt", "out.txt", "the model");
        batch.Add("tb", "in.txt", "out.bin", "the model");
        const std::vector<converter_test::ConversionBatch::SOutcome> outcomes = batch.RunEach(program, root_.string());
        for (const converter_test::ConversionBatch::SOutcome& outcome : outcomes) {
            EXPECT_TRUE(outcome.ran) << program;
            EXPECT_EQ(0, outcome.exitCode) << program << "\n" << outcome.report;
            EXPECT_EQ(expected, Warnings(outcome.report)) << program << "\n" << outcome.report;
        }
    }
}

}  // namespace
