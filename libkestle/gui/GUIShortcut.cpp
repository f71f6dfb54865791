/*
 * Matches a key press against a shortcut and runs its handler, asking the target at that moment
 * whether it is hidden or disabled; a null target counts as shown and enabled.
 */
#include "libkestle/gui/GUIShortcut.h"

#include <utility>

#include "libkestle/gui/CmdTarget.h"

SGUIShortcut::SGUIShortcut(int id, int key_, int modifiers_, CGUICmdTarget* target_, GUIShortcutHandler handler_,
                           bool evenWhenDisabled_)
    : handler(std::move(handler_)), target(target_), shortcutId(id), key(key_), modifiers(modifiers_),
      evenWhenDisabled(evenWhenDisabled_) {}

bool SGUIShortcut::Matches(int key_, int modifiers_) const {
    if (target != nullptr && target->IsHidden()) return false;
    // Modifiers must be equal, not merely contained: Ctrl+Shift+S does not match a shortcut for
    // Ctrl+S.
    return key == key_ && modifiers == modifiers_;
}

void SGUIShortcut::Invoke() {
    if (target != nullptr && target->IsHidden()) return;
    if (target != nullptr && target->IsDisabled() && !evenWhenDisabled) return;
    if (handler) handler();
}

void SGUIShortcut::EraseFromTarget() {
    if (target != nullptr) target->EraseShortcutId(shortcutId);
}
