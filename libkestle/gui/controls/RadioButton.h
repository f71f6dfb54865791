#pragma once
// CGUIRadioButton (type keyword RADIOBUTTON): the radio group. A container whose check-box
// children it draws with a dot, of which it keeps exactly one checked once the user chose
// one, and whose change of selection it tells its parent with 3 (its own name, itself as
// sender). The boxes' 7 and 8 pass on to its parent. Children that are not check boxes are
// left alone.

#include "libkestle/gui/Control.h"

class CGUICheckBox;

class CGUIRadioButton : public CGUIControl {
public:
    explicit CGUIRadioButton(CGUIWnd* parent);
    // The control's copy; the selected box is the copy's child at the selected place.
    CGUIRadioButton(const CGUIRadioButton& other);
    ~CGUIRadioButton() override;

    GUI_CLASS_IDENTITY_DECL;
    // 10 from a box: it becomes the selected one, every other box is unchecked, 3 goes to
    // the parent; true. 11 from the selected box: it is checked again (a click cannot
    // uncheck it); true. Any other code goes on to the parent; false.
    bool OnChildNotify(const char* childName, int code, CGUICmdTarget* sender) override;
    // The last checked box becomes the selected one; every box gets the radio look; then
    // the control's Initialize.
    void Initialize() override;
    int WriteTypeKeyword(SaveStream* stream) override;
    CMemUsageList& GetMemUsage(CMemUsageList& list) override;
    CGUIControl* Clone() override;

    // The place of the selected box among the children; -1 when none is selected or the
    // selected box is no longer a child.
    int GetSelectedIndex() const;
    // The selected box while it is a child, else null.
    CGUICheckBox* GetSelected() const;

private:
    // The child at i when it is a check box, else null.
    CGUICheckBox* BoxAt(unsigned i) const;

    CGUICheckBox* m_selected = nullptr;  // only compared with the children, never followed
};
