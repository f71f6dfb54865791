#pragma once
// CGUICmdTarget: a component that reacts. It keeps the state flags (hidden, disabled,
// focused, selected, modal, initialised), routes the GUI messages that the window manager
// hands its main windows down the component tree, tells parents what happened to their
// children (OnChildNotify), moves the keyboard focus, drags components, delivers the
// per-frame broadcasts, and keeps the ids of the GUI timers and shortcuts it registered.
//
// Each component counts the components of its subtree (itself included) that want the frame
// update and the after-draw broadcasts, and its children that hold the focus. The broadcasts
// descend only into children whose count is not zero and losing the focus visits only the
// focused children, so a frame or a change of selection costs what asked for it, not what
// the tree holds (a list of thousands of plain items is not walked).
//
// The virtual operations keep their declaration order (they follow those of
// CGUIHierarchyObject). The pure ones belong to the drawable level.

#include "libkestle/gui/GUIShortcut.h"
#include "libkestle/gui/GUITimer.h"
#include "libkestle/gui/HierarchyObject.h"

class CMLString;

class CGUICmdTarget : public CGUIHierarchyObject {
public:
    static constexpr int kDefaultDoubleClickTime = 500;
    static constexpr int kDefaultScrollPeriod = 100;

    explicit CGUICmdTarget(CDesktopWnd* owner);
    // The flags and settings of other; no drag, no timers, no shortcuts, no captured child,
    // hover activation mode 0.
    CGUICmdTarget(const CGUICmdTarget& other);
    // Unregisters every shortcut and timer still registered; the parent that counted this
    // component's broadcast wishes stops counting them.
    ~CGUICmdTarget() override;

    void GetClassName(nuk::CStr& out) const override;
    bool IsClass(const char* name) const override;
    bool IsKindOf(const char* name) const override;
    CGUICmdTarget* AsCmdTarget() override { return this; }
    // The four keep the broadcast counts of this component and its parents in step with the
    // child list.
    void AddControl(CGUIHierarchyObject* control, bool initialize) override;
    void InsertControl(int index, CGUIHierarchyObject* control, bool initialize) override;
    void RemoveAllControls() override;
    CGUIHierarchyObject* RemoveControl(CGUIHierarchyObject* control) override;

