/*
 * Pins down the value behaviour of the narrow string CStr and the 16-bit string CWStr. One rule
 * runs through both halves: an empty text owns no buffer, so GetBuffer is null while the length
 * reads 0. The tests also pass strings pointers into their own buffers, where cutting from the
 * start must keep the buffer and other sources must stay readable until copied. CStr's ordering
 * has its own table because it takes bytes as signed.
 */
#include "NUK/Str.h"
#include "NUK/WStr.h"

#include <gtest/gtest.h>

#include <string>

using nuk::CStr;
using nuk::CWStr;
using nuk::WChar;

namespace {

// Copying into a std::u16string makes EXPECT_EQ compare characters; two char16_t pointers would be
// compared by address.
std::u16string Text(const CWStr& s) { return std::u16string(s.GetText()); }

}  // namespace

// ---------------------------------------------------------------------------------------------
// CStr

TEST(CStr, EmptyTextIsAlwaysUnset) {
    CStr fromNull(nullptr);
    CStr fromEmpty("");
    EXPECT_EQ(nullptr, fromNull.GetBuffer());
    EXPECT_EQ(nullptr, fromEmpty.GetBuffer());

    CStr s("abc");
    s = "";
    EXPECT_EQ(nullptr, s.GetBuffer());
    EXPECT_STREQ("", s.GetText());
    EXPECT_EQ(0u, s.Length());
    EXPECT_TRUE(s.IsEmpty());

    s = "abc";
    // A count of 0 makes the text empty whatever the source holds, so the buffer goes here too.
    s.Assign("xyz", 0);
    EXPECT_EQ(nullptr, s.GetBuffer());
    s = "abc";
    s = CStr();
    EXPECT_EQ(nullptr, s.GetBuffer());
}

TEST(CStr, AssignFromOwnBufferCutsInPlace) {
    CStr s("abcdef");
    char* buffer = s.GetBuffer();
    s.Assign(buffer, 2);
    EXPECT_EQ(buffer, s.GetBuffer());  // no reallocation
    EXPECT_STREQ("ab", s.GetText());

    s.Assign(s.GetBuffer(), 10);  // beyond the end: nothing to cut, nothing written
    EXPECT_STREQ("ab", s.GetText());

    s.Assign(s.GetBuffer(), 0);
    EXPECT_EQ(nullptr, s.GetBuffer());
}

TEST(CStr, SourcesInsideOwnBufferStayValid) {
    // The old buffer is released only after the copy: the sanitizers catch the other order.
    CStr s("hello world");
    s.Assign(s.GetText() + 6, 5);
    EXPECT_STREQ("world", s.GetText());

    // Both arguments come from the string being changed: the length 5 is read before the call, and
    // the source must stay readable while the longer text is built.
    s.Append(s.GetText(), s.Length());
    EXPECT_STREQ("worldworld", s.GetText());

    s += s.GetText() + 5;
    EXPECT_STREQ("worldworldworld", s.GetText());

    s = s;
    EXPECT_STREQ("worldworldworld", s.GetText());
}

TEST(CStr, AppendAndAppendChar) {
    CStr s;
    s.Append("abc", 0);
    EXPECT_EQ(nullptr, s.GetBuffer());
    s += nullptr;
    EXPECT_EQ(nullptr, s.GetBuffer());
    s.AppendChar('x');
    EXPECT_STREQ("x", s.GetText());
    s.Append("abcdef", 3);
    s += "yz";
    EXPECT_STREQ("xabcyz", s.GetText());
    EXPECT_EQ(6u, s.Length());
}

TEST(CStr, Alloc) {
    CStr s("abc");
    // A request for 0 characters reports false and also drops the old "abc".
    EXPECT_FALSE(s.Alloc(0));
    EXPECT_EQ(nullptr, s.GetBuffer());
    // Alloc counts characters without the terminator, so 3 gives room for 4 bytes. The caller
    // fills them in, the closing zero included.
    ASSERT_TRUE(s.Alloc(3));
    char* buffer = s.GetBuffer();
    buffer[0] = 'x';
    buffer[1] = 'y';
    buffer[2] = 'z';
    buffer[3] = 0;  // n + 1 bytes: the sanitizer checks the last one is ours
    EXPECT_STREQ("xyz", s.GetText());
}

