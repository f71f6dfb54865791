/*
 * Checks the console by capturing what it prints, or reading its log files back, and comparing the
 * exact text. A message type's setting picks its target and highest level, and a message passes
 * through that setting before it gets its prefix and goes to standard output or a log file. Text
 * also enters through Write, PrintText and the report callback, and the tests cover how each
 * treats format characters and null. The log file tests run in a temporary directory, since paths
 * are resolved against the current one. Colours need a real terminal, so that test puts a
 * pseudo-terminal in place of standard output.
 */
#include "libkestle/core/app/Console.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include "NUK/Assert.h"
#include "NUK/LogFacility.h"
#include "platform/Terminal.h"
#include "libkestle/ReportHelpers.h"
#include "support/PseudoTerminal.h"
#include "support/TempDir.h"

namespace {

// Every type to the console up to level maxLevel.
std::unique_ptr<CConsole> MakeConsole(int maxLevel = 5, int mirrorKind = 0) {
    // Each setting is kind, highest level and colour. Kind 0 sends a type nowhere, 1 to the
    // console, and from 2 upwards to log file kind - 2.
    SMsgTypeSetting types[LAST_MSG];
    for (SMsgTypeSetting& t : types) t = {1, maxLevel, 0};
    return std::unique_ptr<CConsole>(CConsole::Create(0, nullptr, LAST_MSG, types, mirrorKind));
}

// Log files are made under a fresh current directory.
class ConsoleLogFiles : public test_support::TempDirTest {};


}  // namespace

// The messages carry no line break, so a break added by the console would show up as a difference.
TEST(Console, EveryTypePrintsPrefixBlankAndTextWithNothingAdded) {
    // The index is the message type: type 7 gives "<ERROR> m7;". Types 8 and 13 have no prefix and
    // print the bare text.
    const char* const expected[LAST_MSG] = {
        "<GUI_OK> m0;",   "<GUI_ERROR> m1;", "<INFO> m2;",       "<DEBUG> m3;",      "<LOAD_ERROR> m4;",
        "<LOAD_OK> m5;",  "<WARNING> m6;",   "<ERROR> m7;",      "m8;",              "<FATAL_ASSERT> m9;",
        "<RLS_ASSERT> m10;", "<DBG_ASSERT> m11;", "<NUK_LOG> m12;", "m13;",
    };
    std::unique_ptr<CConsole> console = MakeConsole();
    console->SetTypeColour(MT_ERROR, platform::kTextRed);  // not a terminal: no colour codes
    for (int type = 0; type < LAST_MSG; ++type) {
        testing::internal::CaptureStdout();
        EXPECT_EQ(0, CConsole::Printf(console.get(), type, 0, "m%d;", type));
        EXPECT_EQ(expected[type], testing::internal::GetCapturedStdout()) << type;
    }
}

// A level passes when it is not above the type's maximum, and there is no lower bound: with a
// maximum of 2, levels 2 and -5 print and 3 does not.
TEST(Console, TypeLevelAndKindDecideWhetherAMessagePasses) {
    SMsgTypeSetting types[LAST_MSG];
    for (SMsgTypeSetting& t : types) t = {1, 2, 0};
    types[MT_DEBUG] = {0, 9, 0};    // kind 0: nowhere
    types[MT_WARNING] = {7, 9, 0};  // beyond the log-file kinds
    types[MT_LOAD_OK] = {2, 9, 0};  // log file 0, which is not open
    // The count, not the size of the array, decides which types exist. With MT_ERROR + 1 the
    // setting for MT_TEXT is filled in but not used.
    std::unique_ptr<CConsole> console(CConsole::Create(0, nullptr, MT_ERROR + 1, types, 0));
    const struct {
        int type;
        int level;
        const char* output;
    } cases[] = {
        {MT_INFO, 2, "<INFO> x\n"}, {MT_INFO, 3, ""},      {MT_INFO, -5, "<INFO> x\n"},
        {MT_DEBUG, 0, ""},          {MT_WARNING, 0, ""},  {MT_LOAD_OK, 0, ""},
        {MT_TEXT, 0, ""},           // beyond msgTypeCount: dropped
        {-1, 0, ""},                {LAST_MSG, 0, ""},
    };
    // A dropped message is not a failure: Printf returns 0 whether or not the text went anywhere.
    for (const auto& c : cases) {
        testing::internal::CaptureStdout();
        EXPECT_EQ(0, CConsole::Printf(console.get(), c.type, c.level, "x\n"));
        EXPECT_EQ(c.output, testing::internal::GetCapturedStdout()) << c.type << "/" << c.level;
    }
    testing::internal::CaptureStdout();
    // A null format is an error and gives -1, while a null console gives 0. Neither prints.
    EXPECT_EQ(-1, CConsole::Printf(console.get(), MT_INFO, 0, nullptr));
    EXPECT_EQ(0, CConsole::Printf(nullptr, MT_INFO, 0, "no console\n"));
    EXPECT_EQ("", testing::internal::GetCapturedStdout());
}

