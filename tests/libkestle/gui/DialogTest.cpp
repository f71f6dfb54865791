// Dialogs: the two built-in dialogs the window manager makes when the desktop is shown, runs
// ended by keys, by clicks and by a press outside, with their results and placement, a quit
// message during a run, and a second run of a running dialog.

#include "libkestle/gui/DialogWnd.h"

#include <functional>
#include <string>
#include <vector>

#include "support/GuiTextSupport.h"
#include "libkestle/core/stats/MemUsage.h"
#include "libkestle/gui/controls/Button.h"
#include "platform/MessageQueue.h"

namespace {

const char* const kButtonNames[] = {"ButtonCancel", "ButtonConfirm", "ButtonYes", "ButtonNo",
                                    "ButtonAbort",  "ButtonRetry",   "ButtonFail"};

class DialogTest : public gui_text_test::GuiTextTest {
protected:
    void PrepareFiles() override {
        GuiTextTest::PrepareFiles();
        localization_test::WritePack(
            "dialog.kvfs",
            {{"LanguageIndex.txt",
              "LOCALIZATION_PACK LANGUAGE \"czech\" FILE \"cz.txt\" END_OF_LANGUAGE END_OF_LOCALIZATION_PACK\n"},
             {"cz.txt", localization_test::Utf16File(u"LIST_OF_STR_RES\r\n"
                                                     u"STR_RES ID \"_KST_DefaultDlgWnd/Title\" LOCALE \"Nadpis\" "
                                                     u"END_OF_STR_RES\r\n"
                                                     u"END_OF_LIST_OF_STR_RES\r\n")}});
    }
    std::string LocalizationPackFile() override { return "dialog.kvfs"; }
    void TearDown() override {
        Clock().SetStepPerRead(0);
        delete driver_;
        driver_ = nullptr;
        GuiTextTest::TearDown();
    }

    CGUIDialogWnd& Dialog(int index = 0) { return *dynamic_cast<CGUIDialogWnd*>(Gui().GetDialogWnd(index)); }

    // Runs dialog index with flags at x, y; what `during` does runs from a GUI timer shortly
    // after the run began. A run that nothing ends is ended after ten GUI seconds and fails
    // the test.
    int RunWith(int flags, std::function<void()> during, int x = 10, int y = 0, int index = 0,
                const CMLString& caption = CMLString("Caption"), const CMLString& text = CMLString("Text")) {
        if (driver_ == nullptr) driver_ = MakeWnd<CGUIWnd>("Driver", 0, 0, 10, 10);
        Clock().SetStepPerRead(1);
        ++runDepth_;
        const int script = driver_->RegisterOneShotTimer(20, "Script", [during](unsigned) { during(); });
        const int guard = driver_->RegisterOneShotTimer(10000, "Guard", [this, index](unsigned) {
            ADD_FAILURE() << "the dialog was not ended";
            Dialog(index).EndDialog();
        });
        const int result = Gui().ShowDialogAt(flags, index, x, y, &caption, &text, nullptr, "");
        // A run inside another leaves the clock moving for the outer one.
        if (--runDepth_ == 0) Clock().SetStepPerRead(0);
        for (int id : {script, guard})
            if (driver_->IsTimerActive(id)) driver_->UnregisterTimer(id);
        return result;
    }
    // The names of the dialog's standard buttons that are shown.
    std::vector<std::string> ShownButtons(int index = 0) {
        std::vector<std::string> shown;
        for (const char* name : kButtonNames) {
            auto* button = dynamic_cast<CGUICmdTarget*>(Dialog(index).FindControl(name));
            if (button != nullptr && !button->IsHidden()) shown.push_back(name);
        }
        return shown;
    }
    // Clicks the middle of the dialog's child name.
    void ClickChild(const char* name) {
        auto* child = dynamic_cast<CGUIDrawable*>(Dialog().FindControl(name));
        ASSERT_NE(nullptr, child);
        MoveTo(child->GetAbsPosX() + child->GetWidth() / 2, child->GetAbsPosY() + child->GetHeight() / 2);
        Click();
    }
    std::u16string Shown(const CGUIDrawable* component) {
        const nuk::CWStr& text = component->GetText()->GetWText();
        return std::u16string(text.GetText() != nullptr ? text.GetText() : u"");
    }

