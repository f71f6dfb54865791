// Select boxes: the face made from the list's first template, choosing with the mouse (the
// capture, the pop-up count and notification 3), presses outside the open list, stacking
// top down and bottom up, unclipped drawing while open, descriptions written and read back,
// copies, and the select list's handling of items that are not buttons or lie inside items.

#include "libkestle/gui/controls/SelectBox.h"

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "libkestle/gui/controls/Button.h"
#include "libkestle/gui/controls/SBList.h"
#include "support/GuiDescription.h"
#include "support/GuiEditorMode.h"
#include "support/GuiFilesTest.h"
#include "support/GuiGraphicsHarness.h"

namespace {

using gui_test::RecordingWnd;

// Builds one component block: keyword, quoted name, properties, optional children and a closing
// line repeating the name. The position is written as 0, 0 for every item because the list stacks
// its items itself. The result ends in a space, so blocks can be joined directly.
std::string SelectItem(const char* keyword, const char* name, int width, int height = 20,
                       const std::string& inner = "") {
    std::string block = std::string(keyword) + " \"" + name + "\" PROPERTIES POSX 0 POSY 0 WIDTH " +
                        std::to_string(width) + " HEIGHT " + std::to_string(height) + " END_OF_PROPERTIES ";
    // inner must be complete blocks ending in a space, since END_OF_CONTROLS is appended straight
    // after it. An empty inner leaves out the whole CONTROLS section.
    if (!inner.empty()) block += "CONTROLS " + inner + "END_OF_CONTROLS ";
    return block + "END_OF_GUI_COMPONENT \"" + name + "\" ";
}

// Three buttons A, B, C, 20 high and 80, 70, 60 wide: the width tells a face's origin.
std::string ThreeButtons() {
    return SelectItem("BUTTON", "A", 80) + SelectItem("BUTTON", "B", 70) + SelectItem("BUTTON", "C", 60);
}

// A window "W" (300 x 200) with SELECTBOX "S" at 10, 10 (100 x 24), its face at 2, 3 and its
// list at 0, 30 inside it.
std::string SelectWindow(const std::string& items, const std::string& listProperties = "",
                         const std::string& extraControls = "") {
    // The select box carries the face's place in PUB_POSX and PUB_POSY. With the window at 0, 0
    // the face lands at 12, 13 on the desktop and the list at 10, 40. listProperties goes in
    // before the list's own position and may be empty.
    std::string text = "WINDOW \"W\" PROPERTIES POSX 0 POSY 0 WIDTH 300 HEIGHT 200 END_OF_PROPERTIES CONTROLS "
                       "SELECTBOX \"S\" PROPERTIES PUB_POSX 2 PUB_POSY 3 POSX 10 POSY 10 WIDTH 100 HEIGHT 24 "
                       "END_OF_PROPERTIES CONTROLS SBLIST \"Anything\" PROPERTIES " +
                       listProperties + " POSX 0 POSY 30 WIDTH 100 HEIGHT 60 END_OF_PROPERTIES ";
    // As in SelectItem, an empty string writes no CONTROLS section, and other text has to end in a
    // space.
    if (!items.empty()) text += "CONTROLS " + items + "END_OF_CONTROLS ";
    return text + "END_OF_GUI_COMPONENT \"Anything\" " + extraControls +
           "END_OF_CONTROLS END_OF_GUI_COMPONENT \"S\" END_OF_CONTROLS END_OF_GUI_COMPONENT \"W\"";
}

// Fixture for tests that load a description and work the select box with the mouse. Notices pile
// up in the recorder during a test, so the counts the tests check are totals since Show returned.
class SelectBoxTest : public gui_test::GuiFilesTest {
protected:
    // The description loaded as a main window of the manager; its select box "S".
    CGUISelectBox* Show(const std::string& description) {
        main_ = MakeWnd<RecordingWnd>("W", 0, 0, 300, 200);
        // EXPECT rather than ASSERT, because a fatal assertion can only stand in a function
        // returning void. A failed load is therefore reported here, and the callers check the
        // returned pointer.
        EXPECT_EQ(0, main_->LoadFromString(description.c_str()));
        Gui().AddWnd(main_);
        Pump();
        // Cleared after the pump, so notices from loading and adding the window are not counted as
        // choices.
        Recorder().Clear();
        // A missing "S" and one of another class both come back as null.
        return dynamic_cast<CGUISelectBox*>(main_->FindControl("S"));
    }
    // Number of changed notices sent by "S". Opening and closing the list must leave it alone;
    // just a choice raises it.
    int Choices() const {
        const std::vector<int> codes = recorder_.Codes("S");
        return static_cast<int>(std::count(codes.begin(), codes.end(), gui::kNotifyChanged));
    }
    // Click takes no coordinates and acts where the mouse is, so the move has to come first.
    void ClickAt(int x, int y) {
        MoveTo(x, y);
        Click();
    }
    // The middle of a list item (desktop = window coordinates).
    void ClickItem(CGUISelectBox* box, int i) {
        // i has to be the index of an existing drawable item. For item 2 of a top-down list at
        // desktop 10, 40, the item starts at y 80 and the click goes to 15, 90.
        auto* item = dynamic_cast<CGUIDrawable*>(box->GetList()->GetControl(i));
        ClickAt(item->GetAbsPosX() + 5, item->GetAbsPosY() + item->GetHeight() / 2);
    }
    // Five pixels in from the corner lies inside a face made from any of the items used here; with
    // the usual layout that is 17, 18.
    void ClickFace(CGUISelectBox* box) { ClickAt(box->GetFace()->GetAbsPosX() + 5, box->GetFace()->GetAbsPosY() + 5); }

