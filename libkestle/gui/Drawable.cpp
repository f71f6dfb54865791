/*
 * Holds the base behaviour of a component: its construction and copying, adding and removing
 * children, window colours, the text colour state, mouse-over tracking and the measured depth of
 * its subtree. State changes and mouse-over changes both end in OnStateChanged, which picks one
 * text colour state from the flags. Mouse tracking walks down the tree, first clearing flags that
 * no longer hold, then setting new ones and telling the parents. The depth a component's children
 * reach is kept per component; adding a child raises the kept values upwards, while removing one
 * makes them unknown until they are next asked for.
 */
#include "libkestle/gui/Drawable.h"

#include <algorithm>

#include "NUK/Assert.h"
#include "libkestle/core/render/Canvas.h"
#include "libkestle/gui/GUICodes.h"
#include "libkestle/gui/GUIModel.h"
#include "libkestle/gui/GUINumbers.h"
#include "libkestle/gui/GUIText.h"
#include "libkestle/gui/WndManager.h"
#include "platform/GuiSystem.h"

namespace {

// A null name is compared as an empty string, so callers need not check it.
bool NameIs(const char* name, const char* wanted) { return nuk::CStr(wanted) == (name != nullptr ? name : ""); }

// The system colour behind each window colour, in window-colour order.
const int kWinColorSources[CGUIDrawable::kWinColorCount] = {
    platform::kColorWindow,       platform::kColorHighlight, platform::kColorBtnFace,    platform::kColorBtnShadow,
    platform::kColorBtnHighlight, platform::kColor3DLight,   platform::kColor3DDkShadow,
};

// About 1/255: byte 255 becomes roughly 1.0 and byte 128 roughly 0.502.
constexpr float kByteToFloat = 0.003921569f;

}  // namespace

// The system colours are only a start: each entry's own flag stays false, so InheritWinColors may
// replace it with the parent's once there is one.
CGUIDrawable::CGUIDrawable(CDesktopWnd* owner) : CGUICmdTarget(owner), m_textPart(new CGUIText(this)) {
    m_transform.SetIdentity();
    for (int i = 0; i < kWinColorCount; ++i) {
        const uint32_t colour = platform::GetSysColor(kWinColorSources[i]);
        // Red sits in the lowest byte: 0x00C08040 gives r 0x40, g 0x80 and b 0xC0.
        m_winColors[i].r = static_cast<unsigned char>(colour & 0xFF);
        m_winColors[i].g = static_cast<unsigned char>((colour >> 8) & 0xFF);
        m_winColors[i].b = static_cast<unsigned char>((colour >> 16) & 0xFF);
    }
    const uint32_t window = platform::GetSysColor(platform::kColorWindow);
    m_clearColor[0] = static_cast<float>(window & 0xFF) * kByteToFloat;
    m_clearColor[1] = static_cast<float>((window >> 8) & 0xFF) * kByteToFloat;
    m_clearColor[2] = static_cast<float>((window >> 16) & 0xFF) * kByteToFloat;
}

