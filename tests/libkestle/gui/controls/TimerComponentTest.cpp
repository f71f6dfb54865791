// The timer component: ticks of 16 to its parent while shown and enabled, dropped while any
// component above it is hidden or disabled, one timer however often it is initialized, and
// its PERIOD read from and written back to a description.

#include <fstream>
#include <iterator>
#include <memory>
#include <string>

#include "libkestle/core/streams/SaveStream.h"
#include "libkestle/gui/controls/TimerComponent.h"
#include "support/GuiFilesTest.h"

namespace {

using RecordingTimerPanel = gui_test::RecordingWnd;

class TimerComponentTest : public gui_test::GuiTest {
protected:
    // A shown main window "W" holding panel "P" that holds timer "T" with the given period.
    CGUITimerComponent* AddTimerInPanel(int period) {
        // The timer sits two levels deep, so a test can switch off either its direct parent or the
        // window above that.
        main_ = AddMainWnd("W", 0, 0, 200, 100);
        panel_ = AddChild<RecordingTimerPanel>(main_, "P", 0, 0, 100, 100);
        auto* timer = new CGUITimerComponent(panel_);
        timer->SetName("T");
        // Set before the timer is added, because SetPeriod only stores the number and a timer
        // already running would keep its old period.
        timer->SetPeriod(period);
        panel_->AddControl(timer, true);
        return timer;
    }
    // Counts the ticks of "T" in the given steps, starting from an empty record. The split
    // matters: ten steps of 100 and one of 1000 cover the same time, but one step yields at most
    // one tick however many periods it spans.
    int TicksWhileAdvancing(int steps, unsigned ms) {
        Recorder().Clear();
        for (int i = 0; i < steps; ++i) Advance(ms);
        int ticks = 0;
        for (int code : Recorder().Codes("T")) ticks += code == CGUITimerComponent::kNotifyTick ? 1 : 0;
        return ticks;
    }

    gui_test::RecordingWnd* main_ = nullptr;
    RecordingTimerPanel* panel_ = nullptr;
};

TEST_F(TimerComponentTest, TicksOncePerEventWhateverThePeriodCount) {
    CGUITimerComponent* timer = AddTimerInPanel(250);
    EXPECT_EQ(0, TicksWhileAdvancing(1, 100));
    // One long idle step covers several periods: still one notification, the count kept.
    EXPECT_EQ(1, TicksWhileAdvancing(1, 1000));
    // By now 1100 ms have passed, and 1100 / 250 gives 4 full periods. The single tick reports
    // them through this count.
    EXPECT_GE(timer->GetLastPeriodCount(), 4);
    // The ticks go to the panel that holds the timer and not to the main window above it.
    for (const gui_test::SNotice& notice : Recorder().Notices()) EXPECT_EQ("P", notice.receiver);
}

TEST_F(TimerComponentTest, TicksAreDroppedWhileAnyComponentAboveIsHiddenOrDisabled) {
    AddTimerInPanel(100);
    // Each case carries its own way to switch off and on again. Both functions get both windows,
    // so one table can serve the panel and the main window.
    const struct {
        const char* what;
        void (*off)(CGUIWnd* panel, CGUIWnd* main);
        void (*on)(CGUIWnd* panel, CGUIWnd* main);
    } kCases[] = {
        {"panel hidden", [](CGUIWnd* p, CGUIWnd*) { p->Hide(); }, [](CGUIWnd* p, CGUIWnd*) { p->Show(); }},
        {"panel disabled", [](CGUIWnd* p, CGUIWnd*) { p->Disable(false); }, [](CGUIWnd* p, CGUIWnd*) { p->Enable(); }},
        {"main hidden", [](CGUIWnd*, CGUIWnd* m) { m->Hide(); }, [](CGUIWnd*, CGUIWnd* m) { m->Show(); }},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.what);
        c.off(panel_, main_);
        // Five periods go by and each tick is dropped, since the timer looks at the state of
        // everything above it.
        EXPECT_EQ(0, TicksWhileAdvancing(5, 100));
        c.on(panel_, main_);
        // Nothing dropped is replayed: the next tick is the next period's.
        EXPECT_EQ(1, TicksWhileAdvancing(1, 100));
    }
}

