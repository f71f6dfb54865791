// Tests of the batch helper the converter's tables rely on: EachWarned must fail a conversion
// whose warnings are not exactly its own (one carried over from the conversion before it, one
// missing, one extra at its end, one printed twice), or every table's warning check could pass
// while the converter misreports. Most cases run on canned console output, with no converter
// start; one batch of the real converter checks that its output is split where the helper
// expects.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "MorvaneApp/ConverterTestSupport.h"

namespace {

using converter_test::ConversionBatch;
using test_support::SProgramResult;

using Warnings = std::vector<std::string>;

const char kFirst[] = "\"a.txt\": line 19, \"ALPHATEST\", is left out: given again: the last value is kept";
const char kSecond[] = "\"a.txt\": line 40, \"ALPHATEST\", is left out: given again: the last value is kept";
const char kThird[] = "\"b.txt\": line 7, \"PIVOT\", is left out: given again: the last value is kept";

// A conversion's part of the console output as the converter prints it, with its warnings.
std::string Report(const std::string& in, const std::string& out, const Warnings& warnings) {
    std::string report = "\n\nConverting \"" + in + "\" to \"" + out + "\" (text to text)...\n\n\n";
    for (const std::string& w : warnings) report += "<WARNING> " + w + "\n";
    return report + "<INFO> saved\n";
}

struct SWarningCase {
    const char* what;
    Warnings expectedA, expectedB;  // what the batch's lines were added with
    Warnings printedA, printedB;    // what the console printed for them
    bool passes;
};

const SWarningCase kCases[] = {
    {"each as expected", {kFirst, kSecond}, {kThird}, {kFirst, kSecond}, {kThird}, true},
    {"none expected, none printed", {}, {}, {}, {}, true},
    {"a warning's reason left out of the expected text", {"\"a.txt\": line 19, \"ALPHATEST\", is left out"}, {},
     {kFirst}, {}, true},
    {"a warning carried over from the conversion before", {kFirst}, {}, {kFirst}, {kFirst}, false},
    {"the last warning carried over into the next conversion", {kFirst, kSecond}, {kThird}, {kFirst, kSecond},
     {kSecond, kThird}, false},
    {"a warning missing at the end", {kFirst, kSecond}, {}, {kFirst}, {}, false},
    {"a warning missing at the start", {kFirst, kSecond}, {}, {kSecond}, {}, false},
    {"the only warning missing", {}, {kThird}, {}, {}, false},
    {"an extra warning at the end", {kFirst}, {}, {kFirst, kSecond}, {}, false},
    {"a warning printed twice", {kFirst}, {}, {kFirst, kFirst}, {}, false},
    {"an extra warning where none is expected", {}, {}, {}, {kThird}, false},
    {"warnings in the other order", {kFirst, kSecond}, {}, {kSecond, kFirst}, {}, false},
    {"another line's number", {kFirst}, {}, {kSecond}, {}, false},
};

// Both kinds of run: one run over the whole batch, and RunEach's outcomes of lines that
// converted. (One test over the table: each test of this binary is a process of its own.)
TEST(ConversionBatchWarningsTest, EachWarnedTakesExactlyTheWarningsOfEachLine) {
    for (const SWarningCase& c : kCases) {
        SCOPED_TRACE(c.what);
        ConversionBatch batch;
        batch.Add("tt", "a.txt", "a.out", "line A", c.expectedA);
        batch.Add("tt", "b.txt", "b.out", "line B", c.expectedB);
        const std::string reportA = Report("a.txt", "a.out", c.printedA);
        const std::string reportB = Report("b.txt", "b.out", c.printedB);
        const testing::AssertionResult whole = batch.EachWarned(SProgramResult{0, reportA + reportB, ""});
        EXPECT_EQ(c.passes, bool(whole)) << whole.message();
        const std::vector<ConversionBatch::SOutcome> outcomes{{true, 0, reportA}, {true, 0, reportB}};
        const testing::AssertionResult each = batch.EachWarned(outcomes);
        EXPECT_EQ(c.passes, bool(each)) << each.message();
        if (c.passes) continue;
        // A failure names the line whose warnings differ, and only that one.
        const bool aDiffers = c.expectedA != c.printedA;
        const bool bDiffers = c.expectedB != c.printedB;
        for (const std::string& message : {std::string(whole.message()), std::string(each.message())}) {
            EXPECT_EQ(aDiffers, converter_test::Contains(message, "line A (tt a.txt a.out)")) << message;
            EXPECT_EQ(bDiffers, converter_test::Contains(message, "line B (tt b.txt b.out)")) << message;
        }
    }
}

// A line that never started fails a whole run's check, whatever it expected; of RunEach's
// outcomes, only lines that converted are checked (a failed one is its table's concern).
TEST(ConversionBatchWarningsTest, ALineThatNeverStartedFailsTheRun) {
    ConversionBatch batch;
    batch.Add("tt", "a.txt", "a.out", "line A", {kFirst});
    batch.Add("tt", "b.txt", "b.out", "line B");
    const std::string reportA = Report("a.txt", "a.out", {kFirst});
    const testing::AssertionResult whole = batch.EachWarned(SProgramResult{3, reportA, ""});
    EXPECT_FALSE(whole);
    EXPECT_TRUE(converter_test::Contains(whole.message(), "line B (tt b.txt b.out): it never started")) << whole.message();
    EXPECT_TRUE(batch.EachWarned(std::vector<ConversionBatch::SOutcome>{{true, 0, reportA}, {false, 0, ""}}));
    EXPECT_TRUE(batch.EachWarned(std::vector<ConversionBatch::SOutcome>{{true, 0, reportA}, {true, 3, "refused"}}));
    EXPECT_FALSE(batch.EachWarned(std::vector<ConversionBatch::SOutcome>{{true, 0, Report("a.txt", "a.out", {})}, {false, 0, ""}}));
}

// The placeholders stand for an input's name and a line or byte, nothing else.
TEST(ConversionBatchWarningsTest, PlaceholdersStandForANameAndAPlace) {
    const std::string expected = "\"<in>\": <place>, \"ALPHATEST\", is left out";
    const struct {
        const char* printed;
        bool passes;
    } kRows[] = {
        {"\"a.txt\": line 19, \"ALPHATEST\", is left out: given again", true},
        {"\"a.bin\": byte 411, \"ALPHATEST\", is left out: given again", true},
        {"\"a.txt\": line 19, \"PIVOT\", is left out: given again", false},
        {"\"a.txt\": page 19, \"ALPHATEST\", is left out: given again", false},
        {"\"a.txt\": line , \"ALPHATEST\", is left out: given again", false},
        {"x \"a.txt\": line 19, \"ALPHATEST\", is left out", false},
    };
    for (const auto& row : kRows)
        EXPECT_EQ(row.passes, bool(ConversionBatch::WarningsAre(Report("a.txt", "a.out", {row.printed}), {expected})))
            << row.printed;
}

// The real converter's output, split by the helper: a conversion that warns, then one that
// does not. Each line takes exactly its own warning; the same batch expected with the warning
// carried into the second conversion, or missing from the first, fails.
class ConversionBatchRunTest : public converter_test::ConverterTest {};

TEST_F(ConversionBatchRunTest, TheConvertersWarningsGoToTheirOwnConversion) {
    CopyBothExamples();
    const std::string ship = ReadTestFile("ship.txt");
    const std::string alphaTest = "    ALPHATEST 0";
    const size_t at = ship.find(alphaTest);
    ASSERT_NE(std::string::npos, at);
    const size_t lineEnd = ship.find('\n', at);
    ASSERT_NE(std::string::npos, lineEnd);
    // ALPHATEST 1 and then the ship's own ALPHATEST 0, each on its own line.
    const std::string end = ship.substr(at + alphaTest.size(), lineEnd + 1 - at - alphaTest.size());
    WriteTestFile("twice.txt", ship.substr(0, at) + "    ALPHATEST 1" + end + ship.substr(at));
    const std::string warning =
        "\"twice.txt\": line 19, \"ALPHATEST\", is left out: given again: the last value is kept";

    ConversionBatch batch;
    batch.Add("tt", "twice.txt", "twice.out", "given twice", {warning});
    batch.Add("tt", "ship.txt", "ship.out", "the example");
    const SProgramResult r = batch.Run(MORVANE_PROGRAM, root_.string());
    ASSERT_EQ(0, r.exitCode) << batch.StoppedAt(r);
    EXPECT_TRUE(batch.EachWarned(r));

    ConversionBatch carried;
    carried.Add("tt", "twice.txt", "twice.out", "given twice", {warning});
    carried.Add("tt", "ship.txt", "ship.out", "the example", {warning});
    EXPECT_FALSE(carried.EachWarned(r));

    ConversionBatch missing;
    missing.Add("tt", "twice.txt", "twice.out", "given twice");
    missing.Add("tt", "ship.txt", "ship.out", "the example");
    EXPECT_FALSE(missing.EachWarned(r));
}

}  // namespace
