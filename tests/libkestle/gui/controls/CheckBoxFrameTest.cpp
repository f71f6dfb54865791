// A check box drawn by the GUI's own frame, where back faces are culled, shows its face: the
// box's quads turn the way the frame draws.

#include <cstdint>

#include "libkestle/gui/controls/CheckBox.h"
#include "support/GuiGraphicsHarness.h"

namespace {

class CheckBoxFrameTest : public gui_test::GraphicsTest {};

TEST_F(CheckBoxFrameTest, TheFaceSurvivesTheFramesCulling) {
    auto* main = AddMainWnd<CGUIWnd>("Main", 0, 0, 200, 100);
    main->SetDummyStyle(CGUIControl::kStyleNoDummy);
    auto* box = new CGUICheckBox(main);
    box->SetName("Box");
    box->SetPosAndSize(20, 20, 100, 16);
    main->AddControl(box, true);
    Frame();
    const uint32_t face = platform::GetSysColor(platform::kColorBtnFace) | 0xFF000000u;
    EXPECT_EQ(face, Pixel(20 + 50, 20 + 8));
    EXPECT_EQ(face, Pixel(20 + 99, 20 + 15));
    EXPECT_EQ(kClear, Pixel(20 + 100, 20 + 8));
}

}  // namespace
