// A window's size rules: limits, the pending size, the resize types of its children,
// docking, the limited size change, and windows whose size comes from their window model.

#include <gtest/gtest.h>

#include <memory>

#include "../../NUK/ReportCapture.h"
#include "GuiModelFiles.h"
#include "libkestle/gui/GUIModel.h"
#include "libkestle/gui/Wnd.h"
#include "support/GuiFilesTest.h"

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

// Windows with a window model of a 10 x 8 first part, 20 x 12 middle tiles and a 10 x 8
// last part, loaded through the desktop's model manager.
class WndModelResizeTest : public gui_test::GuiFilesTest {
protected:
    void SetUp() override {
        GuiFilesTest::SetUp();
        WriteTestFile("first.txt", gui_model_test::QuadModelText(10, 8));
        WriteTestFile("middle.txt", gui_model_test::QuadModelText(20, 12));
        WriteTestFile("last.txt", gui_model_test::QuadModelText(10, 8));
    }
    // A window without size limits whose strip of three tiles runs along orientation; with
    // orientation none it is width x height.
    std::unique_ptr<CGUIWnd> StripWnd(int orientation, int scaleType, int width, int height) {
        std::unique_ptr<CGUIWnd> wnd(MakeWnd<CGUIWnd>("strip", 0, 0, width, height));
        wnd->SetMinimalSize(0, 0);
        auto* model = new CGUIModel(wnd.get());
        wnd->SetWindowModel(model);
        EXPECT_NE(nullptr, model->SetModel0("first.txt"));
        EXPECT_NE(nullptr, model->SetModel1("middle.txt"));
        EXPECT_NE(nullptr, model->SetModel2("last.txt"));
        model->SetOrientation(orientation);
        model->SetInitialSize(3);
        wnd->SetModelScaleType(scaleType);
        wnd->UpdateBoundingBox();
        return wnd;
    }
};

TEST_F(WndModelResizeTest, AStripIsCutToWholeTilesAndTakesTheSizeOfItsModel) {
    constexpr int kLeftRight = CGUIModel::MO_leftRight;
    constexpr int kTopDown = CGUIModel::MO_topDown;
    constexpr int kNone = CGUIModel::MO_none;
    struct SCase {
        int orientation, scaleType, dw, dh;
        int width, height, tiles;
    };
    const SCase kCases[] = {
        // Along the strip (80 x 12 left-right, 20 x 52 top-down): whole tiles of 20 or 12.
        {kLeftRight, 0, 25, 0, 100, 12, 4},
        {kLeftRight, 0, -25, 0, 40, 12, 1},
        {kTopDown, 0, 0, 25, 20, 76, 5},
        {kTopDown, 0, 0, -20, 20, 28, 1},
        // Fit keeps the window's own size (40 x 30): the tiles follow the asked width, which
        // stays, and the first part stretches to it.
        {kLeftRight, 1, 25, 0, 65, 30, 2},
        // Without an orientation the asked size stands, stretched or not.
        {kNone, 0, 25, 4, 65, 34, 3},
        {kNone, 1, 25, 4, 65, 34, 3},
    };
    for (const SCase& c : kCases) {
        SCOPED_TRACE(testing::Message() << c.orientation << " " << c.scaleType << " " << c.dw << " " << c.dh);
        std::unique_ptr<CGUIWnd> wnd = StripWnd(c.orientation, c.scaleType, 40, 30);
        wnd->MoveAndResize(0, 0, c.dw, c.dh, true);
        EXPECT_EQ(c.width, wnd->GetWidth());
        EXPECT_EQ(c.height, wnd->GetHeight());
        EXPECT_EQ(c.tiles, wnd->GetWindowModel()->GetInitialSize());
        if (c.scaleType == 1) {
            EXPECT_FLOAT_EQ(float(c.width) / 10.0f, wnd->GetModelScaleX());
            EXPECT_FLOAT_EQ(float(c.height) / 8.0f, wnd->GetModelScaleY());
        }
    }
}

TEST_F(WndModelResizeTest, SmallPullsOfADragAddUpToTheNextTile) {
    std::unique_ptr<CGUIWnd> wnd = StripWnd(CGUIModel::MO_leftRight, 0, 40, 30);
    wnd->MoveAndResize(0, 0, 0, 0, true);  // the drag starts: pending 80
    wnd->MoveAndResize(0, 0, 15, 0, false);  // pending 95: still three tiles
    EXPECT_EQ(80, wnd->GetWidth());
    wnd->MoveAndResize(0, 0, 15, 0, false);  // pending 110: four
    EXPECT_EQ(100, wnd->GetWidth());
    EXPECT_EQ(4, wnd->GetWindowModel()->GetInitialSize());
    EXPECT_EQ(110, wnd->GetRequestedWidth());
}

}  // namespace
