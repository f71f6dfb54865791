/*
 * Plays sounds through OpenAL for callers that hold plain integer handles. A logical source keeps
 * volume, position and the like, while a pool lends the hardware sources and a cache owns the
 * buffers. PlaySound ties these together: it loads the buffer of the sound's collector, borrows a
 * hardware source and records the pair in m_playing, the list from which both are later given
 * back. Setters mostly just mark a value as changed, and UpdateSource or a fade tick sends it. A
 * watcher thread drops finished sounds and advances fades, sharing one lock with the callers.
 */
#include "libkestle/multimedia/NewSoundEngine.h"

#include <AL/al.h>
#include <AL/alc.h>

#include <cmath>

#include "NUK/Assert.h"
#include "NUK/vfs_base.h"
#include "libkestle/core/app/BuildProfile.h"
#include "libkestle/multimedia/HWBuffersManager.h"
#include "libkestle/multimedia/HWSourcesManager.h"
#include "libkestle/multimedia/LockScope.h"
#include "libkestle/multimedia/SoundLog.h"
#include "libkestle/multimedia/WAVFile.h"

namespace {

// The watcher runs at this period and FadeSource divides by it to count ticks, so both must keep
// using the same value or fades take the wrong time.
constexpr unsigned kWatcherPeriodMs = 60;
constexpr int kSoundPriority = 2;
constexpr int kReservedPriority = 4;
constexpr float kLevelEpsilon = 0.0001f;

template <class T>
void Append(nuk::CVector<T>& vector, const T& value) {
    vector.Insert(vector.end(), 1, value);
}

template <class T>
T* SlotAt(const nuk::CVector<T*>& vector, int index) {
    // Handles are indexes into the vectors. A freed slot is set to null and stays in place, so an
    // old handle and one out of range both answer null, and the other handles keep their meaning.
    return index >= 0 && static_cast<unsigned>(index) < vector.Size() ? vector[static_cast<unsigned>(index)] : nullptr;
}

}  // namespace

// ------------------------------------------------------------------------------ SSoundSource

void SSoundSource::ApplyAll(int hwId) {
    // A hardware source just lent may still carry the settings of its previous user, so all values
    // are sent whatever the changed flags say. The gain is the product of volume and fade level:
    // 0.5 and 0.5 give 0.25.
    if (pool == nullptr) return;
    pool->SetGain(hwId, volume * level);
    pool->SetReferenceDistance(hwId, referenceDistance);
    pool->SetMaxDistance(hwId, maxDistance);
    pool->SetPitch(hwId, pitch);
    pool->SetPosition(hwId, position[0], position[1], position[2]);
    pool->SetDirection(hwId, direction[0], direction[1], direction[2]);
    pool->SetVelocity(hwId, velocity[0], velocity[1], velocity[2]);
    pool->SetLooping(hwId, looping);
    pool->SetRelative(hwId, relative);
}

void SSoundSource::SendChanged() {
    // Without a pool, as before Init and after Close, the values just stay in the object;
    // PlayBuffer sends them all when a sound next starts.
    if (pool == nullptr) return;
    for (int hwId : hwSources) {
        if (changed[CH_GAIN]) pool->SetGain(hwId, volume * level);
        if (changed[CH_REF_DISTANCE]) pool->SetReferenceDistance(hwId, referenceDistance);
        if (changed[CH_MAX_DISTANCE]) pool->SetMaxDistance(hwId, maxDistance);
        if (changed[CH_PITCH]) pool->SetPitch(hwId, pitch);
        if (changed[CH_POSITION]) pool->SetPosition(hwId, position[0], position[1], position[2]);
        if (changed[CH_DIRECTION]) pool->SetDirection(hwId, direction[0], direction[1], direction[2]);
        if (changed[CH_VELOCITY]) pool->SetVelocity(hwId, velocity[0], velocity[1], velocity[2]);
        if (changed[CH_LOOPING]) pool->SetLooping(hwId, looping);
        // The environment sends would follow here; the environments are never enabled.
        if (changed[CH_RELATIVE]) pool->SetRelative(hwId, relative);
    }
}

