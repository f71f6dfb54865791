// The text reader takes plain tokens where they lie in its read-ahead window and lexes the
// others byte by byte. Both ways must read exactly what the lexer reads, wherever a window
// ends, and an array read must leave the same current token as reading one at a time.

#include "libkestle/core/streams/InputWindow.h"
#include "libkestle/core/streams/Loader.h"
#include "libkestle/core/streams/TextLexer.h"
#include "tests/libkestle/core/streams/StreamTestSupport.h"

#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace {

// The lexer's reference reading: one byte per fill, so nothing is read in place.
std::vector<std::string> LexedTokens(const std::string& text) {
    struct SByteByByte {
        const std::string* bytes;
        size_t position = 0;
        static int Fill(void* context, unsigned char* to, int) {
            SByteByByte* self = static_cast<SByteByByte*>(context);
            if (self->position == self->bytes->size()) return 0;
            *to = static_cast<unsigned char>((*self->bytes)[self->position++]);
            return 1;
        }
    } source{&text};
    auto window = std::make_unique<CInputWindow>(&SByteByByte::Fill, &source);
    struct SNarrow {
        CInputWindow* window;
        int Next() { return window->Next(); }
    } narrow{window.get()};
    std::vector<std::string> tokens;
    std::vector<char> buffer(kTokenBufferSize);
    for (;;) {
        bool tooLong = false;
        const int length = LexToken(narrow, buffer.data(), kTokenBufferSize, &tooLong);
        if (length < 0) break;
        tokens.emplace_back(buffer.data(), size_t(length));
    }
    return tokens;
}

// Every kind of token and separator, drawn at random until the text holds bytes bytes. It
// starts with a blank, so the file has no header.
std::string MixedText(uint32_t seed, size_t bytes) {
    static const char* const kPieces[] = {
        "KEY",  "a;b",        "\"a b\"", "\"\"",    "C:\\dir\\x", "\\\"q\\\"", "x\"y z\"w", "\x01z",
        "\xC3\xA9t\xC3\xA9", "1.5e", "-0x1A", "+.5", "inf", "007"};
    static const char* const kSeparators[] = {" ", "\t", "\r\n", "  \r\n    ", "\r\n; a comment \"x\\ \r\n", " ;\r\n", "\v\f"};
    std::mt19937 rng(seed);
    std::uniform_real_distribution<float> value(-1000.f, 1000.f);
    std::string text = " ";
    char number[32];
    while (text.size() < bytes) {
        const unsigned kind = rng() % 8;
        if (kind < 4) {
            std::snprintf(number, sizeof number, "%.7g", double(value(rng)));
            text += number;
        } else if (kind == 4) {
            text += std::string(1 + rng() % 300, char('a' + rng() % 26));  // long words
        } else if (kind == 5) {
            text += std::string("ab") + '\0' + "cd";  // a 0 ends a token
        } else {
            text += kPieces[rng() % (sizeof kPieces / sizeof *kPieces)];
        }
        text += kSeparators[rng() % (sizeof kSeparators / sizeof *kSeparators)];
    }
    return text;
}

// Number tokens between assorted white space and comments; tokens answers them.
std::string NumberText(uint32_t seed, int count, bool integers, std::vector<std::string>* tokens) {
    static const char* const kSeparators[] = {" ", " ", " ", "\r\n    ", "\t", " ; a comment\r\n  "};
    std::mt19937 rng(seed);
    std::uniform_real_distribution<float> value(-100.f, 100.f);
    std::string text;
    char number[32];
    for (int i = 0; i < count; ++i) {
        if (integers) std::snprintf(number, sizeof number, "%d", int(rng() % 2000000) - 1000000);
        else std::snprintf(number, sizeof number, "%.7g", double(value(rng)) * ((i % 7 == 0) ? 1e-6 : 1.0));
        tokens->push_back(number);
        text += number;
        text += kSeparators[rng() % (sizeof kSeparators / sizeof *kSeparators)];
    }
    return text;
}

class WindowTokenTest : public streams_test::TempDirTest {
protected:
    std::unique_ptr<LoadStream> Open(const std::string& bytes) {
        WriteFile("in", bytes);
        return std::unique_ptr<LoadStream>(OpenLoadStream(m_vfs.get(), PathOf("in").c_str()));
    }
};

}  // namespace

TEST_F(WindowTokenTest, EveryTokenReadsAsTheLexerReadsIt) {
    // Three texts, each several windows long, so windows end inside tokens of every kind.
    for (uint32_t seed = 1; seed <= 3; ++seed) {
        const std::string text = MixedText(seed, 3 * kInputWindowSize + 1000 * seed);
        const std::vector<std::string> expected = LexedTokens(text);
        std::unique_ptr<LoadStream> stream = Open(text);
        ASSERT_TRUE(stream);
        size_t i = 0;
        for (const char* token; (token = stream->GetString(nullptr)) != nullptr; ++i) {
            ASSERT_LT(i, expected.size());
            ASSERT_EQ(expected[i], std::string(token)) << "seed " << seed << ", token " << i;
            ASSERT_EQ(expected[i], std::string(stream->GetTokenBuffer()));
        }
        EXPECT_EQ(expected.size(), i) << "seed " << seed;
        EXPECT_TRUE(stream->Eof());
    }
}

