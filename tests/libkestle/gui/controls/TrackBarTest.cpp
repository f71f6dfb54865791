// Track bars: ticks read back as pixels, value clamps and range setters, the value from a
// click on the track, keys, the slider width, the layout of the parts, and descriptions
// (all keywords written in order, every number as given, whatever int it is; unusable
// frequencies and ranges reported, kept, and drawn as ticks can follow them).

#include "libkestle/gui/controls/TrackBar.h"

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "support/ButtonCanvasReader.h"
#include "libkestle/gui/controls/ScrollBarParts.h"
#include "platform/GuiSystem.h"
#include "support/GuiDescription.h"
#include "support/GuiFilesTest.h"

namespace {

class TrackBarTest : public gui_test::GuiFilesTest {
protected:
    // A horizontal bar "TB" at 10, 10 in Main (0, 0), width x height.
    CGUITrackBar* AddBar(int width = 120, int height = 20) {
        main_ = AddMainWnd("Main", 0, 0, 300, 200);
        auto* bar = new CGUITrackBar(main_);
        bar->SetName("TB");
        bar->SetPosAndSize(10, 10, width, height);
        main_->AddControl(bar, true);
        Recorder().Clear();
        return bar;
    }
    int Changes() {
        int n = 0;
        for (const gui_test::SNotice& notice : Recorder().Notices())
            n += notice.receiver == "Main" && notice.sender == "TB" && notice.code == gui::kNotifyChanged ? 1 : 0;
        return n;
    }
    struct SCanvasOf : CGUITrackBar {
        static CCanvas* Of(CGUITrackBar* b) { return b->*(&SCanvasOf::m_canvas); }
    };
    // The vertices the drawn bar holds in black (its ticks, without the focus frame).
    static int BlackVertices(CGUITrackBar* bar) {
        const CCanvas* canvas = SCanvasOf::Of(bar);
        int vertices = 0;
        for (unsigned i = 0; canvas != nullptr && i < canvas->GetBatchCount(); ++i) {
            const SCanvasBatch& batch = canvas->GetBatch(i);
            if (batch.red == 0 && batch.green == 0 && batch.blue == 0) vertices += batch.vertexCount;
        }
        return vertices;
    }
    // The x offsets (from the bar's left edge) of the black columns on row y of the drawn bar.
    std::vector<int> TickColumns(CGUITrackBar* bar, int y) {
        bar->Draw();
        gui_test::CanvasReader reader(kDesktopWidth, kDesktopHeight);
        reader.Draw(*bar, SCanvasOf::Of(bar));
        std::vector<int> columns;
        for (int x = 0; x < bar->GetWidth(); ++x)
            if (reader.Pixel(bar->GetAbsPosX() + x, bar->GetAbsPosY() + y) == 0) columns.push_back(x);
        return columns;
    }
    // A window holding TRACKBAR "TB" with the given properties.
    CGUITrackBar* Load(const std::string& properties) {
        const std::string text = "WINDOW \"W\" PROPERTIES POSX 0 POSY 0 WIDTH 300 HEIGHT 200 END_OF_PROPERTIES "
                                 "CONTROLS TRACKBAR \"TB\" PROPERTIES " +
                                 properties + " POSX 1 POSY 2 WIDTH 120 HEIGHT 20 END_OF_PROPERTIES "
                                              "END_OF_GUI_COMPONENT \"TB\" END_OF_CONTROLS END_OF_GUI_COMPONENT \"W\"";
        return LoadOnlyControl<CGUITrackBar>(text);
    }

