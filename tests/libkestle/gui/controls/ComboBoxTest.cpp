// Combo boxes: the saved choice as face, choosing with the mouse (capture, pop-up counts and
// notification 3), presses outside and on the button of the open list, releases over the
// scroll bar, the pre-initialize layout (button, list height, scroll bar), the text combo box,
// descriptions written and read back, copies, and the faults of re-layouts, copies and
// releases of a stale choice.

#include "libkestle/gui/controls/ComboBox.h"

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "libkestle/core/stats/MemUsage.h"
#include "libkestle/gui/controls/Button.h"
#include "libkestle/gui/controls/ListBox.h"
#include "libkestle/gui/controls/ScrollBar.h"
#include "libkestle/gui/controls/ScrollBarParts.h"
#include "libkestle/gui/controls/ScrollPanel.h"
#include "support/GuiDescription.h"
#include "support/GuiFilesTest.h"
#include "support/GuiGraphicsHarness.h"

namespace {

using gui_test::RecordingWnd;

// Builds combo box descriptions as text, loads them into a window and drives the result with
// simulated mouse input. The pieces nest: item texts go into a list, the list into a combo block
// as its parts, and the block into a window that Show loads and hands to the manager. The click
// helpers read live positions from the controls, so a layout must have run before them, and an
// item can be clicked only while the list is open. Notices pile up in the recorder, so a test that
// wants only its own choices counted clears it after Show. The drawing test bypasses Show and
// compares pixels.
std::string ComboItem(const char* name, int height) {
    return std::string("CONTROL \"") + name + "\" PROPERTIES POSX 0 POSY 0 WIDTH 80 HEIGHT " + std::to_string(height) +
           " END_OF_PROPERTIES END_OF_GUI_COMPONENT \"" + name + "\" ";
}

// Items 20, 30 and 50 high (100 together): a face's height tells its item.
std::string ThreeItems() { return ComboItem("I0", 20) + ComboItem("I1", 30) + ComboItem("I2", 50); }

// Wraps the items in a scroll panel "P" of the list's own size, 120 x 100. The items must end in a
// space, as ComboItem's text does, because END_OF_CONTROLS is joined straight on. The default name
// is the one the combo box expects; another name is for the test of misnamed parts.
std::string ComboList(const std::string& items, const char* name = "_ListBox") {
    return std::string("LISTBOX \"") + name +
           "\" PROPERTIES POSX 0 POSY 0 WIDTH 120 HEIGHT 100 END_OF_PROPERTIES CONTROLS "
           "SCROLLPANEL \"P\" PROPERTIES POSX 0 POSY 0 WIDTH 120 HEIGHT 100 END_OF_PROPERTIES CONTROLS " +
           items + "END_OF_CONTROLS END_OF_GUI_COMPONENT \"P\" END_OF_CONTROLS END_OF_GUI_COMPONENT \"" + name + "\" ";
}

// COMBOBOX "Combo" (or another keyword) at 10, 10, 120 x 20 with properties and parts.
std::string ComboBlock(const std::string& properties, const std::string& parts,
                       const char* keyword = "COMBOBOX") {
    std::string text = std::string(keyword) + " \"Combo\" PROPERTIES POSX 10 POSY 10 WIDTH 120 HEIGHT 20 " +
                       properties + " END_OF_PROPERTIES ";
    // With no parts the CONTROLS section is left out altogether instead of being written empty.
    if (!parts.empty()) text += "CONTROLS " + parts + "END_OF_CONTROLS ";
    return text + "END_OF_GUI_COMPONENT \"Combo\" ";
}

std::string ComboWindow(const std::string& block) {
    return "WINDOW \"W\" PROPERTIES POSX 0 POSY 0 WIDTH 300 HEIGHT 220 END_OF_PROPERTIES CONTROLS " + block +
           "END_OF_CONTROLS END_OF_GUI_COMPONENT \"W\"";
}

// Fixture that keeps the window of the latest Show, so that tests can look at its capture and
// pop-up counts.
class ComboBoxTest : public gui_test::GuiFilesTest {
protected:
    // The description as a main window "W" of the manager; its combo box. The notifications
    // of the load stay recorded.
    CGUIComboBox* Show(const std::string& block) {
        // A test that loops over cases calls Show again, and main_ then means the newest window
        // only.
        main_ = MakeWnd<RecordingWnd>("W", 0, 0, 300, 220);
        // EXPECT rather than ASSERT, since ASSERT_EQ cannot be used in a function that returns a
        // value. A failed load therefore goes on, and callers test the returned pointer for null
        // themselves.
        EXPECT_EQ(0, main_->LoadFromString(ComboWindow(block).c_str()));
        Gui().AddWnd(main_);
        Pump();
        return dynamic_cast<CGUIComboBox*>(main_->FindControl("Combo"));
    }
    // Counts the change notices recorded under the name "Combo" since the recorder was last
    // cleared, those of the load included.
    int Choices() const {
        const std::vector<int> codes = recorder_.Codes("Combo");
        return static_cast<int>(std::count(codes.begin(), codes.end(), gui::kNotifyChanged));
    }
    void ClickAt(int x, int y) {
        MoveTo(x, y);
        Click();
    }
    // Aims 3 pixels inside the button's corner, at its current absolute position, so it works for
    // whatever width the layout gave the button.
    void ClickButton(CGUIComboBox* combo) {
        CGUIButton* button = combo->GetPopUpButton();
        ClickAt(button->GetAbsPosX() + 3, button->GetAbsPosY() + 3);
    }
    // The position is read at the time of the click, so the item must already be laid out and in
    // view; the click lands 5 pixels inside its corner.
    void ClickItem(CGUIComboBox* combo, int i) {
        CGUIControl* item = combo->GetListBox()->GetItem(i);
        ClickAt(item->GetAbsPosX() + 5, item->GetAbsPosY() + 5);
    }
    // Answers -1 when there is no face, so a comparison with an item's height fails cleanly
    // instead of going through a null pointer.
    int FaceHeight(CGUIComboBox* combo) const {
        return combo->GetSelectedItem() != nullptr ? combo->GetSelectedItem()->GetHeight() : -1;
    }