TEST_F(WindowTokenTest, ArrayReadsParseEveryTokenAndKeepTheLastOne) {
    // More than a megabyte of floats, so the array is also mapped in ahead of the reads.
    std::vector<std::string> tokens;
    const int count = 300000;
    std::unique_ptr<LoadStream> stream = Open(NumberText(7, count, false, &tokens));
    std::vector<float> values(size_t(count) + 1, -7.f);
    const int first = 1000;
    ASSERT_EQ(first, stream->GetFloats(values.data(), first));
    EXPECT_EQ(tokens[first - 1], stream->GetTokenBuffer());
    stream->PutBack();  // the last token of the array read comes again
    EXPECT_EQ(tokens[first - 1], std::string(stream->GetString(nullptr)));
    EXPECT_EQ(count - first, stream->GetFloats(values.data() + first, count + 1 - first));
    EXPECT_EQ(-7.f, values[size_t(count)]);
    for (int i = 0; i < count; ++i)
        ASSERT_EQ(std::bit_cast<uint32_t>(float(std::atof(tokens[size_t(i)].c_str()))), std::bit_cast<uint32_t>(values[size_t(i)]))
            << "token " << i << " \"" << tokens[size_t(i)] << "\"";
    EXPECT_STREQ("", stream->GetTokenBuffer());  // the read ended at the end of the input

    tokens.clear();
    stream = Open(NumberText(8, 40000, true, &tokens));
    std::vector<int> ints(40000);
    std::vector<short> shorts(10000);
    ASSERT_EQ(20000, stream->GetInts(ints.data(), 20000));
    ASSERT_EQ(10000, stream->SkipInts(10000));
    EXPECT_EQ(tokens[29999], stream->GetTokenBuffer());
    ASSERT_EQ(10000, stream->GetShorts(shorts.data(), 10000));
    EXPECT_EQ(tokens[39999], stream->GetTokenBuffer());
    for (int i = 0; i < 20000; ++i) ASSERT_EQ(std::atoi(tokens[size_t(i)].c_str()), ints[size_t(i)]) << i;
    for (int i = 0; i < 10000; ++i)
        ASSERT_EQ(short(std::atoi(tokens[size_t(30000 + i)].c_str())), shorts[size_t(i)]) << i;
    bool atEnd = false;
    EXPECT_EQ(0, stream->GetInt(nullptr, &atEnd));
    EXPECT_TRUE(atEnd);
}

TEST_F(WindowTokenTest, ArrayReadsTakeDecodedTokensAndPutBackTokensInTurn) {
    std::unique_ptr<LoadStream> stream = Open(" 1 \"2\" 3\\\\ 4 ;c\r\n5 \"6 7\" 8");
    float values[3];
    ASSERT_EQ(1, stream->GetFloats(values, 1));
    stream->PutBack();
    ASSERT_EQ(3, stream->GetFloats(values, 3));  // the put-back 1, then "2" and 3\ decoded
    EXPECT_EQ(1.f, values[0]);
    EXPECT_EQ(2.f, values[1]);
    EXPECT_EQ(3.f, values[2]);
    EXPECT_STREQ("3\\", stream->GetTokenBuffer());
    int ints[4];
    ASSERT_EQ(4, stream->GetInts(ints, 4));
    EXPECT_EQ(4, ints[0]);
    EXPECT_EQ(5, ints[1]);
    EXPECT_EQ(6, ints[2]);  // "6 7" is one token
    EXPECT_EQ(8, ints[3]);
    EXPECT_STREQ("8", stream->GetTokenBuffer());
    stream->PutBack();
    EXPECT_EQ(8, stream->GetInt(nullptr, nullptr));
}

TEST_F(WindowTokenTest, ArrayReadsOfEveryNumberFormEqualTheCLibrary) {
    // Numbers are parsed where they lie only when the number runs to the white space after
    // it; every other form goes through the token and the full conversion.
    static const char* const kTokens[] = {
        "0", "-0", "+7", "1.5", "-.5", "5.", ".", "-", "+", "1.5abc", "12.5", "0x1A", "0X1a", "1e5", "1E-5", "1e",
        "1e+", "2e+x", "1.5;x", "12\"3\"", "nan", "-inf", "1e400", "1e-400", "1e22", "1e23", "123456789e-22",
        "9007199254740993", "9007199254740992", "0.1234567", "-63.12345", "3.4028235e38", "1.175494e-38",
        "00000000000000000001.5", "0000000000000000001.5", "999999999999999999", "9999999999999999999",
        "99999999999999999999", "2147483648", "-2147483649", "4294967297", "--1", "+-1", "1-", "7\\"};
    std::string text;
    for (const char* token : kTokens) text += std::string(token) + " ";
    const std::vector<std::string> tokens = LexedTokens(text);
    const int count = int(tokens.size());
    std::vector<float> floats(tokens.size());
    std::vector<int> ints(tokens.size());
    ASSERT_EQ(count, Open(text)->GetFloats(floats.data(), count));
    ASSERT_EQ(count, Open(text)->GetInts(ints.data(), count));
    for (int i = 0; i < count; ++i) {
        const char* token = tokens[size_t(i)].c_str();
        EXPECT_EQ(std::bit_cast<uint32_t>(float(std::atof(token))), std::bit_cast<uint32_t>(floats[size_t(i)])) << token;
        EXPECT_EQ(std::atoi(token), ints[size_t(i)]) << token;
    }
}
