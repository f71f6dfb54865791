/*
 * Checks how LexToken splits narrow and 16-bit text into tokens, and how CInputWindow reads and
 * skips across refills. SChunkedText feeds a window through its Fill callback in pieces of a
 * chosen size, and a small source type hands the window's bytes or units to the lexer.
 * NarrowTokens collects the tokens of a text into a list with marks for the end and for cut
 * tokens, so most narrow tests are comparisons of lists.
 */
#include "libkestle/core/streams/InputWindow.h"
#include "libkestle/core/streams/TextLexer.h"
#include "tests/libkestle/core/streams/StreamTestSupport.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

using streams_test::Utf16le;

// Hands out a text in pieces of at most chunk bytes, so tokens straddle refills.
struct SChunkedText {
    std::string bytes;
    size_t position = 0;
    int chunk = 1;

    // Hands out the smallest of what is left, chunk and room, and moves on by that much. At the
    // end of the text it answers 0, which tells the window that the source has ended.
    static int Fill(void* context, unsigned char* to, int room) {
        SChunkedText* self = static_cast<SChunkedText*>(context);
        size_t n = self->bytes.size() - self->position;
        if (n > size_t(self->chunk)) n = size_t(self->chunk);
        if (n > size_t(room)) n = size_t(room);
        for (size_t i = 0; i < n; ++i) to[i] = static_cast<unsigned char>(self->bytes[self->position + i]);
        self->position += n;
        return int(n);
    }
};

// LexToken takes any source with a Next method, so this type and SWideSource choose between bytes
// and 16-bit units.
struct SNarrowSource {
    CInputWindow* window;
    int Next() { return window->Next(); }
};
struct SWideSource {
    CInputWindow* window;
    int Next() { return window->NextUnit(); }
};

// Every token of text, read narrow with the given chunk size; "<end>" closes the list.
std::vector<std::string> NarrowTokens(const std::string& text, int chunk = 1, int capacity = 256) {
    SChunkedText source{text, 0, chunk};
    auto window = std::make_unique<CInputWindow>(&SChunkedText::Fill, &source);
    SNarrowSource narrow{window.get()};
    std::vector<std::string> tokens;
    // Filled with x so that a missing terminator shows up in the length check below.
    std::vector<char> buffer(size_t(capacity), 'x');
    // The bound stops a lexer that never answers the end; the list then lacks its "<end>" and the
    // comparison fails.
    for (int guard = 0; guard < 100; ++guard) {
        bool tooLong = false;
        const int length = LexToken(narrow, buffer.data(), capacity, &tooLong);
        // A negative length means the end. An empty quoted string has length 0 and is a token, so
        // the two must not be mixed up.
        if (length < 0) {
            EXPECT_EQ('\0', buffer[0]);
            tokens.push_back("<end>");
            break;
        }
        EXPECT_EQ(std::string(buffer.data()).size(), size_t(length));
        tokens.push_back(std::string(buffer.data(), size_t(length)) + (tooLong ? "<cut>" : ""));
    }
    return tokens;
}

using Tokens = std::vector<std::string>;

}  // namespace

// A comment ends at CR, not at LF. Quotes inside a word join instead of splitting: ab"c d"ef is
// the one token abc def.
TEST(TextLexer, SplitsTokensByTheRules) {
    const struct {
        const char* text;
        Tokens tokens;
    } kCases[] = {
        {"word \"a string\" \"\" semi;colon\r\n", {"word", "a string", "", "semi;colon", "<end>"}},
        {"KEY", {"KEY", "<end>"}},
        {"  \t\r\n\v\f", {"<end>"}},
        {"", {"<end>"}},
        {"A ; comment\r\nB", {"A", "B", "<end>"}},
        {"A ; comment\nB", {"A", "<end>"}},  // LF-only: the comment runs to the end
        {";only a comment", {"<end>"}},
        {"ab\"c d\"ef", {"abc def", "<end>"}},
        {"\"a ;b\"", {"a ;b", "<end>"}},
        {"\"open to the end", {"open to the end", "<end>"}},
        {"x\xff\x80y z", {"x\xff\x80y", "z", "<end>"}},
    };
    for (const auto& c : kCases) EXPECT_EQ(c.tokens, NarrowTokens(c.text)) << c.text;
}

TEST(TextLexer, NulEndsTokensAndAnswersTheEndWhereATokenWouldBegin) {
    // The 0 that ends A is used up with it, so the next call starts at B and does not answer the
    // end.
    EXPECT_EQ((Tokens{"A", "B", "<end>"}), NarrowTokens(std::string("A\0B", 3)));
    EXPECT_EQ((Tokens{"<end>"}), NarrowTokens(std::string("\0B", 2)));
    // The comment swallows the NUL.
    EXPECT_EQ((Tokens{"B", "<end>"}), NarrowTokens(std::string(";\0\rB", 4)));
}

