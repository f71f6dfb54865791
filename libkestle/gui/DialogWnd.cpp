/*
 * Runs a modal dialog in a message loop of its own and answers which button ended it. Run sets the
 * texts and position, shows the buttons asked for and stays in RunMessageLoop until m_running is
 * cleared. Button notifications, shortcut keys and presses outside the dialog all end it the same
 * way: they record a code in m_result and clear m_running, and Run returns that code. Buttons are
 * found by name, so a description used in place of the built-in one has to keep the names listed
 * here.
 */
#include "libkestle/gui/DialogWnd.h"

#include "NUK/Assert.h"
#include "libkestle/core/app/BasicApp.h"
#include "libkestle/core/render/DesktopWnd.h"
#include "libkestle/core/stats/MemUsage.h"
#include "libkestle/gui/GUICodes.h"
#include "platform/MessageQueue.h"

namespace {

// The sum of the border (1), caption (2) and full (4) bits of DUMMY_STYLE.
constexpr int kFullAndBorderAndCaption = 7;

// Virtual keys of the dialog's shortcuts.
enum : int { kKeyEnter = 0x0D, kKeyEscape = 0x1B, kKeyA = 0x41, kKeyF = 0x46, kKeyN = 0x4E, kKeyR = 0x52, kKeyY = 0x59 };

// Links a button's flag bit, used both to request the button and to report it as the result, with
// the name of its child control.
struct SStandardButton {
    int bit;
    const char* name;
};
// In the order ShowButtons visits them.
const SStandardButton kButtons[] = {
    {CGUIDialogWnd::kCancel, "ButtonCancel"}, {CGUIDialogWnd::kConfirm, "ButtonConfirm"},
    {CGUIDialogWnd::kYes, "ButtonYes"},       {CGUIDialogWnd::kNo, "ButtonNo"},
    {CGUIDialogWnd::kAbort, "ButtonAbort"},   {CGUIDialogWnd::kRetry, "ButtonRetry"},
    {CGUIDialogWnd::kFail, "ButtonFail"},
};

// x kept so that [x, x + size) lies inside [0, limit); 0 for a negative x.
int PlaceInside(int x, int size, int limit) {
    // For a size of 256 and a limit of 1024, x = 900 would end at 1156 and becomes 768, while x =
    // 100 stays. When x + size equals the limit, the last line gives x again.
    if (x < 0) return 0;
    if (x + size < limit) return x;
    return limit - size;
}

}  // namespace

// One line, single spaces, as a description string is stored.
const char* const CGUIDialogWnd::kBuiltInDescription =
    "WINDOW \"_KST_DefaultDlgWnd\" PROPERTIES POSX 384 POSY 256 WIDTH 256 HEIGHT 256 LOCALIZE FALSE TEXT \"---\" POSX 10 POSY 40 FONT \"TORLIVEX_8\" END_OF_TEXT CLEAR_COLOR 0.831373 0.815686 0.784314 END_OF_PROPERTIES CONTROLS "
    "LABEL \"_Caption\" PROPERTIES POSX 0 POSY 0 WIDTH 256 HEIGHT 200 LOCALIZE FALSE TEXT \"---\" TEXT_COLOR TEXT_COLOR_DEFAULT 255 255 255 END_OF_TEXT_COLOR FONT \"TORLIVEX_10\" POSX 30 POSY 6 END_OF_TEXT END_OF_PROPERTIES END_OF_GUI_COMPONENT \"_Caption\" "
    "BUTTON \"ButtonAbort\" PROPERTIES POSX 6 POSY 196 WIDTH 80 HEIGHT 15 LOCALIZE FALSE TEXT \"Abort\" POSX 5 FONT \"TORLIVEX_8\" POSY 1 END_OF_TEXT END_OF_PROPERTIES END_OF_GUI_COMPONENT \"ButtonAbort\" "
    "BUTTON \"ButtonRetry\" PROPERTIES POSX 88 POSY 196 WIDTH 80 HEIGHT 15 LOCALIZE FALSE TEXT \"Retry\" POSX 5 FONT \"TORLIVEX_8\" POSY 1 END_OF_TEXT END_OF_PROPERTIES END_OF_GUI_COMPONENT \"ButtonRetry\" "
    "BUTTON \"ButtonFail\" PROPERTIES POSX 170 POSY 196 WIDTH 80 HEIGHT 15 LOCALIZE FALSE TEXT \"Fail\" POSX 5 FONT \"TORLIVEX_8\" POSY 1 END_OF_TEXT END_OF_PROPERTIES END_OF_GUI_COMPONENT \"ButtonFail\" "
    "BUTTON \"ButtonYes\" PROPERTIES POSX 6 POSY 216 WIDTH 120 HEIGHT 15 LOCALIZE FALSE TEXT \"Yes\" POSX 5 FONT \"TORLIVEX_8\" POSY 1 END_OF_TEXT END_OF_PROPERTIES END_OF_GUI_COMPONENT \"ButtonYes\" "
    "BUTTON \"ButtonNo\" PROPERTIES POSX 130 POSY 216 WIDTH 120 HEIGHT 15 LOCALIZE FALSE TEXT \"No\" POSX 54 FONT \"TORLIVEX_8\" POSY 1 END_OF_TEXT END_OF_PROPERTIES END_OF_GUI_COMPONENT \"ButtonNo\" "
    "BUTTON \"ButtonConfirm\" PROPERTIES POSX 6 POSY 236 WIDTH 120 HEIGHT 15 LOCALIZE FALSE TEXT \"OK\" POSX 5 FONT \"TORLIVEX_8\" POSY 1 END_OF_TEXT END_OF_PROPERTIES END_OF_GUI_COMPONENT \"ButtonConfirm\" "
    "BUTTON \"ButtonCancel\" PROPERTIES POSX 130 POSY 236 WIDTH 120 HEIGHT 15 LOCALIZE FALSE TEXT \"Cancel\" POSX 54 FONT \"TORLIVEX_8\" POSY 1 END_OF_TEXT END_OF_PROPERTIES END_OF_GUI_COMPONENT \"ButtonCancel\" "
    "END_OF_CONTROLS END_OF_GUI_COMPONENT \"_KST_DefaultDlgWnd\"";

