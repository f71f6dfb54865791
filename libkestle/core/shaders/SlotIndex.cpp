/*
 * Removes entries from the slot index and computes the chained hashes it is keyed by, one byte at
 * a time. Each hash function takes the previous result as its seed, so the order of the calls is
 * part of the key. A per-thread counter records the work of searches.
 */
#include "libkestle/core/shaders/SlotIndex.h"

namespace {

// Records looked at by this thread (see ShaderRecordWork).
thread_local long long t_recordsLooked = 0;

constexpr size_t kFnvPrime = 1099511628211ull;

size_t MixByte(size_t hash, unsigned char byte) { return (hash ^ byte) * kFnvPrime; }

}  // namespace

long long ShaderRecordWork() { return t_recordsLooked; }

void CountShaderRecordWork() { ++t_recordsLooked; }

void CSlotIndex::Remove(size_t hash, int slot) {
    // Several slots can share a hash, so only the entry with this slot goes.
    const auto [first, last] = m_slots.equal_range(hash);
    for (auto it = first; it != last; ++it) {
        if (it->second != slot) continue;
        m_slots.erase(it);
        return;
    }
}

size_t HashSlotFields(size_t seed, int value) {
    const unsigned bits = unsigned(value);
    // Lowest byte first: 258 mixes 2, 1, 0, 0.
    for (int shift = 0; shift < 32; shift += 8) seed = MixByte(seed, static_cast<unsigned char>(bits >> shift));
    return seed;
}

size_t HashSlotFields(size_t seed, const std::vector<int>& values) {
    // The count keeps {1},{2,3} apart from {1,2},{3} when lists are chained.
    seed = HashSlotFields(seed, int(values.size()));
    for (int value : values) seed = HashSlotFields(seed, value);
    return seed;
}

size_t HashSlotFieldsNoCase(size_t seed, std::string_view text) {
    for (char c : text) seed = MixByte(seed, static_cast<unsigned char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c));
    // The closing 0 separates chained texts: "ab","c" differs from "a","bc".
    return MixByte(seed, 0);
}
