/*
 * Turns keys and mouse input into edits of the control's text part, and keeps the selection as two
 * character indices beside the text part's own cursor position. Characters pass through
 * OnKeyDownHigh and EditByCharacter, navigation keys through OnKeyDown and EditByKey; after an
 * edit both callers refresh the cursor and bring the selection in line with it. The cursor is
 * either a child control found by name or a bar that Draw paints and a timer blinks, and
 * m_cursorChild decides which. Initialize makes that choice, so it has to run before the cursor
 * can work. The parent hears of input through notification codes.
 */
#include "libkestle/gui/controls/Edit.h"

#include "NUK/Assert.h"
#include "libkestle/core/app/BasicApp.h"
#include "libkestle/core/app/Console.h"
#include "libkestle/core/render/Canvas.h"
#include "libkestle/core/render/DesktopWnd.h"
#include "libkestle/core/stats/MemUsage.h"
#include "libkestle/core/streams/Loader.h"
#include "libkestle/core/streams/SaveStream.h"
#include "libkestle/gui/GUICodes.h"
#include "libkestle/gui/GUIText.h"
#include "libkestle/gui/GUITextOut.h"
#include "libkestle/gui/WndManager.h"
#include "platform/GuiSystem.h"

namespace {

// The ids start at 1 and follow the order of kPropertyWords, because the tables are paired by
// position: a new keyword needs its place in the enum, the words and kIds, and a higher count in
// the SetKeywords calls.
enum { kAllowSelection = 1, kAllowOverwrite, kAllowAutoEnter, kAutoCursorPosY };
const char* const kPropertyWords[] = {"ALLOW_SELECTION", "ALLOW_OVERWRITE", "ALLOW_AUTOENTER", "AUTO_CURSOR_POS_Y"};
const char* const kTypeWords[] = {"EDIT"};
const int kIds[] = {1, 2, 3, 4};

// The colour of a system colour index, each byte / 255.
void SysColour(int index, float out[3]) {
    // The lowest byte goes to out[0]: 0x00FF8000 gives 0, about 0.502 and 1.
    const uint32_t colour = platform::GetSysColor(index);
    out[0] = static_cast<float>(colour & 0xFF) / 255.0f;
    out[1] = static_cast<float>((colour >> 8) & 0xFF) / 255.0f;
    out[2] = static_cast<float>((colour >> 16) & 0xFF) / 255.0f;
}

// Counter-clockwise as seen on the screen (y grows downwards): the desktop culls back faces.
void FilledRect(CCanvas& canvas, float x0, float y0, float x1, float y1, float z) {
    // The corners run lower left, lower right, upper right, upper left. Callers must keep x0 <= x1
    // and y0 <= y1; swapping one pair reverses the winding and the rectangle is culled.
    const float a[3] = {x0, y1, z}, b[3] = {x1, y1, z}, c[3] = {x1, y0, z}, d[3] = {x0, y0, z};
    canvas.AddQuad(a, b, c, d);
}

}  // namespace

CGUIEdit::CGUIEdit(CGUIWnd* parent) : CGUIControl(parent) {
    // The window level's constructor has added its font properties already.
    if (InEditorMode()) CGUIEdit::BuildEditorPropertyList();
}

CGUIEdit::CGUIEdit(const CGUIEdit& other)
    : CGUIControl(other), m_ignoredChars(other.m_ignoredChars), m_allowOverwrite(other.m_allowOverwrite),
      m_overwriteMode(other.m_overwriteMode), m_allowSelection(other.m_allowSelection),
      m_allowAutoEnter(other.m_allowAutoEnter), m_autoCursorPosY(other.m_autoCursorPosY) {
    // The property callbacks capture the edit they were made for, so the copy builds its own list
    // instead of sharing the other's. The selection is not taken over either.
    if (InEditorMode()) CGUIEdit::BuildEditorPropertyList();
    // The copy finds its own cursor child among the copied children and gets a timer of its
    // own; the other's timer id means nothing to it.
    CGUIEdit::Initialize();
}

