#pragma once
// CGUIEdit: the single-line text entry control (type keyword EDIT). It edits its own text part
// in place: typing inserts at the text cursor, a selection is made with the mouse or with
// Shift and the cursor keys, Ctrl and Shift shortcuts reach the clipboard, and a blinking
// cursor (a GUI timer at the caret blink time) is drawn while the edit has the focus. Enter,
// Escape, Up and Down are not acted on here but told to the parent (12, 13, 14, 15); every
// character the edit takes is told as 3.
//
// An edit with a child named "_Cursor" moves that child to the text cursor and shows it
// exactly while the edit has the focus; it then has no timer and draws no cursor itself.
//
// Selection ends and cursor positions are UTF-16 unit indexes into the text part's display
// text. GUI thread only.

#include "NUK/WStr.h"
#include "libkestle/gui/Control.h"

class CGUIDrawable;

class CGUIEdit : public CGUIControl {
public:
    static constexpr const char* kCursorChildName = "_Cursor";
    static constexpr const char* kCursorTimerName = "Cursor timer";
    // Characters of OnKeyDownHigh with a meaning of their own.
    enum : int {
        kCharCopy = 3,       // Ctrl+C
        kCharBackspace = 8,
        kCharTab = 9,
        kCharLineFeed = 10,
        kCharEnter = 13,
        kCharPaste = 22,     // Ctrl+V
        kCharCut = 24,       // Ctrl+X
        kCharEscape = 27,
    };
    // The bit of OnKeyDownHigh's flags set for a character from input-method composition.
    static constexpr int kFlagComposition = 2;

    explicit CGUIEdit(CGUIWnd* parent);
    // Every setting of other (ignored characters, overwrite, auto enter, selection allowed,
    // cursor Y following), no selection, unchanged text, a blink timer of its own: the copy
    // is initialised at once and finds its own "_Cursor" among its copied children.
    CGUIEdit(const CGUIEdit& other);
    ~CGUIEdit() override;

    GUI_CLASS_IDENTITY_DECL;
    CGUIProperty* FindProperty(const char* name) override;
    nuk::CVector<CGUIPropertyDesc*>& AppendPropertyDescs(nuk::CVector<CGUIPropertyDesc*>& list) override;
    // "Overwrite", "Selection", "Scrollable", "Auto enter", "Auto cursor pos Y".
    void BuildEditorPropertyList() override;
    void ClearPropertyList() override;
    // Finds "_Cursor" (hidden while unfocused), or registers the blink timer (paused while
    // unfocused); then the control's Initialize. A second Initialize keeps one timer.
    void Initialize() override;
    // Selects the whole text (or, without selection, puts both ends at its end), cursor at
    // position 0, overwrite off, text unchanged; the cursor shows.
    int SetFocus(bool notify) override;
    // The selection collapses to its smaller end; the cursor hides; 12 to the parent when
    // the text changed with ALLOW_AUTOENTER set.
    int KillFocus(bool notify) override;
    int OnLButtonUpClick(int x, int y) override;
    int OnLButtonDownClick(int x, int y) override;
    // Selects the whole text; 0, so no notification 28 follows.
    int OnLButtonDblClick(int x, int y) override;
    // While the left button that went down here is held: the selection's end follows x.
    void OnDrift(int x, int y, bool inside) override;
    // Cursor keys (Shift extends the selection), Up and Down (14, 15), Insert and Delete with
    // their clipboard forms. 0 when taken, 1 otherwise.
    int OnKeyDown(int key, int b, int c) override;
    // Typed characters, Backspace, Ctrl+C, Ctrl+V, Ctrl+X, Enter (12) and Escape (13), each
    // followed by 3. 0 when taken, 1 otherwise (ignored characters and Tab).
    int OnKeyDownHigh(int character, int flags) override;
    // False: hover activation does not take the focus from a window whose focus ends here.
    bool AllowsHoverActivation() override { return false; }
    // The selection collapses to its smaller end; the text is set with the cursor at 0.
    void SetText(const CMLString& text, bool localize) override;
    // A sunken two-pixel frame, the window background, the selection and the cursor.
    void Draw() override;
    // ALLOW_SELECTION, ALLOW_OVERWRITE, ALLOW_AUTOENTER, AUTO_CURSOR_POS_Y; 0 for others.
    int ReadProperty(LoadStream* stream) override;
    int WriteTypeKeyword(SaveStream* stream) override;
    int SaveProperties(SaveStream* stream) override;
    // Always under the main window's name; then UpdateCursor.
    void Localize(const char* section, bool off) override;
    CMemUsageList& GetMemUsage(CMemUsageList& list) override;
    // The edit alone moves and resizes (children stay); the text box follows the size.
    void MoveAndResize(int dx, int dy, int dw, int dh, bool fromCurrent) override;
    CGUIControl* Clone() override;

