/*
 * Shows log entries in one tree and the log types in another, and lets a popup menu change the
 * options of a type. Initialize finds the two trees and the menu by name and keeps them only if
 * all three are there. AddLogItem stores a record, hangs a node on it and marks the log tree as
 * due; OnFrameUpdate later applies the type options to the nodes. Notifications of the children
 * run through a table to the handlers: a right click opens the popup and sets m_currentType, which
 * the menu and dialog handlers then change.
 */
#include "libkestle/gui/controls/TreeLog.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "libkestle/core/app/BasicApp.h"
#include "libkestle/core/app/Console.h"
#include "libkestle/core/app/LogTypes.h"
#include "libkestle/core/streams/SaveStream.h"
#include "libkestle/gui/DialogWnd.h"
#include "libkestle/gui/GUICodes.h"
#include "libkestle/gui/controls/Menu.h"
#include "libkestle/gui/controls/MenuItem.h"
#include "libkestle/gui/controls/ScrollPanel.h"
#include "libkestle/gui/controls/TreeView.h"
#include "libkestle/gui/WndManager.h"

namespace {

const char* const kTypeWords[] = {"TREE_LOG"};
const int kTypeIds[] = {1};

// The dialog template that asks for a value, and its two buttons.
constexpr int kValueDialog = 1;
// The buttons are bits: AskValue joins them with | to offer both, and its callers test the result
// with &.
constexpr int kConfirm = CGUIWndManager::kDialogConfirm;
constexpr int kCancel = 2;

constexpr const char* kBadInteger = "Bad integer value! Priority was not set.";
constexpr const char* kBadFloat = "Bad float value! Option was not set.";

void ReportGuiError(const char* format, const char* a, const char* b) {
    CBasicApp* app = GetThisApp();
    if (app != nullptr) CConsole::Printf(app->GetConsole(), MT_GUI_ERROR, 0, format, a, b);
}

// "%d" as a dialog reads it, without its overflow: leading blanks, a sign and at least one
// digit; what follows the number is ignored.
bool ReadLeadingInt(const char* text, int& out) {
    // strtol sets errno on overflow but does not clear it on success, so an old ERANGE would
    // reject a good number. The INT_MIN and INT_MAX tests matter where long is wider than int.
    // "12abc" gives 12; "abc" and "3000000000" fail.
    errno = 0;
    char* end = nullptr;
    const long value = std::strtol(text, &end, 10);
    if (end == text || errno == ERANGE || value < INT_MIN || value > INT_MAX) return false;
    out = static_cast<int>(value);
    return true;
}

// Valid only for nodes of the log tree: nodes of the type tree carry a CLogType as their user
// data, and the cast cannot tell them apart.
SGUILogRecord* RecordOf(const CGUITreeNode* node) { return static_cast<SGUILogRecord*>(node->GetUserData()); }

}  // namespace

CGUITreeLog::CGUITreeLog(CGUIWnd* parent) : CGUIControl(parent) {
    CGUITreeLog::BindNotifyHandlers();
    SetWantsFrameUpdate(true);
}

// The handlers are bound to an object, so a copy needs its own table. The log records are not
// copied: the copy starts with none.
CGUITreeLog::CGUITreeLog(const CGUITreeLog& other) : CGUIControl(other) {
    CGUITreeLog::BindNotifyHandlers();
    SetWantsFrameUpdate(true);
}

CGUITreeLog::~CGUITreeLog() { CGUITreeLog::ClearNotifyHandlers(); }

GUI_CLASS_IDENTITY(CGUITreeLog, CGUIControl)

CGUIControl* CGUITreeLog::Clone() { return new CGUITreeLog(*this); }

int CGUITreeLog::WriteTypeKeyword(SaveStream* stream) {
    stream->SetKeywords(kTypeWords, kTypeIds, nullptr, 1);
    stream->WriteKey(1);
    return 1;
}

// ---- Notifications ---------------------------------------------------------------------------

