#pragma once
// CGUITreeNode: one node of the tree a tree view shows, and CGUITextTreeNode, the node of a
// text tree view (a text and optional text and background colours).
//
// The tree view owns the root; every node owns its children. Besides the parent and child
// links each node keeps its place in the display order (depth first, parents before their
// children, children in insertion order, as if everything were expanded), its neighbouring
// siblings and the last node of its subtree, so that a new node finds its place in the list
// and a whole subtree can be walked without recursion.
//
// A node is displayable when it is the root, or when it is visible and its parent is
// expanded and displayable; it is shown (its item exists and is not hidden) when it is
// forced visible or displayable. Items are made lazily, the first time a node is shown, and
// hidden, never deleted, when it stops being shown.

#include <cstddef>
#include <vector>

#include "NUK/Str.h"

class CGUIControl;
class CGUITreeView;

class CGUITreeNode {
public:
    // The root of tree view: visible, expanded, depth 0, no links, no template.
    explicit CGUITreeNode(CGUITreeView* treeView);
    // A new last child of parent (not null): visible, collapsed, one level deeper, linked
    // into the display order right after parent's subtree.
    explicit CGUITreeNode(CGUITreeNode* parent);
    CGUITreeNode(const CGUITreeNode&) = delete;
    CGUITreeNode& operator=(const CGUITreeNode&) = delete;
    // Deletes the subtree; a node that still has a parent leaves its parent's links. An item
    // still showing the node loses it (it is hidden and no longer points here).
    virtual ~CGUITreeNode();

    // Brings the item in line with the node (and, with recursive, the whole subtree): makes
    // the item of a node shown for the first time, shows or hides existing items. True when
    // any item was made, shown or hidden.
    virtual bool Update(bool recursive);

    // Expands or collapses a node with children (with recursive, every node of its subtree
    // too); the tree view hears of each change and updates at its next frame. True when any
    // node changed.
    bool SetExpanded(bool expanded, bool recursive);
    // Stores both flags and updates this node's item at once (not its subtree, and without
    // re-laying the list out: the caller does that).
    void SetVisible(bool visible, bool forced);
    // Deletes every child with its subtree.
    void DeleteChildren();
    // The item (with recursive, every item of the subtree) draws itself again.
    void FlagRedraw(bool recursive);

    bool IsDisplayable() const;
    // Forced visible or displayable.
    bool IsShown() const { return m_forcedVisible || IsDisplayable(); }
    // Whether a later sibling of this node has its visible flag set.
    bool HasLaterVisibleSibling() const;

    // ---- Fields --------------------------------------------------------------------------
    CGUITreeNode* GetParent() const { return m_parent; }
    bool IsVisible() const { return m_visible; }
    bool IsForcedVisible() const { return m_forcedVisible; }
    bool IsExpanded() const { return m_expanded; }
    // Stores the flag alone: no notification, no update (nodes being built).
    void SetExpandedFlag(bool expanded) { m_expanded = expanded; }
    void SetVisibleFlag(bool visible) { m_visible = visible; }
    int GetDepth() const { return m_depth; }
    // The owner's value; the tree never reads it.
    void* GetUserData() const { return m_userData; }
    void SetUserData(void* data) { m_userData = data; }
    int GetChildCount() const { return static_cast<int>(m_children.size()); }
    CGUITreeNode* GetChild(int index) const { return m_children[static_cast<size_t>(index)]; }
    bool HasChildren() const { return !m_children.empty(); }
    // Display-order neighbours (as if every node were expanded).
    CGUITreeNode* GetPrevious() const { return m_previous; }
    CGUITreeNode* GetNext() const { return m_next; }
    CGUITreeNode* GetPrevSibling() const { return m_prevSibling; }
    CGUITreeNode* GetNextSibling() const { return m_nextSibling; }
    // The last node of the subtree in display order; null without children.
    CGUITreeNode* GetLastDescendant() const { return m_lastDescendant; }
    // The item's template, and the item's name.
    const nuk::CStr& GetTemplateName() const { return m_templateName; }
    void SetTemplateName(const char* name) { m_templateName = name != nullptr ? name : ""; }
    CGUIControl* GetItem() const { return m_item; }
    // Forgets the item without touching it (the list deleted it).
    void ForgetItem() { m_item = nullptr; }
    CGUITreeView* GetTreeView() const { return m_treeView; }

protected:
    // This node's own part of Update, given whether it is displayable.
    bool UpdateItem(bool displayable);
    // The last node of this node's subtree, or the node itself without children.
    CGUITreeNode* SubtreeEnd() { return m_lastDescendant != nullptr ? m_lastDescendant : this; }
    // Gives last as the last descendant to every ancestor whose subtree ends where this
    // node's does.
    void PropagateLastDescendant(CGUITreeNode* last);
    // Takes this node (childless) out of its parent's children and every link.
    void Unlink();
    // Whether the node's expanded flag changed (a node with children only).
    bool ChangeExpanded(bool expanded);

    CGUITreeNode* m_parent = nullptr;
    bool m_visible = true;
    bool m_expanded = false;
    int m_depth = 0;
    void* m_userData = nullptr;
    bool m_forcedVisible = false;
    std::vector<CGUITreeNode*> m_children;  // owned, in display order
    CGUITreeNode* m_previous = nullptr;
    CGUITreeNode* m_next = nullptr;
    CGUITreeNode* m_prevSibling = nullptr;
    CGUITreeNode* m_nextSibling = nullptr;
    CGUITreeNode* m_lastDescendant = nullptr;
    nuk::CStr m_templateName;
    CGUIControl* m_item = nullptr;
    CGUITreeView* m_treeView = nullptr;
};

class CGUITextTreeNode : public CGUITreeNode {
public:
    // The value of a colour that is not set: the template's colour is used.
    static constexpr float kUnsetColour[3] = {0.001f, 0.002f, 0.003f};

    explicit CGUITextTreeNode(CGUITreeView* treeView) : CGUITreeNode(treeView) {}
    explicit CGUITextTreeNode(CGUITreeNode* parent) : CGUITreeNode(parent) {}

    // A changed text goes to the item at once (translated) when there is one.
    void SetNodeText(const char* text);
    const nuk::CStr& GetNodeText() const { return m_text; }
    // Components 0..1. A changed colour recolours the item at once when there is one.
    void SetTextColour(float r, float g, float b);
    void SetBackgroundColour(float r, float g, float b);
    const float* GetTextColour() const { return m_textColour; }
    const float* GetBackgroundColour() const { return m_backgroundColour; }
    static bool IsColourSet(const float colour[3]);

    // Indent, text and colours of the node's freshly made item.
    void DressItem(CGUIControl* item) const;

private:
    void ApplyTextColour(CGUIControl* item) const;
    void ApplyBackgroundColour(CGUIControl* item) const;

    nuk::CStr m_text;
    float m_textColour[3] = {kUnsetColour[0], kUnsetColour[1], kUnsetColour[2]};
    float m_backgroundColour[3] = {kUnsetColour[0], kUnsetColour[1], kUnsetColour[2]};
};
