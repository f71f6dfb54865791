#pragma once
// CGUISBList (keyword SBLIST inside a select box): the select box's drop-down list. A control
// panel whose children are the items (buttons, normally) and whose templates give the select
// box its first face. It stacks its items from its origin downwards (TOP_DOWN) or upwards
// (BOTTOM_UP) and turns a click on any item into one notification 3 to the select box, with
// the clicked item as sender.

#include "libkestle/gui/controls/ControlPanel.h"

class CGUISBList : public CGUIControlPanel {
public:
    enum { kTopDown = 0, kBottomUp = 1 };

    // A container control, stacking top down.
    explicit CGUISBList(CGUIWnd* parent);
    // Children and templates cloned; the orientation copied.
    CGUISBList(const CGUISBList& other);
    ~CGUISBList() override;

    GUI_CLASS_IDENTITY_DECL;
    CGUIProperty* FindProperty(const char* name) override;
    nuk::CVector<CGUIPropertyDesc*>& AppendPropertyDescs(nuk::CVector<CGUIPropertyDesc*>& list) override;
    // "Orientation" (TopDown, BottomUp).
    void BuildEditorPropertyList() override;
    void ClearPropertyList() override;
    // A click on an item (5) becomes 3 to the select box with that item as sender; every
    // other notification is dropped.
    bool OnChildNotify(const char* childName, int code, CGUICmdTarget* sender) override;
    // The items that are buttons are released first, so that none shows pressed when the
    // list opens.
    void Show() override;
    // ORIENTATION "TOP_DOWN" / "BOTTOM_UP"; 0 for any other keyword.
    int ReadProperty(LoadStream* stream) override;
    // ORIENTATION, then the control level's properties. Any orientation other than TOP_DOWN
    // is written, and kept from then on, as BOTTOM_UP.
    int SaveProperties(SaveStream* stream) override;
    CGUIControl* Clone() override;

    // Places the items one after another along Y from the list's origin; X is left alone.
    void StackItems();
    int GetOrientation() const { return m_orientation; }
    void SetOrientation(int orientation) { m_orientation = orientation; }

private:
    GUIPropertyList m_listProperties;  // owned, editor mode only
    int m_orientation = kTopDown;
};
