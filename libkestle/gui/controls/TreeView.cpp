/*
 * Presents a tree of nodes as a flat list box: a node gets a list item the first time it is shown,
 * placed by the tree's display order, and the item is hidden while the node is not shown. Adding
 * or expanding nodes raises m_updatePending; the next frame update, or a direct UpdateTree, walks
 * the nodes, which call back CreateItemForNode for missing items, and the list is refreshed if
 * anything changed. Node and item point at each other, so nodes must forget items the list has
 * deleted. The text view overrides the creation steps to use text nodes and to dress each new
 * item.
 */
#include "libkestle/gui/controls/TreeView.h"

#include "NUK/Assert.h"
#include "libkestle/core/app/BasicApp.h"
#include "libkestle/core/app/Console.h"
#include "libkestle/core/streams/Loader.h"
#include "libkestle/core/streams/SaveStream.h"
#include "libkestle/gui/GUICodes.h"
#include "libkestle/gui/controls/ScrollPanel.h"
#include "libkestle/gui/controls/TreeControl.h"
#include "platform/GuiSystem.h"

namespace {

const char* const kTreeViewWords[] = {"TREE_VIEW"};
const char* const kTextTreeViewWords[] = {"TEXT_TREE_VIEW"};
const char* const kTreeControlWords[] = {"TREE_CONTROL"};
// Shared by the three one-word tables above, so key 1 means whichever word was set last with
// SetKeywords.
const int kIds[] = {1};

// The message goes through "%s", so a percent sign in it is not read as a format. Without an
// application object nothing is reported.
void GuiError(const char* message) {
    CBasicApp* app = GetThisApp();
    if (app != nullptr) CConsole::Printf(app->GetConsole(), MT_GUI_ERROR, 0, "%s", message);
}

}  // namespace

// ---- Construction --------------------------------------------------------------------------------

CGUITreeView::CGUITreeView(CGUIWnd* parent) : CGUIListBox(parent) { SetTreeFlags(); }

CGUITreeView::CGUITreeView(const CGUITreeView& other) : CGUIListBox(other) {
    // The copied items show nodes of the other view; copies carry no user data, so they show
    // none here.
    SetTreeFlags();
}

void CGUITreeView::SetTreeFlags() {
    SetWantsFrameUpdate(true);
    // Every control made below the view hands its CONTROLS entries up, so that TREE_CONTROL
    // entries under the scroll panel reach LoadCustomControl.
    m_handUp = true;
}

CGUITreeView::~CGUITreeView() {
    // Must come before the root is deleted: a node's destructor calls SetUserData and Hide on the
    // item it still holds.
    ForgetItems();
    delete m_root;
}

GUI_CLASS_IDENTITY(CGUITreeView, CGUIListBox)

CGUIControl* CGUITreeView::Clone() { return new CGUITreeView(*this); }

int CGUITreeView::WriteTypeKeyword(SaveStream* stream) {
    stream->SetKeywords(kTreeViewWords, kIds, nullptr, 1);
    stream->WriteKey(1);
    return 1;
}

// ---- Loading ---------------------------------------------------------------------------------------

int CGUITreeView::LoadCustomControl(LoadStream* stream) {
    // Answers 0 for an entry that is not a tree control, -1 after a reported failure and 1 once
    // the control has been added.
    stream->SetKeywords(kTreeControlWords, kIds, nullptr, 1);
    if (stream->GetKey() != 1) return 0;
    // The entry stands in the CONTROLS block of the component that handed it up; in this
    // view's own block there is none to hold it.
    CGUIWnd* receiver = m_receivingComponent;
    if (receiver == nullptr) {
        GuiError("Failed to load tree control.\n");
        return -1;
    }
    CGUITreeControl* control = CreateTreeControl();
    // Until AddControl hands it to the receiver the control belongs to this function, so a failed
    // load deletes it here.
    if (control->LoadFromStream(stream) == -1) {
        GuiError("Failed to load tree control.\n");
        delete control;
        return -1;
    }
    receiver->AddControl(control, true);
    return 1;
}

// ---- Life ------------------------------------------------------------------------------------------

CGUITreeNode* CGUITreeView::CreateRootNode() { return new CGUITreeNode(this); }

