// GUI timers and shortcuts of components, the window manager's key route and debug keys,
// nested modal loops, and the leak reports of the window manager.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "libkestle/core/app/ConfigFile.h"
#include "libkestle/core/diag/DiagInfo.h"
#include "platform/Window.h"
#include "support/GuiHarness.h"

namespace {

using gui_test::GuiTest;
using gui_test::RecordingWnd;

// Records the keys that come back as unhandled, after neither OnKeyDown nor a shortcut has taken
// them. An entry such as "down 17/2" gives direction, key code and modifier bits.
class KeyWnd : public RecordingWnd {
public:
    using RecordingWnd::RecordingWnd;
    void OnKeyNotShortcut(int key, int modifiers, bool down) override {
        keys.push_back((down ? "down " : "up ") + std::to_string(key) + "/" + std::to_string(modifiers));
    }
    // 0 tells the caller that the key is consumed, 1 lets it go on to the shortcuts.
    int OnKeyDown(int key, int, int) override { return key == consumedKey ? 0 : 1; }

    // -1 matches no key, so by default the window consumes nothing.
    int consumedKey = -1;
    std::vector<std::string> keys;
};

class GuiTimerShortcutTest : public GuiTest {
protected:
    // Ctrl takes the same route as other keys, so it leaves entries of its own in KeyWnd::keys.
    void PressCtrl(bool down) { down ? KeyDown(platform::kVkControl) : KeyUp(platform::kVkControl); }
};

TEST_F(GuiTimerShortcutTest, TimerIdsRunOnAndOneShotTimersFireOnce) {
    RecordingWnd* wnd = AddMainWnd("W", 0, 0, 50, 50);
    RecordingWnd* other = AddMainWnd("Other", 0, 0, 50, 50);
    std::vector<unsigned> repeats;
    int oneShots = 0;
    const int repeating = wnd->RegisterTimer(100, "Repeat", [&](unsigned periods) { repeats.push_back(periods); });
    const int once = other->RegisterOneShotTimer(30, "Once", [&](unsigned) { ++oneShots; });
    // Ids come from one counter shared by all components, so the timer of another window gets the
    // next number.
    EXPECT_EQ(repeating + 1, once);
    EXPECT_TRUE(wnd->IsTimerActive(repeating));

    // After 50 ms the one-shot timer of 30 ms is due and the repeating one of 100 ms is not.
    Advance(50);
    EXPECT_EQ(1, oneShots);
    EXPECT_FALSE(other->IsTimerActive(once));
    // A one-shot timer is removed once it has fired, from its owner's list as well, which is why
    // unregistering it later finds nothing.
    EXPECT_EQ(0u, other->GetTimerIds().Size());
    Advance(200);  // 250 ms in all: two periods at once
    EXPECT_EQ(1, oneShots);
    // Periods that pass together make one call with their number, not one call each, so a handler
    // that counts time has to use its argument.
    EXPECT_EQ((std::vector<unsigned>{2}), repeats);

    other->UnregisterTimer(once);
    EXPECT_EQ(1, Rls("Unable to unregister GUI timer id " + std::to_string(once) + ", timer not found!\n"));

    // Paused, the record stays with its id and fires no more; reused, it runs again.
    wnd->PauseTimer(repeating);
    // A second pause changes nothing: the timer keeps its record and its id.
    wnd->PauseTimer(repeating);
    EXPECT_FALSE(wnd->IsTimerActive(repeating));
    EXPECT_EQ(1u, wnd->GetTimerIds().Size());
    Advance(500);
    EXPECT_EQ(1u, repeats.size());
    wnd->ReuseTimer(repeating, 20);
    EXPECT_TRUE(wnd->IsTimerActive(repeating));
    Advance(50);
    EXPECT_EQ(2u, repeats.size());
    // Time starts anew at ReuseTimer: 50 ms at 20 ms are 2 periods. The 500 ms spent paused are
    // not made up for.
    EXPECT_EQ(2u, repeats.back());

    // Ids are never reused.
    wnd->UnregisterTimer(repeating);
    const int next = wnd->RegisterTimer(10, "Next", {});
    // The id that was just freed is passed over, so an old id kept somewhere cannot come to mean
    // another timer.
    EXPECT_EQ(once + 1, next);
    wnd->PauseTimer(12345);
    wnd->ReuseTimer(12345, 5);
    EXPECT_EQ(1, Rls("Unable to pause GUI timer id 12345, timer not found!\n"));
    EXPECT_EQ(1, Rls("Unable to reuse GUI timer , id 12345. Timer not found!\n"));
}

TEST_F(GuiTimerShortcutTest, AHandlerMayUnregisterItsOwnTimerAndOthersStay) {
    RecordingWnd* wnd = AddMainWnd("W", 0, 0, 50, 50);
    int fired = 0;
    int otherFired = 0;
    int self = -1;
    // The handler needs its own id, which is known only when the call returns. It therefore
    // captures self by reference and reads it when it fires, after the assignment.
    self = wnd->RegisterOneShotTimer(10, "Self", [&](unsigned) {
        ++fired;
        wnd->UnregisterTimer(self);
    });
    const int other = wnd->RegisterTimer(10, "Other", [&](unsigned) { ++otherFired; });
    Advance(15);
    EXPECT_EQ(1, fired);
    EXPECT_EQ(1, otherFired);
    // The manager removes a one-shot timer by itself. When the handler has already done so, that
    // must not count as a missing timer and cause a report.
    EXPECT_EQ(0, RlsTotal());
    EXPECT_TRUE(wnd->IsTimerActive(other));
    EXPECT_EQ(1u, wnd->GetTimerIds().Size());
    EXPECT_EQ(1, Gui().GetTimerCount());
}

TEST_F(GuiTimerShortcutTest, ADestroyedComponentTakesItsTimersAndShortcutsAlong) {
    RecordingWnd* wnd = AddMainWnd("W", 0, 0, 50, 50);
    RecordingWnd* child = AddChild(wnd, "Child", 0, 0, 10, 10);
    child->RegisterTimer(10, "T", {});
    child->RegisterShortcut('K', 0, {}, false);
    ASSERT_EQ(1, Gui().GetTimerCount());
    ASSERT_EQ(1, Gui().GetShortcutCount());
    // This destroys the child, so its pointer must not be used afterwards; the checks ask the
    // manager for its totals instead.
    wnd->RemoveAllControls();
    EXPECT_EQ(0, Gui().GetTimerCount());
    EXPECT_EQ(0, Gui().GetShortcutCount());
    EXPECT_EQ(0, RlsTotal());
}

TEST_F(GuiTimerShortcutTest, RecordsLeftAtShutdownAreReportedOneLineEach) {
    AddMainWnd("W", 0, 0, 50, 50);
    const nuk::CStr name("Leaky");
    // With nullptr as owner there is no component whose destruction would take the timer back, so
    // it is still registered at shutdown. The name is passed along for the report.
    const int timer = Gui().RegisterTimer(100, nullptr, {}, &name, true);
    const int shortcut = Gui().RegisterShortcut('L', 0, nullptr, {}, false);
    BeginConsoleCapture();
    // The reports are written while the application is torn down, so the capture has to begin
    // before this. Gui() must not be used after it, and both ids were saved in locals.
    app_.reset();
    const std::string text = ConsoleText();
    EXPECT_NE(std::string::npos,
              text.find("<GUI_ERROR> Non-Unregistered GUI timer \"Leaky\" id " + std::to_string(timer) + ".\n"))
        << text;
    EXPECT_NE(std::string::npos,
              text.find("<GUI_ERROR> Non-Unregistered GUI shortcut id " + std::to_string(shortcut) + ".\n"))
        << text;
    EXPECT_EQ(1, Rls("Non-Unregistered GUI timers(s)!\n"));
    EXPECT_EQ(1, Rls("Non-Unregistered GUI shortcuts(s)!\n"));
}

TEST_F(GuiTimerShortcutTest, AShortcutFiresOnceForItsKeyAndModifiers) {
    KeyWnd* wnd = AddMainWnd<KeyWnd>("W", 0, 0, 50, 50);
    RecordingWnd* hidden = AddChild(wnd, "Hidden", 0, 0, 10, 10);
    RecordingWnd* disabled = AddChild(wnd, "Disabled", 0, 0, 10, 10);
    int plain = 0, hiddenFired = 0, disabledFired = 0, disabledAnyway = 0;
    const int first = wnd->RegisterShortcut('X', gui::kModCtrl, [&] { ++plain; }, false);
    const int second = hidden->RegisterShortcut('H', 0, [&] { ++hiddenFired; }, false);
    EXPECT_EQ(first + 1, second);
    disabled->RegisterShortcut('D', 0, [&] { ++disabledFired; }, false);
    // The last argument lets a shortcut fire although its component is disabled; D is registered
    // without it and stays silent.
    disabled->RegisterShortcut('E', 0, [&] { ++disabledAnyway; }, true);
    hidden->Hide();
    disabled->Disable(false);

    KeyDown('X');  // without Ctrl: no match, the windows get it
    EXPECT_EQ(0, plain);
    PressCtrl(true);
    KeyDown('X');
    EXPECT_EQ(1, plain);
    PressCtrl(false);
    KeyDown('H');
    EXPECT_EQ(0, hiddenFired);
    KeyDown('D');
    KeyDown('E');
    EXPECT_EQ(0, disabledFired);
    EXPECT_EQ(1, disabledAnyway);
    // A key that the focused window consumes never reaches the shortcuts.
    wnd->consumedKey = 'E';
    KeyDown('E');
    EXPECT_EQ(1, disabledAnyway);
    KeyUp('E');

    // X is here once, from the press without Ctrl. H (72) is passed on because the shortcut of a
    // hidden component does not match. D (68) is missing: a disabled component's shortcut still
    // takes the key, it just does not fire. The up of E (69) arrives because consumedKey is
    // checked for key down only.
    EXPECT_EQ((std::vector<std::string>{"down 88/0", "down 17/2", "up 17/0", "down 72/0", "up 69/0"}), wnd->keys);
    EXPECT_EQ(0, RlsTotal());
}

// Opens (activates) another window on the key O, which starts a discard of stale input.
class OpeningWnd : public KeyWnd {
public:
    using KeyWnd::KeyWnd;
    int OnKeyDown(int key, int, int) override {
        // The return value below still says the key was not consumed, so it is the discard started
        // here that keeps O from its shortcut.
        if (key == 'O' && toOpen != nullptr) GetWndManager()->ActivateWnd(toOpen);
        return 1;
    }
    CGUIWnd* toOpen = nullptr;
};

TEST_F(GuiTimerShortcutTest, KeysWhileInputIsDiscardedFireNoShortcutAndNoUnhandledKey) {
    KeyWnd* other = AddMainWnd<KeyWnd>("Other", 0, 0, 50, 50);
    OpeningWnd* wnd = AddMainWnd<OpeningWnd>("W", 0, 0, 50, 50);
    wnd->toOpen = other;
    int fired = 0;
    for (const int key : {'S', 'O'}) wnd->RegisterShortcut(key, 0, [&] { ++fired; }, false);

    Gui().DiscardPendingInput();
    ASSERT_TRUE(Gui().IsDiscardingInput());
    for (const int id : {gui::kMsgKeyDown, gui::kMsgKeyUp}) {
        // The messages go straight to ProcessMessage with no Pump between them, because pumping
        // would end the discard. S has a shortcut and U has none, which covers both ways a key can
        // go.
        for (const int key : {'S', 'U'}) Gui().ProcessMessage(id, key, 1, 0, 0, 1);
        // The key state still follows the keyboard.
        EXPECT_EQ(id == gui::kMsgKeyDown, Gui().IsKeyDown('S'));
    }
    EXPECT_EQ(0, fired);
    EXPECT_TRUE(wnd->keys.empty());
    Pump();  // the marker came back: the discard is over
    ASSERT_FALSE(Gui().IsDiscardingInput());
    KeyDown('S');
    KeyDown('U');
    EXPECT_EQ(1, fired);
    // S was taken by its shortcut, so U (85) is the one key that comes back unhandled.
    EXPECT_EQ(std::vector<std::string>{"down 85/0"}, wnd->keys);

    // A key whose handling opens a window ends there, in the discard it started.
    Gui().ProcessMessage(gui::kMsgKeyDown, 'O', 1, 0, 0, 1);
    EXPECT_TRUE(Gui().IsDiscardingInput());
    // O has a shortcut as well, so an unchanged count shows that it was not looked up after the
    // window opened.
    EXPECT_EQ(1, fired);
    Pump();
    EXPECT_EQ(0, RlsTotal());
}

TEST_F(GuiTimerShortcutTest, TwoShortcutsOnOneKeyFireNeither) {
    RecordingWnd* a = AddMainWnd("A", 0, 0, 50, 50);
    RecordingWnd* b = AddMainWnd("B", 0, 0, 50, 50);
    int fired = 0;
    // Both registrations are accepted without complaint. The clash is noticed when the key
    // arrives, and then neither handler runs, since there is no rule for choosing one.
    a->RegisterShortcut(platform::kVkF1 + 4, 0, [&] { ++fired; }, false);
    b->RegisterShortcut(platform::kVkF1 + 4, 0, [&] { ++fired; }, false);
    KeyDown(platform::kVkF1 + 4);
    EXPECT_EQ(0, fired);
    EXPECT_EQ(1, Rls("Multiple registered shortcuts match!\n"));
    a->UnregisterShortcut(12345);
    EXPECT_EQ(1, Rls("Unable to unregister GUI shortcut id 12345, shortcut not found!\n"));
}

TEST_F(GuiTimerShortcutTest, DebugKeysNeedAltAndCtrlAndSomeStillReachTheWindows) {
    KeyWnd* wnd = AddMainWnd<KeyWnd>("W", 0, 0, 50, 50);
    KeyDown('Z');  // without the modifiers: an ordinary key
    EXPECT_FALSE(Gui().IsGUIPaused());
    KeyDown(platform::kVkMenu);
    KeyDown(platform::kVkControl);
    // Alt and Ctrl stay down from here to the end of the test. Their own entries are dropped so
    // that the lists below begin with Z.
    wnd->keys.clear();
    KeyDown('Z');  // pauses the GUI and is still delivered
    EXPECT_TRUE(Gui().IsGUIPaused());
    KeyDown('L');
    EXPECT_EQ(1, Gui().GetProfilerReportMode());
    KeyDown('G');  // taken: never reaches a window
    EXPECT_EQ((std::vector<std::string>{"down 90/3", "down 76/3"}), wnd->keys);
    // A and M ask the system's key state, not the GUI's.
    KeyDown('M');
    // The GUI has seen Alt and Ctrl go down, but the system's key state has not, so M counts as an
    // ordinary key and becomes the third entry.
    EXPECT_EQ(3u, wnd->keys.size());
    platform::SetKeyState(platform::kVkMenu, true);
    platform::SetKeyState(platform::kVkControl, true);
    KeyDown('M');
    // This state belongs to the platform, not to the window manager, so it is put back for the
    // keys that follow.
    platform::SetKeyState(platform::kVkMenu, false);
    platform::SetKeyState(platform::kVkControl, false);
    EXPECT_EQ(3u, wnd->keys.size());
    // Z toggles the pause, and it goes by the GUI's own modifiers, which are still held although
    // the system's were released.
    KeyDown('Z');
    EXPECT_FALSE(Gui().IsGUIPaused());

    // The overlay's lines.
    CDiagInfo* overlay = Gui().GetDiagInfo();
    ASSERT_NE(nullptr, overlay);
    KeyDown('F');
    EXPECT_TRUE(overlay->IsFpsShown());
    KeyDown('I');
    EXPECT_TRUE(overlay->IsInfoShown());
    EXPECT_TRUE(overlay->IsSecondShown());
    EXPECT_EQ(4u, wnd->keys.size());  // Z still reached the window, F and I did not
}

TEST_F(GuiTimerShortcutTest, ModalLoopsNestTwoDeepAndEachEndsOnlyItself) {
    RecordingWnd* outer = AddMainWnd("Outer", 0, 0, 100, 100);
    RecordingWnd* inner = AddMainWnd("Inner", 50, 50, 100, 100);
    // DoModal does not return while its loop runs, so the test cannot call Advance. The clock
    // moves by 1 at each read instead, and that brings the timers due.
    Clock().SetStepPerRead(1);
    std::vector<std::string> steps;
    int innerResult = -1;
    outer->RegisterOneShotTimer(20, "OpenInner", [&](unsigned) {
        steps.push_back("inner opens");
        EXPECT_EQ(outer, Gui().GetModalWnd());
        inner->RegisterOneShotTimer(20, "CloseInner", [&](unsigned) {
            steps.push_back("inner closes");
            EXPECT_EQ(inner, Gui().GetModalWnd());
            // The result has to be set before the loop is asked to end, as DoModal hands it back
            // on return.
            inner->SetModalResult(7);
            Gui().PostQuit();
        });
        // This inner loop runs inside the handler of the outer loop's timer, so the lambda is
        // still on the stack until it ends and goes on with the outer window's own result.
        innerResult = inner->DoModal();
        steps.push_back("inner closed");
        // The outer loop is still running and modal.
        EXPECT_EQ(outer, Gui().GetModalWnd());
        // The inner loop must take its quit request off the queue; left there, it would end the
        // outer loop too.
        EXPECT_FALSE(EndLoopQueued());
        outer->SetModalResult(3);
        Gui().PostQuit();
    });
    const int outerResult = outer->DoModal();
    // Stops the clock again, so that reading it in the checks does not bring further timers due.
    Clock().SetStepPerRead(0);
    EXPECT_EQ((std::vector<std::string>{"inner opens", "inner closes", "inner closed"}), steps);
    EXPECT_EQ(7, innerResult);
    EXPECT_EQ(3, outerResult);
    EXPECT_FALSE(EndLoopQueued());
    EXPECT_EQ(nullptr, Gui().GetModalWnd());
    EXPECT_TRUE(outer->IsHidden());
    EXPECT_FALSE(outer->IsModal());
    EXPECT_TRUE(inner->IsHidden());
    EXPECT_EQ(0, RlsTotal());
}

TEST_F(GuiTimerShortcutTest, AQuitRequestInNestedModalLoopsEndsThemAndThenTheApplicationsLoop) {
    RecordingWnd* outer = AddMainWnd("Outer", 0, 0, 100, 100);
    RecordingWnd* inner = AddMainWnd("Inner", 50, 50, 100, 100);
    Clock().SetStepPerRead(1);
    std::vector<std::string> steps;
    outer->RegisterOneShotTimer(20, "OpenInner", [&](unsigned) {
        // This is the platform's request to quit the application, not Gui().PostQuit, which ends
        // one modal loop. Each loop therefore has to pass it on.
        inner->RegisterOneShotTimer(20, "Quit", [&](unsigned) { platform::PostQuit(0); });
        inner->DoModal();
        steps.push_back("inner closed");
    });
    // Should the request be lost, the outer loop still ends, and the test fails, not hangs.
    const int fallback = outer->RegisterOneShotTimer(200, "Fallback", [&](unsigned) {
        steps.push_back("request lost");
        outer->EndModal(0);
    });
    outer->DoModal();
    steps.push_back("outer closed");
    Clock().SetStepPerRead(0);
    // The handler refers to locals of this test, so the timer must not outlive it. Asking first
    // matters, because unregistering a timer that has already gone would be reported and spoil the
    // check for no reports.
    if (outer->IsTimerActive(fallback)) outer->UnregisterTimer(fallback);
    EXPECT_EQ((std::vector<std::string>{"inner closed", "outer closed"}), steps);
    EXPECT_EQ(nullptr, Gui().GetModalWnd());
    EXPECT_TRUE(outer->IsHidden());
    EXPECT_TRUE(inner->IsHidden());
    // The request outlives both loops and ends the application's own.
    ASSERT_TRUE(EndLoopQueued());
    // Run returns when it finds the request, which is why the line above must be an ASSERT:
    // without a queued request the loop would have nothing to end it. The 0 is the code given to
    // PostQuit.
    EXPECT_EQ(0, App().Run());
    EXPECT_FALSE(EndLoopQueued());
    EXPECT_EQ(0, RlsTotal());
}

}  // namespace

