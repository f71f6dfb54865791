// The bars window of the GUI example (examples/gui/windows/bars.txt): it loads without a
// report, holds a scroll bar, a track bar, a progress bar and a stacked bar, and a frame
// draws them: the track bar's ticks (canvas shapes drawn with the desktop's face culling on),
// the progress bar's first bar and the stacked bar's four equal segments in their colours.

#include <fstream>
#include <sstream>
#include <string>

#include "libkestle/gui/controls/ProgressBar.h"
#include "libkestle/gui/controls/StackedBar.h"
#include "DescribedWindowTest.h"

namespace progress_bar_example_test {

class BarsExampleTest : public gui_test::DescribedWindowTest {
protected:
    // The example window, listed with the window manager at the desktop's corner.
    CGUIWnd* LoadExample() {
        std::ifstream in(MORVANE_TEST_DATA "/../../examples/gui/windows/bars.txt");
        std::stringstream text;
        text << in.rdbuf();
        CGUIWnd* wnd = LoadListed(text.str());
        if (wnd != nullptr) wnd->SetPosAndSize(0, 0, wnd->GetWidth(), wnd->GetHeight());
        return wnd;
    }
};

TEST_F(BarsExampleTest, TheBarsWindowLoadsAndDrawsEveryBar) {
    BeginConsoleCapture();
    CGUIWnd* wnd = LoadExample();
    const std::string console = ConsoleText();
    ASSERT_NE(nullptr, wnd);
    EXPECT_EQ(std::string::npos, console.find("GUI_ERROR")) << console;
    EXPECT_TRUE(wnd->FindControl("Scroll")->IsKindOf("CGUIScrollBar"));
    EXPECT_TRUE(wnd->FindControl("ScrollDown")->IsKindOf("CGUIScrollBar"));
    EXPECT_TRUE(wnd->FindControl("Track")->IsKindOf("CGUITrackBar"));
    auto* progress = dynamic_cast<CGUIProgressBar*>(wnd->FindControl("Progress"));
    auto* stacked = dynamic_cast<CGUIStackedBar*>(wnd->FindControl("Stacked"));
    ASSERT_NE(nullptr, progress);
    ASSERT_NE(nullptr, stacked);
    ASSERT_NE(nullptr, progress->GetBar(1));
    ASSERT_EQ(4, stacked->GetSegmentCount());

    Frame();
    // Track bar at (90, 46), 144 x 20: a six-pixel slider, ticks every 13.8 pixels from x 3,
    // rows 2..5.
    for (int x : {93, 106, 120}) EXPECT_EQ(0xFF000000u, Pixel(x, 49)) << x;
    EXPECT_NE(0xFF000000u, Pixel(99, 49));
    // Progress bar at (90, 70): its first bar from x 1, 86 wide.
    EXPECT_EQ(0xFF46A028u, Pixel(131, 76));
    // Stacked bar at (90, 88), 144 wide: four segments of 36.
    const uint32_t segments[] = {0xFF3246C8u, 0xFF28AAE6u, 0xFFC8823Cu, 0xFFAA5078u};
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(36 * i, stacked->GetSegment(i)->GetPosX()) << i;
        EXPECT_EQ(segments[i], Pixel(90 + 36 * i + 18, 95)) << i;
    }
    EXPECT_EQ(0, RlsTotal());
}

}  // namespace progress_bar_example_test
