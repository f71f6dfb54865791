// CGUIDrawable: presses, drags, drifts and double clicks.

#include <cstdlib>

#include "NUK/Assert.h"
#include "libkestle/gui/Drawable.h"
#include "libkestle/gui/GUICodes.h"
#include "libkestle/gui/GUINumbers.h"
#include "libkestle/gui/WndManager.h"

// Turns button and mouse events into two kinds of movement: a drag, which starts once the mouse
// has gone far enough from the press, and a drift, which starts on a button release. A press arms
// one of them and stores the mouse point and the component's place in m_drag; TryStartDrag and
// OnButtonReleased read that state. StartMove lifts a child component out of its normal drawing
// and OnDragFinished puts it back. A main window starts either movement through its _Caption
// control and skips StartMove. OnDragEnd has to come before OnDragFinished, which clears the flags
// OnDragEnd uses to choose the place to return to.
void CGUIDrawable::RecordPress(int x, int y) {
    m_drag.pressX = x;
    m_drag.pressY = y;
    m_drag.pressPosX = m_posX;
    m_drag.pressPosY = m_posY;
}

void CGUIDrawable::ArmLeftPress(int x, int y) {
    RecordPress(x, y);
    m_drag.dragArmed = true;
}

void CGUIDrawable::ArmRightPress(int x, int y) {
    RecordPress(x, y);
    m_drag.driftArmed = true;
}

// A child component that starts to move is raised above everything of its main window and
// drawn as a graphics root of its own until it stops.
void CGUIDrawable::StartMove() {
    SetDraggedComponent(this, false);
    // Saved before SetZOffset overwrites it; OnDragFinished restores the offset from here.
    m_savedZOffset = m_zOffset;
    auto* main = dynamic_cast<CGUIDrawable*>(GetMainWnd());
    // The layer is taken off so that layer and offset together reach the maximum depth: with a
    // depth of 500 and a layer of 20 the offset becomes 480.
    if (main != nullptr) SetZOffset(gui_numbers::SaturatingSub(main->GetMaxDepth(), m_layer));
    if (!m_rootForGraphics) {
        // The geometry is removed while the root flag still has its old value, so it leaves the
        // root it was batched into. OnDragFinished keeps the same order on the way back.
        RemoveGraphics(false, false, false);
        // Remembers that the root flag was set for this move. A component that was a root before
        // keeps its flag when the move ends.
        m_temporaryRoot = true;
        m_rootForGraphics = true;
        ScheduleRebuild(false, false);
    } else {
        m_temporaryRoot = false;
    }
    if (CGUIWndManager* manager = GetWndManager()) manager->SetLayersDirty();
}

void CGUIDrawable::TryStartDrag(int x, int y, bool notify) {
    if (!IsDraggable() || m_drag.dragging) return;
    const SDragState* press = &m_drag;
    CGUIDrawable* caption = nullptr;
    if (IsMainWnd()) {
        caption = dynamic_cast<CGUIDrawable*>(FindControl("_Caption"));
        if (caption == nullptr || !caption->m_drag.dragArmed) return;
        press = &caption->m_drag;
    } else if (!m_drag.dragArmed) {
        return;
    }
    // The dead zone is a square, since both axes must stay below the threshold. With a threshold
    // of 4 a move of (3, 3) starts nothing and a move of (4, 0) does.
    if (std::abs(press->pressX - x) < m_dragThreshold && std::abs(press->pressY - y) < m_dragThreshold) return;
    if (!IsMainWnd() && notify) NotifyParent(GetName().GetText(), gui::kNotifyDragStarted, this);
    OnDragStarted();
    // The reference is the press point and not the current one, so the first OnDrag makes up the
    // distance already covered: pressed at 100 and now at 106, it moves the component by 6.
    m_drag.lastMouseX = press->pressX;
    m_drag.lastMouseY = press->pressY;
    m_drag.dragging = true;
    if (caption != nullptr) {
        caption->m_drag.lastMouseX = press->pressX;
        caption->m_drag.lastMouseY = press->pressY;
        return;
    }
    StartMove();
}

void CGUIDrawable::StartDrift(int x, int y, bool notify) {
    if (!IsDriftable() || m_drag.drifting) return;
    CGUIDrawable* caption = nullptr;
    if (IsMainWnd()) {
        caption = dynamic_cast<CGUIDrawable*>(FindControl("_Caption"));
        if (caption == nullptr || !caption->HitTest(x, y, true)) return;
    }
    if (!IsMainWnd() && notify) NotifyParent(GetName().GetText(), gui::kNotifyDragStarted, this);
    OnDriftStarted();
    m_drag.driftStartX = m_posX;
    m_drag.driftStartY = m_posY;
    // A drift is measured from the point where it starts, unlike a drag, so the component does not
    // jump by the way the mouse went before the release.
    m_drag.lastMouseX = x;
    m_drag.lastMouseY = y;
    m_drag.drifting = true;
    if (caption != nullptr) {
        caption->m_drag.lastMouseX = x;
        caption->m_drag.lastMouseY = y;
        return;
    }
    StartMove();
}

void CGUIDrawable::StartDriftOnRelease(int code, int x, int y, bool notify) {
    // Trigger type 0 answers to the left button and type 1 to the right; a release that does not
    // match the type starts nothing. OnButtonReleased passes just these two codes.
    if (code == gui::kMsgLButtonUp) {
        if (GetDriftingTriggerType() == 0) StartDrift(x, y, notify);
    } else if (code == gui::kMsgRButtonUp) {
        if (GetDriftingTriggerType() == 1) StartDrift(x, y, notify);
    } else {
        NUK_ASSERT_RLS("Unknow drifting trigger type!");
        StartDrift(x, y, notify);
    }
}