// An escaped quote or backslash is decoded until an unquoted token shows a backslash before some
// other character. From there the token is literal, as a path would be, and the backslashes
// decoded so far are doubled again: in a\\b\x the pair first becomes one backslash, and \x brings
// the second back.
TEST(TextLexer, BackslashRule) {
    const struct {
        const char* text;
        const char* token;
    } kCases[] = {
        {R"("say \"hi\"")", R"(say "hi")"},
        {R"("a\\b")", R"(a\b)"},
        {R"(C:\dir\file.txt)", R"(C:\dir\file.txt)"},
        {R"(\\server\share\x)", R"(\\server\share\x)"},  // decoded pair doubled back
        {R"(a\\b\x)", R"(a\\b\x)"},
        {R"(x\"y\q)", R"(x"y\q)"},                         // a decoded quote stays bare
        {R"(a\b\"c)", R"(a\b\"c)"},                        // literal: the quote is kept
        {"a\\b\\ c", "a\\b\\ c"},                          // literal: the blank is kept
        {"abc\\", "abc\\"},                                // backslash at the very end
        {R"("\"")", R"(")"},
        {R"(\")", R"(")"},
    };
    for (const auto& c : kCases) EXPECT_EQ((Tokens{c.token, "<end>"}), NarrowTokens(c.text)) << c.text;
}

TEST(TextLexer, SameTokensWhateverTheRefillSize) {
    const std::string text = "#!TXT#MODEL#\r\n  KEY 1 -2.5 \"q \\\"s\\\"\" C:\\a\\b ;c\r\n\tEND\r\n";
    // With one byte per fill, every token longer than a byte crosses a refill. That reading is the
    // reference for the larger pieces and is itself checked against a written list at the end;
    // 1000 bytes take the whole text at once.
    const Tokens expected = NarrowTokens(text, 1);
    for (int chunk : {2, 3, 7, 1000}) EXPECT_EQ(expected, NarrowTokens(text, chunk)) << chunk;
    EXPECT_EQ((Tokens{"#!TXT#MODEL#", "KEY", "1", "-2.5", "q \"s\"", "C:\\a\\b", "END", "<end>"}), expected);
}

TEST(TextLexer, OverlongTokenIsCutReadToItsEndAndFlagged) {
    // A capacity of 8 holds seven characters and the terminator. The rest, hij, is read and
    // dropped, so next comes out whole. Seven characters fit exactly and are not flagged.
    EXPECT_EQ((Tokens{"abcdefg<cut>", "next", "<end>"}), NarrowTokens("abcdefghij next", 3, 8));
    EXPECT_EQ((Tokens{"abcdefg", "<end>"}), NarrowTokens("abcdefg", 3, 8));
    // Doubling back the decoded backslashes must not run past the buffer either.
    EXPECT_EQ((Tokens{"\\\\\\\\\\\\\\<cut>", "<end>"}), NarrowTokens(R"(\\\\\\\\\\\\\\\\\x)", 2, 8));
}

TEST(TextLexer, WideUnitsFollowTheSameRules) {
    const std::string bytes = Utf16le(u"KEY \"\u4e2d \\\"x\\\"\" ;c\u000d B\u00e9 C:\\p");
    SChunkedText source{bytes + "Z", 0, 3};  // a lone last byte is no unit
    auto window = std::make_unique<CInputWindow>(&SChunkedText::Fill, &source);
    SWideSource wide{window.get()};
    const std::u16string expected[] = {u"KEY", u"\u4e2d \"x\"", u"B\u00e9", u"C:\\p"};
    char16_t buffer[64];
    bool tooLong = false;
    for (const std::u16string& token : expected) {
        // Lengths count 16-bit units, not bytes: the second token has five units.
        ASSERT_EQ(int(token.size()), LexToken(wide, buffer, 64, &tooLong));
        EXPECT_EQ(token, std::u16string(buffer));
    }
    EXPECT_EQ(-1, LexToken(wide, buffer, 64, &tooLong));
}

TEST(InputWindow, ReadsAndSkipsAcrossRefills) {
    std::string bytes;
    // Neighbouring bytes differ by 7 and the pattern repeats after 256 bytes, so a read that is
    // off by a few bytes is noticed.
    for (int i = 0; i < 3 * kInputWindowSize; ++i) bytes += char(i * 7);
    SChunkedText source{bytes, 0, 1000};
    auto window = std::make_unique<CInputWindow>(&SChunkedText::Fill, &source);
    EXPECT_EQ(0, window->Next());
    EXPECT_EQ(10, window->Skip(10));
    std::vector<unsigned char> out(size_t(2 * kInputWindowSize));
    ASSERT_EQ(int(out.size()), window->Read(out.data(), int(out.size())));
    // Next took 1 byte and Skip took 10, so the array starts at byte 11.
    for (size_t i = 0; i < out.size(); ++i) ASSERT_EQ(static_cast<unsigned char>(bytes[11 + i]), out[i]) << i;
    const int left = int(bytes.size()) - 11 - int(out.size());
    // Asking for 5 bytes more than are left must answer the number really skipped. After that Next
    // answers -1 and Read answers 0.
    EXPECT_EQ(left, window->Skip(left + 5));
    EXPECT_EQ(-1, window->Next());
    EXPECT_TRUE(window->SourceEnded());
    EXPECT_EQ(0, window->Read(out.data(), 4));
}