// The prefix shares the buffer with the text. "<WARNING> " takes 10 characters, so
// kMessageBufferSize - 11 of the 70000 letters are left, the last place being the terminating
// zero.
TEST(Console, LongMessagesAreCutToTheBuffer) {
    std::unique_ptr<CConsole> console = MakeConsole();
    const std::string text(70000, 'y');
    testing::internal::CaptureStdout();
    CConsole::Printf(console.get(), MT_WARNING, 0, "%s", text.c_str());
    const std::string out = testing::internal::GetCapturedStdout();
    ASSERT_EQ(CConsole::kMessageBufferSize - 1, out.size());
    EXPECT_EQ("<WARNING> yyy", out.substr(0, 13));
    EXPECT_EQ('y', out.back());

    // PrintText has a limit of its own, kTextBufferSize, and adds no prefix. The "!" falls in the
    // part cut off.
    testing::internal::CaptureStdout();
    EXPECT_EQ(0, console->PrintText("%s!", text.c_str()));
    EXPECT_EQ(std::string(CConsole::kTextBufferSize - 1, 'y'), testing::internal::GetCapturedStdout());
}

// Write does no formatting, so "%d" comes out unchanged. For null it prints a notice without a
// line break and returns 1, which is why "1+2" follows directly on the notice.
TEST(Console, WriteTakesTheTextAsItIs) {
    std::unique_ptr<CConsole> console = MakeConsole();
    testing::internal::CaptureStdout();
    EXPECT_EQ(0, console->Write("100%d\n"));
    EXPECT_EQ(1, console->Write(nullptr));
    EXPECT_EQ(0, console->PrintText("%d+%s", 1, "2"));
    EXPECT_EQ("100%d\nPassed NULL string1+2", testing::internal::GetCapturedStdout());
}

// The highest level is 0 here, so the reports must arrive at level 0 or below to be seen. The "%s"
// in the text must survive, since using a report as a format would read arguments that do not
// exist.
TEST(Console, ReportsArriveWithTheirTypeAndUnchangedText) {
    std::unique_ptr<CConsole> console = MakeConsole(0);
    const struct {
        int reportLevel;
        const char* output;
    } cases[] = {
        {nuk::LOG_LEVEL_DEBUG_ASSERT, "<DBG_ASSERT> 100%s done\n"},
        {nuk::LOG_LEVEL_RLS_ASSERT, "<RLS_ASSERT> 100%s done\n"},
        {nuk::LOG_LEVEL_FATAL_ASSERT, "<FATAL_ASSERT> 100%s done\n"},
        {nuk::LOG_LEVEL_LOG, "<NUK_LOG> 100%s done\n"},
        {nuk::LOG_LEVEL_ERROR, "<ERROR> 100%s done\n"},
        {7, "<ERROR> unknown assert type:7 with msg:100%s done\n\n"},
    };
    // Level 7 has no type of its own and is printed as an error. The wrapper adds a line break
    // after the one in the text, hence two at the end.
    for (const auto& c : cases) {
        testing::internal::CaptureStdout();
        EXPECT_EQ(0, CConsole::ReportCallback(c.reportLevel, "100%s done\n", console.get()));
        EXPECT_EQ(c.output, testing::internal::GetCapturedStdout()) << c.reportLevel;
    }

    // Through the log facility, as the application installs it.
    testing::internal::CaptureStderr();  // the report's box text
    testing::internal::CaptureStdout();
    {
        // The inner scope destroys the facility before the captured streams are read and before
        // the console it points to goes away.
        nuk::LogFacility facility(console.get(), &CConsole::ReportCallback, "1.2", "user");
        log_printf("loaded %d%%\n", 5);
    }
    testing::internal::GetCapturedStderr();
    EXPECT_EQ("<NUK_LOG> loaded 5%\n", testing::internal::GetCapturedStdout());
}

// LAST_MSG is one past the last valid index and -1 one before the first, so both edges of the
// range are tried, with one report each.
TEST(Console, BadTypeColourIsReportedAndChangesNothing) {
    nuk_test::ReportCapture capture;
    std::unique_ptr<CConsole> console = MakeConsole();
    console->SetTypeColour(LAST_MSG, platform::kTextRed);
    console->SetTypeColour(-1, platform::kTextRed);
    EXPECT_EQ(2, kestle_test::CountRls(capture, "msgType >= 0 && msgType < LAST_MSG"));
}

