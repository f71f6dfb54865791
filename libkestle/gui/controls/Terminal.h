#pragma once
// CGUITerminal (type keyword TERMINAL): a console control. A one-line edit box "_EditLine"
// takes commands; a list box "_MessageLog" shows the output, one item (a copy of its
// template "_Item") per line. Enter echoes the line into the log, keeps it in a history that
// Up and Down walk, and tells the parent 12 with the terminal as sender; the parent carries
// the command out (GetLastCommand) and answers with AddLine. The one command the terminal
// runs itself is "clear log", which empties the log (the history stays).
//
// Both parts come from the window description (EDIT and LISTBOX entries of its CONTROLS);
// without either, Initialize reports it and leaves the terminal uninitialised.

#include "NUK/Vector.h"
#include "libkestle/gui/Control.h"
#include "libkestle/gui/GUIConsoleLines.h"
#include "libkestle/gui/NotifyHandler.h"

class CGUIEdit;
class CGUIListBox;

class CGUITerminal : public CGUIControl, public IGUIConsoleLines {
public:
    static constexpr const char* kEditLineName = "_EditLine";
    static constexpr const char* kMessageLogName = "_MessageLog";
    static constexpr const char* kItemTemplateName = "_Item";
    static constexpr const char* kClearLogCommand = "clear log";

    explicit CGUITerminal(CGUIWnd* parent);
    // The copied children serve as edit line and message log; history and last command start
    // empty.
    CGUITerminal(const CGUITerminal& other);
    ~CGUITerminal() override;

    GUI_CLASS_IDENTITY_DECL;
    // The edit line's notifications through the table; others go on to the parent.
    bool OnChildNotify(const char* childName, int code, CGUICmdTarget* sender) override;
    // Reports a missing part (and stays uninitialised); else empties the log, makes the edit
    // line ignore '`' and '~', clears it, then the control's Initialize.
    void Initialize() override;
    // EDIT becomes the edit line, LISTBOX the message log (a second one replaces the first);
    // other entries are ordinary children.
    int LoadControlFromStream(LoadStream* stream) override;
    int WriteTypeKeyword(SaveStream* stream) override;
    CMemUsageList& GetMemUsage(CMemUsageList& list) override;
    // The edit line moves down with the bottom edge and follows the width; the log follows
    // both sides.
    void MoveAndResize(int dx, int dy, int dw, int dh, bool fromCurrent) override;
    // recursive reaches the message log (not the edit line).
    void SetAutoResize(bool on, bool recursive) override;
    CGUIControl* Clone() override;

    // ---- Operations of this level, in their order ----------------------------------------
    virtual void ClearNotifyHandlers();
    // Enter, Up, Down and Escape of "_EditLine" run ExecuteLine, HistoryBack, HistoryForward
    // and CancelLine.
    virtual void BindNotifyHandlers();
    // Appends a log line showing text as it is (parsed as hypertext when asked) and scrolls
    // the log to its end.
    virtual void AddLine(const CMLString& text, bool hypertext);
    // The edit line is echoed, run ("clear log") or told to the parent (12), kept in the
    // history and cleared.
    virtual void ExecuteLine(CGUICmdTarget* sender);
    // One entry older (never before the oldest).
    virtual void HistoryBack(CGUICmdTarget* sender);
    // One entry newer (never past the newest).
    virtual void HistoryForward(CGUICmdTarget* sender);
    // The edit line is cleared; the next Up shows the newest entry.
    virtual void CancelLine(CGUICmdTarget* sender);

    // ---- For the parent and the console window ---------------------------------------------
    const nuk::CStr& GetLastCommand() const { return m_lastCommand; }
    const nuk::CStr& GetConsoleLastCommand() const override { return m_lastCommand; }
    void AddConsoleLine(const CMLString& text) override { AddLine(text, false); }
    CGUIEdit* GetEditLine() const { return m_editLine; }
    CGUIListBox* GetMessageLog() const { return m_messageLog; }
    const nuk::CVector<nuk::CStr>& GetHistory() const { return m_history; }
    int GetHistoryPosition() const { return m_historyPosition; }

protected:
    // The edit line shows the history entry at the history position.
    void ShowHistoryEntry();
    // The edit line shows nothing.
    void ClearEditLine();

    GUINotifyTable m_notifyTable;  // owned
    nuk::CStr m_lastCommand;
    CGUIEdit* m_editLine = nullptr;       // child "_EditLine"
    CGUIListBox* m_messageLog = nullptr;  // child "_MessageLog"
    nuk::CVector<nuk::CStr> m_history;
    int m_historyPosition = -1;
};
