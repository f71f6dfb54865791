// The log tree: the type tree mirrors the log types; a right click on a log item or a type
// opens the popup ticked at the type's options; the popup's commands change the options and
// the next frame re-applies colours and visibility to the log items; the priority and colour
// dialogs with their error messages; clearing the log; a description missing one of the three
// children leaves the tree log inactive with a report naming it.

#include "libkestle/gui/controls/TreeLog.h"

#include <algorithm>
#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "libkestle/core/app/LogTypes.h"
#include "libkestle/gui/DialogWnd.h"
#include "libkestle/gui/controls/Menu.h"
#include "libkestle/gui/controls/MenuItem.h"
#include "libkestle/gui/controls/ScrollPanel.h"
#include "libkestle/gui/controls/TreeControl.h"
#include "libkestle/gui/controls/TreeView.h"
#include "support/GuiDescription.h"
#include "support/GuiFilesTest.h"

namespace {

// ---- The description ----------------------------------------------------------------------------

std::string LogTreeView(const char* name, int x, const char* itemTemplate) {
    // The view is 150 wide: the panel takes x 1 to 132 and the scroll bar x 133 to 148, which
    // leaves a one-pixel margin on both sides. The item template is as wide as the panel, so the
    // middle of an item lies clear of the scroll bar.
    const std::string n = name, t = itemTemplate;
    return "TEXT_TREE_VIEW \"" + n + "\" PROPERTIES POSX " + std::to_string(x) +
           " POSY 0 WIDTH 150 HEIGHT 200 LOCALIZE FALSE END_OF_PROPERTIES CONTROLS "
           "SCROLLPANEL \"_ScrollPanel\" PROPERTIES POSX 1 POSY 1 WIDTH 132 HEIGHT 198 LOCALIZE FALSE "
           "END_OF_PROPERTIES CONTROLS TREE_CONTROL \"" +
           t + "\" PROPERTIES POSX 0 POSY 0 WIDTH 132 HEIGHT 16 LOCALIZE FALSE END_OF_PROPERTIES "
               "END_OF_GUI_COMPONENT \"" +
           t + "\" END_OF_CONTROLS END_OF_GUI_COMPONENT \"_ScrollPanel\" "
               "SCROLLBAR \"_ScrollBar\" PROPERTIES VERTICAL POSX 133 POSY 1 WIDTH 16 HEIGHT 198 "
               "END_OF_PROPERTIES END_OF_GUI_COMPONENT \"_ScrollBar\" END_OF_CONTROLS END_OF_GUI_COMPONENT \"" +
           n + "\" ";
}

// Children must be complete component blocks, each ending in a space, because they are joined to
// the next keyword without a separator. Every block built here ends that way for the same reason.
std::string LogMenuItem(const std::string& name, const std::string& properties = "", const std::string& children = "") {
    std::string out = "MENUITEM \"" + name + "\" PROPERTIES " + properties +
                      " POSX 0 POSY 0 WIDTH 100 HEIGHT 16 LOCALIZE FALSE END_OF_PROPERTIES ";
    // A plain item gets no CONTROLS section at all, not an empty one.
    if (!children.empty()) out += "CONTROLS " + children + "END_OF_CONTROLS ";
    return out + "END_OF_GUI_COMPONENT \"" + name + "\" ";
}

// Shared by the popup and its three submenus. The trailing space matters: the callers append
// END_OF_PROPERTIES directly.
constexpr const char* kLogMenuLayout =
    "VERTICAL TRUE AUTO_BUTTON_POSITION TRUE AUTO_MENU_HEIGHT TRUE AUTO_MENU_POSITION TRUE WIDTH 108 ";

// An item "group" holding the submenu "group" with the items group + each suffix.
std::string OptionSubmenu(const std::string& group, std::vector<std::string> suffixes) {
    // Names are the group plus the suffix, so "TypeShow" with "No" gives "TypeShowNo", the name
    // the tests look up and expect in the list of ticked items.
    std::string items;
    for (const std::string& suffix : suffixes) items += LogMenuItem(group + suffix, "CANCHECK TRUE");
    return LogMenuItem(group, "", "SUBMENU \"" + group + "\" PROPERTIES " + kLogMenuLayout +
                                      "END_OF_PROPERTIES CONTROLS " + items + "END_OF_CONTROLS "
                                      "END_OF_GUI_COMPONENT \"" + group + "\" ");
}

// TypeShow has a fourth item, Force, which is a switch of its own beside the three exclusive
// settings. The last four items lack CANCHECK, so choosing them is a plain click without a tick.
std::string LogPopupMenu() {
    return "POPUPMENU \"PopupMenu\" PROPERTIES " + std::string(kLogMenuLayout) + "END_OF_PROPERTIES CONTROLS " +
           OptionSubmenu("TypeShow", {"No", "Yes", "Parent", "Force"}) +
           OptionSubmenu("TypeLog", {"No", "Yes", "Parent"}) + OptionSubmenu("TypeExpand", {"No", "Yes", "Parent"}) +
           LogMenuItem("TypePriority") + LogMenuItem("TypeTextColor") + LogMenuItem("TypeBgColor") +
           LogMenuItem("ClearLog") + "END_OF_CONTROLS END_OF_GUI_COMPONENT \"PopupMenu\" ";
}

// A tree log "Log" covering the desktop with the given children.
std::string TreeLogBlock(const std::string& children) {
    // An empty children string is allowed and gives an empty CONTROLS section, which the test of
    // missing children uses to leave out all three at once.
    return "TREE_LOG \"Log\" PROPERTIES POSX 0 POSY 0 WIDTH 320 HEIGHT 240 LOCALIZE FALSE END_OF_PROPERTIES "
           "CONTROLS " +
           children + "END_OF_CONTROLS END_OF_GUI_COMPONENT \"Log\" ";
}

// The log tree spans x 0 to 149 and the type tree x 160 to 309, both inside the 320 of the tree
// log. They don't overlap, so a click on the middle of an item reaches the intended tree.
std::string FullTreeLog() {
    return TreeLogBlock(LogTreeView("LogTree", 0, "LogItem") + LogTreeView("TypeTree", 160, "TypeItem") +
                        LogPopupMenu());
}

// ---- Dialogs answered by the test ---------------------------------------------------------------

// The value dialog of the log tree: it hands back what the test typed.
class TypedValueDialog : public CGUIDialogWnd {
public:
    using CGUIDialogWnd::CGUIDialogWnd;
    void SetValueString(const nuk::CStr& value) override { started = value.GetText() != nullptr ? value.GetText() : ""; }
    // Hands back what RunDialog stored from the script, and always reports success, so refusing a
    // bad text is left to the caller that parses it.
    bool GetValueString(nuk::CStr& value) const override {
        value = typed.c_str();
        return true;
    }
    std::string started;
    std::string typed;
};

// One dialog as the test sees it: index is 1 for the value dialog and 0 for any other, and started
// is the initial value, empty when the caller passed none.
struct SDialogRun {
    int index;
    int flags;
    std::string caption, text, started;
};

// Runs no modal loop: every dialog is answered at once from the script (Confirm when it is
// empty) and recorded.
class AnsweringManager : public CGUIWndManager {
public:
    // What one dialog returns. The typed text matters for the value dialog alone; for a message
    // box just the result counts.
    struct SAnswer {
        int result;
        std::string typed;
    };
    // Used up from the front, one entry per dialog. A bad input that brings up an error message
    // therefore needs two entries, the second one answering the message.
    std::deque<SAnswer> script;
    std::vector<SDialogRun> runs;

protected:
    // What the dialog would show: the display text, or the key a run localises.
    static std::string Shown(const CMLString& string) {
        // The narrow text comes first and the string's own text is the fallback, so messages can
        // be compared whether or not they were localised. A null becomes an empty string.
        nuk::CStr text;
        string.GetNarrowText(text);
        const char* shown = !text.IsEmpty() ? text.GetText() : string.GetText();
        return shown != nullptr ? shown : "";
    }
    // Swaps the class of dialog 1 alone; the others stay the manager's own. RunDialog tells the
    // two kinds apart by this class.
    CGUIWnd* MakeDialogWnd(int index) override {
        return index == 1 ? new TypedValueDialog(GetDesktop(), true) : CGUIWndManager::MakeDialogWnd(index);
    }
    int RunDialog(CGUIWnd* dialog, int flags, int, int, const CMLString* caption, const CMLString* text,
                  const char* value) override {
        auto* typedDialog = dynamic_cast<TypedValueDialog*>(dialog);
        // Without a script the user is taken to confirm the value offered, so a dialog that starts
        // at 12 answers "12" and the option keeps its value.
        SAnswer answer{kDialogConfirm, value != nullptr ? value : ""};
        if (!script.empty()) {
            answer = script.front();
            script.pop_front();
        }
        // Recorded before the answer is given, so runs holds the dialogs in the order they opened.
        // Caption and text are dereferenced here and must not be null; value may be.
        runs.push_back({typedDialog != nullptr ? 1 : 0, flags, Shown(*caption), Shown(*text), value != nullptr ? value : ""});
        // Stored before returning, because the caller asks the dialog for its value after the run
        // has ended.
        if (typedDialog != nullptr) typedDialog->typed = answer.typed;
        return answer.result;
    }
};

// ---- The fixture --------------------------------------------------------------------------------

class TreeLogTest : public gui_test::GuiFilesTest {
protected:
    // Dialogs() casts the manager to this class without a check, so the two must change together.
    CGUIWndManager* MakeManager() override { return new AnsweringManager; }
    AnsweringManager& Dialogs() { return static_cast<AnsweringManager&>(Gui()); }

