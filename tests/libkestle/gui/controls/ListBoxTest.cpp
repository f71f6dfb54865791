// List boxes: measuring and the scroll bar's slider and steps, item places at a scroll
// position, hidden items, auto-hiding scroll bars, ScrollToItem, keyboard-style navigation,
// adding items from templates, Refresh, the selection and its notices, the mouse wheel, and
// a list box without its parts.

#include "libkestle/gui/controls/ListBox.h"

#include <string>
#include <vector>

#include "ListBoxFixture.h"

namespace {

// Five items of 30 under a view of 100 (the list box's clip Y is 3), a scroll bar track of 300.
class ListBoxTest : public gui_test::ListBoxTestBase {
protected:
    CGUIListBox* FiveItems(const std::string& listProperties = "CLIPPING_POSY 3") {
        if (LoadList(listProperties, Item("Row", 100, 30)) == nullptr) return nullptr;
        AddItems("Row", 4);
        return list_;
    }
    std::vector<int> Places() {
        std::vector<int> places;
        for (int i = 0; i < list_->GetItemCount(); ++i) places.push_back(ItemY(i));
        return places;
    }
    CGUIScrollBar* Bar() { return list_->GetScrollBar(); }
};

TEST_F(ListBoxTest, AnOverflowingListSetsUpItsScrollBarAndPlacesItsItems) {
    ASSERT_NE(nullptr, FiveItems());
    EXPECT_EQ(150, list_->GetTotalLength());
    EXPECT_EQ(100, list_->GetVisibleLength());
    EXPECT_EQ(200, Bar()->GetThumbLength());  // 100 / 150 of 300
    EXPECT_FLOAT_EQ(0.6f, Bar()->GetLineStep());
    EXPECT_FLOAT_EQ(2.0f, Bar()->GetPageStep());
    EXPECT_FALSE(Bar()->IsNothingToScroll());
    EXPECT_EQ((std::vector<int>{3, 33, 63, 93, 123}), Places());

    list_->SetScrollPosition(0.5f);
    EXPECT_EQ((std::vector<int>{3 - 25, 3 + 5, 3 + 35, 3 + 65, 3 + 95}), Places());
    EXPECT_EQ(0, RlsTotal());
}

TEST_F(ListBoxTest, AHiddenItemTakesNoRoomButCountsForTheLineStep) {
    ASSERT_NE(nullptr, FiveItems());
    list_->GetItem(2)->Hide();
    list_->UpdateScrollBar();
    list_->LayoutItems();
    EXPECT_EQ(120, list_->GetTotalLength());
    EXPECT_FLOAT_EQ(120.0f / 5 / 20, Bar()->GetLineStep());
    // The hidden item keeps its place; the fourth follows the second directly.
    EXPECT_EQ((std::vector<int>{3, 33, 63, 63, 93}), Places());
}

TEST_F(ListBoxTest, AListThatFitsHidesItsScrollBarOnlyWhenAskedTo) {
    const struct {
        const char* properties;
        int rows;
        bool hidden;
        int thumb;
        float line, page;
    } kCases[] = {
        // Auto-hide keeps the slider and steps the overflowing list had (two rows: 120 of 100).
        {"SCROLLBAR_HIDES_WHEN_NOT_NEEDED", 1, true, 250, 60.0f / 20, 100.0f / 20},
        {"", 1, false, 300, 0.0f, 0.0f},  // 60 of 100: the whole track
        {"", 0, false, 300, 0.0f, 0.0f},  // empty: slider size 1
    };
    for (const auto& c : kCases) {
        ASSERT_NE(nullptr, LoadList(c.properties, Item("Row", 100, 60)));
        AddItems("Row", 1);
        list_->SetScrollPosition(1.0f);
        while (list_->GetItemCount() > c.rows) delete panel_->RemoveControl(list_->GetItem(0));
        list_->UpdateScrollBar();
        EXPECT_EQ(c.hidden, Bar()->IsHidden()) << c.properties << c.rows;
        EXPECT_TRUE(Bar()->IsNothingToScroll());
        EXPECT_EQ(c.thumb, Bar()->GetThumbLength()) << c.properties << c.rows;
        EXPECT_FLOAT_EQ(c.line, Bar()->GetLineStep()) << c.properties << c.rows;
        EXPECT_FLOAT_EQ(c.page, Bar()->GetPageStep()) << c.properties << c.rows;
        if (!c.hidden) {
            EXPECT_EQ(0.0f, Bar()->GetPosition());
        }
    }
}

TEST_F(ListBoxTest, ScrollToItemMovesOnlyAsFarAsNeeded) {
    const struct {
        float from;
        int item;
        bool toTop;
        float to;
    } kCases[] = {
        {0.5f, 0, false, 0.0f},        // just above the view (offset 25): to the top
        {0.0f, 3, false, 20.0f / 50},  // just below: its end meets the view's end
        {0.0f, 4, false, 1.0f},
        {0.4f, 2, false, 0.4f},        // inside: nothing changes
        {0.0f, 1, true, 30.0f / 50},   // to the top
        {0.0f, 4, true, 1.0f},         // to the top, clamped at the end of the range
    };
    ASSERT_NE(nullptr, FiveItems());
    for (const auto& c : kCases) {
        list_->SetScrollPosition(c.from);
        EXPECT_TRUE(list_->ScrollToItem(list_->GetItem(c.item), c.toTop));
        EXPECT_FLOAT_EQ(c.to, Bar()->GetPosition()) << c.from << " " << c.item;
    }
    // One that is not an item of this list.
    CGUIControl stranger(main_);
    EXPECT_FALSE(list_->ScrollToItem(&stranger, false));
    EXPECT_EQ(1, Rls("Trying to scroll to item nonexistent in listbox\n"));
    EXPECT_EQ(1, RlsTotal());
}

TEST_F(ListBoxTest, NavigationSelectsAndScrollsToTheNewItem) {
    ASSERT_NE(nullptr, FiveItems());
    EXPECT_EQ(nullptr, list_->SelectPrevious(0, true));
    EXPECT_EQ(-1, list_->GetSelectedIndex());

    list_->GetItem(0)->Hide();
    list_->UpdateScrollBar();
    list_->LayoutItems();
    EXPECT_EQ(list_->GetItem(1), list_->SelectNext(0, true));  // the first visible one
    EXPECT_EQ(1, list_->GetSelectedIndex());
    EXPECT_TRUE(list_->GetItem(1)->IsSelected());
    EXPECT_EQ((std::vector<std::string>{"L:3"}), Recorder().Trace());

    // 30 + 30 + 30 after item 1 never reach the view of 100: the last one added, 4.
    EXPECT_EQ(list_->GetItem(4), list_->SelectPageDown(0, true));
    EXPECT_FALSE(list_->GetItem(1)->IsSelected());
    EXPECT_FLOAT_EQ(1.0f, Bar()->GetPosition());
    EXPECT_EQ(nullptr, list_->SelectPageDown(0, true));  // nothing after the last
    EXPECT_EQ(4, list_->GetSelectedIndex());
    // Page up from 4: 30 + 30 + 30 and index 0 hidden: the lowest one added.
    EXPECT_EQ(list_->GetItem(1), list_->SelectPageUp(0, false));
    EXPECT_FLOAT_EQ(0.0f, Bar()->GetPosition());

    EXPECT_EQ(2, list_->NextVisibleItem(1));
    EXPECT_EQ(-1, list_->PrevVisibleItem(1));
    EXPECT_EQ(-1, list_->NextVisibleItem(4));
    EXPECT_EQ(4, list_->PrevVisibleItem(100));
    EXPECT_EQ(-1, list_->PageDownItem(4));
}

TEST_F(ListBoxTest, ItemsComeFromTemplatesByName) {
    ASSERT_NE(nullptr, LoadList("", Item("Row", 100, 30) + Item("Wide", 100, 50)));
    ASSERT_EQ(2, list_->GetItemCount());
    ASSERT_EQ(2, panel_->GetTemplateCount());

    CGUIControl* appended = list_->AddItem("Wide", "W1", "Hello");
    ASSERT_NE(nullptr, appended);
    EXPECT_EQ(nuk::CStr("W1"), appended->GetName());
    EXPECT_EQ(50, appended->GetHeight());
    EXPECT_EQ(2, appended->GetMyControlId());
    EXPECT_EQ(130, list_->GetTotalLength());  // measured at once
    EXPECT_EQ(80, appended->GetPosY());
    EXPECT_TRUE(appended->IsRootForGraphics());

    const struct {
        int position;
        int index;
    } kPlaces[] = {{0, 0}, {-1, 4}, {5, 5}, {100, 6}, {2, 2}};
    for (const auto& p : kPlaces) {
        CGUIControl* item = list_->AddItem("Row", "R", "", true, false, p.position);
        ASSERT_NE(nullptr, item);
        EXPECT_EQ(p.index, item->GetMyControlId()) << p.position;
    }

    BeginConsoleCapture();
    EXPECT_EQ(nullptr, list_->AddItem("Missing", "M", ""));
    EXPECT_NE(std::string::npos, ConsoleText().find("Failed to find control Missing in controlsMirror of L"));
    EXPECT_EQ(1, Rls("CopyItemFromTemplate failed\n"));
    EXPECT_EQ(8, list_->GetItemCount());
}

TEST_F(ListBoxTest, RefreshKeepsTheOffsetOrTheEnd) {
    const struct {
        bool keep, stick;
        float before;
        int offset;  // after five more rows: 300 of content, a range of 200
    } kCases[] = {
        {true, true, 1.0f, 200},  // at the end: stays at the end
        {true, false, 1.0f, 50},  // the first visible pixel stays
        {true, true, 0.5f, 25},
        {false, true, 1.0f, 0},   // to the top
    };
    for (const auto& c : kCases) {
        ASSERT_NE(nullptr, FiveItems());
        list_->SetScrollPosition(c.before);
        for (int i = 0; i < 5; ++i) list_->AddItem("Row", "More", "", false, false, -1);
        list_->Refresh(c.keep, c.stick);
        EXPECT_FLOAT_EQ(c.offset / 200.0f, Bar()->GetPosition());
        // The item at the top of the view.
        const int top = c.offset / 30;
        EXPECT_EQ(3 - c.offset + 30 * top, ItemY(top)) << c.keep << c.stick << c.before;
    }
}

TEST_F(ListBoxTest, SelectionOutsideTheListIsIgnoredAndForgottenWhenItemsGo) {
    ASSERT_NE(nullptr, FiveItems());
    list_->SetSelectedItem(3, false);
    EXPECT_TRUE(list_->GetItem(3)->IsSelected());
    EXPECT_TRUE(Recorder().Notices().empty());  // no notices without notify

    for (int index : {-2, 5, 1000}) list_->SetSelectedItem(index, true);
    EXPECT_EQ(3, Rls("Unalowed controlId in CGUIListBox::SetSelectedItem()\n"));
    EXPECT_EQ(3, list_->GetSelectedIndex());
    EXPECT_TRUE(list_->GetItem(3)->IsSelected());

    CGUIControl stranger(main_);
    list_->SetSelectedControl(&stranger, true);
    EXPECT_EQ(1, Rls("Unalowed control in CGUIListBox::SetSelectedControl()\n"));
    EXPECT_EQ(3, list_->GetSelectedIndex());

    list_->SetSelectedControl(list_->GetItem(1), true);
    EXPECT_EQ(1, list_->GetSelectedIndex());
    list_->SetSelectedItem(-1, true);
    EXPECT_EQ(nullptr, list_->GetSelectedItem());
    EXPECT_FALSE(list_->GetItem(1)->IsSelected());

    list_->SetSelectedItem(4, false);
    delete panel_->RemoveControl(list_->GetItem(4));
    delete panel_->RemoveControl(list_->GetItem(3));
    EXPECT_EQ(-1, list_->GetSelectedIndex());
    list_->RemoveAllItems();
    EXPECT_EQ(0, list_->GetItemCount());
    EXPECT_EQ(1, panel_->GetTemplateCount());
}

TEST_F(ListBoxTest, TheWheelStepsOneAverageItem) {
    ASSERT_NE(nullptr, FiveItems());
    list_->OnMouseWheel(-120);
    EXPECT_FLOAT_EQ(0.6f, Bar()->GetPosition());
    EXPECT_EQ(3 - 30, ItemY(0));
    list_->OnMouseWheel(120);
    EXPECT_FLOAT_EQ(0.0f, Bar()->GetPosition());
    EXPECT_EQ(3, ItemY(0));

    // A list whose items fit does not move.
    ASSERT_NE(nullptr, LoadList("", Item("Row", 100, 30)));
    list_->OnMouseWheel(-120);
    EXPECT_EQ(0.0f, list_->GetScrollBar()->GetPosition());
    EXPECT_EQ(0, ItemY(0));
}

TEST_F(ListBoxTest, AListBoxWithoutItsPartsStaysUnlaidOut) {
    main_ = AddMainWnd("Main", 0, 0, 300, 200);
    auto* list = new CGUIListBox(main_);
    list->SetName("Bare");
    list->SetPreInitialize(false);
    BeginConsoleCapture();
    main_->AddControl(list, true);
    EXPECT_NE(std::string::npos, ConsoleText().find("ListBox Bare has no scrollbar"));
    EXPECT_EQ(nullptr, list->GetScrollPanel());
    EXPECT_EQ(0, list->GetItemCount());
    EXPECT_EQ(nullptr, list->SelectNext(0, true));

    // Made at initialisation when allowed.
    auto* made = new CGUIListBox(main_);
    main_->AddControl(made, true);
    ASSERT_NE(nullptr, made->GetScrollPanel());
    EXPECT_EQ(made->GetScrollPanel(), made->FindControl("_ScrollPanel"));
    EXPECT_EQ(made->GetScrollBar(), made->FindControl("_ScrollBar"));
    EXPECT_EQ(30, made->GetMinWidth());
}

TEST_F(ListBoxTest, ResizingMovesTheScrollBarWithTheFarEdge) {
    ASSERT_NE(nullptr, FiveItems("CLIPPING_POSY 3 AUTO_RESIZE"));
    // The deferred AUTO_RESIZE reached both parts at initialisation.
    ASSERT_TRUE(panel_->GetAutoResize());
    ASSERT_TRUE(Bar()->GetAutoResize());
    list_->MoveAndResize(0, 0, 20, 50, true);
    EXPECT_EQ(140, list_->GetWidth());
    EXPECT_EQ(120, Bar()->GetPosX());
    EXPECT_EQ(150, panel_->GetClipHeight());
    // 150 of content in a view of 150 now: nothing to scroll.
    EXPECT_EQ(150, list_->GetVisibleLength());
    EXPECT_TRUE(Bar()->IsNothingToScroll());
}

}  // namespace