TEST(CStr, CopiesAreIndependent) {
    CStr a("abc");
    CStr b(a);
    CStr c;
    c = a;
    EXPECT_NE(a.GetBuffer(), b.GetBuffer());
    EXPECT_NE(a.GetBuffer(), c.GetBuffer());
    a = "changed";
    EXPECT_STREQ("abc", b.GetText());
    EXPECT_STREQ("abc", c.GetText());
    // The braces are needed: with parentheses this line would declare a function instead of a
    // string.
    CStr fromUnset{CStr()};
    EXPECT_EQ(nullptr, fromUnset.GetBuffer());
}

TEST(CStr, Equality) {
    CStr s("abc");
    EXPECT_TRUE(s.IsEqual("abc"));
    EXPECT_TRUE(s == "abc");
    EXPECT_FALSE(s == "abcd");
    EXPECT_FALSE(s == "ab");
    EXPECT_FALSE(s == "ABC");
    EXPECT_TRUE(s != "ab");
    EXPECT_TRUE(s == CStr("abc"));

    CStr unset;
    EXPECT_TRUE(unset == "");
    EXPECT_TRUE(unset == CStr(""));
    EXPECT_FALSE(unset == "a");
    EXPECT_TRUE(unset.IsEqual(nullptr));  // a null text reads as empty, like the unset buffer
    EXPECT_FALSE(s.IsEqual(nullptr));
}

TEST(CStr, CompareOrdersBySignedBytes) {
    struct SCase {
        const char* text;
        const char* other;
        int order;
    };
    // As signed bytes 0xE9 is -23, 0x80 is -128 and 0xFF is -1, all below the terminator's 0. So
    // "a\xE9" orders before its own beginning "a", while "abc" orders after "ab".
    const SCase kCases[] = {
        {"A", "B", -1},       {"B", "A", 1},         {"ab", "abc", -1},
        {"abc", "ab", 1},     {"abc", "abc", 0},     {"", "", 0},
        {"", "a", -1},        {"a", "", 1},          {"\xE9t\xE9", "a", -1},
        {"a", "\xE9", 1},     {"\xE9", "", -1},  // 0x80 and up order before the end of s
        {"a\xE9", "a", -1},   {"\x80", "\xFF", -1},
    };
    for (const SCase& c : kCases) {
        EXPECT_EQ(c.order, CStr(c.text).Compare(c.other)) << c.text << " vs " << c.other;
    }
    EXPECT_EQ(0, CStr().Compare(""));
    EXPECT_EQ(0, CStr().Compare(nullptr));
    EXPECT_EQ(-1, CStr().Compare("a"));
}

TEST(CStr, MakeLowerChangesOnlyAsciiCapitals) {
    // '@' and '[' stand directly beside 'A' and 'Z', so a range that is off by one shows. The
    // space after \xC9 ends the hex escape, which would otherwise swallow the digits 09.
    CStr s("AbZ@[`z\xC9 09");
    EXPECT_STREQ("abz@[`z\xC9 09", s.MakeLower().GetText());
    CStr unset;
    EXPECT_EQ(nullptr, unset.MakeLower().GetBuffer());
}

TEST(CStr, EqualsNoCase) {
    EXPECT_TRUE(CStr("Textures/Wall.DDS").EqualsNoCase("textures/wall.dds"));
    EXPECT_FALSE(CStr("abc").EqualsNoCase("abcd"));
    EXPECT_FALSE(CStr("abcd").EqualsNoCase("abc"));
    // These bytes differ by 0x20, just like an ASCII capital and its small letter, so folding by
    // that bit alone would wrongly match them.
    EXPECT_FALSE(CStr("\xC9").EqualsNoCase("\xE9"));  // only 'A' to 'Z' fold
    EXPECT_TRUE(CStr().EqualsNoCase(CStr("")));
    EXPECT_FALSE(CStr().EqualsNoCase(CStr("a")));
}