    virtual void NotifyParent(const char* name, int code, CGUICmdTarget* sender);
    virtual bool CanActivate() { return true; }
    virtual void OnIdlePaused() {}
    virtual bool OnChildNotify(const char* childName, int code, CGUICmdTarget* sender);
    // Sets the initialised flag, OnPreInitialize when the pre-initialize flag is set, then
    // OnInitialized.
    virtual void Initialize();
    virtual void OnInitialized() {}
    virtual void OnPreInitialize() {}
    virtual void CheckMouseLeave() = 0;
    // A main window's entry for the messages of the window manager.
    virtual int RouteMouseMessage(int code, int a, int b, int c);
    virtual bool IsDragging() const { return false; }
    virtual bool IsDrifting() const { return false; }
    virtual int SetFocus(bool notify);
    virtual int KillFocus(bool notify);
    virtual bool HasFocus() const { return m_focused; }
    virtual void Hide();
    virtual void Show();
    virtual void Disable(bool flag);
    virtual void Enable();
    virtual void ArmLeftPress(int x, int y) = 0;
    virtual void ArmRightPress(int x, int y) = 0;
    virtual void StartDragging(int argument);
    virtual void TryStartDrag(int x, int y, bool notify) = 0;
    virtual void StartDrift(int x, int y, bool notify) = 0;
    virtual void StartDriftOnRelease(int code, int x, int y, bool notify) = 0;
    virtual void OnPressOutside() {}
    virtual bool AcceptsDrop(CGUICmdTarget* dragged, int x, int y) = 0;
    virtual int OnDrop(CGUICmdTarget* /*dragged*/) { return 1; }
    virtual void OnDragEnd(int x, int y) = 0;
    virtual bool IsDoubleClick(int& timerId) = 0;
    virtual int OnLButtonUpClick(int, int) { return 1; }
    virtual int OnLButtonDownClick(int, int) { return 1; }
    virtual int OnLButtonDblClick(int, int) { return 1; }
    virtual int OnMButtonUpClick(int, int) { return 1; }
    virtual int OnMButtonDownClick(int, int) { return 1; }
    virtual int OnMButtonDblClick(int, int) { return 1; }
    virtual int OnRButtonUpClick(int, int) { return 1; }
    virtual int OnRButtonDownClick(int, int) { return 1; }
    virtual int OnRButtonDblClick(int, int) { return 1; }
    virtual void OnLButtonDown(int, int) {}
    virtual void OnLButtonUp(int, int) {}
    virtual void OnLButtonDblClk(int, int) {}
    virtual void OnMButtonDown(int, int) {}
    virtual void OnMButtonUp(int, int) {}
    virtual void OnMButtonDblClk(int, int) {}
    virtual void OnRButtonDown(int, int) {}
    virtual void OnRButtonUp(int, int) {}
    virtual void OnRButtonDblClk(int, int) {}
    virtual void OnMouseMove(int dx, int dy) = 0;
    virtual void OnDrift(int x, int y, bool inside) = 0;
    virtual void OnDrag(int x, int y, bool inside) = 0;
    virtual bool IsLeftPressHeld() const = 0;
    virtual int OnKeyUp(int /*key*/) { return 1; }
    virtual int OnKeyDown(int /*key*/, int /*b*/, int /*c*/) { return 1; }
    virtual int OnKeyDownHigh(int /*character*/, int /*flags*/) { return 1; }
    virtual int OnMouseWheel(int /*delta*/) { return 1; }
    virtual int OnMouseWheelFocused(int /*delta*/) { return 1; }
    virtual bool HitTest(int x, int y, bool withPopups) = 0;
    // Dialog template 0 with the Confirm button for this component; then Show. The dialog's
    // result bits.
    virtual int ShowMessageBox(const CMLString& caption, const CMLString& text, bool localize);
    virtual bool AllowsHoverActivation() { return true; }
    virtual void SetPreInitialize(bool flag) = 0;
    virtual void SetComponentsLocked(bool flag) = 0;
    virtual void OnKeyNotShortcut(int /*key*/, int /*modifiers*/, bool /*down*/) {}
    virtual void OnDragFinished() = 0;
    virtual const CGUICmdTarget* GetLogicalParent() const;
    virtual CGUICmdTarget* GetLogicalParent();
    // 1 when the message was not consumed, 0 when it was.
    virtual int ProcessMessage(int code, int a, int b, int c);
    virtual int ProcessSubComponentMessage(int index, CGUICmdTarget* child, int code, int a, int b, int c);
    virtual void OnButtonReleased(int code, int a, int b, int c) = 0;
    virtual void OnStateChanged() = 0;
    virtual void OnHide() {}
    virtual void OnShow() {}
    virtual void OnDisable() {}
    virtual void OnEnable() {}
    virtual void OnFrameUpdate() {}
    virtual void OnBeforeDraw() {}
    virtual void OnAfterDraw() {}
    // The children a frame's canvas update, graphics preparation and drawing visit, as the
    // indices first .. last of the child list: all of them, unless a container knows the
    // others lie out of view (a list box's scroll panel). A child out of view is neither
    // prepared nor drawn and gets no drawing hook: its canvas and graphics are built when it
    // comes into view, so a frame costs what is in view, not what the container holds.
    virtual void GetChildrenInView(int& first, int& last) {
        first = 0;
        last = GetControlCount() - 1;
    }
    virtual bool IsDebugComponent() { return false; }
    virtual void PrepareGraphicsTree() = 0;

    // ---- State ---------------------------------------------------------------------------
    bool IsHidden() const { return m_hidden; }
    bool IsDisabled() const { return m_disabled; }
    bool IsSelected() const { return m_selected; }
    bool IsModal() const { return m_modal; }
    bool IsInitialized() const { return m_initialized; }
    void SetSelected(bool flag);
    // A main window becomes (or stops being) the window manager's modal window, any other
    // component its main window's captured child.
    void SetModal(bool flag);
    CGUICmdTarget* GetCapturedChild() const { return m_capturedChild; }

