#pragma once
// Small text and number helpers of the base library: ASCII lower-casing, number to text for
// the text output stream, the library's C-string functions and a clock in seconds.
//
// The number-to-text functions answer static buffers: a text stays valid until the next call
// of the same function, and the functions are not reentrant.

namespace nuk {

// c + 32 for 'A' to 'Z'; every other value unchanged (no locale).
int ToLower(int c);

// value in radix 2 to 36, digits above 9 as 'A', 'B', ...; a '-' before a negative value
// ("-2147483648" for the smallest int in radix 10). A radix outside 2 to 36 answers "".
const char* IntToText(int value, int radix);
// The same without a sign.
const char* UIntToText(unsigned value, unsigned radix);
// value formatted with "%.*g" and precision (the text output stream passes 7).
const char* FloatToText(float value, int precision);

// The high-resolution counter divided by its frequency, both read on every call.
double GetSeconds();

// The library's C-string functions, with the behaviour of their standard counterparts.
unsigned StrLen(const char* s);
// First occurrence of c (as a char) in s; the terminator itself can be found. Null when absent.
const char* StrChr(const char* s, int c);
char* StrChr(char* s, int c);
// Last occurrence of c in s, the terminator included. Null when absent.
const char* StrRChr(const char* s, int c);
char* StrRChr(char* s, int c);
// Appends src to the text in dest; answers dest. dest has room for both and a terminator.
char* StrCat(char* dest, const char* src);
// Copies src and its terminator to dest; answers dest.
char* StrCpy(char* dest, const char* src);
// Copies at most n bytes of src to dest and fills the rest of the n bytes with zeros (dest is
// not terminated when src has n or more characters); answers dest.
char* StrNCpy(char* dest, const char* src, unsigned n);
// -1, 0 or 1 by the first differing byte, compared as unsigned.
int StrCmp(const char* a, const char* b);
// Copies n bytes; the ranges do not overlap. Answers dest.
void* MemCpy(void* dest, const void* src, unsigned n);

}  // namespace nuk
