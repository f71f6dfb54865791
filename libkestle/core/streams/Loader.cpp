#include "libkestle/core/streams/Loader.h"

#include "NUK/Assert.h"
#include "NUK/LogFacility.h"
#include "NUK/in.h"
#include "NUK/vfs_base.h"
#include "libkestle/core/streams/InputFile.h"
#include "libkestle/core/streams/NumberText.h"
#include "libkestle/core/streams/OrderedPieces.h"
#include "libkestle/core/streams/Prefault.h"
#include "libkestle/core/streams/TextLexer.h"

#include <algorithm>
#include <cstdarg>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

// The read-ahead window's source: the stream's input stream (null reads as the end).
int FillFromInStream(void* context, unsigned char* to, int room) {
    nuk::CBasicInStream* in = *static_cast<nuk::CBasicInStream**>(context);
    return in ? in->Read(to, room) : 0;
}

struct SNarrowSource {
    CInputWindow& window;
    int Next() { return window.Next(); }
};

struct SWideSource {
    CInputWindow& window;
    int Next() { return window.NextUnit(); }
};

// Bad input is reported as an error through the log facility (silent when there is none).
void ReportInputError(const char* format, ...) __attribute__((format(printf, 1, 2)));
void ReportInputError(const char* format, ...) {
    char text[1024];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    nuk::ReportLockGuard guard;
    if (nuk::LogFacility* facility = nuk::LogFacility::Get()) facility->Report(nuk::LOG_LEVEL_ERROR, text);
}

const char* NameForMessages(const char* fileName) { return fileName[0] ? fileName : "(text in memory)"; }

// Room for the first bytes of a word refused for its length, as its note names it.
constexpr int kRefusedWordBytes = 24;

// The first units of the wide text cut to their low bytes, as far as out holds them.
const char* FirstLowBytes(const nuk::WChar* wide, char (&out)[kRefusedWordBytes]) {
    int i = 0;
    for (; i < kRefusedWordBytes - 1 && wide[i] != 0; ++i) out[i] = char(wide[i] & 0xFF);
    out[i] = 0;
    return out;
}

void ReportTooLongToken(const char* fileName, const char* what) {
    ReportInputError("%s longer than %d characters in \"%s\": not read\n", what, kTokenBufferSize - 1,
                     NameForMessages(fileName));
}

// The number forms of array reads: the plain form parsed where it lies in the window, which
// keeps readable bytes after its end, and the full conversion of a token.
static_assert(kInputWindowPadding >= 8, "numbers in the window are read 8 bytes at a step");

// How a read takes the length bytes of a number token.
enum ENumberForm {
    nf_whole,      // one number as the C library reads it, nothing after it, which the read holds
    nf_beyondInt,  // a whole number that an int cannot hold: the read keeps its low 32 bits
    nf_other,      // anything else: a word, or a number with something after it
};

// The form of the length bytes of text, read as a whole number or (floating) a float: a word
// read where a number stands gives 0 (or the number it begins with), and what else it held is
// not in what the reader builds. A token may be as long as the token buffer ("1." and 300
// zeros is a number too).
ENumberForm NumberForm(const char* text, size_t length, bool floating) {
    if (length == 0) return nf_other;
    // The plain forms are read whole by the C library too, an int's within its range: most
    // tokens need no copy.
    int plainInt;
    float plainFloat;
    const char* plainEnd = floating ? ParsePlainFloat(text, &plainFloat) : ParsePlainInt(text, &plainInt);
    if (plainEnd == text + length) return nf_whole;
    char shortCopy[256];
    std::string longCopy;
    char* copy = shortCopy;
    if (length >= sizeof shortCopy) {
        longCopy.assign(text, length);
        copy = longCopy.data();
    } else {
        std::memcpy(copy, text, length);
        copy[length] = 0;
    }
    char* end = nullptr;
    if (floating) {
        std::strtod(copy, &end);
        return end == copy + length ? nf_whole : nf_other;
    }
    // strtol saturates beyond a long, which lies beyond an int too.
    const long value = std::strtol(copy, &end, 10);
    if (end != copy + length) return nf_other;
    return value < INT_MIN || value > INT_MAX ? nf_beyondInt : nf_whole;
}

// The form of a whole number written with a fraction of 0 ("6.0", "-2.000", "6."): nf_whole
// when an int holds it, read as the whole number it is (nothing of it is lost), nf_beyondInt
// when an int cannot hold it. Anything else a whole-number read does not take whole ("6.5",
// "1e3", which reads as 1) is nf_other, and loses what the file says. As the C library reads
// the part before the point: white space, a sign, digits; the fraction runs to the end of the
// text (or a 0 in it), however long.
ENumberForm ZeroFractionForm(const char* text, size_t length) {
    if (length == 0) return nf_other;
    const char* const end = text + length;
    const char* p = text;
    while (p < end && IsTokenSpace(static_cast<unsigned char>(*p))) ++p;
    const bool negative = p < end && *p == '-';
    if (p < end && (*p == '-' || *p == '+')) ++p;
    const char* const digits = p;
    uint64_t magnitude = 0;
    for (; p < end && *p >= '0' && *p <= '9'; ++p)
        if (magnitude <= uint64_t(INT_MAX) + 1) magnitude = magnitude * 10 + uint64_t(*p - '0');
    if (p == digits || p == end || *p != '.') return nf_other;
    for (++p; p < end && *p != 0; ++p)
        if (*p != '0') return nf_other;
    // The int read keeps the low 32 bits of a longer number: only an int is read as itself.
    return magnitude <= (negative ? uint64_t(INT_MAX) + 1 : uint64_t(INT_MAX)) ? nf_whole : nf_beyondInt;
}

// After ParsePaddedInt read the number at text up to stop, in a read-ahead window: where the
// zero fraction that follows the digits ends ("6.0", "6."), or null when no such fraction
// follows. The caller checks that white space ends the token there. Nine digits at most, so
// the number is an int and the int read gives it; longer ones, and fractions of 256 bytes
// and more, go through the token path.
const char* ZeroFractionEnd(const char* text, const char* stop) {
    if (*stop != '.' || stop - text - (*text == '-' || *text == '+') > 9) return nullptr;
    const char* p = stop + 1;
    while (*p == '0') ++p;  // the 0 after the window stops it
    return p - text < 256 ? p : nullptr;
}

// Words of input left out are told apart as they are kept: cut to the room of
// SDroppedInput::word.
constexpr size_t kLeftOutWordLength = kDroppedWordSize - 1;

uint64_t MixBits(uint64_t x) {
    x ^= x >> 31;
    x *= 0xBF58476D1CE4E5B9u;
    return x ^ (x >> 29);
}

