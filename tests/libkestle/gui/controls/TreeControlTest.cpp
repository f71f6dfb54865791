// Tree controls: the guide lines, box and sign drawn on the canvas and read back as pixels,
// the selected look, DUMMY_STYLE 8 of both classes, and the presses that toggle a node.

#include <algorithm>
#include <memory>
#include <vector>

#include "libkestle/core/render/Canvas.h"
#include "libkestle/gui/controls/TreeControl.h"
#include "libkestle/gui/controls/TreeNode.h"
#include "platform/GuiSystem.h"
#include "support/GuiHarness.h"
#include "support/ButtonCanvasReader.h"

namespace {

using gui_test::Rgb;

constexpr uint32_t kWindowRgb = 0x00FFFFFF;        // window colour 0
constexpr uint32_t kHighlightRgb = 0x00800000;     // window colour 1: b 0x80
constexpr uint32_t kShadowRgb = 0x00808080;        // window colour 3
constexpr uint32_t kLightRgb = 0x0000FFFF;         // window colour 4: yellow
constexpr uint32_t kWindowTextRgb = 0x000000FF;    // COLOR_WINDOWTEXT: red
constexpr uint32_t kHighlightTextRgb = 0x0000FF00;  // COLOR_HIGHLIGHTTEXT: green

class TreeControlTest : public gui_test::GuiTest {
protected:
    void SetUp() override {
        GuiTest::SetUp();
        uint32_t colours[platform::kSysColorCount];
        for (int i = 0; i < platform::kSysColorCount; ++i) colours[i] = platform::GetSysColor(i);
        colours[platform::kColorWindowText] = kWindowTextRgb;
        colours[platform::kColorHighlightText] = kHighlightTextRgb;
        platform::SetSysColorTable(colours);
        wnd_ = AddMainWnd("W", 0, 0, 300, 200);
        // Nodes without a tree view: A (A1, A2), B.
        a_ = new CGUITreeNode(&root_);
        a1_ = new CGUITreeNode(a_);
        a2_ = new CGUITreeNode(a_);
        b_ = new CGUITreeNode(&root_);
        Advance(1000);  // GUI time well past 0
    }
    void TearDown() override {
        root_.DeleteChildren();
        GuiTest::TearDown();
    }
    template <class C = CGUITreeControl>
    C* AddControl(CGUITreeNode* node, int x = 20, int y = 30) {
        auto* control = new C(wnd_);
        control->SetName("Item");
        control->SetPosAndSize(x, y, 184, 20);
        control->SetWinColor(0, 0xFF, 0xFF, 0xFF);
        control->SetWinColor(1, 0x00, 0x00, 0x80);
        control->SetWinColor(3, 0x80, 0x80, 0x80);
        control->SetWinColor(4, 0xFF, 0xFF, 0x00);
        control->SetUserData(node);
        wnd_->AddControl(control, true);
        return control;
    }
    // Draws the control's canvas anew and reads it from (0, 0) of the control.
    void Render(CGUITreeControl* control) {
        control->SetCanvasDirty(true);
        control->UpdateCanvas();
        reader_.Draw(*control, control->GetCanvas());
        originX_ = control->GetAbsPosX();
        originY_ = control->GetAbsPosY();
    }
    uint32_t At(int x, int y) const { return reader_.Pixel(originX_ + x, originY_ + y); }
    // Presses the left button at x, y of the control.
    void PressAt(CGUITreeControl* control, int x, int y) {
        MoveTo(control->GetAbsPosX() + x, control->GetAbsPosY() + y);
        Press();
        Release();
    }

