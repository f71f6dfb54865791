// Check boxes: a click toggles with 7, 10/11 and 8 to the parent, a press given up by
// drifting off does not toggle; the text colour states; the box, focus frame, tick and dot
// of a 100 x 16 box read back as pixels; CHECKED, the sounds and the type keyword in a
// description; copies and the memory report.

#include "libkestle/gui/controls/CheckBox.h"

#include <algorithm>
#include <memory>
#include <utility>
#include <string>
#include <vector>

#include "support/ButtonCanvasReader.h"
#include "libkestle/core/stats/MemUsage.h"
#include "support/GuiDescription.h"
#include "support/GuiFilesTest.h"

namespace {

using gui_test::CanvasReader;

class DrawnCheckBox : public CGUICheckBox {
public:
    using CGUICheckBox::CGUICheckBox;
    CCanvas* Canvas() { return m_canvas; }
};

class CheckBoxTest : public gui_test::GuiFilesTest {
protected:
    // Main window at 10, 10 (200 x 100) with box "Box" at 20, 20 (100 x 16): the box covers
    // 30..129, 30..45 on the desktop.
    DrawnCheckBox* AddBox() {
        main_ = AddMainWnd("Main", 10, 10, 200, 100);
        auto* box = new DrawnCheckBox(main_);
        box->SetName("Box");
        box->SetPosAndSize(20, 20, 100, 16);
        main_->AddControl(box, true);
        Recorder().Clear();
        return box;
    }
    // The box's own notifications (6 given up, 7 pressed, 8 clicked, 10 checked, 11
    // unchecked) that Main received.
    std::vector<int> BoxCodes() const {
        std::vector<int> codes;
        // Code 9 is not in the list above but falls inside the range, so one would show up and
        // break the exact comparisons. The 4 and 5 of a plain button lie below the range and would
        // not.
        for (const gui_test::SNotice& n : recorder_.Notices())
            if (n.receiver == "Main" && n.sender == "Box" && n.code >= 6 && n.code <= 11) codes.push_back(n.code);
        return codes;
    }

