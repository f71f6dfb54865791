#pragma once
// Number text of the token streams.
//
// Reading: a token gives exactly what the C library's atoi and atof give for it (leading
// white space, an optional sign, digits; reading stops at the first other character, and
// a token without digits gives 0); a float is atof's double converted to float. Common
// decimal forms take a fast exact path; everything else goes through strtod.
//
// Writing: a float is written exactly as printf's "%.7g" writes it (the C locale), except
// that every NaN is "nan" whatever its sign bit; an int as plain decimal. Neither allocates; the caller supplies the room.

#include <bit>
#include <cstdint>
#include <cstring>

// Room a written number needs, terminator included.
constexpr int kNumberTextCapacity = 32;

// Answers what atoi(text) answers (strtol's saturated long cut to int). text != 0.
int ParseTokenInt(const char* text);

// Answers (float)atof(text). text != 0.
float ParseTokenFloat(const char* text);

// The fast exact paths of the two above, for readers that parse numbers where they lie.
// Each reads the number that starts at text (no white space before it) and, when it has the
// plain form below, stores what atoi or (float)atof gives for it and answers where the number
// ends; otherwise it answers null and stores nothing. The caller decides whether the text
// after the number ends the token.
//   int: an optional sign and 1 to 18 digits (more could overflow: the full path saturates),
//   whose value an int holds (atoi keeps the low 32 bits of others: the full path tells them).
//   float: "[sign]digits[.digits][e[sign]digits]" with 1 to 19 digits, leading zeros
//   included, whose significand fits 53 bits and whose power of ten a double holds exactly.
//   Then one IEEE multiplication or division of two exact doubles gives the correctly
//   rounded value, which is what glibc's strtod answers too.
inline const char* ParsePlainInt(const char* text, int* out);
inline const char* ParsePlainFloat(const char* text, float* out);

// The same for text that holds 8 more readable bytes after any byte up to its terminator
// (such as a read-ahead buffer with padding): common short numbers are read 8 digits at a
// step, everything else as above.
[[gnu::always_inline]] inline const char* ParsePaddedInt(const char* text, int* out);
[[gnu::always_inline]] inline const char* ParsePaddedFloat(const char* text, float* out);

// Writes value as "%.7g" (a NaN as "nan") into out (at least kNumberTextCapacity bytes), terminated.
// Answers the number of characters written, terminator excluded.
int FormatTokenFloat(char* out, float value);

// Writes value in decimal ('-' for negatives, no leading zeros) into out (at least
// kNumberTextCapacity bytes), terminated. Answers the number of characters written.
int FormatTokenInt(char* out, int value);

// ---------------------------------------------------------------------------------------

namespace number_text_detail {

// Powers of ten that a double holds exactly.
inline constexpr double kExactPow10[23] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                           1e8,  1e9,  1e10, 1e11, 1e12, 1e13, 1e14, 1e15,
                                           1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};

inline constexpr uint64_t kExactPowers10[9] = {1, 10, 100, 1000, 10000, 100000, 1000000, 10000000, 100000000};

inline unsigned DigitValue(char c) { return unsigned(static_cast<unsigned char>(c)) - '0'; }

// Appends the digits from p to *significand; answers where they stop.
inline const char* AppendDigits(const char* p, uint64_t* significand) {
    uint64_t value = *significand;
    for (unsigned digit; (digit = DigitValue(*p)) < 10; ++p) value = value * 10 + digit;
    *significand = value;
    return p;
}

// How many of the 8 bytes at p are digits before the first other byte (0 to 8), and in
// *value the number they make.
[[gnu::always_inline]] inline int LeadingDigits(const char* p, uint64_t* value) {
    uint64_t bytes;
    std::memcpy(&bytes, p, 8);
    const uint64_t digits = bytes ^ 0x3030303030303030;  // '0' to '9' become 0 to 9
    // The top bit of each byte that is not a digit: its value is 10 or more. Adding 0x76 to
    // the low seven bits cannot carry into the next byte.
    const uint64_t others =
        (((digits & 0x7F7F7F7F7F7F7F7F) + 0x7676767676767676) | digits) & 0x8080808080808080;
    const int count = others ? std::countr_zero(others) / 8 : 8;
    if (count == 0) return 0;
    // The digits moved to the top bytes, the first one lowest: the bytes below are zeros in
    // front of them. Then pairs, fours and eights of digits are joined.
    uint64_t value8 = digits << (8 * (8 - count) & 63);
    value8 = (value8 * 10 + (value8 >> 8)) & 0x00FF00FF00FF00FF;
    value8 = (value8 * 100 + (value8 >> 16)) & 0x0000FFFF0000FFFF;
    *value = (value8 * 10000 + (value8 >> 32)) & 0xFFFFFFFF;
    return count;
}

}  // namespace number_text_detail

