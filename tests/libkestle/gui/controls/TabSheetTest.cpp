// Tab sheets: the sheet of the checked tab shown after initialisation and after a click on
// another tab (the parent told 3 with the sheet), no tab checked, tabs and sheets that do not
// pair up, the fixed names of both lists (read, copied, written back), missing lists, a
// second list block replacing the first, and lists that fail to load.

#include <algorithm>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "libkestle/core/stats/MemUsage.h"
#include "libkestle/gui/controls/CheckBox.h"
#include "libkestle/gui/controls/RadioButton.h"
#include "libkestle/gui/controls/TabSheet.h"
#include "DescribedWindowTest.h"

namespace tab_sheet_test {

// A main window that keeps every notification 3 it hears: (sender's name, sender).
class SheetWatcher : public CGUIWnd {
public:
    using CGUIWnd::CGUIWnd;
    // The notification is noted first, then passed on, and the base class's answer is returned, so
    // a watched window behaves like a plain one. Notifications sent while the description loads
    // arrive here too, which is how the tests see the first sheet being told.
    bool OnChildNotify(const char* childName, int code, CGUICmdTarget* sender) override {
        // A null name is kept as an empty string, since a std::string can't be built from a null
        // pointer.
        if (code == gui::kNotifyChanged) heard.emplace_back(childName != nullptr ? childName : "", sender);
        return CGUIWnd::OnChildNotify(childName, code, sender);
    }
    // Nothing clears this list, so the counts in a test run on from loading. The senders are kept
    // as bare pointers, for comparing with sheets that still live.
    std::vector<std::pair<std::string, CGUICmdTarget*>> heard;
};

// Builds one component entry whose closing words repeat the name. Block("CONTROL", "a", "POSX 0")
// gives CONTROL "a" PROPERTIES POSX 0 END_OF_PROPERTIES END_OF_GUI_COMPONENT "a" and a final
// space, so entries can be joined as they are.
std::string Block(const char* keyword, const std::string& name, const std::string& properties,
                  const std::string& children = "") {
    std::string text = std::string(keyword) + " \"" + name + "\" PROPERTIES " + properties + " END_OF_PROPERTIES ";
    // The CONTROLS section is left out when there are no children. Otherwise the children must end
    // in a space, as the results of Block do, or their last word would run into END_OF_CONTROLS.
    if (!children.empty()) text += "CONTROLS " + children + "END_OF_CONTROLS ";
    return text + "END_OF_GUI_COMPONENT \"" + name + "\" ";
}

// Tabs t0.. 50 wide side by side; the checked ones as given.
std::string Tabs(const std::string& name, int count, int checked) {
    // Tab i starts at 60 * i, which leaves gaps of 10: three tabs cover 0 to 50, 60 to 110 and 120
    // to 170 and fit the list's 180. A checked index that matches no tab, such as -1, leaves them
    // all unchecked.
    std::string boxes;
    for (int i = 0; i < count; ++i)
        boxes += Block("CHECKBOX", "t" + std::to_string(i),
                       std::string(i == checked ? "CHECKED " : "") + "POSX " + std::to_string(60 * i) +
                           " POSY 0 WIDTH 50 HEIGHT 16");
    return Block("RADIOBUTTON", name, "POSX 0 POSY 0 WIDTH 180 HEIGHT 16 DUMMY_STYLE 8", boxes);
}

// Sheets s0.. filling the sheet list, each in its own face colour.
std::string Sheets(const std::string& name, int count) {
    // There are four colours, so count may be 4 at most; a larger one would read past the array.
    const char* const colours[] = {"255 0 0", "0 255 0", "0 0 255", "255 255 0"};
    std::string sheets;
    // The sheets all cover the same rectangle, so the colour of a single pixel tells which of them
    // is shown.
    for (int i = 0; i < count; ++i)
        sheets += Block("CONTROL", "s" + std::to_string(i),
                        std::string("POSX 0 POSY 0 WIDTH 180 HEIGHT 80 DUMMY_STYLE 4 COLOR_BTNFACE ") + colours[i]);
    return Block("CONTROL", name, "POSX 0 POSY 20 WIDTH 180 HEIGHT 80 DUMMY_STYLE 8", sheets);
}

// A window "W" holding TABSHEET "T" at (10, 10), 180 x 100, with the given lists.
std::string TabWindow(const std::string& lists) {
    // The lists go in as children exactly as given, so a test can swap them, repeat them or leave
    // one out. With the tab sheet at 10, its tabs lie at y 10 to 26 and its sheets at y 30 to 110
    // of the window.
    return "WINDOW \"W\" PROPERTIES POSX 0 POSY 0 WIDTH 200 HEIGHT 120 DUMMY_STYLE 8 END_OF_PROPERTIES CONTROLS " +
           Block("TABSHEET", "T", "POSX 10 POSY 10 WIDTH 180 HEIGHT 100 DUMMY_STYLE 8", lists) +
           "END_OF_CONTROLS END_OF_GUI_COMPONENT \"W\"";
}

class TabSheetTest : public gui_test::DescribedWindowTest {
protected:
    // The tab sheet "T" of the window made from text, or null when the description failed.
    CGUITabSheet* Load(const std::string& text) {
        // After a failed load wnd_ still points at the window loaded before, so check the returned
        // tab sheet before using wnd_.
        SheetWatcher* wnd = LoadListed<SheetWatcher>(text);
        if (wnd != nullptr) wnd_ = wnd;
        return wnd != nullptr ? dynamic_cast<CGUITabSheet*>(wnd->FindControl("T")) : nullptr;
    }
    // Which sheets of the tab sheet are shown, in order.
    static std::vector<bool> Shown(CGUITabSheet* sheet) {
        // Needs a tab sheet that has a sheet list whose children are all CGUICmdTarget, as neither
        // is checked here.
        std::vector<bool> shown;
        CGUIControl* list = sheet->GetSheetList();
        for (int i = 0; i < list->GetControlCount(); ++i)
            shown.push_back(!dynamic_cast<CGUICmdTarget*>(list->GetControl(i))->IsHidden());
        return shown;
    }
    // Clicks tab i, a second after the last click (never a double click).
    void ClickTab(int i) {
        Advance(1000);
        // The tab sheet's offset of 10, the tab's own offset, and 8 to land inside it. For i = 2
        // that is x 138, in a tab that spans 130 to 180; y 18 lies within the tabs' 10 to 26.
        MoveTo(10 + 60 * i + 8, 18);
        Click();
    }
    // Gives the sheet in the type that notifications carry, so it can be compared with a sender.
    CGUICmdTarget* Sheet(CGUITabSheet* sheet, int i) {
        return dynamic_cast<CGUICmdTarget*>(sheet->GetSheetList()->GetControl(i));
    }

