// Tree views drawn through the frame on the real context, with a depth buffer as the GUI's
// desktop has: the items' backgrounds (the selected one's in the highlight colour), guide
// lines and signs reach the screen over the list's own background.

#include <string>

#include "libkestle/gui/controls/TreeControl.h"
#include "libkestle/gui/controls/TreeView.h"
#include "platform/GuiSystem.h"
#include "support/GuiGraphicsHarness.h"
#include "support/TreeViewDescription.h"

namespace {

class TreeViewDrawTest : public gui_test::GraphicsTest {};

TEST_F(TreeViewDrawTest, ItemsDrawOverTheListWithTheSelectedOneHighlighted) {
    auto* wnd = MakeWnd<gui_test::RecordingWnd>("W", 0, 0, 300, 200);
    const std::string text = gui_test::TreeViewWindow("TEXT_TREE_VIEW", gui_test::TreeControlEntry("Item"));
    ASSERT_EQ(0, wnd->LoadFromString(text.c_str()));
    Gui().AddWnd(wnd);
    auto* tree = dynamic_cast<CGUITextTreeView*>(wnd->FindControl("Tree"));
    ASSERT_NE(nullptr, tree);
    tree->Clear();
    CGUITextTreeNode* a = tree->AddTextNode("Item", nullptr, "", nullptr, true, true, nullptr, nullptr);
    CGUITextTreeNode* b = tree->AddTextNode("Item", nullptr, "", nullptr, false, true, nullptr, nullptr);
    tree->AddTextNode("Item", a, "", nullptr, false, true, nullptr, nullptr);
    tree->AddTextNode("Item", b, "", nullptr, false, true, nullptr, nullptr);
    tree->UpdateTree(nullptr);
    // A's background in a colour of its own, to tell it from the list's.
    a->SetBackgroundColour(1.0f, 0.0f, 1.0f);
    tree->SetSelectedControl(b->GetItem(), false);
    Frame();

    const int ax = a->GetItem()->GetAbsPosX(), ay = a->GetItem()->GetAbsPosY();
    const int bx = b->GetItem()->GetAbsPosX(), by = b->GetItem()->GetAbsPosY();
    // A: its own background, its box in the shadow colour, its "-" in the window text colour.
    EXPECT_TRUE(Near(0xFFFF00FFu, Pixel(ax + 100, ay + 10))) << std::hex << Pixel(ax + 100, ay + 10);
    EXPECT_TRUE(Near(SysPixel(platform::kColorBtnShadow), Pixel(ax + 4, ay + 6)));
    EXPECT_TRUE(Near(SysPixel(platform::kColorWindowText), Pixel(ax + 6, ay + 10)));
    // B, selected: highlight background, light box, highlight-text "+".
    EXPECT_TRUE(Near(SysPixel(platform::kColorHighlight), Pixel(bx + 100, by + 10)))
        << std::hex << Pixel(bx + 100, by + 10);
    EXPECT_TRUE(Near(SysPixel(platform::kColorBtnHighlight), Pixel(bx + 4, by + 6)));
    EXPECT_TRUE(Near(SysPixel(platform::kColorHighlightText), Pixel(bx + 8, by + 8)));
}

}  // namespace
