// The tree node model on its own (no tree view): the display-order, sibling and
// last-descendant links as nodes are added and deleted, displayability and expanding.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "libkestle/gui/controls/TreeNode.h"

namespace {

// A tree whose nodes are named through their template name.
class TreeNodeModelTest : public testing::Test {
protected:
    // Without a parent the node goes under root_. The constructor does the linking, so callers use
    // the returned raw pointer only to reach the node. It dangles once the node or one of its
    // ancestors has been deleted.
    CGUITreeNode* Add(const char* name, CGUITreeNode* parent = nullptr) {
        auto* node = new CGUITreeNode(parent != nullptr ? parent : root_.get());
        node->SetTemplateName(name);
        return node;
    }
    // The names in display order, walked forward from the root, and checked backward.
    std::string Order() {
        std::string forward;
        // Starts at the root because the first node's previous link must point back to the root,
        // although the root's own name is left out of the result.
        CGUITreeNode* last = root_.get();
        for (CGUITreeNode* n = root_->GetNext(); n != nullptr; n = n->GetNext()) {
            // A non-fatal check, so a broken back link is reported with the node's name and the
            // walk still goes on.
            EXPECT_EQ(last, n->GetPrevious()) << n->GetTemplateName().GetText();
            forward += std::string(forward.empty() ? "" : " ") + n->GetTemplateName().GetText();
            last = n;
        }
        // In an empty tree last is still the root, but a node without children must report null as
        // its last descendant, not itself.
        EXPECT_EQ(root_->HasChildren() ? last : nullptr, root_->GetLastDescendant());
        return forward;
    }
    // Turns a null node into the text "null", so a missing link shows up as a readable mismatch
    // instead of a null dereference.
    static const char* NameOf(const CGUITreeNode* node) {
        return node != nullptr ? node->GetTemplateName().GetText() : "null";
    }

