/*
 * Implements a drop-down list that is a control panel: it lines up its child items along Y, passes
 * a click on an item to its parent as a change, and reads, writes and edits its orientation. The
 * orientation is the one setting added here, and StackItems uses it when it is called; changing it
 * moves nothing by itself. Properties not handled at this level go to the control panel.
 */
#include "libkestle/gui/controls/SBList.h"

#include "libkestle/core/streams/Loader.h"
#include "libkestle/core/streams/SaveStream.h"
#include "libkestle/gui/controls/Button.h"
#include "libkestle/gui/GUICodes.h"

namespace {

enum { kOrientationKey = 1 };
const char* const kListPropertyWords[] = {"ORIENTATION"};
const int kListIds[] = {1};
const char* const kTopDownWord = "TOP_DOWN";
const char* const kBottomUpWord = "BOTTOM_UP";

}  // namespace

CGUISBList::CGUISBList(CGUIWnd* parent) : CGUIControlPanel(parent) {
    MakeContainer();
    if (InEditorMode()) CGUISBList::BuildEditorPropertyList();
}

// The property list is built anew and not copied, because its accessors capture this and must act
// on the copy's own orientation.
CGUISBList::CGUISBList(const CGUISBList& other) : CGUIControlPanel(other), m_orientation(other.m_orientation) {
    MakeContainer();
    if (InEditorMode()) CGUISBList::BuildEditorPropertyList();
}

CGUISBList::~CGUISBList() { CGUISBList::ClearPropertyList(); }

GUI_CLASS_IDENTITY(CGUISBList, CGUIControlPanel)

CGUIControl* CGUISBList::Clone() { return new CGUISBList(*this); }

// The parent gets the list's name in place of the item's, while the sender stays the clicked item,
// so the parent can tell which one was chosen. The result is the parent's answer, or false when
// nothing was passed on.
bool CGUISBList::OnChildNotify(const char* /*childName*/, int code, CGUICmdTarget* sender) {
    if (!IsInitialized() || code != gui::kNotifyClicked) return false;
    auto* parent = dynamic_cast<CGUICmdTarget*>(GetParent());
    if (parent == nullptr || IsMainWnd()) return false;
    return parent->OnChildNotify(GetName().GetText(), gui::kNotifyChanged, sender);
}

void CGUISBList::Show() {
    // Only buttons can be released; any other item is left as it is.
    for (CGUIHierarchyObject* child : controls) {
        auto* item = dynamic_cast<CGUIWnd*>(child);
        if (item != nullptr && item->IsKindOf("CGUIButton")) static_cast<CGUIButton*>(item)->Release();
    }
    CGUIControlPanel::Show();
}

// With items 20 and 30 high, top down places them at 0 and 20; bottom up subtracts each height
// first and places them at -20 and -50, so the first item ends at the origin. Children that cannot
// be drawn take no room.
void CGUISBList::StackItems() {
    int y = 0;
    for (CGUIHierarchyObject* child : controls) {
        auto* item = dynamic_cast<CGUIDrawable*>(child);
        if (item == nullptr) continue;
        if (m_orientation == kTopDown) {
            item->SetPosY(y);
            y += item->GetHeight();
        } else {
            y -= item->GetHeight();
            item->SetPosY(y);
        }
    }
}

// An ORIENTATION with an unknown word still counts as read and leaves the orientation as it was.
int CGUISBList::ReadProperty(LoadStream* stream) {
    stream->SetKeywords(kListPropertyWords, kListIds, nullptr, 1);
    if (stream->GetKey() != kOrientationKey) return 0;
    const char* word = stream->GetString();
    const nuk::CStr value(word != nullptr ? word : "");
    if (value == kTopDownWord)
        m_orientation = kTopDown;
    else if (value == kBottomUpWord)
        m_orientation = kBottomUp;
    return 1;
}

int CGUISBList::SaveProperties(SaveStream* stream) {
    stream->SetKeywords(kListPropertyWords, kListIds, nullptr, 1);
    if (m_orientation != kTopDown) m_orientation = kBottomUp;
    stream->WriteKeyString(kOrientationKey, m_orientation == kTopDown ? kTopDownWord : kBottomUpWord);
    stream->EndLine();
    return CGUIControlPanel::SaveProperties(stream);
}

CGUIProperty* CGUISBList::FindProperty(const char* name) {
    CGUIProperty* property = FindGUIProperty(m_listProperties, name);
    return property != nullptr ? property : CGUIControlPanel::FindProperty(name);
}

nuk::CVector<CGUIPropertyDesc*>& CGUISBList::AppendPropertyDescs(nuk::CVector<CGUIPropertyDesc*>& list) {
    AppendGUIPropertyDescs(m_listProperties, list);
    return CGUIControlPanel::AppendPropertyDescs(list);
}

void CGUISBList::BuildEditorPropertyList() {
    // The words stand in the order of kTopDown and kBottomUp; keep both orders the same.
    m_listProperties.Insert(m_listProperties.end(), 1,
                            CGUIProperty::Enum(
                                "Orientation", "TopDown BottomUp", [this](int value) { m_orientation = value; },
                                [this] { return m_orientation; }));
}

void CGUISBList::ClearPropertyList() { ClearGUIPropertyList(m_listProperties); }
