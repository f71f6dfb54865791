// Edit boxes: what a focus gain selects, clicks and drags, the key tables with selection and
// the clipboard, overwrite, the notifications to the parent, ignored characters, auto enter,
// the blink timer on the GUI clock, and the drawn frame, selection and cursor read back as
// pixels.

#include "libkestle/gui/controls/Edit.h"

#include <memory>
#include <string>
#include <vector>

#include "support/ButtonCanvasReader.h"
#include "EditTestSupport.h"
#include "platform/Clipboard.h"
#include "platform/GuiSystem.h"
#include "platform/Window.h"

namespace {

using edit_test::ClipboardNarrow;
using edit_test::DrawnEdit;
using edit_test::EditTestBase;
using edit_test::ShownText;

class EditTest : public EditTestBase {
protected:
    // The canvas of edit at its place over the reader's background, with a depth range that
    // takes the cursor (drawn above the rest at depth 1.5) and back faces culled as the
    // desktop culls them.
    void DrawCanvas(gui_test::CanvasReader& reader, DrawnEdit* edit) {
        edit->Draw();
        reader.Draw(*edit, nullptr);
        glMatrixMode(GL_PROJECTION);
        glLoadIdentity();
        glOrtho(0, kDesktopWidth, kDesktopHeight, 0, -4, 4);
        glMatrixMode(GL_MODELVIEW);
        glFrontFace(GL_CCW);
        glEnable(GL_CULL_FACE);
        edit->Canvas()->Draw();
        glDisable(GL_CULL_FACE);
        glFinish();
    }
};

TEST_F(EditTest, AFocusGainSelectsTheTextAndTypingReplacesItOrInsertsWithoutSelection) {
    const struct {
        const char* name;
        bool allowSelection;
        int selectionStart;
        const char* afterTyping;
    } kCases[] = {{"E", true, 0, "x"}, {"F", false, 3, "xabc"}};
    int y = 10;
    for (const auto& c : kCases) {
        CGUIEdit* edit = AddEdit(c.name, "abc", y);
        edit->SetAllowSelection(c.allowSelection);
        edit->FocusThis(true);
        EXPECT_TRUE(edit->HasFocus()) << c.name;
        EXPECT_EQ(c.selectionStart, edit->GetSelectionStart()) << c.name;
        EXPECT_EQ(3, edit->GetSelectionEnd()) << c.name;
        EXPECT_EQ(0, edit->GetCursorPos()) << c.name;
        EXPECT_FALSE(edit->IsTextChanged()) << c.name;
        Recorder().Clear();
        Type("x");
        EXPECT_EQ(c.afterTyping, Text(edit)) << c.name;
        EXPECT_EQ(std::vector<int>{gui::kNotifyChanged}, EditCodes(c.name)) << c.name;
        EXPECT_TRUE(edit->IsTextChanged()) << c.name;
        EXPECT_FALSE(edit->HasSelection()) << c.name;
        y += 30;
    }
}

TEST_F(EditTest, TheFocusingClickKeepsTheSelectionAndLaterClicksAndDragsPlaceIt) {
    CGUIEdit* edit = AddEdit("E", "abcdef");
    ClickAt(Boundary(2) + 1, 15);
    EXPECT_EQ(0, edit->GetSelectionStart());
    EXPECT_EQ(6, edit->GetSelectionEnd());

    // A second click: the cursor goes to the nearer boundary, the selection is dropped.
    ClickAt(Boundary(4) - 2, 15);
    EXPECT_EQ(4, edit->GetCursorPos());
    EXPECT_FALSE(edit->HasSelection());
    EXPECT_EQ(4, edit->GetSelectionEnd());

    // Press at 1, drag to 3 and let go: 1 .. 3 selected, the cursor at the release point.
    Advance(1000);
    MoveTo(Boundary(1), 15);
    Press();
    MoveTo(Boundary(3), 15, 1);
    EXPECT_EQ(1, edit->GetSelectionStart());
    EXPECT_EQ(3, edit->GetSelectionEnd());
    Release();
    EXPECT_EQ(1, edit->GetSelectionStart());
    EXPECT_EQ(3, edit->GetSelectionEnd());
    EXPECT_EQ(3, edit->GetCursorPos());

    // A double click selects everything and sends no 28.
    Advance(1000);
    Recorder().Clear();
    MoveTo(Boundary(2), 15);
    Click();
    Press();
    EXPECT_EQ(0, edit->GetSelectionStart());
    EXPECT_EQ(6, edit->GetSelectionEnd());
    EXPECT_TRUE(edit->IsFocusSelect());
    Release();  // the first release that finds the selection keeps it and ends focus select
    EXPECT_EQ(6, edit->GetSelectionEnd());
    EXPECT_FALSE(edit->IsFocusSelect());
    EXPECT_EQ(0, Count(Recorder().Codes("E"), gui::kNotifyLDblClick));
}

TEST_F(EditTest, ShiftWithTheCursorKeysMovesTheSelectionsEndAndPlainKeysDropIt) {
    CGUIEdit* edit = AddEdit("E", "hello");
    ClickAt(Boundary(0), 15);
    const struct {
        int key;
        bool shift;
        int start, end, cursor;
    } kSteps[] = {
        {platform::kVkEnd, false, 5, 5, 5},  {platform::kVkLeft, true, 5, 4, 4}, {platform::kVkLeft, true, 5, 3, 3},
        {platform::kVkLeft, false, 2, 2, 2}, {platform::kVkHome, true, 2, 0, 0}, {platform::kVkEnd, true, 2, 5, 5},
        {platform::kVkRight, false, 5, 5, 5}, {platform::kVkHome, false, 0, 0, 0}, {platform::kVkLeft, false, 0, 0, 0},
    };
    int step = 0;
    for (const auto& s : kSteps) {
        if (s.shift) Hold(platform::kKeyShift);
        KeyDown(s.key);
        if (s.shift) Free(platform::kKeyShift);
        EXPECT_EQ(s.start, edit->GetSelectionStart()) << "step " << step;
        EXPECT_EQ(s.end, edit->GetSelectionEnd()) << "step " << step;
        EXPECT_EQ(s.cursor, edit->GetCursorPos()) << "step " << step;
        ++step;
    }
    EXPECT_EQ("hello", Text(edit));
    EXPECT_TRUE(EditCodes("E").empty());  // cursor keys tell nothing
}

TEST_F(EditTest, ClipboardKeysCopyCutAndPasteTheSelection) {
    CGUIEdit* edit = AddEdit("E", "hello");
    ClickAt(Boundary(0), 15);
    // Each case starts from "hello" with "lo" selected (anchor 5, cursor 3) and "XY" on the
    // clipboard; modifier 1 is Ctrl, 2 Shift.
    const struct {
        const char* what;
        int modifier;
        int key;
        int character;
        const char* text;
        const char* clipboard;
        int cursor;
    } kCases[] = {
        {"Ctrl+C", 1, 'C', 3, "hello", "lo", 3},
        {"C without Ctrl", 0, 'C', 3, "hello", "XY", 3},
        {"Ctrl+X", 1, 'X', 24, "hel", "lo", 3},
        {"X without Ctrl", 0, 'X', 24, "hello", "XY", 3},
        {"Ctrl+V", 1, 'V', 22, "helXY", "XY", 5},
        {"V without Ctrl", 0, 'V', 22, "hello", "XY", 3},
        {"Backspace", 0, platform::kVkBack, 8, "hel", "XY", 3},
        {"typed z", 0, 'Z', 'z', "helz", "XY", 4},
        {"Ctrl+Insert", 1, platform::kVkInsert, 0, "hello", "lo", 3},
        {"Shift+Insert", 2, platform::kVkInsert, 0, "helXY", "XY", 5},
        {"Shift+Delete", 2, platform::kVkDelete, 0, "hel", "lo", 3},
        {"Delete", 0, platform::kVkDelete, 0, "hel", "XY", 3},
    };
    for (const auto& c : kCases) {
        SelectLo(edit);
        ASSERT_TRUE(CopyTextToClipboard(nuk::CWStr(u"XY")));
        Recorder().Clear();
        const int modifierKey = c.modifier == 1 ? platform::kKeyControl : platform::kKeyShift;
        if (c.modifier != 0) Hold(modifierKey);
        KeyDown(c.key, c.character);
        if (c.modifier != 0) Free(modifierKey);
        EXPECT_EQ(c.text, Text(edit)) << c.what;
        EXPECT_EQ(c.clipboard, ClipboardNarrow()) << c.what;
        EXPECT_EQ(c.cursor, edit->GetCursorPos()) << c.what;
        // Characters are answered with 3; keys of OnKeyDown tell nothing.
        const std::vector<int> expected = c.character != 0 ? std::vector<int>{gui::kNotifyChanged} : std::vector<int>{};
        EXPECT_EQ(expected, EditCodes("E")) << c.what;
    }
}

TEST_F(EditTest, OverwriteReplacesOnlyWhileBothItsModeAndItsPermissionAreOn) {
    CGUIEdit* edit = AddEdit("E", "abc");
    ClickAt(Boundary(0), 15);
    KeyDown(platform::kVkHome);
    KeyDown(platform::kVkInsert);
    EXPECT_TRUE(edit->IsOverwriteMode());
    Type("x");
    EXPECT_EQ("xbc", Text(edit));
    KeyDown(platform::kVkEnd);
    Type("y");
    EXPECT_EQ("xbcy", Text(edit));  // at the end it appends

    edit->SetAllowOverwrite(false);
    KeyDown(platform::kVkHome);
    Type("z");
    EXPECT_EQ("zxbcy", Text(edit));
    KeyDown(platform::kVkBack, 8);  // nothing selected: the character before the cursor goes
    EXPECT_EQ("xbcy", Text(edit));
    EXPECT_EQ(0, edit->GetCursorPos());

    // Ctrl+Insert with nothing selected switches the mode (the copy needs a selection).
    Hold(platform::kKeyControl);
    KeyDown(platform::kVkInsert);
    Free(platform::kKeyControl);
    EXPECT_FALSE(edit->IsOverwriteMode());
    KeyDown(platform::kVkInsert);
    EXPECT_TRUE(edit->IsOverwriteMode());
    // A focus gain turns it off.
    ClickAt(200, 80);
    ClickAt(Boundary(0), 15);
    EXPECT_FALSE(edit->IsOverwriteMode());
}

TEST_F(EditTest, EnterEscapeAndTheArrowKeysGoToTheParentAndTabIsNotTaken) {
    CGUIEdit* edit = AddEdit("E", "abc");
    ClickAt(Boundary(0), 15);
    KeyDown(platform::kVkHome);
    const struct {
        int key;
        int character;
        std::vector<int> codes;
    } kCases[] = {
        {platform::kVkReturn, 13, {gui::kNotifyEnter, gui::kNotifyChanged}},
        {platform::kVkEscape, 27, {gui::kNotifyEscape, gui::kNotifyChanged}},
        {0, 10, {gui::kNotifyChanged}},
        {platform::kVkTab, 9, {}},
        {platform::kVkUp, 0, {gui::kNotifyUp}},
        {platform::kVkDown, 0, {gui::kNotifyDown}},
    };
    for (const auto& c : kCases) {
        Recorder().Clear();
        KeyDown(c.key, c.character);
        EXPECT_EQ(c.codes, EditCodes("E")) << c.character << " " << c.key;
    }
    EXPECT_EQ("abc", Text(edit));
    EXPECT_FALSE(edit->IsTextChanged());
    EXPECT_EQ(1, edit->OnKeyDownHigh(9, 0));
    // A character from input-method composition (bit 0 of the key flags) is logged and typed.
    BeginConsoleCapture();
    Send(gui::kMsgKeyDown, 'Z' | ('z' << 16), 1, 1);
    EXPECT_NE(std::string::npos, ConsoleText().find("<DEBUG> WIME_COMPOSITION\n"));
    EXPECT_EQ("zabc", Text(edit));
}

TEST_F(EditTest, IgnoredCharactersAreNotTakenAndReachTheShortcuts) {
    CGUIEdit* edit = AddEdit("E", "abc");
    edit->SetIgnoredChars(nuk::CWStr(u"`~"));
    int fired = 0;
    main_->RegisterShortcut(platform::kVkOem3, 0, [&fired] { ++fired; }, false);
    ClickAt(Boundary(0), 15);
    Recorder().Clear();
    KeyDown(platform::kVkOem3, '`');
    EXPECT_EQ(1, fired);
    EXPECT_EQ(1, edit->OnKeyDownHigh('~', 0));
    EXPECT_EQ("abc", Text(edit));
    EXPECT_TRUE(EditCodes("E").empty());
    Type("d");
    EXPECT_EQ("d", Text(edit));
}

TEST_F(EditTest, LosingTheFocusAfterTypingWithAutoEnterTellsEnterOnce) {
    CGUIEdit* edit = AddEdit("E", "abc");
    edit->SetAllowAutoEnter(true);
    ClickAt(Boundary(0), 15);
    Type("x");
    Recorder().Clear();
    ClickAt(200, 80);
    EXPECT_FALSE(edit->HasFocus());
    EXPECT_EQ(std::vector<int>{gui::kNotifyEnter}, EditCodes("E"));
    EXPECT_FALSE(edit->IsTextChanged());
    // Focused and left again without typing: nothing.
    ClickAt(Boundary(0), 15);
    Recorder().Clear();
    ClickAt(200, 80);
    EXPECT_TRUE(EditCodes("E").empty());
    // Without the permission typing tells nothing on the way out.
    edit->SetAllowAutoEnter(false);
    ClickAt(Boundary(0), 15);
    Type("y");
    Recorder().Clear();
    ClickAt(200, 80);
    EXPECT_TRUE(EditCodes("E").empty());
}

TEST_F(EditTest, TheCursorBlinksByTheCaretTimeWhileFocusedAndShowsAFullPeriodAfterAKey) {
    // A GUI timer restarted between two frames fires within one frame step of its period:
    // the steps here are 10 ms.
    const unsigned blink = platform::GetCaretBlinkTime();
    CGUIEdit* edit = AddEdit("E", "abc");
    ASSERT_EQ(1u, edit->GetTimerIds().Size());
    ClickAt(Boundary(0), 15);
    EXPECT_TRUE(edit->IsCursorVisible());
    Advance(blink - 10);
    EXPECT_TRUE(edit->IsCursorVisible());
    Advance(20);
    EXPECT_FALSE(edit->IsCursorVisible());
    Advance(blink);
    EXPECT_TRUE(edit->IsCursorVisible());
    Advance(blink / 2);
    KeyDown(platform::kVkRight);
    EXPECT_TRUE(edit->IsCursorVisible());
    Advance(blink - 10);
    EXPECT_TRUE(edit->IsCursorVisible());
    Advance(20);
    EXPECT_FALSE(edit->IsCursorVisible());
    // Without the focus the timer is paused: the phase stays.
    ClickAt(200, 80);
    const bool phase = edit->IsCursorVisible();
    Advance(blink * 3);
    EXPECT_EQ(phase, edit->IsCursorVisible());
    EXPECT_EQ(1u, edit->GetTimerIds().Size());
    EXPECT_EQ(0, RlsTotal());
}

TEST_F(EditTest, DrawsASunkenFrameTheSelectionAndTheCursor) {
    uint32_t colours[platform::kSysColorCount];
    for (int i = 0; i < platform::kSysColorCount; ++i) colours[i] = gui_test::Rgb(8 * i, 255 - 8 * i, 100);
    platform::SetSysColorTable(colours);
    DrawnEdit* edit = AddEdit("E", "abcd");
    const int x0 = edit->GetAbsPosX();
    const int y0 = edit->GetAbsPosY();
    const int w = edit->GetWidth();
    const int h = edit->GetHeight();
    const uint32_t selection = gui_test::Rgb(100, 100, 255);

    ClickAt(Boundary(0), 15);  // everything selected, cursor at 0
    gui_test::CanvasReader reader(kDesktopWidth, kDesktopHeight);
    DrawCanvas(reader, edit);
    EXPECT_EQ(colours[platform::kColorBtnShadow], reader.Pixel(x0, y0 + h / 2));
    EXPECT_EQ(colours[platform::kColorBtnShadow], reader.Pixel(x0 + w / 2, y0));
    EXPECT_EQ(colours[platform::kColorBtnHighlight], reader.Pixel(x0 + w - 1, y0 + h / 2));
    EXPECT_EQ(colours[platform::kColorBtnHighlight], reader.Pixel(x0 + w / 2, y0 + h - 1));
    EXPECT_EQ(colours[platform::kColor3DDkShadow], reader.Pixel(x0 + 1, y0 + h / 2));
    EXPECT_EQ(colours[platform::kColor3DLight], reader.Pixel(x0 + w - 2, y0 + h / 2));
    EXPECT_EQ(selection, reader.Pixel(Boundary(2), y0 + 3));
    EXPECT_EQ(selection, reader.Pixel(Boundary(4) - 1, y0 + h - 3));
    EXPECT_EQ(colours[platform::kColorWindow], reader.Pixel(Boundary(4) + 2, y0 + h / 2));
    EXPECT_EQ(0u, reader.Pixel(Boundary(0) + 1, y0 + 2 + 4));  // the cursor over the selection

    // Cursor after "ab", nothing selected; then blinked away.
    KeyDown(platform::kVkHome);
    KeyDown(platform::kVkRight);
    KeyDown(platform::kVkRight);
    DrawCanvas(reader, edit);
    EXPECT_EQ(0u, reader.Pixel(Boundary(2), y0 + 2 + 4));
    EXPECT_EQ(0u, reader.Pixel(Boundary(2) + 1, y0 + 2 + 4));
    EXPECT_EQ(colours[platform::kColorWindow], reader.Pixel(Boundary(2) + 3, y0 + 2 + 4));
    EXPECT_EQ(colours[platform::kColorWindow], reader.Pixel(Boundary(1), y0 + 2 + 4));
    Advance(platform::GetCaretBlinkTime() + 10);
    DrawCanvas(reader, edit);
    EXPECT_EQ(colours[platform::kColorWindow], reader.Pixel(Boundary(2), y0 + 2 + 4));

    // A label-kind edit draws nothing at all.
    edit->MakeLabel();
    edit->Draw();
    EXPECT_EQ(0u, edit->Canvas()->GetBatchCount());
}

}  // namespace
