#pragma once
// CSoundEngine: the one object through which the engine plays sound over OpenAL. It opens a
// device and context, owns the hardware source pool and the sound buffer cache, and hands out
// integer handles for sound sources (logical emitters with volume, fade level and 3D
// properties), sounds (a file bound to a shared collector) and close callbacks. A watcher
// thread notices finished sounds and advances volume fades every 60 ms.
//
// Handles are positions in their registry; a deregistered record leaves an empty slot and
// handles are never reused. Sound handle 0 is a placeholder (no sound); source handles start
// at 0.
//
// Locking: every registry access, source setter and watcher pass runs under the engine's
// re-entrant lock. The engine calls neither the stream player nor the music engine while it
// holds it (close callbacks run outside it), so its lock is always the innermost one.

#include <cstdint>

#include "NUK/Str.h"
#include "NUK/Vector.h"
#include "NUK/lock.h"
#include "libkestle/multimedia/WatcherThread.h"

class CHWSourcesManager;
class CHWBuffersManager;

// The reverb environments of the sources. Nothing in this system enables them: while
// disabled, applying and clearing a source's sends do nothing.
class CSoundEnvironment {
public:
    bool IsEnabled() const { return m_enabled; }

private:
    bool m_enabled = false;
};

struct SSoundSource {
    // Applies every property (changed or not) to hardware source hwId.
    void ApplyAll(int hwId);
    // Sends the changed properties to every hardware source held.
    void SendChanged();
    // Plays the cached buffer bufferId on a hardware source of priority; its id or -1.
    int PlayBuffer(int bufferId, CSoundEnvironment* environment, int priority);

    int id = 0;
    float level = 1.0f;
    float volume = 1.0f;
    float referenceDistance = 5.0f;
    float maxDistance = 100.0f;
    float pitch = 1.0f;
    float position[3] = {0, 0, 0};
    float direction[3] = {0, 0, 0};
    float velocity[3] = {0, 0, 0};
    bool looping = false;
    bool environmentEnabled = true;
    bool reserved = false;
    float fadeStep = 0.0f;
    float fadeTarget = 1.0f;
    bool relative = false;
    enum { CH_GAIN, CH_REF_DISTANCE, CH_MAX_DISTANCE, CH_PITCH, CH_POSITION, CH_DIRECTION, CH_VELOCITY,
           CH_LOOPING, CH_ENVIRONMENT, CH_RELATIVE, CH_COUNT };
    bool changed[CH_COUNT] = {};
    nuk::CVector<int> hwSources;  // the first is the reserved one when there is one
    int environmentIds[2] = {-1, -1};
    CHWSourcesManager* pool = nullptr;
    CHWBuffersManager* cache = nullptr;
    int references = 1;
    int userValue = 1;
};

struct SSound {
    int handle = 0;
    int collector = 0;
    int priority = 2;
    bool playing = false;
};

struct SSoundsCollector {
    int id = 0;
    nuk::CStr fileName;
    int references = 0;
    int bufferId = -1;
};

struct SPlayingSound {
    int sound = 0;
    int hwSource = 0;
    int source = 0;
    CHWSourcesManager* pool = nullptr;
};

class CSoundEngine {
public:
    using CloseCallback = void (*)(void* argument);

    CSoundEngine();
    // Close, then reports what is still registered or playing and frees it.
    virtual ~CSoundEngine();
    CSoundEngine(const CSoundEngine&) = delete;
    CSoundEngine& operator=(const CSoundEngine&) = delete;

    // ---- Life cycle -------------------------------------------------------------------------
    // Opens deviceName (null: the default device; when a named device fails, the default one),
    // creates the context, starts the watcher and creates the pool and the cache.
    bool Init(const char* deviceName);
    bool InitHardware();  // "Generic Hardware"; mode 2
    bool InitSoftware();  // "Generic Software"; mode 1
    bool OpenDevice(const char* deviceName);
    // The device (or the default one) with its context made current; false after a report.
    bool OpenAndSetUp(const char* deviceName);
    // The placeholder sound, the watcher, the source pool and the buffer cache.
    bool StartEngine(const char* deviceName);
    // Stops the watcher, runs the close callbacks, stops every playing sound and source,
    // unloads the buffers and closes the device. Registrations survive.
    void Close();

