// The list box: construction, parts, notifications, items and selection, look and reports.
// Measuring, scrolling, layout and navigation are in ListBoxLayout.cpp; the description
// keywords in ListBoxDescription.cpp.

#include "libkestle/gui/controls/ListBox.h"

#include "NUK/Assert.h"
#include "libkestle/core/app/BasicApp.h"
#include "libkestle/core/app/Console.h"
#include "libkestle/core/render/Canvas.h"
#include "libkestle/core/stats/MemUsage.h"
#include "libkestle/gui/GUICodes.h"
#include "libkestle/gui/controls/ScrollBar.h"
#include "libkestle/gui/controls/ScrollPanel.h"

namespace {

// Prints a GUI error on the application's console; without an application object the message is
// dropped.
void ListGuiError(const char* format, const char* first, const char* second = "") {
    CBasicApp* app = GetThisApp();
    if (app != nullptr) CConsole::Printf(app->GetConsole(), MT_GUI_ERROR, 0, format, first, second);
}

}  // namespace

// Makes neither part yet: a description may still supply them, and OnPreInitialize fills in what
// is missing.
CGUIListBox::CGUIListBox(CGUIWnd* parent) : CGUIControl(parent) {
    SetMinimalSize(kMinSize, kMinSize);
    // The parts a description did not give are made at initialisation.
    SetPreInitialize(true);
    // Named with the class because a derived list's part does not exist yet while this constructor
    // runs.
    CGUIListBox::BindNotifyHandlers();
    if (InEditorMode()) CGUIListBox::BuildEditorPropertyList();
}

CGUIListBox::CGUIListBox(const CGUIListBox& other)
    : CGUIControl(other), m_orientation(other.m_orientation), m_scrollbarAutoHides(other.m_scrollbarAutoHides) {
    SetMinimalSize(kMinSize, kMinSize);
    SetPreInitialize(true);
    // The pointers must lead to this list's own copied children, not to those of other, so they
    // are looked up by name. A child of that name but of another type gives null, and
    // OnPreInitialize then makes the part. The selected index is not taken over from other.
    m_scrollBar = dynamic_cast<CGUIScrollBar*>(FindControl("_ScrollBar"));
    m_scrollPanel = dynamic_cast<CGUIScrollPanel*>(FindControl("_ScrollPanel"));
    // Handlers are bound to one object, so the copy needs a table of its own instead of other's.
    CGUIListBox::BindNotifyHandlers();
    if (InEditorMode()) CGUIListBox::BuildEditorPropertyList();
}

CGUIListBox::~CGUIListBox() {
    CGUIListBox::ClearNotifyHandlers();
    CGUIListBox::ClearPropertyList();
}

GUI_CLASS_IDENTITY(CGUIListBox, CGUIControl)

CGUIControl* CGUIListBox::Clone() { return new CGUIListBox(*this); }

// ---- Parts and initialisation ----------------------------------------------------------------

void CGUIListBox::OnPreInitialize() {
    // Makes only the parts that are still null. The names matter: the notification table and the
    // copy constructor find the parts by "_ScrollPanel" and "_ScrollBar". Each part is named and
    // initialised before it joins the children.
    if (m_scrollPanel == nullptr) {
        auto* panel = new CGUIScrollPanel(this);
        panel->SetName("_ScrollPanel");
        panel->Initialize();
        m_scrollPanel = panel;
        AddControl(panel, true);
    }
    if (m_scrollBar == nullptr) {
        auto* bar = new CGUIScrollBar(this);
        bar->SetName("_ScrollBar");
        bar->Initialize();
        m_scrollBar = bar;
        AddControl(bar, true);
    }
}

void CGUIListBox::Initialize() {
    CGUIControl::Initialize();
    // Without both parts there is nothing to lay out, so the rest is skipped after an error on the
    // console.
    if (m_scrollBar == nullptr) {
        ListGuiError("ListBox %s has no scrollbar\n", GetName().GetText());
        return;
    }
    if (m_scrollPanel == nullptr) {
        ListGuiError("ListBox %s has no scroll panel\n", GetName().GetText());
        return;
    }
    // Replays a request that SetAutoResize could only note during loading, now that both parts
    // exist to receive it.
    if (m_deferredAutoResize) SetAutoResize(true, true);
    // Each item draws from meshes of its own, so adding, moving or hiding one never rebuilds
    // the whole window's.
    for (int i = 0; i < m_scrollPanel->GetControlCount(); ++i)
        if (auto* item = dynamic_cast<CGUIDrawable*>(m_scrollPanel->GetControl(i))) item->SetRootForGraphics(true);
    // The templates get the same mark as the present items, because later items are made by
    // cloning them.
    for (int i = 0; i < m_scrollPanel->GetTemplateCount(); ++i)
        if (CGUIControl* pattern = m_scrollPanel->GetTemplate(i)) pattern->SetRootForGraphics(true);
    UpdateScrollBar();
    LayoutItems();
}

