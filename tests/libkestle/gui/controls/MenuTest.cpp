// Menus: the row and column layouts by the AUTO_* flags (measured with the DejaVu default
// font), separators hidden where they would start, end or double, submenus kept on the
// desktop, the menu keywords read and written back, and the menu's and items' drawing.

#include <memory>
#include <string>
#include <vector>

#include "support/ButtonCanvasReader.h"
#include "MenuTestSupport.h"
#include "support/GuiDescription.h"

namespace {

using gui_menu_test::Item;
using gui_menu_test::kAutoAll;
using gui_menu_test::Menu;

class MenuLayoutTest : public gui_menu_test::MenuTest {};

TEST_F(MenuLayoutTest, AColumnStacksItemsAndSizesThemByTheWidestText) {
    const std::string items = Item("Open", "", "Open") + Item("Save", "SHORTCUT \"Ctrl+S\"", "Save as") +
                              Item("Sep", "SEPARATOR TRUE") + Item("Quit", "", "Quit");
    // The width and height of 10 are too small for the items, so the size checks at the end pass
    // just when the AUTO_* flags replace them. POSX can follow kAutoAll directly because that text
    // ends with a space.
    ASSERT_NE(nullptr, LoadMain(Menu("POPUPMENU", "Popup", std::string("VERTICAL TRUE SHOW_SHORTCUT TRUE ") + kAutoAll +
                                                               "POSX 10 POSY 10 WIDTH 10 HEIGHT 10",
                                     items)));
    CGUIMenu* popup = MenuNamed("Popup");
    CGUIMenuItem* open = ItemNamed("Open");
    CGUIMenuItem* save = ItemNamed("Save");
    CGUIMenuItem* sep = ItemNamed("Sep");
    CGUIMenuItem* quit = ItemNamed("Quit");
    ASSERT_TRUE(popup && open && save && sep && quit);

    const int fh = FontHeight();
    const int ih = fh + 4;
    const int label = Width("Ctrl+S");
    // A shown label counts with its item's text plus a gap of 15. With widths of 50 for "Save as"
    // and 40 for the label this gives 50 + 40 + 15 = 105, more than a short text alone.
    const int widest = std::max({Width("Open"), Width("Save as") + label + 15, Width("Quit")});
    // Rows follow one another without gaps inside a border of 4, and a separator without text is 7
    // high instead of ih. For a font height of 15, ih is 19 and the rows start at 4, 23, 42 and
    // 49.
    const struct {
        CGUIMenuItem* item;
        int y, height;
    } kRows[] = {{open, 4, ih}, {save, 4 + ih, ih}, {sep, 4 + 2 * ih, 7}, {quit, 4 + 2 * ih + 7, ih}};
    for (const auto& row : kRows) {
        SCOPED_TRACE(row.item->GetName().GetText());
        EXPECT_EQ(4, row.item->GetPosX());
        EXPECT_EQ(row.y, row.item->GetPosY());
        EXPECT_EQ(row.height, row.item->GetHeight());
        EXPECT_EQ(widest + 40, row.item->GetWidth());
    }
    // The 40 pixels added to the widest text are split into 23 before the text and 17 after the
    // label.
    EXPECT_EQ(23, open->GetTextPosX());
    EXPECT_EQ((ih - fh) / 2, open->GetTextPosY());
    // The label ends 17 pixels before the item's right edge (room for a submenu arrow).
    CGUIControl* saveLabel = save->GetShortcutLabel();
    ASSERT_NE(nullptr, saveLabel);
    EXPECT_EQ(widest + 40 - label - 17, saveLabel->GetTextPosX());
    EXPECT_EQ(std::max(0, (ih - fh) / 2 - 1), saveLabel->GetTextPosY());
    EXPECT_EQ(4 + widest + 40 + 4, popup->GetWidth());
    EXPECT_EQ(4 + 3 * ih + 7 + 4, popup->GetHeight());
}

TEST_F(MenuLayoutTest, ARowPlacesTouchingItemsAsWideAsTheirTexts) {
    const std::string items = Item("File", "", "File") + Item("Edit", "", "Edit") +
                              Item("Help", "SHORTCUT \"F1\" SHOWSHORTCUT TRUE", "Help");
    ASSERT_NE(nullptr, LoadMain(Menu("MAINMENU", "Bar", std::string(kAutoAll) + "POSX 0 POSY 0 WIDTH 10 HEIGHT 10",
                                     items)));
    CGUIMenu* bar = MenuNamed("Bar");
    CGUIMenuItem* file = ItemNamed("File");
    CGUIMenuItem* edit = ItemNamed("Edit");
    CGUIMenuItem* help = ItemNamed("Help");
    ASSERT_TRUE(bar && file && edit && help);

    const int fh = FontHeight();
    const int ih = fh + 4;
    const int textY = std::max(0, (ih - fh) / 2 - 1);
    EXPECT_EQ(4, file->GetPosX());
    EXPECT_EQ(Width("File") + 6, file->GetWidth());
    // Items touch: with a text of 20, File is 26 wide, covers 4 to 29, and Edit starts at 30.
    // Unlike in a column, an item is as wide as its own text needs.
    EXPECT_EQ(4 + Width("File") + 6, edit->GetPosX());
    EXPECT_EQ(edit->GetPosX() + edit->GetWidth(), help->GetPosX());
    const int helpText = Width("Help") + Width("F1") + 15;
    EXPECT_EQ(helpText + 6, help->GetWidth());
    for (CGUIMenuItem* item : {file, edit, help}) {
        EXPECT_EQ(4, item->GetPosY());
        EXPECT_EQ(ih, item->GetHeight());
        EXPECT_EQ(3, item->GetTextPosX());  // (width - text) / 2 of a width of text + 6
        EXPECT_EQ(textY, item->GetTextPosY());
    }
    // The label ends 3 pixels before the right edge. As the width is text + label + 15 + 6, it
    // starts 15 pixels after the end of the item's text, which itself starts at 3.
    EXPECT_EQ(help->GetWidth() - Width("F1") - 3, help->GetShortcutLabel()->GetTextPosX());
    EXPECT_EQ(help->GetPosX() + help->GetWidth() + 4, bar->GetWidth());
    EXPECT_EQ(4 + ih + 4, bar->GetHeight());
    // Items of a main menu raise under the mouse and sink when pressed.
    EXPECT_EQ(CGUIMenu::kStateRaise, file->GetOverState());
    EXPECT_EQ(CGUIMenu::kStatePress, file->GetPressState());
}

TEST_F(MenuLayoutTest, SeparatorsWithoutTextDisappearAtTheEndsAndWhenDoubled) {
    // 'I' an item, 'S' a separator without text, 'T' one with text; the visibility after the
    // layout, in order.
    const struct {
        // In "ISSIS" the first of the two neighbouring separators goes, the second stays between
        // two items, and the last goes because nothing follows it. In "TI" the separator stays
        // although it comes first, since it has a text.
        const char* layout;
        std::vector<bool> shown;
    } kCases[] = {
        {"ISSIS", {true, false, true, true, false}},
        {"SI", {false, true}},
        {"TI", {true, true}},
        {"ISI", {true, true, true}},
        {"ISTI", {true, false, true, true}},  // the one without text goes before the other
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.layout);
        std::string items;
        const std::string layout = c.layout;
        for (size_t i = 0; i < layout.size(); ++i) {
            const std::string name = "I" + std::to_string(i);
            if (layout[i] == 'I') items += Item(name, "", "Entry");
            if (layout[i] == 'S') items += Item(name, "SEPARATOR TRUE");
            if (layout[i] == 'T') items += Item(name, "SEPARATOR TRUE", "Group");
        }
        ASSERT_NE(nullptr, LoadMain(Menu("POPUPMENU", "Popup", std::string("VERTICAL TRUE ") + kAutoAll, items)));
        for (size_t i = 0; i < layout.size(); ++i) {
            CGUIMenuItem* item = ItemNamed(("I" + std::to_string(i)).c_str());
            ASSERT_NE(nullptr, item);
            EXPECT_EQ(c.shown[i], !item->IsHidden()) << "item " << i;
            EXPECT_EQ(layout[i] != 'I', item->IsDisabled()) << "item " << i;  // separators are disabled
        }
        // The next pass loads a new window with the same names, so this one is taken out of the
        // GUI system first and then deleted. In the other order the system would still hold a
        // pointer to a deleted window.
        Gui().RemoveWnd(main_);
        delete main_;
    }
}

