#pragma once
// Test helpers of the menus: descriptions of menus and items put together from their parts,
// a main window "Main" (at 0, 0, recording its notifications) loaded from such a description
// on the GUI harness with DejaVu fonts, and the text metrics the layout works with.

#include <string>

#include "support/GuiTextSupport.h"
#include "libkestle/core/render/DesktopWnd.h"
#include "libkestle/gui/GUITextOut.h"
#include "libkestle/gui/controls/Menu.h"
#include "libkestle/gui/controls/MenuItem.h"

namespace gui_menu_test {

// MENUITEM "name" with properties, an optional text (not localized) and children.
inline std::string Item(const std::string& name, const std::string& properties = "", const std::string& text = "",
                        const std::string& children = "") {
    std::string out = "MENUITEM \"" + name + "\" PROPERTIES " + properties + " LOCALIZE FALSE ";
    if (!text.empty()) out += "TEXT \"" + text + "\" END_OF_TEXT ";
    out += "END_OF_PROPERTIES ";
    if (!children.empty()) out += "CONTROLS " + children + " END_OF_CONTROLS ";
    return out + "END_OF_GUI_COMPONENT \"" + name + "\" ";
}

// A menu of the given type keyword (MAINMENU, POPUPMENU, SUBMENU) holding items.
inline std::string Menu(const std::string& keyword, const std::string& name, const std::string& properties,
                        const std::string& items) {
    std::string out = keyword + " \"" + name + "\" PROPERTIES " + properties + " END_OF_PROPERTIES ";
    if (!items.empty()) out += "CONTROLS " + items + " END_OF_CONTROLS ";
    return out + "END_OF_GUI_COMPONENT \"" + name + "\" ";
}

// Every layout flag of a menu.
constexpr const char* kAutoAll =
    "AUTO_BUTTON_POSITION TRUE AUTO_BUTTON_WIDTH TRUE AUTO_BUTTON_HEIGHT TRUE AUTO_TEXT_POSITION TRUE "
    "AUTO_MENU_WIDTH TRUE AUTO_MENU_HEIGHT TRUE AUTO_MENU_POSITION TRUE ";

class MenuTest : public gui_text_test::GuiTextTest {
protected:
    // Loads "Main" (width x height at 0, 0) with the controls and lists it with the window
    // manager; null when the description failed.
    gui_test::RecordingWnd* LoadMain(const std::string& controls, int width = kDesktopWidth,
                                     int height = kDesktopHeight) {
        const std::string text = "WINDOW \"Main\" PROPERTIES POSX 0 POSY 0 WIDTH " + std::to_string(width) +
                                 " HEIGHT " + std::to_string(height) + " END_OF_PROPERTIES CONTROLS " + controls +
                                 " END_OF_CONTROLS END_OF_GUI_COMPONENT \"Main\"";
        auto* main = new gui_test::RecordingWnd(Desktop(), &Recorder());
        if (main->LoadFromString(text.c_str()) != 0) {
            delete main;
            return nullptr;
        }
        Gui().AddWnd(main);
        Pump();
        main_ = main;
        return main;
    }
    CGUIMenu* MenuNamed(const char* name) { return dynamic_cast<CGUIMenu*>(Find(main_, name)); }
    CGUIMenuItem* ItemNamed(const char* name) { return dynamic_cast<CGUIMenuItem*>(Find(main_, name)); }

    // Text metrics of the default font, which the items use.
    int FontHeight() { return Desktop()->GetGUITextOut()->GetFontHeight(0); }
    int Width(const char* text) { return Desktop()->GetGUITextOut()->GetTextWidth(0, text); }

    // The mouse at the middle of component.
    void MoveOver(CGUIDrawable* component, int buttons = 0) {
        MoveTo(component->GetAbsPosX() + component->GetWidth() / 2,
               component->GetAbsPosY() + component->GetHeight() / 2, buttons);
    }
    // "sender:code" of the notifications Main received with these codes.
    std::vector<std::string> Choices(std::initializer_list<int> codes = {gui::kNotifyClicked, CGUIMenu::kNotifyChosen}) {
        std::vector<std::string> out;
        for (const gui_test::SNotice& n : Recorder().Notices())
            for (int code : codes)
                if (n.code == code) out.push_back(n.sender + ":" + std::to_string(n.code));
        return out;
    }

    // The first component named name in the subtree of root (depth first).
    static CGUIHierarchyObject* Find(CGUIHierarchyObject* root, const char* name) {
        if (root == nullptr) return nullptr;
        if (root->GetName() == name) return root;
        for (int i = 0; i < root->GetControlCount(); ++i)
            if (CGUIHierarchyObject* found = Find(root->GetControl(i), name)) return found;
        return nullptr;
    }

    gui_test::RecordingWnd* main_ = nullptr;
};

}  // namespace gui_menu_test
