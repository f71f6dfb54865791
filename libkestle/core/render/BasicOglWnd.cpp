#include "libkestle/core/render/BasicOglWnd.h"

#include "libkestle/core/app/BasicApp.h"

CBasicOglWnd::CBasicOglWnd(void* instance, int x, int y, int width, int height)
    : CBasicWnd(instance, x, y, width, height) {}

CBasicOglWnd::~CBasicOglWnd() = default;

void CBasicOglWnd::Activate() {
    if (m_dc != 0 && m_glrc != 0) platform::MakeGlCurrent(m_dc, m_glrc);
}

bool CBasicOglWnd::IsContextCurrent() const {
    const platform::GlSurface dc = platform::CurrentGlSurface();
    const platform::GlContext glrc = dc == m_dc ? platform::CurrentGlContext() : 0;
    if (dc == m_dc && glrc == m_glrc && m_glrc != 0) return true;
    CBasicApp* app = GetThisApp();
    CConsole::Printf(app != nullptr ? app->GetConsole() : nullptr, MT_WARNING, 1,
                     "current: 0x%08lx 0x%08lx expected: 0x%08lx 0x%08lx\n", static_cast<unsigned long>(dc),
                     static_cast<unsigned long>(glrc), static_cast<unsigned long>(m_dc),
                     static_cast<unsigned long>(m_glrc));
    return false;
}

CGUIWndManager* CBasicOglWnd::GetGUIWndManager() const { return nullptr; }