// The root is made on first use and not in the constructor, where a virtual call would still reach
// this class's CreateRootNode and give a text view a plain root.
CGUITreeNode* CGUITreeView::EnsureRoot() {
    if (m_root == nullptr) m_root = CreateRootNode();
    return m_root;
}

void CGUITreeView::Initialize() {
    EnsureRoot();
    CGUIListBox::Initialize();
}

// The flag drops before the walk, so a request raised during the update survives to the next
// frame. Refresh runs only when an item was made, shown or hidden.
void CGUITreeView::RunPendingUpdate() {
    m_updatePending = false;
    if (m_root != nullptr && m_root->Update(true)) Refresh(false, false);
}

void CGUITreeView::OnFrameUpdate() {
    CGUIListBox::OnFrameUpdate();
    if (m_updatePending) RunPendingUpdate();
}

void CGUITreeView::Show() {
    CGUIListBox::Show();
    RunPendingUpdate();
}

// ---- The tree --------------------------------------------------------------------------------------

CGUITreeNode* CGUITreeView::CreateNode(CGUITreeNode* parent) {
    return new CGUITreeNode(parent != nullptr ? parent : EnsureRoot());
}

// Expanded and visible are stored as bare flags because SetExpanded ignores a node without
// children, which a new node always is.
CGUITreeNode* CGUITreeView::AddNode(const char* templateName, CGUITreeNode* parent, void* userData, bool expanded,
                                    bool visible) {
    CGUITreeNode* node = CreateNode(parent);
    node->SetTemplateName(templateName);
    node->SetExpandedFlag(expanded);
    node->SetUserData(userData);
    node->SetVisibleFlag(visible);
    // Under a collapsed or hidden parent the new node is not displayable, so no update is needed
    // yet; expanding the parent later requests one.
    if (node->GetParent()->IsDisplayable()) m_updatePending = true;
    return node;
}

// Following GetNext from the root reaches collapsed branches too, since the display order runs as
// if everything were expanded.
void CGUITreeView::ForgetItems() {
    if (m_root == nullptr) return;
    for (CGUITreeNode* n = m_root; n != nullptr; n = n->GetNext()) n->ForgetItem();
}

// The order matters: the nodes forget the removed items before DeleteChildren, whose node
// destructors would otherwise touch them. The root itself stays for new nodes.
void CGUITreeView::Clear() {
    RemoveAllItems();
    ForgetItems();
    if (m_root != nullptr) m_root->DeleteChildren();
}

void CGUITreeView::UpdateTree(CGUITreeNode* node) {
    m_updatePending = false;
    CGUITreeNode* from = node != nullptr ? node : m_root;
    if (from != nullptr && from->Update(true)) Refresh(false, false);
}

// The kind check comes before the cast because only a tree control's user data is taken to be a
// node. Null also comes back for a tree control that has no node.
CGUITreeNode* CGUITreeView::NodeOfItem(CGUIWnd* item) {
    if (item == nullptr || !item->IsKindOf("CGUITreeControl")) return nullptr;
    return static_cast<CGUITreeNode*>(item->GetUserData());
}

CGUIControl* CGUITreeView::CreateItemForNode(CGUITreeNode* node) {
    // -1 appends, which serves an empty list and a predecessor whose item is already last.
    int position = -1;
    const int count = GetItemCount();
    if (count > 0) {
        // Right after the item of the nearest node before this one that has an item.
        const CGUITreeNode* before = node->GetPrevious();
        while (before != nullptr && before->GetItem() == nullptr) before = before->GetPrevious();
        // The walk passed the root, which never gets an item, so no earlier node has one and this
        // item goes first.
        if (before == nullptr) {
            position = 0;
        } else if (before->GetItem() != GetItem(count - 1)) {
            // The last item was ruled out above, so the search starts one before it. With items A,
            // B, C and a new node following B, count is 3, i starts at 1, matches B and gives
            // position 2.
            for (int i = count - 2; i >= 0; --i) {
                if (GetItem(i) == before->GetItem()) {
                    position = i + 1;
                    break;
                }
            }
        }
    }
    CGUIControl* item =
        AddItem(node->GetTemplateName(), node->GetTemplateName(), CMLString(), false, false, position);
    // The node stays without an item, so a later update that finds it shown tries again.
    if (item == nullptr) {
        NUK_ASSERT_RLS("Tree teplate not found");
        return nullptr;
    }
    item->SetUserData(node);
    return item;
}

