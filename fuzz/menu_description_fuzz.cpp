// Menus read from a window description and then worked: every menu is laid out again, every
// submenu opened and closed, every item's check toggled and its shortcut registered anew.
// Whatever the description held, the open-submenu counts come back to 0 once the menus are
// closed, and no item keeps a shortcut id without a shortcut text.

#include <string>
#include <vector>

#include "fuzz/GuiFuzzSupport.h"
#include "libkestle/gui/controls/Menu.h"
#include "libkestle/gui/controls/MenuItem.h"

namespace {

// Goes depth first and lists a menu before the menus nested below it. root must not be null, and
// the pointers gathered stay owned by the tree, so they hold only while the window lives.
void CollectMenus(CGUIHierarchyObject* root, std::vector<CGUIMenu*>& menus) {
    if (auto* menu = dynamic_cast<CGUIMenu*>(root)) menus.push_back(menu);
    for (int i = 0; i < root->GetControlCount(); ++i) CollectMenus(root->GetControl(i), menus);
}

void WorkMenu(CGUIMenu& menu) {
    menu.RecalcLayout();
    menu.Show();
    for (int i = 0; i < menu.GetControlCount(); ++i) {
        auto* item = dynamic_cast<CGUIMenuItem*>(menu.GetControl(i));
        // Controls that are not menu items are passed over, as is a menu item without a submenu
        // further down.
        if (item == nullptr) continue;
        item->ToggleCheck(true);
        item->RegisterItemShortcut();
        // The check runs one way: an id needs a text, but a text whose id is -1 passes.
        FUZZ_CHECK(item->GetShortcutId() == -1 || !item->GetShortcutText().IsEmpty(), "a shortcut without text");
        if (CGUIMenu* submenu = item->GetSubmenu()) {
            // The same submenu is opened directly and then handed to its parent's switch, so the
            // count checked below must come out right after both calls.
            submenu->OpenSubmenu(false);
            menu.SwitchSubmenus(submenu, true);
        }
    }
    menu.CloseAllSubmenus();
    // Checked before Hide, so that the 0 is owed to CloseAllSubmenus alone.
    FUZZ_CHECK(menu.GetOpenSubmenuCount() == 0, "submenus counted open after all were closed");
    menu.Hide();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    CGUIWnd wnd(nullptr);
    // A description that fails to load is an ordinary outcome for fuzzed bytes, not a finding, and
    // its menus are not worked.
    if (fuzz::LoadDescriptionInput(wnd, data, size) != 0) return 0;
    std::vector<CGUIMenu*> menus;
    // All menus are gathered before the first is worked, so opening and closing them cannot
    // disturb the walk.
    CollectMenus(&wnd, menus);
    for (CGUIMenu* menu : menus) WorkMenu(*menu);
    return 0;
}

void fuzz::WriteSeeds(fuzz::SeedSink& sink) {
    fuzz::AddExampleDescriptions(sink);
    CGUIWnd wnd(nullptr);
    // Covers a submenu nested in a bar, a separator, a checked item in a group, and a popup whose
    // shortcut names the odd key "Nope".
    const int loaded = wnd.LoadFromString(R"(WINDOW "Main" PROPERTIES WIDTH 200 HEIGHT 100 END_OF_PROPERTIES
  CONTROLS
    MAINMENU "Bar" PROPERTIES AUTO_BUTTON_POSITION TRUE AUTO_BUTTON_WIDTH TRUE AUTO_BUTTON_HEIGHT TRUE
        AUTO_TEXT_POSITION TRUE AUTO_MENU_HEIGHT TRUE AUTO_MENU_POSITION TRUE FLAT_BUTTONS TRUE
        BUTTONS_OVER_STATE RAISE BUTTONS_PRESS_STATE PRESS END_OF_PROPERTIES
      CONTROLS
        MENUITEM "File" PROPERTIES TEXT "File" END_OF_TEXT END_OF_PROPERTIES
          CONTROLS
            SUBMENU "FileMenu" PROPERTIES VERTICAL TRUE AUTO_MENU_WIDTH TRUE SHOW_SHORTCUT TRUE END_OF_PROPERTIES
              CONTROLS
                MENUITEM "Open" PROPERTIES SHORTCUT "Ctrl+O" TEXT "Open" END_OF_TEXT END_OF_PROPERTIES
                END_OF_GUI_COMPONENT "Open"
                MENUITEM "Sep" PROPERTIES SEPARATOR TRUE END_OF_PROPERTIES END_OF_GUI_COMPONENT "Sep"
                MENUITEM "Grid" PROPERTIES CANCHECK TRUE CHECKED TRUE GROUP 1 OPTION "o" ATTRIBS "a"
                  SHORTCUT "Ctrl+Shift+G" END_OF_PROPERTIES END_OF_GUI_COMPONENT "Grid"
              END_OF_CONTROLS
            END_OF_GUI_COMPONENT "FileMenu"
          END_OF_CONTROLS
        END_OF_GUI_COMPONENT "File"
      END_OF_CONTROLS
    END_OF_GUI_COMPONENT "Bar"
    POPUPMENU "Popup" PROPERTIES VERTICAL TRUE HIDDEN END_OF_PROPERTIES
      CONTROLS
        MENUITEM "Bad" PROPERTIES SHORTCUT "Ctrl+Nope" SHOWSHORTCUT TRUE END_OF_PROPERTIES END_OF_GUI_COMPONENT "Bad"
      END_OF_CONTROLS
    END_OF_GUI_COMPONENT "Popup"
  END_OF_CONTROLS
END_OF_GUI_COMPONENT "Main")");
    // If this text does not load, the example descriptions added above remain the only seeds.
    if (loaded != 0) return;
    for (bool binary : {false, true}) {
        const char* file = binary ? "menus.bin" : "menus.txt";
        sink.Add(file, fuzz::WriteDescription(wnd, file, binary));
    }
}
