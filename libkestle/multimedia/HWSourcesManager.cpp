/*
 * Lends OpenAL sources by id and passes calls on to them. An id is also the entry's position in
 * m_entries, because both places that add an entry append it and number it from m_nextId. Play and
 * the setters share one path: GetEntry checks the id, CheckSource clears the error state and
 * checks the OpenAL name, the call runs, and CheckALError turns its outcome into the result.
 * AddPlaceholder has to run before the first Allocate. No lock is taken here, so callers on
 * several threads must serialise their calls.
 */
#include "libkestle/multimedia/HWSourcesManager.h"

#include <AL/al.h>

#include "NUK/Assert.h"
#include "libkestle/multimedia/SoundLog.h"

CHWSourcesManager::~CHWSourcesManager() {
    for (SHWSource* entry : m_entries) {
        // A name that OpenAL no longer knows is skipped, but the entry itself is still deleted.
        if (entry->real && CheckSource(*entry)) {
            alSourceStop(entry->alSource);
            // OpenAL refuses to delete a buffer that a source still holds, so detaching here lets
            // the buffers' owner delete them afterwards.
            alSourcei(entry->alSource, AL_BUFFER, 0);
            alDeleteSources(1, &entry->alSource);
            CheckALError();
        }
        delete entry;
    }
    m_entries.Clear();
}

// Called first, this takes id 0 and position 0, which the scans in Allocate skip by starting at 1;
// the first source generated after it gets id 1.
void CHWSourcesManager::AddPlaceholder() {
    SHWSource* entry = new SHWSource;
    if (entry == nullptr) return;
    entry->id = m_nextId++;
    entry->real = false;
    m_entries.Insert(m_entries.end(), 1, entry);
}

const SHWSource* CHWSourcesManager::FindEntry(int id) const {
    return id >= 0 && static_cast<unsigned>(id) < m_entries.Size() ? m_entries[static_cast<unsigned>(id)] : nullptr;
}

SHWSource* CHWSourcesManager::GetEntry(int id) {
    if (id < 0 || static_cast<unsigned>(id) >= m_entries.Size()) {
        NUK_ASSERT_RLS("%i: invalid hardware source id\n", id);
        return nullptr;
    }
    return m_entries[static_cast<unsigned>(id)];
}

// Clearing first means that a later CheckALError reports the calls made since, not an error left
// over from earlier.
bool CHWSourcesManager::CheckSource(const SHWSource& entry) {
    ClearALError();
    if (alIsSource(entry.alSource)) return true;
    NUK_ASSERT_RLS("%i: invalid hardware source internal id\n", static_cast<int>(entry.alSource));
    return false;
}

// Runs call on the entry between the two checks. The placeholder answers true without any OpenAL
// call, so a holder of id 0 goes on as if the call had worked.
template <class Call>
bool CHWSourcesManager::Bracket(int id, Call call) {
    SHWSource* entry = GetEntry(id);
    if (entry == nullptr) return false;
    if (!entry->real) return true;
    if (!CheckSource(*entry)) return false;
    call(*entry);
    return CheckALError();
}

// Works in turns of a loop: taking a source back only frees its entry, and the next turn lends
// that entry through the free-entry scan, which also records the new priority.
int CHWSourcesManager::Allocate(int priority) {
    for (;;) {
        // A free entry first.
        if (m_inUse != static_cast<int>(m_entries.Size())) {
            for (unsigned i = 1; i < m_entries.Size(); ++i) {
                SHWSource* entry = m_entries[i];
                if (entry->inUse) continue;
                entry->inUse = true;
                entry->priority = priority;
                ++m_inUse;
                return entry->id;
            }
        }
        // Then a new source while the pool may grow.
        if (m_inUse < m_maxSources) {
            SHWSource* entry = new SHWSource;
            if (entry == nullptr) return -1;
            ClearALError();
            alGenSources(1, &entry->alSource);
            if (alGetError() != AL_NO_ERROR) {
                SoundPrintf(MT_ERROR, "Unable to allocate new hardware source.\n");
                delete entry;
                return -1;
            }
            // The id is drawn only once OpenAL has delivered the source, so a failure leaves no
            // gap between ids and positions.
            entry->id = m_nextId++;
            entry->priority = priority;
            entry->inUse = true;
            m_entries.Insert(m_entries.end(), 1, entry);
            ++m_inUse;
            return entry->id;
        }
        // Otherwise take one back from a holder of lower priority.
        SHWSource* victim = nullptr;
        for (unsigned i = 1; i < m_entries.Size(); ++i) {
            SHWSource* entry = m_entries[i];
            // The comparison is strict: with 64 sources lent at priority 2, a request at 3 takes
            // back id 1, while another request at 2 gets -1.
            if (!entry->inUse || entry->priority < priority) {
                victim = entry;
                break;
            }
        }
        if (victim == nullptr) return -1;
        StopEntry(*victim, true);
    }
}

bool CHWSourcesManager::StopEntry(SHWSource& entry, bool release) {
    bool ok = true;
    if (entry.real) {
        ok = CheckSource(entry);
        if (ok) {
            // The stop comes first because OpenAL refuses to change the buffer of a playing
            // source. Setting buffer 0 then drops a whole queue as well, hence the reset of
            // queued.
            alSourceStop(entry.alSource);
            alSourcei(entry.alSource, AL_BUFFER, 0);
            ok = CheckALError();
            if (ok) entry.queued = 0;
        }
    }
    // The entry is taken back even when OpenAL failed; otherwise Allocate would pick the same
    // victim again without end. Testing inUse keeps m_inUse from being lowered twice for one loan.
    if (release && entry.inUse) {
        entry.inUse = false;
        --m_inUse;
    }
    return ok;
}

