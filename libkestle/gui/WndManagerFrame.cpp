// The GUI's frame: pacing and the GUI clock, the frame steps of the windows, and the drawing
// of one frame (windows back to front, overlay, profiler display, swap, video dump, frame
// grabbing).

#include <GL/gl.h>

#include <cstdio>
#include <cstring>

#include "libkestle/core/app/BasicApp.h"
#include "libkestle/core/app/ConfigFile.h"
#include "libkestle/core/app/Console.h"
#include "libkestle/core/app/Timer.h"
#include "libkestle/core/diag/DiagInfo.h"
#include "libkestle/core/render/DesktopWnd.h"
#include "libkestle/core/render/GLCheck.h"
#include "libkestle/core/render/VideoDump.h"
#include "libkestle/core/stats/ProfileScope.h"
#include "libkestle/gui/GUITextOut.h"
#include "libkestle/gui/Wnd.h"
#include "libkestle/gui/WndManager.h"
#include "platform/GlContext.h"
#include "platform/ProfilerDisplay.h"
#include "platform/Thread.h"

namespace {

// Where and how the profiler kit lays out its display.
constexpr float kGraphX = 10.0f, kGraphY = 10.0f, kGraphSpacingX = 4.0f, kGraphSpacingY = 30.0f;
constexpr float kReportX = 525.0f, kReportY = 15.0f, kReportWidth = 400.0f, kReportHeight = 600.0f;
constexpr float kReportLineSpacing = 12.0f;
constexpr int kReportPrecision = 2;
// The report's text sits on its line: one line height and a little above the kit's y.
constexpr int kReportTextRaise = 12 + 2;
constexpr double kFarPlane = 4096.0;

CGUITextOut* MainWndTextOut() {
    CBasicApp* app = GetThisApp();
    auto* desktop = app != nullptr ? dynamic_cast<CDesktopWnd*>(app->GetMainWnd()) : nullptr;
    return desktop != nullptr ? desktop->GetGUITextOut() : nullptr;
}

// The profiler report's text, in font 0 and the GL colour the kit set, over everything.
void PrintProfilerText(float x, float y, const char* text, void* /*user*/) {
    CGUITextOut* textOut = MainWndTextOut();
    if (textOut == nullptr || text == nullptr) return;
    glDisable(GL_DEPTH_TEST);
    float color[4] = {1.0f, 1.0f, 1.0f, 1.0f};
    glGetFloatv(GL_CURRENT_COLOR, color);
    textOut->Print(0, static_cast<int>(x), static_cast<int>(y - kReportTextRaise), 0, color[0], color[1], color[2],
                   1.0f, 0, text);
    glEnable(GL_DEPTH_TEST);
}

float ProfilerTextWidth(const char* text, void* /*user*/) {
    CGUITextOut* textOut = MainWndTextOut();
    return textOut != nullptr && text != nullptr ? static_cast<float>(textOut->GetTextWidth(0, text)) : 0.0f;
}

CConfigFile* FrameConfig() {
    CBasicApp* app = GetThisApp();
    return app != nullptr ? app->GetConfig() : nullptr;
}

}  // namespace

// ---- Pacing ---------------------------------------------------------------------------------

int CGUIWndManager::ClampFrameRateLimit(int limit) { return limit < 0 ? kDefaultFrameRateLimit : limit; }

void CGUIWndManager::LimitFrameRate(CTimer* frameTimer) {
    const unsigned elapsed = PaceFrame(frameTimer, static_cast<unsigned>(frameTimer->Tick()));
    frameTimer->Update(elapsed);
    AdvanceTimers(elapsed);
}

unsigned CGUIWndManager::PaceFrame(CTimer* frameTimer, unsigned elapsed) {
    // A limit above 1000 leaves no frame short enough to wait for; the wait is never longer
    // than one frame of the limit (at most a second).
    if (m_frameRateLimit > 0) {
        const unsigned frameMs = 1000u / static_cast<unsigned>(m_frameRateLimit);
        if (elapsed < frameMs) {
            if (m_frameSleeper)
                m_frameSleeper(frameMs - elapsed);
            else
                platform::SleepMilliseconds(frameMs - elapsed);
            elapsed += static_cast<unsigned>(frameTimer->Tick());
        }
    }
    return elapsed;
}

// ---- Frame steps ----------------------------------------------------------------------------

void CGUIWndManager::OnFrameBegin() {
    int visits = 0;
    for (CGUIWnd* wnd : m_windows)
        if (wnd != nullptr && !wnd->IsHidden()) visits += wnd->BroadcastFrameUpdate();
    m_frameUpdateVisits = visits;
}

void CGUIWndManager::OnFrame() {
    if (m_guiPaused) return;
    // The canvases and precompiled graphics made and uploaded for the frame: their GL work is
    // checked once, not after every allocation.
    CGLCheckBatch glCheck;
    for (CGUIWnd* wnd : m_windows)
        if (wnd != nullptr && !wnd->IsHidden()) wnd->BroadcastBeforeDraw();
}

void CGUIWndManager::OnFrameEnd() {
    if (m_guiPaused) return;
    int visits = 0;
    for (CGUIWnd* wnd : m_windows)
        if (wnd != nullptr && !wnd->IsHidden()) visits += wnd->BroadcastAfterDraw();
    m_afterDrawVisits = visits;
}

// ---- Drawing --------------------------------------------------------------------------------

