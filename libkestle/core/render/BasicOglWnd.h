#pragma once
// CBasicOglWnd: a window that owns an OpenGL rendering context. The application makes one
// of them its main window (CBasicApp::SetMainWnd), which activates it, and reaches the
// GUI window manager of the main window through it.

#include "libkestle/core/render/BasicWnd.h"
#include "platform/GlContext.h"

class CGUIWndManager;

class CBasicOglWnd : public CBasicWnd {
public:
    // A window without a window object or context yet; see CBasicWnd.
    CBasicOglWnd(void* instance, int x, int y, int width, int height);
    ~CBasicOglWnd() override;

    // Makes the window's rendering context current on the calling thread. A window that has
    // no context yet has nothing to make current.
    void Activate();

    // True when the calling thread's current surface and context are this window's;
    // otherwise a WARNING (level 1) naming the current and the expected pair, and false.
    bool IsContextCurrent() const;

    // The GUI window manager that draws into this window, or null: a plain OpenGL window
    // has none (the desktop window has one).
    virtual CGUIWndManager* GetGUIWndManager() const;

    // The window's drawing surface (its device context) and rendering context; 0 before
    // the context is made.
    platform::GlSurface GetDC() const { return m_dc; }
    platform::GlContext GetGLRC() const { return m_glrc; }

protected:
    platform::GlSurface m_dc = 0;
    platform::GlContext m_glrc = 0;
};
