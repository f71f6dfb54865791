/*
 * Checks the Base64 coder against fixed texts, output limits, bad characters and a full round
 * trip. Encode and Decode wrap nuk::CBase64 in 64-byte stack buffers so that the tests can compare
 * strings. The round trip calls the coder directly, as its 344 characters would not fit those
 * buffers.
 */
#include "NUK/Base64.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

std::string Encode(const std::string& bytes, int limit = 64) {
    nuk::CBase64 coder;
    char out[64];
    // A negative count becomes an empty string; cast to size_t it would ask for a huge length.
    const int written = coder.Encode(reinterpret_cast<const unsigned char*>(bytes.data()), out,
                                     static_cast<int>(bytes.size()), limit);
    return std::string(out, static_cast<size_t>(written < 0 ? 0 : written));
}

// Decodes text into a buffer prefilled with '#', so bytes that were not written show.
std::string Decode(const std::string& text, int limit = -1, int* invalidAt = nullptr) {
    nuk::CBase64 coder;
    unsigned char out[64];
    std::memset(out, '#', sizeof out);
    const int written = coder.Decode(text.data(), out, static_cast<int>(text.size()), limit,
                                     invalidAt);
    // The answer must stay below 64 bytes, or this index leaves the buffer.
    EXPECT_EQ('#', out[written]) << "a byte past the answer was written";
    return std::string(reinterpret_cast<char*>(out), static_cast<size_t>(written));
}

}  // namespace

TEST(Base64, EncodesTheStandardVectors) {
    const char* const kVectors[][2] = {
        {"", ""},         {"f", "Zg=="},        {"fo", "Zm8="},        {"foo", "Zm9v"},
        {"foob", "Zm9vYg=="}, {"fooba", "Zm9vYmE="}, {"foobar", "Zm9vYmFy"},
        {"abc", "YWJj"},  {"a", "YQ=="},        {"\xFB\xFF", "+/8="},
    };
    for (const auto& v : kVectors) EXPECT_EQ(v[1], Encode(v[0])) << v[0];
}

TEST(Base64, EncodeStopsAtTheLimit) {
    EXPECT_EQ("YW", Encode("abc", 2));
    // The limit counts characters and may cut a group: "Zm9vYg==" ends after its fifth.
    EXPECT_EQ("Zm9vY", Encode("foob", 5));
    EXPECT_EQ("", Encode("abc", 0));
    EXPECT_EQ("", Encode("abc", -1));
}

TEST(Base64, EveryGroupDecodesToThreeBytes) {
    EXPECT_EQ(std::string("a\0\0", 3), Decode("YQ=="));
    EXPECT_EQ(std::string("a\0\0", 3), Decode("YQ"));  // missing characters are zero bits
    EXPECT_EQ(std::string("fo\0", 3), Decode("Zm8="));
    EXPECT_EQ("foobar", Decode("Zm9vYmFy"));
    // The lone '=' opens a third group with no data bits, so three zero bytes follow "foobar".
    EXPECT_EQ(std::string("foobar\0\0\0", 9), Decode("Zm9vYmFy="));
    EXPECT_EQ("", Decode(""));
}

TEST(Base64, DecodeStopsAtTheLimit) {
    EXPECT_EQ("foob", Decode("Zm9vYmFy", 4));
    EXPECT_EQ("", Decode("Zm9vYmFy", 0));
    EXPECT_EQ("", Decode("Zm9vYmFy", -2));  // only -1 means no limit
}

TEST(Base64, DecodeStopsAtACharacterOutsideTheAlphabet) {
    struct SCase {
        const char* text;
        const char* decoded;  // the groups before the bad character
        int invalidAt;
    };
    const SCase kCases[] = {
        {"Zm9vYmFy", "foobar", -1},
        {"Zm9v*mFy", "foo", 4},
        {"Zm9vYm\nF", "foo", 6},
        {"\xFFZm9", "", 0},  // a high byte must not index outside any table
        {"Zm9\x80", "", 3},
        {"Zm-v", "", 2},
    };
    for (const SCase& c : kCases) {
        // 99 is no expected answer, so a clean decode must store -1 itself to pass.
        int invalidAt = 99;
        EXPECT_EQ(c.decoded, Decode(c.text, -1, &invalidAt)) << c.text;
        EXPECT_EQ(c.invalidAt, invalidAt) << c.text;
    }
    EXPECT_EQ("foo", Decode("Zm9v*"));  // the position is optional
}

TEST(Base64, EveryByteValueSurvivesARoundTrip) {
    std::vector<unsigned char> bytes(256);
    for (int i = 0; i < 256; ++i) bytes[static_cast<size_t>(i)] = static_cast<unsigned char>(i);
    nuk::CBase64 coder;
    // 256 bytes make 85 full groups and one of a single byte: 86 groups of 4 characters are 344.
    std::vector<char> text(344);
    const int characters = coder.Encode(bytes.data(), text.data(), 256, 344);
    EXPECT_EQ(344, characters);
    std::vector<unsigned char> back(258);  // 86 groups of three
    EXPECT_EQ(258, coder.Decode(text.data(), back.data(), characters, 258));
    // The last group decodes to one real byte and two fill bytes, so the comparison ends at byte
    // 256.
    EXPECT_TRUE(std::equal(bytes.begin(), bytes.end(), back.begin()));
}
