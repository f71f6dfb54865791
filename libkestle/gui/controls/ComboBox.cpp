/*
 * Runs a drop-down list out of child controls. Notifications from the parts reach OnChildNotify
 * and go through m_notifyTable to handlers that open or close the list, move the focus or take a
 * choice; each choice ends in SetSelectedItem, which swaps the face for a fresh clone. OpenList
 * and CloseList take and return the capture and one pop-up count as a pair, while
 * HoldScrollBarPopup keeps a separate count for the scroll bar. Loading only stores the parts and
 * an unchecked index; Initialize turns the index into a face, and LayOutParts needs both list and
 * button in place.
 */
#include "libkestle/gui/controls/ComboBox.h"

#include "NUK/Assert.h"
#include "libkestle/core/app/BasicApp.h"
#include "libkestle/core/app/Console.h"
#include "libkestle/core/stats/MemUsage.h"
#include "libkestle/core/streams/Loader.h"
#include "libkestle/core/streams/SaveStream.h"
#include "libkestle/gui/controls/Button.h"
#include "libkestle/gui/GUICodes.h"
#include "libkestle/gui/GUINumbers.h"
#include "libkestle/gui/GUIText.h"
#include "libkestle/gui/controls/ListBox.h"
#include "libkestle/gui/controls/ScrollBar.h"
#include "libkestle/gui/controls/ScrollBarParts.h"
#include "libkestle/gui/controls/ScrollPanel.h"

namespace {

// Without an application object the message is dropped. The text goes through "%s", so a percent
// sign in it is not taken for a format.
void ComboBoxError(const char* text) {
    CBasicApp* app = GetThisApp();
    if (app != nullptr) CConsole::Printf(app->GetConsole(), MT_GUI_ERROR, 0, "%s", text);
}

// One id list serves all the keyword tables here, each passing its own count. Ids start at 1, so
// the word for an id is at id - 1, as ReadProperty uses it.
const int kComboIds[] = {1, 2, 3};
enum { kListBoxHeight = 1, kButtonWidth, kSelectedItemIndex };
const char* const kComboPropertyWords[] = {"LISTBOX_HEIGHT", "BUTTON_WIDTH", "SELECTED_ITEMINDEX"};
enum { kPartListBox = 1, kPartButton };
const char* const kComboPartWords[] = {"LISTBOX", "BUTTON"};
const char* const kComboTypeWords[] = {"COMBOBOX"};
const char* const kTextComboTypeWords[] = {"TEXT_COMBOBOX"};

// These names tie the parts together: the notification table is bound by them, the copy
// constructor finds its parts by them, and a described button becomes the pop-up button only if it
// bears the second one.
const char* const kListBoxName = "_ListBox";
const char* const kButtonName = "_PopUpButton";
const char* const kFaceName = "_SelectedItem";

// Read as unsigned: a negative value counts as past every limit.
bool BelowUnsigned(int value, int limit) { return static_cast<unsigned>(value) < static_cast<unsigned>(limit); }

}  // namespace

// The qualified call makes plain that this class's own version runs: during construction an
// override in a derived class would not be reached.
CGUIComboBox::CGUIComboBox(CGUIWnd* parent) : CGUIControl(parent) { CGUIComboBox::BindNotifyHandlers(); }

CGUIComboBox::CGUIComboBox(const CGUIComboBox& other)
    : CGUIControl(other), m_listBoxHeight(other.m_listBoxHeight), m_buttonWidth(other.m_buttonWidth) {
    // The member pointers cannot be copied, since they would point at the other's children. A
    // child that is missing or of another type leaves null here, and the later code tests for
    // that.
    m_listBox = dynamic_cast<CGUIListBox*>(FindControl(kListBoxName));
    m_popUpButton = dynamic_cast<CGUIButton*>(FindControl(kButtonName));
    // The other's face came along with the children; the copy makes its own.
    if (auto* copiedFace = dynamic_cast<CGUIControl*>(FindControl(kFaceName))) {
        copiedFace->RemoveFromParent();
        delete copiedFace;
    }
    if (m_listBox != nullptr) {
        // A copy starts closed: it holds no capture and no pop-up count of the other's list.
        m_listBox->Hide();
        // Only an index the copied list has is chosen again.
        if (other.m_selectedIndex >= 0 && other.m_selectedIndex < m_listBox->GetItemCount())
            SetSelectedItem(other.m_selectedIndex, m_listBox->GetItem(other.m_selectedIndex));
    }
    // The table is not copied but built anew, so its handlers are bound to this object and not to
    // the one copied from.
    CGUIComboBox::BindNotifyHandlers();
}

