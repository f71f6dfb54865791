#pragma once
// What a keyword given again leaves out, decided in one place for every block reader. A
// keyword given again with the value it held loses nothing and is noted nowhere. With another
// value one of the two goes, noted on the stream as input left out on purpose:
// - in a block whose last value is kept, every place that held another value than the last
//   (di_repeatedKeyword, under its word), noted at the block's end (Settle);
// - in a block whose first value is kept, each later place of another value
//   (di_firstValueKept), noted as it is read.
// A reader tells a keyword's place right after GetKey read it (Given), and its value once read
// (Read): as the bytes of the value (ValueBytes), all that a written model would differ by.
//
// CGivenKeyword follows one keyword; CKeywordPlaces, the keywords of one block by slot.
// Keywords that set the same value (U_WRAP and U_CLAMP) share a slot: they compare the value
// they set.

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "libkestle/core/streams/Loader.h"

// Which value of a keyword given again with another value a block keeps.
enum class EKeptValue { last, first };

// ---- The bytes of a value as read -------------------------------------------------------------

// Numbers compare bit for bit: a value the text form writes otherwise (-0, another NaN) is another.
template <class T>
    requires std::is_arithmetic_v<T>
void AppendValueBytes(std::string& bytes, T number) {
    char raw[sizeof number];
    std::memcpy(raw, &number, sizeof number);
    bytes.append(raw, sizeof number);
}
template <class T>
    requires std::is_arithmetic_v<T>
void AppendValueBytes(std::string& bytes, std::span<const T> numbers) {
    // In one append: an image's pixels are a span of a few megabytes.
    bytes.append(reinterpret_cast<const char*>(numbers.data()), numbers.size_bytes());
}
// A text with its end, so that two texts in a row compare apart.
inline void AppendValueBytes(std::string& bytes, std::string_view text) {
    bytes.append(text);
    bytes.push_back('\0');
}
inline void AppendValueBytes(std::string& bytes, const char* text) {
    AppendValueBytes(bytes, std::string_view(text != nullptr ? text : ""));
}

// The bytes of a value made of parts (numbers, spans of numbers, texts), in order.
template <class... Parts>
std::string ValueBytes(const Parts&... parts) {
    std::string bytes;
    (AppendValueBytes(bytes, parts), ...);
    return bytes;
}

// ---- One keyword --------------------------------------------------------------------------------

// A place left out: its word, its first place and how many places of that word.
struct SGivenAgainPlace {
    const char* word;  // static keyword-table word
    long long place;
    long long count;
};

// Notes places (sorted by place here) as given again with the last value kept.
inline void NoteGivenAgainPlaces(LoadStream* ls, std::vector<SGivenAgainPlace>& places) {
    const auto before = [](const SGivenAgainPlace& a, const SGivenAgainPlace& b) { return a.place < b.place; };
    // One keyword's places mostly come in the order they stand.
    if (!std::is_sorted(places.begin(), places.end(), before)) std::stable_sort(places.begin(), places.end(), before);
    for (const SGivenAgainPlace& p : places)
        for (long long i = 0; i < p.count; ++i) ls->NoteDroppedInput(di_repeatedKeyword, p.word, p.place);
    places.clear();
}

// The work the trackers of the calling thread did so far finding values among the earlier
// ones: slots of their indexes looked at and values compared byte for byte. Each value read
// costs a few of them however many values came before; tests count it.
long long GivenKeywordWork();

class CGivenKeyword {
public:
    explicit CGivenKeyword(EKeptValue kept = EKeptValue::last) : m_kept(kept) {}

    // Right after GetKey read the keyword word (a static word): its place is ls's
    // LastReadStart, or place. Place answers it from now on.
    void Given(LoadStream* ls, const char* word) { Given(ls->LastReadStart(), word); }
    void Given(long long place, const char* word) {
        m_place = place;
        m_word = word;
    }

    // Once the value of the keyword Given last is read, as its bytes. When the first value is
    // kept, another one is noted here; when the last is kept, the places of other values are
    // noted by Settle. A value read is found among the earlier ones by a hash of its bytes, so
    // that a keyword given again costs the same at its thousandth place as at its second.
    void Read(LoadStream* ls, std::string_view value) { Add(ls, value); }
    // A text is a value's bytes only through ValueBytes (with its end).
    void Read(LoadStream* ls, const char* value) = delete;