// The key a note of kind and the length bytes at word is filed under: equal kinds and words
// (cut as kept) give equal keys. It reads only the bytes of the word.
uint32_t LeftOutKey(EDroppedInputKind kind, const char* word, size_t length) {
    if (length > kLeftOutWordLength) length = kLeftOutWordLength;
    const unsigned char* p = reinterpret_cast<const unsigned char*>(word);
    uint64_t key = (uint64_t(kind) << 8 | length) * 0x9E3779B97F4A7C15u;
    size_t left = length;
    for (; left > 8; left -= 8, p += 8) {
        uint64_t bytes;
        std::memcpy(&bytes, p, 8);
        key = MixBits(key ^ bytes);
    }
    // The last 1 to 8 bytes, read as two overlapping halves or three single bytes.
    uint64_t last = 0;
    if (left >= 4) {
        uint32_t first4, last4;
        std::memcpy(&first4, p, 4);
        std::memcpy(&last4, p + left - 4, 4);
        last = uint64_t(first4) << 32 | last4;
    } else if (left > 0) {
        last = uint64_t(p[0]) << 16 | uint64_t(p[left >> 1]) << 8 | p[left - 1];
    }
    return uint32_t(MixBits(key ^ last) >> 32);
}

// A whole number with a zero fraction that an array read met where it lies in the window:
// its bytes from the start of the stretch read, and its key as a di_wholeNumber note.
struct SWholeNumberNote {
    uint32_t at;
    uint32_t length;
    uint32_t key;
};

struct SFloatText {
    using Value = float;
    static constexpr bool kFloating = true;
    static const char* ParsePlain(const char* text, float* value) { return ParsePaddedFloat(text, value); }
    static float Parse(const char* text) { return ParseTokenFloat(text); }
};

struct SIntText {
    using Value = int;
    static constexpr bool kFloating = false;
    static const char* ParsePlain(const char* text, int* value) { return ParsePaddedInt(text, value); }
    static int Parse(const char* text) { return ParseTokenInt(text); }
};

int HexValue(int c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// One byte of a text byte array: the pair as scanf's "%x" reads it, low 8 bits kept; a
// pair that "%x" cannot read gives 0.
unsigned char HexPair(int first, int second) {
    const int high = HexValue(first);
    const int low = HexValue(second);
    if (high >= 0 && low >= 0) return static_cast<unsigned char>(high * 16 + low);
    const char pair[3] = {char(first), char(second), 0};
    unsigned value = 0;
    if (std::sscanf(pair, "%x", &value) != 1) value = 0;
    return static_cast<unsigned char>(value & 0xFF);
}

// The end of a stream's input: nothing read ahead, and the source has answered its end (a
// file whose length changed after it was opened no longer ends where its descriptor says)
// or the descriptor stands at its length.
bool InputAtEnd(const CInputWindow& window, nuk::CBasicInStream* in) {
    return window.Buffered() == 0 && (!in || window.SourceEnded() || in->Eof() != 0);
}

// Bytes not yet consumed: none once the source has ended, never a negative count (the
// descriptor's length is the one it had when the file was opened).
int InputRemaining(const CInputWindow& window, nuk::CBasicInStream* in) {
    if (!in || window.SourceEnded()) return window.Buffered();
    const int unread = in->Remaining();
    return (unread > 0 ? unread : 0) + window.Buffered();
}

// Array reads parse on worker threads while kNumbersInPieces numbers or more are left, in
// pieces of about kNumberPieceBytes of text.
constexpr int kNumberPieceBytes = 128 << 10;

// What a worker made of one piece of text.
struct SNumberPiece {
    int count = 0;                                // numbers parsed, in order
    const unsigned char* stoppedAt = nullptr;     // the first token that is not a plain number
    const unsigned char* lastStart = nullptr;     // the last number parsed
    int lastLength = 0;
    int noteCount = 0;                            // whole numbers with a zero fraction kept for notes
    long long countedNotes = 0;                   // and those that only count (see SPlacesTaken),
    uint32_t firstCountedAt = 0;                  // the first of which is here (as SWholeNumberNote)
    uint32_t firstCountedLength = 0;
};

// What the workers of an array read know of the notes of input left out. Once the stream's
// places are all taken, its slots stay as they are (only the places' counts change), so the
// workers may read them: a note whose key no slot holds only counts, and a worker counts it
// instead of keeping it.
struct SPlacesTaken {
    const uint32_t* slotKeys = nullptr;       // null while places are free: every note is kept
    const unsigned char* slots = nullptr;     // index + 1 of a slot's place, 0 when free
    unsigned slotMask = 0;

    bool MayHold(uint32_t key) const {
        for (unsigned slot = key & slotMask; slots[slot] != 0; slot = (slot + 1) & slotMask)
            if (slotKeys[slot] == key) return true;
        return false;
    }
};

// The buffers of one slot of the pieces under way, kept from one stretch to the next.
template <typename Value>
struct SPieceBuffers {
    std::unique_ptr<Value[]> values;
    int room = 0;
    std::unique_ptr<SWholeNumberNote[]> notes;    // made at the first such number
    int noteRoom = 0;
};

// Parses the plain numbers of [p, end) (which starts at a token or at white space, and ends
// right after white space) into buffers (room for needed numbers), as the sequential read
// would: each number must be ended by white space. Where whole numbers are read, one written
// with a zero fraction is parsed too and kept for its note, its place counted from stretch,
// or only counted when taken says no place can hold it. The window keeps readable bytes
// after end.
template <typename Number>
SNumberPiece ParseNumberPiece(const unsigned char* p, const unsigned char* end, const unsigned char* stretch,
                              int needed, const SPlacesTaken& taken, SPieceBuffers<typename Number::Value>& buffers) {
    SNumberPiece piece;
    typename Number::Value* const values = buffers.values.get();
    int count = 0;  // kept apart from piece, which the stores of values could reach
    for (;;) {
        while (IsTokenSpace(*p)) ++p;  // the 0 after the window stops it
        if (p >= end) break;
        typename Number::Value value{};
        const char* const text = reinterpret_cast<const char*>(p);
        const char* stop = Number::ParsePlain(text, &value);
        if (!stop || !IsTokenSpace(static_cast<unsigned char>(*stop))) {
            const char* fractionEnd = nullptr;
            if constexpr (!Number::kFloating) fractionEnd = stop ? ZeroFractionEnd(text, stop) : nullptr;
            if (!fractionEnd || !IsTokenSpace(static_cast<unsigned char>(*fractionEnd))) {
                piece.stoppedAt = p;
                break;
            }
            const auto length = uint32_t(fractionEnd - text);
            const uint32_t key = LeftOutKey(di_wholeNumber, text, length);
            if (taken.slotKeys && !taken.MayHold(key)) {
                if (piece.countedNotes++ == 0) {
                    piece.firstCountedAt = uint32_t(p - stretch);
                    piece.firstCountedLength = length;
                }
            } else {
                if (buffers.noteRoom < needed) {
                    buffers.notes.reset(new SWholeNumberNote[size_t(needed)]);
                    buffers.noteRoom = needed;
                }
                buffers.notes[size_t(piece.noteCount++)] = SWholeNumberNote{uint32_t(p - stretch), length, key};
            }
            stop = fractionEnd;
        }
        values[count++] = value;
        piece.lastStart = p;
        piece.lastLength = int(stop - text);
        p = reinterpret_cast<const unsigned char*>(stop) + 1;
    }
    piece.count = count;
    return piece;
}

// Splits [begin, limit) (limit right after white space) into pieces of about
// kNumberPieceBytes, each starting right after white space: the starts, and limit last.
std::vector<const unsigned char*> SplitIntoPieces(const unsigned char* begin, const unsigned char* limit) {
    std::vector<const unsigned char*> starts{begin};
    for (const unsigned char* p = begin + kNumberPieceBytes; p < limit; p += kNumberPieceBytes) {
        while (!IsTokenSpace(*p)) ++p;  // limit[-1] is white space
        if (++p >= limit) break;
        starts.push_back(p);
    }
    starts.push_back(limit);
    return starts;
}

// Element counts of the array reads are split so that byte counts never overflow an int.
constexpr int kElementsPerPiece = 1 << 22;

}  // namespace