    SheetWatcher* wnd_ = nullptr;  // the window loaded last
};

TEST_F(TabSheetTest, TheCheckedTabsSheetIsShownAndAClickOnAnotherTabSwitchesToItsSheet) {
    CGUITabSheet* sheet = Load(TabWindow(Tabs("tabs", 3, 1) + Sheets("sheets", 3)));
    ASSERT_NE(nullptr, sheet);
    EXPECT_EQ((std::vector<bool>{false, true, false}), Shown(sheet));
    // The sheet chosen at initialisation is told like a clicked one, so one entry exists before
    // any click. It carries the name of the tab sheet but the sheet itself as sender.
    ASSERT_EQ(1u, wnd_->heard.size());
    EXPECT_EQ("T", wnd_->heard[0].first);
    EXPECT_EQ(Sheet(sheet, 1), wnd_->heard[0].second);
    Frame();
    // The point lies inside the sheet area, which spans 10 to 190 by 30 to 110. Sheet 1 has the
    // colour 0 255 0.
    EXPECT_EQ(0xFF00FF00u, Pixel(100, 70));

    ClickTab(2);
    EXPECT_EQ((std::vector<bool>{false, false, true}), Shown(sheet));
    ASSERT_EQ(2u, wnd_->heard.size());
    EXPECT_EQ("T", wnd_->heard[1].first);
    EXPECT_EQ(Sheet(sheet, 2), wnd_->heard[1].second);
    Frame();
    // Sheet 2 is 0 0 255, yet the value has its high colour byte set: pixels are read with blue
    // above green and red.
    EXPECT_EQ(0xFFFF0000u, Pixel(100, 70));

    // The selected tab again: it stays checked and nothing switches.
    ClickTab(2);
    // Still the two entries from loading and from the first click.
    EXPECT_EQ(2u, wnd_->heard.size());
    EXPECT_EQ((std::vector<bool>{false, false, true}), Shown(sheet));
    EXPECT_EQ(0, RlsTotal());
}

TEST_F(TabSheetTest, WithNoTabCheckedNoSheetIsShownAndNothingIsTold) {
    // With -1 no tab gets the CHECKED word.
    CGUITabSheet* sheet = Load(TabWindow(Tabs("tabs", 3, -1) + Sheets("sheets", 3)));
    ASSERT_NE(nullptr, sheet);
    EXPECT_EQ((std::vector<bool>{false, false, false}), Shown(sheet));
    EXPECT_TRUE(wnd_->heard.empty());
    Frame();
    // With all sheets hidden, the clear colour shows through at the point where a sheet would be
    // drawn.
    EXPECT_EQ(kClear, Pixel(100, 70));
    ClickTab(0);
    EXPECT_EQ((std::vector<bool>{true, false, false}), Shown(sheet));
    // The first click makes the first entry, which shows that the tab list starts with nothing
    // selected and still works.
    EXPECT_EQ(1u, wnd_->heard.size());
}

TEST_F(TabSheetTest, TabsWithoutASheetAreReportedAndLeaveEverySheetHidden) {
    // Tab 0 has a sheet and tab 2 has none, so the same description covers a tab that can switch
    // and one that can't.
    CGUITabSheet* sheet = Load(TabWindow(Tabs("tabs", 3, 0) + Sheets("sheets", 2)));
    ASSERT_NE(nullptr, sheet);
    EXPECT_EQ(1, Rls("Tabs count is not same as Sheets count\n"));
    // The differing counts are reported, but the checked tab 0 has its sheet and it is shown all
    // the same.
    EXPECT_EQ((std::vector<bool>{true, false}), Shown(sheet));
    ClickTab(2);
    // The count covers the whole test: one report from initialisation and one from this click.
    EXPECT_EQ(2, Rls("Tabs count is not same as Sheets count\n"));
    EXPECT_EQ(1, Rls("Active tab index > Sheets count\n"));
    // Index 2 is past the two sheets. Sheet 0 is hidden although no other takes its place, so the
    // old page doesn't stay under a newly checked tab.
    EXPECT_EQ((std::vector<bool>{false, false}), Shown(sheet));
    EXPECT_EQ(1u, wnd_->heard.size());  // only the first sheet, at initialisation
}

TEST_F(TabSheetTest, ListsTakeTheirFixedNamesAreFoundByACopyAndAreWrittenBack) {
    // The sheets come first and both lists have unusual names, so the tab sheet must tell them
    // apart by their keywords and not by order or name.
    CGUITabSheet* sheet = Load(TabWindow(Sheets("pages", 3) + Tabs("row", 3, 2)));
    ASSERT_NE(nullptr, sheet);
    ASSERT_NE(nullptr, sheet->GetTabList());
    EXPECT_EQ(nuk::CStr("_TabList"), sheet->GetTabList()->GetName());
    EXPECT_EQ(nuk::CStr("_SheetList"), sheet->GetSheetList()->GetName());

    // The copy has to point at its own children. If it had taken over the pointers of the
    // original, the lookups by name below would give other objects than its getters.
    std::unique_ptr<CGUITabSheet> copy(static_cast<CGUITabSheet*>(sheet->Clone()));
    EXPECT_EQ(copy->FindControl("_TabList"), copy->GetTabList());
    EXPECT_EQ(copy->FindControl("_SheetList"), copy->GetSheetList());
    EXPECT_NE(sheet->GetTabList(), copy->GetTabList());
    EXPECT_EQ(3, copy->GetSheetList()->GetControlCount());

    const std::string first = gui_test::SaveDescription(wnd_, "tabs.txt", false);
    const std::vector<std::string> tokens = gui_test::DescriptionTokens(first);
    // Gives the place of a word, or the number of tokens when it is absent; that is why the result
    // is compared with the size before the token after it is read.
    auto at = [&](const std::string& word) { return std::find(tokens.begin(), tokens.end(), word) - tokens.begin(); };
    ASSERT_LT(at("TABSHEET"), static_cast<long>(tokens.size()));
    EXPECT_EQ("\"T\"", tokens[at("TABSHEET") + 1]);
    EXPECT_EQ("\"_TabList\"", tokens[at("RADIOBUTTON") + 1]);
    // Of the three tabs, just tab 2 was checked, so the word may be written once.
    EXPECT_EQ(1, std::count(tokens.begin(), tokens.end(), "CHECKED"));
    EXPECT_NE(std::string::npos, first.find("CONTROL \"_SheetList\""));

    // Saved before the next load, because that load makes wnd_ the new window.
    gui_test::SaveDescription(wnd_, "tabs.bin", true);
    CGUITabSheet* again = Load(first);
    ASSERT_NE(nullptr, again);
    EXPECT_EQ((std::vector<bool>{false, false, true}), Shown(again));
    // wnd_ is now the window read back from the text, so equal texts mean that writing, reading
    // and writing again loses nothing.
    EXPECT_EQ(first, gui_test::SaveDescription(wnd_, "again.txt", false));
    EXPECT_EQ(first, TextOfBinary("tabs.bin"));

    CMemUsageList list;
    // The tab sheet of the first load is used again here, so a second Load must leave the earlier
    // window alive.
    sheet->GetMemUsage(list);
    const SMemUsageRecord* record = list.Find("GUITabSheet");
    ASSERT_NE(nullptr, record);
    EXPECT_EQ(24, record->byteCount);
    EXPECT_EQ(1, record->objectCount);
    EXPECT_EQ(0, RlsTotal());
}

TEST_F(TabSheetTest, AMissingListIsReportedAndTheTabSheetStaysUninitialised) {
    const struct {
        std::string lists;
        const char* message;
    } kCases[] = {
        {Tabs("tabs", 2, 0), "TabSheet T has no sheet list.\n"},
        {Sheets("sheets", 2), "TabSheet T has no tab list.\n"},
    };
    for (const auto& c : kCases) {
        // The messages are written while the description loads, so capturing has to begin before
        // Load.
        BeginConsoleCapture();
        CGUITabSheet* sheet = Load(TabWindow(c.lists));
        const std::string console = ConsoleText();
        ASSERT_NE(nullptr, sheet) << c.message;
        EXPECT_NE(std::string::npos, console.find(c.message)) << console;
        // A missing list doesn't fail the description: the tab sheet is returned, and the flag is
        // what tells that it can't switch sheets.
        EXPECT_FALSE(sheet->IsInitialized());
        EXPECT_TRUE(wnd_->heard.empty());
        DropListed();
    }
    // Its tabs still click, but no sheet is switched and nothing is told.
    CGUITabSheet* sheet = Load(TabWindow(Tabs("tabs", 2, 0)));
    ASSERT_NE(nullptr, sheet);
    ClickTab(1);
    EXPECT_TRUE(wnd_->heard.empty());
    // The checked tab moved from 0 to 1, so the tab list works by itself without a sheet list.
    EXPECT_EQ(1, sheet->GetTabList()->GetSelectedIndex());
}

TEST_F(TabSheetTest, ASecondListBlockReplacesTheFirstAndLeavesNoStaleChild) {
    // The first pair has two entries each and the second three, so a count of 3 below proves which
    // pair was kept.
    const std::string lists = Tabs("old tabs", 2, 0) + Sheets("old sheets", 2) + Tabs("tabs", 3, 1) + Sheets("sheets", 3);
    CGUITabSheet* sheet = Load(TabWindow(lists));
    ASSERT_NE(nullptr, sheet);
    // One list of each kind. A replaced list left among the children would make this 3 or 4 and
    // could be found under the fixed name before the new one.
    ASSERT_EQ(2, sheet->GetControlCount());
    EXPECT_EQ(3, sheet->GetTabList()->GetControlCount());
    EXPECT_EQ(3, sheet->GetSheetList()->GetControlCount());
    EXPECT_EQ(sheet->GetTabList(), sheet->FindControl("_TabList"));
    EXPECT_EQ(sheet->GetSheetList(), sheet->FindControl("_SheetList"));
    EXPECT_EQ((std::vector<bool>{false, true, false}), Shown(sheet));
    std::unique_ptr<CGUITabSheet> copy(static_cast<CGUITabSheet*>(sheet->Clone()));
    // The copy is checked as well, since a stale list in the original would be copied along with
    // the others.
    EXPECT_EQ(3, copy->GetTabList()->GetControlCount());
    EXPECT_EQ(0, RlsTotal());
}

TEST_F(TabSheetTest, AListThatFailsToLoadFailsTheTabSheetAndIsFreed) {
    // Three ways to fail: a property that doesn't exist, a WIDTH without its number in a child of
    // the list, and a second tab list that breaks off. The last ends without a space, so its 0
    // runs into the END_OF_CONTROLS of the tab sheet.
    const struct {
        std::string lists;
        const char* message;
    } kCases[] = {
        {Tabs("tabs", 2, 0) + Block("CONTROL", "sheets", "NO_SUCH_PROPERTY 1"), "Failed to load sheet list of tab sheet."},
        {Block("RADIOBUTTON", "tabs", "POSX 0", Block("CHECKBOX", "t0", "WIDTH")), "Failed to load tab list of tab sheet."},
        {Tabs("tabs", 2, 0) + "RADIOBUTTON \"cut\" PROPERTIES POSX 0", "Failed to load tab list of tab sheet."},
    };
    for (const auto& c : kCases) {
        BeginConsoleCapture();
        EXPECT_EQ(nullptr, Load(TabWindow(c.lists))) << c.message;
        const std::string console = ConsoleText();
        EXPECT_NE(std::string::npos, console.find(c.message)) << console;
        // The failure is reported at both levels, by the list that broke and by the tab sheet that
        // held it.
        EXPECT_NE(std::string::npos, console.find("Failed to load tab sheet.")) << console;
    }
}

}  // namespace tab_sheet_test
