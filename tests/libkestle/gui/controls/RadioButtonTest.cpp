// Radio groups: the click sequences of check boxes in a group (7, 3, 8; no 3 for the
// selected box), the selection after initialization, children that are not check boxes left
// alone, copies, the description round trip and the memory report.

#include "libkestle/gui/controls/RadioButton.h"

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "libkestle/core/stats/MemUsage.h"
#include "libkestle/gui/controls/Button.h"
#include "libkestle/gui/controls/CheckBox.h"
#include "support/GuiDescription.h"
#include "support/GuiFilesTest.h"

namespace {

std::string RadioBoxBlock(const char* name, int y, bool checked) {
    return std::string("CHECKBOX \"") + name + "\" PROPERTIES " + (checked ? "CHECKED " : "") + "POSX 0 POSY " +
           std::to_string(y) + " WIDTH 100 HEIGHT 16 END_OF_PROPERTIES END_OF_GUI_COMPONENT \"" + name + "\" ";
}

class RadioButtonTest : public gui_test::GuiFilesTest {
protected:
    // Main at 0, 0 (300 x 200) holding group "G" at 10, 10 with boxes A, B, C (100 x 16) at
    // y 0, 20, 40 of the group, A and C checked as asked, and extra children after them.
    CGUIRadioButton* LoadGroup(bool checkA, bool checkC, const std::string& extra = "") {
        main_ = AddMainWnd("Main", 0, 0, 300, 200);
        const std::string text = "WINDOW \"Main\" CONTROLS RADIOBUTTON \"G\" PROPERTIES POSX 10 POSY 10 WIDTH 200 "
                                 "HEIGHT 100 END_OF_PROPERTIES CONTROLS " +
                                 RadioBoxBlock("A", 0, checkA) + RadioBoxBlock("B", 20, false) +
                                 RadioBoxBlock("C", 40, checkC) + extra +
                                 "END_OF_CONTROLS END_OF_GUI_COMPONENT \"G\" END_OF_CONTROLS "
                                 "END_OF_GUI_COMPONENT \"Main\"";
        if (main_->LoadFromString(text.c_str()) != 0) return nullptr;
        Recorder().Clear();
        return dynamic_cast<CGUIRadioButton*>(main_->FindControl("G"));
    }
    CGUICheckBox* Box(CGUIRadioButton* group, const char* name) {
        return dynamic_cast<CGUICheckBox*>(group->FindControl(name));
    }
    // Clicks box i (0 A, 1 B, 2 C) of the group; a second apart, so never a double click.
    void ClickBox(int i) {
        Advance(1000);
        MoveTo(20, 18 + 20 * i);
        Click();
    }
    // "sender:code" of what Main heard, the mouse notifications left out.
    std::vector<std::string> Heard() const {
        std::vector<std::string> heard;
        for (const gui_test::SNotice& n : recorder_.Notices())
            if (n.receiver == "Main" && n.code >= 3 && n.code <= 11) heard.push_back(n.sender + ":" + std::to_string(n.code));
        return heard;
    }
    std::string Checked(CGUIRadioButton* group) {
        std::string checked;
        for (const char* name : {"A", "B", "C"})
            if (Box(group, name)->IsChecked()) checked += name;
        return checked;
    }