CGUIEdit::~CGUIEdit() {
    // The command-target level would unregister the timer too, but only after this level is
    // gone; the callback must not outlive it.
    if (HasCursorTimer()) UnregisterTimer(m_cursorTimerId);
    // The properties hold callbacks that point at this edit, so they must not outlast it.
    CGUIEdit::ClearPropertyList();
}

GUI_CLASS_IDENTITY(CGUIEdit, CGUIControl)

// ---- Properties ------------------------------------------------------------------------------

CGUIProperty* CGUIEdit::FindProperty(const char* name) {
    // This level is searched first, so an edit property hides one of the same name further down.
    CGUIProperty* property = FindGUIProperty(m_editProperties, name);
    return property != nullptr ? property : CGUIControl::FindProperty(name);
}

nuk::CVector<CGUIPropertyDesc*>& CGUIEdit::AppendPropertyDescs(nuk::CVector<CGUIPropertyDesc*>& list) {
    AppendGUIPropertyDescs(m_editProperties, list);
    return CGUIControl::AppendPropertyDescs(list);
}

void CGUIEdit::BuildEditorPropertyList() {
    // Each property is a setter and a getter that capture this, so the values stay in the members
    // and the list holds no second copy to keep in step.
    auto add = [this](CGUIProperty* property) { m_editProperties.Insert(m_editProperties.end(), 1, property); };
    add(CGUIProperty::Bool(
        "Overwrite", [this](bool v) { m_allowOverwrite = v; }, [this] { return m_allowOverwrite; }));
    add(CGUIProperty::Bool(
        "Selection", [this](bool v) { m_allowSelection = v; }, [this] { return m_allowSelection; }));
    add(CGUIProperty::Bool(
        "Scrollable",
        [this](bool v) {
            GetTextPart()->SetScrollable(v);
            GetTextPart()->SetDirty();
        },
        [this] { return GetTextPart()->IsScrollable(); }));
    add(CGUIProperty::Bool(
        "Auto enter", [this](bool v) { m_allowAutoEnter = v; }, [this] { return m_allowAutoEnter; }));
    add(CGUIProperty::Bool(
        "Auto cursor pos Y", [this](bool v) { m_autoCursorPosY = v; }, [this] { return m_autoCursorPosY; }));
}

void CGUIEdit::ClearPropertyList() { ClearGUIPropertyList(m_editProperties); }

// ---- Cursor, timer and focus -----------------------------------------------------------------

bool CGUIEdit::HasCursorTimer() const {
    // A stored id alone proves nothing: it counts only while it is still among the control's
    // registered timers. A negative id means that none was registered.
    if (m_cursorTimerId < 0) return false;
    for (int id : GetTimerIds())
        if (id == m_cursorTimerId) return true;
    return false;
}

void CGUIEdit::Initialize() {
    // Looked up again on each call, so adding or removing the cursor child and initialising again
    // switches between the two kinds of cursor.
    m_cursorChild = dynamic_cast<CGUIDrawable*>(FindControl(kCursorChildName));
    if (!HasFocus() && m_cursorChild != nullptr) m_cursorChild->Hide();
    if (m_cursorChild != nullptr) {
        // A cursor child that came after a timer was registered replaces the drawn cursor.
        if (HasCursorTimer()) UnregisterTimer(m_cursorTimerId);
        m_cursorTimerId = -1;
    } else {
        // Initialised again (a copy added to a parent, ReInitialize): the edit keeps its one
        // timer instead of registering another that would blink against it.
        if (HasCursorTimer())
            ReuseTimer(m_cursorTimerId, platform::GetCaretBlinkTime());
        else
            m_cursorTimerId = RegisterTimer(platform::GetCaretBlinkTime(), kCursorTimerName,
                                            [this](unsigned) { OnCursorTimer(); });
        // Stands after both branches so that a timer reused just above is paused as well as a new
        // one. SetFocus starts it again through RestartBlinkTimer.
        if (!HasFocus() && HasCursorTimer()) PauseTimer(m_cursorTimerId);
    }
    m_focusSelect = false;
    CGUIControl::Initialize();
}

