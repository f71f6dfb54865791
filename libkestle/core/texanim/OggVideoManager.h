#pragma once
// COggVideoManager: the registry through which the video textures read their Ogg files. Each
// video registers its file and reads the stream at its own position, either streamed from the
// global file system or buffered: the whole file is loaded once into a cache of at most
// 25,000,000 bytes shared by all buffered videos, one copy per file, whatever spelling of its
// name finds it (letter case, "./", "sub/..", a second link to it), and buffers of other files
// are dropped, least recently read first, when room is needed.
//
// Per buffered file the registry keeps a snapshot of the Ogg state right after the codec
// headers, so that a video restarting that file need not parse them again. It also owns the
// stream player that plays the videos' sound.
//
// Threads: the decoding thread of each video reads through ReadVideo while the main thread
// registers, seeks, closes and unregisters videos. The record list, the buffer cache and the
// collectors are guarded by the registry's lock; a buffered read copies under it, so an
// eviction never frees a buffer that is being copied. One video's record is used by one
// thread at a time (the video's own lock sees to that).

#include <ogg/ogg.h>

#include <cstdint>
#include <string>
#include <unordered_map>

#include "NUK/FileIdentity.h"
#include "NUK/Str.h"
#include "NUK/Vector.h"
#include "NUK/lock.h"

class CSoundEngine;
class CSoundStream;

// The collectors the video registries of the calling thread looked at to find the one of a
// file name: a step a look-up, however many files are buffered; tests count it.
long long OggVideoCollectorWork();
// The names the video registries of the calling thread looked for in the file system to find
// the collector of their file; tests count it.
long long OggVideoFileLookups();

// The Ogg state of a file right after its codec headers: deep copies of the synchronisation
// state and of the video stream's state, and the file position that follows them.
struct SOggVideoHeaderSnapshot {
    SOggVideoHeaderSnapshot() = default;
    ~SOggVideoHeaderSnapshot();
    SOggVideoHeaderSnapshot(const SOggVideoHeaderSnapshot&) = delete;
    SOggVideoHeaderSnapshot& operator=(const SOggVideoHeaderSnapshot&) = delete;

    // A snapshot of sync and stream at position, or null when memory is short.
    static SOggVideoHeaderSnapshot* Capture(const ogg_sync_state& sync, const ogg_stream_state& stream, int position);
    // Replaces *sync and *stream (whose buffers are freed first) with copies of the
    // snapshot's. False when memory is short; both are then cleared and empty.
    bool Restore(ogg_sync_state* sync, ogg_stream_state* stream) const;

    ogg_sync_state sync = {};
    ogg_stream_state stream = {};
    int position = 0;
};

// A buffered file's bytes. users counts the buffered videos of the file; lastUse is the
// registry clock (milliseconds) at the last read.
struct SOggVideoFileData {
    unsigned char* data = nullptr;  // owned; null while not in memory
    unsigned size = 0;
    int users = 0;
    unsigned lastUse = 0;
};

// The buffers in memory and their total size.
struct SOggVideoBuffersCache {
    static constexpr unsigned kCapacity = 25000000;
    unsigned capacity = kCapacity;
    unsigned used = 0;
    nuk::CVector<SOggVideoFileData*> entries;  // not owned: the collectors own the records
};

// One per buffered file, kept until the registry is destroyed.
struct SOggVideoCollector {
    nuk::CStr fileName;  // as the first video of the file named it
    SOggVideoBuffersCache* cache = nullptr;
    SOggVideoFileData fileData;
    SOggVideoHeaderSnapshot* snapshot = nullptr;  // owned
};

struct SOggVideoRecord {
    bool buffered = false;
    SOggVideoCollector* collector = nullptr;  // buffered videos only
    nuk::CStr fileName;
    int handle = -1;    // streamed videos: the open file, -1 when closed
    int position = 0;   // bytes
};

class COggVideoManager {
public:
    using Clock = unsigned (*)();

    // Empty lists, no player, an empty cache of 25,000,000 bytes.
    COggVideoManager();
    // Drops every buffer and frees the collectors with their snapshots, the remaining video
    // records and the player.
    ~COggVideoManager();
    COggVideoManager(const COggVideoManager&) = delete;
    COggVideoManager& operator=(const COggVideoManager&) = delete;

