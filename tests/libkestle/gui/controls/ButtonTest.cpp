// Buttons: the notifications of a press, a release, a leave and a return; auto-repeat on the
// GUI clock; sounds; the raised, sunken, flat and focused looks read back as pixels; the
// description keywords and the memory report.

#include "libkestle/gui/controls/Button.h"

#include <memory>
#include <string>
#include <vector>

#include "support/ButtonCanvasReader.h"
#include "libkestle/core/stats/MemUsage.h"
#include "libkestle/multimedia/NewSoundEngine.h"
#include "support/GuiFilesTest.h"
#include "support/SoundEncoding.h"

namespace {

using gui_test::CanvasReader;
using gui_test::RecordingWnd;
using gui_test::Rgb;

// A button whose canvas a test can read.
class DrawnButton : public CGUIButton {
public:
    using CGUIButton::CGUIButton;
    CCanvas* Canvas() { return m_canvas; }
};

// The tests move the harness's mouse in desktop coordinates and its clock through Advance(), then
// read back the notices that Main recorded. main_ is null until AddButton() runs; a test that
// builds its own window leaves it so.
class ButtonTest : public gui_test::GuiFilesTest {
protected:
    // Main window at 10, 10 (200 x 100) with a button "Btn" at 20, 20 (40 x 20) in it: the
    // button covers 30..69, 30..49 on the desktop.
    DrawnButton* AddButton() {
        // Each call replaces main_ and the old pointer is lost, so a test that loops over cases
        // removes and deletes the window at the end of each pass.
        main_ = AddMainWnd("Main", 10, 10, 200, 100);
        auto* button = new DrawnButton(main_);
        button->SetName("Btn");
        button->SetPosAndSize(20, 20, 40, 20);
        main_->AddControl(button, true);
        Recorder().Clear();
        return button;
    }
    // The button's own notifications (4 pressed, 5 clicked, 6 given up) that Main received.
    std::vector<int> ButtonCodes() const {
        std::vector<int> codes;
        // The order of arrival is kept, which the tests rely on when they compare whole lists such
        // as 4, 6, 4, 5. Notices are matched by name, so those of an earlier pass would count too
        // if the recorder were not cleared in between.
        for (const gui_test::SNotice& n : recorder_.Notices())
            if (n.receiver == "Main" && n.sender == "Btn" && n.code >= 4 && n.code <= 6) codes.push_back(n.code);
        return codes;
    }
    int Clicks() const {
        int clicks = 0;
        for (int code : ButtonCodes()) clicks += code == gui::kNotifyClicked ? 1 : 0;
        return clicks;
    }
    // Holds for ms in steps of step ms; the times (from the start of the hold) at which
    // clicks arrived.
    std::vector<unsigned> ClickTimesWhileHeld(unsigned ms, unsigned step) {
        std::vector<unsigned> times;
        // step has to be above 0 or the loop never ends. Only whole steps are held: 450 ms in
        // steps of 10 make 45 calls of Advance(), and a click is listed under the end of its step,
        // so up to one step late.
        for (unsigned t = step; t <= ms; t += step) {
            const int before = Clicks();
            Advance(step);
            for (int i = before; i < Clicks(); ++i) times.push_back(t);
        }
        return times;
    }

