/*
 * Checks CRegExpMask, which matches names against a POSIX basic regular expression. A caller
 * writes the pattern into the mask's own fixed buffer, calls Compile and then Match; a mask that
 * is not compiled, or whose last compilation failed, matches nothing.
 */
#include "NUK/RegExpMask.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>

namespace {

bool CompileInto(nuk::CRegExpMask& mask, const char* pattern) {
    // Bounded by the buffer size, and passed through "%s" so that a percent sign in a pattern is
    // not taken as a format.
    std::snprintf(mask.GetPattern(), nuk::CRegExpMask::kPatternBytes, "%s", pattern);
    return mask.Compile();
}

}  // namespace

TEST(RegExpMask, MatchesNamesAgainstABasicExpression) {
    struct SCase {
        const char* pattern;
        const char* name;
        bool matches;
    };
    const SCase kCases[] = {
        {".*\\.txt$", "notes.txt", true},
        {".*\\.txt$", "notes.txt.bak", false},
        {".*\\.txt$", "notesXtxt", false},
        {"abc", "xxabcxx", true},            // unanchored: a match anywhere
        {"a+b", "xa+b", true},               // basic syntax: '+' is an ordinary character
        {"a+b", "aab", false},
        {"a\\{2\\}b", "aab", true},          // basic syntax interval
        {"^abc", "abc", false},              // the name's start is no line start
        {"abc$", "xabc", true},
        {"data/[^/]*\\.pak$", "data/one.pak", true},
        {"data/[^/]*\\.pak$", "data/sub/one.pak", false},
    };
    for (const SCase& c : kCases) {
        // A new mask per case, so no expression carries over from the case before.
        nuk::CRegExpMask mask;
        ASSERT_TRUE(CompileInto(mask, c.pattern)) << c.pattern;
        EXPECT_EQ(c.matches, mask.Match(c.name)) << c.pattern << " on " << c.name;
    }
}

TEST(RegExpMask, FailedCompilationMatchesNothing) {
    nuk::CRegExpMask mask;
    EXPECT_FALSE(mask.Match("anything"));  // never compiled
    EXPECT_FALSE(CompileInto(mask, "[abc"));
    EXPECT_FALSE(mask.Match("a"));
    EXPECT_FALSE(mask.Match("[abc"));
}

TEST(RegExpMask, RecompilingReplacesTheExpression) {
    // The first expression is freed on recompilation; the leak checker sees it otherwise.
    nuk::CRegExpMask mask;
    ASSERT_TRUE(CompileInto(mask, "one"));
    ASSERT_TRUE(CompileInto(mask, "two"));
    EXPECT_FALSE(mask.Match("one"));
    EXPECT_TRUE(mask.Match("two"));
    EXPECT_FALSE(mask.Match(nullptr));
    // An unclosed group fails to compile, and the earlier expression "two" must not survive that.
    EXPECT_FALSE(CompileInto(mask, "\\("));
    EXPECT_FALSE(mask.Match("two"));
}

TEST(RegExpMask, AnUnterminatedPatternIsCutToTheBuffer) {
    nuk::CRegExpMask mask;
    // Fills the buffer to its last byte and leaves no terminator.
    std::memset(mask.GetPattern(), 'a', nuk::CRegExpMask::kPatternBytes);
    ASSERT_TRUE(mask.Compile());
    EXPECT_TRUE(mask.Match(std::string(255, 'a').c_str()));
    // One character short fails, which shows that the cut pattern kept 255 characters.
    EXPECT_FALSE(mask.Match(std::string(254, 'a').c_str()));
}