// During loading only the last requested state is remembered and the recursive flag is dropped;
// Initialize applies the state recursively. Afterwards a recursive call is also handed to the
// panel and the bar, each of which may still be null.
void CGUIListBox::SetAutoResize(bool on, bool recursive) {
    if (m_loading) {
        m_deferredAutoResize = on;
        return;
    }
    CGUIControl::SetAutoResize(on, recursive);
    if (!recursive) return;
    if (m_scrollPanel != nullptr) m_scrollPanel->SetAutoResize(on, recursive);
    if (m_scrollBar != nullptr) m_scrollBar->SetAutoResize(on, recursive);
}

// ---- Notifications and input -----------------------------------------------------------------

void CGUIListBox::ClearNotifyHandlers() { ClearNotifyTable(m_notifyTable); }

// Fills the table that OnChildNotify searches by child name and code: a change of the scroll bar
// leads to OnScrollBarChanged, a change in the panel to OnItemSelected.
void CGUIListBox::BindNotifyHandlers() {
    // The virtual operations are called through the pointers, so derived lists get theirs.
    m_notifyTable.Insert(m_notifyTable.end(), 1,
                         CGUINotifyHandler::Bind(this, &CGUIListBox::OnScrollBarChanged, gui::kNotifyChanged,
                                                 "_ScrollBar"));
    m_notifyTable.Insert(m_notifyTable.end(), 1,
                         CGUINotifyHandler::Bind(this, &CGUIListBox::OnItemSelected, gui::kNotifyChanged,
                                                 "_ScrollPanel"));
}

bool CGUIListBox::OnChildNotify(const char* childName, int code, CGUICmdTarget* sender) {
    // Notifications that arrive while the parts are still being set up are dropped, not passed on.
    if (!IsInitialized()) return false;
    const CGUINotifyHandler* handler = FindNotifyHandler(m_notifyTable, childName, code);
    // A handled notification ends here with true, so the parent does not hear that the scroll bar
    // moved. Others go up under the child's own name and give false.
    if (handler != nullptr) {
        handler->Invoke(childName, sender);
        return true;
    }
    NotifyParent(childName, code, sender);
    return false;
}

// The bar has already moved, so only the items need placing again; the bar itself is not measured
// anew.
void CGUIListBox::OnScrollBarChanged(CGUICmdTarget* /*sender*/) { LayoutScrolledItems(); }

// The panel's focused control is what counts as selected. SyncSelection moves the mark there from
// the item at the old index, and its result becomes the new index.
void CGUIListBox::OnItemSelected(CGUICmdTarget* sender) {
    m_selectedIndex = SyncSelection(m_selectedIndex);
    if (IsMainWnd()) return;
    // The parent hears the change under the list's name, not the panel's, but with the original
    // sender.
    if (auto* parent = dynamic_cast<CGUICmdTarget*>(GetParent()))
        parent->OnChildNotify(GetName().GetText(), gui::kNotifyChanged, sender);
}

// Only the sign of the low 16 bits counts: 65416 becomes -120 and scrolls one line forward, and
// 240 scrolls one line back just as 120 does.
int CGUIListBox::OnMouseWheel(int delta) {
    // The delta arrives as a signed 16-bit value.
    const auto turn = static_cast<short>(delta);
    if (m_scrollBar == nullptr || turn == 0) return 0;
    if (turn > 0)
        m_scrollBar->LineBack(this);
    else
        m_scrollBar->LineForward(this);
    return 0;
}

// ---- Items and selection ---------------------------------------------------------------------

int CGUIListBox::GetItemCount() const { return m_scrollPanel != nullptr ? m_scrollPanel->GetControlCount() : 0; }

CGUIControl* CGUIListBox::GetItem(int index) const {
    if (m_scrollPanel == nullptr) return nullptr;
    // Null as well for a child of the panel that is not a CGUIControl.
    return dynamic_cast<CGUIControl*>(m_scrollPanel->GetControl(index));
}

