#include "libkestle/gui/controls/TreeNode.h"

#include "libkestle/core/text/MLString.h"
#include "libkestle/gui/GUIText.h"
#include "libkestle/gui/controls/TreeView.h"

// ---- Construction --------------------------------------------------------------------------------

CGUITreeNode::CGUITreeNode(CGUITreeView* treeView) : m_expanded(true), m_treeView(treeView) {}

CGUITreeNode::CGUITreeNode(CGUITreeNode* parent)
    : m_parent(parent), m_depth(parent->m_depth + 1), m_treeView(parent->m_treeView) {
    CGUITreeNode* lastChild = parent->m_children.empty() ? nullptr : parent->m_children.back();
    // Siblings.
    if (lastChild != nullptr) {
        m_prevSibling = lastChild;
        lastChild->m_nextSibling = this;
    }
    // Display order: right after the parent's subtree as it stands.
    CGUITreeNode* before = parent->SubtreeEnd();
    m_previous = before;
    m_next = before->m_next;
    before->m_next = this;
    if (m_next != nullptr) m_next->m_previous = this;
    // The parent's subtree, and every enclosing subtree that ended with it, ends here now.
    parent->m_lastDescendant = this;
    parent->PropagateLastDescendant(this);
    parent->m_children.push_back(this);
    // The guide lines that change: the previous sibling's subtree's, or the parent's box.
    if (m_prevSibling != nullptr) {
        m_prevSibling->FlagRedraw(true);
    } else if (parent->m_item != nullptr) {
        parent->m_item->SetCanvasDirty(true);
    }
}

CGUITreeNode::~CGUITreeNode() {
    DeleteChildren();
    if (m_parent != nullptr) Unlink();
    if (m_item != nullptr) {
        // An item that outlives its node must not point at it any more.
        m_item->SetUserData(nullptr);
        m_item->Hide();
    }
}

void CGUITreeNode::PropagateLastDescendant(CGUITreeNode* last) {
    for (CGUITreeNode* n = this; n->m_nextSibling == nullptr && n->m_parent != nullptr;) {
        n = n->m_parent;
        n->m_lastDescendant = last;
    }
}

void CGUITreeNode::DeleteChildren() {
    if (m_children.empty()) return;
    CGUITreeNode* first = m_children.front();
    CGUITreeNode* end = SubtreeEnd();
    CGUITreeNode* after = end->m_next;
    // The subtree is one run of the display order: each node is cut off from its parent and
    // children first, so deleting it walks nothing (no recursion however deep the tree).
    for (CGUITreeNode* n = first; n != nullptr;) {
        CGUITreeNode* next = n == end ? nullptr : n->m_next;
        n->m_parent = nullptr;
        n->m_children.clear();
        n->m_lastDescendant = nullptr;
        delete n;
        n = next;
    }
    m_children.clear();
    m_lastDescendant = nullptr;
    m_next = after;
    if (after != nullptr) after->m_previous = this;
    // Enclosing subtrees that ended inside the deleted one end at this node now.
    PropagateLastDescendant(this);
    if (m_item != nullptr) m_item->SetCanvasDirty(true);
}

void CGUITreeNode::Unlink() {
    CGUITreeNode* parent = m_parent;
    std::vector<CGUITreeNode*>& siblings = parent->m_children;
    for (auto it = siblings.begin(); it != siblings.end(); ++it) {
        if (*it == this) {
            siblings.erase(it);
            break;
        }
    }
    const bool wasLast = m_nextSibling == nullptr;
    if (m_prevSibling != nullptr) m_prevSibling->m_nextSibling = m_nextSibling;
    if (m_nextSibling != nullptr) m_nextSibling->m_prevSibling = m_prevSibling;
    if (m_previous != nullptr) m_previous->m_next = m_next;
    if (m_next != nullptr) m_next->m_previous = m_previous;
    if (wasLast) {
        // The parent's subtree now ends where the node's previous node is, or at the parent
        // itself when it has no children left.
        CGUITreeNode* last = siblings.empty() ? parent : m_previous;
        parent->m_lastDescendant = siblings.empty() ? nullptr : last;
        parent->PropagateLastDescendant(last);
        if (m_prevSibling != nullptr) m_prevSibling->FlagRedraw(false);
        if (siblings.empty() && parent->m_item != nullptr) parent->m_item->SetCanvasDirty(true);
    }
    m_parent = nullptr;
    m_previous = m_next = m_prevSibling = m_nextSibling = nullptr;
}

// ---- State -----------------------------------------------------------------------------------------

bool CGUITreeNode::IsDisplayable() const {
    for (const CGUITreeNode* n = this; n->m_parent != nullptr; n = n->m_parent)
        if (!n->m_visible || !n->m_parent->m_expanded) return false;
    return true;
}

bool CGUITreeNode::HasLaterVisibleSibling() const {
    for (const CGUITreeNode* s = m_nextSibling; s != nullptr; s = s->m_nextSibling)
        if (s->m_visible) return true;
    return false;
}

void CGUITreeNode::FlagRedraw(bool recursive) {
    CGUITreeNode* end = recursive ? SubtreeEnd() : this;
    for (CGUITreeNode* n = this;; n = n->m_next) {
        if (n->m_item != nullptr) n->m_item->SetCanvasDirty(true);
        if (n == end) break;
    }
}

