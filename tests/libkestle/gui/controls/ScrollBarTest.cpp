// Scroll bars: the thumb's place and length, slider drags, held scroll buttons stepping on
// the GUI clock, the nothing-to-scroll flag, resizing, copies and the page buttons' look.

#include "libkestle/gui/controls/ScrollBar.h"

#include <memory>
#include <string>
#include <vector>

#include "support/ButtonCanvasReader.h"
#include "libkestle/gui/controls/ScrollBarParts.h"
#include "support/GuiHarness.h"

namespace {

using gui_test::RecordingWnd;

class ScrollBarTest : public gui_test::GuiTest {
protected:
    // Main at 0, 0 (300 x 200); a vertical bar "SB" at 10, 10, 16 wide: scroll button 0 at
    // 0 (16 high), the track from 16 (trackLength pixels), scroll button 1 after it.
    CGUIScrollBar* AddBar(int trackLength = 100) {
        main_ = AddMainWnd("Main", 0, 0, 300, 200);
        auto* bar = new CGUIScrollBar(main_);
        bar->SetName("SB");
        bar->SetOrientation(CGUIScrollBar::kVertical);
        bar->SetPosAndSize(10, 10, 16, trackLength + 32);
        bar->SetScrollAreaLength(trackLength);
        main_->AddControl(bar, true);
        bar->GetScrollButton(0)->SetPosAndSize(0, 0, 16, 16);
        bar->GetScrollButton(1)->SetPosAndSize(0, 16 + trackLength, 16, 16);
        bar->GetPageButton(0)->SetPosAndSize(0, 16, 16, 0);
        bar->GetPageButton(1)->SetPosAndSize(0, 16, 16, 0);
        bar->GetSlider()->SetPosAndSize(0, 16, 16, 0);
        bar->SetSliderSize(1.0f);
        Recorder().Clear();
        return bar;
    }
    // How many times the bar told Main it changed.
    int Changes() {
        int n = 0;
        for (const gui_test::SNotice& notice : Recorder().Notices())
            n += notice.receiver == "Main" && notice.sender == "SB" && notice.code == gui::kNotifyChanged ? 1 : 0;
        return n;
    }
    // Mouse at the middle of part (desktop coordinates; Main is at 0, 0).
    void MoveOver(CGUIDrawable* part, int buttons = 0) {
        MoveTo(part->GetAbsPosX() + part->GetWidth() / 2, part->GetAbsPosY() + part->GetHeight() / 2, buttons);
    }