    // ---- Focus ---------------------------------------------------------------------------
    int GetFocusedControlIndex() const { return m_focusedIndex; }
    // -1 .. count-1; another value is reported and not stored.
    void SetFocusedIndex(int index);
    // Moves the focus to child (checked first: a failed check changes nothing).
    void SetFocusedControl(CGUICmdTarget* child, bool notify);
    // Focuses this component and, upwards, every parent up to the main window.
    void FocusThis(bool notify);
    int GetMouseX() const;
    int GetMouseY() const;

    // ---- Dialogs -------------------------------------------------------------------------
    // A dialog template of the window manager with this component as target; its result
    // bits (0 when no dialog can run).
    int ShowTextDialog(int buttonFlags, int dialogTemplate, const char* caption, const char* message,
                       const char* value, bool localize);

    // ---- Dragging ------------------------------------------------------------------------
    CGUICmdTarget* GetDraggedComponent();
    const CGUICmdTarget* GetDraggedComponent() const;
    CGUICmdTarget* GetDraggedComponentParent();
    bool IsDropping();
    // On the main window of the caller: starts (component) or ends (null) a drag.
    void SetDraggedComponent(CGUICmdTarget* component, bool restore);
    bool IsDragEndMessage(int code);
    // The dragged component learns where it was released, then finishes.
    void FinishDragging();
    void SetDropInProgress(bool flag) { m_dropInProgress = flag; }
    bool IsDraggable() const { return m_draggable; }
    bool IsDriftable() const { return m_driftable; }
    void SetDraggable(bool flag) { m_draggable = flag; }
    void SetDriftable(bool flag) { m_driftable = flag; }
    int GetDriftingTriggerType() const { return m_driftingTriggerType; }
    void SetDriftingTriggerType(int type) { m_driftingTriggerType = type; }
    bool GetReturnOnDrop() const { return m_returnOnDrop; }
    void SetReturnOnDrop(bool flag) { m_returnOnDrop = flag; }
    bool GetStaysWhereDropped() const { return m_staysWhereDropped; }
    void SetStaysWhereDropped(bool flag) { m_staysWhereDropped = flag; }
    bool GetDropTestPoint() const { return m_dropTestPoint; }
    void SetDropTestPoint(bool flag) { m_dropTestPoint = flag; }

    // ---- Per-frame broadcasts ------------------------------------------------------------
    // Each answers the number of components it visited (this one included), a measure of
    // what a frame costs.
    int BroadcastFrameUpdate();
    void BroadcastBeforeDraw();
    int BroadcastAfterDraw();
    bool WantsFrameUpdate() const { return m_wantsFrameUpdate; }
    bool WantsAfterDraw() const { return m_wantsAfterDraw; }
    // The components of this subtree, this one included, that want the broadcast.
    int GetFrameUpdateWishes() const { return m_frameUpdateWishes; }
    int GetAfterDrawWishes() const { return m_afterDrawWishes; }

    // ---- Timers and shortcuts (kept by the window manager) -------------------------------
    int RegisterShortcut(int key, int modifiers, GUIShortcutHandler handler, bool evenWhenDisabled);
    void UnregisterShortcut(int id);
    int RegisterTimer(unsigned periodMs, const char* name, GUITimerHandler handler);
    int RegisterOneShotTimer(unsigned periodMs, const char* name, GUITimerHandler handler);
    void ReuseTimer(int id, unsigned periodMs);
    void ReuseOneShotTimer(int id, unsigned periodMs);
    void PauseTimer(int id);
    void UnregisterTimer(int id);
    bool IsTimerActive(int id) const;
    // Back-calls of the window manager: the first equal id leaves the list.
    void EraseShortcutId(int id);
    void EraseTimerId(int id);
    const nuk::CVector<int>& GetShortcutIds() const { return m_shortcutIds; }
    const nuk::CVector<int>& GetTimerIds() const { return m_timerIds; }

