/*
 * Implements the thumb and the buttons of a scroll bar as push buttons that report to it and leave
 * the moving to it. While dragged, the slider measures how far the mouse is from the press point
 * and sends a notification. The other buttons ask for one step when pressed and one more at each
 * repeat. The end of a press and the button-up that completes the click arrive as two calls,
 * joined by m_clickPending.
 */
#include "libkestle/gui/controls/ScrollBarParts.h"

#include "libkestle/core/render/Canvas.h"
#include "libkestle/core/stats/MemUsage.h"
#include "libkestle/gui/GUICodes.h"
#include "platform/GuiSystem.h"

namespace {

bool IsPageButtonName(const nuk::CStr& name) { return name == "_PageButton0" || name == "_PageButton1"; }

}  // namespace

// ---- CGUISlider ------------------------------------------------------------------------------

CGUISlider::CGUISlider(CGUIWnd* parent) : CGUIButton(parent) { m_dragThreshold = 0; }

GUI_CLASS_IDENTITY(CGUISlider, CGUIButton)

void CGUISlider::OnDrag(int x, int y, bool inside) {
    // Measured from the press point, not from the previous call, so nothing has to be added up:
    // pressed at x 100 and now at 130 gives 30, and back at 100 gives 0.
    m_dragDx = x - m_drag.pressX;
    m_dragDy = y - m_drag.pressY;
    if (IsPressed() && !inside) Release();
    if (!IsPressed() && inside) Press();
    NotifyScrollBar();
}

void CGUISlider::OnDragEnd(int /*x*/, int /*y*/) {
    // The drawable level would put the slider back where the drag began; the scroll bar
    // places it instead.
    m_drag.dragging = false;
    m_drag.drifting = false;
    m_drag.lastMouseX = m_drag.pressX;
    m_drag.lastMouseY = m_drag.pressY;
    // The drag already counts as over when the scroll bar hears of it, while the displacement is
    // still the one from the last OnDrag.
    NotifyScrollBar();
}

void CGUISlider::NotifyScrollBar() {
    CGUICmdTarget* scrollBar = GetLogicalParent();
    if (scrollBar != nullptr) scrollBar->OnChildNotify(GetName().GetText(), gui::kNotifyChanged, this);
}

CMemUsageList& CGUISlider::GetMemUsage(CMemUsageList& list) {
    CGUIButton::GetMemUsage(list);
    list.AddEntry(8, "GUISlider", false);
    return list;
}

CGUIControl* CGUISlider::Clone() { return new CGUISlider(*this); }

// ---- CGUISBButton ----------------------------------------------------------------------------

CGUISBButton::CGUISBButton(CGUIWnd* parent) : CGUIButton(parent) { SetAutoRepeat(0, kRepeatPeriod); }

GUI_CLASS_IDENTITY(CGUISBButton, CGUIButton)

void CGUISBButton::OnPressEnded() {
    // The left button went up somewhere: the repeat stops here. When the button-up lands on
    // this button it follows this call and still completes the click.
    m_clickPending = IsPressed();
    // Comes after the flag is taken, since releasing ends the pressed state that IsPressed reads.
    Release();
}

// With a click pending the button is already released, so the click is finished here without the
// base class.
void CGUISBButton::OnLButtonUp(int x, int y) {
    if (!m_clickPending) {
        CGUIButton::OnLButtonUp(x, y);
        return;
    }
    m_clickPending = false;
    NotifyParentOf(gui::kNotifyClicked, this);
    PlayClickSound();
}

int CGUISBButton::Press() {
    m_clickPending = false;
    NotifyParentOf(gui::kNotifyChanged, this);
    return CGUIButton::Press();
}

void CGUISBButton::NotifyClicked(CGUICmdTarget* value) {
    auto* sender = dynamic_cast<CGUIHierarchyObject*>(value);
    NotifyParent(sender != nullptr ? sender->GetName().GetText() : GetName().GetText(), gui::kNotifyChanged, value);
}

void CGUISBButton::Draw() {
    if (!IsPageButtonName(GetName())) {
        CGUIButton::Draw();
        return;
    }
    if (m_canvas == nullptr) m_canvas = new CCanvas;
    m_canvas->Clear();
    if (m_dummyStyle == kStyleNoDummy && !IsContainerKind() && !IsLabelKind()) return;
    float colour[3] = {0, 0, 0};
    if (!IsPressed()) {
        // The system colour keeps red in its low byte: 0x00C8D0D4 gives red 212 / 255 = 0.83,
        // green 208 / 255 = 0.82 and blue 200 / 255 = 0.78.
        const uint32_t bgr = platform::GetSysColor(platform::kColorScrollBar);
        colour[0] = static_cast<float>(bgr & 0xFF) / 255.0f;
        colour[1] = static_cast<float>((bgr >> 8) & 0xFF) / 255.0f;
        colour[2] = static_cast<float>((bgr >> 16) & 0xFF) / 255.0f;
    }
    const float w = static_cast<float>(m_width);
    const float h = static_cast<float>(m_height);
    m_canvas->SetColor(colour[0], colour[1], colour[2]);
    const float a[3] = {0, 0, 0}, b[3] = {w, 0, 0}, c[3] = {w, h, 0}, d[3] = {0, h, 0};
    m_canvas->AddQuad(a, b, c, d);
    m_canvas->Upload();
}

CGUIControl* CGUISBButton::Clone() { return new CGUISBButton(*this); }
