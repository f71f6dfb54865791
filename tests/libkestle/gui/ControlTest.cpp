// The control base: kinds, hit testing by kind, drawing by DUMMY_STYLE, debug controls,
// clones, the memory report and the control level's keywords written back.

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>

#include "libkestle/core/render/Canvas.h"
#include "libkestle/core/stats/MemUsage.h"
#include "libkestle/gui/Control.h"
#include "support/ButtonCanvasReader.h"
#include "support/GuiDescription.h"
#include "support/GuiHarness.h"

namespace {

// A control whose canvas the test can look at.
class CanvasProbeControl : public CGUIControl {
public:
    using CGUIControl::CGUIControl;
    CCanvas* Canvas() const { return m_canvas; }
    // Writes the member directly, without a description to load; the next Draw uses it.
    void SetStyle(int style) { m_dummyStyle = style; }
    using CGUIControl::SetFocusedFlag;
};

// Gives each test a main window of 200 x 150 at 0, 0. Because of that origin, the positions of its
// direct children are desktop positions as well, which the hit and pixel tests rely on.
class ControlTest : public gui_test::GuiTest {
protected:
    // The base fixture is set up first, since the main window is added through it.
    void SetUp() override {
        GuiTest::SetUp();
        main_ = AddMainWnd<CGUIWnd>("Main", 0, 0, 200, 150);
    }
    // A control child of parent at x, y (relative) of width x height.
    template <class C = CGUIControl>
    C* AddControl(CGUIWnd* parent, const char* name, int kind, int x, int y, int width, int height) {
        // Constructing with a parent sets the parent link but does not add the control to the
        // list; that takes the AddControl call at the end.
        auto* control = new C(parent);
        control->SetName(name);
        control->SetControlType(kind);
        control->SetPosAndSize(x, y, width, height);
        // The selection area is set to the full rectangle, so the hit tests depend on kind and
        // position alone.
        control->SetSelectionArea(0, 0, width, height);
        // Comes last, when name, kind and size are in place, because true makes the parent
        // initialize the child. From here on the parent owns it.
        parent->AddControl(control, true);
        return control;
    }
    CGUIWnd* main_ = nullptr;
};

TEST_F(ControlTest, HitTestingFollowsTheKind) {
    CGUIControl* plain = AddControl(main_, "plain", CGUIControl::kControl, 10, 10, 20, 20);
    CGUIControl* label = AddControl(main_, "label", CGUIControl::kLabel, 40, 10, 20, 20);
    CGUIControl* customLabel = AddControl(main_, "clabel", CGUIControl::kCustomLabel, 70, 10, 20, 20);
    CGUIControl* empty = AddControl(main_, "empty", CGUIControl::kContainer, 100, 10, 20, 20);
    CGUIControl* box = AddControl(main_, "box", CGUIControl::kCustomContainer, 10, 50, 100, 50);
    // On the desktop this control starts at 10 + 60 = 70, 50 + 10 = 60 and is 10 pixels wide and
    // high, so 75, 65 hits it and 20, 60 meets only the bare box.
    AddControl(box, "inner", CGUIControl::kControl, 60, 10, 10, 10);

    // One probe: a control, a desktop point and the expected answer. The points for the labels and
    // the empty container lie inside their rectangles, so those misses come from the kind and not
    // from the position.
    struct SCase {
        CGUIControl* control;
        int x, y;
        bool hit;
    };
    const SCase cases[] = {
        {plain, 15, 15, true},      {plain, 35, 15, false},       {label, 45, 15, false},
        {customLabel, 75, 15, false}, {empty, 105, 15, false},    {box, 20, 60, false},  // not on a child
        {box, 75, 65, true},        // on the inner control
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.control->GetName().GetText());
        EXPECT_EQ(c.hit, c.control->HitTest(c.x, c.y, false)) << c.x << "," << c.y;
    }
    // The same point hit while the control was visible.
    plain->Hide();
    EXPECT_FALSE(plain->HitTest(15, 15, false));
}

