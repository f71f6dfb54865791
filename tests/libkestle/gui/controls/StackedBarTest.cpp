// Stacked bars: equal shares laid out in single-precision steps, segments drawn by their
// window models or their dummy style, DRAW_NOTHING_WHEN_ZERO, descriptions written back in
// both forms, a segment that fails to load, and copies that keep their own segments.

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "libkestle/core/stats/MemUsage.h"
#include "libkestle/gui/GUIModel.h"
#include "libkestle/gui/controls/StackedBar.h"
#include "DescribedWindowTest.h"

namespace stacked_bar_test {

// A BAR block; properties go before the bar's size.
std::string Segment(const std::string& name, const std::string& properties = "DUMMY_STYLE 4") {
    // POSX and WIDTH are left out because the stacked bar works both out from the segment's share.
    // The block ends in a space so that several can be joined.
    return "BAR \"" + name + "\" PROPERTIES POSY 0 HEIGHT 10 " + properties + " END_OF_PROPERTIES END_OF_GUI_COMPONENT \"" +
           name + "\" ";
}

// A window "W" of 200 x 100 holding a STACKEDBAR "S" at (10, 20), width wide.
std::string StackedWindow(int width, const std::string& properties, const std::string& segments) {
    // With the bar at x 10, a segment at x 33 in the bar is drawn from x 43 in the window.
    // segments must end in a space, as END_OF_CONTROLS follows directly.
    return "WINDOW \"W\" PROPERTIES POSX 0 POSY 0 WIDTH 200 HEIGHT 100 DUMMY_STYLE 8 END_OF_PROPERTIES CONTROLS "
           "STACKEDBAR \"S\" PROPERTIES POSX 10 POSY 20 WIDTH " +
           std::to_string(width) + " HEIGHT 10 DUMMY_STYLE 8 " + properties + " END_OF_PROPERTIES CONTROLS " + segments +
           "END_OF_CONTROLS END_OF_GUI_COMPONENT \"S\" END_OF_CONTROLS END_OF_GUI_COMPONENT \"W\"";
}

// A model segment: one tile of 1 x 10 repeated along the width.
std::string TiledSegment(const std::string& name) {
    return Segment(name, "MODEL MODEL1 \"tile.txt\" LEFT_RIGHT_ORIENTATION END_OF_MODEL");
}

// Fixture that loads a window description and hands out its stacked bar. The window itself is
// reached as listed_, which is what the tests save.
class StackedBarTest : public gui_test::DescribedWindowTest {
protected:
    // The stacked bar "S" of the window made from text, or null when the description failed.
    CGUIStackedBar* Load(const std::string& text) {
        CGUIWnd* wnd = LoadListed<CGUIWnd>(text);
        return wnd != nullptr ? dynamic_cast<CGUIStackedBar*>(wnd->FindControl("S")) : nullptr;
    }
    // Joins count segments named seg0, seg1 and so on, each made by make. The names differ so that
    // a lookup by name would be unambiguous.
    std::string Segments(int count, std::string (*make)(const std::string&) = &TiledSegment) {
        std::string text;
        for (int i = 0; i < count; ++i) text += make("seg" + std::to_string(i));
        return text;
    }
};

// Segment cannot be passed as make itself: its default argument is not part of its type, so its
// pointer still takes two strings.
std::string PlainSegment(const std::string& name) { return Segment(name); }

// Each left edge is the running sum of the shares cut to whole pixels, and a width is the distance
// to the next edge. For seven segments of 14.2857 the sums 42.86 and 57.14 give edges 42 and 57,
// so the fourth is 15 wide and not 14. Rounding each width by itself would leave pixels over at
// the end.
TEST_F(StackedBarTest, EqualSharesGiveTheSegmentsTheirPixelsInSinglePrecisionSteps) {
    const struct {
        int count;
        std::vector<int> xs, widths;
    } kCases[] = {
        {3, {0, 33, 66}, {33, 33, 34}},
        {4, {0, 25, 50, 75}, {25, 25, 25, 25}},
        {7, {0, 14, 28, 42, 57, 71, 85}, {14, 14, 14, 15, 14, 14, 15}},
    };
    for (const auto& c : kCases) {
        // Plain segments need no model file, so this case tests the layout alone.
        CGUIStackedBar* bar = Load(StackedWindow(100, "", Segments(c.count, &PlainSegment)));
        ASSERT_NE(nullptr, bar) << c.count;
        ASSERT_EQ(c.count, bar->GetSegmentCount());
        // The layout is complete once loading returns; no frame has to be drawn first.
        EXPECT_FALSE(bar->IsLayoutPending());
        for (int i = 0; i < c.count; ++i) {
            // Shares are percentages of the bar, here 33.33, 25 or 14.29 for each segment.
            EXPECT_FLOAT_EQ(100.0f / static_cast<float>(c.count), bar->GetSegmentShare(i));
            EXPECT_EQ(c.xs[i], bar->GetSegment(i)->GetPosX()) << c.count << " segment " << i;
            EXPECT_EQ(c.widths[i], bar->GetSegment(i)->GetWidth()) << c.count << " segment " << i;
            EXPECT_EQ(10, bar->GetSegment(i)->GetHeight());
        }
        DropListed();
    }
    EXPECT_EQ(0, RlsTotal());
}

TEST_F(StackedBarTest, ModelSegmentsRepeatTheirTileOncePerPixelAndAreDrawnThere) {
    // Written before loading, because the segments name this file. The tile is 1 pixel wide so
    // that its repeat count equals the width in pixels.
    WriteQuadModel("tile.txt", "D_tile", 1, 10);
    CGUIStackedBar* bar = Load(StackedWindow(100, "", Segments(3)));
    ASSERT_NE(nullptr, bar);
    const int xs[] = {0, 33, 66};
    const int lengths[] = {33, 33, 34};
    for (int i = 0; i < 3; ++i) {
        CGUIControl* segment = bar->GetSegment(i);
        ASSERT_NE(nullptr, segment->GetWindowModel());
        // The model is sized to the segment's length: 33 repeats for the first two, 34 for the
        // last, which takes the pixel left over.
        EXPECT_EQ(lengths[i], segment->GetWindowModel()->GetInitialSize()) << i;
        EXPECT_EQ(xs[i], segment->GetPosX()) << i;
        EXPECT_EQ(lengths[i], segment->GetWidth()) << i;
    }
    // The columns sampled below are the bar's ends, 10 and 109, the joint between the first two
    // segments, 42 and 43, and the third segment's first column, 76. A gap at a joint would show
    // as the clear colour.
    Frame();
    // White tiles from x 10 to 109 on the rows 20..29; nothing beyond.
    for (int x : {10, 42, 43, 76, 109}) EXPECT_EQ(0xFFFFFFFFu, Pixel(x, 25)) << x;
    // The bar ends at 10 + 100, so 110 is the first column past it, and 30 is the first row below.
    EXPECT_EQ(kClear, Pixel(110, 25));
    EXPECT_EQ(kClear, Pixel(50, 30));
    EXPECT_EQ(0, RlsTotal());
}

TEST_F(StackedBarTest, DummySegmentsAreDrawnSideBySideInTheirOwnColours) {
    const std::string segments = Segment("r", "DUMMY_STYLE 4 COLOR_BTNFACE 255 0 0") +
                                 Segment("g", "DUMMY_STYLE 4 COLOR_BTNFACE 0 255 0") +
                                 Segment("b", "DUMMY_STYLE 4 COLOR_BTNFACE 0 0 255");
    // 90 pixels make three segments of 30, and the samples at 15, 45 and 75 are their middles.
    ASSERT_NE(nullptr, Load(StackedWindow(90, "", segments)));
    Frame();
    // Red is the lowest byte of a pixel value and alpha the highest, so the colour 255 0 0 reads
    // as 0xFF0000FF.
    EXPECT_EQ(0xFF0000FFu, Pixel(10 + 15, 25));
    EXPECT_EQ(0xFF00FF00u, Pixel(10 + 45, 25));
    EXPECT_EQ(0xFFFF0000u, Pixel(10 + 75, 25));
    EXPECT_EQ(kClear, Pixel(10 + 95, 25));
}

// The edges in a bar 1 pixel wide are 0, 0.33, 0.67 and 1, cut to 0, 0, 0 and 1, so only the last
// segment has any width. The flag then decides whether the empty ones keep their height of 10 or
// drop to 0.
TEST_F(StackedBarTest, DrawNothingWhenZeroFoldsAnEmptyModelSegmentToNothing) {
    WriteQuadModel("tile.txt", "D_tile", 1, 10);
    // One pixel for three segments: the first two get none.
    const struct {
        const char* properties;
        bool flag;
        int emptyHeight;
    } kCases[] = {{"", false, 10}, {"DRAW_NOTHING_WHEN_ZERO", true, 0}};
    for (const auto& c : kCases) {
        CGUIStackedBar* bar = Load(StackedWindow(1, c.properties, Segments(3)));
        ASSERT_NE(nullptr, bar) << c.properties;
        EXPECT_EQ(c.flag, bar->GetDrawNothingWhenZero());
        for (int i = 0; i < 2; ++i) {
            CGUIControl* empty = bar->GetSegment(i);
            // The bar hands its own flag on to the window model of each segment.
            EXPECT_EQ(c.flag, empty->GetWindowModel()->GetDrawNothingWhenZero());
            EXPECT_EQ(0, empty->GetWidth()) << c.properties;
            EXPECT_EQ(c.emptyHeight, empty->GetHeight()) << c.properties;
        }
        // The segment that has a pixel keeps its full height under either setting.
        EXPECT_EQ(1, bar->GetSegment(2)->GetWidth());
        EXPECT_EQ(10, bar->GetSegment(2)->GetHeight());
        DropListed();
    }
}

TEST_F(StackedBarTest, TheBarIsWrittenWithItsSegmentsAndReadsBackTheSameInBothForms) {
    WriteQuadModel("tile.txt", "D_tile", 1, 10);
    // A dummy segment stands between two model segments, so both kinds are written and their order
    // can be checked.
    const std::string segments = TiledSegment("a") + Segment("b", "DUMMY_STYLE 4 COLOR_BTNFACE 1 2 3") + TiledSegment("c");
    ASSERT_NE(nullptr, Load(StackedWindow(90, "DRAW_NOTHING_WHEN_ZERO", segments)));
    const std::string first = gui_test::SaveDescription(listed_, "bar.txt", false);
    const std::vector<std::string> tokens = gui_test::DescriptionTokens(first);
    // Index of the first match at or after from, or the number of tokens when there is none. That
    // is why the results are compared with tokens.size() before they are used as an index.
    auto at = [&](const std::string& word, long from = 0) {
        return std::find(tokens.begin() + from, tokens.end(), word) - tokens.begin();
    };
    // listed_ is the whole window, so the search for the bar's parts has to start from this token
    // and not from the beginning.
    const long type = at("STACKEDBAR");
    ASSERT_LT(type, static_cast<long>(tokens.size()));
    EXPECT_EQ("\"S\"", tokens[type + 1]);
    EXPECT_EQ("PROPERTIES", tokens[type + 2]);
    EXPECT_EQ("DRAW_NOTHING_WHEN_ZERO", tokens[type + 3]);
    long previous = at("CONTROLS", type);
    for (const char* name : {"\"a\"", "\"b\"", "\"c\""}) {
        // Starting one past the previous BAR finds the next segment, so the loop also proves that
        // the order a, b, c is kept.
        const long here = at("BAR", previous + 1);
        ASSERT_LT(here, static_cast<long>(tokens.size())) << name;
        EXPECT_EQ(name, tokens[here + 1]);
        EXPECT_EQ("PROPERTIES", tokens[here + 2]);
        // A segment here has no children, so the first closing word after its BAR is its own.
        const long closing = at("END_OF_GUI_COMPONENT", here);
        EXPECT_EQ(name, tokens[closing + 1]);
        previous = here;
    }
    EXPECT_NE(std::string::npos, first.find("COLOR_BTNFACE 1 2 3"));
    EXPECT_NE(std::string::npos, first.find("MODEL1 \"tile.txt\""));

    // Text read back and written again is the same text; the binary form reads back too.
    gui_test::SaveDescription(listed_, "bar.bin", true);
    // From here on listed_ is the window read back, so the binary form of the first one had to be
    // saved before this load.
    CGUIStackedBar* again = Load(first);
    ASSERT_NE(nullptr, again);
    EXPECT_EQ(first, gui_test::SaveDescription(listed_, "again.txt", false));
    // The binary file is read and turned into text, which must match the text saved directly.
    EXPECT_EQ(first, TextOfBinary("bar.bin"));
    EXPECT_EQ(0, RlsTotal());
}

TEST_F(StackedBarTest, ASegmentThatFailsToLoadFailsTheBarAndIsFreed) {
    // Three ways to break a segment: an unknown property, properties that are never closed, and a
    // closing name that differs from the opening one. A good segment comes first each time, so the
    // bar already holds one when the failure happens.
    const std::string kBroken[] = {
        Segment("ok") + Segment("bad", "NO_SUCH_PROPERTY 1"),
        Segment("ok") + "BAR \"cut\" PROPERTIES POSY 0",
        Segment("ok") + "BAR \"a\" PROPERTIES END_OF_PROPERTIES END_OF_GUI_COMPONENT \"b\" ",
    };
    for (const std::string& segments : kBroken) {
        // Started anew for each case, so that both messages are looked for in this case's output.
        BeginConsoleCapture();
        EXPECT_EQ(nullptr, Load(StackedWindow(100, "", segments))) << segments;
        const std::string console = ConsoleText();
        EXPECT_NE(std::string::npos, console.find("Failed to load segment of stacked bar.")) << segments;
        EXPECT_NE(std::string::npos, console.find("Failed to load stacked bar.")) << segments;
    }
}

TEST_F(StackedBarTest, ACopyKeepsItsOwnSegmentsEvenWhenTheyShareAName) {
    // Two segments share a name, so a copy that found its segments by name would get the first one
    // twice.
    const std::string segments = Segment("same") + Segment("same") + Segment("other");
    CGUIStackedBar* bar = Load(StackedWindow(90, "DRAW_NOTHING_WHEN_ZERO", segments));
    ASSERT_NE(nullptr, bar);
    std::unique_ptr<CGUIStackedBar> copy(static_cast<CGUIStackedBar*>(bar->Clone()));
    ASSERT_EQ(3, copy->GetSegmentCount());
    EXPECT_TRUE(copy->GetDrawNothingWhenZero());
    for (int i = 0; i < 3; ++i) {
        // The copy's segment list must point at its own children in the same order, not at those
        // of the original.
        EXPECT_EQ(copy->GetControl(i), copy->GetSegment(i)) << i;
        EXPECT_EQ(copy.get(), copy->GetSegment(i)->GetParent());
        EXPECT_FLOAT_EQ(bar->GetSegmentShare(i), copy->GetSegmentShare(i));
    }
    EXPECT_NE(copy->GetSegment(0), copy->GetSegment(1));

    CMemUsageList list;
    bar->GetMemUsage(list);
    // A stacked bar's memory is reported under the progress bar's name, not one of its own.
    const SMemUsageRecord* record = list.Find("GUIProgressBar");
    ASSERT_NE(nullptr, record);
    EXPECT_EQ(48, record->byteCount);
}

}  // namespace stacked_bar_test
