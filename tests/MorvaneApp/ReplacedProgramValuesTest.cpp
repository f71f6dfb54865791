// End-to-end test of what both converters replace in a material's PROGRAM section: a parameter's
// NAME, SEMANTIC, TYPE or SIZE given again with another value (the last is kept), an effect
// given ENABLED and then DISABLED (the first state is kept) and the other way round (ENABLED is
// kept). Each converts with 0 and one warning naming the input, the line of what goes, its word
// and why; its output is the output of the same model without it, in text and binary, and
// converts to itself without a warning. Each converter runs once, over a batch of all cases.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "MorvaneApp/ConverterTestSupport.h"

namespace {

using converter_test::Contains;
using converter_test::CountOf;
using converter_test::WithCrLf;
using test_support::SProgramResult;

struct SReplacedProgramCase {
    std::string what;
    std::string anchor;   // the first place of these lines in the model (LF ends lines here)
    std::string with;     // in its place: the model holding what goes
    std::string without;  // in its place: the same model without it
    std::string marker;   // the line of its first place at or after the anchor's is the warning's
    std::string word;
    std::string reason;
};

constexpr const char* kLastKept = "given again: the last value is kept";
constexpr const char* kFirstKept = "given again: the first value is kept";

class ReplacedProgramValuesTest : public converter_test::ConverterTest {
protected:
    void SetUp() override {
        ConverterTest::SetUp();
        CopyBothExamples();
    }

