#include "libkestle/core/render/BasicWnd.h"

#include "libkestle/core/app/BasicApp.h"
#include "libkestle/core/stats/MemUsage.h"

namespace {

// The application recomputes its window-shown flag from its listed windows, so a window
// that is not listed changes nothing.
void RefreshShownFlag() {
    CBasicApp* app = GetThisApp();
    if (app != nullptr) app->UpdateActiveState();
}

}  // namespace

CBasicWnd::CBasicWnd(void* /*instance*/, int x, int y, int width, int height)
    : m_x(static_cast<short>(x)),
      m_y(static_cast<short>(y)),
      m_width(static_cast<short>(width)),
      m_height(static_cast<short>(height)) {}

CBasicWnd::~CBasicWnd() = default;

int CBasicWnd::Attach(platform::WindowHandle window) {
    m_hWnd = window;
    return 0;
}

// Only creating a fullscreen window switches the display mode, and a window that was
// attached to an existing window object was not created here: there is no mode to restore.
void CBasicWnd::Destroy() {}

void CBasicWnd::Show() {
    m_visible = 1;
    RefreshShownFlag();
}

void CBasicWnd::Hide() {
    m_visible = 0;
    RefreshShownFlag();
}

void CBasicWnd::OnIdleBegin() {}
void CBasicWnd::OnIdleEnd() {}
void CBasicWnd::OnIdlePaused() {}

CMemUsageList& CBasicWnd::GetMemUsage(CMemUsageList& list) {
    list.AddEntry(static_cast<int>(sizeof(CBasicWnd)), "BasicWnd", false);
    return list;
}
