#include "libkestle/core/render/DesktopWnd.h"

#include "libkestle/gui/WndManager.h"

CDesktopWnd::CDesktopWnd(CGUIWndManager* gui, void* instance, int x, int y, int width, int height)
    : CBasicOglWnd(instance, x, y, width, height),
      // The checked operator new answers null after its report: the window then has no GUI.
      m_gui(gui != nullptr ? gui : new CGUIWndManager()) {}

CDesktopWnd::~CDesktopWnd() { delete m_gui; }

void CDesktopWnd::Destroy() {
    delete m_gui;
    m_gui = nullptr;
    CBasicOglWnd::Destroy();
}

void CDesktopWnd::RequestClose() {
    if (m_gui != nullptr) m_gui->ProcessMessage(CGUIWndManager::kMsgQuitRequest, 0, 0, 0, 1, 1);
}
