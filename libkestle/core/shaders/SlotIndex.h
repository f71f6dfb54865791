#pragma once
// CSlotIndex: the slots of a manager's records (shaders, programs) by a hash of the fields
// that finding an equal record compares, so that a search looks at the records of its hash
// alone, not at every record stored. The owner enters a slot once its record is stored and
// takes it out (with the same hash) before the record goes; it checks each candidate itself.

#include <cstddef>
#include <string_view>
#include <unordered_map>
#include <vector>

// Shader and program records this thread looked at to find an equal one (the candidates of
// a slot index) or an empty slot: a count of the work registering them does, for tests.
long long ShaderRecordWork();
void CountShaderRecordWork();

class CSlotIndex {
public:
    void Add(size_t hash, int slot) { m_slots.emplace(hash, slot); }
    // Takes out the entry of slot under hash (nothing when there is none).
    void Remove(size_t hash, int slot);
    void Clear() { m_slots.clear(); }

    // The lowest slot entered under hash for which matches(slot) holds, or -1.
    template <class Matches>
    int FindLowest(size_t hash, Matches matches) const {
        int found = -1;
        const auto [first, last] = m_slots.equal_range(hash);
        for (auto it = first; it != last; ++it) {
            CountShaderRecordWork();
            if ((found == -1 || it->second < found) && matches(it->second)) found = it->second;
        }
        return found;
    }

private:
    std::unordered_multimap<size_t, int> m_slots;
};

// Hashes of record fields, chained from seed (FNV-1a).
size_t HashSlotFields(size_t seed, const std::vector<int>& values);
size_t HashSlotFields(size_t seed, int value);
// Bytes of text compared without regard to ASCII case, as strcasecmp compares them.
size_t HashSlotFieldsNoCase(size_t seed, std::string_view text);
constexpr size_t kSlotHashSeed = 14695981039346656037ull;
// What a shader program is found by: its shaders and its effects.
inline size_t HashProgramFields(const std::vector<int>& shaderIds, const std::vector<int>& effectIds) {
    return HashSlotFields(HashSlotFields(kSlotHashSeed, shaderIds), effectIds);
}