bool CGUIDrawable::AcceptsDrop(CGUICmdTarget* dragged, int x, int y) {
    // With the drop-test flag the point is where the dragged component's corner came to rest.
    auto* moved = dynamic_cast<CGUIDrawable*>(dragged);
    if (GetDropTestPoint() && moved != nullptr) {
        x = moved->m_drag.dropAbsX;
        y = moved->m_drag.dropAbsY;
    }
    // The point must lie in this component and in each drawable ancestor up to the main window, so
    // a part that sticks out of its parent takes no drop.
    for (CGUIHierarchyObject* walk = this; walk != nullptr;) {
        auto* drawable = dynamic_cast<CGUIDrawable*>(walk);
        if (drawable != nullptr && !drawable->HitTest(x, y, true)) return false;
        if (walk->IsMainWnd()) break;
        walk = walk->GetParent();
    }
    return true;
}

void CGUIDrawable::OnDragEnd(int x, int y) {
    m_drag.lastMouseX = m_drag.pressX;
    m_drag.lastMouseY = m_drag.pressY;
    m_drag.dropX = x;
    m_drag.dropY = y;
    // Read before the place is restored below, because AcceptsDrop may need the corner where the
    // component was let go.
    m_drag.dropAbsX = GetAbsPosX();
    m_drag.dropAbsY = GetAbsPosY();
    if (IsMainWnd() || GetStaysWhereDropped()) return;
    // A drift returns to the place where it began, a drag to the place at the press: pressed with
    // x at 40 and dropped at 90, the component goes back to 40.
    if (m_drag.drifting) {
        SetPosX(m_drag.driftStartX);
        SetPosY(m_drag.driftStartY);
    } else if (m_drag.dragging) {
        SetPosX(m_drag.pressPosX);
        SetPosY(m_drag.pressPosY);
    }
}

void CGUIDrawable::OnDragFinished() {
    if (!IsMainWnd()) {
        if (m_zOffset != m_savedZOffset) SetZOffset(m_savedZOffset);
        if (m_temporaryRoot) {
            RemoveGraphics(false, false, false);
            m_rootForGraphics = false;
            LeaveGraphicsRoot();
            ScheduleRebuild(false, false);
        }
        m_temporaryRoot = false;
        if (CGUIWndManager* manager = GetWndManager()) manager->SetLayersDirty();
    }
    m_drag.dragging = false;
    m_drag.drifting = false;
}

void CGUIDrawable::OnButtonReleased(int code, int x, int y, int flags) {
    const bool armed = (m_drag.dragArmed && code == gui::kMsgLButtonUp) ||
                       (m_drag.driftArmed && code == gui::kMsgRButtonUp);
    // Has to run before the armed flags are cleared below, since they tell whether the press began
    // on this component.
    if (armed && IsDriftable() && GetDraggedComponent() == nullptr && !IsDropping() && HitTest(x, y, true))
        StartDriftOnRelease(code, x, y, true);
    if (code == gui::kMsgLButtonUp) {
        m_drag.dragArmed = false;
        OnPressEnded();
    } else if (code == gui::kMsgRButtonUp) {
        m_drag.driftArmed = false;
    }
    for (CGUIHierarchyObject* child : controls) {
        // The release is passed on without a hit test, so a child that was pressed and then left
        // by the mouse is disarmed too.
        auto* drawable = dynamic_cast<CGUIDrawable*>(child);
        if (drawable != nullptr && !drawable->IsHidden() && !drawable->IsDisabled())
            drawable->OnButtonReleased(code, x, y, flags);
    }
}

bool CGUIDrawable::IsDoubleClick(int& timerId) {
    // HitTest subtracts the current place, so adding the way moved since the press tests the mouse
    // against the old place. With x at 40 on the press, 90 now, the parent at 0 and the mouse at
    // 50, the point is 100 and the local x is 10, as it was before the move.
    if (m_drag.drifting &&
        !HitTest(GetMouseX() + m_posX - m_drag.pressPosX, GetMouseY() + m_posY - m_drag.pressPosY, true))
        return false;
    // The first click starts a one-shot timer and a second one within its time is the double
    // click. The id goes back to -1, so a third click begins a new pair.
    if (timerId >= 0 && IsTimerActive(timerId)) {
        UnregisterTimer(timerId);
        timerId = -1;
        return true;
    }
    timerId = RegisterOneShotTimer(static_cast<unsigned>(GetDoubleClickTime()), "DoubleClick_system_timer",
                                   GUITimerHandler());
    return false;
}

void CGUIDrawable::OnMouseMove(int dx, int dy) {
    if (IsDriftable() && m_drag.drifting) MoveBy(dx, dy, 0);
}

void CGUIDrawable::OnDrift(int /*x*/, int /*y*/, bool /*inside*/) {
    if (IsDraggable()) NUK_ASSERT_RLS("Should be called only for nondraggable components!\n");
}

void CGUIDrawable::OnDrag(int x, int y, bool /*inside*/) {
    if (!IsDraggable()) NUK_ASSERT_RLS("Should be called only for draggable components!\n");
    MoveBy(x - m_drag.lastMouseX, y - m_drag.lastMouseY, 0);
    m_drag.lastMouseX = x;
    m_drag.lastMouseY = y;
}
