/*
 * Gives interface components their shared behaviour: messages run down the control tree, focus
 * moves along it, and per-frame broadcasts pass over subtrees that want nothing. ProcessMessage
 * offers a message to the children first and then does its own part by their answer, where 0 means
 * taken and 1 still free. The main window's object holds the state shared by its tree: the
 * captured child and the dragged component with its origin. Wish and focus counts sit in the
 * parents, so adding, removing and flag changes must go through the methods that keep them. Timers
 * and shortcuts live in the window manager; their ids are noted here.
 */
#include "libkestle/gui/CmdTarget.h"

#include <cstdlib>
#include <utility>

#include "NUK/Assert.h"
#include "libkestle/gui/GUICodes.h"
#include "libkestle/gui/Wnd.h"
#include "libkestle/gui/WndManager.h"

namespace {

// A null name is compared as an empty one, so IsClass and IsKindOf can be called with null.
bool NameIs(const char* name, const char* wanted) { return nuk::CStr(wanted) == (name != nullptr ? name : ""); }

}  // namespace

CGUICmdTarget::CGUICmdTarget(CDesktopWnd* owner) : CGUIHierarchyObject(owner) {}

// The wish counts start from the copy's own flags, not from the other's totals, which include its
// children. If the other has a total of 5 and wants frame updates itself, the copy starts at 1;
// children come in later through CountChildWishes.
CGUICmdTarget::CGUICmdTarget(const CGUICmdTarget& other)
    : CGUIHierarchyObject(other), m_focusedIndex(other.m_focusedIndex), m_doubleClickTime(other.m_doubleClickTime),
      m_scrollPeriod(other.m_scrollPeriod), m_initialized(other.m_initialized), m_selected(other.m_selected),
      m_draggable(other.m_draggable), m_driftable(other.m_driftable),
      m_driftingTriggerType(other.m_driftingTriggerType), m_returnOnDrop(other.m_returnOnDrop),
      m_modal(other.m_modal), m_hidden(other.m_hidden), m_disabled(other.m_disabled),
      m_wantsBeforeDraw(other.m_wantsBeforeDraw), m_preInitialize(other.m_preInitialize),
      m_staysWhereDropped(other.m_staysWhereDropped), m_dropTestPoint(other.m_dropTestPoint),
      m_doubleClickDetection(other.m_doubleClickDetection), m_focused(other.m_focused),
      m_wantsFrameUpdate(other.m_wantsFrameUpdate),
      m_wantsAfterDraw(other.m_wantsAfterDraw), m_frameUpdateWishes(other.m_wantsFrameUpdate ? 1 : 0),
      m_afterDrawWishes(other.m_wantsAfterDraw ? 1 : 0) {}

CGUICmdTarget::~CGUICmdTarget() {
    // Each unregistration takes its id out of the list through EraseShortcutId or
    // EraseTimerId; an id the manager no longer knows (reported there) is dropped here, so
    // the loops always end.
    CGUIWndManager* manager = GetWndManager();
    // Index 0 is read afresh in each pass because an unregistration shortens the list while the
    // loop runs.
    while (m_shortcutIds.Size() > 0) {
        const unsigned before = m_shortcutIds.Size();
        if (manager != nullptr) manager->UnregisterShortcut(m_shortcutIds[0]);
        // Without a manager nothing is unregistered, and this erase alone empties the list.
        if (m_shortcutIds.Size() == before) m_shortcutIds.Erase(m_shortcutIds.begin());
    }
    while (m_timerIds.Size() > 0) {
        const unsigned before = m_timerIds.Size();
        if (manager != nullptr) manager->UnregisterTimer(m_timerIds[0]);
        if (m_timerIds.Size() == before) m_timerIds.Erase(m_timerIds.begin());
    }
    m_shortcutIds.Clear();
    m_timerIds.Clear();
    // A component deleted while still in its parent's list leaves the parent's counts; the
    // counts are plain fields, valid while the parent is itself being destroyed.
    if (m_countingParent != nullptr) m_countingParent->UncountChildWishes(this);
}

void CGUICmdTarget::GetClassName(nuk::CStr& out) const { out = "CGUICmdTarget"; }

bool CGUICmdTarget::IsClass(const char* name) const { return NameIs(name, "CGUICmdTarget"); }

bool CGUICmdTarget::IsKindOf(const char* name) const {
    return NameIs(name, "CGUIHierarchyObject") || NameIs(name, "CGUICmdTarget");
}

// The list length tells whether the base class really took the control. If it did not, the wish
// counts stay as they are.
void CGUICmdTarget::AddControl(CGUIHierarchyObject* control, bool initialize) {
    const int before = GetControlCount();
    CGUIHierarchyObject::AddControl(control, initialize);
    if (GetControlCount() != before) CountChildWishes(control);
}

void CGUICmdTarget::InsertControl(int index, CGUIHierarchyObject* control, bool initialize) {
    const int before = GetControlCount();
    CGUIHierarchyObject::InsertControl(index, control, initialize);
    if (GetControlCount() != before) CountChildWishes(control);
}

void CGUICmdTarget::RemoveAllControls() {
    // Reset before the children go, so code that runs during their destruction does not find an
    // index into a shrinking list.
    m_focusedIndex = -1;
    // Each deleted child takes its wishes out of the counts itself.
    CGUIHierarchyObject::RemoveAllControls();
}

// The control is used again after the base call, and SetDraggedComponent puts a removed component
// into another list, so it must outlive its removal.
CGUIHierarchyObject* CGUICmdTarget::RemoveControl(CGUIHierarchyObject* control) {
    const int before = GetControlCount();
    CGUIHierarchyObject* removed = CGUIHierarchyObject::RemoveControl(control);
    if (GetControlCount() != before && control != nullptr) UncountChildWishes(control->AsCmdTarget());
    // Keeps the index inside the list: with three controls and index 2, a removal leaves two and
    // the index becomes -1.
    if (m_focusedIndex >= GetControlCount()) m_focusedIndex = -1;
    return removed;
}