CGUIComboBox::~CGUIComboBox() {
    // Both steps need the list box, so they stand in this body, which runs before the base class's
    // destructor.
    CGUIComboBox::CloseList();
    HoldScrollBarPopup(false);
    CGUIComboBox::ClearNotifyHandlers();
}

GUI_CLASS_IDENTITY(CGUIComboBox, CGUIControl)

CGUIControl* CGUIComboBox::Clone() { return new CGUIComboBox(*this); }

int CGUIComboBox::ChildIndexOf(const CGUIHierarchyObject* child) const {
    for (int i = 0; i < GetControlCount(); ++i)
        if (GetControl(i) == child) return i;
    return -1;
}

// ---- Notifications ---------------------------------------------------------------------------

void CGUIComboBox::ClearNotifyHandlers() { ClearNotifyTable(m_notifyTable); }

void CGUIComboBox::BindNotifyHandlers() {
    BindNotifyTable<CGUIComboBox>(m_notifyTable, this, {
        {kListBoxName, gui::kNotifyChanged, &CGUIComboBox::OnListSelection},
        {kButtonName, gui::kNotifyPressed, &CGUIComboBox::OnPopUpButtonPressed},
        {kButtonName, gui::kNotifyClicked, &CGUIComboBox::OnPopUpButtonClicked},
        {kButtonName, gui::kNotifyLostMouse, &CGUIComboBox::OnPopUpButtonLeft},
        {kFaceName, gui::kNotifyClicked, &CGUIComboBox::OnSelectedItemClicked},
        {kListBoxName, gui::kNotifyFocusLost, &CGUIComboBox::OnListFocusLost},
    });
}

bool CGUIComboBox::OnChildNotify(const char* childName, int code, CGUICmdTarget* sender) {
    // Until the combo box is initialized the parts' notifications are refused, so nothing they
    // report during loading can open the list or change the choice.
    return IsInitialized() && RouteChildNotify(*this, m_notifyTable, childName, code, sender);
}

// ---- Opening and choosing --------------------------------------------------------------------

bool CGUIComboBox::IsListOpen() const { return m_listBox != nullptr && !m_listBox->IsHidden(); }

void CGUIComboBox::OpenList() {
    // The test keeps the calls paired: a second OpenList while the list shows takes no further
    // capture or count that one CloseList could not return.
    if (m_listBox == nullptr || IsListOpen()) return;
    m_listBox->Show();
    SetModal(true);
    m_listBox->ChangePopupCount(true);
}

void CGUIComboBox::CloseList() {
    if (!IsListOpen()) return;
    m_listBox->Hide();
    SetModal(false);
    m_listBox->ChangePopupCount(false);
}

void CGUIComboBox::OnPopUpButtonPressed(CGUICmdTarget* /*sender*/) {
    if (IsListOpen())
        CloseList();
    else
        OpenList();
}

void CGUIComboBox::OnSelectedItemClicked(CGUICmdTarget* sender) { OnPopUpButtonPressed(sender); }

// Reached only from a button that reports the mouse leaving it, which a pop-up button loaded from
// a description is told not to do.
void CGUIComboBox::OnPopUpButtonLeft(CGUICmdTarget* /*sender*/) { CloseList(); }

// Losing the focus leaves the list open; it closes on a choice, a press outside, another press of
// the button or the mouse leaving a button that reports it.
void CGUIComboBox::OnListFocusLost(CGUICmdTarget* /*sender*/) {}

void CGUIComboBox::OnPressOutside() { CloseList(); }