// Members not listed keep their defaults: the copy has no canvas, no precompiled graphics, no
// press or drag under way and a pop-up count of 0. It needs a text part of its own because the
// destructor deletes it. The text colour state is not copied but starts at 4 or 0, and the
// requested size becomes the source's current size.
CGUIDrawable::CGUIDrawable(const CGUIDrawable& other)
    : CGUICmdTarget(other), m_modelScaleType(other.m_modelScaleType), m_modelScaleX(other.m_modelScaleX),
      m_modelScaleY(other.m_modelScaleY), m_rootForGraphics(other.m_rootForGraphics),
      m_textColorState(other.IsDisabled() ? 4 : 0), m_posX(other.m_posX), m_posY(other.m_posY),
      m_zOffset(other.m_zOffset), m_width(other.m_width), m_height(other.m_height), m_layer(other.m_layer),
      m_relX(other.m_relX), m_relY(other.m_relY), m_relWidth(other.m_relWidth), m_relHeight(other.m_relHeight),
      m_selectionFromModel(other.m_selectionFromModel), m_selX(other.m_selX), m_selY(other.m_selY),
      m_selWidth(other.m_selWidth), m_selHeight(other.m_selHeight), m_clipX(other.m_clipX), m_clipY(other.m_clipY),
      m_clipWidth(other.m_clipWidth), m_clipHeight(other.m_clipHeight), m_dragThreshold(other.m_dragThreshold),
      m_minWidth(other.m_minWidth), m_minHeight(other.m_minHeight), m_maxWidth(other.m_maxWidth),
      m_maxHeight(other.m_maxHeight), m_requestedWidth(other.m_width), m_requestedHeight(other.m_height),
      m_dummyStyle(other.m_dummyStyle), m_textPart(new CGUIText(*other.m_textPart, this)),
      m_refreshingText(other.m_refreshingText), m_clearOff(other.m_clearOff),
      m_keepChildrenWhenDisabled(other.m_keepChildrenWhenDisabled), m_mouseOver(other.m_mouseOver),
      m_clippingEnabled(other.m_clippingEnabled), m_neverClip(other.m_neverClip),
      m_localizationMode(other.m_localizationMode) {
    m_transform.SetIdentity();
    // The own flags come along, so colours set explicitly on the source are not inherited over in
    // the copy either.
    for (int i = 0; i < kWinColorCount; ++i) m_winColors[i] = other.m_winColors[i];
    for (int i = 0; i < 3; ++i) m_clearColor[i] = other.m_clearColor[i];
    // The copy loads the source's window model parts again by name.
    if (other.m_windowModel != nullptr) {
        m_windowModel = new CGUIModel(*other.m_windowModel, this);
        if (m_windowModel != nullptr) UpdateBoundingBox();
    }
}

CGUIDrawable::~CGUIDrawable() {
    FreePrecompiled();
    // The window model, text part and canvas are owned here. Deleting null does nothing, so a
    // component without a model or canvas needs no check.
    delete m_windowModel;
    m_windowModel = nullptr;
    delete m_textPart;
    m_textPart = nullptr;
    delete m_canvas;
    m_canvas = nullptr;
}

void CGUIDrawable::GetClassName(nuk::CStr& out) const { out = "CGUIDrawable"; }

bool CGUIDrawable::IsClass(const char* name) const { return NameIs(name, "CGUIDrawable"); }

// Unlike IsClass, this also accepts the names of the base levels.
bool CGUIDrawable::IsKindOf(const char* name) const {
    return NameIs(name, "CGUICmdTarget") || NameIs(name, "CGUIDrawable") || NameIs(name, "CGUIHierarchyObject");
}

void CGUIDrawable::AddControl(CGUIHierarchyObject* control, bool initialize) {
    const int before = GetControlCount();
    CGUICmdTarget::AddControl(control, initialize);
    // An unchanged count means the control was not taken in, so neither its ratios nor its
    // graphics may be touched.
    if (GetControlCount() == before) return;
    RaiseChildrenReach(control);
    if (auto* child = dynamic_cast<CGUIDrawable*>(control)) {
        // The ratios are relative to the parent's size, so this has to wait until the child hangs
        // under its parent.
        child->RecomputeRatios();
        // A component added after its root was built is compiled into it at the next frame.
        child->ScheduleRebuild(false, false);
    }
}

void CGUIDrawable::InsertControl(int index, CGUIHierarchyObject* control, bool initialize) {
    const int before = GetControlCount();
    CGUICmdTarget::InsertControl(index, control, initialize);
    if (GetControlCount() == before) return;
    RaiseChildrenReach(control);
    if (auto* child = dynamic_cast<CGUIDrawable*>(control)) {
        child->RecomputeRatios();
        child->ScheduleRebuild(false, false);
    }
}

CGUIHierarchyObject* CGUIDrawable::RemoveControl(CGUIHierarchyObject* control) {
    // Its geometry leaves this root's meshes while the component still hangs in the tree.
    auto* child = dynamic_cast<CGUIDrawable*>(control);
    // The parent check keeps a component that belongs elsewhere from losing its graphics through a
    // mistaken call.
    if (child != nullptr && child->GetParent() == this) child->RemoveGraphics(false, false, false);
    // The removed child may have been the deepest. With children reaching 3 and 8, losing the 8
    // leaves 3, which only a new measurement can tell.
    ForgetChildrenReach();
    return CGUICmdTarget::RemoveControl(control);
}