// =========================================================================================
// LoadStream
// =========================================================================================

LoadStream::~LoadStream() {
    if (m_refusedNumber) nuk::ReleaseReports();
}

void LoadStream::SetKeywords(const char* const* words, const int* ids, int* useCounts, int count) {
    m_table.Install(words, ids, useCounts, count, false);
}

void LoadStream::SetKeywordIds(const char* const* words, const int* ids, int* useCounts, int count) {
    m_table.Install(words, ids, useCounts, count, true);
}

int LoadStream::LookUpWord(const char* token) {
    if (!token || !token[0] || m_table.count == 0) return -1;
    const int entry = m_table.FindWord(token);
    if (entry < 0) {
        NoteUnknownWord();
        return -1;
    }
    m_table.CountUse(entry);
    return m_table.ids[entry];
}

void LoadStream::NoteUnknownWord() {
    if (m_dropped.dropped) return;
    NoteDroppedInput(di_lost);
    m_unknownWordEnd = ConsumedBytes();
}

void LoadStream::NoteWordReadAsNumber(long long start, const char* text, size_t length, EDroppedInputKind kind) {
    if (m_dropped.dropped) return;
    char word[kDroppedWordSize];
    const size_t kept = length < sizeof word - 1 ? length : sizeof word - 1;
    std::memcpy(word, text, kept);
    word[kept] = 0;
    NoteDroppedAt(start, word, kind);
    // Taken back like an unknown word when the reader puts the token back at once.
    m_unknownWordEnd = ConsumedBytes();
}

bool LoadStream::CheckNumberToken(long long start, const char* text, size_t length, bool floating) {
    ENumberForm form = NumberForm(text, length, floating);
    if (form == nf_other && !floating) {
        form = ZeroFractionForm(text, length);
        if (form == nf_whole) {
            NoteLeftOutWord(di_wholeNumber, start, text, length, LeftOutKey(di_wholeNumber, text, length));
            return true;
        }
    }
    if (form == nf_whole) return true;
    NoteWordReadAsNumber(start, text, length, form == nf_beyondInt ? di_outOfRange : di_lost);
    if (form != nf_beyondInt || !m_refuseNumbersBeyondInt) return true;
    // Whatever an int made of it would be another number than the file's: the read takes
    // nothing, and nothing after it is read, so that no reader judges a value the file does
    // not hold; what the readers say of the end they meet here is not the file's fault.
    m_unknownWordEnd = -1;  // not taken back by a PutBack
    if (!m_refusedNumber) nuk::HoldReports();
    m_refusedNumber = true;
    StopAtRefusedNumber();
    return false;
}

void LoadStream::TakeBackUnknownWord() {
    // Only while nothing was read after the word: the reader looks that word up again.
    if (m_unknownWordEnd < 0 || m_unknownWordEnd != ConsumedBytes()) return;
    m_dropped = SDroppedInput();
    m_unknownWordEnd = -1;
}

void LoadStream::NoteDroppedAt(long long offset, const char* word, EDroppedInputKind kind) {
    if (m_dropped.dropped) return;
    // A keyword or value read where the file has ended is no word of the file: a reader that
    // notes it as out of place failed at the end, which the model's load names (see
    // NoteEndOfInput) by the block the reader is inside.
    if (kind == di_lost && (word == nullptr || word[0] == 0) && Eof()) {
        KeepEndBlock(true);
        return;
    }
    m_dropped.dropped = true;
    m_dropped.kind = kind;
    m_dropped.offset = offset;
    m_dropped.text = IsNarrowText();
    std::snprintf(m_dropped.word, sizeof m_dropped.word, "%s", word != nullptr ? word : "");
    m_unknownWordEnd = -1;
}

// ---- The end of the input ----------------------------------------------------------------

CReadingBlock::CReadingBlock(LoadStream& s, const char* word) : m_stream(s), m_outer(s.m_block), m_word(word) {
    m_name[0] = 0;
    s.m_block = this;
}

CReadingBlock::~CReadingBlock() {
    // Left at the end of the input: the reading failed there, or the block ended right at it
    // (then the keyword read after it decides).
    if (!m_stream.m_endBlockKept && m_stream.Eof()) m_stream.KeepEndBlock(false);
    m_stream.m_block = m_outer;
}

void CReadingBlock::Name(const char* name) {
    // Every block is named, and few are ever described: the bytes alone, cut to fit.
    const size_t length = name != nullptr ? strnlen(name, sizeof m_name - 1) : 0;
    std::memcpy(m_name, name != nullptr ? name : "", length);
    m_name[length] = 0;
}

void CReadingBlock::Describe(char* out, size_t size) const {
    if (m_name[0] != 0) std::snprintf(out, size, "%s \"%s\"", m_word, m_name);
    else std::snprintf(out, size, "%s", m_word);
}

void LoadStream::KeepEndBlock(bool fromKey) {
    if (m_endBlockFromKey || (m_endBlockKept && !fromKey)) return;
    m_endBlockKept = true;
    m_endBlockFromKey = fromKey;
    if (m_block != nullptr) m_block->Describe(m_endBlock, sizeof m_endBlock);
    else m_endBlock[0] = 0;
}

void LoadStream::NoteAnnouncedPastEnd() {
    m_announcedPastEnd = true;
    KeepEndBlock(true);
}

bool LoadStream::NoteEndOfInput() {
    if (m_dropped.dropped || !(m_announcedPastEnd || Eof())) return false;
    // Where the file ends: every byte of it, consumed or not.
    NoteDroppedAt(ConsumedBytes() + Remaining(), m_endBlock, di_endOfInput);
    return true;
}

void LoadStream::NoteLastWordLeftOut(EDroppedInputKind kind) {
    TakeBackUnknownWord();
    NoteDroppedInput(kind);
}

void LoadStream::NoteLeftOutAt(EDroppedInputKind kind, long long offset, const char* word) {
    const char* what = word != nullptr ? word : "";
    const size_t length = strnlen(what, kLeftOutWordLength);
    NoteLeftOutWord(kind, offset, what, length, LeftOutKey(kind, what, length));
}