CGUIDialogWnd::CGUIDialogWnd(CDesktopWnd* owner, bool builtIn) : CGUIWnd(owner) {
    m_modal = true;
    // In front of every ordinary window, like the tool tip.
    SetSystemWnd(true);
    // Handlers are tied to names, not to control objects, so they can be bound before the
    // description has created any button.
    BindStandardButtons();
    if (builtIn) LoadFromString(kBuiltInDescription);
    SetDummyStyle(kFullAndBorderAndCaption);
    // The dialog waits hidden, because Run reports a visible one as already in use.
    Hide();
}

CGUIDialogWnd::~CGUIDialogWnd() { CGUIDialogWnd::ClearNotifyHandlers(); }

GUI_CLASS_IDENTITY(CGUIDialogWnd, CGUIWnd)

// ---- Notifications ---------------------------------------------------------------------------

void CGUIDialogWnd::ClearNotifyHandlers() { ClearNotifyTable(m_notifyHandlers); }

// Appends one click handler per standard button. The entries hold this dialog's pointer, and the
// destructor clears them. A second call would add them all again.
void CGUIDialogWnd::BindStandardButtons() {
    using Handler = void (CGUIDialogWnd::*)(CGUICmdTarget*);
    const struct {
        const char* name;
        Handler handler;
    } kBindings[] = {
        {"ButtonConfirm", &CGUIDialogWnd::OnConfirm}, {"ButtonCancel", &CGUIDialogWnd::OnCancel},
        {"ButtonYes", &CGUIDialogWnd::OnYes},         {"ButtonNo", &CGUIDialogWnd::OnNo},
        {"ButtonAbort", &CGUIDialogWnd::OnAbort},     {"ButtonRetry", &CGUIDialogWnd::OnRetry},
        {"ButtonFail", &CGUIDialogWnd::OnFail},
    };
    for (const auto& binding : kBindings)
        m_notifyHandlers.Insert(m_notifyHandlers.end(), 1,
                                CGUINotifyHandler::Bind(this, binding.handler, gui::kNotifyClicked, binding.name));
}

bool CGUIDialogWnd::OnChildNotify(const char* childName, int code, CGUICmdTarget* sender) {
    // Notifications that arrive before initialization are dropped, without reaching the parent
    // either.
    if (!IsInitialized()) return false;
    // A notification with a handler of its own stops here with true. The others go on to the
    // parent, and false is answered.
    if (const CGUINotifyHandler* entry = FindNotifyHandler(m_notifyHandlers, childName, code)) {
        entry->Invoke(childName, sender);
        return true;
    }
    NotifyParent(childName, code, sender);
    return false;
}