TEST_F(ControlTest, DummyStyleDrawsBackgroundAndFrameOnTheCanvas) {
    auto* control = AddControl<CanvasProbeControl>(main_, "c", CGUIControl::kControl, 0, 0, 40, 30);
    float face[3], shadow[3];
    // The expected colours are read from the control itself, so the test does not depend on the
    // system's colour table.
    control->GetWinColor(2, face);
    control->GetWinColor(3, shadow);

    control->SetStyle(5);  // FullAndBorder
    control->Draw();
    ASSERT_NE(nullptr, control->Canvas());
    // The order counts: the background is batch 0 and the frame batch 1.
    ASSERT_EQ(2u, control->Canvas()->GetBatchCount());
    const SCanvasBatch& background = control->Canvas()->GetBatch(0);
    EXPECT_FLOAT_EQ(face[0], background.red);
    EXPECT_EQ(4, background.vertexCount);
    // The background is inset by one pixel on each side.
    float minX = 1e9f, maxX = -1e9f;
    for (int i = 0; i < background.vertexCount; ++i) {
        // A vertex takes three floats, so 3 * i is the x of vertex i. With a width of 40 and the
        // inset, x runs from 1 to 39.
        minX = std::min(minX, background.vertices[3 * i]);
        maxX = std::max(maxX, background.vertices[3 * i]);
    }
    EXPECT_FLOAT_EQ(1.0f, minX);
    EXPECT_FLOAT_EQ(39.0f, maxX);
    EXPECT_FLOAT_EQ(shadow[0], control->Canvas()->GetBatch(1).red);
    EXPECT_GE(control->Canvas()->GetBatch(1).vertexMemId, 0);  // uploaded

    // With the focus the frame is black.
    control->SetFocusedFlag(true);
    // Style 1 gives the frame without the background, so the frame is now batch 0. The count of
    // one also shows that Draw replaces the earlier batches instead of adding to them.
    control->SetStyle(1);
    control->Draw();
    ASSERT_EQ(1u, control->Canvas()->GetBatchCount());
    EXPECT_FLOAT_EQ(0.0f, control->Canvas()->GetBatch(0).red);
    EXPECT_FLOAT_EQ(0.0f, control->Canvas()->GetBatch(0).blue);

    // Caption alone draws nothing; labels, containers and NoDummy neither.
    for (int style : {2, 8}) {
        control->SetStyle(style);
        control->Draw();
        EXPECT_EQ(0u, control->Canvas()->GetBatchCount()) << style;
    }
    // Style 5 gave two batches above, so the empty canvas that follows is due to the label kind
    // alone.
    control->SetStyle(5);
    control->MakeLabel();
    control->Draw();
    EXPECT_EQ(0u, control->Canvas()->GetBatchCount());
}

TEST_F(ControlTest, DummyStyleIsSeenInThePixels) {
    auto* control = AddControl<CanvasProbeControl>(main_, "c", CGUIControl::kControl, 20, 10, 40, 30);
    // Takes the entry's bytes and not the floats of GetWinColor, so the result can be compared
    // exactly with a pixel.
    auto byteColor = [&](int index) {
        const CGUIDrawable::SWinColor& c = control->GetWinColorEntry(index);
        return gui_test::Rgb(c.r, c.g, c.b);
    };
    gui_test::CanvasReader reader(kDesktopWidth, kDesktopHeight);
    control->SetStyle(5);  // FullAndBorder
    control->Draw();
    reader.Draw(*control, control->Canvas());
    EXPECT_EQ(byteColor(3), reader.Pixel(20, 10));   // frame corner
    // The control covers x 20 to 59 and y 10 to 39: 20 + 40 - 1 = 59 and 10 + 30 - 1 = 39.
    EXPECT_EQ(byteColor(3), reader.Pixel(59, 39));   // the frame's far corner
    EXPECT_EQ(byteColor(2), reader.Pixel(40, 25));   // background
    EXPECT_EQ(gui_test::CanvasReader::kBackground, reader.Pixel(61, 25));

    // This pixel had the face colour a moment ago. Reading the background now shows both that a
    // container draws nothing and that the reader starts each Draw afresh.
    control->MakeContainer();
    control->Draw();
    reader.Draw(*control, control->Canvas());
    EXPECT_EQ(gui_test::CanvasReader::kBackground, reader.Pixel(40, 25));
}

TEST_F(ControlTest, DebugControlStaysHidden) {
    CGUIControl* control = AddControl(main_, "d", CGUIControl::kControl, 0, 0, 10, 10);
    control->MakeDebug();
    EXPECT_TRUE(control->IsHidden());
    // Show must have no effect on a debug control, so making it visible takes more than the usual
    // call.
    control->Show();
    EXPECT_TRUE(control->IsHidden());
    EXPECT_TRUE(control->IsDebugComponent());
}

TEST_F(ControlTest, ControlTypeTurnsCustomControlsIntoTheirCustomVariants) {
    struct SCase {
        const char* entry;
        int kind;
    };
    // CONTROL_TYPE gives the custom variant only after CUSTOM_CONTROL. After CUSTOM_LABEL it sets
    // the plain kind, and when it is given twice the last value holds.
    const SCase cases[] = {
        {R"(CUSTOM_CONTROL "T" "c" PROPERTIES CONTROL_TYPE LABEL END_OF_PROPERTIES)", CGUIControl::kCustomLabel},
        {R"(CUSTOM_CONTROL "T" "c" PROPERTIES CONTROL_TYPE CONTAINER END_OF_PROPERTIES)", CGUIControl::kCustomContainer},
        {R"(CUSTOM_LABEL "T" "c" PROPERTIES CONTROL_TYPE CONTAINER END_OF_PROPERTIES)", CGUIControl::kContainer},
        {R"(CONTAINER "c" PROPERTIES CONTROL_TYPE LABEL END_OF_PROPERTIES)", CGUIControl::kLabel},
        {R"(CUSTOM_LABEL "T" "c")", CGUIControl::kCustomLabel},
        {R"(CONTROL "c" PROPERTIES CONTROL_TYPE LABEL CONTROL_TYPE CONTAINER END_OF_PROPERTIES)", CGUIControl::kContainer},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.entry);
        CGUIWnd wnd(Desktop());
        // The closing tag is added here for a control named c, so each entry in the table has to
        // use that name.
        const std::string text = std::string(R"(WINDOW "W" CONTROLS )") + c.entry +
                                 R"( END_OF_GUI_COMPONENT "c" END_OF_CONTROLS END_OF_GUI_COMPONENT "W")";
        ASSERT_EQ(0, wnd.LoadFromString(text.c_str()));
        auto* control = dynamic_cast<CGUIControl*>(wnd.GetControl(0));
        ASSERT_NE(nullptr, control);
        EXPECT_EQ(c.kind, control->GetControlType());
    }
}

