#pragma once
// Test fixture of list boxes: a recording main window "Main" (300 x 200) that reads a list
// box "L" from a window description, the way list boxes are made: its scroll panel's
// children are the first items and the templates.

#include <string>

#include "libkestle/gui/controls/ListBox.h"
#include "libkestle/gui/controls/ScrollBar.h"
#include "libkestle/gui/controls/ScrollPanel.h"
#include "support/GuiFilesTest.h"

namespace gui_test {

class ListBoxTestBase : public GuiFilesTest {
protected:
    // A plain control entry of width x height.
    static std::string Item(const char* name, int width, int height, const std::string& properties = "") {
        return std::string("CONTROL \"") + name + "\" PROPERTIES POSX 0 POSY 0 WIDTH " + std::to_string(width) +
               " HEIGHT " + std::to_string(height) + " " + properties + " END_OF_PROPERTIES END_OF_GUI_COMPONENT \"" +
               name + "\" ";
    }
    // The list box entry: at 10, 10 (120 x 100); its panel at 0, 0 (100 x 100) clipping its
    // whole area; a vertical scroll bar with a track of 300 pixels at the right.
    static std::string ListEntry(const std::string& listProperties, const std::string& items,
                                 const std::string& panelProperties = "") {
        std::string text = "LISTBOX \"L\" PROPERTIES POSX 10 POSY 10 WIDTH 120 HEIGHT 100 " + listProperties +
                           " END_OF_PROPERTIES CONTROLS SCROLLPANEL \"P\" PROPERTIES POSX 0 POSY 0 WIDTH 100 HEIGHT 100 "
                           "CLIPPING_POSX 0 CLIPPING_POSY 0 CLIPPING_WIDTH 100 CLIPPING_HEIGHT 100 CLIPPING_ENABLED " +
                           panelProperties + " END_OF_PROPERTIES ";
        if (!items.empty()) text += "CONTROLS " + items + "END_OF_CONTROLS ";
        text += "END_OF_GUI_COMPONENT \"P\" SCROLLBAR \"B\" PROPERTIES VERTICAL SCROLL_AREA_LENGTH 300 POSX 100 POSY 0 "
                "WIDTH 20 HEIGHT 100 END_OF_PROPERTIES END_OF_GUI_COMPONENT \"B\" END_OF_CONTROLS "
                "END_OF_GUI_COMPONENT \"L\" ";
        return text;
    }
    // Main holding the list box; null when the description failed.
    CGUIListBox* LoadList(const std::string& listProperties, const std::string& items,
                          const std::string& panelProperties = "") {
        main_ = AddMainWnd("Main", 0, 0, 300, 200);
        const std::string text = "WINDOW \"Main\" PROPERTIES POSX 0 POSY 0 WIDTH 300 HEIGHT 200 END_OF_PROPERTIES "
                                 "CONTROLS " +
                                 ListEntry(listProperties, items, panelProperties) +
                                 "END_OF_CONTROLS END_OF_GUI_COMPONENT \"Main\"";
        if (main_->LoadFromString(text.c_str()) != 0) return nullptr;
        list_ = dynamic_cast<CGUIListBox*>(main_->FindControl("L"));
        if (list_ != nullptr) panel_ = list_->GetScrollPanel();
        Recorder().Clear();
        return list_;
    }
    // count items copied from template, named Item<i>, appended and laid out once.
    void AddItems(const char* pattern, int count) {
        for (int i = 0; i < count; ++i)
            list_->AddItem(pattern, ("Item" + std::to_string(list_->GetItemCount())).c_str(), "", false, false, -1);
        list_->UpdateScrollBar();
        list_->LayoutItems();
    }
    int ItemY(int index) { return list_->GetItem(index)->GetPosY(); }

    RecordingWnd* main_ = nullptr;
    CGUIListBox* list_ = nullptr;
    CGUIScrollPanel* panel_ = nullptr;
};

}  // namespace gui_test
