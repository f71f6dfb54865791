/*
 * Keeps text in one heap block without a stored length, so operations that need the length scan
 * for the terminator. Growing or replacing builds the whole new block first and then hands it to
 * Adopt, which frees the old one; a null block from a failed allocation takes the same path and
 * leaves the text unset. Cutting and partial erasing work in place and keep the block's size.
 */
#include "NUK/WStr.h"

#include <climits>
#include <cstring>
#include <new>

namespace nuk {

namespace {

// n + 1 units for n characters and the terminator; null after an ignored allocation failure.
WChar* NewText(unsigned n) {
    // Widened before the 1 is added: with a 64-bit size_t, n = UINT_MAX then cannot wrap to a
    // zero-sized request.
    return static_cast<WChar*>(::operator new((static_cast<size_t>(n) + 1) * sizeof(WChar)));
}

unsigned CountUnits(const WChar* text) {
    unsigned n = 0;
    while (text[n] != 0) ++n;
    return n;
}

void CopyUnits(WChar* to, const WChar* from, unsigned n) {
    // memcpy must not get a null pointer even for zero bytes, and Append passes a null text_ when
    // the string is unset.
    if (n > 0) std::memcpy(to, from, static_cast<size_t>(n) * sizeof(WChar));
}

bool NeedsEscape(WChar c) { return c == u'\n' || c == u'\r' || c == u'"' || c == u'\\'; }

}  // namespace

CWStr::CWStr() : text_(nullptr) {}

// text_ has to be null before Assign runs, because Adopt deletes whatever it holds.
CWStr::CWStr(const WChar* text) : text_(nullptr) {
    if (text != nullptr) Assign(text, CountUnits(text));
}

CWStr::CWStr(const CWStr& other) : text_(nullptr) { Assign(other.text_, other.Length()); }

// Self-assignment reaches Assign's own-buffer branch with n equal to the length, so nothing is
// copied or freed.
CWStr& CWStr::operator=(const CWStr& other) { return Assign(other.text_, other.Length()); }

CWStr::~CWStr() { ::operator delete(text_); }

void CWStr::Adopt(WChar* fresh) {
    ::operator delete(text_);
    text_ = fresh;
}

bool CWStr::Alloc(unsigned n) {
    Adopt(nullptr);
    if (n == 0) return false;
    text_ = NewText(n);
    return text_ != nullptr;
}

unsigned CWStr::Length() const { return text_ != nullptr ? CountUnits(text_) : 0; }

CWStr& CWStr::Assign(const WChar* p, unsigned n) {
    if (p == nullptr) n = 0;
    if (p != nullptr && p == text_) {
        // Own buffer: only cut. Cutting at 0 gives the empty text, which is always unset.
        if (n == 0)
            Adopt(nullptr);
        else if (n < Length())
            text_[n] = 0;
        return *this;
    }
    WChar* fresh = n > 0 ? NewText(n) : nullptr;
    if (fresh != nullptr) {
        CopyUnits(fresh, p, n);
        fresh[n] = 0;
    }
    Adopt(fresh);  // only now: p may point into the old text
    return *this;
}

CWStr& CWStr::Assign(WChar c, unsigned count) {
    WChar* fresh = count > 0 ? NewText(count) : nullptr;
    if (fresh != nullptr) {
        for (unsigned i = 0; i < count; ++i) fresh[i] = c;
        fresh[count] = 0;
    }
    Adopt(fresh);
    return *this;
}

void CWStr::Append(WChar c) { Append(&c, 1); }

void CWStr::Append(const WChar* p, unsigned n) {
    if (n == 0 || p == nullptr) return;
    const unsigned oldLength = Length();
    if (n > UINT_MAX - 1 - oldLength) return;  // the buffer size would not be representable
    WChar* fresh = NewText(oldLength + n);
    if (fresh != nullptr) {
        CopyUnits(fresh, text_, oldLength);
        CopyUnits(fresh + oldLength, p, n);
        fresh[oldLength + n] = 0;
    }
    Adopt(fresh);
}

void CWStr::Append(const WChar* text) {
    if (text != nullptr) Append(text, CountUnits(text));
}

void CWStr::Erase(unsigned pos, unsigned count) {
    const unsigned length = Length();
    if (pos >= length || count == 0) return;
    // Comparing with length - pos avoids the sum pos + count, which could wrap. Length 5, pos 3,
    // count 9 removes 2 units.
    const unsigned removed = count < length - pos ? count : length - pos;
    if (removed == length) {
        Adopt(nullptr);
        return;
    }
    // The tail and its terminator move down over the removed units.
    std::memmove(text_ + pos, text_ + pos + removed,
                 static_cast<size_t>(length - pos - removed + 1) * sizeof(WChar));
}

void CWStr::Quote() {
    const unsigned length = Length();
    // Worst case, each unit is escaped: 2 * length, two quotes and the terminator must fit in an
    // unsigned.
    if (length > (UINT_MAX - 3) / 2) return;  // the quoted size would not be representable
    unsigned escapes = 0;
    for (unsigned i = 0; i < length; ++i)
        if (NeedsEscape(text_[i])) ++escapes;
    // For a"b this is 3 + 1 + 2 = 6 units; an unset text gives just the two quotes.
    WChar* quoted = NewText(length + escapes + 2);
    if (quoted != nullptr) {
        WChar* out = quoted;
        *out++ = u'"';
        for (unsigned i = 0; i < length; ++i) {
            if (NeedsEscape(text_[i])) *out++ = u'\\';
            *out++ = text_[i];
        }
        *out++ = u'"';
        *out = 0;
    }
    Adopt(quoted);
}

}  // namespace nuk
