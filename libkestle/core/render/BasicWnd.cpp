/*
 * Creates top-level windows and turns the platform's messages into calls on the window object they
 * belong to. WndProc looks the object up by handle in the application's list, unpacks the
 * parameters and calls a virtual handler; the base handlers record position, size, buttons and
 * modifier keys. When m_visible changes, the application recomputes its own flag from its windows.
 * For a fullscreen window, SetFullscreen has to come before Create, which saves the desktop's
 * display mode that Destroy and SwitchDisplayMode later put back.
 */
#include "libkestle/core/render/BasicWnd.h"

#include "NUK/Assert.h"
#include "libkestle/core/app/BasicApp.h"
#include "libkestle/core/app/ConfigFile.h"
#include "libkestle/core/render/AppAccess.h"
#include "libkestle/core/render/DesktopWnd.h"
#include "libkestle/core/stats/MemUsage.h"
#include "platform/MessageBox.h"

namespace {

constexpr int kWheelDelta = 120;

// The application recomputes its window-shown flag from its listed windows, so a window
// that is not listed changes nothing.
void RefreshShownFlag() {
    CBasicApp* app = GetThisApp();
    if (app != nullptr) app->UpdateActiveState();
}

int Low(uintptr_t value) { return static_cast<int>(value & 0xFFFF); }
int High(uintptr_t value) { return static_cast<int>((value >> 16) & 0xFFFF); }
// Packed coordinates can be negative, for instance on a monitor left of the primary one, so the 16
// bits go through short: 0xFFF6 gives -10 here, while Low gives 65526.
int SignedLow(intptr_t value) { return static_cast<short>(value & 0xFFFF); }
int SignedHigh(intptr_t value) { return static_cast<short>((value >> 16) & 0xFFFF); }

// Registers the engine's window class unless an earlier window did.
void RegisterClassOnce(bool noCursor, const char* menuName) {
    // The class is shared by the windows Create makes, so the cursor and menu choices of the first
    // one to register it also hold for later ones.
    if (platform::FindWindowClass(CBasicWnd::kClassName, nullptr)) return;
    platform::WindowClass windowClass;
    windowClass.name = CBasicWnd::kClassName;
    windowClass.style = platform::kClassOwnDC;
    windowClass.procedure = &CBasicWnd::WndProc;
    windowClass.cursor = !noCursor;
    windowClass.menuName = menuName != nullptr ? menuName : "";
    if (platform::RegisterWindowClass(windowClass)) return;
    CConsole::Printf(AppConsole(), MT_ERROR, 1,
                     "Can't register window class 'wndclassSimplest'. Perhaps you are running under WIN9x "
                     "with UNICODE and you don't have MSLU.\n");
    platform::ShowMessageBox("Can't register window class 'wndclassSimplest'.\nPerhaps you are running under "
                             "WIN9x with UNICODE and you don't have MSLU.",
                             "REGISTERCLASS ERROR", 0);
}

// The visible flag of w changed to visible: the application's window-shown flag follows.
void VisibilityChanged() { RefreshShownFlag(); }

}  // namespace

// Position and size are stored as short, so they must fit in -32768 to 32767.
CBasicWnd::CBasicWnd(void* /*instance*/, int x, int y, int width, int height)
    : m_width(static_cast<short>(width)),
      m_height(static_cast<short>(height)),
      m_x(static_cast<short>(x)),
      m_y(static_cast<short>(y)) {
    m_fullscreenMode.size = 0;
}

CBasicWnd::~CBasicWnd() = default;

// ---- Creation -----------------------------------------------------------------------------

