#pragma once
// nuk::happystring: a narrow string with length and capacity whose one-byte share count
// stands just before its characters.
//
// Block layout: [count byte][capacity characters][terminator], capacity + 2 bytes. Count 0 and
// 255: the block belongs to this string alone; 1 to 254: that many further strings share it.
// Every block made here starts at 0 and nothing shares one, so copies copy characters; the
// release and change rules still honour shared blocks.
//
// Capacity rule: a block made for n characters holds n | 31 (the next 32k - 1 at or above n),
// or n itself when n | 31 would be 0xFFFFFFFE or more. Assign reuses a small own block
// (capacity below 32) when the text fits and remakes any larger one at the new size, so short
// assignments do not reallocate and a long text does not pin a large block.
//
// Every change that takes characters accepts a pointer into the string's own block: the old
// block is released only after the characters are copied. After an ignored allocation failure
// the string is left empty and nothing is written.

#include "NUK/Assert.h"

#include <cstring>

namespace nuk {

class happystring {
public:
    happystring() = default;
    // Assigns text (null reads as "").
    happystring(const char* text);  // implicit, like the other strings
    happystring(const happystring& other);  // copies the characters
    happystring& operator=(const happystring& other);
    happystring& operator=(const char* text) { return Assign(text); }
    ~happystring() { Tidy(); }

    // Releases the block: a shared block loses one sharer, an own block is freed. The string
    // is left unset (length and capacity 0).
    void Tidy();

    // Makes an own block for n characters (capacity rule), keeping the first
    // min(length, new capacity) characters, and releases the old block as Tidy does.
    void Copy(unsigned n);

    // Makes room for n characters before a write; answers whether there is room for n > 0.
    // trim: any block other than a small own one that fits is remade at size n (text not
    // kept); without trim a block that fits is kept, else grown keeping the text.
    // n = 0 with trim releases the block; without trim it empties the text in place.
    bool Grow(unsigned n, bool trim);

    // Makes the text s (null or "" releases the block).
    happystring& Assign(const char* s);
    // Appends n characters from p (nothing for n = 0).
    happystring& Append(const char* p, unsigned n);
    // Appends n copies of c.
    happystring& Append(unsigned n, char c);
    // Appends min(n, other.Length() - pos) characters of other from pos; nothing when pos is
    // at or beyond other's length. other may be this string.
    happystring& Append(const happystring& other, unsigned pos, unsigned n);

    // Replaces the text by itself in double quotes, a backslash put before every line feed,
    // carriage return, double quote and backslash.
    void Quote();

    // Character comparison; the unset text reads as "". A null s is reported
    // ("NULL pointer\n") and then read as "".
    bool operator==(const char* s) const {
        if (s == nullptr) {
            NUK_ASSERT_FATAL("NULL pointer\n");
            s = "";
        }
        return std::strcmp(GetText(), s) == 0;
    }

    // The characters; "" when unset. Valid until the next change.
    const char* GetText() const { return text_ != nullptr ? text_ : ""; }
    unsigned Length() const { return length_; }
    unsigned Capacity() const { return capacity_; }

private:
    // Copy and Grow with the release of an own block deferred: the block is handed back in
    // *retired so that the caller can still read characters from it, then free it.
    void CopyKeeping(unsigned n, char** retired);
    bool GrowKeeping(unsigned n, bool trim, char** retired);
    // Copies n characters from p (which may lie in this string's block) as the new text.
    happystring& AssignChars(const char* p, unsigned n);
    // Room for length + n characters, keeping the text; answers the block to free afterwards.
    char* ReserveForAppend(unsigned n);
    bool IsShared() const;
    void Reset();

    char* text_ = nullptr;    // first character; the share count is text_[-1]; null = unset
    unsigned length_ = 0;     // characters in use
    unsigned capacity_ = 0;   // characters that fit before the terminator
};

}  // namespace nuk