inline const char* ParsePlainInt(const char* text, int* out) {
    using namespace number_text_detail;
    const bool negative = *text == '-';
    const char* start = text + (negative || *text == '+');
    uint64_t magnitude = 0;
    const char* end = AppendDigits(start, &magnitude);
    if (unsigned(end - start) - 1 >= 18) return nullptr;
    // strtol's long holds 18 digits; one checked at the end tells a value beyond an int.
    const int64_t value = negative ? -int64_t(magnitude) : int64_t(magnitude);
    if (value != int32_t(value)) return nullptr;
    *out = int32_t(value);
    return end;
}

inline const char* ParsePlainFloat(const char* text, float* out) {
    using namespace number_text_detail;
    const bool negative = *text == '-';
    const char* p = text + (negative || *text == '+');
    if (p[0] == '0' && (p[1] | 0x20) == 'x') return nullptr;  // hexadecimal
    uint64_t significand = 0;
    const char* start = p;
    p = AppendDigits(p, &significand);
    int digits = int(p - start);
    int exponent10 = 0;
    if (*p == '.') {
        const char* fraction = ++p;
        p = AppendDigits(p, &significand);
        exponent10 = -int(p - fraction);
        digits -= exponent10;
    }
    if (unsigned(digits) - 1 >= 19) return nullptr;
    if ((*p | 0x20) == 'e') {
        const char* q = p + 1;
        const bool negativeExponent = *q == '-';
        q += negativeExponent || *q == '+';
        if (DigitValue(*q) < 10) {  // an 'e' without digits is not part of the number
            int written = 0;
            for (unsigned digit; (digit = DigitValue(*q)) < 10; ++q)
                if (written < 100000) written = written * 10 + int(digit);
            exponent10 += negativeExponent ? -written : written;
            p = q;
        }
    }
    if (significand == 0) {
        *out = negative ? -0.f : 0.f;
        return p;
    }
    if (significand > (uint64_t(1) << 53) || exponent10 < -22 || exponent10 > 22) return nullptr;
    double value = double(significand);
    value = exponent10 < 0 ? value / kExactPow10[-exponent10] : value * kExactPow10[exponent10];
    *out = float(negative ? -value : value);
    return p;
}

inline const char* ParsePaddedInt(const char* text, int* out) {
    using namespace number_text_detail;
    const bool negative = *text == '-';
    const char* start = text + (negative || *text == '+');
    uint64_t magnitude;
    const int count = LeadingDigits(start, &magnitude);
    if (count == 0 || count == 8) return ParsePlainInt(text, out);
    *out = int(negative ? -int64_t(magnitude) : int64_t(magnitude));
    return start + count;
}

inline const char* ParsePaddedFloat(const char* text, float* out) {
    using namespace number_text_detail;
    const bool negative = *text == '-';
    const char* p = text + (negative || *text == '+');
    uint64_t whole = 0, fraction = 0;
    const int wholeDigits = LeadingDigits(p, &whole);
    p += wholeDigits;
    int fractionDigits = 0;
    if (*p == '.') {
        fractionDigits = LeadingDigits(p + 1, &fraction);
        p += 1 + fractionDigits;
    }
    // Up to 15 digits, a significand below 2^53 and a power of ten up to 10^8: what
    // ParsePlainFloat computes, in the same operations. Long numbers, exponents,
    // hexadecimal and texts without digits go there.
    const char after = char(*p | 0x20);
    if (wholeDigits == 8 || fractionDigits == 8 || wholeDigits + fractionDigits == 0 || after == 'e' || after == 'x')
        return ParsePlainFloat(text, out);
    const uint64_t significand = whole * kExactPowers10[fractionDigits] + fraction;
    if (significand == 0) {
        *out = negative ? -0.f : 0.f;
        return p;
    }
    const double value = double(int64_t(significand)) / kExactPow10[fractionDigits];
    *out = float(negative ? -value : value);
    return p;
}