void CGUIComboBox::OnPopUpButtonClicked(CGUICmdTarget* /*sender*/) {
    const int focused = GetFocusedControlIndex();
    if (focused >= 0) {
        // The stored index is checked against the present number of children before it is used to
        // fetch one.
        if (focused >= GetControlCount()) {
            NUK_ASSERT_RLS("neplati iLastFocused < (int)controls.Size()\n");
        } else {
            // The child that had the focus gives it up before the list box takes it below.
            if (auto* child = dynamic_cast<CGUICmdTarget*>(GetControl(focused))) child->KillFocus(true);
            if (m_popUpButton != nullptr) m_popUpButton->Release();
        }
    }
    if (m_listBox == nullptr) return;
    const int index = ChildIndexOf(m_listBox);
    // The combo box's own record of its focused child has to move too, so that it agrees with the
    // list box that receives the focus on the next line.
    if (index >= 0) SetFocusedIndex(index);
    m_listBox->SetFocus(true);
}

void CGUIComboBox::OnListSelection(CGUICmdTarget* /*sender*/) {
    // Closed first, so the parent, notified from SetSelectedItem, finds the list shut and the
    // capture returned. An index of -1 passes null, which clears the face.
    CloseList();
    if (m_listBox == nullptr) return;
    const int index = m_listBox->GetSelectedIndex();
    SetSelectedItem(index, index >= 0 ? m_listBox->GetItem(index) : nullptr);
}

void CGUIComboBox::OnLButtonUp(int x, int y) {
    if (m_listBox == nullptr || !m_listBox->HitTest(x, y, true)) return;
    // The scroll bar lies within the list's area, so a release that ends a scroll has to be told
    // apart from one that picks an item.
    CGUIScrollBar* bar = m_listBox->GetScrollBar();
    if (bar != nullptr && bar->HitTest(x, y, true)) return;
    const int index = m_listBox->GetSelectedIndex();
    if (index >= 0) SetSelectedItem(index, m_listBox->GetItem(index));
    CloseList();
}

bool CGUIComboBox::HitTest(int x, int y, bool /*withPopups*/) {
    // The caller's withPopups has no influence: both tests pass true.
    if (IsListOpen()) return m_listBox->HitTest(x, y, true);
    return CGUIControl::HitTest(x, y, true);
}

void CGUIComboBox::ReleaseSelectedItem() {
    if (m_selectedItem != nullptr) {
        // Unlinked before deletion, so the child list keeps no pointer to a deleted face.
        m_selectedItem->RemoveFromParent();
        delete m_selectedItem;
        m_selectedItem = nullptr;
        // The item at the index of the face being dropped, as long as the list still has one
        // there (items may have gone since it was chosen).
        const int count = m_listBox != nullptr ? m_listBox->GetItemCount() : 0;
        if (m_selectedIndex >= 0 && m_selectedIndex < count) {
            if (CGUIControl* item = m_listBox->GetItem(m_selectedIndex)) item->KillFocus(true);
        }
    }
    // Cleared last, because the lookup above still needs the old index. Without a face this is the
    // only effect.
    m_selectedIndex = -1;
}

int CGUIComboBox::ReservedButtonWidth() const { return m_buttonWidth != 0 ? m_buttonWidth : GetHeight(); }

void CGUIComboBox::SetSelectedItem(int index, CGUIControl* item) {
    // Resets m_selectedIndex to -1, yet callers may pass that member as index because it arrives
    // by value. The item must not be the present face, which is deleted here before the clone is
    // made.
    ReleaseSelectedItem();
    if (item != nullptr) {
        m_selectedIndex = index;
        CGUIControl* face = item->Clone();
        face->SetName(kFaceName);
        face->SetPos(0, 0);
        // The face ends where the button begins: width 120 with a button of 16 leaves 104, and
        // clipping cuts off whatever is wider.
        const int width = gui_numbers::SaturatingSub(GetWidth(), ReservedButtonWidth());
        face->SetClippingArea(0, 0, width, GetHeight());
        face->SetClippingEnabled(true);
        face->SetWidth(width, true);
        // The list item is usually selected when it is cloned; the face should not carry that
        // look.
        face->SetSelected(false);
        m_selectedItem = face;
        AddControl(face, true);
    }
    // Sent last, so a parent that reads the index or the face gets the new ones.
    NotifyParent(GetName().GetText(), gui::kNotifyChanged, this);
}

