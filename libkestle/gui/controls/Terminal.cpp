/*
 * Turns keys pressed in an edit line into commands and shows them with their answers in a log. The
 * notify table brings Enter, Up, Down and Escape to ExecuteLine and the history methods, which
 * share the history position. That position is -1 until the first Enter or Escape; afterwards it
 * lies between 0 and the history size, the latter meaning one past the newest entry. Both parts
 * must be loaded or copied before Initialize, and the table is consulted only after it.
 */
#include "libkestle/gui/controls/Terminal.h"

#include "libkestle/core/app/BasicApp.h"
#include "libkestle/core/app/Console.h"
#include "libkestle/core/stats/MemUsage.h"
#include "libkestle/core/streams/Loader.h"
#include "libkestle/core/streams/SaveStream.h"
#include "libkestle/gui/controls/ChildPart.h"
#include "libkestle/gui/controls/Edit.h"
#include "libkestle/gui/GUICodes.h"
#include "libkestle/gui/controls/ListBox.h"

namespace {

enum { kChildEdit = 1, kChildListBox };
const char* const kChildWords[] = {"EDIT", "LISTBOX"};
const char* const kTypeWords[] = {"TERMINAL"};
const int kIds[] = {1, 2};

void GuiError(const char* format, const char* argument = "") {
    CBasicApp* app = GetThisApp();
    if (app != nullptr) CConsole::Printf(app->GetConsole(), MT_GUI_ERROR, 0, format, argument);
}

// A localized string showing text as it is.
CMLString Shown(const char* text) {
    CMLString string(text);
    string.SetTextFromKey();
    return string;
}

}  // namespace

CGUITerminal::CGUITerminal(CGUIWnd* parent) : CGUIControl(parent) { BindNotifyHandlers(); }

CGUITerminal::CGUITerminal(const CGUITerminal& other)
    : CGUIControl(other), m_editLine(dynamic_cast<CGUIEdit*>(FindControl(kEditLineName))),
      m_messageLog(dynamic_cast<CGUIListBox*>(FindControl(kMessageLogName))) {
    BindNotifyHandlers();
}

CGUITerminal::~CGUITerminal() { ClearNotifyHandlers(); }

GUI_CLASS_IDENTITY(CGUITerminal, CGUIControl)

// ---- Parts and notifications -----------------------------------------------------------------

void CGUITerminal::ClearNotifyHandlers() { ClearNotifyTable(m_notifyTable); }

void CGUITerminal::BindNotifyHandlers() {
    BindNotifyTable<CGUITerminal>(m_notifyTable, this,
                                  {{kEditLineName, gui::kNotifyEnter, &CGUITerminal::ExecuteLine},
                                   {kEditLineName, gui::kNotifyUp, &CGUITerminal::HistoryBack},
                                   {kEditLineName, gui::kNotifyDown, &CGUITerminal::HistoryForward},
                                   {kEditLineName, gui::kNotifyEscape, &CGUITerminal::CancelLine}});
}

bool CGUITerminal::OnChildNotify(const char* childName, int code, CGUICmdTarget* sender) {
    // Until then the edit line's keys take the plain control's path, so they neither run commands
    // nor move in the history.
    if (!IsInitialized()) return CGUIControl::OnChildNotify(childName, code, sender);
    return RouteChildNotify(*this, m_notifyTable, childName, code, sender);
}

void CGUITerminal::Initialize() {
    if (m_editLine == nullptr) {
        GuiError("Terminal %s has no edit line\n", GetName().GetText());
        return;
    }
    if (m_messageLog == nullptr) {
        GuiError("Terminal %s has no message log\n", GetName().GetText());
        return;
    }
    // Lines that came from the description or from a copied terminal are dropped, so the log
    // starts empty.
    m_messageLog->RemoveAllItems();
    m_editLine->SetIgnoredChars(nuk::CWStr(u"`~"));
    ClearEditLine();
    CGUIControl::Initialize();
}

int CGUITerminal::LoadControlFromStream(LoadStream* stream) {
    stream->SetKeywords(kChildWords, kIds, nullptr, 2);
    switch (stream->GetKey()) {
        case kChildEdit: {
            auto* edit = new CGUIEdit(this);
            if (edit->LoadFromStream(stream) == -1) {
                GuiError("Failed to load edit line.\n");
                delete edit;
                return -1;
            }
            ReplaceChildPart(this, m_editLine, edit, kEditLineName);
            return 1;
        }
        case kChildListBox: {
            auto* log = new CGUIListBox(this);
            if (log->LoadFromStream(stream) == -1) {
                GuiError("Failed to load message log.\n");
                delete log;
                return -1;
            }
            ReplaceChildPart(this, m_messageLog, log, kMessageLogName);
            return 1;
        }
        default:
            // GetKey has consumed the keyword; the base class must get it back to match it against
            // its own words.
            stream->PutBack();
            return CGUIControl::LoadControlFromStream(stream);
    }
}