void CGUITreeLog::ClearNotifyHandlers() { ClearNotifyTable(m_notifyTable); }

// Each row ties a child's name and a notification code to a handler. On a tree item the right
// button selects when it goes down and opens the popup when it comes up. The No, Yes and Parent
// items of a group share one handler, which tells them apart by name, so renaming a menu item
// means changing this table, TickOptionItems and OptionOfItemName together.
void CGUITreeLog::BindNotifyHandlers() {
    BindNotifyTable<CGUITreeLog>(m_notifyTable, this,
                                 {
                                     {kLogTreeName, gui::kNotifyChanged, &CGUITreeLog::HidePopup},
                                     {kLogItemTemplate, gui::kNotifyRUpClick, &CGUITreeLog::OpenLogItemPopup},
                                     {kTypeItemTemplate, gui::kNotifyRUpClick, &CGUITreeLog::OpenTypeItemPopup},
                                     {kLogItemTemplate, gui::kNotifyRDownClick, &CGUITreeLog::SelectLogItem},
                                     {kTypeItemTemplate, gui::kNotifyRDownClick, &CGUITreeLog::SelectTypeItem},
                                     {"ClearLog", gui::kNotifyClicked, &CGUITreeLog::ClearLogItems},
                                     {"TypeShowNo", gui::kNotifyClicked, &CGUITreeLog::SetShowOption},
                                     {"TypeShowYes", gui::kNotifyClicked, &CGUITreeLog::SetShowOption},
                                     {"TypeShowParent", gui::kNotifyClicked, &CGUITreeLog::SetShowOption},
                                     {"TypeShowForce", gui::kNotifyClicked, &CGUITreeLog::SetForceShowOption},
                                     {"TypeLogNo", gui::kNotifyClicked, &CGUITreeLog::SetLogOption},
                                     {"TypeLogYes", gui::kNotifyClicked, &CGUITreeLog::SetLogOption},
                                     {"TypeLogParent", gui::kNotifyClicked, &CGUITreeLog::SetLogOption},
                                     {"TypeExpandNo", gui::kNotifyClicked, &CGUITreeLog::SetExpandOption},
                                     {"TypeExpandYes", gui::kNotifyClicked, &CGUITreeLog::SetExpandOption},
                                     {"TypeExpandParent", gui::kNotifyClicked, &CGUITreeLog::SetExpandOption},
                                     {"TypePriority", gui::kNotifyClicked, &CGUITreeLog::AskPriority},
                                     {"TypeTextColor", gui::kNotifyClicked, &CGUITreeLog::AskTextColour},
                                     {"TypeBgColor", gui::kNotifyClicked, &CGUITreeLog::AskBackgroundColour},
                                 });
}

bool CGUITreeLog::OnChildNotify(const char* childName, int code, CGUICmdTarget* sender) {
    // Before initialisation a notification is dropped, not even passed to the parent.
    if (!IsInitialized()) return false;
    // An inactive tree log has none of the parts its handlers work on: it passes everything on.
    if (!IsActive()) {
        NotifyParent(childName, code, sender);
        return false;
    }
    return RouteChildNotify(*this, m_notifyTable, childName, code, sender);
}

// ---- Initialisation --------------------------------------------------------------------------

CGUIControl* CGUITreeLog::FindPart(const char* name, const char* className) {
    // A child of that name that is not a CGUIControl counts as missing and gets the first message.
    auto* part = dynamic_cast<CGUIControl*>(FindControl(name));
    if (part == nullptr) {
        ReportGuiError("Tree log \"%s\" has no child \"%s\": it stays inactive.\n", GetName().GetText(), name);
        return nullptr;
    }
    if (!part->IsKindOf(className)) {
        ReportGuiError("Tree log \"%s\": its child \"%s\" is of the wrong kind; it stays inactive.\n",
                       GetName().GetText(), name);
        return nullptr;
    }
    return part;
}

