// End-to-end tests of both converters on whole numbers that the reader's int cannot hold: each
// fails the conversion with 3, naming the input, the line and the number as written, before the
// place's reader judges anything, and writes nothing. The examples are the ship and the older
// converter's boat, each with one number replaced. Every whole-number place is run through
// the readers in-process (WholeNumberPlacesTest); these run a few of each kind.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "MorvaneApp/ConverterTestSupport.h"

namespace {

using converter_test::Contains;

struct SBeyondIntCase {
    const char* anchor;  // its first place in the example
    const char* with;    // in its place
    const char* number;  // the number the failure names
};

// A format version, a material's alpha test, a material table row, a group's index count and
// an index, each 2^32 and a little more (a whole number read today as the little more).
const SBeyondIntCase kBeyondIntCases[] = {
    {"EXPORT_VERSION 5\r\n", "EXPORT_VERSION 4294967301\r\n", "4294967301"},
    {"ALPHATEST 0\r\n", "ALPHATEST 4294967296\r\n", "4294967296"},
    {"MESH 1 USES 1\r\n", "MESH 1 USES 4294967297\r\n", "4294967297"},
    {"COUNT 4\r\n", "COUNT 4294967300\r\n", "4294967300"},
    {"0 1 2 3\r\nEND_OF_GROUP", "0 1 2 4294967299\r\nEND_OF_GROUP", "4294967299"},
};

// Places whose readers judge the number's meaning (a list position, a count against the file,
// a group number, an index against the vertices, an attribute size, a texture unit): each
// refuses the number before it judges anything, above the range, below it, or beyond it with
// low 32 bits an int would take for a good value.
const SBeyondIntCase kJudgedPlaceCases[] = {
    {"MESH 0 USES 0\r\n", "MESH 0 USES 2147483648\r\n", "2147483648"},
    {"MESH 1 USES 1\r\n", "MESH 1 USES 4294967301\r\n", "4294967301"},
    {"MESH 1 USES", "MESH 2147483649 USES", "2147483649"},
    {"COUNT 6\r\n", "COUNT 2147483648\r\n", "2147483648"},
    {"GROUP 0 TYPE_LIST", "GROUP 2147483648 TYPE_LIST", "2147483648"},
    {"0 2 1 0 3 2\r\n", "0 2 1 0 3 -2147483649\r\n", "-2147483649"},
    {"0 2 1 0 3 2\r\n", "0 2 1 0 3 -4294967299\r\n", "-4294967299"},
    {"FIXED_VERTEX_ATTRIBS 7 3 2 3", "FIXED_VERTEX_ATTRIBS 7 3 -2147483649 3", "-2147483649"},
    {"VERTS 4\r\n", "VERTS -4294967292\r\n", "-4294967292"},
};
const SBeyondIntCase kMaterialAndCountCases[] = {
    {"REQUIRED_TEXCOORDS 1 0", "REQUIRED_TEXCOORDS 4294967297 0", "4294967297"},
    {"TEXTURE 0\r\n", "TEXTURE 2147483648\r\n", "2147483648"},
    {"PRIMITIVE_GEOMETRY_GROUPS 1\r\n", "PRIMITIVE_GEOMETRY_GROUPS 4294967297\r\n", "4294967297"},
    {"  TYPE 0\r\n", "  TYPE -2147483649\r\n", "-2147483649"},
    {"END_OF_GROUP 0\r\n", "END_OF_GROUP -4294967296\r\n", "-4294967296"},
};

class WholeNumberRangeTest : public converter_test::ConverterTest {
protected:
    void SetUp() override {
        ConverterTest::SetUp();
        CopyBothExamples();
    }