// ---- Lines and history -----------------------------------------------------------------------

void CGUITerminal::AddLine(const CMLString& text, bool hypertext) {
    if (m_messageLog == nullptr) return;
    CGUIControl* item = m_messageLog->AddItem(kItemTemplateName, kItemTemplateName, text);
    if (item != nullptr && hypertext) item->SetHypertext(true);
    m_messageLog->SetScrollPosition(1.0f);
}

void CGUITerminal::ExecuteLine(CGUICmdTarget* /*sender*/) {
    if (m_editLine == nullptr) return;
    // A copy is taken because the edit line is cleared below and the parent's handler may change
    // it meanwhile.
    const CMLString text(*m_editLine->GetText());
    nuk::CStr line;
    text.GetNarrowText(line);
    // Echoed before the command runs, so that lines the parent adds in answer stand below it;
    // "clear log" wipes its own echo too.
    AddLine(text, false);
    // The parent reads the command while it is told of it: it is the last command already.
    m_lastCommand = line;
    if (line == kClearLogCommand) {
        if (m_messageLog != nullptr) m_messageLog->RemoveAllItems();
    } else {
        NotifyParent(GetName().GetText(), gui::kNotifyEnter, this);
    }
    // Added after the parent was told: during its handler the history still ends with the previous
    // command. Empty and repeated lines are kept as well, and so is "clear log".
    m_history.Insert(m_history.end(), 1, line);
    // After the lines a, b and c the position is 3. Up shows entry 2 (c), Up again entry 1 (b),
    // Down entry 2 (c), and a further Down changes nothing.
    m_historyPosition = static_cast<int>(m_history.Size());
    ClearEditLine();
}

void CGUITerminal::HistoryBack(CGUICmdTarget* /*sender*/) {
    // Both -1 (nothing entered yet) and 0 (the oldest entry, or an empty history) stop here.
    if (m_historyPosition <= 0) return;
    --m_historyPosition;
    ShowHistoryEntry();
}

void CGUITerminal::HistoryForward(CGUICmdTarget* /*sender*/) {
    // The last allowed step ends on the newest entry, so Down doesn't bring back an empty line;
    // CancelLine does.
    if (m_historyPosition < 0 || m_historyPosition + 1 >= static_cast<int>(m_history.Size())) return;
    ++m_historyPosition;
    ShowHistoryEntry();
}

void CGUITerminal::CancelLine(CGUICmdTarget* /*sender*/) {
    ClearEditLine();
    m_historyPosition = static_cast<int>(m_history.Size());
}

void CGUITerminal::ShowHistoryEntry() {
    if (m_editLine == nullptr) return;
    // The position must be a valid index here, and both callers check it first; -1 would turn into
    // a huge unsigned index.
    m_editLine->SetText(Shown(m_history[static_cast<unsigned>(m_historyPosition)].GetText()), false);
}

void CGUITerminal::ClearEditLine() {
    if (m_editLine != nullptr) m_editLine->SetText(CMLString(), false);
}

// ---- Size, descriptions and reports ----------------------------------------------------------

void CGUITerminal::MoveAndResize(int dx, int dy, int dw, int dh, bool fromCurrent) {
    if (MoveAndResizeSelf(dx, dy, dw, dh, fromCurrent)) return;
    // The parts follow whatever their own AUTO_RESIZE says: the line keeps to the bottom edge.
    if (m_editLine != nullptr) m_editLine->MoveAndResize(0, dh, dw, 0, fromCurrent);
    // When the terminal grows by dw 10 and dh 20, the edit line moves down 20 and widens by 10 at
    // the same height, while the log keeps its place and grows by both.
    if (m_messageLog != nullptr) m_messageLog->MoveAndResize(0, 0, dw, dh, fromCurrent);
}

void CGUITerminal::SetAutoResize(bool on, bool recursive) {
    CGUIControl::SetAutoResize(on, recursive);
    if (recursive && m_messageLog != nullptr) m_messageLog->SetAutoResize(on, recursive);
}

int CGUITerminal::WriteTypeKeyword(SaveStream* stream) {
    stream->SetKeywords(kTypeWords, kIds, nullptr, 1);
    stream->WriteKey(1);
    return 1;
}

CMemUsageList& CGUITerminal::GetMemUsage(CMemUsageList& list) {
    // The window level's report takes in every child, the edit line and the log included.
    CGUIControl::GetMemUsage(list);
    list.AddEntry(56, "GUITerminal", false);
    return list;
}

CGUIControl* CGUITerminal::Clone() { return new CGUITerminal(*this); }
