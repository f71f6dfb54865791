// Localized strings: keys and display texts, the "DEBUG" rule, the editing operations with
// their reports and clamping, and the clipboard transfers through the platform clipboard.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "NUK/ReportCapture.h"
#include "libkestle/core/localization/LocalizationPack.h"
#include "libkestle/core/text/MLString.h"
#include "platform/Clipboard.h"

namespace {

// Edited strings can end with no buffer at all, so this relies on GetText still giving a readable,
// zero-terminated text for them.
std::u16string Text(const CMLString& s) { return std::u16string(s.GetWText().GetText()); }

// The key never equals the display text the tests set, so an edit that worked on the key instead
// would show in the result.
CMLString WithText(const char16_t* text) {
    CMLString s("KEY");
    s.SetText(nuk::CWStr(text));
    return s;
}

// Counts reports, not occurrences: a report holding the fragment twice still adds one.
int RlsWith(const nuk_test::ReportCapture& capture, const std::string& fragment) {
    int count = 0;
    for (const std::string& text : capture.Texts(nuk::LOG_LEVEL_RLS_ASSERT))
        if (text.find(fragment) != std::string::npos) ++count;
    return count;
}

TEST(MLStringTest, KeysTextsAndCopies) {
    CMLString key("caf\xE9");
    EXPECT_STREQ("caf\xE9", key.GetText());
    EXPECT_TRUE(key.GetWText().IsEmpty());
    key.SetTextFromKey();
    EXPECT_EQ(u"caf\u00E9", Text(key));  // bytes widened as unsigned
    CMLString copy(key);
    EXPECT_TRUE(copy == key);
    // The key stays the same and only the display text changes, so the inequality below shows that
    // comparison looks at the display text too.
    copy.SetText(nuk::CWStr(u"\u0148x"));
    EXPECT_FALSE(copy == key);
    // Filled beforehand to show that GetNarrowText replaces the content of the string it is given
    // instead of appending to it.
    nuk::CStr narrow("left over");
    EXPECT_STREQ("Hx", copy.GetNarrowText(narrow).GetText());  // low bytes: 0x148 -> 'H'
    copy = key;
    EXPECT_TRUE(copy == key);
    // A null key is accepted and widens to nothing. The last check asks for no buffer at all,
    // which is stricter than an empty text.
    CMLString empty(nullptr);
    empty.SetTextFromKey();
    EXPECT_TRUE(empty.GetWText().IsEmpty());
    EXPECT_EQ(nullptr, const_cast<nuk::CWStr&>(empty.GetWText()).GetBuffer());
}

TEST(MLStringTest, DebugKeysAreShownAsWrittenAndNeverLookedUp) {
    // A pack without file answers every lookup with the widened key and false.
    CLocalizationPack pack("");
    struct SCase {
        const char* key;
        bool result;
    };
    // The word counts anywhere in the key, but only in capitals: MENU_DEBUG_1 gives true,
    // menu_debug false. Both routes end with the key as display text here, so only the returned
    // flag tells them apart.
    const SCase kCases[] = {{"MENU_DEBUG_1", true}, {"DEBUG", true}, {"menu_debug", false}, {"OK", false}};
    for (const SCase& c : kCases) {
        CMLString s(c.key);
        // An old text is set first, so a Localize that left the display text alone would fail the
        // comparison.
        s.SetText(nuk::CWStr(u"old"));
        EXPECT_EQ(c.result, s.Localize("Dialog", &pack, false)) << c.key;
        EXPECT_EQ(std::u16string(c.key, c.key + std::string(c.key).size()), Text(s)) << c.key;
        // Without any pack the key is shown too, safely.
        s.SetText(nuk::CWStr(u"old"));
        EXPECT_EQ(c.result, s.Localize("Dialog", nullptr, true)) << c.key;
        EXPECT_EQ(std::u16string(c.key, c.key + std::string(c.key).size()), Text(s)) << c.key;
    }
}

TEST(MLStringTest, EditingClampsAfterItsReport) {
    struct SCase {
        const char16_t* before;
        int op;  // 0 insert 'x' at a, 1 erase char at a, 2 erase substring (a, b)
        // For op 2, b is a count and -1 means up to the end. On "abcdef" a start of 4 with a count
        // of 5 runs past the end, is cut to two units and leaves "abcd".
        int a, b;
        const char16_t* after;
        const char* report;  // null: none
    };
    const char* kInsert = "Attempt to insert char to localized string out of range.";
    const char* kErase = "Attempt to erase char from localized string out of range.";
    const char* kSub = "Attempt to erase substring from localized string out of range.";
    // Valid positions run from 0 to length - 1, for insertion too: 'x' at 2 in "ab" is reported,
    // moved to 1 and gives "axb", not "abx". An empty text has no valid position, so even 0 is
    // reported. For substrings, a start past the end is silent when the count is -1 or, as with 6
    // and 1, reported when it is a real count.
    const SCase kCases[] = {
        {u"ab", 0, 0, 0, u"xab", nullptr},
        {u"ab", 0, 1, 0, u"axb", nullptr},
        {u"ab", 0, 2, 0, u"axb", kInsert},
        {u"ab", 0, -4, 0, u"xab", kInsert},
        {u"", 0, 0, 0, u"x", kInsert},
        {u"abc", 1, 1, 0, u"ac", nullptr},
        {u"abc", 1, 3, 0, u"ab", kErase},
        {u"abc", 1, -1, 0, u"bc", kErase},
        {u"", 1, 0, 0, u"", kErase},
        {u"abcdef", 2, 2, -1, u"ab", nullptr},
        {u"abcdef", 2, 4, 5, u"abcd", kSub},
        {u"abcdef", 2, -1, 2, u"cdef", kSub},
        {u"abcdef", 2, 6, 1, u"abcdef", kSub},
        {u"abcdef", 2, 9, -1, u"abcdef", nullptr},
        {u"abcdef", 2, 0, 6, u"", nullptr},
        {u"abcdef", 2, 1, 0, u"abcdef", nullptr},
    };
    for (const SCase& c : kCases) {
        // A new capture for each case keeps the reports of earlier cases out of the count. It
        // starts before the text is set, so a report from that step would count as well.
        nuk_test::ReportCapture capture;
        CMLString s = WithText(c.before);
        if (c.op == 0) s.InsertChar(u'x', c.a);
        if (c.op == 1) s.EraseChar(c.a);
        if (c.op == 2) s.EraseSubstring(c.a, c.b);
        const std::string name = std::to_string(c.op) + " " + std::to_string(c.a) + " " + std::to_string(c.b);
        EXPECT_EQ(std::u16string(c.after), Text(s)) << name;
        // The total is checked beside the wording, so a second report with another text fails the
        // case too.
        EXPECT_EQ(c.report != nullptr ? 1 : 0, static_cast<int>(capture.Texts(nuk::LOG_LEVEL_RLS_ASSERT).size()))
            << name;
        if (c.report != nullptr) {
            EXPECT_EQ(1, RlsWith(capture, c.report)) << name;
        }
        if (c.after[0] == 0) {
            EXPECT_EQ(nullptr, s.GetWText().GetBuffer()) << name;  // released, not kept empty
        }
    }
    CMLString s = WithText(u"a");
    // InsertChar cannot add behind the last unit, since it clamps to that unit's index; AppendChar
    // is the call for it.
    s.AppendChar(u'\u00FC');
    EXPECT_EQ(u"a\u00FC", Text(s));
}

// The clipboard is state shared by the whole process, so it is reset before and after each test.
class ClipboardTextTest : public testing::Test {
protected:
    void SetUp() override { platform::ResetClipboard(); }
    void TearDown() override {
        // Lifted here as well, because a failed assertion can leave a test before it does so
        // itself.
        platform::SetClipboardOpenFails(false);
        platform::ResetClipboard();
    }
    // Puts bytes as format onto the clipboard (nothing else).
    static void Put(int format, const std::string& bytes) {
        // A failed assertion leaves only this helper, not the calling test, and it needs a
        // function returning void.
        ASSERT_TRUE(platform::OpenClipboard());
        platform::SetClipboardData(format, bytes.data(), bytes.size());
        platform::CloseClipboard();
    }
    // The bytes are copied while the clipboard is still open. An absent format gives an empty
    // string, the same as an empty block would.
    static std::string Get(int format) {
        const unsigned char* data = nullptr;
        size_t size = 0;
        EXPECT_TRUE(platform::OpenClipboard());
        std::string bytes;
        if (platform::GetClipboardData(format, &data, &size)) bytes.assign(reinterpret_cast<const char*>(data), size);
        platform::CloseClipboard();
        return bytes;
    }
};

TEST_F(ClipboardTextTest, CopyingPutsUnicodeAndNarrowedOemText) {
    ASSERT_TRUE(CopyTextToClipboard(nuk::CWStr(u"Gr\u00FCn")));
    // The length is given because the zero bytes inside would otherwise end the string early. Four
    // units and the terminator make 10 bytes, low byte first.
    EXPECT_EQ(std::string("G\0r\0\xFC\0n\0\0\0", 10), Get(platform::kClipboardUnicodeText));
    EXPECT_EQ(std::string("Gr\xFCn\0", 5), Get(platform::kClipboardOemText));
    EXPECT_FALSE(platform::IsClipboardFormatAvailable(platform::kClipboardText));

    ASSERT_TRUE(CopyNarrowTextToClipboard("ab\xE9"));
    // The byte 0xE9 widens to E9 00, so it is taken as unsigned; sign extension would give E9 FF.
    EXPECT_EQ(std::string("a\0b\0\xE9\0\0\0", 8), Get(platform::kClipboardUnicodeText));
    const CMLString pasted = GetClipboardText();
    EXPECT_STREQ("ab\xE9", pasted.GetText());
    EXPECT_EQ(u"ab\u00E9", Text(pasted));

    // While opening fails, copying returns false and pasting gives an empty key and an empty
    // display text.
    platform::SetClipboardOpenFails(true);
    EXPECT_FALSE(CopyTextToClipboard(nuk::CWStr(u"other")));
    const CMLString none = GetClipboardText();
    EXPECT_STREQ("", none.GetText());
    EXPECT_TRUE(none.GetWText().IsEmpty());
    // Must come before the next Get, which opens the clipboard itself.
    platform::SetClipboardOpenFails(false);
    EXPECT_EQ(std::string("ab\xE9\0", 4), Get(platform::kClipboardOemText));  // unchanged
}

TEST_F(ClipboardTextTest, PastingTakesTheKeyFromNarrowTextAndTheDisplayFromUnicode) {
    struct SCase {
        std::string text, oem, unicode;  // "-": format absent
        const char* key;
        std::u16string display;
    };
    // The key comes from the OEM text if present, otherwise from the plain text, and never from
    // the Unicode text: the fourth row has an empty key. The display text comes from the Unicode
    // block or, without one, from the widened narrow text. Five bytes hold two whole units, so the
    // odd last byte is dropped.
    const SCase kCases[] = {
        {std::string("abc\0", 4), "-", "-", "abc", u"abc"},
        {std::string("plain\0", 6), std::string("oem\0", 4), std::string("w\0i\0d\0e\0\0\0", 10), "oem", u"wide"},
        // Blocks without a terminator are read to their end and no further.
        {"-", "unterminated", std::string("o\0k\0", 4), "unterminated", u"ok"},
        {"-", "-", std::string("o\0d\0d", 5), "", u"od"},
        {"-", "-", "-", "", u""},
    };
    for (const SCase& c : kCases) {
        // Each Put adds its format beside those already there, so without this reset a format
        // marked absent could still be found from the row before.
        platform::ResetClipboard();
        if (c.text != "-") Put(platform::kClipboardText, c.text);
        if (c.oem != "-") Put(platform::kClipboardOemText, c.oem);
        if (c.unicode != "-") Put(platform::kClipboardUnicodeText, c.unicode);
        const CMLString pasted = GetClipboardText();
        EXPECT_STREQ(c.key, pasted.GetText()) << c.key;
        EXPECT_EQ(c.display, Text(pasted)) << c.key;
        EXPECT_TRUE(platform::OpenClipboard());  // closed again afterwards
        platform::CloseClipboard();
    }
}

}  // namespace