void LoadStream::FindLeftOutPlace(EDroppedInputKind kind, long long offset, const char* word, size_t length,
                                  uint32_t key) {
    if (length > kLeftOutWordLength) length = kLeftOutWordLength;
    // A place kept for this kind and word counts the note.
    constexpr unsigned kSlotMask = unsigned(kLeftOutSlots - 1);
    unsigned slot = key & kSlotMask;
    for (; m_leftOutSlots[slot] != 0; slot = (slot + 1) & kSlotMask) {
        if (m_leftOutSlotKeys[slot] != key) continue;
        const int index = m_leftOutSlots[slot] - 1;
        SDroppedInput& place = m_leftOut[size_t(index)];
        if (place.kind == kind && m_leftOutLengths[index] == length && std::memcmp(place.word, word, length) == 0) {
            if (place.repeats < INT_MAX) ++place.repeats;
            // The place kept is the first in the input, in whatever order the readers note.
            if (offset < place.offset) place.offset = offset;
            return;
        }
    }
    // Past the places kept, the entry of its kind counts the note.
    if (LeftOutPlacesTaken()) {
        CountLeftOutPastPlaces(kind, offset, word, length, 1);
        return;
    }
    const int index = int(m_leftOut.size());
    SDroppedInput& place = m_leftOut.emplace_back();
    place.dropped = true;
    place.kind = kind;
    place.offset = offset;
    place.text = IsNarrowText();
    std::memcpy(place.word, word, length);
    place.word[length] = 0;
    m_leftOutLengths[index] = static_cast<unsigned char>(length);
    m_leftOutSlotKeys[slot] = key;  // the free slot the search ended at
    m_leftOutSlots[slot] = static_cast<unsigned char>(index + 1);
}

void LoadStream::KeepRestOfKind(EDroppedInputKind kind, long long offset, const char* word, size_t length,
                                long long notes) {
    if (length > kLeftOutWordLength) length = kLeftOutWordLength;
    int& rest = m_restOfKind[kind];
    long long others = notes - 1;  // all but the first place
    if (rest == 0) {
        SDroppedInput& entry = m_leftOut.emplace_back();
        entry.dropped = true;
        entry.kind = kind;
        entry.text = IsNarrowText();
        entry.restOfKind = true;
        rest = int(m_leftOut.size());
    } else {
        others += 1;  // the place the entry held before: a later one
    }
    SDroppedInput& entry = m_leftOut[size_t(rest - 1)];
    entry.offset = offset;
    std::memcpy(entry.word, word, length);
    entry.word[length] = 0;
    entry.repeats = others < INT_MAX - entry.repeats ? entry.repeats + int(others) : INT_MAX;
}

bool LoadStream::NoteInputAfterEnd() {
    const long long start = ConsumedBytes();
    if (!IsNarrowText() && !IsWideText()) {
        // Binary: the end keyword is the last byte of the stream.
        if (Remaining() == 0) return false;
        NoteDroppedAt(start, "");
        return true;
    }
    const bool refusedBefore = m_refusedInput;
    if (GetToken() == nullptr && m_refusedInput == refusedBefore) return false;
    // A word too long to read was named so where it starts (RefuseForLength), and that first
    // note is the one kept; any other word is named as read.
    NoteDroppedAt(start, GetTokenBuffer());
    return true;
}

void LoadStream::RefuseForLength(long long start, const char* first) {
    m_refusedInput = true;
    // Named by its first bytes, marked as cut: the whole word would fill pages.
    constexpr int kShown = 20;
    char word[kShown + 4];
    const size_t length = strnlen(first, kShown);
    std::memcpy(word, first, length);
    std::memcpy(word + length, "...", 4);
    NoteDroppedAt(start, word, di_tooLong);
}

// =========================================================================================
// txtLoadStream
// =========================================================================================

txtLoadStream::txtLoadStream(nuk::CVirtualFileSystem* vfs, const char* fileName, int fd)
    : m_window(&FillFromInStream, &m_in), m_in(nullptr), m_inputLength(0), m_fileName(fileName) {
    m_token[0] = 0;
    if (fd == -1) {
        NUK_ASSERT_FATAL("invalid file handle\n");
        return;
    }
    m_vfs = vfs ? vfs : g_vfs;
    m_in = new nuk::CFileInStream(m_vfs, fd, 1024);
    m_inputLength = InputRemaining(m_window, m_in);
}

txtLoadStream::txtLoadStream(const char* text)
    : m_window(&FillFromInStream, &m_in), m_in(new nuk::CStringInStream(text ? text : "")), m_fileName(""),
      m_text(text ? text : "") {
    m_token[0] = 0;
    m_inputLength = InputRemaining(m_window, m_in);
}

namespace {

// The source of a second look: an input stream whose bytes handed to the window are counted.
struct SCountedSource {
    nuk::CBasicInStream* in;
    long long handed = 0;
};

int FillCounted(void* context, unsigned char* to, int room) {
    SCountedSource* source = static_cast<SCountedSource*>(context);
    const int got = source->in->Read(to, room);
    if (got > 0) source->handed += got;
    return got;
}

}  // namespace

bool txtLoadStream::LookAgain(long long from, long long count, TokenVisit visit, void* context) {
    if (from < 0 || count < 0) return false;
    std::unique_ptr<nuk::CBasicInStream> in;
    if (m_text != nullptr) {
        in.reset(new nuk::CStringInStream(m_text));
    } else {
        const int fd = m_vfs != nullptr ? OpenInputFile(m_vfs, m_fileName.GetText()) : -1;
        if (fd < 0) return false;
        in.reset(new nuk::CFileInStream(m_vfs, fd, 1024));
    }
    SCountedSource source{in.get()};
    CInputWindow window(&FillCounted, &source);
    for (long long skipped = 0; skipped < from;) {
        const int step = int(std::min<long long>(from - skipped, INT_MAX));
        const int got = window.Skip(step);
        if (got <= 0) return false;
        skipped += got;
    }
    // The tokens as the stream read them, each at the byte after the one before it.
    std::unique_ptr<char[]> narrow(new char[kTokenBufferSize]);
    std::unique_ptr<nuk::WChar[]> wide(m_wide ? new nuk::WChar[kTokenBufferSize] : nullptr);
    for (long long i = 0; i < count; ++i) {
        const long long place = source.handed - window.Buffered();
        bool tooLong = false;
        int length;
        if (m_wide) {
            SWideSource units{window};
            length = LexToken(units, wide.get(), kTokenBufferSize, &tooLong);
            for (int k = 0; k <= length; ++k) narrow[k] = char(wide[k] & 0xFF);
        } else {
            SNarrowSource bytes{window};
            length = LexToken(bytes, narrow.get(), kTokenBufferSize, &tooLong);
        }
        if (length < 0) return false;
        visit(context, i, place, narrow.get());
    }
    return true;
}

long long txtLoadStream::ConsumedBytes() { return m_inputLength - InputRemaining(m_window, m_in); }

txtLoadStream::~txtLoadStream() { delete m_in; }

void txtLoadStream::ReportTooLong(long long start) {
    ReportTooLongToken(m_fileName.GetText(), "token");
    RefuseForLength(start, m_lastNarrow);
}

