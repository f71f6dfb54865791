#pragma once
// Test helper of the tree views: the description of a window holding one tree view "Tree"
// (200 x 100 at 10, 10) whose scroll panel (184 x 100, clipped to itself) holds the given
// entries, beside a vertical scroll bar; and the entry of a tree-control template.

#include <string>

namespace gui_test {

// A TREE_CONTROL entry named name, width x height, its text at 4, 2.
inline std::string TreeControlEntry(const char* name, int height = 20, const std::string& extra = std::string()) {
    return std::string("TREE_CONTROL \"") + name + "\" PROPERTIES POSX 0 POSY 0 WIDTH 184 HEIGHT " +
           std::to_string(height) + " LOCALIZE FALSE " + extra +
           " TEXT \"\" POSX 4 POSY 2 END_OF_TEXT END_OF_PROPERTIES END_OF_GUI_COMPONENT \"" + name + "\" ";
}

// type is TREE_VIEW or TEXT_TREE_VIEW; ownEntries stand in the tree view's own CONTROLS block
// before its parts.
inline std::string TreeViewWindow(const char* type, const std::string& panelEntries,
                                  const std::string& ownEntries = std::string()) {
    return std::string("WINDOW \"W\" PROPERTIES POSX 0 POSY 0 WIDTH 300 HEIGHT 200 END_OF_PROPERTIES CONTROLS ") +
           type +
           " \"Tree\" PROPERTIES POSX 10 POSY 10 WIDTH 200 HEIGHT 100 LOCALIZE FALSE END_OF_PROPERTIES CONTROLS " +
           ownEntries +
           "SCROLLPANEL \"_ScrollPanel\" PROPERTIES POSX 0 POSY 0 WIDTH 184 HEIGHT 100 CLIPPING_POSX 0 "
           "CLIPPING_POSY 0 CLIPPING_WIDTH 184 CLIPPING_HEIGHT 100 CLIPPING_ENABLED END_OF_PROPERTIES CONTROLS " +
           panelEntries +
           "END_OF_CONTROLS END_OF_GUI_COMPONENT \"_ScrollPanel\" "
           "SCROLLBAR \"_ScrollBar\" PROPERTIES VERTICAL POSX 184 POSY 0 WIDTH 16 HEIGHT 100 SCROLL_AREA_LENGTH 68 "
           "END_OF_PROPERTIES END_OF_GUI_COMPONENT \"_ScrollBar\" "
           "END_OF_CONTROLS END_OF_GUI_COMPONENT \"Tree\" END_OF_CONTROLS END_OF_GUI_COMPONENT \"W\"";
}

}  // namespace gui_test
