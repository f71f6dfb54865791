#include "libkestle/core/app/BasicApp.h"

#include <FreeImage.h>

#include <climits>
#include <cstdio>

#include "NUK/Assert.h"
#include "NUK/LogFacility.h"
#include "NUK/lock.h"
#include "NUK/vfs_base.h"
#include "libkestle/core/app/BuildProfile.h"
#include "libkestle/core/app/ConfigFile.h"
#include "libkestle/core/app/Timer.h"
#include "libkestle/core/math/MathRoutines.h"
#include "libkestle/core/net/StreamSocket.h"
#include "libkestle/core/render/BasicOglWnd.h"
#include "libkestle/core/render/BasicWnd.h"
#include "libkestle/core/render/DesktopWnd.h"
#include "libkestle/core/stats/MemUsage.h"
#include "libkestle/gui/WndManager.h"
#include "platform/Window.h"

CBasicApp* thisApp = nullptr;

CBasicApp* GetThisApp() { return thisApp; }

namespace {

constexpr unsigned kFpsPeriodMs = 1000;
constexpr int kMemUsageBase = 96;       // bytes of the application object
constexpr int kMemUsagePerWindow = 20;  // bytes of one window-list entry
constexpr int kMemUsageConsole = 4;
// lParam bit of a synthesised key message that came from an input-method character.
constexpr intptr_t kImeCharFlag = intptr_t(1) << 29;

unsigned ClampToUnsigned(uint64_t value) {
    return value > UINT_MAX ? UINT_MAX : static_cast<unsigned>(value);
}

// The image library's messages go to the application's console as two ERROR lines.
void ImageLibraryMessage(FREE_IMAGE_FORMAT format, const char* message) {
    CConsole* console = thisApp != nullptr ? thisApp->GetConsole() : nullptr;
    const char* formatName = FreeImage_GetFormatFromFIF(format);
    // An unknown format has no name; it is shown the way the C library shows a null text.
    CConsole::Printf(console, MT_ERROR, 1, "FreeImage Error:%s Format\n",
                     formatName != nullptr ? formatName : "(null)");
    CConsole::Printf(console, MT_ERROR, 1, "%s\n", message != nullptr ? message : "");
}

// Puts a message that ends a message loop back into the queue, where the loop peeks for it.
void PostAgain(const platform::Message& message) {
    if (message.window != 0 &&
        platform::PostToWindow(message.window, message.id, message.wParam, message.lParam))
        return;
    platform::PostToThread(platform::CurrentThreadId(), message.id, message.wParam, message.lParam);
}

// Lets a child report into a fresh list and adds that list to list.
template <class T>
void MergeReport(T& child, CMemUsageList& list) {
    CMemUsageList childList;
    child.GetMemUsage(childList);
    list.Merge(childList);
}

}  // namespace

// ---- Construction -----------------------------------------------------------------------------

CBasicApp::CBasicApp(void* instance, const char* commandLine, const ITimerClock* clock)
    : m_instance(instance), m_commandLine(commandLine) {
    m_lock = new nuk::CCriticalSection;
    if (m_lock != nullptr) m_lock->Init();
    if (thisApp != nullptr) NUK_ASSERT_RLS("thisApp == NULL");
    thisApp = this;
    m_windows = {0, nullptr, &m_windows, &m_windows, 0};
    m_frameTimer = new CTimer(clock);
    m_systemTimer = new CTimer(clock);
    if (m_systemTimer != nullptr)
        m_fpsTimerId = m_systemTimer->AddTimer(kFpsPeriodMs, false, &CBasicApp::OnFpsTimer, this);
}

CBasicApp::~CBasicApp() {
    if (IsWSAInitialised()) NUK_ASSERT_RLS("Unclosed WSA\n");
    if (m_systemTimer != nullptr) {
        if (m_fpsTimerId >= 0) m_systemTimer->RemoveTimer(m_fpsTimerId);
        if (m_appTimeId >= 0) m_systemTimer->RemoveMeasurement(m_appTimeId);
    }
    while (m_windows.next != &m_windows) RemoveWindow(m_windows.next->window);
    m_mainWnd = nullptr;

    delete m_frameTimer;
    m_frameTimer = nullptr;
    delete m_systemTimer;
    m_systemTimer = nullptr;

    delete m_logFacility;
    m_logFacility = nullptr;
    // The configuration may still write messages while it saves itself: never to a console
    // that is gone.
    if (m_console != nullptr) CConfigFile::SetMessageConsole(nullptr);
    delete m_console;
    m_console = nullptr;
    delete m_config;
    m_config = nullptr;

    if (m_lock != nullptr) m_lock->Delete();
    delete m_lock;
    if (thisApp == this) thisApp = nullptr;
}

