#include "libkestle/core/streams/NumberText.h"

#include <array>
#include <bit>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

using u128 = unsigned __int128;

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// The C locale's white space, as strtol and strtod skip it.
bool IsCSpace(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

// ---------------------------------------------------------------------------------------
// Writing
// ---------------------------------------------------------------------------------------

constexpr int kDigits = 7;  // "%.7g"
constexpr uint64_t kTenToDigits = 10000000;
constexpr int kMaxPow5 = 44;   // smallest normal float: 6 - floor(log10(2^-126)) = 44
constexpr int kMaxPow10 = 32;  // largest float: floor(log10(2^128)) - 6 = 32
constexpr int kMaxPow5In64 = 17;  // 2^24 * 5^17 < 2^64

constexpr std::array<u128, kMaxPow5 + 1> MakePow5() {
    std::array<u128, kMaxPow5 + 1> table{};
    table[0] = 1;
    for (int i = 1; i <= kMaxPow5; ++i) table[i] = table[i - 1] * 5;
    return table;
}
constexpr std::array<u128, kMaxPow10 + 1> MakePow10() {
    std::array<u128, kMaxPow10 + 1> table{};
    table[0] = 1;
    for (int i = 1; i <= kMaxPow10; ++i) table[i] = table[i - 1] * 10;
    return table;
}
constexpr std::array<u128, kMaxPow5 + 1> kPow5 = MakePow5();
constexpr std::array<u128, kMaxPow10 + 1> kPow10 = MakePow10();

// "00" to "99", two characters per number.
constexpr std::array<char, 200> MakeDigitPairs() {
    std::array<char, 200> pairs{};
    for (int i = 0; i < 100; ++i) {
        pairs[size_t(2 * i)] = char('0' + i / 10);
        pairs[size_t(2 * i + 1)] = char('0' + i % 10);
    }
    return pairs;
}
constexpr std::array<char, 200> kDigitPairs = MakeDigitPairs();

void PutPair(char* out, unsigned value) { std::memcpy(out, &kDigitPairs[2 * value], 2); }

// What the part of a scaled value below its integer part amounts to, as rounding needs it:
// 0 nothing, 1 below one half, 2 one half, 3 above one half. Counted without branches, since
// for real data each comparison goes either way.
template <typename Unsigned>
int CompareWithHalf(Unsigned rest, Unsigned half) {
    return int(rest != 0) + int(rest >= half) + int(rest > half);
}

// The general case of ScaleWhole: small magnitudes, and values from 10^7 up.
[[gnu::noinline]] uint64_t ScaleWide(uint32_t significand, int exponent2, int scale, int* fraction) {
    if (scale >= 0) {
        const u128 scaled = u128(significand) * kPow5[scale];  // < 2^24 * 5^44 < 2^128
        const int shift = exponent2 + scale;
        if (shift >= 0) {
            *fraction = 0;
            return uint64_t(scaled << shift);
        }
        const int drop = -shift;  // below 128 for every normal float
        *fraction = CompareWithHalf(scaled & ((u128(1) << drop) - 1), u128(1) << (drop - 1));
        return uint64_t(scaled >> drop);
    }
    // Large values: the float is an integer below 2^128.
    const u128 value = u128(significand) << exponent2;
    const u128 divisor = kPow10[-scale];
    const u128 rest = value % divisor;
    *fraction = CompareWithHalf(rest * 2, divisor);
    return uint64_t(value / divisor);
}

// Scales significand * 2^exponent2 by 10^scale: answers the integer part, and in *fraction
// what was dropped below it (see CompareWithHalf). Exact. Preconditions (normal floats):
// significand < 2^24, -32 <= scale <= 44, and for a negative scale exponent2 >= 0.
inline uint64_t ScaleWhole(uint32_t significand, int exponent2, int scale, int* fraction) {
    const int shift = exponent2 + scale;
    if (scale >= 0 && scale <= kMaxPow5In64 && shift < 0 && shift > -64) {
        // Values from about 1e-11 up to 1e7, most of what files hold: 64 bits suffice.
        const uint64_t scaled = uint64_t(significand) * uint64_t(kPow5[scale]);
        const int drop = -shift;
        *fraction = CompareWithHalf(scaled & ((uint64_t(1) << drop) - 1), uint64_t(1) << (drop - 1));
        return scaled >> drop;
    }
    return ScaleWide(significand, exponent2, scale, fraction);
}

// What the fraction becomes when a digit d is dropped too, by [d][fraction != 0].
constexpr unsigned char kDropDigit[10][2] = {{0, 1}, {1, 1}, {1, 1}, {1, 1}, {1, 1},
                                             {2, 3}, {3, 3}, {3, 3}, {3, 3}, {3, 3}};

constexpr uint64_t kCharZeros = 0x3030303030303030;  // '0' in every byte

// The eight decimal digits of value < 10^8, leading zeros included, one digit (0 to 9) per
// byte, the first in the lowest byte: the value is split into halves, hundreds and tens,
// all pieces of a step side by side in one register, without a loop or a table.
inline uint64_t EightDigits(uint32_t value) {
    const uint64_t halves = (value / 10000) | (uint64_t(value % 10000) << 32);       // 2 x 32 bits
    const uint64_t hundreds = ((halves * 10486) >> 20) & 0x0000007F0000007F;          // each / 100
    const uint64_t pairs = hundreds | ((halves - hundreds * 100) << 16);               // 4 x 16 bits
    const uint64_t tens = ((pairs * 103) >> 10) & 0x000F000F000F000F;                 // each / 10
    return tens | ((pairs - tens * 10) << 8);
}

// Writes value in decimal, no leading zeros; answers the end. Writes 8 bytes at least
// whatever the length: out needs 11 bytes of room.
char* WriteUnsigned(char* out, uint32_t value) {
    if (value >= 100000000) {
        const uint32_t top = value / 100000000;  // 1 to 42
        if (top >= 10) {
            PutPair(out, top);
            out += 2;
        } else {
            *out++ = char('0' + top);
        }
        const uint64_t text = EightDigits(value % 100000000) + kCharZeros;
        std::memcpy(out, &text, 8);
        return out + 8;
    }
    // The leading zero digits are the zero bytes at the bottom (0 itself keeps its last one).
    const uint64_t digits = EightDigits(value);
    const int zeros = std::countr_zero(digits | (uint64_t(1) << 63)) / 8;
    const uint64_t text = (digits + kCharZeros) >> (8 * zeros);
    std::memcpy(out, &text, 8);
    return out + 8 - zeros;
}

// Writes the seven digits of a value d.dddddd * 10^exponent10 as "%.7g" lays them out.
// Pieces are copied 8 bytes at a time: out needs 16 bytes of room whatever the length.
char* WriteGeneral(char* out, uint32_t digits, int exponent10) {
    char text[16] = {};
    const unsigned top = digits / 1000000, rest = digits % 1000000;
    text[0] = char('0' + top);
    PutPair(text + 1, rest / 10000);
    PutPair(text + 3, rest / 100 % 100);
    PutPair(text + 5, rest % 100);
    int kept = kDigits;  // "%g" drops trailing zeros of the fraction
    for (uint32_t d = digits; kept > 1 && d % 10 == 0; d /= 10) --kept;

    if (exponent10 < -4 || exponent10 >= kDigits) {
        out[0] = text[0];
        out[1] = '.';
        std::memcpy(out + 2, text + 1, 8);
        out += kept > 1 ? kept + 1 : 1;
        out[0] = 'e';
        out[1] = exponent10 < 0 ? '-' : '+';
        const unsigned magnitude = unsigned(exponent10 < 0 ? -exponent10 : exponent10);  // below 100
        PutPair(out + 2, magnitude);
        return out + 4;
    }
    if (exponent10 >= 0) {
        const int integerDigits = exponent10 + 1;
        std::memcpy(out, text, 8);
        out[integerDigits] = '.';
        std::memcpy(out + integerDigits + 1, text + integerDigits, 8);
        return out + (kept > integerDigits ? kept + 1 : integerDigits);
    }
    const int zeros = -exponent10 - 1;  // 0 to 3
    std::memcpy(out, "0.000000", 8);
    std::memcpy(out + 2 + zeros, text, 8);
    return out + 2 + zeros + kept;
}

int FormatWithPrintf(char* out, float value) {
    return std::snprintf(out, kNumberTextCapacity, "%.*g", kDigits, double(value));
}

}  // namespace