    gui_test::RecordingWnd* main_ = nullptr;
};

TEST_F(CheckBoxTest, ClicksToggleAndTellTheParentPressedCheckedOrUncheckedThenClicked) {
    DrawnCheckBox* box = AddBox();
    MoveTo(40, 38);
    Press();
    EXPECT_TRUE(box->IsPressed());
    // The press alone changes nothing. The release toggles the box and sends 10 or 11 before the
    // 8, so the parent has been told the new state by the time the click arrives.
    EXPECT_FALSE(box->IsChecked());
    Release();
    EXPECT_TRUE(box->IsChecked());
    EXPECT_EQ((std::vector<int>{7, 10, 8}), BoxCodes());
    Recorder().Clear();
    Advance(1000);  // no double click
    Click();
    EXPECT_FALSE(box->IsChecked());
    EXPECT_EQ((std::vector<int>{7, 11, 8}), BoxCodes());
    // The right button does nothing to it.
    Recorder().Clear();
    Advance(1000);
    Press(gui::kMsgRButtonDown);
    Release(gui::kMsgRButtonUp);
    EXPECT_FALSE(box->IsChecked());
    EXPECT_TRUE(BoxCodes().empty());
    EXPECT_EQ(0, RlsTotal());
}

TEST_F(CheckBoxTest, APressGivenUpByDriftingOffDoesNotToggle) {
    DrawnCheckBox* box = AddBox();
    MoveTo(40, 38);
    Press();
    // y = 80 is below the box, which ends at 45, but still inside Main, which ends at 109. The box
    // gives the press up and sends 6, so the release finds nothing to toggle.
    MoveTo(40, 80, 1);
    EXPECT_FALSE(box->IsPressed());
    Release();
    EXPECT_FALSE(box->IsChecked());
    EXPECT_EQ((std::vector<int>{7, 6}), BoxCodes());
    // Coming back over it while held presses it again; the release there toggles.
    Recorder().Clear();
    Advance(1000);
    MoveTo(40, 38);
    Press();
    MoveTo(40, 80, 1);
    // The move alone presses the box again, and without a second 7, which is why the list goes
    // straight from 6 to 10.
    MoveTo(41, 38, 1);
    Release();
    EXPECT_TRUE(box->IsChecked());
    EXPECT_EQ((std::vector<int>{7, 6, 10, 8}), BoxCodes());
}

TEST_F(CheckBoxTest, CheckAndUncheckNotifyOnlyWhenAskedAndOnlyOnAChange) {
    DrawnCheckBox* box = AddBox();
    // The argument asks for a notice. The box goes from unchecked to checked in silence, stays,
    // goes to unchecked with 11, stays, and goes to checked with 10, so five calls leave two
    // codes.
    box->Check(false);
    box->Check(true);  // already checked: nothing
    EXPECT_TRUE(BoxCodes().empty());
    box->Uncheck(true);
    box->Uncheck(true);
    box->Check(true);
    EXPECT_EQ((std::vector<int>{11, 10}), BoxCodes());
}

TEST_F(CheckBoxTest, TheTextColourStateFollowsCheckedPressedFocusMouseAndSelection) {
    const struct {
        // Disabled outranks pressed, and pressed outranks the mix of mouse and focus. In the state
        // names Focused follows the mouse and Active the focus: over alone gives kTextFocused,
        // focused alone kTextActive. A selected box that is not checked takes the checked states
        // in the idle rows.
        bool disabled, pressed, checked, over, focused, selected;
        int state;
    } kCases[] = {
        {true, false, true, false, false, false, gui::kTextCheckedAndDisabled},
        {true, true, false, true, true, false, gui::kTextDisabled},
        {false, true, true, false, false, false, gui::kTextCheckedAndPressed},
        {false, true, false, true, false, false, gui::kTextPressed},
        {false, false, true, true, true, false, gui::kTextCheckedAndFocusedAndActive},
        {false, false, true, true, false, false, gui::kTextCheckedAndFocused},
        {false, false, true, false, true, false, gui::kTextCheckedAndActive},
        {false, false, true, false, false, false, gui::kTextChecked},
        {false, false, false, true, true, true, gui::kTextCheckedAndFocusedAndActive},
        {false, false, false, true, true, false, gui::kTextFocusedAndActive},
        {false, false, false, true, false, true, gui::kTextCheckedAndFocused},
        {false, false, false, true, false, false, gui::kTextFocused},
        {false, false, false, false, true, true, gui::kTextCheckedAndActive},
        {false, false, false, false, true, false, gui::kTextActive},
        {false, false, false, false, false, true, gui::kTextChecked},
        {false, false, false, false, false, false, gui::kTextDefault},
    };
    int row = 0;
    for (const auto& c : kCases) {
        // The mouse waits outside Main, which covers 10 to 209 by 10 to 109, before the box is
        // made, so a hover from the row before does not carry over.
        MoveTo(300, 200);
        DrawnCheckBox* box = AddBox();
        if (c.over) MoveTo(40, 38);
        if (c.focused) box->SetFocus(false);
        box->SetSelected(c.selected);
        if (c.checked) box->Check(false);
        if (c.pressed) box->Press();
        if (c.disabled) box->Disable(false);
        // Has the state worked out once more after all the settings, so the expectation does not
        // depend on which setter refreshes it.
        box->OnStateChanged();
        EXPECT_EQ(c.state, box->GetTextColorState()) << "row " << row;
        box->Release();
        delete Gui().RemoveWnd(main_);
        ++row;
    }
}

// ---- Looks ------------------------------------------------------------------------------------

class CheckBoxLookTest : public CheckBoxTest {
protected:
    void SetUp() override {
        CheckBoxTest::SetUp();
        uint32_t table[platform::kSysColorCount];
        for (int i = 0; i < platform::kSysColorCount; ++i) table[i] = platform::GetSysColor(i);
        table[platform::kColorWindow] = kWindow;
        table[platform::kColorBtnFace] = kFace;
        table[platform::kColorBtnShadow] = kShadow;
        table[platform::kColorBtnHighlight] = kBtnHighlight;
        table[platform::kColor3DLight] = kLight;
        table[platform::kColor3DDkShadow] = kDark;
        platform::SetSysColorTable(table);
    }
    // Draws box and answers the colour at x, y of the box (its own coordinates).
    uint32_t At(CanvasReader& reader, DrawnCheckBox& box, int x, int y) {
        // This only reads what the last reader.Draw() left, so the box must have been drawn and
        // passed to the reader before. Coordinates may lie outside the box: x = 100, y = 8 is
        // desktop 130, 38, just to the right of it.
        return reader.Pixel(box.GetAbsPosX() + x, box.GetAbsPosY() + y);
    }
    static constexpr uint32_t kWindow = 0x00000020, kFace = 0x00000060, kShadow = 0x00000080,
                              kBtnHighlight = 0x000000A0, kLight = 0x000000C0, kDark = 0x000000E0, kBlack = 0,
                              kNone = CanvasReader::kBackground;
};

TEST_F(CheckBoxLookTest, A100By16BoxHasItsSquareFramesFocusFrameTickAndDot) {
    enum { kPlain, kTick, kDot };
    const struct {
        const char* name;
        // Three pixels tell the marks apart: (4, 8) is black for the tick only, (8, 5) for the dot
        // only and (8, 8) for both, so three times the window colour means no mark.
        int mark;
        bool focused;
        // Box pixels: (4, 8) the tick's start, (8, 8) the centre, (8, 5) inside the dot only.
        uint32_t start, centre, dotOnly;
    } kCases[] = {
        {"unchecked", kPlain, false, kWindow, kWindow, kWindow},
        {"ticked, focused", kTick, true, kBlack, kBlack, kWindow},
        {"radio dot", kDot, false, kWindow, kBlack, kBlack},
    };
    CanvasReader reader(kDesktopWidth, kDesktopHeight);
    for (const auto& c : kCases) {
        DrawnCheckBox* box = AddBox();
        box->SetRadioLook(c.mark == kDot);
        if (c.mark != kPlain) box->Check(false);
        if (c.focused) box->SetFocus(false);
        box->Draw();
        reader.Draw(*box, box->Canvas());
        // The outer box frame runs from (1, 1) to (14, 14), the inner one from (2, 2) to
        // (13, 13); the window colour fills 3..12; the face colour lies around them.
        const std::vector<uint32_t> row = {At(reader, *box, 0, 10),  At(reader, *box, 1, 10),
                                           At(reader, *box, 2, 10),  At(reader, *box, 3, 10),
                                           At(reader, *box, 12, 10), At(reader, *box, 13, 10),
                                           At(reader, *box, 14, 10), At(reader, *box, 15, 10)};
        // The row at y = 10 crosses the square from left to right. Shadow and dark on the left
        // against light and highlight on the right make it look sunken, and the reads at (10, 1)
        // and (10, 14) below show the same for the top and bottom edges.
        EXPECT_EQ((std::vector<uint32_t>{kFace, kShadow, kDark, kWindow, kWindow, kLight, kBtnHighlight, kFace}),
                  row)
            << c.name;
        EXPECT_EQ(kShadow, At(reader, *box, 10, 1)) << c.name;
        EXPECT_EQ(kBtnHighlight, At(reader, *box, 10, 14)) << c.name;
        EXPECT_EQ(c.start, At(reader, *box, 4, 8)) << c.name;
        EXPECT_EQ(c.centre, At(reader, *box, 8, 8)) << c.name;
        EXPECT_EQ(c.dotOnly, At(reader, *box, 8, 5)) << c.name;
        // The focus frame runs from (17, 0) to (99, 15) around the text.
        const uint32_t focus = c.focused ? kBlack : kFace;
        EXPECT_EQ(focus, At(reader, *box, 17, 8)) << c.name;
        EXPECT_EQ(focus, At(reader, *box, 99, 8)) << c.name;
        EXPECT_EQ(focus, At(reader, *box, 50, 0)) << c.name;
        EXPECT_EQ(focus, At(reader, *box, 50, 15)) << c.name;
        // The gap at x = 16 and the middle at (50, 8) stay face-coloured even with focus, so the
        // frame is an outline that does not touch the square.
        EXPECT_EQ(kFace, At(reader, *box, 16, 8)) << c.name;
        EXPECT_EQ(kFace, At(reader, *box, 50, 8)) << c.name;
        EXPECT_EQ(kNone, At(reader, *box, 100, 8)) << c.name;
        delete Gui().RemoveWnd(main_);
    }
}

TEST_F(CheckBoxLookTest, TheDotAndTickFollowTheirCorners) {
    // The dot's corners (5, 8), (8, 12), (11, 8), (8, 4); the tick's arm from (5.33, 11) up
    // to (11, 5.33).
    CanvasReader reader(kDesktopWidth, kDesktopHeight);
    DrawnCheckBox* box = AddBox();
    box->Check(false);
    box->SetRadioLook(true);
    box->Draw();
    reader.Draw(*box, box->Canvas());
    for (auto [x, y] : {std::pair{6, 8}, {8, 10}, {10, 8}, {8, 5}}) EXPECT_EQ(kBlack, At(reader, *box, x, y)) << x << "," << y;
    // Row 12 is already outside, as the bottom corner ends at y = 12. (6, 5) is within the dot's
    // width and height but not in the dot: the upper left edge from (5, 8) to (8, 4) is at y = 6
    // for x = 6.5, so this point tells a diamond from a square.
    for (auto [x, y] : {std::pair{4, 8}, {8, 12}, {12, 8}, {8, 3}, {6, 5}}) EXPECT_EQ(kWindow, At(reader, *box, x, y)) << x << "," << y;
    box->SetRadioLook(false);
    box->Draw();
    reader.Draw(*box, box->Canvas());
    for (auto [x, y] : {std::pair{4, 8}, {5, 10}, {10, 6}, {11, 5}}) EXPECT_EQ(kBlack, At(reader, *box, x, y)) << x << "," << y;
    // Along the tick's arm x + y is 16.33. The black points (10, 6) and (11, 5) sum to 16, while
    // (6, 6) and (8, 4) with 12 lie above the arm and (10, 10) with 20 below it.
    for (auto [x, y] : {std::pair{8, 4}, {6, 6}, {10, 10}}) EXPECT_EQ(kWindow, At(reader, *box, x, y)) << x << "," << y;
}

TEST_F(CheckBoxLookTest, LabelsContainersAndNoDummyDrawNothing) {
    DrawnCheckBox* box = AddBox();
    box->Check(false);
    for (int kind : {CGUIControl::kLabel, CGUIControl::kContainer, CGUIControl::kCustomLabel,
                     CGUIControl::kCustomContainer}) {
        box->SetControlType(kind);
        box->Draw();
        EXPECT_EQ(0u, box->Canvas()->GetBatchCount()) << kind;
    }
    // Back to an ordinary control, so that the style alone is the reason for the empty canvas.
    box->SetControlType(CGUIControl::kControl);
    box->SetDummyStyle(CGUIControl::kStyleNoDummy);
    box->Draw();
    EXPECT_EQ(0u, box->Canvas()->GetBatchCount());
}

// ---- Descriptions, copies, reports ------------------------------------------------------------

TEST_F(CheckBoxTest, CheckedIsReadWithoutNotificationAndWrittenOnlyWhenChecked) {
    for (bool checked : {false, true}) {
        main_ = AddMainWnd("Main", 10, 10, 200, 100);
        const std::string text = std::string("WINDOW \"Main\" CONTROLS CHECKBOX \"Box\" PROPERTIES ") +
                                 (checked ? "CHECKED " : "") +
                                 "SOUND_CLICK \"click.wav\" POSX 1 POSY 2 WIDTH 100 HEIGHT 16 END_OF_PROPERTIES "
                                 "END_OF_GUI_COMPONENT \"Box\" END_OF_CONTROLS END_OF_GUI_COMPONENT \"Main\"";
        // Cleared before the load, so that a 7, 10 or 8 sent while the description is read would
        // be caught below.
        Recorder().Clear();
        ASSERT_EQ(0, main_->LoadFromString(text.c_str()));
        auto* box = dynamic_cast<CGUICheckBox*>(main_->FindControl("Box"));
        ASSERT_NE(nullptr, box);
        EXPECT_EQ(checked, box->IsChecked());
        EXPECT_STREQ("click.wav", box->GetClickSoundName().GetText());
        EXPECT_TRUE(BoxCodes().empty());

        const std::string saved = gui_test::SaveDescription(box, "box.txt", false);
        const std::vector<std::string> tokens = gui_test::DescriptionTokens(saved);
        const std::size_t at = std::find(tokens.begin(), tokens.end(), "CHECKBOX") - tokens.begin();
        // If the keyword is missing, at equals the number of tokens and the test stops here
        // instead of reading past the end. Otherwise the name follows the keyword, then PROPERTIES
        // at at + 2 and the first property at at + 3.
        ASSERT_LT(at + 3, tokens.size());
        EXPECT_EQ("PROPERTIES", tokens[at + 2]);
        // CHECKED comes first, alone, then the button's keywords.
        EXPECT_EQ(checked ? "CHECKED" : "SOUND_CLICK", tokens[at + 3]);
        EXPECT_EQ(checked, saved.find("CHECKED") != std::string::npos);

        // Read back through the window level: the same state, the same text.
        auto copy = std::make_unique<CGUIWnd>(Desktop());
        // The saved text describes the control alone, so it is cut from its type keyword on and
        // wrapped in a window, the level at which LoadFromString() is called here.
        const std::string window =
            "WINDOW \"W\" CONTROLS " + saved.substr(saved.find("CHECKBOX")) + " END_OF_CONTROLS END_OF_GUI_COMPONENT \"W\"";
        ASSERT_EQ(0, copy->LoadFromString(window.c_str()));
        auto* again = dynamic_cast<CGUICheckBox*>(copy->FindControl("Box"));
        ASSERT_NE(nullptr, again);
        EXPECT_EQ(checked, again->IsChecked());
        EXPECT_EQ(saved, gui_test::SaveDescription(again, "again.txt", false));
        delete Gui().RemoveWnd(main_);
    }
    EXPECT_EQ(0, RlsTotal());
}

TEST_F(CheckBoxTest, TheButtonsFlatAndAutoRepeatAreNoKeywordsOfABox) {
    auto wnd = std::make_unique<CGUIWnd>(Desktop());
    BeginConsoleCapture();
    // The result of the load is not checked, and the box may or may not be there afterwards. The
    // test asks only that the console names AUTO_REPEAT and that a box which does exist has no
    // repeat period.
    wnd->LoadFromString("WINDOW \"W\" CONTROLS CHECKBOX \"Box\" PROPERTIES AUTO_REPEAT END_OF_PROPERTIES "
                        "END_OF_GUI_COMPONENT \"Box\" END_OF_CONTROLS END_OF_GUI_COMPONENT \"W\"");
    const std::string console = ConsoleText();
    EXPECT_NE(std::string::npos, console.find("AUTO_REPEAT")) << console;
    auto* box = dynamic_cast<CGUICheckBox*>(wnd->FindControl("Box"));
    if (box != nullptr) {
        EXPECT_EQ(0u, box->GetRepeatPeriod());
    }
}

TEST_F(CheckBoxTest, ACopyKeepsCheckedAndLookAndTheReportAddsFourBytes) {
    DrawnCheckBox* box = AddBox();
    box->Check(false);
    box->SetRadioLook(true);
    std::unique_ptr<CGUIControl> copy(box->Clone());
    auto* clone = dynamic_cast<CGUICheckBox*>(copy.get());
    ASSERT_NE(nullptr, clone);
    EXPECT_TRUE(clone->IsChecked());
    EXPECT_TRUE(clone->HasRadioLook());
    EXPECT_TRUE(clone->IsKindOf("CGUIButton"));
    EXPECT_TRUE(clone->IsKindOf("CGUIControl"));
    EXPECT_TRUE(clone->IsClass("CGUICheckBox"));
    // IsKindOf() accepts the base classes too, IsClass() only the class itself.
    EXPECT_FALSE(clone->IsClass("CGUIButton"));
    CMemUsageList list;
    box->GetMemUsage(list);
    const SMemUsageRecord* record = list.Find("GUICheckBox");
    ASSERT_NE(nullptr, record);
    // Four bytes are the check box's own share; the button part has a separate record, looked up
    // next.
    EXPECT_EQ(4, record->byteCount);
    EXPECT_NE(nullptr, list.Find("GUIButton"));
}

}  // namespace
