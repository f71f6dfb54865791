#pragma once
// CDesktopWnd: the application's main window. It owns the GUI window manager, which the
// application's idle step paces and which ends the application's message loop when it
// agrees to a quit request.

#include "libkestle/core/render/BasicOglWnd.h"

class CDesktopWnd : public CBasicOglWnd {
public:
    // Takes over gui (deleted by Destroy), or makes a new GUI window manager when gui is
    // null. The rest as CBasicOglWnd.
    CDesktopWnd(CGUIWndManager* gui, void* instance, int x, int y, int width, int height);
    // A GUI window manager still owned (Destroy was not called) is deleted.
    ~CDesktopWnd() override;

    // Deletes the GUI window manager, then CBasicOglWnd::Destroy.
    void Destroy() override;

    // Asks the GUI window manager to quit (its quit request); when it agrees it posts the
    // message that ends the application's loop. Nothing without a GUI window manager.
    void RequestClose();

    CGUIWndManager* GetGUIWndManager() const override { return m_gui; }

private:
    CGUIWndManager* m_gui;  // owned
};