TEST_F(MenuLayoutTest, ASubmenuStaysOnTheDesktop) {
    const std::string sub = Menu("SUBMENU", "Sub", "", Item("Deep", "", "A rather long entry"));
    const std::string items = Item("Plain", "", "Plain") + Item("More", "", "More", sub);
    // The popup at x: its column is widest + 40 + 8 pixels wide.
    const struct {
        // At x 10 the submenu fits to the right of its item. At 200 it would pass the right edge
        // and has to open on the left.
        int popupX;
        bool flipped;
    } kCases[] = {{10, false}, {200, true}};
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.popupX);
        ASSERT_NE(nullptr, LoadMain(Menu("POPUPMENU", "Popup",
                                         std::string("VERTICAL TRUE HIDDEN ") + kAutoAll + "POSY 150 POSX " +
                                             std::to_string(c.popupX),
                                         items)));
        CGUIMenu* popup = MenuNamed("Popup");
        CGUIMenu* submenu = MenuNamed("Sub");
        CGUIMenuItem* more = ItemNamed("More");
        ASSERT_TRUE(popup && submenu && more);
        EXPECT_EQ(CGUIMenu::kSubmenu, submenu->GetKind());
        EXPECT_TRUE(submenu->IsVertical());  // the parent menu's flags
        EXPECT_TRUE(submenu->IsHidden());    // the layout closed it
        popup->Show();
        submenu->OpenSubmenu(false);
        ASSERT_FALSE(submenu->IsHidden());
        EXPECT_EQ(1, popup->GetOpenSubmenuCount());
        // Positions are relative to the item. An x of the item's width puts the submenu at its
        // right edge, and minus the submenu's own width makes it end at the item's left edge.
        EXPECT_EQ(c.flipped ? -submenu->GetWidth() : more->GetWidth(), submenu->GetPosX());
        EXPECT_LE(submenu->GetAbsPosX() + submenu->GetWidth(), kDesktopWidth);
        // Too low for the desktop: pushed up to its bottom edge.
        const int wanted = kDesktopHeight - submenu->GetHeight() - more->GetAbsPosY();
        // A wanted value below 0 is the distance to move up, and min keeps 0 when the submenu
        // fits. For a desktop 200 high, a submenu 50 high and an item at 170 it is 200 - 50 - 170
        // = -20, so the submenu starts 20 above its item.
        EXPECT_EQ(std::min(0, wanted), submenu->GetPosY());
        popup->Hide();
        EXPECT_TRUE(submenu->IsHidden());
        EXPECT_EQ(0, popup->GetOpenSubmenuCount());
        Gui().RemoveWnd(main_);
        delete main_;
    }
}

