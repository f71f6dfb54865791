/*
 * Checks the bytes the terminal layer writes for colours and for the status line. The formatter is
 * tested alone against a table, while the writers run on captured streams or on a pseudo-terminal
 * put in place of one standard stream. Whole outputs are compared, so one stray escape byte fails
 * a test.
 */
#include "platform/Terminal.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <string>

#include "support/PseudoTerminal.h"

using test_support::ScopedTerminal;

TEST(Terminal, ColourSequencesFromConsoleAttributes) {
    struct SCase { unsigned short attribute; const char* sequence; };
    // Intensity moves a foreground from the 30s to the 90s and a background from the 40s to the
    // 100s, so red behind goes from 41 to 101. The default attribute alone is a bare reset, but
    // becomes an explicit 37 beside a background.
    const SCase cases[] = {
        {platform::kTextDefault, "\x1b[0m"},
        {0, "\x1b[0;30m"},
        {platform::kTextRed, "\x1b[0;31m"},
        {platform::kTextGreen | platform::kTextIntense, "\x1b[0;92m"},
        {platform::kTextBlue, "\x1b[0;34m"},
        {platform::kTextRed | platform::kTextGreen | platform::kTextIntense, "\x1b[0;93m"},
        {platform::kTextDefault | platform::kTextIntense, "\x1b[0;97m"},
        {platform::kTextRed | platform::kBackgroundBlue, "\x1b[0;31;44m"},
        {platform::kTextDefault | platform::kBackgroundRed | platform::kBackgroundIntense, "\x1b[0;37;101m"},
    };
    for (const SCase& c : cases) {
        char out[32];
        const size_t length = platform::FormatColourSequence(c.attribute, out, sizeof out);
        EXPECT_EQ(std::string(c.sequence), std::string(out, length)) << c.attribute;
    }
    // Four bytes hold three characters and the terminator; the result counts what was written, not
    // the full length.
    char small[4];
    EXPECT_EQ(3u, platform::FormatColourSequence(platform::kTextRed, small, sizeof small));
    EXPECT_EQ(std::string("\x1b[0"), small);
}

TEST(Terminal, OutputThatIsNotATerminalGetsTheTextAlone) {
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    platform::SetOutputColour(platform::kTextRed);
    EXPECT_EQ(9u, platform::WriteStandardOutput("<INFO> hi", 9));
    platform::SetOutputColour(platform::kTextDefault);
    platform::WriteStatusLine("Fps:60  \n");
    const std::string err = testing::internal::GetCapturedStderr();
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ("<INFO> hi", out);  // no escape sequence, no line end added
    EXPECT_EQ("", err);           // the status line stays off a redirected stream
    EXPECT_EQ(0u, platform::WriteStandardOutput(nullptr, 0));
}

TEST(Terminal, ColoursOnlyWhenOutputIsATerminal) {
    ScopedTerminal terminal(STDOUT_FILENO);
    if (!terminal.Ready()) GTEST_SKIP() << "no pseudo-terminal available";
    ASSERT_TRUE(platform::StandardOutputIsTerminal());
    platform::SetOutputColour(platform::kTextRed | platform::kTextIntense);
    platform::WriteStandardOutput("<ERROR> x\n", 10);
    platform::SetOutputColour(platform::kTextDefault);
    // The line end must come back as a bare \n, so the pseudo-terminal may not expand it to \r\n.
    EXPECT_EQ("\x1b[0;91m<ERROR> x\n\x1b[0m", terminal.Received());
}

TEST(Terminal, StatusLineGoesToTheTopRowOfAStandardErrorTerminal) {
    ScopedTerminal terminal(STDERR_FILENO);
    if (!terminal.Ready()) GTEST_SKIP() << "no pseudo-terminal available";
    ASSERT_TRUE(platform::StandardErrorIsTerminal());
    platform::WriteStatusLine("Fps:60  \nnot this");
    // ESC 7 saves the cursor and ESC 8 restores it around the jump home and the row clear; text
    // after the first line end is dropped. The literals are split because \x1b7 would be read as
    // one hex escape.
    EXPECT_EQ("\x1b" "7\x1b[H\x1b[2KFps:60  \x1b" "8", terminal.Received());
    platform::WriteStatusLine(nullptr);
    EXPECT_EQ("", terminal.Received());
}