int SSoundSource::PlayBuffer(int bufferId, CSoundEnvironment* /*environment*/, int priority) {
    // Buffer id 0 is what a failed load leaves: there is nothing to play.
    if (cache == nullptr || pool == nullptr || bufferId <= 0 || !cache->Contains(bufferId)) {
        NUK_ASSERT_RLS("%i: invalid sound buffer id\n", bufferId);
        return -1;
    }
    // Nothing has been changed yet at this point, so a pool without a source to lend leaves the
    // logical source and the buffer's reference count as they were.
    const int hwId = pool->Allocate(priority);
    if (hwId < 0) return -1;
    Append(hwSources, hwId);
    pool->SetBuffer(hwId, cache->GetALBuffer(bufferId));
    // This reference belongs to the playing sound. RemovePlayingAt and ForgetTakenSource give it
    // back with Release, so each path that drops a record must do so exactly once.
    cache->AddRef(bufferId);
    // The settings go out before Play, otherwise the first moments would be heard with the gain
    // and position left from earlier use.
    ApplyAll(hwId);
    pool->Play(hwId);
    return hwId;
}

// ------------------------------------------------------------------------------ CSoundEngine

CSoundEngine::CSoundEngine() : m_deviceName("none") { m_lock.Init(); }

CSoundEngine::~CSoundEngine() {
    Close();
    m_lock.Delete();
    // Close has already emptied the playing list and cut the sources off from the pool, so what is
    // left can be deleted directly. The counts report what callers never deregistered; the
    // placeholder in sound slot 0 is not counted and raises no report.
    if (m_sourceCount != 0) NUK_ASSERT_RLS("there are some unregistered sources\n");
    if (m_playing.Size() != 0) NUK_ASSERT_RLS("there are some unregistered and still playing sounds\n");
    if (m_soundCount != 0) NUK_ASSERT_RLS("there are some unregistered sounds\n");
    for (SSoundSource* source : m_sources) delete source;
    for (SSound* sound : m_sounds) delete sound;
    for (SSoundsCollector* collector : m_collectors) delete collector;
    for (SPlayingSound* entry : m_playing) delete entry;
    for (SCloseCallback* callback : m_closeCallbacks) delete callback;
}

bool CSoundEngine::OpenDevice(const char* deviceName) {
    if (deviceName != nullptr)
        SoundPrintf(MT_INFO, "Trying to open sound device \"%s\"...", deviceName);
    else
        SoundPrintf(MT_INFO, "Trying to open default sound device...");
    m_deviceName = deviceName != nullptr ? deviceName : "default";
    m_device = alcOpenDevice(deviceName);
    if (m_device != nullptr) {
        SoundPrintf(MT_INFO, "OK\n");
        return true;
    }
    SoundPrintf(MT_INFO, "FAILED\n");
    m_deviceName = "none";
    return false;
}

bool CSoundEngine::Init(const char* deviceName) {
    if (m_initialized) return false;
    m_deviceName = "none";
    // The older build opens no device and makes no context: its calls act on whatever
    // context is current.
    if (!GetBuildProfile().soundOpensNoDevice && !OpenAndSetUp(deviceName)) return false;
    return StartEngine(deviceName);
}

bool CSoundEngine::OpenAndSetUp(const char* deviceName) {
    // A named device that fails to open falls back to the default one. With a null name the first
    // attempt was already the default, so it is not tried twice.
    if (!OpenDevice(deviceName) && (deviceName == nullptr || !OpenDevice(nullptr))) {
        NUK_ASSERT_FATAL("Unable to open sound device\n");
        SoundPrintf(MT_ERROR, "Unable to open sound device\n");
        return false;
    }
    ALCdevice* device = static_cast<ALCdevice*>(m_device);
    ALCcontext* context = alcCreateContext(device, nullptr);
    if (context == nullptr || !alcMakeContextCurrent(context)) {
        // A device without a usable context is no device.
        if (context != nullptr) alcDestroyContext(context);
        alcCloseDevice(device);
        m_device = nullptr;
        m_deviceName = "none";
        NUK_ASSERT_FATAL("Unable to open sound device\n");
        SoundPrintf(MT_ERROR, "Unable to open sound device\n");
        return false;
    }
    m_context = context;
    // These queries need the current context set above. OpenAL answers null on an error, which is
    // turned into an empty string before it is stored.
    const ALchar* vendor = alGetString(AL_VENDOR);
    const ALchar* renderer = alGetString(AL_RENDERER);
    const ALchar* extensions = alGetString(AL_EXTENSIONS);
    m_vendor = vendor != nullptr ? vendor : "";
    m_renderer = renderer != nullptr ? renderer : "";
    m_extensions = extensions != nullptr ? extensions : "";
    // With this model the distance is clamped between a source's reference and maximum distance,
    // so a sound grows no louder inside the first and no quieter beyond the second. It is a
    // setting of the context and has to be made again for each new one.
    alDistanceModel(AL_INVERSE_DISTANCE_CLAMPED);
    return true;
}