TEST_F(MenuLayoutTest, ClampingPushesAColumnBackOntoTheDesktop) {
    ASSERT_NE(nullptr, LoadMain(Menu("POPUPMENU", "Popup", std::string("VERTICAL TRUE ") + kAutoAll,
                                     Item("A", "", "Entry"))));
    CGUIMenu* popup = MenuNamed("Popup");
    const int w = popup->GetWidth();
    const int h = popup->GetHeight();
    // The place asked for is 5 pixels from the corner, so a menu 60 wide would stick out by 55.
    // With true it moves left until its right edge meets the desktop's, and up in the same way.
    // With false the place is taken as given.
    popup->SetPosClamped(kDesktopWidth - 5, kDesktopHeight - 5, true);
    EXPECT_EQ(kDesktopWidth - w, popup->GetPosX());
    EXPECT_EQ(kDesktopHeight - h, popup->GetPosY());
    popup->SetPosClamped(kDesktopWidth - 5, kDesktopHeight - 5, false);
    EXPECT_EQ(kDesktopWidth - 5, popup->GetPosX());
    EXPECT_EQ(kDesktopHeight - 5, popup->GetPosY());
}

// ---- Descriptions ------------------------------------------------------------------------------

class MenuDescriptionTest : public gui_menu_test::MenuTest {
protected:
    // Tokens of the text form of Main's description.
    std::vector<std::string> SavedTokens(const char* file = "menu.txt") {
        return gui_test::DescriptionTokens(gui_test::SaveDescription(main_, file, false));
    }
    // Whether tokens hold the run words (in order, next to each other).
    static bool HasRun(const std::vector<std::string>& tokens, const std::vector<std::string>& words) {
        // std::search finds the words as one unbroken run. A keyword with another value, or a new
        // keyword written between two of them, makes the match fail.
        return std::search(tokens.begin(), tokens.end(), words.begin(), words.end()) != tokens.end();
    }
};