int CBasicWnd::Create(int /*ignored*/, bool noCursor, bool borderless, bool caption, bool resizable,
                      const char* menuName) {
    // Fullscreen takes precedence over resizable, and resizable over borderless. The caption flag
    // has an effect only in the two framed cases.
    m_className = kClassName;
    RegisterClassOnce(noCursor, menuName);

    // This starts as the wanted client area. For framed styles AdjustWindowRect widens it: with a
    // frame 8 wide on each side, 0 to 800 becomes -8 to 808, and the window is made 816 wide so
    // that 800 remain inside. Fullscreen and borderless windows use it unchanged.
    platform::Rect rect{0, 0, m_width, m_height};
    uint32_t style = platform::kStylePopup;
    if (m_fullscreen) {
        m_fullscreenMode = platform::DisplayMode{};
        // Saved before the switch, because afterwards the current mode would no longer be the
        // desktop's.
        platform::EnumDisplaySettings(platform::kCurrentDisplayMode, &m_desktopMode);
        const unsigned depth = AppConfigBool("system/true_color", true) ? 32u : 16u;
        const unsigned refreshRate = static_cast<unsigned>(AppConfigInt("system/refresh_rate", 0));
        int bestMode = -1;
        unsigned bestFrequency = 0;
        int modeCount = 0;
        // A mode must match width, height and depth exactly and report a frequency. The first
        // match is taken; a later one replaces it only if it has the configured refresh rate or
        // the frequency held so far is 0. With 75 configured and matches at 60, 75 and 85, the
        // choice moves from 60 to 75 and stays there; with 0 configured it stays at 60.
        for (int i = 0; platform::EnumDisplaySettings(i, &m_fullscreenMode); ++i) {
            ++modeCount;
            if (m_fullscreenMode.width != static_cast<unsigned>(m_width) ||
                m_fullscreenMode.height != static_cast<unsigned>(m_height) || m_fullscreenMode.bitsPerPel != depth)
                continue;
            if ((m_fullscreenMode.fields & platform::kModeFrequency) != 0 &&
                ((bestMode < 0 || bestFrequency == 0) ||
                 (refreshRate != 0 && m_fullscreenMode.frequency == refreshRate))) {
                bestMode = i;
                bestFrequency = m_fullscreenMode.frequency;
            }
            CConsole::Printf(AppConsole(), MT_DEBUG, 1, "%i ", static_cast<int>(bestFrequency));
        }
        CConsole::Printf(AppConsole(), MT_DEBUG, 1, "\ndepth:%i, mode:%i bestmode:%i\n",
                         static_cast<int>(m_desktopMode.bitsPerPel), modeCount, bestMode);
        if (bestMode < 0) NUK_ASSERT_RLS("No valid videomode");
        // Without a best mode the current one is applied again and the window made anyway.
        platform::EnumDisplaySettings(bestMode, &m_fullscreenMode);
        platform::ChangeDisplaySettings(&m_fullscreenMode, platform::kChangeTest);
        platform::ChangeDisplaySettings(&m_fullscreenMode, platform::kChangeFullscreen);
    } else if (resizable) {
        style = platform::kStylePopup | platform::kStyleThickFrame | platform::kStyleMinimizeBox |
                platform::kStyleMaximizeBox | platform::kStyleBorder;
        if (caption) style |= platform::kStyleCaption | platform::kStyleSysMenu;
        // WndProc forwards size messages to OnSize only when this is set, so they leave the stored
        // size of a fixed window alone.
        m_resizable = true;
        platform::AdjustWindowRect(&rect, style, platform::kExStyleAppWindow);
    } else if (!borderless) {
        style = platform::kStylePopup | platform::kStyleBorder;
        if (caption) style |= platform::kStyleCaption | platform::kStyleSysMenu;
        platform::AdjustWindowRect(&rect, style, platform::kExStyleAppWindow);
    }
    m_hWnd = platform::CreateClassWindow(m_className, L"^_^", style, platform::kExStyleAppWindow, m_x, m_y,
                                         rect.right - rect.left, rect.bottom - rect.top);
    ReadClientOffset();
    return 0;
}

int CBasicWnd::Attach(platform::WindowHandle window) {
    // The handle is stored first because ReadClientOffset queries m_hWnd. The stored position and
    // size are not read from the adopted window.
    m_hWnd = window;
    ReadClientOffset();
    return 0;
}