    // ---- Operations of this level ----------------------------------------------------------
    // The characters the edit does not take (copied; empty: none).
    void SetIgnoredChars(const nuk::CWStr& characters);
    const nuk::CWStr& GetIgnoredChars() const { return m_ignoredChars; }
    // After a change of the text or the cursor: the cursor child follows the text cursor, or
    // the drawn cursor shows for a full blink period from now.
    void UpdateCursor();
    // The blink timer's callback: the drawn cursor shows or hides.
    void OnCursorTimer();

    // ---- State -----------------------------------------------------------------------------
    int GetSelectionStart() const { return m_selStart; }
    int GetSelectionEnd() const { return m_selEnd; }
    bool HasSelection() const { return m_selStart != m_selEnd; }
    // The text cursor's index in the whole display text.
    int GetCursorPos() const;
    bool IsCursorVisible() const { return m_cursorVisible; }
    bool IsFocusSelect() const { return m_focusSelect; }
    bool IsOverwriteMode() const { return m_overwriteMode; }
    bool IsTextChanged() const { return m_textChanged; }
    int GetCursorTimerId() const { return m_cursorTimerId; }
    CGUIDrawable* GetCursorChild() const { return m_cursorChild; }
    bool GetAllowSelection() const { return m_allowSelection; }
    bool GetAllowOverwrite() const { return m_allowOverwrite; }
    bool GetAllowAutoEnter() const { return m_allowAutoEnter; }
    bool GetAutoCursorPosY() const { return m_autoCursorPosY; }
    void SetAllowSelection(bool flag) { m_allowSelection = flag; }
    void SetAllowOverwrite(bool flag) { m_allowOverwrite = flag; }
    void SetAllowAutoEnter(bool flag) { m_allowAutoEnter = flag; }
    void SetAutoCursorPosY(bool flag) { m_autoCursorPosY = flag; }

protected:
    // Notification code to the parent with this edit as sender.
    void NotifyParentOf(int code);
    // The desktop's modifier states.
    bool IsCtrlDown() const;
    bool IsShiftDown() const;
    int SelectionLow() const { return m_selStart < m_selEnd ? m_selStart : m_selEnd; }
    int SelectionHigh() const { return m_selStart < m_selEnd ? m_selEnd : m_selStart; }
    int TextLength() const;
    // Both selection ends at pos.
    void CollapseSelectionTo(int pos) { m_selStart = m_selEnd = pos; }
    // The selected text to the clipboard.
    void CopySelection();
    // Erases the selected text (when there is one); the cursor stands at its smaller end.
    void EraseSelection();
    // The selection erased, then the clipboard's text inserted at the cursor.
    void PasteClipboard();
    // The character boundary nearest to the GUI x coordinate.
    int CharIndexAt(int x);
    // The cursor child's texture animations start again (a key was pressed).
    void RestartCursorAnimations();
    // The blink timer runs again for a full period with the cursor shown.
    void RestartBlinkTimer();
    // Whether the blink timer is registered (its id among this component's timers).
    bool HasCursorTimer() const;
    // What OnKeyDownHigh does with a character it takes: whether it edited the text.
    bool EditByCharacter(int character);
    // What OnKeyDown does with a key of its table: false for a key it does not take.
    bool EditByKey(int key);

    GUIPropertyList m_editProperties;  // owned, editor mode only
    nuk::CWStr m_ignoredChars;
    bool m_cursorVisible = true;
    bool m_focusSelect = false;
    bool m_allowOverwrite = true;
    bool m_overwriteMode = false;
    int m_cursorTimerId = -1;
    int m_selStart = 0;
    int m_selEnd = 0;
    bool m_allowSelection = true;
    CGUIDrawable* m_cursorChild = nullptr;  // a child, owned through the child list
    bool m_allowAutoEnter = false;
    bool m_autoCursorPosY = true;
    bool m_textChanged = false;
};
