/*
 * Keeps a registry of Ogg videos by index and serves their bytes, either from whole files held in
 * memory or through a file handle of each video's own. Buffered videos of one file share a
 * collector, found by name or by file identity, which holds the bytes, the count of users and a
 * snapshot of the decoder's state. RegisterVideo only sets up the record; the first ReadVideo
 * loads or opens the file, and loading may evict the least recently read files from a cache of
 * limited size. m_lock guards the list, the maps and the cache, while streamed reads run outside
 * it. Unregistering the last video also deletes the shared sound stream.
 */
#include "libkestle/core/texanim/OggVideoManager.h"

#include <cstdlib>
#include <cstring>
#include <new>

#include "NUK/Assert.h"
#include "NUK/vfs_base.h"
#include "libkestle/core/app/BasicApp.h"
#include "libkestle/core/render/BasicOglWnd.h"
#include "libkestle/core/streams/InputFile.h"
#include "libkestle/gui/WndManager.h"
#include "libkestle/multimedia/LockScope.h"
#include "libkestle/multimedia/NewSoundEngine.h"
#include "libkestle/multimedia/SoundStream.h"

namespace {

// A malloc'd copy of bytes (libogg frees its buffers with free), or null for none.
template <class T>
bool CopyBlock(T** to, const T* from, long count) {
    *to = nullptr;
    // Nothing to copy counts as success, so false means only that the allocation failed.
    if (from == nullptr || count <= 0) return true;
    *to = static_cast<T*>(std::malloc(sizeof(T) * static_cast<size_t>(count)));
    if (*to == nullptr) return false;
    std::memcpy(*to, from, sizeof(T) * static_cast<size_t>(count));
    return true;
}

// The assignment brings over the counters and also the source's pointer, which CopyBlock then
// replaces with a block of its own or null, even when it fails.
bool CopySync(ogg_sync_state* to, const ogg_sync_state& from) {
    *to = from;
    return CopyBlock(&to->data, from.data, from.storage);
}

bool CopyStream(ogg_stream_state* to, const ogg_stream_state& from) {
    *to = from;
    // The chain below stops at the first failure. Without these nulls the blocks not yet reached
    // would still point at the source's memory, and FreeStream would free it.
    to->lacing_vals = nullptr;
    to->granule_vals = nullptr;
    const bool ok = CopyBlock(&to->body_data, from.body_data, from.body_storage) &&
                    CopyBlock(&to->lacing_vals, from.lacing_vals, from.lacing_storage) &&
                    CopyBlock(&to->granule_vals, from.granule_vals, from.lacing_storage);
    return ok;
}

// Zeroing the state afterwards leaves a null pointer, so freeing it again does nothing.
void FreeSync(ogg_sync_state* sync) {
    std::free(sync->data);
    std::memset(sync, 0, sizeof *sync);
}

void FreeStream(ogg_stream_state* stream) {
    std::free(stream->body_data);
    std::free(stream->lacing_vals);
    std::free(stream->granule_vals);
    std::memset(stream, 0, sizeof *stream);
}

// Collectors looked at by this thread (see OggVideoCollectorWork).
thread_local long long t_collectorsLooked = 0;
// Names looked for in the file system by this thread (see OggVideoFileLookups).
thread_local long long t_fileLookups = 0;

// The file name finds in the global file system, as a read of it would open it; false when it
// finds none.
bool LookUpFile(const nuk::CStr& name, nuk::SFileIdentity* file) {
    // Counted before the test of g_vfs, so a lookup with no file system counts too.
    ++t_fileLookups;
    return g_vfs != nullptr && g_vfs->GetFileIdentity(name.GetText(), *file);
}

}  // namespace

// Both counters are thread_local: a caller sees only the work done on its own thread.
long long OggVideoCollectorWork() { return t_collectorsLooked; }
long long OggVideoFileLookups() { return t_fileLookups; }

// ---- Header snapshot --------------------------------------------------------------------------

SOggVideoHeaderSnapshot::~SOggVideoHeaderSnapshot() {
    FreeSync(&sync);
    FreeStream(&stream);
}