    // At the end of the block whose last value is kept (before notes that name the block's
    // values): adds the places that held another value than the last to out. Answers nothing
    // of the last value's places, which stay.
    void TakeReplaced(std::vector<SGivenAgainPlace>& out);
    // TakeReplaced, noted on ls.
    void Settle(LoadStream* ls) {
        std::vector<SGivenAgainPlace> replaced;
        TakeReplaced(replaced);
        NoteGivenAgainPlaces(ls, replaced);
    }

    // Where the keyword stood when last given, or -1.
    long long Place() const { return m_place; }
    // Where the value kept (the last read, or the first when it is kept) was first given, or -1.
    long long KeptPlace() const {
        if (m_values.empty()) return -1;
        return FirstPlace(m_kept == EKeptValue::first ? 0 : m_lastValue);
    }
    // Whether a value of the keyword was read.
    bool Valued() const { return !m_values.empty(); }

private:
    // One value read: its bytes (in m_bytes) and the places (per word) that gave it, the
    // first word's here, those of later words of the slot (U_CLAMP after U_WRAP) in m_more.
    // Kept small: a keyword given again with a new value each time keeps one per place.
    struct SValue {
        uint64_t hash;     // of its bytes
        size_t at, size;   // its bytes in m_bytes
        int64_t more;      // its first place in m_more, or -1
        SGivenAgainPlace first;
    };
    // A place of a value under a later word, and the next of the value's in m_more or -1.
    struct SMorePlace {
        SGivenAgainPlace place;
        int64_t next;
    };

    void Add(LoadStream* ls, std::string_view bytes);
    // A new value of these bytes, given at the place of the word Given last.
    void AddValue(std::string_view bytes, uint64_t hash);
    std::string_view Bytes(const SValue& value) const { return std::string_view(m_bytes).substr(value.at, value.size); }
    // The index of the value of these bytes and hash, or m_values.size(); *slot is
    // where it stands in m_index, or the free slot where it would.
    size_t Find(std::string_view bytes, uint64_t hash, size_t* slot) const;
    // Files m_values[value] under its hash, growing the index when it fills.
    void Index(size_t value, size_t slot);
    // Counts a place of the word Given last in m_values[value].
    void Count(size_t value);
    long long FirstPlace(size_t value) const;

    EKeptValue m_kept;
    long long m_place = -1;
    const char* m_word = "";
    std::vector<SValue> m_values;  // in the order first read; the first alone when it is kept
    size_t m_lastValue = 0;        // the value read last
    std::string m_bytes;           // of every value, one after another
    std::vector<SMorePlace> m_more;
    // The values of m_values by hash: open addressing over a power of two of
    // slots, at most half of them taken. A slot holds the value's index + 1 in its low bits
    // (0: free) and the high bits of the value's hash above them.
    std::vector<uint64_t> m_index;
    int m_indexBits = 0;  // m_index holds 2^m_indexBits slots, or none
    size_t m_indexed = 0;
};

// ---- The keywords of one block ------------------------------------------------------------------

template <int N>
class CKeywordPlaces {
public:
    CKeywordPlaces() = default;

    // Right after GetKey read the keyword word of slot (0 <= slot < N).
    void Given(LoadStream* ls, int slot, const char* word) { m_keywords[size_t(slot)].Given(ls, word); }
    // Once its value is read (see CGivenKeyword::Read).
    void Read(LoadStream* ls, int slot, std::string_view value) { m_keywords[size_t(slot)].Read(ls, value); }
    // At the block's end: notes the places of every slot that held another value than the
    // slot's last, in the order they stand.
    void Settle(LoadStream* ls) {
        std::vector<SGivenAgainPlace> replaced;
        for (CGivenKeyword& keyword : m_keywords) keyword.TakeReplaced(replaced);
        NoteGivenAgainPlaces(ls, replaced);
    }

    // Where the slot's keyword stood when last given (see LoadStream::LastReadStart), or -1.
    long long Place(int slot) const { return m_keywords[size_t(slot)].Place(); }

private:
    std::array<CGivenKeyword, N> m_keywords;
};
