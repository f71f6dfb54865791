#pragma once
// CGUIWndManager: the GUI of one desktop window. It keeps the top-level GUI windows with
// their stacking order and focus, the dialog windows, the GUI timers and keyboard shortcuts
// that components register, the console command route, the input state (keys, mouse) and
// its processing, the frame-rate limiter with the GUI clock, the GUI's sound and music
// engines and its random generator.

#include <cstdint>
#include <functional>

#include "NUK/Str.h"
#include "NUK/Vector.h"
#include "libkestle/gui/GUIShortcut.h"
#include "libkestle/gui/GUITimer.h"
#include "libkestle/gui/MessageFront.h"

class CConfigFile;
class CDesktopWnd;
class CDiagInfo;
class CGUICmdTarget;
class IGUIConsoleLines;
class CGUIToolTip;
class CGUIWnd;
class CMemUsageList;
class CMLString;
class CMusicEngine;
class CSoundEngine;
class CTimer;
class CVideoDump;

// The GUI clock: milliseconds accumulated by the frame-rate limiter, process-wide.
unsigned GetGUITime();

// The receiver of console commands that no window takes: 0 from Handle means taken.
class IGUIConsoleCommandHandler {
public:
    virtual ~IGUIConsoleCommandHandler() = default;
    virtual int Handle(const char* command) = 0;
};

class CGUIWndManager {
public:
    // Quit request of ProcessMessage.
    static constexpr int kMsgQuitRequest = 2;
    // Frame-rate limit when the configuration names none.
    static constexpr int kDefaultFrameRateLimit = 500;
    // Button flag of a dialog's Confirm button.
    static constexpr int kDialogConfirm = 4;
    // Entries of the key-state table (virtual keys 0 .. 221).
    static constexpr int kKeyStateCount = 222;

    // An empty manager of no desktop; no frame-rate limit until Init. Creates the sound and
    // music engines (not initialised).
    CGUIWndManager();
    // Deletes every window, stops the sound, reports GUI timers and shortcuts still
    // registered, frees the rest.
    virtual ~CGUIWndManager();
    CGUIWndManager(const CGUIWndManager&) = delete;
    CGUIWndManager& operator=(const CGUIWndManager&) = delete;

    // ---- Virtual operations, in their order ----------------------------------------------
    // Creates the sound engine and the music engine; either stays null when it cannot be
    // allocated.
    virtual void CreateSoundSystem();
    // Unless the bool option "nosound" is set: the software device when "system/sound" is
    // true, else the hardware one, then the music engine. In every case the GUI sound source
    // is registered (not reserved, user value 2, listener-relative).
    virtual void InitSound();
    // Stops the music, deregisters the GUI sound source and deletes both engines.
    virtual void ShutdownSound();
    virtual void ReservedOperation1() {}
    virtual void ReservedOperation2() {}
    virtual void OnDesktopResize(int /*width*/, int /*height*/, int /*sizeType*/) {}
    // Each visible window's paused-idle operation.
    virtual void OnIdlePaused();
    // The frame steps of every visible window, front to back: begin (frame updates), frame
    // (canvases, then each main window locked with its graphics brought up to date; nothing
    // while the GUI is paused) and end (nothing while paused).
    virtual void OnFrameBegin();
    virtual void OnFrame();
    virtual void OnFrameEnd();
    // The components the last frame begin's frame-update broadcast and the last frame end's
    // after-draw broadcast visited, windows included: a frame's cost in components.
    int GetFrameUpdateVisits() const { return m_frameUpdateVisits; }
    int GetAfterDrawVisits() const { return m_afterDrawVisits; }
    // Clears the frame, draws the windows back to front (their graphics only while the GUI
    // is not paused), unlocks every window, draws the overlay and the profiler display,
    // swaps, feeds the video dump and grabs the frame when grabbing.
    virtual void Draw();
    virtual void DrawAfterOverlay() {}
    virtual void CreateDialogs();
    // Runs dialog template index at the dialog's own position.
    virtual int ShowDialog(int flags, int index, const CMLString* caption, const CMLString* text,
                           CGUICmdTarget* target, const char* value);
    // Runs dialog template index at (x, y); the result bits of the dialog.
    virtual int ShowDialogAt(int flags, int index, int x, int y, const CMLString* caption, const CMLString* text,
                             CGUICmdTarget* target, const char* value);
    // Every window but the tool tip localizes again.
    virtual void RelocalizeWindows();
    virtual int LoadWindowSettings(CConfigFile* config);
    virtual int SaveWindowSettings(CConfigFile* config);
    // Whether the GUI lets the application quit; this manager always does.
    virtual bool CanQuit();
    virtual void CreateDefaultDialogs();
    // The one tool tip, made with the desktop as owner (once).
    virtual void CreateToolTip();
    // value when not 0; 0 runs ExecuteConsoleCommand.
    virtual int HandleManagementEvent(int value, CGUIWnd* target, int value2);
    // The built-in debug keys: 0 when the key was taken, 1 otherwise.
    virtual int ProcessDebugKey(int key, int repeat, int flags);
    // The dialog window of index; an index outside the list is reported and 0 is used; a
    // missing dialog is made on first use. Null while there is no dialog list.
    virtual CGUIWnd* GetDialogWnd(int index);
    // The seed of the GUI's generator; 0 in this class, so every run draws the same numbers.
    virtual unsigned GetRandomSeed();
    // Offers the console window's command line to the windows and the console command
    // handler; "> ???" when nobody took it. Nothing without a console window.
    virtual void ExecuteConsoleCommand();

