#pragma once
// CKeywordPlaces: where the keywords of one block stood when last read, for a block reader
// whose later value of a keyword replaces the earlier one. When a keyword comes again, the
// earlier one and its value are left out of what the reader builds: that place is noted on
// the stream as input left out on purpose (di_repeatedKeyword), under the earlier keyword's
// word. Keywords that set the same value (U_WRAP and U_CLAMP) share a slot.

#include <array>

#include "libkestle/core/streams/Loader.h"

template <int N>
class CKeywordPlaces {
public:
    CKeywordPlaces() {
        m_places.fill(-1);
        m_words.fill(nullptr);
    }

    // Right after GetKey read the keyword word of slot (0 <= slot < N): notes the slot's
    // earlier keyword, when there was one, as given again, and keeps this one's place.
    void Given(LoadStream* ls, int slot, const char* word) {
        if (m_places[slot] >= 0) ls->NoteDroppedInput(di_repeatedKeyword, m_words[slot], m_places[slot]);
        m_places[slot] = ls->LastReadStart();
        m_words[slot] = word;
    }

    // Where the slot's keyword stood when last read (see LoadStream::LastReadStart), or -1.
    long long Place(int slot) const { return m_places[slot]; }

private:
    std::array<long long, N> m_places;
    std::array<const char*, N> m_words;  // static keyword-table words
};