TEST_F(ControlTest, CloneCopiesKindDebugFlagCustomTypeAndChildren) {
    CGUIControl* source = AddControl(main_, "src", CGUIControl::kCustomContainer, 5, 6, 30, 20);
    source->SetCustomType("Gauge");
    AddControl(source, "a", CGUIControl::kLabel, 1, 1, 5, 5);
    AddControl(source, "b", CGUIControl::kControl, 2, 2, 5, 5)->MakeDebug();

    // The clone has no parent to free it, so the test takes ownership.
    std::unique_ptr<CGUIControl> copy(source->Clone());
    nuk::CStr className;
    copy->GetClassName(className);
    EXPECT_STREQ("CGUIControl", className.GetText());
    EXPECT_EQ(CGUIControl::kCustomContainer, copy->GetControlType());
    EXPECT_STREQ("Gauge", copy->GetCustomType().GetText());
    EXPECT_EQ(30, copy->GetWidth());
    ASSERT_EQ(2, copy->GetControlCount());
    auto* a = dynamic_cast<CGUIControl*>(copy->GetControl(0));
    auto* b = dynamic_cast<CGUIControl*>(copy->GetControl(1));
    ASSERT_NE(nullptr, a);
    ASSERT_NE(nullptr, b);
    // The children are cloned too: new objects whose parent is the copy and whose ids match their
    // places in it. Sharing them would have two parents delete the same child.
    EXPECT_NE(source->GetControl(0), a);
    EXPECT_EQ(copy.get(), a->GetParent());
    EXPECT_EQ(1, b->GetMyControlId());
    EXPECT_EQ(CGUIControl::kLabel, a->GetControlType());
    EXPECT_TRUE(b->IsDebugComponent());
}

TEST_F(ControlTest, RemoveFromParentKeepsTheControl) {
    CGUIControl* control = AddControl(main_, "r", CGUIControl::kControl, 0, 0, 10, 10);
    // Ownership passes from the window to the caller, which must now free the control.
    std::unique_ptr<CGUIControl> removed(control->RemoveFromParent());
    EXPECT_EQ(control, removed.get());
    EXPECT_EQ(0, main_->GetControlCount());
    // A control without a place in a list can still be initialized again.
    removed->ReInitialize(12345);
    EXPECT_TRUE(removed->IsInitialized());
}

TEST_F(ControlTest, MemoryReportAddsTheCustomTypeName) {
    CGUIControl* control = AddControl(main_, "m", CGUIControl::kControl, 0, 0, 10, 10);
    // Uses a new list for each measurement, so the second does not include the first. A missing
    // record gives -1, which no expected size can match.
    auto bytesOfControl = [&] {
        CMemUsageList list;
        control->GetMemUsage(list);
        const SMemUsageRecord* record = list.Find("GUIControl");
        return record != nullptr ? record->byteCount : -1;
    };
    EXPECT_EQ(36, bytesOfControl());
    control->SetCustomType("Gauge");
    // The name adds 6 bytes: the five letters of "Gauge" and the terminating zero, 36 + 6 = 42.
    EXPECT_EQ(42, bytesOfControl());
}

TEST_F(ControlTest, ControlsDefaultsAndChildNotificationsGoUp) {
    auto* parent = AddMainWnd<gui_test::RecordingWnd>("P", 0, 0, 100, 100);
    CGUIControl* box = AddControl(parent, "box", CGUIControl::kContainer, 0, 0, 50, 50);
    CGUIControl* inner = AddControl(box, "inner", CGUIControl::kControl, 0, 0, 5, 5);
    // Drops what building the tree has recorded, so the one notice counted below comes from
    // OnChildNotify.
    Recorder().Clear();
    // The box does not handle the notice: it passes sender and code on to its parent and returns
    // false.
    EXPECT_FALSE(box->OnChildNotify("inner", 4, inner));
    ASSERT_EQ(1u, Recorder().Notices().size());
    EXPECT_EQ("P", Recorder().Notices()[0].receiver);
    EXPECT_EQ("inner", Recorder().Notices()[0].sender);
    EXPECT_EQ(4, Recorder().Notices()[0].code);

    // Lives on the stack, which works only because construction does not add it to the parent's
    // list; a listed control would be deleted by the parent as well.
    CGUIControl fresh(parent);
    EXPECT_EQ(1, fresh.GetMinWidth());
    EXPECT_EQ(2, fresh.GetZOffset());
    EXPECT_EQ(parent, fresh.GetParent());
    EXPECT_EQ(1, parent->GetControlCount());  // not added by its construction
}

}  // namespace