TEST_F(MenuDescriptionTest, ItemStatesAreReadAndWrittenAsWords) {
    const struct {
        const char* properties;
        // The numbers stand for the words: 1 NONE, 2 SELECT, 3 PRESS, 4 RAISE, and 0 for a word
        // that was not accepted. A property left out keeps its default, 2 for over and 1 for
        // press.
        int over, press;
        const char* overWord;
        const char* pressWord;
        // The text is compared letter for letter, with the spelling the code prints. RAISE is
        // refused for the press state, and words are case sensitive, so "raise" is refused as
        // well.
        const char* report;
    } kCases[] = {
        {"BUTTONS_OVER_STATE RAISE BUTTONS_PRESS_STATE PRESS", 4, 3, "RAISE", "PRESS", nullptr},
        {"BUTTONS_OVER_STATE PRESS BUTTONS_PRESS_STATE SELECT", 3, 2, "PRESS", "SELECT", nullptr},
        {"BUTTONS_OVER_STATE SELECT BUTTONS_PRESS_STATE NONE", 2, 1, "SELECT", "NONE", nullptr},
        {"BUTTONS_OVER_STATE NONE", 1, 1, "NONE", "NONE", nullptr},
        {"BUTTONS_PRESS_STATE RAISE", 2, 0, "SELECT", "UNKNOWN",
         "Incorect menu press state in CGUIMenu::ReadProperty. state: RAISE\n"},
        {"BUTTONS_OVER_STATE raise", 0, 1, "UNKNOWN", "NONE",
         "Incorect menu over state in CGUIMenu::ReadProperty. state: raise\n"},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.properties);
        BeginConsoleCapture();
        gui_test::RecordingWnd* main = LoadMain(Menu("POPUPMENU", "Popup", c.properties, Item("A", "", "A")));
        const std::string console = ConsoleText();
        // A bad word is reported and the reading goes on.
        ASSERT_NE(nullptr, main);
        // With a report expected this looks for its full text. With none it looks for "Incorect",
        // which must be missing, so an unexpected report of either kind fails the test.
        EXPECT_EQ(c.report != nullptr, console.find(c.report != nullptr ? c.report : "Incorect") != std::string::npos)
            << console;
        CGUIMenu* popup = MenuNamed("Popup");
        EXPECT_EQ(c.over, popup->GetItemDefaults().overState);
        EXPECT_EQ(c.press, popup->GetItemDefaults().pressState);
        // The item took the menu's defaults before reading its own properties.
        EXPECT_EQ(c.over, ItemNamed("A")->GetOverState());
        const std::vector<std::string> tokens = SavedTokens();
        EXPECT_TRUE(HasRun(tokens, {"BUTTONS_OVER_STATE", c.overWord, "BUTTONS_PRESS_STATE", c.pressWord}));
        Gui().RemoveWnd(main_);
        delete main_;
    }
}

