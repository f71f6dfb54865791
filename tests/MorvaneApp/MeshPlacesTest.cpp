// End-to-end tests of both converters on what their mesh readers replace where it stands: an
// index of a mesh block's text that the 16 bits do not hold (named by its word at its own line),
// a group count above the groups given in the file's last mesh (in text and in binary, however
// large the count), and an animated mesh's LINKINFO given again after the WVERTS that name its
// bones (the last one holds, the warning stands at the one that goes). Each converts with 0 and
// one warning naming the input, the place of the word, the word and why; its output is that of
// the same model without it, and every other conversion of the batch warns of nothing. Each
// converter runs one batch over every text case, then one over the binary inputs made from its
// own output, which a GENERIC_ATTRIBS section after one that held attributes ends with 3 (the
// reader refuses it at its keyword; GenericAttribGivenAgainTest checks every such case).

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "MorvaneApp/ConverterTestSupport.h"
#include "MorvaneApp/SkinnedModelText.h"

namespace {

using converter_test::Bin;
using converter_test::Contains;
using converter_test::ConversionBatch;
using test_support::SProgramResult;

constexpr const char* kReplaced = "the engine replaces this value with its own, which is written in its place";
constexpr const char* kAgain = "given again: the last value is kept";

// The skinned model with a plain mesh last, whose group cases edit.
std::string Model() {
    std::string model = converter_test::kSkinnedModelText;
    const std::string deck =
        "MESH \"deck\"\r\nFIXED_VERTEX_ATTRIBS 7 3 0 0 0 0 0 0\r\nVERTS 3\r\n0 0 0\r\n1 0 0\r\n0 1 0\r\n"
        "GENERIC_ATTRIBS\r\nGENERIC_ATTRIBS_END\r\nPRIMITIVE_GEOMETRY_GROUPS 1\r\nGROUP 0 TYPE_LIST\r\nCOUNT 3\r\n"
        "0 1 2\r\nEND_OF_GROUP 0\r\nEND_OF_MESH \"deck\"\r\n";
    return model.insert(model.rfind("END_OF_MODEL"), deck);
}

struct SMeshPlaceCase {
    std::string anchor;   // its last place in the model
    std::string with;     // in its place: the model holding what goes
    std::string without;  // in its place: the same model without it
    std::string word;     // the warning names it, at its first place in with
    const char* reason;
    std::vector<std::string> more = {};  // further words warned of, each at its first place after the one before
};

const std::string kLegBones =
    "    BONE \"hip\"\r\n      PIVOT 1 0 0 0 0 1 0 0 0 0 1 0 0 0 0 1\r\n    END_OF_BONE\r\n"
    "    BONE \"knee\"\r\n      PIVOT 1 0 0 0 0 1 0 1 0 0 1 0 0 0 0 1\r\n    END_OF_BONE\r\n";
// The leg's link again, its bones in the other order and the knee moved.
const std::string kLegLinkAgain =
    "LINKINFO\r\n  LINK_TYPE SKIN\r\n  BONES 2\r\n"
    "    BONE \"knee\"\r\n      PIVOT 1 0 0 0 0 1 0 3 0 0 1 0 0 0 0 1\r\n    END_OF_BONE\r\n"
    "    BONE \"hip\"\r\n      PIVOT 1 0 0 0 0 1 0 0 0 0 1 0 0 0 0 1\r\n    END_OF_BONE\r\n"
    "  END_OF_BONES\r\nEND_OF_LINKINFO\r\n";
const std::string kLegWeights =
    "WVERTS 3\r\n0 0 0 0 0 1 1 1 \"hip\"\r\n1 0 0 0 0 1 2 0.5 \"hip\" 0.5 \"knee\"\r\n"
    "0 1 0 0 0 1 2 0.5 \"hip\" 0.5 \"knee\"\r\n";

std::vector<SMeshPlaceCase> TextCases() {
    const std::string groups = "PRIMITIVE_GEOMETRY_GROUPS 1\r\nGROUP 0 TYPE_LIST";
    const std::string link = "LINKINFO\r\n  LINK_TYPE SKIN\r\n  BONES 2\r\n" + kLegBones + "  END_OF_BONES\r\nEND_OF_LINKINFO\r\n";
    const std::string layout = "FIXED_VERTEX_ATTRIBS 7 3 0 3 0 0 0 0\r\n";
    return {
        {"0 1 2\r\n", "0 1\r\n65537\r\n", "0 1\r\n1\r\n", "65537", kReplaced},
        {"0 1 2\r\n", "0 -65535 ; a comment 65539\r\n65538\r\n", "0 1\r\n2\r\n", "-65535", kReplaced, {"65538"}},
        {groups, "PRIMITIVE_GEOMETRY_GROUPS 9\r\nGROUP 0 TYPE_LIST", groups, "PRIMITIVE_GEOMETRY_GROUPS", kReplaced},
        {groups, "PRIMITIVE_GEOMETRY_GROUPS 2000000000\r\nGROUP 0 TYPE_LIST", groups, "PRIMITIVE_GEOMETRY_GROUPS",
         kReplaced},
        {link + layout + kLegWeights, link + layout + kLegWeights + kLegLinkAgain, kLegLinkAgain + layout + kLegWeights,
         "LINKINFO", kAgain},
    };
}

class MeshPlacesTest : public converter_test::ConverterTest {
protected:
    // Runs program over batch, whose warnings each stand at their word.
    SProgramResult RunBatch(const char* program, const ConversionBatch& batch) {
        SProgramResult r = batch.Run(program, root_.string());
        EXPECT_EQ("", converter_test::WarningsAwayFromTheirWords(r.out, root_)) << program;
        return r;
    }

