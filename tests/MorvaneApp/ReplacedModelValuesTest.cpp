// End-to-end tests of both converters on values their model readers replace with the engine's
// own or drop for a later one: a helper's PIVOT given twice, a generic attribute's NAME given
// twice, a source file other than the writer's, more groups announced than given, a format
// version other than 5. Each converts with 0 and one warning naming the input, the line of the
// word that goes, the word and why; its output is that of the same model without it, and
// converts to itself without a warning. One batch run per converter holds every case.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "MorvaneApp/ConverterTestSupport.h"

namespace {

using converter_test::Contains;
using converter_test::WithCrLf;
using test_support::SProgramResult;

constexpr const char* kReplaced = "the engine replaces this value with its own, which is written in its place";
constexpr const char* kAgain = "given again: the last value is kept";

// The model the cases edit (LF ends lines here); genericAttribute is its mesh's one generic
// attribute with its data.
std::string Model(const std::string& genericAttribute) {
    return "#!TXT#MODEL#\n"
           "MODEL \"ship\"\n"
           "EXPORT_VERSION 5\n"
           "SOURCE_FILE \"#kstsave#\"\n"
           "MATERIAL_LIST\n"
           "END_OF_MATERIAL_LIST\n"
           "MATERIAL_TABLE\n"
           "END_OF_MATERIAL_TABLE\n"
           "HELPER \"mast\"\n"
           "  TYPE 1\n"
           "  PIVOT 1 0 0 0 0 1 0 4 0 0 1 0.5 0 0 0 1\n"
           "  LINKINFO LINK_TYPE NONE\n"
           "  END_OF_LINKINFO\n"
           "END_OF_HELPER \"mast\"\n"
           "BASIC_HELPER \"bow\"\n"
           "  TYPE 0\n"
           "  PIVOT 1 0 0 2 0 1 0 0 0 0 1 0 0 0 0 1\n"
           "END_OF_HELPER \"bow\"\n"
           "MESH \"hull\"\n"
           "FIXED_VERTEX_ATTRIBS 7 3 0 0 0 0 0 0\n"
           "VERTS 3\n"
           "0 0 0\n"
           "1 0 0\n"
           "0 1 0\n"
           "GENERIC_ATTRIBS\n"
           "  GENERIC_ATTRIB\n" +
           genericAttribute +
           "GENERIC_ATTRIBS_END\n"
           "PRIMITIVE_GEOMETRY_GROUPS 1\n"
           "GROUP 0 TYPE_LIST\n"
           "COUNT 3\n"
           "0 1 2\n"
           "END_OF_GROUP 0\n"
           "END_OF_MESH \"hull\"\n"
           "END_OF_MODEL\n";
}

// The current build's attribute ("wind", 4 floats) and the older build's (four floats a slot).
const std::string kWind = "    NAME \"wind\"\n    SEMANTIC GENERIC\n    FULL_VERT_DATA\n    SIZE 4\n  GENERIC_ATTRIB_END\n"
                          "  GEN_ATTR_VERT_DATA 4 12\n  1 2 3 4 5 6 7 8 9 10 11 12\n";
const std::string kTangent = "    NAME \"tangent\"\n    SEMANTIC TANGENT\n    FULL_VERT_DATA\n  GENERIC_ATTRIB_END\n"
                             "  GEN_ATTR_VERT_DATA 1 12\n  1 2 3 4 5 6 7 8 9 10 11 12\n";

struct SReplacedModelCase {
    std::string anchor;   // its first place in the model
    std::string with;     // in its place: the model holding the value that goes
    std::string without;  // in its place: the same model without it
    std::string word;     // the warning names it, at its first place in with from the anchor on
    const char* reason;
};

class ReplacedModelValuesTest : public converter_test::ConverterTest {
protected:
    void SetUp() override {
        ConverterTest::SetUp();
        // The older converter's effect list and shaders.
        std::filesystem::copy(std::filesystem::path(MORVANE_EXAMPLES) / "legacy" / "share", root_ / "share",
                              std::filesystem::copy_options::recursive);
    }

