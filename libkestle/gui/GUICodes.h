#pragma once
// The numbers the GUI speaks: message codes that travel down the component tree
// (CGUICmdTarget::ProcessMessage), notification codes that travel up (OnChildNotify), and
// the modifier bits of keyboard shortcuts.

namespace gui {

// Messages of ProcessMessage (a, b, c as each says).
enum : int {
    kMsgNone = 0,
    kMsgFrontMessage = 1,   // window manager only: one queued front message
    kMsgQuitRequest = 2,    // window manager only
    kMsgEndDiscard = 3,     // window manager only: the discard marker came back
    kMsgUpdateInput = 4,    // window manager only: read the input state again
    kMsgLButtonDown = 5,    // x, y, flags
    kMsgLButtonUp = 6,      // x, y, flags
    kMsgMouseMoveBy = 7,    // dx, dy, button mask
    kMsgMouseMoveTo = 8,    // x, y, flags
    kMsgRButtonDown = 9,
    kMsgRButtonUp = 10,
    kMsgMButtonDown = 11,
    kMsgMButtonUp = 12,
    kMsgMouseWheel = 13,    // signed 16-bit delta
    kMsgKeyDown = 14,       // key (low 16 bits) and character (high 16 bits), repeat, flags
    kMsgKeyUp = 15,         // key
    kMsgChar = 16,
    kMsgDrop = 19,          // x, y, flags
    kMsgPressOutside = 20,  // x, y, flags
    kMsgDesktopResize = 21,
    kMsgIgnored = 22,
};

// Notifications of OnChildNotify.
enum : int {
    kNotifyChanged = 3,
    kNotifyPressed = 4,
    kNotifyClicked = 5,
    kNotifyLostMouse = 6,
    kNotifyEnter = 12,   // edit boxes: Enter; terminals: a line was entered
    kNotifyEscape = 13,  // edit boxes
    kNotifyUp = 14,      // edit boxes: the up-arrow key
    kNotifyDown = 15,    // edit boxes: the down-arrow key
    kNotifyFocusLost = 17,
    kNotifyFocusGained = 18,
    kNotifyMouseLeft = 19,
    kNotifyMouseCame = 20,
    kNotifyNodeExpanded = 22,   // tree view: a node with an item was expanded (the item)
    kNotifyNodeCollapsed = 23,  // tree view: ... collapsed
    kNotifyDragStarted = 24,
    kNotifyDropped = 25,
    kNotifyLDownClick = 26,
    kNotifyLUpClick = 27,
    kNotifyLDblClick = 28,
    kNotifyMDownClick = 29,
    kNotifyMUpClick = 30,
    kNotifyMDblClick = 31,
    kNotifyRDownClick = 32,
    kNotifyRUpClick = 33,
    kNotifyRDblClick = 34,
    kNotifyLButtonDown = 35,
    kNotifyLButtonUp = 36,
    kNotifyLDblClk = 37,
    kNotifyMButtonDown = 38,
    kNotifyMButtonUp = 39,
    kNotifyMDblClk = 40,
    kNotifyRButtonDown = 41,
    kNotifyRButtonUp = 42,
    kNotifyRDblClk = 43,
};

// The twelve text colour states of a component's text (SetTextColorState).
enum : int {
    kTextDefault = 0,
    kTextFocused = 1,
    kTextActive = 2,
    kTextFocusedAndActive = 3,
    kTextDisabled = 4,
    kTextPressed = 5,
    kTextCheckedAndDisabled = 6,
    kTextChecked = 7,
    kTextCheckedAndPressed = 8,
    kTextCheckedAndFocused = 9,
    kTextCheckedAndActive = 10,
    kTextCheckedAndFocusedAndActive = 11,
};

// Mouse-over changes of OnMouseOverChange.
enum : int { kMouseCame = 17, kMouseLeft = 18 };

// Modifier bits of shortcuts and of the unhandled-key route.
enum : int { kModAlt = 1, kModCtrl = 2, kModShift = 4, kModWin = 8 };

}  // namespace gui