    gui_test::RecordingWnd* main_ = nullptr;
};

TEST_F(RadioButtonTest, ClicksInAGroupSendPressedChangedClickedAndKeepOneChecked) {
    CGUIRadioButton* group = LoadGroup(false, false);
    ASSERT_NE(nullptr, group);
    EXPECT_EQ(-1, group->GetSelectedIndex());
    for (const char* name : {"A", "B", "C"}) EXPECT_TRUE(Box(group, name)->HasRadioLook()) << name;
    const struct {
        int click;
        std::vector<std::string> heard;
        const char* checked;
        int selected;
    } kSteps[] = {
        {1, {"B:7", "G:3", "B:8"}, "B", 1},
        {2, {"C:7", "G:3", "C:8"}, "C", 2},
        // The selected box stays checked, and the group tells nothing.
        {2, {"C:7", "C:8"}, "C", 2},
        {0, {"A:7", "G:3", "A:8"}, "A", 0},
    };
    for (const auto& step : kSteps) {
        Recorder().Clear();
        ClickBox(step.click);
        EXPECT_EQ(step.heard, Heard()) << step.click;
        EXPECT_EQ(step.checked, Checked(group)) << step.click;
        EXPECT_EQ(step.selected, group->GetSelectedIndex()) << step.click;
    }
    EXPECT_EQ(0, RlsTotal());
}

TEST_F(RadioButtonTest, TwoCheckedBoxesStayCheckedUntilTheNextClick) {
    CGUIRadioButton* group = LoadGroup(true, true);
    ASSERT_NE(nullptr, group);
    EXPECT_EQ("AC", Checked(group));
    EXPECT_EQ(2, group->GetSelectedIndex());
    ClickBox(1);
    EXPECT_EQ("B", Checked(group));
    Recorder().Clear();
    // A released by drifting off it: nothing changes.
    Advance(1000);
    MoveTo(20, 18);
    Press();
    MoveTo(250, 180, 1);
    Release();
    EXPECT_EQ("B", Checked(group));
    EXPECT_EQ((std::vector<std::string>{"A:7", "A:6"}), Heard());
}

TEST_F(RadioButtonTest, ChildrenThatAreNoCheckBoxesAreLeftAlone) {
    const std::string extra =
        "BUTTON \"Btn\" PROPERTIES POSX 120 POSY 0 WIDTH 60 HEIGHT 20 END_OF_PROPERTIES END_OF_GUI_COMPONENT \"Btn\" "
        "LABEL \"Lbl\" PROPERTIES POSX 120 POSY 40 WIDTH 60 HEIGHT 20 END_OF_PROPERTIES END_OF_GUI_COMPONENT \"Lbl\" ";
    CGUIRadioButton* group = LoadGroup(false, true, extra);
    ASSERT_NE(nullptr, group);
    ASSERT_EQ(5, group->GetControlCount());
    EXPECT_EQ(2, group->GetSelectedIndex());
    // The button's own notifications pass through the group untouched.
    Advance(1000);
    MoveTo(150, 20);
    Click();
    EXPECT_EQ((std::vector<std::string>{"Btn:4", "Btn:5"}), Heard());
    // A change of selection does not treat the button as a box.
    Recorder().Clear();
    ClickBox(0);
    EXPECT_EQ((std::vector<std::string>{"A:7", "G:3", "A:8"}), Heard());
    EXPECT_EQ("A", Checked(group));
    EXPECT_EQ(0, RlsTotal());
}

TEST_F(RadioButtonTest, ACopySelectsItsOwnBoxAndTheGroupIsWrittenBackWithItsBoxes) {
    CGUIRadioButton* group = LoadGroup(false, false);
    ASSERT_NE(nullptr, group);
    ClickBox(1);
    std::unique_ptr<CGUIControl> copy(group->Clone());
    auto* clone = dynamic_cast<CGUIRadioButton*>(copy.get());
    ASSERT_NE(nullptr, clone);
    EXPECT_EQ(1, clone->GetSelectedIndex());
    EXPECT_EQ(clone->GetControl(1), clone->GetSelected());
    EXPECT_TRUE(clone->IsKindOf("CGUIControl"));
    EXPECT_FALSE(clone->IsKindOf("CGUICheckBox"));

    const std::string saved = gui_test::SaveDescription(group, "group.txt", false);
    const std::vector<std::string> tokens = gui_test::DescriptionTokens(saved);
    EXPECT_EQ(1, std::count(tokens.begin(), tokens.end(), "RADIOBUTTON"));
    EXPECT_EQ(3, std::count(tokens.begin(), tokens.end(), "CHECKBOX"));
    EXPECT_EQ(1, std::count(tokens.begin(), tokens.end(), "CHECKED"));
    auto wnd = std::make_unique<CGUIWnd>(Desktop());
    const std::string window =
        "WINDOW \"W\" CONTROLS " + saved.substr(saved.find("RADIOBUTTON")) + " END_OF_CONTROLS END_OF_GUI_COMPONENT \"W\"";
    ASSERT_EQ(0, wnd->LoadFromString(window.c_str()));
    auto* again = dynamic_cast<CGUIRadioButton*>(wnd->FindControl("G"));
    ASSERT_NE(nullptr, again);
    EXPECT_EQ(1, again->GetSelectedIndex());
    EXPECT_EQ(saved, gui_test::SaveDescription(again, "again.txt", false));

    CMemUsageList list;
    group->GetMemUsage(list);
    const SMemUsageRecord* record = list.Find("GUIRadioButton");
    ASSERT_NE(nullptr, record);
    EXPECT_EQ(4, record->byteCount);
    EXPECT_NE(nullptr, list.Find("GUIControl"));
}

TEST_F(RadioButtonTest, ABoxRemovedFromTheGroupIsNoLongerItsSelection) {
    CGUIRadioButton* group = LoadGroup(false, true);
    ASSERT_NE(nullptr, group);
    CGUIControl* box = Box(group, "C")->RemoveFromParent();
    EXPECT_EQ(-1, group->GetSelectedIndex());
    EXPECT_EQ(nullptr, group->GetSelected());
    delete box;
}

}  // namespace