    gui_test::RecordingWnd* main_ = nullptr;
};

TEST_F(TrackBarTest, TicksRunFromTheMinimalToTheMaximalValueEveryFrequencyValues) {
    // 120 wide, 6-pixel slider: 114 pixels between the slider's centres at both ends,
    // starting 3 pixels in; ticks 2..5 pixels from the top.
    CGUITrackBar* bar = AddBar();
    EXPECT_EQ((std::vector<int>{3, 14, 25, 37, 48, 60, 71, 82, 94, 105, 117}), TickColumns(bar, 4));
    bar->SetFrequency(30);
    EXPECT_EQ((std::vector<int>{3, 37, 71, 105, 117}), TickColumns(bar, 4));
    EXPECT_TRUE(TickColumns(bar, 8).empty());  // under the parts, which take 15 of 20 rows
    bar->SetVisibleTicks(false);
    EXPECT_TRUE(TickColumns(bar, 4).empty());
}

TEST_F(TrackBarTest, ATickIsDrawnOncePerPixelHoweverWideTheRange) {
    // 114 pixels between the slider's centres, 3 pixels in (as above). The columns expected
    // are every frequency values' pixel and the last one, each once.
    const struct {
        int maximum, frequency;
    } kCases[] = {{100, 10}, {1000, 3}, {1000, 7}, {1000000, 10}, {1000000, 1}};
    const int64_t kLength = 114;
    CGUITrackBar* bar = AddBar();
    for (const auto& c : kCases) {
        bar->SetMaximalValue(c.maximum);
        bar->SetFrequency(c.frequency);
        std::vector<int> expected;
        for (int64_t k = 0; k * c.frequency <= c.maximum; ++k) {
            const int column = 3 + int(int64_t(c.frequency) * k * kLength / c.maximum);
            if (column < 3 + kLength && (expected.empty() || expected.back() != column)) expected.push_back(column);
        }
        expected.push_back(3 + int(kLength));
        EXPECT_EQ(expected, TickColumns(bar, 4)) << c.maximum << " / " << c.frequency;
        EXPECT_EQ(4 * int(expected.size()), BlackVertices(bar)) << c.maximum << " / " << c.frequency;
    }
    EXPECT_EQ(0, RlsTotal());  // no bar came near the limit of ticks
}

TEST_F(TrackBarTest, AnEmptyRangeDrawnWithTicksBecomesTheRangeOfOneAboveIt) {
    CGUITrackBar* bar = AddBar();
    bar->SetMaximalValue(0);
    ASSERT_EQ(0, bar->GetMaximalValue());
    // Drawn without ticks, the range stays empty.
    bar->SetVisibleTicks(false);
    EXPECT_TRUE(TickColumns(bar, 4).empty());
    EXPECT_EQ(0, bar->GetMaximalValue());
    bar->SetVisibleTicks(true);
    EXPECT_EQ((std::vector<int>{3, 117}), TickColumns(bar, 4));
    EXPECT_EQ(1, bar->GetMaximalValue());
    EXPECT_EQ(0, bar->GetMinimalValue());
    EXPECT_EQ(0, bar->GetMaximalPosition());  // the bounds of the value stay
    bar->SetValue(1);
    EXPECT_EQ(0, bar->GetValue());
    EXPECT_EQ(0, bar->GetThumbOffset());
}

TEST_F(TrackBarTest, AnEmptyRangeAtTheIntsEndsIsDrawnAsARangeOfOne) {
    const struct {
        const char* properties;
        int maximum;  // after drawing
    } kCases[] = {
        {"MINIMAL_VALUE -2147483648 MAXIMAL_VALUE -2147483648", -2147483647},
        // No int lies above the largest: the range stays empty and is drawn as one wide.
        {"MINIMAL_VALUE 2147483647 MAXIMAL_VALUE 2147483647", 2147483647},
    };
    for (const auto& c : kCases) {
        CGUITrackBar* bar = Load(c.properties);
        ASSERT_NE(nullptr, bar) << c.properties;
        EXPECT_EQ((std::vector<int>{3, 117}), TickColumns(bar, 4)) << c.properties;
        EXPECT_EQ(c.maximum, bar->GetMaximalValue()) << c.properties;
    }
}

TEST_F(TrackBarTest, ValuesAreBoundedByThePositions) {
    CGUITrackBar* bar = AddBar();
    bar->SetValue(150);
    EXPECT_EQ(100, bar->GetValue());
    EXPECT_EQ(114, bar->GetThumbOffset());
    bar->SetValue(-5);
    EXPECT_EQ(0, bar->GetValue());
    bar->SetMinimalPosition(20);
    bar->SetValue(10);
    EXPECT_EQ(20, bar->GetValue());
    bar->SetValue(70);
    EXPECT_EQ(0, bar->OnKeyDown(platform::kVkHome, 0, 0));
    EXPECT_EQ(20, bar->GetValue());
    bar->SetMinimalValue(100);
    EXPECT_EQ(99, bar->GetMinimalValue());
    EXPECT_EQ(99, bar->GetMinimalPosition());
    EXPECT_EQ(99, bar->GetValue());
    EXPECT_EQ(0, Changes());
}

TEST_F(TrackBarTest, ClickingTheTrackPutsTheSliderAtTheMouseAndNotifies) {
    CGUITrackBar* bar = AddBar();
    // Free length 114: half of it is the middle of the range.
    MoveTo(10 + 57, 15);
    Click();
    EXPECT_EQ(50, bar->GetValue());
    EXPECT_EQ(1, Changes());
    Advance(1000);  // not a double click
    MoveTo(10 + 100, 15);
    Click();
    EXPECT_EQ(87, bar->GetValue());  // 100 x 100 / 114, truncated
    EXPECT_EQ(2, Changes());
}

TEST_F(TrackBarTest, KeysMoveTheValueSilentlyAndOnlyTheOrientationsArrowsCount) {
    CGUITrackBar* bar = AddBar();
    bar->SetValue(50);
    const struct {
        int key;
        int answer;
        int value;
    } kCases[] = {
        {platform::kVkNext, 0, 51}, {platform::kVkPrior, 0, 50}, {platform::kVkUp, 0, 50},
        {platform::kVkRight, 0, 51}, {platform::kVkLeft, 0, 50}, {platform::kVkEnd, 0, 100},
        {platform::kVkHome, 0, 0},  {platform::kVkSpace, 1, 0},
    };
    for (const auto& c : kCases) {
        EXPECT_EQ(c.answer, bar->OnKeyDown(c.key, 0, 0)) << c.key;
        EXPECT_EQ(c.value, bar->GetValue()) << c.key;
    }
    EXPECT_EQ(0, Changes());
}

TEST_F(TrackBarTest, SliderWidthAndPartsFollowTheLayout) {
    CGUITrackBar* bar = AddBar(40, 100);
    bar->SetOrientation(CGUIScrollBar::kVertical);
    bar->SetScrollButtons(true);
    for (int i = 0; i < 2; ++i) {
        EXPECT_EQ(30, bar->GetScrollButton(i)->GetWidth());
        EXPECT_EQ(10, bar->GetScrollButton(i)->GetPosX());
        EXPECT_EQ(22, bar->GetScrollButton(i)->GetHeight());
        EXPECT_FALSE(bar->GetScrollButton(i)->IsHidden());
    }
    EXPECT_EQ(78, bar->GetScrollButton(1)->GetPosY());
    EXPECT_EQ(56, bar->GetScrollAreaLength());
    EXPECT_EQ(10, bar->GetSlider()->GetPosX());
    bar->SetSliderWidth(3);
    EXPECT_EQ(6, bar->GetSliderWidth());
    bar->SetSliderWidth(1000);
    EXPECT_EQ(56, bar->GetSliderWidth());
    bar->SetInvertion(true);
    EXPECT_EQ(0, bar->GetSlider()->GetPosX());
    bar->SetScrollButtons(false);
    EXPECT_TRUE(bar->GetScrollButton(0)->IsHidden());
}

TEST_F(TrackBarTest, HeldScrollButtonsStepByTheStep) {
    CGUITrackBar* bar = AddBar(120, 20);
    bar->SetScrollButtons(true);  // 15 x 3 / 4 = 11 pixels long
    bar->SetValue(50);
    MoveTo(10 + 120 - 5, 15);
    Press();
    for (int t = 0; t < 110; t += 10) Advance(10);  // one repeat
    Release();
    EXPECT_EQ(52, bar->GetValue());
    EXPECT_EQ(2, Changes());
}

TEST_F(TrackBarTest, EveryKeywordIsWrittenInOrderAndReadBack) {
    CGUITrackBar* bar = Load("VERTICAL FREQUENCY 30 MINIMAL_VALUE -10 MAXIMAL_VALUE 50 MINIMAL_TRACK_VALUE -5 "
                             "MAXIMAL_TRACK_VALUE 40 INVERTION TRUE VISIBLE_TICKS FALSE");
    ASSERT_NE(nullptr, bar);
    EXPECT_EQ(CGUIScrollBar::kVertical, bar->GetOrientation());
    EXPECT_FALSE(bar->GetScrollButtons());
    EXPECT_EQ(6, bar->GetSliderWidth());
    const std::vector<std::string> tokens = gui_test::DescriptionTokens(gui_test::SaveDescription(bar, "t.txt", false));
    const std::vector<std::string> expected = {
        "TRACKBAR", "\"TB\"", "PROPERTIES", "VERTICAL", "SCROLL_BUTTONS", "FALSE", "FREQUENCY", "30",
        "MINIMAL_VALUE", "-10", "MAXIMAL_VALUE", "50", "MINIMAL_TRACK_VALUE", "-5", "MAXIMAL_TRACK_VALUE", "40",
        "SLIDER_WIDTH", "6", "INVERTION", "TRUE", "VISIBLE_TICKS", "FALSE", "POSX"};
    ASSERT_GE(tokens.size(), expected.size());
    EXPECT_EQ(expected, std::vector<std::string>(tokens.begin(), tokens.begin() + expected.size()));
    EXPECT_EQ(0, RlsTotal());
    // SCROLL_AREA_LENGTH belongs to the scroll bar only.
    BeginConsoleCapture();
    EXPECT_EQ(nullptr, Load("SCROLL_AREA_LENGTH 10"));
    EXPECT_NE(std::string::npos, ConsoleText().find("Failed to load trackbar.\n"));
}

TEST_F(TrackBarTest, UnusableFrequenciesAndRangesFromADescriptionAreReportedAndKept) {
    const struct {
        const char* properties;
        int frequency, minimum, maximum;
        std::vector<int> ticks;
    } kCases[] = {
        // Ticks every value: 100 over the 114 pixels between the slider's centres, and the last.
        {"FREQUENCY 0", 0, 0, 100, {}},
        {"FREQUENCY -4", -4, 0, 100, {}},
        // A reversed range is drawn as a range of one: ticks at both ends.
        {"MINIMAL_VALUE 10 MAXIMAL_VALUE -5", 10, 10, -5, {3, 117}},
    };
    for (const auto& c : kCases) {
        BeginConsoleCapture();
        CGUITrackBar* bar = Load(c.properties);
        ASSERT_NE(nullptr, bar) << c.properties;
        EXPECT_NE(std::string::npos, ConsoleText().find("Trackbar \"TB\"")) << c.properties;
        EXPECT_EQ(c.frequency, bar->GetFrequency()) << c.properties;
        EXPECT_EQ(c.minimum, bar->GetMinimalValue()) << c.properties;
        EXPECT_EQ(c.maximum, bar->GetMaximalValue()) << c.properties;
        const std::vector<int> ticks = TickColumns(bar, 4);  // the tick loop ends
        if (c.ticks.empty())
            EXPECT_EQ(101u, ticks.size()) << c.properties;
        else
            EXPECT_EQ(c.ticks, ticks) << c.properties;
        // Written back as read.
        const std::string saved = gui_test::SaveDescription(bar, "t.txt", false);
        for (const std::string& number :
             {"FREQUENCY " + std::to_string(c.frequency), "MINIMAL_VALUE " + std::to_string(c.minimum),
              "MAXIMAL_VALUE " + std::to_string(c.maximum)})
            EXPECT_NE(std::string::npos, saved.find(number)) << number << "\n" << saved;
    }
}

TEST_F(TrackBarTest, EveryNumberKeepsAnyIntThroughTheDescription) {
    const struct {
        const char* low;
        const char* high;
    } kCases[] = {{"-2147483648", "2147483647"}, {"2147483647", "-2147483648"}, {"-5000000", "5000000"}};
    for (const auto& c : kCases) {
        const std::string low = c.low, high = c.high;
        SCOPED_TRACE(low + " " + high);
        const std::string properties = "FREQUENCY " + high + " MINIMAL_VALUE " + low + " MAXIMAL_VALUE " + high +
                                       " MINIMAL_TRACK_VALUE " + low + " MAXIMAL_TRACK_VALUE " + high +
                                       " SLIDER_WIDTH " + high;
        CGUITrackBar* bar = Load(properties);
        ASSERT_NE(nullptr, bar);
        EXPECT_EQ(std::stoi(low), bar->GetMinimalValue());
        EXPECT_EQ(std::stoi(high), bar->GetMaximalValue());
        // Drawn, clicked across the track and moved by keys and the scroll buttons.
        EXPECT_FALSE(TickColumns(bar, 4).empty());
        bar->OnSliderMoved(nullptr);
        for (const int key : {platform::kVkEnd, platform::kVkNext, platform::kVkHome, platform::kVkPrior})
            bar->OnKeyDown(key, 0, 0);
        bar->LineForward(nullptr);
        bar->LineBack(nullptr);
        bar->SetStep(2147483647);
        bar->LineForward(nullptr);

        const std::vector<std::string> tokens =
            gui_test::DescriptionTokens(gui_test::SaveDescription(bar, "t.txt", false));
        // The slider is six pixels wide once initialised, whatever the description says.
        const std::vector<std::string> expected = {
            "FREQUENCY", high, "MINIMAL_VALUE", low, "MAXIMAL_VALUE", high, "MINIMAL_TRACK_VALUE", low,
            "MAXIMAL_TRACK_VALUE", high, "SLIDER_WIDTH", "6"};
        const auto at = std::search(tokens.begin(), tokens.end(), expected.begin(), expected.end());
        EXPECT_NE(tokens.end(), at) << gui_test::SaveDescription(bar, "t.txt", false);
    }
}

}  // namespace