bool txtLoadStream::SkipToToken() {
    bool inComment = false;
    for (;;) {
        const unsigned char* p = m_window.Cursor();
        const unsigned char* end = m_window.End();
        for (;;) {
            if (inComment) {  // up to the next CR, which is white space itself
                const void* cr = std::memchr(p, '\r', size_t(end - p));
                if (!cr) {
                    p = end;
                    break;
                }
                p = static_cast<const unsigned char*>(cr);
                inComment = false;
            }
            while (IsTokenSpace(*p)) ++p;  // the 0 after the window stops it
            if (*p != ';') break;
            inComment = true;
            ++p;
        }
        m_window.ConsumeTo(p);
        if (p != end) return true;
        if (!m_window.Refill()) return false;
    }
}

bool txtLoadStream::NextPlainToken(const char** text, int* length) {
    if (!SkipToToken()) return false;
    const unsigned char* start = m_window.Cursor();
    const unsigned char* stop = FindPlainTokenEnd(start);
    // A 0 is the window's end (the token may go on in the next piece) or a 0 in the input;
    // quotes and backslashes need decoding.
    if (!IsTokenSpace(*stop) || stop - start >= kTokenBufferSize) return false;
    *text = reinterpret_cast<const char*>(start);
    *length = int(stop - start);
    m_window.ConsumeTo(stop + 1);
    return true;
}

void txtLoadStream::KeepToken(const char* text, int length) {
    std::memcpy(m_lastNarrow, text, size_t(length));
    m_lastNarrow[length] = 0;
    std::memcpy(m_token, m_lastNarrow, size_t(length) + 1);
    m_lastNarrowLength = length;
}

char* txtLoadStream::ReadNarrow(char* buf) {
    const char* text;
    int length;
    if (m_putBack || !NextPlainToken(&text, &length)) return ReadNarrowLexed(buf);
    KeepToken(text, length);
    if (!buf || buf == m_token) return m_token;
    std::memcpy(buf, m_token, size_t(length) + 1);
    return buf;
}

const char* txtLoadStream::NextNumberText() {
    const char* text;
    int length;
    if (!m_putBack && NextPlainToken(&text, &length)) {
        m_pendingToken = text;
        m_pendingLength = length;
        return text;
    }
    m_pendingToken = nullptr;
    if (const char* token = ReadNarrowLexed(nullptr)) return token;
    return m_lastNarrowLength == -1 ? nullptr : "";
}

void txtLoadStream::KeepPendingToken() {
    if (!m_pendingToken) return;
    KeepToken(m_pendingToken, m_pendingLength);
    m_pendingToken = nullptr;
}

template <typename Number, typename Store>
long long txtLoadStream::ReadNumberPieces(long long done, long long count, Store& store, bool* plainOnly) {
    using Value = typename Number::Value;
    // Each slot's numbers and notes, kept from one stretch of the window to the next.
    std::vector<SPieceBuffers<Value>> buffers(size_t(OrderedPieceSlots(kWideInputWindowSize / kNumberPieceBytes)));
    std::vector<SNumberPiece> results(buffers.size());
    while (count - done >= kNumbersInPieces) {
        KeepPendingToken();  // its bytes move with the window
        if (!m_window.FillAhead()) break;
        const unsigned char* const begin = m_window.Cursor();
        // A token cut by the end of what is read ahead waits for the next fill.
        const unsigned char* limit = m_window.End();
        while (limit != begin && !IsTokenSpace(limit[-1])) --limit;
        if (limit == begin) break;
        const long long beginOffset = ConsumedBytes();  // the notes' places count from here
        SPlacesTaken taken;
        if (LeftOutPlacesTaken()) {
            taken.slotKeys = m_leftOutSlotKeys;
            taken.slots = m_leftOutSlots;
            taken.slotMask = unsigned(kLeftOutSlots - 1);
        }
        const std::vector<const unsigned char*> starts = SplitIntoPieces(begin, limit);
        const int pieces = int(starts.size()) - 1;
        const unsigned char* consumed = begin;
        bool stopped = false;
        RunOrderedPieces(
            pieces,
            [&](int piece, int slot) {
                SPieceBuffers<Value>& slotBuffers = buffers[size_t(slot)];
                const int needed = int((starts[size_t(piece) + 1] - starts[size_t(piece)]) / 2 + 1);
                if (slotBuffers.room < needed) {
                    slotBuffers.values.reset(new Value[size_t(needed)]);
                    slotBuffers.room = needed;
                }
                results[size_t(slot)] = ParseNumberPiece<Number>(starts[size_t(piece)], starts[size_t(piece) + 1],
                                                                  begin, needed, taken, slotBuffers);
            },
            [&](int piece, int slot) {
                const SNumberPiece& result = results[size_t(slot)];
                if (done + result.count > count) {  // the array ends inside: the sequential read takes it
                    stopped = true;
                    return false;
                }
                const SPieceBuffers<Value>& slotBuffers = buffers[size_t(slot)];
                const Value* values = slotBuffers.values.get();
                for (int i = 0; i < result.count; ++i) store(done + i, values[i]);
                done += result.count;
                // In order, as the sequential read notes them: the first of each word keeps
                // its place, the others are counts.
                if (result.countedNotes > 0)
                    CountLeftOutPastPlaces(di_wholeNumber, beginOffset + result.firstCountedAt,
                                           reinterpret_cast<const char*>(begin + result.firstCountedAt),
                                           result.firstCountedLength, result.countedNotes);
                for (int i = 0; i < result.noteCount; ++i) {
                    const SWholeNumberNote& note = slotBuffers.notes[size_t(i)];
                    NoteLeftOutWord(di_wholeNumber, beginOffset + note.at, reinterpret_cast<const char*>(begin + note.at),
                                    note.length, note.key);
                }
                if (result.lastStart) {
                    m_pendingToken = reinterpret_cast<const char*>(result.lastStart);
                    m_pendingLength = result.lastLength;
                }
                if (result.stoppedAt) {
                    consumed = result.stoppedAt;
                    stopped = true;
                    *plainOnly = false;
                    return false;
                }
                consumed = starts[size_t(piece) + 1];
                return true;
            });
        m_window.ConsumeTo(consumed);
        if (stopped) break;
    }
    return done;
}

