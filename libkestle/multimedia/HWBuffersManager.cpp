/*
 * Keeps decoded sound files in OpenAL buffers under integer ids, with a reference count each and a
 * byte budget for the whole cache. Load appends a new entry at the back of m_entries, AddRef moves
 * an entry to the front, and FreeBytes evicts from the back, so the least recently used go first.
 * Unloading an entry in use only detaches it: lookups by id or file name stop finding it, and the
 * last Release deletes it. m_bytesHeld counts the entries that are not detached. Id 0 stands for
 * no buffer.
 */
#include "libkestle/multimedia/HWBuffersManager.h"

#include <AL/al.h>

#include "NUK/Assert.h"
#include "NUK/vfs_base.h"
#include "libkestle/multimedia/MusicFile.h"
#include "libkestle/multimedia/SoundLog.h"

CHWBuffersManager::~CHWBuffersManager() {
    for (SHWBuffer* entry : m_entries) {
        if (alIsBuffer(entry->alBuffer)) {
            ClearALError();
            alDeleteBuffers(1, &entry->alBuffer);
            CheckALError();
        }
        delete entry;
    }
    m_entries.Clear();
}

int CHWBuffersManager::GetEntryCount() const {
    int count = 0;
    for (const SHWBuffer* entry : m_entries)
        if (!entry->detached) ++count;
    return count;
}

// i counts only entries that are not detached, matching GetEntryCount; past the last one the
// answer is 0.
int CHWBuffersManager::GetIdAt(unsigned i) const {
    for (const SHWBuffer* entry : m_entries) {
        if (entry->detached) continue;
        if (i == 0) return entry->id;
        --i;
    }
    return 0;
}

// Finds detached entries too, which Release needs to count down their remaining references.
int CHWBuffersManager::FindAnyPosition(int id) const {
    for (unsigned i = 0; i < m_entries.Size(); ++i)
        if (m_entries[i]->id == id) return static_cast<int>(i);
    return -1;
}

int CHWBuffersManager::FindPosition(int id) const {
    const int position = FindAnyPosition(id);
    return position >= 0 && !m_entries[static_cast<unsigned>(position)]->detached ? position : -1;
}

int CHWBuffersManager::CheckedPosition(int id) {
    const int position = FindPosition(id);
    if (position < 0 || !alIsBuffer(m_entries[static_cast<unsigned>(position)]->alBuffer)) {
        NUK_ASSERT_RLS("%i: invalid hardware buffer id\n", id);
        return -1;
    }
    return position;
}

bool CHWBuffersManager::Contains(int id) const { return id == 0 || FindPosition(id) >= 0; }

unsigned CHWBuffersManager::GetALBuffer(int id) {
    if (id == 0) return 0;
    const int position = CheckedPosition(id);
    return position >= 0 ? m_entries[static_cast<unsigned>(position)]->alBuffer : 0;
}

void CHWBuffersManager::AddRef(int id) {
    if (id == 0) return;
    const int position = CheckedPosition(id);
    if (position < 0) return;
    SHWBuffer* entry = m_entries[static_cast<unsigned>(position)];
    ++entry->references;
    // The list holds pointers, so erasing drops just the slot and the entry goes back in at the
    // front: A, B, C becomes C, A, B after AddRef on C.
    m_entries.Erase(m_entries.begin() + position);
    m_entries.Insert(m_entries.begin(), 1, entry);
}

void CHWBuffersManager::Release(int id) {
    if (id == 0) return;
    const int any = FindAnyPosition(id);
    if (any >= 0 && m_entries[static_cast<unsigned>(any)]->detached) {
        SHWBuffer* entry = m_entries[static_cast<unsigned>(any)];
        if (--entry->references <= 0) RemoveAt(static_cast<unsigned>(any));
        return;
    }
    const int position = CheckedPosition(id);
    // A cached entry stays loaded at zero references, ready for the next Load of its file, until
    // FreeBytes or Unload removes it.
    if (position >= 0) --m_entries[static_cast<unsigned>(position)]->references;
}

void CHWBuffersManager::Unload(int id) {
    if (id == 0) return;
    const int position = FindPosition(id);
    if (position < 0) return;
    SHWBuffer* entry = m_entries[static_cast<unsigned>(position)];
    if (!alIsBuffer(entry->alBuffer)) {
        NUK_ASSERT_RLS("%i: invalid hardware buffer id\n", id);
        return;
    }
    if (entry->references > 0) {
        entry->detached = true;
        // The bytes leave the budget now; RemoveAt skips detached entries, so they are not
        // subtracted twice.
        m_bytesHeld -= static_cast<unsigned>(entry->size);
        return;
    }
    RemoveAt(static_cast<unsigned>(position));
}

