/*
 * Supplies what the controls share on top of the window level: set-up, copying, editor properties,
 * hit testing and a simple figure drawn on the canvas. The control kind steers both input and
 * drawing: labels take no hits, containers answer through their children, and neither draws a
 * figure. The dummy style then picks the parts of the figure for the other kinds. Property lookups
 * and listings start with this level's own list and go on to CGUIWnd, and that list is filled only
 * in editor mode.
 */
#include "libkestle/gui/Control.h"

#include "libkestle/core/render/Canvas.h"
#include "libkestle/core/stats/MemUsage.h"
#include "libkestle/gui/WndManager.h"

// With a null parent the control starts without owner, parent or inherited hand-up flag.
CGUIControl::CGUIControl(CGUIWnd* parent) : CGUIWnd(parent != nullptr ? parent->GetOwner() : nullptr) {
    // A control is small and sits above its parent's own drawing.
    m_posX = 0;
    m_posY = 0;
    m_zOffset = 2;
    m_width = 0;
    m_height = 0;
    m_minWidth = 1;
    m_minHeight = 1;
    SetFocusedFlag(false);
    m_draggable = false;
    UpdateTextColors();
    SetWantsBroadcasts(false, true, false);
    if (parent != nullptr) {
        SetParent(parent);
        // Custom entries read anywhere in a handed-up subtree travel to the component that
        // creates them.
        m_handUp = parent->GetHandUp();
    }
    // The qualified call fills this level's list only. A derived class has to add its own entries
    // from its own constructor, since its override cannot be reached while this one runs.
    if (InEditorMode()) CGUIControl::BuildEditorPropertyList();
}

// The property list is deliberately not among the copied members: its entries capture the this
// pointer of the control that built them. The copy builds fresh entries, so that editing it does
// not change the source.
CGUIControl::CGUIControl(const CGUIControl& other)
    : CGUIWnd(other), m_controlKind(other.m_controlKind), m_debug(other.m_debug), m_customType(other.m_customType) {
    if (InEditorMode()) CGUIControl::BuildEditorPropertyList();
}

CGUIControl::~CGUIControl() { CGUIControl::ClearPropertyList(); }

GUI_CLASS_IDENTITY(CGUIControl, CGUIWnd)

bool CGUIControl::InEditorMode() const {
    CGUIWndManager* manager = GetWndManager();
    return manager != nullptr && manager->IsEditorMode();
}

// ---- Properties ------------------------------------------------------------------------------

CGUIProperty* CGUIControl::FindProperty(const char* name) {
    // A property here hides one of the same name at the window level.
    CGUIProperty* property = FindGUIProperty(m_controlProperties, name);
    return property != nullptr ? property : CGUIWnd::FindProperty(name);
}

nuk::CVector<CGUIPropertyDesc*>& CGUIControl::AppendPropertyDescs(nuk::CVector<CGUIPropertyDesc*>& list) {
    AppendGUIPropertyDescs(m_controlProperties, list);
    return CGUIWnd::AppendPropertyDescs(list);
}

void CGUIControl::BuildEditorPropertyList() {
    // The words stand in the order of the kind constants 0 to 5, for example Label third with
    // kLabel = 2. A new kind needs its word at the matching place.
    m_controlProperties.Insert(
        m_controlProperties.end(), 1,
        CGUIProperty::Enum(
            "Control Type", "Control Container Label CustomControl CustomLabel CustomContainer",
            [this](int kind) { SetControlType(kind); }, [this] { return GetControlType(); }));
    m_controlProperties.Insert(
        m_controlProperties.end(), 1,
        CGUIProperty::String(
            "Custom type", [this](const nuk::CStr& name) { SetCustomType(name); },
            [this]() -> const nuk::CStr& { return GetCustomType(); }));
}

void CGUIControl::ClearPropertyList() { ClearGUIPropertyList(m_controlProperties); }