void CGUIDialogWnd::OnConfirm(CGUICmdTarget* /*sender*/) { EndWith(kConfirm); }
void CGUIDialogWnd::OnCancel(CGUICmdTarget* /*sender*/) { EndWith(kCancel); }
void CGUIDialogWnd::OnYes(CGUICmdTarget* /*sender*/) { EndWith(kYes); }
void CGUIDialogWnd::OnNo(CGUICmdTarget* /*sender*/) { EndWith(kNo); }
void CGUIDialogWnd::OnAbort(CGUICmdTarget* /*sender*/) { EndWith(kAbort); }
void CGUIDialogWnd::OnRetry(CGUICmdTarget* /*sender*/) { EndWith(kRetry); }
void CGUIDialogWnd::OnFail(CGUICmdTarget* /*sender*/) { EndWith(kFail); }

// Adds the button's bit to the result and asks the loop to stop. Run has set the result to 0, so
// one click answers exactly that button's bit.
void CGUIDialogWnd::EndWith(int bit) {
    m_result |= bit;
    EndDialog();
}

// Only clears the flag. The loop tests it after the current ProcessMessage call has returned, so
// code that follows a call to this still runs while the dialog is on screen.
void CGUIDialogWnd::EndDialog() { m_running = false; }

// ---- Input -----------------------------------------------------------------------------------

void CGUIDialogWnd::OnPressOutside() {
    if (!m_closeOnOutsidePress) return;
    // Assigned rather than added, so Run's answer does not carry bits set earlier.
    m_result = kCloseOnOutsidePress;
    EndDialog();
}

// Turns a shortcut key into the matching button's handler and calls it directly, without a click
// notification. Answers 0 when the key ended the dialog and 1 when it was not used. A key works
// only while its button is visible, so a run cannot return a choice it did not offer.
int CGUIDialogWnd::OnKeyDown(int key, int /*b*/, int /*c*/) {
    using Handler = void (CGUIDialogWnd::*)(CGUICmdTarget*);
    Handler handler = nullptr;
    switch (key) {
        case kKeyEnter:
            // Confirm goes before Yes when both are shown. With neither, Enter is left unused.
            if (IsChildVisible("ButtonConfirm"))
                handler = &CGUIDialogWnd::OnConfirm;
            else if (IsChildVisible("ButtonYes"))
                handler = &CGUIDialogWnd::OnYes;
            break;
        case kKeyEscape:
            if (IsChildVisible("ButtonCancel")) handler = &CGUIDialogWnd::OnCancel;
            break;
        // Virtual keys name the key and not the character, so the letter shortcuts work with or
        // without Shift.
        case kKeyA:
            if (IsChildVisible("ButtonAbort")) handler = &CGUIDialogWnd::OnAbort;
            break;
        case kKeyF:
            if (IsChildVisible("ButtonFail")) handler = &CGUIDialogWnd::OnFail;
            break;
        case kKeyN:
            if (IsChildVisible("ButtonNo")) handler = &CGUIDialogWnd::OnNo;
            break;
        case kKeyR:
            if (IsChildVisible("ButtonRetry")) handler = &CGUIDialogWnd::OnRetry;
            break;
        case kKeyY:
            if (IsChildVisible("ButtonYes")) handler = &CGUIDialogWnd::OnYes;
            break;
        default:
            break;
    }
    if (handler == nullptr) return 1;
    (this->*handler)(nullptr);
    return 0;
}

// Null both when no control has the name and when the one found is not a CGUICmdTarget.
CGUICmdTarget* CGUIDialogWnd::FindChild(const char* name) const {
    return dynamic_cast<CGUICmdTarget*>(FindControl(name));
}

// A missing child counts as not visible, so callers need no null check of their own.
bool CGUIDialogWnd::IsChildVisible(const char* name) const {
    const CGUICmdTarget* child = FindChild(name);
    return child != nullptr && !child->IsHidden();
}

// ---- Running ---------------------------------------------------------------------------------

int CGUIDialogWnd::Run(int flags, int x, int y, const CMLString& caption, const CMLString& text,
                       const nuk::CStr& value) {
    // Two states are reported here, but only a run in progress is refused, with 0. A dialog that
    // is merely visible goes on to a normal run.
    if (!IsHidden() || m_running) {
        NUK_ASSERT_RLS("Attempt to reuse the same Dialog Window\n");
        // A second run inside the first would take over its buttons, texts and result and
        // end both loops at once: the running one is left as it is.
        if (m_running) return 0;
    }
    SetValueString(value);
    SetCaptionAndText(x, y, caption, text);
    // Has to come after the check above, or a nested call would wipe the result of the running
    // dialog. It has to come before the loop, because EndWith adds bits to whatever is there.
    m_result = 0;
    ShowButtons(flags);
    Show();
    RunMessageLoop();
    Hide();
    // Stays 0 when the run ended without a choice, for example through a loop end message or for
    // want of an application.
    return m_result;
}