void CGUIEdit::OnCursorTimer() {
    // One tick shows the bar and the next hides it, so a full blink takes two ticks. A cursor
    // child is not blinked from here.
    if (m_cursorChild != nullptr) return;
    m_cursorVisible = !m_cursorVisible;
    SetCanvasDirty(true);
}

void CGUIEdit::RestartBlinkTimer() {
    // The blink time is read afresh, so a changed system setting takes effect at the next restart.
    if (HasCursorTimer()) ReuseTimer(m_cursorTimerId, platform::GetCaretBlinkTime());
}

void CGUIEdit::UpdateCursor() {
    CGUIText* text = GetTextPart();
    if (m_cursorChild != nullptr) {
        // The cursor offset is relative to the text's left edge: a text at 4 with the cursor at 37
        // puts the child at 41.
        m_cursorChild->SetPosX(text->GetX() + text->GetCursorX());
        if (m_autoCursorPosY) m_cursorChild->SetPosY(text->GetY());
        return;
    }
    // Showing the bar and restarting the interval together keeps the cursor visible while the user
    // types or moves it; otherwise a tick already due could hide it at once.
    m_cursorVisible = true;
    // Before Initialize there is no timer to restart; id -1 is never handed to the window
    // manager. An unfocused edit keeps its timer paused.
    if (m_cursorTimerId == -1)
        NUK_ASSERT_RLS("Cursor timer not valid!\n");
    else if (HasFocus())
        RestartBlinkTimer();
    SetCanvasDirty(true);
}

int CGUIEdit::SetFocus(bool notify) {
    const int result = CGUIControl::SetFocus(notify);
    if (m_cursorChild != nullptr) {
        if (m_cursorChild->IsHidden()) m_cursorChild->Show();
    } else {
        m_cursorVisible = true;
        RestartBlinkTimer();
    }
    const int length = TextLength();
    // Focus selects the whole text: five characters give 0 to 5. With selection off both ends
    // become 5, which is an empty selection. The cursor itself goes to 0 below.
    m_selStart = m_allowSelection ? 0 : length;
    m_selEnd = length;
    // Tells the mouse handlers that this selection came from focusing: OnLButtonDownClick then
    // leaves it alone, and OnLButtonUpClick keeps it once and clears the flag.
    m_focusSelect = true;
    m_overwriteMode = false;
    // Starts afresh with each focus, so the automatic Enter in KillFocus answers to edits made
    // since then. SetText does not raise the flag.
    m_textChanged = false;
    GetTextPart()->SetCursorPos(0);
    UpdateCursor();
    return result;
}

int CGUIEdit::KillFocus(bool notify) {
    const int result = CGUIControl::KillFocus(notify);
    if (m_cursorChild != nullptr) {
        if (!m_cursorChild->IsHidden()) m_cursorChild->Hide();
    } else if (HasCursorTimer()) {
        PauseTimer(m_cursorTimerId);
    }
    // The cursor position stays where it was; only the selection is dropped.
    CollapseSelectionTo(SelectionLow());
    // Neither the selection nor the cursor is drawn without the focus.
    SetCanvasDirty(true);
    // The flag is cleared before the parent is told, so a handler that leads back into KillFocus
    // does not cause a second Enter.
    if (m_textChanged && m_allowAutoEnter) {
        m_textChanged = false;
        NotifyParentOf(gui::kNotifyEnter);
    }
    return result;
}

// ---- Mouse -----------------------------------------------------------------------------------

