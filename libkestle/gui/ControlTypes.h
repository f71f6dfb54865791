#pragma once
// The control-type keywords of window descriptions and the control class each one creates.
//
// ControlTypes.cpp holds one row per keyword, in the order of the keywords' ids. A control
// class joins the table by filling the factory of its row:
//
//     {"BUTTON", "Failed to load button.\n", &NewGUIControl<CGUIButton>},
//
// (and, for a class that must act once it is among its parent's children, the after-add
// hook). A keyword whose row has no factory is refused by the loader with its row's message.

class CGUIControl;
class CGUIWnd;

namespace gui_types {

// Ids of the type keywords, in their table order.
enum {
    kWindow = 1,
    kControl = 2,
    kCaption = 3,
    kContainer = 4,
    kLabel = 5,
    kCustomControl = 6,
    kCustomLabel = 7,
    kDraggingEdge = 8,
    kButton = 9,
    kCheckBox = 10,
    kListBox = 11,
    kComboBox = 12,
    kEdit = 13,
    kRadioButton = 14,
    kProgress = 15,
    kStackedBar = 16,
    kScrollBar = 17,
    kTrackBar = 18,
    kTabSheet = 19,
    kTimer = 20,
    kSelectBox = 21,
    kTerminal = 22,
    kMainMenu = 23,
    kPopupMenu = 24,
    kTreeView = 25,
    kTextTreeView = 26,
    kTextComboBox = 27,
    kFloatEdit = 28,
    kTreeLog = 29,
    kDebug = 30,
    kTypeCount = 30
};

}  // namespace gui_types

// One row of the type table.
struct SGUIControlType {
    const char* keyword;
    // The console message when the control's body fails to load (null for WINDOW and DEBUG).
    const char* failureMessage;
    // Creates the control with parent as its parent; null while the class does not exist.
    CGUIControl* (*create)(CGUIWnd* parent);
    // Runs after the control has been added to its parent (menus lay themselves out); may
    // be null.
    void (*afterAdd)(CGUIControl* control);
};

// The factory of a control class whose constructor takes its parent window.
template <class C>
CGUIControl* NewGUIControl(CGUIWnd* parent) {
    return new C(parent);
}

// The row of a type id (1..kTypeCount), or null for any other id.
const SGUIControlType* GetGUIControlType(int id);
// The keywords in id order (kTypeCount of them) and their ids, for the stream's table.
const char* const* GetGUIControlTypeWords();
const int* GetGUIControlTypeIds();
