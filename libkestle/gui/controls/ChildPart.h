#pragma once
// Composite controls keep pointers to their fixed parts (a terminal's edit line, a list box's
// scroll bar, a tab sheet's lists, a progress bar's bars) beside the parts' places among their
// children.

#include "libkestle/gui/HierarchyObject.h"

// Makes part owner's child in slot's place, under name when one is given. A part already in
// the slot leaves the children and is deleted first: a second entry of one kind in a
// description replaces the first, and no stale child of the fixed name is found, drawn or
// saved later.
template <class Part>
void ReplaceChildPart(CGUIHierarchyObject* owner, Part*& slot, Part* part, const char* name = nullptr) {
    if (slot != nullptr) {
        owner->RemoveControl(slot);
        delete slot;
    }
    slot = part;
    if (name != nullptr) part->SetName(name);
    owner->AddControl(part, true);
}