    // A new video of fileName: its index, or -1 when memory is short (reported). A buffered
    // video counts one more user of its file; the file is loaded at the first read.
    int RegisterVideo(const nuk::CStr& fileName, bool buffered);
    // Closes a streamed video's file, or counts one user less of a buffered file (the buffer
    // leaves the cache with the last user). The index is not reused. With the last video the
    // player is deleted.
    void UnregisterVideo(int index);
    // Up to n bytes at the video's position into buffer: the count read, 0 at the end or on
    // failure (reported). The position advances by the count.
    int ReadVideo(int index, void* buffer, int n);
    void SeekVideo(int index, int position);
    int GetVideoPosition(int index);
    // A streamed video's file is closed; the position becomes 0.
    void CloseVideo(int index);
    bool IsBuffered(int index);
    bool HasHeaderSnapshot(int index);
    // The snapshot of the video's file, or null. It stays valid and unchanged until the
    // registry is destroyed.
    const SOggVideoHeaderSnapshot* GetHeaderSnapshot(int index);
    // Gives snapshot to the video's file when it is buffered and has none yet (true);
    // otherwise false and the caller keeps it.
    bool SetHeaderSnapshot(int index, SOggVideoHeaderSnapshot* snapshot);

    CSoundStream* GetSoundStream() const { return m_soundStream; }
    // Creates the player and starts it on the main window's initialised sound engine; without
    // one there is no player.
    void CreateSoundStream();
    // The sound engine of the main window's GUI when it is initialised, else null.
    static CSoundEngine* GetInitialisedSoundEngine();

    int GetRegisteredCount() const { return m_registeredCount; }
    // Bytes held by the cache, and the capacity (tests lower it).
    unsigned GetCacheUsed();
    void SetCacheCapacity(unsigned bytes);
    // Whether the bytes of the file that fileName finds are in memory.
    bool IsFileInMemory(const nuk::CStr& fileName);
    // The name the collector of fileName's file was made with (the first buffered video's
    // spelling), or empty when the file has none.
    nuk::CStr GetCollectorName(const nuk::CStr& fileName);
    // The clock whose value a buffered read records (the GUI clock unless replaced).
    void SetClock(Clock clock) { m_clock = clock; }

private:
    // The live record of index, or null. Call under the lock.
    SOggVideoRecord* Find(int index);
    // Find, taking the lock for the look-up only (for the record's own video to use).
    SOggVideoRecord* FindLocked(int index);
    // The collector of fileName as written (null when there is none). Call under the lock.
    SOggVideoCollector* FindCollector(const nuk::CStr& fileName);
    // For a name without a collector: the collector of file, the file fileName found (null
    // when none was found: then fileName's own), which fileName finds from now on; made when
    // there is none (null when memory is short). Call under the lock.
    SOggVideoCollector* AddCollector(const nuk::CStr& fileName, const nuk::SFileIdentity* file);
    // The collector of fileName, by its name or else by the file it finds (not kept). Takes
    // the lock.
    SOggVideoCollector* FindCollectorOfFile(const nuk::CStr& fileName);
    int ReadBuffered(SOggVideoRecord& video, void* buffer, int n);
    int ReadStreamed(SOggVideoRecord& video, void* buffer, int n);
    bool LoadFile(const nuk::CStr& fileName, SOggVideoFileData& data);
    // Frees the buffer of data and takes it out of the cache.
    void DropBuffer(SOggVideoFileData& data);

    CSoundStream* m_soundStream = nullptr;  // owned
    SOggVideoBuffersCache m_cache;
    nuk::CVector<SOggVideoCollector*> m_collectors;  // owned
    // The collector of each name a buffered video was registered with, as the name is
    // written: a name is looked for in the file system once.
    std::unordered_map<std::string, SOggVideoCollector*> m_collectorOfName;
    // The collector of each file found by those names.
    std::unordered_map<nuk::SFileIdentity, SOggVideoCollector*, nuk::SFileIdentityHash> m_collectorOfFile;
    nuk::CVector<SOggVideoRecord*> m_videos;         // owned; null once unregistered
    int m_registeredCount = 0;
    Clock m_clock;
    nuk::CCriticalSection m_lock;
};
