// Tree views in window descriptions: TREE_CONTROL entries read by the tree view at any depth
// below its scroll panel (in the class of the view's variant), refused where they have no
// component to go to, and both variants written back and read again.

#include <algorithm>
#include <string>
#include <vector>

#include "libkestle/gui/controls/ScrollBar.h"
#include "libkestle/gui/controls/ScrollPanel.h"
#include "libkestle/gui/controls/TreeControl.h"
#include "libkestle/gui/controls/TreeView.h"
#include "support/GuiDescription.h"
#include "support/GuiFilesTest.h"
#include "support/TreeViewDescription.h"

namespace {

// Each test composes a window description as text, passes it to Load and examines the outcome: the
// tree view named "Tree" with its scroll panel's templates, the console output of a refused load,
// or the text the view saves. tree_ is shared by the tests' steps and is replaced on every Load,
// so anything taken from the view has to be fetched again after the next one. A good load returns
// 0 and a refused one -1.
class TreeViewDescriptionTest : public gui_test::GuiFilesTest {
protected:
    // The window's load result; the tree view (when it loaded) in tree_.
    int Load(const std::string& text) {
        const int result = LoadDescribedWnd(text);
        // The lookup follows the load because it searches the window just described. It runs after
        // a failed load too, and gives null when no such control exists or it is no tree view. The
        // cast accepts both variants, so tests that care check the exact class with IsClass.
        tree_ = dynamic_cast<CGUITreeView*>(DescribedWnd()->FindControl("Tree"));
        return result;
    }

