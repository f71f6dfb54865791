#include "libkestle/core/streams/KeywordPlaces.h"

#include <chrono>

namespace {

// Work done by this thread's trackers (see GivenKeywordWork).
thread_local long long t_work = 0;

uint64_t MixBits(uint64_t x) {
    x ^= x >> 31;
    x *= 0xBF58476D1CE4E5B9u;
    x ^= x >> 29;
    x *= 0x94D049BB133111EBu;
    return x ^ (x >> 32);
}

// Where the hashes of values start, drawn once a run: a file cannot be written so that its
// values all fall on one slot, whatever it holds.
uint64_t HashSeed() {
    static const uint64_t seed = [] {
        static const char here = 0;
        const auto now = uint64_t(std::chrono::steady_clock::now().time_since_epoch().count());
        return MixBits(now ^ MixBits(uint64_t(reinterpret_cast<uintptr_t>(&here))));
    }();
    return seed;
}

// The hash of a value's bytes: each eight bytes (the last ones padded) mixed into the seed and
// the length. It reads every byte once.
uint64_t HashBytes(std::string_view bytes) {
    uint64_t hash = HashSeed() ^ MixBits(bytes.size() + 0x9E3779B97F4A7C15u);
    const char* p = bytes.data();
    size_t left = bytes.size();
    for (; left >= 8; left -= 8, p += 8) {
        uint64_t word;
        std::memcpy(&word, p, 8);
        hash = MixBits(hash ^ word);
    }
    if (left > 0) {
        uint64_t word = 0;
        std::memcpy(&word, p, left);
        hash = MixBits(hash ^ word);
    }
    return hash;
}

constexpr size_t kFirstIndexSlots = 16;

}  // namespace

long long GivenKeywordWork() { return t_work; }

long long CGivenKeyword::SValue::FirstPlace() const {
    long long place = first.place;
    for (const SGivenAgainPlace& p : more)
        if (place < 0 || p.place < place) place = p.place;
    return place;
}

void CGivenKeyword::Add(LoadStream* ls, std::string_view bytes, std::string* owned, bool comparable, bool same) {
    const auto take = [&] { return owned != nullptr ? std::move(*owned) : std::string(bytes); };
    if (m_kept == EKeptValue::first) {
        if (m_values.empty()) m_values.push_back({take(), comparable, 0, {m_word, m_place, 1}, {}});
        else if (comparable ? bytes != m_values.front().bytes : !same)
            ls->NoteDroppedInput(di_firstValueKept, m_word, m_place);
        return;
    }
    size_t at = m_values.size();
    uint64_t hash = 0;
    size_t slot = 0;
    if (comparable) {
        hash = HashBytes(bytes);
        at = Find(bytes, hash, &slot);
    } else if (same && !m_values.empty()) {
        at = m_lastValue;
    }
    m_lastValue = at;
    if (at < m_values.size()) {
        Count(at);
        return;
    }
    m_values.push_back({take(), comparable, hash, {m_word, m_place, 1}, {}});
    if (comparable) Index(at, slot);
}

size_t CGivenKeyword::Find(std::string_view bytes, uint64_t hash, size_t* slot) const {
    if (m_index.empty()) {
        *slot = 0;
        return m_values.size();
    }
    const size_t mask = m_index.size() - 1;
    size_t at = size_t(hash) & mask;
    for (;; at = (at + 1) & mask) {
        ++t_work;
        const SSlot& s = m_index[at];
        if (s.value == 0) break;
        if (s.hash != hash) continue;
        ++t_work;
        if (m_values[s.value - 1].bytes == bytes) {
            *slot = at;
            return s.value - 1;
        }
    }
    *slot = at;
    return m_values.size();
}

void CGivenKeyword::Index(size_t value, size_t slot) {
    const uint64_t hash = m_values[value].hash;
    if (2 * (m_indexed + 1) > m_index.size()) {
        // Twice the slots, every value filed anew: a cost spread over the values filed before.
        std::vector<SSlot> old(std::max(kFirstIndexSlots, 2 * m_index.size()), SSlot{0, 0});
        old.swap(m_index);
        const size_t mask = m_index.size() - 1;
        for (const SSlot& s : old) {
            if (s.value == 0) continue;
            size_t at = size_t(s.hash) & mask;
            while (m_index[at].value != 0) at = (at + 1) & mask;
            m_index[at] = s;
        }
        slot = size_t(hash) & mask;
        while (m_index[slot].value != 0) slot = (slot + 1) & mask;
    }
    m_index[slot] = {hash, value + 1};
    ++m_indexed;
}

void CGivenKeyword::Count(size_t value) {
    SValue& v = m_values[value];
    const auto sameWord = [&](const SGivenAgainPlace& p) { return p.word == m_word || std::strcmp(p.word, m_word) == 0; };
    if (sameWord(v.first)) {
        ++v.first.count;
        return;
    }
    for (SGivenAgainPlace& p : v.more)
        if (sameWord(p)) {
            ++p.count;
            return;
        }
    v.more.push_back({m_word, m_place, 1});
}

void CGivenKeyword::TakeReplaced(std::vector<SGivenAgainPlace>& out) {
    if (m_kept == EKeptValue::first || m_values.empty()) return;
    for (size_t i = 0; i < m_values.size(); ++i) {
        if (i == m_lastValue) continue;
        out.push_back(m_values[i].first);
        out.insert(out.end(), m_values[i].more.begin(), m_values[i].more.end());
    }
    SValue last = std::move(m_values[m_lastValue]);
    m_values.clear();
    m_values.push_back(std::move(last));
    m_lastValue = 0;
    // The index starts anew with the one value: kept at its size, a block read again and
    // again would clear all of it each time.
    std::vector<SSlot>().swap(m_index);
    m_indexed = 0;
    if (m_values.front().comparable) Index(0, 0);
}
