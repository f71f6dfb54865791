// Control panels and scroll panels: templates cloned at initialisation and handed out by
// index or name, copies of panels, the templates' parent, memory reports, the scroll panel's
// notifications, its resizing of items and its part in removing items.

#include "libkestle/gui/controls/ControlPanel.h"

#include <string>
#include <vector>

#include "libkestle/core/stats/MemUsage.h"
#include "ListBoxFixture.h"

namespace {

using gui_test::RecordingWnd;

class ControlPanelTest : public gui_test::GuiTest {
protected:
    // A panel "P" under Main (not yet initialised) holding plain controls of the given names.
    template <class Panel = CGUIControlPanel>
    Panel* MakePanel(const std::vector<const char*>& names) {
        main_ = AddMainWnd("Main", 0, 0, 300, 200);
        auto* panel = new Panel(main_);
        panel->SetName("P");
        for (const char* name : names) {
            auto* child = new CGUIControl(panel);
            child->SetName(name);
            child->SetPosAndSize(0, 0, 40, 20);
            panel->AddControl(child, true);
        }
        return panel;
    }
    static std::vector<std::string> Names(CGUIHierarchyObject* parent) {
        std::vector<std::string> names;
        for (int i = 0; i < parent->GetControlCount(); ++i) names.push_back(parent->GetControl(i)->GetName().GetText());
        return names;
    }
    static std::vector<std::string> TemplateNames(const CGUIControlPanel& panel) {
        std::vector<std::string> names;
        for (int i = 0; i < panel.GetTemplateCount(); ++i) names.push_back(panel.GetTemplate(i)->GetName().GetText());
        return names;
    }

