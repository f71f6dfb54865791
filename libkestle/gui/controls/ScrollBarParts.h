#pragma once
// The scroll bar's parts: CGUISlider, the thumb that the mouse drags, and CGUISBButton, the
// scroll buttons (one line) and page buttons (the track before and after the thumb, one
// page). Both report to the scroll bar with notification 3.

#include "libkestle/gui/controls/Button.h"

class CGUISlider : public CGUIButton {
public:
    // A button that starts dragging with the first mouse movement (threshold 0).
    explicit CGUISlider(CGUIWnd* parent);
    CGUISlider(const CGUISlider& other) = default;

    GUI_CLASS_IDENTITY_DECL;
    // Records the displacement from the press point, follows the mouse in and out of the
    // slider, then 3 to the scroll bar (its logical parent while it hangs under the main
    // window during the drag).
    void OnDrag(int x, int y, bool inside) override;
    // Ends the drag where it is (the slider is not moved back) and tells the scroll bar 3.
    void OnDragEnd(int x, int y) override;
    CMemUsageList& GetMemUsage(CMemUsageList& list) override;
    CGUIControl* Clone() override;

    int GetDragDisplacementX() const { return m_dragDx; }
    int GetDragDisplacementY() const { return m_dragDy; }

private:
    void NotifyScrollBar();

    int m_dragDx = 0;
    int m_dragDy = 0;
};

class CGUISBButton : public CGUIButton {
public:
    // A button that clicks every 100 ms from the press on while it is held.
    static constexpr unsigned kRepeatPeriod = 100;

    explicit CGUISBButton(CGUIWnd* parent);
    CGUISBButton(const CGUISBButton& other) = default;

    GUI_CLASS_IDENTITY_DECL;
    // The left button went up anywhere: the held button stops repeating.
    void OnPressEnded() override;
    // Completes a click whose press OnPressEnded has already ended.
    void OnLButtonUp(int x, int y) override;
    // Page buttons are a quad in the scroll-bar colour (black while pressed); scroll
    // buttons are drawn as buttons.
    void Draw() override;
    CGUIControl* Clone() override;
    // 3 to the scroll bar (one step), then the button's press with its auto-repeat.
    int Press() override;
    // 3 to the scroll bar under the sender's name: every repeat is one more step.
    void NotifyClicked(CGUICmdTarget* value) override;

private:
    bool m_clickPending = false;
};