// ---- Initialisation and layout ---------------------------------------------------------------

void CGUIComboBox::OnPreInitialize() {
    // Only what is missing gets created, so parts loaded from a description are kept.
    if (m_listBox == nullptr) {
        auto* list = new CGUIListBox(this);
        list->SetName(kListBoxName);
        m_listBox = list;
        AddControl(list, true);
    }
    if (m_popUpButton == nullptr) {
        // A button made here keeps its notify-on-leave flag: leaving it while it is held
        // closes the list.
        auto* button = new CGUIButton(this);
        button->SetName(kButtonName);
        m_popUpButton = button;
        AddControl(button, true);
    }
}

void CGUIComboBox::Initialize() {
    CGUIControl::Initialize();
    const int count = m_listBox != nullptr ? m_listBox->GetItemCount() : 0;
    // The described index is checked here, once the list's items are known. Index 5 in a list of 3
    // is dropped, and so is -1, which read as unsigned is 4294967295.
    if (BelowUnsigned(m_selectedIndex, count))
        SetSelectedItem(m_selectedIndex, m_listBox->GetItem(m_selectedIndex));
    else
        ReleaseSelectedItem();
    // Initialized again while open: the capture and the pop-up count are given back.
    CloseList();
    if (m_listBox != nullptr) m_listBox->Hide();
    if (m_preInitialize) LayOutParts();
}

void CGUIComboBox::LayOutParts() {
    if (m_listBox == nullptr || m_popUpButton == nullptr) return;
    const int w = GetWidth();
    const int h = GetHeight();
    const int b = ReservedButtonWidth();
    // With items but no face the first item becomes the choice, and the parent is notified of it
    // as of any other.
    if (m_selectedItem == nullptr && m_listBox->GetItemCount() > 0) SetSelectedItem(0, m_listBox->GetItem(0));

    // The sizes are described numbers: the parts' places and sizes are formed saturated.
    m_popUpButton->SetPosAndSize(gui_numbers::SaturatingSub(w, b), 0, b, h);
    m_popUpButton->GetTextPart()->SetCentered();
    m_popUpButton->SetTextPosY(2);
    m_popUpButton->SetText(CMLString("v"), true);

    CGUIListBox& list = *m_listBox;
    // Measured once here, because the height chosen below depends on the total length, and again
    // at the end, when the panel has its final size.
    list.UpdateScrollBar();
    list.LayoutItems();
    list.Hide();
    list.SetPos(0, h);
    list.SetWidth(w, true);
    // The width of the scroll bar, 0 for none. It is subtracted from the panel's width and handed
    // to LayOutScrollBar.
    int s = 0;
    // A scroll bar is needed only if the described height is above 0 and below the total length.
    // With items 100 long, 60 gives a list 60 high with a bar, while 0, 120 or a negative value
    // gives the full 100 without one.
    if (BelowUnsigned(0, m_listBoxHeight) && BelowUnsigned(m_listBoxHeight, list.GetTotalLength())) {
        list.SetHeight(m_listBoxHeight, true);
        s = b;
    } else {
        list.SetHeight(list.GetTotalLength(), true);
    }
    if (CGUIScrollPanel* panel = list.GetScrollPanel()) {
        panel->SetPosAndSize(0, 0, gui_numbers::SaturatingSub(list.GetWidth(), s), list.GetHeight());
        panel->SetClippingArea(0, 0, gui_numbers::SaturatingSub(list.GetWidth(), s), list.GetHeight());
        panel->SetClippingEnabled(true);
    }
    LayOutScrollBar(s);
    list.UpdateScrollBar();
    list.LayoutItems();
    // Measuring shows the scroll bar again (unless the list box hides it by itself); the
    // layout's own decision stands.
    if (s == 0 && list.GetScrollBar() != nullptr) list.GetScrollBar()->Hide();
}

