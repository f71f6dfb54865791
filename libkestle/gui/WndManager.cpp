#include "libkestle/gui/WndManager.h"

#include "libkestle/core/app/BasicApp.h"
#include "libkestle/core/app/ConfigFile.h"
#include "libkestle/core/app/Timer.h"
#include "libkestle/core/render/DesktopWnd.h"
#include "platform/MessageQueue.h"
#include "platform/Thread.h"

namespace {

// Written and read by the main thread only, like every GUI state.
unsigned g_guiTime = 0;

}  // namespace

unsigned GetGUITime() { return g_guiTime; }

CGUIWndManager::CGUIWndManager() = default;

CGUIWndManager::~CGUIWndManager() = default;

void CGUIWndManager::Init(CDesktopWnd* desktop) {
    m_desktop = desktop;
    CBasicApp* app = GetThisApp();
    CConfigFile* config = app != nullptr ? app->GetConfig() : nullptr;
    m_frameRateLimit = config != nullptr && config->IsInt("fpslimit") ? config->GetInt("fpslimit")
                                                                      : kDefaultFrameRateLimit;
}

void CGUIWndManager::ProcessMessage(int id, int /*a*/, int /*b*/, int /*c*/, int /*d*/, int /*e*/) {
    if (id == kMsgQuitRequest && CanQuit()) PostQuit();
}

bool CGUIWndManager::CanQuit() { return true; }

void CGUIWndManager::PostQuit() {
    const platform::WindowHandle window = m_desktop != nullptr ? m_desktop->GetHWnd() : 0;
    if (window == 0 || !platform::PostToWindow(window, platform::kMsgAppEndLoop, 0, 0))
        platform::PostToThread(platform::CurrentThreadId(), platform::kMsgAppEndLoop, 0, 0);
}

void CGUIWndManager::LimitFrameRate(CTimer* frameTimer) {
    unsigned elapsed = static_cast<unsigned>(frameTimer->Tick());
    // A limit above 1000 leaves no frame short enough to wait for; none below 1 is a limit.
    if (m_frameRateLimit > 0) {
        const unsigned frameMs = 1000u / static_cast<unsigned>(m_frameRateLimit);
        if (elapsed < frameMs) {
            platform::SleepMilliseconds(frameMs - elapsed);
            elapsed += static_cast<unsigned>(frameTimer->Tick());
        }
    }
    frameTimer->Update(elapsed);
    AdvanceTimers(elapsed);
}

void CGUIWndManager::AdvanceTimers(unsigned ms) { g_guiTime += ms; }
