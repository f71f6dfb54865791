#pragma once
// CGUIFloatEdit: an edit box holding one floating-point value (type keyword FLOAT_EDIT). It
// takes only the characters of a decimal number (a comma is taken as the decimal point),
// shows the value with a fixed number of decimals, and reads the typed text back into the
// value, kept inside its range, when it loses the focus or a line feed is typed. Escape drops
// what was typed and shows the value again. It reads and writes the edit's keywords.

#include "libkestle/gui/controls/Edit.h"

class CGUIFloatEdit : public CGUIEdit {
public:
    static constexpr float kDefaultMinimum = -999999.0f;
    static constexpr float kDefaultMaximum = 999999.0f;

    explicit CGUIFloatEdit(CGUIWnd* parent);
    // The edit's copy with the value, its format and its range: a float edit again.
    CGUIFloatEdit(const CGUIFloatEdit& other);
    ~CGUIFloatEdit() override;

    GUI_CLASS_IDENTITY_DECL;
    // The edit's Initialize, then the value is shown.
    void Initialize() override;
    // The typed text becomes the value, then the edit's KillFocus.
    int KillFocus(bool notify) override;
    // Backspace, Enter, Escape, the line feed, digits, '.', ',' (as '.') and '-' go to the
    // edit; every other character is not taken (1).
    int OnKeyDownHigh(int character, int flags) override;
    int WriteTypeKeyword(SaveStream* stream) override;
    CMemUsageList& GetMemUsage(CMemUsageList& list) override;
    CGUIControl* Clone() override;

    // ---- Operations of this level ----------------------------------------------------------
    // The value printed with its decimals and minimal width becomes the edit's text.
    void UpdateText();
    // The longest beginning of the text that reads as a decimal number becomes the value
    // (nothing readable: the value stays), kept inside the range; then UpdateText.
    void ParseText();

    float GetValue() const { return m_value; }
    unsigned GetDecimals() const { return m_decimals; }
    unsigned GetFieldWidth() const { return m_fieldWidth; }
    float GetMinimum() const { return m_minimum; }
    float GetMaximum() const { return m_maximum; }

private:
    float m_value = 0.0f;
    unsigned m_decimals = 2;
    unsigned m_fieldWidth = 0;
    float m_minimum = kDefaultMinimum;
    float m_maximum = kDefaultMaximum;
};