void CGUIComboBox::LayOutScrollBar(int s) {
    CGUIScrollBar* bar = m_listBox->GetScrollBar();
    if (bar == nullptr) return;
    if (s == 0) {
        bar->Hide();
        HoldScrollBarPopup(false);
        return;
    }
    const int height = m_listBox->GetHeight();
    bar->SetOrientation(CGUIScrollBar::kVertical);
    using gui_numbers::SaturatingAdd;
    using gui_numbers::SaturatingSub;
    bar->SetPosAndSize(SaturatingSub(m_listBox->GetWidth(), s), 0, s, height);
    // Once per layout would keep one more pop-up count on every ancestor for good.
    HoldScrollBarPopup(true);
    // The buttons are squares at the two ends and the slider gets what lies between. With s 16 and
    // height 60 the forward button starts at 44, so the slider runs from 16 to 44, a length of 28.
    // A missing button still has its space kept.
    CGUISBButton* back = bar->GetScrollButton(0);
    CGUISBButton* forward = bar->GetScrollButton(1);
    if (back != nullptr) back->SetPosAndSize(0, 0, s, s);
    if (forward != nullptr) forward->SetPosAndSize(0, SaturatingSub(bar->GetHeight(), s), s, s);
    const int y0 = back != nullptr ? SaturatingAdd(back->GetPosY(), back->GetHeight()) : s;
    const int y1 = forward != nullptr ? forward->GetPosY() : SaturatingSub(bar->GetHeight(), s);
    if (CGUISlider* slider = bar->GetSlider()) slider->SetPosAndSize(0, y0, s, SaturatingSub(y1, y0));
    bar->SetScrollAreaLength(SaturatingSub(y1, y0));
    const int pageY[2] = {y0, y1};
    for (int i = 0; i < 2; ++i) {
        CGUISBButton* page = bar->GetPageButton(i);
        if (page == nullptr) continue;
        // The page buttons get no height and are hidden, leaving the whole stretch between the end
        // buttons to the slider.
        page->SetPosAndSize(0, pageY[i], s, 0);
        page->Hide();
    }
}

void CGUIComboBox::HoldScrollBarPopup(bool hold) {
    // The flag records the count actually held, so repeated layouts add nothing. It changes only
    // after a bar was found, and without one the state stays as it was.
    if (hold == m_scrollBarPopupHeld) return;
    CGUIScrollBar* bar = m_listBox != nullptr ? m_listBox->GetScrollBar() : nullptr;
    if (bar == nullptr) return;
    bar->ChangePopupCount(hold);
    m_scrollBarPopupHeld = hold;
}

// ---- Descriptions ----------------------------------------------------------------------------

int CGUIComboBox::LoadControlFromStream(LoadStream* stream) {
    stream->SetKeywords(kComboPartWords, kComboIds, nullptr, 2);
    const int key = stream->GetKey();
    if (key == kPartListBox) {
        auto* list = new CGUIListBox(this);
        // Until AddControl the new list belongs to this function, so a failed load deletes it
        // here. The present list box is replaced only after a successful load.
        if (list->LoadFromStream(stream) == -1) {
            ComboBoxError("Failed to load list box of combo box.\n");
            delete list;
            return -1;
        }
        if (!(list->GetName() == kListBoxName)) {
            NUK_ASSERT_RLS("CComboBox: Only one predefined listbox is allowed.");
            // Used all the same, under the name by which copies find it again.
            list->SetName(kListBoxName);
        }
        if (m_listBox != nullptr) {
            // One list box: a second one replaces the first rather than leave it behind.
            m_listBox->RemoveFromParent();
            delete m_listBox;
        }
        m_listBox = list;
        AddControl(list, true);
        list->Hide();
        return 1;
    }
    if (key == kPartButton) {
        auto* button = new CGUIButton(this);
        if (button->LoadFromStream(stream) == -1) {
            ComboBoxError("Failed to load button of combo box.\n");
            delete button;
            return -1;
        }
        // A button of any other name is an ordinary extra child: it replaces nothing and leaves
        // m_popUpButton alone.
        const bool popUp = button->GetName() == kButtonName;
        if (popUp && m_popUpButton != nullptr) {
            m_popUpButton->RemoveFromParent();
            delete m_popUpButton;
            m_popUpButton = nullptr;
        }
        AddControl(button, true);
        if (popUp) {
            m_popUpButton = button;
            // With no report on leaving, the mouse can be dragged from the held button down to the
            // list without closing it, and OnLButtonUp takes the item under the release.
            button->SetNotifyOnLeave(false);
        }
        return 1;
    }
    return 0;
}

