#pragma once
// SGUIShortcut: one keyboard shortcut of a component, kept by the GUI window manager.

#include <functional>

class CGUICmdTarget;

using GUIShortcutHandler = std::function<void()>;

struct SGUIShortcut {
    SGUIShortcut(int id, int key, int modifiers, CGUICmdTarget* target, GUIShortcutHandler handler,
                 bool evenWhenDisabled);

    // False while the target is hidden; else whether key and modifiers are the record's.
    bool Matches(int key, int modifiers) const;
    // The handler, unless the target is hidden, or disabled without evenWhenDisabled.
    void Invoke();
    // Takes the id out of the target's list of shortcut ids.
    void EraseFromTarget();

    GUIShortcutHandler handler;
    CGUICmdTarget* target;
    int shortcutId;
    int key;
    int modifiers;  // gui::kModAlt | kModCtrl | kModShift | kModWin
    bool evenWhenDisabled;
};
