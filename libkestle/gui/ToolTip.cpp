/*
 * Runs the hint window from its delay to its disappearance. StartTimer sets a one-shot timer,
 * OnTimer hands over to the window manager, Show records the mouse position, and HideIfMouseMoved
 * later measures against that record. PlaceNearMouse reads the text's size, so the text must be
 * set before it is called.
 */
#include "libkestle/gui/ToolTip.h"

#include <cstdlib>

#include "libkestle/core/render/Canvas.h"
#include "libkestle/core/render/DesktopWnd.h"
#include "libkestle/core/stats/MemUsage.h"
#include "libkestle/gui/WndManager.h"
#include "platform/GuiSystem.h"

namespace {

constexpr int kBorderStyle = 1;
constexpr const char* kTimerName = "ToolTip_system_timer";

}  // namespace

CGUIToolTip::CGUIToolTip(CDesktopWnd* owner) : CGUIWnd(owner) {
    SetName("ToolTip");
    SetPosAndSize(0, 0, 400, 150);
    SetTextPos(4, 2);
    SetTextFont("DEFAULT");
    SetDummyStyle(kBorderStyle);
    // In front of every ordinary window, like the dialogs.
    SetSystemWnd(true);
    Hide();
}

GUI_CLASS_IDENTITY(CGUIToolTip, CGUIWnd)

void CGUIToolTip::Show() {
    m_shownAtX = GetMouseX();
    m_shownAtY = GetMouseY();
    // Not the command target's Show: a hint neither notifies nor takes the focus.
    m_hidden = false;
    PlayModelTexAnims(true);
    UpdateMouseOver();
    Invalidate(true);
    CGUIWndManager* manager = GetWndManager();
    if (manager != nullptr && manager->HasWnd(this)) manager->PlaceWnd(this);
}

void CGUIToolTip::HideIfMouseMoved() {
    // Each axis is tested alone, and the threshold itself still counts as resting: with 10, a move
    // of 10 in both X and Y keeps the tip, 11 in either hides it.
    if (std::abs(GetMouseX() - m_shownAtX) > m_moveThreshold || std::abs(GetMouseY() - m_shownAtY) > m_moveThreshold)
        Hide();
}

void CGUIToolTip::PlaceNearMouse() {
    const int width = GetTextWidth() + kPaddingWidth;
    const int height = GetTextHeight() + kPaddingHeight;
    int x = GetMouseX();
    int y = GetMouseY() - height;
    const int guiWidth = GetOwner() != nullptr ? GetOwner()->GetVirtualWidth() : 0;
    // In a GUI 800 wide, a tip 110 wide at mouse X 780 would reach 890, past the limit of 795, so
    // it moves left to 685.
    if (x + width > guiWidth - kEdgeMargin) x = guiWidth - kEdgeMargin - width;
    if (y <= kEdgeMargin) y = kEdgeMargin;
    SetPosAndSize(x, y, width, height);
}

void CGUIToolTip::StartTimer() {
    // A pending timer is restarted rather than doubled, so a run of calls leads to one hint. Once
    // it is no longer active, a new one is registered.
    if (m_timerId != -1 && IsTimerActive(m_timerId)) {
        ReuseOneShotTimer(m_timerId, static_cast<unsigned>(m_delay));
        return;
    }
    m_timerId = RegisterOneShotTimer(static_cast<unsigned>(m_delay), kTimerName,
                                     [this](unsigned periods) { OnTimer(periods); });
}

void CGUIToolTip::OnTimer(unsigned /*periods*/) {
    CGUIWndManager* manager = GetWndManager();
    if (manager != nullptr) manager->UpdateMouseOverHint();
}

void CGUIToolTip::Draw() {
    if (m_canvas == nullptr) m_canvas = new CCanvas;
    if (m_canvas == nullptr) return;
    m_canvas->Clear();
    const float w = static_cast<float>(GetWidth());
    const float h = static_cast<float>(GetHeight());
    m_canvas->SetColor(0, 0, 0);
    const float outer[4][3] = {{0, h, 0}, {w, h, 0}, {w, 0, 0}, {0, 0, 0}};
    m_canvas->AddQuad(outer[0], outer[1], outer[2], outer[3]);
    // The first colour component lies in the low byte; each byte is divided by 255 to bring it
    // into 0 to 1.
    const uint32_t background = platform::GetSysColor(platform::kColorInfoBk);
    m_canvas->SetColor(static_cast<float>(background & 0xFF) / 255.0f,
                       static_cast<float>((background >> 8) & 0xFF) / 255.0f,
                       static_cast<float>((background >> 16) & 0xFF) / 255.0f);
    // Inset by one unit on each side, so that the black quad shows around it as the frame.
    const float inner[4][3] = {{1, h - 1, 0.5f}, {w - 1, h - 1, 0.5f}, {w - 1, 1, 0.5f}, {1, 1, 0.5f}};
    m_canvas->AddQuad(inner[0], inner[1], inner[2], inner[3]);
    m_canvas->Upload();
}

CMemUsageList& CGUIToolTip::GetMemUsage(CMemUsageList& list) {
    CGUIWnd::GetMemUsage(list);
    list.AddEntry(20, "GUIToolTip", false);
    return list;
}