void CGUIDrawable::RemoveAllControls() {
    RemoveGraphics(false, true, false);
    ForgetChildrenReach();
    CGUICmdTarget::RemoveAllControls();
    // No child reaches anywhere.
    m_childrenReach.value = 0;
    // This component may be known while its ancestors, just forgotten, are unknown; the rule that
    // ForgetChildrenReach relies on forbids only the reverse.
    m_childrenReach.known = true;
}

void CGUIDrawable::Initialize() {
    UpdateTextColors();
    InheritWinColors();
    CGUICmdTarget::Initialize();
}

void CGUIDrawable::SetDummyStyle(int style) {
    m_dummyStyle = style;
    UpdateTextColors();
    InheritWinColors();
    // Names the command target's Initialize directly, so overrides of Initialize in derived
    // classes do not run on a style change.
    CGUICmdTarget::Initialize();
}

// The main window ends the chain even if it has a parent, and so does a parent that is not a
// drawable. The upward walks built on this stop there.
CGUIDrawable* CGUIDrawable::ParentDrawable() {
    if (IsMainWnd()) return nullptr;
    CGUIHierarchyObject* parent = GetParent();
    return parent != nullptr ? parent->AsDrawable() : nullptr;
}

void CGUIDrawable::ReportPlacementToParent() {
    if (CGUIDrawable* parent = ParentDrawable()) parent->OnChildPlacementChanged();
}

// ---- Colours and text state -----------------------------------------------------------------

void CGUIDrawable::GetWinColor(int index, float out[3]) const {
    // A bad index leaves out untouched, so the caller must have set it beforehand.
    if (index < 0 || index >= kWinColorCount) return;
    out[0] = static_cast<float>(m_winColors[index].r) * kByteToFloat;
    out[1] = static_cast<float>(m_winColors[index].g) * kByteToFloat;
    out[2] = static_cast<float>(m_winColors[index].b) * kByteToFloat;
}

void CGUIDrawable::SetWinColor(int index, unsigned char r, unsigned char g, unsigned char b) {
    if (index < 0 || index >= kWinColorCount) return;
    SWinColor& colour = m_winColors[index];
    // Set before the comparison: giving an entry the colour it already has still cuts it off from
    // the parent's colour.
    colour.own = true;
    if (colour.r == r && colour.g == g && colour.b == b) return;
    colour.r = r;
    colour.g = g;
    colour.b = b;
    m_canvasDirty = true;
}

void CGUIDrawable::SetClearColor(float r, float g, float b) {
    if (m_clearColor[0] == r && m_clearColor[1] == g && m_clearColor[2] == b) return;
    m_clearColor[0] = r;
    m_clearColor[1] = g;
    m_clearColor[2] = b;
    m_canvasDirty = true;
}

void CGUIDrawable::InheritWinColors() {
    CGUIDrawable* parent = ParentDrawable();
    if (parent == nullptr) return;
    for (int i = 0; i < kWinColorCount; ++i) {
        if (m_winColors[i].own) continue;
        m_winColors[i].r = parent->m_winColors[i].r;
        m_winColors[i].g = parent->m_winColors[i].g;
        m_winColors[i].b = parent->m_winColors[i].b;
    }
}

void CGUIDrawable::InheritWinColorsRecursive() {
    // Must come before the children, which read this component's entries. In the other order a new
    // colour would move down only one level per call.
    InheritWinColors();
    for (CGUIHierarchyObject* child : controls)
        if (auto* drawable = dynamic_cast<CGUIDrawable*>(child)) drawable->InheritWinColorsRecursive();
}

// ---- States ---------------------------------------------------------------------------------

void CGUIDrawable::Hide() {
    if (IsHidden()) return;
    // CheckMouseLeave skips hidden components, so a flag still set after hiding would stay set.
    // ClearMouseOver itself sends the parent no mouse-left notification.
    ClearMouseOver();
    StopModelTexAnims();
    CGUICmdTarget::Hide();
    Invalidate(true);
    ReportPlacementToParent();
}

