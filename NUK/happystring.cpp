#include "NUK/happystring.h"

#include <algorithm>
#include <climits>
#include <new>

namespace nuk {

namespace {

// Counts 1 to 254 mean shared; 0 and 255 mean the block belongs to its string alone.
constexpr unsigned char kFirstShared = 1;
constexpr unsigned char kLastShared = 254;

unsigned char& ShareCount(char* text) { return reinterpret_cast<unsigned char&>(text[-1]); }

// The capacity rule: n | 31, unless that would reach 0xFFFFFFFE.
unsigned CapacityFor(unsigned n) {
    const unsigned capacity = n | 31u;
    return capacity >= 0xFFFFFFFEu ? n : capacity;
}

// A fresh own block (count 0) for n characters; answers its first character, or null after
// an ignored allocation failure.
char* NewBlock(unsigned n, unsigned* capacity) {
    const unsigned room = CapacityFor(n);
    // count byte + characters + terminator, counted in size_t so that it cannot wrap
    char* raw = static_cast<char*>(::operator new(static_cast<size_t>(room) + 2));
    if (raw == nullptr) return nullptr;
    raw[0] = 0;
    *capacity = room;
    return raw + 1;
}

void FreeBlock(char* text) {
    if (text != nullptr) ::operator delete(text - 1);
}

// Releases text's block: a shared block loses one sharer and lives on; an own block goes to
// *retired when that is free to take it (the caller frees it later), else it is freed now.
void Retire(char* text, char** retired) {
    if (text == nullptr) return;
    unsigned char& count = ShareCount(text);
    if (count >= kFirstShared && count <= kLastShared) {
        --count;
        return;
    }
    if (retired != nullptr && *retired == nullptr)
        *retired = text;
    else
        FreeBlock(text);
}

}  // namespace

happystring::happystring(const char* text) { Assign(text); }

happystring::happystring(const happystring& other) { AssignChars(other.text_, other.length_); }

happystring& happystring::operator=(const happystring& other) {
    return AssignChars(other.text_, other.length_);
}

bool happystring::IsShared() const {
    if (text_ == nullptr) return false;
    const unsigned char count = ShareCount(text_);
    return count >= kFirstShared && count <= kLastShared;
}

void happystring::Reset() {
    text_ = nullptr;
    length_ = 0;
    capacity_ = 0;
}

void happystring::Tidy() {
    Retire(text_, nullptr);
    Reset();
}

void happystring::Copy(unsigned n) {
    char* retired = nullptr;
    CopyKeeping(n, &retired);
    FreeBlock(retired);
}

void happystring::CopyKeeping(unsigned n, char** retired) {
    unsigned capacity = 0;
    char* fresh = NewBlock(n, &capacity);
    if (fresh == nullptr) {
        Retire(text_, retired);
        Reset();
        return;
    }
    const unsigned keep = std::min(length_, capacity);
    if (keep > 0) std::memcpy(fresh, text_, keep);
    Retire(text_, retired);
    text_ = fresh;
    capacity_ = capacity;
    length_ = keep;
    text_[keep] = 0;
}

bool happystring::Grow(unsigned n, bool trim) {
    char* retired = nullptr;
    const bool room = GrowKeeping(n, trim, &retired);
    FreeBlock(retired);
    return room;
}

bool happystring::GrowKeeping(unsigned n, bool trim, char** retired) {
    if (IsShared()) {
        if (n > 0) {
            CopyKeeping(n, retired);
            return text_ != nullptr;
        }
        --ShareCount(text_);  // give up the share
        Reset();
        return false;
    }
    if (n > 0) {
        if (trim) {
            // Small own blocks are reused when they fit; anything larger is remade at size n.
            if (text_ != nullptr && capacity_ < 32 && capacity_ >= n) return true;
            Retire(text_, retired);
            Reset();
            CopyKeeping(n, retired);
            return text_ != nullptr;
        }
        if (capacity_ >= n) return true;
        CopyKeeping(n, retired);
        return text_ != nullptr;
    }
    if (trim) {
        Retire(text_, retired);
        Reset();
    } else if (text_ != nullptr) {
        length_ = 0;
        text_[0] = 0;
    }
    return false;
}

happystring& happystring::Assign(const char* s) {
    return AssignChars(s, s != nullptr ? static_cast<unsigned>(std::strlen(s)) : 0);
}

happystring& happystring::AssignChars(const char* p, unsigned n) {
    if (p == nullptr) n = 0;
    char* retired = nullptr;
    if (GrowKeeping(n, true, &retired)) {
        std::memmove(text_, p, n);  // p may lie in the kept block
        length_ = n;
        text_[n] = 0;
    }
    FreeBlock(retired);
    return *this;
}

char* happystring::ReserveForAppend(unsigned n) {
    char* retired = nullptr;
    const unsigned newLength = length_ + n;
    if (IsShared() || capacity_ < newLength) CopyKeeping(newLength, &retired);
    return retired;
}

happystring& happystring::Append(const char* p, unsigned n) {
    if (n == 0 || p == nullptr || n > UINT_MAX - length_) return *this;
    char* retired = ReserveForAppend(n);
    if (text_ != nullptr) {
        std::memmove(text_ + length_, p, n);  // p may lie in the retired or the kept block
        length_ += n;
        text_[length_] = 0;
    }
    FreeBlock(retired);
    return *this;
}

happystring& happystring::Append(unsigned n, char c) {
    if (n == 0 || n > UINT_MAX - length_) return *this;
    char* retired = ReserveForAppend(n);
    if (text_ != nullptr) {
        std::memset(text_ + length_, c, n);
        length_ += n;
        text_[length_] = 0;
    }
    FreeBlock(retired);
    return *this;
}

happystring& happystring::Append(const happystring& other, unsigned pos, unsigned n) {
    if (pos >= other.length_) return *this;
    return Append(other.text_ + pos, std::min(n, other.length_ - pos));
}

void happystring::Quote() {
    unsigned escapes = 0;
    for (unsigned i = 0; i < length_; ++i) {
        const char c = text_[i];
        if (c == '\n' || c == '\r' || c == '"' || c == '\\') ++escapes;
    }
    // length + escapes + 2 quotes, at most 2 * length + 2: keep it representable
    if (length_ > (UINT_MAX - 2) / 2) return;
    const unsigned quotedLength = length_ + escapes + 2;
    unsigned capacity = 0;
    char* quoted = NewBlock(quotedLength, &capacity);
    if (quoted != nullptr) {
        char* out = quoted;
        *out++ = '"';
        for (unsigned i = 0; i < length_; ++i) {
            const char c = text_[i];
            if (c == '\n' || c == '\r' || c == '"' || c == '\\') *out++ = '\\';
            *out++ = c;
        }
        *out++ = '"';
        *out = 0;
    }
    Retire(text_, nullptr);
    Reset();
    if (quoted == nullptr) return;
    text_ = quoted;
    length_ = quotedLength;
    capacity_ = capacity;
}

}  // namespace nuk