TEST_F(MenuDescriptionTest, MenusAndItemsAreWrittenBackAndReadAgainUnchanged) {
    const std::string sub = Menu("SUBMENU", "Recent", "VERTICAL TRUE", Item("R1", "", "first.txt"));
    const std::string items =
        Item("File", "", "File", sub) +
        Item("Grid", "CANCHECK TRUE CHECKED TRUE GROUP 2 OPTION \"grid\" ATTRIBS \"a=1\" CANPRESS TRUE", "Grid") +
        Item("Save", "SHORTCUT \"Ctrl+S\" SHOWSHORTCUT TRUE", "Save") + Item("Sep", "SEPARATOR TRUE FLAT TRUE") +
        Item("Quit", "", "Quit");
    ASSERT_NE(nullptr, LoadMain(Menu("MAINMENU", "Bar", std::string(kAutoAll) + "FLAT_BUTTONS TRUE", items) +
                                Menu("POPUPMENU", "Popup", "VERTICAL TRUE HIDDEN", Item("P", "", "P"))));
    // The name first.txt matters: the text pass of the loop below loads this very file.
    const std::vector<std::string> tokens = SavedTokens("first.txt");
    EXPECT_TRUE(HasRun(tokens, {"MAINMENU", "\"Bar\""}));
    EXPECT_TRUE(HasRun(tokens, {"POPUPMENU", "\"Popup\""}));
    EXPECT_TRUE(HasRun(tokens, {"SUBMENU", "\"Recent\""}));
    // One run pins the order in which the menu's flags are written as well as their values. Flags
    // left out of the description are written too, with their defaults.
    EXPECT_TRUE(HasRun(tokens, {"VERTICAL", "FALSE", "AUTO_BUTTON_POSITION", "TRUE", "AUTO_BUTTON_WIDTH", "TRUE",
                                "AUTO_BUTTON_HEIGHT", "TRUE", "AUTO_TEXT_POSITION", "TRUE", "AUTO_MENU_WIDTH", "TRUE",
                                "AUTO_MENU_HEIGHT", "TRUE", "AUTO_MENU_POSITION", "TRUE", "SHOW_SHORTCUT", "FALSE",
                                "FLAT_BUTTONS", "TRUE", "BUTTONS_OVER_STATE", "SELECT", "BUTTONS_PRESS_STATE",
                                "NONE"}));
    EXPECT_TRUE(HasRun(tokens, {"CHECKED", "TRUE", "CANCHECK", "TRUE", "CANPRESS", "TRUE", "FLAT", "TRUE",
                                "SEPARATOR", "FALSE", "SHOWSHORTCUT", "FALSE", "GROUP", "2", "OPTION", "\"grid\"",
                                "ATTRIBS", "\"a=1\"", "SHORTCUT", "\"\""}));
    EXPECT_TRUE(HasRun(tokens, {"SHORTCUT", "\"Ctrl+S\""}));

    // Read back (text and binary form), each writes the same description again.
    for (bool binary : {false, true}) {
        SCOPED_TRACE(binary ? "binary" : "text");
        const std::string file = binary ? "first.bin" : "first.txt";
        if (binary) gui_test::SaveDescription(main_, file, true);
        auto* copy = new gui_test::RecordingWnd(Desktop(), &Recorder());
        ASSERT_EQ(0, copy->LoadFromFile(file.c_str()));
        Gui().AddWnd(copy);
        auto* grid = dynamic_cast<CGUIMenuItem*>(Find(copy, "Grid"));
        ASSERT_NE(nullptr, grid);
        EXPECT_TRUE(grid->IsChecked());
        EXPECT_EQ(2, grid->GetGroup());
        EXPECT_EQ(nuk::CStr("grid"), grid->GetOption());
        EXPECT_EQ(nuk::CStr("a=1"), grid->GetAttribs());
        EXPECT_TRUE(grid->GetShortcutText().IsEmpty());
        auto* save = dynamic_cast<CGUIMenuItem*>(Find(copy, "Save"));
        ASSERT_NE(nullptr, save);
        EXPECT_EQ(nuk::CStr("Ctrl+S"), save->GetShortcutText());
        // The label is a child of its item and is saved with it. Reading must take it over as the
        // shortcut label, since making a new one would give 2 children.
        EXPECT_EQ(1, save->GetControlCount());  // the one "Shortcut" label, found again
        auto* recent = dynamic_cast<CGUIMenu*>(Find(copy, "Recent"));
        ASSERT_NE(nullptr, recent);
        EXPECT_EQ(CGUIMenu::kSubmenu, recent->GetKind());
        // The copy is saved as text in both passes, so the binary pass is compared with the same
        // tokens and shows that both forms carry the same content.
        EXPECT_EQ(tokens, gui_test::DescriptionTokens(gui_test::SaveDescription(copy, "second.txt", false)));
        Gui().RemoveWnd(copy);
        delete copy;
    }
}

TEST_F(MenuDescriptionTest, AChildOtherThanAMenuItemFailsTheMenu) {
    BeginConsoleCapture();
    const std::string bad = "POPUPMENU \"Popup\" PROPERTIES END_OF_PROPERTIES CONTROLS BUTTON \"B\" PROPERTIES "
                            "END_OF_PROPERTIES END_OF_GUI_COMPONENT \"B\" END_OF_CONTROLS END_OF_GUI_COMPONENT \"Popup\"";
    EXPECT_EQ(nullptr, LoadMain(bad));
    EXPECT_NE(std::string::npos, ConsoleText().find("Failed to load popup menu.\n"));
}