bool CSoundEngine::StartEngine(const char* deviceName) {
    // Handle 0 means no sound throughout the engine, so slot 0 is filled with a placeholder and
    // real sounds follow it. The vector survives Close, hence the test for a later Init.
    if (m_sounds.Size() == 0) {
        SSound* placeholder = new SSound;
        if (placeholder != nullptr) Append(m_sounds, placeholder);
    }
    if (!m_watcher.Start(&CSoundEngine::WatcherEntry, this, kWatcherPeriodMs, "SoundEngine thread started\n")) {
        NUK_ASSERT_FATAL("can't start sound engine watcher\n");
        // Close also gives back the device and context that OpenAndSetUp may have made.
        Close();
        return false;
    }
    m_initialized = true;
    SoundPrintf(MT_INFO, "Sound engine initialized (device '%s')\n", deviceName != nullptr ? deviceName : "unknown");

    CLockScope lock(m_lock);
    m_pool = new CHWSourcesManager;
    if (m_pool != nullptr) m_pool->AddPlaceholder();
    m_cache = new CHWBuffersManager;
    // Sources registered before Init, or left over from before a Close, have no pool or cache and
    // are connected to the new ones here.
    for (SSoundSource* source : m_sources) {
        if (source == nullptr) continue;
        source->pool = m_pool;
        source->cache = m_cache;
    }
    m_environment = new CSoundEnvironment;
    return true;
}

bool CSoundEngine::InitHardware() {
    if (Init("Generic Hardware")) m_mode = 2;
    return m_mode == 2;
}

bool CSoundEngine::InitSoftware() {
    if (Init("Generic Software")) m_mode = 1;
    return m_mode == 1;
}

void CSoundEngine::Close() {
    // Has to be read before Stop, after which the watcher would no longer count as running and the
    // message would be lost.
    const bool hadThread = m_watcher.IsRunning();
    // The watcher is stopped before the lock is taken below. Its pass needs that lock, so waiting
    // for the thread while holding it could block both for good.
    if (!m_watcher.Stop()) NUK_ASSERT_FATAL("can't kill sound engine watcher\n");
    if (hadThread) SoundPrintf(MT_INFO, "SoundEngine thread killed\n");

    // The callbacks run while sources, pool and cache still exist, so they can stop and deregister
    // what they use. The lock is not held, which lets a callback take locks that rank before this
    // one. The size is read again on each round because a callback may add another.
    for (unsigned i = 0; i < m_closeCallbacks.Size(); ++i) {
        SCloseCallback* callback = m_closeCallbacks[i];
        if (callback == nullptr) continue;
        callback->function(callback->argument);
        // The callback may have removed itself already.
        if (i < m_closeCallbacks.Size() && m_closeCallbacks[i] != nullptr) {
            delete m_closeCallbacks[i];
            m_closeCallbacks[i] = nullptr;
        }
    }

    {
        CLockScope lock(m_lock);
        // Every source stops before the buffers go: OpenAL keeps a buffer that a source
        // still uses, and a playing sound must not outlive its data.
        while (m_playing.Size() > 0) RemovePlayingAt(m_playing.Size() - 1);
        for (SSoundSource* source : m_sources) {
            if (source == nullptr) continue;
            if (source->reserved && source->hwSources.Size() > 0 && m_pool != nullptr)
                m_pool->Stop(source->hwSources[0], true);
        }
        for (SSoundsCollector* collector : m_collectors) {
            if (collector == nullptr) continue;
            if (m_cache != nullptr) m_cache->Unload(collector->bufferId);
            // With -1, LoadSoundBuffer loads the file anew after the next Init. A kept id could by
            // chance name a different buffer in the new cache.
            collector->bufferId = -1;
        }
        delete m_environment;
        m_environment = nullptr;
        delete m_cache;
        m_cache = nullptr;
        delete m_pool;
        m_pool = nullptr;
        // The sources outlive the pool: they hold no hardware source any more.
        for (SSoundSource* source : m_sources) {
            if (source == nullptr) continue;
            source->pool = nullptr;
            source->cache = nullptr;
            // These ids belonged to the deleted pool; in a new pool the same numbers would stand
            // for sources lent to others.
            source->hwSources.Clear();
        }
    }

    if (m_context != nullptr) {
        // OpenAL requires this order: a context is released from being current before it is
        // destroyed, and a device closes only when no context is left on it.
        alcMakeContextCurrent(nullptr);
        alcDestroyContext(static_cast<ALCcontext*>(m_context));
        m_context = nullptr;
    }
    if (m_device != nullptr) {
        alcCloseDevice(static_cast<ALCdevice*>(m_device));
        m_device = nullptr;
    }
    m_initialized = false;
    SoundPrintf(MT_INFO, "Sound engine closed\n");
}

