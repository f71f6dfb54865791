#pragma once
// Test hook: switches the window manager's editor mode, which no operation of the system
// turns on. Components build their editor property lists at construction while it is on.

#include "libkestle/gui/WndManager.h"

struct SGUIEditorModeTestHook {
    static void Set(CGUIWndManager& manager, bool on) { manager.m_editorMode = on; }
};
