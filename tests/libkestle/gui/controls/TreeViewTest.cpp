// Tree views on the GUI harness: items made lazily in display order, collapsed and invisible
// subtrees hidden around, forced nodes, the keys, the text variant's indents and colours,
// the expand and collapse notifications, and copies.

#include <string>
#include <vector>

#include "libkestle/core/render/Canvas.h"
#include "libkestle/gui/GUIText.h"
#include "libkestle/gui/controls/ScrollBar.h"
#include "libkestle/gui/controls/ScrollPanel.h"
#include "libkestle/gui/controls/TreeControl.h"
#include "libkestle/gui/controls/TreeView.h"
#include "platform/GuiSystem.h"
#include "support/GuiFilesTest.h"
#include "support/TreeViewDescription.h"

namespace {

class TreeViewTest : public gui_test::GuiFilesTest {
protected:
    // A shown window with a text tree view whose templates are "Item" (20 high) and "Tall"
    // (30 high); the view is emptied of the templates' own first items.
    CGUITextTreeView* LoadTree() {
        wnd_ = MakeWnd<gui_test::RecordingWnd>("W", 0, 0, 300, 200);
        const std::string text = gui_test::TreeViewWindow(
            "TEXT_TREE_VIEW", gui_test::TreeControlEntry("Item") + gui_test::TreeControlEntry("Tall", 30));
        if (wnd_->LoadFromString(text.c_str()) != 0) return nullptr;
        Gui().AddWnd(wnd_);
        Pump();
        auto* tree = dynamic_cast<CGUITextTreeView*>(wnd_->FindControl("Tree"));
        if (tree != nullptr) tree->Clear();
        return tree;
    }
    CGUITextTreeNode* Add(CGUITextTreeView* tree, const char* text, CGUITreeNode* parent = nullptr,
                          bool expanded = true, const char* templateName = "Item") {
        return tree->AddTextNode(templateName, parent, text, nullptr, expanded, true, nullptr, nullptr);
    }
    // The texts of the visible items, in list order, "-" for an item without node.
    static std::string Shown(CGUITreeView* tree) {
        std::string out;
        for (int i = 0; i < tree->GetItemCount(); ++i) {
            CGUIControl* item = tree->GetItem(i);
            if (item->IsHidden()) continue;
            auto* node = static_cast<CGUITextTreeNode*>(CGUITreeView::NodeOfItem(item));
            out += std::string(out.empty() ? "" : " ") + (node != nullptr ? node->GetNodeText().GetText() : "-");
        }
        return out;
    }

