#pragma once
// Top-level windows without a display: window classes with their window procedure,
// window styles and geometry, show and hide, the keyboard's key state, mouse clipping,
// the display's modes and its gamma ramp. Everything is in-process state that behaves as
// the engine expects of a desktop: creating, moving, showing or hiding a window sends its
// procedure the messages a desktop would, and input posted to a window reaches the same
// procedure through the message queue (MessageQueue.h), so tests and the GUI drive windows
// with synthetic input.
//
// The display is recorded: one desktop of 1920 x 1080 pixels at 32 bits and 60 Hz with a
// fixed list of modes; changing the mode, clipping the cursor or setting the gamma ramp
// changes only this record. Windows and classes belong to the thread that created them.

#include <cstdint>
#include <string>

#include "platform/MessageQueue.h"

namespace platform {

// The window procedure of a class: handles one message of window and answers its result.
using WindowProcFn = intptr_t (*)(WindowHandle window, unsigned id, uintptr_t wParam, intptr_t lParam);

// ---------------------------------------------------------------- constants

// Window styles (the numbering of the original platform).
enum : uint32_t {
    kStylePopup = 0x80000000u,
    kStyleCaption = 0x00C00000u,  // includes kStyleBorder
    kStyleBorder = 0x00800000u,
    kStyleSysMenu = 0x00080000u,
    kStyleThickFrame = 0x00040000u,
    kStyleMinimizeBox = 0x00020000u,
    kStyleMaximizeBox = 0x00010000u,
    kExStyleAppWindow = 0x00040000u,
};
// Class styles.
enum : uint32_t { kClassOwnDC = 0x0020u };

// Show commands.
enum : int { kShowHide = 0, kShowShow = 5, kShowMinimize = 6, kShowRestore = 9 };
// Size types of kMsgSize.
enum : int { kSizeRestored = 0, kSizeMinimized = 1, kSizeMaximized = 2, kSizeMaxShow = 3, kSizeMaxHide = 4 };
// System commands of kMsgSysCommand (wParam & 0xFFF0).
enum : unsigned { kSysCommandMinimize = 0xF020, kSysCommandScreenSave = 0xF140, kSysCommandMonitorPower = 0xF170 };
// Mouse-button bits of a mouse message's wParam.
enum : unsigned { kMouseLeft = 0x0001, kMouseRight = 0x0002, kMouseMiddle = 0x0010 };
// Virtual keys the engine names.
enum : int {
    kKeyShift = 0x10, kKeyControl = 0x11, kKeyMenu = 0x12,
    kKeyLeftShift = 0xA0, kKeyRightShift = 0xA1, kKeyLeftControl = 0xA2,
    kKeyRightControl = 0xA3, kKeyLeftMenu = 0xA4, kKeyRightMenu = 0xA5,
};

// The header of a kMsgNotify message; lParam points to it.
struct NotifyHeader {
    WindowHandle from;
    uintptr_t id;
    unsigned code;
};

struct Rect {
    int left = 0;
    int top = 0;
    int right = 0;
    int bottom = 0;
};

// ---------------------------------------------------------------- classes and windows

struct WindowClass {
    std::wstring name;
    uint32_t style = 0;
    WindowProcFn procedure = nullptr;
    bool cursor = true;        // an arrow cursor; false: none
    std::string menuName;      // kept, never shown
};

// Registers a class for the process. False for an empty name, a null procedure, or a name
// already registered.
bool RegisterWindowClass(const WindowClass& windowClass);
// Copies the registered class named name into *out (out may be null). False when none.
bool FindWindowClass(const std::wstring& name, WindowClass* out);

// Creates a hidden window of class className on the calling thread with the given outer
// rectangle and styles; its procedure receives kMsgCreate before this answers. 0 when the
// class is not registered.
WindowHandle CreateClassWindow(const std::wstring& className, const std::wstring& title, uint32_t style,
                               uint32_t exStyle, int x, int y, int width, int height);
// Sends kMsgDestroy to a window made by CreateClassWindow, then unregisters the window
// (any window object, see DestroyWindowObject). False when window is not live.
bool DestroyWindow(WindowHandle window);
// What a window does with a message its procedure leaves to the system: nothing; 0.
intptr_t DefWindowProc(WindowHandle window, unsigned id, uintptr_t wParam, intptr_t lParam);

// kShowShow, kShowRestore: visible (kMsgShowWindow 1 when it was hidden; a minimised window
// also gets kMsgSize kSizeRestored with its client size). kShowHide: hidden
// (kMsgShowWindow 0 when it was visible). kShowMinimize: minimised (kMsgSize
// kSizeMinimized, 0 x 0). Answers whether the window was visible before.
bool ShowWindow(WindowHandle window, int command);
bool IsWindowVisible(WindowHandle window);

// The outer rectangle in screen coordinates. False when window is not one made by
// CreateClassWindow.
bool GetWindowRect(WindowHandle window, Rect* out);
// The outer and the client rectangle, both in screen coordinates.
bool GetWindowInfo(WindowHandle window, Rect* windowRect, Rect* clientRect);
// Moves and sizes the outer rectangle; the window gets kMsgMove (client position) when it
// moved and kMsgSize (kSizeRestored, client size) when its size changed. False when window
// is not one made by CreateClassWindow.
bool SetWindowPos(WindowHandle window, int x, int y, int width, int height);
// Grows rect (a client rectangle) to the outer rectangle of a window of those styles.
void AdjustWindowRect(Rect* rect, uint32_t style, uint32_t exStyle);

// ---------------------------------------------------------------- input state

// The key state of a virtual key (0..255): -128 (0xFF80) while down, plus 1 while toggled.
short GetKeyState(int key);
// Records key as down or up; going down flips its toggle bit, as a key press does.
void SetKeyState(int key, bool down);
// Confines the cursor to rect, or releases it (null).
void ClipCursor(const Rect* rect);
// True and the rectangle while the cursor is confined.
bool GetClipCursor(Rect* out);

// ---------------------------------------------------------------- display

enum : uint32_t { kModeBitsPerPel = 0x00040000u, kModeWidth = 0x00080000u, kModeHeight = 0x00100000u,
                  kModeFrequency = 0x00400000u };
enum : uint32_t { kChangeFullscreen = 0x4u, kChangeTest = 0x2u };
enum : int { kChangeSuccessful = 0, kChangeBadMode = -2 };
constexpr int kCurrentDisplayMode = -1;

struct DisplayMode {
    unsigned size = 124;  // the record size the engine's callers set
    uint32_t fields = 0;  // which of the values below are given (kMode...)
    unsigned bitsPerPel = 0;
    unsigned width = 0;
    unsigned height = 0;
    unsigned frequency = 0;
};

// Mode index of the fixed list (0, 1, ...), or kCurrentDisplayMode for the mode in use.
// False past the end of the list.
bool EnumDisplaySettings(int index, DisplayMode* out);
// mode null: back to the desktop's own mode. Otherwise a mode of the list with the given
// fields (or the desktop's own) becomes the mode in use; with kChangeTest only checked.
// kChangeSuccessful or kChangeBadMode.
int ChangeDisplaySettings(const DisplayMode* mode, uint32_t flags);
// Replaces the recorded desktop mode (and the mode in use); for running as on another
// display.
void SetDesktopDisplayMode(const DisplayMode& mode);

// The display's gamma ramp: 256 red, then 256 green, then 256 blue entries. It starts as
// the identity (i * 257).
bool GetDeviceGammaRamp(uint16_t ramp[768]);
bool SetDeviceGammaRamp(const uint16_t ramp[768]);
// How many times the ramp was set in this process.
int GammaRampWriteCount();

}  // namespace platform