    // Writes in<i>.txt and without<i>.txt of each case, converts them all in one batch (text and
    // binary, then the text written once more) and checks the warnings and outputs.
    void ExpectEach(const char* program, const std::string& modelFile, const std::vector<SReplacedProgramCase>& cases) {
        const std::string model = ReadTestFile(modelFile);
        converter_test::ConversionBatch batch;
        std::vector<std::string> warnings;
        for (size_t i = 0; i < cases.size(); ++i) {
            const SReplacedProgramCase& c = cases[i];
            const std::string n = std::to_string(i);
            const size_t at = model.find(WithCrLf(c.anchor));
            ASSERT_NE(std::string::npos, at) << c.what;
            std::string with = model, without = model;
            with.replace(at, WithCrLf(c.anchor).size(), WithCrLf(c.with));
            without.replace(at, WithCrLf(c.anchor).size(), WithCrLf(c.without));
            WriteTestFile("in" + n + ".txt", with);
            WriteTestFile("without" + n + ".txt", without);
            const size_t word = with.find(WithCrLf(c.marker), at);
            ASSERT_NE(std::string::npos, word) << c.what;
            const long long line = 1 + std::count(with.begin(), with.begin() + long(word), '\n');
            const std::string warning = "\"in" + n + ".txt\": line " + std::to_string(line) + ", \"" + c.word +
                                        "\", is left out: " + c.reason;
            warnings.push_back("<WARNING> " + warning + "\n");
            // The input's conversions warn of what goes, and no other conversion warns at all.
            batch.Add("tt", "in" + n + ".txt", "out" + n + ".txt", c.what + ", tt", {warning});
            batch.Add("tt", "without" + n + ".txt", "plain" + n + ".txt", c.what + ", the model without it, tt");
            batch.Add("tb", "in" + n + ".txt", "out" + n + ".bin", c.what + ", tb", {warning});
            batch.Add("tb", "without" + n + ".txt", "plain" + n + ".bin", c.what + ", the model without it, tb");
            batch.Add("tt", "out" + n + ".txt", "again" + n + ".txt", c.what + ", what tt wrote");
        }
        const SProgramResult r = batch.Run(program, root_.string());
        EXPECT_EQ("", converter_test::WarningsAwayFromTheirWords(r.out, root_)) << program;
        ASSERT_EQ(0, r.exitCode) << program << "\n" << batch.StoppedAt(r);
        EXPECT_TRUE(batch.EachWarned(r)) << program;
        for (size_t i = 0; i < cases.size(); ++i) {
            const std::string n = std::to_string(i);
            const std::string context = std::string(program) + ": " + cases[i].what;
            // One warning for the text and one for the binary conversion of the same input.
            EXPECT_EQ(2u, CountOf(r.out, warnings[i])) << context << "\n" << warnings[i] << r.out;
            EXPECT_EQ(2u, CountOf(r.out, "\"in" + n + ".txt\": line ")) << context << "\n" << r.out;
            EXPECT_FALSE(Contains(r.out, "\"without" + n + ".txt\": line ")) << context << "\n" << r.out;
            EXPECT_FALSE(Contains(r.out, "\"out" + n + ".txt\": line ")) << context << "\n" << r.out;
            EXPECT_EQ(ReadTestFile("plain" + n + ".txt"), ReadTestFile("out" + n + ".txt")) << context;
            EXPECT_EQ(ReadTestFile("plain" + n + ".bin"), ReadTestFile("out" + n + ".bin")) << context;
            EXPECT_EQ(ReadTestFile("plain" + n + ".txt"), ReadTestFile("again" + n + ".txt")) << context;
        }
    }
};

// A PARAMETER block holding lines, at indent.
std::string Block(const std::string& indent, const std::string& lines) {
    return indent + "PARAMETER\n" + lines + indent + "END_OF_PARAMETER\n";
}

TEST_F(ReplacedProgramValuesTest, CurrentConverter) {
    // The converter's effect list gives "general" the tangent, a vertex attribute of four floats.
    const std::string section = "    EFFECT \"general\"\n    ENABLED\n    PARAMETERS_BEGIN\n";
    const std::string anchor = section;
    const std::string tangent = "        NAME \"tangent\"\n        SEMANTIC VERT_ATTRIB_TANGENT\n        TYPE FLOAT\n"
                                "        SIZE 4\n";
    const std::string plain = section + Block("      ", tangent);
    const std::string disabled = "    EFFECT \"general\"\n    DISABLED\n";
    const std::vector<SReplacedProgramCase> cases = {
        {"NAME twice", anchor, section + Block("      ", "        NAME \"binormal\"\n" + tangent), plain,
         "        NAME \"binormal\"", "NAME", kLastKept},
        {"SEMANTIC twice", anchor,
         section + Block("      ", "        NAME \"tangent\"\n        SEMANTIC VERT_ATTRIB_GENERIC\n"
                                  "        SEMANTIC VERT_ATTRIB_TANGENT\n        TYPE FLOAT\n        SIZE 4\n"),
         plain, "        SEMANTIC VERT_ATTRIB_GENERIC", "SEMANTIC", kLastKept},
        {"TYPE twice", anchor,
         section + Block("      ", "        NAME \"tangent\"\n        SEMANTIC VERT_ATTRIB_TANGENT\n"
                                  "        TYPE FLOAT_VEC4\n        TYPE FLOAT\n        SIZE 4\n"),
         plain, "        TYPE FLOAT_VEC4", "TYPE", kLastKept},
        {"SIZE twice", anchor,
         section + Block("      ", "        NAME \"tangent\"\n        SEMANTIC VERT_ATTRIB_TANGENT\n"
                                  "        TYPE FLOAT\n        SIZE 3\n        SIZE 4\n"),
         plain, "        SIZE 3", "SIZE", kLastKept},
        {"ENABLED, then DISABLED", anchor,
         "    EFFECT \"general\"\n    ENABLED\n" + disabled + "    PARAMETERS_BEGIN\n",
         anchor, disabled, "general", kFirstKept},
        {"DISABLED, then ENABLED", anchor, disabled + anchor, anchor, disabled, "general", kLastKept},
    };
    ExpectEach(MORVANE_PROGRAM, "ship.txt", cases);
}

TEST_F(ReplacedProgramValuesTest, OlderConverter) {
    // The older example's deck material gives "shineMap" its colour.
    const std::string shine = "      PARAMETER\n        NAME \"shine\"\n        SEMANTIC COLOR\n"
                              "        TYPE FLOAT_VEC4\n        SIZE 1\n";
    const std::string shineTail = "        DATA 0.5 0.5 0.5 1\n      END_OF_PARAMETER\n";
    const std::string hull = "    EFFECT \"diffuseMap\"\n    ENABLED\n    PARAMETERS_BEGIN\n";
    const std::string disabled = "    EFFECT \"diffuseMap\"\n    DISABLED\n";
    const std::vector<SReplacedProgramCase> cases = {
        {"NAME twice", shine,
         "      PARAMETER\n        NAME \"shineTex\"\n        NAME \"shine\"\n        SEMANTIC COLOR\n"
         "        TYPE FLOAT_VEC4\n        SIZE 1\n",
         shine, "        NAME \"shineTex\"", "NAME", kLastKept},
        {"SEMANTIC twice", shine,
         "      PARAMETER\n        NAME \"shine\"\n        SEMANTIC VALUE\n        SEMANTIC COLOR\n"
         "        TYPE FLOAT_VEC4\n        SIZE 1\n",
         shine, "        SEMANTIC VALUE", "SEMANTIC", kLastKept},
        {"TYPE twice", shine,
         "      PARAMETER\n        NAME \"shine\"\n        SEMANTIC COLOR\n        TYPE FLOAT_VEC3\n"
         "        TYPE FLOAT_VEC4\n        SIZE 1\n",
         shine, "        TYPE FLOAT_VEC3", "TYPE", kLastKept},
        {"SIZE twice", shine + shineTail,
         "      PARAMETER\n        NAME \"shine\"\n        SEMANTIC COLOR\n        TYPE FLOAT_VEC4\n        SIZE 2\n"
         "        SIZE 1\n" + shineTail,
         shine + shineTail, "        SIZE 2", "SIZE", kLastKept},
        {"ENABLED, then DISABLED", hull,
         "    EFFECT \"diffuseMap\"\n    ENABLED\n" + disabled + "    PARAMETERS_BEGIN\n",
         hull, disabled, "diffuseMap", kFirstKept},
        {"DISABLED, then ENABLED", hull, disabled + hull, hull, disabled, "diffuseMap", kLastKept},
    };
    ExpectEach(MORVANE_LEGACY_PROGRAM, "boat.txt", cases);
}

}  // namespace
