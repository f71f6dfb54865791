// Check boxes, radio groups, dragging edges and log trees in window descriptions. For every
// one in a window that loads: a radio group's selected box is one of its own check-box
// children and checked; a dragging edge's edge is one of the eight; an active log tree's
// three parts are its own children of the right classes. What loads writes out and loads
// again.

#include <string>

#include "fuzz/GuiFuzzSupport.h"
#include "libkestle/gui/controls/CheckBox.h"
#include "libkestle/gui/controls/DraggingEdge.h"
#include "libkestle/gui/controls/Menu.h"
#include "libkestle/gui/controls/RadioButton.h"
#include "libkestle/gui/controls/TreeLog.h"
#include "libkestle/gui/controls/TreeView.h"

namespace {

using fuzz::IsChildOf;

// Checks a component before its children. The class tests are separate ifs, and a component that
// matches none of them is still walked for its children.
void CheckTree(const CGUIHierarchyObject* component) {
    if (auto* group = dynamic_cast<const CGUIRadioButton*>(component)) {
        // No selection is valid, so a null box passes. For a box that is set, the child test runs
        // before IsChecked, which keeps a pointer to a box outside the group from being read.
        const CGUICheckBox* selected = group->GetSelected();
        FUZZ_CHECK(selected == nullptr || (IsChildOf(group, selected) && selected->IsChecked()),
                   "a radio group selects what is not its checked box");
        // Both accessors must agree in each direction: a null box needs a negative index, and a
        // set box needs an index of 0 or more.
        FUZZ_CHECK((selected == nullptr) == (group->GetSelectedIndex() < 0), "selected box and index disagree");
    }
    // The range test includes both ends and relies on kTop being the lowest edge value and
    // kBottomRight the highest. An edge value added outside that span would be reported here.
    if (auto* edge = dynamic_cast<const CGUIDraggingEdge*>(component))
        FUZZ_CHECK(edge->GetEdge() >= CGUIDraggingEdge::kTop && edge->GetEdge() <= CGUIDraggingEdge::kBottomRight,
                   "a dragging edge outside the eight edges");
    if (auto* log = dynamic_cast<const CGUITreeLog*>(component)) {
        // The parts are all or nothing: an active log must own all three, while an inactive one
        // must hold none, even if one or two suitable children are present.
        if (log->IsActive()) {
            FUZZ_CHECK(IsChildOf(log, log->GetLogTree()) && IsChildOf(log, log->GetTypeTree()) &&
                           IsChildOf(log, log->GetPopupMenu()),
                       "an active log tree uses a part that is not its child");
            // This follows the child checks because it calls into the parts. IsKindOf compares by
            // class name, so renaming either class means changing the string here too.
            FUZZ_CHECK(log->GetLogTree()->IsKindOf("CGUITextTreeView") && log->GetPopupMenu()->IsKindOf("CGUIMenu"),
                       "a log tree part of the wrong class");
        } else {
            // For example, if the log "partial" in the seed below loads as inactive, its popup
            // menu may stay in the tree as a child, but GetPopupMenu must still answer null.
            FUZZ_CHECK(log->GetLogTree() == nullptr && log->GetTypeTree() == nullptr && log->GetPopupMenu() == nullptr,
                       "an inactive log tree keeps a part");
        }
    }
    // Log trees, menus and groups are containers themselves, so their contents are walked as well;
    // the recursion ends at components without children.
    for (int i = 0; i < component->GetControlCount(); ++i) CheckTree(component->GetControl(i));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // The walk starts at the window itself, which is a component like those below it.
    fuzz::ReadWriteRead(data, size, [](CGUIWnd& wnd) { CheckTree(&wnd); });
    return 0;
}

void fuzz::WriteSeeds(fuzz::SeedSink& sink) {
    fuzz::AddExampleDescriptions(sink);
    CGUIWnd wnd(nullptr);
    // The group has two boxes marked CHECKED, though it can report only one as selected, and a
    // label that is no check box. The edge gives two words after BOX_EDGE, and the name "TypeShow"
    // serves both a menu item and the submenu inside it. One log tree has both trees and a menu,
    // the other just a menu.
    const int loaded = wnd.LoadFromString(R"(WINDOW "Main" PROPERTIES WIDTH 300 HEIGHT 200 END_OF_PROPERTIES
  CONTROLS
    CHECKBOX "alone" PROPERTIES CHECKED SOUND_CLICK "click.wav" WIDTH 100 HEIGHT 16 END_OF_PROPERTIES
    END_OF_GUI_COMPONENT "alone"
    RADIOBUTTON "group" PROPERTIES WIDTH 120 HEIGHT 60 END_OF_PROPERTIES
      CONTROLS
        CHECKBOX "a" PROPERTIES CHECKED WIDTH 100 HEIGHT 16 END_OF_PROPERTIES END_OF_GUI_COMPONENT "a"
        CHECKBOX "b" PROPERTIES POSY 20 CHECKED WIDTH 100 HEIGHT 16 END_OF_PROPERTIES END_OF_GUI_COMPONENT "b"
        LABEL "note" PROPERTIES POSY 40 WIDTH 100 HEIGHT 16 END_OF_PROPERTIES END_OF_GUI_COMPONENT "note"
      END_OF_CONTROLS
    END_OF_GUI_COMPONENT "group"
    DRAGGING_EDGE "corner" PROPERTIES BOX_EDGE LEFT TOP_RIGHT POSX 290 WIDTH 10 HEIGHT 10 END_OF_PROPERTIES
    END_OF_GUI_COMPONENT "corner"
    TREE_LOG "log" PROPERTIES WIDTH 300 HEIGHT 100 END_OF_PROPERTIES
      CONTROLS
        TEXT_TREE_VIEW "LogTree" PROPERTIES WIDTH 150 HEIGHT 100 END_OF_PROPERTIES
          CONTROLS
            SCROLLPANEL "_ScrollPanel" PROPERTIES WIDTH 134 HEIGHT 100 END_OF_PROPERTIES
              CONTROLS
                TREE_CONTROL "LogItem" PROPERTIES WIDTH 134 HEIGHT 16 END_OF_PROPERTIES END_OF_GUI_COMPONENT "LogItem"
              END_OF_CONTROLS
            END_OF_GUI_COMPONENT "_ScrollPanel"
          END_OF_CONTROLS
        END_OF_GUI_COMPONENT "LogTree"
        TEXT_TREE_VIEW "TypeTree" PROPERTIES POSX 150 WIDTH 150 HEIGHT 100 END_OF_PROPERTIES
          CONTROLS
            SCROLLPANEL "_ScrollPanel" PROPERTIES WIDTH 134 HEIGHT 100 END_OF_PROPERTIES
              CONTROLS
                TREE_CONTROL "TypeItem" PROPERTIES WIDTH 134 HEIGHT 16 END_OF_PROPERTIES END_OF_GUI_COMPONENT "TypeItem"
              END_OF_CONTROLS
            END_OF_GUI_COMPONENT "_ScrollPanel"
          END_OF_CONTROLS
        END_OF_GUI_COMPONENT "TypeTree"
        POPUPMENU "PopupMenu" PROPERTIES VERTICAL TRUE END_OF_PROPERTIES
          CONTROLS
            MENUITEM "TypeShow" PROPERTIES WIDTH 100 HEIGHT 16 END_OF_PROPERTIES
              CONTROLS
                SUBMENU "TypeShow" PROPERTIES VERTICAL TRUE END_OF_PROPERTIES
                  CONTROLS
                    MENUITEM "TypeShowNo" PROPERTIES CANCHECK TRUE END_OF_PROPERTIES END_OF_GUI_COMPONENT "TypeShowNo"
                  END_OF_CONTROLS
                END_OF_GUI_COMPONENT "TypeShow"
              END_OF_CONTROLS
            END_OF_GUI_COMPONENT "TypeShow"
            MENUITEM "ClearLog" PROPERTIES WIDTH 100 HEIGHT 16 END_OF_PROPERTIES END_OF_GUI_COMPONENT "ClearLog"
          END_OF_CONTROLS
        END_OF_GUI_COMPONENT "PopupMenu"
      END_OF_CONTROLS
    END_OF_GUI_COMPONENT "log"
    TREE_LOG "partial" CONTROLS
      POPUPMENU "PopupMenu" END_OF_GUI_COMPONENT "PopupMenu"
    END_OF_CONTROLS END_OF_GUI_COMPONENT "partial"
  END_OF_CONTROLS
END_OF_GUI_COMPONENT "Main")");
    // Writing seeds from a window that failed to load would store a partial tree, so nothing more
    // is added in that case.
    if (loaded != 0) return;
    // Both seeds come from the same loaded window, once as text and once as binary, so the two
    // stream forms start from the same tree. The text is the writer's own output, not the string
    // above.
    sink.Add("choices.txt", fuzz::WriteDescription(wnd, "seed.txt", false));
    sink.Add("choices.bin", fuzz::WriteDescription(wnd, "seed.bin", true));
}