int CBasicApp::Init(int logFileCount, const SLogFileSpec* logFiles, int msgTypeCount,
                    const SMsgTypeSetting* msgTypes, int mirrorKind, const char* version,
                    const char* userName) {
    if (m_systemTimer != nullptr) m_appTimeId = m_systemTimer->AddMeasurement(false);
    m_console = CConsole::Create(logFileCount, logFiles, msgTypeCount, msgTypes, mirrorKind);
    m_logFacility = new nuk::LogFacility(m_console, &CConsole::ReportCallback, version, userName);

    m_config = new CConfigFile;
    CConfigFile::SetMessageConsole(m_console);
    if (m_config != nullptr) {
        nuk::CVirtualFileSystem* currentDir = new nuk::CVirtualFileSystem;
        if (currentDir != nullptr) m_config->LoadDefault(currentDir, "config.cfg", 0);
        m_config->ParseCommandLineText(m_commandLine);
        delete currentDir;
    }

    FreeImage_SetOutputMessage(&ImageLibraryMessage);
    ChooseMathRoutines(false, false);
    return 0;
}

// ---- Message loop -----------------------------------------------------------------------------

int CBasicApp::Run() {
    platform::Message message{};
    platform::PeekMessage(&message, 0, 0, 0, false);
    while (message.id != platform::kMsgAppEndLoop) {
        ProcessMessage();
        if (platform::PeekMessage(&message, 0, 0, 0, false) && message.id == platform::kMsgQuit) {
            platform::PeekMessage(&message, 0, platform::kMsgQuit, platform::kMsgQuit, true);
            if (!AskMainWindowToClose()) return static_cast<int>(message.wParam);
            platform::PeekMessage(&message, 0, 0, 0, false);
        }
    }
    platform::PeekMessage(&message, 0, platform::kMsgAppEndLoop, platform::kMsgAppEndLoop, true);
    return static_cast<int>(message.wParam);
}

bool CBasicApp::AskMainWindowToClose() {
    // Only the desktop's GUI posts the message that ends the loop; with no desktop to ask,
    // nothing ever would, so the caller ends the loop on the quit message itself.
    CDesktopWnd* desktop = dynamic_cast<CDesktopWnd*>(m_mainWnd);
    if (desktop == nullptr || desktop->GetGUIWndManager() == nullptr) return false;
    desktop->RequestClose();
    return true;
}

int CBasicApp::ProcessMessage() {
    platform::Message message;
    if (!m_windowShown) {
        if (platform::GetMessage(&message) < 0) return -1;
    } else if (!platform::PeekMessage(&message, 0, 0, 0, true)) {
        return OnIdle();
    }
    if (message.id == platform::kMsgAppEndLoop || message.id == platform::kMsgQuit) {
        PostAgain(message);
        return 0;
    }
    // There are no accelerator tables and no dialog messages on this platform: every
    // message is translated and dispatched below.
    if (SendPendingChars(message)) return 0;
    platform::DispatchMessage(message);
    return 0;
}

bool CBasicApp::SendPendingChars(const platform::Message& message) {
    const platform::WindowHandle window = message.window;
    if (window == 0 || m_mainWnd == nullptr || window != m_mainWnd->GetHWnd()) return false;

    platform::Message pending;
    bool deadChars = false;
    while (platform::PeekMessage(&pending, window, platform::kMsgDeadChar, platform::kMsgDeadChar, true))
        deadChars = true;
    while (platform::PeekMessage(&pending, window, platform::kMsgSysDeadChar, platform::kMsgSysDeadChar, true))
        deadChars = true;
    if (deadChars) return true;

    // A key message and the characters it produced reach the window as one message each:
    // the character in the high word, the key of the first message in the low word.
    bool sent = false;
    const uintptr_t key = message.wParam & 0xFFFF;
    for (const unsigned id : {platform::kMsgChar, platform::kMsgSysChar}) {
        while (platform::PeekMessage(&pending, window, id, id, true)) {
            const uintptr_t wParam = ((pending.wParam & 0xFFFF) << 16) + key;
            platform::SendToWindow(window, platform::kMsgApp, wParam, message.lParam);
            sent = true;
        }
    }
    while (platform::PeekMessage(&pending, window, platform::kMsgImeChar, platform::kMsgImeChar, true)) {
        platform::SendToWindow(window, platform::kMsgApp, 0, message.lParam | kImeCharFlag);
        sent = true;
    }
    return sent;
}

int CBasicApp::OnIdle() {
    CGUIWndManager* gui = m_mainWnd != nullptr ? m_mainWnd->GetGUIWndManager() : nullptr;
    if (gui == nullptr || m_frameTimer == nullptr || m_systemTimer == nullptr) return 0;
    ++m_frameCounter;

    if (gui->IsFrameHeld()) {
        for (SWndNode* node = m_windows.next; node->window != nullptr; node = node->next)
            if (node->window->IsVisible()) node->window->OnIdlePaused();
        return 0;
    }
    gui->LimitFrameRate(m_frameTimer);
    m_systemTimer->Update(ClampToUnsigned(m_systemTimer->Tick()));
    UpdateTime();
    for (SWndNode* node = m_windows.next; node->window != nullptr; node = node->next) {
        if (!node->window->IsVisible()) continue;
        node->window->OnIdleBegin();
        node->window->OnIdleEnd();
    }
    return 0;
}