void CGUIDrawable::Show() {
    if (!IsHidden() || IsDebugComponent()) return;
    // Has to precede the animations and mouse checks below, which do nothing for a hidden
    // component.
    CGUICmdTarget::Show();
    PlayModelTexAnims(true);
    CheckMouseLeave();
    CheckMouseEnter();
    Invalidate(true);
    ReportPlacementToParent();
}

void CGUIDrawable::Disable(bool keepChildren) {
    if (IsDisabled()) return;
    m_keepChildrenWhenDisabled = keepChildren;
    CGUICmdTarget::Disable(keepChildren);
    Invalidate(true);
    OnStateChanged();
}

void CGUIDrawable::Enable() {
    if (!IsDisabled()) return;
    CGUICmdTarget::Enable();
    Invalidate(true);
    OnStateChanged();
}

// Disabled wins over everything. Otherwise mouse-over, focus and selection choose the state: mouse
// over and selected without focus gives 9, with focus 11; focus alone gives 2. States 5, 6 and 8
// are not chosen here.
void CGUIDrawable::OnStateChanged() {
    const bool focus = HasFocus();
    int state = 0;
    if (IsDisabled())
        state = 4;
    else if (!m_mouseOver)
        state = focus ? (IsSelected() ? 10 : 2) : (IsSelected() ? 7 : 0);
    else
        state = focus ? (IsSelected() ? 11 : 3) : (IsSelected() ? 9 : 1);
    SetTextColorState(state);
}

void CGUIDrawable::OnMouseOverChange(int code) {
    // Any code other than kMouseCame counts as the mouse having left.
    m_mouseOver = code == gui::kMouseCame;
    OnStateChanged();
}

// The hit must hold for the component and its ancestors up to the main window, so a part that
// sticks out of its parent does not count.
bool CGUIDrawable::IsMouseOver() {
    if (!HitTest(GetMouseX(), GetMouseY(), true)) return false;
    if (IsMainWnd()) return true;
    CGUIDrawable* parent = ParentDrawable();
    return parent == nullptr || parent->IsMouseOver();
}

void CGUIDrawable::ClearMouseOver() {
    if (m_mouseOver) OnMouseOverChange(gui::kMouseLeft);
    for (CGUIHierarchyObject* child : controls)
        if (auto* drawable = dynamic_cast<CGUIDrawable*>(child)) drawable->ClearMouseOver();
}

void CGUIDrawable::CheckMouseLeave() {
    if (IsHidden()) return;
    // Requiring the flag gives the parent one notification per leaving, not one per check.
    if (m_mouseOver && !IsMouseOver()) {
        OnMouseOverChange(gui::kMouseLeft);
        if (!IsMainWnd() && GetParent() != nullptr) NotifyParent(GetName().GetText(), gui::kNotifyMouseLeft, this);
    }
    for (CGUIHierarchyObject* child : controls)
        if (auto* drawable = dynamic_cast<CGUIDrawable*>(child)) drawable->CheckMouseLeave();
}

// A hidden or disabled component ends the search for its whole subtree. While the main window has
// a captured child, the loop goes on with that child alone, so its siblings cannot gain the mouse;
// a captured child that is no drawable ends the search.
void CGUIDrawable::CheckMouseEnter() {
    CGUIDrawable* c = this;
    for (;;) {
        if (c->IsHidden() || c->IsDisabled()) return;
        if (!c->m_mouseOver && c->IsMouseOver()) {
            c->OnMouseOverChange(gui::kMouseCame);
            if (!c->IsMainWnd()) c->NotifyParent(c->GetName().GetText(), gui::kNotifyMouseCame, c);
        }
        CGUICmdTarget* captured = c->IsMainWnd() ? c->GetCapturedChild() : nullptr;
        if (captured == nullptr) {
            for (CGUIHierarchyObject* child : c->controls)
                if (auto* drawable = dynamic_cast<CGUIDrawable*>(child)) drawable->CheckMouseEnter();
            return;
        }
        c = dynamic_cast<CGUIDrawable*>(captured);
        if (c == nullptr) return;
    }
}

