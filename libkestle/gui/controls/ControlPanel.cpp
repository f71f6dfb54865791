/*
 * Keeps an owned list of cloned controls, controlsMirror, next to the child list that the base
 * class handles. Initialize fills the list once through MirrorChildren, the copy constructor fills
 * it from the other panel, and the destructor deletes what it holds. A slot may be null, so the
 * loops that call into a template test it first. CloneTemplate hands out new copies, while
 * FindTemplate and GetTemplate return pointers that the panel goes on owning.
 */
#include "libkestle/gui/controls/ControlPanel.h"

#include "NUK/Assert.h"
#include "libkestle/core/stats/MemUsage.h"

CGUIControlPanel::CGUIControlPanel(CGUIWnd* parent) : CGUIControl(parent) {}

CGUIControlPanel::CGUIControlPanel(const CGUIControlPanel& other) : CGUIControl(other) {
    // A null slot is copied as null and not skipped, so an index means the same template in both
    // panels: {A, null, B} keeps B's copy at index 2.
    for (CGUIControl* pattern : other.controlsMirror)
        controlsMirror.Insert(controlsMirror.end(), 1, pattern != nullptr ? pattern->Clone() : nullptr);
}

CGUIControlPanel::~CGUIControlPanel() {
    for (CGUIControl* pattern : controlsMirror) delete pattern;
    controlsMirror.Clear();
}

GUI_CLASS_IDENTITY(CGUIControlPanel, CGUIControl)

CGUIControl* CGUIControlPanel::Clone() { return new CGUIControlPanel(*this); }

void CGUIControlPanel::OnOwnerChanged() {
    for (CGUIControl* pattern : controlsMirror)
        if (pattern != nullptr) pattern->SetParent(GetParent());
}

void CGUIControlPanel::Initialize() {
    CGUIControl::Initialize();
    if (controlsMirror.Size() != 0) {
        // Initialising again (ReInitialize) would add a second set of templates: the list's
        // copies would double and every template lookup would keep finding the first set. The
        // templates read with the description stay the ones.
        NUK_ASSERT_RLS("controlsMirror.Size() neni 0\n");
        return;
    }
    MirrorChildren();
}

void CGUIControlPanel::MirrorChildren() {
    for (CGUIHierarchyObject* child : controls) {
        // Children that are not controls are skipped, so template indices can run behind child
        // positions: with a control, another object and a control, the third child becomes
        // template 1.
        auto* control = dynamic_cast<CGUIControl*>(child);
        if (control == nullptr) continue;
        CGUIControl* pattern = control->Clone();
        controlsMirror.Insert(controlsMirror.end(), 1, pattern);
        // A template reports the panel's parent as its own from the start, as after any
        // later change of owner.
        if (GetParent() != this) pattern->SetParent(GetParent());
        // Comes after SetParent, so the template already has its final parent when its drawing is
        // built.
        pattern->OnBeforeDraw();
    }
}

void CGUIControlPanel::Localize(const char* section, bool off) {
    for (CGUIControl* pattern : controlsMirror)
        if (pattern != nullptr) pattern->Localize(section, off);
    CGUIControl::Localize(section, off);
}

CMemUsageList& CGUIControlPanel::GetMemUsage(CMemUsageList& list) {
    CGUIControl::GetMemUsage(list);
    for (CGUIControl* pattern : controlsMirror)
        if (pattern != nullptr) pattern->GetMemUsage(list);
    list.AddEntry(4 * GetTemplateCount() + 16, "GUIControlPanel", false);
    return list;
}

CGUIControl* CGUIControlPanel::CloneTemplate(int index) {
    if (!(index >= 0 && index < GetTemplateCount())) {
        NUK_ASSERT_RLS("neplati index >= 0 && index < (int)controlsMirror.Size()\n");
        return nullptr;
    }
    CGUIControl* pattern = controlsMirror[static_cast<unsigned>(index)];
    return pattern != nullptr ? pattern->Clone() : nullptr;
}

CGUIControl* CGUIControlPanel::FindTemplate(const nuk::CStr& name) const {
    for (CGUIControl* pattern : controlsMirror)
        if (pattern != nullptr && pattern->GetName() == name) return pattern;
    return nullptr;
}

CGUIControl* CGUIControlPanel::GetTemplate(int index) const {
    if (index < 0 || index >= GetTemplateCount()) return nullptr;
    return controlsMirror[static_cast<unsigned>(index)];
}
