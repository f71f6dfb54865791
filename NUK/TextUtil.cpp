/*
 * Converts numbers to text, forwards C-string calls to the standard library and reads a clock in
 * seconds. IntToText and UIntToText share WriteDigits, which fills a buffer from its far end, so
 * the pointer they answer lies somewhere inside the buffer and not at its start. Each of the three
 * number functions has its own static buffer, so one expression can use an IntToText and a
 * UIntToText result together, but not two results of the same function.
 */
#include "NUK/TextUtil.h"

#include "platform/Clock.h"

#include <cstdio>
#include <cstring>

namespace nuk {

namespace {

constexpr unsigned kNumberTextBytes = 1024;

// Writes magnitude's digits backwards, ending just before end; answers the first digit.
char* WriteDigits(unsigned magnitude, unsigned radix, char* end) {
    // The loop tests after the first digit, so 0 still gives "0". With 255 in radix 16, 255 % 16 =
    // 15 writes 'F', then 255 / 16 = 15 writes a second 'F' and leaves 0.
    char* p = end;
    do {
        const unsigned digit = magnitude % radix;
        *--p = static_cast<char>(digit < 10 ? '0' + digit : 'A' + (digit - 10));
        magnitude /= radix;
    } while (magnitude != 0);
    return p;
}

bool IsUsableRadix(unsigned radix) { return radix >= 2 && radix <= 36; }

}  // namespace

int ToLower(int c) { return c >= 'A' && c <= 'Z' ? c + 32 : c; }

const char* IntToText(int value, int radix) {
    static char text[kNumberTextBytes];
    if (radix < 0 || !IsUsableRadix(static_cast<unsigned>(radix))) return "";
    // The longest text is a '-' and 32 binary digits, so the backward writing stays well inside
    // the buffer.
    char* end = text + kNumberTextBytes - 1;
    *end = 0;
    // The magnitude in unsigned arithmetic, so that the smallest int needs no special case.
    const unsigned magnitude = value < 0 ? 0u - static_cast<unsigned>(value)
                                         : static_cast<unsigned>(value);
    char* first = WriteDigits(magnitude, static_cast<unsigned>(radix), end);
    if (value < 0) *--first = '-';
    return first;
}

const char* UIntToText(unsigned value, unsigned radix) {
    static char text[kNumberTextBytes];
    if (!IsUsableRadix(radix)) return "";
    char* end = text + kNumberTextBytes - 1;
    *end = 0;
    return WriteDigits(value, radix, end);
}

const char* FloatToText(float value, int precision) {
    static char text[kNumberTextBytes];
    // A negative precision counts as omitted, which makes %g use 6 digits.
    std::snprintf(text, sizeof text, "%.*g", precision, static_cast<double>(value));
    return text;
}

double GetSeconds() {
    // Both counts become double before the division, which keeps the fraction: 1500 ticks at a
    // frequency of 1000 give 1.5.
    return static_cast<double>(platform::PerformanceCounter()) /
           static_cast<double>(platform::PerformanceFrequency());
}

unsigned StrLen(const char* s) { return static_cast<unsigned>(std::strlen(s)); }

const char* StrChr(const char* s, int c) { return std::strchr(s, c); }
char* StrChr(char* s, int c) { return std::strchr(s, c); }

const char* StrRChr(const char* s, int c) { return std::strrchr(s, c); }
char* StrRChr(char* s, int c) { return std::strrchr(s, c); }

char* StrCat(char* dest, const char* src) { return std::strcat(dest, src); }

char* StrCpy(char* dest, const char* src) { return std::strcpy(dest, src); }

char* StrNCpy(char* dest, const char* src, unsigned n) { return std::strncpy(dest, src, n); }

int StrCmp(const char* a, const char* b) {
    const int order = std::strcmp(a, b);  // orders by unsigned bytes
    // strcmp promises only the sign of its answer, so it is reduced to exactly -1, 0 or 1.
    return order < 0 ? -1 : (order > 0 ? 1 : 0);
}

void* MemCpy(void* dest, const void* src, unsigned n) { return std::memcpy(dest, src, n); }

}  // namespace nuk
