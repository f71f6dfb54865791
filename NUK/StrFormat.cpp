#include "NUK/StrFormat.h"

#include "NUK/Base64.h"
#include "NUK/StrFormatEngine.h"
#include "NUK/happystring.h"

#include <cstdio>

namespace nuk {

namespace {

// Width and precision are held here: no conversion shows more than kConversionChars, so a
// larger number cannot change the text, and the number cannot overflow.
constexpr int kNumberLimit = 4096;
constexpr size_t kConversionChars = 63;

// The state of one conversion while its flags and numbers are read.
struct SConversion {
    bool afterDot = false;
    char pad = ' ';
    int width = 0;
    int precision = -1;
};

// Reads the run of digits that starts at *p, leaving *p on its last digit.
int ReadNumber(const char** p) {
    int number = 0;
    const char* digit = *p;
    for (; *digit >= '0' && *digit <= '9'; ++digit)
        if (number < kNumberLimit) number = number * 10 + (*digit - '0');
    *p = digit - 1;
    return number < kNumberLimit ? number : kNumberLimit;
}

// Writes the text that snprintf made of one value, at most kConversionChars characters.
void WritePrinted(CFormatOutput& out, const char* text, int printed) {
    if (printed <= 0) return;
    const size_t n = static_cast<size_t>(printed);
    out.Write(text, n < kConversionChars ? n : kConversionChars);
}

// %d: printf's "%d", or "%<pad><width>d" (a blank pad is printf's blank flag).
void WriteInt(CFormatOutput& out, const SConversion& conversion, int value) {
    char format[24] = "%d";
    if (conversion.width >= 1)
        std::snprintf(format, sizeof format, "%%%c%dd", conversion.pad, conversion.width);
    char text[kConversionChars + 1];
    WritePrinted(out, text, std::snprintf(text, sizeof text, format, value));
}

// %f and %g: "%<width><letter>", or "%<width>.<precision><letter>"; the pad is not used.
void WriteFloat(CFormatOutput& out, const SConversion& conversion, char letter, double value) {
    char format[32];
    if (conversion.precision < 0)
        std::snprintf(format, sizeof format, "%%%d%c", conversion.width, letter);
    else
        std::snprintf(format, sizeof format, "%%%d.%d%c", conversion.width,
                      conversion.precision, letter);
    char text[kConversionChars + 1];
    WritePrinted(out, text, std::snprintf(text, sizeof text, format, value));
}

bool NeedsEscape(char c) { return c == '\n' || c == '\r' || c == '"' || c == '\\'; }

// %q and %Q: the text in double quotes with escapes; an empty text writes nothing.
void WriteQuoted(CFormatOutput& out, std::string_view text) {
    if (text.empty()) return;
    out.Write("\"", 1);
    size_t run = 0;  // start of the characters not written yet
    for (size_t i = 0; i < text.size(); ++i) {
        if (!NeedsEscape(text[i])) continue;
        out.Write(text.data() + run, i - run);
        out.Write("\\", 1);
        run = i;  // the escaped character itself follows its backslash
    }
    out.Write(text.data() + run, text.size() - run);
    out.Write("\"", 1);
}

// %m: the block's Base64 text, then one zero character. Encoded a few groups at a time so
// that only the last group can carry padding and no buffer grows with the block.
void WriteBase64(CFormatOutput& out, const void* block, int length) {
    static const CBase64 coder;
    constexpr int kChunkBytes = 48;  // 16 groups of three bytes
    const unsigned char* bytes = static_cast<const unsigned char*>(block);
    if (bytes != nullptr) {
        char text[kChunkBytes / 3 * 4];
        for (int at = 0; at < length; at += kChunkBytes) {
            const int chunk = length - at < kChunkBytes ? length - at : kChunkBytes;
            const int written = coder.Encode(bytes + at, text, chunk, sizeof text);
            out.Write(text, static_cast<size_t>(written));
        }
    }
    out.Write("", 1);
}

// Writes one conversion's argument; answers false for a letter that is no conversion.
bool WriteConversion(CFormatOutput& out, const SConversion& conversion, char letter,
                     va_list* args) {
    switch (letter) {
        case 'd':
            WriteInt(out, conversion, va_arg(*args, int));
            return true;
        case 'f':
        case 'g':
            WriteFloat(out, conversion, letter, va_arg(*args, double));
            return true;
        case 's': {
            const char* text = va_arg(*args, const char*);
            if (text != nullptr) out.Write(text, std::char_traits<char>::length(text));
            return true;
        }
        case 'S': {
            const std::string_view text = out.ReadStringArgument(args);
            out.Write(text.data(), text.size());
            return true;
        }
        case 'q': {
            const char* text = va_arg(*args, const char*);
            WriteQuoted(out, text != nullptr ? std::string_view(text) : std::string_view());
            return true;
        }
        case 'Q':
            WriteQuoted(out, out.ReadStringArgument(args));
            return true;
        case 'm': {
            const void* block = va_arg(*args, const void*);
            WriteBase64(out, block, va_arg(*args, int));
            return true;
        }
        default:
            return out.IsSilentLetter(letter);
    }
}

// ---------------------------------------------------------------------------------------------
// The members' outputs

class CStdStringOutput final : public CFormatOutput {
public:
    explicit CStdStringOutput(std::string& target) : target_(target) {}
    void Write(const char* text, size_t n) override { target_.append(text, n); }
    std::string_view ReadStringArgument(va_list* args) override {
        const std::string* s = va_arg(*args, const std::string*);
        return s != nullptr ? std::string_view(*s) : std::string_view();
    }

private:
    std::string& target_;
};

class CHappyStringOutput final : public CFormatOutput {
public:
    explicit CHappyStringOutput(happystring& target) : target_(target) {}
    void Write(const char* text, size_t n) override {
        target_.Append(text, static_cast<unsigned>(n));
    }
    std::string_view ReadStringArgument(va_list* args) override {
        const happystring* s = va_arg(*args, const happystring*);
        return s != nullptr ? std::string_view(s->GetText(), s->Length()) : std::string_view();
    }

private:
    happystring& target_;
};

}  // namespace

int FormatInto(CFormatOutput& out, const char* fmt, va_list* args) {
    const char* run = fmt;  // start of the literal text not written yet
    bool inConversion = false;
    SConversion conversion;
    const char* p = fmt;
    for (; *p != 0; ++p) {
        const char c = *p;
        if (!inConversion) {
            if (c == '%') {
                if (p > run) out.Write(run, static_cast<size_t>(p - run));
                inConversion = true;
                conversion = SConversion();
            }
            continue;
        }
        switch (c) {
            case '%':
                out.Write("%", 1);
                break;
            case '.':
                conversion.afterDot = true;
                continue;
            case '0':
                if (conversion.afterDot)
                    conversion.precision = 0;
                else
                    conversion.pad = '0';
                continue;
            case ' ':
                if (!conversion.afterDot) conversion.pad = ' ';
                continue;
            case '1': case '2': case '3': case '4': case '5':
            case '6': case '7': case '8': case '9':
                (conversion.afterDot ? conversion.precision : conversion.width) = ReadNumber(&p);
                continue;
            default:
                if (!WriteConversion(out, conversion, c, args)) return -1;
                break;
        }
        inConversion = false;
        run = p + 1;
    }
    // A conversion left open at the end of the format writes nothing.
    if (!inConversion && p > run) out.Write(run, static_cast<size_t>(p - run));
    return 0;
}

int StrFormatV(std::string& out, const char* fmt, va_list args) {
    out.clear();
    if (fmt == nullptr) return -1;
    CStdStringOutput output(out);
    va_list copy;
    va_copy(copy, args);
    const int result = FormatInto(output, fmt, &copy);
    va_end(copy);
    return result;
}

int StrFormat(happystring& out, const char* fmt, ...) {
    out.Grow(0, false);  // empty, keeping the block for the new text
    if (fmt == nullptr) return -1;
    CHappyStringOutput output(out);
    va_list args;
    va_start(args, fmt);
    const int result = FormatInto(output, fmt, &args);
    va_end(args);
    return result;
}

}  // namespace nuk
