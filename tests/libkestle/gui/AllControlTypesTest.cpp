// Every control type of window descriptions together: the type table creates each keyword's
// control class, and one window description naming every type loads, draws in a frame of the
// window manager and is written back, read again and written the same.

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "libkestle/gui/Control.h"
#include "libkestle/gui/ControlTypes.h"
#include "support/GuiDescription.h"
#include "support/GuiGraphicsHarness.h"

namespace {

// A place on the 320 x 240 desktop: a grid of 4 columns of 80 and rows of 26 pixels below the
// caption.
struct SCell {
    int x, y, w, h;
};
// Each cell leaves a gap of 4 pixels to its neighbours: index 5 is column 1 of row 1, at x 82 and
// y 44. Indices up to 31 fit the desktop, as row 7 ends at y 222; row 8 would end at 248, below
// the 240 lines.
SCell CellAt(int index) { return {(index % 4) * 80 + 2, 18 + (index / 4) * 26, 76, 22}; }

// The opening is passed apart from the name because custom and debug controls put more than a
// keyword before it, while the closing line always needs the bare name. The extra properties go
// ahead of position and size, and the CONTROLS section is left out when there are no children.
std::string ComponentBlock(const std::string& opening, const std::string& name, const SCell& c, const std::string& properties,
                  const std::string& controls = "") {
    std::string text = opening + " PROPERTIES " + properties + " POSX " + std::to_string(c.x) + " POSY " +
                       std::to_string(c.y) + " WIDTH " + std::to_string(c.w) + " HEIGHT " + std::to_string(c.h) +
                       " END_OF_PROPERTIES ";
    if (!controls.empty()) text += "CONTROLS " + controls + " END_OF_CONTROLS ";
    return text + "END_OF_GUI_COMPONENT \"" + name + "\"\n";
}

// KEYWORD "name" ... at the cell.
std::string Block(const std::string& keyword, const std::string& name, const SCell& c,
                  const std::string& properties = "", const std::string& controls = "") {
    return ComponentBlock(keyword + " \"" + name + "\"", name, c, properties, controls);
}

// The text is put between the quotes as it is, without escaping, so it must not contain a quote
// itself.
std::string Text(const char* text) {
    return std::string("LOCALIZE FALSE TEXT \"") + text +
           "\" POSX 2 POSY 2 TEXT_COLOR TEXT_COLOR_DEFAULT 255 255 255 END_OF_TEXT_COLOR END_OF_TEXT";
}

std::string SmallButton(const char* name, int y, int w = 60, int h = 10) {
    return Block("BUTTON", name, {0, y, w, h});
}

// Written out by hand because ComponentBlock would add a position and a size, which these menu
// items go without.
std::string MenuItem(const char* name, const char* text) {
    return std::string("MENUITEM \"") + name + "\" PROPERTIES LOCALIZE FALSE TEXT \"" + text +
           "\" END_OF_TEXT END_OF_PROPERTIES END_OF_GUI_COMPONENT \"" + name + "\" ";
}

// All three items are described at the same place. Three are enough for the combo box entry that
// selects item index 1.
std::string ListItems() {
    return Block("CONTROL", "I0", {0, 0, 60, 10}) + Block("CONTROL", "I1", {0, 0, 60, 10}) +
           Block("CONTROL", "I2", {0, 0, 60, 10});
}

std::string ListBoxParts(int w, int h) {
    return Block("SCROLLPANEL", "_ScrollPanel", {0, 0, w, h}, "", ListItems());
}

// A tree view's scroll panel holding one tree-control template.
std::string TreeParts(const char* templateName) {
    // The panel sits one pixel inside a 76 x 22 cell, which leaves 74 x 20, and the clipping area
    // has that same size.
    return Block("SCROLLPANEL", "_ScrollPanel", {1, 1, 74, 20},
                 "CLIPPING_POSX 0 CLIPPING_POSY 0 CLIPPING_WIDTH 74 CLIPPING_HEIGHT 20 CLIPPING_ENABLED",
                 Block("TREE_CONTROL", templateName, {0, 0, 74, 8}));
}

// One entry of the description: its type keyword, its block and whether it draws something
// of its own inside its cell.
struct SEntry {
    // The keyword is compared with the type table, the name finds the control in the loaded
    // window, and the block is the text that goes into the description. An entry with draws false
    // is held to exactly zero lit pixels, not merely excused from drawing.
    std::string keyword;
    std::string name;
    SCell cell;
    std::string block;
    bool draws;
};

std::vector<SEntry> Entries() {
    std::vector<SEntry> e;
    // Cells are handed out in order through this one counter, by add and by the hand-written
    // entries alike, so an entry put in the middle moves those after it. The caption takes no
    // cell: it ends at y 16 and the first row starts at 18.
    int i = 0;
    auto add = [&](const std::string& keyword, const std::string& name, bool draws, const std::string& properties = "",
                   const std::string& controls = "") {
        const SCell c = CellAt(i++);
        e.push_back({keyword, name, c, Block(keyword, name, c, properties, controls), draws});
        return c;
    };
    // The caption docks along the window's top edge.
    e.push_back({"CAPTION", "_Caption", {0, 0, 320, 16},
                 Block("CAPTION", "_Caption", {0, 0, 320, 16}, "DUMMY_STYLE 2 " + Text("Every control type")), true});
    add("CONTROL", "Control", true);
    add("CONTAINER", "Container", true, "", Block("CONTROL", "Inside", {4, 4, 20, 10}));
    add("LABEL", "Label", true, Text("Label"));
    {
        const SCell c = CellAt(i++);
        // The opening holds two quoted names, the custom type first and the control's own second,
        // so Block, which writes only one, cannot build it.
        e.push_back({"CUSTOM_CONTROL", "Custom", c, ComponentBlock("CUSTOM_CONTROL \"Gauge\" \"Custom\"", "Custom", c, ""), true});
    }
    {
        const SCell c = CellAt(i++);
        e.push_back({"CUSTOM_LABEL", "CustomLabel", c,
                     ComponentBlock("CUSTOM_LABEL \"Tag\" \"CustomLabel\"", "CustomLabel", c, Text("Tag")), true});
    }
    {
        const SCell c = CellAt(i++);
        // DEBUG is a prefix to an ordinary CONTROL block. The entry goes by the prefix, so that
        // the type table's DEBUG row counts as named, and it must leave its area dark.
        e.push_back({"DEBUG", "Debug", c, ComponentBlock("DEBUG CONTROL \"Debug\"", "Debug", c, ""), false});
    }
    add("BUTTON", "Button", true, Text("Button"));
    add("SCROLLBAR", "ScrollBar", true, "HORIZONTAL SCROLL_AREA_LENGTH 44");
    add("TRACKBAR", "TrackBar", true);
    add("TIMER", "Timer", false, "PERIOD 1000");
    add("LISTBOX", "ListBox", true, "SCROLLBAR_HIDES_WHEN_NOT_NEEDED", ListBoxParts(76, 22));
    // The list starts at y 22, the height of the cell, which puts it directly below the closed
    // box.
    add("COMBOBOX", "ComboBox", true, "SELECTED_ITEMINDEX 1",
        Block("LISTBOX", "_ListBox", {0, 22, 76, 30}, "SCROLLBAR_HIDES_WHEN_NOT_NEEDED", ListBoxParts(60, 30)));
    add("TEXT_COMBOBOX", "TextComboBox", true, "",
        Block("LISTBOX", "_ListBox", {0, 22, 76, 30}, "SCROLLBAR_HIDES_WHEN_NOT_NEEDED", ListBoxParts(60, 30)));
    add("SELECTBOX", "SelectBox", true, "PUB_POSX 0 PUB_POSY 0",
        Block("SBLIST", "_List", {0, 22, 60, 30}, "ORIENTATION \"TOP_DOWN\"",
              SmallButton("A", 0) + SmallButton("B", 0) + SmallButton("C", 0)));
    add("DRAGGING_EDGE", "Edge", true, "BOTTOM_RIGHT DUMMY_STYLE 5");
    add("CHECKBOX", "Check", true, "CHECKED " + Text("Check"));
    add("RADIOBUTTON", "Radio", true, "DUMMY_STYLE 1",
        Block("CHECKBOX", "One", {2, 2, 30, 16}, "CHECKED") + Block("CHECKBOX", "Two", {40, 2, 30, 16}));
    add("EDIT", "Edit", true, Text("text"));
    add("FLOAT_EDIT", "FloatEdit", true, Text("1.5"));
    add("MAINMENU", "MainMenu", true, "",
        MenuItem("File", "File") + MenuItem("View", "View"));
    // HIDDEN keeps the menu closed, hence draws is false.
    add("POPUPMENU", "PopupMenu", false, "VERTICAL TRUE HIDDEN", MenuItem("Open", "Open"));
    add("PROGRESS", "Progress", true, "MAX_SIZE_0 70 MAX_SIZE_1 70 DUMMY_STYLE 1",
        Block("BAR_0", "Done", {1, 1, 40, 20}, "DUMMY_STYLE 5") + Block("BAR_1", "Loaded", {41, 1, 20, 20}, "DUMMY_STYLE 5"));
    add("STACKEDBAR", "Stacked", true, "DUMMY_STYLE 1",
        Block("BAR", "Models", {0, 0, 0, 22}, "DUMMY_STYLE 5") + Block("BAR", "Sounds", {0, 0, 0, 22}, "DUMMY_STYLE 5"));
    // The log takes 12 lines and the input line the 10 below it, together the 22 of the cell.
    add("TERMINAL", "Terminal", true, "",
        Block("LISTBOX", "Log", {0, 0, 76, 12}, "SCROLLBAR_HIDES_WHEN_NOT_NEEDED",
              Block("SCROLLPANEL", "P", {0, 0, 76, 12}, "", Block("CONTROL", "_Item", {0, 0, 76, 6}))) +
            Block("EDIT", "Line", {0, 12, 76, 10}));
    // Each check box in the tab list has a sheet to go with it, two and two. The list's 10 lines
    // and the sheets' 12 fill the cell.
    add("TABSHEET", "Tabs", true, "DUMMY_STYLE 8",
        Block("RADIOBUTTON", "_TabList", {0, 0, 76, 10}, "DUMMY_STYLE 8",
              Block("CHECKBOX", "Tab1", {0, 0, 36, 10}, "CHECKED") + Block("CHECKBOX", "Tab2", {38, 0, 36, 10})) +
            Block("CONTROL", "_SheetList", {0, 10, 76, 12}, "DUMMY_STYLE 1",
                  Block("CONTROL", "Sheet1", {0, 0, 76, 12}, "DUMMY_STYLE 4") +
                      Block("CONTROL", "Sheet2", {0, 0, 76, 12}, "DUMMY_STYLE 4")));
    add("TREE_VIEW", "Tree", true, "DUMMY_STYLE 5", TreeParts("Node"));
    add("TEXT_TREE_VIEW", "TextTree", true, "DUMMY_STYLE 5", TreeParts("TextNode"));
    // The two trees stand side by side, 40 and 36 pixels wide, filling the cell's 76. The popup
    // menu starts hidden.
    add("TREE_LOG", "Log", true, "",
        Block("TEXT_TREE_VIEW", "LogTree", {0, 0, 40, 22}, "DUMMY_STYLE 5", TreeParts("LogItem")) +
            Block("TEXT_TREE_VIEW", "TypeTree", {40, 0, 36, 22}, "DUMMY_STYLE 5", TreeParts("TypeItem")) +
            Block("POPUPMENU", "PopupMenu", {0, 0, 40, 20}, "VERTICAL TRUE HIDDEN", MenuItem("TypeShow", "Show")));
    return e;
}

// The window covers the whole desktop from 0, 0, so a cell's place in the window is also its place
// on the desktop. The controls are written in the order of the entries.
std::string AllControlsWindow(const std::vector<SEntry>& entries) {
    std::string controls;
    for (const SEntry& entry : entries) controls += entry.block;
    return "WINDOW \"All\" PROPERTIES POSX 0 POSY 0 WIDTH 320 HEIGHT 240 DUMMY_STYLE 8 END_OF_PROPERTIES CONTROLS\n" +
           controls + "END_OF_CONTROLS END_OF_GUI_COMPONENT \"All\"";
}

class AllControlTypesTest : public gui_test::GraphicsTest {
protected:
    // Pixels other than the clear colour inside the cell.
    int Lit(const SCell& c) const {
        std::vector<unsigned char> rgba(size_t(c.w) * size_t(c.h) * 4);
        // The buffer has no room for row padding. With a pack alignment of 8, rows of an odd width
        // would be padded and run past its end.
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        // OpenGL counts rows from the bottom, so the lower edge of the cell becomes the start: a
        // cell at y 18 with height 22 is read from 240 - 40 = 200.
        glReadPixels(c.x, kDesktopHeight - (c.y + c.h), c.w, c.h, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
        int lit = 0;
        // A pixel counts when its red, green or blue is not zero; alpha is ignored. The clear
        // colour therefore has to be black, and something drawn in pure black would not be
        // noticed.
        for (size_t k = 0; k < rgba.size(); k += 4) lit += rgba[k] != 0 || rgba[k + 1] != 0 || rgba[k + 2] != 0 ? 1 : 0;
        return lit;
    }
};

TEST_F(AllControlTypesTest, EveryTypeKeywordCreatesItsControlClass) {
    std::vector<std::string> empty;
    // Type ids start at 1, and kTypeCount is itself a valid id.
    for (int id = 1; id <= gui_types::kTypeCount; ++id) {
        const SGUIControlType* type = GetGUIControlType(id);
        ASSERT_NE(nullptr, type) << id;
        const std::string keyword = type->keyword;
        // WINDOW opens a description and DEBUG prefixes a control: neither is a control class.
        if (keyword == "WINDOW" || keyword == "DEBUG") {
            EXPECT_EQ(nullptr, type->create) << keyword;
            continue;
        }
        // Gathered rather than asserted at once, so that one run names all the rows lacking a
        // class.
        if (type->create == nullptr) empty.push_back(keyword);
    }
    EXPECT_TRUE(empty.empty()) << "rows without a control class: " << testing::PrintToString(empty);
}

TEST_F(AllControlTypesTest, ADescriptionNamingEveryTypeLoadsDrawsAndWritesBack) {
    const std::vector<SEntry> entries = Entries();
    // The description names every keyword of the type table (WINDOW opens it).
    std::vector<std::string> unnamed;
    for (int id = 1; id <= gui_types::kTypeCount; ++id) {
        const std::string keyword = GetGUIControlType(id)->keyword;
        // Only the keywords of the entries themselves count, not those of controls nested in their
        // blocks. A type added to the table fails here until Entries has an entry for it.
        const bool named = keyword == "WINDOW" || std::any_of(entries.begin(), entries.end(), [&](const SEntry& e) {
                               return e.keyword == keyword;
                           });
        if (!named) unnamed.push_back(keyword);
    }
    EXPECT_TRUE(unnamed.empty()) << "keywords the description does not name: " << testing::PrintToString(unnamed);
    auto* main = MakeWnd<gui_test::RecordingWnd>("All", 0, 0, 320, 240);
    ASSERT_EQ(0, main->LoadFromString(AllControlsWindow(entries).c_str()));
    Gui().AddWnd(main);
    Pump();
    for (const SEntry& entry : entries) {
        auto* control = dynamic_cast<CGUIControl*>(main->FindControl(entry.name.c_str()));
        ASSERT_NE(nullptr, control) << entry.keyword;
        // Looked at only after Pump has run. The debug control is found like the others but need
        // not be initialised.
        EXPECT_TRUE(control->IsInitialized() || entry.keyword == "DEBUG") << entry.keyword;
    }

    Frame();
    for (const SEntry& entry : entries) {
        // Where the control stands after its own layout, cut to the desktop.
        auto* control = dynamic_cast<CGUIDrawable*>(main->FindControl(entry.name.c_str()));
        // Pixels read from outside the window are undefined, so the area is cut first: a control
        // at x -5 with width 20 is read from 0 to 15.
        const int x0 = std::max(0, control->GetAbsPosX()), y0 = std::max(0, control->GetAbsPosY());
        const int x1 = std::min(int(kDesktopWidth), control->GetAbsPosX() + control->GetWidth());
        const int y1 = std::min(int(kDesktopHeight), control->GetAbsPosY() + control->GetHeight());
        // Has to come before Lit, which sizes its buffer from the width and height and could not
        // take a negative one.
        ASSERT_TRUE(x0 < x1 && y0 < y1) << entry.keyword;
        const int lit = Lit({x0, y0, x1 - x0, y1 - y0});
        if (entry.draws)
            EXPECT_GT(lit, 0) << entry.keyword;
        else
            EXPECT_EQ(0, lit) << entry.keyword;
    }

    // Written back and read again: every control comes back as the same class and kind, and
    // is written the same; the binary form reads back too.
    const std::string first = gui_test::SaveDescription(main, "all.txt", false);
    // This window is only read and written, without being added to the window manager or drawn.
    // Its text must still equal that of the one that went through a frame.
    auto again = std::make_unique<CGUIWnd>(Desktop());
    ASSERT_EQ(0, again->LoadFromString(first.c_str()));
    for (const SEntry& entry : entries) {
        // Not checked for null here, because the first loop has already asserted that this lookup
        // succeeds.
        auto* before = dynamic_cast<CGUIControl*>(main->FindControl(entry.name.c_str()));
        auto* after = dynamic_cast<CGUIControl*>(again->FindControl(entry.name.c_str()));
        ASSERT_NE(nullptr, after) << entry.keyword;
        nuk::CStr classBefore, classAfter;
        before->GetClassName(classBefore);
        after->GetClassName(classAfter);
        EXPECT_EQ(classBefore, classAfter) << entry.keyword;
        EXPECT_EQ(before->GetControlType(), after->GetControlType()) << entry.keyword;
        // Compared on its own because the debug entry is built on a plain CONTROL, so a prefix
        // lost in writing might not show in the class name.
        EXPECT_EQ(before->IsDebugComponent(), after->IsDebugComponent()) << entry.keyword;
    }
    EXPECT_EQ(first, gui_test::SaveDescription(again.get(), "again.txt", false));
    // Only the file matters here, not the returned text. It is written from the window read back,
    // so the binary form is a copy of a copy.
    gui_test::SaveDescription(again.get(), "all.bin", true);
    auto fromBinary = std::make_unique<CGUIWnd>(Desktop());
    ASSERT_EQ(0, fromBinary->LoadFromFile("all.bin"));
    // The binary window is saved as text again, so that all three forms are held against the same
    // first description.
    EXPECT_EQ(first, gui_test::SaveDescription(fromBinary.get(), "binary.txt", false));
    EXPECT_EQ(0, RlsTotal());
}

}  // namespace