// ---------------------------------------------------------------------------------------------
// CWStr

TEST(CWStr, AssignAndLength) {
    CWStr s(u"h\u00e9llo");
    EXPECT_EQ(5u, s.Length());
    EXPECT_EQ(u"h\u00e9llo", Text(s));

    s.Assign(u'x', 3);
    EXPECT_EQ(u"xxx", Text(s));
    s.Assign(u'x', 0);
    EXPECT_EQ(nullptr, s.GetBuffer());
    EXPECT_EQ(0u, s.Length());

    s.Assign(u"abcdef", 4);
    EXPECT_EQ(u"abcd", Text(s));
    WChar* buffer = s.GetBuffer();
    s.Assign(buffer, 2);  // own buffer: cut in place
    EXPECT_EQ(buffer, s.GetBuffer());
    EXPECT_EQ(u"ab", Text(s));
    s.Assign(u"", 0);
    EXPECT_EQ(nullptr, s.GetBuffer());
    EXPECT_EQ(nullptr, CWStr(u"").GetBuffer());
    EXPECT_EQ(nullptr, CWStr(nullptr).GetBuffer());
}

TEST(CWStr, AppendFromAnywhere) {
    CWStr s;
    s.Append(u'a');
    s.Append(u"bcd", 2);
    s.Append(u"xy");
    s.Append(nullptr);
    s.Append(u"q", 0);
    EXPECT_EQ(u"abcxy", Text(s));
    s.Append(s.GetText() + 1, 3);  // from its own buffer, released after the copy
    EXPECT_EQ(u"abcxybcx", Text(s));
    s.Assign(s.GetText() + 5, 3);
    EXPECT_EQ(u"bcx", Text(s));
}

TEST(CWStr, CopiesAreIndependent) {
    CWStr a(u"abc");
    CWStr b(a);
    CWStr c;
    c = a;
    a.Append(u'd');
    EXPECT_EQ(u"abc", Text(b));
    EXPECT_EQ(u"abc", Text(c));
    c = c;
    EXPECT_EQ(u"abc", Text(c));
}

TEST(CWStr, Erase) {
    struct SCase {
        unsigned pos;
        unsigned count;
        const char16_t* left;
    };
    // A count past the end is clipped: 100 from position 4 leaves "abcd". A position at or behind
    // the length, 6 or 9 here, removes nothing.
    const SCase kCases[] = {
        {1, 2, u"adef"},   {4, 100, u"abcd"}, {0, 1, u"bcdef"},  {5, 1, u"abcde"},
        {6, 1, u"abcdef"}, {2, 0, u"abcdef"}, {9, 1, u"abcdef"}, {0, 5, u"f"},
    };
    for (const SCase& c : kCases) {
        CWStr s(u"abcdef");
        s.Erase(c.pos, c.count);
        EXPECT_EQ(std::u16string(c.left), Text(s)) << c.pos << "," << c.count;
    }
    CWStr all(u"abc");
    // Removing the whole text must leave no buffer either, or the string would be empty in a
    // second form.
    all.Erase(0, 3);
    EXPECT_EQ(nullptr, all.GetBuffer());
    all.Erase(0, 1);  // unset: nothing to remove
    EXPECT_EQ(0u, all.Length());
}

TEST(CWStr, Quote) {
    // A backslash goes before each quote, backslash, line feed and carriage return. The line feed
    // stays as a character rather than becoming the letter n, so the result still spans lines.
    CWStr s(u"a\"b\\c\nd\re");
    s.Quote();
    EXPECT_EQ(u"\"a\\\"b\\\\c\\\nd\\\re\"", Text(s));
    CWStr empty;
    // An unset string becomes a pair of quotes, whereas StrFormat's %q writes nothing for an empty
    // text.
    empty.Quote();
    EXPECT_EQ(u"\"\"", Text(empty));
}