    RecordingWnd* main_ = nullptr;
};

TEST_F(ScrollBarTest, InitialisationCreatesTheFiveNamedParts) {
    CGUIScrollBar* bar = AddBar();
    ASSERT_EQ(5, bar->GetControlCount());
    const char* names[] = {"_Slider", "_ScrollButton0", "_ScrollButton1", "_PageButton0", "_PageButton1"};
    for (const char* name : names) EXPECT_NE(nullptr, bar->FindControl(name)) << name;
    EXPECT_TRUE(bar->GetSlider()->IsKindOf("CGUISlider"));
    EXPECT_TRUE(bar->GetPageButton(1)->IsKindOf("CGUISBButton"));
    EXPECT_TRUE(bar->GetSlider()->IsDraggable());
    EXPECT_EQ(0, bar->GetSlider()->GetDragThreshold());
}

TEST_F(ScrollBarTest, PositionPlacesTheThumbAndThePageButtons) {
    struct SCase {
        float size, position;
        float storedPosition;
        int thumb, offset;
    } cases[] = {
        {0.2f, 0.5f, 0.5f, 20, 40},   // the middle of a free length of 80
        {0.2f, -0.2f, 0.0f, 20, 0},   // clamped to the start
        {0.2f, 7.0f, 1.0f, 20, 80},   // clamped to the end: the whole free length
        {0.01f, 0.0f, 0.0f, 5, 0},    // no thumb shorter than 5 pixels
        {1.0f, 0.7f, 0.7f, 100, 0},   // a thumb as long as the track never moves
    };
    CGUIScrollBar* bar = AddBar(100);
    for (const SCase& c : cases) {
        bar->SetSliderSize(c.size);
        bar->SetPosition(c.position);
        SCOPED_TRACE(testing::Message() << "size " << c.size << " position " << c.position);
        EXPECT_FLOAT_EQ(c.storedPosition, bar->GetPosition());
        EXPECT_EQ(c.thumb, bar->GetThumbLength());
        EXPECT_EQ(c.offset, bar->GetThumbOffset());
        EXPECT_EQ(16, bar->GetPageButton(0)->GetPosY());
        EXPECT_EQ(c.offset, bar->GetPageButton(0)->GetHeight());
        EXPECT_EQ(16 + c.offset, bar->GetSlider()->GetPosY());
        EXPECT_EQ(c.thumb, bar->GetSlider()->GetHeight());
        EXPECT_EQ(16 + c.thumb + c.offset, bar->GetPageButton(1)->GetPosY());
        EXPECT_EQ(100 - c.thumb - c.offset, bar->GetPageButton(1)->GetHeight());
    }
    EXPECT_EQ(0, Changes());  // an owner's SetPosition tells nobody
}

TEST_F(ScrollBarTest, DraggingTheSliderMovesThePositionFromTheDragAnchor) {
    CGUIScrollBar* bar = AddBar(100);
    bar->SetSliderSize(0.4f);  // free length 60
    bar->SetPosition(0.25f);
    bar->SetDragAnchor(0.25f);
    CGUISlider* slider = bar->GetSlider();
    MoveOver(slider);
    const int startY = slider->GetAbsPosY() + slider->GetHeight() / 2;
    Press();
    MoveTo(18, startY + 30, 1);
    EXPECT_NEAR(0.75f, bar->GetPosition(), 1e-5);
    EXPECT_GT(Changes(), 0);
    Release();
    EXPECT_FALSE(slider->IsDragging());
    EXPECT_NEAR(0.75f, bar->GetDragAnchor(), 1e-5);
    // The dropped slider stays where the position puts it.
    EXPECT_EQ(16 + 45, slider->GetPosY());
    EXPECT_EQ(bar, slider->GetParent());

    // The next drag starts from the new anchor.
    MoveOver(slider);
    Press();
    MoveTo(18, slider->GetAbsPosY() + slider->GetHeight() / 2 - 15, 1);
    EXPECT_NEAR(0.5f, bar->GetPosition(), 1e-5);
    Release();
}

TEST_F(ScrollBarTest, AThumbFillingTheTrackIgnoresDrags) {
    CGUIScrollBar* bar = AddBar(100);
    MoveOver(bar->GetSlider());
    Press();
    MoveTo(18, 80, 1);
    Release();
    EXPECT_EQ(0.0f, bar->GetPosition());
    EXPECT_EQ(0, Changes());
}

TEST_F(ScrollBarTest, AHeldScrollButtonStepsEvery100MsUntilReleasedAnywhere) {
    CGUIScrollBar* bar = AddBar(100);
    bar->SetSliderSize(0.2f);
    MoveOver(bar->GetScrollButton(1));
    Press();
    EXPECT_EQ(1, Changes());
    // The GUI timers fire within a frame of their time: three repeats by 330 ms.
    for (int t = 0; t < 330; t += 10) Advance(10);
    EXPECT_EQ(4, Changes());
    EXPECT_NEAR(0.2f, bar->GetPosition(), 1e-5);
    MoveTo(250, 150, 1);  // far outside the bar
    Release();
    const int atRelease = Changes();
    Advance(100);
    Advance(100);
    EXPECT_EQ(atRelease, Changes());
    EXPECT_FALSE(bar->GetScrollButton(1)->IsAutoRepeatRunning());
}

TEST_F(ScrollBarTest, PageButtonsStepByThePageAndScrollButton0StepsBack) {
    CGUIScrollBar* bar = AddBar(100);
    bar->SetSliderSize(0.2f);
    bar->SetPosition(0.5f);
    MoveOver(bar->GetPageButton(1));
    Click();
    EXPECT_NEAR(0.6f, bar->GetPosition(), 1e-5);
    MoveOver(bar->GetPageButton(0));
    Click();
    EXPECT_NEAR(0.5f, bar->GetPosition(), 1e-5);
    MoveOver(bar->GetScrollButton(0));
    Click();
    EXPECT_NEAR(0.45f, bar->GetPosition(), 1e-5);
    EXPECT_NEAR(0.45f, bar->GetDragAnchor(), 1e-5);
    EXPECT_EQ(3, Changes());
}

TEST_F(ScrollBarTest, NothingToScrollStillForwardsTheButtonsOwnNotifications) {
    CGUIScrollBar* bar = AddBar(100);
    bar->SetSliderSize(0.2f);
    bar->SetNothingToScroll(true);
    MoveOver(bar->GetScrollButton(1));
    Click();
    EXPECT_EQ(0, Changes());
    EXPECT_EQ(0.0f, bar->GetPosition());
    std::vector<int> own;
    for (int code : Recorder().Codes("_ScrollButton1"))
        if (code >= gui::kNotifyChanged && code <= gui::kNotifyLostMouse) own.push_back(code);
    EXPECT_EQ((std::vector<int>{gui::kNotifyPressed, gui::kNotifyClicked}), own);
}

TEST_F(ScrollBarTest, ResizingMovesTheEndButtonAndFillsTheTrack) {
    CGUIScrollBar* bar = AddBar(100);
    bar->SetSliderSize(0.2f);
    bar->MoveAndResize(0, 0, 0, 20, true);
    EXPECT_EQ(152, bar->GetHeight());
    EXPECT_EQ(120, bar->GetScrollAreaLength());
    EXPECT_EQ(136, bar->GetScrollButton(1)->GetPosY());
    EXPECT_EQ(120, bar->GetThumbLength());
    // A change that would leave no track moves nothing.
    bar->MoveAndResize(0, 0, 0, -130, true);
    EXPECT_EQ(152, bar->GetHeight());
    EXPECT_EQ(120, bar->GetScrollAreaLength());
}

TEST_F(ScrollBarTest, ACopyFindsItsOwnPartsAndWorks) {
    CGUIScrollBar* bar = AddBar(100);
    bar->SetSliderSize(0.2f);
    bar->SetPosition(0.5f);
    std::unique_ptr<CGUIScrollBar> copy(static_cast<CGUIScrollBar*>(bar->Clone()));
    ASSERT_NE(nullptr, copy->GetSlider());
    EXPECT_NE(bar->GetSlider(), copy->GetSlider());
    EXPECT_EQ(copy.get(), copy->GetSlider()->GetParent());
    EXPECT_EQ(copy.get(), copy->GetPageButton(1)->GetParent());
    EXPECT_FLOAT_EQ(0.5f, copy->GetPosition());
    EXPECT_EQ(40, copy->GetThumbOffset());
    copy->Initialize();
    EXPECT_EQ(5, copy->GetControlCount());  // nothing was made twice
}

TEST_F(ScrollBarTest, PageButtonsAreDrawnInTheScrollBarColourAndBlackWhilePressed) {
    const uint32_t colours[platform::kSysColorCount] = {gui_test::Rgb(0x30, 0xC0, 0x50)};
    platform::SetSysColorTable(colours);
    CGUIScrollBar* bar = AddBar(100);
    bar->SetSliderSize(0.2f);
    bar->SetPosition(0.5f);
    CGUISBButton* page = bar->GetPageButton(0);
    struct SDrawn : CGUISBButton {
        // The protected canvas through a member pointer: no cast of the part itself.
        static CCanvas* Of(CGUISBButton* b) { return b->*(&SDrawn::m_canvas); }
    };
    gui_test::CanvasReader reader(kDesktopWidth, kDesktopHeight);
    page->Draw();
    reader.Draw(*page, SDrawn::Of(page));
    const int x = page->GetAbsPosX(), y = page->GetAbsPosY();
    EXPECT_EQ(gui_test::Rgb(0x30, 0xC0, 0x50), reader.Pixel(x + 8, y + 20));
    EXPECT_EQ(gui_test::CanvasReader::kBackground, reader.Pixel(x + 8, y + 41));
    page->Press();
    page->Draw();
    reader.Draw(*page, SDrawn::Of(page));
    EXPECT_EQ(0u, reader.Pixel(x + 8, y + 20));
    page->Release();
}

}  // namespace
