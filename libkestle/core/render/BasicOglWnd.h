#pragma once
// CBasicOglWnd: a window that owns an OpenGL rendering context. The application makes one
// of them its main window (CBasicApp::SetMainWnd), which activates it, and reaches the
// GUI window manager of the main window through it.

#include "libkestle/core/render/BasicWnd.h"

class CGUIWndManager;

class CBasicOglWnd : public CBasicWnd {
public:
    // A window without a window object or context yet; see CBasicWnd.
    CBasicOglWnd(void* instance, int x, int y, int width, int height);
    ~CBasicOglWnd() override;

    // Makes the window's rendering context current on the calling thread. A window that has
    // no context yet has nothing to make current.
    void Activate();

    // The GUI window manager that draws into this window, or null: a plain OpenGL window
    // has none (the desktop window has one).
    virtual CGUIWndManager* GetGUIWndManager() const;
};