void CGUIWndManager::Draw() {
    if (m_layersDirty) UpdateLayers();
    ClearFrame();
    DrawWindows();
    {
        KESTLE_PROFILE_ZONE("CGUIWndManager_diagInfo");
        if (m_diagInfo != nullptr) m_diagInfo->Draw();
    }
    DrawAfterOverlay();
    if (m_showReport) {
        KESTLE_PROFILE_ZONE("CGUIWndManager_prof_draw");
        DrawProfiler();
    }
    {
        KESTLE_PROFILE_ZONE("CGUIWndManager_SwapBuffers");
        if (m_desktop != nullptr) platform::SwapGlBuffers(m_desktop->GetDC());
    }
    {
        KESTLE_PROFILE_ZONE("CGUIWndManager_videoDump");
        if (m_videoDump != nullptr) m_videoDump->CaptureFrame();
    }
    if (m_frameGrabbing) {
        KESTLE_PROFILE_ZONE("CGUIWndManager_GrabFrame");
        GrabFrame();
    }
}

void CGUIWndManager::ClearFrame() {
    float red = 0.0f, green = 0.0f, blue = 0.0f;
    if (m_desktop != nullptr) m_desktop->GetClearColor(&red, &green, &blue);
    glClearColor(red, green, blue, 1.0f);
    glClearDepth(1.0);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
    glDisable(GL_ALPHA_TEST);
    glAlphaFunc(GL_GREATER, 0.5f);
    glDisable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    KGL_CHECK();
}

void CGUIWndManager::DrawWindows() {
    KESTLE_PROFILE_ZONE("CGUIWndManager_Draw_windows");
    // Back to front: the front window (index 0) is drawn last. A hook may change the list,
    // so the index is checked against the list each step.
    for (int i = GetWndCount() - 1; i >= 0; --i) {
        if (i >= GetWndCount()) continue;
        CGUIWnd* wnd = m_windows[static_cast<unsigned>(i)];
        if (wnd == nullptr || wnd->IsHidden()) continue;
        glViewport(wnd->GetPosX(), wnd->GetPosY(), wnd->GetWidth(), wnd->GetHeight());
        wnd->OnBeforeDrawHook();
        KGL_CHECK();
        wnd->OnDrawHook();
        KGL_CHECK();
        if (!m_guiPaused && wnd->GetPrecompModel() != nullptr) DrawWindowGraphics(wnd);
        wnd->OnAfterDrawHook();
        KGL_CHECK();
    }
    // Hidden windows too: a window hidden during the frame was locked by its frame step.
    for (CGUIWnd* wnd : m_windows)
        if (wnd != nullptr) wnd->SetComponentsLocked(false);
}

void CGUIWndManager::DrawWindowGraphics(CGUIWnd* wnd) {
    const int width = m_desktop != nullptr ? m_desktop->GetWidth() : wnd->GetWidth();
    const int height = m_desktop != nullptr ? m_desktop->GetHeight() : wnd->GetHeight();
    // The GUI viewport: the desktop shows no letterbox bands, so the whole window.
    glViewport(0, 0, width, height);
    glScissor(0, 0, width, height);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    if (m_desktop != nullptr)
        glOrtho(m_desktop->GetOrthoLeft(), m_desktop->GetOrthoRight(), m_desktop->GetOrthoTop(),
                m_desktop->GetOrthoBottom(), 0.0, kFarPlane);
    else
        glOrtho(0.0, width, height, 0.0, 0.0, kFarPlane);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    const bool lighting = glIsEnabled(GL_LIGHTING) == GL_TRUE;
    if (lighting) glDisable(GL_LIGHTING);
    glEnable(GL_DEPTH_TEST);
    glDepthFunc(GL_LEQUAL);
    wnd->DrawGUI();
    glDepthFunc(GL_LESS);
    if (lighting) glEnable(GL_LIGHTING);
    glDisable(GL_SCISSOR_TEST);
    KGL_CHECK();
}

void CGUIWndManager::DrawProfiler() {
    platform::ProfilerDisplayUpdate();
    if (m_guiPaused && m_desktop != nullptr) {
        // Paused, no window set up the projection this frame: the whole window, y down.
        const int width = m_desktop->GetWidth();
        const int height = m_desktop->GetHeight();
        glViewport(0, 0, width, height);
        glScissor(0, 0, width, height);
        glMatrixMode(GL_PROJECTION);
        glLoadIdentity();
        glOrtho(0.0, width, height, 0.0, 0.0, kFarPlane);
        glMatrixMode(GL_MODELVIEW);
        glLoadIdentity();
    }
    if (m_showGraph) platform::ProfilerDrawGraph(kGraphX, kGraphY, kGraphSpacingX, kGraphSpacingY);
    platform::ProfilerDrawReport(kReportX, kReportY, kReportWidth, kReportHeight, kReportLineSpacing,
                                 kReportPrecision, &PrintProfilerText, &ProfilerTextWidth, nullptr);
    platform::ProfilerEndDraw();
}

int CGUIWndManager::GrabFrame() {
    if (m_desktop == nullptr) return -1;
    CConfigFile* config = FrameConfig();
    const bool tga = config != nullptr && config->IsString("videoformat") &&
                     std::strcmp(config->GetString("videoformat"), "tga") == 0;
    // An unnamed folder is the current one, never the file system's root.
    const char* folder = m_grabFolder.GetText();
    char name[1024];
    std::snprintf(name, sizeof name, "%s%s%06d%s", folder, folder[0] != 0 ? "/" : "", m_grabCounter,
                  tga ? ".tga" : ".jpg");
    if (m_desktop->SaveScreenshot(name) != 0) return -1;
    ++m_grabCounter;
    return 0;
}