    // The single input entry of the GUI (d and e are accepted and not used).
    virtual void ProcessMessage(int id, int a, int b, int c, int d, int e);
    // Whether front messages wait for GUI message 1.
    virtual bool HasQueuedMessages() const { return m_front.HasMessages(); }
    // Whether the key (or mouse button 1 left, 2 right, 4 middle) is down.
    virtual bool IsKeyDown(int key) const;

    // ---- Start-up ------------------------------------------------------------------------
    // Start-up when the desktop is shown: keeps desktop (not owned), makes the video dump,
    // reads "record", "replay" and "grab", seeds the random generator with GetRandomSeed (0
    // when "replay" is set), initialises the sound and takes the frame-rate limit from the
    // INT key "fpslimit" (500 without one; 0 means no limit; the key is not created).
    virtual void Init(CDesktopWnd* desktop);
    CSoundEngine* GetSoundEngine() const { return m_soundEngine; }
    CMusicEngine* GetMusicEngine() const { return m_musicEngine; }
    int GetGUISoundSource() const { return m_guiSoundSource; }

    // ---- Random numbers ------------------------------------------------------------------
    // The next number of the GUI's generator (0 to 32767); 0 with a report before Init.
    int Rand();
    // A new generator state seeded with Rand(), owned by the caller (the music engine).
    unsigned* CreateRandSeedGenerator();

    // ---- Windows -------------------------------------------------------------------------
    // Localizes wnd, lists it, focuses and activates it.
    void AddWnd(CGUIWnd* wnd);
    // Unlists wnd (not deleted); wnd, or null when it was not listed (reported).
    CGUIWnd* RemoveWnd(CGUIWnd* wnd);
    void SetFocusedWnd(CGUIWnd* wnd);
    // Lists wnd again in its band: system windows in front, then the others.
    void PlaceWnd(CGUIWnd* wnd);
    void ActivateWnd(CGUIWnd* wnd);
    void FocusAndActivate(CGUIWnd* wnd);
    // Drops wnd's front messages and moves the focus on when wnd had it.
    void OnWndHidden(CGUIWnd* wnd);
    // A window is being deleted: every front message for it is dropped, and it is no longer
    // the console window.
    void OnWndDeleted(const CGUIWnd* wnd);
    // Gives each visible window a layer below the windows in front of it.
    void UpdateLayers();
    void DeleteAllWindows();
    bool HasWnd(const CGUIWnd* wnd) const;
    int GetWndCount() const { return static_cast<int>(m_windows.Size()); }
    CGUIWnd* GetWnd(int index) const;
    CGUIWnd* GetFocusedWnd() const { return m_focusedWnd; }
    CGUIWnd* GetModalWnd() const { return m_modalWnd; }
    void SetModalWnd(CGUIWnd* wnd) { m_modalWnd = wnd; }
    CGUIToolTip* GetToolTip() const { return m_toolTip; }
    void SetLayersDirty() { m_layersDirty = true; }
    bool AreLayersDirty() const { return m_layersDirty; }
    bool IsEditorMode() const { return m_editorMode; }
    bool IsGUIPaused() const { return m_guiPaused; }
    bool IsDiscardingInput() const { return m_discardInput; }
    CGUIMessageFront& GetMessageFront() { return m_front; }