// ---- Notifications and state ----------------------------------------------------------------

void CGUICmdTarget::NotifyParent(const char* name, int code, CGUICmdTarget* sender) {
    // A main window ends the chain: its notifications do not go on to a parent.
    if (IsMainWnd()) return;
    if (auto* parent = dynamic_cast<CGUICmdTarget*>(GetParent())) parent->OnChildNotify(name, code, sender);
}

// Does nothing and passes nothing on, so a notification ends at the direct parent unless an
// override takes it further, for instance with NotifyParent.
bool CGUICmdTarget::OnChildNotify(const char*, int, CGUICmdTarget*) { return false; }

void CGUICmdTarget::Notify(int code) {
    auto* parent = dynamic_cast<CGUICmdTarget*>(GetParent());
    if (parent != nullptr) parent->OnChildNotify(GetName().GetText(), code, this);
}

void CGUICmdTarget::Initialize() {
    // Set before the two hooks, so both already see the component as initialized.
    m_initialized = true;
    if (m_preInitialize) OnPreInitialize();
    OnInitialized();
}

void CGUICmdTarget::SetSelected(bool flag) {
    m_selected = flag;
    // Runs even when the flag did not change, unlike Hide or Disable, which return early.
    OnStateChanged();
}

// A main window becomes the manager's modal window; a component inside one becomes the main
// window's captured child, to which RouteMouseMessage then sends the mouse. Switching off clears
// the place only if this object still holds it: if A and then B were made modal, A's later
// SetModal(false) leaves B in charge.
void CGUICmdTarget::SetModal(bool flag) {
    m_modal = flag;
    if (IsMainWnd()) {
        CGUIWndManager* manager = GetWndManager();
        if (manager == nullptr) return;
        CGUIWnd* self = dynamic_cast<CGUIWnd*>(this);
        if (flag)
            manager->SetModalWnd(self);
        else if (manager->GetModalWnd() == self)
            manager->SetModalWnd(nullptr);
        return;
    }
    CGUICmdTarget* main = GetMainTarget();
    if (main == nullptr) return;
    if (flag)
        main->m_capturedChild = this;
    else if (main->m_capturedChild == this)
        main->m_capturedChild = nullptr;
}

void CGUICmdTarget::SetWantsBroadcasts(bool frameUpdate, bool beforeDraw, bool afterDraw) {
    SetWantsFrameUpdate(frameUpdate);
    // A plain flag without a count, because BroadcastBeforeDraw walks the children in view and
    // does not skip by wishes.
    m_wantsBeforeDraw = beforeDraw;
    SetWantsAfterDraw(afterDraw);
}

void CGUICmdTarget::SetWantsFrameUpdate(bool flag) {
    // Setting the same value twice must not reach AddWishes, or the totals up the tree would drift
    // from the flags.
    if (flag == m_wantsFrameUpdate) return;
    m_wantsFrameUpdate = flag;
    AddWishes(flag ? 1 : -1, 0);
}

void CGUICmdTarget::SetWantsAfterDraw(bool flag) {
    if (flag == m_wantsAfterDraw) return;
    m_wantsAfterDraw = flag;
    AddWishes(0, flag ? 1 : -1);
}

// Keeps the rule that a count equals the component's own wish plus the counts of the children it
// counts. A wish switched on two levels below a main window adds 1 to the component, to its parent
// and to the main window.
void CGUICmdTarget::AddWishes(int frameUpdate, int afterDraw) {
    if (frameUpdate == 0 && afterDraw == 0) return;
    // Up through the parents that count this subtree; a main window counts for no one.
    for (CGUICmdTarget* node = this; node != nullptr; node = node->m_countingParent) {
        node->m_frameUpdateWishes += frameUpdate;
        node->m_afterDrawWishes += afterDraw;
    }
}

void CGUICmdTarget::CountChildWishes(CGUIHierarchyObject* child) {
    CGUICmdTarget* target = child != nullptr ? child->AsCmdTarget() : nullptr;
    if (target == nullptr || target == this) return;
    // A child still counted by another list (moved without RemoveControl) leaves that one.
    if (target->m_countingParent != nullptr) target->m_countingParent->UncountChildWishes(target);
    // The link is set before the totals are added and cleared before they are taken out. AddWishes
    // starts from this object, so the child's own counts do not change: a subtree with 3
    // frame-update wishes and 1 after-draw wish raises this object and its counting ancestors by 3
    // and 1. Focus is counted in the direct parent only.
    target->m_countingParent = this;
    if (target->m_focused) ++m_focusedChildren;
    AddWishes(target->m_frameUpdateWishes, target->m_afterDrawWishes);
}

void CGUICmdTarget::UncountChildWishes(CGUICmdTarget* target) {
    // Makes a repeated call harmless. After RemoveControl has uncounted a child, its destructor or
    // a second removal finds another m_countingParent and subtracts nothing.
    if (target == nullptr || target->m_countingParent != this) return;
    target->m_countingParent = nullptr;
    if (target->m_focused) --m_focusedChildren;
    AddWishes(-target->m_frameUpdateWishes, -target->m_afterDrawWishes);
}

void CGUICmdTarget::Hide() {
    if (m_hidden) return;
    // The flag is set before the manager and OnHide are called, so both see the component as
    // hidden, and a nested Hide returns at once.
    m_hidden = true;
    if (IsMainWnd()) {
        CGUIWndManager* manager = GetWndManager();
        CGUIWnd* self = dynamic_cast<CGUIWnd*>(this);
        if (manager != nullptr && self != nullptr) manager->OnWndHidden(self);
    }
    OnHide();
}