bool CGUITreeNode::UpdateItem(bool displayable) {
    const bool show = m_forcedVisible || displayable;
    bool changed = false;
    if (m_item == nullptr && m_parent != nullptr && show && m_treeView != nullptr) {
        m_item = m_treeView->CreateItemForNode(this);
        changed = m_item != nullptr;
    }
    if (m_item != nullptr && m_item->IsHidden() == show) {
        if (show)
            m_item->Show();
        else
            m_item->Hide();
        changed = true;
    }
    return changed;
}

bool CGUITreeNode::Update(bool recursive) {
    const bool displayable = IsDisplayable();
    bool changed = UpdateItem(displayable);
    if (!recursive || m_children.empty()) return changed;
    // The subtree in display order; a node's displayability follows from its parent's, which
    // was the last node met one level up.
    std::vector<char> displayableAt;
    displayableAt.push_back(displayable ? 1 : 0);
    const int base = m_depth;
    CGUITreeNode* end = SubtreeEnd();
    for (CGUITreeNode* n = m_next;; n = n->m_next) {
        const size_t level = static_cast<size_t>(n->m_depth - base);
        displayableAt.resize(level + 1);
        const bool d = displayableAt[level - 1] != 0 && n->m_visible && n->m_parent->m_expanded;
        displayableAt[level] = d ? 1 : 0;
        if (n->UpdateItem(d)) changed = true;
        if (n == end) break;
    }
    return changed;
}

bool CGUITreeNode::ChangeExpanded(bool expanded) {
    if (m_children.empty() || m_expanded == expanded) return false;
    m_expanded = expanded;
    if (m_item != nullptr) m_item->SetCanvasDirty(true);
    if (m_treeView != nullptr) {
        if (expanded)
            m_treeView->OnNodeExpanded(this);
        else
            m_treeView->OnNodeCollapsed(this);
        m_treeView->SetUpdatePending();
    }
    return true;
}

bool CGUITreeNode::SetExpanded(bool expanded, bool recursive) {
    if (!recursive) return ChangeExpanded(expanded);
    bool changed = false;
    CGUITreeNode* end = SubtreeEnd();
    for (CGUITreeNode* n = this;; n = n->m_next) {
        if (n->ChangeExpanded(expanded)) changed = true;
        if (n == end) break;
    }
    return changed;
}

void CGUITreeNode::SetVisible(bool visible, bool forced) {
    if (m_visible == visible && m_forcedVisible == forced) return;
    m_visible = visible;
    m_forcedVisible = forced;
    if (!UpdateItem(IsDisplayable()) || HasLaterVisibleSibling()) return;
    // This node's guide line ended the run of siblings, or now does not: the nearest visible
    // sibling before it ends its line differently.
    for (CGUITreeNode* s = m_prevSibling; s != nullptr; s = s->m_prevSibling) {
        if (s->m_visible) {
            if (s->m_item != nullptr) s->m_item->SetCanvasDirty(true);
            return;
        }
    }
}

// ---- Text nodes ------------------------------------------------------------------------------------

bool CGUITextTreeNode::IsColourSet(const float colour[3]) {
    return colour[0] != kUnsetColour[0] || colour[1] != kUnsetColour[1] || colour[2] != kUnsetColour[2];
}

namespace {

bool SameColour(const float a[3], float r, float g, float b) { return a[0] == r && a[1] == g && a[2] == b; }

// 0..1 to a byte's range, truncated.
int ColourByte(float c) { return static_cast<int>(c * 255.0f); }

}  // namespace

void CGUITextTreeNode::SetNodeText(const char* text) {
    const char* value = text != nullptr ? text : "";
    if (m_text == value) return;
    m_text = value;
    if (m_item != nullptr) m_item->SetText(CMLString(m_text.GetText()), true);
}

void CGUITextTreeNode::SetTextColour(float r, float g, float b) {
    if (SameColour(m_textColour, r, g, b)) return;
    m_textColour[0] = r, m_textColour[1] = g, m_textColour[2] = b;
    if (m_item != nullptr) ApplyTextColour(m_item);
}

void CGUITextTreeNode::SetBackgroundColour(float r, float g, float b) {
    if (SameColour(m_backgroundColour, r, g, b)) return;
    m_backgroundColour[0] = r, m_backgroundColour[1] = g, m_backgroundColour[2] = b;
    if (m_item != nullptr) ApplyBackgroundColour(m_item);
}

void CGUITextTreeNode::ApplyTextColour(CGUIControl* item) const {
    if (!IsColourSet(m_textColour)) return;
    item->GetTextPart()->SetColor(0, ColourByte(m_textColour[0]), ColourByte(m_textColour[1]),
                                  ColourByte(m_textColour[2]), true);
    item->RecolourText();
}

void CGUITextTreeNode::ApplyBackgroundColour(CGUIControl* item) const {
    if (!IsColourSet(m_backgroundColour)) return;
    item->SetWinColor(0, static_cast<unsigned char>(ColourByte(m_backgroundColour[0])),
                      static_cast<unsigned char>(ColourByte(m_backgroundColour[1])),
                      static_cast<unsigned char>(ColourByte(m_backgroundColour[2])));
}

void CGUITextTreeNode::DressItem(CGUIControl* item) const {
    // Top-level nodes start 17 pixels in, each level deeper 8 more.
    item->SetTextPosX(item->GetTextPosX() + (m_depth - 1) * 8 + 17);
    item->SetText(CMLString(m_text.GetText()), true);
    ApplyTextColour(item);
    ApplyBackgroundColour(item);
}