// ------------------------------------------------------------------------------ Sources

SSoundSource* CSoundEngine::FindSource(int handle) const {
    // Many methods call this with the lock already held, so the lock must let its owning thread
    // enter again. It covers just the lookup; the object itself lives until DeregisterSource
    // clears its slot.
    CLockScope lock(m_lock);
    return SlotAt(m_sources, handle);
}

SSoundSource* CSoundEngine::GetSource(int handle) const {
    SSoundSource* source = FindSource(handle);
    if (source == nullptr) NUK_ASSERT_RLS("%i: invalid source handle\n", handle);
    return source;
}

bool CSoundEngine::IsSourceValid(int handle) const { return FindSource(handle) != nullptr; }

// Adds a logical source and answers its handle. A reserved source keeps one hardware source for
// itself, which the play, stop and queue calls for streams work on. Without a pool, or when the
// pool gives no id, the handle is still valid but hwSources stays empty, and those calls check for
// that.
int CSoundEngine::RegisterSource(bool reserve) {
    SSoundSource* source = new SSoundSource;
    if (source == nullptr) return -1;
    CLockScope lock(m_lock);
    // The id must equal the index at which Append puts the source, so counter and vector advance
    // together under one lock.
    source->id = m_nextSourceId++;
    source->pool = m_pool;
    source->cache = m_cache;
    if (reserve) {
        source->reserved = true;
        if (m_pool != nullptr) {
            const int hwId = m_pool->Allocate(kReservedPriority);
            if (hwId >= 0) {
                // The pool may answer an id that a playing sound still holds. That sound's record
                // goes first; the position passed is one past the end, so no record is spared.
                ForgetTakenSource(hwId, m_playing.Size());
                Append(source->hwSources, hwId);
            }
        }
    }
    Append(m_sources, source);
    ++m_sourceCount;
    SoundPrintf(MT_INFO, "%i: sound source registered\n", source->id);
    return source->id;
}

void CSoundEngine::DestroySource(SSoundSource* source) {
    // Only a reserved source owns its hardware source directly. For the others the pool gets them
    // back through RemovePlayingAt, which DeregisterSource has run by now.
    if (source->reserved && source->hwSources.Size() > 0 && source->pool != nullptr)
        source->pool->Free(source->hwSources[0]);
    delete source;
}