void CGUICmdTarget::Show() {
    // A debug component is not shown by this call and gets no OnShow.
    if (!m_hidden || IsDebugComponent()) return;
    m_hidden = false;
    if (IsMainWnd()) {
        CGUIWndManager* manager = GetWndManager();
        CGUIWnd* self = dynamic_cast<CGUIWnd*>(this);
        // Only a window that the manager has in its list is focused and activated; one not yet
        // there still gets its OnShow.
        if (manager != nullptr && self != nullptr && manager->HasWnd(self)) manager->FocusAndActivate(self);
    }
    OnShow();
}

// The argument is ignored. A disabled component gets no messages and, below a parent, no frame
// updates, but the draw broadcasts still reach it.
void CGUICmdTarget::Disable(bool /*flag*/) {
    if (m_disabled) return;
    m_disabled = true;
    OnDisable();
}

void CGUICmdTarget::Enable() {
    if (!m_disabled) return;
    m_disabled = false;
    OnEnable();
}

// ---- Focus ----------------------------------------------------------------------------------

void CGUICmdTarget::SetFocusedFlag(bool flag) {
    // The parent's m_focusedChildren moves with the flag, so a second SetFocus must not count
    // again. KillChildrenFocus relies on that number to know when it is done.
    if (flag == m_focused) return;
    m_focused = flag;
    if (m_countingParent != nullptr) m_countingParent->m_focusedChildren += flag ? 1 : -1;
}

// Changes this component alone. The parent's focused index is the caller's task, as in
// SetFocusedControl and FocusOnPress, which set it just before calling this.
int CGUICmdTarget::SetFocus(bool notify) {
    SetFocusedFlag(true);
    if (notify) Notify(gui::kNotifyFocusGained);
    OnStateChanged();
    return 0;
}

int CGUICmdTarget::KillFocus(bool notify) {
    // Cleared before the notification, so a handler that asks HasFocus gets the new state.
    SetFocusedFlag(false);
    if (notify) Notify(gui::kNotifyFocusLost);
    // Must come before m_focusedIndex is reset, because KillChildrenFocus uses the index to find
    // the focused child without a search.
    KillChildrenFocus();
    m_focusedIndex = -1;
    if (!IsMainWnd()) {
        // The parent forgets its focused child here. Code that moves the focus to a sibling
        // therefore has to store the new index after this call, not before it.
        if (auto* parent = dynamic_cast<CGUICmdTarget*>(GetParent())) parent->m_focusedIndex = -1;
    } else {
        CheckMouseLeave();
    }
    OnStateChanged();
    if (m_doubleClickDetection) {
        // Stops the timers still running and marks the slots with -1, which the test below takes
        // as no timer. The slots are 0 for the left, 1 for the middle and 2 for the right button,
        // as ProcessMessage hands them out.
        for (int& timer : m_doubleClickTimers) {
            if (timer >= 0 && IsTimerActive(timer)) UnregisterTimer(timer);
            timer = -1;
        }
    }
    return 0;
}

void CGUICmdTarget::KillChildrenFocus() {
    // Usually the one focused child is the one the focused index names: it alone is visited.
    // Otherwise the list is searched in order, until every focused child lost the focus.
    if (m_focusedChildren == 1 && m_focusedIndex >= 0 && m_focusedIndex < GetControlCount()) {
        CGUIHierarchyObject* child = controls[static_cast<unsigned>(m_focusedIndex)];
        CGUICmdTarget* target = child != nullptr ? child->AsCmdTarget() : nullptr;
        // The child must be counted by this object; otherwise its KillFocus would not lower
        // m_focusedChildren here.
        if (target != nullptr && target->m_countingParent == this && target->HasFocus()) {
            target->KillFocus(true);
            return;
        }
    }
    // The count falls as the children lose their focus, through SetFocusedFlag. With children 1
    // and 4 of ten focused, the loop ends after child 4. The size is read in each pass because a
    // notification may change the list.
    for (unsigned i = 0; m_focusedChildren > 0 && i < controls.Size(); ++i) {
        CGUIHierarchyObject* child = controls[i];
        CGUICmdTarget* target = child != nullptr ? child->AsCmdTarget() : nullptr;
        if (target != nullptr && target->HasFocus()) target->KillFocus(true);
    }
}

// Accepts -1 for no focused child. It just stores the index: no component gains or loses focus by
// it.
void CGUICmdTarget::SetFocusedIndex(int index) {
    if (!(index >= -1 && index < GetControlCount())) {
        NUK_ASSERT_RLS("!(id >= -1 && id < (int)controls.Size())\n");
        return;
    }
    m_focusedIndex = index;
}

void CGUICmdTarget::SetFocusedControl(CGUICmdTarget* child, bool notify) {
    if (child == nullptr) {
        NUK_ASSERT_RLS("Invalid control\n");
        return;
    }
    // The child must belong to this very list: its id has to lie in range and the entry at that
    // place has to be the child itself. Otherwise the focus would go to a component that is not a
    // child here.
    const int id = child->GetMyControlId();
    if (!(id >= 0 && id < GetControlCount())) {
        NUK_ASSERT_RLS("!(control->GetMyControlId() >= 0 && control->GetMyControlId() < (int)controls.Size())\n");
        return;
    }
    if (!(controls[static_cast<unsigned>(id)] == child)) {
        NUK_ASSERT_RLS("!(controls[control->GetMyControlId()] == control)\n");
        return;
    }
    if (!(controls[static_cast<unsigned>(id)]->GetMyControlId() == id)) {
        NUK_ASSERT_RLS(
            "!(controls[control->GetMyControlId()]->GetMyControlId() == control->GetMyControlId())\n");
        return;
    }
    // A child that is already the focused one gets no second notification.
    if (m_focusedIndex == id) return;
    if (m_focusedIndex >= 0 && m_focusedIndex < GetControlCount()) {
        if (auto* old = dynamic_cast<CGUICmdTarget*>(controls[static_cast<unsigned>(m_focusedIndex)]))
            old->KillFocus(notify);
    }
    // Stored after the old child's KillFocus, which sets this index to -1, and before the new
    // child's SetFocus, so its handlers see the right index.
    SetFocusedIndex(id);
    child->SetFocus(notify);
}