void CGUITreeLog::Initialize() {
    CGUIControl::Initialize();
    // Cleared before the search, so that a repeated initialisation that fails leaves no pointer to
    // an earlier part and no type chosen from an earlier popup.
    m_logTree = nullptr;
    m_typeTree = nullptr;
    m_popupMenu = nullptr;
    m_currentType = nullptr;
    // Every missing part is named, not only the first.
    CGUIControl* logTree = FindPart(kLogTreeName, "CGUITextTreeView");
    CGUIControl* typeTree = FindPart(kTypeTreeName, "CGUITextTreeView");
    CGUIControl* popup = FindPart(kPopupMenuName, "CGUIMenu");
    if (logTree == nullptr || typeTree == nullptr || popup == nullptr) return;
    m_logTree = dynamic_cast<CGUITextTreeView*>(logTree);
    m_typeTree = dynamic_cast<CGUITextTreeView*>(typeTree);
    m_popupMenu = dynamic_cast<CGUIMenu*>(popup);
    // A copy's trees were cloned with it but never initialised here: they have no roots.
    for (CGUITextTreeView* tree : {m_logTree, m_typeTree})
        if (tree->GetRoot() == nullptr) tree->Initialize();

    m_logTree->RemoveAllItems();
    m_typeTree->RemoveAllItems();
    m_popupMenu->Hide();
    m_popupMenu->ChangePopupCount(true);
    m_popupMenu->RecalcLayout();
    m_typeTree->Clear();
    // The root type gets no node of its own; its children become the top-level nodes of the type
    // tree.
    CLogType* root = CLogType::GetRoot();
    if (root != nullptr && m_typeTree->GetRoot() != nullptr) AddTypeNodes(root, m_typeTree->GetRoot());
}

// Walks the types depth first, a node before its children. The type itself goes along as the
// node's user data, where OpenTypeItemPopup finds it again.
void CGUITreeLog::AddTypeNodes(CLogType* type, CGUITreeNode* node) {
    for (unsigned i = 0; i < type->GetChildCount(); ++i) {
        CLogType* child = type->GetChild(i);
        const char* name = child->GetName();
        CGUITreeNode* childNode = m_typeTree->AddTextNode(kTypeItemTemplate, node, name != nullptr ? name : "", child,
                                                          false, true, nullptr, nullptr);
        AddTypeNodes(child, childNode);
    }
}

// The popup may be missing, since focus can also leave a tree log that stayed inactive.
int CGUITreeLog::KillFocus(bool notify) {
    const int result = CGUIControl::KillFocus(notify);
    if (m_popupMenu != nullptr) m_popupMenu->Hide();
    return result;
}

void CGUITreeLog::SetAutoResize(bool on, bool recursive) {
    CGUIControl::SetAutoResize(on, recursive);
    if (m_logTree != nullptr) m_logTree->SetAutoResize(on, recursive);
    if (m_typeTree != nullptr) m_typeTree->SetAutoResize(on, recursive);
}

// ---- Log items -------------------------------------------------------------------------------

CGUITextTreeNode* CGUITreeLog::AddLogItem(CLogType* type, const char* text, CGUITreeNode* parent) {
    // Callers must expect null from an inactive tree log; nothing is recorded then.
    if (!IsActive()) return nullptr;
    // The node made next keeps the address of this record, so m_records must be a container whose
    // push_back leaves earlier elements where they are.
    m_records.push_back({type, nuk::CStr(text != nullptr ? text : "")});
    CGUITextTreeNode* node = m_logTree->AddTextNode(kLogItemTemplate, parent, m_records.back().text.GetText(),
                                                    &m_records.back(), false, true, nullptr, nullptr);
    // Colours and visibility wait for the next frame update, so a hundred entries added within one
    // frame cost one walk over the tree.
    m_logItemsNeedUpdate = true;
    return node;
}

void CGUITreeLog::ClearLogItems(CGUICmdTarget* /*sender*/) {
    // Nodes go before records, because they point into them.
    if (m_logTree != nullptr) m_logTree->Clear();
    m_records.clear();
}

