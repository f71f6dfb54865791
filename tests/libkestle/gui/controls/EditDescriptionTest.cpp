// Edit boxes in window descriptions (their four keywords read and written back, EDIT and
// FLOAT_EDIT types), an edit with a "_Cursor" child, copies that initialise every member and
// keep their class, the cursor update before Initialize, editor properties and the memory
// report.

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "EditTestSupport.h"
#include "libkestle/core/stats/MemUsage.h"
#include "libkestle/gui/controls/FloatEdit.h"
#include "support/GuiDescription.h"
#include "support/GuiEditorMode.h"

namespace {

using edit_test::ShownText;

class EditDescriptionTest : public edit_test::EditTestBase {
protected:
    void TearDown() override {
        // The window is held by this fixture and not by the window manager, so it has to go before
        // the base TearDown runs; the member's own destructor would come only after that.
        wnd_.reset();
        EditTestBase::TearDown();
    }
    // A window holding one control of type named "E" with properties and children; the
    // control, or null when the description failed.
    CGUIControl* Load(const char* type, const std::string& properties, const std::string& children = "") {
        std::string text = "WINDOW \"W\" PROPERTIES POSX 0 POSY 0 WIDTH 300 HEIGHT 100 END_OF_PROPERTIES CONTROLS ";
        text += std::string(type) + " \"E\" PROPERTIES " + properties +
                " POSX 10 POSY 10 WIDTH 120 HEIGHT 20 END_OF_PROPERTIES ";
        if (!children.empty()) text += "CONTROLS " + children + " END_OF_CONTROLS ";
        text += "END_OF_GUI_COMPONENT \"E\" END_OF_CONTROLS END_OF_GUI_COMPONENT \"W\"";
        // Replacing wnd_ deletes the window of an earlier Load, so a control returned before is no
        // longer valid after a second call.
        wnd_ = std::make_unique<CGUIWnd>(Desktop());
        if (wnd_->LoadFromString(text.c_str()) != 0 || wnd_->GetControlCount() != 1) return nullptr;
        return dynamic_cast<CGUIControl*>(wnd_->GetControl(0));
    }
    // The tokens of the edit's own PROPERTIES block as written back.
    std::vector<std::string> WrittenProperties(CGUIControl* edit) {
        const std::vector<std::string> tokens =
            gui_test::DescriptionTokens(gui_test::SaveDescription(edit, "edit.txt", false));
        std::vector<std::string> own;
        // Keeps the keywords in the order written and drops their values, which the tests read
        // through ValueAfter.
        for (const std::string& t : tokens)
            if (t.rfind("ALLOW_", 0) == 0 || t == "AUTO_CURSOR_POS_Y") own.push_back(t);
        return own;
    }
    // The token after the first key found. A key that is absent or last gives "(none)", which
    // equals neither TRUE nor FALSE, so a missing keyword fails the comparison instead of reading
    // past the end.
    static std::string ValueAfter(const std::vector<std::string>& tokens, const std::string& key) {
        auto at = std::find(tokens.begin(), tokens.end(), key);
        return at != tokens.end() && at + 1 != tokens.end() ? *(at + 1) : std::string("(none)");
    }

