#pragma once
// CHWBuffersManager: whole sound files decoded into OpenAL buffers, shared by every play of
// them. Entries are named by ids from 1 (0 means none). The list is kept in recency order: an
// entry moves to the front when a play takes a reference, a new one goes to the back. A new
// file that would pass the budget (10000 KiB) evicts unreferenced entries from the back.

#include "NUK/Str.h"
#include "NUK/Vector.h"

struct SHWBuffer {
    int id = 0;
    unsigned alBuffer = 0;
    nuk::CStr fileName;
    int size = 0;        // bytes of decoded data
    int references = 0;  // plays using the buffer now
    // Unloaded while still referenced: no longer found by name or id; its OpenAL buffer goes
    // with the last reference, so no playing source loses its data.
    bool detached = false;
};

class CHWBuffersManager {
public:
    static constexpr int kDefaultBudgetKiB = 10000;

    CHWBuffersManager() = default;
    // Deletes the OpenAL buffers still held; the sources that played them are stopped first.
    ~CHWBuffersManager();
    CHWBuffersManager(const CHWBuffersManager&) = delete;
    CHWBuffersManager& operator=(const CHWBuffersManager&) = delete;

    // The id of the entry of fileName, loading it when there is none; 0 on failure.
    int Load(const nuk::CStr& fileName);
    // True when an entry has id; id 0 answers true.
    bool Contains(int id) const;
    // The entry's OpenAL buffer; 0 for id 0.
    unsigned GetALBuffer(int id);
    // One reference more; the entry moves to the front.
    void AddRef(int id);
    // One reference less; the entry stays where it is.
    void Release(int id);
    // Removes the entry whatever its references. A referenced entry's OpenAL buffer is
    // deleted once its last reference is released.
    void Unload(int id);

    unsigned GetBytesHeld() const { return m_bytesHeld; }
    int GetEntryCount() const;
    // The id at position i of the recency order (front first), 0 past the end.
    int GetIdAt(unsigned i) const;
    // For tests: sets the budget in KiB.
    void SetBudget(int kiB) { m_budgetKiB = kiB; }

private:
    // Position of the live entry of id, or -1.
    int FindPosition(int id) const;
    // Position of the entry of id, detached ones included, or -1.
    int FindAnyPosition(int id) const;
    // Position of a live entry, or -1 after the report "%i: invalid hardware buffer id\n"
    // (also when its name is no longer an OpenAL buffer).
    int CheckedPosition(int id);
    // Evicts unreferenced entries from the back until n bytes were freed.
    void FreeBytes(unsigned n);
    // Deletes the entry at position (its OpenAL buffer first); false when OpenAL refuses.
    bool RemoveAt(unsigned position);

    unsigned m_bytesHeld = 0;
    int m_budgetKiB = kDefaultBudgetKiB;
    int m_nextId = 1;
    nuk::CVector<SHWBuffer*> m_entries;
};