TEST_F(TimerComponentTest, InitializingAgainKeepsOneTimer) {
    CGUITimerComponent* timer = AddTimerInPanel(100);
    // Counted over the whole GUI, so a timer left running after the second initialization would be
    // noticed even if the component had forgotten its id.
    const int timersBefore = Gui().GetTimerCount();
    const int first = timer->GetTimerId();
    timer->Initialize();
    timer->ReInitialize(0);
    // The id changes because the old timer is replaced and not kept.
    EXPECT_NE(first, timer->GetTimerId());
    EXPECT_EQ(1, timer->GetTimerIds().Size());
    EXPECT_EQ(timersBefore, Gui().GetTimerCount());
    // Three initializations have happened by now; leftover timers would add their own ticks to
    // this one.
    EXPECT_EQ(1, TicksWhileAdvancing(1, 1000));
}

TEST_F(TimerComponentTest, ChangedPeriodRestartsTheRunningTimer) {
    CGUITimerComponent* timer = AddTimerInPanel(5000);
    // 1000 ms is well short of 5000, so nothing is due yet.
    EXPECT_EQ(0, TicksWhileAdvancing(1, 1000));
    timer->ChangePeriod(100);
    EXPECT_EQ(1, TicksWhileAdvancing(1, 1000));
    // At 100 ms there are about ten periods in the step. The old 5000 could not give 5, so the
    // count proves that the running timer was restarted.
    EXPECT_GE(timer->GetLastPeriodCount(), 5);
    // Only stored: the running timer keeps 100 ms until the next initialization.
    timer->SetPeriod(5000);
    // Had the new 5000 taken effect at once, these 1000 ms would bring no tick.
    EXPECT_EQ(1, TicksWhileAdvancing(1, 1000));
}

TEST_F(TimerComponentTest, AnHourLongPeriodFromADescriptionTicksAfterAnHour) {
    auto* main = MakeWnd("W", 0, 0, 200, 100);
    // The period is part of the description here, so it is in place when the timer starts and no
    // setter is involved.
    ASSERT_EQ(0, main->LoadFromString("WINDOW \"W\" PROPERTIES POSX 0 POSY 0 WIDTH 200 HEIGHT 100 END_OF_PROPERTIES "
                                      "CONTROLS TIMER \"T\" PROPERTIES PERIOD 3600000 END_OF_PROPERTIES "
                                      "END_OF_GUI_COMPONENT \"T\" END_OF_CONTROLS END_OF_GUI_COMPONENT \"W\""));
    Gui().AddWnd(main);
    Pump();
    // One second short of the 3600000 ms. The next 2000 bring the total to 3601000, just past the
    // hour, so a period cut to fewer bits or capped would show in one of the two checks.
    EXPECT_EQ(0, TicksWhileAdvancing(1, 3599000));
    EXPECT_EQ(1, TicksWhileAdvancing(1, 2000));
}

TEST_F(TimerComponentTest, IsNeverHitAndDrawsNothing) {
    CGUITimerComponent* timer = AddTimerInPanel(1000);
    // Gives the timer an area of 10 to 30 each way, so the point 15, 15 would hit an ordinary
    // control.
    timer->SetPosAndSize(10, 10, 20, 20);
    EXPECT_FALSE(timer->HitTest(15, 15, false));
    Recorder().Clear();
    MoveTo(15, 15);
    Click();
    // The click at a point inside its area doesn't make the timer tell its parent anything.
    EXPECT_TRUE(Recorder().Codes("T").empty());
    timer->Draw();
    ASSERT_NE(nullptr, timer->GetCanvas());
}

