// Progress bars: MAX_SIZE_0/1 and the two bars read and written back (the sizes always, the
// bars in their order), a second BAR_0 replacing the first, DRAW_NOTHING_WHEN_ZERO folding an
// empty model bar to nothing on the screen, a bar that fails to load, copies and the editor's
// properties.

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "libkestle/core/stats/MemUsage.h"
#include "libkestle/gui/GUIModel.h"
#include "libkestle/gui/controls/ProgressBar.h"
#include "support/GuiEditorMode.h"
#include "DescribedWindowTest.h"

namespace progress_bar_test {

// Builds window descriptions as text, loads them and checks the resulting progress bar through its
// getters, the description it saves and the pixels of a drawn frame. Bar writes one child block,
// ProgressWindow puts such blocks into "P" inside "W", and Load turns the whole text into the
// control under test. The saves work on listed_, the window of the latest Load, so the order of
// loads and saves matters. The editor test goes another way and creates its bar directly under a
// main window.
std::string Bar(const char* keyword, const std::string& name, const std::string& properties) {
    return std::string(keyword) + " \"" + name + "\" PROPERTIES " + properties +
           " END_OF_PROPERTIES END_OF_GUI_COMPONENT \"" + name + "\" ";
}

// A window "W" of 200 x 100 holding a PROGRESS "P" at (10, 20), 100 x 30.
std::string ProgressWindow(const std::string& properties, const std::string& bars) {
    return "WINDOW \"W\" PROPERTIES POSX 0 POSY 0 WIDTH 200 HEIGHT 100 DUMMY_STYLE 8 END_OF_PROPERTIES CONTROLS "
           "PROGRESS \"P\" PROPERTIES POSX 10 POSY 20 WIDTH 100 HEIGHT 30 DUMMY_STYLE 8 " +
           properties + " END_OF_PROPERTIES CONTROLS " + bars +
           "END_OF_CONTROLS END_OF_GUI_COMPONENT \"P\" END_OF_CONTROLS END_OF_GUI_COMPONENT \"W\"";
}

class ProgressBarTest : public gui_test::DescribedWindowTest {
protected:
    // The progress bar "P" of the window made from text, or null when the description failed.
    CGUIProgressBar* Load(const std::string& text) {
        // Null covers two cases: the window did not load, or its "P" is no progress bar, which the
        // dynamic_cast turns into null.
        CGUIWnd* wnd = LoadListed<CGUIWnd>(text);
        return wnd != nullptr ? dynamic_cast<CGUIProgressBar*>(wnd->FindControl("P")) : nullptr;
    }
};

TEST_F(ProgressBarTest, SizesAndBarsAreReadAndWrittenBackInTheirOrder) {
    // BAR_1 stands before BAR_0 in the input, so the order found in the saved text cannot simply
    // be the order of reading.
    const std::string bars = Bar("BAR_1", "second", "POSX 0 POSY 15 WIDTH 60 HEIGHT 10") +
                             Bar("BAR_0", "first", "POSX 0 POSY 0 WIDTH 80 HEIGHT 10");
    // Without the keywords both sizes are 0. The negative -4 has to come back unchanged, so sizes
    // are not clamped.
    const struct {
        const char* properties;
        int max0, max1;
    } kCases[] = {{"", 0, 0}, {"MAX_SIZE_0 120 MAX_SIZE_1 -4", 120, -4}};
    for (const auto& c : kCases) {
        CGUIProgressBar* bar = Load(ProgressWindow(c.properties, bars));
        ASSERT_NE(nullptr, bar) << c.properties;
        EXPECT_EQ(c.max0, bar->GetMaxSize(0));
        EXPECT_EQ(c.max1, bar->GetMaxSize(1));
        ASSERT_NE(nullptr, bar->GetBar(0));
        EXPECT_EQ(nuk::CStr("first"), bar->GetBar(0)->GetName());
        EXPECT_EQ(nuk::CStr("second"), bar->GetBar(1)->GetName());
        EXPECT_EQ(80, bar->GetBar(0)->GetWidth());

        const std::string first = gui_test::SaveDescription(listed_, "progress.txt", false);
        const std::vector<std::string> tokens = gui_test::DescriptionTokens(first);
        // Index of the first token equal to word, or tokens.size() when there is none, because
        // std::find then returns end().
        auto at = [&](const std::string& word) {
            return std::find(tokens.begin(), tokens.end(), word) - tokens.begin();
        };
        const long type = at("PROGRESS");
        ASSERT_LT(type, static_cast<long>(tokens.size()));
        // The sizes lead the properties even when they are 0; BAR_0 is written first.
        EXPECT_EQ("\"P\"", tokens[type + 1]);
        // Counted from the PROGRESS token: +1 is the quoted name, +2 the place of PROPERTIES, so
        // the sizes take +3 to +6. In the second case these are MAX_SIZE_0, 120, MAX_SIZE_1, -4.
        EXPECT_EQ("MAX_SIZE_0", tokens[type + 3]);
        EXPECT_EQ(std::to_string(c.max0), tokens[type + 4]);
        EXPECT_EQ("MAX_SIZE_1", tokens[type + 5]);
        EXPECT_EQ(std::to_string(c.max1), tokens[type + 6]);
        // An index equal to the token count means the word is absent: a flag that was not set is
        // not written.
        EXPECT_EQ(tokens.size(), static_cast<size_t>(at("DRAW_NOTHING_WHEN_ZERO")));
        ASSERT_LT(at("BAR_0"), at("BAR_1"));
        EXPECT_EQ("\"first\"", tokens[at("BAR_0") + 1]);
        EXPECT_EQ("\"second\"", tokens[at("BAR_1") + 1]);

        // The binary file is saved before Load(first) puts another window into listed_, so it
        // comes from the original window. Both the reloaded text and the text made from the binary
        // must then equal first.
        gui_test::SaveDescription(listed_, "progress.bin", true);
        ASSERT_NE(nullptr, Load(first));
        EXPECT_EQ(first, gui_test::SaveDescription(listed_, "again.txt", false));
        EXPECT_EQ(first, TextOfBinary("progress.bin"));
    }
    EXPECT_EQ(0, RlsTotal());
}

TEST_F(ProgressBarTest, ASecondBar0ReplacesTheFirstWhichLeavesTheChildren) {
    // The widths 10, 20 and 30 tell the three blocks apart. Of three blocks read only two children
    // may remain, and bar 0 must be the 30 wide one although BAR_1 was read in between.
    const std::string bars = Bar("BAR_0", "old", "WIDTH 10 HEIGHT 10") + Bar("BAR_1", "other", "WIDTH 20 HEIGHT 10") +
                             Bar("BAR_0", "new", "WIDTH 30 HEIGHT 10");
    CGUIProgressBar* bar = Load(ProgressWindow("", bars));
    ASSERT_NE(nullptr, bar);
    ASSERT_EQ(2, bar->GetControlCount());
    EXPECT_EQ(nullptr, bar->FindControl("old"));
    EXPECT_EQ(bar->FindControl("new"), bar->GetBar(0));
    EXPECT_EQ(30, bar->GetBar(0)->GetWidth());
    EXPECT_EQ(bar->FindControl("other"), bar->GetBar(1));
    const std::string saved = gui_test::SaveDescription(listed_, "replaced.txt", false);
    EXPECT_EQ(std::string::npos, saved.find("\"old\""));
    EXPECT_EQ(0, RlsTotal());
}

TEST_F(ProgressBarTest, DrawNothingWhenZeroFoldsAnEmptyModelBarAndLeavesTheOtherDrawn) {
    // The model file has to exist before the load, since the description of BAR_0 refers to it by
    // name.
    WriteQuadModel("tile.txt", "D_tile", 1, 10);
    const std::string bars =
        Bar("BAR_0", "empty", "POSX 0 POSY 0 WIDTH 40 HEIGHT 10 MODEL MODEL1 \"tile.txt\" LEFT_RIGHT_ORIENTATION "
                              "INITIAL_SIZE 0 END_OF_MODEL") +
        Bar("BAR_1", "red", "POSX 0 POSY 15 WIDTH 60 HEIGHT 10 DUMMY_STYLE 4 COLOR_BTNFACE 255 0 0");
    // The same bars with and without the flag. The empty bar shows no pixels either way, so only
    // its size tells the cases apart: 40 x 10 is kept without the flag and becomes 0 x 0 with it.
    const struct {
        const char* properties;
        int width, height;
    } kCases[] = {{"", 40, 10}, {"DRAW_NOTHING_WHEN_ZERO", 0, 0}};
    for (const auto& c : kCases) {
        CGUIProgressBar* bar = Load(ProgressWindow(c.properties, bars));
        ASSERT_NE(nullptr, bar) << c.properties;
        CGUIControl* empty = bar->GetBar(0);
        EXPECT_EQ(c.width, empty->GetWidth()) << c.properties;
        EXPECT_EQ(c.height, empty->GetHeight()) << c.properties;
        Frame();
        // No tile of the empty bar anywhere on its rows; the other bar in its colour.
        for (int x : {10, 30, 49}) EXPECT_EQ(kClear, Pixel(x, 25)) << x;
        // BAR_1 sits at (0, 15) in "P", which is at (10, 20), so it covers x 10 to 69 and y 35 to
        // 44. (40, 40) is inside it, while (75, 40) is past its right edge but still within "P".
        // Red is the lowest byte of the pixel value.
        EXPECT_EQ(0xFF0000FFu, Pixel(40, 40));
        EXPECT_EQ(kClear, Pixel(75, 40));
        DropListed();
    }
    EXPECT_EQ(0, RlsTotal());
}

TEST_F(ProgressBarTest, ABarThatFailsToLoadFailsTheProgressBarAndIsFreed) {
    // Three ways to fail: an unknown property, a second BAR_0 whose WIDTH has no number while a
    // good BAR_0 is already held, and a BAR_1 followed by a block cut off within its properties.
    const std::string kBroken[] = {
        Bar("BAR_0", "bad", "NO_SUCH_PROPERTY 1"),
        Bar("BAR_0", "ok", "WIDTH 10") + Bar("BAR_0", "replacing", "WIDTH") + "END_OF_CONTROLS",
        Bar("BAR_1", "ok", "WIDTH 10") + "BAR_0 \"cut\" PROPERTIES WIDTH 10",
    };
    for (const std::string& bars : kBroken) {
        // Capturing starts before the load because the messages appear during it. Two are
        // expected, one about the child bar and one about the progress bar that fails with it.
        BeginConsoleCapture();
        EXPECT_EQ(nullptr, Load(ProgressWindow("", bars))) << bars;
        const std::string console = ConsoleText();
        EXPECT_NE(std::string::npos, console.find("Failed to load bar of progress bar.")) << bars;
        EXPECT_NE(std::string::npos, console.find("Failed to load progress bar.")) << bars;
    }
}

TEST_F(ProgressBarTest, ACopyTakesItsOwnBarsAndTheReportCountsThem) {
    // Both bars have the same name, so a copy that looked its bars up by name could mix them up.
    // The widths 10 and 20 show which one is meant.
    const std::string bars = Bar("BAR_0", "same", "WIDTH 10 HEIGHT 5") + Bar("BAR_1", "same", "WIDTH 20 HEIGHT 5");
    CGUIProgressBar* bar = Load(ProgressWindow("MAX_SIZE_0 7 MAX_SIZE_1 9 DRAW_NOTHING_WHEN_ZERO", bars));
    ASSERT_NE(nullptr, bar);
    // The clone is not added to any window, so the unique_ptr has to free it.
    std::unique_ptr<CGUIProgressBar> copy(static_cast<CGUIProgressBar*>(bar->Clone()));
    EXPECT_EQ(copy->GetControl(0), copy->GetBar(0));
    EXPECT_EQ(copy->GetControl(1), copy->GetBar(1));
    EXPECT_EQ(20, copy->GetBar(1)->GetWidth());
    EXPECT_EQ(7, copy->GetMaxSize(0));
    EXPECT_EQ(9, copy->GetMaxSize(1));
    EXPECT_TRUE(copy->GetDrawNothingWhenZero());

    CMemUsageList list;
    // Only the original reports here, so the copy does not raise the object count above 1.
    bar->GetMemUsage(list);
    const SMemUsageRecord* record = list.Find("GUIProgressBar");
    ASSERT_NE(nullptr, record);
    EXPECT_EQ(48, record->byteCount);
    EXPECT_EQ(1, record->objectCount);
}

TEST_F(ProgressBarTest, TheEditorReadsAndWritesTheMaximalSizes) {
    SGUIEditorModeTestHook::Set(Gui(), true);
    auto* main = AddMainWnd<CGUIWnd>("main", 0, 0, 100, 60);
    auto* bar = new CGUIProgressBar(main);
    main->AddControl(bar, true);
    // The digit at the end of the property name selects the size. One size is set by property and
    // read by getter, the other the reverse way, so both directions are covered.
    bar->SetPropertyInt("Max size 1", 33);
    EXPECT_EQ(33, bar->GetMaxSize(1));
    bar->SetMaxSize(0, 12);
    EXPECT_EQ(12, bar->GetPropertyInt("Max size 0", -1));
    // There is no size 2, so the default passed by the caller comes back.
    EXPECT_EQ(-1, bar->GetPropertyInt("Max size 2", -1));
    SGUIEditorModeTestHook::Set(Gui(), false);
}

}  // namespace progress_bar_test
