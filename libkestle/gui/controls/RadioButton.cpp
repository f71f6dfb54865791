#include "libkestle/gui/controls/RadioButton.h"

#include "libkestle/core/stats/MemUsage.h"
#include "libkestle/core/streams/SaveStream.h"
#include "libkestle/gui/controls/CheckBox.h"
#include "libkestle/gui/GUICodes.h"

namespace {

const char* const kTypeWords[] = {"RADIOBUTTON"};
const int kTypeIds[] = {1};

// The place of child among the controls of parent (children that are not controls do not
// count: a copy has none of them), -1 when it is none of them.
int ControlRank(const CGUIHierarchyObject& parent, const CGUIHierarchyObject* child) {
    int rank = 0;
    for (int i = 0; i < parent.GetControlCount(); ++i) {
        CGUIHierarchyObject* walk = parent.GetControl(i);
        if (dynamic_cast<CGUIControl*>(walk) == nullptr) continue;
        if (walk == child) return rank;
        ++rank;
    }
    return -1;
}

CGUIHierarchyObject* ControlOfRank(const CGUIHierarchyObject& parent, int rank) {
    for (int i = 0; i < parent.GetControlCount(); ++i) {
        CGUIHierarchyObject* walk = parent.GetControl(i);
        if (dynamic_cast<CGUIControl*>(walk) != nullptr && rank-- == 0) return walk;
    }
    return nullptr;
}

}  // namespace

CGUIRadioButton::CGUIRadioButton(CGUIWnd* parent) : CGUIControl(parent) {}

CGUIRadioButton::CGUIRadioButton(const CGUIRadioButton& other) : CGUIControl(other) {
    // The source's selected box is a child of the source: the copy selects its own copy of
    // that box.
    const int rank = ControlRank(other, other.GetSelected());
    if (rank >= 0) m_selected = dynamic_cast<CGUICheckBox*>(ControlOfRank(*this, rank));
}

CGUIRadioButton::~CGUIRadioButton() = default;

GUI_CLASS_IDENTITY(CGUIRadioButton, CGUIControl)

CGUICheckBox* CGUIRadioButton::BoxAt(unsigned i) const {
    CGUIHierarchyObject* child = controls[i];
    // Other children (labels, panels) may share the group; they are none of its choices.
    if (child == nullptr || !child->IsKindOf("CGUICheckBox")) return nullptr;
    return dynamic_cast<CGUICheckBox*>(child);
}

void CGUIRadioButton::Initialize() {
    for (unsigned i = 0; i < controls.Size(); ++i) {
        CGUICheckBox* box = BoxAt(i);
        if (box == nullptr) continue;
        if (box->IsChecked()) m_selected = box;
        box->SetRadioLook(true);
    }
    CGUIControl::Initialize();
}

bool CGUIRadioButton::OnChildNotify(const char* childName, int code, CGUICmdTarget* sender) {
    CGUICheckBox* box = nullptr;
    for (unsigned i = 0; i < controls.Size() && box == nullptr; ++i)
        if (controls[i] == sender) box = BoxAt(i);
    if (box != nullptr && code == CGUICheckBox::kNotifyChecked) {
        m_selected = box;
        for (unsigned i = 0; i < controls.Size(); ++i) {
            CGUICheckBox* other = BoxAt(i);
            if (other != nullptr && other != box && other->IsChecked()) other->Uncheck(false);
        }
        NotifyParent(GetName().GetText(), gui::kNotifyChanged, this);
        return true;
    }
    if (box != nullptr && code == CGUICheckBox::kNotifyUnchecked) {
        // The selected box cannot be unchecked by clicking it.
        if (box == m_selected) box->Check(false);
        return true;
    }
    NotifyParent(childName, code, sender);
    return false;
}

int CGUIRadioButton::GetSelectedIndex() const {
    if (m_selected == nullptr) return -1;
    for (unsigned i = 0; i < controls.Size(); ++i)
        if (controls[i] == m_selected) return static_cast<int>(i);
    return -1;
}

CGUICheckBox* CGUIRadioButton::GetSelected() const {
    const int index = GetSelectedIndex();
    return index >= 0 ? m_selected : nullptr;
}

int CGUIRadioButton::WriteTypeKeyword(SaveStream* stream) {
    stream->SetKeywords(kTypeWords, kTypeIds, nullptr, 1);
    stream->WriteKey(1);
    return 1;
}

CMemUsageList& CGUIRadioButton::GetMemUsage(CMemUsageList& list) {
    CGUIControl::GetMemUsage(list);
    list.AddEntry(4, "GUIRadioButton", false);
    return list;
}

CGUIControl* CGUIRadioButton::Clone() { return new CGUIRadioButton(*this); }