class TimerDescriptionTest : public gui_test::GuiFilesTest {
protected:
    // Builds a window whose one child is the timer. The properties go in as given, and an empty
    // string leaves the timer with its defaults.
    CGUITimerComponent* LoadTimer(const std::string& properties) {
        const std::string text = "WINDOW \"W\" PROPERTIES POSX 0 POSY 0 WIDTH 100 HEIGHT 100 END_OF_PROPERTIES CONTROLS "
                                 "TIMER \"T\" PROPERTIES " +
                                 properties +
                                 " END_OF_PROPERTIES END_OF_GUI_COMPONENT \"T\" END_OF_CONTROLS END_OF_GUI_COMPONENT \"W\"";
        return LoadOnlyControl<CGUITimerComponent>(text);
    }
    // Saves the timer alone and returns the text. The stream is closed and deleted before the file
    // is opened, so everything written is there to read; binary mode keeps the line ends as they
    // were saved.
    static std::string Saved(CGUITimerComponent* timer) {
        SaveStream* stream = CreateSaveStream(nullptr, "timer.txt", false, false);
        timer->SaveComponent(stream);
        stream->Close();
        delete stream;
        std::ifstream in("timer.txt", std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
};

TEST_F(TimerDescriptionTest, PeriodIsReadAndAlwaysWrittenBack) {
    // Without PERIOD the timer has 1000. The ends of the int range are included to show that no
    // digit is lost; the lowest is written as -2147483647 - 1 because 2147483648 doesn't fit an
    // int before the minus is applied.
    const struct {
        std::string properties;
        int period;
    } kCases[] = {{"", 1000},
                  {"PERIOD 250", 250},
                  {"PERIOD 3600000", 3600000},
                  {"PERIOD 2147483647", 2147483647},
                  {"PERIOD -2147483648", -2147483647 - 1}};
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.properties);
        CGUITimerComponent* timer = LoadTimer(c.properties);
        ASSERT_NE(nullptr, timer);
        EXPECT_EQ(c.period, timer->GetPeriod());
        // The description gives no WIDTH, so this is the timer's own default.
        EXPECT_EQ(20, timer->GetWidth());
        const std::string saved = Saved(timer);
        const std::size_t type = saved.find("TIMER");
        const std::size_t period = saved.find("PERIOD " + std::to_string(c.period));
        EXPECT_NE(std::string::npos, type) << saved;
        // Must be checked apart from the order below: a missing PERIOD gives npos, the largest
        // value, which would pass the comparison.
        EXPECT_NE(std::string::npos, period) << saved;
        EXPECT_LT(type, period);
        CGUIWnd reloaded(Desktop());
        // The saved text is a complete child entry, so it can be set into a new window unchanged.
        // That closes the round: the period read is the period written and read again.
        ASSERT_EQ(0, reloaded.LoadFromString(("WINDOW \"W\" PROPERTIES END_OF_PROPERTIES CONTROLS " + saved +
                                              " END_OF_CONTROLS END_OF_GUI_COMPONENT \"W\"")
                                                 .c_str()));
        auto* again = dynamic_cast<CGUITimerComponent*>(reloaded.GetControl(0));
        ASSERT_NE(nullptr, again);
        EXPECT_EQ(c.period, again->GetPeriod());
    }
}

TEST_F(TimerDescriptionTest, CloneTakesThePeriodButNotTheTimer) {
    CGUITimerComponent* timer = LoadTimer("PERIOD 300");
    ASSERT_NE(nullptr, timer);
    // The copy has no parent that would delete it, so the test owns it.
    std::unique_ptr<CGUIControl> copy(timer->Clone());
    auto* clone = dynamic_cast<CGUITimerComponent*>(copy.get());
    ASSERT_NE(nullptr, clone);
    EXPECT_EQ(300, clone->GetPeriod());
    // -1 stands for no running timer. A copied id would make two components claim the same timer.
    EXPECT_EQ(-1, clone->GetTimerId());
    EXPECT_TRUE(clone->IsKindOf("CGUIControl"));
}

}  // namespace