void CGUICmdTarget::FocusThis(bool notify) {
    if (IsMainWnd()) {
        SetFocus(notify);
        return;
    }
    auto* parent = dynamic_cast<CGUICmdTarget*>(GetParent());
    if (parent == nullptr) return;
    // Focuses the path from the top down. For a main window with child A and grandchild B, B's
    // call first runs A's, which runs the main window's SetFocus; then the main window focuses A,
    // and last A focuses B. Old branches lose their focus on the way.
    parent->FocusThis(notify);
    parent->SetFocusedControl(this, notify);
}

// Takes the focus from the focused child but leaves this component's own focus alone. HandlePress
// uses it when a left press lands on no child.
void CGUICmdTarget::ResetFocus() {
    if (m_focusedIndex < 0 || m_focusedIndex >= GetControlCount()) return;
    if (auto* focused = dynamic_cast<CGUICmdTarget*>(controls[static_cast<unsigned>(m_focusedIndex)]))
        focused->KillFocus(true);
    m_focusedIndex = -1;
}

int CGUICmdTarget::GetMouseX() const {
    CGUIWndManager* manager = GetWndManager();
    return manager != nullptr ? manager->GetMouseX() : 0;
}

int CGUICmdTarget::GetMouseY() const {
    CGUIWndManager* manager = GetWndManager();
    return manager != nullptr ? manager->GetMouseY() : 0;
}

// Null when there is no main window or it is not a CGUICmdTarget, so callers must test the result.
CGUICmdTarget* CGUICmdTarget::GetMainTarget() { return dynamic_cast<CGUICmdTarget*>(GetMainWnd()); }

// ---- Dialogs --------------------------------------------------------------------------------

int CGUICmdTarget::ShowTextDialog(int buttonFlags, int dialogTemplate, const char* caption, const char* message,
                                  const char* value, bool localize) {
    CGUIWndManager* manager = GetWndManager();
    if (manager == nullptr) return 0;
    return manager->ShowLocalizedDialog(buttonFlags, dialogTemplate, caption, message, this, value, localize);
}

int CGUICmdTarget::ShowMessageBox(const CMLString& caption, const CMLString& text, bool /*localize*/) {
    CGUIWndManager* manager = GetWndManager();
    const int result = manager != nullptr ? manager->ShowDialog(CGUIWndManager::kDialogConfirm, 0, &caption, &text,
                                                                this, "")
                                          : 0;
    // Brings the component back if it was hidden by the time the dialog answered; for a visible
    // one Show does nothing.
    Show();
    return result;
}

// ---- Message routing ------------------------------------------------------------------------

int CGUICmdTarget::RouteMouseMessage(int code, int a, int b, int c) {
    // Left and right releases are reported here first, whether or not a captured child then takes
    // the message, so this object learns of a release that goes elsewhere.
    if (code == gui::kMsgLButtonUp || code == gui::kMsgRButtonUp) OnButtonReleased(code, a, b, c);
    if (m_capturedChild == nullptr) return ProcessMessage(code, a, b, c);
    const bool press = code == gui::kMsgLButtonDown || code == gui::kMsgRButtonDown || code == gui::kMsgMButtonDown;
    // A press beside the captured child becomes kMsgPressOutside for that child, and the rest of
    // the window does not see it. Other messages, such as moves and releases, go to the captured
    // child wherever the pointer is.
    if (press && !m_capturedChild->HitTest(a, b, true)) {
        m_capturedChild->ProcessMessage(gui::kMsgPressOutside, a, b, c);
        return 0;
    }
    return m_capturedChild->ProcessMessage(code, a, b, c);
}

// One set per mouse button, filled by position. Mind the order: the handlers start with dblClick
// before dblClk, the codes with dblClkCode before dblClickCode. The void handlers run for any
// press that arrives; those returning int run only when no child took it, and a nonzero answer
// sends their notification.
struct CGUICmdTarget::SPressHandlers {
    int (CGUICmdTarget::*dblClick)(int, int);
    void (CGUICmdTarget::*dblClk)(int, int);
    int (CGUICmdTarget::*downClick)(int, int);
    void (CGUICmdTarget::*down)(int, int);
    int dblClkCode, dblClickCode, downCode, downClickCode;
};

// result is the children's answer and goes back unchanged; the handlers' answers decide only about
// notifications. A left press on bare ground (result 1) resets the focus, calls down, sends
// downCode, then calls downClick. On a child (result 0) it stops after downCode.
int CGUICmdTarget::HandlePress(const SPressHandlers& h, int& timerId, int a, int b, int result, bool resetFocus) {
    if (IsDoubleClick(timerId)) {
        (this->*h.dblClk)(a, b);
        Notify(h.dblClkCode);
        if (result == 1) {
            if ((this->*h.dblClick)(a, b) != 0) Notify(h.dblClickCode);
            if (resetFocus) ResetFocus();
        }
        return result;
    }
    // Done before the handlers, so a focus that one of them sets is not taken away again.
    if (result == 1 && resetFocus) ResetFocus();
    (this->*h.down)(a, b);
    Notify(h.downCode);
    if (result == 1 && (this->*h.downClick)(a, b) != 0) Notify(h.downClickCode);
    return result;
}

