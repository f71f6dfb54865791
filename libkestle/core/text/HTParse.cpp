/*
 * Scanning helpers for hypertext source, working on a text, its length and a position, and keeping
 * no state between calls. A tag is recognised in two steps: TagWordLength measures the letters
 * after the bracket, then TagType looks that word up in a table through MatchesAt. The other
 * functions skip white space, find the end of a tag and read a number. Wrapping and escaping of
 * text runs share IsWhitespace, so a change there affects them as well.
 */
#include "libkestle/core/text/HTParse.h"

#include <cstring>

#include "libkestle/core/text/HTElem.h"

namespace ht {

bool IsWhitespace(nuk::WChar c) {
    // 9 to 13 includes the line feed, so callers that treat it specially have to test for it
    // themselves.
    if (c == 32 || (c >= 9 && c <= 13)) return true;
    if (c < 0x85) return false;
    return c == 0x85 || c == 0xA0 || c == 0x1680 || (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 ||
           c == 0x202F || c == 0x205F || c == 0x3000;
}

char UpperLowByte(nuk::WChar c) {
    const char low = static_cast<char>(c & 0xFF);
    return (low >= 'a' && low <= 'z') ? static_cast<char>(low - 'a' + 'A') : low;
}

bool MatchesAt(const nuk::WChar* text, int length, int position, const char* word) {
    const int n = static_cast<int>(std::strlen(word));
    // Also rejects a word longer than the text, as length - n is then negative.
    if (position < 0 || position > length - n) return false;
    for (int i = 0; i < n; ++i) {
        const char wanted = (word[i] >= 'a' && word[i] <= 'z') ? static_cast<char>(word[i] - 'a' + 'A') : word[i];
        const nuk::WChar c = text[position + i];
        // Letters compare by their low byte; any other character of the word must be itself.
        const bool letter = (wanted >= 'A' && wanted <= 'Z');
        if (letter ? UpperLowByte(c) != wanted : c != static_cast<nuk::WChar>(wanted)) return false;
    }
    return true;
}

// Stops at the first unit that is not a letter: "TD WIDTH" gives 2, "/B" gives 0.
int TagWordLength(const nuk::WChar* text, int length, int position) {
    int n = 0;
    while (position + n < length) {
        const char c = UpperLowByte(text[position + n]);
        if (c < 'A' || c > 'Z') break;
        ++n;
    }
    return n;
}

namespace {

struct STagWord {
    const char* word;
    int type;
    int styleBit;
};

// Lengths are compared too, so "B" cannot match the start of "BR" and the order of entries does
// not matter.
constexpr STagWord kTagWords[] = {
    {"FONT", ht_font, hts_plain},       {"COLOR", ht_color, hts_plain},   {"B", ht_style, hts_bold},
    {"I", ht_style, hts_italic},        {"U", ht_style, hts_underline},   {"TABLE", ht_table, hts_plain},
    {"CENTRE", ht_centre, hts_plain},   {"LEFT", ht_left, hts_plain},     {"RIGHT", ht_right, hts_plain},
    {"PROPERTIES", ht_properties, hts_plain}, {"LOC", ht_loc, hts_plain}, {"BR", ht_break, hts_plain},
    {"TR", ht_row, hts_plain},          {"TD", ht_cell, hts_plain},
};

}  // namespace

// Always sets styleBit, even for an unknown word, so the pointer must not be null.
int TagType(const nuk::WChar* text, int length, int position, int wordLength, int* styleBit) {
    *styleBit = hts_plain;
    for (const STagWord& tag : kTagWords) {
        if (static_cast<int>(std::strlen(tag.word)) != wordLength) continue;
        if (!MatchesAt(text, length, position, tag.word)) continue;
        *styleBit = tag.styleBit;
        return tag.type;
    }
    return ht_none;
}

bool IsBreakTag(const nuk::WChar* text, int length, int position) {
    if (position >= length || text[position] != '<') return false;
    // "<br/>" passes, as the slash ends the word, while "<BREAK>" has length 5 and fails. A
    // closing bracket is not required.
    return TagWordLength(text, length, position + 1) == 2 && MatchesAt(text, length, position + 1, "BR");
}

int SkipWhitespace(const nuk::WChar* text, int length, int position) {
    while (position < length && IsWhitespace(text[position])) ++position;
    return position;
}

int FindClosingBracket(const nuk::WChar* text, int length, int position) {
    for (int i = position < 0 ? 0 : position; i < length; ++i)
        if (text[i] == '>') return i;
    return -1;
}

// Gives 4 for "</B>x" at position 0, and -1 when no closing tag starts there. The name is not
// checked, and without a bracket the tag runs to the end of the text.
int AfterClosingTag(const nuk::WChar* text, int length, int position) {
    if (position < 0 || position + 1 >= length || text[position] != '<' || text[position + 1] != '/') return -1;
    const int bracket = FindClosingBracket(text, length, position);
    return bracket < 0 ? length : bracket + 1;
}

int ReadDecimal(const nuk::WChar* text, int from, int to) {
    long long value = 0;
    for (int i = from; i < to && text[i] >= '0' && text[i] <= '9'; ++i) {
        value = value * 10 + (text[i] - '0');
        // Checking after each digit keeps value small enough for the next multiplication, however
        // many digits follow. Without any digit the result is 0.
        if (value > kMaxWidth) return kMaxWidth;
    }
    return static_cast<int>(value);
}

}  // namespace ht
