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
// The values the trackers of the calling thread hashed and filed in an index so far: none
// while no keyword of a block comes with a second value; tests count it.
long long GivenKeywordValuesFiled();
// The hash the trackers file a value's bytes by (seeded once a run), for a reader that keeps
// no copy of a long value it must tell from a later one.
uint64_t GivenValueHash(std::string_view bytes);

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
    // Most keywords are given once a block: one value is kept as its bytes alone, compared
    // directly, and hashed and filed only once a second, other value comes.
    void Read(LoadStream* ls, std::string_view value) { Add(ls, value); }
    // A text is a value's bytes only through ValueBytes (with its end).
    void Read(LoadStream* ls, const char* value) = delete;

    // At the end of the block whose last value is kept (before notes that name the block's
    // values): adds the places that held another value than the last to out. Answers nothing
    // of the last value's places, which stay.
    void TakeReplaced(std::vector<SGivenAgainPlace>& out) {
        if (!m_values.empty()) TakeReplacedValues(out);  // else one value at most: none replaced
    }
    // TakeReplaced, noted on ls.
    void Settle(LoadStream* ls) {
        if (m_values.empty()) return;
        std::vector<SGivenAgainPlace> replaced;
        TakeReplacedValues(replaced);
        NoteGivenAgainPlaces(ls, replaced);
    }

    // Where the keyword stood when last given, or -1.
    long long Place() const { return m_place; }
    // Where the value kept (the last read, or the first when it is kept) was first given, or -1.
    long long KeptPlace() const {
        if (!m_valued) return -1;
        return FirstPlace(Value(m_kept == EKeptValue::first ? 0 : m_lastValue));
    }
    // Whether a value of the keyword was read.
    bool Valued() const { return m_valued; }

private:
    // One value read: its bytes (in m_bytes, or m_inline) and the places (per word) that gave
    // it, the first word's here, those of later words of the slot (U_CLAMP after U_WRAP) in
    // m_more. Kept small: a keyword given again with a new value each time keeps one per place.
    struct SValue {
        uint64_t hash;     // of its bytes, once filed in the index
        size_t at, size;   // its bytes in m_bytes, or kInlineAt: in m_inline
        int64_t more;      // its first place in m_more, or -1
        SGivenAgainPlace first;
    };
    // A place of a value under a later word, and the next of the value's in m_more or -1.
    struct SMorePlace {
        SGivenAgainPlace place;
        int64_t next;
    };
    // The bytes of a value alone up to this size (a pivot's matrix) are kept in the tracker.
    static constexpr size_t kInlineBytes = 64;
    static constexpr size_t kInlineAt = ~size_t(0);

    void Add(LoadStream* ls, std::string_view bytes);
    // TakeReplaced once two values or more were read.
    void TakeReplacedValues(std::vector<SGivenAgainPlace>& out);
    // The value alone of these bytes, given at the place of the word Given last.
    void SetOne(std::string_view bytes);
    // A second value comes: the value alone is hashed and filed as the first of m_values.
    void FileOne();
    // A new value of these bytes, given at the place of the word Given last.
    void AddValue(std::string_view bytes, uint64_t hash);
    std::string_view Bytes(const SValue& value) const {
        if (value.at == kInlineAt) return m_inline.View();
        return std::string_view(m_bytes).substr(value.at, value.size);
    }
    // The value of this index: m_one while it is alone.
    const SValue& Value(size_t value) const { return m_values.empty() ? m_one : m_values[value]; }
    // The index of the value of these bytes and hash, or m_values.size(); *slot is
    // where it stands in m_index, or the free slot where it would.
    size_t Find(std::string_view bytes, uint64_t hash, size_t* slot) const;
    // Files m_values[value] under its hash, growing the index when it fills.
    void Index(size_t value, size_t slot);
    // Counts a place of the word Given last in the value.
    void Count(SValue& value);
    long long FirstPlace(const SValue& value) const;

    EKeptValue m_kept;
    bool m_valued = false;
    long long m_place = -1;
    const char* m_word = "";
    // The value read while no other one was (m_values empty); its bytes in m_inline when they fit.
    SValue m_one{};
    // Bytes of a value alone, copied as far as they are set: the rest is left as it is.
    struct SInlineBytes {
        unsigned char bytes[kInlineBytes];
        size_t size = 0;
        SInlineBytes() = default;
        SInlineBytes(const SInlineBytes& other) : size(other.size) { std::memcpy(bytes, other.bytes, size); }
        SInlineBytes& operator=(const SInlineBytes& other) {
            if (this != &other) Set(other.View());
            return *this;
        }
        void Set(std::string_view value) {
            size = value.size();
            if (size != 0) std::memcpy(bytes, value.data(), size);
        }
        std::string_view View() const { return std::string_view(reinterpret_cast<const char*>(bytes), size); }
    };
    SInlineBytes m_inline;
    // Every value, in the order first read, once two came in a block whose last value is kept.
    std::vector<SValue> m_values;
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
        std::vector<SGivenAgainPlace> replaced;  // allocated only when a keyword held two values
        for (CGivenKeyword& keyword : m_keywords) keyword.TakeReplaced(replaced);
        if (!replaced.empty()) NoteGivenAgainPlaces(ls, replaced);
    }

    // Where the slot's keyword stood when last given (see LoadStream::LastReadStart), or -1.
    long long Place(int slot) const { return m_keywords[size_t(slot)].Place(); }

private:
    std::array<CGivenKeyword, N> m_keywords;
};
