#pragma once
// The library's printf-like formatter, writing into string objects.
//
// One set of rules serves every member (StrFormatV, StrFormat and nuk::CStr::Format); the
// members differ only in the output string and in the type that %S and %Q read.
//
// A conversion is '%', optional flags and numbers, and one letter:
//   '0' before the dot pads %d with zeros, a blank before the dot pads it with blanks (printf's
//   blank flag); digits give the width, or the precision after a '.' ("0" after the dot is
//   precision 0). Width and precision above 4096 act as 4096: no conversion shows more than 63
//   characters, so the visible text is the same.
//   %d  int: printf "%d", or "%<pad><width>d" when a width is given; precision unused.
//   %f %g  double: printf "%<width><letter>" or "%<width>.<precision><letter>"; pad unused.
//   %s  const char*, appended unchanged (null appends nothing).
//   %S  pointer to a string of the output's type, appended whole (null appends nothing).
//   %q  const char*, quoted: '"', the text with a backslash before each line feed, carriage
//       return, '"' and backslash, then '"'. An empty or null text appends nothing.
//   %Q  pointer to a string of the output's type, quoted as %q.
//   %m  const void* block and int length: the block's Base64 text, then one zero character.
//   %%  a single '%'.
// Outside a conversion every character is copied, a backslash included. Inside one, any other
// character (length modifiers such as l and h, or unknown letters such as x) ends the
// formatting with -1; the output keeps what was produced before it.

#include <cstdarg>
#include <string>

namespace nuk {

class happystring;

// Empties out, then appends fmt expanded over args; %S and %Q read a const std::string*.
// Answers 0, or -1 for a null fmt (out left empty) or a letter that is no conversion.
// args is left untouched (the formatter reads a copy).
int StrFormatV(std::string& out, const char* fmt, va_list args);

// The same into a happystring; %S and %Q read a const nuk::happystring*.
int StrFormat(happystring& out, const char* fmt, ...);

}  // namespace nuk