    // ---- Dialogs -------------------------------------------------------------------------
    // caption and text are keys; with localize they are translated under the dialog's name.
    int ShowLocalizedDialog(int flags, int index, const char* caption, const char* text, CGUICmdTarget* target,
                            const char* value, bool localize);
    int GetDialogCount() const { return static_cast<int>(m_dialogs.Size()); }

    // ---- Timers --------------------------------------------------------------------------
    // A repeating (or one-shot) timer of target; its GUI id (from 1, never reused), or -1
    // when the application's system timer cannot count it.
    int RegisterTimer(unsigned periodMs, CGUICmdTarget* target, GUITimerHandler handler, const nuk::CStr* name,
                      bool repeat);
    // Starts the timer again with a new period; the new system timer id (-1 when not found).
    int ReuseTimer(unsigned periodMs, int guiId, bool repeat);
    void PauseTimer(int guiId);
    void UnregisterTimer(int guiId);
    bool IsTimerActive(int guiId) const;
    // The application timer's event for systemId: the record's handler, then a one-shot
    // record is unregistered.
    void OnSystemTimer(int systemId, unsigned periods);
    int GetTimerCount() const { return static_cast<int>(m_timers.Size()); }
    const SGUITimer* FindTimer(int guiId) const;

    // ---- Shortcuts -----------------------------------------------------------------------
    int RegisterShortcut(int key, int modifiers, CGUICmdTarget* target, GUIShortcutHandler handler,
                         bool evenWhenDisabled);
    void UnregisterShortcut(int id);
    int GetShortcutCount() const { return static_cast<int>(m_shortcuts.Size()); }

    // ---- Commands ------------------------------------------------------------------------
    // Offers command to every visible, enabled window; true when one took it.
    bool ProcessCommand(const nuk::CStr* command);
    // The console window (not owned), shown and hidden by the console key. When it is a
    // terminal, console commands are the lines entered into it and the answers go to its log.
    void SetConsoleWnd(CGUIWnd* wnd) { m_consoleWnd = wnd; }
    CGUIWnd* GetConsoleWnd() const { return m_consoleWnd; }
    // Takes over handler.
    void SetConsoleCommandHandler(IGUIConsoleCommandHandler* handler);

    // ---- Input ---------------------------------------------------------------------------
    int GetMouseX() const;
    int GetMouseY() const;
    // The key state and mouse position read again from the system and the desktop.
    void UpdateInputState();
    // Posts the marker that ends the discarding of input (0x8001); without a way to post it,
    // the pending key and mouse messages of the desktop are dropped instead.
    void DiscardPendingInput();
    int GetProfilerReportMode() const { return m_reportMode; }
    bool IsProfilerReportShown() const { return m_showReport; }
    bool IsProfilerGraphShown() const { return m_showGraph; }

    // ---- Frame grabbing ------------------------------------------------------------------
    // While on, every drawn frame is saved as <grab folder>/<counter as %06d>.tga (".tga"
    // when the configuration's "videoformat" is "tga", else ".jpg"); the counter goes up
    // with each saved frame, so no frame overwrites another. Off at start.
    void SetFrameGrabbing(bool on) { m_frameGrabbing = on; }
    bool IsFrameGrabbing() const { return m_frameGrabbing; }
    void SetGrabFolder(const char* folder) { m_grabFolder = folder; }
    const nuk::CStr& GetGrabFolder() const { return m_grabFolder; }
    int GetGrabCounter() const { return m_grabCounter; }
    // Saves the frame drawn last under the next name; 0, or -1 when it could not be saved
    // (the counter then stays).
    int GrabFrame();

