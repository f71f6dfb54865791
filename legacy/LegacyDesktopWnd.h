#pragma once
// The older converter's desktop: the fullscreen desktop of the older window classes, whose
// text output reads the older build's font table.

#include "legacy/LegacyWndManager.h"
#include "libkestle/core/render/DesktopWnd.h"
#include "libkestle/gui/GUITextOut.h"

// The text output of the older build: its font table lies under "share/configs/fonts/".
class CLegacyGUITextOut : public CGUITextOut {
public:
    static constexpr const char* kLegacyFontTableFile = "share/configs/fonts/fonttable.txt";
    const char* GetFontTableFile() const override { return kLegacyFontTableFile; }
};

class CLegacyDesktopWnd : public CDesktopWnd {
public:
    // A fullscreen desktop of width x height at the origin, with the older build's GUI window
    // manager (recording and replay).
    CLegacyDesktopWnd(void* instance, short width, short height)
        : CDesktopWnd(new CLegacyGUIWndManager, instance, width, height) {}

    CGUITextOut* CreateTextOutput() override { return new CLegacyGUITextOut; }
};