int CGUIListBox::GetItemIndex(const CGUIHierarchyObject* item) const {
    if (m_scrollPanel == nullptr || item == nullptr) return -1;
    // Children know their place; the check makes a stale or foreign id harmless.
    const int id = const_cast<CGUIHierarchyObject*>(item)->GetMyControlId();
    if (id >= 0 && id < m_scrollPanel->GetControlCount() && m_scrollPanel->GetControl(id) == item) return id;
    return -1;
}

// Not const, because an index left over from a longer list is reset on reading: with 4 selected
// and 3 items remaining it becomes -1 for good.
int CGUIListBox::GetSelectedIndex() {
    if (m_selectedIndex >= GetItemCount()) m_selectedIndex = -1;
    return m_selectedIndex;
}

CGUIControl* CGUIListBox::GetSelectedItem() {
    const int index = GetSelectedIndex();
    return index == -1 ? nullptr : GetItem(index);
}

// Selects by moving the panel's focus and then letting SyncSelection move the marks. An index of
// -1 is valid and clears the selection; anything else outside the items changes nothing.
void CGUIListBox::SetSelectedItem(int index, bool notify) {
    if (!(index >= -1 && index < GetItemCount())) {
        // Nothing to select there: the selection stays as it is.
        NUK_ASSERT_RLS("Unalowed controlId in CGUIListBox::SetSelectedItem()\n");
        return;
    }
    if (m_scrollPanel == nullptr) return;
    // Kept before the focus moves: if the panel reports the change, OnItemSelected overwrites
    // m_selectedIndex during the call, and the previously selected item could no longer be found.
    const int old = m_selectedIndex;
    if (index != -1) {
        if (auto* item = dynamic_cast<CGUICmdTarget*>(m_scrollPanel->GetControl(index)))
            m_scrollPanel->SetFocusedControl(item, notify);
    } else {
        m_scrollPanel->KillFocus(notify);
    }
    SyncSelection(old);
    m_selectedIndex = index;
}

void CGUIListBox::SetSelectedControl(CGUIHierarchyObject* item, bool notify) {
    const int index = GetItemIndex(item);
    if (index == -1) {
        NUK_ASSERT_RLS("Unalowed control in CGUIListBox::SetSelectedControl()\n");
        return;
    }
    SetSelectedItem(index, notify);
}

// Brings the items' selected marks in line with the panel's focus and returns the focused index,
// or -1 for none. With oldIndex 1 and focus on 3, item 1 loses its mark, item 3 gets one and 3 is
// returned. It does not store the result; that is left to the caller.
int CGUIListBox::SyncSelection(int oldIndex) {
    if (m_scrollPanel == nullptr) return -1;
    const int count = m_scrollPanel->GetControlCount();
    // Unmarking comes before marking, so an item that is both old and focused ends up selected. An
    // old index beyond the present items is skipped.
    if (oldIndex >= 0 && oldIndex < count)
        if (auto* old = dynamic_cast<CGUICmdTarget*>(m_scrollPanel->GetControl(oldIndex))) old->SetSelected(false);
    const int focused = m_scrollPanel->GetFocusedControlIndex();
    if (focused == -1) return -1;
    if (!(focused >= 0 && focused < count)) {
        NUK_ASSERT_RLS("neplati iLastFocused >= 0 && iLastFocused < (int)controls.Size()\n");
        return -1;
    }
    if (auto* item = dynamic_cast<CGUICmdTarget*>(m_scrollPanel->GetControl(focused))) item->SetSelected(true);
    return focused;
}

// Returns a new named clone that is not in the panel yet; the caller has to add it. An unknown
// template name or a missing panel gives null and an error on the console.
CGUIControl* CGUIListBox::CopyItemFromTemplate(const nuk::CStr& templateName, const nuk::CStr& itemName) {
    CGUIControl* pattern = m_scrollPanel != nullptr ? m_scrollPanel->FindTemplate(templateName) : nullptr;
    if (pattern == nullptr) {
        ListGuiError("Failed to find control %s in controlsMirror of %s\n", templateName.GetText(),
                     GetName().GetText());
        NUK_ASSERT_RLS("CopyItemFromTemplate failed\n");
        return nullptr;
    }
    CGUIControl* item = pattern->Clone();
    item->SetName(itemName);
    return item;
}

