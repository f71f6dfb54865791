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
    for (const T number : numbers) AppendValueBytes(bytes, number);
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
    std::stable_sort(places.begin(), places.end(),
                     [](const SGivenAgainPlace& a, const SGivenAgainPlace& b) { return a.place < b.place; });
    for (const SGivenAgainPlace& p : places)
        for (long long i = 0; i < p.count; ++i) ls->NoteDroppedInput(di_repeatedKeyword, p.word, p.place);
    places.clear();
}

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
    // noted by Settle.
    void Read(LoadStream* ls, std::string_view value) { Add(ls, value, true, false); }
    // A text is a value's bytes only through ValueBytes (with its end).
    void Read(LoadStream* ls, const char* value) = delete;

    // At the end of the block whose last value is kept (before notes that name the block's
    // values): adds the places that held another value than the last to out. Answers nothing
    // of the last value's places, which stay.
    void TakeReplaced(std::vector<SGivenAgainPlace>& out) {
        if (m_kept == EKeptValue::first || m_values.empty()) return;
        for (size_t i = 0; i < m_values.size(); ++i)
            if (i != m_lastValue) out.insert(out.end(), m_values[i].places.begin(), m_values[i].places.end());
        SValue last = std::move(m_values[m_lastValue]);
        m_values.clear();
        m_values.push_back(std::move(last));
        m_lastValue = 0;
    }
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
        const SValue& kept = m_kept == EKeptValue::first ? m_values.front() : m_values[m_lastValue];
        long long first = -1;
        for (const SGivenAgainPlace& p : kept.places)
            if (first < 0 || p.place < first) first = p.place;
        return first;
    }
    // Whether a value of the keyword was read.
    bool Valued() const { return !m_values.empty(); }

private:
    // One value read, with the places (per word) that gave it.
    struct SValue {
        std::string bytes;
        bool comparable;  // given as bytes
        std::vector<SGivenAgainPlace> places;
    };

    void Add(LoadStream* ls, std::string_view bytes, bool comparable, bool same) {
        if (m_kept == EKeptValue::first) {
            if (m_values.empty()) m_values.push_back({std::string(bytes), comparable, {{m_word, m_place, 1}}});
            else if (comparable ? bytes != m_values.front().bytes : !same)
                ls->NoteDroppedInput(di_firstValueKept, m_word, m_place);
            return;
        }
        size_t at = m_values.size();
        if (comparable) {
            for (size_t i = 0; i < m_values.size() && at == m_values.size(); ++i)
                if (m_values[i].comparable && m_values[i].bytes == bytes) at = i;
        } else if (same && !m_values.empty()) {
            at = m_lastValue;
        }
        if (at == m_values.size()) m_values.push_back({std::string(bytes), comparable, {}});
        m_lastValue = at;
        for (SGivenAgainPlace& p : m_values[at].places)
            if (p.word == m_word || std::strcmp(p.word, m_word) == 0) {
                ++p.count;
                return;
            }
        m_values[at].places.push_back({m_word, m_place, 1});
    }

    EKeptValue m_kept;
    long long m_place = -1;
    const char* m_word = "";
    std::vector<SValue> m_values;  // in the order first read; the first alone when it is kept
    size_t m_lastValue = 0;        // the value read last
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
