#pragma once
// nuk::CWStr: the wide text of displayed and localized strings, in 16-bit UTF-16 units.
//
// The same shape as nuk::CStr: only a pointer to length + 1 units ending in a 0 unit, null
// being the empty text. Every change allocates the exact new size, copies, and releases the
// old buffer last, so a source inside the string's own buffer stays valid while it is read.
// After an ignored allocation failure the string is left empty and nothing is written.

#include "NUK/WChar.h"

namespace nuk {

class CWStr {
public:
    CWStr();
    // Copies a 0-terminated text; null or an empty text gives the empty text.
    CWStr(const WChar* text);  // implicit, like nuk::CStr
    CWStr(const CWStr& other);
    CWStr& operator=(const CWStr& other);
    ~CWStr();

    // Releases the buffer; n = 0 leaves the empty text and answers false. Otherwise makes an
    // uninitialised buffer of n + 1 units (written through GetBuffer) and answers true; false
    // when the allocation failed.
    bool Alloc(unsigned n);

    // Makes the text the n units at p (null p or n = 0: the empty text). When p is the
    // string's own buffer the text is only cut at n (n at or beyond the length changes nothing).
    CWStr& Assign(const WChar* p, unsigned n);
    // count copies of c; count 0 gives the empty text.
    CWStr& Assign(WChar c, unsigned count);

    // Appends one unit.
    void Append(WChar c);
    // Appends the n units at p (nothing for n = 0); p may point into the string itself.
    void Append(const WChar* p, unsigned n);
    // Appends a 0-terminated text (null appends nothing).
    void Append(const WChar* text);

    // Removes min(count, Length() - pos) units from pos, moving the tail down; removing every
    // unit releases the buffer. A pos beyond the length removes nothing.
    void Erase(unsigned pos, unsigned count);

    // Replaces the text by itself in double quotes, a backslash put before every line feed,
    // carriage return, double quote and backslash.
    void Quote();

    // The units; an empty text (u"") when unset. Valid until the next change.
    const WChar* GetText() const { return text_ != nullptr ? text_ : u""; }
    // The raw buffer: null when unset; Alloc(n) makes n + 1 writable units.
    WChar* GetBuffer() { return text_; }
    // Units before the terminator (0 when unset), counted on every call.
    unsigned Length() const;
    bool IsEmpty() const { return text_ == nullptr || text_[0] == 0; }

private:
    // Replaces the buffer by fresh (which may be null) and frees the old one.
    void Adopt(WChar* fresh);

    WChar* text_;  // length + 1 units, 0-terminated; null = empty text
};

}  // namespace nuk