    int runDepth_ = 0;
    CGUIWnd* driver_ = nullptr;  // a component that owns the test's timers; not listed
};

TEST_F(DialogTest, TheDesktopComesWithTwoBuiltInDialogs) {
    ASSERT_EQ(2, Gui().GetDialogCount());
    for (int index : {0, 1}) {
        CGUIDialogWnd& dialog = Dialog(index);
        EXPECT_STREQ("_KST_DefaultDlgWnd", dialog.GetName().GetText());
        EXPECT_TRUE(dialog.IsHidden());
        EXPECT_TRUE(dialog.IsModal());
        EXPECT_TRUE(dialog.IsSystemWnd());
        EXPECT_TRUE(Gui().HasWnd(&dialog));
        EXPECT_EQ(256, dialog.GetWidth());
        EXPECT_EQ(7, dialog.GetDummyStyle());
        EXPECT_EQ(Fonts().FindFont("TORLIVEX_8"), dialog.GetTextFont());
        ASSERT_EQ(8, dialog.GetControlCount());
        auto* caption = dynamic_cast<CGUIControl*>(dialog.FindControl("_Caption"));
        ASSERT_NE(nullptr, caption);
        EXPECT_EQ(CGUIControl::kLabel, caption->GetControlType());
        for (const char* name : kButtonNames) {
            auto* button = dynamic_cast<CGUIButton*>(dialog.FindControl(name));
            ASSERT_NE(nullptr, button) << name;
            EXPECT_EQ(15, button->GetHeight());
            EXPECT_EQ(Fonts().FindFont("TORLIVEX_8"), button->GetTextFont()) << name;
        }
    }
    EXPECT_NE(&Dialog(0), &Dialog(1));
    EXPECT_EQ(0, RlsTotal());
}

TEST_F(DialogTest, KeysEndARunWithTheirButtonsBit) {
    const struct {
        int flags;
        std::vector<int> keys;
        int result;
        std::vector<std::string> shown;
    } kCases[] = {
        {4 | 2, {0x0D}, 4, {"ButtonCancel", "ButtonConfirm"}},
        {4 | 2, {0x1B}, 2, {"ButtonCancel", "ButtonConfirm"}},
        {8 | 0x10, {0x0D}, 8, {"ButtonYes", "ButtonNo"}},  // Enter answers Yes while OK is hidden
        {8 | 0x10, {'N'}, 0x10, {"ButtonYes", "ButtonNo"}},
        {0x20 | 0x40 | 0x80, {'A'}, 0x20, {"ButtonAbort", "ButtonRetry", "ButtonFail"}},
        {0x20 | 0x40 | 0x80, {'R'}, 0x40, {"ButtonAbort", "ButtonRetry", "ButtonFail"}},
        {0x20 | 0x40 | 0x80, {'F'}, 0x80, {"ButtonAbort", "ButtonRetry", "ButtonFail"}},
        // Keys of hidden buttons, and other keys, do nothing.
        {4, {'Y', 0x1B, 'Q', 0x0D}, 4, {"ButtonConfirm"}},
        {8, {'N', 'Y'}, 8, {"ButtonYes"}},
    };
    for (const auto& c : kCases) {
        std::vector<std::string> shown;
        const int result = RunWith(c.flags, [&] {
            shown = ShownButtons();
            for (int key : c.keys) KeyDown(key);
        });
        EXPECT_EQ(c.result, result) << c.flags << " " << c.keys[0];
        EXPECT_EQ(c.shown, shown) << c.flags;
        EXPECT_TRUE(Dialog().IsHidden());
        EXPECT_FALSE(Dialog().IsRunning());
    }
    EXPECT_EQ(nullptr, Gui().GetModalWnd());
    EXPECT_EQ(0, Rls("Attempt to reuse the same Dialog Window\n"));
}

TEST_F(DialogTest, ClickingAButtonEndsTheRunWithItsBit) {
    for (const char* name : {"ButtonCancel", "ButtonConfirm"}) {
        Advance(600);  // clicks apart, not a double click
        const int result = RunWith(4 | 2, [&] { ClickChild(name); });
        EXPECT_EQ(std::string(name) == "ButtonCancel" ? 2 : 4, result) << name;
    }
    // A click on the dialog's background ends nothing.
    const int result = RunWith(4, [&] {
        ClickChild("_Caption");
        KeyDown(0x0D);
    });
    EXPECT_EQ(4, result);
}

TEST_F(DialogTest, APressOutsideEndsOnlyTheRunThatAskedForIt) {
    auto pressOutside = [&] {
        MoveTo(Dialog().GetAbsPosX() + Dialog().GetWidth() + 5, 5);
        Press();
        Release();
    };
    EXPECT_EQ(0x100, RunWith(0x100 | 4, [&] {
                  KeyDown('Y');  // a key that ends nothing leaves no bit behind
                  pressOutside();
              }));
    // The next run did not ask for it: the press does nothing and Enter ends the run.
    EXPECT_EQ(4, RunWith(4, [&] {
                  pressOutside();
                  EXPECT_TRUE(Dialog().IsRunning());
                  KeyDown(0x0D);
              }));
}

TEST_F(DialogTest, TheDialogIsPlacedInsideTheGui) {
    // The dialog is 256 x 256 on a GUI of 320 x 240.
    const struct {
        int x, y, placedX, placedY;
    } kCases[] = {
        {10, -5, 10, 0}, {-5, 0, 0, 240 - 256}, {63, 0, 63, 240 - 256}, {64, 0, 64, 240 - 256}, {1000, 0, 64, -16},
    };
    for (const auto& c : kCases) {
        RunWith(4, [&] { KeyDown(0x0D); }, c.x, c.y);
        EXPECT_EQ(c.placedX, Dialog().GetPosX()) << c.x;
        EXPECT_EQ(c.placedY, Dialog().GetPosY()) << c.y;
    }
}

TEST_F(DialogTest, KeysWithoutTextAreLocalizedUnderTheDialogsName) {
    CMLString shownText("Text");
    shownText.SetText(nuk::CWStr(u"Hello"));
    std::u16string caption, text;
    RunWith(
        4,
        [&] {
            caption = Shown(dynamic_cast<CGUIDrawable*>(Dialog().FindControl("_Caption")));
            text = Shown(&Dialog());
            KeyDown(0x0D);
        },
        10, 0, 0, CMLString("Title"), shownText);
    EXPECT_EQ(u"Nadpis", caption);
    EXPECT_EQ(u"Hello", text);  // a text that has its display text is shown as it is
}

TEST_F(DialogTest, AQuitMessageDuringARunAsksTheDesktopToClose) {
    // The window manager agrees: it posts the loop's end, which ends the dialog and is left
    // for the application's own loop.
    EXPECT_EQ(0, RunWith(4, [] { platform::PostQuit(0); }));
    EXPECT_TRUE(Dialog().IsHidden());
    EXPECT_FALSE(Dialog().IsRunning());
    EXPECT_TRUE(EndLoopQueued());
    platform::Message message;
    EXPECT_FALSE(platform::PeekMessage(&message, 0, platform::kMsgQuit, platform::kMsgQuit, false));
    platform::PeekMessage(&message, 0, platform::kMsgAppEndLoop, platform::kMsgAppEndLoop, true);
    // The dialog runs again normally afterwards.
    EXPECT_EQ(2, RunWith(4 | 2, [&] { KeyDown(0x1B); }));
}

// A window manager that does not let the application quit.
class StayingManager : public CGUIWndManager {
public:
    bool CanQuit() override {
        ++quitRequests;
        return false;
    }
    int quitRequests = 0;
};

class DialogQuitRefusedTest : public DialogTest {
protected:
    CGUIWndManager* MakeManager() override { return new StayingManager; }
};

TEST_F(DialogQuitRefusedTest, ARefusedQuitLeavesTheDialogRunningUntilAButtonEndsIt) {
    bool stillRunning = false;
    const int result = RunWith(4, [&] {
        platform::PostQuit(0);
        // The quit message is taken by the dialog's loop at its next step: end the run later.
        driver_->RegisterOneShotTimer(50, "Enter", [&](unsigned) {
            stillRunning = Dialog().IsRunning();
            KeyDown(0x0D);
        });
    });
    EXPECT_EQ(4, result);
    EXPECT_TRUE(stillRunning);
    EXPECT_EQ(1, static_cast<StayingManager&>(Gui()).quitRequests);
    EXPECT_FALSE(EndLoopQueued());
    platform::Message message;
    EXPECT_FALSE(platform::PeekMessage(&message, 0, platform::kMsgQuit, platform::kMsgQuit, false));
}

TEST_F(DialogTest, ASecondRunOfARunningDialogIsRefusedAndLeavesTheFirstAlone) {
    int secondResult = -1;
    const int result = RunWith(0x100 | 4, [&] {
        const CMLString caption("Other");
        secondResult = Dialog().Run(8 | 0x10, 200, 200, caption, caption, "");
        // The first run's buttons, place and outside press are unchanged.
        EXPECT_EQ(std::vector<std::string>{"ButtonConfirm"}, ShownButtons());
        EXPECT_EQ(10, Dialog().GetPosX());
        EXPECT_TRUE(Dialog().ClosesOnOutsidePress());
        EXPECT_TRUE(Dialog().IsRunning());
        KeyDown(0x0D);
    });
    EXPECT_EQ(0, secondResult);
    EXPECT_EQ(4, result);
    EXPECT_EQ(1, Rls("Attempt to reuse the same Dialog Window\n"));
    EXPECT_EQ(nullptr, Dialog().GetPreviousDialog());
}

TEST_F(DialogTest, ADialogRunFromInsideAnotherKeepsItAsItsPrevious) {
    int inner = -1;
    std::vector<CGUIWnd*> modal;
    const int outer = RunWith(4 | 2, [&] {
        inner = RunWith(
            8, [&] {
                modal.push_back(Gui().GetModalWnd());
                KeyDown('Y');
            },
            10, 0, 1);
        modal.push_back(Gui().GetModalWnd());
        // The outer dialog took the focus back, which drops input until the queue has been
        // through once: its key comes a little later.
        driver_->RegisterOneShotTimer(20, "Escape", [this](unsigned) { KeyDown(0x1B); });
    });
    EXPECT_EQ(8, inner);
    EXPECT_EQ(2, outer);
    EXPECT_EQ((std::vector<CGUIWnd*>{&Dialog(1), &Dialog(0)}), modal);
    EXPECT_EQ(&Dialog(0), Dialog(1).GetPreviousDialog());
    EXPECT_EQ(nullptr, Gui().GetModalWnd());
}

TEST_F(DialogTest, ReportsItsMemoryUnderItsOwnLabel) {
    CMemUsageList list;
    Dialog().GetMemUsage(list);
    const SMemUsageRecord* record = list.Find("GUIDialogWnd");
    ASSERT_NE(nullptr, record);
    EXPECT_EQ(28, record->byteCount);
    EXPECT_NE(nullptr, list.Find("GUIButton"));
}

}  // namespace
