// The tool tip: its delay on the GUI clock, its placement by the mouse, hiding when the mouse
// moves away, the "mouseover_hints" option, and its look.

#include "libkestle/gui/ToolTip.h"

#include <algorithm>

#include "support/ButtonCanvasReader.h"
#include "support/GuiTextSupport.h"
#include "libkestle/core/stats/MemUsage.h"
#include "support/GuiHarness.h"

namespace {

using gui_test::RecordingWnd;

class ToolTipTest : public gui_text_test::GuiTextTest {
protected:
    CGUIToolTip& Tip() { return *Gui().GetToolTip(); }
    // A main window whose hint is "Hint", under the mouse at 100, 100.
    RecordingWnd* AddHintedWnd() {
        RecordingWnd* wnd = AddMainWnd("Hinted", 40, 40, 200, 150);
        wnd->SetTooltipText("Hint");
        return wnd;
    }
    // The tool tip's place and size: x, y, width, height.
    std::vector<int> TipRect() { return {Tip().GetPosX(), Tip().GetPosY(), Tip().GetWidth(), Tip().GetHeight()}; }
};

TEST_F(ToolTipTest, TheWindowManagerKeepsOneHiddenToolTipInFront) {
    ASSERT_NE(nullptr, Gui().GetToolTip());
    EXPECT_TRUE(Gui().HasWnd(Gui().GetToolTip()));
    EXPECT_TRUE(Tip().IsHidden());
    EXPECT_TRUE(Tip().IsMainWnd());
    EXPECT_EQ(nuk::CStr("ToolTip"), Tip().GetName());
    EXPECT_EQ(1, Tip().GetDummyStyle());
    EXPECT_TRUE(Tip().IsKindOf("CGUIWnd"));
    EXPECT_TRUE(Tip().IsKindOf("CGUIDrawable"));
    EXPECT_TRUE(Tip().IsClass("CGUIToolTip"));
    EXPECT_FALSE(Tip().IsClass("CGUIWnd"));
    CGUIWnd* other = AddMainWnd("Other", 0, 0, 50, 50);
    int tipAt = -1, otherAt = -1;
    for (int i = 0; i < Gui().GetWndCount(); ++i) {
        if (Gui().GetWnd(i) == static_cast<CGUIWnd*>(Gui().GetToolTip())) tipAt = i;
        if (Gui().GetWnd(i) == other) otherAt = i;
    }
    EXPECT_LT(tipAt, otherAt);  // an ordinary window comes behind it
}

TEST_F(ToolTipTest, TheHintAppearsOnlyAfterTheMouseHasRestedForTheDelay) {
    AddHintedWnd();
    MoveTo(100, 100);
    Advance(300);
    MoveTo(101, 100);  // pushes the hint back by the whole delay
    // The GUI timers fire once more than their period has passed.
    Advance(500);
    EXPECT_TRUE(Tip().IsHidden());
    Advance(1);
    EXPECT_FALSE(Tip().IsHidden());
    EXPECT_EQ(101, Tip().GetShownAtX());
    EXPECT_EQ(100, Tip().GetShownAtY());
    // Showing neither takes the focus nor changes the one timer the tool tip keeps.
    EXPECT_NE(static_cast<CGUIWnd*>(Gui().GetToolTip()), Gui().GetFocusedWnd());
    EXPECT_EQ(Gui().GetToolTip(), Gui().GetWnd(0));
    // The one-shot timer ended when it fired; the next move starts one again.
    EXPECT_EQ(0u, Tip().GetTimerIds().Size());
    MoveTo(102, 100);
    EXPECT_EQ(1u, Tip().GetTimerIds().Size());
    EXPECT_TRUE(Tip().IsTimerActive(Tip().GetTimerId()));
}

TEST_F(ToolTipTest, NoHintNoToolTip) {
    AddMainWnd("Plain", 40, 40, 200, 150);
    MoveTo(100, 100);
    Advance(600);
    EXPECT_TRUE(Tip().IsHidden());
    EXPECT_EQ((std::vector<int>{0, 0, 400, 150}), TipRect());  // left as it was made
}

TEST_F(ToolTipTest, HintsSwitchedOffPlaceTheToolTipButLeaveItHidden) {
    App().GetConfig()->SetBool("mouseover_hints", false);
    AddHintedWnd();
    MoveTo(100, 100);
    Advance(501);
    EXPECT_TRUE(Tip().IsHidden());
    nuk::CStr shown;
    Tip().GetText()->GetNarrowText(shown);
    EXPECT_STREQ("Hint", shown.GetText());
    const int w = Tip().GetTextWidth() + 10, h = Tip().GetTextHeight() + 6;
    EXPECT_EQ((std::vector<int>{100, 100 - h, w, h}), TipRect());
}

// The tool tip stands on the mouse, its bottom edge at the mouse, and keeps 5 pixels from the
// GUI's right edge and top. Without text it is the bare padding: 10 x 6.
TEST_F(ToolTipTest, PlacementByTheMouse) {
    const struct {
        int mouseX, mouseY;
        std::vector<int> rect;
    } kCases[] = {
        {100, 100, {100, 94, 10, 6}},
        {305, 100, {305, 94, 10, 6}},   // its right edge exactly at the margin
        {306, 100, {305, 94, 10, 6}},   // pushed back inside
        {319, 239, {305, 233, 10, 6}},
        {100, 11, {100, 5, 10, 6}},
        {100, 10, {100, 5, 10, 6}},     // y 4 is above the margin
        {0, 0, {0, 5, 10, 6}},
    };
    for (const auto& c : kCases) {
        MoveTo(c.mouseX, c.mouseY);
        Tip().PlaceNearMouse();
        EXPECT_EQ(c.rect, TipRect()) << c.mouseX << "," << c.mouseY;
    }
}

TEST_F(ToolTipTest, AMoveBeyondTheThresholdHidesTheShownToolTip) {
    AddHintedWnd();
    const struct {
        int dx, dy;
        bool hidden;
    } kCases[] = {
        {10, 0, false}, {0, 10, false}, {-10, -10, false}, {11, 0, true}, {0, -11, true}, {-11, 3, true},
    };
    for (const auto& c : kCases) {
        MoveTo(100, 100);
        Advance(501);
        ASSERT_FALSE(Tip().IsHidden());
        MoveTo(100 + c.dx, 100 + c.dy);
        EXPECT_EQ(c.hidden, Tip().IsHidden()) << c.dx << "," << c.dy;
        Tip().Hide();
    }
}

TEST_F(ToolTipTest, TheToolTipIsNeverHitSoClicksReachTheWindowBelow) {
    RecordingWnd* wnd = AddHintedWnd();
    auto* child = AddChild(wnd, "Child", 20, 20, 100, 100);
    MoveTo(100, 100);
    Advance(501);
    ASSERT_FALSE(Tip().IsHidden());
    EXPECT_FALSE(Tip().HitTest(Tip().GetPosX() + 2, Tip().GetPosY() + 2, true));
    MoveTo(Tip().GetPosX() + 2, Tip().GetPosY() + 2);
    Recorder().Clear();
    Press();
    const std::vector<int> codes = Recorder().Codes("Child");
    EXPECT_NE(codes.end(), std::find(codes.begin(), codes.end(), gui::kNotifyLButtonDown));
    (void)child;
}

TEST_F(ToolTipTest, APressOutsideAndAFocusChangeHideIt) {
    RecordingWnd* wnd = AddHintedWnd();
    MoveTo(100, 100);
    Advance(501);
    ASSERT_FALSE(Tip().IsHidden());
    Tip().OnPressOutside();
    EXPECT_TRUE(Tip().IsHidden());
    Tip().Show();
    ASSERT_FALSE(Tip().IsHidden());
    RecordingWnd* other = AddMainWnd("Other", 0, 0, 20, 20);
    EXPECT_TRUE(Tip().IsHidden());
    (void)wnd;
    (void)other;
}

// A tool tip of the test's own whose canvas can be drawn.
class DrawnToolTip : public CGUIToolTip {
public:
    using CGUIToolTip::CGUIToolTip;
    CCanvas* Canvas() { return m_canvas; }
};

TEST_F(ToolTipTest, DrawsTheInfoBackgroundInABlackFrame) {
    DrawnToolTip tip(Desktop());
    tip.SetPosAndSize(50, 60, 40, 20);
    tip.Draw();
    gui_test::CanvasReader reader(kDesktopWidth, kDesktopHeight);
    reader.Draw(tip, tip.Canvas());
    const uint32_t infoBk = platform::GetSysColor(platform::kColorInfoBk);
    const struct {
        int x, y;
        uint32_t colour;
    } kPixels[] = {
        {50, 60, 0}, {89, 60, 0}, {50, 79, 0}, {89, 79, 0}, {70, 60, 0}, {50, 70, 0},  // the frame
        {51, 61, infoBk}, {88, 78, infoBk}, {70, 70, infoBk},                       // inside it
        {49, 70, reader.kBackground}, {90, 70, reader.kBackground}, {70, 80, reader.kBackground},
    };
    for (const auto& p : kPixels) EXPECT_EQ(p.colour, reader.Pixel(p.x, p.y)) << p.x << "," << p.y;
}

TEST_F(ToolTipTest, ReportsItsMemoryUnderItsOwnLabel) {
    CMemUsageList list;
    Tip().GetMemUsage(list);
    const SMemUsageRecord* entry = list.Find("GUIToolTip");
    ASSERT_NE(nullptr, entry);
    EXPECT_EQ(20, entry->byteCount);
    EXPECT_EQ(1, entry->objectCount);
    EXPECT_NE(nullptr, list.Find("GUIWnd"));
}


// ---- With the hint's text in a real font ------------------------------------------------------

class ToolTipTextTest : public gui_text_test::GuiTextTest {
protected:
    CGUIToolTip& Tip() { return *Gui().GetToolTip(); }
};

TEST_F(ToolTipTextTest, TheToolTipTakesTheHintAndStandsOnTheMouse) {
    RecordingWnd* wnd = AddMainWnd("Hinted", 0, 0, 320, 240);
    wnd->SetTooltipText("Hint text");
    const struct {
        int mouseX, mouseY;
        bool atRightEdge, atTop;
    } kCases[] = {{100, 120, false, false}, {318, 120, true, false}, {100, 3, false, true}};
    for (const auto& c : kCases) {
        MoveTo(c.mouseX, c.mouseY);
        Advance(501);
        ASSERT_FALSE(Tip().IsHidden());
        nuk::CStr shown;
        Tip().GetText()->GetNarrowText(shown);
        EXPECT_STREQ("Hint text", shown.GetText());
        const int w = Tip().GetTextWidth() + 10;
        const int h = Tip().GetTextHeight() + 6;
        EXPECT_GT(Tip().GetTextWidth(), 20);
        EXPECT_GT(Tip().GetTextHeight(), 5);
        EXPECT_EQ(w, Tip().GetWidth());
        EXPECT_EQ(h, Tip().GetHeight());
        EXPECT_EQ(c.atRightEdge ? kDesktopWidth - 5 - w : c.mouseX, Tip().GetPosX()) << c.mouseX;
        EXPECT_EQ(c.atTop ? 5 : c.mouseY - h, Tip().GetPosY()) << c.mouseY;
        Tip().Hide();
    }
}

}  // namespace