    // ---- Sources ----------------------------------------------------------------------------
    int RegisterSource(bool reserve);
    void DeregisterSource(int handle);
    bool IsSourceValid(int handle) const;
    void SetSourceVolume(int handle, float volume);
    void SetSourceLevel(int handle, float level);
    void SetSourceRelative(int handle, bool relative);
    void SetSourceUserValue(int handle, int value);
    bool UpdateSource(int handle);
    void FadeSource(int handle, float target, unsigned ms);
    bool IsSourceAtLevel(int handle, float value);
    bool PlaySource(int handle);
    void StopSource(int handle);
    bool QueueSourceBuffer(int handle, unsigned alBuffer);
    void UnqueueSourceBuffer(int handle);
    int GetSourceProcessedBuffers(int handle);
    bool IsSourcePlaying(int handle);

    // ---- Sounds -----------------------------------------------------------------------------
    int RegisterSound(const nuk::CStr& fileName, bool preload);
    void DeregisterSound(int handle);
    bool PlaySound(int sourceHandle, int soundHandle);
    void StopSound(int handle);
    void StopPlayingSoundAt(unsigned position);
    void LoadSoundBuffer(int handle);

    // ---- Close callbacks --------------------------------------------------------------------
    int AddCloseCallback(CloseCallback function, void* argument);
    void RemoveCloseCallback(int index);

    // One watcher pass: finished sounds are stopped, fades advance by one tick.
    void WatcherPass();

    // ---- State ------------------------------------------------------------------------------
    bool IsInitialized() const { return m_initialized; }
    int GetMode() const { return m_mode; }
    const nuk::CStr& GetDeviceName() const { return m_deviceName; }
    CHWSourcesManager* GetSourcePool() const { return m_pool; }
    CHWBuffersManager* GetBufferCache() const { return m_cache; }
    // The record of a valid source handle, else null (no report).
    SSoundSource* FindSource(int handle) const;
    const SSound* FindSound(int handle) const;
    const SSoundsCollector* FindCollector(int id) const;
    unsigned GetPlayingCount() const { return m_playing.Size(); }
    const SPlayingSound* GetPlayingAt(unsigned position) const;
    int GetSourceCount() const { return m_sourceCount; }
    int GetSoundCount() const { return m_soundCount; }
    int GetCollectorCount() const { return m_collectorCount; }
    bool IsWatcherRunning() const { return m_watcher.IsRunning(); }

    // Public as the engine's other parts and the video textures read it.
    bool m_initialized = false;

private:
    struct SCloseCallback {
        CloseCallback function;
        void* argument;
    };

    static void WatcherEntry(void* engine);
    // The record of handle, or null after "%i: invalid source handle\n".
    SSoundSource* GetSource(int handle) const;
    SSound* GetSound(int handle) const;
    SSoundsCollector* GetCollector(int id) const;
    // Removes the playing entry at position: stops and frees its hardware source, releases
    // its buffer, clears its sound's playing flag. Call under the lock.
    void RemovePlayingAt(unsigned position);
    // Forgets the playing entries that held hwId, which the pool has lent to a new holder.
    void ForgetTakenSource(int hwId, unsigned keepPosition);
    // Destroys a source record; its reserved hardware source goes back to the pool.
    void DestroySource(SSoundSource* source);
    void FadeTick(SSoundSource& source);

    int m_mode = 0;
    void* m_device = nullptr;   // ALCdevice
    void* m_context = nullptr;  // ALCcontext
    mutable nuk::CCriticalSection m_lock;
    CWatcherThread m_watcher;
    nuk::CStr m_deviceName;
    nuk::CStr m_vendor, m_renderer, m_extensions;

    int m_nextSourceId = 0;
    int m_sourceCount = 0;
    nuk::CVector<SSoundSource*> m_sources;
    int m_nextCollectorId = 0;
    int m_collectorCount = 0;
    nuk::CVector<SSoundsCollector*> m_collectors;
    int m_nextSoundHandle = 1;
    int m_soundCount = 0;
    nuk::CVector<SSound*> m_sounds;

    CHWSourcesManager* m_pool = nullptr;
    CHWBuffersManager* m_cache = nullptr;
    nuk::CVector<SPlayingSound*> m_playing;
    nuk::CVector<SCloseCallback*> m_closeCallbacks;
    CSoundEnvironment* m_environment = nullptr;
};
