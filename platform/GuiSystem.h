#pragma once
// What the GUI asks of the windowing system beyond windows and messages: the system
// colours, the caret blink time, the virtual-key codes it names, and the posting of its own
// window messages, which can fail (a full queue, a window gone); tests can make it fail on
// purpose. Keys are kept by the input state of platform/Window.h (GetKeyState).

#include <cstdint>

#include "platform/MessageQueue.h"

namespace platform {

// System colour indexes.
enum : int {
    kColorScrollBar = 0, kColorBackground = 1, kColorActiveCaption = 2, kColorInactiveCaption = 3,
    kColorMenu = 4, kColorWindow = 5, kColorWindowFrame = 6, kColorMenuText = 7, kColorWindowText = 8,
    kColorCaptionText = 9, kColorActiveBorder = 10, kColorInactiveBorder = 11, kColorAppWorkspace = 12,
    kColorHighlight = 13, kColorHighlightText = 14, kColorBtnFace = 15, kColorBtnShadow = 16,
    kColorGrayText = 17, kColorBtnText = 18, kColorInactiveCaptionText = 19, kColorBtnHighlight = 20,
    kColor3DDkShadow = 21, kColor3DLight = 22, kColorInfoText = 23, kColorInfoBk = 24,
    kColorHotLight = 26, kColorGradientActiveCaption = 27, kColorGradientInactiveCaption = 28,
    kColorMenuHilight = 29, kColorMenuBar = 30,
};
constexpr int kSysColorCount = 31;

// Virtual-key codes (the numbering of the original platform, which key tables rely on).
enum : int {
    kVkLButton = 0x01, kVkRButton = 0x02, kVkMButton = 0x04,
    kVkBack = 0x08, kVkTab = 0x09, kVkReturn = 0x0D,
    kVkShift = 0x10, kVkControl = 0x11, kVkMenu = 0x12, kVkPause = 0x13, kVkCapital = 0x14,
    kVkEscape = 0x1B, kVkSpace = 0x20, kVkPrior = 0x21, kVkNext = 0x22, kVkEnd = 0x23, kVkHome = 0x24,
    kVkLeft = 0x25, kVkUp = 0x26, kVkRight = 0x27, kVkDown = 0x28, kVkPrint = 0x2A,
    kVkInsert = 0x2D, kVkDelete = 0x2E,
    kVk0 = 0x30, kVkA = 0x41, kVkZ = 0x5A,
    kVkLWin = 0x5B, kVkRWin = 0x5C, kVkApps = 0x5D,
    kVkNumpad0 = 0x60, kVkMultiply = 0x6A, kVkAdd = 0x6B, kVkSubtract = 0x6D, kVkDecimal = 0x6E,
    kVkDivide = 0x6F, kVkF1 = 0x70, kVkF12 = 0x7B,
    kVkNumLock = 0x90, kVkScroll = 0x91,
    kVkLShift = 0xA0, kVkRShift = 0xA1, kVkLControl = 0xA2, kVkRControl = 0xA3, kVkLMenu = 0xA4,
    kVkRMenu = 0xA5, kVkOem3 = 0xC0,
};

// Ranges of the queued keyboard and mouse messages.
enum : unsigned { kMsgKeyFirst = 0x0100, kMsgKeyLast = 0x0108, kMsgMouseFirst = 0x0200, kMsgMouseLast = 0x020A };

// The colour of a system colour index as 0x00BBGGRR; 0 for an index outside the table.
uint32_t GetSysColor(int index);
// Replaces the table (kSysColorCount entries, copied), or restores the fixed classic table
// (null).
void SetSysColorTable(const uint32_t* colours);

// The time between two caret blinks in milliseconds.
unsigned GetCaretBlinkTime();

// PostToWindow, unless posting was made to fail (SetPostingFails); false when it fails.
bool PostGuiMessage(WindowHandle window, unsigned id, uintptr_t wParam, intptr_t lParam);
// Makes every following PostGuiMessage fail (true) or work again (false).
void SetPostingFails(bool fail);

// Removes the queued keyboard and mouse messages of window from the calling thread's queue;
// answers how many were removed.
int RemovePendingInput(WindowHandle window);

}  // namespace platform