    void SetUp() override {
        GuiFilesTest::SetUp();
        // The log types are the process's: their options are put back after the test.
        SaveOptions(CLogType::GetRoot());
    }
    void TearDown() override {
        // Options are written back through the saved pointers while the types still exist; the
        // types made by the test are destroyed afterwards.
        for (auto& saved : saved_) saved.second.RestoreInto(*saved.first);
        for (CLogType* type : made_) CLogType::Destroy(type, true);
        GuiFilesTest::TearDown();
    }
    void SaveOptions(CLogType* type) {
        if (type == nullptr) return;
        // Pairs the address of the live options with a copy of their values. The address must stay
        // valid until TearDown.
        saved_.push_back({type->GetOptions(), SOptionValues(*type->GetOptions())});
        for (unsigned i = 0; i < type->GetChildCount(); ++i) SaveOptions(type->GetChild(i));
    }
    CLogType* MakeType(const char* name, const char* parent, int show) {
        CLogType* type = CLogType::Create(name, parent, nullptr, 1, nullptr);
        if (type != nullptr) {
            // A type with a parent is not recorded: TearDown destroys the top-level type with its
            // second argument true and counts on the children going with it. Recording both would
            // destroy a child twice.
            if (parent == nullptr) made_.push_back(type);
            type->GetOptions()->show = show;
        }
        return type;
    }

