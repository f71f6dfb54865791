#pragma once
// CGUIWndManager: the GUI of one desktop window. This is the part of it that the
// application's idle step and the desktop window drive: the frame hold, the frame-rate
// limiter with the GUI clock, the frames-per-second value shown by the diagnostics overlay,
// the quit request that ends the application's message loop, the GUI's sound and music
// engines and its random generator.

class CDesktopWnd;
class CMusicEngine;
class CSoundEngine;
class CTimer;

// The GUI clock: milliseconds accumulated by the frame-rate limiter, process-wide.
unsigned GetGUITime();

class CGUIWndManager {
public:
    // Quit request of ProcessMessage.
    static constexpr int kMsgQuitRequest = 2;
    // Frame-rate limit when the configuration names none.
    static constexpr int kDefaultFrameRateLimit = 500;

    // An empty manager of no desktop; no frame-rate limit until Init. Creates the sound and
    // music engines (not initialised).
    CGUIWndManager();
    // Shuts the sound down (ShutdownSound) and frees the random generator.
    virtual ~CGUIWndManager();
    CGUIWndManager(const CGUIWndManager&) = delete;
    CGUIWndManager& operator=(const CGUIWndManager&) = delete;

    // Start-up when the desktop is shown: keeps desktop (not owned), seeds the random
    // generator with GetRandomSeed (0 when the STRING key "replay" is set), initialises the
    // sound (InitSound) and takes the frame-rate limit from the INT key "fpslimit" of the
    // application's configuration, or 500 without one (0 means no limit; the key is not
    // created).
    void Init(CDesktopWnd* desktop);

    // ---- Sound ---------------------------------------------------------------------------
    // Creates the sound engine and the music engine; either stays null when it cannot be
    // allocated.
    virtual void CreateSoundSystem();
    // Unless the bool option "nosound" is set: the software device when "system/sound" is
    // true, else the hardware one, then the music engine. In every case the GUI sound source
    // is registered (not reserved, user value 2, listener-relative).
    virtual void InitSound();
    // Stops the music, deregisters the GUI sound source and deletes both engines.
    virtual void ShutdownSound();
    CSoundEngine* GetSoundEngine() const { return m_soundEngine; }
    CMusicEngine* GetMusicEngine() const { return m_musicEngine; }
    int GetGUISoundSource() const { return m_guiSoundSource; }

    // ---- Random numbers ------------------------------------------------------------------
    // The seed of the GUI's generator; 0 in this class, so every run draws the same numbers.
    virtual unsigned GetRandomSeed();
    // The next number of the GUI's generator (0 to 32767); 0 with a report before Init.
    int Rand();
    // A new generator state seeded with Rand(), owned by the caller (the music engine).
    unsigned* CreateRandSeedGenerator();

    // The single input entry of the GUI. Quit request (kMsgQuitRequest): when CanQuit
    // agrees, PostQuit. d and e are accepted and not used. Input messages are not handled
    // here: this manager keeps no input state and no GUI windows.
    virtual void ProcessMessage(int id, int a, int b, int c, int d, int e);

    // Whether the GUI lets the application quit; this manager always does.
    virtual bool CanQuit();

    // The desktop's idle step: while HasQueuedMessages, ProcessMessage(1, ...) handles one
    // queued GUI message; then the frame passes in this order. This manager queues nothing
    // and its passes do nothing.
    virtual bool HasQueuedMessages() const { return false; }
    virtual void OnFrameBegin() {}
    virtual void OnFrame() {}
    virtual void Draw() {}
    virtual void OnFrameEnd() {}
    // The frame pass of a held frame.
    virtual void OnIdlePaused() {}
    // Whether the GUI holds key as down; this manager keeps no key state.
    virtual bool IsKeyDown(int /*key*/) const { return false; }

    // Posts message 0x8002 (wParam 0), which ends the innermost message loop, to the desktop
    // window; before the desktop has a window object, to the calling thread.
    void PostQuit();

    // True when more frames are to be held than were released; the idle step then gives
    // each visible window only its paused call.
    bool IsFrameHeld() const { return m_framesToHold > m_framesReleased; }

    // One frame's pacing, once per idle step: the milliseconds since the frame timer's last
    // tick; with a limit L > 0 a frame shorter than 1000 / L ms (integer division) sleeps
    // for the rest, and the time slept (the next tick) is added. The frame timer is then
    // advanced by the elapsed time, and so is the GUI clock. frameTimer != 0.
    void LimitFrameRate(CTimer* frameTimer);

    // Stores the frames-per-second value that the diagnostics overlay shows.
    void SetFps(float fps) { m_fps = fps; }
    float GetFps() const { return m_fps; }

    int GetFrameRateLimit() const { return m_frameRateLimit; }
    CDesktopWnd* GetDesktop() const { return m_desktop; }

protected:
    int m_framesToHold = 0;     // frame-hold counters: nothing changes them after construction
    int m_framesReleased = 0;

private:
    // Advances the GUI clock by ms.
    static void AdvanceTimers(unsigned ms);

    CDesktopWnd* m_desktop = nullptr;  // not owned; set by Init
    CSoundEngine* m_soundEngine = nullptr;  // owned
    CMusicEngine* m_musicEngine = nullptr;  // owned
    int m_guiSoundSource = -1;
    unsigned m_randomSeed = 0;
    unsigned* m_randSeedGenerator = nullptr;  // owned; made by Init
    int m_frameRateLimit = 0;          // frames per second; 0: no limit
    float m_fps = 0.0f;
};
