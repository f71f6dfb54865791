#pragma once
// CBasicApp: the engine's application object. It owns the frame timer and the system timer,
// the console, the log facility, the configuration and the list of top-level windows; it
// runs the message loop with its idle step and reports the frame rate once a second. One
// instance per process, reached from anywhere through GetThisApp().
//
// A program derives its own application class; its Init calls CBasicApp::Init first, then
// creates the desktop window and makes it the main window. Everything here runs on the
// thread that created the object.

#include <cstdint>

#include "libkestle/core/app/Console.h"
#include "platform/MessageQueue.h"

class CBasicOglWnd;
class CBasicWnd;
class CConfigFile;
class CDesktopWnd;
class CMemUsageList;
class CTimer;
class ITimerClock;

namespace nuk {
class CCriticalSection;
class LogFacility;
}  // namespace nuk

class CBasicApp {
public:
    // Makes the lock, sets thisApp (a second application object is reported with
    // "thisApp == NULL" and replaces the first), creates the frame timer and the system
    // timer over clock (null: the platform counter; clock must outlive the application)
    // and registers the once-a-second frame-rate report. commandLine (may be null) is kept,
    // not copied: it must live as long as the application. The console, the log facility
    // and the configuration are made by Init.
    CBasicApp(void* instance, const char* commandLine, const ITimerClock* clock = nullptr);
    // Reports "Unclosed WSA\n" when the socket layer is still started, removes the fps timer
    // and the app-time measurement, destroys and deletes every listed window, deletes the
    // timers (each reports what is still registered), the log facility, the console and the
    // configuration (which saves itself when the command line named its file), then the
    // lock. thisApp is cleared when it still names this object.
    virtual ~CBasicApp();
    CBasicApp(const CBasicApp&) = delete;
    CBasicApp& operator=(const CBasicApp&) = delete;

    // Start-up, called once, in this order: the app-time measurement, the console
    // (CConsole::Create with the first five arguments), the log facility (the console's
    // report callback, version and userName), the configuration ("config.cfg" of the
    // current directory, then the command line), the image library's message handler and
    // the maths routines. A missing "config.cfg" or a bad command line is reported by the
    // configuration. Answers 0.
    virtual int Init(int logFileCount, const SLogFileSpec* logFiles, int msgTypeCount,
                     const SMsgTypeSetting* msgTypes, int mirrorKind, const char* version,
                     const char* userName);

    // The message loop: pumps messages (ProcessMessage) until message 0x8002 heads the
    // queue, then removes it and answers its wParam. A quit message asks the main window to
    // close (CDesktopWnd::RequestClose), whose GUI then posts 0x8002; without a desktop main
    // window the quit message itself ends the loop with its exit code.
    virtual int Run();
    // One pass of the message pump. With no window shown it waits for the next message,
    // however long that takes (-1 when none can be read); with a window shown it takes the
    // next message or, when the queue is empty, runs OnIdle and answers its result. A taken
    // message goes to its window. The message that ends the loop (0x8002) and the quit
    // message are posted again instead, so that the loop running this pass sees them.
    // Otherwise answers 0.
    int ProcessMessage();
    // The idle step: counts the frame; when the main window's GUI window manager holds the
    // frame, each visible listed window gets OnIdlePaused; otherwise the frame is paced
    // (CGUIWndManager::LimitFrameRate with the frame timer), the system timer ticks and
    // fires what is due, the app time is read, and each visible listed window gets
    // OnIdleBegin then OnIdleEnd, in list order. Without a main window that has a GUI
    // window manager it does nothing. Answers 0.
    virtual int OnIdle();

    // ---- Window list ---------------------------------------------------------------------