    // Main (the desktop's size) holding the tree log of the description; the tree log.
    CGUITreeLog* Load(const std::string& treeLog) {
        // Each call adds another window called Main and points main_ at it, so a test that loads
        // repeatedly has to remove the old one first.
        main_ = AddMainWnd("Main", 0, 0, kDesktopWidth, kDesktopHeight);
        const std::string text = "WINDOW \"Main\" CONTROLS " + treeLog + "END_OF_CONTROLS END_OF_GUI_COMPONENT \"Main\"";
        EXPECT_EQ(0, main_->LoadFromString(text.c_str()));
        // Null when there is no control "Log" or it is of another class, which is why callers
        // assert on the result.
        return dynamic_cast<CGUITreeLog*>(main_->FindControl("Log"));
    }
    static CGUIMenuItem* Item(CGUITreeLog* log, const char* group, const char* name) {
        // With a group, the search goes through the group's item into its submenu; without one,
        // name is looked up in the popup itself. The group's item must hold a submenu, as that is
        // dereferenced unchecked.
        auto* holder = dynamic_cast<CGUIMenuItem*>(group != nullptr ? log->GetPopupMenu()->FindControl(group)
                                                                    : log->GetPopupMenu()->FindControl(name));
        if (group == nullptr || holder == nullptr) return holder;
        return dynamic_cast<CGUIMenuItem*>(holder->GetSubmenu()->FindControl(name));
    }
    // The menu item chooses itself, as a click on it would.
    static void Choose(CGUIMenuItem* item) {
        ASSERT_NE(nullptr, item);
        // The tick changes before the notice goes out, so the handler sees the new state. Choosing
        // "TypeShowForce" twice thus gives force on, then force off.
        if (item->CanCheck()) item->ToggleCheck(false);
        item->NotifyClicked(item);
    }
    // Release reports other than the text's: this fixture loads no fonts, so every item's
    // text asks for a font id that does not exist.
    int OwnReports() const {
        // Filters by text and not by count, so a new report of another kind still fails the tests
        // that expect zero.
        int own = 0;
        for (const std::string& text : capture_->Texts(nuk::LOG_LEVEL_RLS_ASSERT))
            own += text.find("invalid font id") == std::string::npos ? 1 : 0;
        return own;
    }
    // A frame: the tree log's frame update and the trees' own.
    void Frame() { Advance(20); }
    // The log items shown, by text.
    std::vector<std::string> ShownLogItems(CGUITreeLog* log) {
        // Hidden items stay in the tree and keep their index; they are just skipped here. That
        // lets a test hide "i1" and still reach "w1" as item 1.
        std::vector<std::string> shown;
        CGUITextTreeView* tree = log->GetLogTree();
        for (int i = 0; i < tree->GetItemCount(); ++i) {
            CGUIControl* item = tree->GetItem(i);
            auto* node = dynamic_cast<CGUITextTreeNode*>(CGUITreeView::NodeOfItem(item));
            if (node != nullptr && !item->IsHidden()) shown.push_back(node->GetNodeText().GetText());
        }
        return shown;
    }
    // Right press and release on the middle of item.
    void RightClick(CGUIControl* item) {
        // Puts 600 ms between this press and an earlier one, more than the half second in which
        // two presses on a tree item count as a pair.
        Advance(600);
        // The same integer halves appear in the test of the popup's position, which expects the
        // popup's corner exactly at this point.
        MoveTo(item->GetAbsPosX() + item->GetWidth() / 2, item->GetAbsPosY() + item->GetHeight() / 2);
        Press(gui::kMsgRButtonDown);
        Release(gui::kMsgRButtonUp);
    }
    // Names come in the order of the menu. An exclusive group should give a single name, so
    // comparing the whole list also catches an old tick that was left on. The group's item must
    // exist; it is not checked.
    std::vector<std::string> Ticked(CGUITreeLog* log, const char* group) {
        std::vector<std::string> ticked;
        CGUIMenu* submenu = Item(log, nullptr, group)->GetSubmenu();
        for (int i = 0; i < submenu->GetControlCount(); ++i) {
            auto* item = dynamic_cast<CGUIMenuItem*>(submenu->GetControl(i));
            if (item != nullptr && item->IsChecked()) ticked.push_back(item->GetName().GetText());
        }
        return ticked;
    }