void CGUITreeLog::OnFrameUpdate() {
    if (!m_logItemsNeedUpdate || m_logTree == nullptr) return;
    // Reached only with a log tree: without one the mark stays set and the update waits.
    m_logItemsNeedUpdate = false;
    if (m_logTree->GetRoot() != nullptr) UpdateLogNode(m_logTree->GetRoot(), true);
    m_logTree->Refresh(false, false);
}

// The nearest type that says yes (1) or no (0) decides; any other value, or missing options, asks
// the parent. A type set to 2 under a parent set to 0 is hidden, whatever the grandparent says. A
// null type counts as shown.
bool CGUITreeLog::IsTypeShown(const CLogType* type) {
    for (; type != nullptr; type = type->GetParent()) {
        const CLogTypeOptions* options = type->GetOptions();
        const int show = options != nullptr ? options->show : 2;
        if (show == 1) return true;
        if (show == 0) return false;
    }
    // Only a root that is itself set to follow its parent gets here.
    return true;
}

void CGUITreeLog::UpdateLogNode(CGUITreeNode* node, bool recursive) {
    const SGUILogRecord* record = RecordOf(node);
    auto* textNode = dynamic_cast<CGUITextTreeNode*>(node);
    // A node without a record or a type keeps its look, but its children are still visited below.
    if (record != nullptr && textNode != nullptr && record->type != nullptr) {
        const CLogTypeOptions* options = record->type->GetOptions();
        // A negative first component means that the type sets no colour: the node keeps the one it
        // has. The background works the same way.
        if (options != nullptr && options->textColor[0] >= 0)
            textNode->SetTextColour(options->textColor[0], options->textColor[1], options->textColor[2]);
        if (options != nullptr && options->bgColor[0] >= 0)
            textNode->SetBackgroundColour(options->bgColor[0], options->bgColor[1], options->bgColor[2]);
        textNode->SetNodeText(record->text.GetText() != nullptr ? record->text.GetText() : "");
        textNode->SetVisible(IsTypeShown(record->type), options != nullptr && options->forceShow);
    }
    if (!recursive) return;
    for (int i = 0; i < node->GetChildCount(); ++i) UpdateLogNode(node->GetChild(i), true);
}

// ---- The popup -------------------------------------------------------------------------------

CGUIMenuItem* CGUITreeLog::FindMenuItem(const char* submenuName, const char* itemName) const {
    // Goes through the popup's item to its submenu and looks for the option there, as with
    // "TypeShow" and then "TypeShowYes". A missing step gives null, so a menu without some of the
    // items still works.
    auto* holder = dynamic_cast<CGUIMenuItem*>(m_popupMenu->FindControl(submenuName));
    CGUIMenu* submenu = holder != nullptr ? holder->GetSubmenu() : nullptr;
    return submenu != nullptr ? dynamic_cast<CGUIMenuItem*>(submenu->FindControl(itemName)) : nullptr;
}

// The place of a suffix is the option's value: group "TypeLog" with value 1 ticks TypeLogYes and
// unticks TypeLogNo and TypeLogParent. The Parent item is hidden for a type that has no parent to
// follow.
void CGUITreeLog::TickOptionItems(const char* group, int value, bool hasParent) {
    const char* const kSuffixes[] = {"No", "Yes", "Parent"};
    for (int option = 0; option < 3; ++option) {
        // Room enough for the groups in use: the longest name, "TypeExpandParent", has 16
        // characters.
        char name[64];
        std::snprintf(name, sizeof name, "%s%s", group, kSuffixes[option]);
        CGUIMenuItem* item = FindMenuItem(group, name);
        if (item == nullptr) continue;
        item->SetChecked(value == option, false);
        if (option != 2) continue;
        if (hasParent)
            item->Show();
        else
            item->Hide();
    }
}

