/*
 * Converts bytes to Base64 text and back through two tables that the constructor fills and both
 * coding methods only read. Encode and Decode each gather one group into a 24-bit number, first
 * unit highest, then cut the output from its top. No state is kept between calls, so input split
 * over several calls must be cut at group boundaries: three bytes or four characters.
 */
#include "NUK/Base64.h"

#include <cstring>

namespace nuk {

namespace {

constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/=";
static_assert(sizeof kAlphabet == 66, "64 digits, the pad character and a terminator");

}  // namespace

CBase64::CBase64() {
    std::memcpy(alphabet_, kAlphabet, sizeof alphabet_);
    // Filling with -1 sets every bit of each byte, so an entry reads back as -1 until the loop
    // below replaces it.
    std::memset(values_, kNotInAlphabet, sizeof values_);
    for (int i = 0; i <= kPad; ++i) values_[static_cast<unsigned char>(alphabet_[i])] =
        static_cast<signed char>(i);
}

int CBase64::Encode(const unsigned char* source, char* destination, int sourceLength,
                    int destinationLimit) const {
    int written = 0;
    if (sourceLength < 1 || destinationLimit < 0) return 0;
    for (int at = 0; at < sourceLength; at += 3) {
        const int inGroup = sourceLength - at < 3 ? sourceLength - at : 3;
        unsigned bits = static_cast<unsigned>(source[at]) << 16;
        if (inGroup > 1) bits |= static_cast<unsigned>(source[at + 1]) << 8;
        if (inGroup > 2) bits |= source[at + 2];
        // inGroup bytes fill inGroup + 1 characters; the rest of the four are padding
        for (int i = 0; i < 4; ++i) {
            if (written == destinationLimit) return written;
            // Bytes 4D 61 give bits 0x4D6100 and the digits 19, 22 and 4, written as "TWE=".
            const unsigned digit = (bits >> (18 - 6 * i)) & 63u;
            destination[written++] = i <= inGroup ? alphabet_[digit] : alphabet_[kPad];
        }
    }
    return written;
}

int CBase64::Decode(const char* source, unsigned char* destination, int sourceLength,
                    int destinationLimit, int* invalidAt) const {
    if (invalidAt != nullptr) *invalidAt = -1;
    int written = 0;
    if (sourceLength < 1 || destinationLimit < -1) return 0;
    for (int at = 0; at < sourceLength; at += 4) {
        unsigned bits = 0;
        for (int i = 0; i < 4; ++i) {
            int value = 0;  // characters missing at the end count as zero bits
            if (at + i < sourceLength) {
                value = values_[static_cast<unsigned char>(source[at + i])];
                if (value == kNotInAlphabet) {
                    if (invalidAt != nullptr) *invalidAt = at + i;
                    return written;
                }
                // Padding does not end the decoding: "TWE=" gives 4D 61 00, and later groups are
                // still read.
                if (value == kPad) value = 0;
            }
            bits = (bits << 6) | static_cast<unsigned>(value);
        }
        for (int i = 0; i < 3; ++i) {
            // written counts up from 0, so a limit of -1 is never met.
            if (written == destinationLimit) return written;
            destination[written++] = static_cast<unsigned char>(bits >> (16 - 8 * i));
        }
    }
    return written;
}

}  // namespace nuk
