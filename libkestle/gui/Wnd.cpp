/*
 * Gives windows their sizing, docking, tooltips, sounds and modal loop. A size change enters at
 * MoveAndResize, is clamped by MoveAndResizeSelf, goes down the tree through ResizeChild, which
 * calls MoveAndResize on the child, and ends with the docked children being placed. Localize and
 * GetMemUsage walk the same list of children, which the window owns and deletes. The window
 * manager supplies sounds, key states and the current modal window, and may be null in the places
 * that ask for it.
 */
#include "libkestle/gui/Wnd.h"

#include "NUK/Assert.h"
#include "libkestle/core/app/BasicApp.h"
#include "libkestle/core/app/Console.h"
#include "libkestle/core/render/DesktopWnd.h"
#include "libkestle/core/stats/MemUsage.h"
#include "libkestle/gui/Control.h"
#include "libkestle/gui/GUICodes.h"
#include "libkestle/gui/GUIModel.h"
#include "libkestle/gui/GUIText.h"
#include "libkestle/gui/WndManager.h"
#include "platform/MessageQueue.h"

CGUIWnd::CGUIWnd(CDesktopWnd* owner) : CGUIDrawable(owner) {
    m_minWidth = kDefaultMinSize;
    m_minHeight = kDefaultMinSize;
    m_maxWidth = kDefaultMaxSize;
    m_maxHeight = kDefaultMaxSize;
    CGUIWndManager* manager = GetWndManager();
    // The property list is built only for the editor. In a constructor the virtual call reaches
    // this level's version, since the derived part does not exist yet.
    if (manager != nullptr && manager->IsEditorMode()) {
        BuildEditorPropertyList();
        AddFontProperties();
    }
}

// Members left out of the list, such as the command handler, the user data pointer and the modal
// result, start at their defaults. Sharing the handler would have two destructors delete it.
CGUIWnd::CGUIWnd(const CGUIWnd& other)
    : CGUIDrawable(other), m_systemWnd(other.m_systemWnd), m_handUp(other.m_handUp), m_scrolling(other.m_scrolling),
      m_configSave(other.m_configSave), m_docked(other.m_docked), m_autoResize(other.m_autoResize),
      m_resizeTypeX(other.m_resizeTypeX), m_resizeTypeY(other.m_resizeTypeY), m_dockMode(other.m_dockMode),
      m_verticalDock(other.m_verticalDock), m_horizontalDock(other.m_horizontalDock),
      m_component(other.m_component),
      m_tooltip(!other.m_tooltip.IsEmpty() ? other.m_tooltip : CMLString()),
      m_longTooltip(!other.m_longTooltip.IsEmpty() ? other.m_longTooltip : CMLString()),
      m_receivingComponent(other.m_receivingComponent),
      m_mouseOverSound(other.m_mouseOverSound), m_dropSound(other.m_dropSound), m_clearFlag(other.m_clearFlag) {
    // Children are cloned into the copy, in order; only controls can clone themselves.
    for (CGUIHierarchyObject* child : other.controls) {
        auto* control = dynamic_cast<CGUIControl*>(child);
        if (control == nullptr) continue;
        CGUIControl* copy = control->Clone();
        controls.Insert(controls.end(), 1, copy);
        copy->SetParent(this);
        CountChildWishes(copy);
    }
    // Runs once after the loop, when the list of children is complete.
    RenumberControls();
    // The copy is not modal: its state is its own.
    m_modal = false;
    m_textColorState = other.m_textColorState;
    m_selected = other.m_selected;
    // The copy registers its sounds for itself, because its destructor releases them independently
    // of the original's.
    m_mouseOverSound.Register(GetSoundEngine());
    m_dropSound.Register(GetSoundEngine());
    // The original's timer calls back into the original, so a scrolling copy needs a timer of its
    // own.
    if (m_scrolling) StartScrollTimer();
    LocalizeTip(m_tooltip, false);
    LocalizeTip(m_longTooltip, false);
    CGUIWndManager* manager = GetWndManager();
    if (manager != nullptr && manager->IsEditorMode()) {
        BuildEditorPropertyList();
        AddFontProperties();
    }
}

