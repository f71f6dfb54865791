#pragma once
// Scanning helpers of the hypertext parsers: character classes and tag words over a text of
// 16-bit units. Every helper stays below the length it is given.

#include "NUK/WChar.h"

namespace ht {

// The white-space class of the layout and the parser: 9 to 13, 32 and the other Unicode
// spaces.
bool IsWhitespace(nuk::WChar c);
// The low byte of c in upper case when it is an ASCII letter, else the low byte.
char UpperLowByte(nuk::WChar c);
// Whether the units at position spell word (ASCII; letters without regard to case, by the
// low byte of each unit).
bool MatchesAt(const nuk::WChar* text, int length, int position, const char* word);
// The number of units from position whose low byte is an ASCII letter.
int TagWordLength(const nuk::WChar* text, int length, int position);
// The element type of the tag word of wordLength units at position (ht_none for a word
// outside the table); *styleBit gets the B, I or U bit (hts_plain for other words).
int TagType(const nuk::WChar* text, int length, int position, int wordLength, int* styleBit);
// Whether a <BR> tag (a line feed inside text) starts at position.
bool IsBreakTag(const nuk::WChar* text, int length, int position);
// The first position at or after position that is not white space.
int SkipWhitespace(const nuk::WChar* text, int length, int position);
// When a closing tag ("</") starts at position: the position after its closing bracket (the
// end of the text when it has none). Otherwise -1.
int AfterClosingTag(const nuk::WChar* text, int length, int position);
// The position of the first '>' at or after position, or -1.
int FindClosingBracket(const nuk::WChar* text, int length, int position);
// The decimal number of the digits at from (up to the first unit that is not a digit, before
// to); saturates at kMaxWidth.
int ReadDecimal(const nuk::WChar* text, int from, int to);

// The greatest width a WIDTH= value gives: far beyond any screen, small enough that sums of
// widths stay inside an int.
constexpr int kMaxWidth = 1000000;

}  // namespace ht