int CGUIEdit::CharIndexAt(int x) {
    CDesktopWnd* desktop = GetOwner();
    CGUITextOut* out = desktop != nullptr ? desktop->GetGUITextOut() : nullptr;
    if (out == nullptr) return 0;
    // The text is drawn from its first visible character on, so the pointer is measured
    // against what is shown and the index counted from that character.
    CGUIText* text = GetTextPart();
    // Takes the pointer into the text's own coordinates: x = 150 on a control at 100 with its text
    // at 4 gives 46.
    int offset = x - text->GetX() - GetAbsPosX();
    const int shown = out->GetCharIndexAt(text->GetFont(), text->GetVisibleText().GetWText(), offset);
    // With 10 characters scrolled off to the left, a hit on shown index 2 means index 12 of the
    // whole text. The result is capped at the text length, which is the position after the last
    // character.
    const int first = text->IsScrollable() ? text->GetFirstVisible() : 0;
    const int index = first + shown;
    return index < TextLength() ? index : TextLength();
}

int CGUIEdit::OnLButtonDownClick(int x, int /*y*/) {
    if (m_focusSelect) return 1;
    const int index = CharIndexAt(x);
    GetTextPart()->SetCursorPos(index);
    UpdateCursor();
    // Sets the anchor for a drag: OnDrift then moves only m_selEnd away from it.
    CollapseSelectionTo(index);
    return 1;
}

void CGUIEdit::OnDrift(int x, int /*y*/, bool inside) {
    // With the pointer outside, the selection keeps the end it last had.
    if (!inside) return;
    // The end may lie before the anchor: dragging from 7 back to 3 leaves start 7 and end 3. Code
    // that needs an ordered range goes through SelectionLow and SelectionHigh.
    m_selEnd = CharIndexAt(x);
    if (!m_allowSelection) m_selStart = m_selEnd;
    SetCanvasDirty(true);
}

int CGUIEdit::OnLButtonUpClick(int x, int /*y*/) {
    // The click that focused the edit keeps the whole text selected.
    if (m_focusSelect && HasSelection()) {
        m_focusSelect = false;
        return 1;
    }
    const int index = CharIndexAt(x);
    m_selEnd = index;
    if (!m_allowSelection) m_selStart = index;
    if (HasSelection() && SelectionHigh() - SelectionLow() > TextLength()) CollapseSelectionTo(SelectionLow());
    GetTextPart()->SetCursorPos(index);
    UpdateCursor();
    return 1;
}

int CGUIEdit::OnLButtonDblClick(int /*x*/, int /*y*/) {
    const int length = TextLength();
    m_selStart = m_allowSelection ? 0 : length;
    m_selEnd = length;
    // The button release that follows a double click would otherwise move the selection end to the
    // pointer.
    m_focusSelect = true;
    SetCanvasDirty(true);
    return 0;
}

// ---- Keys ------------------------------------------------------------------------------------

int CGUIEdit::OnKeyDownHigh(int character, int flags) {
    const nuk::WChar* ignored = m_ignoredChars.GetText();
    // An ignored character stops here: the text stays as it is and the parent gets no
    // notification.
    for (unsigned i = 0; ignored[i] != 0; ++i)
        if (ignored[i] == character) return 1;
    if ((flags & kFlagComposition) != 0) {
        CBasicApp* app = GetThisApp();
        if (app != nullptr) CConsole::Printf(app->GetConsole(), MT_DEBUG, 0, "WIME_COMPOSITION\n");
    }
    RestartCursorAnimations();
    // Tab is kept out of the text and is not reported as a change.
    if (character == kCharTab) return 1;
    if (EditByCharacter(character)) {
        m_textChanged = true;
        UpdateCursor();
        CollapseSelectionTo(GetCursorPos());
    }
    // Sent for each character that gets this far, also when EditByCharacter returned false.
    // Escape, for example, sends kNotifyEscape and then kNotifyChanged, so a handler should not
    // take the code as proof of a different text.
    NotifyParentOf(gui::kNotifyChanged);
    return 0;
}