    gui_test::RecordingWnd* wnd_ = nullptr;
    CGUITreeNode root_{static_cast<CGUITreeView*>(nullptr)};
    CGUITreeNode* a_ = nullptr;
    CGUITreeNode* a1_ = nullptr;
    CGUITreeNode* a2_ = nullptr;
    CGUITreeNode* b_ = nullptr;
    gui_test::CanvasReader reader_{gui_test::GuiTest::kDesktopWidth, gui_test::GuiTest::kDesktopHeight};
    int originX_ = 0;
    int originY_ = 0;
};

TEST_F(TreeControlTest, ACollapsedTopLevelNodeDrawsItsBoxAndPlus) {
    CGUITreeControl* control = AddControl(a_);
    Render(control);
    // Box (4, 6) .. (12, 14), its inside clear but for the sign.
    const struct {
        int x, y;
        uint32_t colour;
    } kPixels[] = {
        {4, 6, kShadowRgb},       {12, 6, kShadowRgb},      {12, 14, kShadowRgb},    {4, 14, kShadowRgb},
        {8, 6, kShadowRgb},       {4, 10, kShadowRgb},      {5, 7, kWindowRgb},      {11, 13, kWindowRgb},
        {13, 10, kShadowRgb},     {16, 10, kShadowRgb},     {17, 10, kWindowRgb},    // stub to 16
        {6, 10, kWindowTextRgb},  {10, 10, kWindowTextRgb}, {8, 8, kWindowTextRgb},  // "+"
        {8, 12, kWindowTextRgb},  {9, 9, kWindowRgb},
        {8, 0, kWindowRgb},    // no line above: first top-level node
        {8, 18, kShadowRgb},   // B follows: the guide goes on down
        {16, 18, kWindowRgb},  // collapsed: nothing joins the children
        {100, 10, kWindowRgb},
    };
    for (const auto& p : kPixels) EXPECT_EQ(p.colour, At(p.x, p.y)) << p.x << ", " << p.y;
}

TEST_F(TreeControlTest, AnExpandedNodeDrawsAMinusAndJoinsItsChildren) {
    a_->SetExpanded(true, false);
    b_->SetVisibleFlag(false);  // no later visible sibling
    CGUITreeControl* control = AddControl(a_);
    Render(control);
    EXPECT_EQ(kWindowTextRgb, At(6, 10));
    EXPECT_EQ(kWindowTextRgb, At(10, 10));
    EXPECT_EQ(kWindowRgb, At(8, 8));  // no vertical stroke
    EXPECT_EQ(kShadowRgb, At(16, 10));
    EXPECT_EQ(kShadowRgb, At(16, 19));
    EXPECT_EQ(kWindowRgb, At(8, 18));  // nothing below its box
}

TEST_F(TreeControlTest, TheLastChildEndsItsGuideAtItsMiddle) {
    CGUITreeControl* control = AddControl(a2_);
    Render(control);
    EXPECT_EQ(kShadowRgb, At(16, 0));
    EXPECT_EQ(kShadowRgb, At(16, 10));
    EXPECT_EQ(kWindowRgb, At(16, 11));
    EXPECT_EQ(kShadowRgb, At(17, 10));
    EXPECT_EQ(kShadowRgb, At(24, 10));
    EXPECT_EQ(kWindowRgb, At(25, 10));
    // A has a later visible sibling (B): its guide passes through at x 8.
    EXPECT_EQ(kShadowRgb, At(8, 0));
    EXPECT_EQ(kShadowRgb, At(8, 19));
    // With B invisible it does not.
    b_->SetVisibleFlag(false);
    Render(control);
    EXPECT_EQ(kWindowRgb, At(8, 19));
    // A1, followed by A2, draws its guide the whole height.
    CGUITreeControl* first = AddControl(a1_, 20, 60);
    Render(first);
    EXPECT_EQ(kShadowRgb, At(16, 19));
}

TEST_F(TreeControlTest, SelectedLookAndTheItemWithoutNode) {
    CGUITreeControl* control = AddControl(a_);
    control->SetSelected(true);
    EXPECT_TRUE(control->IsCanvasDirty());
    Render(control);
    EXPECT_EQ(kHighlightRgb, At(100, 10));
    EXPECT_EQ(kLightRgb, At(4, 6));
    EXPECT_EQ(kHighlightTextRgb, At(8, 10));

    CGUITreeControl* bare = AddControl(nullptr, 20, 60);
    Render(bare);
    EXPECT_EQ(kWindowRgb, At(8, 10));
    EXPECT_EQ(kWindowRgb, At(4, 6));
}

TEST_F(TreeControlTest, DummyStyleEightDrawsNothingOrKeepsTheOldDrawing) {
    CGUITreeControl* plain = AddControl(a_);
    auto* text = AddControl<CGUITextTreeControl>(a_, 20, 60);
    Render(plain);
    Render(text);
    ASSERT_GT(plain->GetCanvas()->GetBatchCount(), 0u);
    const unsigned textBatches = text->GetCanvas()->GetBatchCount();
    ASSERT_GT(textBatches, 0u);
    plain->SetDummyStyle(CGUIControl::kStyleNoDummy);
    text->SetDummyStyle(CGUIControl::kStyleNoDummy);
    plain->Draw();
    text->Draw();
    EXPECT_EQ(0u, plain->GetCanvas()->GetBatchCount());
    EXPECT_EQ(textBatches, text->GetCanvas()->GetBatchCount());
}

TEST_F(TreeControlTest, PressesOnTheBoxOrTwiceQuicklyToggle) {
    CGUITreeControl* control = AddControl(a_);
    // On the box (edges included): at once.
    PressAt(control, 12, 14);
    EXPECT_TRUE(a_->IsExpanded());
    Advance(1000);
    PressAt(control, 4, 6);
    EXPECT_FALSE(a_->IsExpanded());
    Advance(1000);
    // Beside the box: only a second press within half a second.
    PressAt(control, 100, 10);
    EXPECT_FALSE(a_->IsExpanded());
    Advance(600);
    PressAt(control, 100, 10);
    EXPECT_FALSE(a_->IsExpanded());
    Advance(200);
    PressAt(control, 100, 10);
    EXPECT_TRUE(a_->IsExpanded());
    // A third quick press right after a toggle does not toggle again.
    Advance(100);
    PressAt(control, 100, 10);
    EXPECT_TRUE(a_->IsExpanded());
    EXPECT_NE(0, control->GetLastClickTime());
}

TEST_F(TreeControlTest, PressesOnALeafOrAnItemWithoutNodeChangeNothing) {
    CGUITreeControl* leaf = AddControl(a1_);
    CGUITreeControl* bare = AddControl(nullptr, 20, 60);
    // On the box (A1 is one level down: its box spans 12 .. 20): a toggle that changes
    // nothing, and no press is remembered.
    PressAt(leaf, 16, 10);
    EXPECT_EQ(0, leaf->GetLastClickTime());
    Advance(100);
    PressAt(leaf, 100, 10);
    EXPECT_NE(0, leaf->GetLastClickTime());
    Advance(100);
    PressAt(leaf, 100, 10);
    EXPECT_FALSE(a1_->IsExpanded());
    EXPECT_EQ(a1_, a_->GetChild(0));
    EXPECT_EQ(1, bare->OnLButtonDownClick(0, 0));
    EXPECT_EQ(0, bare->GetLastClickTime());
    // A single press is told to the parent as 26 either way.
    Advance(1000);
    Recorder().Clear();
    PressAt(leaf, 100, 10);
    const std::vector<int> codes = Recorder().Codes("Item");
    EXPECT_EQ(1, std::count(codes.begin(), codes.end(), 26));
}

TEST_F(TreeControlTest, ClassNamesKindsAndCopies) {
    CGUITreeControl* plain = AddControl(a_);
    auto* text = AddControl<CGUITextTreeControl>(a_, 20, 60);
    nuk::CStr name;
    text->GetClassName(name);
    EXPECT_STREQ("CGUITextTreeControl", name.GetText());
    EXPECT_TRUE(text->IsKindOf("CGUITreeControl"));
    EXPECT_TRUE(text->IsKindOf("CGUIControl"));
    EXPECT_FALSE(plain->IsKindOf("CGUITextTreeControl"));
    std::unique_ptr<CGUIControl> copy(text->Clone());
    EXPECT_TRUE(copy->IsClass("CGUITextTreeControl"));
    EXPECT_EQ(nullptr, copy->GetUserData());
    std::unique_ptr<CGUIControl> plainCopy(plain->Clone());
    EXPECT_TRUE(plainCopy->IsClass("CGUITreeControl"));
}

}  // namespace
