// Shortcut texts into key and modifier bits, and the key names behind them.

#include "libkestle/gui/ShortcutString.h"

#include <gtest/gtest.h>

#include <string>

#include "../../NUK/ReportCapture.h"
#include "../ReportHelpers.h"

namespace {

// Table-driven checks of the shortcut parser and the key name lookup. Each row is parsed under its
// own report capture, then the result, both outputs and the number of reports are compared with
// the row. Null text and the name lookup have tests of their own.
struct SCase {
    const char* text;
    bool ok;
    int key;
    int modifiers;
    const char* reportedToken;  // the token of the "Multiple substring" report, or null
};

// Modifiers add up as bits: Alt 1, Ctrl 2, Shift 4, Windows 8, so Ctrl+Shift is 6. Key -1 means no
// key was found. Failing rows still fix the outputs: "Shift+Nope" keeps modifier 4, "X+Ctrl" keeps
// key 88.
const SCase kCases[] = {
    {"Ctrl+Shift+X", true, 88, 6, nullptr},
    {"Alt+F4", true, 115, 1, nullptr},
    {"Left Windows+E", true, 69, 8, nullptr},
    {"Right Windows+Shift+Del", true, 46, 12, nullptr},
    {"Ctrl", true, -1, 2, nullptr},
    {"", true, -1, 0, nullptr},
    {"Ctrl++X", true, 88, 2, nullptr},
    {"+Alt+Enter", true, 13, 1, nullptr},
    {"=", true, 146, 0, nullptr},
    {"Num +", true, 107, 0, nullptr},
    {"Ctrl+Num +", true, 107, 2, nullptr},
    {"'", true, 222, 0, nullptr},
    {"\\", true, 220, 0, nullptr},
    {"X+Ctrl", false, 88, 0, "Ctrl"},
    {"A+B", false, 65, 0, "B"},
    {"Left Shift+A", false, 160, 0, "A"},
    {"ctrl+x", false, -1, 0, nullptr},
    {"Ctrl+", false, -1, 0, nullptr},
    {"Shift+Nope", false, -1, 4, nullptr},
};

TEST(ShortcutStringTest, TextsGiveKeyAndModifiersOrFailAsTheyShould) {
    for (const SCase& c : kCases) {
        nuk_test::ReportCapture capture;
        // No row expects 1234, so an output the parser leaves unwritten fails the comparison, even
        // where parsing fails.
        int key = 1234;
        int modifiers = 1234;
        EXPECT_EQ(c.ok, ParseShortcutString(c.text, key, modifiers)) << c.text;
        EXPECT_EQ(c.key, key) << c.text;
        EXPECT_EQ(c.modifiers, modifiers) << c.text;
        if (c.reportedToken != nullptr) {
            const std::string message =
                std::string("Multiple substring in shortcut string translate to vkeycode. \"") + c.reportedToken + "\"\n";
            EXPECT_EQ(1, kestle_test::CountRls(capture, message)) << c.text;
        }
        // Counts reports of any text, so "ctrl+x" must fail silently and a second key must report
        // exactly once.
        EXPECT_EQ(c.reportedToken != nullptr ? 1 : 0, kestle_test::RlsCount(capture)) << c.text;
    }
}

TEST(ShortcutStringTest, NullTextIsNoShortcut) {
    int key = 7;
    int modifiers = 7;
    EXPECT_TRUE(ParseShortcutString(nullptr, key, modifiers));
    EXPECT_EQ(-1, key);
    EXPECT_EQ(0, modifiers);
}

TEST(ShortcutStringTest, KeyNamesCoverTheTableAndNothingOutsideIt) {
    EXPECT_STREQ("Left Mouse Button", GetKeyName(1));
    EXPECT_STREQ("BackSpace", GetKeyName(8));
    EXPECT_STREQ("9", GetKeyName(57));
    EXPECT_STREQ("Z", GetKeyName(90));
    EXPECT_STREQ("Num 9", GetKeyName(105));
    EXPECT_STREQ("F12", GetKeyName(123));
    // Names do not round-trip here: the text "=" parses to 146 in the table above.
    EXPECT_STREQ("=", GetKeyName(187));
    EXPECT_STREQ("'", GetKeyName(222));
    // A code without a name must give an empty string; EXPECT_STREQ would reject null.
    EXPECT_STREQ("", GetKeyName(3));
    EXPECT_STREQ("", GetKeyName(108));
    EXPECT_STREQ("", GetKeyName(223));
    EXPECT_STREQ("", GetKeyName(-1));
}

}  // namespace
