// List boxes in window descriptions: the property keywords, the two parts taken under their
// fixed names, parts that fail to load, the list written back in text and binary form and
// read again, copies, and a list drawn on the real context and scrolled.

#include <GL/gl.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "ListBoxFixture.h"
#include "support/GuiDescription.h"

namespace {

class ListBoxDescriptionTest : public gui_test::ListBoxTestBase {};

TEST_F(ListBoxDescriptionTest, PropertyKeywordsAndPartsAreRead) {
    const struct {
        const char* properties;
        int orientation;
        bool hides;
    } kCases[] = {
        {"", CGUIListBox::kVertical, false},
        {"HORIZONTAL", CGUIListBox::kHorizontal, false},
        {"HORIZONTAL VERTICAL SCROLLBAR_HIDES_WHEN_NOT_NEEDED", CGUIListBox::kVertical, true},
    };
    for (const auto& c : kCases) {
        ASSERT_NE(nullptr, LoadList(c.properties, Item("Row", 100, 30) + Item("Row2", 100, 30))) << c.properties;
        EXPECT_EQ(c.orientation, list_->GetOrientation());
        EXPECT_EQ(c.hides, list_->GetScrollbarAutoHides());
        // The parts take their fixed names whatever the file calls them.
        EXPECT_EQ(nuk::CStr("_ScrollPanel"), panel_->GetName());
        EXPECT_EQ(nuk::CStr("_ScrollBar"), list_->GetScrollBar()->GetName());
        EXPECT_EQ(2, list_->GetControlCount());
        EXPECT_EQ(2, list_->GetItemCount());
        EXPECT_EQ(2, panel_->GetTemplateCount());
        EXPECT_EQ(CGUIScrollBar::kVertical, list_->GetScrollBar()->GetOrientation());
    }
    EXPECT_EQ(0, RlsTotal());
}

TEST_F(ListBoxDescriptionTest, APartThatFailsToLoadFailsTheList) {
    const struct {
        const char* broken;  // replaces the part's first property
        const char* message;
    } kCases[] = {
        {"SCROLLPANEL \"P\" PROPERTIES BOGUS", "Failed to load scroll panel.\n"},
        {"SCROLLBAR \"B\" PROPERTIES BOGUS", "Failed to load scrollbar.\n"},
    };
    for (const auto& c : kCases) {
        std::string entry = ListEntry("", Item("Row", 100, 30));
        const std::string part = std::string(c.broken).substr(0, std::string(c.broken).size() - 6);
        entry.replace(entry.find(part), part.size(), c.broken);
        main_ = AddMainWnd("Main", 0, 0, 300, 200);
        const std::string text = "WINDOW \"Main\" PROPERTIES END_OF_PROPERTIES CONTROLS " + entry +
                                 "END_OF_CONTROLS END_OF_GUI_COMPONENT \"Main\"";
        BeginConsoleCapture();
        EXPECT_EQ(-1, main_->LoadFromString(text.c_str()));
        const std::string console = ConsoleText();
        EXPECT_NE(std::string::npos, console.find(c.message)) << console;
        EXPECT_NE(std::string::npos, console.find("Failed to load listbox.\n")) << console;
        EXPECT_EQ(nullptr, main_->FindControl("L"));
    }
}

TEST_F(ListBoxDescriptionTest, TheListIsWrittenBackAndReadsTheSame) {
    ASSERT_NE(nullptr, LoadList("HORIZONTAL SCROLLBAR_HIDES_WHEN_NOT_NEEDED", Item("Row", 30, 100)));
    list_->AddItem("Row", "Second", "");
    const std::string first = gui_test::SaveDescription(main_, "main.txt", false);
    const std::vector<std::string> tokens = gui_test::DescriptionTokens(first);
    auto at = [&](const std::string& word) { return std::find(tokens.begin(), tokens.end(), word) - tokens.begin(); };
    ASSERT_LT(at("LISTBOX"), static_cast<long>(tokens.size()));
    EXPECT_EQ("\"L\"", tokens[at("LISTBOX") + 1]);
    EXPECT_EQ("HORIZONTAL", tokens[at("LISTBOX") + 3]);
    EXPECT_EQ("SCROLLBAR_HIDES_WHEN_NOT_NEEDED", tokens[at("LISTBOX") + 4]);
    EXPECT_EQ("\"_ScrollPanel\"", tokens[at("SCROLLPANEL") + 1]);
    EXPECT_EQ("\"_ScrollBar\"", tokens[at("SCROLLBAR") + 1]);
    // The items are written under the panel: the copy's first items and templates.
    EXPECT_LT(at("SCROLLPANEL"), at("\"Second\""));
    EXPECT_LT(at("\"Second\""), at("SCROLLBAR"));

    for (bool binary : {false, true}) {
        const std::string file = binary ? "main.bin" : "again.txt";
        if (binary) gui_test::SaveDescription(main_, file, true);
        CGUIWnd copy(Desktop());
        ASSERT_EQ(0, copy.LoadFromFile(binary ? file.c_str() : "main.txt"));
        auto* again = dynamic_cast<CGUIListBox*>(copy.FindControl("L"));
        ASSERT_NE(nullptr, again);
        EXPECT_EQ(2, again->GetItemCount());
        EXPECT_EQ(2, again->GetScrollPanel()->GetTemplateCount());
        EXPECT_EQ(nuk::CStr("Second"), again->GetScrollPanel()->GetTemplate(1)->GetName());
        EXPECT_EQ(first, gui_test::SaveDescription(&copy, "written.txt", false)) << file;
    }
}

TEST_F(ListBoxDescriptionTest, ACopyFindsItsPartsAndKeepsItsTemplates) {
    ASSERT_NE(nullptr, LoadList("HORIZONTAL", Item("Row", 30, 100)));
    list_->SetSelectedItem(0, false);
    std::unique_ptr<CGUIControl> copy(list_->Clone());
    auto* other = dynamic_cast<CGUIListBox*>(copy.get());
    ASSERT_NE(nullptr, other);
    EXPECT_EQ(CGUIListBox::kHorizontal, other->GetOrientation());
    EXPECT_EQ(-1, other->GetSelectedIndex());
    ASSERT_NE(nullptr, other->GetScrollPanel());
    EXPECT_NE(panel_, other->GetScrollPanel());
    EXPECT_EQ(other->FindControl("_ScrollPanel"), other->GetScrollPanel());
    EXPECT_EQ(other->FindControl("_ScrollBar"), other->GetScrollBar());
    EXPECT_EQ(1, other->GetScrollPanel()->GetTemplateCount());
    EXPECT_EQ(1, other->GetItemCount());
}

// ---- Drawn on the real context -----------------------------------------------------------

class ListBoxDrawingTest : public gui_test::ListBoxTestBase {
protected:
    // Items of 40 in a view of 100, each filled in its own face colour.
    static std::string ColourItem(const char* name, int red) {
        return Item(name, 100, 40, "DUMMY_STYLE 4 COLOR_BTNFACE " + std::to_string(red) + " 0 0");
    }
    // One frame of the window manager; then the pixel at GUI point (x, y) as 0xRRGGBB.
    void DrawFrame() { Advance(1); }
    static unsigned PixelAt(int x, int y) {
        unsigned char rgb[3] = {};
        glReadPixels(x, kDesktopHeight - 1 - y, 1, 1, GL_RGB, GL_UNSIGNED_BYTE, rgb);
        return static_cast<unsigned>(rgb[0] << 16 | rgb[1] << 8 | rgb[2]);
    }
};

TEST_F(ListBoxDrawingTest, TheViewShowsTheItemsAtTheScrollPositionAndClipsTheRest) {
    ASSERT_NE(nullptr, LoadList("DUMMY_STYLE 8", ColourItem("A", 250) + ColourItem("B", 200) + ColourItem("C", 150) +
                                                     ColourItem("D", 100) + ColourItem("E", 50),
                                "DUMMY_STYLE 8"));
    main_->SetDummyStyle(8);
    list_->GetScrollBar()->Hide();
    // The panel is at 10, 10 in Main: rows from y 10 (A), 50 (B), 90 (C, cut at 110).
    DrawFrame();
    EXPECT_EQ(0xFA0000u, PixelAt(50, 30));
    EXPECT_EQ(0xC80000u, PixelAt(50, 70));
    EXPECT_EQ(0x960000u, PixelAt(50, 105));
    EXPECT_EQ(0u, PixelAt(50, 112));  // below the panel's clip

    // Scrolled to the end (offset 100): C from -10, D from 30, E from 70.
    list_->SetScrollPosition(1.0f);
    DrawFrame();
    EXPECT_EQ(0x960000u, PixelAt(50, 20));
    EXPECT_EQ(0x640000u, PixelAt(50, 50));
    EXPECT_EQ(0x320000u, PixelAt(50, 90));
    EXPECT_EQ(0u, PixelAt(50, 8));  // A and B went above the clip

    // Page by page back to the top through the scroll bar: the first frame again.
    list_->GetScrollBar()->PageBack(nullptr);
    DrawFrame();
    EXPECT_EQ(0xFA0000u, PixelAt(50, 30));
    EXPECT_EQ(0x960000u, PixelAt(50, 105));
}

TEST_F(ListBoxDrawingTest, FramesOfTheListAndItsPanel) {
    ASSERT_NE(nullptr, LoadList("DUMMY_STYLE 5 COLOR_WINDOW 0 250 0", ColourItem("A", 250),
                                "DUMMY_STYLE 1 COLOR_BTNSHADOW 0 0 200"));
    main_->SetDummyStyle(8);
    list_->GetScrollBar()->Hide();
    DrawFrame();
    // The list (10, 10, 120 x 100) is filled in window colour 0 and has no frame; the panel's
    // frame (10, 10, 100 x 100) lies over the item in the button shadow colour.
    EXPECT_EQ(0x00FA00u, PixelAt(120, 50));
    EXPECT_EQ(0x00FA00u, PixelAt(129, 50));
    EXPECT_EQ(0x00FA00u, PixelAt(120, 10));
    EXPECT_EQ(0x0000C8u, PixelAt(10, 30));
    EXPECT_EQ(0x0000C8u, PixelAt(50, 10));
    EXPECT_EQ(0xFA0000u, PixelAt(50, 30));

    // Focused, both frames are black.
    panel_->FocusThis(false);
    list_->SetCanvasDirty(true);
    panel_->SetCanvasDirty(true);
    DrawFrame();
    EXPECT_TRUE(list_->HasFocus());
    EXPECT_EQ(0u, PixelAt(120, 10));
    EXPECT_EQ(0u, PixelAt(10, 30));
    EXPECT_EQ(0x00FA00u, PixelAt(120, 50));
}

TEST_F(ListBoxDrawingTest, ItemsGetTheirGraphicsWhenTheyComeIntoView) {
    std::string items;
    for (int i = 0; i < 12; ++i) items += ColourItem(("I" + std::to_string(i)).c_str(), 250 - 20 * i);
    ASSERT_NE(nullptr, LoadList("DUMMY_STYLE 8", items, "DUMMY_STYLE 8"));
    main_->SetDummyStyle(8);
    list_->GetScrollBar()->Hide();
    auto built = [&](int index) {
        CGUIControl* item = list_->GetItem(index);
        return !item->IsFullRebuildPending() && item->GetCanvas() != nullptr;
    };
    // A view of 100 shows items 0 to 2 (the third cut at its bottom): only they are built.
    DrawFrame();
    EXPECT_TRUE(built(0));
    EXPECT_TRUE(built(2));
    EXPECT_FALSE(built(4));
    EXPECT_FALSE(built(11));
    EXPECT_EQ(0xFA0000u, PixelAt(50, 30));

    // Scrolled to the end (offset 380): items 9, 10 and 11 are built and drawn in their colours.
    list_->SetScrollPosition(1.0f);
    DrawFrame();
    EXPECT_TRUE(built(11));
    EXPECT_FALSE(built(6));
    EXPECT_EQ(unsigned(250 - 20 * 9) << 16, PixelAt(50, 20));
    EXPECT_EQ(unsigned(250 - 20 * 10) << 16, PixelAt(50, 50));
    EXPECT_EQ(unsigned(250 - 20 * 11) << 16, PixelAt(50, 90));

    // Back to the top: the first items were kept and show as before.
    list_->SetScrollPosition(0.0f);
    DrawFrame();
    EXPECT_EQ(0xFA0000u, PixelAt(50, 30));
    EXPECT_EQ(0xE60000u, PixelAt(50, 70));
    EXPECT_EQ(0, RlsTotal());
}

TEST_F(ListBoxDrawingTest, ItemsMovedResizedOrHiddenWithoutALayoutAreDrawnWhereTheyStand) {
    std::string items;
    for (int i = 0; i < 12; ++i) items += ColourItem(("I" + std::to_string(i)).c_str(), 250 - 20 * i);
    ASSERT_NE(nullptr, LoadList("DUMMY_STYLE 8", items, "DUMMY_STYLE 8"));
    main_->SetDummyStyle(8);
    list_->GetScrollBar()->Hide();
    DrawFrame();
    // The last item brought from far below into the place of the second, hidden, with no
    // layout of the list in between.
    list_->GetItem(1)->Hide();
    list_->GetItem(11)->SetPosY(40);
    DrawFrame();
    EXPECT_EQ(unsigned(250 - 20 * 11) << 16, PixelAt(50, 70));
    EXPECT_EQ(0xFA0000u, PixelAt(50, 30));

    // Near the end, then at the end (offset 380): the item that left the view at the top (8,
    // now from -60 to -20) grows down into the place of the first one in view (9, hidden).
    list_->GetItem(1)->Show();
    list_->SetScrollPosition(0.9f);
    DrawFrame();
    list_->SetScrollPosition(1.0f);
    DrawFrame();
    EXPECT_EQ(unsigned(250 - 20 * 9) << 16, PixelAt(50, 20));
    list_->GetItem(9)->Hide();
    list_->GetItem(8)->SetHeight(80, false);
    DrawFrame();
    EXPECT_EQ(unsigned(250 - 20 * 8) << 16, PixelAt(50, 20));
    EXPECT_EQ(0, RlsTotal());
}

}  // namespace
