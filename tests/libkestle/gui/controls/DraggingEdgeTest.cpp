// Dragging edges: the parent's resize for each edge by the drift table (raw size deltas,
// positions limited by LimitSizeChange), overshooting a size limit, the handle following its
// parent's size along its edge (strips and boxes), the keywords read and written back, the
// default corner and the report for a draggable handle.

#include "libkestle/gui/controls/DraggingEdge.h"

#include <algorithm>
#include <array>
#include <memory>
#include <string>
#include <vector>

#include "support/GuiDescription.h"
#include "support/GuiFilesTest.h"

namespace {

using EdgeRect = std::array<int, 4>;  // x, y, width, height

// Uses GetPosX and GetPosY, not the absolute positions that PressOn reads, because the expected
// tables hold the values given to AddMainWnd and SetPosAndSize.
EdgeRect RectOf(CGUIDrawable& wnd) { return {wnd.GetPosX(), wnd.GetPosY(), wnd.GetWidth(), wnd.GetHeight()}; }

class DraggingEdgeTest : public gui_test::GuiFilesTest {
protected:
    // Main window at rect with the given limits, and a 10 x 10 handle of edge at hx, hy in
    // it.
    CGUIDraggingEdge* AddHandle(int edge, EdgeRect rect, int hx, int hy, EdgeRect limits) {
        main_ = AddMainWnd("Main", rect[0], rect[1], rect[2], rect[3]);
        main_->SetMinimalSize(limits[0], limits[1]);
        main_->SetMaximalSize(limits[2], limits[3]);
        auto* handle = new CGUIDraggingEdge(main_);
        handle->SetName("Edge");
        handle->SetEdge(edge);
        handle->SetPosAndSize(hx, hy, 10, 10);
        // From here on the window holds the handle: the tests delete main_ alone and never the
        // handle.
        main_->AddControl(handle, true);
        return handle;
    }
    // Presses the left button on the handle's middle; answers that point.
    std::array<int, 2> PressOn(CGUIDraggingEdge* handle) {
        // Taken before the press and returned, because the handle can move with its window during
        // the drag; the tests measure every later mouse place from this fixed point.
        const std::array<int, 2> at = {handle->GetAbsPosX() + 5, handle->GetAbsPosY() + 5};
        // A second on the test clock separates this press from that of the previous case, so that
        // the two cannot count as a double click.
        Advance(1000);
        MoveTo(at[0], at[1]);
        Press();
        return at;
    }