SOggVideoHeaderSnapshot* SOggVideoHeaderSnapshot::Capture(const ogg_sync_state& sync, const ogg_stream_state& stream,
                                                          int position) {
    SOggVideoHeaderSnapshot* snapshot = new (std::nothrow) SOggVideoHeaderSnapshot;
    if (snapshot == nullptr) return nullptr;
    // Both copies run before either result is looked at, so that every pointer is null or the
    // snapshot's own by the time delete runs the destructor.
    const bool syncOk = CopySync(&snapshot->sync, sync);
    const bool streamOk = CopyStream(&snapshot->stream, stream);
    // Only kept alongside the states; Restore does not apply it.
    snapshot->position = position;
    if (!syncOk || !streamOk) {
        delete snapshot;
        return nullptr;
    }
    return snapshot;
}

// Gives the targets fresh copies, so one snapshot can serve any number of restores. The targets
// must be valid libogg states on entry, because their old buffers are freed first. On failure both
// are left zeroed rather than half copied.
bool SOggVideoHeaderSnapshot::Restore(ogg_sync_state* toSync, ogg_stream_state* toStream) const {
    ogg_sync_clear(toSync);
    ogg_stream_clear(toStream);
    const bool syncOk = CopySync(toSync, sync);
    const bool streamOk = CopyStream(toStream, stream);
    if (syncOk && streamOk) return true;
    FreeSync(toSync);
    FreeStream(toStream);
    return false;
}

// ---- Registry ---------------------------------------------------------------------------------

COggVideoManager::COggVideoManager() : m_clock(&GetGUITime) { m_lock.Init(); }

COggVideoManager::~COggVideoManager() {
    // Deleted before the lock is taken, so the stream's destructor does not run while m_lock is
    // held.
    delete m_soundStream;
    m_soundStream = nullptr;
    m_lock.Enter();
    // The cache entries point into the collectors, so their bytes have to be freed before the
    // collectors are deleted.
    for (SOggVideoFileData* entry : m_cache.entries) {
        std::free(entry->data);
        entry->data = nullptr;
    }
    m_cache.entries.Clear();
    m_cache.used = 0;
    for (SOggVideoCollector* collector : m_collectors) {
        delete collector->snapshot;
        delete collector;
    }
    m_collectors.Clear();
    m_collectorOfName.clear();
    m_collectorOfFile.clear();
    for (SOggVideoRecord* video : m_videos) {
        // Slots of unregistered videos are null and are passed over.
        if (video != nullptr && video->handle != -1 && g_vfs != nullptr) g_vfs->Close(video->handle);
        delete video;
    }
    m_videos.Clear();
    m_lock.Leave();
    m_lock.Delete();
}

// Null for an index out of range and for the slot of an unregistered video. It takes no lock
// itself: callers hold m_lock, or go through FindLocked.
SOggVideoRecord* COggVideoManager::Find(int index) {
    if (index < 0 || static_cast<unsigned>(index) >= m_videos.Size()) return nullptr;
    return m_videos[static_cast<unsigned>(index)];
}

SOggVideoCollector* COggVideoManager::FindCollector(const nuk::CStr& fileName) {
    ++t_collectorsLooked;
    const auto found = m_collectorOfName.find(fileName.GetText());
    return found != m_collectorOfName.end() ? found->second : nullptr;
}