int CGUICmdTarget::HandleRelease(int code, int a, int b, int result) {
    int (CGUICmdTarget::*click)(int, int) = &CGUICmdTarget::OnLButtonUpClick;
    void (CGUICmdTarget::*up)(int, int) = &CGUICmdTarget::OnLButtonUp;
    int clickCode = gui::kNotifyLUpClick;
    int upCode = gui::kNotifyLButtonUp;
    if (code == gui::kMsgRButtonUp) {
        click = &CGUICmdTarget::OnRButtonUpClick;
        up = &CGUICmdTarget::OnRButtonUp;
        clickCode = gui::kNotifyRUpClick;
        upCode = gui::kNotifyRButtonUp;
    } else if (code == gui::kMsgMButtonUp) {
        click = &CGUICmdTarget::OnMButtonUpClick;
        up = &CGUICmdTarget::OnMButtonUp;
        clickCode = gui::kNotifyMUpClick;
        upCode = gui::kNotifyMButtonUp;
    }
    // On release the click handler comes before the plain one, the reverse of the press order. It
    // runs only if no child took the release.
    if (result == 1 && (this->*click)(a, b) != 0) Notify(clickCode);
    (this->*up)(a, b);
    Notify(upCode);
    return result;
}

int CGUICmdTarget::HandleKeyDown(int a, int b, int c, int result) {
    if (result != 1) return result;
    // The argument carries two values of 16 bits. The upper one, when not 0, is offered first, and
    // an answer of 0 ends the matter; otherwise the lower one goes to OnKeyDown. The second
    // argument gains 2 when bit 0 of c is set: b = 1 and c = 1 give 3.
    const int high = (a >> 16) & 0xFFFF;
    if (high != 0 && OnKeyDownHigh(high, b + ((c & 1) != 0 ? 2 : 0)) == 0) return 0;
    return OnKeyDown(a & 0xFFFF, b, c);
}

int CGUICmdTarget::ProcessMessage(int code, int a, int b, int c) {
    // 1 means not taken, so a hidden or disabled component leaves the message to others.
    if (m_hidden || m_disabled) return 1;
    if (code == gui::kMsgMouseMoveTo) {
        CGUICmdTarget* main = GetMainTarget();
        // A drag may start only while the main window has neither a dragged component nor a drop
        // in progress. This is tried before the children see the move.
        if (main != nullptr && main->m_draggedComponent == nullptr && !main->m_dropInProgress) TryStartDrag(a, b, true);
    }
    int result = 1;
    // The loop goes on after a child took the message, so overlapping children can both react; a
    // single 0 is enough to make the result 0. The size is read anew each time, as handlers may
    // change the list.
    for (unsigned i = 0; i < controls.Size(); ++i) {
        auto* child = dynamic_cast<CGUICmdTarget*>(controls[i]);
        if (ProcessSubComponentMessage(static_cast<int>(i), child, code, a, b, c) == 0) result = 0;
    }
    static const SPressHandlers kLeft = {&CGUICmdTarget::OnLButtonDblClick, &CGUICmdTarget::OnLButtonDblClk,
                                         &CGUICmdTarget::OnLButtonDownClick, &CGUICmdTarget::OnLButtonDown,
                                         gui::kNotifyLDblClk, gui::kNotifyLDblClick, gui::kNotifyLButtonDown,
                                         gui::kNotifyLDownClick};
    static const SPressHandlers kRight = {&CGUICmdTarget::OnRButtonDblClick, &CGUICmdTarget::OnRButtonDblClk,
                                          &CGUICmdTarget::OnRButtonDownClick, &CGUICmdTarget::OnRButtonDown,
                                          gui::kNotifyRDblClk, gui::kNotifyRDblClick, gui::kNotifyRButtonDown,
                                          gui::kNotifyRDownClick};
    static const SPressHandlers kMiddle = {&CGUICmdTarget::OnMButtonDblClick, &CGUICmdTarget::OnMButtonDblClk,
                                           &CGUICmdTarget::OnMButtonDownClick, &CGUICmdTarget::OnMButtonDown,
                                           gui::kNotifyMDblClk, gui::kNotifyMDblClick, gui::kNotifyMButtonDown,
                                           gui::kNotifyMDownClick};
    switch (code) {
        case gui::kMsgLButtonDown:
            result = HandlePress(kLeft, m_doubleClickTimers[0], a, b, result, true);
            // Armed after the handlers and whatever the result was, so a press on a child also
            // arms the components around it.
            ArmLeftPress(a, b);
            return result;
        case gui::kMsgRButtonDown:
            result = HandlePress(kRight, m_doubleClickTimers[2], a, b, result, false);
            ArmRightPress(a, b);
            return result;
        case gui::kMsgMButtonDown:
            return HandlePress(kMiddle, m_doubleClickTimers[1], a, b, result, false);
        case gui::kMsgLButtonUp:
        case gui::kMsgRButtonUp:
        case gui::kMsgMButtonUp:
            return HandleRelease(code, a, b, result);
        case gui::kMsgMouseMoveBy:
            if (IsLeftPressHeld() && !m_driftable) {
                CGUIWndManager* manager = GetWndManager();
                // If the press still counts as held but the manager says key 1 or 2 is up, the
                // release is reported here, so a release message that never came does not go
                // unnoticed. Driftable components are left out.
                if (manager != nullptr && !manager->IsKeyDown(1)) OnButtonReleased(gui::kMsgLButtonUp, 0, 0, 0);
                if (manager != nullptr && !manager->IsKeyDown(2)) OnButtonReleased(gui::kMsgRButtonUp, 0, 0, 0);
            }
            OnMouseMove(a, b);
            return 1;
        case gui::kMsgMouseMoveTo:
            if (m_draggable) {
                if (IsDragging()) OnDrag(a, b, HitTest(a, b, true));
            } else if (IsLeftPressHeld()) {
                OnDrift(a, b, HitTest(a, b, true));
            }
            return 1;
        case gui::kMsgMouseWheel:
            // The message carries the wheel step but no position, so the pointer is asked from the
            // manager. OnMouseWheel is called only if no child took the step; a component with
            // focus gets OnMouseWheelFocused as well, and that answer replaces the result.
            if (result == 1 && HitTest(GetMouseX(), GetMouseY(), true) && OnMouseWheel(a) == 0) result = 0;
            if (HasFocus()) result = OnMouseWheelFocused(a);
            return result;
        case gui::kMsgKeyDown:
            return HandleKeyDown(a, b, c, result);
        case gui::kMsgKeyUp:
            if (result == 1) result = OnKeyUp(a);
            return result;
        case gui::kMsgDrop: {
            CGUICmdTarget* dragged = GetDraggedComponent();
            // Children were offered the drop first, so the deepest component that accepts it gets
            // it. A result of 0 means one below has already taken it.
            if (dragged == nullptr || !AcceptsDrop(dragged, a, b) || result != 1) return result;
            if (!IsMainWnd()) Notify(gui::kNotifyDropped);
            return OnDrop(dragged);
        }
        case gui::kMsgPressOutside:
            OnPressOutside();
            return result;
        default:
            NUK_ASSERT_RLS("Unknown or unhandled message\n");
            return result;
    }
}