    int GetHoverActivationMode() const { return m_hoverActivationMode; }
    void SetHoverActivationMode(int mode) { m_hoverActivationMode = mode; }
    int GetDoubleClickTime() const { return m_doubleClickTime; }
    void SetDoubleClickTime(int ms) { m_doubleClickTime = ms; }
    void SetDoubleClickDetection(bool flag) { m_doubleClickDetection = flag; }
    void SetWantsBroadcasts(bool frameUpdate, bool beforeDraw, bool afterDraw);
    void SetWantsFrameUpdate(bool flag);
    void SetWantsAfterDraw(bool flag);

protected:
    // The main window as a command target (null when the chain breaks off).
    CGUICmdTarget* GetMainTarget();
    // Notification to the parent (a main window notifies itself).
    void Notify(int code);
    // The focused child loses the focus.
    void ResetFocus();
    // Left, middle and right presses share one shape.
    struct SPressHandlers;
    int HandlePress(const SPressHandlers& handlers, int& timerId, int a, int b, int result, bool resetFocus);
    int HandleRelease(int code, int a, int b, int result);
    int HandleKeyDown(int a, int b, int c, int result);
    bool IsBeingDraggedByCaption();
    // Registers a GUI timer of this component and keeps its id.
    int AddTimer(unsigned periodMs, const char* name, GUITimerHandler handler, bool repeat);
    // Moves the focus to child on a left press at (x, y).
    void FocusOnPress(CGUICmdTarget* child, int index, int x, int y);
    // A child joined this component's list: from now on this component and its parents
    // count the child's broadcast wishes, and this component its focus. Every path that
    // adds to the list calls it.
    void CountChildWishes(CGUIHierarchyObject* child);
    // The focused flag, counted by the parent.
    void SetFocusedFlag(bool flag);

    int m_focusedIndex = -1;
    CGUICmdTarget* m_capturedChild = nullptr;
    int m_doubleClickTimers[3] = {-1, -1, -1};  // left, middle, right
    int m_doubleClickTime = kDefaultDoubleClickTime;
    int m_scrollTimerId = -1;
    int m_scrollPeriod = kDefaultScrollPeriod;
    CGUICmdTarget* m_draggedComponent = nullptr;
    CGUICmdTarget* m_dragOriginParent = nullptr;
    int m_dragOriginIndex = -1;
    nuk::CVector<int> m_shortcutIds;
    nuk::CVector<int> m_timerIds;
    int m_hoverActivationMode = 0;
    bool m_initialized = false;
    bool m_selected = false;
    bool m_draggable = false;
    bool m_driftable = false;
    int m_driftingTriggerType = 0;
    bool m_returnOnDrop = true;
    bool m_modal = false;
    bool m_hidden = false;
    bool m_disabled = false;
    bool m_dropInProgress = false;
    bool m_wantsBeforeDraw = true;
    bool m_preInitialize = true;
    bool m_staysWhereDropped = false;
    bool m_dropTestPoint = false;
    bool m_doubleClickDetection = true;

private:
    // A child left this component's list (or is being deleted): its wishes and its focus
    // are no longer counted here.
    void UncountChildWishes(CGUICmdTarget* child);
    // KillFocus on the children that hold the focus.
    void KillChildrenFocus();
    // Adds to the counts of this component and of every parent that counts it.
    void AddWishes(int frameUpdate, int afterDraw);

    // Set only through the setters, which keep the counts.
    bool m_focused = false;
    bool m_wantsFrameUpdate = true;
    bool m_wantsAfterDraw = true;
    int m_frameUpdateWishes = 1;          // components of the subtree wanting OnFrameUpdate
    int m_afterDrawWishes = 1;            // components of the subtree wanting OnAfterDraw
    int m_focusedChildren = 0;            // children whose focused flag is set
    CGUICmdTarget* m_countingParent = nullptr;  // the parent whose counts include this subtree
};