// Returns the collector for a name, making one if needed; the caller holds m_lock. The name is
// entered first with a null collector, then the file's identity is looked up, so that a second
// name for a known file joins its collector. Only when both fail is a new one made. file may be
// null when the file system did not find the name, and the collector can then be reached by name
// alone.
SOggVideoCollector* COggVideoManager::AddCollector(const nuk::CStr& fileName, const nuk::SFileIdentity* file) {
    const auto [named, added] = m_collectorOfName.try_emplace(std::string(fileName.GetText()), nullptr);
    if (!added) return named->second;
    SOggVideoCollector* collector = nullptr;
    if (file != nullptr) {
        ++t_collectorsLooked;
        const auto found = m_collectorOfFile.find(*file);
        if (found != m_collectorOfFile.end()) collector = found->second;
    }
    if (collector == nullptr) {
        collector = new (std::nothrow) SOggVideoCollector;
        const unsigned before = m_collectors.Size();
        if (collector != nullptr) m_collectors.Insert(m_collectors.end(), 1, collector);
        // An insertion that failed shows only in the unchanged size. The placeholder name is
        // erased as well, or later lookups would find a null collector under it.
        if (collector == nullptr || m_collectors.Size() == before) {
            delete collector;
            m_collectorOfName.erase(named);
            return nullptr;
        }
        // The first name stays with the collector, and LoadFile opens the file by it whatever name
        // a later video used.
        collector->fileName = fileName;
        collector->cache = &m_cache;
        if (file != nullptr) m_collectorOfFile.try_emplace(*file, collector);
    }
    named->second = collector;
    return collector;
}

// Looks for the name first and asks the file system only when that fails, with the lock released
// during the lookup. The name is not added to the map, so a query leaves the registry unchanged.
SOggVideoCollector* COggVideoManager::FindCollectorOfFile(const nuk::CStr& fileName) {
    {
        CLockScope scope(m_lock);
        if (SOggVideoCollector* known = FindCollector(fileName)) return known;
    }
    nuk::SFileIdentity file;
    if (!LookUpFile(fileName, &file)) return nullptr;
    CLockScope scope(m_lock);
    ++t_collectorsLooked;
    const auto found = m_collectorOfFile.find(file);
    return found != m_collectorOfFile.end() ? found->second : nullptr;
}

// Returns the new video's index, or -1 on failure. No file is opened or loaded here; that waits
// for the first read.
int COggVideoManager::RegisterVideo(const nuk::CStr& fileName, bool buffered) {
    SOggVideoRecord* video = new (std::nothrow) SOggVideoRecord;
    if (video == nullptr) {
        NUK_ASSERT_RLS("unable to create new ogg video structure\n");
        return -1;
    }
    video->buffered = buffered;
    video->fileName = fileName;
    // A name not registered before is looked for in the file system, outside the lock that
    // the decoders' reads take (only this thread adds names; a collector found stays until
    // the registry goes).
    SOggVideoCollector* known = nullptr;
    nuk::SFileIdentity file;
    bool found = false;
    if (buffered) {
        {
            CLockScope scope(m_lock);
            known = FindCollector(fileName);
        }
        found = known == nullptr && LookUpFile(fileName, &file);
    }
    m_lock.Enter();
    if (buffered) {
        video->collector = known != nullptr ? known : AddCollector(fileName, found ? &file : nullptr);
        if (video->collector == nullptr) {
            m_lock.Leave();
            delete video;
            NUK_ASSERT_RLS("unable to create new ogg video buffers collector structure\n");
            return -1;
        }
        // One user for each registered buffered video; UnregisterVideo frees the file's bytes when
        // the count gets back to zero.
        ++video->collector->fileData.users;
    }
    const unsigned before = m_videos.Size();
    m_videos.Insert(m_videos.end(), 1, video);
    if (m_videos.Size() == before) {
        // Takes back the user counted above. A collector made for this call stays in the registry
        // for later videos.
        if (buffered) --video->collector->fileData.users;
        m_lock.Leave();
        delete video;
        NUK_ASSERT_RLS("unable to create new ogg video structure\n");
        return -1;
    }
    ++m_registeredCount;
    // New records go at the end and freed slots are not reused, so an index never comes to mean
    // another video.
    const int index = static_cast<int>(before);
    m_lock.Leave();
    return index;
}