    // Each case converts the example with the case's number to nothing: it fails with 3 at
    // the number, as written, at its line, and reports nothing else. Each refusal ends its
    // run, a converter start: with half (0 or 1), only the cases of that half of the table
    // run, besides a material's numbers, which each build reads with its own material reader.
    // The two converters read models with the same readers, so the two halves run every case
    // once; every place is refused in the process, in both builds' readers
    // (WholeNumberPlacesTest, LegacyWholeNumberPlacesTest).
    template <size_t N>
    void ExpectEachFails(const char* program, const char* example, const SBeyondIntCase (&cases)[N], int half = -1) {
        const std::string model = ReadTestFile(example);
        converter_test::ConversionBatch batch;
        std::vector<std::string> failures;
        for (size_t i = 0; i < N; ++i) {
            const SBeyondIntCase& c = cases[i];
            const bool material = std::string(c.anchor).rfind("TEXTURE ", 0) == 0 ||
                                  std::string(c.anchor).rfind("REQUIRED_TEXCOORDS ", 0) == 0;
            if (half >= 0 && !material && int(i % 2) != half) continue;
            const size_t at = model.find(c.anchor);
            ASSERT_NE(std::string::npos, at) << c.anchor;
            const std::string with = std::string(model).replace(at, std::string(c.anchor).size(), c.with);
            const std::string in = "in" + std::to_string(i) + ".txt";
            WriteTestFile(in, with);
            const long long line = 1 + std::count(with.begin(), with.begin() + long(with.find(c.number, at)), '\n');
            failures.push_back("<LOAD_ERROR> Unable to convert \"" + in + "\": line " + std::to_string(line) + ", \"" +
                               c.number + "\", is out of the range of a whole number\n");
            batch.Add("tb", in, "out" + std::to_string(i) + ".bin", c.with);
        }
        const std::vector<converter_test::ConversionBatch::SOutcome> outcomes = batch.RunEach(program, root_.string());
        for (size_t i = 0; i < batch.Lines().size(); ++i) {
            const converter_test::ConversionBatch::SLine& line = batch.Lines()[i];
            const converter_test::ConversionBatch::SOutcome& outcome = outcomes[i];
            ASSERT_TRUE(outcome.ran) << line.what;
            EXPECT_EQ(3, outcome.exitCode) << line.what << "\n" << outcome.report;
            EXPECT_TRUE(Contains(outcome.report, failures[i])) << failures[i] << outcome.report;
            // The number is all that is reported (the batch adds its own "Parse error" line):
            // no reader judged a value it made of it.
            EXPECT_EQ(1u, converter_test::CountOf(outcome.report, "<LOAD_ERROR>") -
                              converter_test::CountOf(outcome.report, "<LOAD_ERROR> Parse error in \"list.txt\""))
                << line.what << "\n" << outcome.report;
            EXPECT_FALSE(Contains(outcome.report, "<RLS_ASSERT>")) << line.what << "\n" << outcome.report;
            EXPECT_EQ("", converter_test::WarningsAwayFromTheirWords(outcome.report, root_)) << line.what;
            EXPECT_FALSE(std::filesystem::exists(root_ / line.out)) << line.what;
        }
    }
};

TEST_F(WholeNumberRangeTest, CurrentConverterFailsNamingTheNumber) {
    ExpectEachFails(MORVANE_PROGRAM, "ship.txt", kBeyondIntCases);
}

TEST_F(WholeNumberRangeTest, OlderConverterFailsNamingTheNumber) {
    ExpectEachFails(MORVANE_LEGACY_PROGRAM, "boat.txt", kBeyondIntCases);
}

TEST_F(WholeNumberRangeTest, CurrentConverterRefusesTheNumberBeforeItsPlaceJudgesIt) {
    ExpectEachFails(MORVANE_PROGRAM, "ship.txt", kJudgedPlaceCases, 0);
}

TEST_F(WholeNumberRangeTest, OlderConverterRefusesTheNumberBeforeItsPlaceJudgesIt) {
    ExpectEachFails(MORVANE_LEGACY_PROGRAM, "boat.txt", kJudgedPlaceCases, 1);
}

TEST_F(WholeNumberRangeTest, CurrentConverterRefusesCountsAndMaterialNumbersBeyondAnInt) {
    ExpectEachFails(MORVANE_PROGRAM, "ship.txt", kMaterialAndCountCases, 0);
}

TEST_F(WholeNumberRangeTest, OlderConverterRefusesCountsAndMaterialNumbersBeyondAnInt) {
    ExpectEachFails(MORVANE_LEGACY_PROGRAM, "boat.txt", kMaterialAndCountCases, 1);
}

}  // namespace