bool CHWBuffersManager::RemoveAt(unsigned position) {
    if (position >= m_entries.Size()) {
        NUK_ASSERT_RLS("%i: invalid hardware buffer position\n", static_cast<int>(position));
        return false;
    }
    SHWBuffer* entry = m_entries[position];
    ClearALError();
    alDeleteBuffers(1, &entry->alBuffer);
    // OpenAL refuses to delete a buffer that is still attached to a source. The entry and its
    // bytes then stay, and false tells FreeBytes not to count them as freed.
    if (!CheckALError()) return false;
    if (!entry->detached) m_bytesHeld -= static_cast<unsigned>(entry->size);
    m_entries.Erase(m_entries.begin() + position);
    delete entry;
    return true;
}

void CHWBuffersManager::FreeBytes(unsigned n) {
    unsigned freed = 0;
    unsigned position = m_entries.Size();
    while (position > 0 && freed < n) {
        // Walking from the back keeps the lower positions valid when RemoveAt erases one.
        --position;
        SHWBuffer* entry = m_entries[position];
        if (entry->detached) continue;  // no longer cached; it goes with its last play
        // An entry in use was moved to the front by its AddRef, so those ahead of it were
        // referenced more recently; the walk ends here even if fewer than n bytes were freed.
        if (entry->references > 0) break;
        const unsigned size = static_cast<unsigned>(entry->size);
        if (RemoveAt(position)) freed += size;
    }
}

int CHWBuffersManager::Load(const nuk::CStr& fileName) {
    // A detached entry is passed over, so loading its file again makes a second buffer under a new
    // id.
    for (const SHWBuffer* entry : m_entries)
        if (!entry->detached && entry->fileName.IsEqual(fileName.GetText())) return entry->id;

    ALuint buffer = 0;
    // Clears any older error, so that the check after the call judges that call alone.
    ClearALError();
    alGenBuffers(1, &buffer);
    if (!CheckALError()) return 0;

    if (GetMusicFileType(fileName) == MFT_UNKNOWN) {
        SoundPrintf(MT_ERROR, "\"%s\": unknown sound file type\n", fileName.GetText());
        alDeleteBuffers(1, &buffer);
        return 0;
    }
    CMusicFile* decoder = CreateMusicDecoder(g_vfs, fileName);
    if (decoder == nullptr) {
        alDeleteBuffers(1, &buffer);
        return 0;
    }
    if (!decoder->LoadToMemory() || decoder->GetFormat() == 0) {
        NUK_ASSERT_RLS("\"%s\": unsupported wav file format\n", fileName.GetText());
        delete decoder;
        alDeleteBuffers(1, &buffer);
        return 0;
    }
    ClearALError();
    alBufferData(buffer, decoder->GetFormat(), decoder->GetData(), static_cast<ALsizei>(decoder->GetDataSize()),
                 static_cast<ALsizei>(decoder->GetFrequency()));
    if (!CheckALError()) {
        delete decoder;
        alDeleteBuffers(1, &buffer);
        return 0;
    }
    SHWBuffer* entry = new SHWBuffer;
    if (entry == nullptr) {
        delete decoder;
        alDeleteBuffers(1, &buffer);
        return 0;
    }
    entry->id = m_nextId++;
    entry->alBuffer = buffer;
    entry->fileName = fileName;
    entry->size = static_cast<int>(decoder->GetDataSize());
    const unsigned budget = static_cast<unsigned>(m_budgetKiB) * 1024u;
    // With a budget of 8 KiB (8192 bytes), 6000 held and 3000 new, 9000 is too much and FreeBytes
    // is asked for 3000. It runs before the insert, since the new entry has no references yet and
    // would be the first to go from the back. The sound is added even when too little could be
    // freed.
    if (m_bytesHeld + static_cast<unsigned>(entry->size) > budget) FreeBytes(static_cast<unsigned>(entry->size));
    m_entries.Insert(m_entries.end(), 1, entry);
    m_bytesHeld += static_cast<unsigned>(entry->size);
    // alBufferData has copied the samples, so the decoder and its data are no longer needed.
    delete decoder;
    return entry->id;
}