void COggVideoManager::UnregisterVideo(int index) {
    m_lock.Enter();
    SOggVideoRecord* video = Find(index);
    if (video == nullptr) {
        m_lock.Leave();
        return;
    }
    if (video->buffered) {
        SOggVideoFileData& data = video->collector->fileData;
        // Only the bytes go with the last user. The collector and its header snapshot stay, so the
        // next video of this file finds them again.
        if (--data.users <= 0) {
            data.users = 0;
            DropBuffer(data);
        }
    } else if (video->handle != -1) {
        if (g_vfs != nullptr) g_vfs->Close(video->handle);
        video->handle = -1;
    }
    delete video;
    // The slot is emptied rather than erased, as erasing would shift the indexes of the videos
    // after it.
    m_videos[static_cast<unsigned>(index)] = nullptr;
    --m_registeredCount;
    bool last = m_registeredCount == 0;
    if (m_registeredCount < 0) {
        m_registeredCount = 0;
        last = true;
        NUK_ASSERT_RLS("registered ogg videos count underflow\n");
    }
    // The stream is detached under the lock but deleted after it is released, so its destructor
    // does not run while m_lock is held.
    CSoundStream* player = last ? m_soundStream : nullptr;
    if (last) m_soundStream = nullptr;
    m_lock.Leave();
    delete player;
}

// Returns the number of bytes copied, which may be less than n; 0 stands for the end of the file,
// an unknown index and a failure alike.
int COggVideoManager::ReadVideo(int index, void* buffer, int n) {
    if (buffer == nullptr || n <= 0) return 0;
    SOggVideoRecord* video = nullptr;
    {
        CLockScope scope(m_lock);
        video = Find(index);
        if (video == nullptr) return 0;
        // The copy runs under the lock: no other decoder can drop this buffer meanwhile.
        if (video->buffered) return ReadBuffered(*video, buffer, n);
    }
    // The record belongs to one video, whose own lock keeps its other users out; the file
    // read needs no registry lock.
    return ReadStreamed(*video, buffer, n);
}

// Runs under m_lock. The position lives in the record and not in the shared data, so videos of one
// file read independently, and a file evicted between two reads is loaded again and continued at
// the same place.
int COggVideoManager::ReadBuffered(SOggVideoRecord& video, void* buffer, int n) {
    SOggVideoFileData& data = video.collector->fileData;
    if (data.data == nullptr && !LoadFile(video.collector->fileName, data)) return 0;
    // SeekVideo stores a buffered position unchecked, so it is tested here. A position equal to
    // the size is valid and means the end.
    if (video.position < 0 || static_cast<unsigned>(video.position) > data.size) {
        NUK_ASSERT_RLS("invalid position in ogg video buffer\n");
        return 0;
    }
    const unsigned left = data.size - static_cast<unsigned>(video.position);
    if (left == 0) return 0;
    // With a size of 1000, position 900 and n 4096, left is 100 and 100 bytes are copied; the next
    // read finds left 0 and returns 0.
    const unsigned count = static_cast<unsigned>(n) < left ? static_cast<unsigned>(n) : left;
    std::memcpy(buffer, data.data + video.position, count);
    // LoadFile picks what to evict by this time, and only reads that copy something renew it.
    data.lastUse = m_clock();
    video.position += static_cast<int>(count);
    return static_cast<int>(count);
}

int COggVideoManager::ReadStreamed(SOggVideoRecord& video, void* buffer, int n) {
    if (g_vfs == nullptr) return 0;
    if (video.handle == -1) {
        // Opened at the first read, and again at the first read after CloseVideo.
        video.handle = OpenInputFile(g_vfs, video.fileName.GetText());
        if (video.handle == -1) {
            NUK_ASSERT_RLS("\"%s\": unable to open ogg video file\n", video.fileName.GetText());
            return 0;
        }
        if (video.position != 0) g_vfs->Seek(video.handle, video.position, 0);
    }
    const int got = g_vfs->Read(video.handle, buffer, static_cast<unsigned>(n));
    // An error and the end of the file look the same to the caller, and the position stays where
    // it was.
    if (got <= 0) return 0;
    video.position += got;
    return got;
}

