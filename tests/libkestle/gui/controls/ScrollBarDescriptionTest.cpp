// Scroll bars in window descriptions: the orientation and track keywords, the five parts
// read under their fixed names (a second part of a kind replaces the first), and the parts
// written back in their fixed order with their own properties.

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "libkestle/gui/controls/ScrollBar.h"
#include "libkestle/gui/controls/ScrollBarParts.h"
#include "support/GuiDescription.h"
#include "support/GuiFilesTest.h"

namespace {

// Loads scroll bars from description text, inspects or changes them, then saves them and compares
// the result token by token or as a whole. PartBlock writes the block of one part, and Load places
// the parts in bar "S" of window "W" and hands back the bar. The names given to PartBlock are
// throwaway, since loading gives each part the fixed name of its kind. Parts left out of a
// description are created by the load, so a bar has five children however few were described.
std::string PartBlock(const char* keyword, const char* name, const char* properties = "") {
    return std::string(keyword) + " \"" + name + "\" PROPERTIES " + properties +
           " POSX 0 POSY 0 WIDTH 16 HEIGHT 16 END_OF_PROPERTIES END_OF_GUI_COMPONENT \"" + name + "\" ";
}

class ScrollBarDescriptionTest : public gui_test::GuiFilesTest {
protected:
    // A window holding one SCROLLBAR "S"; the bar, or null when the description failed.
    CGUIScrollBar* Load(const std::string& properties, const std::string& parts) {
        std::string text = "WINDOW \"W\" PROPERTIES POSX 0 POSY 0 WIDTH 100 HEIGHT 200 END_OF_PROPERTIES CONTROLS "
                           "SCROLLBAR \"S\" PROPERTIES " +
                           properties + " POSX 1 POSY 2 WIDTH 16 HEIGHT 132 END_OF_PROPERTIES ";
        // Without parts the CONTROLS section is left out altogether, so the bar has to create its
        // parts even when no such section is read.
        if (!parts.empty()) text += "CONTROLS " + parts + "END_OF_CONTROLS ";
        text += "END_OF_GUI_COMPONENT \"S\" END_OF_CONTROLS END_OF_GUI_COMPONENT \"W\"";
        return LoadOnlyControl<CGUIScrollBar>(text);
    }
};

TEST_F(ScrollBarDescriptionTest, OrientationKeywordsAndTrackLengthAreRead) {
    // The bar is horizontal unless told otherwise, and of two orientation keywords the later wins:
    // VERTICAL followed by LEFT_RIGHT_ORIENTATION gives horizontal. The smallest int is spelled
    // -2147483647 - 1 because 2147483648 does not fit an int literal.
    const struct {
        const char* properties;
        int orientation;
        int track;
    } kCases[] = {
        {"", CGUIScrollBar::kHorizontal, 0},
        {"VERTICAL SCROLL_AREA_LENGTH 100", CGUIScrollBar::kVertical, 100},
        {"UP_DOWN_ORIENTATION", CGUIScrollBar::kVertical, 0},
        {"VERTICAL LEFT_RIGHT_ORIENTATION SCROLL_AREA_LENGTH 40", CGUIScrollBar::kHorizontal, 40},
        // A track length is taken whatever int it is.
        {"SCROLL_AREA_LENGTH 2147483647", CGUIScrollBar::kHorizontal, 2147483647},
        {"VERTICAL SCROLL_AREA_LENGTH -2147483648", CGUIScrollBar::kVertical, -2147483647 - 1},
        {"VERTICAL SCROLL_AREA_LENGTH 3000000", CGUIScrollBar::kVertical, 3000000},
    };
    for (const auto& c : kCases) {
        CGUIScrollBar* bar = Load(c.properties, "");
        ASSERT_NE(nullptr, bar) << c.properties;
        EXPECT_EQ(c.orientation, bar->GetOrientation()) << c.properties;
        EXPECT_EQ(c.track, bar->GetScrollAreaLength()) << c.properties;
        EXPECT_EQ(5, bar->GetControlCount()) << c.properties;  // the missing parts were made
        // Written back as read, after the thumb was sized and placed on it.
        bar->SetSliderSize(0.25f);
        bar->SetPosition(0.5f);
        // The length is compared as text with the token after its keyword. The keyword must be
        // there even for a length of 0, as the first case has no track length in its input.
        const std::vector<std::string> tokens =
            gui_test::DescriptionTokens(gui_test::SaveDescription(bar, "bar.txt", false));
        const auto at = std::find(tokens.begin(), tokens.end(), "SCROLL_AREA_LENGTH");
        ASSERT_LT(at + 1, tokens.end()) << c.properties;
        EXPECT_EQ(std::to_string(c.track), *(at + 1)) << c.properties;
    }
    EXPECT_EQ(0, RlsTotal());
}

TEST_F(ScrollBarDescriptionTest, PartsTakeTheirFixedNamesAndASecondSliderReplacesTheFirst) {
    // Only the second slider is FLAT, so IsFlat shows which of the two survived.
    const std::string parts = PartBlock("SLIDER", "First") + PartBlock("SLIDER", "Second", "FLAT TRUE") +
                              PartBlock("PAGE_BUTTON1", "Pg");
    CGUIScrollBar* bar = Load("VERTICAL SCROLL_AREA_LENGTH 100", parts);
    ASSERT_NE(nullptr, bar);
    // Three blocks are read and one slider is dropped, which leaves two parts. The two scroll
    // buttons and the other page button are then added to make five.
    ASSERT_EQ(5, bar->GetControlCount());
    CGUISlider* slider = bar->GetSlider();
    ASSERT_NE(nullptr, slider);
    EXPECT_EQ(nuk::CStr("_Slider"), slider->GetName());
    EXPECT_TRUE(slider->IsFlat());  // the second one stayed
    EXPECT_TRUE(slider->IsDraggable());
    EXPECT_EQ(slider, bar->FindControl("_Slider"));
    // Counted by class, because a lookup by name returns a single control and would not reveal a
    // leftover slider.
    int sliders = 0;
    for (int i = 0; i < bar->GetControlCount(); ++i) sliders += bar->GetControl(i)->IsKindOf("CGUISlider") ? 1 : 0;
    EXPECT_EQ(1, sliders);
    EXPECT_EQ(nuk::CStr("_PageButton1"), bar->GetPageButton(1)->GetName());
    EXPECT_EQ(0, RlsTotal());
}

TEST_F(ScrollBarDescriptionTest, TheBarIsWrittenWithItsFivePartsInOrderAndReadsBackTheSame) {
    // Only PAGE_BUTTON0 is described. It must still be written fourth, after the slider and both
    // scroll buttons, which the load had to create.
    CGUIScrollBar* bar = Load("VERTICAL SCROLL_AREA_LENGTH 100", PartBlock("PAGE_BUTTON0", "Pg", "FLAT TRUE"));
    ASSERT_NE(nullptr, bar);
    const std::string first = gui_test::SaveDescription(bar, "bar.txt", false);
    const std::vector<std::string> tokens = gui_test::DescriptionTokens(first);
    // Gives the first match, or tokens.size() for a missing word. As the bar is saved on its own,
    // the first PROPERTIES and the first CONTROLS are those of the bar, not of a part.
    auto at = [&](const std::string& word) {
        return std::find(tokens.begin(), tokens.end(), word) - tokens.begin();
    };
    ASSERT_LT(at("SCROLLBAR"), static_cast<long>(tokens.size()));
    EXPECT_EQ("\"S\"", tokens[at("SCROLLBAR") + 1]);
    EXPECT_EQ("VERTICAL", tokens[at("PROPERTIES") + 1]);
    EXPECT_EQ("100", tokens[at("SCROLL_AREA_LENGTH") + 1]);
    const char* order[] = {"SLIDER", "SCROLL_BUTTON0", "SCROLL_BUTTON1", "PAGE_BUTTON0", "PAGE_BUTTON1"};
    const char* names[] = {"\"_Slider\"", "\"_ScrollButton0\"", "\"_ScrollButton1\"", "\"_PageButton0\"",
                           "\"_PageButton1\""};
    // Starting at CONTROLS makes the first part come after that keyword. Each later part must then
    // come after the one before it, which fixes the whole order.
    long previous = at("CONTROLS");
    for (int i = 0; i < 5; ++i) {
        const long here = at(order[i]);
        ASSERT_LT(here, static_cast<long>(tokens.size())) << order[i];
        EXPECT_GT(here, previous) << order[i];
        // The tokens keep their quotation marks, so the expected names carry them too.
        EXPECT_EQ(names[i], tokens[here + 1]);
        EXPECT_EQ("PROPERTIES", tokens[here + 2]);
        previous = here;
    }
    EXPECT_NE(std::string::npos, first.find("FLAT TRUE"));

    // Read back through the window level and written again: the same text.
    auto copy = std::make_unique<CGUIWnd>(Desktop());
    // Anything the save puts ahead of the SCROLLBAR keyword is cut off, so that the bare block can
    // stand among the controls of a new window.
    const std::string window = "WINDOW \"W\" PROPERTIES POSX 0 POSY 0 WIDTH 100 HEIGHT 200 END_OF_PROPERTIES "
                               "CONTROLS " +
                               first.substr(first.find("SCROLLBAR")) +
                               " END_OF_CONTROLS END_OF_GUI_COMPONENT \"W\"";
    ASSERT_EQ(0, copy->LoadFromString(window.c_str()));
    // The bar is the only control of the window, hence index 0. It is used through copy, which has
    // to stay alive until the last save.
    auto* again = dynamic_cast<CGUIScrollBar*>(copy->GetControl(0));
    ASSERT_NE(nullptr, again);
    EXPECT_EQ(first, gui_test::SaveDescription(again, "again.txt", false));
    // The binary form is only checked for having some content; the comparison above is made on the
    // text form.
    for (const char* format : {"bar.bin"}) EXPECT_FALSE(gui_test::SaveDescription(again, format, true).empty());
}

}  // namespace
