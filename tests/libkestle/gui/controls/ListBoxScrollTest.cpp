// Scrolling long list boxes: whatever way a list is scrolled, the items that meet the view
// stand at their places and every other item lies outside the view; horizontal lists; the
// mouse wheel through the window manager; the memory report and the editor property.

#include <string>
#include <vector>

#include "ListBoxFixture.h"
#include "libkestle/core/stats/MemUsage.h"
#include "support/GuiEditorMode.h"

namespace {

class ListBoxScrollTest : public gui_test::ListBoxTestBase {
protected:
    // Where each item belongs at the scroll bar's position: clip origin - offset + the
    // lengths before it; the check that the view shows exactly the right items.
    void ExpectViewHoldsItsItems(const std::string& step) {
        const bool horizontal = list_->GetOrientation() == CGUIListBox::kHorizontal;
        const int origin = horizontal ? list_->GetClipX() : list_->GetClipY();
        const int range = list_->GetTotalLength() - list_->GetVisibleLength();
        const int offset = static_cast<int>(list_->GetScrollBar()->GetPosition() * static_cast<float>(range));
        int running = 0;
        for (int i = 0; i < list_->GetItemCount(); ++i) {
            CGUIControl* item = list_->GetItem(i);
            const int length = list_->GetItemLength(item);
            if (length == 0) continue;
            const int place = origin - offset + running;
            running += length;
            const int at = horizontal ? item->GetPosX() : item->GetPosY();
            // The panel's view is 0 .. 100 along the axis.
            if (place + length >= 0 && place <= 100)
                EXPECT_EQ(place, at) << step << ": item " << i;
            else
                EXPECT_TRUE(at + length < 0 || at > 100) << step << ": item " << i << " at " << at;
        }
    }
};

TEST_F(ListBoxScrollTest, EveryWayOfScrollingShowsTheRightItems) {
    // 200 items of 10 or 15 pixels, some hidden.
    ASSERT_NE(nullptr, LoadList("", Item("Short", 100, 10) + Item("Tall", 100, 15)));
    for (int i = 0; i < 198; ++i)
        list_->AddItem(i % 3 == 0 ? "Tall" : "Short", "Row", "", false, false, -1);
    for (int i = 5; i < 200; i += 17) list_->GetItem(i)->Hide();
    list_->UpdateScrollBar();
    list_->LayoutItems();
    ExpectViewHoldsItsItems("laid out");

    CGUIScrollBar* bar = list_->GetScrollBar();
    for (int i = 0; i < 6; ++i) {
        bar->PageForward(nullptr);
        ExpectViewHoldsItsItems("page forward " + std::to_string(i));
    }
    for (int i = 0; i < 4; ++i) {
        list_->OnMouseWheel(120);
        ExpectViewHoldsItsItems("wheel up " + std::to_string(i));
    }
    for (float at : {0.93f, 0.02f, 1.0f, 0.5f}) {
        list_->SetScrollPosition(at);
        ExpectViewHoldsItsItems("jump to " + std::to_string(at));
    }
    list_->ScrollToItem(list_->GetItem(3), true);
    ExpectViewHoldsItsItems("to item 3");
    list_->SetSelectedItem(150, false);
    list_->SelectPageDown(0, false);
    ExpectViewHoldsItsItems("page down from 150");

    // Items change between scrolls: one shown again, one taller, one removed, one inserted.
    list_->GetItem(22)->Show();
    list_->GetItem(90)->SetHeight(40, false);
    delete panel_->RemoveControl(list_->GetItem(91));
    list_->AddItem("Tall", "New", "", true, false, 95);
    ExpectViewHoldsItsItems("after changes");
    for (int i = 0; i < 5; ++i) {
        bar->PageBack(nullptr);
        ExpectViewHoldsItsItems("page back " + std::to_string(i));
    }
    EXPECT_EQ(0, RlsTotal());
}

TEST_F(ListBoxScrollTest, AnItemOfNegativeLengthLeavesNoItemInViewWhenScrolled) {
    // A description may give an item a negative height: the running length then steps back,
    // and items 3 .. 5 (at -10, 30 and 70) share the view with items 0 and 1 though item 2
    // before them starts at 80. Scrolled to the end, items 0 and 1 go out of view with the rest.
    std::string items;
    for (int i = 0; i < 8; ++i) items += Item(("Row" + std::to_string(i)).c_str(), 100, i == 2 ? -90 : 40);
    ASSERT_NE(nullptr, LoadList("", items));
    ASSERT_EQ(190, list_->GetTotalLength());
    ExpectViewHoldsItsItems("laid out");
    EXPECT_EQ(0, ItemY(0));
    EXPECT_EQ(-10, ItemY(3));

    list_->SetScrollPosition(1.0f);
    ExpectViewHoldsItsItems("at the end");
    EXPECT_EQ(-90, ItemY(0));
    EXPECT_EQ(-50, ItemY(1));
    list_->SetScrollPosition(0.0f);
    ExpectViewHoldsItsItems("back at the start");
}

TEST_F(ListBoxScrollTest, AHorizontalListRunsLeftToRight) {
    ASSERT_NE(nullptr, LoadList("HORIZONTAL CLIPPING_POSX 4", Item("Cell", 30, 100)));
    AddItems("Cell", 4);
    EXPECT_EQ(150, list_->GetTotalLength());
    EXPECT_EQ(100, list_->GetVisibleLength());
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(4 + 30 * i, list_->GetItem(i)->GetPosX());
        EXPECT_EQ(0, list_->GetItem(i)->GetPosY());
    }
    list_->SetScrollPosition(0.5f);
    ExpectViewHoldsItsItems("half way");
    EXPECT_EQ(4 - 25 + 30, list_->GetItem(1)->GetPosX());
}