// The mirror is given as a kind: 2 means log file 0, which then also receives what goes to the
// console. A message sent to another log file is not mirrored, so "good" is missing from
// commit.log.
TEST_F(ConsoleLogFiles, TakeTheirTypesAndTheMirror) {
    WriteTestFile("plain", "not a directory");
    // The second field set to 1 commits each message to disk at once; 0 leaves it buffered until a
    // flush.
    const SLogFileSpec files[] = {{"logs/deep/commit.log", 1},  // directories are made
                                  {"logs\\buffered.log", 0},     // '\' separates as well
                                  {nullptr, 0},
                                  {"plain/x.log", 0}};          // "plain" is a file
    SMsgTypeSetting types[LAST_MSG];
    for (SMsgTypeSetting& t : types) t = {1, 9, 0};
    types[MT_LOAD_ERROR] = {2, 9, 0};  // log file 0
    types[MT_LOAD_OK] = {3, 9, 0};     // log file 1
    types[MT_DEBUG] = {5, 9, 0};       // log file 3, which could not be opened
    types[MT_WARNING] = {6, 9, 0};     // log file 4, not given

    std::unique_ptr<CConsole> console(CConsole::Create(4, files, LAST_MSG, types, 2));
    ASSERT_NE(nullptr, console);
    EXPECT_EQ(2, console->GetMirrorKind());
    EXPECT_TRUE(console->IsLogFileOpen(0));
    EXPECT_TRUE(console->IsLogFileOpen(1));
    // An unnamed file, one that failed to open and an index past the given four all answer false.
    // One failure does not keep the others from opening.
    for (int i : {2, 3, 4}) EXPECT_FALSE(console->IsLogFileOpen(i)) << i;

    testing::internal::CaptureStdout();
    CConsole::Printf(console.get(), MT_LOAD_ERROR, 0, "bad \"%s\"\n", "a.mesh");
    CConsole::Printf(console.get(), MT_LOAD_OK, 0, "good\n");
    CConsole::Printf(console.get(), MT_INFO, 0, "shown and mirrored\n");
    CConsole::Printf(console.get(), MT_DEBUG, 0, "dropped\n");
    CConsole::Printf(console.get(), MT_WARNING, 0, "dropped\n");
    EXPECT_EQ("<INFO> shown and mirrored\n", testing::internal::GetCapturedStdout());

    // The committed file holds its text at once; the other one after a flush.
    EXPECT_EQ("<LOAD_ERROR> bad \"a.mesh\"\n<INFO> shown and mirrored\n", ReadTestFile("logs/deep/commit.log"));
    console->FlushLogFiles();
    EXPECT_EQ("<LOAD_OK> good\n", ReadTestFile("logs/buffered.log"));
    console.reset();
    // Destroying the console after the flush must not write the buffered text a second time.
    EXPECT_EQ("<LOAD_OK> good\n", ReadTestFile("logs/buffered.log"));

    // Opening again starts the files afresh.
    console.reset(CConsole::Create(1, files, 0, nullptr, 0));
    EXPECT_EQ("", ReadTestFile("logs/deep/commit.log"));
}

// The accepted range runs from 2 to 6. No log file is given here, so the kind is kept even when
// the file it names is not open.
TEST(Console, MirrorKindOutsideTheLogFilesIsNone) {
    for (int kind : {-1, 0, 1, 7, 100}) EXPECT_EQ(0, MakeConsole(0, kind)->GetMirrorKind()) << kind;
    for (int kind : {2, 6}) EXPECT_EQ(kind, MakeConsole(0, kind)->GetMirrorKind()) << kind;
}

// The console is still made when a path does not fit; just that log file stays closed.
TEST_F(ConsoleLogFiles, OverlongPathIsRefused) {
    const std::string path = std::string(5000, 'p') + ".log";
    const SLogFileSpec files[] = {{path.c_str(), 0}};
    std::unique_ptr<CConsole> console(CConsole::Create(1, files, 0, nullptr, 0));
    EXPECT_FALSE(console->IsLogFileOpen(0));
}

// The colour sequence comes before the prefix and the reset after the line break, so the whole
// line is coloured. Code 91 is bright red, which is red (31) plus 60 for the intense flag.
TEST(Console, ColoursOnlyOnATerminal) {
    std::unique_ptr<CConsole> console = MakeConsole();
    console->SetTypeColour(MT_ERROR, platform::kTextRed | platform::kTextIntense);
    test_support::ScopedTerminal terminal(STDOUT_FILENO);
    if (!terminal.Ready()) GTEST_SKIP() << "no pseudo-terminal available";
    CConsole::Printf(console.get(), MT_ERROR, 0, "x\n");
    CConsole::Printf(console.get(), MT_INFO, 0, "y\n");  // colour 0: left as it is
    EXPECT_EQ("\x1b[0;91m<ERROR> x\n\x1b[0m<INFO> y\n", terminal.Received());
}

// Both streams are captured, because the status line must not turn up in either when they are
// redirected.
TEST(Console, StatusLineStaysOffARedirectedStream) {
    std::unique_ptr<CConsole> console = MakeConsole();
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    console->WriteStatus("Fps:60  \n");
    console->SetTopmost(true);
    EXPECT_EQ("", testing::internal::GetCapturedStderr());
    EXPECT_EQ("", testing::internal::GetCapturedStdout());
}