CGUIWnd::~CGUIWnd() {
    // The manager hears of the deletion first, while the children and sounds still exist.
    if (CGUIWndManager* manager = GetWndManager()) manager->OnWndDeleted(this);
    if (!IsMainWnd() && GetParent() != nullptr && GetDraggedComponent() == this)
        NUK_ASSERT_RLS("Attempt to delete dragged component!\n");
    CSoundEngine* engine = GetSoundEngine();
    m_mouseOverSound.Release(engine);
    m_dropSound.Release(engine);
    for (CGUIHierarchyObject* child : controls) delete child;
    // The pointers are dangling after the loop above, so the list is emptied and the focus index,
    // which refers to it, is reset before the base destructor runs.
    controls.Clear();
    m_focusedIndex = -1;
    delete m_commandHandler;
    m_commandHandler = nullptr;
    ClearPropertyList();
}

GUI_CLASS_IDENTITY(CGUIWnd, CGUIDrawable)

// ---- Sounds ---------------------------------------------------------------------------------

CSoundEngine* CGUIWnd::GetSoundEngine() const {
    CGUIWndManager* manager = GetWndManager();
    return manager != nullptr ? manager->GetSoundEngine() : nullptr;
}

namespace {

// The old sound is released before its name is overwritten. An empty name only switches the sound
// off, and without an engine the new name is stored but not registered.
void ReplaceSound(CGUISound& sound, const char* name, CSoundEngine* engine) {
    if (!sound.GetFileName().IsEmpty()) sound.Release(engine);
    sound.FileName() = name;
    if (engine != nullptr && !sound.GetFileName().IsEmpty()) sound.Register(engine);
}

}  // namespace

void CGUIWnd::SetMouseOverSound(const char* name) { ReplaceSound(m_mouseOverSound, name, GetSoundEngine()); }

void CGUIWnd::SetDropSound(const char* name) { ReplaceSound(m_dropSound, name, GetSoundEngine()); }

int CGUIWnd::OnDrop(CGUICmdTarget* /*dragged*/) {
    CGUIWndManager* manager = GetWndManager();
    if (manager != nullptr) m_dropSound.Play(manager->GetSoundEngine(), manager->GetGUISoundSource());
    return 1;
}

void CGUIWnd::OnMouseOverChange(int code) {
    // The base class sees every code, while the sound below plays only when the mouse arrives.
    CGUIDrawable::OnMouseOverChange(code);
    if (code != gui::kMouseCame) return;
    CGUIWndManager* manager = GetWndManager();
    if (manager != nullptr) m_mouseOverSound.Play(manager->GetSoundEngine(), manager->GetGUISoundSource());
}

// Key code 1 is the left mouse button and 2 the right one, the same codes as in the key name
// table. Without a manager the button counts as up.
bool CGUIWnd::IsLeftButtonDown() const {
    CGUIWndManager* manager = GetWndManager();
    return manager != nullptr && manager->IsKeyDown(1);
}

bool CGUIWnd::IsRightButtonDown() const {
    CGUIWndManager* manager = GetWndManager();
    return manager != nullptr && manager->IsKeyDown(2);
}

// ---- Localization, memory, commands ---------------------------------------------------------

void CGUIWnd::Localize(const char* section, bool off) {
    // The text part shows its translation or its key; it is redrawn either way.
    if (!off && m_localizationMode == 0) {
        CGUIHierarchyObject* main = GetMainWnd();
        const bool unset = section == nullptr || section[0] == 0;
        m_textPart->Localize(unset ? (main != nullptr ? main->GetName() : nuk::CStr()) : nuk::CStr(section));
    } else {
        m_textPart->ShowKey();
    }
    RebuildText();
    Invalidate(false);
    // Mode 1 shows the key for this window alone and leaves its children translated; mode 2
    // switches translation off for the whole subtree. The section is passed down as it came, so an
    // unset one is resolved again by each child.
    const bool childrenOff = off || m_localizationMode == 2;
    for (CGUIHierarchyObject* child : controls)
        if (auto* wnd = dynamic_cast<CGUIWnd*>(child)) wnd->Localize(section, childrenOff);
    LocalizeTip(m_tooltip, off);
    LocalizeTip(m_longTooltip, off);
}