template <typename Number, typename Store>
long long txtLoadStream::ReadNumberTokens(long long count, Store store) {
    long long done = 0;
    bool plainOnly = true;  // no token so far that the pieces could not take
    while (done < count) {
        if (!m_putBack && plainOnly && count - done >= kNumbersInPieces && OrderedPieceThreads() > 1)
            done = ReadNumberPieces<Number>(done, count, store, &plainOnly);
        if (done == count) break;
        if (!m_putBack) {
            // Most numbers lie whole in the window in plain form, each ended by white space:
            // they are parsed where they lie, in one pass. Where whole numbers are read, one
            // written with a zero fraction is too, and noted. Anything else (a comment, the
            // window's end, a token the plain form does not cover) goes to the token path.
            const unsigned char* const first = m_window.Cursor();
            long long firstOffset = -1;  // of first, once a note needs it
            const unsigned char* p = first;
            const unsigned char* lastStart = nullptr;
            const unsigned char* lastEnd = nullptr;
            for (; done < count; ++done) {
                while (IsTokenSpace(*p)) ++p;  // the 0 after the window stops it
                typename Number::Value value;
                const char* const text = reinterpret_cast<const char*>(p);
                const char* stop = Number::ParsePlain(text, &value);
                if (!stop || !IsTokenSpace(static_cast<unsigned char>(*stop))) {
                    const char* fractionEnd = nullptr;
                    if constexpr (!Number::kFloating) fractionEnd = stop ? ZeroFractionEnd(text, stop) : nullptr;
                    if (!fractionEnd || !IsTokenSpace(static_cast<unsigned char>(*fractionEnd))) break;
                    if (firstOffset < 0) firstOffset = ConsumedBytes();
                    const size_t length = size_t(fractionEnd - text);
                    NoteLeftOutWord(di_wholeNumber, firstOffset + (p - first), text, length,
                                    LeftOutKey(di_wholeNumber, text, length));
                    stop = fractionEnd;
                }
                store(done, value);
                lastStart = p;
                lastEnd = reinterpret_cast<const unsigned char*>(stop);
                p = lastEnd + 1;
            }
            m_window.ConsumeTo(p);
            if (lastStart) {
                m_pendingToken = reinterpret_cast<const char*>(lastStart);
                m_pendingLength = int(lastEnd - lastStart);
            }
            if (done == count) break;
        }
        const long long start = ConsumedBytes();
        const char* text = NextNumberText();
        if (!text) break;
        const size_t length = text == m_pendingToken ? size_t(m_pendingLength) : std::strlen(text);
        if (!CheckNumberToken(start, text, length, Number::kFloating)) break;
        store(done++, Number::Parse(text));
    }
    KeepPendingToken();
    return done;
}

char* txtLoadStream::ReadNarrowLexed(char* buf) {
    int length;
    bool refused = false;
    if (m_putBack && m_lastNarrowLength != -2) {
        length = m_lastNarrowLength;
    } else {
        SNarrowSource source{m_window};
        bool tooLong = false;
        const long long start = ConsumedBytes();
        length = LexToken(source, m_lastNarrow, kTokenBufferSize, &tooLong);
        if (tooLong) ReportTooLong(start);
        m_lastNarrowLength = tooLong ? -3 : length;
    }
    m_putBack = false;
    if (m_lastNarrowLength == -3) {
        refused = true;
        length = int(std::strlen(m_lastNarrow));
    }
    if (length < 0) {  // the end: the buffers hold the empty string
        m_token[0] = 0;
        if (buf) buf[0] = 0;
        return nullptr;
    }
    std::memcpy(m_token, m_lastNarrow, size_t(length) + 1);
    if (buf && buf != m_token) std::memcpy(buf, m_lastNarrow, size_t(length) + 1);
    if (refused) return nullptr;
    return buf ? buf : m_token;
}

int txtLoadStream::ReadWide() {
    if (m_putBack && m_lastWideLength != -2) {
        m_putBack = false;
        return m_lastWideLength;
    }
    m_putBack = false;
    SWideSource source{m_window};
    bool tooLong = false;
    const long long start = ConsumedBytes();
    int length = LexToken(source, m_lastWide, kTokenBufferSize, &tooLong);
    if (tooLong) {
        ReportTooLongToken(m_fileName.GetText(), "wide token");
        char first[kRefusedWordBytes];
        RefuseForLength(start, FirstLowBytes(m_lastWide, first));
        length = -3;
    }
    m_lastWideLength = length;
    return length;
}

char* txtLoadStream::CutWide(char* out) {
    int i = 0;
    for (; m_lastWide[i]; ++i) out[i] = char(m_lastWide[i] & 0xFF);
    out[i] = 0;
    if (out != m_token) std::memcpy(m_token, out, size_t(i) + 1);
    return out;
}

char* txtLoadStream::GetToken(char* buf) {
    if (!m_wide) return ReadNarrow(buf);
    const int length = ReadWide();
    char* out = buf ? buf : m_token;
    if (length == -1) m_lastWide[0] = 0;
    CutWide(out);
    return length < 0 ? nullptr : out;
}

int txtLoadStream::SkipBOM() {
    unsigned char bom[2];
    return m_window.Read(bom, 2);
}

int txtLoadStream::GetKey(char* buf) {
    MarkReadStart();
    const int key = LookUpWord(ReadNarrow(buf));
    if (key == -1 && m_lastNarrowLength == -1) KeepEndBlock(true);
    return key;
}

int txtLoadStream::GetWKey(nuk::WChar* buf) {
    MarkReadStart();
    const int length = ReadWide();
    if (length == -1) m_lastWide[0] = 0;
    if (buf) std::memcpy(buf, m_lastWide, (std::char_traits<nuk::WChar>::length(m_lastWide) + 1) * sizeof(nuk::WChar));
    CutWide(m_token);
    return length < 0 ? -1 : LookUpWord(m_token);
}

unsigned char txtLoadStream::GetByte(char* buf) {
    const char* token = ReadNumberToken(buf, nullptr, false);
    return token ? static_cast<unsigned char>(ParseTokenInt(token)) : 0;
}

const char* txtLoadStream::ReadNumberToken(char* buf, bool* atEnd, bool floating) {
    const long long start = ConsumedBytes();
    const char* token = ReadNarrow(buf);
    if (token && !CheckNumberToken(start, token, std::strlen(token), floating)) token = nullptr;
    if (atEnd) *atEnd = m_lastNarrowLength == -1;
    return token;
}

void txtLoadStream::StopAtRefusedNumber() {
    KeepPendingToken();  // an array read's refused number, where it lies in the window
    m_window.Close();
    m_putBack = false;
    // A PutBack answers the end too; the refused token stays in the token buffer for messages.
    m_lastNarrowLength = -1;
    m_lastNarrow[0] = 0;
    m_lastWideLength = -1;
    m_lastWide[0] = 0;
}

short txtLoadStream::GetShort(char* buf, bool* atEnd) {
    const char* token = ReadNumberToken(buf, atEnd, false);
    return token ? static_cast<short>(ParseTokenInt(token)) : 0;
}

int txtLoadStream::GetInt(char* buf, bool* atEnd) {
    const char* token = ReadNumberToken(buf, atEnd, false);
    return token ? ParseTokenInt(token) : 0;
}

float txtLoadStream::GetFloat(char* buf, bool* atEnd) {
    const char* token = ReadNumberToken(buf, atEnd, true);
    return token ? ParseTokenFloat(token) : 0.f;
}

char* txtLoadStream::GetString(char* buf) { return ReadNarrow(buf); }

char* txtLoadStream::GetStringW(char* buf) {
    const int length = ReadWide();
    if (length == -1) m_lastWide[0] = 0;
    char* out = CutWide(buf ? buf : m_token);
    return length < 0 ? nullptr : out;
}

nuk::WChar* txtLoadStream::GetWString(nuk::WChar* buf) {
    const int length = ReadWide();
    nuk::WChar* out = buf ? buf : m_wideToken;
    if (length == -1) m_lastWide[0] = 0;
    std::memcpy(out, m_lastWide, (std::char_traits<nuk::WChar>::length(m_lastWide) + 1) * sizeof(nuk::WChar));
    CutWide(m_token);
    return length < 0 ? nullptr : out;
}

