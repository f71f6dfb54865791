#include "NUK/happystring.h"

#include <gtest/gtest.h>

#include <string>

using nuk::happystring;

namespace {

bool IsUnset(const happystring& s) {
    return s.Length() == 0 && s.Capacity() == 0 && std::string(s.GetText()).empty();
}

}  // namespace

TEST(HappyString, CapacityFollowsAssignments) {
    struct SStep {
        unsigned length;
        unsigned capacity;
        bool sameBlock;  // the previous block is reused
    };
    // Small own blocks are reused when the text fits; larger ones are remade at the new size.
    const SStep kSteps[] = {
        {10, 31, false}, {20, 31, true}, {31, 31, true}, {40, 63, false},
        {5, 31, false},  {64, 95, false}, {64, 95, false},
    };
    happystring s;
    const char* previous = nullptr;
    for (const SStep& step : kSteps) {
        const std::string text(step.length, 'x');
        s.Assign(text.c_str());
        EXPECT_EQ(step.length, s.Length());
        EXPECT_EQ(step.capacity, s.Capacity()) << step.length;
        EXPECT_EQ(text, s.GetText());
        if (step.sameBlock) {
            EXPECT_EQ(previous, s.GetText()) << step.length;
        }
        previous = s.GetText();
    }
}

TEST(HappyString, EmptyAssignmentReleasesTheBlock) {
    happystring s("abc");
    EXPECT_EQ(31u, s.Capacity());
    s.Assign("");
    EXPECT_TRUE(IsUnset(s));
    s = "abc";
    s.Assign(nullptr);
    EXPECT_TRUE(IsUnset(s));
    EXPECT_TRUE(IsUnset(happystring(nullptr)));
    EXPECT_TRUE(IsUnset(happystring("")));
}

TEST(HappyString, AppendingNothingChangesNothing) {
    happystring unset;
    unset.Append("abc", 0);
    unset.Append(0, 'x');
    unset.Append(happystring("abc"), 0, 0);
    EXPECT_TRUE(IsUnset(unset));

    happystring s("abc");
    const char* block = s.GetText();
    s.Append("zzz", 0);
    EXPECT_EQ(block, s.GetText());
    EXPECT_STREQ("abc", s.GetText());
}

TEST(HappyString, AppendGrowsKeepingTheText) {
    happystring s;
    s.Append("abc", 3);
    EXPECT_EQ(31u, s.Capacity());
    s.Append(28, 'x');  // 31 characters: still fits
    EXPECT_EQ(31u, s.Length());
    EXPECT_EQ(31u, s.Capacity());
    s.Append("yz", 2);
    EXPECT_EQ(33u, s.Length());
    EXPECT_EQ(63u, s.Capacity());
    EXPECT_EQ("abc" + std::string(28, 'x') + "yz", s.GetText());
}

TEST(HappyString, AppendPartOfAnotherString) {
    const happystring other("0123456789");
    struct SCase {
        unsigned pos;
        unsigned n;
        const char* appended;
    };
    const SCase kCases[] = {
        {0, 3, "012"}, {7, 100, "789"}, {9, 1, "9"}, {10, 1, ""}, {50, 2, ""},
    };
    for (const SCase& c : kCases) {
        happystring s("[");
        s.Append(other, c.pos, c.n);
        EXPECT_EQ(std::string("[") + c.appended, s.GetText()) << c.pos << "," << c.n;
    }
    happystring s("x");
    s.Append(happystring(), 0, 5);  // an unset text reads as empty
    EXPECT_STREQ("x", s.GetText());
}

TEST(HappyString, SourcesInsideOwnBlockStayValid) {
    // Each case makes the string drop or remake its block while reading from it; the
    // sanitizers report any read from a freed block.
    const std::string longText(40, 'a');
    happystring big((longText + "tail").c_str());
    big.Assign(big.GetText() + 40);  // capacity 63 is remade at size 4
    EXPECT_STREQ("tail", big.GetText());
    EXPECT_EQ(31u, big.Capacity());

    happystring small("small text");
    small.Assign(small.GetText() + 6);  // the small block is reused: overlapping move
    EXPECT_STREQ("text", small.GetText());

    happystring grown(std::string(30, 'b').c_str());
    grown.Append(grown.GetText(), grown.Length());  // 60 characters: a new block
    EXPECT_EQ(std::string(60, 'b'), grown.GetText());

    happystring self("abc");
    self.Append(self, 0, 3);
    EXPECT_STREQ("abcabc", self.GetText());

    happystring copy(std::string(50, 'c').c_str());
    copy = copy;
    EXPECT_EQ(std::string(50, 'c'), copy.GetText());
}

TEST(HappyString, CopiesCopyCharacters) {
    happystring a("shared?");
    happystring b(a);
    happystring c;
    c = a;
    EXPECT_NE(a.GetText(), b.GetText());
    EXPECT_NE(a.GetText(), c.GetText());
    a.Append("!", 1);
    EXPECT_STREQ("shared?", b.GetText());
    EXPECT_STREQ("shared?", c.GetText());
}

TEST(HappyString, GrowRules) {
    happystring s("abc");
    const char* block = s.GetText();
    EXPECT_FALSE(s.Grow(0, false));  // empties in place
    EXPECT_EQ(block, s.GetText());
    EXPECT_EQ(0u, s.Length());
    EXPECT_EQ(31u, s.Capacity());
    EXPECT_STREQ("", s.GetText());

    EXPECT_FALSE(s.Grow(0, true));  // releases
    EXPECT_TRUE(IsUnset(s));

    s = "abc";
    EXPECT_TRUE(s.Grow(40, false));  // grows keeping the text
    EXPECT_EQ(63u, s.Capacity());
    EXPECT_STREQ("abc", s.GetText());
    block = s.GetText();
    EXPECT_TRUE(s.Grow(50, false));  // fits: kept
    EXPECT_EQ(block, s.GetText());
    EXPECT_TRUE(s.Grow(10, true));  // a large block is remade at the new size
    EXPECT_EQ(31u, s.Capacity());
}

TEST(HappyString, CopyKeepsWhatFits) {
    happystring s(std::string(40, 'd').c_str());
    s.Copy(10);  // capacity 31 keeps 31 of the 40 characters
    EXPECT_EQ(31u, s.Capacity());
    EXPECT_EQ(std::string(31, 'd'), s.GetText());
    s.Copy(100);
    EXPECT_EQ(127u, s.Capacity());
    EXPECT_EQ(31u, s.Length());
}

TEST(HappyString, Quote) {
    happystring s("a\"b");
    s.Quote();
    EXPECT_EQ(6u, s.Length());
    EXPECT_STREQ("\"a\\\"b\"", s.GetText());

    happystring all("\n\r\\x");
    all.Quote();
    EXPECT_STREQ("\"\\\n\\\r\\\\x\"", all.GetText());

    happystring empty;
    empty.Quote();
    EXPECT_STREQ("\"\"", empty.GetText());
}

TEST(HappyString, EqualityReadsUnsetAsEmpty) {
    EXPECT_TRUE(happystring("abc") == "abc");
    EXPECT_FALSE(happystring("abc") == "ab");
    EXPECT_TRUE(happystring() == "");
    // A null text is reported and then read as empty.
    EXPECT_TRUE(happystring() == nullptr);
    EXPECT_FALSE(happystring("x") == nullptr);
}