    RecordingWnd* main_ = nullptr;
};

TEST_F(ControlPanelTest, InitialisationMirrorsTheChildrenAsTemplates) {
    CGUIControlPanel* panel = MakePanel({"A", "B", "B"});
    panel->GetControl(2)->SetName("B");
    main_->AddControl(panel, true);
    EXPECT_EQ((std::vector<std::string>{"A", "B", "B"}), Names(panel));
    ASSERT_EQ((std::vector<std::string>{"A", "B", "B"}), TemplateNames(*panel));

    // The template is not a child, and a name two templates share finds the earlier one.
    CGUIControl* b = panel->FindTemplate("B");
    EXPECT_EQ(panel->GetTemplate(1), b);
    EXPECT_NE(panel->GetControl(1), b);
    EXPECT_EQ(nullptr, panel->FindTemplate("C"));

    // Every copy is new and owned by the caller; the panel's lists stay as they were.
    CGUIControl* first = panel->CloneTemplate(1);
    CGUIControl* second = panel->CloneTemplate(1);
    ASSERT_NE(nullptr, first);
    EXPECT_NE(first, second);
    EXPECT_NE(b, first);
    EXPECT_EQ(nuk::CStr("B"), first->GetName());
    EXPECT_EQ(3, panel->GetControlCount());
    EXPECT_EQ(3, panel->GetTemplateCount());
    delete first;
    delete second;

    // Templates answer to the panel's parent, not to the panel.
    for (int i = 0; i < panel->GetTemplateCount(); ++i) EXPECT_EQ(main_, panel->GetTemplate(i)->GetParent());
    EXPECT_EQ(0, RlsTotal());
}

TEST_F(ControlPanelTest, AnIndexOutsideTheTemplatesIsReportedAndAnswersNull) {
    CGUIControlPanel* panel = MakePanel({"A"});
    main_->AddControl(panel, true);
    for (int index : {-1, 1, 100}) EXPECT_EQ(nullptr, panel->CloneTemplate(index)) << index;
    EXPECT_EQ(3, Rls("neplati index >= 0 && index < (int)controlsMirror.Size()\n"));
}

TEST_F(ControlPanelTest, ASecondInitialisationKeepsOneSetOfTemplates) {
    CGUIControlPanel* panel = MakePanel({"A", "B"});
    main_->AddControl(panel, true);
    CGUIControl* a = panel->GetTemplate(0);
    panel->ReInitialize(0);
    EXPECT_EQ(1, Rls("controlsMirror.Size() neni 0\n"));
    EXPECT_EQ((std::vector<std::string>{"A", "B"}), TemplateNames(*panel));
    EXPECT_EQ(a, panel->GetTemplate(0));
}

TEST_F(ControlPanelTest, ACopyClonesChildrenAndTemplatesInOrder) {
    CGUIControlPanel* panel = MakePanel({"A", "B"});
    main_->AddControl(panel, true);
    auto* extra = new CGUIControl(panel);
    extra->SetName("C");
    panel->AddControl(extra, true);

    CGUIControl* copy = panel->Clone();
    auto* copiedPanel = dynamic_cast<CGUIControlPanel*>(copy);
    ASSERT_NE(nullptr, copiedPanel);
    EXPECT_EQ((std::vector<std::string>{"A", "B", "C"}), Names(copiedPanel));
    EXPECT_EQ((std::vector<std::string>{"A", "B"}), TemplateNames(*copiedPanel));
    EXPECT_NE(panel->GetTemplate(0), copiedPanel->GetTemplate(0));
    // Placed somewhere else, the copy's templates follow their new parent.
    main_->AddControl(copy, false);
    EXPECT_EQ(main_, copiedPanel->GetTemplate(1)->GetParent());
    delete main_->RemoveControl(copy);
}

TEST_F(ControlPanelTest, MemoryReportAddsFourBytesATemplate) {
    CGUIControlPanel* panel = MakePanel({"A", "B", "C"});
    main_->AddControl(panel, true);
    CMemUsageList withTemplates;
    panel->GetMemUsage(withTemplates);
    const SMemUsageRecord* own = withTemplates.Find("GUIControlPanel");
    ASSERT_NE(nullptr, own);
    EXPECT_EQ(28, own->byteCount);
    EXPECT_EQ(1, own->objectCount);
    // The panel, its three children and its three templates are controls.
    ASSERT_NE(nullptr, withTemplates.Find("GUIControl"));
    EXPECT_EQ(7, withTemplates.Find("GUIControl")->objectCount);
}

TEST_F(ControlPanelTest, IdentityNamesBothLevels) {
    CGUIControlPanel* panel = MakePanel({});
    auto* scroll = new CGUIScrollPanel(main_);
    nuk::CStr name;
    scroll->GetClassName(name);
    EXPECT_EQ(nuk::CStr("CGUIScrollPanel"), name);
    EXPECT_TRUE(scroll->IsKindOf("CGUIControlPanel"));
    EXPECT_TRUE(scroll->IsKindOf("CGUIControl"));
    EXPECT_TRUE(panel->IsKindOf("CGUIControlPanel"));
    EXPECT_FALSE(panel->IsKindOf("CGUIScrollPanel"));
    EXPECT_TRUE(panel->IsClass("CGUIControlPanel"));
    delete scroll;
    delete panel;
}

// ---- Scroll panels inside a list box -------------------------------------------------------

// A list with two items of 40 x 20: "I0" auto-resizing, "I1" not.
class ScrollPanelTest : public gui_test::ListBoxTestBase {
protected:
    CGUIListBox* MakeList(const char* orientation) {
        return LoadList(orientation, Item("I0", 40, 20, "AUTO_RESIZE") + Item("I1", 40, 20));
    }
};

TEST_F(ScrollPanelTest, AFocusedItemBecomesTheListsSelectionNotice) {
    ASSERT_NE(nullptr, MakeList("VERTICAL"));
    CGUIControl* item = list_->GetItem(1);
    panel_->SetFocusedControl(item, true);
    EXPECT_EQ(1, list_->GetSelectedIndex());
    EXPECT_TRUE(item->IsSelected());
    EXPECT_EQ((std::vector<std::string>{"L:3"}), Recorder().Trace());

    // Another code, or a focus notice about a component that is not the panel's child, goes on
    // to the list box (and from there to Main) unchanged.
    Recorder().Clear();
    CGUIControl stranger(main_);
    stranger.SetName("X");
    EXPECT_FALSE(panel_->OnChildNotify("X", gui::kNotifyFocusGained, &stranger));
    EXPECT_FALSE(panel_->OnChildNotify("I0", gui::kNotifyClicked, list_->GetItem(0)));
    EXPECT_EQ((std::vector<std::string>{"X:18", "I0:5"}), Recorder().Trace());
}

TEST_F(ScrollPanelTest, APanelNotYetInitialisedIgnoresItsChildren) {
    ASSERT_NE(nullptr, MakeList("VERTICAL"));
    CGUIScrollPanel fresh(list_);
    auto* child = new CGUIControl(&fresh);
    child->SetName("C");
    fresh.AddControl(child, true);
    EXPECT_FALSE(fresh.OnChildNotify("C", gui::kNotifyFocusGained, child));
    EXPECT_TRUE(Recorder().Notices().empty());
}

TEST_F(ScrollPanelTest, ItemsFollowTheListOnlyAcrossItsAxis) {
    const struct {
        const char* orientation;
        int width, height;  // of the auto-resizing item and its template afterwards
    } kCases[] = {{"VERTICAL", 60, 20}, {"HORIZONTAL", 40, 70}};
    for (const auto& c : kCases) {
        ASSERT_NE(nullptr, MakeList(c.orientation));
        panel_->MoveAndResize(0, 0, 20, 50, true);
        EXPECT_EQ(120, panel_->GetWidth());
        EXPECT_EQ(150, panel_->GetHeight());
        EXPECT_EQ(120, panel_->GetClipWidth());
        EXPECT_EQ(150, panel_->GetClipHeight());
        for (CGUIControl* item : {list_->GetItem(0), panel_->GetTemplate(0)}) {
            EXPECT_EQ(c.width, item->GetWidth()) << c.orientation;
            EXPECT_EQ(c.height, item->GetHeight()) << c.orientation;
        }
        EXPECT_EQ(40, list_->GetItem(1)->GetWidth());  // not auto-resizing
        EXPECT_EQ(20, list_->GetItem(1)->GetHeight());
    }
}

TEST_F(ScrollPanelTest, RemovingAnItemKeepsTheFirstVisiblePixel) {
    ASSERT_NE(nullptr, MakeList("VERTICAL"));
    AddItems("I1", 8);
    // Ten items of 20 in a view of 100: a range of 100 pixels; 60 scrolled.
    list_->SetScrollPosition(0.6f);
    delete panel_->RemoveControl(list_->GetItem(9));
    // The batch ends with the lengths as measured before the removal, so the position stays;
    // the list is measured again (180 of content, a range of 80) and laid out at 0.6.
    EXPECT_EQ(180, list_->GetTotalLength());
    EXPECT_FLOAT_EQ(0.6f, list_->GetScrollBar()->GetPosition());
    EXPECT_EQ(20 * 3 - 48, ItemY(3));
    // Removing everything after the view leaves nothing to scroll: back to the top.
    while (list_->GetItemCount() > 2) delete panel_->RemoveControl(list_->GetItem(2));
    EXPECT_FLOAT_EQ(0.0f, list_->GetScrollBar()->GetPosition());
    EXPECT_EQ(20, ItemY(1));
}

}  // namespace