float* txtLoadStream::GetMatrix(float* m) {
    static constexpr int kRowByRow[16] = {0, 4, 8, 12, 1, 5, 9, 13, 2, 6, 10, 14, 3, 7, 11, 15};
    for (int index : kRowByRow) m[index] = GetFloat(nullptr, nullptr);
    return m;
}

bool txtLoadStream::GetBool(char* buf) {
    const char* token = ReadNarrow(buf);
    if (!token) return false;
    const char first = token[0];
    if (first == 'T' || first == 't') return true;
    if (first == 'F' || first == 'f') return false;
    return first == '1';
}

float txtLoadStream::ReadHemisphere(char positive, char negative) {
    char number[1024];  // the number token, at most 1023 characters
    const char* token = ReadNarrow(nullptr);
    std::snprintf(number, sizeof number, "%s", token ? token : "");
    const char* hemisphere = ReadNarrow(nullptr);
    const char letter = hemisphere ? hemisphere[0] : 0;
    if (letter == positive) return ParseTokenFloat(number);
    if (letter == negative) return -ParseTokenFloat(number);
    return 0.f;
}

float txtLoadStream::GetLatitude() { return ReadHemisphere('n', 's'); }
float txtLoadStream::GetLongitude() { return ReadHemisphere('e', 'w'); }

int txtLoadStream::GetFloats(float* out, int n) {
    PrefaultForWriting(out, n, sizeof(float));
    return int(ReadNumberTokens<SFloatText>(n, [out](long long i, float value) { out[i] = value; }));
}

int txtLoadStream::GetInts(int* out, int n) {
    PrefaultForWriting(out, n, sizeof(int));
    return int(ReadNumberTokens<SIntText>(n, [out](long long i, int value) { out[i] = value; }));
}

int txtLoadStream::GetShorts(short* out, int n) {
    PrefaultForWriting(out, n, sizeof(short));
    return int(ReadNumberTokens<SIntText>(n, [out](long long i, int value) { out[i] = static_cast<short>(value); }));
}

int txtLoadStream::GetMatrices(float* out, int count) {
    static constexpr int kRowByRow[16] = {0, 4, 8, 12, 1, 5, 9, 13, 2, 6, 10, 14, 3, 7, 11, 15};
    if (count <= 0) return 0;
    PrefaultForWriting(out, 16LL * count, sizeof(float));
    const long long floats = ReadNumberTokens<SFloatText>(16LL * count, [out](long long i, float value) {
        out[i - i % 16 + kRowByRow[i % 16]] = value;
    });
    return int(floats / 16);
}

int txtLoadStream::ReadHexPairs(unsigned char* out, int n, bool skipSpace) {
    if (n <= 0) return 0;
    int first = m_window.Next();
    if (skipSpace)
        while (first >= 0 && IsTokenSpace(first)) first = m_window.Next();
    int done = 0;
    while (first >= 0) {
        const int second = m_window.Next();
        if (second < 0) break;
        out[done++] = HexPair(first, second);
        if (done == n) break;
        first = m_window.Next();
    }
    return done;
}

int txtLoadStream::GetBytes(unsigned char* out, int n) { return ReadHexPairs(out, n, true); }

int txtLoadStream::SkipBytes(int n) {
    // Through a fixed scratch block, whatever n says.
    unsigned char scratch[4096];
    int done = 0;
    while (done < n) {
        const int want = n - done < int(sizeof scratch) ? n - done : int(sizeof scratch);
        const int got = ReadHexPairs(scratch, want, done == 0);
        done += got;
        if (got < want) break;
    }
    return done;
}

int txtLoadStream::SkipInts(int n) {
    return int(ReadNumberTokens<SIntText>(n, [](long long, int) {}));
}

void txtLoadStream::PutBack() {
    TakeBackUnknownWord();
    m_putBack = true;
}

bool txtLoadStream::Eof() { return InputAtEnd(m_window, m_in); }

int txtLoadStream::Remaining() { return InputRemaining(m_window, m_in); }

// =========================================================================================
// binLoadStream
// =========================================================================================

binLoadStream::binLoadStream(nuk::CVirtualFileSystem* vfs, const char* fileName, int fd)
    : m_window(&FillFromInStream, &m_in), m_in(new nuk::CFileInStream(vfs ? vfs : g_vfs, fd, 1024)),
      m_fileName(fileName) {
    m_token[0] = 0;
    m_inputLength = InputRemaining(m_window, m_in);
}

long long binLoadStream::ConsumedBytes() { return m_inputLength - InputRemaining(m_window, m_in); }

void binLoadStream::PutBack() {
    TakeBackUnknownWord();
    m_putBack = true;
}

binLoadStream::~binLoadStream() { delete m_in; }

bool binLoadStream::ReadExactly(void* to, int count) { return m_window.Read(to, count) == count; }

char* binLoadStream::ReadString(char* buf) {
    if (!(m_putBack && m_lastStringLength != -2)) {
        int length = 0;
        bool tooLong = false;
        const long long start = ConsumedBytes();
        int c;
        while ((c = m_window.Next()) > 0) {
            if (length < kTokenBufferSize - 1) m_lastString[length++] = char(c);
            else tooLong = true;
        }
        m_lastString[length] = 0;
        if (tooLong) {
            ReportTooLongToken(m_fileName.GetText(), "string");
            RefuseForLength(start, m_lastString);
        }
        // A string cut short by the end of the input counts as the end.
        m_lastStringLength = (c < 0 || tooLong) ? -1 : length;
    }
    m_putBack = false;
    std::memcpy(m_token, m_lastString, std::strlen(m_lastString) + 1);
    if (buf && buf != m_token) std::memcpy(buf, m_token, std::strlen(m_token) + 1);
    if (m_lastStringLength < 0) return nullptr;
    return buf ? buf : m_token;
}

char* binLoadStream::GetToken(char* buf) { return ReadString(buf); }

int binLoadStream::SkipBOM() {
    unsigned char bom[2];
    return m_window.Read(bom, 2);
}

int binLoadStream::GetKey(char* buf) {
    MarkReadStart();
    if (!m_table.idsMode) {
        const char* token = ReadString(buf);
        if (token == nullptr && Eof()) KeepEndBlock(true);
        return LookUpWord(token);
    }
    if (!(m_putBack && m_lastIdValid)) {
        int16_t id;
        m_lastIdValid = ReadExactly(&id, 2);
        m_lastId = m_lastIdValid ? id : -1;
    }
    m_putBack = false;
    if (!m_lastIdValid) {
        m_token[0] = 0;
        if (Eof()) KeepEndBlock(true);
        return -1;
    }
    FormatTokenInt(m_token, m_lastId);  // the id, for messages
    if (buf && buf != m_token) std::memcpy(buf, m_token, std::strlen(m_token) + 1);
    if (m_table.count == 0) return -1;
    const int entry = m_table.FindId(m_lastId);
    if (entry < 0) {
        NoteUnknownWord();
        return -1;
    }
    m_table.CountUse(entry);
    return m_table.ids[entry];
}

