/*
 * Ties each type keyword of a window description to an id, a failure message, a factory and an
 * optional hook that runs after the control is added. Everything rests on the one table kTypes,
 * where a row's position is its id less one. GetGUIControlType goes from an id to its row, while
 * the words and ids arrays present the same table as two parallel lists for reading keywords. A
 * new type therefore needs its row and its enum id at matching places, and a raised kTypeCount.
 */
#include "libkestle/gui/ControlTypes.h"

#include "libkestle/gui/controls/Button.h"
#include "libkestle/gui/controls/CheckBox.h"
#include "libkestle/gui/controls/ComboBox.h"
#include "libkestle/gui/Control.h"
#include "libkestle/gui/controls/DraggingEdge.h"
#include "libkestle/gui/controls/Edit.h"
#include "libkestle/gui/controls/FloatEdit.h"
#include "libkestle/gui/controls/ListBox.h"
#include "libkestle/gui/controls/Menu.h"
#include "libkestle/gui/controls/ProgressBar.h"
#include "libkestle/gui/controls/RadioButton.h"
#include "libkestle/gui/controls/ScrollBar.h"
#include "libkestle/gui/controls/SelectBox.h"
#include "libkestle/gui/controls/StackedBar.h"
#include "libkestle/gui/controls/TabSheet.h"
#include "libkestle/gui/controls/Terminal.h"
#include "libkestle/gui/controls/TimerComponent.h"
#include "libkestle/gui/controls/TrackBar.h"
#include "libkestle/gui/controls/TreeLog.h"
#include "libkestle/gui/controls/TreeView.h"

namespace {

// The plain control kinds are made by the loader itself (it sets their kind and reads the
// custom type name), so their rows carry the plain factory.
constexpr const char* kPlainFailure = "Failed to load label or control.\n";

// One row per type keyword, in id order (id = index + 1). A row without a factory is a
// control class this engine does not have yet.
const SGUIControlType kTypes[gui_types::kTypeCount] = {
    {"WINDOW", nullptr, nullptr, nullptr},
    {"CONTROL", kPlainFailure, &NewGUIControl<CGUIControl>, nullptr},
    {"CAPTION", kPlainFailure, &NewGUIControl<CGUIControl>, nullptr},
    {"CONTAINER", kPlainFailure, &NewGUIControl<CGUIControl>, nullptr},
    {"LABEL", kPlainFailure, &NewGUIControl<CGUIControl>, nullptr},
    {"CUSTOM_CONTROL", kPlainFailure, &NewGUIControl<CGUIControl>, nullptr},
    {"CUSTOM_LABEL", kPlainFailure, &NewGUIControl<CGUIControl>, nullptr},
    {"DRAGGING_EDGE", "Failed to load dragging edge bar.\n", &NewGUIControl<CGUIDraggingEdge>, nullptr},
    {"BUTTON", "Failed to load button.\n", &NewGUIControl<CGUIButton>, nullptr},
    {"CHECKBOX", "Failed to load checkbox.\n", &NewGUIControl<CGUICheckBox>, nullptr},
    {"LISTBOX", "Failed to load listbox.\n", &NewGUIControl<CGUIListBox>, nullptr},
    {"COMBOBOX", "Failed to load combo box.\n", &NewGUIControl<CGUIComboBox>, nullptr},
    {"EDIT", "Failed to load edit.\n", &NewGUIControl<CGUIEdit>, nullptr},
    {"RADIOBUTTON", "Failed to load radio button.\n", &NewGUIControl<CGUIRadioButton>, nullptr},
    {"PROGRESS", "Failed to load progress bar.\n", &NewGUIControl<CGUIProgressBar>, nullptr},
    {"STACKEDBAR", "Failed to load stacked bar.\n", &NewGUIControl<CGUIStackedBar>, nullptr},
    {"SCROLLBAR", "Failed to load scrollbar.\n", &NewGUIControl<CGUIScrollBar>, nullptr},
    {"TRACKBAR", "Failed to load trackbar.\n", &NewGUIControl<CGUITrackBar>, nullptr},
    {"TABSHEET", "Failed to load tab sheet.\n", &NewGUIControl<CGUITabSheet>, nullptr},
    {"TIMER", "Failed to load timer.\n", &NewGUIControl<CGUITimerComponent>, nullptr},
    {"SELECTBOX", "Failed to load select box.\n", &NewGUIControl<CGUISelectBox>, nullptr},
    {"TERMINAL", "Failed to load terminal.\n", &NewGUIControl<CGUITerminal>, nullptr},
    {"MAINMENU", "Failed to load main menu.\n", &NewGUIMainMenu, &LayOutLoadedGUIMenu},
    {"POPUPMENU", "Failed to load popup menu.\n", &NewGUIPopupMenu, &LayOutLoadedGUIMenu},
    {"TREE_VIEW", "Failed to load tree view.\n", &NewGUIControl<CGUITreeView>, nullptr},
    {"TEXT_TREE_VIEW", "Failed to load text tree view.\n", &NewGUIControl<CGUITextTreeView>, nullptr},
    {"TEXT_COMBOBOX", "Failed to load text combobox.\n", &NewGUIControl<CGUITextComboBox>, nullptr},
    {"FLOAT_EDIT", "Failed to load text float edit.\n", &NewGUIControl<CGUIFloatEdit>, nullptr},
    {"TREE_LOG", "Failed to load tree log.\n", &NewGUIControl<CGUITreeLog>, nullptr},
    {"DEBUG", nullptr, nullptr, nullptr},
};

// Splits the table into parallel arrays: words[i] and ids[i] belong together, so BUTTON at index 8
// is paired with id 9. Both are derived from kTypes, so that a keyword is spelled in one place
// only. kTypeCount fixes the size: a surplus row in kTypes would not compile, but a forgotten one
// would leave a null keyword at the end.
struct STypeWords {
    const char* words[gui_types::kTypeCount];
    int ids[gui_types::kTypeCount];
    STypeWords() {
        for (int i = 0; i < gui_types::kTypeCount; ++i) {
            words[i] = kTypes[i].keyword;
            ids[i] = i + 1;
        }
    }
};

// Built at the first call and kept until the program ends, so the pointers handed out below stay
// valid and callers must not free them.
const STypeWords& TypeWords() {
    static const STypeWords kWords;
    return kWords;
}

}  // namespace

// Ids start at 1 and rows at 0: id 23 gives kTypes[22], MAINMENU, while 0 and 31 give null. A row
// that is found may still have a null factory, as WINDOW and DEBUG do, so callers have to check
// create before calling it.
const SGUIControlType* GetGUIControlType(int id) {
    return id >= 1 && id <= gui_types::kTypeCount ? &kTypes[id - 1] : nullptr;
}

// No null pointer closes the array; a reader has to stop after kTypeCount entries.
const char* const* GetGUIControlTypeWords() { return TypeWords().words; }

// Has the same length and order as the keyword array, so the index of a matched word also finds
// its id.
const int* GetGUIControlTypeIds() { return TypeWords().ids; }