    // Runs program once over a batch of every case: the input with the case's value, the same
    // model without it, and the text written from the input again.
    void ExpectEach(const char* program, const std::string& model, const std::vector<SReplacedModelCase>& cases) {
        converter_test::ConversionBatch batch;
        std::vector<std::string> warnings;
        for (size_t i = 0; i < cases.size(); ++i) {
            const SReplacedModelCase& c = cases[i];
            const std::string n = std::to_string(i);
            const size_t anchor = model.find(c.anchor);
            ASSERT_NE(std::string::npos, anchor) << c.anchor;
            const std::string with = std::string(model).replace(anchor, c.anchor.size(), c.with);
            const std::string without = std::string(model).replace(anchor, c.anchor.size(), c.without);
            WriteTestFile("in" + n + ".txt", WithCrLf(with));
            WriteTestFile("plain" + n + ".txt", WithCrLf(without));
            const size_t at = with.find(c.word, anchor);
            const long long line = 1 + std::count(with.begin(), with.begin() + long(at), '\n');
            warnings.push_back("\"in" + n + ".txt\": line " + std::to_string(line) + ", \"" + c.word +
                               "\", is left out: " + c.reason);
            // The input's conversion warns of what goes, and no other conversion warns at all.
            batch.Add("tt", "in" + n + ".txt", "out" + n + ".txt", c.with, {warnings.back()});
            batch.Add("tt", "plain" + n + ".txt", "expected" + n + ".txt", c.with + ", the model without it");
            batch.Add("tt", "out" + n + ".txt", "again" + n + ".txt", c.with + ", what was written");
        }
        const SProgramResult r = batch.Run(program, root_.string());
        EXPECT_EQ("", converter_test::WarningsAwayFromTheirWords(r.out, root_)) << program;
        ASSERT_EQ(0, r.exitCode) << batch.StoppedAt(r);
        EXPECT_TRUE(batch.EachWarned(r)) << program;
        for (auto& warning : warnings) warning = "<WARNING> " + warning + "\n";
        for (size_t i = 0; i < cases.size(); ++i) {
            const std::string n = std::to_string(i);
            // One warning per kind and word, and none for the model without the value or for
            // what was written.
            const size_t first = r.out.find(warnings[i]);
            EXPECT_NE(std::string::npos, first) << warnings[i] << r.out;
            EXPECT_EQ(std::string::npos, r.out.find(warnings[i], first + 1)) << warnings[i] << r.out;
            EXPECT_FALSE(Contains(r.out, "\"plain" + n + ".txt\": line")) << r.out;
            EXPECT_FALSE(Contains(r.out, "\"out" + n + ".txt\": line")) << r.out;
            const std::string out = ReadTestFile("out" + n + ".txt");
            EXPECT_EQ(ReadTestFile("expected" + n + ".txt"), out) << cases[i].with;
            EXPECT_EQ(out, ReadTestFile("again" + n + ".txt")) << cases[i].with;
        }
    }
};

std::vector<SReplacedModelCase> Cases(const std::string& firstAttributeLine) {
    return {
        {"  PIVOT 1 0 0 2", "  PIVOT 1 0 0 9 0 1 0 0 0 0 1 0 0 0 0 1\n  PIVOT 1 0 0 2", "  PIVOT 1 0 0 2", "PIVOT", kAgain},
        {"  PIVOT 1 0 0 0 0 1 0 4", "  PIVOT 1 0 0 0 0 1 0 9 0 0 1 0.5 0 0 0 1\n  PIVOT 1 0 0 0 0 1 0 4",
         "  PIVOT 1 0 0 0 0 1 0 4", "PIVOT", kAgain},
        {firstAttributeLine, "    NAME \"binormal\"\n" + firstAttributeLine, firstAttributeLine, "NAME", kAgain},
        {"SOURCE_FILE \"#kstsave#\"", "SOURCE_FILE \"c:/models/ship.max\"", "SOURCE_FILE \"#kstsave#\"", "SOURCE_FILE",
         kReplaced},
        {"PRIMITIVE_GEOMETRY_GROUPS 1", "PRIMITIVE_GEOMETRY_GROUPS 3", "PRIMITIVE_GEOMETRY_GROUPS 1",
         "PRIMITIVE_GEOMETRY_GROUPS", kReplaced},
        {"EXPORT_VERSION 5", "EXPORT_VERSION 4", "EXPORT_VERSION 5", "EXPORT_VERSION", kReplaced},
        {"EXPORT_VERSION 5", "EXPORT_VERSION 6", "EXPORT_VERSION 5", "EXPORT_VERSION", kReplaced},
    };
}

TEST_F(ReplacedModelValuesTest, CurrentConverterWarnsAndWritesTheModelWithoutTheValue) {
    ExpectEach(MORVANE_PROGRAM, Model(kWind), Cases("    NAME \"wind\""));
}

TEST_F(ReplacedModelValuesTest, OlderConverterWarnsAndWritesTheModelWithoutTheValue) {
    ExpectEach(MORVANE_LEGACY_PROGRAM, Model(kTangent), Cases("    NAME \"tangent\""));
}

}  // namespace