TEST_F(ListBoxScrollTest, TheWheelReachesTheListUnderTheMouse) {
    ASSERT_NE(nullptr, LoadList("", Item("Row", 100, 30)));
    AddItems("Row", 4);
    MoveTo(50, 50);  // over the second item
    Send(gui::kMsgMouseWheel, -120);
    EXPECT_FLOAT_EQ(0.6f, list_->GetScrollBar()->GetPosition());
    Send(gui::kMsgMouseWheel, 120);
    EXPECT_FLOAT_EQ(0.0f, list_->GetScrollBar()->GetPosition());
    // Away from the list nothing moves.
    MoveTo(250, 150);
    Send(gui::kMsgMouseWheel, -120);
    EXPECT_FLOAT_EQ(0.0f, list_->GetScrollBar()->GetPosition());
}

TEST_F(ListBoxScrollTest, MemoryReportAndEditorProperty) {
    ASSERT_NE(nullptr, LoadList("", Item("Row", 100, 30)));
    CMemUsageList usage;
    list_->GetMemUsage(usage);
    ASSERT_NE(nullptr, usage.Find("GUIListBox"));
    EXPECT_EQ(72, usage.Find("GUIListBox")->byteCount);
    EXPECT_EQ(1, usage.Find("GUIListBox")->objectCount);
    ASSERT_NE(nullptr, usage.Find("GUIControlPanel"));
    EXPECT_EQ(20, usage.Find("GUIControlPanel")->byteCount);  // one template
    ASSERT_NE(nullptr, usage.Find("GUIScrollBar"));
    EXPECT_EQ(1, usage.Find("GUIScrollBar")->objectCount);

    SGUIEditorModeTestHook::Set(Gui(), true);
    CGUIListBox edited(main_);
    SGUIEditorModeTestHook::Set(Gui(), false);
    edited.SetPropertyBool("ScrollbarAutoHides", true);
    EXPECT_TRUE(edited.GetScrollbarAutoHides());
    EXPECT_TRUE(edited.GetPropertyBool("ScrollbarAutoHides", false));
    // The list box's own property comes first; the descriptors are the caller's.
    nuk::CVector<CGUIPropertyDesc*> descs;
    edited.AppendPropertyDescs(descs);
    ASSERT_GT(descs.Size(), 0u);
    EXPECT_EQ(nuk::CStr("ScrollbarAutoHides"), descs[0]->GetName());
    for (CGUIPropertyDesc* desc : descs) delete desc;
    EXPECT_EQ(0, RlsTotal());
}

}  // namespace
