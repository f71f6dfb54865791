#include "libkestle/core/streams/KeywordPlaces.h"

#include <chrono>

namespace {

// Work done by this thread's trackers (see GivenKeywordWork).
thread_local long long t_work = 0;
// Values filed in an index by this thread's trackers (see GivenKeywordValuesFiled).
thread_local long long t_filed = 0;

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

constexpr int kFirstIndexBits = 4;
// A slot of the index: the value's index + 1 in the low bits, the hash's high bits above
// (its tag). A value's slot is searched from the hash's highest bits: up to 2^24 slots, the
// tag tells where a value goes when the index grows, without a look at the value.
constexpr int kSlotValueBits = 40;
constexpr uint64_t kSlotValueMask = (uint64_t(1) << kSlotValueBits) - 1;
uint64_t SlotTag(uint64_t hash) { return hash & ~kSlotValueMask; }
size_t FirstSlot(uint64_t hash, int bits) { return size_t(hash >> (64 - bits)); }

}  // namespace

long long GivenKeywordWork() { return t_work; }
long long GivenKeywordValuesFiled() { return t_filed; }
uint64_t GivenValueHash(std::string_view bytes) { return HashBytes(bytes); }

long long CGivenKeyword::FirstPlace(const SValue& v) const {
    long long place = v.first.place;
    for (int64_t more = v.more; more >= 0; more = m_more[size_t(more)].next)
        if (place < 0 || m_more[size_t(more)].place.place < place) place = m_more[size_t(more)].place.place;
    return place;
}

void CGivenKeyword::Add(LoadStream* ls, std::string_view bytes) {
    if (!m_valued) {
        SetOne(bytes);
        return;
    }
    if (m_values.empty()) {
        // One value so far: compared as it is, nothing hashed.
        const bool same = bytes == Bytes(m_one);
        if (m_kept == EKeptValue::first) {
            if (!same) ls->NoteDroppedInput(di_firstValueKept, m_word, m_place);
            return;
        }
        ++t_work;
        if (same) {
            Count(m_one);
            return;
        }
        FileOne();
    }
    const uint64_t hash = HashBytes(bytes);
    size_t slot = 0;
    const size_t at = Find(bytes, hash, &slot);
    m_lastValue = at;
    if (at < m_values.size()) {
        Count(m_values[at]);
        return;
    }
    AddValue(bytes, hash);
    Index(at, slot);
}

void CGivenKeyword::SetOne(std::string_view bytes) {
    m_valued = true;
    m_one = {0, kInlineAt, bytes.size(), -1, {m_word, m_place, 1}};
    if (bytes.size() <= kInlineBytes) {
        m_inline.Set(bytes);
    } else {
        m_bytes.assign(bytes);
        m_one.at = 0;
    }
    m_lastValue = 0;
}

void CGivenKeyword::FileOne() {
    SValue one = m_one;
    const std::string_view bytes = Bytes(one);
    one.hash = HashBytes(bytes);
    if (one.at == kInlineAt) {
        m_bytes.assign(bytes);
        one.at = 0;
    }
    m_values.push_back(one);
    Index(0, 0);
}

void CGivenKeyword::AddValue(std::string_view bytes, uint64_t hash) {
    m_values.push_back({hash, m_bytes.size(), bytes.size(), -1, {m_word, m_place, 1}});
    m_bytes.append(bytes);
}

size_t CGivenKeyword::Find(std::string_view bytes, uint64_t hash, size_t* slot) const {
    if (m_index.empty()) {
        *slot = 0;
        return m_values.size();
    }
    const size_t mask = m_index.size() - 1;
    size_t at = FirstSlot(hash, m_indexBits);
    for (;; at = (at + 1) & mask) {
        ++t_work;
        const uint64_t s = m_index[at];
        if (s == 0) break;
        if (SlotTag(s) != SlotTag(hash)) continue;
        const SValue& value = m_values[size_t(s & kSlotValueMask) - 1];
        ++t_work;
        if (value.hash == hash && Bytes(value) == bytes) {
            *slot = at;
            return size_t(s & kSlotValueMask) - 1;
        }
    }
    *slot = at;
    return m_values.size();
}

void CGivenKeyword::Index(size_t value, size_t slot) {
    const uint64_t hash = m_values[value].hash;
    if (2 * (m_indexed + 1) > m_index.size()) {
        // Twice the slots, every value filed anew: a cost spread over the values filed before.
        const int bits = m_index.empty() ? kFirstIndexBits : m_indexBits + 1;
        std::vector<uint64_t> old(size_t(1) << bits, 0);
        old.swap(m_index);
        m_indexBits = bits;
        const size_t mask = m_index.size() - 1;
        const bool tagsTell = bits <= 64 - kSlotValueBits;
        for (const uint64_t s : old) {
            if (s == 0) continue;
            size_t at = FirstSlot(tagsTell ? s : m_values[size_t(s & kSlotValueMask) - 1].hash, bits);
            while (m_index[at] != 0) at = (at + 1) & mask;
            m_index[at] = s;
        }
        slot = FirstSlot(hash, bits);
        while (m_index[slot] != 0) slot = (slot + 1) & mask;
    }
    m_index[slot] = SlotTag(hash) | (uint64_t(value) + 1);
    ++m_indexed;
    ++t_filed;
}

void CGivenKeyword::Count(SValue& v) {
    const auto sameWord = [&](const SGivenAgainPlace& p) {
        return p.word == m_word || std::strcmp(p.word, m_word) == 0;
    };
    if (sameWord(v.first)) {
        ++v.first.count;
        return;
    }
    int64_t* link = &v.more;
    for (; *link >= 0; link = &m_more[size_t(*link)].next) {
        SGivenAgainPlace& p = m_more[size_t(*link)].place;
        if (sameWord(p)) {
            ++p.count;
            return;
        }
    }
    // A slot has a few words: m_more holds a few places a value at most.
    *link = int64_t(m_more.size());
    m_more.push_back({{m_word, m_place, 1}, -1});
}

void CGivenKeyword::TakeReplacedValues(std::vector<SGivenAgainPlace>& out) {
    out.reserve(out.size() + m_values.size() + m_more.size());
    for (size_t i = 0; i < m_values.size(); ++i) {
        if (i == m_lastValue) continue;
        out.push_back(m_values[i].first);
        for (int64_t more = m_values[i].more; more >= 0; more = m_more[size_t(more)].next)
            out.push_back(m_more[size_t(more)].place);
    }
    // The last value alone stays, its bytes and places at the start, as a value read alone:
    // kept at their size, the value's tables would be cleared whole at each end of a block
    // read again and again.
    SValue last = m_values[m_lastValue];
    const std::string_view lastBytes = Bytes(last);
    std::string bytes;
    if (lastBytes.size() <= kInlineBytes) {
        m_inline.Set(lastBytes);
        last.at = kInlineAt;
    } else {
        bytes.assign(lastBytes);
        last.at = 0;
    }
    std::vector<SMorePlace> more;
    int64_t previous = -1;
    for (int64_t at = last.more; at >= 0; at = m_more[size_t(at)].next) {
        const int64_t index = int64_t(more.size());
        more.push_back({m_more[size_t(at)].place, -1});
        (previous < 0 ? last.more : more[size_t(previous)].next) = index;
        previous = index;
    }
    m_one = last;
    std::vector<SValue>().swap(m_values);
    m_bytes.swap(bytes);
    m_more.swap(more);
    m_lastValue = 0;
    std::vector<uint64_t>().swap(m_index);
    m_indexBits = 0;
    m_indexed = 0;
}