const char* binLoadStream::CurrentWord() {
    if (m_table.idsMode && m_lastIdValid) {
        const int entry = m_table.FindId(m_lastId);
        if (entry >= 0) return m_table.words[entry];
    }
    return m_token;
}

int binLoadStream::GetWKey(nuk::WChar*) {
    if (m_table.idsMode) return GetKey(nullptr);
    NUK_ASSERT_RLS("GetWKey in binLoadStream");
    return -1;
}

unsigned char binLoadStream::GetByte(char*) {
    unsigned char value;
    return ReadExactly(&value, 1) ? value : 0;
}

short binLoadStream::GetShort(char*, bool* atEnd) {
    int16_t value;
    const bool ok = ReadExactly(&value, 2);
    if (atEnd) *atEnd = !ok;
    return ok ? value : 0;
}

int binLoadStream::GetInt(char*, bool* atEnd) {
    int32_t value;
    const bool ok = ReadExactly(&value, 4);
    if (atEnd) *atEnd = !ok;
    return ok ? value : 0;
}

float binLoadStream::GetFloat(char*, bool* atEnd) {
    float value;
    const bool ok = ReadExactly(&value, 4);
    if (atEnd) *atEnd = !ok;
    return ok ? value : 0.f;
}

char* binLoadStream::GetString(char* buf) { return ReadString(buf); }

char* binLoadStream::GetStringW(char*) {
    NUK_ASSERT_RLS("GetStringW in binLoadStream");
    return nullptr;
}

nuk::WChar* binLoadStream::GetWString(nuk::WChar* buf) {
    if (!(m_putBack && m_lastWideLength != -2)) {
        int length = 0;
        bool tooLong = false;
        const long long start = ConsumedBytes();
        int unit;
        while ((unit = m_window.NextUnit()) > 0) {
            if (length < kTokenBufferSize - 1) m_lastWide[length++] = nuk::WChar(unit);
            else tooLong = true;
        }
        m_lastWide[length] = 0;
        if (tooLong) {
            ReportTooLongToken(m_fileName.GetText(), "wide string");
            char first[kRefusedWordBytes];
            RefuseForLength(start, FirstLowBytes(m_lastWide, first));
        }
        m_lastWideLength = (unit < 0 || tooLong) ? -1 : length;
    }
    m_putBack = false;
    nuk::WChar* out = buf ? buf : m_wideBuffer;
    std::memcpy(out, m_lastWide, (std::char_traits<nuk::WChar>::length(m_lastWide) + 1) * sizeof(nuk::WChar));
    return m_lastWideLength < 0 ? nullptr : out;
}

float* binLoadStream::GetMatrix(float* m) {
    const int got = ReadElements(m, 16, int(sizeof(float)));
    for (int i = got; i < 16; ++i) m[i] = 0.f;
    return m;
}

bool binLoadStream::GetBool(char*) {
    unsigned char value;
    return ReadExactly(&value, 1) && value != '0';
}

int binLoadStream::ReadElements(void* out, int count, int size) {
    PrefaultForWriting(out, count, size_t(size));
    unsigned char* to = static_cast<unsigned char*>(out);
    int done = 0;
    while (done < count) {
        const int piece = count - done < kElementsPerPiece ? count - done : kElementsPerPiece;
        const int bytes = m_window.Read(to + static_cast<long>(done) * size, piece * size);
        done += bytes / size;
        if (bytes < piece * size) break;
    }
    return done;
}

int binLoadStream::SkipElements(int count, int size) {
    if (count <= 0) return 0;
    int done = 0;
    while (done < count) {
        const int piece = count - done < kElementsPerPiece ? count - done : kElementsPerPiece;
        if (m_window.Skip(piece * size) < piece * size) return 0;
        done += piece;
    }
    return count;
}

int binLoadStream::GetFloats(float* out, int n) { return n > 0 ? ReadElements(out, n, 4) : 0; }
int binLoadStream::GetInts(int* out, int n) { return n > 0 ? ReadElements(out, n, 4) : 0; }
int binLoadStream::GetShorts(short* out, int n) { return n > 0 ? ReadElements(out, n, 2) : 0; }
int binLoadStream::GetBytes(unsigned char* out, int n) { return n > 0 ? ReadElements(out, n, 1) : 0; }
int binLoadStream::GetMatrices(float* out, int count) {
    if (count <= 0) return 0;
    int done = 0;
    while (done < count) {
        const int piece = count - done < (1 << 20) ? count - done : (1 << 20);
        const int got = ReadElements(out + 16 * static_cast<long>(done), piece * 16, 4);
        done += got / 16;
        if (got < piece * 16) break;
    }
    return done;
}
int binLoadStream::SkipBytes(int n) { return SkipElements(n, 1); }
int binLoadStream::SkipInts(int n) { return SkipElements(n, 4); }

bool binLoadStream::Eof() { return InputAtEnd(m_window, m_in); }

int binLoadStream::Remaining() { return InputRemaining(m_window, m_in); }

// =========================================================================================
// Opening
// =========================================================================================

LoadStream* OpenLoadStream(nuk::CVirtualFileSystem* vfs, const char* name) {
    nuk::CVirtualFileSystem* fs = vfs ? vfs : g_vfs;
    if (!fs || !name) return nullptr;
    const int fd = OpenInputFile(fs, name);
    if (fd < 0) return nullptr;

    unsigned char head[5] = {};
    const bool wide = fs->Read(fd, head, 2) == 2 && head[0] == 0xFF && head[1] == 0xFE;
    fs->Seek(fd, wide ? 2 : 0, 0);
    const int got = fs->Read(fd, head, 5);
    fs->Seek(fd, 0, 0);

    if (wide) {
        txtLoadStream* stream = new txtLoadStream(fs, name, fd);
        if (!stream) {
            fs->Close(fd);
            return nullptr;
        }
        stream->SetWideMode(true);
        stream->SkipBOM();
        if (got >= 5 && head[0] == '#' && head[1] == 0 && head[2] == '!' && head[3] == 0) stream->GetToken(nullptr);
        return stream;
    }
    if (got < 5 || head[0] != '#' || head[1] != '!') {
        LoadStream* stream = new txtLoadStream(fs, name, fd);
        if (!stream) fs->Close(fd);
        return stream;
    }
    LoadStream* stream;
    if (std::memcmp(head, "#!BIN", 5) == 0) stream = new binLoadStream(fs, name, fd);
    else stream = new txtLoadStream(fs, name, fd);
    if (!stream) {
        fs->Close(fd);
        return nullptr;
    }
    stream->GetToken(nullptr);  // the header line, kept as the current token
    return stream;
}

LoadStream* OpenLoadStream(nuk::CVirtualFileSystem* vfs, const nuk::CStr& name) {
    return OpenLoadStream(vfs, name.GetText());
}

LoadStream* CreateLoadStreamFromString(const char* text) { return new txtLoadStream(text); }

LoadStream* CreateLoadStreamFromString(const nuk::CStr& text) { return CreateLoadStreamFromString(text.GetText()); }
