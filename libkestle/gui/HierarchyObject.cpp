/*
 * Keeps the tree of GUI components: parent links, the ordered child list and the index each child
 * stores of itself. AddControl and InsertControl put the child in the list first and then go
 * through AdoptChild, where SetParent hands down the owner and, on request, Initialize runs. A
 * top-level object is its own parent, and GetMainWnd climbs until it meets one. The property
 * setters and getters here only report the name as not found.
 */
#include "libkestle/gui/HierarchyObject.h"

#include "NUK/Assert.h"
#include "libkestle/core/render/DesktopWnd.h"
#include "libkestle/gui/CmdTarget.h"
#include "libkestle/gui/WndManager.h"

namespace {

void ReportSet(const char* name) {
    NUK_ASSERT_RLS("Unable to set property \"%s\", property not found", name != nullptr ? name : "");
}

void ReportGet(const char* name) {
    NUK_ASSERT_RLS("Unable to get property \"%s\", property not found", name != nullptr ? name : "");
}

}  // namespace

CGUIHierarchyObject::CGUIHierarchyObject(CDesktopWnd* owner) : m_owner(owner), m_parent(this) {}

// m_parent points to the copy itself, not to the other's parent, since the copy is in no child
// list; it keeps the other's id all the same.
CGUIHierarchyObject::CGUIHierarchyObject(const CGUIHierarchyObject& other)
    : m_name(other.m_name), m_owner(other.m_owner), m_parent(this), m_ownId(other.m_ownId),
      m_liveness(other.m_liveness) {}

CGUIHierarchyObject::~CGUIHierarchyObject() {
    m_liveness = kDestroyed;
    controls.Clear();
}

void CGUIHierarchyObject::GetClassName(nuk::CStr& out) const { out = "CGUIHierarchyObject"; }

bool CGUIHierarchyObject::IsClass(const char* name) const {
    return nuk::CStr("CGUIHierarchyObject") == (name != nullptr ? name : "");
}

bool CGUIHierarchyObject::IsKindOf(const char* /*name*/) const { return false; }

void CGUIHierarchyObject::SetPropertyBool(const char* name, bool) { ReportSet(name); }
void CGUIHierarchyObject::SetPropertyString(const char* name, const char*) { ReportSet(name); }
void CGUIHierarchyObject::SetPropertyVector(const char* name, float, float, float, float) { ReportSet(name); }
void CGUIHierarchyObject::SetPropertyFloat(const char* name, float) { ReportSet(name); }
void CGUIHierarchyObject::SetPropertyInt(const char* name, int) { ReportSet(name); }
void CGUIHierarchyObject::SetPropertyEnum(const char* name, const char*) { ReportSet(name); }

bool CGUIHierarchyObject::GetPropertyBool(const char* name, bool value) {
    ReportGet(name);
    return value;
}

nuk::CStr& CGUIHierarchyObject::GetPropertyString(const char* name, nuk::CStr& value) {
    ReportGet(name);
    return value;
}

void CGUIHierarchyObject::GetPropertyVector(const char* name, float&, float&, float&, float&) { ReportGet(name); }

float CGUIHierarchyObject::GetPropertyFloat(const char* name, float value) {
    ReportGet(name);
    return value;
}

int CGUIHierarchyObject::GetPropertyInt(const char* name, int value) {
    ReportGet(name);
    return value;
}

nuk::CStr& CGUIHierarchyObject::GetPropertyEnum(const char* name, nuk::CStr& valueName) {
    ReportGet(name);
    return valueName;
}

nuk::CVector<CGUIPropertyDesc*>& CGUIHierarchyObject::AppendPropertyDescs(nuk::CVector<CGUIPropertyDesc*>& list) {
    return list;
}

CGUIHierarchyObject* CGUIHierarchyObject::FindControl(const char* name) const {
    const char* wanted = name != nullptr ? name : "";
    for (CGUIHierarchyObject* child : controls)
        if (child != nullptr && child->m_name == wanted) return child;
    return nullptr;
}

bool CGUIHierarchyObject::IsMainWnd() const { return m_parent == this; }

const CGUIHierarchyObject* CGUIHierarchyObject::GetParent() const { return m_parent; }