void CSoundEngine::DeregisterSource(int handle) {
    SSoundSource* source = GetSource(handle);
    if (source == nullptr) return;
    // The source goes with its last reference: a count of 2 drops to 1 and nothing else happens,
    // the next call reaches 0 and destroys it.
    if (--source->references > 0) return;
    CLockScope lock(m_lock);
    // Every sound still playing on the source stops: none may keep pointing at it.
    for (unsigned i = m_playing.Size(); i > 0; --i)
        if (m_playing[i - 1]->source == handle) RemovePlayingAt(i - 1);
    DestroySource(source);
    m_sources[static_cast<unsigned>(handle)] = nullptr;
    if (--m_sourceCount < 0) NUK_ASSERT_RLS("sources count underflow");
    SoundPrintf(MT_INFO, "%i: sound source deregistered\n", handle);
}

void CSoundEngine::SetSourceVolume(int handle, float volume) {
    CLockScope lock(m_lock);
    SSoundSource* source = GetSource(handle);
    if (source == nullptr || source->volume == volume) return;
    source->volume = volume;
    source->fadeStep = 0.0f;
    source->changed[SSoundSource::CH_GAIN] = true;
}

void CSoundEngine::SetSourceLevel(int handle, float level) {
    CLockScope lock(m_lock);
    SSoundSource* source = GetSource(handle);
    if (source == nullptr || source->level == level) return;
    source->level = level;
    // A level set directly ends a running fade, which would otherwise move away from it on the
    // next watcher pass.
    source->fadeStep = 0.0f;
    source->changed[SSoundSource::CH_GAIN] = true;
}

void CSoundEngine::SetSourceRelative(int handle, bool relative) {
    CLockScope lock(m_lock);
    SSoundSource* source = GetSource(handle);
    if (source == nullptr || source->relative == relative) return;
    source->relative = relative;
    source->changed[SSoundSource::CH_RELATIVE] = true;
}

void CSoundEngine::SetSourceUserValue(int handle, int value) {
    CLockScope lock(m_lock);
    SSoundSource* source = GetSource(handle);
    if (source != nullptr) source->userValue = value;
}

bool CSoundEngine::UpdateSource(int handle) {
    SSoundSource* source = GetSource(handle);
    if (source == nullptr) return false;
    CLockScope lock(m_lock);
    source->SendChanged();
    return true;
}

// Turns the time into whole watcher ticks and stores the step that FadeTick adds on each pass. A
// fade from 1 to 0 in 1000 ms gets 1000 / 60 = 16 ticks and a step of -0.0625, so it lasts about
// 960 ms. Anything under 60 ms gives 0 ticks and must not reach the division.
void CSoundEngine::FadeSource(int handle, float target, unsigned ms) {
    SSoundSource* source = GetSource(handle);
    if (source == nullptr) return;
    CLockScope lock(m_lock);
    source->fadeTarget = target;
    const unsigned ticks = ms / kWatcherPeriodMs;
    if (ticks == 0) {
        // Shorter than one tick: the fade ends at once.
        source->level = target;
        source->fadeStep = 0.0f;
        source->changed[SSoundSource::CH_GAIN] = true;
        // No watcher tick follows with a step of 0, so the new gain is sent from here.
        source->SendChanged();
        return;
    }
    source->fadeStep = (target - source->level) / static_cast<float>(ticks);
}

bool CSoundEngine::IsSourceAtLevel(int handle, float value) {
    CLockScope lock(m_lock);
    SSoundSource* source = GetSource(handle);
    // Lets a caller see that a fade has arrived. The comparison has a tolerance because levels are
    // sums of float steps; an invalid handle answers false.
    return source != nullptr && std::fabs(source->level - value) < kLevelEpsilon;
}

bool CSoundEngine::PlaySource(int handle) {
    CLockScope lock(m_lock);
    SSoundSource* source = GetSource(handle);
    if (source == nullptr) return false;
    // An ordinary source starts its sounds in PlaySound, so there is nothing to start here and the
    // answer is still true.
    if (!source->reserved || source->hwSources.Size() == 0 || source->pool == nullptr) return true;
    return source->pool->Play(source->hwSources[0]);
}

void CSoundEngine::StopSource(int handle) {
    CLockScope lock(m_lock);
    SSoundSource* source = GetSource(handle);
    if (source == nullptr) return;
    // Clearing the environment slots does nothing while the environments are disabled.
    if (source->reserved && source->hwSources.Size() > 0 && source->pool != nullptr)
        source->pool->Stop(source->hwSources[0], true);
}