// Returns true when the caller should mark the text as changed and collapse the selection at the
// cursor. Copying returns false for that reason: the selection has to survive it.
bool CGUIEdit::EditByCharacter(int character) {
    CGUIText* text = GetTextPart();
    switch (character) {
        case kCharCopy:
            if (HasSelection() && IsCtrlDown()) CopySelection();
            return false;
        case kCharBackspace:
            if (HasSelection())
                EraseSelection();
            else
                text->Backspace();
            return true;
        // Has its own case so that the default branch does not insert it as text.
        case kCharLineFeed:
            return false;
        case kCharEnter:
            NotifyParentOf(gui::kNotifyEnter);
            return false;
        case kCharPaste:
            if (!IsCtrlDown()) return false;
            PasteClipboard();
            return true;
        case kCharCut:
            if (!HasSelection() || !IsCtrlDown()) return false;
            // The copy must come first, since erasing collapses the selection that CopySelection
            // reads.
            CopySelection();
            EraseSelection();
            return true;
        case kCharEscape:
            NotifyParentOf(gui::kNotifyEscape);
            return false;
        default:
            // A typed character replaces the selection. Overwriting applies only without one:
            // typing X at position 1 of "abc" gives "aXc" in overwrite mode and "aXbc" otherwise.
            if (HasSelection())
                EraseSelection();
            else if (m_allowOverwrite && m_overwriteMode)
                text->DeleteChar();
            // A text part that is not scrollable refuses what would not fit its box.
            text->InsertChar(static_cast<nuk::WChar>(character));
            return true;
    }
}

int CGUIEdit::OnKeyDown(int key, int /*b*/, int /*c*/) {
    RestartCursorAnimations();
    // A key that EditByKey does not know leaves cursor and selection untouched.
    if (!EditByKey(key)) return 1;
    UpdateCursor();
    const int cursor = GetCursorPos();
    // With Shift the anchor stays and the end follows the cursor; without it the selection
    // is dropped at the cursor.
    if (!IsShiftDown() && key != platform::kVkInsert) CollapseSelectionTo(cursor);
    m_selEnd = cursor;
    // With selection off the start is pulled along, so the range stays empty even while Shift is
    // held.
    if (!m_allowSelection) m_selStart = cursor;
    return 0;
}

bool CGUIEdit::EditByKey(int key) {
    CGUIText* text = GetTextPart();
    switch (key) {
        case platform::kVkEnd:
        case platform::kVkHome:
        case platform::kVkLeft:
        case platform::kVkRight:
            // The anchor has to be set before the cursor moves, because OnKeyDown afterwards
            // changes only the end. Shift+Right at 2 anchors at 2, moves the cursor to 3 and
            // selects one character; a second press keeps the anchor and extends the range to 4.
            if (!HasSelection() && IsShiftDown()) CollapseSelectionTo(GetCursorPos());
            if (key == platform::kVkEnd)
                text->CursorToEnd();
            else if (key == platform::kVkHome)
                text->CursorToHome();
            else if (key == platform::kVkLeft)
                text->CursorLeft();
            else
                text->CursorRight();
            return true;
        // Up and Down do not move the cursor here; the parent decides what they mean. Returning
        // true still lets OnKeyDown drop the selection when Shift is up.
        case platform::kVkUp:
            NotifyParentOf(gui::kNotifyUp);
            return true;
        case platform::kVkDown:
            NotifyParentOf(gui::kNotifyDown);
            return true;
        case platform::kVkInsert:
            if (HasSelection() && IsCtrlDown()) {
                CopySelection();
            } else if (IsShiftDown()) {
                PasteClipboard();
                m_textChanged = true;
                CollapseSelectionTo(GetCursorPos());
            } else {
                // The mode toggles even when overwriting is not allowed; EditByCharacter asks for
                // both flags before it overwrites.
                m_overwriteMode = !m_overwriteMode;
            }
            return true;
        case platform::kVkDelete:
            if (HasSelection()) {
                // Shift+Delete cuts, so the text is copied while the selection still exists.
                if (IsShiftDown()) CopySelection();
                EraseSelection();
            } else {
                text->DeleteChar();
            }
            m_textChanged = true;
            return true;
        default:
            return false;
    }
}

// ---- Editing helpers -------------------------------------------------------------------------

int CGUIEdit::GetCursorPos() const { return GetTextPart()->GetCursorPos(); }

int CGUIEdit::TextLength() const { return static_cast<int>(GetTextPart()->GetText().GetWText().Length()); }