bool CGUICmdTarget::IsBeingDraggedByCaption() {
    if (!m_draggable) return false;
    // A main window counts as dragged when its child named "_Caption" is; other components answer
    // for themselves.
    if (!IsMainWnd()) return IsDragging();
    auto* caption = dynamic_cast<CGUICmdTarget*>(FindControl("_Caption"));
    return caption != nullptr && caption->IsDragging();
}

void CGUICmdTarget::FocusOnPress(CGUICmdTarget* child, int index, int x, int y) {
    if (m_focusedIndex == index) return;
    if (m_focusedIndex >= 0 && m_focusedIndex < GetControlCount()) {
        auto* focused = dynamic_cast<CGUICmdTarget*>(controls[static_cast<unsigned>(m_focusedIndex)]);
        // A press on the focused child's open pop-up leaves the focus where it is.
        if (focused != nullptr && !focused->HitTest(x, y, false) && focused->HitTest(x, y, true)) return;
        if (focused != nullptr) focused->KillFocus(true);
    }
    // Set after KillFocus, which clears this index, and before SetFocus, so the child's handlers
    // find themselves named as the focused child.
    m_focusedIndex = index;
    child->SetFocus(true);
}

int CGUICmdTarget::ProcessSubComponentMessage(int index, CGUICmdTarget* child, int code, int a, int b, int c) {
    if (child == nullptr) {
        NUK_ASSERT_RLS("NULL control passed to CGUIWnd::ProcessSubComponentMessage()\n");
        return 1;
    }
    if (child->IsHidden() || child->IsDisabled()) return 1;
    switch (code) {
        case gui::kMsgLButtonDown:
        case gui::kMsgLButtonUp:
        case gui::kMsgRButtonDown:
        case gui::kMsgRButtonUp:
        case gui::kMsgMButtonDown:
        case gui::kMsgMButtonUp:
            if (!child->HitTest(a, b, true)) return 1;
            // The left button alone moves the focus, and it does so before the child handles the
            // press, so the child's handlers already run with focus.
            if (code == gui::kMsgLButtonDown) FocusOnPress(child, index, a, b);
            child->ProcessMessage(code, a, b, c);
            // The child's own answer is dropped: being under the pointer is enough for the message
            // to count as taken, and the parent's click handlers then do not run.
            return 0;
        case gui::kMsgMouseMoveBy:
            // Moves go to the children without a hit test, so a child can notice that the pointer
            // left it. The answer stays 1 because a move is not used up.
            child->ProcessMessage(code, a, b, c);
            return 1;
        case gui::kMsgMouseMoveTo:
            // While the whole component is being dragged, its children are not told about the
            // moves.
            if (!IsBeingDraggedByCaption()) child->ProcessMessage(code, a, b, c);
            return 1;
        case gui::kMsgMouseWheel:
            if (child->HitTest(GetMouseX(), GetMouseY(), true) || child->HasFocus())
                return child->ProcessMessage(code, a, b, c);
            return 1;
        case gui::kMsgDrop:
            return child->ProcessMessage(code, a, b, c);
        case gui::kMsgPressOutside:
            return 1;
        default:
            // Keys and other messages reach only a child with focus, and so follow the focused
            // path down the tree.
            return child->HasFocus() ? child->ProcessMessage(code, a, b, c) : 1;
    }
}

// ---- Dragging -------------------------------------------------------------------------------

CGUICmdTarget* CGUICmdTarget::GetDraggedComponent() {
    // Drag state is kept in the main window's object, so any component of the tree gets the same
    // answer, and there is one drag at a time per main window.
    CGUICmdTarget* main = GetMainTarget();
    return main != nullptr ? main->m_draggedComponent : nullptr;
}

const CGUICmdTarget* CGUICmdTarget::GetDraggedComponent() const {
    return const_cast<CGUICmdTarget*>(this)->GetDraggedComponent();
}

CGUICmdTarget* CGUICmdTarget::GetDraggedComponentParent() {
    CGUICmdTarget* main = GetMainTarget();
    return main != nullptr ? main->m_dragOriginParent : nullptr;
}

bool CGUICmdTarget::IsDropping() {
    CGUICmdTarget* main = GetMainTarget();
    return main != nullptr && main->m_dropInProgress;
}

const CGUICmdTarget* CGUICmdTarget::GetLogicalParent() const {
    return const_cast<CGUICmdTarget*>(this)->GetLogicalParent();
}

CGUICmdTarget* CGUICmdTarget::GetLogicalParent() {
    CGUICmdTarget* main = GetMainTarget();
    // During a drag the component hangs directly under the main window, so GetParent would name
    // that. The answer here is the parent it was taken from.
    if (main != nullptr && main->m_draggedComponent == this && main->m_dragOriginParent != nullptr)
        return main->m_dragOriginParent;
    return dynamic_cast<CGUICmdTarget*>(GetParent());
}

