#pragma once
// The formatter's engine, shared by every member of the StrFormat family (NUK/StrFormat.h
// gives the rules). Only the formatter's own sources include this.

#include <cstdarg>
#include <cstddef>
#include <string_view>

namespace nuk {

// What a member of the family supplies: where the text goes and how its string type is read.
class CFormatOutput {
public:
    // Appends n characters (they may contain a zero character).
    virtual void Write(const char* text, size_t n) = 0;
    // Reads one %S or %Q argument from args: a pointer to a string of the output's type.
    // Answers its characters (empty for a null pointer).
    virtual std::string_view ReadStringArgument(va_list* args) = 0;
    // True for a letter that ends a conversion without writing or reading anything.
    virtual bool IsSilentLetter(char letter) const { (void)letter; return false; }

protected:
    ~CFormatOutput() = default;
};

// Expands fmt over *args into out. fmt != null. Answers 0, or -1 when the format holds a
// character that is no part of a conversion (out keeps what was written before it).
int FormatInto(CFormatOutput& out, const char* fmt, va_list* args);

}  // namespace nuk