    // The tool tip's timer ran out: the hint of the component under the mouse in the first
    // visible window hit there goes into the tool tip, which is placed near the mouse and
    // shown when the bool option "mouseover_hints" (true when missing) allows it. An empty
    // hint changes nothing.
    void UpdateMouseOverHint();

    // Posts message 0x8002 (wParam 0), which ends the innermost message loop, to the desktop
    // window; before the desktop has a window object, to the calling thread.
    void PostQuit();
    // The lParam of the 0x8002 that a quit request posts: the application quits. A modal
    // loop that meets it ends and leaves it queued, so that the loops around it end as well,
    // the application's own loop last; a modal loop's own end (lParam 0) ends that loop only.
    static constexpr intptr_t kEndLoopQuitsApplication = 1;

    // True when more frames are to be held than were released; the idle step then gives
    // each visible window only its paused call.
    bool IsFrameHeld() const { return m_framesToHold > m_framesReleased; }

    // What the frame-rate limiter waits with: the platform's sleep unless a test gives one
    // that moves its clock. An empty sleeper restores the platform's.
    using FrameSleeper = std::function<void(unsigned ms)>;
    void SetFrameSleeper(FrameSleeper sleeper) { m_frameSleeper = std::move(sleeper); }
    // The limit a configured or given value stands for: a negative one is no limit at all
    // but a mistake, and gives the default.
    static int ClampFrameRateLimit(int limit);

    // One frame's pacing, once per idle step: the milliseconds since the frame timer's last
    // tick; with a limit L > 0 a frame shorter than 1000 / L ms (integer division) sleeps
    // for the rest, and the time slept (the next tick) is added. The frame timer is then
    // advanced by the elapsed time, and so are the GUI clock and the GUI timers.
    virtual void LimitFrameRate(CTimer* frameTimer);
    // Adds ms to the GUI clock and to every running GUI timer.
    void AdvanceTimers(unsigned ms);

    // Stores the frames-per-second value that the diagnostics overlay shows.
    void SetFps(float fps);
    float GetFps() const { return m_fps; }
    void SetFrameRateLimit(int limit) { m_frameRateLimit = ClampFrameRateLimit(limit); }
    int GetFrameRateLimit() const { return m_frameRateLimit; }
    CDesktopWnd* GetDesktop() const { return m_desktop; }
    // The diagnostics overlay, made by Init for a desktop; null before.
    CDiagInfo* GetDiagInfo() const { return m_diagInfo; }
    CMemUsageList& GetMemUsage(CMemUsageList& list);
    // The text of the window's first child on the clipboard, every line feed preceded by a
    // carriage return.
    void CopyDebugWndText(CGUIWnd* wnd);

protected:
    // The dialog window of a template entry; null while dialogs cannot be made.
    virtual CGUIWnd* MakeDialogWnd(int index);
    // Runs dialog with its texts; its result bits (0 when it cannot run).
    virtual int RunDialog(CGUIWnd* dialog, int flags, int x, int y, const CMLString* caption, const CMLString* text,
                          const char* value);
    // The console window's command line (its terminal's last command), and a line written to
    // it (to its terminal's log). Empty, and nothing, when the console is not a terminal.
    virtual nuk::CStr ReadConsoleCommand();
    virtual void AddConsoleLine(const char* line);
    // The console window's lines (a terminal serves them), or null.
    IGUIConsoleLines* GetConsoleLines() const;

    // The limiter's wait: with a limit L > 0, a frame of elapsed ms shorter than 1000 / L ms
    // sleeps for the rest. Answers the frame's length, the time slept included.
    unsigned PaceFrame(CTimer* frameTimer, unsigned elapsed);
    // The generator starts again from seed.
    void SeedRandom(unsigned seed);
    // The input state whole, for a recorder: keys 0 .. 221 and the raw mouse position.
    void GetInputState(unsigned char keys[kKeyStateCount], int& mouseX, int& mouseY) const;
    void SetInputState(const unsigned char keys[kKeyStateCount], int mouseX, int mouseY);