// A window edge at 100 and a client edge at 108 give an offset of 8, which OnMove later subtracts.
// If the query fails, the earlier offsets stay.
void CBasicWnd::ReadClientOffset() {
    platform::Rect windowRect;
    platform::Rect clientRect;
    if (!platform::GetWindowInfo(m_hWnd, &windowRect, &clientRect)) return;
    m_clientOffsetX = static_cast<short>(clientRect.left - windowRect.left);
    m_clientOffsetY = static_cast<short>(clientRect.top - windowRect.top);
}

void CBasicWnd::Destroy() {
    // Create fills m_desktopMode, so a fullscreen window must have gone through it before this
    // runs.
    if (m_fullscreen) platform::ChangeDisplaySettings(&m_desktopMode, 0);
}

// ---- Showing ------------------------------------------------------------------------------

void CBasicWnd::ShowWithAccelerators(const char* /*resourceName*/) {
    m_accelerators = nullptr;
    Show();
}

void CBasicWnd::Show() {
    if (m_hWnd != 0) platform::ShowWindow(m_hWnd, platform::kShowShow);
    // Set even without a window object, and before RefreshShownFlag, since the application works
    // its flag out from the windows' visible flags.
    m_visible = 1;
    RefreshShownFlag();
}

void CBasicWnd::Hide() {
    if (m_hWnd != 0) platform::ShowWindow(m_hWnd, platform::kShowHide);
    m_visible = 0;
    RefreshShownFlag();
}

bool CBasicWnd::SwitchDisplayMode(bool toDesktop) {
    // Neither stored mode is modified by a switch, so a window can go back and forth each time the
    // application gains or loses activation.
    if (!m_fullscreen) return true;
    return platform::ChangeDisplaySettings(toDesktop ? &m_desktopMode : &m_fullscreenMode,
                                           platform::kChangeFullscreen) == platform::kChangeSuccessful;
}

void CBasicWnd::ClipMouse(bool clip) {
    if (!clip) {
        platform::ClipCursor(nullptr);
        return;
    }
    platform::Rect rect;
    // The rectangle is a snapshot: after the window moves or changes size, the cursor has to be
    // clipped again. A failed query leaves the current clipping as it was.
    if (platform::GetWindowRect(m_hWnd, &rect)) platform::ClipCursor(&rect);
}

void CBasicWnd::UpdateKeyModifiers() {
    // In Win32 the lowest bit of a key state is the toggle state, not the pressed state, so it is
    // masked off and a value of 1 counts as up.
    m_modifiers[2] = (platform::GetKeyState(platform::kKeyShift) & ~1) != 0 ? 1 : 0;
    m_modifiers[1] = (platform::GetKeyState(platform::kKeyControl) & ~1) != 0 ? 1 : 0;
    m_modifiers[0] = (platform::GetKeyState(platform::kKeyMenu) & ~1) != 0 ? 1 : 0;
}

bool CBasicWnd::IsKeyDown(int key) { return (platform::GetKeyState(key) & 0xFE) != 0; }

// ---- Frame stages and handlers ----------------------------------------------------------------

void CBasicWnd::OnIdleBegin() {}
void CBasicWnd::OnIdleEnd() {}
void CBasicWnd::OnIdlePaused() {}

intptr_t CBasicWnd::OnPaint(platform::WindowHandle window, unsigned id, uintptr_t wParam, intptr_t lParam) {
    return platform::DefWindowProc(window, id, wParam, lParam);
}

void CBasicWnd::OnMouseMove(int dx, int dy, unsigned keyFlags) {
    // WndProc passes the difference from the stored position, so adding it gives the reported
    // point: stored 100 and reported 130 arrive as dx 30. An override that skips this call leaves
    // later differences measured from an old point.
    m_mouseX = static_cast<short>(m_mouseX + dx);
    m_mouseY = static_cast<short>(m_mouseY + dy);
    // Taken afresh from each move, so a button release that this window was never told about is
    // noticed at the next move.
    m_lButton = static_cast<int>(keyFlags & platform::kMouseLeft);
    m_rButton = static_cast<int>(keyFlags & platform::kMouseRight);
    m_mButton = static_cast<int>(keyFlags & platform::kMouseMiddle);
}