void CGUIWnd::LocalizeTip(CMLString& tip, bool off) {
    if (tip.IsEmpty()) return;
    if (off || m_localizationMode != 0) {
        tip.SetTextFromKey();
        return;
    }
    // A tip is looked up under the main window's name even when Localize was given another
    // section.
    CGUIHierarchyObject* main = GetMainWnd();
    const nuk::CStr section(main != nullptr ? main->GetName() : nuk::CStr());
    tip.Localize(section, GetOwner() != nullptr ? GetOwner()->GetLocalizationPack() : nullptr, true);
}

void CGUIWnd::LocalizeTooltip(bool off) { LocalizeTip(m_tooltip, off); }

void CGUIWnd::SetTooltipText(const char* text) {
    m_tooltip.SetKey(text);
    m_tooltip.SetTextFromKey();
    // Without this, the next Localize would try to translate the literal text. The mode belongs to
    // the whole window, so its own text part shows its key from then on too.
    m_localizationMode = 1;
}

// Searches depth first in child order and returns the first tip with a display text; a child hit
// without one does not stop the search among its later siblings. The result is a reference to a
// window's member, so it must not be kept beyond that window's life.
const CMLString& CGUIWnd::FindTooltipAt(int x, int y) {
    if (IsDisabled()) return m_tooltip;
    for (CGUIHierarchyObject* child : controls) {
        auto* wnd = dynamic_cast<CGUIWnd*>(child);
        if (wnd == nullptr || wnd->IsHidden() || !wnd->HitTest(x, y, true)) continue;
        const CMLString& found = wnd->FindTooltipAt(x, y);
        if (!found.GetWText().IsEmpty()) return found;
    }
    return m_tooltip;
}

CMemUsageList& CGUIWnd::GetMemUsage(CMemUsageList& list) {
    m_textPart->GetMemUsage(list);
    if (const CGUIModel* model = GetWindowModel()) model->GetMemUsage(list);
    list.AddEntry(868 + 4 * GetControlCount(), "GUIWnd", false);
    for (CGUIHierarchyObject* child : controls)
        if (auto* wnd = dynamic_cast<CGUIWnd*>(child)) wnd->GetMemUsage(list);
    return list;
}

bool CGUIWnd::ProcessCommand(const char* text) {
    if (m_commandHandler == nullptr) return false;
    // The handler gets an empty string in place of null, and its 0 for "taken" is turned into true
    // here.
    return m_commandHandler->Handle(text != nullptr ? text : "") == 0;
}

void CGUIWnd::SetCommandHandler(IGUICommandHandler* handler) {
    // Setting the same handler again must do nothing, as the delete below would destroy the object
    // about to be stored.
    if (handler == m_commandHandler) return;
    delete m_commandHandler;
    m_commandHandler = handler;
}

// ---- Scroll timer ---------------------------------------------------------------------------

void CGUIWnd::StartScrollTimer() {
    // A copy of this window reads the flag to decide whether to start its own timer.
    m_scrolling = true;
    m_scrollTimerId = RegisterTimer(static_cast<unsigned>(m_scrollPeriod), "Scroll_system_timer",
                                    [this](unsigned periods) { OnScrollTimerEvent(periods); });
}

void CGUIWnd::OnScrollTimerEvent(unsigned /*periods*/) {
    CBasicApp* app = GetThisApp();
    if (app != nullptr) CConsole::Printf(app->GetConsole(), MT_INFO, 0, "###############::OnScrollTimerEvent\n");
    // The mouse position is made relative to the window: mouse X 120 over a window at 100 gives
    // 20. A tick with the mouse outside is dropped.
    const int x = GetMouseX() - GetAbsPosX();
    const int y = GetMouseY() - GetAbsPosY();
    if (HitTest(x, y, true)) OnScrollTick(x, y);
}

