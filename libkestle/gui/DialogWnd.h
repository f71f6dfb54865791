#pragma once
// CGUIDialogWnd: the GUI's modal message dialog: a caption label, a message text and up to
// seven standard buttons (Confirm, Cancel, Yes, No, Abort, Retry, Fail). Run shows the buttons
// asked for, places the dialog, pumps the application's messages until a button, a key or a
// press outside ends it, hides it and answers the bit of what ended it. The window manager
// keeps the dialogs and runs them for components; a dialog run from inside another keeps
// that one as its previous dialog.
//
// A dialog routes its children's notifications through a table of CGUINotifyHandler
// entries; its standard buttons are bound there to OnConfirm ... OnFail.

#include "libkestle/gui/NotifyHandler.h"
#include "libkestle/gui/Wnd.h"

class CGUIDialogWnd : public CGUIWnd {
public:
    // Button flags of Run and result bits (a flag shows the button, a bit says which button
    // ended the dialog).
    enum : int {
        kCancel = 0x02,
        kConfirm = 0x04,
        kYes = 0x08,
        kNo = 0x10,
        kAbort = 0x20,
        kRetry = 0x40,
        kFail = 0x80,
        // Flag: a press outside ends the run; result: the run ended so.
        kCloseOnOutsidePress = 0x100,
    };
    // The built-in description every dialog made with builtIn reads.
    static const char* const kBuiltInDescription;

    // A hidden modal window in front of the ordinary windows; with builtIn it is built from
    // kBuiltInDescription.
    CGUIDialogWnd(CDesktopWnd* owner, bool builtIn);
    ~CGUIDialogWnd() override;

    GUI_CLASS_IDENTITY_DECL;
    // The first entry of the table that matches; without one the notification goes on to
    // the parent (false). Nothing before the dialog is initialised.
    bool OnChildNotify(const char* childName, int code, CGUICmdTarget* sender) override;
    // With close-on-outside-press: the result becomes exactly kCloseOnOutsidePress and the
    // dialog ends.
    void OnPressOutside() override;
    // Enter, Esc, A, F, N, R and Y for the visible buttons; 0 when a button's handler ran.
    int OnKeyDown(int key, int b, int c) override;
    CMemUsageList& GetMemUsage(CMemUsageList& list) override;

    // ---- Operations of this level, in their order ----------------------------------------
    virtual void ClearNotifyHandlers();
    // The seven standard buttons' clicks (code 5) to OnConfirm ... OnFail.
    virtual void BindStandardButtons();
    // Each adds its button's bit to the result and ends the dialog; the sender is not used.
    virtual void OnConfirm(CGUICmdTarget* sender);
    virtual void OnCancel(CGUICmdTarget* sender);
    virtual void OnYes(CGUICmdTarget* sender);
    virtual void OnNo(CGUICmdTarget* sender);
    virtual void OnAbort(CGUICmdTarget* sender);
    virtual void OnRetry(CGUICmdTarget* sender);
    virtual void OnFail(CGUICmdTarget* sender);
    // The value string of a run, for dialogs that edit a value; nothing here.
    virtual void SetValueString(const nuk::CStr& /*value*/) {}
    // The value as the last run left it, for dialogs that edit a value: true and value set;
    // false (value untouched) here.
    virtual bool GetValueString(nuk::CStr& /*value*/) const { return false; }
    virtual void EndDialog();
    // Shows the children of the flagged buttons and hides the others; close-on-outside-
    // press follows kCloseOnOutsidePress.
    virtual void ShowButtons(int flags);
    // Localizes keys without text under the dialog's name, sets the message and the
    // caption, and places the dialog at x, y kept inside the GUI.
    virtual void SetCaptionAndText(int x, int y, const CMLString& caption, const CMLString& text);

    // Runs the dialog modally; its result bits. A dialog that is already running is reported
    // and not run again (0).
    int Run(int flags, int x, int y, const CMLString& caption, const CMLString& text, const nuk::CStr& value);
    // Pumps the application's messages until EndDialog or a loop end message (0x8002,
    // left for the enclosing loop). A quit message becomes the desktop's close request.
    void RunMessageLoop();

    void SetPreviousDialog(CGUIDialogWnd* dialog) { m_previousDialog = dialog; }
    CGUIDialogWnd* GetPreviousDialog() const { return m_previousDialog; }
    bool IsRunning() const { return m_running; }
    int GetResult() const { return m_result; }
    bool ClosesOnOutsidePress() const { return m_closeOnOutsidePress; }
    GUINotifyTable& GetNotifyHandlers() { return m_notifyHandlers; }

protected:
    // The child of that name, or null.
    CGUICmdTarget* FindChild(const char* name) const;
    // The child of that name exists and is shown.
    bool IsChildVisible(const char* name) const;
    // result |= bit, then EndDialog.
    void EndWith(int bit);

    GUINotifyTable m_notifyHandlers;  // owned entries
    bool m_running = false;
    bool m_closeOnOutsidePress = false;
    int m_result = 0;
    CGUIDialogWnd* m_previousDialog = nullptr;
};