TEST_F(MenuDescriptionTest, AnItemThatFailsToLoadFailsItsMenu) {
    BeginConsoleCapture();
    // BUTTONS_OVER_STATE PRESS is accepted; NONSENSE is what stops the reading. An unknown keyword
    // fails the load, while a bad word for a known one is reported and the reading goes on, as the
    // item state test shows.
    const std::string badSub = "SUBMENU \"S\" PROPERTIES BUTTONS_OVER_STATE PRESS NONSENSE 1 END_OF_PROPERTIES "
                               "END_OF_GUI_COMPONENT \"S\" ";
    EXPECT_EQ(nullptr, LoadMain(Menu("MAINMENU", "Bar", "", Item("File", "", "File", badSub))));
    const std::string console = ConsoleText();
    const size_t submenu = console.find("Failed to load submenu.\n");
    const size_t item = console.find("Failed to load menu item.\n");
    const size_t menu = console.find("Failed to load main menu.\n");
    EXPECT_NE(std::string::npos, submenu) << console;
    // The failure is reported from the inside out. A message that is missing gives npos, the
    // largest size_t, so it breaks the chain of comparisons unless it is the menu's, which has its
    // own check.
    EXPECT_TRUE(submenu < item && item < menu && menu != std::string::npos) << console;
}

TEST_F(MenuDescriptionTest, ASubmenuAfterOtherChildrenIsReportedAndStillFound) {
    const std::string children = "LABEL \"L\" PROPERTIES END_OF_PROPERTIES END_OF_GUI_COMPONENT \"L\" " +
                                 Menu("SUBMENU", "Late", "", Item("X", "", "X"));
    ASSERT_NE(nullptr, LoadMain(Menu("POPUPMENU", "Popup", "VERTICAL TRUE", Item("Host", "", "Host", children))));
    EXPECT_EQ(1, Rls("SUBMENU must be first control in MENUITEM"));
    EXPECT_EQ(MenuNamed("Late"), ItemNamed("Host")->GetSubmenu());
}

// ---- Drawing -----------------------------------------------------------------------------------

class MenuDrawingTest : public gui_menu_test::MenuTest {
protected:
    // Adding 0.5 before the cut to an integer rounds to the nearest value: 0.5 gives 127.5 + 0.5 =
    // 128. The parts are expected in 0 to 1.
    static uint32_t Colour(const float c[3]) {
        auto byte = [](float f) { return static_cast<unsigned>(f * 255.0f + 0.5f); };
        return gui_test::Rgb(byte(c[0]), byte(c[1]), byte(c[2]));
    }
    static uint32_t WinColour(CGUIDrawable& component, int index) {
        float c[3];
        component.GetWinColor(index, c);
        return Colour(c);
    }
    // Draws component's own canvas at its place and answers the reader.
    gui_test::CanvasReader& Drawn(CGUIDrawable& component) {
        // Draw brings the component's canvas up to date, and the reader then draws that canvas.
        // The result is the fixture's one reader, so pixels of a component must be read before
        // another is drawn.
        component.Draw();
        reader_.Draw(component, component.GetCanvas());
        return reader_;
    }
    // As large as the desktop, so Pixel takes the same absolute coordinates as GetAbsPosX and
    // GetAbsPosY answer.
    gui_test::CanvasReader reader_{kDesktopWidth, kDesktopHeight};
};

TEST_F(MenuDrawingTest, AMenuIsARaisedPanelInTheMenuColour) {
    // No AUTO_* flag is given, so the size stays as written and the panel covers x 20 to 79 and y
    // 20 to 59. The pixels below are its outermost lines and one point inside.
    ASSERT_NE(nullptr, LoadMain(Menu("POPUPMENU", "Popup", "VERTICAL TRUE POSX 20 POSY 20 WIDTH 60 HEIGHT 40", "")));
    CGUIMenu* popup = MenuNamed("Popup");
    const uint32_t menu = platform::GetSysColor(platform::kColorMenu);
    gui_test::CanvasReader& r = Drawn(*popup);
    EXPECT_EQ(menu, r.Pixel(50, 40));
    EXPECT_EQ(WinColour(*popup, 4), r.Pixel(20, 30));  // left edge: light
    EXPECT_EQ(WinColour(*popup, 4), r.Pixel(50, 20));  // top edge
    EXPECT_EQ(WinColour(*popup, 3), r.Pixel(79, 40));  // right edge: dark
    EXPECT_EQ(WinColour(*popup, 3), r.Pixel(50, 59));  // bottom edge
}

