#pragma once
// CGUICheckBox (type keyword CHECKBOX): a button with a box that toggles its checked state
// when it is clicked; its text is drawn beside the box. It tells its parent 7 when it is
// pressed, 10 or 11 when it becomes checked or unchecked by a click, and 8 after the click.
// A radio group (CGUIRadioButton) gives its boxes the radio look: a dot instead of a tick.

#include "libkestle/gui/controls/Button.h"

class CGUICheckBox : public CGUIButton {
public:
    // Notifications a check box sends to its parent.
    static constexpr int kNotifyBoxPressed = 7;
    static constexpr int kNotifyBoxClicked = 8;
    static constexpr int kNotifyChecked = 10;
    static constexpr int kNotifyUnchecked = 11;

    // Not focused, not checked, not pressed, tick look.
    explicit CGUICheckBox(CGUIWnd* parent);
    // The button's copy with the checked state and the look.
    CGUICheckBox(const CGUICheckBox& other);
    ~CGUICheckBox() override;

    GUI_CLASS_IDENTITY_DECL;
    // Press, then 7 to the parent.
    void OnLButtonDown(int x, int y) override;
    // While pressed: toggles with notification (10 or 11), Release, 8 to the parent, the
    // click sound. A box released by the mouse drifting off it does not toggle.
    void OnLButtonUp(int x, int y) override;
    // The text colour state of disabled, pressed, checked, mouse-over, focus and selection.
    void OnStateChanged() override;
    // The box in the top-left square of the control by the system colours, the focus frame
    // around the rest, a tick (or the radio look's dot) when checked.
    void Draw() override;
    // CHECKED, SOUND_CLICK, SOUND_PRESS; 0 for any other keyword (the button's FLAT and
    // AUTO_REPEAT included).
    int ReadProperty(LoadStream* stream) override;
    int WriteTypeKeyword(SaveStream* stream) override;
    // CHECKED when checked, then the button's properties.
    int SaveProperties(SaveStream* stream) override;
    CMemUsageList& GetMemUsage(CMemUsageList& list) override;
    CGUIControl* Clone() override;

    // ---- Operations of this level --------------------------------------------------------
    // When not checked: checked, 10 to the parent with notify, OnStateChanged; 0.
    virtual int Check(bool notify);
    // When checked: unchecked, 11 to the parent with notify, OnStateChanged; 0.
    virtual int Uncheck(bool notify);

    bool IsChecked() const { return m_checked; }
    // The dot of a radio group's boxes; a change redraws the box.
    void SetRadioLook(bool radio);
    bool HasRadioLook() const { return m_radioLook; }

private:
    bool m_checked = false;
    bool m_radioLook = false;
};
