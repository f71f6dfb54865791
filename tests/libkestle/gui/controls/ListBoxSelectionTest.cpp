// Selecting in long list boxes: a page selected, or the selection cleared, looks at the items
// it changes and those in view, never at the whole list; and what it shows stays right when
// items change between selections.

#include <memory>
#include <string>

#include "ListBoxFixture.h"

namespace {

// An item that counts how often anyone asks whether it has the focus.
class FocusCountingItem : public CGUIControl {
public:
    FocusCountingItem(CGUIWnd* parent, int* asked) : CGUIControl(parent), asked_(asked) {}
    bool HasFocus() const override {
        ++*asked_;
        return CGUIControl::HasFocus();
    }

private:
    int* asked_;
};

class ListBoxSelectionTest : public gui_test::ListBoxTestBase {
protected:
    // The selected item stands wholly in the view (0 .. 100 of the panel) and the next one
    // right below it.
    void ExpectSelectionInView(const std::string& step) {
        const int selected = list_->GetSelectedIndex();
        ASSERT_GE(selected, 0) << step;
        CGUIControl* item = list_->GetItem(selected);
        EXPECT_TRUE(item->IsSelected()) << step;
        EXPECT_GE(item->GetPosY(), 0) << step;
        EXPECT_LE(item->GetPosY() + item->GetHeight(), 100) << step;
        if (selected + 1 < list_->GetItemCount() && item->GetPosY() + item->GetHeight() < 100) {
            EXPECT_EQ(item->GetPosY() + item->GetHeight(), ItemY(selected + 1)) << step;
        }
    }
};

TEST_F(ListBoxSelectionTest, SelectingPagesLooksAtNoItemOutsideTheView) {
    // 3,000 items of 10 pixels: ten in the view of 100.
    ASSERT_NE(nullptr, LoadList("", Item("Row", 100, 10)));
    AddItems("Row", 2999);
    list_->SetSelectedItem(0, false);
    const unsigned measured = list_->GetItemsMeasured();
    for (int page = 1; page <= 20; ++page) {
        list_->SelectPageDown(0, false);
        EXPECT_EQ(10 * page, list_->GetSelectedIndex());
        EXPECT_FALSE(list_->GetItem(10 * (page - 1))->IsSelected());
        ExpectSelectionInView("page down " + std::to_string(page));
    }
    list_->SelectPageUp(0, false);
    EXPECT_EQ(190, list_->GetSelectedIndex());
    ExpectSelectionInView("page up");
    EXPECT_EQ(measured, list_->GetItemsMeasured());

    // An item above the view grows and one below is hidden: the next page is measured once
    // more and still shows the selection where it belongs.
    list_->GetItem(150)->SetHeight(40, false);
    list_->GetItem(195)->Hide();
    list_->SelectPageDown(0, false);
    EXPECT_EQ(201, list_->GetSelectedIndex());
    ExpectSelectionInView("page down after changes");
    EXPECT_EQ(measured + 3000, list_->GetItemsMeasured());
    list_->SelectPageDown(0, false);
    ExpectSelectionInView("page down again");
    EXPECT_EQ(measured + 3000, list_->GetItemsMeasured());
    EXPECT_EQ(0, RlsTotal());
}

TEST_F(ListBoxSelectionTest, ClearingOrMovingTheSelectionAsksOnlyTheSelectedItem) {
    ASSERT_NE(nullptr, LoadList("", ""));
    int asked = 0;
    for (int i = 0; i < 3000; ++i) {
        auto* item = new FocusCountingItem(panel_, &asked);
        item->SetName("Row");
        item->SetPosAndSize(0, 0, 100, 10);
        panel_->AddControl(item, true);
    }
    list_->UpdateScrollBar();
    list_->LayoutItems();
    list_->SetSelectedItem(2500, false);
    EXPECT_TRUE(list_->GetItem(2500)->HasFocus());

    asked = 0;
    list_->SetSelectedItem(1200, false);
    EXPECT_LT(asked, 10);
    EXPECT_FALSE(list_->GetItem(2500)->IsSelected());
    EXPECT_TRUE(list_->GetItem(1200)->IsSelected());

    asked = 0;
    list_->SetSelectedItem(-1, false);
    EXPECT_LT(asked, 10);
    EXPECT_EQ(-1, list_->GetSelectedIndex());
    EXPECT_FALSE(list_->GetItem(1200)->IsSelected());
    EXPECT_FALSE(list_->GetItem(1200)->HasFocus());
    EXPECT_EQ(-1, panel_->GetFocusedControlIndex());

    // An item given the focus directly, behind the list's back, loses it with the rest.
    list_->SetSelectedItem(7, false);
    list_->GetItem(2999)->SetFocus(false);
    list_->SetSelectedItem(-1, false);
    EXPECT_FALSE(list_->GetItem(7)->HasFocus());
    EXPECT_FALSE(list_->GetItem(2999)->HasFocus());
    EXPECT_EQ(0, RlsTotal());
}

}  // namespace
