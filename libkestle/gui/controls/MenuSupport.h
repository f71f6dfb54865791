#pragma once
// Small helpers shared by the menu and its items: console reports, the system menu colour,
// the window colours of their drawing.

#include "libkestle/core/app/BasicApp.h"
#include "libkestle/core/app/Console.h"
#include "libkestle/gui/Drawable.h"
#include "platform/GuiSystem.h"

namespace gui_menu {

// Window colour indexes used by the menus' drawing.
enum { kHighlight = 1, kBtnShadow = 3, kBtnHighlight = 4 };

// A GUI error on the console (type 1, level 0).
template <class... Args>
void Report(const char* format, Args... args) {
    CBasicApp* app = GetThisApp();
    if (app != nullptr) CConsole::Printf(app->GetConsole(), MT_GUI_ERROR, 0, format, args...);
}

// The clear colour of menus and items: the system menu colour.
inline void UseMenuColour(CGUIDrawable& component) {
    const uint32_t menu = platform::GetSysColor(platform::kColorMenu);
    component.SetClearColor(static_cast<float>(menu & 0xFF) / 255.0f, static_cast<float>((menu >> 8) & 0xFF) / 255.0f,
                            static_cast<float>((menu >> 16) & 0xFF) / 255.0f);
}

}  // namespace gui_menu