int ParseTokenInt(const char* text) {
    const char* p = text;
    while (IsCSpace(*p)) ++p;
    bool negative = false;
    if (*p == '-' || *p == '+') negative = (*p++ == '-');
    uint64_t magnitude = 0;
    bool overflow = false;
    for (; IsDigit(*p); ++p) {
        if (magnitude > (UINT64_MAX - 9) / 10) overflow = true;
        else magnitude = magnitude * 10 + uint64_t(*p - '0');
    }
    // strtol saturates its long at LONG_MIN / LONG_MAX; atoi then keeps the low 32 bits.
    constexpr uint64_t kLongMaxMagnitude = uint64_t(LONG_MAX);
    long wide;
    if (negative)
        wide = (overflow || magnitude > kLongMaxMagnitude) ? LONG_MIN : -long(magnitude);
    else
        wide = (overflow || magnitude > kLongMaxMagnitude) ? LONG_MAX : long(magnitude);
    return int(wide);
}

float ParseTokenFloat(const char* text) {
    float value;
    if (!ParsePlainFloat(text, &value)) value = float(std::strtod(text, nullptr));
    return value;
}

int FormatTokenFloat(char* out, float value) {
    const uint32_t bits = std::bit_cast<uint32_t>(value);
    const uint32_t biased = (bits >> 23) & 0xFF;
    const uint32_t mantissa = bits & 0x7FFFFF;
    // A NaN's sign bit depends on how it was made (the optimiser folds 0/0 to +NaN, the FPU
    // answers -NaN), so printf would spell one value two ways in two builds: every NaN is
    // written "nan", so that a text written twice is the same text.
    if (biased == 0xFF && mantissa != 0) {
        std::memcpy(out, "nan", 4);
        return 3;
    }
    // Infinities and subnormals are rare enough for the C library.
    if (biased == 0xFF || (biased == 0 && mantissa != 0)) return FormatWithPrintf(out, value);

    char* p = out;
    *p = '-';
    p += bits >> 31;
    if (biased == 0) {
        *p++ = '0';
        *p = '\0';
        return int(p - out);
    }
    const uint32_t significand = mantissa | 0x800000;  // value = significand * 2^exponent2
    const int exponent2 = int(biased) - 150;
    // floor(log10(2^(exponent2 + 23))): the value lies in [10^lower, 10^(lower + 2)). Scaled
    // for seven digits from lower, it has seven or eight; eight lose their last digit, which
    // joins the fraction, so the value is rounded once.
    int exponent10 = ((exponent2 + 23) * 78913) >> 18;
    int fraction;
    uint64_t whole = ScaleWhole(significand, exponent2, kDigits - 1 - exponent10, &fraction);
    if (whole >= kTenToDigits) {
        ++exponent10;
        fraction = kDropDigit[whole % 10][fraction != 0];
        whole /= 10;
    }
    // Round half to even, as printf does in the default rounding mode: up above one half,
    // and at one half when the last digit is odd.
    whole += uint64_t(fraction + int(whole & 1) >= 3);
    if (whole == kTenToDigits) {
        whole /= 10;
        ++exponent10;
    }
    p = WriteGeneral(p, uint32_t(whole), exponent10);
    *p = '\0';
    return int(p - out);
}

int FormatTokenInt(char* out, int value) {
    char* p = out;
    uint32_t magnitude = uint32_t(value);
    if (value < 0) {
        *p++ = '-';
        magnitude = uint32_t(-int64_t(value));
    }
    p = WriteUnsigned(p, magnitude);
    *p = '\0';
    return int(p - out);
}