bool CGUIEdit::IsCtrlDown() const {
    const CDesktopWnd* desktop = GetOwner();
    // Entry 1 of the modifiers is Ctrl and entry 2, read below, is Shift. An edit without a
    // desktop counts both as up.
    return desktop != nullptr && desktop->GetKeyModifiers()[1] != 0;
}

bool CGUIEdit::IsShiftDown() const {
    const CDesktopWnd* desktop = GetOwner();
    return desktop != nullptr && desktop->GetKeyModifiers()[2] != 0;
}

void CGUIEdit::CopySelection() {
    nuk::CWStr selected;
    // GetSubstring takes a start and a count, while EraseRange in EraseSelection takes a start and
    // an end: a selection from 3 to 7 is passed as 3, 4 here and as 3, 7 there.
    GetTextPart()->GetSubstring(selected, SelectionLow(), SelectionHigh() - SelectionLow());
    CopyTextToClipboard(selected);
}

void CGUIEdit::EraseSelection() {
    if (!HasSelection()) return;
    const int low = SelectionLow();
    GetTextPart()->EraseRange(low, SelectionHigh());
    CollapseSelectionTo(low);
}

void CGUIEdit::PasteClipboard() {
    // Erased first so that the pasted text takes the selection's place; the selection goes even if
    // the clipboard yields no text.
    EraseSelection();
    const CMLString pasted = GetClipboardText();
    GetTextPart()->InsertText(pasted.GetWText());
}

void CGUIEdit::RestartCursorAnimations() {
    if (m_cursorChild != nullptr) m_cursorChild->PlayModelTexAnims(true);
}

void CGUIEdit::NotifyParentOf(int code) { NotifyParent(GetName().GetText(), code, this); }

void CGUIEdit::SetIgnoredChars(const nuk::CWStr& characters) { m_ignoredChars = characters; }

// ---- Text, size and localization -------------------------------------------------------------

void CGUIEdit::SetText(const CMLString& text, bool localize) {
    CGUIControl::SetText(text, localize);
    // The selection never points past the new text.
    const int low = SelectionLow();
    // Measured after the base call, so this is the new length: a selection starting at 6 collapses
    // to 4 when the new text has four characters.
    const int length = TextLength();
    CollapseSelectionTo(low < length ? low : length);
    GetTextPart()->SetCursorPos(0);
    UpdateCursor();
}

void CGUIEdit::Localize(const char* /*section*/, bool off) {
    CGUIControl::Localize("", off);
    // Localising can change the text and with it the cursor's horizontal offset.
    UpdateCursor();
}

void CGUIEdit::MoveAndResize(int dx, int dy, int dw, int dh, bool fromCurrent) {
    if (MoveAndResizeSelf(dx, dy, dw, dh, fromCurrent)) return;
    // The text box follows the applied change; an unset side (-1) stays unset.
    CGUIText* text = GetTextPart();
    // A maximum width of 200 grown by 30 becomes 230. Without the test an unset -1 would become 29
    // and start to limit the text.
    if (text->GetMaxWidth() >= 0) text->StoreMaxWidth(text->GetMaxWidth() + dw);
    if (text->GetMaxHeight() >= 0) text->StoreMaxHeight(text->GetMaxHeight() + dh);
}

// ---- Drawing ---------------------------------------------------------------------------------