void CBasicApp::OnFpsTimer(int /*id*/, void* userData) {
    CBasicApp* app = static_cast<CBasicApp*>(userData);
    const unsigned frames = app->m_frameCounter - app->m_lastFpsFrame;
    char text[32];
    std::snprintf(text, sizeof text, "Fps:%i  \n", static_cast<int>(frames));
    CGUIWndManager* gui = app->m_mainWnd != nullptr ? app->m_mainWnd->GetGUIWndManager() : nullptr;
    if (gui != nullptr) gui->SetFps(static_cast<float>(frames));
    app->m_lastFpsFrame = app->m_frameCounter;
    if (app->m_console != nullptr) app->m_console->WriteStatus(text);
}

// ---- Window list ------------------------------------------------------------------------------

CBasicApp::SWndNode* CBasicApp::FindNode(const CBasicWnd* w) const {
    for (SWndNode* node = m_windows.next; node->window != nullptr; node = node->next)
        if (node->window == w) return node;
    return nullptr;
}

CBasicApp::SWndNode* CBasicApp::FindNodeByHandle(platform::WindowHandle h) const {
    for (SWndNode* node = m_windows.next; node->window != nullptr; node = node->next)
        if (node->handle == h) return node;
    return nullptr;
}

void CBasicApp::Unlink(SWndNode* node) {
    node->prev->next = node->next;
    node->next->prev = node->prev;
    delete node;
    --m_windowCount;
}

int CBasicApp::AddWindow(CBasicWnd* w) {
    // A null window would read as the sentinel and end every walk of the list early.
    if (w == nullptr) return -1;
    SWndNode* node = new SWndNode{w->GetHWnd(), w, &m_windows, m_windows.prev, 0};
    if (node == nullptr) return -1;
    m_windows.prev->next = node;
    m_windows.prev = node;
    ++m_windowCount;
    return 0;
}

int CBasicApp::AddDialog(int id, CBasicWnd* w) {
    if (AddWindow(w) != 0) return -1;
    if (id == 0) NUK_ASSERT_RLS("dialog id cannot be 0!\n");
    m_windows.prev->dialogId = id;
    return 0;
}

int CBasicApp::RemoveWindow(CBasicWnd* w) {
    if (w == nullptr || FindNode(w) == nullptr) return -1;
    // While it tears down, the window is still listed and still the main window: the main
    // window's managers are reached through the application as they are deleted.
    w->Destroy();
    if (w->GetHWnd() != 0) platform::DestroyWindow(w->GetHWnd());
    delete w;
    // Every entry of it goes, so that none is left naming the deleted window (only its
    // address is compared).
    for (SWndNode* node = m_windows.next; node != &m_windows;) {
        SWndNode* next = node->next;
        if (node->window == w) Unlink(node);
        node = next;
    }
    if (m_mainWnd == w) m_mainWnd = nullptr;
    return 0;
}

CBasicWnd* CBasicApp::GetWindowByHandle(platform::WindowHandle h) const {
    SWndNode* node = FindNodeByHandle(h);
    return node != nullptr ? node->window : nullptr;
}

CBasicWnd* CBasicApp::GetDialogById(int id) const {
    for (SWndNode* node = m_windows.next; node->window != nullptr; node = node->next)
        if (node->dialogId == id) return node->window;
    return nullptr;
}

bool CBasicApp::IsDialogWindow(platform::WindowHandle h) const {
    SWndNode* node = FindNodeByHandle(h);
    return node != nullptr && node->dialogId != 0;
}

int CBasicApp::UpdateActiveState() {
    bool shown = false;
    for (SWndNode* node = m_windows.next; node->window != nullptr; node = node->next)
        shown = shown || node->window->IsVisible();
    m_windowShown = shown;
    return 0;
}

int CBasicApp::SetMainWnd(CBasicOglWnd* w) {
    if (w == nullptr) return -1;
    m_mainWnd = w;
    if (GetBuildProfile().makeMainWndCurrent != nullptr)
        GetBuildProfile().makeMainWndCurrent(w);
    else
        w->Activate();
    return 0;
}

CBasicWnd* CBasicApp::GetCommandWnd() const {
    return m_commandWnd != nullptr ? m_commandWnd->window : nullptr;
}

// ---- Services ---------------------------------------------------------------------------------

bool CBasicApp::IsValidPath(const char* /*path*/) { return true; }

unsigned CBasicApp::UpdateTime() {
    uint64_t elapsed = 0;
    if (m_systemTimer != nullptr && m_appTimeId >= 0 &&
        m_systemTimer->GetMeasurement(m_appTimeId, &elapsed) == 0)
        m_appTime = static_cast<unsigned>(elapsed);
    return m_appTime;
}

CMemUsageList& CBasicApp::GetMemUsage(CMemUsageList& list) {
    if (m_frameTimer != nullptr) MergeReport(*m_frameTimer, list);
    if (m_systemTimer != nullptr) MergeReport(*m_systemTimer, list);
    if (m_config != nullptr) MergeReport(*m_config, list);
    for (SWndNode* node = m_windows.next; node->window != nullptr; node = node->next)
        MergeReport(*node->window, list);
    list.AddEntry(kMemUsageConsole, "Console", false);
    list.AddEntry(kMemUsageBase + kMemUsagePerWindow * m_windowCount, "BasicApp", false);
    return list;
}