    // A plain copy of a type's options. An option that tests change but that is missing here would
    // leak into later tests, since the log types belong to the process.
    struct SOptionValues {
        explicit SOptionValues(const CLogTypeOptions& o)
            : log(o.log), show(o.show), expand(o.expand), priority(o.priority), forceShow(o.forceShow) {
            std::copy(o.textColor, o.textColor + 3, textColor);
            std::copy(o.bgColor, o.bgColor + 3, bgColor);
        }
        void RestoreInto(CLogTypeOptions& o) const {
            o.log = log, o.show = show, o.expand = expand, o.priority = priority, o.forceShow = forceShow;
            std::copy(textColor, textColor + 3, o.textColor);
            std::copy(bgColor, bgColor + 3, o.bgColor);
        }
        int log, show, expand, priority;
        bool forceShow;
        float textColor[3], bgColor[3];
    };
    // Filled in SetUp and written back in TearDown, so a test may change options freely, even when
    // an assertion ends it early.
    std::vector<std::pair<CLogTypeOptions*, SOptionValues>> saved_;
    std::vector<CLogType*> made_;
    gui_test::RecordingWnd* main_ = nullptr;
};

// Node by node, the type tree's nodes are the log types below type, named after them and
// collapsed.
void ExpectMirrors(const CLogType* type, const CGUITreeNode* node) {
    // A failed assertion leaves just this call, not the test. It must come before the loop, which
    // indexes the node's children by the type's count.
    ASSERT_EQ(static_cast<int>(type->GetChildCount()), node->GetChildCount()) << type->GetName();
    for (unsigned i = 0; i < type->GetChildCount(); ++i) {
        const auto* child = dynamic_cast<const CGUITextTreeNode*>(node->GetChild(static_cast<int>(i)));
        ASSERT_NE(nullptr, child);
        EXPECT_STREQ(type->GetChild(i)->GetName(), child->GetNodeText().GetText());
        // The node carries the log type itself as user data. This link is what turns a click on a
        // type's item into the current type.
        EXPECT_EQ(type->GetChild(i), child->GetUserData());
        EXPECT_FALSE(child->IsExpanded());
        EXPECT_STREQ("TypeItem", child->GetTemplateName().GetText());
        ExpectMirrors(type->GetChild(i), child);
    }
}

TEST_F(TreeLogTest, TheTypeTreeMirrorsTheLogTypesCollapsedAndThePopupWaitsHidden) {
    CGUITreeLog* log = Load(FullTreeLog());
    ASSERT_NE(nullptr, log);
    ASSERT_TRUE(log->IsActive());
    ExpectMirrors(CLogType::GetRoot(), log->GetTypeTree()->GetRoot());
    Frame();
    // Only the top-level types have shown items; BASIC is among them.
    const CGUITreeNode* basic = nullptr;
    // Searches by the type's address, so the test depends neither on the order of the top-level
    // types nor on the text of the node.
    for (int i = 0; i < log->GetTypeTree()->GetRoot()->GetChildCount(); ++i)
        if (log->GetTypeTree()->GetRoot()->GetChild(i)->GetUserData() == CLogType::Find("BASIC", nullptr))
            basic = log->GetTypeTree()->GetRoot()->GetChild(i);
    ASSERT_NE(nullptr, basic);
    ASSERT_NE(nullptr, basic->GetItem());
    EXPECT_FALSE(basic->GetItem()->IsHidden());
    // A collapsed node's child may have no item yet or a hidden one; both are right, and the test
    // accepts either.
    EXPECT_TRUE(basic->GetChild(0)->GetItem() == nullptr || basic->GetChild(0)->GetItem()->IsHidden());
    EXPECT_TRUE(log->GetPopupMenu()->IsHidden());
    EXPECT_EQ(0, log->GetLogTree()->GetItemCount());
    EXPECT_EQ(0, OwnReports());
}

TEST_F(TreeLogTest, ARightClickOnALogItemOpensItsTypesPopupAtTheMouseTicked) {
    CGUITreeLog* log = Load(FullTreeLog());
    ASSERT_NE(nullptr, log);
    CLogType* info = CLogType::Find("INFO", nullptr);
    CLogType* warning = CLogType::Find("WARNING", nullptr);
    // INFO gets its own setting while WARNING still follows its parent, so the two popups must
    // tick different items: "TypeLogYes" against "TypeLogParent".
    info->GetOptions()->log = 1;
    log->AddLogItem(info, "first");
    log->AddLogItem(warning, "second");
    Frame();
    ASSERT_EQ(2, log->GetLogTree()->GetItemCount());
    CGUIControl* second = log->GetLogTree()->GetItem(1);
    RightClick(second);
    EXPECT_EQ(1, log->GetLogTree()->GetSelectedIndex());
    EXPECT_EQ(warning, log->GetCurrentType());
    EXPECT_FALSE(log->GetPopupMenu()->IsHidden());
    // The popup opens with its top left corner at the mouse, here the middle of the clicked item.
    EXPECT_EQ(second->GetAbsPosX() + second->GetWidth() / 2, log->GetPopupMenu()->GetAbsPosX());
    EXPECT_EQ(second->GetAbsPosY() + second->GetHeight() / 2, log->GetPopupMenu()->GetAbsPosY());
    EXPECT_EQ(std::vector<std::string>{"TypeShowParent"}, Ticked(log, "TypeShow"));
    EXPECT_EQ(std::vector<std::string>{"TypeLogParent"}, Ticked(log, "TypeLog"));
    // A change of selection closes the popup.
    log->GetLogTree()->SetSelectedItem(0, true);
    // Selecting from code has the same effect as a click: the open popup belonged to the old
    // selection.
    EXPECT_TRUE(log->GetPopupMenu()->IsHidden());

    RightClick(log->GetLogTree()->GetItem(0));
    EXPECT_EQ(info, log->GetCurrentType());
    EXPECT_EQ(std::vector<std::string>{"TypeLogYes"}, Ticked(log, "TypeLog"));
    // Types are opened from the type tree too.
    Frame();
    CGUIControl* typeItem = log->GetTypeTree()->GetItem(0);
    // Hidden first so that the click on the type tree can't land on the popup left open by the
    // previous step.
    log->GetPopupMenu()->Hide();
    RightClick(typeItem);
    EXPECT_EQ(CGUITreeView::NodeOfItem(typeItem)->GetUserData(), log->GetCurrentType());
    EXPECT_EQ(0, OwnReports());
}

TEST_F(TreeLogTest, ShowOptionsChosenInThePopupHideAndShowTheTypesItemsAtTheNextFrame) {
    CGUITreeLog* log = Load(FullTreeLog());
    ASSERT_NE(nullptr, log);
    CLogType* info = CLogType::Find("INFO", nullptr);
    CLogType* warning = CLogType::Find("WARNING", nullptr);
    log->AddLogItem(info, "i1");
    log->AddLogItem(warning, "w1");
    log->AddLogItem(info, "i2");
    Frame();
    // The starting point for the steps: all three items are visible while INFO still follows its
    // parent.
    EXPECT_EQ((std::vector<std::string>{"i1", "w1", "i2"}), ShownLogItems(log));
    RightClick(log->GetLogTree()->GetItem(0));
    ASSERT_EQ(info, log->GetCurrentType());
    const struct {
        const char* item;
        int show;
        bool forceShow;
        std::vector<std::string> shown;
    } kSteps[] = {
        {"TypeShowNo", 0, false, {"w1"}},
        {"TypeShowForce", 0, true, {"i1", "w1", "i2"}},
        {"TypeShowForce", 0, false, {"w1"}},
        {"TypeShowYes", 1, false, {"i1", "w1", "i2"}},
        {"TypeShowParent", 2, false, {"i1", "w1", "i2"}},
    };
    // The steps build on each other. After "TypeShowNo" the first Force shows INFO's items
    // although show stays 0, the second takes that back, and "TypeShowYes" shows them by the
    // setting itself.
    for (const auto& step : kSteps) {
        Choose(Item(log, "TypeShow", step.item));
        EXPECT_EQ(step.show, info->GetOptions()->show) << step.item;
        EXPECT_EQ(step.forceShow, info->GetOptions()->forceShow) << step.item;
        // Choosing just raises the flag. The frame does the work for all items and lowers it
        // again, so several choices within a frame cost one update.
        EXPECT_TRUE(log->LogItemsNeedUpdate()) << step.item;
        Frame();
        EXPECT_FALSE(log->LogItemsNeedUpdate()) << step.item;
        EXPECT_EQ(step.shown, ShownLogItems(log)) << step.item;
    }
    // The log and expand options change without touching the log items.
    Choose(Item(log, "TypeLog", "TypeLogNo"));
    Choose(Item(log, "TypeExpand", "TypeExpandYes"));
    EXPECT_EQ(0, info->GetOptions()->log);
    EXPECT_EQ(1, info->GetOptions()->expand);
    EXPECT_FALSE(log->LogItemsNeedUpdate());
    // A colour of the type reaches its items at the next update.
    auto* w1 = dynamic_cast<CGUITextTreeNode*>(CGUITreeView::NodeOfItem(log->GetLogTree()->GetItem(1)));
    ASSERT_NE(nullptr, w1);
    // WARNING's background is red 1, green 1, blue 0. The node keeps these as floats, while the
    // item holds bytes in its window colour 0, where green 1.0 becomes 255.
    EXPECT_FLOAT_EQ(1.0f, w1->GetBackgroundColour()[0]);
    EXPECT_FLOAT_EQ(1.0f, w1->GetBackgroundColour()[1]);
    EXPECT_FLOAT_EQ(0.0f, w1->GetBackgroundColour()[2]);
    EXPECT_EQ(255, log->GetLogTree()->GetItem(1)->GetWinColorEntry(0).g);
    EXPECT_EQ(0, OwnReports());
}

TEST_F(TreeLogTest, ATypeFollowingItsParentIsShownAsTheChainOfParentsSays) {
    // A chain of three new types lets the test set every level itself. The top one hangs below
    // ROOT, which is where a chain of nothing but 2s ends.
    CLogType* top = MakeType("TL_TOP", nullptr, 2);
    CLogType* middle = MakeType("TL_MIDDLE", "TL_TOP", 2);
    CLogType* leaf = MakeType("TL_LEAF", "TL_MIDDLE", 2);
    ASSERT_NE(nullptr, leaf);
    const struct {
        int top, middle, leaf;
        bool shown;
    } kCases[] = {
        {2, 2, 2, true},   // up to ROOT, which shows
        {2, 0, 2, false},  // the parent hides
        {0, 2, 2, false},  // the grandparent hides
        {0, 1, 2, true},   // the parent shows, whatever is above
        {1, 1, 0, false},  // its own setting first
    };
    // 0 hides, 1 shows and 2 asks the parent; the first value other than 2 on the way up decides.
    // With 0, 1, 2 the leaf asks the middle, which shows, and the top's 0 is not reached.
    for (const auto& c : kCases) {
        top->GetOptions()->show = c.top;
        middle->GetOptions()->show = c.middle;
        leaf->GetOptions()->show = c.leaf;
        EXPECT_EQ(c.shown, CGUITreeLog::IsTypeShown(leaf)) << c.top << c.middle << c.leaf;
    }
}

TEST_F(TreeLogTest, OpeningThePopupOnAnotherTypeDoesNotChangeThePreviousTypesForceShow) {
    CGUITreeLog* log = Load(FullTreeLog());
    ASSERT_NE(nullptr, log);
    CLogType* info = CLogType::Find("INFO", nullptr);
    CLogType* debug = CLogType::Find("DEBUG", nullptr);
    // The two types differ in force, so each opening has to change the tick: on when going from
    // INFO to DEBUG, off on the way back. Had the ticking counted as a choice, it would have been
    // written to a type's options.
    debug->GetOptions()->forceShow = true;
    log->OpenTypePopup(info);
    log->OpenTypePopup(debug);
    EXPECT_FALSE(info->GetOptions()->forceShow);
    EXPECT_TRUE(debug->GetOptions()->forceShow);
    EXPECT_TRUE(Item(log, "TypeShow", "TypeShowForce")->IsChecked());
    log->OpenTypePopup(info);
    EXPECT_FALSE(Item(log, "TypeShow", "TypeShowForce")->IsChecked());
    EXPECT_TRUE(debug->GetOptions()->forceShow);
    // ROOT has no parent: its "as the parent" items are hidden.
    log->OpenTypePopup(CLogType::GetRoot());
    // The next opening on INFO must bring these items back, since one popup serves every type.
    EXPECT_TRUE(Item(log, "TypeShow", "TypeShowParent")->IsHidden());
    EXPECT_TRUE(Item(log, "TypeLog", "TypeLogParent")->IsHidden());
    log->OpenTypePopup(info);
    EXPECT_FALSE(Item(log, "TypeExpand", "TypeExpandParent")->IsHidden());
}

TEST_F(TreeLogTest, ThePriorityAndColourDialogsSetTheOptionOrShowWhatWasWrong) {
    CGUITreeLog* log = Load(FullTreeLog());
    ASSERT_NE(nullptr, log);
    CLogType* info = CLogType::Find("INFO", nullptr);
    // A value different from all the typed ones, so the first row proves that 12 really came from
    // the dialog.
    info->GetOptions()->priority = 5;
    log->OpenTypePopup(info);
    using A = AnsweringManager::SAnswer;
    const int kConfirm = CGUIWndManager::kDialogConfirm, kCancel = 2;
    const struct {
        const char* item;
        std::vector<A> answers;
        int priority;
        float textRed, bgGreen;
        std::vector<std::string> messages;  // "caption/text" of each dialog run
    } kCases[] = {
        {"TypePriority", {{kConfirm, "12"}}, 12, -1, -1, {"Input/Type the priority of log type"}},
        {"TypePriority", {{kConfirm, "twelve"}, {kConfirm, ""}}, 12, -1, -1,
         {"Input/Type the priority of log type", "Error/Bad integer value! Priority was not set."}},
        {"TypePriority", {{kCancel, "7"}}, 12, -1, -1, {"Input/Type the priority of log type"}},
        {"TypePriority", {{kConfirm, ""}}, 12, -1, -1, {"Input/Type the priority of log type"}},
        {"TypePriority", {{kConfirm, "99999999999"}, {kConfirm, ""}}, 12, -1, -1,
         {"Input/Type the priority of log type", "Error/Bad integer value! Priority was not set."}},
        {"TypeTextColor", {{kConfirm, "1 0 0"}}, 12, 1, -1, {"Input/Type the new color"}},
        {"TypeBgColor", {{kConfirm, "0.5 0.25"}, {kConfirm, ""}}, 12, 1, -1,
         {"Input/Type the new color", "Error/Bad float value! Option was not set."}},
        {"TypeBgColor", {{kCancel, "1 1 1"}}, 12, 1, -1, {"Input/Type the new color"}},
        {"TypeBgColor", {{kConfirm, "0 0.75 0"}}, 12, 1, 0.75f, {"Input/Type the new color"}},
    };
    // Options carry over from row to row: 12 must survive every later priority row, and red stays
    // 1 once "1 0 0" is accepted. A -1 is a colour not set yet, so "0.5 0.25", with two of three
    // numbers, must leave green at -1.
    for (const auto& c : kCases) {
        Dialogs().runs.clear();
        // assign replaces whatever the last row left, so a dialog that failed to open can't shift
        // the answers of the next row.
        Dialogs().script.assign(c.answers.begin(), c.answers.end());
        Choose(Item(log, nullptr, c.item));
        std::vector<std::string> messages;
        for (const SDialogRun& run : Dialogs().runs) messages.push_back(run.caption + "/" + run.text);
        // Comparing the whole list also proves that no message appears where none is due:
        // cancelling and an empty input both end quietly.
        EXPECT_EQ(c.messages, messages) << c.item << " " << c.answers[0].typed;
        EXPECT_EQ(c.priority, info->GetOptions()->priority) << c.answers[0].typed;
        EXPECT_FLOAT_EQ(c.textRed, info->GetOptions()->textColor[0]) << c.answers[0].typed;
        EXPECT_FLOAT_EQ(c.bgGreen, info->GetOptions()->bgColor[1]) << c.answers[0].typed;
        // The value dialog starts at the option and can be answered.
        ASSERT_FALSE(Dialogs().runs.empty());
        // The value dialog offers both buttons; an error that follows it is a plain message, index
        // 0.
        EXPECT_EQ(1, Dialogs().runs[0].index);
        EXPECT_EQ(kConfirm | kCancel, Dialogs().runs[0].flags);
        if (messages.size() > 1) {
            EXPECT_EQ(0, Dialogs().runs[1].index);
        }
        // Neither the priority nor a colour flags the log items.
        EXPECT_FALSE(log->LogItemsNeedUpdate());
    }
    // The script is used up by now, so these dialogs confirm their start value. The runs are not
    // cleared between the two, which makes the colour dialog number 1.
    Dialogs().runs.clear();
    Choose(Item(log, nullptr, "TypePriority"));
    ASSERT_EQ(1u, Dialogs().runs.size());
    EXPECT_EQ("12", Dialogs().runs[0].started);
    Choose(Item(log, nullptr, "TypeTextColor"));
    // All three components are offered with six decimals, in the same blank-separated form the
    // dialog accepts.
    EXPECT_EQ("1.000000 0.000000 0.000000", Dialogs().runs[1].started);
}

TEST_F(TreeLogTest, ClearLogEmptiesTheLogTree) {
    CGUITreeLog* log = Load(FullTreeLog());
    ASSERT_NE(nullptr, log);
    for (const char* text : {"a", "b", "c"}) log->AddLogItem(CLogType::Find("INFO", nullptr), text);
    Frame();
    ASSERT_EQ(3, log->GetLogTree()->GetItemCount());
    // Chosen without opening the popup on a type first: clearing needs no current type.
    Choose(Item(log, nullptr, "ClearLog"));
    EXPECT_EQ(0, log->GetLogTree()->GetItemCount());
    // The nodes must go as well as the items, or the next frame could build the items again from
    // them.
    EXPECT_EQ(0, log->GetLogTree()->GetRoot()->GetChildCount());
    Frame();
    EXPECT_TRUE(ShownLogItems(log).empty());
}

TEST_F(TreeLogTest, ADescriptionWithoutARequiredChildLeavesTheTreeLogInactiveWithAReport) {
    const std::string logTree = LogTreeView("LogTree", 0, "LogItem");
    const std::string typeTree = LogTreeView("TypeTree", 160, "TypeItem");
    const std::string popup = LogPopupMenu();
    const struct {
        std::string children;
        std::vector<std::string> reported;
    } kCases[] = {
        {typeTree + popup, {"no child \"LogTree\""}},
        {logTree + popup, {"no child \"TypeTree\""}},
        {logTree + typeTree, {"no child \"PopupMenu\""}},
        {"", {"no child \"LogTree\"", "no child \"TypeTree\"", "no child \"PopupMenu\""}},
        // A child of the wrong kind counts as missing.
        {"CONTROL \"LogTree\" PROPERTIES POSX 0 POSY 0 WIDTH 10 HEIGHT 10 END_OF_PROPERTIES "
         "END_OF_GUI_COMPONENT \"LogTree\" " + typeTree + popup,
         {"child \"LogTree\" is of the wrong kind"}},
    };
    for (const auto& c : kCases) {
        // Started before loading, because the missing children are reported while the description
        // is read.
        BeginConsoleCapture();
        CGUITreeLog* log = Load(TreeLogBlock(c.children));
        const std::string console = ConsoleText();
        // The load itself succeeds and the control exists; a missing child makes it inactive and
        // no more.
        ASSERT_NE(nullptr, log);
        EXPECT_FALSE(log->IsActive());
        for (const std::string& report : c.reported)
            EXPECT_NE(std::string::npos, console.find(report)) << report << "\n" << console;
        // Nothing it is asked to do reaches a missing part.
        EXPECT_EQ(nullptr, log->AddLogItem(CLogType::Find("INFO", nullptr), "x"));
        log->FlagLogItemsForUpdate();
        Frame();
        log->OpenTypePopup(CLogType::Find("INFO", nullptr));
        log->KillFocus(true);
        log->SetAutoResize(true, true);
        // The children that did load can still be clicked, so their notices reach an inactive tree
        // log and must be ignored there.
        for (int i = 0; i < log->GetControlCount(); ++i) {
            auto* child = dynamic_cast<CGUIWnd*>(log->GetControl(i));
            if (child != nullptr) RightClick(dynamic_cast<CGUIControl*>(child));
        }
        // RemoveWnd hands the window back and the test deletes it, which leaves the next case free
        // to add its own Main.
        delete Gui().RemoveWnd(main_);
    }
}

TEST_F(TreeLogTest, TheTreeLogIsWrittenBackWithItsChildrenAndACopyFindsThemAgain) {
    CGUITreeLog* log = Load(FullTreeLog());
    ASSERT_NE(nullptr, log);
    // Added before both saving and cloning, so an item that slipped into a copy would show up in
    // the counts below.
    log->AddLogItem(CLogType::Find("INFO", nullptr), "kept out of copies");
    const std::string saved = gui_test::SaveDescription(log, "log.txt", false);
    const std::vector<std::string> tokens = gui_test::DescriptionTokens(saved);
    EXPECT_EQ(1, std::count(tokens.begin(), tokens.end(), "TREE_LOG"));
    EXPECT_EQ(2, std::count(tokens.begin(), tokens.end(), "TEXT_TREE_VIEW"));
    EXPECT_EQ(1, std::count(tokens.begin(), tokens.end(), "POPUPMENU"));
    auto wnd = std::make_unique<CGUIWnd>(Desktop());
    // Cuts off whatever precedes the TREE_LOG keyword and wraps the rest in a window, since
    // LoadFromString reads a whole window.
    const std::string window =
        "WINDOW \"W\" CONTROLS " + saved.substr(saved.find("TREE_LOG")) + " END_OF_CONTROLS END_OF_GUI_COMPONENT \"W\"";
    ASSERT_EQ(0, wnd->LoadFromString(window.c_str()));
    auto* again = dynamic_cast<CGUITreeLog*>(wnd->FindControl("Log"));
    ASSERT_NE(nullptr, again);
    EXPECT_TRUE(again->IsActive());
    ExpectMirrors(CLogType::GetRoot(), again->GetTypeTree()->GetRoot());

    std::unique_ptr<CGUIControl> copy(log->Clone());
    auto* clone = dynamic_cast<CGUITreeLog*>(copy.get());
    ASSERT_NE(nullptr, clone);
    // The clone finds its children once it has been added to a window, not while it is being
    // copied.
    EXPECT_FALSE(clone->IsActive());
    // release gives up the pointer's ownership to the window; clone still points at the same
    // object and stays usable.
    main_->AddControl(copy.release(), true);
    ASSERT_TRUE(clone->IsActive());
    // The copy must work on trees of its own, or adding an item to it would change the original.
    EXPECT_NE(log->GetLogTree(), clone->GetLogTree());
    ASSERT_NE(nullptr, clone->GetLogTree()->GetRoot());
    EXPECT_EQ(0, clone->GetLogTree()->GetRoot()->GetChildCount());
    ExpectMirrors(CLogType::GetRoot(), clone->GetTypeTree()->GetRoot());
    ASSERT_NE(nullptr, clone->AddLogItem(CLogType::Find("INFO", nullptr), "in the copy"));
    Frame();
    EXPECT_EQ(std::vector<std::string>{"in the copy"}, ShownLogItems(clone));
}

TEST_F(TreeLogTest, ThePopupIsUsedWithTheMouseLikeAnyPopupMenu) {
    CGUITreeLog* log = Load(FullTreeLog());
    ASSERT_NE(nullptr, log);
    CLogType* info = CLogType::Find("INFO", nullptr);
    log->AddLogItem(info, "i1");
    log->AddLogItem(CLogType::Find("WARNING", nullptr), "w1");
    Frame();
    RightClick(log->GetLogTree()->GetItem(0));
    ASSERT_FALSE(log->GetPopupMenu()->IsHidden());
    auto middle = [this](CGUIDrawable* c) {
        MoveTo(c->GetAbsPosX() + c->GetWidth() / 2, c->GetAbsPosY() + c->GetHeight() / 2);
    };
    // Resting on "TypeShow" opens its submenu; a left click there chooses "No" and closes
    // the popup.
    CGUIMenuItem* show = Item(log, nullptr, "TypeShow");
    middle(show);
    // The submenu opens after the mouse has rested on the item, so time has to pass in two steps:
    // the rest itself, then one more frame.
    Advance(250);
    Advance(20);
    ASSERT_FALSE(show->GetSubmenu()->IsHidden());
    middle(Item(log, "TypeShow", "TypeShowNo"));
    Click();
    EXPECT_EQ(0, info->GetOptions()->show);
    EXPECT_TRUE(log->GetPopupMenu()->IsHidden());
    Frame();
    // The click ran the same command as Choose does, with the effect again visible one frame
    // later. "i1" is hidden but still item 0, so "w1" is reached as item 1 below.
    EXPECT_EQ(std::vector<std::string>{"w1"}, ShownLogItems(log));
    // "Clear the log" from a popup opened on the remaining item.
    RightClick(log->GetLogTree()->GetItem(1));
    middle(Item(log, nullptr, "ClearLog"));
    Click();
    // The hidden "i1" is cleared too: the count covers all items, not just the visible ones.
    EXPECT_EQ(0, log->GetLogTree()->GetItemCount());
    EXPECT_TRUE(log->GetPopupMenu()->IsHidden());
}

}  // namespace