void CGUICmdTarget::SetDraggedComponent(CGUICmdTarget* component, bool restore) {
    CGUICmdTarget* main = GetMainTarget();
    if (main == nullptr) return;
    // A component starts a drag by moving it under the main window; null ends the drag, with
    // restore telling whether it goes back to its origin.
    if (component != nullptr) {
        for (CGUICmdTarget* walk = this; walk != nullptr && !walk->IsMainWnd();
             walk = dynamic_cast<CGUICmdTarget*>(walk->GetParent()))
            if (walk->m_draggedComponent != nullptr)
                NUK_ASSERT_RLS("Dragged component isn't NULL in control that is not main window");
        if (main->m_draggedComponent != nullptr) {
            // The first drag keeps its component and origin: a second one is refused.
            NUK_ASSERT_RLS("Dragged component isn't NULL when you try to assign a new non-NULL value to it");
            return;
        }
        // Origin, index and absolute position are read while the component is still in its old
        // list, since the removal below changes them. An absolute x of 130 in a main window at 100
        // becomes 30, so the component does not jump on the screen.
        auto* origin = dynamic_cast<CGUICmdTarget*>(component->GetParent());
        auto* drawable = dynamic_cast<CGUIDrawable*>(component);
        auto* mainDrawable = dynamic_cast<CGUIDrawable*>(main);
        main->m_draggedComponent = component;
        main->m_dragOriginParent = origin;
        main->m_dragOriginIndex = component->GetMyControlId();
        if (drawable != nullptr && mainDrawable != nullptr) {
            drawable->SetPos(drawable->GetAbsPosX() - mainDrawable->GetPosX(),
                             drawable->GetAbsPosY() - mainDrawable->GetPosY());
        }
        if (origin != nullptr && origin != component) origin->RemoveControl(component);
        main->AddControl(component, false);
        return;
    }
    CGUICmdTarget* dragged = main->m_draggedComponent;
    if (dragged != nullptr) {
        // Without restore the component is left in no list, and the caller has to find it a place.
        main->RemoveControl(dragged);
        CGUICmdTarget* origin = main->m_dragOriginParent;
        if (restore && origin != nullptr) {
            // The origin's list may have become shorter during the drag; then the old index no
            // longer exists and the component goes to the end.
            if (main->m_dragOriginIndex < origin->GetControlCount())
                origin->InsertControl(main->m_dragOriginIndex, dragged, false);
            else
                origin->AddControl(dragged, false);
            // The reverse of the shift at the start: x 30 in a main window at 100, with the origin
            // at absolute 120, gives 10, which is the same spot on the screen. A component moved
            // meanwhile keeps the place it was moved to.
            auto* drawable = dynamic_cast<CGUIDrawable*>(dragged);
            auto* mainDrawable = dynamic_cast<CGUIDrawable*>(main);
            auto* originDrawable = dynamic_cast<CGUIDrawable*>(origin);
            if (drawable != nullptr && mainDrawable != nullptr && originDrawable != nullptr)
                drawable->SetPos(drawable->GetPosX() + mainDrawable->GetPosX() - originDrawable->GetAbsPosX(),
                                 drawable->GetPosY() + mainDrawable->GetPosY() - originDrawable->GetAbsPosY());
        }
    }
    main->m_draggedComponent = nullptr;
    main->m_dragOriginParent = nullptr;
    main->m_dragOriginIndex = -1;
}

void CGUICmdTarget::StartDragging(int argument) {
    CGUICmdTarget* main = GetMainTarget();
    if (main != nullptr && main->m_draggedComponent != nullptr) {
        NUK_ASSERT_RLS("There is already a component being dragged of drifted. Use StopAllDragging() before "
                       "StartDragging() to swap");
        return;
    }
    // Only the driftable flag opens this way in; a component that is merely draggable is refused.
    // The drift begins at the present mouse position.
    if (!m_driftable) {
        NUK_ASSERT_RLS("Unable to start dragging, component is neither driftable nor draggable");
        return;
    }
    StartDrift(GetMouseX(), GetMouseY(), argument != 0);
}

bool CGUICmdTarget::IsDragEndMessage(int code) {
    CGUICmdTarget* dragged = GetDraggedComponent();
    if (dragged == nullptr) return false;
    // Draggable is tested first, so a component with both flags ends on the left button whatever
    // its trigger type. For a driftable one, type 0 ends on the left release and type 1 on the
    // right.
    if (dragged->m_draggable) return code == gui::kMsgLButtonUp;
    if (dragged->m_driftable) {
        if (dragged->m_driftingTriggerType == 0) return code == gui::kMsgLButtonUp;
        if (dragged->m_driftingTriggerType == 1) return code == gui::kMsgRButtonUp;
        NUK_ASSERT_RLS("Unknown driftingTriggerType");
        return false;
    }
    NUK_ASSERT_RLS("Dragged component is neither draggable nor driftable ?!?");
    return false;
}

void CGUICmdTarget::FinishDragging() {
    // The pointer is kept locally because OnDragEnd may clear the main window's dragged component.
    // The component must still exist after OnDragEnd for the second call.
    CGUICmdTarget* dragged = GetDraggedComponent();
    if (dragged == nullptr) return;
    dragged->OnDragEnd(GetMouseX(), GetMouseY());
    dragged->OnDragFinished();
}

// ---- Broadcasts -----------------------------------------------------------------------------

int CGUICmdTarget::BroadcastFrameUpdate() {
    if (m_wantsFrameUpdate) OnFrameUpdate();
    int visited = 1;
    // Children whose subtrees want nothing are passed over; once the wishes of the children
    // are all accounted for, the rest of the list is not looked at. The list is read by
    // index: an update may add children to it.
    int childWishes = m_frameUpdateWishes - (m_wantsFrameUpdate ? 1 : 0);
    for (unsigned i = 0; childWishes > 0 && i < controls.Size(); ++i) {
        CGUIHierarchyObject* child = controls[i];
        CGUICmdTarget* target = child != nullptr ? child->AsCmdTarget() : nullptr;
        if (target == nullptr || target->m_frameUpdateWishes == 0) continue;
        // Subtracted before the child runs, as its update may change its count, and also for a
        // hidden or disabled child that is not visited. With 3 wishes left and children counting
        // 0, 2, 1 and 0, the first is skipped and the last is never looked at.
        childWishes -= target->m_frameUpdateWishes;
        if (!target->m_hidden && !target->m_disabled) visited += target->BroadcastFrameUpdate();
    }
    return visited;
}

