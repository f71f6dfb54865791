#pragma once
// nuk::CStr: the narrow text that objects hold as members (names, keys, file names).
//
// The string keeps only a pointer: no length, no capacity. A null buffer is the empty text,
// and the only form of it that assignment produces; every accessor reads it as "". Each change
// allocates a buffer of exactly the new length + 1 bytes, copies, and only then releases the
// old one, so a source that points into the string's own buffer stays valid while it is read.
// After an ignored allocation failure the string is left empty and nothing is written.

#include <type_traits>

namespace nuk {

// The library's text order, which CStr::Compare answers: -1, 0 or 1 by signed bytes, the
// terminator of s taking part as 0 (bytes 0x80 to 0xFF order before ASCII and before the end
// of s); when text ends first the answer is -1 if s goes on, else 0. Null reads as "".
// It is not symmetric: "a" orders before "a\xE9", and "a\xE9" before "a" too.
int CompareText(const char* text, const char* s);

class CStr {
public:
    CStr();
    // Copies text; null or "" gives the empty text.
    CStr(const char* text);  // implicit: texts are passed where a CStr is taken
    CStr(const CStr& other);
    virtual ~CStr();

    // Releases the buffer; n = 0 leaves the empty text and answers false. Otherwise makes an
    // uninitialised buffer of n + 1 bytes (written through GetBuffer) and answers true; false
    // when the allocation failed.
    bool Alloc(unsigned n);

    // Makes the text the n bytes at p (null p or n = 0: the empty text). When p is the string's
    // own buffer the text is only cut at n (n at or beyond the length changes nothing).
    CStr& Assign(const char* p, unsigned n);
    CStr& operator=(const char* text);  // null counts as ""
    CStr& operator=(const CStr& other);

    // Appends the n bytes at p; n = 0 does nothing. p may point into the string itself.
    void Append(const char* p, unsigned n);
    CStr& operator+=(const char* text);  // null counts as ""
    void AppendChar(char c);

    // Byte-wise equality with s; a null s and the unset buffer both read as "".
    bool IsEqual(const char* s) const;
    bool operator==(const char* s) const { return IsEqual(s); }
    bool operator==(const CStr& other) const { return IsEqual(other.GetText()); }
    bool operator!=(const char* s) const { return !IsEqual(s); }

    // Same length and equal characters after ToLower ('A' to 'Z' only).
    bool EqualsNoCase(const CStr& other) const;

    // Three-way order (-1, 0, 1) by signed bytes, the terminator of s taking part as 0: bytes
    // 0x80 to 0xFF order before ASCII and before the end of s. A null s reads as "".
    int Compare(const char* s) const;

    // Lower-cases 'A' to 'Z' in place; answers the string.
    CStr& MakeLower();

    // The characters; "" when unset. Valid until the next change.
    const char* GetText() const { return text_ != nullptr ? text_ : ""; }
    // The raw buffer: null when unset; Alloc(n) makes n + 1 writable bytes.
    char* GetBuffer() { return text_; }
    // Bytes before the terminator, counted on every call.
    unsigned Length() const;
    bool IsEmpty() const { return text_ == nullptr || text_[0] == 0; }

    // Replaces target's text with format expanded over the arguments by the library's
    // formatter (see NUK/StrFormat.h: %S and %Q take a const nuk::CStr*, and M ends a
    // conversion writing nothing). Answers the number of characters produced, or -1 when the
    // format is unset (target left empty) or holds a letter that is no conversion (target
    // keeps what was produced before it). Arguments must be plain values: numbers and
    // pointers, as printf takes them.
    template <class... Args>
    static int Format(CStr& target, const CStr& format, Args... args) {
        static_assert((std::is_scalar_v<Args> && ...),
                      "CStr::Format takes numbers and pointers; pass strings by pointer");
        return FormatList(target, format.text_, args...);
    }

private:
    // The variable-argument entry behind Format; format null means unset.
    static int FormatList(CStr& target, const char* format, ...);

    char* text_;  // length + 1 bytes, terminated; null = empty text
};

}  // namespace nuk