// ---- Sizes ----------------------------------------------------------------------------------

void CGUIWnd::SetMinimalSize(int width, int height) {
    m_minWidth = width < 0 ? 0 : width;
    m_minHeight = height < 0 ? 0 : height;
}

void CGUIWnd::SetMaximalSize(int width, int height) {
    m_maxWidth = width;
    m_maxHeight = height;
}

void CGUIWnd::SetDock(int mode, bool vertical, bool horizontal) {
    m_dockMode = mode;
    m_verticalDock = vertical;
    m_horizontalDock = horizontal;
    // SetDocked can change this flag afterwards without touching the mode. DockChildren needs the
    // flag and at least one of the two directions.
    m_docked = mode != kDockNone;
}

namespace {

// The pending size clamped to the limits, tested in this order; limited tells whether a
// limit applied.
int ClampPending(int pending, int lo, int hi, bool& limited) {
    // A size exactly on a limit does not count as limited: with a maximum of 4096, 5000 gives 4096
    // and true, while 4096 gives 4096 and false.
    limited = true;
    if (pending > hi) return hi;
    if (pending < 0) return 0;
    if (pending < lo) return lo;
    limited = false;
    return pending;
}

// The part of the way from next to pending that lies inside [lo, hi], signed like
// pending - next.
int LimitAxis(int pending, int change, int lo, int hi) {
    if (lo < 0) lo = 0;
    if (hi < 0) hi = 0;
    // The pending size already contains the change, so next is the size before it.
    const int next = pending - change;
    auto where = [lo, hi](int v) { return v < lo ? -1 : (v > hi ? 1 : 0); };
    const int p = where(pending);
    const int n = where(next);
    // Both ends on the same side mean that the range was never entered, which leaves nothing of
    // the change.
    if (p == n) return p == 0 ? change : 0;
    const int from = n < 0 ? lo : (n > 0 ? hi : next);
    const int to = p < 0 ? lo : (p > 0 ? hi : pending);
    // With limits 50 and 200, growing from 180 to 230 keeps 20 of the 50, and shrinking from 230
    // to 180 keeps -20. A jump from 30 to 230 crosses the range and keeps 150.
    return to - from;
}

}  // namespace

bool CGUIWnd::MoveAndResizeSelf(int dx, int dy, int& dw, int& dh, bool fromCurrent) {
    MoveBy(dx, dy, 0);
    if (fromCurrent) {
        m_requestedWidth = m_width;
        m_requestedHeight = m_height;
    }
    // The requested size adds up unclamped, so a drag past a limit has to come back before the
    // window follows. With minimum 50 and width 60, a change of -30 requests 30 and gives 50; a
    // following +15 requests 45 and still gives 50. With fromCurrent that overshoot is forgotten.
    m_requestedWidth += dw;
    m_requestedHeight += dh;
    bool widthLimited = false;
    bool heightLimited = false;
    const int width = ClampPending(m_requestedWidth, m_minWidth, m_maxWidth, widthLimited);
    const int height = ClampPending(m_requestedHeight, m_minHeight, m_maxHeight, heightLimited);
    // Taken before the new size is applied, while the width and height still hold the old one. The
    // caller's dw and dh are replaced by what the limits let through.
    dw = width - m_width;
    dh = height - m_height;
    ApplySizeToModel(width, height);
    return widthLimited && heightLimited && dw == 0 && dh == 0;
}

void CGUIWnd::ApplySizeToModel(int width, int height) {
    // A strip along the model's orientation is cut to whole middle parts and then takes the
    // size its tiles make.
    const CGUIModel* model = GetWindowModel();
    // Without a model the orientation reads as none, and the size is set as given with no fitting
    // to tiles.
    const int orientation = model != nullptr ? model->GetOrientation() : CGUIModel::MO_none;
    SetWidth(width, false);
    if (model != nullptr && orientation == CGUIModel::MO_leftRight) SetLengthFitToModel(width, orientation);
    SetHeight(height, false);
    if (model != nullptr && orientation == CGUIModel::MO_topDown) SetLengthFitToModel(height, orientation);
    if (model != nullptr && (orientation == CGUIModel::MO_none || GetModelScaleType() != kModelScaleNone))
        UpdateBoundingBox();
}

