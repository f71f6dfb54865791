/*
 * Checks the small text helpers: case folding, numbers to text, bounded and plain C string
 * functions, and the clock. Many inputs sit at the edge of a range, such as INT_MIN, radix 37 or a
 * copy that exactly fills its target. Functions that return a pointer are checked for the exact
 * address as well as for the text.
 */
#include "NUK/TextUtil.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstring>

TEST(TextUtil, ToLowerChangesOnlyAsciiCapitals) {
    const int kCases[][2] = {
        {'A', 'a'}, {'Z', 'z'}, {'a', 'a'}, {'@', '@'}, {'[', '['},
        {'0', '0'}, {0xC9, 0xC9}, {-1, -1}, {0, 0},
    };
    for (const auto& c : kCases) EXPECT_EQ(c[1], nuk::ToLower(c[0])) << c[0];
}

TEST(TextUtil, IntToText) {
    struct SCase {
        int value;
        int radix;
        const char* text;
    };
    // INT_MIN has no positive counterpart in int, so its digits must come from an unsigned
    // magnitude, 2147483648. The minus sign is written in other radixes too: -255 gives "-FF", not
    // a two's complement pattern.
    const SCase kCases[] = {
        {-255, 16, "-FF"},
        {0, 2, "0"},
        {0, 10, "0"},
        {INT_MIN, 10, "-2147483648"},
        {INT_MAX, 10, "2147483647"},
        {-7, 10, "-7"},
        {255, 2, "11111111"},
        {35, 36, "Z"},
        {INT_MIN, 16, "-80000000"},
        {12, 1, ""},  // no usable radix
        {12, 0, ""},
        {12, 37, ""},
        {12, -10, ""},
    };
    for (const SCase& c : kCases) {
        EXPECT_STREQ(c.text, nuk::IntToText(c.value, c.radix)) << c.value << " radix " << c.radix;
    }
}

TEST(TextUtil, UIntToText) {
    EXPECT_STREQ("4294967295", nuk::UIntToText(UINT_MAX, 10));
    EXPECT_STREQ("ABCDEF", nuk::UIntToText(0xABCDEFu, 16));
    EXPECT_STREQ("0", nuk::UIntToText(0, 8));
    EXPECT_STREQ("", nuk::UIntToText(5, 1));
}

TEST(TextUtil, FloatToTextUsesShortestGeneralForm) {
    // The second argument counts significant digits, not decimals: 7 gives 3.141593 and 2 gives
    // 3.1. 1e10 takes an exponent because its 11 digits exceed the 7 allowed.
    EXPECT_STREQ("3.141593", nuk::FloatToText(3.14159265f, 7));
    EXPECT_STREQ("0.5", nuk::FloatToText(0.5f, 7));
    EXPECT_STREQ("1e+10", nuk::FloatToText(1e10f, 7));
    EXPECT_STREQ("-2", nuk::FloatToText(-2.0f, 7));
    EXPECT_STREQ("3.1", nuk::FloatToText(3.14159265f, 2));
}

TEST(TextUtil, BoundedCopyFillsWithZeros) {
    char buffer[8];
    // The fill with 'x' proves that the zeros in bytes 4 to 7 were written by the call.
    std::memset(buffer, 'x', sizeof buffer);
    EXPECT_EQ(buffer, nuk::StrNCpy(buffer, "abc", sizeof buffer));
    EXPECT_STREQ("abc", buffer);
    for (int i = 4; i < 8; ++i) EXPECT_EQ(0, buffer[i]) << i;

    char exact[3] = {'x', 'x', 'x'};
    nuk::StrNCpy(exact, "abcdef", sizeof exact);  // no room for the terminator: none written
    // memcmp is used because exact holds no terminator, and a string comparison would read past
    // its end.
    EXPECT_EQ(0, std::memcmp(exact, "abc", 3));
}

TEST(TextUtil, CStringFunctions) {
    const char* text = "a/b/c";
    EXPECT_EQ(5u, nuk::StrLen(text));
    EXPECT_EQ(0u, nuk::StrLen(""));
    EXPECT_EQ(text + 1, nuk::StrChr(text, '/'));
    EXPECT_EQ(text + 3, nuk::StrRChr(text, '/'));
    EXPECT_EQ(text + 5, nuk::StrChr(text, 0));  // the terminator can be found
    EXPECT_EQ(text + 5, nuk::StrRChr(text, 0));
    EXPECT_EQ(nullptr, nuk::StrChr(text, 'z'));
    EXPECT_EQ(nullptr, nuk::StrRChr(text, 'z'));

    char buffer[16];
    EXPECT_EQ(buffer, nuk::StrCpy(buffer, "ab"));
    EXPECT_EQ(buffer, nuk::StrCat(buffer, "cd"));
    EXPECT_STREQ("abcd", buffer);
    EXPECT_EQ(buffer + 2, nuk::StrChr(buffer, 'c'));
    // Three bytes are copied without a terminator, so the old 'd' and the zero behind it remain.
    EXPECT_EQ(buffer, nuk::MemCpy(buffer, "xyz", 3));
    EXPECT_STREQ("xyzd", buffer);
}

TEST(TextUtil, StrCmpAnswersSignByUnsignedBytes) {
    struct SCase {
        const char* a;
        const char* b;
        int order;
    };
    // Read as unsigned, 0xE9 is 233 and orders after 'a' at 97, the reverse of CStr::Compare.
    const SCase kCases[] = {
        {"a", "c", -1}, {"c", "a", 1},   {"abc", "abc", 0}, {"ab", "abc", -1},
        {"", "", 0},    {"\xE9", "a", 1}, {"a", "\xE9", -1},
    };
    for (const SCase& c : kCases) EXPECT_EQ(c.order, nuk::StrCmp(c.a, c.b)) << c.a << " " << c.b;
}

TEST(TextUtil, GetSecondsRunsForward) {
    const double first = nuk::GetSeconds();
    const double second = nuk::GetSeconds();
    EXPECT_GT(first, 0.0);
    // Two quick calls may give the same reading, so equality is allowed.
    EXPECT_GE(second, first);
}
