#pragma once
// CHWSourcesManager: the pool of OpenAL sources that the sound engine lends out by small ids.
// Sources are generated lazily and kept for the pool's life, at most 64 of them (ids 1 to 64;
// entry 0 is a placeholder that owns no source and is never lent). When every source is lent,
// a request of higher priority takes one back from a lower-priority holder; the pool does not
// tell that holder, its caller does. Every OpenAL call on a source goes through here and has
// its errors reported.

#include "NUK/Vector.h"

struct SHWSource {
    int id = 0;
    unsigned alSource = 0;
    bool inUse = false;
    bool real = true;    // false only for the placeholder entry 0
    int queued = 0;      // buffers queued here and not yet unqueued
    int priority = 2;    // the current holder's priority
};

class CHWSourcesManager {
public:
    static constexpr int kMaxSources = 64;

    CHWSourcesManager() = default;
    // Stops and detaches every source and deletes it.
    ~CHWSourcesManager();
    CHWSourcesManager(const CHWSourcesManager&) = delete;
    CHWSourcesManager& operator=(const CHWSourcesManager&) = delete;

    // Adds entry 0, which owns no OpenAL source.
    void AddPlaceholder();

    // Lends a source at priority: a free entry, else a new source while fewer than 64 are in
    // use, else one taken back from the first entry of lower priority. The id, or -1.
    int Allocate(int priority);
    // Stops the source, detaches its buffers and takes it back.
    void Free(int id);
    // Stops the source and detaches its buffers; without keep it is taken back too.
    bool Stop(int id, bool keep);
    bool Play(int id);
    // In use and its state is not stopped (initial, playing and paused count as playing).
    bool IsPlaying(int id);
    bool SetBuffer(int id, unsigned buffer);
    bool QueueBuffer(int id, unsigned buffer);
    bool UnqueueBuffer(int id);
    // Buffers processed while it plays; 0 otherwise.
    int GetProcessedBuffers(int id);
    unsigned GetALSource(int id);

    bool SetGain(int id, float gain);
    bool SetReferenceDistance(int id, float distance);
    bool SetMaxDistance(int id, float distance);
    bool SetPitch(int id, float pitch);
    bool SetPosition(int id, float x, float y, float z);
    bool SetDirection(int id, float x, float y, float z);
    bool SetVelocity(int id, float x, float y, float z);
    bool SetLooping(int id, bool looping);
    bool SetRelative(int id, bool relative);

    int GetEntryCount() const { return static_cast<int>(m_entries.Size()); }
    int GetInUseCount() const { return m_inUse; }
    // The entry of id, or null when id is not in the pool (no report).
    const SHWSource* FindEntry(int id) const;

private:
    // The entry of id, or null after the report "%i: invalid hardware source id\n".
    SHWSource* GetEntry(int id);
    // Checks that the entry's name is still an OpenAL source (clearing the error state first).
    bool CheckSource(const SHWSource& entry);
    // Stops and detaches an entry's source; with release it is taken back too.
    bool StopEntry(SHWSource& entry, bool release);
    template <class Call>
    bool Bracket(int id, Call call);

    nuk::CVector<SHWSource*> m_entries;
    int m_nextId = 0;
    int m_maxSources = kMaxSources;
    int m_inUse = 0;
};
