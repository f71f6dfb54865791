// End-to-end tests of both converters on whole numbers that the reader's int cannot hold: each
// fails the conversion with 3, naming the input, the line and the number, and writes nothing.
// The examples are the ship and the older converter's boat, each with one number replaced.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>

#include "MorvaneApp/ConverterTestSupport.h"

namespace {

using converter_test::Contains;
using test_support::SProgramResult;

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

class WholeNumberRangeTest : public converter_test::ConverterTest {
protected:
    void SetUp() override {
        ConverterTest::SetUp();
        CopyBothExamples();
    }

    // One run of program per case: the example with the case's number converts to nothing.
    void ExpectEachFails(const char* program, const char* example) {
        const std::string model = ReadTestFile(example);
        for (size_t i = 0; i < std::size(kBeyondIntCases); ++i) {
            const SBeyondIntCase& c = kBeyondIntCases[i];
            const size_t at = model.find(c.anchor);
            ASSERT_NE(std::string::npos, at) << c.anchor;
            const std::string with = std::string(model).replace(at, std::string(c.anchor).size(), c.with);
            const std::string in = "in" + std::to_string(i) + ".txt";
            const std::string out = "out" + std::to_string(i) + ".bin";
            WriteTestFile(in, with);
            const long long line = 1 + std::count(with.begin(), with.begin() + long(with.find(c.number)), '\n');
            const SProgramResult r = test_support::RunProgram(program, {"tb", in, out}, root_.string());
            EXPECT_EQ("", converter_test::WarningsAwayFromTheirWords(r.out, root_)) << in;
            EXPECT_EQ(3, r.exitCode) << c.with << r.out;
            const std::string failure = "Unable to convert \"" + in + "\": line " + std::to_string(line) + ", \"" +
                                        c.number + "\", is out of the range of a whole number\n";
            EXPECT_TRUE(Contains(r.out, failure)) << failure << r.out;
            EXPECT_FALSE(std::filesystem::exists(root_ / out)) << c.with;
        }
    }
};

TEST_F(WholeNumberRangeTest, CurrentConverterFailsNamingTheNumber) { ExpectEachFails(MORVANE_PROGRAM, "ship.txt"); }

TEST_F(WholeNumberRangeTest, OlderConverterFailsNamingTheNumber) {
    ExpectEachFails(MORVANE_LEGACY_PROGRAM, "boat.txt");
}

}  // namespace
