#pragma once
// CMusicEngine: background music as two streamed channels over the sound engine. The music
// channel plays the tracks of the selected style one after another in random order, the
// effects channel plays its effects separated by random pauses. Styles belong to main styles;
// choosing another style of the selected main style cross-fades to its tracks. A watcher
// schedules everything every 50 ms; fades last 1000 ms.
//
// Lock order: the music engine's lock, then the stream player's, then the sound engine's.

#include "NUK/Str.h"
#include "NUK/Vector.h"
#include "NUK/lock.h"
#include "libkestle/multimedia/WatcherThread.h"

class CSoundEngine;
class CSoundStream;

struct SMusicTrack {
    SMusicTrack() = default;
    // Closes its stream in its player.
    ~SMusicTrack();
    SMusicTrack(const SMusicTrack&) = delete;
    SMusicTrack& operator=(const SMusicTrack&) = delete;

    int id = 0;
    nuk::CStr fileName;
    CSoundStream* player = nullptr;
    int streamId = 0;
    bool enabled = true;    // effects only
    bool removing = false;  // effects only
};

struct SEffectDelay {
    unsigned minimum = 0;  // ms
    unsigned maximum = 0;  // ms
    unsigned counter = 0;
    unsigned limit = 0;    // watcher ticks
    unsigned step = 0;
    bool active = false;
    bool restartPending = false;
};

struct SStyle {
    SStyle() = default;
    // Destroys its tracks, effects and delay.
    ~SStyle();
    SStyle(const SStyle&) = delete;
    SStyle& operator=(const SStyle&) = delete;

    nuk::CStr name;
    nuk::CVector<SMusicTrack*> tracks;
    nuk::CVector<SMusicTrack*> effects;
    bool fade = false;
    int liveTracks = 0;
    int liveEffects = 0;
    SEffectDelay* delay = nullptr;
};

struct SMainStyle {
    SMainStyle() = default;
    ~SMainStyle();
    SMainStyle(const SMainStyle&) = delete;
    SMainStyle& operator=(const SMainStyle&) = delete;

    nuk::CStr name;
    int selectedStyle = -1;
    nuk::CVector<SStyle*> styles;
};

class CMusicEngine {
public:
    static constexpr unsigned kFadeMs = 1000;

    CMusicEngine();
    // Close(true).
    ~CMusicEngine();
    CMusicEngine(const CMusicEngine&) = delete;
    CMusicEngine& operator=(const CMusicEngine&) = delete;

    // Starts the stream player on engine, registers the two reserved sources, takes a random
    // state from the GUI's seed generator and starts the watcher. Nothing when initialised.
    void Init(CSoundEngine* engine);
    // Volume of both channels.
    void SetVolume(float volume);
    // Selects style id of the selected main style (see the scheduling in the source).
    bool SetStyle(int styleId, bool keepCurrent);
    bool GetFadeFlag();
    // Stops the current track at once, or fades it out when fade or the style's fade flag is
    // set; the next track is forgotten.
    void StopTrack(bool fade);
    // StopTrack(fade), then the current effect fades out and both effects are forgotten.
    void Stop(bool fade);
    // Deletes effect slot id of the selected style; a playing effect fades out first.
    void RemoveEffect(int effectId);
    // Stops the watcher and the current streams; full also destroys the styles and the player.
    void Close(bool full);

    // ---- Setting up the styles (this system has no file for them) ---------------------------
    // Each answers the new id, or -1 when the main style or style does not exist or the engine
    // has no stream player yet (tracks and effects are opened in it: Init first).
    int AddMainStyle(const nuk::CStr& name);
    int AddStyle(int mainStyle, const nuk::CStr& name, bool fade);
    int AddTrack(int mainStyle, int style, const nuk::CStr& fileName);
    int AddEffect(int mainStyle, int style, const nuk::CStr& fileName);
    // The pause between effects of a style, in milliseconds.
    bool SetEffectDelay(int mainStyle, int style, unsigned minimumMs, unsigned maximumMs);
    bool SelectMainStyle(int mainStyle);
    // Seeds the process-wide random state of the track choice.
    void SetRandomSeed(unsigned seed);
    // A number from the process-wide random state (the runtime's rand without one).
    static int Random();

    // One watcher pass.
    void WatcherPass();

    // ---- State ------------------------------------------------------------------------------
    bool IsInitialized() const { return m_initialized; }
    CSoundStream* GetPlayer() const { return m_player; }
    int GetMusicSource() const { return m_musicSource; }
    int GetEffectsSource() const { return m_effectsSource; }
    const SMusicTrack* GetCurrentTrack() const { return m_currentTrack; }
    const SMusicTrack* GetNextTrack() const { return m_nextTrack; }
    const SMusicTrack* GetCurrentEffect() const { return m_currentEffect; }
    const SMusicTrack* GetNextEffect() const { return m_nextEffect; }
    bool IsSingleTrack() const { return m_singleTrack; }
    bool IsSingleEffect() const { return m_singleEffect; }
    const SStyle* GetStyle(int mainStyle, int style) const;
    bool IsWatcherRunning() const { return m_watcher.IsRunning(); }

private:
    static void WatcherEntry(void* engine);
    SMainStyle* SelectedMainStyle() const;
    SStyle* SelectedStyle() const;
    SStyle* StyleAt(int mainStyle, int style) const;
    // Opens fileName on the player as the next entry of list (a style's tracks or effects);
    // its id, or -1.
    int AddStream(nuk::CVector<SMusicTrack*>& list, int& liveCount, const nuk::CStr& fileName);
    SMusicTrack* ChooseTrack(const SStyle* style, int excludeId) const;
    SMusicTrack* ChooseEffect(const SStyle* style, int excludeId) const;
    void MusicChannelPass(SStyle* style);
    void EffectsChannelPass(SStyle* style);
    // Counts the effect pause down; true while it still holds the next effect back.
    bool EffectPauseHolds();
    // Deletes effect slot id of style.
    void DeleteEffect(SStyle& style, int id);
    void DestroyStyles();

    CSoundEngine* m_soundEngine = nullptr;
    CSoundStream* m_player = nullptr;  // owned
    bool m_initialized = false;
    bool m_vorbisExtension = false;
    nuk::CVector<SMainStyle*> m_mainStyles;
    int m_selectedMainStyle = -1;
    bool m_styleUnset = true;
    SMusicTrack* m_currentTrack = nullptr;
    SMusicTrack* m_nextTrack = nullptr;
    bool m_trackFadeOut = false;
    bool m_singleTrack = false;
    SMusicTrack* m_currentEffect = nullptr;
    SMusicTrack* m_nextEffect = nullptr;
    bool m_effectFadeOut = false;
    bool m_singleEffect = false;
    int m_musicSource = -1;
    int m_effectsSource = -1;
    float m_musicLevel = 1.0f;
    float m_effectsLevel = 1.0f;
    float m_masterVolume = 1.0f;
    SEffectDelay* m_effectDelay = nullptr;
    nuk::CCriticalSection* m_lock = nullptr;  // owned
    CWatcherThread m_watcher;
    int m_currentStyleId = -1;
};