    gui_test::RecordingWnd* wnd_ = nullptr;
};

TEST_F(TreeViewTest, ItemsStandInDisplayOrderAndCloseUpAroundCollapsedNodes) {
    CGUITextTreeView* tree = LoadTree();
    ASSERT_NE(nullptr, tree);
    EXPECT_EQ(0, tree->GetItemCount());
    CGUITextTreeNode* a = Add(tree, "A");
    CGUITextTreeNode* a1 = Add(tree, "A1", a);
    CGUITextTreeNode* a2 = Add(tree, "A2", a);
    CGUITextTreeNode* b = Add(tree, "B");
    // Nothing is made before the update.
    EXPECT_TRUE(tree->IsUpdatePending());
    EXPECT_EQ(0, tree->GetItemCount());
    tree->UpdateTree(nullptr);
    EXPECT_FALSE(tree->IsUpdatePending());
    EXPECT_EQ("A A1 A2 B", Shown(tree));
    ASSERT_EQ(4, tree->GetItemCount());
    EXPECT_EQ(b->GetItem(), tree->GetItem(3));
    // Items are stacked: B starts right below A2.
    EXPECT_EQ(a2->GetItem()->GetPosY() + 20, b->GetItem()->GetPosY());

    // Collapsing A hides its children's items (kept, not deleted); B follows A directly.
    CGUIControl* a1Item = a1->GetItem();
    EXPECT_TRUE(a->SetExpanded(false, false));
    tree->UpdateTree(a);
    EXPECT_EQ("A B", Shown(tree));
    EXPECT_EQ(4, tree->GetItemCount());
    EXPECT_TRUE(a1Item->IsHidden());
    EXPECT_EQ(a->GetItem()->GetPosY() + 20, b->GetItem()->GetPosY());
    // Expanding again reuses the same items.
    a->SetExpanded(true, false);
    tree->UpdateTree(a);
    EXPECT_EQ(a1Item, a1->GetItem());
    EXPECT_EQ("A A1 A2 B", Shown(tree));

    // A late child of A takes its place before B's item, however late it is made.
    Add(tree, "A3", a);
    Add(tree, "B1", b);
    CGUITextTreeNode* a21 = Add(tree, "A21", a2);
    Advance(16);  // the frame update runs the pending update
    EXPECT_FALSE(tree->IsUpdatePending());
    EXPECT_EQ("A A1 A2 A21 A3 B B1", Shown(tree));
    EXPECT_EQ(3, a21->GetDepth());
    EXPECT_EQ(0, RlsTotal());
}

TEST_F(TreeViewTest, HiddenAndForcedNodes) {
    CGUITextTreeView* tree = LoadTree();
    ASSERT_NE(nullptr, tree);
    CGUITextTreeNode* a = Add(tree, "A", nullptr, false);
    CGUITextTreeNode* a1 = Add(tree, "A1", a);
    CGUITextTreeNode* a2 = Add(tree, "A2", a);
    tree->UpdateTree(nullptr);
    // A visible node under a collapsed parent gets no item.
    EXPECT_EQ("A", Shown(tree));
    EXPECT_EQ(nullptr, a1->GetItem());
    // An invisible node forced visible is shown even so, in its place.
    a2->SetVisible(false, true);
    ASSERT_NE(nullptr, a2->GetItem());
    tree->Refresh(false, false);
    EXPECT_EQ("A A2", Shown(tree));
    // Not forced any more, it hides again (its item stays).
    a2->SetVisible(false, false);
    EXPECT_TRUE(a2->GetItem()->IsHidden());
    // An invisible top-level node hides, and the list closes up.
    CGUITextTreeNode* b = Add(tree, "B");
    tree->UpdateTree(nullptr);
    const int top = a->GetItem()->GetPosY();
    a->SetVisible(false, false);
    tree->Refresh(false, false);
    EXPECT_EQ("B", Shown(tree));
    EXPECT_EQ(top, b->GetItem()->GetPosY());
}

TEST_F(TreeViewTest, KeysExpandCollapseAndMoveTheSelection) {
    CGUITextTreeView* tree = LoadTree();
    ASSERT_NE(nullptr, tree);
    CGUITextTreeNode* a = Add(tree, "A", nullptr, false);
    CGUITextTreeNode* a1 = Add(tree, "A1", a, false);
    Add(tree, "A11", a1);
    Add(tree, "A2", a);
    Add(tree, "B");
    tree->UpdateTree(nullptr);
    ASSERT_EQ("A B", Shown(tree));
    auto select = [&](CGUITreeNode* node) { tree->SetSelectedControl(node->GetItem(), false); };
    auto selected = [&]() -> std::string {
        auto* node = static_cast<CGUITextTreeNode*>(CGUITreeView::NodeOfItem(tree->GetSelectedItem()));
        return node != nullptr ? node->GetNodeText().GetText() : "none";
    };

    // Without a selection Enter changes nothing; Down selects the first item.
    EXPECT_EQ(0, tree->OnKeyDown(platform::kVkReturn, 0, 0));
    EXPECT_EQ(0, tree->OnKeyDown(platform::kVkDown, 0, 0));
    EXPECT_EQ("A", selected());
    // Enter toggles one level; keypad * the whole subtree.
    EXPECT_EQ(0, tree->OnKeyDown(platform::kVkReturn, 0, 0));
    EXPECT_EQ("A A1 A2 B", Shown(tree));
    EXPECT_EQ(0, tree->OnKeyDown(platform::kVkSpace, 0, 0));
    EXPECT_EQ("A B", Shown(tree));
    EXPECT_EQ(0, tree->OnKeyDown(platform::kVkMultiply, 0, 0));
    EXPECT_EQ("A A1 A11 A2 B", Shown(tree));
    EXPECT_TRUE(a1->IsExpanded());
    EXPECT_EQ(0, tree->OnKeyDown(platform::kVkMultiply, 0, 0));
    EXPECT_EQ("A B", Shown(tree));
    EXPECT_FALSE(a1->IsExpanded());

    // Right expands; on an expanded node (or a leaf) it moves down.
    EXPECT_EQ(0, tree->OnKeyDown(platform::kVkAdd, 0, 0));
    EXPECT_EQ("A A1 A2 B", Shown(tree));
    EXPECT_EQ("A", selected());
    EXPECT_EQ(0, tree->OnKeyDown(platform::kVkRight, 0, 0));
    EXPECT_EQ("A1", selected());
    // Enter on a leaf changes nothing.
    tree->OnKeyDown(platform::kVkDown, 0, 0);
    ASSERT_EQ("A2", selected());
    EXPECT_EQ(0, tree->OnKeyDown(platform::kVkReturn, 0, 0));
    EXPECT_EQ("A A1 A2 B", Shown(tree));
    EXPECT_EQ(0, tree->OnKeyDown(platform::kVkRight, 0, 0));
    EXPECT_EQ("B", selected());
    // Left on a collapsed node (or a leaf) moves up; on an expanded one collapses it.
    select(a1);
    EXPECT_EQ(0, tree->OnKeyDown(platform::kVkLeft, 0, 0));
    EXPECT_EQ("A", selected());
    EXPECT_EQ(0, tree->OnKeyDown(platform::kVkSubtract, 0, 0));
    EXPECT_EQ("A B", Shown(tree));
    EXPECT_EQ(0, tree->OnKeyDown(platform::kVkUp, 0, 0));
    EXPECT_EQ("A", selected());  // nothing above
    EXPECT_EQ(0, tree->OnKeyDown(platform::kVkNext, 0, 0));
    EXPECT_EQ("B", selected());
    EXPECT_EQ(0, tree->OnKeyDown(platform::kVkPrior, 0, 0));
    EXPECT_EQ("A", selected());
    // Other keys are not the view's.
    EXPECT_EQ(1, tree->OnKeyDown(platform::kVkEscape, 0, 0));
    EXPECT_EQ(1, tree->OnKeyDown(platform::kVkA, 0, 0));
}

TEST_F(TreeViewTest, KeysReachTheViewThroughTheFocusedItem) {
    CGUITextTreeView* tree = LoadTree();
    ASSERT_NE(nullptr, tree);
    CGUITextTreeNode* a = Add(tree, "A", nullptr, false);
    Add(tree, "A1", a);
    tree->UpdateTree(nullptr);
    // A press on the item's text (away from its box) focuses and selects it.
    const int x = a->GetItem()->GetAbsPosX() + 100;
    const int y = a->GetItem()->GetAbsPosY() + 10;
    MoveTo(x, y);
    Click();
    ASSERT_EQ(a->GetItem(), tree->GetSelectedItem());
    KeyDown(platform::kVkReturn);
    EXPECT_TRUE(a->IsExpanded());
    EXPECT_EQ("A A1", Shown(tree));
}

TEST_F(TreeViewTest, TextNodesAreIndentedByDepthAndColouredOnlyWhenAsked) {
    CGUITextTreeView* tree = LoadTree();
    ASSERT_NE(nullptr, tree);
    CGUITextTreeNode* a = Add(tree, "A");
    CGUITextTreeNode* a1 = Add(tree, "A1", a);
    CGUITextTreeNode* a11 = Add(tree, "A11", a1);
    tree->UpdateTree(nullptr);
    const int templateX = tree->GetScrollPanel()->FindTemplate("Item")->GetTextPosX();
    EXPECT_EQ(templateX + 17, a->GetItem()->GetTextPosX());
    EXPECT_EQ(templateX + 25, a1->GetItem()->GetTextPosX());
    EXPECT_EQ(templateX + 33, a11->GetItem()->GetTextPosX());
    EXPECT_STREQ("A11", a11->GetItem()->GetText()->GetText());

    // Unset colours leave the template's.
    CGUIControl* item = a->GetItem();
    CGUIControl* pattern = tree->GetScrollPanel()->FindTemplate("Item");
    const CGUIDrawable::SWinColor& before = item->GetWinColorEntry(0);
    EXPECT_EQ(pattern->GetWinColorEntry(0).r, before.r);
    EXPECT_FALSE(item->GetTextPart()->GetStateColor(0).source == CGUIText::cs_own);
    // A colour set on a node with an item recolours the item at once.
    a->SetBackgroundColour(1.0f, 0.5f, 0.0f);
    EXPECT_EQ(255, item->GetWinColorEntry(0).r);
    EXPECT_EQ(127, item->GetWinColorEntry(0).g);
    EXPECT_EQ(0, item->GetWinColorEntry(0).b);
    a->SetTextColour(0.0f, 1.0f, 0.2f);
    const CGUIText::SStateColor& text = item->GetTextPart()->GetStateColor(0);
    EXPECT_EQ(0, text.r);
    EXPECT_EQ(255, text.g);
    EXPECT_EQ(51, text.b);
    // A node made with colours gets them on its item.
    const float red[3] = {1, 0, 0};
    CGUITextTreeNode* c = tree->AddTextNode("Item", nullptr, "C", nullptr, false, true, red, nullptr);
    tree->UpdateTree(nullptr);
    ASSERT_NE(nullptr, c->GetItem());
    EXPECT_EQ(255, c->GetItem()->GetTextPart()->GetStateColor(0).r);
    // A changed text goes to the item.
    c->SetNodeText("C2");
    EXPECT_STREQ("C2", c->GetItem()->GetText()->GetText());
}

TEST_F(TreeViewTest, ExpandingAndCollapsingTellTheParentWithTheItem) {
    CGUITextTreeView* tree = LoadTree();
    ASSERT_NE(nullptr, tree);
    CGUITextTreeNode* a = Add(tree, "A", nullptr, false);
    CGUITextTreeNode* a1 = Add(tree, "A1", a, false);
    Add(tree, "A11", a1);
    tree->UpdateTree(nullptr);
    Recorder().Clear();
    a->SetExpanded(true, false);
    a->SetExpanded(false, false);
    // A1 has no item yet: nothing is told.
    a1->SetExpanded(true, false);
    EXPECT_EQ((std::vector<int>{22, 23}), Recorder().Codes("Tree"));
}

TEST_F(TreeViewTest, ANodeWithoutTemplateIsReportedAndTriedAgain) {
    CGUITextTreeView* tree = LoadTree();
    ASSERT_NE(nullptr, tree);
    CGUITextTreeNode* a = Add(tree, "A", nullptr, true, "Missing");
    Add(tree, "B");
    tree->UpdateTree(nullptr);
    EXPECT_EQ(1, Rls("Tree teplate not found"));
    EXPECT_EQ(1, Rls("CopyItemFromTemplate failed\n"));
    EXPECT_EQ(nullptr, a->GetItem());
    EXPECT_EQ("B", Shown(tree));
    tree->UpdateTree(nullptr);
    EXPECT_EQ(2, Rls("Tree teplate not found"));
    // With its template named right the node gets its item, before B's.
    a->SetTemplateName("Tall");
    tree->UpdateTree(nullptr);
    EXPECT_EQ("A B", Shown(tree));
    EXPECT_EQ(30, a->GetItem()->GetHeight());
}

TEST_F(TreeViewTest, ClearAndCopiesLeaveNoNodes) {
    CGUITextTreeView* tree = LoadTree();
    ASSERT_NE(nullptr, tree);
    CGUITextTreeNode* a = Add(tree, "A");
    Add(tree, "A1", a);
    tree->UpdateTree(nullptr);

    CGUIControl* copy = tree->Clone();
    ASSERT_TRUE(copy->IsClass("CGUITextTreeView"));
    auto* copyTree = static_cast<CGUITextTreeView*>(copy);
    EXPECT_EQ(nullptr, copyTree->GetRoot());
    // The copied items show no nodes of the original.
    for (int i = 0; i < copyTree->GetItemCount(); ++i) EXPECT_EQ(nullptr, copyTree->GetItem(i)->GetUserData());
    wnd_->AddControl(copy, true);
    ASSERT_NE(nullptr, copyTree->GetRoot());
    EXPECT_FALSE(copyTree->GetRoot()->HasChildren());

    tree->Clear();
    EXPECT_EQ(0, tree->GetItemCount());
    EXPECT_FALSE(tree->GetRoot()->HasChildren());
    EXPECT_EQ(-1, tree->GetSelectedIndex());
    Add(tree, "New");
    tree->UpdateTree(nullptr);
    EXPECT_EQ("New", Shown(tree));
}

TEST_F(TreeViewTest, ItemsOfDeletedNodesForgetThem) {
    CGUITextTreeView* tree = LoadTree();
    ASSERT_NE(nullptr, tree);
    CGUITextTreeNode* a = Add(tree, "A");
    CGUITextTreeNode* a1 = Add(tree, "A1", a);
    Add(tree, "B");
    tree->UpdateTree(nullptr);
    CGUIControl* orphan = a1->GetItem();
    // The owner deletes A's children: their items stay in the list but show no node.
    a->DeleteChildren();
    EXPECT_EQ(nullptr, orphan->GetUserData());
    EXPECT_TRUE(orphan->IsHidden());
    tree->Refresh(false, false);
    EXPECT_EQ("A B", Shown(tree));
    Advance(16);  // drawn without reaching the deleted node
    Add(tree, "A1b", a);
    tree->UpdateTree(nullptr);
    EXPECT_EQ("A A1b B", Shown(tree));
}

TEST_F(TreeViewTest, TheSelectedItemIsDrawnSelected) {
    CGUITextTreeView* tree = LoadTree();
    ASSERT_NE(nullptr, tree);
    CGUITextTreeNode* a = Add(tree, "A");
    Add(tree, "A1", a);
    tree->UpdateTree(nullptr);
    Advance(16);
    tree->SetSelectedControl(a->GetItem(), false);
    Advance(16);
    CCanvas* canvas = a->GetItem()->GetCanvas();
    ASSERT_NE(nullptr, canvas);
    ASSERT_GT(canvas->GetBatchCount(), 0u);
    float highlight[3];
    a->GetItem()->GetWinColor(1, highlight);
    EXPECT_FLOAT_EQ(highlight[0], canvas->GetBatch(0).red);
    EXPECT_FLOAT_EQ(highlight[2], canvas->GetBatch(0).blue);
}

TEST_F(TreeViewTest, ItemsOutOfViewAreDrawnWhenTheyComeIntoView) {
    CGUITextTreeView* tree = LoadTree();
    ASSERT_NE(nullptr, tree);
    std::vector<CGUITextTreeNode*> nodes;
    for (int i = 0; i < 12; ++i) nodes.push_back(Add(tree, ("N" + std::to_string(i)).c_str()));
    tree->UpdateTree(nullptr);
    Advance(16);
    // Five items fill the 100-pixel view; the last one is far below it.
    CGUIControl* first = nodes.front()->GetItem();
    CGUIControl* last = nodes.back()->GetItem();
    EXPECT_FALSE(first->IsCanvasDirty());
    ASSERT_NE(nullptr, first->GetCanvas());
    EXPECT_GT(first->GetCanvas()->GetBatchCount(), 0u);
    EXPECT_TRUE(last->IsCanvasDirty());
    Advance(16);
    EXPECT_TRUE(last->IsCanvasDirty());
    // Scrolled to the end, it is drawn at the next frame.
    tree->SetScrollPosition(1.0f);
    Advance(16);
    EXPECT_FALSE(last->IsCanvasDirty());
    ASSERT_NE(nullptr, last->GetCanvas());
    EXPECT_GT(last->GetCanvas()->GetBatchCount(), 0u);
}

TEST_F(TreeViewTest, OnlyChangesThatCanShowFlagAnUpdate) {
    CGUITextTreeView* tree = LoadTree();
    ASSERT_NE(nullptr, tree);
    CGUITreeNode* a = tree->AddNode("Item", nullptr, nullptr, false, true);
    CGUITreeNode* b = tree->AddNode("Item", nullptr, nullptr, false, true);
    tree->UpdateTree(nullptr);
    // A child of a displayable node flags an update (the node's box changes)...
    CGUITreeNode* a1 = tree->AddNode("Item", a, nullptr, false, true);
    EXPECT_TRUE(tree->IsUpdatePending());
    tree->UpdateTree(nullptr);
    // ...a child below a collapsed one cannot show and does not.
    tree->AddNode("Item", a1, nullptr, false, true);
    EXPECT_FALSE(tree->IsUpdatePending());
    // Expanding can.
    a->SetExpanded(true, false);
    EXPECT_TRUE(tree->IsUpdatePending());
    tree->UpdateTree(nullptr);
    // B, the last visible top-level node, disappears: A's guide now ends at its box.
    a->GetItem()->SetCanvasDirty(false);
    b->SetVisible(false, false);
    EXPECT_TRUE(b->GetItem()->IsHidden());
    EXPECT_TRUE(a->GetItem()->IsCanvasDirty());
    EXPECT_FALSE(tree->IsUpdatePending());
}

TEST_F(TreeViewTest, ClassNamesAndKinds) {
    CGUITextTreeView* tree = LoadTree();
    ASSERT_NE(nullptr, tree);
    nuk::CStr name;
    tree->GetClassName(name);
    EXPECT_STREQ("CGUITextTreeView", name.GetText());
    EXPECT_TRUE(tree->IsKindOf("CGUITreeView"));
    EXPECT_TRUE(tree->IsKindOf("CGUIListBox"));
    EXPECT_TRUE(tree->IsKindOf("CGUIControl"));
    EXPECT_FALSE(tree->IsClass("CGUITreeView"));
    CGUITreeView plain(wnd_);
    plain.GetClassName(name);
    EXPECT_STREQ("CGUITreeView", name.GetText());
    EXPECT_FALSE(plain.IsKindOf("CGUITextTreeView"));
    // The items of a text tree view are text tree controls.
    Add(tree, "A");
    tree->UpdateTree(nullptr);
    EXPECT_TRUE(tree->GetItem(0)->IsClass("CGUITextTreeControl"));
    EXPECT_TRUE(tree->GetItem(0)->IsKindOf("CGUITreeControl"));
}

}  // namespace
