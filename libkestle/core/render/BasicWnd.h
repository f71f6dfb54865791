#pragma once
// CBasicWnd: the base of the engine's top-level windows. It creates its window (windowed,
// or fullscreen with a display-mode switch), keeps the mouse, button and modifier-key
// state that its input handlers update, the visible flag that the application's message
// pump reads, and one virtual operation per message of interest and per frame stage.
//
// One window procedure (WndProc) serves every window made by Create: it finds the window
// object through the application's window list and calls its operations. The application
// lists its windows (CBasicApp::AddWindow) and owns them from then on: it calls Destroy,
// destroys the window object and deletes the window when it removes it or shuts down.

#include <cstdint>
#include <string>

#include "platform/MessageQueue.h"
#include "platform/Window.h"

class CMemUsageList;

class CBasicWnd {
public:
    // The class every window made by Create belongs to.
    static constexpr const wchar_t* kClassName = L"wndclassSimplest";

    // A window without a window object yet: position and size stored, hidden, not
    // fullscreen. instance is the application's instance value; it is not kept.
    CBasicWnd(void* instance, int x, int y, int width, int height);
    // The older build's fullscreen window of width x height at 0, 0 (legacy/ defines it).
    CBasicWnd(void* instance, short width, short height);
    // Releases only what the constructor made; the window object is destroyed by the owner.
    virtual ~CBasicWnd();
    CBasicWnd(const CBasicWnd&) = delete;
    CBasicWnd& operator=(const CBasicWnd&) = delete;

    // Registers the window class once, then creates the (hidden) window object at the
    // stored position and size: fullscreen (after switching to the best display mode of the
    // window's size), borderless, resizable or bordered, with a caption when asked. The
    // ignored value and noCursor are kept for the caller's sake; there is no cursor here.
    // Answers 0; a window that cannot be made leaves GetHWnd 0.
    virtual int Create(int ignored, bool noCursor, bool borderless, bool caption, bool resizable,
                       const char* menuName);
    // Adopts an existing window object: its messages now belong to this window; the client
    // offset is read from it. Answers 0.
    virtual int Attach(platform::WindowHandle window);
    // Restores the desktop's display mode when the window is fullscreen. The owner destroys
    // the window object afterwards.
    virtual void Destroy();

    // Shows the window (visible flag 1); the application's window-shown flag is brought up
    // to date. There are no accelerator tables on this platform: ShowWithAccelerators loads
    // none and shows the window.
    virtual void ShowWithAccelerators(const char* resourceName);
    virtual void Show();
    // Hides the window (visible flag 0).
    virtual void Hide();

    // Frame stages called by the application's idle step on every visible listed window:
    // OnIdleBegin then OnIdleEnd for a normal frame, OnIdlePaused alone for a held one.
    // The base window does nothing in any of them.
    virtual void OnIdleBegin();
    virtual void OnIdleEnd();
    virtual void OnIdlePaused();

    // ---- Message handlers (the window procedure calls them; derived classes call the base
    // handler first so that the stored state is current) -----------------------------------

    // Leaves the paint message to the system.
    virtual intptr_t OnPaint(platform::WindowHandle window, unsigned id, uintptr_t wParam, intptr_t lParam);
    // Adds dx, dy to the stored mouse position; the button fields follow keyFlags.
    virtual void OnMouseMove(int dx, int dy, unsigned keyFlags);
    virtual void OnLButtonUp(unsigned keyFlags);
    virtual void OnLButtonDown(unsigned keyFlags);
    virtual void OnMButtonUp(unsigned keyFlags);
    virtual void OnMButtonDown(unsigned keyFlags);
    virtual void OnRButtonUp(unsigned keyFlags);
    virtual void OnRButtonDown(unsigned keyFlags);
    virtual void OnMouseWheel(int notches, unsigned keyFlags);
    // Shift, Ctrl and Alt (kKeyShift, kKeyControl, kKeyMenu) set their modifier byte.
    virtual void OnKeyDown(int key, intptr_t keyData, int flags);
    virtual void OnUserMessage();
    // Clears the modifier byte of Shift, Ctrl or Alt.
    virtual void OnKeyUp(int key);
    virtual void OnChar(int character, intptr_t keyData);
    virtual int OnCommand(int code, int id, platform::WindowHandle control);
    virtual int OnNotify(unsigned code, uintptr_t id, platform::WindowHandle from);
    virtual void OnScroll(int bar, int code, int position);
    // Stores the client size.
    virtual void OnSize(int width, int height, int sizeType);
    // Clears the buttons and the modifier keys. Answers 0.
    virtual int OnSetFocus();
    // Stores the window position (x, y minus the client offset). Answers false.
    virtual bool OnMove(int x, int y);
    virtual void OnClose();

    // Adds "BasicWnd" with the size of a CBasicWnd; answers list.
    virtual CMemUsageList& GetMemUsage(CMemUsageList& list);

    // The class procedure of every window made by Create.
    static intptr_t WndProc(platform::WindowHandle window, unsigned id, uintptr_t wParam, intptr_t lParam);

    // ---- State --------------------------------------------------------------------------

    // Switches a fullscreen window to the desktop's mode (toDesktop) or to its own; true at
    // once for a window that is not fullscreen, else whether the switch succeeded.
    bool SwitchDisplayMode(bool toDesktop);
    // Confines the cursor to the window rectangle (true) or releases it.
    void ClipMouse(bool clip);
    // Reads Shift, Ctrl and Alt from the key state.
    void UpdateKeyModifiers();
    // Whether key is down in the key state.
    static bool IsKeyDown(int key);

    // The window object, 0 before Create or Attach.
    platform::WindowHandle GetHWnd() const { return m_hWnd; }
    bool IsVisible() const { return m_visible != 0; }
    bool IsResizable() const { return m_resizable; }
    bool IsFullscreen() const { return m_fullscreen; }
    // Set by the owner before Create: the window then switches the display mode.
    void SetFullscreen(bool fullscreen) { m_fullscreen = fullscreen; }
    // Alt, Ctrl and Shift, one byte each (1 = down), in that order.
    const unsigned char* GetKeyModifiers() const { return m_modifiers; }
    short GetMouseX() const { return m_mouseX; }
    short GetMouseY() const { return m_mouseY; }
    // The Win32-style button mask: left 1, right 2, middle 16, summed.
    int GetButtonMask() const { return m_lButton + m_rButton + m_mButton; }
    short GetX() const { return m_x; }
    short GetY() const { return m_y; }
    const void* GetAccelerators() const { return m_accelerators; }

protected:
    // Reads the client offset (client rectangle minus window rectangle) from the window.
    void ReadClientOffset();

    bool m_fullscreen = false;
    int m_visible = 0;                   // 1 while shown
    platform::WindowHandle m_hWnd = 0;   // 0: no window object
    std::wstring m_className;            // set by Create
    const void* m_accelerators = nullptr;  // none on this platform
    short m_mouseX = 0;                  // client coordinates, as last reported
    short m_mouseY = 0;
    int m_lButton = 0;                   // kMouseLeft while down
    int m_rButton = 0;                   // kMouseRight while down
    int m_mButton = 0;                   // kMouseMiddle while down
    unsigned char m_modifiers[3] = {};   // Alt, Ctrl, Shift
    short m_width;                       // client size
    short m_height;
    short m_x;                           // window position
    short m_y;
    short m_clientOffsetX = 0;
    short m_clientOffsetY = 0;
    platform::DisplayMode m_desktopMode;     // saved before a fullscreen switch
    platform::DisplayMode m_fullscreenMode;  // the mode chosen for fullscreen
    bool m_resizable = false;
};