void CBasicWnd::OnLButtonUp(unsigned /*keyFlags*/) { m_lButton = 0; }
void CBasicWnd::OnLButtonDown(unsigned /*keyFlags*/) { m_lButton = platform::kMouseLeft; }
void CBasicWnd::OnMButtonUp(unsigned /*keyFlags*/) { m_mButton = 0; }
void CBasicWnd::OnMButtonDown(unsigned /*keyFlags*/) { m_mButton = platform::kMouseMiddle; }
void CBasicWnd::OnRButtonUp(unsigned /*keyFlags*/) { m_rButton = 0; }
void CBasicWnd::OnRButtonDown(unsigned /*keyFlags*/) { m_rButton = platform::kMouseRight; }
void CBasicWnd::OnMouseWheel(int /*notches*/, unsigned /*keyFlags*/) {}

void CBasicWnd::OnKeyDown(int key, intptr_t /*keyData*/, int /*flags*/) {
    if (key == platform::kKeyShift) m_modifiers[2] = 1;
    if (key == platform::kKeyControl) m_modifiers[1] = 1;
    if (key == platform::kKeyMenu) m_modifiers[0] = 1;
}

void CBasicWnd::OnUserMessage() {}

void CBasicWnd::OnKeyUp(int key) {
    if (key == platform::kKeyShift) m_modifiers[2] = 0;
    if (key == platform::kKeyControl) m_modifiers[1] = 0;
    if (key == platform::kKeyMenu) m_modifiers[0] = 0;
}

void CBasicWnd::OnChar(int /*character*/, intptr_t /*keyData*/) {}
int CBasicWnd::OnCommand(int /*code*/, int /*id*/, platform::WindowHandle /*control*/) { return 0; }
int CBasicWnd::OnNotify(unsigned /*code*/, uintptr_t /*id*/, platform::WindowHandle /*from*/) { return 0; }
void CBasicWnd::OnScroll(int /*bar*/, int /*code*/, int /*position*/) {}

void CBasicWnd::OnSize(int width, int height, int /*sizeType*/) {
    m_width = static_cast<short>(width);
    m_height = static_cast<short>(height);
}

int CBasicWnd::OnSetFocus() {
    // Keys released while another window has the focus are not reported here, so without this
    // reset they could stay marked as down.
    m_lButton = m_rButton = m_mButton = 0;
    m_modifiers[0] = m_modifiers[1] = m_modifiers[2] = 0;
    return 0;
}

bool CBasicWnd::OnMove(int x, int y) {
    // The message reports the corner of the client area, so 108 with an offset of 8 is stored as
    // 100. The false answer makes WndProc pass the message on to DefWindowProc.
    m_x = static_cast<short>(x - m_clientOffsetX);
    m_y = static_cast<short>(y - m_clientOffsetY);
    return false;
}

void CBasicWnd::OnClose() {}

CMemUsageList& CBasicWnd::GetMemUsage(CMemUsageList& list) {
    list.AddEntry(static_cast<int>(sizeof(CBasicWnd)), "BasicWnd", false);
    return list;
}

// ---- The window procedure -----------------------------------------------------------------