void CGUIDrawable::UpdateMouseOver() {
    // Leaving comes first, so the component the mouse left is told before another one is told it
    // came.
    CheckMouseLeave();
    CheckMouseEnter();
}

// Parents that are not drawables are passed over without ending the walk. The count has no lower
// bound, so each opening needs one closing, made while the component has the same ancestors.
void CGUIDrawable::ChangePopupCount(bool open) {
    for (CGUIHierarchyObject* walk = this; walk != nullptr;) {
        if (auto* drawable = dynamic_cast<CGUIDrawable*>(walk)) drawable->m_popupCount += open ? 1 : -1;
        if (walk->IsMainWnd()) break;
        walk = walk->GetParent();
    }
}

int CGUIDrawable::GetMaxDepth() { return SubtreeDepth(GetDraggedComponent()); }

int CGUIDrawable::SubtreeDepth(const CGUICmdTarget* dragged) {
    int depth = 0;
    // A main window adds no depth of its own. Layer 2, z offset 3 and children reaching 4 give 9.
    // A dragged component with a negative layer counts its z offset alone: layer -5 and z offset 3
    // give 3, not -2.
    if (!IsMainWnd()) depth = dragged == this && m_layer < 0 ? m_zOffset : OwnDepth();
    return gui_numbers::SaturatingAdd(depth, ChildrenReach(dragged));
}

int CGUIDrawable::ChildrenReach(const CGUICmdTarget* dragged) {
    // Kept between layer updates: a window's first update after items were added to a long
    // list visits only what changed, not every item again. A dragged component's depth
    // follows the drag, so nothing is kept while one is dragged.
    if (dragged == nullptr && m_childrenReach.known) return m_childrenReach.value;
    // Starting at 0 means children with negative depths do not make the subtree shallower.
    int reach = 0;
    for (CGUIHierarchyObject* child : controls)
        if (CGUIDrawable* drawable = DrawableOf(child)) reach = std::max(reach, drawable->SubtreeDepth(dragged));
    // The recursion has made the drawable children known by now, so this component never becomes
    // known before them.
    if (dragged == nullptr) {
        m_childrenReach.value = reach;
        m_childrenReach.known = true;
    }
    return reach;
}

void CGUIDrawable::ForgetChildrenReach() {
    // A component whose reach is unknown has ancestors whose reach is unknown too.
    for (CGUIDrawable* walk = this; walk != nullptr && walk->m_childrenReach.known; walk = walk->ParentDrawable())
        walk->m_childrenReach.known = false;
}

void CGUIDrawable::RaiseChildrenReach(CGUIHierarchyObject* added) {
    // The reach kept here and above grows to take in the new child (its subtree is measured
    // once, now); adding the items of a long list one by one thus keeps what the list reaches.
    CGUIDrawable* child = DrawableOf(added);
    // With an unknown reach there is nothing to raise, and during a drag the measured depths would
    // hold only for that drag.
    if (!m_childrenReach.known || GetDraggedComponent() != nullptr) {
        ForgetChildrenReach();
        return;
    }
    if (child == nullptr) return;
    // A kept reach of 6 stays 6 for a child of depth 2 whose children reach 3, and becomes 9 for a
    // child that reaches 9.
    m_childrenReach.value = std::max(m_childrenReach.value, child->SubtreeDepth(nullptr));
    // Goes from the bottom up, because each parent's value is taken from the value just raised
    // below it. Those are known, so no subtree is walked again.
    for (CGUIDrawable *walk = this, *parent = ParentDrawable(); parent != nullptr && parent->m_childrenReach.known;
         walk = parent, parent = parent->ParentDrawable())
        parent->m_childrenReach.value = std::max(parent->m_childrenReach.value, walk->SubtreeDepth(nullptr));
}

// A component's own layer and z offset count in its parent's reach but not in its own, so what is
// kept here stays valid.
void CGUIDrawable::ForgetParentsChildrenReach() {
    if (CGUIDrawable* parent = ParentDrawable()) parent->ForgetChildrenReach();
}