void CGUIWnd::LimitSizeChange(int& dx, int& dy) {
    // Expects a change that has already been added to the requested size, as MoveAndResizeSelf
    // does.
    dx = LimitAxis(m_requestedWidth, dx, m_minWidth, m_maxWidth);
    dy = LimitAxis(m_requestedHeight, dy, m_minHeight, m_maxHeight);
}

namespace {

// Called twice for each axis: relative true asks for the size change, false for the move. A type
// answers only one of the two, so a child either grows or shifts along an axis. The ratio types
// ignore the parent's change and aim at a share of its extent: parent 400, ratio 0.25 and own size
// 80 give 20.
int TypeChange(int type, int change, int parentExtent, float ratio, int own, bool relative) {
    if (type == (relative ? CGUIWnd::kRelResize : CGUIWnd::kRelMove))
        return static_cast<int>(static_cast<float>(parentExtent) * ratio - static_cast<float>(own));
    if (type == (relative ? CGUIWnd::kResize : CGUIWnd::kMove)) return change;
    return 0;
}

}  // namespace

// Uses this window's new width and height, so its own resize must have been applied before.
void CGUIWnd::ResizeChild(CGUIWnd* child, int dw, int dh, bool fromCurrent) {
    const int widthChange =
        TypeChange(child->m_resizeTypeX, dw, m_width, child->m_relWidth, child->m_width, true);
    const int moveX = TypeChange(child->m_resizeTypeX, dw, m_width, child->m_relX, child->m_posX, false);
    const int heightChange =
        TypeChange(child->m_resizeTypeY, dh, m_height, child->m_relHeight, child->m_height, true);
    const int moveY = TypeChange(child->m_resizeTypeY, dh, m_height, child->m_relY, child->m_posY, false);
    child->MoveAndResize(moveX, moveY, widthChange, heightChange, fromCurrent);
}

void CGUIWnd::MoveAndResize(int dx, int dy, int dw, int dh, bool fromCurrent) {
    // dw and dh come back as the applied changes, and these are what the children receive, not the
    // amounts asked for.
    const bool stuck = MoveAndResizeSelf(dx, dy, dw, dh, fromCurrent);
    if (!stuck) {
        for (CGUIHierarchyObject* child : controls) {
            auto* wnd = dynamic_cast<CGUIWnd*>(child);
            if (wnd != nullptr && wnd->m_autoResize) ResizeChild(wnd, dw, dh, fromCurrent);
        }
    }
    // Runs even when the window is stuck, and last, so that a docked child's place along the edge
    // overrides what the automatic resize gave it.
    DockChildren(dx, dy, dw, dh);
}

void CGUIWnd::DockChildren(int dx, int dy, int dw, int dh) {
    for (CGUIHierarchyObject* child : controls) {
        auto* wnd = dynamic_cast<CGUIWnd*>(child);
        if (wnd != nullptr && wnd->m_docked && (wnd->m_verticalDock || wnd->m_horizontalDock))
            wnd->DockToParent(dx, dy, dw, dh);
    }
}

void CGUIWnd::DockToParent(int, int, int, int) {
    if (IsMainWnd()) return;
    auto* parent = dynamic_cast<CGUIDrawable*>(GetParent());
    if (parent == nullptr) return;
    const int parentWidth = parent->GetWidth();
    const int parentHeight = parent->GetHeight();
    switch (m_dockMode) {
        case kDockTop:
            if (m_horizontalDock) SetPosAndSize(0, 0, parentWidth, m_height);
            break;
        case kDockBottom:
            // The child keeps its height and ends at the parent's lower edge: parent height 300
            // and own height 40 give Y 260.
            if (m_horizontalDock) SetPosAndSize(0, parentHeight - m_height, parentWidth, m_height);
            break;
        case kDockLeft:
            if (m_verticalDock) SetPosAndSize(0, 0, m_width, parentHeight);
            break;
        // Same placement as kDockTop, but enabled by the vertical flag instead of the horizontal
        // one.
        case kDockTopByVertical:
            if (m_verticalDock) SetPosAndSize(0, 0, parentWidth, m_height);
            break;
        default:
            break;
    }
}