void CGUIEdit::Draw() {
    // The canvas is used only after this call has succeeded; otherwise nothing is drawn.
    if (!BeginDummyDraw()) return;
    CCanvas& canvas = *m_canvas;
    const float w = static_cast<float>(m_width);
    const float h = static_cast<float>(m_height);
    float colour[3], other[3];
    SysColour(platform::kColorWindow, colour);
    canvas.SetColor(colour[0], colour[1], colour[2]);
    // The fill leaves two pixels on each side for the two frames: on a 100 by 20 edit it covers 2
    // to 98 and 2 to 18, with the frames at 0 to 99 and 1 to 98 across.
    FilledRect(canvas, 2, 2, w - 2, h - 2, 0);
    SysColour(platform::kColorBtnShadow, colour);
    SysColour(platform::kColorBtnHighlight, other);
    canvas.AddFrame(0, w - 1, 0, h - 1, 0, colour, other);
    SysColour(platform::kColor3DDkShadow, colour);
    SysColour(platform::kColor3DLight, other);
    canvas.AddFrame(1, w - 2, 1, h - 2, 0, colour, other);

    CGUIText* text = GetTextPart();
    const float textX = static_cast<float>(text->GetX());
    // There is no focus test here because KillFocus has already collapsed the selection.
    if (HasSelection()) {
        canvas.SetColor(100.0f / 255.0f, 100.0f / 255.0f, 1.0f);
        FilledRect(canvas, textX + static_cast<float>(text->GetWidthTo(SelectionLow())), 2,
                   textX + static_cast<float>(text->GetWidthTo(SelectionHigh())), h - 2, 0);
    }
    if (HasFocus() && m_cursorChild == nullptr && m_cursorVisible) {
        CDesktopWnd* desktop = GetOwner();
        CGUITextOut* out = desktop != nullptr ? desktop->GetGUITextOut() : nullptr;
        // Without a desktop there is no font to measure, and the bar gets no height.
        const float height = out != nullptr ? static_cast<float>(out->GetFontHeight(text->GetFont())) : 0.0f;
        const float c = textX + static_cast<float>(text->GetCursorX());
        const float t = static_cast<float>(text->GetY());
        canvas.SetColor(0, 0, 0);
        // The bar is two pixels wide, and its z of 1.5 sets it apart from the background and the
        // selection, which lie at 0.
        FilledRect(canvas, c, t, c + 2, t + height, 1.5f);
    }
    canvas.Upload();
}

// ---- Descriptions and reports ----------------------------------------------------------------

int CGUIEdit::ReadProperty(LoadStream* stream) {
    stream->SetKeywords(kPropertyWords, kIds, nullptr, 4);
    switch (stream->GetKey()) {
        case kAllowSelection: m_allowSelection = stream->GetBool(); return 1;
        case kAllowOverwrite: m_allowOverwrite = stream->GetBool(); return 1;
        case kAllowAutoEnter: m_allowAutoEnter = stream->GetBool(); return 1;
        case kAutoCursorPosY: m_autoCursorPosY = stream->GetBool(); return 1;
        // 0 tells the caller that the keyword is not one of this level's four.
        default: return 0;
    }
}

int CGUIEdit::WriteTypeKeyword(SaveStream* stream) {
    // Shares kIds with the property words; the count of 1 limits the table to its first entry.
    stream->SetKeywords(kTypeWords, kIds, nullptr, 1);
    stream->WriteKey(1);
    return 1;
}

int CGUIEdit::SaveProperties(SaveStream* stream) {
    stream->SetKeywords(kPropertyWords, kIds, nullptr, 4);
    stream->WriteKeyBoolLine(kAllowOverwrite, m_allowOverwrite);
    stream->WriteKeyBoolLine(kAllowSelection, m_allowSelection);
    stream->WriteKeyBoolLine(kAllowAutoEnter, m_allowAutoEnter);
    // Only the off state is written. When the keyword is absent, ReadProperty never touches the
    // member and it keeps the value it was constructed with.
    if (!m_autoCursorPosY) stream->WriteKeyBoolLine(kAutoCursorPosY, false);
    return CGUIControl::SaveProperties(stream);
}

CMemUsageList& CGUIEdit::GetMemUsage(CMemUsageList& list) {
    CGUIControl::GetMemUsage(list);
    // Counts two bytes for each ignored character on top of a fixed 56: ten characters report 76.
    list.AddEntry(56 + 2 * static_cast<int>(m_ignoredChars.Length()), "GUIEdit", false);
    return list;
}

// The copy constructor also runs Initialize, so the clone comes back with its cursor already set
// up.
CGUIControl* CGUIEdit::Clone() { return new CGUIEdit(*this); }
