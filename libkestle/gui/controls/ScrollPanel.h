#pragma once
// CGUIScrollPanel (type keyword SCROLLPANEL): the control panel that holds a list box's items.
// It is always the list box's child "_ScrollPanel": its children are the items and its
// templates the item patterns, so the children a description writes under it are both the
// first items and the templates later items are copied from. It turns an item gaining the
// focus into the list box's selection notification (code 3 with the item), keeps the list's
// scroll position when an item is removed, passes resizes on to its items across the list's
// axis, and draws the list's inner frame.

#include "libkestle/gui/controls/ControlPanel.h"

class CGUIListBox;

class CGUIScrollPanel : public CGUIControlPanel {
public:
    // Made by the list box (its parent) only.
    explicit CGUIScrollPanel(CGUIWnd* parent);
    CGUIScrollPanel(const CGUIScrollPanel& other);

    GUI_CLASS_IDENTITY_DECL;
    // Inside one removal batch of the list box: its scroll position is kept for what stays.
    // Answers control, which the caller owns from then on.
    CGUIHierarchyObject* RemoveControl(CGUIHierarchyObject* control) override;
    // Every change of the items list ends the list box's cached layout.
    void AddControl(CGUIHierarchyObject* control, bool initialize) override;
    void InsertControl(int index, CGUIHierarchyObject* control, bool initialize) override;
    void RemoveAllControls() override;
    // Not before initialisation. A child that gained the focus becomes code 3 (with the
    // child) to the list box, answering the list box's answer; everything else goes to the
    // list box unchanged and answers false.
    bool OnChildNotify(const char* childName, int code, CGUICmdTarget* sender) override;
    // The control's dummy style with window colour 0 inside and a frame at depth 4.
    void Draw() override;
    // SCROLLPANEL.
    int WriteTypeKeyword(SaveStream* stream) override;
    // The clipping area follows the size; unless the size was stuck, the auto-resizing items
    // and then templates follow the list's cross axis only; then docking.
    void MoveAndResize(int dx, int dy, int dw, int dh, bool fromCurrent) override;
    // Its own flag, then every template's (the items are not changed).
    void SetAutoResize(bool on, bool recursive) override;
    CGUIControl* Clone() override;
    // The items the list box's last layout left in view, while it holds; else every child.
    void GetChildrenInView(int& first, int& last) override;

    // The list box this panel belongs to (its parent), or null.
    CGUIListBox* GetListBox();
    // Grows by one at every change of the child list (the list box compares it).
    unsigned GetItemsGeneration() const { return m_itemsGeneration; }
    // Grows by one whenever an item moves, is resized, shown or hidden.
    unsigned GetPlacementGeneration() const { return m_placementGeneration; }
    void OnChildPlacementChanged() override { ++m_placementGeneration; }

private:
    unsigned m_itemsGeneration = 0;
    unsigned m_placementGeneration = 0;
};