int CGUIComboBox::ReadProperty(LoadStream* stream) {
    stream->SetKeywords(kComboPropertyWords, kComboIds, nullptr, 3);
    switch (stream->GetKey()) {
        case kListBoxHeight:
            m_listBoxHeight = gui_numbers::ReadDescribedInt(*stream, kComboPropertyWords[kListBoxHeight - 1]);
            return 1;
        case kButtonWidth:
            m_buttonWidth = gui_numbers::ReadDescribedInt(*stream, kComboPropertyWords[kButtonWidth - 1]);
            return 1;
        case kSelectedItemIndex:
            // Stored as read; Initialize decides whether the list has such an item.
            m_selectedIndex = gui_numbers::ReadDescribedInt(*stream, kComboPropertyWords[kSelectedItemIndex - 1]);
            return 1;
        default:
            // The keyword goes back to the stream so that the base class can read it again with
            // its own table.
            stream->PutBack();
            return CGUIControl::ReadProperty(stream);
    }
}

int CGUIComboBox::WriteTypeKeyword(SaveStream* stream) {
    stream->SetKeywords(kComboTypeWords, kComboIds, nullptr, 1);
    stream->WriteKey(1);
    return 1;
}

int CGUIComboBox::SaveProperties(SaveStream* stream) {
    stream->SetKeywords(kComboPropertyWords, kComboIds, nullptr, 3);
    stream->WriteKeyIntLine(kListBoxHeight, gui_numbers::ToDescribedRange(m_listBoxHeight));
    stream->WriteKeyIntLine(kButtonWidth, gui_numbers::ToDescribedRange(m_buttonWidth));
    // Written even when nothing is chosen: -1 comes back as an index that Initialize drops.
    stream->WriteKeyIntLine(kSelectedItemIndex, gui_numbers::ToDescribedRange(m_selectedIndex));
    return CGUIControl::SaveProperties(stream);
}

int CGUIComboBox::SaveControls(SaveStream* stream) {
    for (CGUIHierarchyObject* child : controls) {
        if (child == m_selectedItem) continue;
        // Children are written in their order, extra buttons included; one that is not a CGUIWnd
        // is passed over.
        if (auto* wnd = dynamic_cast<CGUIWnd*>(child)) wnd->SaveComponent(stream);
    }
    return 1;
}

CMemUsageList& CGUIComboBox::GetMemUsage(CMemUsageList& list) {
    CGUIControl::GetMemUsage(list);
    list.AddEntry(40, "GUIComboBox", false);
    if (m_listBox != nullptr) m_listBox->GetMemUsage(list);
    if (m_selectedItem != nullptr) m_selectedItem->GetMemUsage(list);
    if (m_popUpButton != nullptr) m_popUpButton->GetMemUsage(list);
    return list;
}

// ---- The text combo box ----------------------------------------------------------------------

CGUITextComboBox::CGUITextComboBox(CGUIWnd* parent) : CGUIComboBox(parent) {}

// Clone is inherited, and it constructs a CGUIComboBox by name, so the copy does not keep this
// class.
GUI_CLASS_IDENTITY(CGUITextComboBox, CGUIComboBox)

int CGUITextComboBox::WriteTypeKeyword(SaveStream* stream) {
    stream->SetKeywords(kTextComboTypeWords, kComboIds, nullptr, 1);
    stream->WriteKey(1);
    return 1;
}