bool CSoundEngine::QueueSourceBuffer(int handle, unsigned alBuffer) {
    CLockScope lock(m_lock);
    SSoundSource* source = GetSource(handle);
    if (source == nullptr) return false;
    if (!alIsBuffer(alBuffer)) {
        NUK_ASSERT_RLS("%i: invalid hardware sound buffer id\n", static_cast<int>(alBuffer));
        return false;
    }
    if (!source->reserved || source->hwSources.Size() == 0 || source->pool == nullptr) return false;
    return source->pool->QueueBuffer(source->hwSources[0], alBuffer);
}

void CSoundEngine::UnqueueSourceBuffer(int handle) {
    CLockScope lock(m_lock);
    SSoundSource* source = GetSource(handle);
    if (source == nullptr || !source->reserved || source->hwSources.Size() == 0 || source->pool == nullptr) return;
    source->pool->UnqueueBuffer(source->hwSources[0]);
}

int CSoundEngine::GetSourceProcessedBuffers(int handle) {
    CLockScope lock(m_lock);
    SSoundSource* source = GetSource(handle);
    if (source == nullptr || !source->reserved || source->hwSources.Size() == 0 || source->pool == nullptr) return 0;
    return source->pool->GetProcessedBuffers(source->hwSources[0]);
}

bool CSoundEngine::IsSourcePlaying(int handle) {
    CLockScope lock(m_lock);
    SSoundSource* source = GetSource(handle);
    if (source == nullptr || source->hwSources.Size() == 0) return false;
    // For an ordinary source a held hardware source is proof enough, since the watcher takes it
    // away after the sound ends. The answer can therefore stay true until the next pass.
    if (!source->reserved) return true;
    return source->pool != nullptr && source->pool->IsPlaying(source->hwSources[0]);
}

// ------------------------------------------------------------------------------ Sounds

const SSound* CSoundEngine::FindSound(int handle) const {
    CLockScope lock(m_lock);
    return SlotAt(m_sounds, handle);
}
const SSoundsCollector* CSoundEngine::FindCollector(int id) const {
    CLockScope lock(m_lock);
    return SlotAt(m_collectors, id);
}

SSound* CSoundEngine::GetSound(int handle) const {
    SSound* sound = SlotAt(m_sounds, handle);
    if (sound == nullptr) NUK_ASSERT_RLS("%i: invalid sound handle\n", handle);
    return sound;
}

SSoundsCollector* CSoundEngine::GetCollector(int id) const {
    SSoundsCollector* collector = SlotAt(m_collectors, id);
    if (collector == nullptr) NUK_ASSERT_RLS("%i: invalid sounds collector id\n", id);
    return collector;
}

const SPlayingSound* CSoundEngine::GetPlayingAt(unsigned position) const {
    return position < m_playing.Size() ? m_playing[position] : nullptr;
}

// Gives each call a new handle but shares one collector, and so one buffer, among sounds of the
// same file name. Registering a name twice yields two handles and a collector with 2 references.
// The answer is 0 when the engine is not initialised or the file does not exist, and PlaySound
// accepts that 0 quietly.
int CSoundEngine::RegisterSound(const nuk::CStr& fileName, bool preload) {
    CLockScope lock(m_lock);
    if (!m_initialized) return 0;
    SSoundsCollector* collector = nullptr;
    for (SSoundsCollector* candidate : m_collectors)
        if (candidate != nullptr && candidate->fileName.IsEqual(fileName.GetText())) {
            collector = candidate;
            break;
        }
    if (collector == nullptr) {
        CWAVFile probe(g_vfs, fileName);
        if (!probe.FileExists()) return 0;
        collector = new SSoundsCollector;
        if (collector == nullptr) return 0;
        collector->id = m_nextCollectorId++;
        collector->fileName = fileName;
        Append(m_collectors, collector);
        ++m_collectorCount;
    }
    SSound* sound = new SSound;
    if (sound == nullptr) return 0;
    sound->handle = m_nextSoundHandle++;
    sound->collector = collector->id;
    sound->priority = kSoundPriority;
    Append(m_sounds, sound);
    ++collector->references;
    ++m_soundCount;
    SoundPrintf(MT_INFO, "%i: sound registered\n", sound->handle);
    if (preload) LoadSoundBuffer(sound->handle);
    return sound->handle;
}

