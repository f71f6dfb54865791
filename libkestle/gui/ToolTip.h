#pragma once
// CGUIToolTip: the GUI's one hint window. The window manager restarts its delay on every
// mouse move; when the mouse has rested for the delay, the manager fills it with the hint of
// the component under the mouse, places it just above the mouse and shows it. It hides again
// when the mouse moves more than its threshold away from where it appeared. It never takes
// input: no hit test finds it.

#include "libkestle/gui/Wnd.h"

class CGUIToolTip : public CGUIWnd {
public:
    static constexpr int kDefaultMoveThreshold = 10;
    static constexpr int kDefaultDelayMs = 500;
    // Room around the text: the tool tip is the text's size plus these.
    static constexpr int kPaddingWidth = 10;
    static constexpr int kPaddingHeight = 6;
    // Distance kept from the GUI's right and top edges.
    static constexpr int kEdgeMargin = 5;

    // A hidden main window named "ToolTip", kept in front of the other windows.
    explicit CGUIToolTip(CDesktopWnd* owner);

    GUI_CLASS_IDENTITY_DECL;
    // Shows without the command target's notifications or focus: the tool tip remembers where
    // the mouse stood and comes to the front of the window list.
    void Show() override;
    void OnPressOutside() override { Hide(); }
    bool HitTest(int /*x*/, int /*y*/, bool /*withPopups*/) override { return false; }
    // A one-pixel black frame around the system's tool-tip background.
    void Draw() override;
    CMemUsageList& GetMemUsage(CMemUsageList& list) override;

    // ---- Operations of this level, in their order ----------------------------------------
    // Hides when the mouse is more than the threshold away (in X or in Y) from where the
    // tool tip was shown.
    virtual void HideIfMouseMoved();
    // Sizes the tool tip to its text and places it with its bottom edge at the mouse, kept
    // inside the GUI's right and top margins.
    virtual void PlaceNearMouse();

    // Pushes the hint back by the full delay: restarts the tool tip's timer, or registers
    // it.
    void StartTimer();
    // The timer's callback: the window manager looks for a hint under the mouse.
    void OnTimer(unsigned periods);

    int GetShownAtX() const { return m_shownAtX; }
    int GetShownAtY() const { return m_shownAtY; }
    int GetMoveThreshold() const { return m_moveThreshold; }
    int GetDelay() const { return m_delay; }
    int GetTimerId() const { return m_timerId; }

private:
    int m_shownAtX = 0;
    int m_shownAtY = 0;
    int m_moveThreshold = kDefaultMoveThreshold;
    int m_delay = kDefaultDelayMs;
    int m_timerId = -1;
};
