#include "NUK/Str.h"

#include "NUK/StrFormatEngine.h"
#include "NUK/TextUtil.h"

#include <cstdarg>
#include <cstring>
#include <string>

namespace nuk {

namespace {

// n + 1 bytes for n characters and the terminator; null after an ignored allocation failure.
char* NewText(unsigned n) {
    return static_cast<char*>(::operator new(static_cast<size_t>(n) + 1));
}

void FreeText(char* text) { ::operator delete(text); }

}  // namespace

CStr::CStr() : text_(nullptr) {}

CStr::CStr(const char* text) : text_(nullptr) { *this = text; }

CStr::CStr(const CStr& other) : text_(nullptr) { *this = other; }

CStr::~CStr() { FreeText(text_); }

bool CStr::Alloc(unsigned n) {
    FreeText(text_);
    text_ = nullptr;
    if (n == 0) return false;
    text_ = NewText(n);
    return text_ != nullptr;
}

CStr& CStr::Assign(const char* p, unsigned n) {
    if (p == nullptr) n = 0;
    if (p != nullptr && p == text_) {
        // Own buffer: only cut. Cutting at 0 gives the empty text, which is always unset.
        if (n == 0) {
            FreeText(text_);
            text_ = nullptr;
        } else if (n < std::strlen(text_)) {
            text_[n] = 0;
        }
        return *this;
    }
    char* fresh = nullptr;
    if (n > 0) {
        fresh = NewText(n);
        if (fresh != nullptr) {
            std::memcpy(fresh, p, n);
            fresh[n] = 0;
        }
    }
    // Released only now: p may point into the old text.
    FreeText(text_);
    text_ = fresh;
    return *this;
}

CStr& CStr::operator=(const char* text) {
    return Assign(text, text != nullptr ? static_cast<unsigned>(std::strlen(text)) : 0);
}

CStr& CStr::operator=(const CStr& other) { return Assign(other.text_, other.Length()); }

void CStr::Append(const char* p, unsigned n) {
    if (n == 0 || p == nullptr) return;
    const unsigned oldLength = Length();
    if (n > ~0u - 1 - oldLength) return;  // the buffer size would not be representable
    char* fresh = NewText(oldLength + n);
    if (fresh != nullptr) {
        if (oldLength > 0) std::memcpy(fresh, text_, oldLength);
        std::memcpy(fresh + oldLength, p, n);
        fresh[oldLength + n] = 0;
    }
    FreeText(text_);
    text_ = fresh;
}

CStr& CStr::operator+=(const char* text) {
    if (text != nullptr) Append(text, static_cast<unsigned>(std::strlen(text)));
    return *this;
}

void CStr::AppendChar(char c) {
    const unsigned oldLength = Length();
    if (oldLength > ~0u - 2) return;  // the buffer size would not be representable
    char* fresh = NewText(oldLength + 1);
    if (fresh != nullptr) {
        if (oldLength > 0) std::memcpy(fresh, text_, oldLength);
        fresh[oldLength] = c;
        fresh[oldLength + 1] = 0;
    }
    FreeText(text_);
    text_ = fresh;
}

bool CStr::IsEqual(const char* s) const {
    return std::strcmp(GetText(), s != nullptr ? s : "") == 0;
}

bool CStr::EqualsNoCase(const CStr& other) const {
    const char* a = GetText();
    const char* b = other.GetText();
    for (;; ++a, ++b) {
        if (ToLower(static_cast<unsigned char>(*a)) != ToLower(static_cast<unsigned char>(*b)))
            return false;
        if (*a == 0) return true;
    }
}

int CStr::Compare(const char* s) const { return CompareText(GetText(), s); }

int CompareText(const char* text, const char* s) {
    const signed char* a = reinterpret_cast<const signed char*>(text != nullptr ? text : "");
    const signed char* b = reinterpret_cast<const signed char*>(s != nullptr ? s : "");
    for (;; ++a, ++b) {
        if (*a == 0) return *b != 0 ? -1 : 0;
        if (*a < *b) return -1;
        if (*a > *b) return 1;
    }
}

CStr& CStr::MakeLower() {
    if (text_ != nullptr)
        for (char* c = text_; *c != 0; ++c)
            *c = static_cast<char>(ToLower(static_cast<unsigned char>(*c)));
    return *this;
}

unsigned CStr::Length() const {
    return text_ != nullptr ? static_cast<unsigned>(std::strlen(text_)) : 0;
}

// ---------------------------------------------------------------------------------------------
// Formatting into a CStr

namespace {

// Collects the text in one growing scratch string: a CStr reallocates on every change, so it
// is assigned once at the end.
class CStrFormatOutput final : public CFormatOutput {
public:
    void Write(const char* text, size_t n) override { scratch.append(text, n); }
    std::string_view ReadStringArgument(va_list* args) override {
        const CStr* s = va_arg(*args, const CStr*);
        return s != nullptr ? std::string_view(s->GetText()) : std::string_view();
    }
    // M ends a conversion and writes nothing.
    bool IsSilentLetter(char letter) const override { return letter == 'M'; }

    std::string scratch;
};

}  // namespace

int CStr::FormatList(CStr& target, const char* format, ...) {
    if (format == nullptr) {
        target.Assign(nullptr, 0);
        return -1;
    }
    CStrFormatOutput out;
    va_list args;
    va_start(args, format);
    const int result = FormatInto(out, format, &args);
    va_end(args);
    // Arguments and the format may point into target: it changes only now.
    target.Assign(out.scratch.data(), static_cast<unsigned>(out.scratch.size()));
    return result < 0 ? -1 : static_cast<int>(out.scratch.size());
}

}  // namespace nuk