intptr_t CBasicWnd::WndProc(platform::WindowHandle window, unsigned id, uintptr_t wParam, intptr_t lParam) {
    using namespace platform;
    // The lookup finds nothing for a window that is not listed yet or no longer is, so such
    // messages get a minimal answer of their own. Past that branch both app and w are non-null,
    // which the cases below rely on.
    CBasicApp* app = GetThisApp();
    CBasicWnd* w = app != nullptr ? app->GetWindowByHandle(window) : nullptr;
    if (w == nullptr) {
        switch (id) {
        case kMsgCreate:
        case kMsgSize:
        case kMsgSetFocus:
            return 0;
        case kMsgDestroy:
            if (app == nullptr || app->GetWindowCount() == 0) PostQuit(0);
            return 0;
        default:
            return DefWindowProc(window, id, wParam, lParam);
        }
    }
    // Kept so that the size and show cases refresh the application's flag only on a real change,
    // not on a repeated message.
    const int wasVisible = w->m_visible;

    switch (id) {
    case kMsgCreate:
        return 0;
    case kMsgDestroy:
        if (app->GetWindowCount() == 0) PostQuit(0);
        return 0;
    case kMsgMove:
        return w->OnMove(SignedLow(lParam), SignedHigh(lParam)) ? 0 : DefWindowProc(window, id, wParam, lParam);
    case kMsgSize: {
        const int sizeType = static_cast<int>(wParam);
        if (sizeType == kSizeMinimized || sizeType == kSizeMaxHide) w->m_visible = 0;
        if (sizeType == kSizeRestored || sizeType == kSizeMaximized) w->m_visible = 1;
        if (w->m_visible != wasVisible) VisibilityChanged();
        // The size that comes with minimizing is not passed on, so the last real client size is
        // kept.
        if (w->m_resizable && sizeType != kSizeMinimized)
            w->OnSize(Low(static_cast<uintptr_t>(lParam)), High(static_cast<uintptr_t>(lParam)), sizeType);
        return 0;
    }
    case kMsgSetFocus:
        w->OnSetFocus();
        return 0;
    case kMsgPaint:
        w->OnPaint(window, id, wParam, lParam);
        return 0;
    case kMsgClose: {
        CBasicWnd* mainWnd = app->GetMainWnd();
        CBasicWnd* commandWnd = app->GetCommandWnd();
        // Closing the main or command window asks the message loop to quit and leaves the window
        // listed; any other window is removed on the spot.
        if (w == mainWnd || (commandWnd != nullptr && w == commandWnd)) {
            PostQuit(0);
        } else {
            w->OnClose();
            app->RemoveWindow(w);  // w is deleted here
            // Goes through app because w must not be touched any more.
            app->UpdateActiveState();
        }
        return 0;
    }
    case kMsgShowWindow:
        w->m_visible = wParam == 1 ? 1 : 0;
        if (w->m_visible != wasVisible) VisibilityChanged();
        return 0;
    case kMsgActivateApp: {
        // Whichever window receives the message, it is the main window that reclips the cursor and
        // switches modes; w only contributes its fullscreen flag. The cast gives null if the main
        // window is missing or of another type, and then just the default handling is left.
        CDesktopWnd* mainWnd = dynamic_cast<CDesktopWnd*>(app->GetMainWnd());
        const bool active = wParam != 0;
        if (mainWnd != nullptr) mainWnd->ReclipMouse(active);
        if (w->m_fullscreen && mainWnd != nullptr) {
            if (active) {
                // On activation the mode is switched before the window is restored, so it
                // reappears in its own resolution. On deactivation the order is reversed, so the
                // window is minimized before the desktop's mode returns.
                mainWnd->SwitchDisplayMode(false);
                ShowWindow(mainWnd->GetHWnd(), kShowRestore);
            } else {
                ShowWindow(mainWnd->GetHWnd(), kShowMinimize);
                mainWnd->SwitchDisplayMode(true);
            }
        }
        return DefWindowProc(window, id, wParam, lParam);
    }
    case kMsgNotify: {
        const NotifyHeader* header = reinterpret_cast<const NotifyHeader*>(lParam);
        if (header != nullptr) w->OnNotify(header->code, header->id, header->from);
        return 0;
    }
    case kMsgKeyDown:
        // In Win32, bit 30 tells whether the key was already down, so flags is 0 for a first press
        // and 1 for auto-repeat.
        w->OnKeyDown(static_cast<int>(wParam), lParam, (lParam >> 30) & 1);
        return 0;
    case kMsgKeyUp:
        w->OnKeyUp(static_cast<int>(wParam));
        return 0;
    case kMsgChar:
        CConsole::Printf(AppConsole(), MT_DEBUG, 0, "ALARM! WM_CHAR in WndProc!!!");
        w->OnChar(static_cast<int>(wParam), lParam);
        return 0;
    case kMsgSysKeyDown:
        w->OnKeyDown(static_cast<int>(wParam), lParam, (lParam >> 30) & 1);
        // The handler keeps the modifier bytes current, and the default handling must still follow
        // for system combinations such as Alt+F4 to work.
        return DefWindowProc(window, id, wParam, lParam);
    case kMsgSysKeyUp:
        w->OnKeyUp(static_cast<int>(wParam));
        return DefWindowProc(window, id, wParam, lParam);
    case kMsgSysChar:
        w->OnChar(static_cast<int>(wParam), lParam);
        return DefWindowProc(window, id, wParam, lParam);
    case kMsgCommand:
        w->OnCommand(High(wParam), Low(wParam), static_cast<WindowHandle>(lParam));
        return 0;
    case kMsgSysCommand: {
        // Win32 uses the low four bits of the command internally, so they are masked off before
        // the comparison: 0xF143 is matched as 0xF140. Answering 0 without the default handling is
        // what refuses the request.
        const unsigned command = static_cast<unsigned>(wParam & 0xFFF0);
        if (command == kSysCommandScreenSave || command == kSysCommandMonitorPower) {
            CConsole::Printf(AppConsole(), MT_DEBUG, 0, "Refused command request: %d %d\n",
                             static_cast<int>(command), static_cast<int>(wParam));
            return 0;
        }
        return DefWindowProc(window, id, wParam, lParam);
    }
    case kMsgHScroll:
        // The first argument tells the handler the direction, 2 for horizontal and 1 for vertical.
        w->OnScroll(2, Low(wParam), High(wParam));
        return 0;
    case kMsgVScroll:
        w->OnScroll(1, Low(wParam), High(wParam));
        return 0;
    case kMsgMouseMove:
        w->OnMouseMove(SignedLow(lParam) - w->m_mouseX, SignedHigh(lParam) - w->m_mouseY,
                       static_cast<unsigned>(wParam));
        return 0;
    case kMsgLButtonDown:
        w->OnLButtonDown(static_cast<unsigned>(wParam));
        return 0;
    case kMsgLButtonUp:
        w->OnLButtonUp(static_cast<unsigned>(wParam));
        return 0;
    case kMsgRButtonDown:
        w->OnRButtonDown(static_cast<unsigned>(wParam));
        return 0;
    case kMsgRButtonUp:
        w->OnRButtonUp(static_cast<unsigned>(wParam));
        return 0;
    case kMsgMButtonDown:
        w->OnMButtonDown(static_cast<unsigned>(wParam));
        return 0;
    case kMsgMButtonUp:
        w->OnMButtonUp(static_cast<unsigned>(wParam));
        return 0;
    case kMsgMouseWheel:
        // Integer division truncates toward zero: -240 is -2 notches, 60 is none.
        w->OnMouseWheel(static_cast<short>(High(wParam)) / kWheelDelta, static_cast<unsigned>(Low(wParam)));
        return 0;
    case kMsgApp: {
        // The main window gets two bits: bit 29 becomes 1 and bit 30 becomes 2, so both set give
        // 3. Other windows get bit 30 alone as 0 or 1, as for an ordinary key press.
        int flags = static_cast<int>((lParam >> 30) & 1);
        if (w == app->GetMainWnd())
            flags = static_cast<int>(((lParam >> 29) & 1) | (((lParam >> 30) & 1) << 1));
        w->OnKeyDown(static_cast<int>(wParam), lParam, flags);
        return 0;
    }
    case kMsgAppWake:
        w->OnUserMessage();
        return 0;
    default:
        return DefWindowProc(window, id, wParam, lParam);
    }
}
