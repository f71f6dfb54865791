#pragma once
// CBasicWnd: the base of the engine's top-level windows. It holds the window object the
// platform dispatches to, the visible flag that the application's message pump reads, and
// one virtual operation per frame stage that the application's idle step calls.
//
// The application lists its windows (CBasicApp::AddWindow) and owns them from then on: it
// calls Destroy, destroys the window object and deletes the window when it removes it or
// shuts down.

#include "platform/MessageQueue.h"

class CMemUsageList;

class CBasicWnd {
public:
    // A window without a window object yet: position and size stored, hidden, not
    // fullscreen. instance is the application's instance value; it is not kept.
    CBasicWnd(void* instance, int x, int y, int width, int height);
    // Releases only what the constructor made; the window object is destroyed by the owner.
    virtual ~CBasicWnd();
    CBasicWnd(const CBasicWnd&) = delete;
    CBasicWnd& operator=(const CBasicWnd&) = delete;

    // Adopts an existing window object: its messages now belong to this window. Answers 0.
    virtual int Attach(platform::WindowHandle window);
    // Undoes what creation changed outside the window object. A window that is not
    // fullscreen changed nothing. The owner destroys the window object afterwards.
    virtual void Destroy();

    // Visible flag 1 or 0; the application's window-shown flag is brought up to date.
    virtual void Show();
    virtual void Hide();

    // Frame stages called by the application's idle step on every visible listed window:
    // OnIdleBegin then OnIdleEnd for a normal frame, OnIdlePaused alone for a held one.
    // The base window does nothing in any of them.
    virtual void OnIdleBegin();
    virtual void OnIdleEnd();
    virtual void OnIdlePaused();

    // Adds "BasicWnd" with the size of a CBasicWnd; answers list.
    virtual CMemUsageList& GetMemUsage(CMemUsageList& list);

    // The window object, 0 before Attach.
    platform::WindowHandle GetHWnd() const { return m_hWnd; }
    bool IsVisible() const { return m_visible != 0; }

protected:
    bool m_fullscreen = false;
    int m_visible = 0;                   // 1 while shown
    platform::WindowHandle m_hWnd = 0;   // 0: no window object
    short m_x;                           // window position
    short m_y;
    short m_width;                       // client size
    short m_height;
};