// Reads a whole file into data and enters it in the cache, evicting others until it fits; the
// caller holds m_lock. data is filled in only after every step has succeeded, so a failure leaves
// it unloaded and a later read tries again.
bool COggVideoManager::LoadFile(const nuk::CStr& fileName, SOggVideoFileData& data) {
    if (data.data != nullptr) return false;
    if (g_vfs == nullptr) return false;
    const int fd = OpenInputFile(g_vfs, fileName.GetText());
    if (fd == -1) {
        NUK_ASSERT_RLS("\"%s\": unable to open file\n", fileName.GetText());
        return false;
    }
    const int length = g_vfs->Length(fd);
    // A file larger than the whole cache is refused at once, before anything is evicted for it.
    if (length < 0 || static_cast<unsigned>(length) > m_cache.capacity) {
        NUK_ASSERT_RLS("%i: requested memory size for allocation is bigger than ogg video buffers cache\n", length);
        g_vfs->Close(fd);
        return false;
    }
    const unsigned size = static_cast<unsigned>(length);
    // used can exceed capacity after SetCacheCapacity lowers it, and the unsigned subtraction
    // would then wrap, so that case is tested first. With capacity 100, used 70 and size 40, only
    // 30 are free; evicting a file of 50 leaves 80 free and the loop ends.
    while (m_cache.used > m_cache.capacity || size > m_cache.capacity - m_cache.used) {
        if (m_cache.entries.Size() == 0) {
            NUK_ASSERT_RLS("%i: can't allocate requested memory in ogg video buffers cache\n", length);
            g_vfs->Close(fd);
            return false;
        }
        // Least recently read first; among equals, the earliest loaded.
        unsigned oldest = 0;
        for (unsigned i = 1; i < m_cache.entries.Size(); ++i)
            if (m_cache.entries[i]->lastUse < m_cache.entries[oldest]->lastUse) oldest = i;
        // The evicted file may still have users; their next read loads it again.
        DropBuffer(*m_cache.entries[oldest]);
    }
    // At least one byte is asked for, since malloc(0) may return null, and a null data pointer
    // means not loaded.
    unsigned char* bytes = static_cast<unsigned char*>(std::malloc(size != 0 ? size : 1));
    if (bytes == nullptr) {
        NUK_ASSERT_RLS("%i: can't allocate requested memory for ogg video buffer\n", length);
        g_vfs->Close(fd);
        return false;
    }
    const int got = size != 0 ? g_vfs->Read(fd, bytes, size) : 0;
    g_vfs->Close(fd);
    // A short read is refused as a whole, so a cached file is always complete.
    if (got != length) {
        NUK_ASSERT_RLS("\"%s\": error while reading ogg video data from file\n", fileName.GetText());
        std::free(bytes);
        return false;
    }
    const unsigned before = m_cache.entries.Size();
    // The cache keeps the address of the collector's own data, not a copy, so DropBuffer can find
    // it by pointer.
    m_cache.entries.Insert(m_cache.entries.end(), 1, &data);
    if (m_cache.entries.Size() == before) {
        std::free(bytes);
        return false;
    }
    data.data = bytes;
    data.size = size;
    m_cache.used += size;
    return true;
}

// Frees the bytes and takes them out of the cache's total. Data that is not loaded is not among
// the entries, so the total stays as it is and free gets a null pointer.
void COggVideoManager::DropBuffer(SOggVideoFileData& data) {
    for (unsigned i = 0; i < m_cache.entries.Size(); ++i) {
        if (m_cache.entries[i] != &data) continue;
        m_cache.entries.Erase(m_cache.entries.begin() + i);
        m_cache.used -= data.size;
        break;
    }
    std::free(data.data);
    data.data = nullptr;
    data.size = 0;
}

// The lock is released before the record is used, so the caller must see to it that the video is
// not unregistered meanwhile.
SOggVideoRecord* COggVideoManager::FindLocked(int index) {
    CLockScope scope(m_lock);
    return Find(index);
}

void COggVideoManager::SeekVideo(int index, int position) {
    SOggVideoRecord* video = FindLocked(index);
    if (video == nullptr) return;
    if (video->buffered) {
        video->position = position;
        return;
    }
    // A streamed video moves only while its file is open; otherwise its position is left alone.
    if (video->handle != -1 && g_vfs != nullptr) {
        g_vfs->Seek(video->handle, position, 0);
        video->position = position;
    }
}