void CSoundEngine::DeregisterSound(int handle) {
    CLockScope lock(m_lock);
    if (handle == 0) return;
    SSound* sound = GetSound(handle);
    if (sound == nullptr) return;
    // The sound has to stop while its slot and collector still exist: RemovePlayingAt finds the
    // buffer to release through them.
    if (sound->playing) StopSound(handle);
    SSoundsCollector* collector = SlotAt(m_collectors, sound->collector);
    if (collector != nullptr && --collector->references <= 0) {
        if (m_cache != nullptr) m_cache->Unload(collector->bufferId);
        m_collectors[static_cast<unsigned>(collector->id)] = nullptr;
        delete collector;
        if (--m_collectorCount < 0) NUK_ASSERT_RLS("sounds collectors count underflow");
    }
    m_sounds[static_cast<unsigned>(handle)] = nullptr;
    delete sound;
    if (--m_soundCount < 0) NUK_ASSERT_RLS("sounds count underflow\n");
    SoundPrintf(MT_INFO, "%i: sound deregistered\n", handle);
}

void CSoundEngine::LoadSoundBuffer(int handle) {
    CLockScope lock(m_lock);
    SSound* sound = GetSound(handle);
    if (sound == nullptr) return;
    SSoundsCollector* collector = GetCollector(sound->collector);
    if (collector == nullptr) return;
    if (m_cache == nullptr) return;
    // The id alone does not prove that the buffer is there, so the cache is asked too. This makes
    // the call cheap enough for PlaySound to repeat it each time.
    if (collector->bufferId > 0 && m_cache->Contains(collector->bufferId)) return;
    collector->bufferId = m_cache->Load(collector->fileName);
}

bool CSoundEngine::PlaySound(int sourceHandle, int soundHandle) {
    // Playing nothing counts as success, so callers need no test of their own when sound is off or
    // a file was missing at registration.
    if (!m_initialized || soundHandle == 0) return true;
    SSound* sound = GetSound(soundHandle);
    if (sound == nullptr) return false;
    // A sound handle plays once at a time, which is why StopSound may end at the first record it
    // finds. Overlapping plays of one file need several handles.
    if (sound->playing) return false;
    SSoundsCollector* collector = GetCollector(sound->collector);
    if (collector == nullptr) return false;
    SSoundSource* source = GetSource(sourceHandle);
    if (source == nullptr) return false;
    LoadSoundBuffer(soundHandle);

    CLockScope lock(m_lock);
    const int hwId = source->PlayBuffer(collector->bufferId, m_environment, sound->priority);
    if (hwId < 0) return false;
    // A source taken back from another sound is no longer that sound's.
    ForgetTakenSource(hwId, m_playing.Size());
    SPlayingSound* entry = new SPlayingSound{soundHandle, hwId, sourceHandle, m_pool};
    if (entry == nullptr) return false;
    Append(m_playing, entry);
    sound->playing = true;
    return true;
}

void CSoundEngine::ForgetTakenSource(int hwId, unsigned keepPosition) {
    for (unsigned i = m_playing.Size(); i > 0; --i) {
        const unsigned position = i - 1;
        if (position == keepPosition) continue;
        SPlayingSound* entry = m_playing[position];
        if (entry->hwSource != hwId) continue;
        // The pool already stopped the source and lent it anew: only the records go.
        if (SSound* sound = SlotAt(m_sounds, entry->sound)) {
            sound->playing = false;
            if (SSoundsCollector* collector = SlotAt(m_collectors, sound->collector))
                if (m_cache != nullptr) m_cache->Release(collector->bufferId);
        }
        if (SSoundSource* source = SlotAt(m_sources, entry->source)) {
            for (int* id = source->hwSources.begin(); id != source->hwSources.end(); ++id)
                if (*id == hwId) {
                    // Erase invalidates the pointer being walked, so the loop has to end here.
                    source->hwSources.Erase(id);
                    break;
                }
        }
        m_playing.Erase(m_playing.begin() + position);
        delete entry;
    }
}