    // The warning of input at where (line n or byte n) for word, without its tag.
    static std::string Warning(const std::string& input, const std::string& where, const std::string& word,
                               const char* reason) {
        return "\"" + input + "\": " + where + ", \"" + word + "\", is left out: " + reason;
    }

    static void ExpectOnce(const SProgramResult& r, const std::string& warning) {
        const size_t first = r.out.find(warning);
        EXPECT_NE(std::string::npos, first) << warning << r.out;
        EXPECT_EQ(std::string::npos, r.out.find(warning, first + 1)) << warning << r.out;
    }

    void ExpectEach(const char* program) {
        const std::string model = Model();
        const std::vector<SMeshPlaceCase> cases = TextCases();
        ConversionBatch batch;
        std::vector<std::string> warnings;
        for (size_t i = 0; i < cases.size(); ++i) {
            const SMeshPlaceCase& c = cases[i];
            const std::string n = std::to_string(i);
            const size_t anchor = model.rfind(c.anchor);
            ASSERT_NE(std::string::npos, anchor) << c.anchor;
            const std::string with = std::string(model).replace(anchor, c.anchor.size(), c.with);
            const std::string without = std::string(model).replace(anchor, c.anchor.size(), c.without);
            WriteTestFile("in" + n + ".txt", with);
            WriteTestFile("plain" + n + ".txt", without);
            size_t at = with.find(c.word, c.word == "LINKINFO" ? model.find("ANIMATED_MESH") : anchor);
            const long long line = 1 + std::count(with.begin(), with.begin() + long(at), '\n');
            warnings.push_back(Warning("in" + n + ".txt", "line " + std::to_string(line), c.word, c.reason));
            std::vector<std::string> all = {warnings.back()};
            for (const std::string& word : c.more) {
                at = with.find(word, at + 1);
                ASSERT_NE(std::string::npos, at) << word;
                all.push_back(Warning("in" + n + ".txt",
                                      "line " + std::to_string(1 + std::count(with.begin(), with.begin() + long(at), '\n')),
                                      word, c.reason));
            }
            for (const char* mode : {"tt", "tb"}) {
                const std::string extension = mode == std::string("tt") ? ".txt" : ".bin";
                batch.Add(mode, "in" + n + ".txt", "out" + n + extension, c.word + ", " + mode, all);
                batch.Add(mode, "plain" + n + ".txt", "expected" + n + extension, c.word + ", the model without it, " + mode);
            }
        }
        // The model in binary, for the binary inputs below.
        WriteTestFile("model.txt", model);
        batch.Add("tb", "model.txt", "model.bin", "the model in binary");
        const SProgramResult r = RunBatch(program, batch);
        ASSERT_EQ(0, r.exitCode) << batch.StoppedAt(r);
        EXPECT_TRUE(batch.EachWarned(r)) << program;
        for (size_t i = 0; i < cases.size(); ++i) {
            const std::string n = std::to_string(i);
            // One warning for the text and one for the binary output of the same input.
            const std::string warning = "<WARNING> " + warnings[i] + "\n";
            const size_t first = r.out.find(warning);
            EXPECT_NE(std::string::npos, first) << warning << r.out;
            EXPECT_NE(std::string::npos, r.out.find(warning, first + 1)) << warning << r.out;
            EXPECT_FALSE(Contains(r.out, "\"plain" + n + ".txt\": line")) << r.out;
            EXPECT_EQ(ReadTestFile("expected" + n + ".txt"), ReadTestFile("out" + n + ".txt")) << cases[i].with;
            EXPECT_EQ(ReadTestFile("expected" + n + ".bin"), ReadTestFile("out" + n + ".bin")) << cases[i].with;
        }

        // The binary form: the last mesh's PRIMITIVE_GEOMETRY_GROUPS 1 GROUP 0 (ids 4 and 5 in a
        // mesh block) announcing more groups.
        const std::string bytes = ReadTestFile("model.bin");
        const std::string once = Bin().Id(4).Int(1).Id(5).Int(0).Bytes();
        const size_t at = bytes.rfind(once);
        ASSERT_NE(std::string::npos, at);
        const int counts[] = {2, 3, 9, 2000000000};
        ConversionBatch binaryBatch;
        binaryBatch.Add("bt", "model.bin", "model_again.txt", "the model back to text");
        for (int count : counts) {
            const std::string n = std::to_string(count);
            WriteTestFile("in" + n + ".bin", std::string(bytes).replace(at, once.size(), Bin().Id(4).Int(count).Id(5).Int(0).Bytes()));
            binaryBatch.Add("bt", "in" + n + ".bin", "out" + n + ".txt", "PRIMITIVE_GEOMETRY_GROUPS " + n,
                            {Warning("in" + n + ".bin", "byte " + std::to_string(at), "PRIMITIVE_GEOMETRY_GROUPS", kReplaced)});
        }
        // Last, a GENERIC_ATTRIBS section of the last mesh after one that held an attribute
        // with its data: refused at its keyword, after the reader's report, which ends the batch.
        const bool older = std::string(program) == MORVANE_LEGACY_PROGRAM;
        const std::string empty = "GENERIC_ATTRIBS\r\nGENERIC_ATTRIBS_END\r\n";
        const std::string held = "GENERIC_ATTRIBS\r\n  GENERIC_ATTRIB\r\n    NAME \"tangent\"\r\n    SEMANTIC TANGENT\r\n"
                                 "    FULL_VERT_DATA\r\n" + std::string(older ? "" : "    SIZE 4\r\n") +
                                 "  GENERIC_ATTRIB_END\r\n  GEN_ATTR_VERT_DATA " + (older ? "1" : "4") +
                                 " 12\r\n  1 0 0 1 1 0 0 1 1 0 0 1 GENERIC_ATTRIBS_END\r\n";
        std::string sections = model;
        const size_t deckSection = sections.rfind(empty);
        sections.replace(deckSection, empty.size(), held + empty);
        WriteTestFile("sections.txt", sections);
        const long long sectionLine = 1 + std::count(sections.begin(), sections.begin() + long(deckSection + held.size()), '\n');
        binaryBatch.Add("tt", "sections.txt", "sections_out.txt", "a GENERIC_ATTRIBS section after one that held attributes");
        const SProgramResult b = RunBatch(program, binaryBatch);
        ASSERT_EQ(3, b.exitCode) << binaryBatch.StoppedAt(b);
        const std::string refusal = binaryBatch.Report(b, binaryBatch.Lines().size() - 1);
        EXPECT_TRUE(Contains(refusal, " genAttribsFloatSize == 0 && genAttribs2FloatSize == 0\n")) << refusal;
        EXPECT_TRUE(Contains(refusal, "<LOAD_ERROR> Unable to convert \"sections.txt\": line " + std::to_string(sectionLine) +
                                          ", \"GENERIC_ATTRIBS\", is not read into the model\n"))
            << refusal;
        EXPECT_FALSE(std::filesystem::exists(root_ / "sections_out.txt"));
        EXPECT_TRUE(binaryBatch.EachWarned(b)) << program;
        for (size_t i = 1; i + 1 < binaryBatch.Lines().size(); ++i) {
            const int count = counts[i - 1];
            const std::string n = std::to_string(count);
            ExpectOnce(b, "<WARNING> " + binaryBatch.Lines()[i].warnings.front() + "\n");
            EXPECT_EQ(ReadTestFile("model_again.txt"), ReadTestFile("out" + n + ".txt")) << count;
        }

        // A group count below 0 is refused by its number as written, at its own line, and
        // nothing is written (the binary form's byte is checked in-process).
        const std::string groups = "PRIMITIVE_GEOMETRY_GROUPS 1\r\nGROUP 0 TYPE_LIST";
        std::string negative = model;
        const size_t count = negative.rfind(groups);
        negative.replace(count, groups.size(), "PRIMITIVE_GEOMETRY_GROUPS\r\n-1\r\nGROUP 0 TYPE_LIST");
        WriteTestFile("negative.txt", negative);
        const long long line = 2 + std::count(negative.begin(), negative.begin() + long(count), '\n');
        const SProgramResult refused =
            test_support::RunProgram(program, {"tt", "negative.txt", "negative_out.txt"}, root_.string());
        EXPECT_EQ(3, refused.exitCode) << refused.out;
        EXPECT_TRUE(Contains(refused.out, "<LOAD_ERROR> Unable to convert \"negative.txt\": line " + std::to_string(line) +
                                              ", \"-1\", is not read into the model\n"))
            << refused.out;
        EXPECT_FALSE(std::filesystem::exists(root_ / "negative_out.txt"));
    }
};

TEST_F(MeshPlacesTest, CurrentConverter) { ExpectEach(MORVANE_PROGRAM); }

TEST_F(MeshPlacesTest, OlderConverter) {
    // The older converter's effect list and shaders.
    std::filesystem::copy(std::filesystem::path(MORVANE_EXAMPLES) / "legacy" / "share", root_ / "share",
                          std::filesystem::copy_options::recursive);
    ExpectEach(MORVANE_LEGACY_PROGRAM);
}

}  // namespace