void CGUITreeLog::OpenTypePopup(CLogType* type) {
    // The option handlers use the options of m_currentType without a null test and rely on this
    // one: a type without options never becomes the current type.
    if (type == nullptr || type->GetOptions() == nullptr || m_popupMenu == nullptr) return;
    // The type becomes the current one first: the force-show item's tick below notifies its
    // handler, which must change this type, not the one of the previous popup.
    m_currentType = type;
    const CLogTypeOptions& options = *type->GetOptions();
    const bool hasParent = type->GetParent() != nullptr;
    TickOptionItems("TypeShow", options.show, hasParent);
    if (CGUIMenuItem* force = FindMenuItem("TypeShow", "TypeShowForce")) force->SetChecked(options.forceShow, true);
    TickOptionItems("TypeLog", options.log, hasParent);
    TickOptionItems("TypeExpand", options.expand, hasParent);
    // The mouse position is made relative to this control: a mouse at x 300 over a tree log at 120
    // puts the menu at 180, before clamping.
    m_popupMenu->SetPosClamped(GetMouseX() - GetAbsPosX(), GetMouseY() - GetAbsPosY(), true);
    m_popupMenu->Show();
}

// Null for a sender that is not a text tree item, so the popup handlers ignore it.
CGUITreeNode* CGUITreeLog::NodeOfTreeItem(CGUICmdTarget* item) {
    auto* control = dynamic_cast<CGUIWnd*>(item);
    if (control == nullptr || !control->IsClass("CGUITextTreeControl")) return nullptr;
    return CGUITreeView::NodeOfItem(control);
}

void CGUITreeLog::HidePopup(CGUICmdTarget* /*sender*/) { m_popupMenu->Hide(); }

// From item to node, from node to record, from record to type; OpenTypePopup ignores a null type.
void CGUITreeLog::OpenLogItemPopup(CGUICmdTarget* item) {
    const CGUITreeNode* node = NodeOfTreeItem(item);
    const SGUILogRecord* record = node != nullptr ? RecordOf(node) : nullptr;
    if (record != nullptr) OpenTypePopup(record->type);
}

void CGUITreeLog::OpenTypeItemPopup(CGUICmdTarget* item) {
    const CGUITreeNode* node = NodeOfTreeItem(item);
    if (node != nullptr && node->GetUserData() != nullptr) OpenTypePopup(static_cast<CLogType*>(node->GetUserData()));
}

void CGUITreeLog::SelectLogItem(CGUICmdTarget* item) {
    auto* control = dynamic_cast<CGUIHierarchyObject*>(item);
    // Only an item lying directly in the log tree's own scroll panel can be selected in it.
    if (control != nullptr && control->GetParent() == m_logTree->GetScrollPanel())
        m_logTree->SetSelectedControl(control, true);
}

void CGUITreeLog::SelectTypeItem(CGUICmdTarget* item) {
    auto* control = dynamic_cast<CGUIHierarchyObject*>(item);
    if (control != nullptr && control->GetParent() == m_typeTree->GetScrollPanel())
        m_typeTree->SetSelectedControl(control, true);
}

int CGUITreeLog::OptionOfItemName(const CGUICmdTarget* menuItem) {
    const auto* item = dynamic_cast<const CGUIHierarchyObject*>(menuItem);
    const char* name = item != nullptr ? item->GetName().GetText() : nullptr;
    if (name == nullptr) return -1;
    // The search is case-sensitive and takes the first match, so an item name with "No" anywhere
    // in it reads as 0. "TypeExpandParent" holds neither "No" nor "Yes" and gives 2. The numbers
    // must match the order of kSuffixes.
    if (std::strstr(name, "No") != nullptr) return 0;
    if (std::strstr(name, "Yes") != nullptr) return 1;
    if (std::strstr(name, "Parent") != nullptr) return 2;
    return -1;
}

void CGUITreeLog::SetShowOption(CGUICmdTarget* menuItem) {
    const int option = OptionOfItemName(menuItem);
    if (m_currentType == nullptr || option < 0) return;
    m_currentType->GetOptions()->show = option;
    // The visibility of existing entries depends on this option, also for types below that follow
    // this one, so the whole log tree is due.
    m_logItemsNeedUpdate = true;
}