    std::unique_ptr<CGUIWnd> wnd_;
};

TEST_F(EditDescriptionTest, TheFourKeywordsAreReadAndWrittenBackWithTheCursorYOnlyWhenOff) {
    auto* edit = dynamic_cast<CGUIEdit*>(
        Load("EDIT", "ALLOW_SELECTION FALSE ALLOW_OVERWRITE FALSE ALLOW_AUTOENTER TRUE AUTO_CURSOR_POS_Y FALSE"));
    ASSERT_NE(nullptr, edit);
    EXPECT_TRUE(edit->IsClass("CGUIEdit"));
    EXPECT_FALSE(edit->GetAllowSelection());
    EXPECT_FALSE(edit->GetAllowOverwrite());
    EXPECT_TRUE(edit->GetAllowAutoEnter());
    EXPECT_FALSE(edit->GetAutoCursorPosY());
    // The order is that of writing, not of reading: the text gave ALLOW_SELECTION first, yet
    // ALLOW_OVERWRITE leads here.
    EXPECT_EQ((std::vector<std::string>{"ALLOW_OVERWRITE", "ALLOW_SELECTION", "ALLOW_AUTOENTER", "AUTO_CURSOR_POS_Y"}),
              WrittenProperties(edit));
    const std::vector<std::string> tokens =
        gui_test::DescriptionTokens(gui_test::SaveDescription(edit, "edit.txt", false));
    EXPECT_EQ("EDIT", tokens.front());
    EXPECT_EQ("FALSE", ValueAfter(tokens, "ALLOW_OVERWRITE"));
    EXPECT_EQ("TRUE", ValueAfter(tokens, "ALLOW_AUTOENTER"));
    EXPECT_EQ("FALSE", ValueAfter(tokens, "AUTO_CURSOR_POS_Y"));

    // Defaults: three keywords always, the cursor Y not at all.
    edit = dynamic_cast<CGUIEdit*>(Load("EDIT", ""));
    ASSERT_NE(nullptr, edit);
    EXPECT_EQ((std::vector<std::string>{"ALLOW_OVERWRITE", "ALLOW_SELECTION", "ALLOW_AUTOENTER"}), WrittenProperties(edit));
    EXPECT_EQ(0, RlsTotal());
}

TEST_F(EditDescriptionTest, BinaryDescriptionsCarryTheSettingsAndFloatEditsTheirType) {
    auto* edit = dynamic_cast<CGUIEdit*>(Load("FLOAT_EDIT", "ALLOW_OVERWRITE FALSE ALLOW_AUTOENTER TRUE"));
    ASSERT_NE(nullptr, edit);
    ASSERT_TRUE(edit->IsClass("CGUIFloatEdit"));
    EXPECT_EQ("FLOAT_EDIT", gui_test::DescriptionTokens(gui_test::SaveDescription(edit, "f.txt", false)).front());
    gui_test::SaveDescription(wnd_.get(), "w.bin", true);
    // Deletes the saved window and edit with it, so what is checked next can come only from the
    // file.
    wnd_ = std::make_unique<CGUIWnd>(Desktop());
    ASSERT_EQ(0, wnd_->LoadFromFile("w.bin"));
    ASSERT_EQ(1, wnd_->GetControlCount());
    auto* again = dynamic_cast<CGUIFloatEdit*>(wnd_->GetControl(0));
    ASSERT_NE(nullptr, again);
    EXPECT_FALSE(again->GetAllowOverwrite());
    EXPECT_TRUE(again->GetAllowAutoEnter());
    EXPECT_TRUE(again->GetAllowSelection());
    // The description gave no text; a float edit shows its zero value with two decimals.
    EXPECT_EQ("0.00", Text(again));
}

TEST_F(EditDescriptionTest, ACursorChildStandsInForTheDrawnCursorAndFollowsTheTextCursor) {
    auto* plain = dynamic_cast<CGUIEdit*>(Load(
        "EDIT", "",
        "CONTROL \"_Cursor\" PROPERTIES POSX 0 POSY 0 WIDTH 2 HEIGHT 16 END_OF_PROPERTIES "
        "END_OF_GUI_COMPONENT \"_Cursor\""));
    ASSERT_NE(nullptr, plain);
    CGUIDrawable* cursor = plain->GetCursorChild();
    ASSERT_NE(nullptr, cursor);
    // With a "_Cursor" child there is no drawn cursor to blink, so no timer is made: the id stays
    // at -1 and the list of timers is empty.
    EXPECT_EQ(-1, plain->GetCursorTimerId());
    EXPECT_EQ(0u, plain->GetTimerIds().Size());
    EXPECT_TRUE(cursor->IsHidden());
    plain->SetTextPos(4, 3);
    // Focus and keys are handed to the edit directly, since Load does not list the window with the
    // manager.
    plain->SetFocus(false);
    EXPECT_FALSE(cursor->IsHidden());
    const int start = cursor->GetPosX();
    for (char c : std::string("ab")) EXPECT_EQ(0, plain->OnKeyDownHigh(c, 0));
    CGUIText* text = plain->GetTextPart();
    EXPECT_EQ(2, plain->GetCursorPos());
    EXPECT_EQ(text->GetX() + text->GetCursorX(), cursor->GetPosX());
    EXPECT_GT(cursor->GetPosX(), start);
    EXPECT_EQ(3, cursor->GetPosY());
    plain->SetAutoCursorPosY(false);
    plain->SetTextPos(4, 7);
    // The key makes the edit place its cursor again; without it the unchanged 3 would prove
    // nothing. With the setting off, the child keeps y 3 although the text now lies at 7.
    plain->OnKeyDown(platform::kVkLeft, 0, 0);
    EXPECT_EQ(3, cursor->GetPosY());
    plain->KillFocus(false);
    EXPECT_TRUE(cursor->IsHidden());
    EXPECT_EQ(0, RlsTotal());
}

TEST_F(EditDescriptionTest, CopiesInitialiseEveryMemberAndFloatEditsStayFloatEdits) {
    CGUIEdit* edit = AddEdit("E", "abc");
    edit->SetIgnoredChars(nuk::CWStr(u"`~"));
    edit->SetAllowOverwrite(false);
    edit->SetAllowSelection(false);
    edit->SetAllowAutoEnter(true);
    edit->SetAutoCursorPosY(false);
    // The click, the typing and Insert bring the original into a state unlike a new edit's, so
    // that the checks on the copy can tell what is taken over from what starts afresh.
    ClickAt(Boundary(0), 15);
    Type("x");
    // Insert switches the mode even though overwriting is not allowed: mode and permission are
    // separate, and both are copied.
    KeyDown(platform::kVkInsert);
    ASSERT_TRUE(edit->IsTextChanged());
    ASSERT_TRUE(edit->IsOverwriteMode());

    std::unique_ptr<CGUIControl> copy(edit->Clone());
    auto* twin = dynamic_cast<CGUIEdit*>(copy.get());
    ASSERT_NE(nullptr, twin);
    EXPECT_TRUE(twin->IsClass("CGUIEdit"));
    EXPECT_EQ(Text(edit), Text(twin));
    EXPECT_EQ(std::u16string(u"`~"), std::u16string(twin->GetIgnoredChars().GetText()));
    EXPECT_FALSE(twin->GetAllowOverwrite());
    EXPECT_FALSE(twin->GetAllowSelection());
    EXPECT_TRUE(twin->GetAllowAutoEnter());
    EXPECT_FALSE(twin->GetAutoCursorPosY());
    EXPECT_TRUE(twin->IsOverwriteMode());
    // The changed flag and the selection belong to the editing in progress and start afresh, while
    // text, settings and overwrite mode are taken over.
    EXPECT_FALSE(twin->IsTextChanged());
    EXPECT_FALSE(twin->IsFocusSelect());
    EXPECT_FALSE(twin->HasSelection());
    EXPECT_TRUE(twin->IsCursorVisible());
    EXPECT_EQ(nullptr, twin->GetCursorChild());
    // The copy needs a blink timer of its own; with a shared id, one edit would pause or restart
    // the other's.
    EXPECT_NE(-1, twin->GetCursorTimerId());
    EXPECT_NE(edit->GetCursorTimerId(), twin->GetCursorTimerId());
    // Added to a parent (initialised once more), it still owns one timer.
    main_->AddControl(copy.release(), true);
    EXPECT_EQ(1u, twin->GetTimerIds().Size());

    auto* number = AddEdit<CGUIFloatEdit>("F", nullptr, 40);
    number->SetFocus(false);
    number->SetText(ShownText("2.5"), false);
    // Losing the focus rewrites the typed 2.5 as 2.50; the copy has to carry both that text and
    // the number behind it.
    number->KillFocus(false);
    ASSERT_EQ("2.50", Text(number));
    std::unique_ptr<CGUIControl> numberCopy(number->Clone());
    auto* numberTwin = dynamic_cast<CGUIFloatEdit*>(numberCopy.get());
    ASSERT_NE(nullptr, numberTwin);
    EXPECT_TRUE(numberTwin->IsClass("CGUIFloatEdit"));
    EXPECT_FLOAT_EQ(2.5f, numberTwin->GetValue());
    EXPECT_EQ("2.50", Text(numberTwin));
    EXPECT_EQ(0, RlsTotal());
}

TEST_F(EditDescriptionTest, UpdatingTheCursorBeforeInitializeReportsButRestartsNoTimer) {
    main_ = AddMainWnd("Main", 0, 0, 300, 100);
    // Never added to main_, so it has not been initialised and has no timer; the unique_ptr owns
    // it.
    std::unique_ptr<CGUIEdit> loose(new CGUIEdit(main_));
    loose->SetText(ShownText("abc"), false);
    EXPECT_EQ(1, Rls("Cursor timer not valid!\n"));
    // The id -1 must not reach the timer restart, which would add a second report; the total of
    // one confirms it.
    EXPECT_EQ(0, Rls("Unable to reuse GUI timer , id -1. Timer not found!\n"));
    EXPECT_EQ(1, RlsTotal());
    EXPECT_EQ("abc", Text(loose.get()));
    EXPECT_EQ(0, loose->GetCursorPos());
}

TEST_F(EditDescriptionTest, EditorPropertiesAndMemoryReport) {
    // Editor mode is on only while the edit is made and added; its properties are still there
    // after the mode is switched off.
    SGUIEditorModeTestHook::Set(Gui(), true);
    main_ = AddMainWnd("Main", 0, 0, 300, 100);
    auto* edit = new CGUIEdit(main_);
    main_->AddControl(edit, true);
    SGUIEditorModeTestHook::Set(Gui(), false);
    for (const char* name : {"Overwrite", "Selection", "Scrollable", "Auto enter", "Auto cursor pos Y"})
        EXPECT_NE(nullptr, edit->FindProperty(name)) << name;
    edit->SetPropertyBool("Scrollable", true);
    EXPECT_TRUE(edit->GetTextPart()->IsScrollable());
    edit->SetPropertyBool("Selection", false);
    EXPECT_FALSE(edit->GetAllowSelection());

    edit->SetIgnoredChars(nuk::CWStr(u"`~"));
    CMemUsageList list;
    edit->GetMemUsage(list);
    const SMemUsageRecord* record = list.Find("GUIEdit");
    ASSERT_NE(nullptr, record);
    // This is 56 for an edit without ignored characters, as for the float edit below, and 4 for
    // the two 16-bit characters set above.
    EXPECT_EQ(60, record->byteCount);
    EXPECT_EQ(1, record->objectCount);
    EXPECT_NE(nullptr, list.Find("GUIControl"));

    auto* number = new CGUIFloatEdit(main_);
    main_->AddControl(number, true);
    // A new list, so that the figures are of the float edit alone. The classes add separate
    // records: 24 for the CGUIFloatEdit part beside 56 for the CGUIEdit part.
    CMemUsageList numbers;
    number->GetMemUsage(numbers);
    ASSERT_NE(nullptr, numbers.Find("GUIFloatEdit"));
    EXPECT_EQ(24, numbers.Find("GUIFloatEdit")->byteCount);
    EXPECT_EQ(56, numbers.Find("GUIEdit")->byteCount);
}

}  // namespace
