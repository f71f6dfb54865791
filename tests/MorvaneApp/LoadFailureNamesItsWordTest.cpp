// End-to-end: a model that a reader refuses at a word (a keyword out of its place, a count, a
// group or a table row it cannot take) fails its conversion with 3, writes nothing, and names the input,
// the line (the byte offset in the binary form) and the word, in both converters:
//   Unable to convert "in.txt": line 15, "PIVOT", is not read into the model
// A file that ends before its model does is named where it ends (its last line, or its size in
// bytes) and by the block the reading was inside there:
//   Unable to convert "in.txt": line 63, the file ends inside ANIMATED_MESH "hat"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "MorvaneApp/ConverterTestSupport.h"
#include "MorvaneApp/SkinnedModelText.h"

namespace {

using converter_test::Contains;
using converter_test::ConversionBatch;

struct SDamage {
    const char* what;
    const char* anchor;       // lines of the skinned model, unique in it (without their CR LF)
    const char* replacement;  // what takes its place (lines without their CR LF)
    int damagedLine;          // the line of the replacement that the error names, from 0
    const char* word;
};

// The model with anchor's line replaced; *line receives the line number (from 1) of the
// replacement's damagedLine.
std::string Damaged(const SDamage& d, long long* line) {
    std::string text = converter_test::kSkinnedModelText;
    const std::string anchor = converter_test::WithCrLf(std::string(d.anchor) + "\n");
    const size_t at = text.find(anchor);
    EXPECT_NE(std::string::npos, at) << d.anchor;
    EXPECT_EQ(std::string::npos, text.find(anchor, at + 1)) << d.anchor;
    if (at == std::string::npos) return text;
    *line = converter_test::CountOf(text.substr(0, at), "\n") + 1 + d.damagedLine;
    text.replace(at, anchor.size(), converter_test::WithCrLf(std::string(d.replacement) + "\n"));
    return text;
}

class LoadFailureNamesItsWordTest : public converter_test::ConverterTest {
protected:
    // Each line of the batch failed with 3, wrote nothing and printed its own error line whole
    // (expected[i], after "<LOAD_ERROR> "), never the unnamed "could not be read".
    void ExpectEachRefused(const ConversionBatch& batch, const std::vector<ConversionBatch::SOutcome>& outcomes,
                           const std::vector<std::string>& expected) {
        ASSERT_EQ(batch.Lines().size(), outcomes.size());
        ASSERT_EQ(expected.size(), outcomes.size());
        for (size_t i = 0; i < outcomes.size(); ++i) {
            const ConversionBatch::SLine& line = batch.Lines()[i];
            ASSERT_TRUE(outcomes[i].ran) << line.what;
            EXPECT_EQ(3, outcomes[i].exitCode) << line.what << "\n" << outcomes[i].report;
            EXPECT_TRUE(Contains(outcomes[i].report, "<LOAD_ERROR> " + expected[i] + "\n"))
                << line.what << "\n" << expected[i] << "\n" << outcomes[i].report;
            EXPECT_FALSE(Contains(outcomes[i].report, "could not be read")) << line.what << "\n" << outcomes[i].report;
            EXPECT_FALSE(Exists(line.out)) << line.what;
        }
    }
};

TEST_F(LoadFailureNamesItsWordTest, InTextAndBinaryInBothConverters) {
    const SDamage kDamages[] = {
        // A helper's LINKINFO: its bone given a second PIVOT.
        {"a second PIVOT of a helper's bone", "      PIVOT -4.371139e-08 -1 0 1 1 -4.371139e-08 0 2 0 0 1 3 0 0 0 1",
         "      PIVOT -4.371139e-08 -1 0 1 1 -4.371139e-08 0 2 0 0 1 3 0 0 0 1\n"
         "      PIVOT -4.371139e-08 -1 0 1 1 -4.371139e-08 0 2 0 0 1 3 0 0 0 1",
         1, "PIVOT"},
        // An animated mesh's skin LINKINFO: a bone given a second PIVOT.
        {"a second PIVOT of a skin bone", "      PIVOT 1 0 0 0 0 1 0 0 0 0 1 0 0 0 0 1",
         "      PIVOT 1 0 0 0 0 1 0 0 0 0 1 0 0 0 0 1\n      PIVOT 1 0 0 0 0 1 0 0 0 0 1 0 0 0 0 1", 1, "PIVOT"},
        // A keyword of the helper where the link's END_OF_PARENT stands.
        {"END_OF_HELPER inside a LINKINFO", "    END_OF_PARENT", "    END_OF_HELPER", 0, "END_OF_HELPER"},
        // A keyword of the helper's table that a helper does not take.
        {"POINT in a helper", "  TYPE 1", "  TYPE 1\n  POINT", 1, "POINT"},
        // A group outside the announced groups.
        {"a GROUP past the announced", "GROUP 0 TYPE_FAN", "GROUP 1 TYPE_FAN", 0, "GROUP"},
        // A mesh keyword in the place of a group's primitive type.
        {"COUNT for a group's type", "GROUP 0 TYPE_LIST", "GROUP 0 COUNT", 0, "COUNT"},
        // A count that no skeleton or file holds, named at its keyword.
        {"BONES past a skeleton's bones", "  BONES 2", "  BONES 200", 0, "BONES"},
        {"FIXED_VERTEX_ATTRIBS of 6 attributes", "FIXED_VERTEX_ATTRIBS 7 3 0 0 0 0 0 0",
         "FIXED_VERTEX_ATTRIBS 6 3 0 0 0 0 0 0 0", 0, "FIXED_VERTEX_ATTRIBS"},
        // A material table naming a mesh twice: named at the second row.
        {"a mesh named twice in the table", "END_OF_MATERIAL_TABLE", "MESH 0 USES 0\nMESH 0 USES 0\nEND_OF_MATERIAL_TABLE",
         1, "MESH"},
        // A weighted vertex: its bone count above 4 named as written, a bone its LINKINFO lacks
        // by its name.
        {"a vertex blending 5 bones", "1 0 0 0 0 1 2 0.5 \"hip\" 0.5 \"knee\"", "1 0 0 0 0 1 05 0.5 \"hip\" 0.5 \"knee\"", 0,
         "05"},
        {"a vertex naming a bone its link lacks", "1 0 0 0 0 1 2 0.5 \"hip\" 0.5 \"knee\"",
         "1 0 0 0 0 1 2 0.5 \"hip\"\n0.5 \"ankle\"", 1, "ankle"},
        // Groups 0 and 2 of three not given while group 1 is: named at the GROUP given.
        {"a group not given before a later one", "PRIMITIVE_GEOMETRY_GROUPS 1\nGROUP 0 TYPE_FAN",
         "PRIMITIVE_GEOMETRY_GROUPS 3\nGROUP 1 TYPE_FAN", 1, "GROUP"},
        // Generic data that does not match the (no) attributes before it.
        {"GEN_ATTR_VERT_DATA of no attributes", "GENERIC_ATTRIBS\nGENERIC_ATTRIBS_END\nPRIMITIVE_GEOMETRY_GROUPS 1\nGROUP 0 TYPE_FAN",
         "GENERIC_ATTRIBS\nGEN_ATTR_VERT_DATA 1 3\nGENERIC_ATTRIBS_END\nPRIMITIVE_GEOMETRY_GROUPS 1\nGROUP 0 TYPE_FAN", 1,
         "GEN_ATTR_VERT_DATA"},
        {"GEN_ATTR_STATE_DATA of no attributes", "GENERIC_ATTRIBS\nGENERIC_ATTRIBS_END\nPRIMITIVE_GEOMETRY_GROUPS 1\nGROUP 0 TYPE_FAN",
         "GENERIC_ATTRIBS\nGEN_ATTR_STATE_DATA 2\nGENERIC_ATTRIBS_END\nPRIMITIVE_GEOMETRY_GROUPS 1\nGROUP 0 TYPE_FAN", 1,
         "GEN_ATTR_STATE_DATA"},
        // A material's texture unit given twice: named at the second, by its unit as written.
        {"a TEXTURE unit given twice", "END_OF_MATERIAL_LIST",
         "  MATERIAL 0 \"skin\"\n    TEXTURE 0\n      FILE_NAME \"skin.tga\"\n    END_OF_TEXTURE\n    TEXTURE 00\n"
         "      FILE_NAME \"skin.tga\"\n    END_OF_TEXTURE\n  END_OF_MATERIAL\nEND_OF_MATERIAL_LIST",
         4, "00"},
    };
    for (const bool legacy : {false, true}) {
        SCOPED_TRACE(legacy ? "Morvane-legacy" : "Morvane");
        const std::string program = legacy ? MORVANE_LEGACY_PROGRAM : MORVANE_PROGRAM;
        // The binary form: the skinned model written by tb, with its helper's PIVOT given twice.
        WriteTestFile("walker.txt", converter_test::kSkinnedModelText);
        const test_support::SProgramResult written =
            test_support::RunProgram(program, {"tb", "walker.txt", "walker.bin"}, root_.string());
        ASSERT_EQ(0, written.exitCode) << written.out;
        std::string binary = ReadTestFile("walker.bin");
        // The helper's link pivot: its id (6) and 16 floats, then END_OF_PARENT's id (5).
        const size_t helper = binary.find("muzzle");
        ASSERT_NE(std::string::npos, helper);
        const size_t pivotBytes = 2 + 16 * 4;
        size_t pivot = binary.find(std::string("\x06\x00", 2), helper);
        while (pivot != std::string::npos && binary.compare(pivot + pivotBytes, 2, std::string("\x05\x00", 2)) != 0)
            pivot = binary.find(std::string("\x06\x00", 2), pivot + 1);
        ASSERT_NE(std::string::npos, pivot);
        const std::string tb = binary;
        binary.insert(pivot + pivotBytes, binary.substr(pivot, pivotBytes));
        WriteTestFile("pivots.bin", binary);
        // The second weighted vertex: its bone count (2, an int) before the weight 0.5 of "hip".
        const std::string half("\x00\x00\x00\x3f", 4);
        const size_t count = tb.find(std::string("\x02\x00\x00\x00", 4) + half + std::string("hip\0", 4));
        ASSERT_NE(std::string::npos, count);
        std::string blends = tb;
        blends[count] = 5;
        WriteTestFile("blends.bin", blends);
        // Its second bone, "knee", named otherwise.
        const size_t knee = tb.find(half + std::string("knee\0", 5), count);
        ASSERT_NE(std::string::npos, knee);
        std::string lacks = tb;
        lacks.replace(knee + 4, 4, "kned");
        WriteTestFile("lacks.bin", lacks);

        ConversionBatch batch;
        std::vector<std::string> expected;
        for (size_t k = 0; k < std::size(kDamages); ++k) {
            long long line = 0;
            const std::string in = "in" + std::to_string(k) + ".txt";
            WriteTestFile(in, Damaged(kDamages[k], &line));
            const std::string named = "line " + std::to_string(line) + ", \"" + kDamages[k].word + "\"";
            batch.Add("tt", in, "out" + std::to_string(k) + ".txt", std::string(kDamages[k].what) + ", tt");
            expected.push_back("Unable to convert \"" + in + "\": " + named + ", is not read into the model");
            batch.Add("tb", in, "out" + std::to_string(k) + ".bin", std::string(kDamages[k].what) + ", tb");
            expected.push_back(expected.back());
        }
        batch.Add("bt", "pivots.bin", "pivots.txt", "a second PIVOT of a helper's bone, bt");
        expected.push_back("Unable to convert \"pivots.bin\": byte " + std::to_string(pivot + pivotBytes) +
                           ", \"PIVOT\", is not read into the model");
        batch.Add("bt", "blends.bin", "blends.txt", "a vertex blending 5 bones, bt");
        expected.push_back("Unable to convert \"blends.bin\": byte " + std::to_string(count) +
                           ", \"5\", is not read into the model");
        batch.Add("bt", "lacks.bin", "lacks.txt", "a vertex naming a bone its link lacks, bt");
        expected.push_back("Unable to convert \"lacks.bin\": byte " + std::to_string(knee + 4) +
                           ", \"kned\", is not read into the model");

        ExpectEachRefused(batch, batch.RunEach(program, root_.string()), expected);
    }
}

// A file cut before its model ends: inside a mesh's vertices, inside a material, after a
// mesh's end and before END_OF_MODEL; text and binary, both converters.
TEST_F(LoadFailureNamesItsWordTest, FileEndingBeforeItsModelNamesItsEndAndBlock) {
    const std::string model = converter_test::kSkinnedModelText;
    // The skinned model with one material in its list, written whole up to the material's
    // TEXTURE and cut there.
    const std::string materialHead = converter_test::WithCrLf(
        "  MATERIAL 0 \"skin\"\n    TEXTURE 0\n      FILE_NAME \"skin.tga\"\n    END_OF_TEXTURE\n");
    const size_t list = model.find("END_OF_MATERIAL_LIST\r\n");
    ASSERT_NE(std::string::npos, list);
    // The leg uses the material, so that its binary form keeps it.
    std::string withMaterial = model.substr(0, list) + materialHead + "  END_OF_MATERIAL\r\n" + model.substr(list);
    const size_t tableEnd = withMaterial.find("END_OF_MATERIAL_TABLE\r\n");
    ASSERT_NE(std::string::npos, tableEnd);
    withMaterial.insert(tableEnd, "MESH 0 USES 0\r\n");
    const std::string cutInMaterial = withMaterial.substr(0, list + materialHead.size());
    // Inside the hat's third vertex, its "0 1" read and its last number not.
    const size_t third = model.find("0 1 0\r\nGENERIC_ATTRIBS", model.find("ANIMATED_MESH \"hat\""));
    ASSERT_NE(std::string::npos, third);
    const std::string cutInVertices = model.substr(0, third + 3);
    // After the hat's END_OF_MESH, before END_OF_MODEL.
    const std::string cutBeforeEnd = model.substr(0, model.find("END_OF_MODEL"));
    struct SCut {
        const char* in;
        std::string text;
        const char* block;
    };
    const SCut kTextCuts[] = {
        {"vertices.txt", cutInVertices, "ANIMATED_MESH \"hat\""},
        {"material.txt", cutInMaterial, "MATERIAL \"skin\""},
        {"model.txt", cutBeforeEnd, "MODEL \"walker\""},
    };
    for (const bool legacy : {false, true}) {
        SCOPED_TRACE(legacy ? "Morvane-legacy" : "Morvane");
        const std::string program = legacy ? MORVANE_LEGACY_PROGRAM : MORVANE_PROGRAM;
        WriteTestFile("walker.txt", model);
        WriteTestFile("skin.txt", withMaterial);
        ConversionBatch whole;
        whole.Add("tb", "walker.txt", "walker.bin");
        whole.Add("tb", "skin.txt", "skin.bin");
        const std::vector<ConversionBatch::SOutcome> written = whole.RunEach(program, root_.string());
        ASSERT_EQ(2u, written.size());
        for (const ConversionBatch::SOutcome& outcome : written) ASSERT_EQ(0, outcome.exitCode) << outcome.report;
        const std::string walker = ReadTestFile("walker.bin");
        const std::string skin = ReadTestFile("skin.bin");
        // Binary cuts: right after the hat's last vertex (0 1 0 as floats), inside the
        // material after its name, and before END_OF_MODEL's id.
        const std::string lastVertex("\x00\x00\x00\x00\x00\x00\x80\x3f\x00\x00\x00\x00", 12);
        const size_t vertex = walker.find(lastVertex, walker.find(std::string("hat\0", 4)));
        ASSERT_NE(std::string::npos, vertex);
        const size_t skinName = skin.find(std::string("skin\0", 5));
        ASSERT_NE(std::string::npos, skinName);
        const SCut kBinaryCuts[] = {
            {"vertices.bin", walker.substr(0, vertex + lastVertex.size()), "ANIMATED_MESH \"hat\""},
            {"material.bin", skin.substr(0, skinName + 5), "MATERIAL \"skin\""},
            {"model.bin", walker.substr(0, walker.size() - 2), "MODEL \"walker\""},
        };

        ConversionBatch batch;
        std::vector<std::string> expected;
        for (const SCut& cut : kTextCuts) {
            WriteTestFile(cut.in, cut.text);
            // The file's last line: the cut text ends with its line end, or inside its last line.
            const size_t lines = converter_test::CountOf(cut.text, "\n") + (cut.text.back() == '\n' ? 0 : 1);
            const std::string named = "Unable to convert \"" + std::string(cut.in) + "\": line " + std::to_string(lines) +
                                      ", the file ends inside " + cut.block;
            for (const char* mode : {"tt", "tb"}) {
                batch.Add(mode, cut.in, std::string("out.") + mode + "." + cut.in, std::string(cut.in) + ", " + mode);
                expected.push_back(named);
            }
        }
        for (const SCut& cut : kBinaryCuts) {
            WriteTestFile(cut.in, cut.text);
            batch.Add("bt", cut.in, std::string("out.") + cut.in + ".txt", std::string(cut.in) + ", bt");
            expected.push_back("Unable to convert \"" + std::string(cut.in) + "\": byte " + std::to_string(cut.text.size()) +
                               ", the file ends inside " + cut.block);
        }
        ExpectEachRefused(batch, batch.RunEach(program, root_.string()), expected);
    }
}

}  // namespace