    int m_framesToHold = 0;     // frame-hold counters: only a replay of a recording moves them
    int m_framesReleased = 0;

private:
    // No operation of the system turns editor mode on; tests do through this hook, which
    // only the test support defines.
    friend struct SGUIEditorModeTestHook;

    // Posts 0x8002 with lParam endKind (0, or kEndLoopQuitsApplication).
    void PostEndLoop(intptr_t endKind);
    static void SystemTimerCallback(int systemId, unsigned periods, void* manager);
    CTimer* SystemTimer() const;
    int FindTimerIndex(int guiId) const;
    int FindShortcutIndex(int id) const;
    void ReportLeaks();
    // Message processing.
    bool FindVisibleModal() const;
    void ProcessFrontMessage();
    // Visits the windows; false when the message ended there because input is discarded.
    bool Dispatch(int id, int a, int b, int c, bool modalPresent, int& keyAnswer);
    bool DispatchToWnd(CGUIWnd* wnd, int id, int a, int b, int c, bool modalPresent, int& keyAnswer);
    void ProcessKey(int key, int b, int c, bool down);
    void DispatchKey(int key, int modifiers, bool down);
    int ModifierMask() const;
    void FocusFromMouse();
    void UpdateDrag(CGUIWnd* wnd, int id, int a, int b, int c);
    void EndDrag(CGUIWnd* wnd, int id, int a, int b, int c);
    void SetKey(int key, bool down);
    // The frame cycle (WndManagerFrame.cpp).
    void ClearFrame();
    void DrawWindows();
    void DrawWindowGraphics(CGUIWnd* wnd);
    void DrawProfiler();

    CDesktopWnd* m_desktop = nullptr;  // not owned; set by Init
    CSoundEngine* m_soundEngine = nullptr;  // owned
    CMusicEngine* m_musicEngine = nullptr;  // owned
    CVideoDump* m_videoDump = nullptr;      // owned; made by Init
    CDiagInfo* m_diagInfo = nullptr;        // owned; made by Init
    int m_guiSoundSource = -1;
    unsigned m_randomSeed = 0;
    unsigned* m_randSeedGenerator = nullptr;  // owned; made by Init
    int m_frameRateLimit = 0;          // frames per second; 0: no limit
    FrameSleeper m_frameSleeper;       // empty: the platform's sleep
    float m_fps = 0.0f;

    nuk::CVector<SGUITimer*> m_timers;        // owned
    nuk::CVector<SGUIShortcut*> m_shortcuts;  // owned
    nuk::CVector<CGUIWnd*> m_windows;         // owned; index 0 is the front
    nuk::CVector<CGUIWnd*> m_dialogs;         // also in m_windows
    CGUIWnd* m_modalWnd = nullptr;
    CGUIWnd* m_consoleWnd = nullptr;
    IGUIConsoleCommandHandler* m_consoleHandler = nullptr;  // owned
    CGUIWnd* m_focusedWnd = nullptr;
    CGUIToolTip* m_toolTip = nullptr;  // also in m_windows
    CGUIMessageFront m_front;

    unsigned char m_keys[kKeyStateCount] = {};
    int m_rawMouseX = 0, m_rawMouseY = 0;
    int m_lastMouseX = 0, m_lastMouseY = 0;
    nuk::CStr m_recordFile;
    nuk::CStr m_grabFolder;
    bool m_frameGrabbing = false;
    int m_grabCounter = 0;
    int m_frameUpdateVisits = 0;
    int m_afterDrawVisits = 0;
    bool m_recording = false;
    bool m_showReport = false;
    bool m_showGraph = true;
    int m_reportMode = 0;
    bool m_guiPaused = false;
    bool m_layersDirty = false;
    bool m_discardInput = false;
    bool m_editorMode = false;
};