    RecordingWnd* main_ = nullptr;
};

// Index 1 means I1, the item 30 high. The face keeps that height but is cut to the 20 of the combo
// box, and it is widened from the item's 80 to 104, which is 120 less the 16 reserved for the
// button.
TEST_F(ComboBoxTest, TheSavedChoiceBecomesTheFaceAndIsReportedOnce) {
    CGUIComboBox* combo = Show(ComboBlock("SELECTED_ITEMINDEX 1", ComboList(ThreeItems())));
    ASSERT_NE(nullptr, combo);
    EXPECT_EQ(1, Choices());
    EXPECT_EQ(1, combo->GetSelectedItemIndex());
    CGUIControl* face = combo->GetSelectedItem();
    ASSERT_NE(nullptr, face);
    EXPECT_EQ(face, combo->FindControl("_SelectedItem"));
    EXPECT_EQ(30, face->GetHeight());
    EXPECT_EQ(0, face->GetPosX());
    EXPECT_EQ(0, face->GetPosY());
    EXPECT_EQ(120 - 16, face->GetWidth());
    EXPECT_TRUE(face->IsClippingEnabled());
    EXPECT_EQ(120 - 16, face->GetClipWidth());
    EXPECT_EQ(20, face->GetClipHeight());
    // The face is only a picture of the choice, so it must not carry the selected state of the
    // item it was copied from.
    EXPECT_FALSE(face->IsSelected());
    EXPECT_TRUE(combo->GetListBox()->IsHidden());
    EXPECT_EQ(0, RlsTotal());
}

TEST_F(ComboBoxTest, WithoutTheLayoutAnIndexOutsideTheListLeavesNoFace) {
    // The list has the indices 0 to 2, so 3 is the first one past its end, 5 lies well past it and
    // -1 before it.
    for (int index : {5, -1, 3}) {
        main_ = AddMainWnd<RecordingWnd>("W", 0, 0, 300, 220);
        auto* combo = new CGUIComboBox(main_);
        // Must be set before the load and before the box is added, so that neither of them runs
        // the layout that makes the parts.
        combo->SetPreInitialize(false);
        // The combo box loads itself here, so the text starts at the name, without the keyword
        // that ComboBlock puts first.
        const std::string body = "\"Combo\" PROPERTIES POSX 10 POSY 10 WIDTH 120 HEIGHT 20 SELECTED_ITEMINDEX " +
                                 std::to_string(index) + " END_OF_PROPERTIES CONTROLS " + ComboList(ThreeItems()) +
                                 "END_OF_CONTROLS END_OF_GUI_COMPONENT \"Combo\"";
        ASSERT_EQ(0, combo->LoadFromString(body.c_str())) << index;
        main_->AddControl(combo, true);
        EXPECT_EQ(nullptr, combo->GetSelectedItem()) << index;
        EXPECT_EQ(-1, combo->GetSelectedItemIndex()) << index;
        EXPECT_EQ(nullptr, combo->GetPopUpButton()) << index;  // no parts were made
    }
    EXPECT_EQ(0, RlsTotal());
}

TEST_F(ComboBoxTest, ChoosingWithTheMouseTakesTheCaptureAndGivesItBack) {
    CGUIComboBox* combo = Show(ComboBlock("", ComboList(ThreeItems())));
    ASSERT_NE(nullptr, combo);
    CGUIListBox* list = combo->GetListBox();
    // The counts are compared with this starting value, because a layout with a scroll bar holds a
    // count on the window even while the list is closed.
    const int mainCount = main_->GetPopupCount();
    ASSERT_EQ(20, FaceHeight(combo));  // a copy of I0
    Recorder().Clear();

    ClickButton(combo);
    EXPECT_TRUE(combo->IsListOpen());
    EXPECT_EQ(combo, main_->GetCapturedChild());
    EXPECT_EQ(1, list->GetPopupCount());
    EXPECT_EQ(mainCount + 1, main_->GetPopupCount());
    EXPECT_TRUE(list->HasFocus());
    // An open combo box is hit only on its list.
    EXPECT_FALSE(combo->HitTest(15, 15, true));
    // The box covers y 10 to 30 and the open list starts below it at 30. So (15, 15) is on the
    // face and misses, while (15, 35) is 5 pixels into the list and hits.
    EXPECT_TRUE(combo->HitTest(15, 35, true));

    // One click has to undo all that opening did: the capture, the list's own pop-up count and the
    // one it added to the window.
    ClickItem(combo, 2);
    EXPECT_FALSE(combo->IsListOpen());
    EXPECT_EQ(nullptr, main_->GetCapturedChild());
    EXPECT_EQ(0, list->GetPopupCount());
    EXPECT_EQ(mainCount, main_->GetPopupCount());
    EXPECT_EQ(1, Choices());
    EXPECT_EQ(2, combo->GetSelectedItemIndex());
    EXPECT_EQ(50, FaceHeight(combo));  // a copy of I2, not the item itself
    EXPECT_NE(list->GetItem(2), combo->GetSelectedItem());
    EXPECT_EQ(combo, combo->GetSelectedItem()->GetParent());
    // The old face must be taken out when a new one comes in; otherwise each choice would leave
    // one more child of this name.
    int faces = 0;
    for (int i = 0; i < combo->GetControlCount(); ++i)
        faces += combo->GetControl(i)->GetName() == "_SelectedItem" ? 1 : 0;
    EXPECT_EQ(1, faces);

    // Choosing another item: the item the old face came from loses the focus.
    ClickButton(combo);
    ClickItem(combo, 0);
    EXPECT_EQ(20, FaceHeight(combo));
    EXPECT_FALSE(list->GetItem(2)->HasFocus());
    EXPECT_EQ(2, Choices());

    // A click on the face (a button face reports 5) toggles the list like the button.
    CGUIControl* face = combo->GetSelectedItem();
    // The items here are plain controls and not buttons, so the notice is handed to the combo box
    // directly. The same face pointer serves twice because opening and closing without a choice
    // keeps the face.
    combo->OnChildNotify("_SelectedItem", gui::kNotifyClicked, face);
    EXPECT_TRUE(combo->IsListOpen());
    combo->OnChildNotify("_SelectedItem", gui::kNotifyClicked, face);
    EXPECT_FALSE(combo->IsListOpen());
    EXPECT_EQ(0, RlsTotal());
}

// Closing without a choice must leave everything as it was: the same face object, no capture, no
// pop-up count and no change notice.
TEST_F(ComboBoxTest, APressOutsideOrOnTheButtonClosesTheOpenList) {
    CGUIComboBox* combo = Show(ComboBlock("", ComboList(ThreeItems())));
    ASSERT_NE(nullptr, combo);
    CGUIControl* face = combo->GetSelectedItem();
    Recorder().Clear();
    for (int round : {0, 1}) {
        ClickButton(combo);
        ASSERT_TRUE(combo->IsListOpen()) << round;
        if (round == 0)
            ClickAt(250, 200);  // anywhere else
        else
            ClickButton(combo);  // the button lies outside the list: a press outside too
        // Checked after the whole click, press and release. In the second round the press closes
        // the list, and a release that toggled the button would open it again and fail here.
        EXPECT_FALSE(combo->IsListOpen()) << round;
        EXPECT_EQ(nullptr, main_->GetCapturedChild()) << round;
        EXPECT_EQ(0, combo->GetListBox()->GetPopupCount()) << round;
        EXPECT_EQ(face, combo->GetSelectedItem()) << round;
    }
    EXPECT_EQ(0, Choices());
}

TEST_F(ComboBoxTest, AReleaseOverTheScrollBarNeitherChoosesNorCloses) {
    // A height of 60 is less than the 100 the items need, so the layout shows the scroll bar this
    // test depends on.
    CGUIComboBox* combo = Show(ComboBlock("LISTBOX_HEIGHT 60", ComboList(ThreeItems())));
    ASSERT_NE(nullptr, combo);
    CGUIScrollBar* bar = combo->GetListBox()->GetScrollBar();
    ASSERT_FALSE(bar->IsHidden());
    Recorder().Clear();
    ClickButton(combo);
    ASSERT_TRUE(combo->IsListOpen());
    // With the bar at 114 and 16 wide, x is 122. It starts at y 30 and is 60 high, so y is 86,
    // which falls on the lower scroll button that begins at 74.
    const int x = bar->GetAbsPosX() + bar->GetWidth() / 2, y = bar->GetAbsPosY() + bar->GetHeight() - 4;
    ClickAt(x, y);
    EXPECT_TRUE(combo->IsListOpen());
    EXPECT_EQ(0, Choices());
    // A release alone, with no press before it, must be judged by its position too and not only by
    // what was pressed.
    combo->OnLButtonUp(x, y);
    EXPECT_TRUE(combo->IsListOpen());
    // A release over an item takes the list's selection and closes it.
    combo->GetListBox()->SetSelectedItem(1, false);
    CGUIListBox* list = combo->GetListBox();
    // Ten pixels in from the left edge is well clear of the bar, which begins 104 pixels in. The
    // new face is I1, the item selected just above.
    combo->OnLButtonUp(list->GetAbsPosX() + 10, list->GetAbsPosY() + 30);
    EXPECT_FALSE(combo->IsListOpen());
    EXPECT_EQ(30, FaceHeight(combo));
    EXPECT_EQ(1, Choices());
}

TEST_F(ComboBoxTest, TheLayoutPlacesTheButtonTheListAndItsScrollBar) {
    // Each row gives the properties and the layout expected from them. The items need 100, so only
    // a height between 0 and 100 limits the list; 150 and -5 both leave it at the full 100.
    const struct {
        const char* properties;
        int button;      // reserved width
        int listHeight;  // of the dropped list
        bool scrollBar;
    } kCases[] = {
        {"", 16, 100, false},
        {"BUTTON_WIDTH 0", 20, 100, false},  // as wide as the combo box is high
        {"LISTBOX_HEIGHT 60", 16, 60, true},
        {"LISTBOX_HEIGHT 60 BUTTON_WIDTH 0", 20, 60, true},
        {"LISTBOX_HEIGHT 150", 16, 100, false},  // the items fit
        {"LISTBOX_HEIGHT -5", 16, 100, false},
    };
    for (const auto& c : kCases) {
        CGUIComboBox* combo = Show(ComboBlock(c.properties, ComboList(ThreeItems())));
        ASSERT_NE(nullptr, combo) << c.properties;
        CGUIButton* button = combo->GetPopUpButton();
        ASSERT_NE(nullptr, button) << c.properties;
        EXPECT_EQ(120 - c.button, button->GetPosX()) << c.properties;
        EXPECT_EQ(0, button->GetPosY()) << c.properties;
        EXPECT_EQ(c.button, button->GetWidth()) << c.properties;
        EXPECT_EQ(20, button->GetHeight()) << c.properties;
        ASSERT_NE(nullptr, button->GetText()) << c.properties;
        EXPECT_EQ(120 - c.button, combo->GetSelectedItem()->GetWidth()) << c.properties;
        CGUIListBox* list = combo->GetListBox();
        EXPECT_EQ(0, list->GetPosX()) << c.properties;
        EXPECT_EQ(20, list->GetPosY()) << c.properties;
        EXPECT_EQ(120, list->GetWidth()) << c.properties;
        EXPECT_EQ(c.listHeight, list->GetHeight()) << c.properties;
        // The scroll bar is as wide as the button above it and takes that width from the panel.
        // For 16 the panel is 104 wide, and without a bar it keeps all 120.
        const int s = c.scrollBar ? c.button : 0;
        CGUIScrollPanel* panel = list->GetScrollPanel();
        EXPECT_EQ(120 - s, panel->GetWidth()) << c.properties;
        EXPECT_EQ(c.listHeight, panel->GetClipHeight()) << c.properties;
        CGUIScrollBar* bar = list->GetScrollBar();
        EXPECT_EQ(c.scrollBar, combo->HoldsScrollBarPopup()) << c.properties;
        EXPECT_EQ(!c.scrollBar, bar->IsHidden()) << c.properties;
        if (!c.scrollBar) continue;
        EXPECT_EQ(CGUIScrollBar::kVertical, bar->GetOrientation()) << c.properties;
        EXPECT_EQ(120 - s, bar->GetPosX()) << c.properties;
        EXPECT_EQ(s, bar->GetWidth()) << c.properties;
        EXPECT_EQ(60, bar->GetHeight()) << c.properties;
        // The two scroll buttons are squares of side s, so 60 leaves 28 between them for a width
        // of 16 and 20 for a width of 20. The second button starts at 44 or 40.
        EXPECT_EQ(60 - 2 * s, bar->GetScrollAreaLength()) << c.properties;
        EXPECT_EQ(60 - s, bar->GetScrollButton(1)->GetPosY()) << c.properties;
        EXPECT_TRUE(bar->GetPageButton(0)->IsHidden()) << c.properties;
        // The count is held although the list is closed, since it belongs to the layout and not to
        // opening.
        EXPECT_EQ(1, bar->GetPopupCount()) << c.properties;
    }
    EXPECT_EQ(0, RlsTotal());
}

TEST_F(ComboBoxTest, LayingOutAgainKeepsOnePopupCountOnTheScrollBar) {
    CGUIComboBox* combo = Show(ComboBlock("LISTBOX_HEIGHT 60", ComboList(ThreeItems())));
    ASSERT_NE(nullptr, combo);
    CGUIScrollBar* bar = combo->GetListBox()->GetScrollBar();
    const int mainCount = main_->GetPopupCount();
    ASSERT_EQ(1, bar->GetPopupCount());
    // Each pass lays out the same scroll bar anew. Taking a count each time without giving the old
    // one back would end at 4.
    for (int i = 0; i < 3; ++i) combo->ReInitialize(0);
    EXPECT_EQ(1, bar->GetPopupCount());
    EXPECT_EQ(mainCount, main_->GetPopupCount());
    // A layout without a scroll bar gives the count back; destroying the combo box leaves its
    // window without any count of it.
    combo->SetListBoxHeight(0);
    combo->ReInitialize(0);
    EXPECT_EQ(0, bar->GetPopupCount());
    EXPECT_EQ(mainCount - 1, main_->GetPopupCount());
    combo->SetListBoxHeight(60);
    combo->ReInitialize(0);
    ClickButton(combo);
    ASSERT_TRUE(combo->IsListOpen());
    // The list is open at this point, so the box holds the capture, the list's count and the
    // scroll bar's count all at once. RemoveControl only detaches it; deleting it is left to the
    // caller.
    main_->RemoveControl(combo);
    delete combo;
    EXPECT_EQ(0, main_->GetPopupCount());
    EXPECT_EQ(nullptr, main_->GetCapturedChild());
}

// A copy gets its own list and makes its own face from the index, so the index has to be checked
// against the copied list.
TEST_F(ComboBoxTest, ACopyChoosesAgainOnlyAnIndexItsListHas) {
    CGUIComboBox* combo = Show(ComboBlock("SELECTED_ITEMINDEX 2", ComboList(ThreeItems())));
    ASSERT_NE(nullptr, combo);
    std::unique_ptr<CGUIControl> copy(combo->Clone());
    auto* copied = dynamic_cast<CGUIComboBox*>(copy.get());
    ASSERT_NE(nullptr, copied);
    EXPECT_EQ(2, copied->GetSelectedItemIndex());
    ASSERT_NE(nullptr, copied->GetSelectedItem());
    EXPECT_EQ(50, copied->GetSelectedItem()->GetHeight());
    EXPECT_NE(combo->GetListBox(), copied->GetListBox());
    int faces = 0;
    for (int i = 0; i < copied->GetControlCount(); ++i)
        faces += copied->GetControl(i)->GetName() == "_SelectedItem" ? 1 : 0;
    // The face must not be cloned along with the other children and then made again from the
    // index, as that would give two.
    EXPECT_EQ(1, faces);

    // The list lost its items since the choice: the copy has no face, and nothing reports.
    combo->GetListBox()->RemoveAllItems();
    std::unique_ptr<CGUIControl> late(combo->Clone());
    auto* lateCopy = dynamic_cast<CGUIComboBox*>(late.get());
    EXPECT_EQ(-1, lateCopy->GetSelectedItemIndex());
    EXPECT_EQ(nullptr, lateCopy->GetSelectedItem());
    // Dropping the stale face touches no item past the list's end.
    combo->SetSelectedItem(-1, nullptr);
    EXPECT_EQ(nullptr, combo->GetSelectedItem());
    EXPECT_EQ(0, RlsTotal());
}

TEST_F(ComboBoxTest, DescriptionsAreWrittenWithoutTheFaceAndReadBackTheSame) {
    const struct {
        const char* keyword;
        // A copy of a text combo box is saved as a plain COMBOBOX, so the clone's keyword can
        // differ from the original's.
        const char* cloneKeyword;
    } kCases[] = {{"COMBOBOX", "COMBOBOX"}, {"TEXT_COMBOBOX", "COMBOBOX"}};
    for (const auto& c : kCases) {
        CGUIComboBox* combo =
            Show(ComboBlock("LISTBOX_HEIGHT 60 BUTTON_WIDTH 18 SELECTED_ITEMINDEX 1", ComboList(ThreeItems()), c.keyword));
        ASSERT_NE(nullptr, combo) << c.keyword;
        // Wrapping the keyword in CStr makes == compare the text; two bare char pointers would be
        // compared by address.
        EXPECT_EQ(nuk::CStr(c.keyword) == "TEXT_COMBOBOX", combo->IsKindOf("CGUITextComboBox"));
        const std::string first = gui_test::SaveDescription(combo, "combo.txt", false);
        const std::vector<std::string> tokens = gui_test::DescriptionTokens(first);
        // Position of the first token equal to the word. The word has to be present, because a
        // missing one gives tokens.size(), and the + 1 used below would then lie past the end.
        auto at = [&](const std::string& word) { return std::find(tokens.begin(), tokens.end(), word) - tokens.begin(); };
        EXPECT_EQ(c.keyword, tokens[0]);
        EXPECT_EQ("60", tokens[at("LISTBOX_HEIGHT") + 1]);
        EXPECT_EQ("18", tokens[at("BUTTON_WIDTH") + 1]);
        EXPECT_EQ("1", tokens[at("SELECTED_ITEMINDEX") + 1]);
        // The face is left out because the load makes it again from SELECTED_ITEMINDEX; a saved
        // one would come back as an extra child.
        EXPECT_EQ(std::string::npos, first.find("_SelectedItem")) << c.keyword;
        EXPECT_NE(std::string::npos, first.find("LISTBOX \"_ListBox\"")) << c.keyword;
        EXPECT_NE(std::string::npos, first.find("BUTTON \"_PopUpButton\"")) << c.keyword;

        // The saved text already contains the list and the button, unlike the first load, where
        // only the list was given. Reading it must take up that button and not add a second.
        const std::string window = "WINDOW \"W2\" PROPERTIES POSX 0 POSY 0 WIDTH 300 HEIGHT 200 END_OF_PROPERTIES "
                                   "CONTROLS " + first + " END_OF_CONTROLS END_OF_GUI_COMPONENT \"W2\"";
        auto again = std::make_unique<CGUIWnd>(Desktop());
        ASSERT_EQ(0, again->LoadFromString(window.c_str())) << c.keyword;
        auto* reread = dynamic_cast<CGUIComboBox*>(again->GetControl(0));
        ASSERT_NE(nullptr, reread);
        EXPECT_EQ(30, FaceHeight(reread));
        // Equal text after a full round shows that nothing was lost, doubled or reordered on the
        // way.
        EXPECT_EQ(first, gui_test::SaveDescription(reread, "again.txt", false)) << c.keyword;

        std::unique_ptr<CGUIControl> clone(combo->Clone());
        const std::string cloned = gui_test::SaveDescription(clone.get(), "clone.txt", false);
        EXPECT_EQ(c.cloneKeyword, gui_test::DescriptionTokens(cloned)[0]) << c.keyword;
    }
    EXPECT_EQ(0, RlsTotal());
}

TEST_F(ComboBoxTest, BrokenPartsAreReported) {
    // Has to start before the first load, since the messages are written while the text is being
    // read.
    BeginConsoleCapture();
    // A list box under another name is used all the same.
    CGUIComboBox* combo = Show(ComboBlock("", ComboList(ThreeItems(), "Mine")));
    ASSERT_NE(nullptr, combo);
    // The wrong name is reported, yet the load succeeds and the list is renamed, so that
    // FindControl finds it under the predefined name.
    EXPECT_EQ(1, Rls("CComboBox: Only one predefined listbox is allowed."));
    ASSERT_NE(nullptr, combo->GetListBox());
    EXPECT_EQ(3, combo->GetListBox()->GetItemCount());
    EXPECT_EQ(combo->GetListBox(), combo->FindControl("_ListBox"));

    // An unreadable list, an unreadable button and a child that is neither. Each one makes the
    // load of the whole window fail with -1, and for the third only that result is checked.
    const char* broken[] = {
        "LISTBOX \"_ListBox\" PROPERTIES NONSENSE END_OF_PROPERTIES END_OF_GUI_COMPONENT \"_ListBox\" ",
        "BUTTON \"_PopUpButton\" PROPERTIES NONSENSE END_OF_PROPERTIES END_OF_GUI_COMPONENT \"_PopUpButton\" ",
        "CONTROL \"Other\" PROPERTIES END_OF_PROPERTIES END_OF_GUI_COMPONENT \"Other\" ",
    };
    for (const char* part : broken) {
        // A fresh window for each part, so that a half-loaded one cannot affect the next.
        auto wnd = std::make_unique<CGUIWnd>(Desktop());
        EXPECT_EQ(-1, wnd->LoadFromString(ComboWindow(ComboBlock("", part)).c_str())) << part;
    }
    const std::string console = ConsoleText();
    EXPECT_NE(std::string::npos, console.find("Failed to load list box of combo box.\n"));
    EXPECT_NE(std::string::npos, console.find("Failed to load button of combo box.\n"));
}

// The report has to reach into the children: the list box inside is named as well as the combo box
// itself.
TEST_F(ComboBoxTest, TheMemoryReportNamesTheComboBox) {
    CGUIComboBox* combo = Show(ComboBlock("", ComboList(ThreeItems())));
    ASSERT_NE(nullptr, combo);
    CMemUsageList list;
    combo->GetMemUsage(list);
    EXPECT_NE(nullptr, list.Find("GUIComboBox"));
    EXPECT_NE(nullptr, list.Find("GUIListBox"));
}

// Separate from ComboBoxTest because these checks need frames that are really drawn, whose pixels
// can be read.
class ComboBoxDrawingTest : public gui_test::GraphicsTest {};

TEST_F(ComboBoxDrawingTest, TheFaceAndTheOpenListAreDrawn) {
    auto* main = MakeWnd<RecordingWnd>("W", 0, 0, 300, 220);
    const std::string text =
        "WINDOW \"W\" PROPERTIES POSX 0 POSY 0 WIDTH 300 HEIGHT 220 DUMMY_STYLE 8 END_OF_PROPERTIES CONTROLS " +
        ComboBlock("DUMMY_STYLE 8", ComboList(ThreeItems())) + "END_OF_CONTROLS END_OF_GUI_COMPONENT \"W\"";
    ASSERT_EQ(0, main->LoadFromString(text.c_str()));
    Gui().AddWnd(main);
    auto* combo = dynamic_cast<CGUIComboBox*>(main->FindControl("Combo"));
    ASSERT_NE(nullptr, combo);
    // The bare window shows this colour where the list would drop, so a different pixel there
    // means a control has been painted.
    const uint32_t black = 0xFF000000u;
    Frame();
    // The window is at 0, 0, so these are the box's position plus an offset. The face spans x 10
    // to 114, so 60 is on it; the button spans 114 to 130, so 122 is on that.
    EXPECT_NE(black, Pixel(10 + 50, 10 + 10));   // the face (a copy of the first item)
    EXPECT_NE(black, Pixel(10 + 112, 10 + 10));  // the button
    // The list would start at y 30, so y 90 is 60 pixels into it and would show I2, which covers
    // 50 to 100.
    EXPECT_EQ(black, Pixel(10 + 40, 10 + 20 + 60));  // where the list drops

    combo->OpenList();
    // A new frame is needed after each change, since Pixel shows what was last drawn and not the
    // state of the controls.
    Frame();
    EXPECT_NE(black, Pixel(10 + 40, 10 + 20 + 60));
    combo->CloseList();
    Frame();
    EXPECT_EQ(black, Pixel(10 + 40, 10 + 20 + 60));
}

}  // namespace