    // Null until Show, or the test itself, makes the window. It is also the parent whose capture
    // and pop-up count the tests watch.
    RecordingWnd* main_ = nullptr;
};

TEST_F(SelectBoxTest, TheFaceIsACopyOfTheFirstItemAtItsPlace) {
    CGUISelectBox* box = Show(SelectWindow(ThreeButtons()));
    ASSERT_NE(nullptr, box);
    CGUISBList* list = box->GetList();
    ASSERT_NE(nullptr, list);
    // The description calls the list "Anything", so this shows that loading replaces the name with
    // the fixed one.
    EXPECT_EQ(nuk::CStr("_List"), list->GetName());
    EXPECT_TRUE(list->IsHidden());
    // The list and the face are the two children; the three items belong to the list and are not
    // counted here.
    ASSERT_EQ(2, box->GetControlCount());
    CGUIControl* face = box->GetFace();
    ASSERT_NE(nullptr, face);
    EXPECT_EQ(face, box->FindControl("_PopUpButton"));
    EXPECT_TRUE(face->IsKindOf("CGUIButton"));
    // Only A is 80 wide, so the width proves which item was copied.
    EXPECT_EQ(80, face->GetWidth());
    // The place comes from PUB_POSX 2 and PUB_POSY 3, not from the item, which stands at 0, 0 in
    // the list.
    EXPECT_EQ(2, face->GetPosX());
    EXPECT_EQ(3, face->GetPosY());
    // The first item counts as chosen from the start, and the chosen item is the list's own entry
    // rather than the face.
    EXPECT_EQ(list->GetTemplate(0), box->GetChosenItem());
    // Each item begins where the one before it ends: 0, 20, 40.
    for (int i = 0; i < 3; ++i) EXPECT_EQ(20 * i, dynamic_cast<CGUIDrawable*>(list->GetControl(i))->GetPosY());
    EXPECT_EQ(0, RlsTotal());
}

// Follows one full round: the face opens the list, item C is clicked, and everything taken on
// opening is given back before the new face is tried.
TEST_F(SelectBoxTest, ChoosingAnItemReplacesTheFaceClosesTheListAndNotifiesOnce) {
    CGUISelectBox* box = Show(SelectWindow(ThreeButtons()));
    ASSERT_NE(nullptr, box);
    ASSERT_EQ(80, box->GetFace()->GetWidth());  // a copy of A

    ClickFace(box);
    EXPECT_TRUE(box->IsListOpen());
    // The open box holds the window's capture, which is how it also gets to see presses that land
    // outside its list.
    EXPECT_EQ(box, main_->GetCapturedChild());
    // Opening is counted in the box and in its parent window; both counts have to return to 0 on
    // closing, or the window would still believe a pop-up is open.
    EXPECT_EQ(1, box->GetPopupCount());
    EXPECT_EQ(1, main_->GetPopupCount());
    EXPECT_TRUE(box->GetList()->HasFocus());  // the click moved the focus to the list
    // Opening alone is not a choice, so no changed notice may have gone out yet.
    EXPECT_EQ(0, Choices());

    ClickItem(box, 2);
    EXPECT_FALSE(box->IsListOpen());
    EXPECT_EQ(nullptr, main_->GetCapturedChild());
    EXPECT_EQ(0, box->GetPopupCount());
    EXPECT_EQ(0, main_->GetPopupCount());
    EXPECT_EQ(1, Choices());
    ASSERT_NE(nullptr, box->GetFace());
    EXPECT_EQ(60, box->GetFace()->GetWidth());  // a copy of C, not the item itself
    // The item must stay in the list for the next opening, so the face has to be a separate
    // object.
    EXPECT_NE(box->GetList()->GetControl(2), box->GetFace());
    EXPECT_EQ(box, box->GetFace()->GetParent());
    // The replacement takes the configured face position, not the item's place at 0, 40 in the
    // list.
    EXPECT_EQ(2, box->GetFace()->GetPosX());
    // The chosen item follows the click while still pointing into the list.
    EXPECT_EQ(box->GetList()->GetControl(2), box->GetChosenItem());
    EXPECT_EQ(2, box->GetControlCount());  // the old face is gone
    EXPECT_EQ(0, RlsTotal());

    // The new face opens the list again.
    ClickFace(box);
    // The replaced face needs the same link to the box as the first one; without it the box could
    // be used only once.
    EXPECT_TRUE(box->IsListOpen());
}

// Closes the list in two ways, by a press on the empty window and by a press on the face, and
// expects the same result from both.
TEST_F(SelectBoxTest, APressOutsideTheOpenListClosesItWithoutAChoice) {
    CGUISelectBox* box = Show(SelectWindow(ThreeButtons()));
    ASSERT_NE(nullptr, box);
    CGUIControl* face = box->GetFace();
    ClickFace(box);
    ASSERT_TRUE(box->IsListOpen());
    // The face itself lies outside the list: pressing it again closes the list too.
    for (int at : {0, 1}) {
        // The list covers x 10 to 109 and y 40 to 99 on the desktop, so 250, 150 is well outside
        // both the list and the box.
        if (at == 0)
            ClickAt(250, 150);
        else
            ClickFace(box);
        // On the second pass this also shows that the press on the face does not close the list
        // and open it again at once.
        EXPECT_FALSE(box->IsListOpen()) << at;
        EXPECT_EQ(nullptr, main_->GetCapturedChild()) << at;
        EXPECT_EQ(0, main_->GetPopupCount()) << at;
        // The same pointer as before: closing without a choice must not rebuild the face.
        EXPECT_EQ(face, box->GetFace()) << at;
        EXPECT_EQ(0, Choices()) << at;
        // Opens the list again for the second pass. Without this the face click there would open
        // the list instead of closing it.
        if (at == 0) ClickFace(box);
    }
}

// Top down, an item starts at the sum of the heights before it. Bottom up, its own height is
// included and the sum is negated, so with items 20 high the first starts at -20 and the third at
// -60. An unknown word such as SIDEWAYS leaves the orientation read before it in force.
TEST_F(SelectBoxTest, ItemsStackDownwardsOrUpwardsFromTheListOrigin) {
    const struct {
        const char* properties;
        int orientation;
        int y[3];
    } kCases[] = {
        {"", CGUISBList::kTopDown, {0, 20, 40}},
        {"ORIENTATION \"TOP_DOWN\"", CGUISBList::kTopDown, {0, 20, 40}},
        {"ORIENTATION \"BOTTOM_UP\"", CGUISBList::kBottomUp, {-20, -40, -60}},
        {"ORIENTATION \"BOTTOM_UP\" ORIENTATION \"SIDEWAYS\"", CGUISBList::kBottomUp, {-20, -40, -60}},
    };
    for (const auto& c : kCases) {
        // Each case gets its own window, which is not shown in the manager; stacking is already
        // done when loading returns.
        auto wnd = std::make_unique<CGUIWnd>(Desktop());
        ASSERT_EQ(0, wnd->LoadFromString(SelectWindow(ThreeButtons(), c.properties).c_str())) << c.properties;
        auto* box = dynamic_cast<CGUISelectBox*>(wnd->FindControl("S"));
        ASSERT_NE(nullptr, box);
        EXPECT_EQ(c.orientation, box->GetList()->GetOrientation()) << c.properties;
        for (int i = 0; i < 3; ++i)
            EXPECT_EQ(c.y[i], dynamic_cast<CGUIDrawable*>(box->GetList()->GetControl(i))->GetPosY()) << c.properties;
    }
}

// Saves a select box after a choice, checks the tokens, loads the text into a second window and
// saves again. The second text must equal the first.
TEST_F(SelectBoxTest, TheDescriptionHoldsTheListAndNotTheFaceAndReadsBackTheSame) {
    CGUISelectBox* box = Show(SelectWindow(ThreeButtons(), "ORIENTATION \"BOTTOM_UP\""));
    ASSERT_NE(nullptr, box);
    ClickFace(box);
    ClickItem(box, 1);  // the choice is not written
    // The face now shows B, 70 wide, so a saved choice would be noticed further down, where the
    // reloaded face must be 80 wide.
    ASSERT_EQ(70, box->GetFace()->GetWidth());

    const std::string first = gui_test::SaveDescription(box, "select.txt", false);
    const std::vector<std::string> tokens = gui_test::DescriptionTokens(first);
    // Quoted names keep their quotes as part of the token, so "BUTTON" counts keywords and never a
    // name.
    auto count = [&](const std::string& word) { return std::count(tokens.begin(), tokens.end(), word); };
    // Index of the first token equal to word; the token after it is then the property's value or
    // the component's name.
    auto at = [&](const std::string& word) { return std::find(tokens.begin(), tokens.end(), word) - tokens.begin(); };
    EXPECT_EQ("SELECTBOX", tokens[0]);
    EXPECT_EQ("2", tokens[at("PUB_POSX") + 1]);
    EXPECT_EQ("3", tokens[at("PUB_POSY") + 1]);
    EXPECT_EQ(1, count("SBLIST"));
    EXPECT_EQ("\"_List\"", tokens[at("SBLIST") + 1]);
    EXPECT_EQ("\"BOTTOM_UP\"", tokens[at("ORIENTATION") + 1]);
    // The face is left out because loading makes it from the first item; writing it as well would
    // give the box a second one.
    EXPECT_EQ(0, count("\"_PopUpButton\""));
    EXPECT_EQ(3, count("BUTTON"));
    // Twice each: once after BUTTON and once after END_OF_GUI_COMPONENT.
    for (const char* item : {"\"A\"", "\"B\"", "\"C\""}) EXPECT_EQ(2, count(item)) << item;

    // The saved text describes just the select box, so it is wrapped in a window to be loaded the
    // usual way.
    const std::string window = "WINDOW \"W2\" PROPERTIES POSX 0 POSY 0 WIDTH 300 HEIGHT 200 END_OF_PROPERTIES "
                               "CONTROLS " + first + " END_OF_CONTROLS END_OF_GUI_COMPONENT \"W2\"";
    auto copy = std::make_unique<CGUIWnd>(Desktop());
    ASSERT_EQ(0, copy->LoadFromString(window.c_str()));
    // The select box is the only control in W2, so it is at index 0.
    auto* again = dynamic_cast<CGUISelectBox*>(copy->GetControl(0));
    ASSERT_NE(nullptr, again);
    EXPECT_EQ(80, again->GetFace()->GetWidth());  // the first item again
    // Equal texts show that nothing is lost, added or reordered by a round of loading and saving.
    EXPECT_EQ(first, gui_test::SaveDescription(again, "again.txt", false));
    // The binary form is only checked for having been written; it is not read back here.
    EXPECT_FALSE(gui_test::SaveDescription(again, "again.bin", true).empty());
    EXPECT_EQ(0, RlsTotal());
}

TEST_F(SelectBoxTest, AnyOrientationButTopDownIsWrittenAsBottomUpAndKept) {
    auto wnd = std::make_unique<CGUIWnd>(Desktop());
    ASSERT_EQ(0, wnd->LoadFromString(SelectWindow(ThreeButtons()).c_str()));
    CGUISBList* list = dynamic_cast<CGUISelectBox*>(wnd->FindControl("S"))->GetList();
    // 7 is neither of the two orientation constants, and anything other than top down counts as
    // bottom up.
    list->SetOrientation(7);
    const std::string text = gui_test::SaveDescription(list, "list.txt", false);
    EXPECT_NE(std::string::npos, text.find("ORIENTATION \"BOTTOM_UP\""));
    // Read after saving, so this holds whether the setter or the writer replaces the 7.
    EXPECT_EQ(CGUISBList::kBottomUp, list->GetOrientation());
}

TEST_F(SelectBoxTest, ACopyKeepsTheFaceItBroughtAlong) {
    CGUISelectBox* box = Show(SelectWindow(ThreeButtons()));
    ASSERT_NE(nullptr, box);
    ClickFace(box);
    // C is chosen before copying so that the two outcomes differ: a face carried over is 60 wide,
    // one made afresh from the first item would be 80.
    ClickItem(box, 2);
    auto* copy = dynamic_cast<CGUISelectBox*>(box->Clone());
    ASSERT_NE(nullptr, copy);
    // A name of its own keeps the copy apart from "S", which stays in the same window.
    copy->SetName("Copy");
    main_->AddControl(copy, true);
    // One list and one face: adding the copy to a window must not make another face beside the one
    // it brought.
    EXPECT_EQ(2, copy->GetControlCount());
    ASSERT_NE(nullptr, copy->GetFace());
    EXPECT_EQ(60, copy->GetFace()->GetWidth());
    // Face and list are separate objects in the copy, so either box can be changed or destroyed
    // without touching the other.
    EXPECT_NE(box->GetFace(), copy->GetFace());
    EXPECT_NE(box->GetList(), copy->GetList());
    EXPECT_TRUE(copy->GetList()->IsHidden());
    EXPECT_EQ(3, copy->GetList()->GetControlCount());
    EXPECT_EQ(0, RlsTotal());
}

TEST_F(SelectBoxTest, DestroyingAnOpenSelectBoxGivesBackTheCaptureAndThePopupCount) {
    CGUISelectBox* box = Show(SelectWindow(ThreeButtons()));
    ASSERT_NE(nullptr, box);
    ClickFace(box);
    ASSERT_EQ(1, main_->GetPopupCount());
    // Taken out of the window before it is deleted, with the list still open. The checks come
    // after both steps and so do not tell which of them gives the capture and the count back.
    main_->RemoveControl(box);
    delete box;
    EXPECT_EQ(nullptr, main_->GetCapturedChild());
    EXPECT_EQ(0, main_->GetPopupCount());
    ClickAt(150, 150);  // input reaches the window normally again
    EXPECT_EQ(0, RlsTotal());
}

// Opening lifts any button left pressed in the list, and has to pass over items that have no
// pressed state.
TEST_F(SelectBoxTest, OpeningReleasesOnlyTheItemsThatAreButtons) {
    const std::string items = SelectItem("BUTTON", "A", 80) + SelectItem("CONTROL", "Plain", 50) +
                              SelectItem("BUTTON", "C", 60);
    CGUISelectBox* box = Show(SelectWindow(items));
    ASSERT_NE(nullptr, box);
    // C stands after the plain control, so it is released only if the loop goes on past an item
    // that is not a button.
    auto* c = dynamic_cast<CGUIButton*>(box->GetList()->GetControl(2));
    ASSERT_NE(nullptr, c);
    // Pressed directly, without the mouse, to leave the button down while the list is closed.
    c->Press();
    ASSERT_TRUE(c->IsPressed());
    box->OpenList();
    EXPECT_TRUE(box->IsListOpen());
    EXPECT_FALSE(c->IsPressed());
    // Opening an open list counts no second pop-up.
    box->OpenList();
    // Still 1 after the second opening, so the single CloseList below is enough to bring the count
    // back to 0.
    EXPECT_EQ(1, main_->GetPopupCount());
    box->CloseList();
    EXPECT_EQ(0, main_->GetPopupCount());
    EXPECT_EQ(0, RlsTotal());
}

TEST_F(SelectBoxTest, AClickInsideAnItemChoosesThatItemByItsPlaceInTheList) {
    // Item C is a container whose button reports the click: its own id (0, within C) must not
    // pick the list's first item.
    const std::string inner = SelectItem("BUTTON", "Inner", 40, 20);
    // Inner fills the left 40 pixels of C over its full height, so ClickItem, 5 pixels in from C's
    // edge, lands on the button and not on the container.
    const std::string items = SelectItem("BUTTON", "A", 80) + SelectItem("BUTTON", "B", 70) +
                              SelectItem("CONTAINER", "C", 60, 20, inner);
    CGUISelectBox* box = Show(SelectWindow(items));
    ASSERT_NE(nullptr, box);
    ClickFace(box);
    ClickItem(box, 2);
    EXPECT_EQ(1, Choices());
    ASSERT_NE(nullptr, box->GetFace());
    // 60 is the container's width. A would give 80, and the inner button by itself 40.
    EXPECT_EQ(60, box->GetFace()->GetWidth());
    EXPECT_EQ(box->GetList()->GetControl(2), box->GetChosenItem());
    EXPECT_FALSE(box->IsListOpen());

    // A sender that is no item of the list changes nothing.
    CGUIControl* face = box->GetFace();
    // Called directly with the window as sender, since a click cannot produce this case.
    box->OnItemChosen(main_);
    EXPECT_EQ(face, box->GetFace());
    EXPECT_EQ(1, Choices());
}

TEST_F(SelectBoxTest, ASelectBoxWithoutListOrWithABrokenListIsReported) {
    const std::string noList = "WINDOW \"W\" PROPERTIES POSX 0 POSY 0 WIDTH 300 HEIGHT 200 END_OF_PROPERTIES "
                               "CONTROLS SELECTBOX \"S\" PROPERTIES POSX 0 POSY 0 WIDTH 100 HEIGHT 24 "
                               "END_OF_PROPERTIES END_OF_GUI_COMPONENT \"S\" END_OF_CONTROLS "
                               "END_OF_GUI_COMPONENT \"W\"";
    // One capture covers both loads below; the text is read once, after the second.
    BeginConsoleCapture();
    auto wnd = std::make_unique<CGUIWnd>(Desktop());
    // A select box without a list does not make the load fail: the window loads with 0, and the
    // box stays uninitialised and without a face.
    EXPECT_EQ(0, wnd->LoadFromString(noList.c_str()));
    auto* box = dynamic_cast<CGUISelectBox*>(wnd->FindControl("S"));
    ASSERT_NE(nullptr, box);
    EXPECT_FALSE(box->IsInitialized());
    EXPECT_EQ(nullptr, box->GetFace());

    // The stray word follows a valid button inside the list's CONTROLS, so the list fails after
    // one item has already been read.
    const std::string broken = SelectWindow(SelectItem("BUTTON", "A", 80) + "NONSENSE ");
    auto other = std::make_unique<CGUIWnd>(Desktop());
    // Unlike the missing list, a broken one fails the whole window.
    EXPECT_EQ(-1, other->LoadFromString(broken.c_str()));
    const std::string console = ConsoleText();
    EXPECT_NE(std::string::npos, console.find("Select box S has no list"));
    EXPECT_NE(std::string::npos, console.find("Failed to load list in select box.\n"));
}

TEST_F(SelectBoxTest, TheEditorSetsTheFacePlaceAndTheListOrientation) {
    main_ = AddMainWnd<RecordingWnd>("W", 0, 0, 300, 200);
    // The mode is on only while the two objects are constructed. Their properties still work after
    // it is switched off, so it is the mode at construction that counts.
    SGUIEditorModeTestHook::Set(Gui(), true);
    auto box = std::make_unique<CGUISelectBox>(main_);
    auto list = std::make_unique<CGUISBList>(main_);
    SGUIEditorModeTestHook::Set(Gui(), false);
    box->SetPropertyInt("PopUpButtonPosX", 7);
    box->SetPropertyInt("PopUpButtonPosY", 9);
    EXPECT_EQ(7, box->GetFacePosX());
    // The second argument is what comes back when there is no such property; -1 cannot be mistaken
    // for the 9 just set.
    EXPECT_EQ(9, box->GetPropertyInt("PopUpButtonPosY", -1));
    // The property uses the words BottomUp and TopDown, not the BOTTOM_UP and TOP_DOWN of the
    // descriptions.
    list->SetPropertyEnum("Orientation", "BottomUp");
    EXPECT_EQ(CGUISBList::kBottomUp, list->GetOrientation());
    nuk::CStr value;
    list->SetPropertyEnum("Orientation", "TopDown");
    EXPECT_EQ(nuk::CStr("TopDown"), list->GetPropertyEnum("Orientation", value));
    EXPECT_EQ(0, RlsTotal());
    // Outside the editor mode there are no such properties.
    auto plain = std::make_unique<CGUISelectBox>(main_);
    // Same window, but made with the mode off, so the lookup falls back to the default.
    EXPECT_EQ(-1, plain->GetPropertyInt("PopUpButtonPosX", -1));
}

class SelectBoxDrawingTest : public gui_test::GraphicsTest {
protected:
    // Pixels other than the clear colour in [x0, x1) x [y0, y1).
    int Lit(int x0, int y0, int x1, int y1) const {
        // Four bytes a pixel; the rectangle must not be empty or reversed, since the size is the
        // product of its sides.
        std::vector<unsigned char> rgba(size_t(x1 - x0) * size_t(y1 - y0) * 4);
        // Rows are read without padding, which the buffer's size relies on.
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        // OpenGL counts rows from the bottom while the tests count from the top. For y 60 to 80
        // the read starts at kDesktopHeight - 80 and takes 20 rows.
        glReadPixels(x0, kDesktopHeight - y1, x1 - x0, y1 - y0, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
        int lit = 0;
        // Any red, green or blue makes a pixel lit. Alpha is ignored, and something drawn in pure
        // black would not count.
        for (size_t i = 0; i < rgba.size(); i += 4) lit += rgba[i] != 0 || rgba[i + 1] != 0 || rgba[i + 2] != 0 ? 1 : 0;
        return lit;
    }
};

TEST_F(SelectBoxDrawingTest, TheOpenListDrawsBeyondItsParentsClipping) {
    // The select box sits in a clipping container 40 high; its list hangs below it.
    const std::string text =
        "WINDOW \"W\" PROPERTIES POSX 0 POSY 0 WIDTH 300 HEIGHT 200 DUMMY_STYLE 8 END_OF_PROPERTIES CONTROLS "
        "CONTROL \"Clip\" PROPERTIES POSX 0 POSY 0 WIDTH 200 HEIGHT 40 DUMMY_STYLE 8 CLIPPING_POSX 0 CLIPPING_POSY 0 "
        "CLIPPING_WIDTH 200 CLIPPING_HEIGHT 40 CLIPPING_ENABLED END_OF_PROPERTIES CONTROLS "
        "SELECTBOX \"S\" PROPERTIES POSX 10 POSY 10 WIDTH 100 HEIGHT 24 DUMMY_STYLE 8 PUB_POSX 2 PUB_POSY 2 "
        "END_OF_PROPERTIES CONTROLS SBLIST \"L\" PROPERTIES POSX 0 POSY 30 WIDTH 100 HEIGHT 60 END_OF_PROPERTIES "
        "CONTROLS " +
        ThreeButtons() +
        "END_OF_CONTROLS END_OF_GUI_COMPONENT \"L\" END_OF_CONTROLS END_OF_GUI_COMPONENT \"S\" END_OF_CONTROLS "
        "END_OF_GUI_COMPONENT \"Clip\" END_OF_CONTROLS END_OF_GUI_COMPONENT \"W\"";
    // The list starts at desktop y 10 + 30 = 40, exactly where the container's clip ends, so all
    // three items lie outside it. The face, from y 12 to 31, lies inside.
    auto* main = MakeWnd<RecordingWnd>("W", 0, 0, 300, 200);
    ASSERT_EQ(0, main->LoadFromString(text.c_str()));
    Gui().AddWnd(main);
    auto* box = dynamic_cast<CGUISelectBox*>(main->FindControl("Clip")->FindControl("S"));
    ASSERT_NE(nullptr, box);
    // The face (80 x 20 at 12, 12) and item B (70 x 20 at 10, 60, wholly below the clip).
    auto face = [&] { return Lit(12, 12, 92, 32); };
    auto itemB = [&] { return Lit(10, 60, 80, 80); };

    Frame();
    EXPECT_GT(face(), 0);
    EXPECT_EQ(0, itemB());

    // Shown without opening, the list is clipped by the container like any child.
    box->GetList()->Show();
    Frame();
    // Making the list visible is not enough; the exemption from clipping comes with OpenList.
    EXPECT_EQ(0, itemB());
    // Hidden again so that OpenList starts from a closed list.
    box->GetList()->Hide();

    box->OpenList();
    // The exemption is set on the face as well as on the items, and closing has to take it back.
    EXPECT_TRUE(box->GetFace()->IsNeverClip());
    EXPECT_TRUE(dynamic_cast<CGUIDrawable*>(box->GetList()->GetControl(1))->IsNeverClip());
    Frame();
    EXPECT_GT(itemB(), 0);
    EXPECT_GT(face(), 0);

    box->CloseList();
    EXPECT_FALSE(box->GetFace()->IsNeverClip());
    Frame();
    // Checked with a new frame, since the pixels of the previous one would still show the item.
    EXPECT_EQ(0, itemB());
}

}  // namespace