namespace {

// Notes where the scroll timer ticked and which config struct it was given for reading or writing,
// so a test can compare the pointer with the struct looked up by name.
class ScrollingWnd : public gui_test::RecordingWnd {
public:
    using RecordingWnd::RecordingWnd;
    void OnScrollTick(int x, int y) override { ticks.push_back(std::to_string(x) + "," + std::to_string(y)); }
    int ReadConfig(CConfigFile* config) override {
        readFrom = config;
        // The test chooses the answer to see that a value other than 0 comes back out of
        // LoadWindowSettings.
        return answer;
    }
    int WriteConfig(CConfigFile* config) override {
        writtenTo = config;
        return 0;
    }

    std::vector<std::string> ticks;
    CConfigFile* readFrom = nullptr;
    CConfigFile* writtenTo = nullptr;
    int answer = 0;
};

class GuiWndServicesTest : public gui_test::GuiTest {};

TEST_F(GuiWndServicesTest, TheScrollTimerTicksWhereTheMouseIsOverTheWindow) {
    ScrollingWnd* wnd = AddMainWnd<ScrollingWnd>("Scroller", 10, 10, 100, 100);
    // The window stands at 10,10, so the tick has to give 30 - 10 = 20 and 40 - 10 = 30.
    MoveTo(30, 40);
    wnd->StartScrollTimer();
    BeginConsoleCapture();
    Advance(150);
    const std::string text = ConsoleText();
    EXPECT_NE(std::string::npos, text.find("<INFO> ###############::OnScrollTimerEvent\n")) << text;
    // The point is the mouse less the window's place, tested as it stands.
    EXPECT_EQ((std::vector<std::string>{"20,30"}), wnd->ticks);
    // The timer goes on after its tick: unlike a one-shot timer it keeps its id.
    EXPECT_EQ(1u, wnd->GetTimerIds().Size());
}

TEST_F(GuiWndServicesTest, WindowSettingsGoToTheStructOfTheWindowsName) {
    ScrollingWnd* first = AddMainWnd<ScrollingWnd>("First", 0, 0, 50, 50);
    ScrollingWnd* second = AddMainWnd<ScrollingWnd>("Second", 0, 0, 50, 50);
    CConfigFile* config = App().GetConfig();
    EXPECT_EQ(0, Gui().LoadWindowSettings(config));  // no struct of either name: nobody asked
    EXPECT_EQ(nullptr, first->readFrom);
    // With true, GetStruct creates the struct if it is missing, while FindStruct below only looks.
    // Second gets none here and so is not asked to read.
    ASSERT_NE(nullptr, config->GetStruct("First", true));
    first->answer = 5;
    EXPECT_EQ(5, Gui().LoadWindowSettings(config));
    EXPECT_EQ(config->FindStruct("First"), first->readFrom);
    EXPECT_EQ(nullptr, second->readFrom);

    second->SetConfigSave(true);
    EXPECT_EQ(0, Gui().SaveWindowSettings(config));
    // First has a struct but never asked to be saved; the flag decides about writing, not the
    // struct.
    EXPECT_EQ(nullptr, first->writtenTo);
    ASSERT_NE(nullptr, second->writtenTo);
    // There was no struct of this name before, so saving has created it.
    EXPECT_EQ(config->FindStruct("Second"), second->writtenTo);
}

}  // namespace