    // The cast selects the constructor that takes a tree view; Add uses the one that takes a
    // parent node.
    std::unique_ptr<CGUITreeNode> root_ = std::make_unique<CGUITreeNode>(static_cast<CGUITreeView*>(nullptr));
};

TEST_F(TreeNodeModelTest, ALateChildTakesItsPlaceInDisplayOrder) {
    CGUITreeNode* a = Add("A");
    CGUITreeNode* b = Add("B");
    CGUITreeNode* a1 = Add("A1", a);
    CGUITreeNode* a2 = Add("A2", a);
    CGUITreeNode* a21 = Add("A21", a2);
    EXPECT_EQ("A A1 A2 A21 B", Order());
    // A3 goes after A's whole subtree, before B.
    CGUITreeNode* a3 = Add("A3", a);
    EXPECT_EQ("A A1 A2 A21 A3 B", Order());
    Add("B1", b);
    EXPECT_EQ("A A1 A2 A21 A3 B B1", Order());

    EXPECT_EQ(a3, a->GetLastDescendant());
    EXPECT_EQ(a21, a2->GetLastDescendant());
    // A leaf has no last descendant, so the answer is null and not the leaf itself.
    EXPECT_EQ(nullptr, a1->GetLastDescendant());
    EXPECT_EQ(a2, a3->GetPrevSibling());
    EXPECT_EQ(a3, a2->GetNextSibling());
    EXPECT_EQ(nullptr, a1->GetPrevSibling());
    EXPECT_EQ(b, a->GetNextSibling());
    EXPECT_EQ(0, root_->GetDepth());
    EXPECT_EQ(1, a->GetDepth());
    EXPECT_EQ(3, a21->GetDepth());
    // Only direct children count: A1, A2 and A3, but not A21. Indexes start at 0, so child 1 is
    // A2.
    EXPECT_EQ(3, a->GetChildCount());
    EXPECT_EQ(a2, a->GetChild(1));
}

TEST_F(TreeNodeModelTest, ADeepestLastChildEndsEveryEnclosingSubtree) {
    CGUITreeNode* a = Add("A");
    CGUITreeNode* a1 = Add("A1", a);
    CGUITreeNode* a11 = Add("A11", a1);
    CGUITreeNode* a111 = Add("A111", a11);
    EXPECT_STREQ("A111", NameOf(a->GetLastDescendant()));
    EXPECT_STREQ("A111", NameOf(a1->GetLastDescendant()));
    EXPECT_STREQ("A111", NameOf(root_->GetLastDescendant()));
    // A sibling after A1 ends A's subtree, not A1's.
    Add("A2", a);
    EXPECT_STREQ("A2", NameOf(a->GetLastDescendant()));
    EXPECT_STREQ("A111", NameOf(a1->GetLastDescendant()));
    Add("A112", a11);
    // A112 becomes the new end of A11 and A1, but the change must stop there: A still ends with
    // A2, which comes later in display order.
    EXPECT_STREQ("A112", NameOf(a1->GetLastDescendant()));
    EXPECT_STREQ("A2", NameOf(a->GetLastDescendant()));
    EXPECT_EQ("A A1 A11 A111 A112 A2", Order());
    (void)a111;
}

TEST_F(TreeNodeModelTest, DeletingNodesKeepsEveryLinkWhole) {
    CGUITreeNode* a = Add("A");
    CGUITreeNode* a1 = Add("A1", a);
    Add("A11", a1);
    CGUITreeNode* a2 = Add("A2", a);
    Add("A21", a2);
    CGUITreeNode* b = Add("B");
    Add("B1", b);

    // A node deleted by its owner leaves its parent's lists.
    delete a2;
    // A21 goes together with its parent A2.
    EXPECT_EQ("A A1 A11 B B1", Order());
    EXPECT_EQ(1, a->GetChildCount());
    EXPECT_EQ(nullptr, a1->GetNextSibling());
    // A's end falls back to the end of A1's subtree, which is A11 and not A1 itself.
    EXPECT_STREQ("A11", NameOf(a->GetLastDescendant()));

    // Deleting the subtree at the end of the tree leaves its node as the tree's end.
    b->DeleteChildren();
    EXPECT_EQ("A A1 A11 B", Order());
    EXPECT_EQ(nullptr, b->GetLastDescendant());
    // So a node added now goes after it, not into freed memory.
    Add("C");
    EXPECT_EQ("A A1 A11 B C", Order());

    a->DeleteChildren();
    EXPECT_EQ("A B C", Order());
    delete b;
    // With B gone, A and C must be linked to each other directly; Order checks both directions.
    EXPECT_EQ("A C", Order());
    root_->DeleteChildren();
    EXPECT_EQ("", Order());
    EXPECT_EQ(nullptr, root_->GetNext());
}

TEST_F(TreeNodeModelTest, DeletingTheOnlyChildLeavesTheParentWithoutSubtree) {
    CGUITreeNode* a = Add("A");
    CGUITreeNode* a1 = Add("A1", a);
    delete a1;
    EXPECT_EQ(nullptr, a->GetLastDescendant());
    EXPECT_FALSE(a->HasChildren());
    // The root ended with A1 too, so the deletion has to move its end back to A as well as clear
    // A's.
    EXPECT_EQ(a, root_->GetLastDescendant());
    Add("A1b", a);
    EXPECT_EQ("A A1b", Order());
}

TEST_F(TreeNodeModelTest, ADeepChainIsWalkedAndDeletedWhole) {
    CGUITreeNode* node = root_.get();
    // Each new node becomes the parent of the next, giving a single chain 2000 levels below the
    // root.
    for (int i = 0; i < 2000; ++i) node = Add("N", node);
    EXPECT_EQ(node, root_->GetLastDescendant());
    EXPECT_EQ(node, root_->GetChild(0)->GetLastDescendant());
    EXPECT_TRUE(root_->GetChild(0)->SetExpanded(true, true));
    // Holds only if the recursive expand reached every ancestor of this node, since one collapsed
    // level would hide it.
    EXPECT_TRUE(node->GetParent()->IsDisplayable());
    root_->DeleteChildren();
    EXPECT_EQ(nullptr, root_->GetNext());
}

TEST_F(TreeNodeModelTest, DisplayableFollowsVisibilityAndExpandedAncestors) {
    CGUITreeNode* a = Add("A");
    CGUITreeNode* a1 = Add("A1", a);
    CGUITreeNode* a11 = Add("A11", a1);
    EXPECT_TRUE(root_->IsDisplayable());
    EXPECT_TRUE(root_->IsExpanded());
    EXPECT_TRUE(a->IsDisplayable());
    // Only the root starts expanded. A is displayable because its parent is the root, while A1
    // waits for A to be expanded.
    EXPECT_FALSE(a->IsExpanded());
    EXPECT_FALSE(a1->IsDisplayable());  // under a collapsed parent

    a->SetExpandedFlag(true);
    a1->SetExpandedFlag(true);
    EXPECT_TRUE(a11->IsDisplayable());
    a->SetVisibleFlag(false);
    // A is still expanded and A11's own flag is untouched; one invisible ancestor is enough to
    // hide the node.
    EXPECT_FALSE(a11->IsDisplayable());
    EXPECT_FALSE(a11->IsShown());
    // Forced visible shows a node whatever its ancestors are.
    a11->SetVisible(true, true);
    EXPECT_TRUE(a11->IsShown());
}

TEST_F(TreeNodeModelTest, ExpandingChangesOnlyNodesWithChildren) {
    CGUITreeNode* a = Add("A");
    CGUITreeNode* a1 = Add("A1", a);
    CGUITreeNode* a11 = Add("A11", a1);
    CGUITreeNode* leaf = Add("Leaf");
    // The result tells whether anything changed: false for a leaf, and false again below when A is
    // already expanded.
    EXPECT_FALSE(leaf->SetExpanded(true, false));
    EXPECT_FALSE(leaf->IsExpanded());
    EXPECT_TRUE(a->SetExpanded(true, false));
    EXPECT_FALSE(a->SetExpanded(true, false));
    EXPECT_FALSE(a1->IsExpanded());
    // Recursive: the whole subtree, leaves left alone.
    EXPECT_TRUE(a->SetExpanded(false, true));
    // A1 was never expanded, so this collapse changed A alone and still returned true.
    EXPECT_FALSE(a->IsExpanded());
    EXPECT_TRUE(a->SetExpanded(true, true));
    EXPECT_TRUE(a1->IsExpanded());
    EXPECT_FALSE(a11->IsExpanded());
}

TEST_F(TreeNodeModelTest, LaterVisibleSiblingSkipsInvisibleOnes) {
    CGUITreeNode* a = Add("A");
    CGUITreeNode* b = Add("B");
    CGUITreeNode* c = Add("C");
    EXPECT_TRUE(a->HasLaterVisibleSibling());
    b->SetVisibleFlag(false);
    // The search passes over hidden B and finds C. Once C is hidden too, nothing is left to find.
    EXPECT_TRUE(a->HasLaterVisibleSibling());
    c->SetVisibleFlag(false);
    EXPECT_FALSE(a->HasLaterVisibleSibling());
    EXPECT_FALSE(c->HasLaterVisibleSibling());
}

TEST(TextTreeNodeTest, ColoursStartUnsetAndTextsAreKept) {
    CGUITextTreeNode root(static_cast<CGUITreeView*>(nullptr));
    auto* node = new CGUITextTreeNode(&root);
    // A new node has both colours unset; setting the text colour below changes only that one.
    EXPECT_FALSE(CGUITextTreeNode::IsColourSet(node->GetTextColour()));
    EXPECT_FALSE(CGUITextTreeNode::IsColourSet(node->GetBackgroundColour()));
    node->SetTextColour(1.0f, 0.0f, 0.0f);
    EXPECT_TRUE(CGUITextTreeNode::IsColourSet(node->GetTextColour()));
    node->SetNodeText("Hello");
    EXPECT_STREQ("Hello", node->GetNodeText().GetText());
    // Null is accepted as a text and replaces "Hello" with an empty string.
    node->SetNodeText(nullptr);
    EXPECT_STREQ("", node->GetNodeText().GetText());
}

}  // namespace
