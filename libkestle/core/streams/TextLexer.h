#pragma once
// The lexical rules of the text form, for bytes (narrow text) and 16-bit units (wide text).
//
// Between tokens: white space (space, TAB, LF, VT, FF, CR) is skipped and a semicolon
// starts a comment that runs to the next CR or the end of the input. A token runs to white
// space outside quotes or the end of the input; the character that ends it is consumed.
// A double quote toggles quoting and is not part of the token. A backslash takes the next
// character: as long as every backslash of the token is followed by a backslash or a
// double quote, the pair stands for that second character; at the first backslash followed
// by anything else the token turns literal: the backslashes decoded so far are doubled back
// and from then on each backslash stays in the token with the character after it. So an
// unquoted Windows path reads back unchanged and a quoted, escaped string reads back as it
// was written. A character 0 ends a token; where a token would begin it answers the end.
//
// Source is any type with `int Next()`, answering the next unit (0..0xFFFF) or -1 at the
// end of the input. Nothing here allocates.

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

// The C locale's white space; in wide text the same unit values.
inline bool IsTokenSpace(int c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

// Where a narrow token that needs no decoding stops: the first byte from p on that is white
// space, a double quote, a backslash or 0. The bytes from p must hold a 0, and 15 readable
// bytes must follow it (they are read, not used): the scan takes 16 bytes at a step.
inline const unsigned char* FindPlainTokenEnd(const unsigned char* p);

// Reads the next token into out (capacity units, terminator included; capacity >= 2).
// Answers the token's length, or -1 at the end of the input (out then holds the empty
// string). A longer token is read to its end and kept cut to capacity - 1 units, and
// *tooLong is set; otherwise *tooLong is cleared.
template <typename Unit, typename Source>
int LexToken(Source& source, Unit* out, int capacity, bool* tooLong);

// ---------------------------------------------------------------------------------------

namespace text_lexer_detail {

inline bool EndsPlainToken(unsigned char c) { return c == 0 || c == '"' || c == '\\' || IsTokenSpace(c); }

// Doubles every backslash of out[0, length): the token has just turned literal, and every
// backslash in it so far stands for a decoded pair. Keeps at most capacity - 1 units.
template <typename Unit>
int RedoubleBackslashes(Unit* out, int length, int capacity, bool* tooLong) {
    int wanted = length;
    for (int i = 0; i < length; ++i) wanted += out[i] == Unit('\\');
    int to = wanted;
    for (int from = length - 1; from >= 0; --from) {
        const Unit unit = out[from];
        if (unit == Unit('\\') && --to < capacity - 1) out[to] = unit;
        if (--to < capacity - 1) out[to] = unit;
    }
    if (wanted > capacity - 1) {
        *tooLong = true;
        return capacity - 1;
    }
    return wanted;
}

}  // namespace text_lexer_detail

inline const unsigned char* FindPlainTokenEnd(const unsigned char* p) {
#if defined(__SSE2__)
    // Candidates are the bytes up to blank (unsigned), quotes and backslashes; a control
    // byte that is not white space is an ordinary token character, so the scan goes on.
    const __m128i blank = _mm_set1_epi8(' ');
    const __m128i quote = _mm_set1_epi8('"');
    const __m128i backslash = _mm_set1_epi8('\\');
    for (;; p += 16) {
        const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
        const __m128i upToBlank = _mm_cmpeq_epi8(_mm_min_epu8(bytes, blank), bytes);
        const __m128i escapes = _mm_or_si128(_mm_cmpeq_epi8(bytes, quote), _mm_cmpeq_epi8(bytes, backslash));
        for (unsigned mask = unsigned(_mm_movemask_epi8(_mm_or_si128(upToBlank, escapes))); mask; mask &= mask - 1) {
            const unsigned char* candidate = p + __builtin_ctz(mask);
            if (text_lexer_detail::EndsPlainToken(*candidate)) return candidate;
        }
    }
#else
    while (!text_lexer_detail::EndsPlainToken(*p)) ++p;
    return p;
#endif
}

template <typename Unit, typename Source>
int LexToken(Source& source, Unit* out, int capacity, bool* tooLong) {
    *tooLong = false;
    int c;
    for (;;) {  // white space and comments
        c = source.Next();
        if (c <= 0) {
            out[0] = 0;
            return -1;
        }
        if (IsTokenSpace(c)) continue;
        if (c != ';') break;
        do c = source.Next();
        while (c >= 0 && c != '\r');
    }

    const int room = capacity - 1;
    int length = 0;
    bool decodedBackslash = false;  // the token holds a decoded pair
    bool quoted = false;
    bool literal = false;
    auto put = [&](int unit) {
        if (length < room) out[length++] = Unit(unit);
        else *tooLong = true;
    };
    for (; c > 0; c = source.Next()) {
        if (c == '"') {
            quoted = !quoted;
            continue;
        }
        if (!quoted && IsTokenSpace(c)) break;
        if (c != '\\') {
            put(c);
            continue;
        }
        const int next = source.Next();
        if (next < 0) {  // a backslash at the very end stays
            put('\\');
            break;
        }
        if (!literal && (next == '\\' || next == '"')) {
            decodedBackslash |= next == '\\';
            put(next);
            continue;
        }
        if (!literal) {
            literal = true;
            if (decodedBackslash)
                length = text_lexer_detail::RedoubleBackslashes(out, length, capacity, tooLong);
        }
        put('\\');
        if (next == 0) break;
        put(next);
    }
    out[length] = 0;
    return length;
}