CGUITreeControl* CGUITreeView::CreateTreeControl() { return new CGUITreeControl(this); }

// Nodes that have no item yet, such as deep ones in a recursive expansion, change without a
// notification.
void CGUITreeView::OnNodeExpanded(CGUITreeNode* node) {
    if (node->GetItem() != nullptr && GetParent() != nullptr)
        NotifyParent(GetName().GetText(), gui::kNotifyNodeExpanded, node->GetItem());
}

void CGUITreeView::OnNodeCollapsed(CGUITreeNode* node) {
    if (node->GetItem() != nullptr && GetParent() != nullptr)
        NotifyParent(GetName().GetText(), gui::kNotifyNodeCollapsed, node->GetItem());
}

// ---- Keys ------------------------------------------------------------------------------------------

int CGUITreeView::OnKeyDown(int key, int /*b*/, int /*c*/) {
    CGUITreeNode* node = NodeOfItem(GetSelectedItem());
    switch (key) {
        case platform::kVkReturn:
        case platform::kVkSpace:
            if (node != nullptr && node->SetExpanded(!node->IsExpanded(), false)) UpdateTree(node);
            return 0;
        case platform::kVkMultiply:
            // The whole subtree takes the opposite of the selected node's state, so mixed branches
            // end up alike.
            if (node != nullptr && node->SetExpanded(!node->IsExpanded(), true)) UpdateTree(node);
            return 0;
        case platform::kVkRight:
        case platform::kVkAdd:
            // SetExpanded answers false for a leaf or an already expanded node, and the key then
            // moves the selection down instead. Left mirrors this upwards.
            if (node != nullptr && node->SetExpanded(true, false))
                UpdateTree(node);
            else
                SelectNext(0, true);
            return 0;
        case platform::kVkLeft:
        case platform::kVkSubtract:
            if (node != nullptr && node->SetExpanded(false, false))
                UpdateTree(node);
            else
                SelectPrevious(0, true);
            return 0;
        case platform::kVkDown: SelectNext(0, true); return 0;
        case platform::kVkUp: SelectPrevious(0, true); return 0;
        case platform::kVkNext: SelectPageDown(0, true); return 0;
        case platform::kVkPrior: SelectPageUp(0, true); return 0;
        default: return 1;
    }
}

// ---- Text tree view --------------------------------------------------------------------------------

GUI_CLASS_IDENTITY(CGUITextTreeView, CGUITreeView)

CGUIControl* CGUITextTreeView::Clone() { return new CGUITextTreeView(*this); }

int CGUITextTreeView::WriteTypeKeyword(SaveStream* stream) {
    stream->SetKeywords(kTextTreeViewWords, kIds, nullptr, 1);
    stream->WriteKey(1);
    return 1;
}

CGUITreeNode* CGUITextTreeView::CreateRootNode() { return new CGUITextTreeNode(this); }

CGUITreeNode* CGUITextTreeView::CreateNode(CGUITreeNode* parent) {
    return new CGUITextTreeNode(parent != nullptr ? parent : EnsureRoot());
}

CGUITreeControl* CGUITextTreeView::CreateTreeControl() { return new CGUITextTreeControl(this); }

CGUIControl* CGUITextTreeView::CreateItemForNode(CGUITreeNode* node) {
    CGUIControl* item = CGUITreeView::CreateItemForNode(node);
    // The cast holds because this view's CreateRootNode and CreateNode make text nodes only.
    if (item != nullptr) static_cast<CGUITextTreeNode*>(node)->DressItem(item);
    return item;
}

CGUITextTreeNode* CGUITextTreeView::AddTextNode(const char* templateName, CGUITreeNode* parent, const char* text,
                                                void* userData, bool expanded, bool visible,
                                                const float* textColour, const float* backgroundColour) {
    auto* node = static_cast<CGUITextTreeNode*>(AddNode(templateName, parent, userData, expanded, visible));
    // The node has no item yet, so these setters only store their values; DressItem applies them
    // when the item is made. A null colour leaves the template's.
    if (text != nullptr) node->SetNodeText(text);
    if (textColour != nullptr) node->SetTextColour(textColour[0], textColour[1], textColour[2]);
    if (backgroundColour != nullptr)
        node->SetBackgroundColour(backgroundColour[0], backgroundColour[1], backgroundColour[2]);
    m_updatePending = true;
    return node;
}
