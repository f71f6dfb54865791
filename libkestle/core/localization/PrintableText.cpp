/*
 * Copies the bytes in one pass into a growing string; bytes from 128 up pass through unchanged.
 */
#include "libkestle/core/localization/PrintableText.h"

#include <string>

nuk::CStr PrintableText(const char* text, unsigned length) {
    static const char kDigits[] = "0123456789ABCDEF";
    std::string shown;
    shown.reserve(length);
    for (unsigned i = 0; i < length; ++i) {
        // Without the unsigned cast, a byte above 127 could be negative and be escaped as a
        // control byte.
        const unsigned char c = static_cast<unsigned char>(text[i]);
        if (c >= ' ' && c != 0x7F) {
            shown.push_back(static_cast<char>(c));
            continue;
        }
        shown += "\\x";
        shown.push_back(kDigits[c >> 4]);
        shown.push_back(kDigits[c & 15]);
    }
    nuk::CStr printable;
    printable.Assign(shown.data(), static_cast<unsigned>(shown.size()));
    return printable;
}