CGUIHierarchyObject* CGUIHierarchyObject::GetParent() { return m_parent; }

CGUIHierarchyObject* CGUIHierarchyObject::GetMainWnd() {
    CGUIHierarchyObject* current = this;
    for (;;) {
        // GetParent is virtual, so an override steers the climb. The null test must stay ahead of
        // the next pass, which would call through the pointer.
        CGUIHierarchyObject* parent = current->GetParent();
        if (parent == nullptr) return nullptr;
        if (parent == current) return current;
        current = parent;
    }
}

CGUIWndManager* CGUIHierarchyObject::GetWndManager() const {
    return m_owner != nullptr ? m_owner->GetGUIWndManager() : nullptr;
}

void CGUIHierarchyObject::SetParent(CGUIHierarchyObject* parent) {
    m_parent = parent;
    // The owner is set before OnOwnerChanged so that an override sees the new one. A null parent
    // leaves the old owner in place, and the children of this object are not visited here.
    if (parent != nullptr) m_owner = parent->m_owner;
    OnOwnerChanged();
}

CGUIHierarchyObject* CGUIHierarchyObject::GetControl(int index) const {
    if (index < 0 || index >= GetControlCount()) {
        NUK_ASSERT_RLS("Invalid index in CGUIHierarchyObject::GetControl()\n");
        return nullptr;
    }
    return controls[static_cast<unsigned>(index)];
}

namespace {

// The child joins its new parent: owner, OnOwnerChanged, stale layers, Initialize.
void AdoptChild(CGUIHierarchyObject* parent, CGUIHierarchyObject* control, bool initialize) {
    control->SetParent(parent);
    if (CGUIWndManager* manager = parent->GetWndManager()) manager->SetLayersDirty();
    if (!initialize) return;
    // Comes last so that Initialize finds parent, owner and id in place. A control that is not a
    // CGUICmdTarget is added without it.
    if (auto* target = dynamic_cast<CGUICmdTarget*>(control)) target->Initialize();
}

}  // namespace

void CGUIHierarchyObject::AddControl(CGUIHierarchyObject* control, bool initialize) {
    if (control == nullptr) return;
    controls.Insert(controls.end(), 1, control);
    control->m_ownId = GetControlCount() - 1;
    AdoptChild(this, control, initialize);
}

void CGUIHierarchyObject::InsertControl(int index, CGUIHierarchyObject* control, bool initialize) {
    // An index equal to the count is refused too, so nothing can be inserted into an empty list;
    // appending goes through AddControl.
    if (index < 0 || index >= GetControlCount()) {
        NUK_ASSERT_RLS("neplati i >= 0 && i < (int)controls.Size()\n");
        return;
    }
    if (control == nullptr) return;
    controls.Insert(controls.begin() + index, 1, control);
    control->m_ownId = index;
    AdoptChild(this, control, initialize);
    // Inserting C at 1 into A, B gives C id 1 before AdoptChild, while B keeps 1 until this call
    // makes it 2.
    RenumberControls();
}

void CGUIHierarchyObject::RemoveAllControls() {
    // Each child is deleted through its own deleting destructor; the list empties after.
    for (unsigned i = 0; i < controls.Size(); ++i) delete controls[i];
    // Until this line the list still holds pointers to deleted children, so a child's destructor
    // must not walk its parent's list.
    controls.Clear();
}

CGUIHierarchyObject* CGUIHierarchyObject::RemoveControl(CGUIHierarchyObject* control) {
    for (CGUIHierarchyObject** slot = controls.begin(); slot != controls.end(); ++slot) {
        if (*slot != control) continue;
        // Erase shifts the elements, so slot is not used again and the loop ends here. control is
        // returned in the failing case too, so the result does not tell whether it was found.
        controls.Erase(slot);
        RenumberControls();
        return control;
    }
    NUK_ASSERT_RLS("Unable to find and remove control\n");
    return control;
}

void CGUIHierarchyObject::RenumberControls() {
    for (unsigned i = 0; i < controls.Size(); ++i)
        if (controls[i] != nullptr) controls[i]->m_ownId = static_cast<int>(i);
}