// Handles messages until a handler clears m_running or a loop end message is next in the queue.
// The caller is blocked meanwhile, but the application goes on working through ProcessMessage.
void CGUIDialogWnd::RunMessageLoop() {
    CBasicApp* app = GetThisApp();
    if (app == nullptr) {
        NUK_ASSERT_RLS("No application to run the dialog \"%s\"\n", GetName().GetText());
        return;
    }
    m_running = true;
    platform::Message message{};
    // Looks without removing, so ProcessMessage still finds the message. A loop end message is
    // likewise left in the queue, where an enclosing loop can see it too.
    bool peeked = platform::PeekMessage(&message, 0, 0, 0, false);
    while (m_running && !(peeked && message.id == platform::kMsgAppEndLoop)) {
        app->ProcessMessage();
        peeked = platform::PeekMessage(&message, 0, 0, 0, false);
        if (peeked && message.id == platform::kMsgQuit) {
            // The quit message is taken out here, before ProcessMessage can meet it, and becomes a
            // close request to the owner. It does not clear m_running itself. The new look at the
            // queue is needed because the loop condition would otherwise test the message just
            // removed.
            platform::PeekMessage(&message, 0, platform::kMsgQuit, platform::kMsgQuit, true);
            if (GetOwner() != nullptr) GetOwner()->RequestClose();
            peeked = platform::PeekMessage(&message, 0, 0, 0, false);
        }
    }
    // A loop end message ends the run too; the next run must not see it as running.
    m_running = false;
}

// Sets every standard button anew, so none stays visible from an earlier run: with kYes | kNo the
// other five are hidden. A missing button is reported only if it was asked for.
void CGUIDialogWnd::ShowButtons(int flags) {
    for (const SStandardButton& button : kButtons) {
        CGUICmdTarget* child = FindChild(button.name);
        if ((flags & button.bit) == 0) {
            if (child != nullptr) child->Hide();
        } else if (child != nullptr) {
            child->Show();
        } else {
            NUK_ASSERT_RLS("neni GUIBUTTON(\"%s\")\n", button.name);
        }
    }
    // For this run only: a later run without the flag must not end on a press outside.
    m_closeOnOutsidePress = (flags & kCloseOnOutsidePress) != 0;
}

void CGUIDialogWnd::SetCaptionAndText(int x, int y, const CMLString& caption, const CMLString& text) {
    // Localizing changes the string, so it is done on copies and the caller's texts stay as they
    // were.
    CMLString shownCaption(caption);
    CMLString shownText(text);
    CLocalizationPack* pack = GetOwner() != nullptr ? GetOwner()->GetLocalizationPack() : nullptr;
    // Only a string that has content but no wide text yet is localized, under the dialog's name.
    // Empty strings and those with wide text are shown as given.
    for (CMLString* shown : {&shownCaption, &shownText})
        if (shown->GetWText().IsEmpty() && !shown->IsEmpty()) shown->Localize(GetName(), pack, true);
    const int guiWidth = GetOwner() != nullptr ? GetOwner()->GetVirtualWidth() : 0;
    const int guiHeight = GetOwner() != nullptr ? GetOwner()->GetVirtualHeight() : 0;
    // Uses the dialog's current size, so the description has to be loaded before this. With the
    // built-in width of 256 in a GUI 1024 wide, the largest x is 768.
    SetPosX(PlaceInside(x, GetWidth(), guiWidth));
    SetPosY(PlaceInside(y, GetHeight(), guiHeight));
    SetText(shownText, false);
    // Looked up after the position and text are set: a description without this label loses its
    // caption but still shows its message.
    auto* captionLabel = dynamic_cast<CGUIDrawable*>(FindControl("_Caption"));
    if (captionLabel == nullptr) {
        NUK_ASSERT_RLS("neni GUICONTROL(CAPTION)\n");
        return;
    }
    captionLabel->SetText(shownCaption, false);
}

CMemUsageList& CGUIDialogWnd::GetMemUsage(CMemUsageList& list) {
    CGUIWnd::GetMemUsage(list);
    // Adds a fixed amount for this level on top of what CGUIWnd has reported.
    list.AddEntry(28, "GUIDialogWnd", false);
    return list;
}
