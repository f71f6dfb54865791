/*
 * Holds the items of a list box and stands between the two: item events go up to the list, resizes
 * come down to the items. Adding, inserting and removing children raise a counter by which the
 * list box can tell that its cached layout is out of date. The list box is looked up through the
 * parent at each use and not stored; without one, removal and the range in view fall back on the
 * control panel's own behaviour.
 */
#include "libkestle/gui/controls/ScrollPanel.h"

#include "libkestle/core/streams/SaveStream.h"
#include "libkestle/gui/GUICodes.h"
#include "libkestle/gui/controls/ListBox.h"

namespace {

const int kScrollPanelIds[] = {1};
const char* const kScrollPanelTypeWords[] = {"SCROLLPANEL"};

}  // namespace

CGUIScrollPanel::CGUIScrollPanel(CGUIWnd* parent) : CGUIControlPanel(parent) {}

CGUIScrollPanel::CGUIScrollPanel(const CGUIScrollPanel& other) : CGUIControlPanel(other) {}

GUI_CLASS_IDENTITY(CGUIScrollPanel, CGUIControlPanel)

CGUIControl* CGUIScrollPanel::Clone() { return new CGUIScrollPanel(*this); }

// Null when the panel is itself a main window or sits under anything but a list box, so callers
// have to check.
CGUIListBox* CGUIScrollPanel::GetListBox() {
    if (IsMainWnd()) return nullptr;
    return dynamic_cast<CGUIListBox*>(GetParent());
}

void CGUIScrollPanel::GetChildrenInView(int& first, int& last) {
    CGUIListBox* list = GetListBox();
    if (list != nullptr && list->GetItemsInView(first, last)) return;
    CGUIControlPanel::GetChildrenInView(first, last);
}

// ---- Items -----------------------------------------------------------------------------------

void CGUIScrollPanel::AddControl(CGUIHierarchyObject* control, bool initialize) {
    ++m_itemsGeneration;
    CGUIControlPanel::AddControl(control, initialize);
}

void CGUIScrollPanel::InsertControl(int index, CGUIHierarchyObject* control, bool initialize) {
    ++m_itemsGeneration;
    CGUIControlPanel::InsertControl(index, control, initialize);
}

void CGUIScrollPanel::RemoveAllControls() {
    ++m_itemsGeneration;
    CGUIControlPanel::RemoveAllControls();
}

CGUIHierarchyObject* CGUIScrollPanel::RemoveControl(CGUIHierarchyObject* control) {
    ++m_itemsGeneration;
    CGUIListBox* list = GetListBox();
    if (list == nullptr) return CGUIControlPanel::RemoveControl(control);
    // Begin and end have to stay paired around the removal, with no return between them.
    list->BeginItemsRemoval();
    CGUIControlPanel::RemoveControl(control);
    list->EndItemsRemoval();
    return control;
}

// ---- Notifications ---------------------------------------------------------------------------

bool CGUIScrollPanel::OnChildNotify(const char* childName, int code, CGUICmdTarget* sender) {
    if (!IsInitialized()) return false;
    auto* parent = IsMainWnd() ? nullptr : dynamic_cast<CGUICmdTarget*>(GetParent());
    if (parent == nullptr) return false;
    // The sender's id serves as a child index only after a range check, and the child found there
    // has to be the sender itself. Focus gained by item 2 therefore becomes a selection, while
    // focus gained by a button inside item 2 fails the parent test, its parent being the item, and
    // is passed on unchanged.
    const bool ownChild = sender != nullptr && sender->GetParent() == this && sender->GetMyControlId() >= 0 &&
                          sender->GetMyControlId() < GetControlCount() &&
                          GetControl(sender->GetMyControlId()) == sender;
    if (code == gui::kNotifyFocusGained && ownChild && sender->IsInitialized())
        return parent->OnChildNotify(GetName().GetText(), gui::kNotifyChanged, sender);
    parent->OnChildNotify(childName, code, sender);
    return false;
}

// ---- Look ------------------------------------------------------------------------------------

void CGUIScrollPanel::Draw() {
    // The control's figure, inside in window colour 0 and with its frame above the items.
    if (BeginDummyDraw()) DrawDummyFigure(0, 4.0f);
}

int CGUIScrollPanel::WriteTypeKeyword(SaveStream* stream) {
    stream->SetKeywords(kScrollPanelTypeWords, kScrollPanelIds, nullptr, 1);
    stream->WriteKey(1);
    return 1;
}

// ---- Size ------------------------------------------------------------------------------------

void CGUIScrollPanel::MoveAndResize(int dx, int dy, int dw, int dh, bool fromCurrent) {
    m_clipWidth += dw;
    m_clipHeight += dh;
    if (dw != 0 || dh != 0) UpdateClippingArea();
    // A true answer means the size was stuck, and the items then keep theirs; docking below runs
    // either way with the full deltas.
    if (!MoveAndResizeSelf(dx, dy, dw, dh, fromCurrent)) {
        // Items follow the list across its axis only, never along it.
        CGUIListBox* list = GetListBox();
        const bool horizontal = list != nullptr && list->GetOrientation() == CGUIListBox::kHorizontal;
        // For dw 10 and dh 20 a vertical list gives its items (10, 0) and a horizontal one (0,
        // 20). Without a list box the panel counts as vertical.
        const int itemDw = horizontal ? 0 : dw;
        const int itemDh = horizontal ? dh : 0;
        for (CGUIHierarchyObject* child : controls) {
            auto* item = dynamic_cast<CGUIWnd*>(child);
            if (item != nullptr && item->GetAutoResize()) item->MoveAndResize(0, 0, itemDw, itemDh, true);
        }
        // The templates are resized along with the items, so that an item copied from one later
        // fits the present size.
        for (CGUIControl* pattern : controlsMirror)
            if (pattern != nullptr && pattern->GetAutoResize()) pattern->MoveAndResize(0, 0, itemDw, itemDh, true);
    }
    DockChildren(dx, dy, dw, dh);
}

void CGUIScrollPanel::SetAutoResize(bool on, bool recursive) {
    CGUIWnd::SetAutoResize(on, recursive);
    for (CGUIControl* pattern : controlsMirror)
        if (pattern != nullptr) pattern->SetAutoResize(on, recursive);
}