bool CGUIWnd::IsAnyChildAt(int x, int y) {
    for (CGUIHierarchyObject* child : controls) {
        auto* drawable = dynamic_cast<CGUIDrawable*>(child);
        if (drawable != nullptr && drawable->HitTest(x, y, true)) return true;
    }
    return false;
}

void CGUIWnd::GetScreenRect(int rect[4]) {
    const int in[4] = {m_posX, m_posY, m_width, m_height};
    // Without an owner there is nothing to convert with, so the rectangle stays in GUI units.
    if (GetOwner() == nullptr) {
        for (int i = 0; i < 4; ++i) rect[i] = in[i];
        return;
    }
    GetOwner()->VirtualToScreenRect(in, rect, true);
}

// ---- Modal loop -----------------------------------------------------------------------------

int CGUIWnd::DoModal() {
    CBasicApp* app = GetThisApp();
    if (app == nullptr) {
        NUK_ASSERT_RLS("No application to run the modal loop of \"%s\"\n", GetName().GetText());
        return 0;
    }
    // Clears the result of an earlier run, so a loop that ends without one being set answers 0.
    m_modalResult = 0;
    // A loop inside another modal window's loop gives the window manager back to it.
    CGUIWndManager* manager = GetWndManager();
    // Must be read before SetModal below makes this window the modal one.
    CGUIWnd* enclosing = manager != nullptr ? manager->GetModalWnd() : nullptr;
    SetModal(true);
    Show();
    m_modalRunning = true;
    platform::Message message{};
    // Only looks at the head of the queue and leaves the message there, so that the pump can still
    // process it.
    bool peeked = platform::PeekMessage(&message, 0, 0, 0, false);
    while (m_modalRunning) {
        if (peeked && message.id == platform::kMsgAppEndLoop) {
            // This loop's end is taken here, so that an enclosing loop and the application's
            // loop go on; the application's quit stays queued and ends them too.
            if (message.lParam != CGUIWndManager::kEndLoopQuitsApplication)
                platform::PeekMessage(&message, 0, platform::kMsgAppEndLoop, platform::kMsgAppEndLoop, true);
            break;
        }
        // A handler run from here may call EndModal; the loop then stops at its next test.
        app->ProcessMessage();
        peeked = platform::PeekMessage(&message, 0, 0, 0, false);
        if (peeked && message.id == platform::kMsgQuit) {
            // The quit message is taken out and becomes a close request to the owner. The queue is
            // then looked at again, because the message held here is no longer its head.
            platform::PeekMessage(&message, 0, platform::kMsgQuit, platform::kMsgQuit, true);
            if (GetOwner() != nullptr) GetOwner()->RequestClose();
            peeked = platform::PeekMessage(&message, 0, 0, 0, false);
        }
    }
    // Needed for the exit by break, which leaves the flag set.
    m_modalRunning = false;
    Hide();
    SetModal(false);
    // The enclosing window gets its role back only if no other window has become modal meanwhile
    // and it is still modal itself.
    if (manager != nullptr && manager->GetModalWnd() == nullptr && enclosing != nullptr && enclosing != this &&
        enclosing->IsModal())
        manager->SetModalWnd(enclosing);
    return m_modalResult;
}

// Posts no message; it stores the result and clears the flag that DoModal tests. With no loop
// running, the stored result is reset by the next DoModal.
void CGUIWnd::EndModal(int result) {
    m_modalResult = result;
    m_modalRunning = false;
}