    // Lists w (with its current window object) at the end; the application owns it from
    // now on. 0, or -1 for a null window or when the list entry could not be allocated
    // (reported).
    int AddWindow(CBasicWnd* w);
    // As AddWindow, with dialog id id. Id 0 is reported ("dialog id cannot be 0!\n") and
    // the window stays listed as an ordinary window.
    virtual int AddDialog(int id, CBasicWnd* w);
    // Calls w's Destroy, destroys its window object and deletes it, then unlists it (every
    // entry of it, should it be listed more than once); the main window is cleared when it
    // was w. 0, or -1 when w is not listed.
    int RemoveWindow(CBasicWnd* w);
    // The listed window whose entry has window object h, or null.
    CBasicWnd* GetWindowByHandle(platform::WindowHandle h) const;
    // The first listed window with dialog id id (0: ordinary windows), or null.
    virtual CBasicWnd* GetDialogById(int id) const;
    // True when the listed window with window object h has a dialog id.
    virtual bool IsDialogWindow(platform::WindowHandle h) const;
    // Sets the window-shown flag from the visible flags of the listed windows. Answers 0.
    int UpdateActiveState();
    int GetWindowCount() const { return m_windowCount; }
    bool IsWindowShown() const { return m_windowShown; }

    // Makes w the main window and activates it. -1 for null, else 0. w stays owned by
    // whoever owns it (normally the window list).
    int SetMainWnd(CBasicOglWnd* w);
    CBasicOglWnd* GetMainWnd() const { return m_mainWnd; }
    // The window of the command-window entry; null while none is set.
    CBasicWnd* GetCommandWnd() const;

    // ---- Services ------------------------------------------------------------------------

    // Whether a resource may be loaded from path; this application accepts every path.
    virtual bool IsValidPath(const char* path);
    // Reads the milliseconds since Init into the app time and answers them (low 32 bits).
    unsigned UpdateTime();
    unsigned GetAppTime() const { return m_appTime; }
    unsigned GetFrameCounter() const { return m_frameCounter; }

    // Lets the frame timer, the system timer, the configuration and each listed window
    // report into list, then adds "Console" (4 bytes) and "BasicApp" (96 bytes, plus 20 per
    // listed window). Answers list.
    virtual CMemUsageList& GetMemUsage(CMemUsageList& list);

    CConsole* GetConsole() const { return m_console; }
    CConfigFile* GetConfig() const { return m_config; }
    CTimer* GetFrameTimer() const { return m_frameTimer; }
    CTimer* GetSystemTimer() const { return m_systemTimer; }
    nuk::LogFacility* GetLogFacility() const { return m_logFacility; }
    void* GetInstance() const { return m_instance; }
    const char* GetCommandLineText() const { return m_commandLine; }

protected:
    // The desktop window, set by the derived application class when it creates one; this
    // class neither sets nor reads it.
    CDesktopWnd* m_desktopWnd = nullptr;

private:
    // One entry of the circular window list; the sentinel's window is null.
    struct SWndNode {
        platform::WindowHandle handle;
        CBasicWnd* window;
        SWndNode* next;
        SWndNode* prev;
        int dialogId;  // 0 for an ordinary window
    };

    SWndNode* FindNode(const CBasicWnd* w) const;
    SWndNode* FindNodeByHandle(platform::WindowHandle h) const;
    void Unlink(SWndNode* node);
    // Sends the char messages that follow message in the queue to the main window as
    // synthesised key messages; true when message is taken care of that way.
    bool SendPendingChars(const platform::Message& message);
    // Asks the main window, when it is a desktop with a GUI, to close (its GUI then posts
    // the message that ends the loop); false when there is none to ask.
    bool AskMainWindowToClose();
    static void OnFpsTimer(int id, void* userData);

    CTimer* m_frameTimer = nullptr;
    CTimer* m_systemTimer = nullptr;
    CConsole* m_console = nullptr;
    CConfigFile* m_config = nullptr;
    nuk::CCriticalSection* m_lock = nullptr;  // made here, used by no code of this class
    SWndNode m_windows;                        // the sentinel
    int m_windowCount = 0;
    void* m_instance;
    bool m_windowShown = false;
    const char* m_commandLine;
    SWndNode* m_commandWnd = nullptr;          // nothing sets it
    CBasicOglWnd* m_mainWnd = nullptr;
    int m_fpsTimerId = -1;
    unsigned m_frameCounter = 0;
    unsigned m_lastFpsFrame = 0;
    unsigned m_appTime = 0;                    // ms since Init, low 32 bits
    int m_appTimeId = -1;
    nuk::LogFacility* m_logFacility = nullptr;
};

// The one application object, or null before it exists and after it is destroyed.
extern CBasicApp* thisApp;
CBasicApp* GetThisApp();