void CHWSourcesManager::Free(int id) {
    SHWSource* entry = GetEntry(id);
    if (entry == nullptr || !entry->real) return;
    StopEntry(*entry, true);
}

bool CHWSourcesManager::Stop(int id, bool keep) {
    SHWSource* entry = GetEntry(id);
    if (entry == nullptr) return false;
    if (!entry->real) return true;
    return StopEntry(*entry, !keep);
}

bool CHWSourcesManager::Play(int id) {
    return Bracket(id, [](SHWSource& e) { alSourcePlay(e.alSource); });
}

bool CHWSourcesManager::IsPlaying(int id) {
    SHWSource* entry = GetEntry(id);
    if (entry == nullptr || !entry->real || !entry->inUse) return false;
    if (!CheckSource(*entry)) return false;
    ALint state = AL_STOPPED;
    alGetSourcei(entry->alSource, AL_SOURCE_STATE, &state);
    if (!CheckALError()) return false;
    return state != AL_STOPPED;
}

bool CHWSourcesManager::SetBuffer(int id, unsigned buffer) {
    SHWSource* entry = GetEntry(id);
    if (entry == nullptr) return false;
    if (!entry->real) return true;
    // Buffer 0 skips the check because it is the request to detach.
    if (buffer != 0 && !alIsBuffer(buffer)) {
        NUK_ASSERT_RLS("%i: nonexisting sound buffer id\n", static_cast<int>(buffer));
        return false;
    }
    return Bracket(id, [buffer](SHWSource& e) { alSourcei(e.alSource, AL_BUFFER, static_cast<ALint>(buffer)); });
}

bool CHWSourcesManager::QueueBuffer(int id, unsigned buffer) {
    SHWSource* entry = GetEntry(id);
    if (entry == nullptr) return false;
    if (!entry->real) return true;
    if (!alIsBuffer(buffer)) {
        NUK_ASSERT_RLS("%i: nonexisting sound buffer id\n", static_cast<int>(buffer));
        return false;
    }
    ALuint name = buffer;
    if (!Bracket(id, [&name](SHWSource& e) { alSourceQueueBuffers(e.alSource, 1, &name); })) return false;
    // Counted only after OpenAL has accepted the buffer.
    ++entry->queued;
    return true;
}

bool CHWSourcesManager::UnqueueBuffer(int id) {
    SHWSource* entry = GetEntry(id);
    if (entry == nullptr) return false;
    if (!entry->real) return true;
    // OpenAL gives back the oldest processed buffer; when none is processed the call fails and
    // queued keeps its value. The name received is not passed on, so a caller has to rely on its
    // own queueing order.
    ALuint name = 0;
    if (!Bracket(id, [&name](SHWSource& e) { alSourceUnqueueBuffers(e.alSource, 1, &name); })) return false;
    if (--entry->queued < 0) NUK_ASSERT_RLS("hardware source queued buffers count underflow\n");
    return true;
}

int CHWSourcesManager::GetProcessedBuffers(int id) {
    // A source that ran out of data has stopped, so it reports 0 here even with processed buffers
    // still on it.
    if (!IsPlaying(id)) return 0;
    ALint processed = 0;
    if (!Bracket(id, [&processed](SHWSource& e) { alGetSourcei(e.alSource, AL_BUFFERS_PROCESSED, &processed); }))
        return 0;
    return processed;
}

unsigned CHWSourcesManager::GetALSource(int id) {
    SHWSource* entry = GetEntry(id);
    return entry != nullptr ? entry->alSource : 0;
}

bool CHWSourcesManager::SetGain(int id, float gain) {
    return Bracket(id, [gain](SHWSource& e) { alSourcef(e.alSource, AL_GAIN, gain); });
}
bool CHWSourcesManager::SetReferenceDistance(int id, float distance) {
    return Bracket(id, [distance](SHWSource& e) { alSourcef(e.alSource, AL_REFERENCE_DISTANCE, distance); });
}
bool CHWSourcesManager::SetMaxDistance(int id, float distance) {
    return Bracket(id, [distance](SHWSource& e) { alSourcef(e.alSource, AL_MAX_DISTANCE, distance); });
}
bool CHWSourcesManager::SetPitch(int id, float pitch) {
    return Bracket(id, [pitch](SHWSource& e) { alSourcef(e.alSource, AL_PITCH, pitch); });
}
bool CHWSourcesManager::SetPosition(int id, float x, float y, float z) {
    return Bracket(id, [=](SHWSource& e) { alSource3f(e.alSource, AL_POSITION, x, y, z); });
}
bool CHWSourcesManager::SetDirection(int id, float x, float y, float z) {
    return Bracket(id, [=](SHWSource& e) { alSource3f(e.alSource, AL_DIRECTION, x, y, z); });
}
bool CHWSourcesManager::SetVelocity(int id, float x, float y, float z) {
    return Bracket(id, [=](SHWSource& e) { alSource3f(e.alSource, AL_VELOCITY, x, y, z); });
}
bool CHWSourcesManager::SetLooping(int id, bool looping) {
    return Bracket(id, [looping](SHWSource& e) { alSourcei(e.alSource, AL_LOOPING, looping ? 1 : 0); });
}
// With relative set, OpenAL reads the position as an offset from the listener, so (0, 0, 0) stays
// at the listener.
bool CHWSourcesManager::SetRelative(int id, bool relative) {
    return Bracket(id, [relative](SHWSource& e) { alSourcei(e.alSource, AL_SOURCE_RELATIVE, relative ? 1 : 0); });
}
