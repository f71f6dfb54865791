/*
 * Computes the 128-bit MD5 digest of a message that may arrive in pieces of any size. Update
 * counts the message bits and collects bytes in a 64-byte buffer, and each full block goes through
 * Transform, which mixes it into the four state words. Final adds the padding and the length
 * through Update itself and writes out the state. It then wipes the object, so Init must run
 * before another message is hashed; the constructor does this for the first one.
 */
#include "NUK/md5.h"

#include <cstring>

namespace nuk {
namespace {

CObject* CreateMd5sum() { return new Cmd5sum; }

// floor(|sin(i + 1)| * 2^32), per step.
const uint32_t kSineTable[64] = {
    0xd76aa478, 0xe8c7b756, 0x242070db, 0xc1bdceee,
    0xf57c0faf, 0x4787c62a, 0xa8304613, 0xfd469501,
    0x698098d8, 0x8b44f7af, 0xffff5bb1, 0x895cd7be,
    0x6b901122, 0xfd987193, 0xa679438e, 0x49b40821,
    0xf61e2562, 0xc040b340, 0x265e5a51, 0xe9b6c7aa,
    0xd62f105d, 0x02441453, 0xd8a1e681, 0xe7d3fbc8,
    0x21e1cde6, 0xc33707d6, 0xf4d50d87, 0x455a14ed,
    0xa9e3e905, 0xfcefa3f8, 0x676f02d9, 0x8d2a4c8a,
    0xfffa3942, 0x8771f681, 0x6d9d6122, 0xfde5380c,
    0xa4beea44, 0x4bdecfa9, 0xf6bb4b60, 0xbebfbc70,
    0x289b7ec6, 0xeaa127fa, 0xd4ef3085, 0x04881d05,
    0xd9d4d039, 0xe6db99e5, 0x1fa27cf8, 0xc4ac5665,
    0xf4292244, 0x432aff97, 0xab9423a7, 0xfc93a039,
    0x655b59c3, 0x8f0ccc92, 0xffeff47d, 0x85845dd1,
    0x6fa87e4f, 0xfe2ce6e0, 0xa3014314, 0x4e0811a1,
    0xf7537e82, 0xbd3af235, 0x2ad7d2bb, 0xeb86d391,
};

// Left rotations, four per group.
const int kShifts[4][4] = {{7, 12, 17, 22}, {5, 9, 14, 20}, {4, 11, 16, 23}, {6, 10, 15, 21}};

// Valid for n from 1 to 31, as a shift by 32 is undefined for this type; the shifts in the table
// run from 4 to 23.
inline uint32_t RotateLeft(uint32_t x, int n) { return (x << n) | (x >> (32 - n)); }

// Assembling the word from single bytes gives the same value on every byte order and works at
// unaligned addresses, which Update needs when it hashes straight from the input.
uint32_t LoadLittleEndian(const unsigned char* p) {
    return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 | static_cast<uint32_t>(p[2]) << 16 |
           static_cast<uint32_t>(p[3]) << 24;
}

void StoreLittleEndian(uint32_t value, unsigned char* p) {
    p[0] = static_cast<unsigned char>(value);
    p[1] = static_cast<unsigned char>(value >> 8);
    p[2] = static_cast<unsigned char>(value >> 16);
    p[3] = static_cast<unsigned char>(value >> 24);
}

}  // namespace

NUK_IMPLEMENT_CLASS(Cmd5sum, CObject, CreateMd5sum)

Cmd5sum::Cmd5sum() { Init(); }

void Cmd5sum::Init() {
    state_[0] = 0x67452301;
    state_[1] = 0xefcdab89;
    state_[2] = 0x98badcfe;
    state_[3] = 0x10325476;
    bitCount_[0] = bitCount_[1] = 0;
    std::memset(buffer_, 0, sizeof buffer_);
}

void Cmd5sum::Update(const void* data, unsigned int length) {
    if (length == 0) return;
    const unsigned char* input = static_cast<const unsigned char*>(data);
    // After 70 bytes the count is 560 bits, and 70 & 63 gives the 6 bytes waiting in the buffer.
    unsigned buffered = (bitCount_[0] >> 3) & 63;

    const uint32_t addedBits = static_cast<uint32_t>(length) << 3;
    bitCount_[0] += addedBits;
    // The 64-bit count is kept in two words: a sum smaller than its addend has wrapped and carries
    // one, and the shift by 29 recovers the top three bits lost by length << 3.
    if (bitCount_[0] < addedBits) ++bitCount_[1];
    bitCount_[1] += static_cast<uint32_t>(length) >> 29;

    // Complete the buffered block first, then hash whole blocks straight from the input.
    unsigned used = 0;
    const unsigned missing = 64 - buffered;
    if (length >= missing) {
        std::memcpy(buffer_ + buffered, input, missing);
        Transform(buffer_);
        for (used = missing; used + 64 <= length; used += 64) Transform(input + used);
        buffered = 0;
    }
    std::memcpy(buffer_ + buffered, input + used, length - used);
}

void Cmd5sum::Final(unsigned char digest[16]) {
    // The length must be saved before the padding, because Update counts the padding bytes too.
    unsigned char bits[8];
    StoreLittleEndian(bitCount_[0], bits);
    StoreLittleEndian(bitCount_[1], bits + 4);

    // 0x80, zeros up to 56 bytes modulo 64, then the bit count of the message.
    static const unsigned char kPadding[64] = {0x80};
    const unsigned buffered = (bitCount_[0] >> 3) & 63;
    // 3 buffered bytes take 53 bytes of padding. With 60 there is no room left for the length, so
    // 60 more bytes fill this block and reach byte 56 of the next.
    const unsigned padLength = buffered < 56 ? 56 - buffered : 120 - buffered;
    Update(kPadding, padLength);
    Update(bits, 8);

    for (int i = 0; i < 4; ++i) StoreLittleEndian(state_[i], digest + 4 * i);

    std::memset(state_, 0, sizeof state_);
    std::memset(bitCount_, 0, sizeof bitCount_);
    std::memset(buffer_, 0, sizeof buffer_);
}

void Cmd5sum::Transform(const unsigned char block[64]) {
    uint32_t x[16];
    for (int i = 0; i < 16; ++i) x[i] = LoadLittleEndian(block + 4 * i);

    uint32_t a = state_[0], b = state_[1], c = state_[2], d = state_[3];
    for (int step = 0; step < 64; ++step) {
        const int group = step / 16;
        uint32_t f;
        int word;
        switch (group) {
        case 0: f = (b & c) | (~b & d); word = step; break;
        case 1: f = (d & b) | (~d & c); word = (5 * step + 1) % 16; break;
        case 2: f = b ^ c ^ d; word = (3 * step + 5) % 16; break;
        default: f = c ^ (b | ~d); word = (7 * step) % 16; break;
        }
        // The state words are read in a different order in each group: step 17, for example, takes
        // word (5 * 17 + 1) % 16 = 6.
        const uint32_t rotated = RotateLeft(a + f + x[word] + kSineTable[step], kShifts[group][step % 4]);
        a = d;
        d = c;
        c = b;
        b += rotated;
    }
    state_[0] += a;
    state_[1] += b;
    state_[2] += c;
    state_[3] += d;
}

}  // namespace nuk