void CGUICmdTarget::BroadcastBeforeDraw() {
    if (m_wantsBeforeDraw) OnBeforeDraw();
    // The starting values form an empty range, so no child is visited if GetChildrenInView leaves
    // them as they are.
    int first = 0, last = -1;
    GetChildrenInView(first, last);
    for (int i = first; i <= last; ++i) {
        CGUIHierarchyObject* child = controls[unsigned(i)];
        CGUICmdTarget* target = child != nullptr ? child->AsCmdTarget() : nullptr;
        if (target != nullptr && !target->m_hidden) target->BroadcastBeforeDraw();
    }
    // Done once, by the main window, after the whole visible tree has had its OnBeforeDraw, so
    // changes made there are in place before the graphics are prepared.
    if (IsMainWnd()) {
        SetComponentsLocked(true);
        PrepareGraphicsTree();
    }
}

int CGUICmdTarget::BroadcastAfterDraw() {
    if (m_wantsAfterDraw) OnAfterDraw();
    int visited = 1;
    int childWishes = m_afterDrawWishes - (m_wantsAfterDraw ? 1 : 0);
    for (unsigned i = 0; childWishes > 0 && i < controls.Size(); ++i) {
        CGUIHierarchyObject* child = controls[i];
        CGUICmdTarget* target = child != nullptr ? child->AsCmdTarget() : nullptr;
        if (target == nullptr || target->m_afterDrawWishes == 0) continue;
        childWishes -= target->m_afterDrawWishes;
        // Unlike the frame update, this also visits disabled children; hidden ones are left out in
        // both.
        if (!target->m_hidden) visited += target->BroadcastAfterDraw();
    }
    return visited;
}

// ---- Timers and shortcuts -------------------------------------------------------------------

int CGUICmdTarget::RegisterShortcut(int key, int modifiers, GUIShortcutHandler handler, bool evenWhenDisabled) {
    CGUIWndManager* manager = GetWndManager();
    if (manager == nullptr) return -1;
    const int id = manager->RegisterShortcut(key, modifiers, this, std::move(handler), evenWhenDisabled);
    // Noted so that the destructor can unregister the shortcut; otherwise the manager would keep a
    // handler for a component that is gone.
    m_shortcutIds.Insert(m_shortcutIds.end(), 1, id);
    return id;
}

void CGUICmdTarget::UnregisterShortcut(int id) {
    // The id list is not touched here. The entry is taken out through EraseShortcutId during the
    // manager's call, and erasing it here too would make that second attempt report an error.
    if (CGUIWndManager* manager = GetWndManager()) manager->UnregisterShortcut(id);
}

int CGUICmdTarget::AddTimer(unsigned periodMs, const char* name, GUITimerHandler handler, bool repeat) {
    CGUIWndManager* manager = GetWndManager();
    if (manager == nullptr) return -1;
    // This string ends with the function, so the pointer given to the manager is good only during
    // the call.
    const nuk::CStr timerName(name);
    const int id = manager->RegisterTimer(periodMs, this, std::move(handler), &timerName, repeat);
    // A negative id stands for no timer and is not noted, so the destructor has nothing to
    // unregister for it.
    if (id >= 0) m_timerIds.Insert(m_timerIds.end(), 1, id);
    return id;
}

int CGUICmdTarget::RegisterTimer(unsigned periodMs, const char* name, GUITimerHandler handler) {
    return AddTimer(periodMs, name, std::move(handler), true);
}

int CGUICmdTarget::RegisterOneShotTimer(unsigned periodMs, const char* name, GUITimerHandler handler) {
    return AddTimer(periodMs, name, std::move(handler), false);
}

void CGUICmdTarget::ReuseTimer(int id, unsigned periodMs) {
    // The last argument chooses the kind, as in AddTimer: true repeats, false in ReuseOneShotTimer
    // fires once. The id stays the same, so the id list needs no change.
    if (CGUIWndManager* manager = GetWndManager()) manager->ReuseTimer(periodMs, id, true);
}

void CGUICmdTarget::ReuseOneShotTimer(int id, unsigned periodMs) {
    if (CGUIWndManager* manager = GetWndManager()) manager->ReuseTimer(periodMs, id, false);
}

void CGUICmdTarget::PauseTimer(int id) {
    if (CGUIWndManager* manager = GetWndManager()) manager->PauseTimer(id);
}

void CGUICmdTarget::UnregisterTimer(int id) {
    if (CGUIWndManager* manager = GetWndManager()) manager->UnregisterTimer(id);
}

bool CGUICmdTarget::IsTimerActive(int id) const {
    CGUIWndManager* manager = GetWndManager();
    return manager != nullptr && manager->IsTimerActive(id);
}

namespace {

// Removes one entry at most: erasing 3 from 3, 5, 3 leaves 5, 3. It returns right after Erase
// because p may no longer be valid for going on.
bool EraseFirst(nuk::CVector<int>& ids, int id) {
    for (int* p = ids.begin(); p != ids.end(); ++p) {
        if (*p != id) continue;
        ids.Erase(p);
        return true;
    }
    return false;
}

}  // namespace

// An id that is not in the list is reported and the list stays as it is. The destructor's loops
// depend on this call shortening the list when the id is found.
void CGUICmdTarget::EraseShortcutId(int id) {
    if (!EraseFirst(m_shortcutIds, id)) NUK_ASSERT_RLS("Unable to erase registered shortcut id %d, shortuct not found\n", id);
}

void CGUICmdTarget::EraseTimerId(int id) {
    if (!EraseFirst(m_timerIds, id)) NUK_ASSERT_RLS("Unable to erase registered timer id %d, timer not found\n", id);
}