    CGUITreeView* tree_ = nullptr;
};

TEST_F(TreeViewDescriptionTest, TreeControlsBecomeTemplatesOfTheViewsOwnVariant) {
    const struct {
        const char* type;
        const char* viewClass;
        const char* itemClass;
    } kCases[] = {
        {"TREE_VIEW", "CGUITreeView", "CGUITreeControl"},
        {"TEXT_TREE_VIEW", "CGUITextTreeView", "CGUITextTreeControl"},
    };
    for (const auto& c : kCases) {
        ASSERT_EQ(0, Load(gui_test::TreeViewWindow(c.type, gui_test::TreeControlEntry("Item") +
                                                                gui_test::TreeControlEntry("Other", 30))))
            << c.type;
        ASSERT_NE(nullptr, tree_) << c.type;
        EXPECT_TRUE(tree_->IsClass(c.viewClass)) << c.type;
        CGUIScrollPanel* panel = tree_->GetScrollPanel();
        ASSERT_NE(nullptr, panel);
        ASSERT_EQ(2, panel->GetTemplateCount()) << c.type;
        EXPECT_TRUE(panel->FindTemplate("Item")->IsClass(c.itemClass)) << c.type;
        // Only "Other" was given the height 30, so this shows that its own properties reached the
        // template of that name.
        EXPECT_EQ(30, panel->FindTemplate("Other")->GetHeight()) << c.type;
        ASSERT_NE(nullptr, tree_->GetRoot());
        // Nodes get items of the template's class.
        tree_->Clear();
        CGUITreeNode* node = tree_->AddNode("Other", nullptr, nullptr, false, true);
        // Adding a node makes no item; the update copies it from the named template, so GetItem is
        // only meaningful afterwards.
        tree_->UpdateTree(nullptr);
        ASSERT_NE(nullptr, node->GetItem());
        EXPECT_TRUE(node->GetItem()->IsClass(c.itemClass));
    }
    EXPECT_EQ(0, RlsTotal());
}

TEST_F(TreeViewDescriptionTest, TreeControlsAtAnyDepthBelowTheScrollPanelGoWhereTheyStand) {
    // "Deep" sits one level further down, inside a plain control, with a button after it so that
    // the order of the children can be checked too.
    const std::string group = "CONTROL \"Group\" PROPERTIES POSX 0 POSY 0 WIDTH 184 HEIGHT 40 END_OF_PROPERTIES "
                              "CONTROLS " +
                              gui_test::TreeControlEntry("Deep") +
                              "BUTTON \"Press\" PROPERTIES POSX 0 POSY 20 WIDTH 40 HEIGHT 20 END_OF_PROPERTIES "
                              "END_OF_GUI_COMPONENT \"Press\" END_OF_CONTROLS END_OF_GUI_COMPONENT \"Group\" ";
    ASSERT_EQ(0, Load(gui_test::TreeViewWindow("TEXT_TREE_VIEW", gui_test::TreeControlEntry("Item") + group)));
    ASSERT_NE(nullptr, tree_);
    CGUIScrollPanel* panel = tree_->GetScrollPanel();
    // The whole group becomes one template, and "Deep" stays a child of it instead of becoming a
    // template itself.
    CGUIControl* copy = panel->FindTemplate("Group");
    ASSERT_NE(nullptr, copy);
    ASSERT_EQ(2, copy->GetControlCount());
    EXPECT_TRUE(copy->GetControl(0)->IsClass("CGUITextTreeControl"));
    EXPECT_EQ(nuk::CStr("Deep"), copy->GetControl(0)->GetName());
    EXPECT_TRUE(copy->GetControl(1)->IsClass("CGUIButton"));
    // The scroll bar's own parts are still read as the scroll bar's.
    EXPECT_EQ(5, tree_->GetScrollBar()->GetControlCount());
}

TEST_F(TreeViewDescriptionTest, MisplacedOrBrokenTreeControlsFailTheLoadWithAReport) {
    const std::string broken =
        "TREE_CONTROL \"Bad\" PROPERTIES POSX 0 NO_SUCH_KEY 4 END_OF_PROPERTIES END_OF_GUI_COMPONENT \"Bad\" ";
    const struct {
        const char* what;
        // Held as a string because the texts are joined at run time; a bare pointer would outlive
        // the temporary it points into.
        std::string text;
        const char* message;
    } kCases[] = {
        // In the view's own block there is no component to hold it.
        {"own block", gui_test::TreeViewWindow("TEXT_TREE_VIEW", "", gui_test::TreeControlEntry("Item")),
         "Failed to load tree control.\n"},
        {"broken body", gui_test::TreeViewWindow("TREE_VIEW", broken), "Failed to load tree control.\n"},
        // Outside any tree view the window loader knows no such entry.
        {"no tree view",
         "WINDOW \"W\" PROPERTIES POSX 0 POSY 0 WIDTH 10 HEIGHT 10 END_OF_PROPERTIES CONTROLS " +
             gui_test::TreeControlEntry("Item") + "END_OF_CONTROLS END_OF_GUI_COMPONENT \"W\"",
         "Incorrect key in CGUIWnd::LoadControlsFromSream(), tmp: TREE_CONTROL\n"},
    };
    for (const auto& c : kCases) {
        // Capture starts anew for each case: the first two expect the same message, so a single
        // capture could not tell which load printed it.
        BeginConsoleCapture();
        EXPECT_EQ(-1, Load(c.text)) << c.what;
        const std::string console = ConsoleText();
        EXPECT_NE(std::string::npos, console.find(c.message)) << c.what << ": " << console;
    }
}

TEST_F(TreeViewDescriptionTest, BothVariantsAreWrittenBackAndReadTheSame) {
    for (const char* type : {"TREE_VIEW", "TEXT_TREE_VIEW"}) {
        ASSERT_EQ(0, Load(gui_test::TreeViewWindow(type, gui_test::TreeControlEntry("Item"))));
        ASSERT_NE(nullptr, tree_);
        const std::string first = gui_test::SaveDescription(tree_, "tree.txt", false);
        const std::vector<std::string> tokens = gui_test::DescriptionTokens(first);
        ASSERT_FALSE(tokens.empty());
        EXPECT_EQ(type, tokens[0]);
        EXPECT_EQ("\"Tree\"", tokens[1]);
        // The entry's name is the token right after its keyword, with the quotes kept, hence
        // "\"Item\"" below.
        const auto item = std::find(tokens.begin(), tokens.end(), "TREE_CONTROL");
        ASSERT_NE(tokens.end(), item) << first;
        EXPECT_EQ("\"Item\"", *(item + 1));

        // The saved text holds only the view's own block, so it needs a window around it before it
        // can be loaded.
        const std::string window = "WINDOW \"W\" PROPERTIES POSX 0 POSY 0 WIDTH 300 HEIGHT 200 END_OF_PROPERTIES "
                                   "CONTROLS " +
                                   first + " END_OF_CONTROLS END_OF_GUI_COMPONENT \"W\"";
        ASSERT_EQ(0, Load(window)) << first;
        ASSERT_NE(nullptr, tree_);
        // Comparing two saves shows that reading loses nothing the writer puts out; a property the
        // writer leaves out would not be noticed here.
        EXPECT_EQ(first, gui_test::SaveDescription(tree_, "again.txt", false));
    }
    EXPECT_EQ(0, RlsTotal());
}

}  // namespace