int COggVideoManager::GetVideoPosition(int index) {
    CLockScope scope(m_lock);
    const SOggVideoRecord* video = Find(index);
    return video != nullptr ? video->position : 0;
}

// The video stays registered and can be read again from the start. Bytes in the shared cache are
// not touched, as other videos may be using them.
void COggVideoManager::CloseVideo(int index) {
    SOggVideoRecord* video = FindLocked(index);
    if (video == nullptr) return;
    if (!video->buffered && video->handle != -1) {
        if (g_vfs != nullptr) g_vfs->Close(video->handle);
        video->handle = -1;
    }
    video->position = 0;
}

bool COggVideoManager::IsBuffered(int index) {
    CLockScope scope(m_lock);
    const SOggVideoRecord* video = Find(index);
    return video != nullptr && video->buffered;
}

bool COggVideoManager::HasHeaderSnapshot(int index) { return GetHeaderSnapshot(index) != nullptr; }

// The pointer remains usable after the lock is released: a snapshot, once set, is not replaced,
// and it is deleted only with the registry. It belongs to the collector, so callers must not
// delete it.
const SOggVideoHeaderSnapshot* COggVideoManager::GetHeaderSnapshot(int index) {
    CLockScope scope(m_lock);
    const SOggVideoRecord* video = Find(index);
    return video != nullptr && video->buffered ? video->collector->snapshot : nullptr;
}

// Takes ownership only when it returns true; on false the snapshot is still the caller's to
// delete. The first one set for a file wins, and videos of that file registered later share it.
bool COggVideoManager::SetHeaderSnapshot(int index, SOggVideoHeaderSnapshot* snapshot) {
    if (snapshot == nullptr) return false;
    CLockScope scope(m_lock);
    SOggVideoRecord* video = Find(index);
    if (video == nullptr || !video->buffered || video->collector->snapshot != nullptr) return false;
    video->collector->snapshot = snapshot;
    return true;
}

// Null when any link on the way is absent or the engine is not initialized yet.
CSoundEngine* COggVideoManager::GetInitialisedSoundEngine() {
    if (thisApp == nullptr || thisApp->GetMainWnd() == nullptr) return nullptr;
    CGUIWndManager* gui = thisApp->GetMainWnd()->GetGUIWndManager();
    CSoundEngine* engine = gui != nullptr ? gui->GetSoundEngine() : nullptr;
    return engine != nullptr && engine->m_initialized ? engine : nullptr;
}

// Does nothing once a stream exists. Without a ready engine it leaves the member null, so a later
// call can try again.
void COggVideoManager::CreateSoundStream() {
    if (m_soundStream != nullptr) return;
    CSoundEngine* engine = GetInitialisedSoundEngine();
    if (engine == nullptr) return;
    CSoundStream* player = new (std::nothrow) CSoundStream;
    if (player == nullptr) return;
    player->Start(engine, true);
    m_soundStream = player;
}

unsigned COggVideoManager::GetCacheUsed() {
    CLockScope scope(m_lock);
    return m_cache.used;
}

// Lowering the limit frees nothing by itself; the next LoadFile evicts down to it.
void COggVideoManager::SetCacheCapacity(unsigned bytes) {
    CLockScope scope(m_lock);
    m_cache.capacity = bytes;
}

// Any name of the same file gives the same answer. The collector can be used under a second lock
// because collectors live as long as the registry.
bool COggVideoManager::IsFileInMemory(const nuk::CStr& fileName) {
    const SOggVideoCollector* collector = FindCollectorOfFile(fileName);
    CLockScope scope(m_lock);
    return collector != nullptr && collector->fileData.data != nullptr;
}

// The name the file was first registered under, whichever of its names is asked for, or a
// default-constructed string when it has no collector.
nuk::CStr COggVideoManager::GetCollectorName(const nuk::CStr& fileName) {
    const SOggVideoCollector* collector = FindCollectorOfFile(fileName);
    return collector != nullptr ? collector->fileName : nuk::CStr();
}