TEST_F(MenuDrawingTest, ASeparatorIsAGrooveAcrossItsColumn) {
    const std::string items = Item("A", "", "Entry") + Item("Sep", "SEPARATOR TRUE") + Item("B", "", "Entry");
    ASSERT_NE(nullptr, LoadMain(Menu("POPUPMENU", "Popup", std::string("VERTICAL TRUE POSX 20 POSY 20 ") + kAutoAll,
                                     items)));
    CGUIMenuItem* sep = ItemNamed("Sep");
    ASSERT_EQ(7, sep->GetHeight());
    const int x0 = sep->GetAbsPosX();
    const int y0 = sep->GetAbsPosY();
    gui_test::CanvasReader& r = Drawn(*sep);
    const uint32_t dark = WinColour(*sep, 3);
    const uint32_t light = WinColour(*sep, 4);
    // The three points lie near the groove's start, in its middle and near its end. The check at
    // x0 + 1 further down shows that it does not reach the item's left edge.
    for (int x : {x0 + 3, x0 + sep->GetWidth() / 2, x0 + sep->GetWidth() - 5}) {
        EXPECT_EQ(dark, r.Pixel(x, y0 + 3)) << x;
        EXPECT_EQ(light, r.Pixel(x, y0 + 4)) << x;
        EXPECT_NE(dark, r.Pixel(x, y0 + 1)) << x;
    }
    EXPECT_NE(dark, r.Pixel(x0 + 1, y0 + 3));
}

TEST_F(MenuDrawingTest, ItemsShowTheirCheckTheirHighlightAndTheirArrow) {
    const std::string items = Item("Tick", "CANCHECK TRUE", "Tick") +
                              Item("More", "", "More", Menu("SUBMENU", "Sub", "", Item("X", "", "X")));
    ASSERT_NE(nullptr, LoadMain(Menu("POPUPMENU", "Popup", std::string("VERTICAL TRUE POSX 20 POSY 20 ") + kAutoAll,
                                     items)));
    CGUIMenuItem* tick = ItemNamed("Tick");
    CGUIMenuItem* more = ItemNamed("More");
    const int x = tick->GetAbsPosX();
    const int m = tick->GetAbsPosY() + tick->GetHeight() / 2;
    // Pixels of the tick's area in its colour (text state 7).
    auto tickPixels = [&](gui_test::CanvasReader& r) {
        int r0 = 0, g0 = 0, b0 = 0;
        bool own = false;
        tick->GetStateColor(gui::kTextChecked, r0, g0, b0, own);
        const uint32_t colour = gui_test::Rgb(r0, g0, b0);
        int count = 0;
        // The area is 10 pixels wide and 9 high around the middle row, inside the box whose left
        // edge is at x + 4.
        for (int px = x + 6; px <= x + 15; ++px)
            for (int py = m - 4; py <= m + 4; ++py) count += r.Pixel(px, py) == colour ? 1 : 0;
        return count;
    };
    EXPECT_EQ(0, tickPixels(Drawn(*tick)));
    EXPECT_EQ(WinColour(*tick, 3), reader_.Pixel(x + 4, m));  // the sunken box's dark left edge
    tick->SetChecked(true, false);
    EXPECT_GT(tickPixels(Drawn(*tick)), 3);

    // Under the mouse (over state SELECT) the item is filled with the highlight colour.
    EXPECT_NE(WinColour(*more, 1), Drawn(*more).Pixel(more->GetAbsPosX() + 10, more->GetAbsPosY() + 2));
    more->SetSelected(true);
    EXPECT_EQ(WinColour(*more, 1), Drawn(*more).Pixel(more->GetAbsPosX() + 10, more->GetAbsPosY() + 2));
    // The submenu's arrow at the right end, in the text colour of state 9.
    int r0 = 0, g0 = 0, b0 = 0;
    bool own = false;
    more->GetStateColor(gui::kTextCheckedAndFocused, r0, g0, b0, own);
    // The arrow lies in the 17 pixels kept free at the right end of an item in a column. The
    // reader still holds More, which was drawn last.
    const int arrowX = more->GetAbsPosX() + more->GetWidth() - 8;
    EXPECT_EQ(gui_test::Rgb(r0, g0, b0), reader_.Pixel(arrowX, more->GetAbsPosY() + more->GetHeight() / 2));
}

}  // namespace