// The short form appends at the end, sets the text without localizing it and lays the list out at
// once.
CGUIControl* CGUIListBox::AddItem(const nuk::CStr& templateName, const nuk::CStr& itemName, const CMLString& text) {
    CGUIControl* item = CopyItemFromTemplate(templateName, itemName);
    if (item == nullptr) return nullptr;
    item->SetText(text, false);
    m_scrollPanel->AddControl(item, true);
    UpdateScrollBar();
    LayoutItems();
    return item;
}

// With relayout false the caller must run UpdateScrollBar and LayoutItems after the last item,
// which saves a layout for each one when many are added.
CGUIControl* CGUIListBox::AddItem(const nuk::CStr& templateName, const nuk::CStr& itemName, const CMLString& text,
                                  bool relayout, bool localize, int position) {
    CGUIControl* item = CopyItemFromTemplate(templateName, itemName);
    if (item == nullptr) return nullptr;
    item->SetText(text, localize);
    // Only a position of an existing item inserts; the rest append. With 3 items, 1 inserts and 3
    // appends, and -5 appends too, since as unsigned it is far above the count.
    if (position != -1 && static_cast<unsigned>(position) < static_cast<unsigned>(GetItemCount()))
        m_scrollPanel->InsertControl(position, item, true);
    else
        m_scrollPanel->AddControl(item, true);
    if (relayout) {
        UpdateScrollBar();
        LayoutItems();
    }
    return item;
}

// The index is reset directly, because no items are left for SyncSelection to unmark. The parent
// is not told from here, and scrolling returns to the start so that new items begin at the top.
void CGUIListBox::RemoveAllItems() {
    if (m_scrollPanel != nullptr) m_scrollPanel->RemoveAllControls();
    m_selectedIndex = -1;
    SetScrollPosition(0.0f);
}

// ---- Look and reports ------------------------------------------------------------------------

void CGUIListBox::Draw() {
    // Draws only the list's own background and frame; the items have meshes of their own.
    if (!BeginDummyDraw()) return;
    const float w = static_cast<float>(m_width);
    const float h = static_cast<float>(m_height);
    if ((m_dummyStyle & kStyleFull) != 0) {
        float inside[3];
        GetWinColor(0, inside);
        m_canvas->SetColor(inside[0], inside[1], inside[2]);
        const float a[3] = {0, h, 0}, b[3] = {w, h, 0}, c[3] = {w, 0, 0}, d[3] = {0, 0, 0};
        m_canvas->AddQuad(a, b, c, d);
    }
    // The frame needs both the border style and the focus, so it appears and goes with the focus.
    // The far edges are w - 1 and h - 1 to stay within the control.
    if ((m_dummyStyle & kStyleBorder) != 0 && HasFocus()) {
        const float black[3] = {0, 0, 0};
        m_canvas->AddFrame(0, w - 1, 0, h - 1, 0.5f, black, black);
    }
    // Runs even when neither style bit is set, so a background or frame drawn earlier does not
    // stay in the mesh.
    m_canvas->Upload();
}

CMemUsageList& CGUIListBox::GetMemUsage(CMemUsageList& list) {
    // The window level reports the children, the scroll bar and the panel among them: they
    // are not counted a second time.
    CGUIControl::GetMemUsage(list);
    list.AddEntry(72, "GUIListBox", false);
    return list;
}

// The list's own properties are searched first, so one of them would hide a property of the same
// name in CGUIControl.
CGUIProperty* CGUIListBox::FindProperty(const char* name) {
    CGUIProperty* property = FindGUIProperty(m_listProperties, name);
    return property != nullptr ? property : CGUIControl::FindProperty(name);
}

nuk::CVector<CGUIPropertyDesc*>& CGUIListBox::AppendPropertyDescs(nuk::CVector<CGUIPropertyDesc*>& list) {
    // Own descriptions go in before those of CGUIControl, which adds to the same list.
    AppendGUIPropertyDescs(m_listProperties, list);
    return CGUIControl::AppendPropertyDescs(list);
}

// The accessors capture this, so the entries belong to one list: the copy constructor builds new
// ones and the destructor clears them.
void CGUIListBox::BuildEditorPropertyList() {
    m_listProperties.Insert(m_listProperties.end(), 1,
                            CGUIProperty::Bool(
                                "ScrollbarAutoHides", [this](bool flag) { SetScrollbarAutoHides(flag); },
                                [this] { return GetScrollbarAutoHides(); }));
}

void CGUIListBox::ClearPropertyList() { ClearGUIPropertyList(m_listProperties); }
