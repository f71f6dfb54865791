#pragma once
// CGUITreeView (type keyword TREE_VIEW): a list box that shows a tree of nodes. Every node
// that is shown gets an item, a copy of a tree-control template of the scroll panel named
// by the node, kept in the list in the tree's display order; collapsed subtrees and
// invisible nodes keep their items but hide them, so the list closes up around them.
// CGUITextTreeView (TEXT_TREE_VIEW) is the variant whose nodes carry a text and colours and
// whose items are indented by depth.
//
// Changes to the tree only flag an update; the update (which makes, shows and hides items,
// then re-measures the list and lays it out from the top) runs at the next frame, when the
// view is shown, or when the owner calls UpdateTree. Many changes in a frame therefore cost
// one update and one layout.
//
// TREE_CONTROL entries are read by the tree view itself from the CONTROLS blocks below its
// scroll panel (at any depth): every control made under a tree view hands its entries up.
// Notifications to the parent: 3 (selection changed, with the item), 22 (a node with an item
// was expanded), 23 (collapsed).

#include "libkestle/gui/controls/ListBox.h"
#include "libkestle/gui/controls/TreeNode.h"

class CGUITreeControl;

class CGUITreeView : public CGUIListBox {
public:
    explicit CGUITreeView(CGUIWnd* parent);
    // The other's list box settings, items and templates; no nodes (Initialize makes a new
    // empty root).
    CGUITreeView(const CGUITreeView& other);
    // Deletes the tree; the list box deletes the items.
    ~CGUITreeView() override;

    GUI_CLASS_IDENTITY_DECL;
    // Makes the root when there is none, then the list box's Initialize.
    void Initialize() override;
    // Shows the view, then brings its items in line with the tree.
    void Show() override;
    // Enter, Space, keypad *, +, -, the arrows and the page keys (0); 1 for any other key.
    int OnKeyDown(int key, int b, int c) override;
    // The pending update.
    void OnFrameUpdate() override;
    // TREE_CONTROL: a tree control read from the stream and added to the component whose
    // CONTROLS block holds the entry (1), -1 after a report when it fails to load or when
    // the entry stands in this view's own CONTROLS block; 0 for any other keyword.
    int LoadCustomControl(LoadStream* stream) override;
    int WriteTypeKeyword(SaveStream* stream) override;
    CGUIControl* Clone() override;

    // ---- Operations of this level, in their order ----------------------------------------
    // A new node under parent (the root when null).
    virtual CGUITreeNode* CreateNode(CGUITreeNode* parent);
    // The list item of node, made from its template and put in display order; null (after
    // a report) when no template has the node's template name.
    virtual CGUIControl* CreateItemForNode(CGUITreeNode* node);
    // 22 / 23 to the parent with the node's item (nothing without an item).
    virtual void OnNodeExpanded(CGUITreeNode* node);
    virtual void OnNodeCollapsed(CGUITreeNode* node);
    // The item template class of this view, with this view as its parent.
    virtual CGUITreeControl* CreateTreeControl();

    // ---- The tree ------------------------------------------------------------------------
    // A node with template (null: the empty name) under parent (the root when null). The
    // update is flagged when the new node can be displayed.
    CGUITreeNode* AddNode(const char* templateName, CGUITreeNode* parent, void* userData, bool expanded,
                          bool visible);
    // Every item and every node.
    void Clear();
    // Brings the items of node's subtree (the whole tree when null) in line now; when
    // anything changed the list is re-measured and laid out from the top.
    void UpdateTree(CGUITreeNode* node);
    CGUITreeNode* GetRoot() const { return m_root; }
    bool IsUpdatePending() const { return m_updatePending; }
    void SetUpdatePending() { m_updatePending = true; }
    // The node an item shows (null for another control).
    static CGUITreeNode* NodeOfItem(CGUIWnd* item);

protected:
    // The root node of this view's class.
    virtual CGUITreeNode* CreateRootNode();
    // Makes the root when there is none; answers it.
    CGUITreeNode* EnsureRoot();
    // Every node forgets its item (the items are being deleted by the list box).
    void ForgetItems();
    // The root's update when one is pending.
    void RunPendingUpdate();

    CGUITreeNode* m_root = nullptr;
    bool m_updatePending = false;

private:
    void SetTreeFlags();
};

class CGUITextTreeView : public CGUITreeView {
public:
    explicit CGUITextTreeView(CGUIWnd* parent) : CGUITreeView(parent) {}
    CGUITextTreeView(const CGUITextTreeView& other) : CGUITreeView(other) {}

    GUI_CLASS_IDENTITY_DECL;
    int WriteTypeKeyword(SaveStream* stream) override;
    CGUIControl* Clone() override;
    // Text nodes.
    CGUITreeNode* CreateNode(CGUITreeNode* parent) override;
    // The tree view's item, indented by the node's depth, with the node's text and colours.
    CGUIControl* CreateItemForNode(CGUITreeNode* node) override;
    // Text tree controls.
    CGUITreeControl* CreateTreeControl() override;

    // AddNode, then the text (when given) and the colours (each when given, three components
    // 0..1). The update is always flagged.
    CGUITextTreeNode* AddTextNode(const char* templateName, CGUITreeNode* parent, const char* text, void* userData,
                                  bool expanded, bool visible, const float* textColour, const float* backgroundColour);

protected:
    CGUITreeNode* CreateRootNode() override;
};