// Undoes one PlaySound: returns the hardware source to the pool, releases the buffer reference,
// and clears the sound's flag and the source's id. Callers hold the lock, and must allow for the
// later entries moving down by one position.
void CSoundEngine::RemovePlayingAt(unsigned position) {
    SPlayingSound* entry = m_playing[position];
    // An id means something only to the pool that lent it, so it is not freed in a pool made
    // later.
    if (entry->pool != nullptr && entry->pool == m_pool) entry->pool->Free(entry->hwSource);
    if (SSound* sound = SlotAt(m_sounds, entry->sound)) {
        // The release follows the return of the hardware source, because OpenAL refuses to delete
        // a buffer still attached to one.
        if (SSoundsCollector* collector = SlotAt(m_collectors, sound->collector))
            if (m_cache != nullptr) m_cache->Release(collector->bufferId);
        sound->playing = false;
    }
    if (SSoundSource* source = SlotAt(m_sources, entry->source)) {
        for (int* id = source->hwSources.begin(); id != source->hwSources.end(); ++id)
            if (*id == entry->hwSource) {
                source->hwSources.Erase(id);
                break;
            }
    }
    m_playing.Erase(m_playing.begin() + position);
    delete entry;
}

void CSoundEngine::StopSound(int handle) {
    CLockScope lock(m_lock);
    SSound* sound = GetSound(handle);
    if (sound == nullptr) return;
    for (unsigned i = 0; i < m_playing.Size(); ++i)
        if (m_playing[i]->sound == handle) {
            RemovePlayingAt(i);
            return;
        }
}

void CSoundEngine::StopPlayingSoundAt(unsigned position) {
    CLockScope lock(m_lock);
    if (position >= m_playing.Size()) {
        NUK_ASSERT_FATAL("%i: invalid playing sound position in vector\n", static_cast<int>(position));
        return;
    }
    RemovePlayingAt(position);
}

// ------------------------------------------------------------------------------ Callbacks

int CSoundEngine::AddCloseCallback(CloseCallback function, void* argument) {
    SCloseCallback* callback = new SCloseCallback{function, argument};
    if (callback == nullptr) return -1;
    Append(m_closeCallbacks, callback);
    // The index is what RemoveCloseCallback takes. It stays valid because removed slots are set to
    // null and not erased.
    return static_cast<int>(m_closeCallbacks.Size()) - 1;
}

void CSoundEngine::RemoveCloseCallback(int index) {
    if (index < 0 || static_cast<unsigned>(index) >= m_closeCallbacks.Size()) return;
    delete m_closeCallbacks[static_cast<unsigned>(index)];
    m_closeCallbacks[static_cast<unsigned>(index)] = nullptr;
}

// ------------------------------------------------------------------------------ Watcher

void CSoundEngine::WatcherEntry(void* engine) { static_cast<CSoundEngine*>(engine)->WatcherPass(); }

void CSoundEngine::FadeTick(SSoundSource& source) {
    source.changed[SSoundSource::CH_GAIN] = true;
    source.level += source.fadeStep;
    // Rounding can leave the sum slightly off the target, so a near hit snaps to it. Without this
    // the level could step past the target and keep going; the step of 0 makes WatcherPass leave
    // the source alone.
    if (std::fabs(source.level - source.fadeTarget) < kLevelEpsilon) {
        source.level = source.fadeTarget;
        source.fadeStep = 0.0f;
    }
    source.SendChanged();
}

void CSoundEngine::WatcherPass() {
    CLockScope lock(m_lock);
    unsigned i = 0;
    while (i < m_playing.Size()) {
        SPlayingSound* entry = m_playing[i];
        // The watcher starts before StartEngine creates the pool, so an early pass may find none.
        if (m_pool != nullptr && !m_pool->IsPlaying(entry->hwSource))
            RemovePlayingAt(i);
        else
            ++i;
    }
    for (SSoundSource* source : m_sources)
        if (source != nullptr && source->fadeStep != 0.0f) FadeTick(*source);
}
