// A window's size rules: limits, the pending size, the resize types of its children,
// docking and the limited size change.

#include <gtest/gtest.h>

#include <memory>

#include "../../NUK/ReportCapture.h"
#include "libkestle/gui/Wnd.h"

namespace {

CGUIWnd* Wnd(int x, int y, int width, int height) {
    CGUIWnd* wnd = new CGUIWnd(nullptr);
    wnd->SetPosAndSize(x, y, width, height);
    return wnd;
}

struct SLimitCase {
    int pending, change, expected;
};

TEST(WndResizeTest, LimitSizeChangeKeepsThePartOfTheWayInsideTheLimits) {
    // Limits 50 .. 100; the way runs from pending - change to pending.
    const SLimitCase kCases[] = {
        {40, 5, 0},      // below, from below
        {40, -30, -20},  // below, from inside (70): lo - N
        {40, -80, -50},  // below, from above (120): lo - hi
        {70, 30, 20},    // inside, from below (40): P - lo
        {70, 10, 10},    // inside, from inside
        {70, -40, -30},  // inside, from above (110): P - hi
        {120, 90, 50},   // above, from below (30): hi - lo
        {120, 40, 20},   // above, from inside (80): hi - N
        {120, 10, 0},    // above, from above
        {50, 0, 0},      // on the edges counts as inside
        {100, 50, 50},
    };
    for (const SLimitCase& c : kCases) {
        std::unique_ptr<CGUIWnd> wnd(Wnd(0, 0, 75, 75));
        wnd->SetMinimalSize(50, 50);
        wnd->SetMaximalSize(100, 100);
        int dw = c.pending - 75;
        int dh = 0;
        wnd->MoveAndResizeSelf(0, 0, dw, dh, true);  // the pending width becomes c.pending
        ASSERT_EQ(c.pending, wnd->GetRequestedWidth());
        int dx = c.change;
        int dy = c.change;
        wnd->LimitSizeChange(dx, dy);
        EXPECT_EQ(c.expected, dx) << "P " << c.pending << " D " << c.change;
    }
}

TEST(WndResizeTest, AWindowAtItsMinimumIsStuckMovesNoChildButStillDocks) {
    std::unique_ptr<CGUIWnd> main(Wnd(0, 0, 50, 50));
    CGUIWnd* resized = Wnd(0, 0, 20, 20);
    resized->SetAutoResize(true, false);
    main->AddControl(resized, false);
    CGUIWnd* docked = Wnd(5, 5, 10, 7);
    docked->SetDock(CGUIWnd::kDockBottom, false, true);
    main->AddControl(docked, false);

    int dw = -10;
    int dh = -10;
    EXPECT_TRUE(main->MoveAndResizeSelf(0, 0, dw, dh, true));
    EXPECT_EQ(0, dw);
    EXPECT_EQ(0, dh);
    main->MoveAndResize(0, 0, -10, -10, true);
    EXPECT_EQ(50, main->GetWidth());
    EXPECT_EQ(20, resized->GetWidth());
    EXPECT_EQ(0, docked->GetPosX());
    EXPECT_EQ(43, docked->GetPosY());
    EXPECT_EQ(50, docked->GetWidth());
}

TEST(WndResizeTest, ChildrenFollowTheAppliedChangeByTheirResizeTypes) {
    std::unique_ptr<CGUIWnd> main(Wnd(0, 0, 100, 100));
    main->SetMaximalSize(105, 4096);
    CGUIWnd* resize = Wnd(10, 10, 60, 60);
    CGUIWnd* move = Wnd(10, 10, 60, 60);
    CGUIWnd* still = Wnd(10, 10, 60, 60);
    CGUIWnd* notAuto = Wnd(10, 10, 60, 60);
    for (CGUIWnd* child : {resize, move, still, notAuto}) main->AddControl(child, false);
    for (CGUIWnd* child : {resize, move, still}) child->SetAutoResize(true, false);
    resize->SetResizeTypes(CGUIWnd::kResize, CGUIWnd::kNoResize);
    move->SetResizeTypes(CGUIWnd::kMove, CGUIWnd::kNoResize);
    still->SetResizeTypes(CGUIWnd::kNoResize, CGUIWnd::kNoResize);

    main->MoveAndResize(0, 0, 10, 0, true);  // only 5 fit below the maximum
    EXPECT_EQ(105, main->GetWidth());
    EXPECT_EQ(65, resize->GetWidth());
    EXPECT_EQ(10, resize->GetPosX());
    EXPECT_EQ(60, move->GetWidth());
    EXPECT_EQ(15, move->GetPosX());
    EXPECT_EQ(60, still->GetWidth());
    EXPECT_EQ(10, still->GetPosX());
    EXPECT_EQ(60, notAuto->GetWidth());
}

TEST(WndResizeTest, RelativeTypesKeepTheRatiosTruncatedTowardZero) {
    std::unique_ptr<CGUIWnd> main(Wnd(0, 0, 200, 100));
    CGUIWnd* child = Wnd(100, 0, 67, 50);  // X ratio 0.5, width ratio 0.335
    main->AddControl(child, false);
    child->SetAutoResize(true, false);
    child->SetResizeTypes(CGUIWnd::kRelMove, CGUIWnd::kNoResize);
    main->MoveAndResize(0, 0, 200, 0, true);
    EXPECT_EQ(400, main->GetWidth());
    EXPECT_EQ(200, child->GetPosX());
    EXPECT_EQ(67, child->GetWidth());

    child->SetResizeTypes(CGUIWnd::kRelResize, CGUIWnd::kNoResize);
    main->MoveAndResize(0, 0, -1, 0, true);  // 399 x 0.335 = 133.67: 133
    EXPECT_EQ(133, child->GetWidth());
}

TEST(WndResizeTest, ThePendingSizeRemembersAPullBeyondTheLimit) {
    std::unique_ptr<CGUIWnd> wnd(Wnd(0, 0, 80, 80));
    int dw = -60;
    int dh = 0;
    wnd->MoveAndResizeSelf(0, 0, dw, dh, true);  // asks 20: stays at 50
    EXPECT_EQ(50, wnd->GetWidth());
    EXPECT_EQ(-30, dw);
    dw = 20;
    wnd->MoveAndResizeSelf(0, 0, dw, dh, false);  // pending 40: still below
    EXPECT_EQ(50, wnd->GetWidth());
    EXPECT_EQ(0, dw);
    dw = 20;
    wnd->MoveAndResizeSelf(0, 0, dw, dh, false);  // pending 60
    EXPECT_EQ(60, wnd->GetWidth());
    EXPECT_EQ(10, dw);
    wnd->SetMinimalSize(-5, -1);
    EXPECT_EQ(0, wnd->GetMinWidth());
    EXPECT_EQ(0, wnd->GetMinHeight());
}

TEST(WndResizeTest, DockModesPlaceTheWindowAlongTheParentsEdges) {
    struct SDockCase {
        int mode;
        bool vertical, horizontal;
        int x, y, width, height;
    };
    const SDockCase kCases[] = {
        {CGUIWnd::kDockTop, false, true, 0, 0, 300, 20},
        {CGUIWnd::kDockBottom, false, true, 0, 180, 300, 20},
        {CGUIWnd::kDockLeft, true, false, 0, 0, 30, 200},
        {CGUIWnd::kDockTop, true, false, 7, 8, 30, 20},     // without its flag: untouched
        {CGUIWnd::kDockLeft, false, true, 7, 8, 30, 20},
        {CGUIWnd::kDockTopByVertical, true, false, 0, 0, 300, 20},
    };
    for (const SDockCase& c : kCases) {
        std::unique_ptr<CGUIWnd> main(Wnd(0, 0, 300, 200));
        CGUIWnd* child = Wnd(7, 8, 30, 20);
        main->AddControl(child, false);
        child->SetDock(c.mode, c.vertical, c.horizontal);
        main->DockChildren(0, 0, 0, 0);
        EXPECT_EQ(c.x, child->GetPosX()) << c.mode;
        EXPECT_EQ(c.y, child->GetPosY()) << c.mode;
        EXPECT_EQ(c.width, child->GetWidth()) << c.mode;
        EXPECT_EQ(c.height, child->GetHeight()) << c.mode;
    }
    // A main window is never docked.
    std::unique_ptr<CGUIWnd> main(Wnd(5, 5, 10, 10));
    main->SetDock(CGUIWnd::kDockTop, true, true);
    main->DockToParent(0, 0, 0, 0);
    EXPECT_EQ(5, main->GetPosX());
}

}  // namespace
