/*
 * Compares MD5 digests, as hex text, with known values and with each other when the same message
 * is fed in different pieces. The helper starts a fresh summer per call, so no state carries over
 * between digests; the last test instead keeps one summer across Final and Init.
 */
#include "NUK/md5.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

namespace {

// Two digits per byte, zero-padded: without the padding the digest of "a", which starts with 0c,
// would lose a character.
std::string Hex(const unsigned char digest[16]) {
    std::string text;
    char pair[3];
    for (int i = 0; i < 16; ++i) {
        std::snprintf(pair, sizeof pair, "%02x", digest[i]);
        text += pair;
    }
    return text;
}

// Piece lengths are used in rotation and the last is cut to fit: {200, 1, 9} over 1000 bytes makes
// four rounds (840), then 160. No pieces means one update; an empty message gets no update at all.
// A non-empty list needs a non-zero length, or the loop would never end.
std::string DigestInPieces(const std::string& message, const std::vector<size_t>& pieces) {
    nuk::Cmd5sum summer;
    size_t at = 0;
    for (size_t i = 0; at < message.size(); ++i) {
        size_t length = pieces.empty() ? message.size() : pieces[i % pieces.size()];
        if (length > message.size() - at) length = message.size() - at;
        summer.Update(message.data() + at, static_cast<unsigned>(length));
        at += length;
    }
    unsigned char digest[16];
    summer.Final(digest);
    return Hex(digest);
}

}  // namespace

TEST(Md5, Rfc1321TestSuite) {
    const struct {
        const char* message;
        const char* digest;
    } cases[] = {
        {"", "d41d8cd98f00b204e9800998ecf8427e"},
        {"a", "0cc175b9c0f1b6a831c399e269772661"},
        {"abc", "900150983cd24fb0d6963f7d28e17f72"},
        {"message digest", "f96b697d7cb7938d525a2f31aaf161d0"},
        {"abcdefghijklmnopqrstuvwxyz", "c3fcd3d76192e4007dfb496cca67e13b"},
        {"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789", "d174ab98d277d9f5a5611c2c9f419d9f"},
        {"12345678901234567890123456789012345678901234567890123456789012345678901234567890",
         "57edf4a22be3c955ac49da2e2107b67a"},
    };
    for (const auto& c : cases) EXPECT_EQ(c.digest, DigestInPieces(c.message, {})) << c.message;
}

TEST(Md5, PiecesOfAnySizeGiveTheSameDigest) {
    std::string message;
    // Bytes 64 apart differ by 448, which is 192 modulo 256, so neighbouring 64-byte blocks are
    // never equal and mixing them up would show.
    for (int i = 0; i < 1000; ++i) message += static_cast<char>(i * 7 + 3);
    const std::string whole = DigestInPieces(message, {});
    const std::vector<std::vector<size_t>> splits = {{1}, {63}, {64}, {65}, {0, 5, 128, 55}, {200, 1, 9}};
    for (const auto& split : splits) EXPECT_EQ(whole, DigestInPieces(message, split));
    // Lengths around the padding boundary (55, 56, 64 bytes) against the one-piece digest.
    for (size_t length : {55u, 56u, 57u, 63u, 64u, 119u, 120u}) {
        // Padding takes at least 9 bytes: 55 + 9 fills one block exactly, while 56 spills into a
        // second; 119 and 120 repeat this one block later.
        const std::string part = message.substr(0, length);
        EXPECT_EQ(DigestInPieces(part, {}), DigestInPieces(part, {3})) << length;
    }
}

TEST(Md5, FinalClearsTheState) {
    nuk::Cmd5sum summer;
    summer.Update("abc", 3);
    unsigned char first[16], second[16];
    summer.Final(first);
    EXPECT_EQ("900150983cd24fb0d6963f7d28e17f72", Hex(first));
    // Without Init, the same input must not give the same digest again.
    summer.Update("abc", 3);
    summer.Final(second);
    EXPECT_NE(Hex(first), Hex(second));
    summer.Init();
    summer.Update("abc", 3);
    summer.Final(second);
    EXPECT_EQ(Hex(first), Hex(second));
}