// ---- Behaviour -------------------------------------------------------------------------------

bool CGUIControl::OnChildNotify(const char* childName, int code, CGUICmdTarget* sender) {
    // The parent's reaction is not reported back: false is answered even when the parent acted on
    // the notification.
    NotifyParent(childName, code, sender);
    return false;
}

void CGUIControl::Initialize() {
    CGUIHierarchyObject* main = GetMainWnd();
    // The owner is refreshed before the inherited initialization, which then runs with the current
    // one. Without a main window the owner stays as it was.
    if (main != nullptr) SetOwner(main->GetOwner());
    CGUIWnd::Initialize();
}

bool CGUIControl::HitTest(int x, int y, bool withPopups) {
    if (IsHidden() || IsLabelKind()) return false;
    if (IsContainerKind()) {
        // The container's own rectangle does not count, so a point between its children passes
        // through to whatever lies behind. Children that are not drawable are skipped.
        for (CGUIHierarchyObject* child : controls) {
            auto* drawable = dynamic_cast<CGUIDrawable*>(child);
            if (drawable != nullptr && drawable->HitTest(x, y, withPopups)) return true;
        }
        return false;
    }
    return CGUIWnd::HitTest(x, y, withPopups);
}

void CGUIControl::MakeDebug() {
    m_debug = true;
    Hide();
}

// The canvas is created at the first draw and cleared even when the answer is false, so a control
// turned into a label or container does not keep its old figure there.
bool CGUIControl::BeginDummyDraw() {
    if (m_canvas == nullptr) m_canvas = new CCanvas;
    m_canvas->Clear();
    return !IsLabelKind() && !IsContainerKind() && m_dummyStyle != kStyleNoDummy;
}

void CGUIControl::Draw() {
    if (BeginDummyDraw()) DrawDummyFigure(2, 0.0f);
}

void CGUIControl::DrawDummyFigure(int faceColour, float frameDepth) {
    const float w = static_cast<float>(m_width);
    const float h = static_cast<float>(m_height);
    if ((m_dummyStyle & kStyleFull) != 0) {
        float face[3];
        GetWinColor(faceColour, face);
        m_canvas->SetColor(face[0], face[1], face[2]);
        // The face is inset by one unit from the control's edges. At 100 by 20 it covers x 1 to 99
        // and y 1 to 19, while the frame below runs from 0 to 99 and 0 to 19.
        const float a[3] = {1, h - 1, 0}, b[3] = {w - 1, h - 1, 0}, c[3] = {w - 1, 1, 0}, d[3] = {1, 1, 0};
        m_canvas->AddQuad(a, b, c, d);
    }
    if ((m_dummyStyle & kStyleBorder) != 0) {
        float edge[3] = {0, 0, 0};
        if (!HasFocus()) GetWinColor(3, edge);
        m_canvas->AddFrame(0, w - 1, 0, h - 1, frameDepth, edge, edge);
    }
    m_canvas->Upload();
}

CMemUsageList& CGUIControl::GetMemUsage(CMemUsageList& list) {
    CGUIWnd::GetMemUsage(list);
    // A non-empty name counts one byte more for its terminator: a name of 5 characters adds 6,
    // giving 42 in all.
    const unsigned nameBytes = m_customType.IsEmpty() ? 0 : m_customType.Length() + 1;
    list.AddEntry(36 + nameBytes, "GUIControl", false);
    return list;
}

void CGUIControl::ReInitialize(int /*argument*/) { Initialize(); }

// A derived class that does not override this would be cloned as a plain CGUIControl, losing its
// own part.
CGUIControl* CGUIControl::Clone() { return new CGUIControl(*this); }

CGUIControl* CGUIControl::RemoveFromParent() {
    CGUIHierarchyObject* parent = GetParent();
    // A control without a parent, or set as its own parent, is left as it is.
    if (parent != nullptr && parent != this) parent->RemoveControl(this);
    return this;
}