    gui_test::RecordingWnd* main_ = nullptr;
};

// A left or top edge changes position and size together, so that the opposite side stays put. For
// kTop the 10 down give y 60 + 10 = 70 and height 80 - 10 = 70, with the bottom still at 140; for
// kRight only the width changes, 100 + 20 = 120.
TEST_F(DraggingEdgeTest, EachEdgeResizesAndMovesItsParentByTheDriftTable) {
    using E = CGUIDraggingEdge;
    // Main at 60, 60, 100 x 80, limits 50 x 50 to 160 x 120; the mouse moves by (+20, +10).
    const struct {
        int edge;
        EdgeRect after;
    } kCases[] = {
        {E::kTop, {60, 70, 100, 70}},         {E::kBottom, {60, 60, 100, 90}},
        {E::kLeft, {80, 60, 80, 80}},         {E::kRight, {60, 60, 120, 80}},
        {E::kTopLeft, {80, 70, 80, 70}},      {E::kTopRight, {60, 70, 120, 70}},
        {E::kBottomLeft, {80, 60, 80, 90}},   {E::kBottomRight, {60, 60, 120, 90}},
    };
    for (const auto& c : kCases) {
        // The 10 x 10 handle at 45, 35 sits in the middle of the 100 x 80 window, so the result
        // depends on the edge set and not on where the handle lies.
        CGUIDraggingEdge* handle = AddHandle(c.edge, {60, 60, 100, 80}, 45, 35, {50, 50, 160, 120});
        const auto at = PressOn(handle);
        // Both axes move in every case, which also shows that a side ignores movement along
        // itself: kTop keeps x and width despite the 20 to the right.
        MoveTo(at[0] + 20, at[1] + 10, 1);
        Release();
        EXPECT_EQ(c.after, RectOf(*main_)) << c.edge;
        // RemoveWnd hands back the unlisted window for the caller to delete; this comes before the
        // next AddHandle, which overwrites main_.
        delete Gui().RemoveWnd(main_);
    }
    EXPECT_EQ(0, RlsTotal());
}

// The size follows the mouse's whole way from the press point, not the step from the last limited
// size. In the first case 200 + 30 = 230 is held at 220, 200 + 25 = 225 still gives 220, and only
// 200 + 15 = 215 shrinks the window; steps added to the limited size would give 215 at the second
// move already.
TEST_F(DraggingEdgeTest, AMouseBeyondASizeLimitMustComeBackPastItBeforeTheSizeChanges) {
    using E = CGUIDraggingEdge;
    const struct {
        const char* name;
        int edge;
        // Where the size is limited, the position is too. With kTop the bottom lies at 200: moving
        // 50 down would leave a height of 50, the minimum makes it 80, and y stops at 200 - 80 =
        // 120 instead of 150.
        EdgeRect window, limits;
        int hx, hy;
        std::vector<std::array<int, 2>> moves;  // mouse places relative to the press point
        std::vector<EdgeRect> after;            // the window after each move
    } kCases[] = {
        {"bottom-right against the maximal width", E::kBottomRight, {10, 10, 200, 100}, {1, 1, 220, 300}, 190, 90,
         {{30, 20}, {25, 20}, {15, 20}},
         {{10, 10, 220, 120}, {10, 10, 220, 120}, {10, 10, 215, 120}}},
        {"top against the minimal height", E::kTop, {10, 100, 200, 100}, {1, 80, 4096, 4096}, 0, 0,
         {{0, -15}, {0, 50}},
         {{10, 85, 200, 115}, {10, 120, 200, 80}}},
        {"top-left against both limits", E::kTopLeft, {100, 100, 100, 100}, {80, 80, 150, 150}, 0, 0,
         {{-30, -30}, {40, 40}, {-80, -80}},
         {{70, 70, 130, 130}, {120, 120, 80, 80}, {50, 50, 150, 150}}},
    };
    for (const auto& c : kCases) {
        CGUIDraggingEdge* handle = AddHandle(c.edge, c.window, c.hx, c.hy, c.limits);
        const auto at = PressOn(handle);
        for (std::size_t i = 0; i < c.moves.size(); ++i) {
            MoveTo(at[0] + c.moves[i][0], at[1] + c.moves[i][1], 1);
            EXPECT_EQ(c.after[i], RectOf(*main_)) << c.name << ", move " << i;
        }
        Release();
        // The opposite edges stayed where they were for the moving edges.
        delete Gui().RemoveWnd(main_);
    }
}

// A strip stretches with its side, while a box keeps its size and shifts by half the growth: the
// kTop strip widens from 200 to 240, the kTop box moves from x 90 to 90 + 40 / 2 = 110. Corners
// keep 8 x 8 and follow the right and bottom sides by the full growth.
TEST_F(DraggingEdgeTest, TheHandleFollowsItsEdgeWhenTheParentGrows) {
    using E = CGUIDraggingEdge;
    // The parent (200 x 100) grows by 40 x 20.
    const struct {
        int edge;
        bool box;
        EdgeRect before, after;
    } kCases[] = {
        {E::kTop, false, {0, 0, 200, 4}, {0, 0, 240, 4}},
        {E::kTop, true, {90, 0, 20, 6}, {110, 0, 20, 6}},
        {E::kBottom, false, {0, 96, 200, 4}, {0, 116, 240, 4}},
        {E::kBottom, true, {90, 94, 20, 6}, {110, 114, 20, 6}},
        {E::kLeft, false, {0, 0, 4, 100}, {0, 0, 4, 120}},
        {E::kLeft, true, {0, 40, 6, 20}, {0, 50, 6, 20}},
        {E::kRight, false, {196, 0, 4, 100}, {236, 0, 4, 120}},
        {E::kRight, true, {194, 40, 6, 20}, {234, 50, 6, 20}},
        {E::kTopLeft, false, {0, 0, 8, 8}, {0, 0, 8, 8}},
        {E::kTopRight, true, {192, 0, 8, 8}, {232, 0, 8, 8}},
        {E::kBottomLeft, false, {0, 92, 8, 8}, {0, 112, 8, 8}},
        {E::kBottomRight, false, {192, 92, 8, 8}, {232, 112, 8, 8}},
    };
    for (const auto& c : kCases) {
        CGUIDraggingEdge* handle = AddHandle(c.edge, {0, 0, 200, 100}, 0, 0, {1, 1, 4096, 4096});
        handle->SetBoxEdge(c.box);
        handle->SetPosAndSize(c.before[0], c.before[1], c.before[2], c.before[3]);
        // The four numbers are changes, not a new place and size: 200 x 100 becomes 240 x 120.
        main_->MoveAndResize(0, 0, 40, 20, true);
        EXPECT_EQ(c.after, RectOf(*handle)) << c.edge << (c.box ? " box" : " strip");
        delete Gui().RemoveWnd(main_);
    }
}

TEST_F(DraggingEdgeTest, KeywordsAreReadAndWrittenBackAndTheDefaultIsTheBottomRightCorner) {
    const struct {
        const char* properties;
        int edge;
        bool box;
        const char* written;  // the handle's own keywords as written
    } kCases[] = {
        {"", CGUIDraggingEdge::kBottomRight, false, "BOTTOM_RIGHT"},
        {"BOX_EDGE LEFT", CGUIDraggingEdge::kLeft, true, "BOX_EDGE LEFT"},
        {"LEFT TOP", CGUIDraggingEdge::kTop, false, "TOP"},  // the last one read wins
        {"TOP_RIGHT BOX_EDGE", CGUIDraggingEdge::kTopRight, true, "BOX_EDGE TOP_RIGHT"},
        {"BOTTOM", CGUIDraggingEdge::kBottom, false, "BOTTOM"},
        {"BOTTOM_LEFT", CGUIDraggingEdge::kBottomLeft, false, "BOTTOM_LEFT"},
        {"RIGHT", CGUIDraggingEdge::kRight, false, "RIGHT"},
        {"TOP_LEFT", CGUIDraggingEdge::kTopLeft, false, "TOP_LEFT"},
    };
    for (const auto& c : kCases) {
        auto wnd = std::make_unique<CGUIWnd>(Desktop());
        const std::string text = std::string("WINDOW \"W\" CONTROLS DRAGGING_EDGE \"E\" PROPERTIES ") + c.properties +
                                 " POSX 1 POSY 2 WIDTH 8 HEIGHT 8 END_OF_PROPERTIES END_OF_GUI_COMPONENT \"E\" "
                                 "END_OF_CONTROLS END_OF_GUI_COMPONENT \"W\"";
        ASSERT_EQ(0, wnd->LoadFromString(text.c_str())) << c.properties;
        auto* handle = dynamic_cast<CGUIDraggingEdge*>(wnd->FindControl("E"));
        ASSERT_NE(nullptr, handle) << c.properties;
        EXPECT_EQ(c.edge, handle->GetEdge()) << c.properties;
        EXPECT_EQ(c.box, handle->IsBoxEdge()) << c.properties;
        // No case asks for AUTO_RESIZE, so this is the setting a handle has by itself.
        EXPECT_TRUE(handle->GetAutoResize()) << c.properties;

        const std::string saved = gui_test::SaveDescription(handle, "edge.txt", false);
        const std::vector<std::string> tokens = gui_test::DescriptionTokens(saved);
        const std::size_t at = std::find(tokens.begin(), tokens.end(), "PROPERTIES") - tokens.begin();
        std::string own;
        // The handle's own keywords are written first, so they end at the first general one.
        for (std::size_t i = at + 1; i < tokens.size() && tokens[i] != "POSX" && tokens[i] != "AUTO_RESIZE"; ++i)
            own += (own.empty() ? "" : " ") + tokens[i];
        EXPECT_EQ(c.written, own) << c.properties;

        auto copy = std::make_unique<CGUIWnd>(Desktop());
        // Cuts off whatever the saved text has before the type keyword, so that the handle can
        // stand inside a CONTROLS block; if the keyword were missing, substr would throw.
        const std::string window = "WINDOW \"W\" CONTROLS " + saved.substr(saved.find("DRAGGING_EDGE")) +
                                   " END_OF_CONTROLS END_OF_GUI_COMPONENT \"W\"";
        ASSERT_EQ(0, copy->LoadFromString(window.c_str())) << c.properties;
        auto* again = dynamic_cast<CGUIDraggingEdge*>(copy->FindControl("E"));
        ASSERT_NE(nullptr, again);
        EXPECT_EQ(saved, gui_test::SaveDescription(again, "again.txt", false)) << c.properties;
        std::unique_ptr<CGUIControl> clone(again->Clone());
        auto* cloned = dynamic_cast<CGUIDraggingEdge*>(clone.get());
        ASSERT_NE(nullptr, cloned);
        EXPECT_EQ(c.edge, cloned->GetEdge());
        EXPECT_EQ(c.box, cloned->IsBoxEdge());
    }
    EXPECT_EQ(0, RlsTotal());
}

TEST_F(DraggingEdgeTest, ADraggableHandleIsReportedAndStillResizes) {
    CGUIDraggingEdge* handle = AddHandle(CGUIDraggingEdge::kRight, {10, 10, 100, 80}, 90, 35, {1, 1, 4096, 4096});
    handle->SetDraggable(true);
    // A draggable component gets no drift from the mouse: the step is called as the
    // command target would call it for a held handle.
    const auto at = PressOn(handle);
    // Ten to the right of the press point makes the width 100 + 10 = 110: the report does not stop
    // the resize.
    handle->OnDrift(at[0] + 10, at[1], true);
    EXPECT_EQ(1, Rls("Should be called only for nondraggable components!\n"));
    EXPECT_EQ(110, main_->GetWidth());
    Release();
}

}  // namespace
