// Menu items at work: choosing items of popups and submenus with either mouse button, check
// groups, the main menu bar's titles, submenus opening and closing on the GUI clock, and
// keyboard shortcuts (after any number of layouts, disabled, invalid, with their label).

#include <string>
#include <vector>

#include "MenuTestSupport.h"
#include "support/GuiDescription.h"
#include "platform/GuiSystem.h"

namespace {

using gui_menu_test::Item;
using gui_menu_test::kAutoAll;
using gui_menu_test::Menu;
using Notices = std::vector<std::string>;

// The tests share one pattern: a window is loaded from a description text, mouse and key messages
// are sent to it, and the notices it got are compared. A notice reads as name, colon and code, so
// "Three:5" is item Three chosen.
class MenuItemTest : public gui_menu_test::MenuTest {
protected:
    // A hidden vertical popup "Popup" at 20, 20 holding items; shown.
    CGUIMenu* ShowPopup(const std::string& items) {
        if (LoadMain(Menu("POPUPMENU", "Popup", std::string("VERTICAL TRUE HIDDEN POSX 20 POSY 20 ") + kAutoAll,
                          items)) == nullptr)
            return nullptr;
        CGUIMenu* popup = MenuNamed("Popup");
        popup->Show();
        // Whatever loading and showing recorded is dropped here, so Choices() in a test starts
        // with the test's own clicks.
        Recorder().Clear();
        return popup;
    }
    // The mouse has to move first, because Press and Release take no position and act where the
    // mouse already is. Passing both right button messages turns the same steps into a right
    // click.
    void ClickOn(CGUIDrawable* component, int down = gui::kMsgLButtonDown, int up = gui::kMsgLButtonUp) {
        MoveOver(component);
        Press(down);
        Release(up);
    }
    void PressCtrlAnd(int key) {
        KeyDown(platform::kVkControl);
        KeyDown(key);
        KeyUp(key);
        KeyUp(platform::kVkControl);
    }
};

// ---- Choosing with the mouse ---------------------------------------------------------------------

TEST_F(MenuItemTest, AGroupMemberChosenUnchecksTheOthersAndClosesThePopup) {
    const std::string group = "CANCHECK TRUE GROUP 1";
    CGUIMenu* popup = ShowPopup(Item("One", group + " CHECKED TRUE", "One") + Item("Two", group, "Two") +
                                Item("Three", group, "Three"));
    ASSERT_NE(nullptr, popup);
    EXPECT_TRUE(popup->IsModal());
    EXPECT_EQ(popup, main_->GetCapturedChild());
    ClickOn(ItemNamed("Three"));
    // One gives up its check and reports this before the chosen Three reports. Two was unchecked
    // already, so it sends nothing.
    EXPECT_EQ((Notices{"One:5", "Three:5"}), Choices());
    EXPECT_FALSE(ItemNamed("One")->IsChecked());
    EXPECT_FALSE(ItemNamed("Two")->IsChecked());
    EXPECT_TRUE(ItemNamed("Three")->IsChecked());
    // Code 21 closed the popup and gave its capture up.
    EXPECT_TRUE(popup->IsHidden());
    EXPECT_FALSE(popup->IsModal());
    EXPECT_EQ(nullptr, main_->GetCapturedChild());

    // The checked member chosen again stays checked and tells it again.
    popup->Show();
    Recorder().Clear();
    ClickOn(ItemNamed("Three"));
    // No other member is checked now, so the single notice comes from Three itself. A member of a
    // group does not toggle off when chosen twice.
    EXPECT_EQ((Notices{"Three:5"}), Choices());
    EXPECT_TRUE(ItemNamed("Three")->IsChecked());
}

TEST_F(MenuItemTest, GroupsBeyondAMillionStayApartAndAreWrittenBackAsGiven) {
    // Group 3000000 has two members, so a choice in it has something to uncheck, while 2000000
    // must be left alone. The last number, 2147483647, is the largest value of a signed 32-bit int
    // and must survive reading and writing.
    CGUIMenu* popup = ShowPopup(Item("Two", "CANCHECK TRUE CHECKED TRUE GROUP 2000000", "Two") +
                                Item("Three", "CANCHECK TRUE CHECKED TRUE GROUP 3000000", "Three") +
                                Item("AlsoThree", "CANCHECK TRUE GROUP 3000000", "Also three") +
                                Item("Last", "CANCHECK TRUE GROUP 2147483647", "Last"));
    ASSERT_NE(nullptr, popup);
    ClickOn(ItemNamed("AlsoThree"));
    EXPECT_EQ((Notices{"Three:5", "AlsoThree:5"}), Choices());
    EXPECT_TRUE(ItemNamed("Two")->IsChecked());
    EXPECT_FALSE(ItemNamed("Three")->IsChecked());
    EXPECT_TRUE(ItemNamed("AlsoThree")->IsChecked());
    const std::vector<std::string> tokens =
        gui_test::DescriptionTokens(gui_test::SaveDescription(main_, "menu.txt", false));
    std::vector<std::string> groups;
    for (size_t i = 0; i + 1 < tokens.size(); ++i)
        if (tokens[i] == "GROUP") groups.push_back(tokens[i + 1]);
    EXPECT_EQ((std::vector<std::string>{"2000000", "3000000", "3000000", "2147483647"}), groups);
}

TEST_F(MenuItemTest, ACheckItemWithoutGroupToggles) {
    CGUIMenu* popup = ShowPopup(Item("Grid", "CANCHECK TRUE", "Grid"));
    ASSERT_NE(nullptr, popup);
    for (bool expected : {true, false}) {
        // A left click closes the popup, so the second pass has to show it again. The item starts
        // unchecked, so the first click checks it and the second unchecks it.
        popup->Show();
        Recorder().Clear();
        ClickOn(ItemNamed("Grid"));
        EXPECT_EQ(expected, ItemNamed("Grid")->IsChecked());
        EXPECT_EQ((Notices{"Grid:5"}), Choices());
    }
}

TEST_F(MenuItemTest, ARightClickChoosesAndLeavesThePopupOpen) {
    CGUIMenu* popup = ShowPopup(Item("Copy", "", "Copy") + Item("Paste", "", "Paste"));
    ASSERT_NE(nullptr, popup);
    // Paste is clicked further down without another Show, which works because the right click
    // leaves the popup open. The left click then closes it.
    ClickOn(ItemNamed("Copy"), gui::kMsgRButtonDown, gui::kMsgRButtonUp);
    EXPECT_EQ((Notices{"Copy:5"}), Choices());
    EXPECT_FALSE(popup->IsHidden());
    EXPECT_FALSE(ItemNamed("Copy")->IsPressed());
    Recorder().Clear();
    ClickOn(ItemNamed("Paste"));
    EXPECT_EQ((Notices{"Paste:5"}), Choices());
    EXPECT_TRUE(popup->IsHidden());
}

TEST_F(MenuItemTest, APressOutsideThePopupHidesIt) {
    CGUIMenu* popup = ShowPopup(Item("Copy", "", "Copy"));
    ASSERT_NE(nullptr, popup);
    const int counted = popup->GetPopupCount();
    MoveTo(kDesktopWidth - 5, kDesktopHeight - 5);
    Press();
    Release();
    EXPECT_TRUE(popup->IsHidden());
    EXPECT_EQ(nullptr, main_->GetCapturedChild());
    EXPECT_TRUE(Choices().empty());
    // Shown twice, hidden once: no popup count is left behind.
    popup->Show();
    // The second Show must not count again. If counted is 1, the count goes from 0 to 1 at the
    // first Show, stays 1 at the second and is back at 0 after one Hide.
    popup->Show();
    popup->Hide();
    EXPECT_EQ(counted - 1, popup->GetPopupCount());
    EXPECT_EQ(0, main_->GetPopupCount());
}

TEST_F(MenuItemTest, AShownPopupThatIsDeletedGivesTheMouseBack) {
    CGUIMenu* popup = ShowPopup(Item("Copy", "", "Copy"));
    ASSERT_NE(nullptr, popup);
    ASSERT_EQ(popup, main_->GetCapturedChild());
    // RemoveFromParent detaches the popup and hands it over, so the delete here is the one that
    // frees it. The popup is still shown at this point, and the window must not keep it as its
    // captured child.
    delete popup->RemoveFromParent();
    EXPECT_EQ(nullptr, main_->GetCapturedChild());
    // This point lies where the popup was, so a capture left behind would send the click to the
    // deleted menu.
    MoveTo(30, 30);
    Click();  // reaches the window, not the deleted menu
    EXPECT_TRUE(Choices().empty());
}

TEST_F(MenuItemTest, TheMenuBarOpensAndClosesItsSubmenusOnPresses) {
    const std::string fileMenu = Menu("SUBMENU", "FileMenu", "VERTICAL TRUE", Item("Open", "", "Open"));
    const std::string editMenu = Menu("SUBMENU", "EditMenu", "VERTICAL TRUE", Item("Undo", "", "Undo"));
    ASSERT_NE(nullptr, LoadMain(Menu("MAINMENU", "Bar", kAutoAll,
                                     Item("Plain", "", "Plain") + Item("File", "", "File", fileMenu) +
                                         Item("Edit", "", "Edit", editMenu))));
    CGUIMenu* bar = MenuNamed("Bar");
    CGUIMenu* file = MenuNamed("FileMenu");
    CGUIMenu* edit = MenuNamed("EditMenu");
    ASSERT_TRUE(bar && file && edit);
    ASSERT_TRUE(file->IsHidden() && edit->IsHidden());
    Recorder().Clear();

    // A title without a submenu does nothing.
    ClickOn(ItemNamed("Plain"));
    EXPECT_TRUE(Choices().empty());
    EXPECT_FALSE(ItemNamed("Plain")->IsPressed());

    // A press on a title opens its submenu below it at once.
    ClickOn(ItemNamed("File"));
    EXPECT_FALSE(file->IsHidden());
    EXPECT_TRUE(ItemNamed("File")->IsPressed());
    EXPECT_EQ(1, bar->GetOpenSubmenuCount());
    // A submenu's position is relative to its item, so a y equal to the item's height puts it
    // directly under the title.
    EXPECT_EQ(ItemNamed("File")->GetHeight(), file->GetPosY());

    // Along the open bar the submenu follows the mouse.
    MoveOver(ItemNamed("Edit"));
    EXPECT_TRUE(file->IsHidden());
    EXPECT_FALSE(edit->IsHidden());
    EXPECT_FALSE(ItemNamed("File")->IsPressed());
    EXPECT_TRUE(ItemNamed("Edit")->IsPressed());

    // A second press on a title closes every submenu of the bar.
    ClickOn(ItemNamed("Edit"));
    EXPECT_TRUE(edit->IsHidden());
    EXPECT_EQ(0, bar->GetOpenSubmenuCount());
    EXPECT_FALSE(ItemNamed("Edit")->IsPressed());

    // Choosing in a submenu tells the window and closes the chain.
    ClickOn(ItemNamed("File"));
    ClickOn(ItemNamed("Open"));
    EXPECT_EQ((Notices{"Open:5"}), Choices());
    EXPECT_TRUE(file->IsHidden());
    EXPECT_EQ(0, bar->GetOpenSubmenuCount());
}

// ---- Submenus on the GUI clock -------------------------------------------------------------------

TEST_F(MenuItemTest, ASubmenuOpensOnlyWhenTheMouseRestsOnItsItem) {
    const std::string sub = Menu("SUBMENU", "Sub", "", Item("Deep", "", "Deep"));
    CGUIMenu* popup = ShowPopup(Item("Plain", "", "Plain") + Item("More", "", "More", sub));
    ASSERT_NE(nullptr, popup);
    CGUIMenu* submenu = MenuNamed("Sub");

    // Less than the delay on the item, then away: nothing opens.
    MoveOver(ItemNamed("More"));
    Advance(CGUIMenu::kSubmenuDelay - 50);
    MoveOver(ItemNamed("Plain"));
    // The timer had 50 left when the mouse went away. Waiting the whole delay would let it fire if
    // leaving the item had not stopped it.
    Advance(CGUIMenu::kSubmenuDelay);
    EXPECT_TRUE(submenu->IsHidden());

    // Resting for the delay opens it beside the item.
    MoveOver(ItemNamed("More"));
    Advance(CGUIMenu::kSubmenuDelay - 50);
    EXPECT_TRUE(submenu->IsHidden());
    Advance(60);
    EXPECT_FALSE(submenu->IsHidden());
    EXPECT_EQ(ItemNamed("More")->GetWidth(), submenu->GetPosX());

    // Into the submenu: it stays open and its item stays highlighted.
    MoveOver(ItemNamed("Deep"));
    // Waiting longer than the delay shows that leaving More for its own submenu starts no close
    // that takes effect.
    Advance(CGUIMenu::kSubmenuDelay + 50);
    EXPECT_FALSE(submenu->IsHidden());

    // Back to another item of the popup: it closes after the delay.
    MoveOver(ItemNamed("Plain"));
    Advance(CGUIMenu::kSubmenuDelay - 50);
    EXPECT_FALSE(submenu->IsHidden());
    Advance(60);
    EXPECT_TRUE(submenu->IsHidden());
    EXPECT_EQ(0, popup->GetOpenSubmenuCount());
}

TEST_F(MenuItemTest, ANewSubmenuTimerReplacesThePendingOne) {
    const std::string sub = Menu("SUBMENU", "Sub", "", Item("Deep", "", "Deep"));
    CGUIMenu* popup = ShowPopup(Item("More", "", "More", sub));
    ASSERT_NE(nullptr, popup);
    CGUIMenu* submenu = MenuNamed("Sub");
    MoveOver(ItemNamed("More"));
    // An id of 0 or more means that a timer is pending, and -1 that there is none.
    const int first = submenu->GetPopupTimerId();
    ASSERT_GE(first, 0);
    // The steps need a delay above 150 and no longer than 210: the first request must still be
    // pending now, and the second must have run out after the 100 and 110 below.
    Advance(150);
    submenu->OpenSubmenu(true);  // asked again: the delay starts anew
    EXPECT_NE(first, submenu->GetPopupTimerId());
    EXPECT_FALSE(submenu->IsTimerActive(first));
    // Starting anew must remove the old timer and not just forget its id, or two would be left
    // here.
    EXPECT_EQ(1, static_cast<int>(submenu->GetTimerIds().Size()));
    Advance(100);  // past the first request's time
    EXPECT_TRUE(submenu->IsHidden());
    Advance(110);
    EXPECT_FALSE(submenu->IsHidden());
    EXPECT_EQ(-1, submenu->GetPopupTimerId());
    // A copy of a menu has no timer of its own.
    submenu->CloseSubmenu(true);
    std::unique_ptr<CGUIControl> copy(submenu->Clone());
    EXPECT_EQ(-1, static_cast<CGUIMenu*>(copy.get())->GetPopupTimerId());
    EXPECT_EQ(CGUIMenu::kSubmenu, static_cast<CGUIMenu*>(copy.get())->GetKind());
}

// ---- Shortcuts -----------------------------------------------------------------------------------

TEST_F(MenuItemTest, AShortcutWorksAfterAnyNumberOfLayoutsAndWhileTheMenuIsHidden) {
    CGUIMenu* popup = ShowPopup(Item("Save", "SHORTCUT \"Ctrl+S\"", "Save") +
                                Item("Grid", "CANCHECK TRUE SHORTCUT \"Ctrl+G\"", "Grid"));
    ASSERT_NE(nullptr, popup);
    // Loading has done the first layout, so this count includes both shortcuts and the loop starts
    // at 2.
    const int shortcuts = Gui().GetShortcutCount();
    popup->Hide();
    for (int layout = 2; layout <= 4; ++layout) {
        SCOPED_TRACE(layout);
        popup->RecalcLayout();
        // A layout has to replace the registrations. If it merely added them, two shortcuts would
        // raise the count by 2 in each pass, and Ctrl+S would match several entries.
        EXPECT_EQ(shortcuts, Gui().GetShortcutCount());
        Recorder().Clear();
        PressCtrlAnd('S');
        EXPECT_EQ((Notices{"Save:5"}), Choices());
    }
    EXPECT_EQ(0, Rls("Multiple registered shortcuts match!\n"));
    // A check item's shortcut toggles it; neither presses an item nor shows the menu.
    Recorder().Clear();
    PressCtrlAnd('G');
    EXPECT_TRUE(ItemNamed("Grid")->IsChecked());
    EXPECT_EQ((Notices{"Grid:5"}), Choices());
    EXPECT_TRUE(popup->IsHidden());
    EXPECT_FALSE(ItemNamed("Grid")->IsPressed());
}

TEST_F(MenuItemTest, ADisabledItemOrAnItemInADisabledMenuIgnoresItsShortcut) {
    CGUIMenu* popup = ShowPopup(Item("Save", "SHORTCUT \"Ctrl+S\"", "Save"));
    ASSERT_NE(nullptr, popup);
    CGUIMenuItem* save = ItemNamed("Save");
    save->Disable(false);
    // Here -1 means that no shortcut is registered for the item, so disabling takes the
    // registration away and Enable makes a new one.
    EXPECT_EQ(-1, save->GetShortcutId());
    EXPECT_TRUE(save->GetShortcutLabel()->IsDisabled());
    PressCtrlAnd('S');
    EXPECT_TRUE(Choices().empty());
    save->Enable();
    EXPECT_NE(-1, save->GetShortcutId());
    PressCtrlAnd('S');
    EXPECT_EQ((Notices{"Save:5"}), Choices());

    Recorder().Clear();
    popup->Disable(true);
    PressCtrlAnd('S');
    EXPECT_TRUE(Choices().empty());
}

TEST_F(MenuItemTest, AnInvalidShortcutIsReportedAtEachLayoutAndStillShown) {
    // Capture has to start before loading, because the first report comes from the layout done
    // while loading.
    BeginConsoleCapture();
    CGUIMenu* popup = ShowPopup(Item("Bad", "SHORTCUT \"Ctrl+Nope\" SHOWSHORTCUT TRUE", "Bad"));
    ASSERT_NE(nullptr, popup);
    popup->RecalcLayout();
    const std::string console = ConsoleText();
    const std::string report = "Menu item 'Bad' shortcut error: 'Ctrl+Nope'\n";
    const size_t first = console.find(report);
    ASSERT_NE(std::string::npos, first) << console;
    // Searching from first + 1 skips the match already found, so this one must be the second
    // report, from RecalcLayout.
    EXPECT_NE(std::string::npos, console.find(report, first + 1));
    CGUIMenuItem* bad = ItemNamed("Bad");
    EXPECT_EQ(-1, bad->GetShortcutId());
    EXPECT_EQ(nuk::CStr("Ctrl+Nope"), nuk::CStr(bad->GetShortcutLabel()->GetText()->GetText()));
    EXPECT_FALSE(bad->GetShortcutLabel()->IsHidden());
}

TEST_F(MenuItemTest, TheShortcutLabelShowsTheTextOnlyWithShowShortcut) {
    CGUIMenu* popup = ShowPopup(Item("Shown", "SHORTCUT \"Ctrl+Shift+S\" SHOWSHORTCUT TRUE", "Same") +
                                Item("Quiet", "SHORTCUT \"Ctrl+Shift+Q\"", "Same") + Item("None", "", "Same"));
    ASSERT_NE(nullptr, popup);
    CGUIMenuItem* shown = ItemNamed("Shown");
    CGUIMenuItem* quiet = ItemNamed("Quiet");
    CGUIControl* label = shown->GetShortcutLabel();
    ASSERT_NE(nullptr, label);
    EXPECT_EQ(nuk::CStr(CGUIMenuItem::kShortcutLabelName), label->GetName());
    EXPECT_TRUE(label->IsLabelKind());
    EXPECT_EQ(nuk::CStr("Ctrl+Shift+S"), nuk::CStr(label->GetText()->GetText()));
    EXPECT_FALSE(label->IsHidden());
    ASSERT_NE(nullptr, quiet->GetShortcutLabel());
    EXPECT_TRUE(quiet->GetShortcutLabel()->IsHidden());
    EXPECT_EQ(nullptr, ItemNamed("None")->GetShortcutLabel());
    // The shown label widened the column; the hidden one took no part.
    const int widest = Width("Same") + Width("Ctrl+Shift+S") + 15;
    // The 40 is 23 pixels before the text and 17 after the label. With a text of 30 and a label of
    // 70, widest is 30 + 70 + 15 = 115, the items are 155 wide and the label starts at 155 - 70 -
    // 17 = 68, which is 23 + 30 + 15.
    EXPECT_EQ(widest + 40, quiet->GetWidth());
    EXPECT_EQ(widest + 40 - Width("Ctrl+Shift+S") - 17, label->GetTextPosX());
    // A copy carries no shortcut: it belongs to one item.
    std::unique_ptr<CGUIControl> copy(shown->Clone());
    auto* copiedItem = static_cast<CGUIMenuItem*>(copy.get());
    EXPECT_TRUE(copiedItem->GetShortcutText().IsEmpty());
    EXPECT_EQ(-1, copiedItem->GetShortcutId());
    EXPECT_EQ(nullptr, copiedItem->GetShortcutLabel());
    // The flag is a setting and is copied, unlike the text, the id and the label.
    EXPECT_TRUE(copiedItem->ShowsShortcut());
}

}  // namespace