void CGUITreeLog::SetLogOption(CGUICmdTarget* menuItem) {
    const int option = OptionOfItemName(menuItem);
    // No update is marked here, nor for the expand option: UpdateLogNode reads neither of them.
    if (m_currentType != nullptr && option >= 0) m_currentType->GetOptions()->log = option;
}

void CGUITreeLog::SetExpandOption(CGUICmdTarget* menuItem) {
    const int option = OptionOfItemName(menuItem);
    if (m_currentType != nullptr && option >= 0) m_currentType->GetOptions()->expand = option;
}

void CGUITreeLog::SetForceShowOption(CGUICmdTarget* menuItem) {
    const auto* item = dynamic_cast<const CGUIMenuItem*>(menuItem);
    if (m_currentType == nullptr || item == nullptr) return;
    // Takes the item's state instead of flipping the option, so the tick set by OpenTypePopup
    // writes back the value the type already had.
    m_currentType->GetOptions()->forceShow = item->IsChecked();
    m_logItemsNeedUpdate = true;
}

// ---- Dialogs ---------------------------------------------------------------------------------

int CGUITreeLog::AskValue(const char* message, nuk::CStr& value) {
    // Confirm and Cancel: a value dialog without buttons could not be answered at all.
    const int result = ShowTextDialog(kConfirm | kCancel, kValueDialog, "Input", message, value.GetText(), true);
    CGUIWndManager* manager = GetWndManager();
    auto* dialog = manager != nullptr ? dynamic_cast<CGUIDialogWnd*>(manager->GetDialogWnd(kValueDialog)) : nullptr;
    // The text is fetched whichever button closed the dialog, so callers must test for kConfirm
    // before using it. If the dialog is not found, value still holds the start text.
    if (dialog != nullptr) dialog->GetValueString(value);
    return result;
}

void CGUITreeLog::AskPriority(CGUICmdTarget* /*sender*/) {
    if (m_currentType == nullptr) return;
    // The longest int, -2147483648, takes 11 characters and the closing zero.
    char start[16];
    std::snprintf(start, sizeof start, "%d", m_currentType->GetOptions()->priority);
    nuk::CStr value(start);
    // Cancelling or leaving the field empty keeps the priority without a message; only text that
    // is no number is reported.
    if ((AskValue("Type the priority of log type", value) & kConfirm) == 0 || value.IsEmpty()) return;
    int priority = 0;
    if (!ReadLeadingInt(value.GetText(), priority)) {
        ShowMessageBox(CMLString("Error"), CMLString(kBadInteger), false);
        return;
    }
    m_currentType->GetOptions()->priority = priority;
}

bool CGUITreeLog::AskColour(float colour[3]) {
    char start[64];
    std::snprintf(start, sizeof start, "%f %f %f", colour[0], colour[1], colour[2]);
    nuk::CStr value(start);
    if ((AskValue("Type the new color", value) & kConfirm) == 0 || value.IsEmpty()) return false;
    // Read into a separate array first: "0.5 0.2" fills two components and fails, and the type's
    // colour must not be left half changed.
    float read[3];
    if (std::sscanf(value.GetText(), "%f %f %f", &read[0], &read[1], &read[2]) != 3) {
        ShowMessageBox(CMLString("Error"), CMLString(kBadFloat), false);
        return false;
    }
    for (int i = 0; i < 3; ++i) colour[i] = read[i];
    return true;
}

void CGUITreeLog::AskTextColour(CGUICmdTarget* /*sender*/) {
    // AskColour gets the option's own array and writes the new colour straight into it; on cancel
    // or bad input the array stays as it was.
    if (m_currentType != nullptr) AskColour(m_currentType->GetOptions()->textColor);
}

void CGUITreeLog::AskBackgroundColour(CGUICmdTarget* /*sender*/) {
    if (m_currentType != nullptr) AskColour(m_currentType->GetOptions()->bgColor);
}