    RecordingWnd* main_ = nullptr;
};

TEST_F(ButtonTest, PressAndReleaseOverTheButtonSendPressedThenClicked) {
    DrawnButton* button = AddButton();
    MoveTo(40, 40);
    Press();
    EXPECT_TRUE(button->IsPressed());
    EXPECT_EQ(gui::kTextPressed, button->GetTextColorState());
    EXPECT_EQ(std::vector<int>{gui::kNotifyPressed}, ButtonCodes());
    Release();
    EXPECT_FALSE(button->IsPressed());
    EXPECT_EQ((std::vector<int>{gui::kNotifyPressed, gui::kNotifyClicked}), ButtonCodes());
    // Focused by the press, the mouse over it.
    EXPECT_EQ(gui::kTextFocusedAndActive, button->GetTextColorState());
    EXPECT_EQ(0, RlsTotal());
}

TEST_F(ButtonTest, LeavingWhileHeldGivesThePressUpAndComingBackPressesAgain) {
    const struct {
        // notifyOnLeave decides whether leaving sends 6, notifyOnReentry whether coming back sends
        // a second 4. Coming back presses the button again in all three rows, so the release there
        // ends each longer list with a 5, while a release outside adds nothing.
        bool notifyOnLeave, notifyOnReentry;
        std::vector<int> leaveAndReleaseOutside;
        std::vector<int> leaveComeBackAndRelease;
    } kCases[] = {
        {true, false, {4, 6}, {4, 6, 5}},
        {false, false, {4}, {4, 5}},
        {true, true, {4, 6}, {4, 6, 4, 5}},
    };
    for (const auto& c : kCases) {
        DrawnButton* button = AddButton();
        button->SetNotifyOnLeave(c.notifyOnLeave);
        button->SetNotifyOnReentry(c.notifyOnReentry);
        MoveTo(40, 40);
        Press();
        MoveTo(100, 40, 1);
        EXPECT_FALSE(button->IsPressed());
        Release();
        EXPECT_EQ(c.leaveAndReleaseOutside, ButtonCodes()) << c.notifyOnLeave << c.notifyOnReentry;

        Recorder().Clear();
        Advance(501);  // not a double click
        MoveTo(40, 40);
        Press();
        MoveTo(100, 40, 1);
        MoveTo(45, 42, 1);
        EXPECT_TRUE(button->IsPressed());
        Release();
        EXPECT_EQ(c.leaveComeBackAndRelease, ButtonCodes()) << c.notifyOnLeave << c.notifyOnReentry;
        EXPECT_FALSE(button->IsPressed());
        delete Gui().RemoveWnd(main_);
    }
    EXPECT_EQ(0, RlsTotal());
}

TEST_F(ButtonTest, AHeldAutoRepeatButtonClicksAfterTheFirstDelayThenEveryPeriod) {
    DrawnButton* button = AddButton();
    button->SetAutoRepeat(CGUIButton::kAutoRepeatFirstDelay, CGUIButton::kAutoRepeatPeriod);
    MoveTo(40, 40);
    Press();
    const std::vector<unsigned> times = ClickTimesWhileHeld(1000, 10);
    // A GUI timer fires once more than its period has passed: within a step of 500, 700
    // and 900 ms.
    ASSERT_EQ(3u, times.size());
    EXPECT_NEAR(500, times[0], 10);
    // The allowance grows by a step per click because lateness adds up: with each firing one 10 ms
    // step late the clicks come at 510, 720 and 930, which is 10, 20 and 30 past the nominal
    // times.
    EXPECT_NEAR(700, times[1], 20);
    EXPECT_NEAR(900, times[2], 30);
    Release();
    // One 4 for the press, three 5s from the repeats and a last 5 from the release itself, which
    // is why the count below stays at 4 clicks.
    EXPECT_EQ((std::vector<int>{4, 5, 5, 5, 5}), ButtonCodes());
    // Released: no timer runs any more.
    EXPECT_FALSE(button->IsAutoRepeatRunning());
    Advance(1000);
    EXPECT_EQ(4, Clicks());
}

TEST_F(ButtonTest, WithoutFirstDelayTheRepeatStartsAtThePress) {
    DrawnButton* button = AddButton();
    // A first delay of 0 means no separate wait: the period runs from the press on, and the press
    // itself sends no click.
    button->SetAutoRepeat(0, 100);
    MoveTo(40, 40);
    Press();
    // 450 ms hold four clicks even at the largest lateness allowed, as 110, 220, 330 and 440, and
    // stop short of a fifth at 500.
    const std::vector<unsigned> times = ClickTimesWhileHeld(450, 10);
    ASSERT_EQ(4u, times.size());
    for (unsigned i = 0; i < times.size(); ++i) EXPECT_NEAR(100 * (i + 1), times[i], 10 * (i + 1)) << i;
    Release();
}

TEST_F(ButtonTest, AHiddenButtonSendsNoMoreClicks) {
    DrawnButton* button = AddButton();
    button->SetAutoRepeat(CGUIButton::kAutoRepeatFirstDelay, CGUIButton::kAutoRepeatPeriod);
    MoveTo(40, 40);
    Press();
    // 600 ms lies between the first click near 500 and the second near 700, so exactly one has
    // arrived when the button is hidden.
    Advance(600);
    ASSERT_EQ(1, Clicks());
    button->Hide();
    EXPECT_FALSE(button->IsPressed());
    EXPECT_FALSE(button->IsAutoRepeatRunning());
    Advance(1000);
    EXPECT_EQ(1, Clicks());
    // Before the first click, too.
    button->Show();
    Press();
    // Hidden at once, so here it is the pending first delay, not the running repeat, that has to
    // be dropped. If it survived, the second that follows would bring a click at about 500 ms.
    button->Hide();
    Advance(1000);
    EXPECT_EQ(1, Clicks());
    Release();
    EXPECT_EQ(0, RlsTotal());
}

TEST_F(ButtonTest, TheRepeatStopsWhenTheParentHidesTheButtonOnItsFirstClick) {
    // The click's receiver hides the button; the repeating timer must not start afterwards.
    class HidingWnd : public RecordingWnd {
    public:
        using RecordingWnd::RecordingWnd;
        bool OnChildNotify(const char* name, int code, CGUICmdTarget* sender) override {
            // The button is hidden from inside its own click notification, before the base class
            // gets the notice. Whatever the button does once this call returns therefore runs on a
            // button that is already hidden.
            if (code == gui::kNotifyClicked && sender != nullptr) sender->Hide();
            return RecordingWnd::OnChildNotify(name, code, sender);
        }
    };
    auto* main = AddMainWnd<HidingWnd>("Main", 10, 10, 200, 100);
    auto* button = new CGUIButton(main);
    button->SetName("Btn");
    button->SetPosAndSize(20, 20, 40, 20);
    button->SetAutoRepeat(100, 50);
    main->AddControl(button, true);
    MoveTo(40, 40);
    Press();
    Advance(150);
    EXPECT_TRUE(button->IsHidden());
    EXPECT_FALSE(button->IsAutoRepeatRunning());
}

// ---- Looks ------------------------------------------------------------------------------------

class ButtonLookTest : public ButtonTest {
protected:
    void SetUp() override {
        ButtonTest::SetUp();
        uint32_t table[platform::kSysColorCount];
        // The table starts as a copy of the current colours, so only the seven entries set below
        // differ from them.
        for (int i = 0; i < platform::kSysColorCount; ++i) table[i] = platform::GetSysColor(i);
        table[platform::kColorWindow] = kWindow;
        table[platform::kColorHighlight] = kHighlight;
        table[platform::kColorBtnFace] = kFace;
        table[platform::kColorBtnShadow] = kShadow;
        table[platform::kColorBtnHighlight] = kBtnHighlight;
        table[platform::kColor3DLight] = kLight;
        table[platform::kColor3DDkShadow] = kDark;
        platform::SetSysColorTable(table);
    }
    // The seven replaced colours all differ, so a single pixel tells which of them it was painted
    // with. kNone is the reader's background and marks a pixel on which nothing was drawn.
    static constexpr uint32_t kWindow = 0x00000020, kHighlight = 0x00000040, kFace = 0x00000060,
                              kShadow = 0x00000080, kBtnHighlight = 0x000000A0, kLight = 0x000000C0,
                              kDark = 0x000000E0, kBlack = 0, kNone = CanvasReader::kBackground;
};

TEST_F(ButtonLookTest, FramesByStateStyleFlatnessAndFocus) {
    enum { kIdle, kPressed };
    const struct {
        const char* name;
        // The rows show what a style value gives: 1 only the two-pixel frame, with nothing in the
        // middle; 2 a window-coloured fill without a frame; 3, when selected, the frame around a
        // highlight fill; 7 the frame around a face-coloured fill; 8 nothing at all.
        int style;
        // flat takes away the frame and the focus mark while idle, but a press still brings the
        // sunken frame, in which the light and dark edges swap sides. With sunkenWhenPressed false
        // a pressed button shows the bare face colour and no frame.
        bool flat, sunkenWhenPressed, focused, selected;
        int state;
        // Pixels along the middle row: outer left, inner left, x 2, centre, inner right,
        // outer right.
        std::vector<uint32_t> row;
        uint32_t top;  // outer top edge, centre column
    } kCases[] = {
        {"raised", 7, false, true, false, false, kIdle, {kLight, kBtnHighlight, kFace, kFace, kShadow, kDark}, kLight},
        {"sunken", 7, false, true, false, false, kPressed, {kDark, kShadow, kFace, kFace, kBtnHighlight, kLight}, kDark},
        {"focused", 7, false, true, true, false, kIdle, {kLight, kBtnHighlight, kBlack, kFace, kShadow, kDark}, kLight},
        {"flat idle", 7, true, true, false, false, kIdle, {kFace, kFace, kFace, kFace, kFace, kFace}, kFace},
        {"flat pressed", 7, true, true, false, false, kPressed, {kDark, kShadow, kFace, kFace, kBtnHighlight, kLight},
         kDark},
        {"flat focused", 7, true, true, true, false, kIdle, {kFace, kFace, kFace, kFace, kFace, kFace}, kFace},
        {"pressed, no sunken look", 7, false, false, false, false, kPressed,
         {kFace, kFace, kFace, kFace, kFace, kFace}, kFace},
        {"caption", 2, false, true, false, false, kIdle, {kWindow, kWindow, kWindow, kWindow, kWindow, kWindow},
         kWindow},
        {"caption selected", 3, false, true, false, true, kIdle,
         {kLight, kBtnHighlight, kHighlight, kHighlight, kShadow, kDark}, kLight},
        {"border only", 1, false, true, false, false, kIdle, {kLight, kBtnHighlight, kNone, kNone, kShadow, kDark},
         kLight},
        {"no dummy", 8, false, true, false, false, kIdle, {kNone, kNone, kNone, kNone, kNone, kNone}, kNone},
    };
    // One reader serves every case, and the buttons all lie on the same spot. Rows that expect
    // kNone after painted ones, such as "border only", hold only if reader.Draw() starts again
    // from the background.
    CanvasReader reader(kDesktopWidth, kDesktopHeight);
    for (const auto& c : kCases) {
        DrawnButton* button = AddButton();
        button->SetDummyStyle(c.style);
        button->SetFlat(c.flat);
        button->SetSunkenWhenPressed(c.sunkenWhenPressed);
        if (c.focused) button->SetFocus(false);
        button->SetSelected(c.selected);
        if (c.state == kPressed) button->Press();
        button->Draw();
        reader.Draw(*button, button->Canvas());
        const int x0 = button->GetAbsPosX(), y0 = button->GetAbsPosY();
        const int w = button->GetWidth(), h = button->GetHeight();
        // x0 and y0 are 30, w is 40 and h is 20, so the row is y = 40 and the columns read are 30,
        // 31, 32, 50, 68 and 69. Of these only 32, two pixels in from the edge, shows the focus
        // mark.
        const int mid = y0 + h / 2;
        const std::vector<uint32_t> row = {reader.Pixel(x0, mid),         reader.Pixel(x0 + 1, mid),
                                           reader.Pixel(x0 + 2, mid),     reader.Pixel(x0 + w / 2, mid),
                                           reader.Pixel(x0 + w - 2, mid), reader.Pixel(x0 + w - 1, mid)};
        EXPECT_EQ(c.row, row) << c.name;
        EXPECT_EQ(c.top, reader.Pixel(x0 + w / 2, y0)) << c.name;
        EXPECT_EQ(kNone, reader.Pixel(x0 - 1, mid)) << c.name;
        EXPECT_EQ(kNone, reader.Pixel(x0 + w, mid)) << c.name;
        button->Release();
        delete Gui().RemoveWnd(main_);
    }
}

TEST_F(ButtonLookTest, LabelsAndContainersDrawNothing) {
    for (int kind : {CGUIControl::kLabel, CGUIControl::kContainer, CGUIControl::kCustomLabel}) {
        DrawnButton* button = AddButton();
        button->SetControlType(kind);
        button->Draw();
        ASSERT_NE(nullptr, button->Canvas());
        EXPECT_EQ(0u, button->Canvas()->GetBatchCount()) << kind;
        delete Gui().RemoveWnd(main_);
    }
}

// ---- Sounds -----------------------------------------------------------------------------------

TEST_F(ButtonTest, ThePressSoundPlaysAtThePressAndTheClickSoundAtTheRelease) {
    CSoundEngine* engine = Gui().GetSoundEngine();
    ASSERT_NE(nullptr, engine);
    // The harness keeps the sound off; a second of tone on OpenAL's null device here.
    ASSERT_TRUE(engine->InitSoftware());
    const std::string tone = sound_encoding::PcmWav(1, 22050, 16, sound_encoding::Bytes(sound_encoding::Sine(1, 22050, 22050)));
    // The files have to exist before the names are set, because the handles are asked for right
    // after that and must not be 0.
    WriteTestFile("press.wav", tone);
    WriteTestFile("click.wav", tone);
    DrawnButton* button = AddButton();
    button->SetPressSound("press.wav");
    button->SetClickSound("click.wav");
    ASSERT_NE(0u, button->GetPressSoundHandle());
    ASSERT_NE(0u, button->GetClickSoundHandle());
    auto playing = [&](unsigned handle) {
        const SSound* sound = engine->FindSound(static_cast<int>(handle));
        return sound != nullptr && sound->playing;
    };
    MoveTo(40, 40);
    Press();
    EXPECT_TRUE(playing(button->GetPressSoundHandle()));
    EXPECT_FALSE(playing(button->GetClickSoundHandle()));
    Release();
    EXPECT_TRUE(playing(button->GetClickSoundHandle()));
    // Replacing a sound releases the old one.
    const unsigned old = button->GetClickSoundHandle();
    button->SetClickSound("press.wav");
    EXPECT_EQ(nullptr, engine->FindSound(static_cast<int>(old)));
    delete Gui().RemoveWnd(main_);
}

TEST_F(ButtonTest, WithoutAnInitialisedSoundEngineSoundsStaySilent) {
    DrawnButton* button = AddButton();
    button->SetPressSound("press.wav");
    button->SetClickSound("click.wav");
    EXPECT_EQ(0u, button->GetPressSoundHandle());
    MoveTo(40, 40);
    Click();
    EXPECT_EQ((std::vector<int>{4, 5}), ButtonCodes());
    EXPECT_EQ(0, RlsTotal());
}

// ---- Copies and reports -----------------------------------------------------------------------

TEST_F(ButtonTest, AReportCountsTheSoundNames) {
    DrawnButton* button = AddButton();
    button->SetClickSound("click");
    CMemUsageList list;
    button->GetMemUsage(list);
    const SMemUsageRecord* record = list.Find("GUIButton");
    ASSERT_NE(nullptr, record);
    EXPECT_EQ(78, record->byteCount);
    EXPECT_EQ(1, record->objectCount);
    EXPECT_NE(nullptr, list.Find("GUIControl"));
}

TEST_F(ButtonTest, ACloneKeepsTheSettingsButNoTimersOrPress) {
    DrawnButton* button = AddButton();
    button->SetAutoRepeat(0, 100);
    button->SetFlat(true);
    button->SetClickSound("click.wav");
    MoveTo(40, 40);
    // Without a first delay the repeat runs from the press on, so the original has a live timer at
    // the moment it is copied. Otherwise the checks for no timer on the clone would prove nothing.
    Press();
    ASSERT_TRUE(button->IsAutoRepeatRunning());
    std::unique_ptr<CGUIControl> copy(button->Clone());
    auto* clone = dynamic_cast<CGUIButton*>(copy.get());
    ASSERT_NE(nullptr, clone);
    EXPECT_TRUE(clone->IsFlat());
    EXPECT_EQ(100u, clone->GetRepeatPeriod());
    EXPECT_STREQ("click.wav", clone->GetClickSoundName().GetText());
    EXPECT_FALSE(clone->IsAutoRepeatRunning());
    EXPECT_EQ(0u, clone->GetTimerIds().Size());
    EXPECT_TRUE(clone->IsKindOf("CGUIControl"));
    EXPECT_TRUE(clone->IsClass("CGUIButton"));
    Release();
}

}  // namespace
