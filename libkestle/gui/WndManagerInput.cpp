// CGUIWndManager: input and message processing.

#include "NUK/Assert.h"
#include "libkestle/core/app/BasicApp.h"
#include "libkestle/core/app/ConfigFile.h"
#include "libkestle/core/diag/DiagInfo.h"
#include "libkestle/core/materials/MaterialManager.h"
#include "libkestle/core/models/ModelManager.h"
#include "libkestle/core/render/DesktopWnd.h"
#include "libkestle/core/render/VideoDump.h"
#include "libkestle/core/textures/TextureManager.h"
#include "libkestle/core/localization/LocalizationPack.h"
#include "libkestle/gui/GUICodes.h"
#include "libkestle/gui/ToolTip.h"
#include "libkestle/gui/Wnd.h"
#include "libkestle/gui/WndManager.h"
#include "platform/GuiSystem.h"
#include "platform/ProfilerDisplay.h"
#include "platform/Window.h"

namespace {

// Tells a press from a release among the button messages. ProcessMessage stores the answer as the
// button's new state, so a release, answered false, clears it.
bool IsButtonDown(int id) {
    return id == gui::kMsgLButtonDown || id == gui::kMsgRButtonDown || id == gui::kMsgMButtonDown;
}

// The messages that end unserved while stale input is discarded: presses, releases, the
// wheel and keys (mouse moves are still served).
bool IsDiscardable(int id) {
    // Right and middle buttons, the wheel and the keys are numbered 9 to 15 in a row.
    return id == gui::kMsgLButtonDown || id == gui::kMsgLButtonUp ||
           (id >= gui::kMsgRButtonDown && id <= gui::kMsgKeyUp);
}

// Gives the virtual key under which a button's state is kept, so that buttons and keyboard share
// the one table m_keys. The default branch stands for the middle button, so this must be called
// with button messages alone: another id would also come back as the middle button.
int ButtonKey(int id) {
    switch (id) {
        case gui::kMsgLButtonDown:
        case gui::kMsgLButtonUp:
            return platform::kVkLButton;
        case gui::kMsgRButtonDown:
        case gui::kMsgRButtonUp:
            return platform::kVkRButton;
        default:
            return platform::kVkMButton;
    }
}

}  // namespace

// A code outside 0 to kKeyStateCount - 1 reads as up instead of indexing past m_keys. The answer
// is the state that the messages served so far have left, not a fresh look at the keyboard.
bool CGUIWndManager::IsKeyDown(int key) const {
    if (key < 0 || key >= kKeyStateCount) return false;
    return m_keys[key] != 0;
}

void CGUIWndManager::SetKey(int key, bool down) {
    if (key < 0 || key >= kKeyStateCount) return;
    m_keys[key] = down ? 1 : 0;
}

// Hands out the raw mouse position, not the virtual one of GetMouseX, so that it can go back
// through SetInputState without being converted twice. The caller's array needs room for
// kKeyStateCount bytes; the size in the parameter is not enforced by the language.
void CGUIWndManager::GetInputState(unsigned char keys[kKeyStateCount], int& mouseX, int& mouseY) const {
    for (int key = 0; key < kKeyStateCount; ++key) keys[key] = m_keys[key];
    mouseX = m_rawMouseX;
    mouseY = m_rawMouseY;
}

// Replaces the state without sending a message. m_lastMouseX and m_lastMouseY are left alone, so
// the next mouse move served reports its distance from the last position served, this jump
// included. A nonzero byte is stored as 1.
void CGUIWndManager::SetInputState(const unsigned char keys[kKeyStateCount], int mouseX, int mouseY) {
    for (int key = 0; key < kKeyStateCount; ++key) m_keys[key] = keys[key] != 0 ? 1 : 0;
    m_rawMouseX = mouseX;
    m_rawMouseY = mouseY;
}

// The conversion is made at each call and only the raw position is stored, so a changed desktop
// mapping applies at once. Without a desktop the raw value is the answer.
int CGUIWndManager::GetMouseX() const {
    return m_desktop != nullptr ? m_desktop->ScreenToVirtualX(m_rawMouseX) : m_rawMouseX;
}

int CGUIWndManager::GetMouseY() const {
    return m_desktop != nullptr ? m_desktop->ScreenToVirtualY(m_rawMouseY) : m_rawMouseY;
}

// Built from m_keys, so it fits the moment of the message being served. Either Windows key sets
// the same bit. With Ctrl and Shift held the mask is kModCtrl | kModShift, which is what the
// shortcuts are matched against.
int CGUIWndManager::ModifierMask() const {
    int mask = 0;
    if (IsKeyDown(platform::kVkMenu)) mask |= gui::kModAlt;
    if (IsKeyDown(platform::kVkControl)) mask |= gui::kModCtrl;
    if (IsKeyDown(platform::kVkShift)) mask |= gui::kModShift;
    if (IsKeyDown(platform::kVkLWin) || IsKeyDown(platform::kVkRWin)) mask |= gui::kModWin;
    return mask;
}

// Reads the whole state afresh from the desktop and the system, where SetKey follows single
// messages. Without a desktop the mouse position stays as it was, but the keys are still read.
void CGUIWndManager::UpdateInputState() {
    if (m_desktop != nullptr) {
        m_rawMouseX = m_desktop->GetMouseX();
        m_rawMouseY = m_desktop->GetMouseY();
    }
    // The bit 0x8000 says that the key is down. The low bit of a key state is the toggle of keys
    // such as Caps Lock and must not count as held, hence the mask.
    for (int key = 0; key < kKeyStateCount; ++key)
        m_keys[key] = (platform::GetKeyState(key) & 0x8000) != 0 ? 1 : 0;
}

// The flag goes up only if the wake message could be posted, and it stays up until ProcessMessage
// gets kMsgEndDiscard. If posting fails, the window's queued input is removed directly and the
// flag is left unchanged. Without a window nothing happens.
void CGUIWndManager::DiscardPendingInput() {
    const platform::WindowHandle window = m_desktop != nullptr ? m_desktop->GetHWnd() : 0;
    if (window != 0 && platform::PostGuiMessage(window, platform::kMsgAppWake, 0, 0)) {
        m_discardInput = true;
        return;
    }
    if (window != 0) platform::RemovePendingInput(window);
}

// Goes by the windows' own flags and not by m_modalWnd, so a modal window that is hidden does not
// shut out the others.
bool CGUIWndManager::FindVisibleModal() const {
    for (CGUIWnd* wnd : m_windows)
        if (wnd != nullptr && wnd->IsModal() && !wnd->IsHidden()) return true;
    return false;
}

// ---- The message entry ----------------------------------------------------------------------

void CGUIWndManager::ProcessMessage(int id, int a, int b, int c, int /*d*/, int /*e*/) {
    // Debug keys come before everything else. An answer of 0 consumes the press: it is not
    // recorded in m_keys and no window or shortcut sees it. The key code is in the low 16 bits of
    // a.
    if (id == gui::kMsgKeyDown && ProcessDebugKey(a & 0xFFFF, b, c) == 0) return;
    // Taken once and passed on by value, so that the whole visit of the windows follows one rule
    // even if a handler shows or hides a modal window on the way.
    const bool modalPresent = FindVisibleModal();
    switch (id) {
        case gui::kMsgNone:
            NUK_ASSERT_RLS("msg=0");
            return;
        case gui::kMsgFrontMessage:
            ProcessFrontMessage();
            return;
        case gui::kMsgQuitRequest:
            // Not a modal loop's end: a window running modally must not swallow it.
            if (CanQuit()) PostEndLoop(kEndLoopQuitsApplication);
            return;
        case gui::kMsgEndDiscard:
            m_discardInput = false;
            return;
        case gui::kMsgUpdateInput:
            UpdateInputState();
            return;
        case gui::kMsgLButtonDown:
        case gui::kMsgLButtonUp:
        case gui::kMsgRButtonDown:
        case gui::kMsgRButtonUp:
        case gui::kMsgMButtonDown:
        case gui::kMsgMButtonUp:
            // Recorded before the discard check further down, so a button let go during a discard
            // does not stay held in m_keys. The message's own coordinates are then replaced by the
            // tracked virtual position.
            SetKey(ButtonKey(id), IsButtonDown(id));
            a = GetMouseX();
            b = GetMouseY();
            break;
        case gui::kMsgMouseMoveBy: {
            m_rawMouseX += a;
            m_rawMouseY += b;
            const int x = GetMouseX();
            const int y = GetMouseY();
            // Raw steps can be too small to change the virtual position. If the desktop halved
            // coordinates, raw 100 to 101 would stay at virtual 50 and the message would end here;
            // the raw value keeps the 101, so one more step reaches 51 and is passed on as a move
            // of 1.
            if (x == m_lastMouseX && y == m_lastMouseY) return;
            a = x - m_lastMouseX;
            b = y - m_lastMouseY;
            m_lastMouseX = x;
            m_lastMouseY = y;
            // Done before the dispatch, so a window that gains the focus by hovering already
            // receives this move as the focused one.
            FocusFromMouse();
            break;
        }
        case gui::kMsgKeyDown:
            SetKey(a & 0xFFFF, true);
            break;
        case gui::kMsgKeyUp:
            SetKey(a, false);
            break;
        case gui::kMsgDesktopResize:
            OnDesktopResize(a, b, c);
            return;
        case gui::kMsgIgnored:
            return;
        default:
            break;
    }
    // The key state above stays true to the keyboard; what the stale input would have done
    // does not happen, shortcuts and the unhandled-key route included.
    if (m_discardInput && IsDiscardable(id)) return;
    // 1 means that nobody has handled the key. It stays 1 when no focused window is visited, and a
    // key release never changes it, so ProcessKey then still gets its turn.
    int keyAnswer = 1;
    // A window may start a discard while the message is on its way (by activating another
    // window): the message then ends there, without the key route either.
    if (!Dispatch(id, a, b, c, modalPresent, keyAnswer)) return;
    if ((id == gui::kMsgKeyDown || id == gui::kMsgKeyUp) && keyAnswer == 1)
        ProcessKey(a, b, c, id == gui::kMsgKeyDown);
}

void CGUIWndManager::ProcessFrontMessage() {
    SFrontMessage* message = m_front.Front();
    if (message == nullptr) {
        NUK_ASSERT_RLS("Unable to peek message from message front while processing MSG_IN_MESSAGE_FRONT\n");
        return;
    }
    // The record is copied and removed before it is acted on: hiding its target drops the
    // target's records.
    const SFrontMessage copy = *message;
    switch (copy.kind) {
        case SFrontMessage::kManagementEvent:
            // The event is reported when a modal window exists, but it is carried out all the
            // same.
            if (m_modalWnd != nullptr)
                NUK_ASSERT_RLS("Could you please cast your management event message AFTER your ugly message box "
                               "is resolved?");
            m_front.PopFront();
            HandleManagementEvent(copy.value, copy.target, copy.value2);
            return;
        case SFrontMessage::kDeleteWindow:
            m_front.PopFront();
            if (copy.target != nullptr) {
                // The window is hidden and taken off the list while it still exists, and deleted
                // last. Visits running over a copy of the list find it gone through HasWnd and
                // skip it.
                copy.target->Hide();
                RemoveWnd(copy.target);
                delete copy.target;
            }
            return;
        case SFrontMessage::kEndModalLoop:
            m_front.PopFront();
            PostQuit();
            return;
        default:
            NUK_ASSERT_RLS("Unhandled message in message front!\n");
            // An unknown record is removed too; left in place, it would stay at the front and
            // block those behind it.
            m_front.PopFront();
            return;
    }
}

// Offers the message to the windows in list order until DispatchToWnd ends it. A window that ends
// it normally still gives true here; false is kept for a message overtaken by a discard, which
// tells ProcessMessage to skip the key route.
bool CGUIWndManager::Dispatch(int id, int a, int b, int c, bool modalPresent, int& keyAnswer) {
    // A window's handling may reorder the list: the visit goes over a copy.
    const nuk::CVector<CGUIWnd*> windows(m_windows);
    for (CGUIWnd* wnd : windows) {
        if (wnd == nullptr) {
            NUK_ASSERT_RLS("NULL window in windowList!\n");
            continue;
        }
        // An earlier handler may have removed or deleted this window, so its membership is checked
        // before the pointer is used.
        if (!HasWnd(wnd)) continue;
        if (wnd->HasFocus() && wnd != m_focusedWnd)
            NUK_ASSERT_RLS("Window active flag is set, but this is not active window (%s)", wnd->GetName().GetText());
        if (wnd->IsHidden()) continue;
        if (m_modalWnd != nullptr && !m_modalWnd->IsModal())
            NUK_ASSERT_RLS("There is a modalWnd with modal flag set to false presnet here!\n");
        // While a modal window is visible, only the current modal window is served; another window
        // with the modal flag set is passed over as well.
        if (modalPresent && !(wnd->IsModal() && wnd == m_modalWnd)) continue;
        if (DispatchToWnd(wnd, id, a, b, c, modalPresent, keyAnswer)) continue;
        return !(m_discardInput && IsDiscardable(id));
    }
    return true;
}

// One window's share of a message; false when the message ends here.
bool CGUIWndManager::DispatchToWnd(CGUIWnd* wnd, int id, int a, int b, int c, bool /*modalPresent*/,
                                   int& keyAnswer) {
    const int x = GetMouseX();
    const int y = GetMouseY();
    switch (id) {
        case gui::kMsgLButtonDown:
        case gui::kMsgRButtonDown:
        case gui::kMsgMButtonDown:
            // ProcessMessage has already stopped presses during a discard, so the flag can be up
            // here only if it was raised since, for example by a window visited earlier. A press
            // also ends at a window with a component being dragged.
            if (m_discardInput || wnd->GetDraggedComponent() != nullptr) return false;
            if (wnd->HitTest(x, y, true)) {
                // Focus and activation come before the routing, so the window handles the press as
                // the focused one. The false answer below then keeps the press from windows later
                // in the list that lie under the same point.
                if (m_focusedWnd != nullptr && !wnd->HasFocus() && wnd->CanActivate()) {
                    SetFocusedWnd(wnd);
                    ActivateWnd(wnd);
                }
                wnd->RouteMouseMessage(id, x, y, c);
                return false;
            }
            // A modal window learns of a press beside it, which lets it react to that without
            // being hit.
            if (wnd->IsModal()) wnd->RouteMouseMessage(gui::kMsgPressOutside, x, y, c);
            return true;
        case gui::kMsgLButtonUp:
        case gui::kMsgRButtonUp:
            if (m_discardInput) return false;
            // A release belongs to the focused window, wherever the mouse is by now; the others
            // let it pass.
            if (!wnd->HasFocus()) return true;
            if (wnd->IsDragging()) {
                wnd->OnDragFinished();
                wnd->OnButtonReleased(id, x, y, c);
                return true;
            }
            // The drop comes first: EndDrag sends kMsgDrop, and only then is the release itself
            // routed. The flag is raised around that routing, so handlers can tell a release that
            // ended a drag from a plain one.
            if (wnd->IsDragEndMessage(id)) {
                EndDrag(wnd, id, x, y, c);
                wnd->SetDropInProgress(true);
                wnd->RouteMouseMessage(id, x, y, c);
                wnd->SetDropInProgress(false);
                return true;
            }
            // A button that does not end the drag is kept from the window while a component is
            // still attached to the mouse.
            if (wnd->GetDraggedComponent() != nullptr) return true;
            wnd->RouteMouseMessage(id, x, y, c);
            if (id == gui::kMsgRButtonUp && IsKeyDown(platform::kVkMenu) && IsKeyDown(platform::kVkControl) &&
                wnd->GetName() == "C_DebugWnd")
                CopyDebugWndText(wnd);
            return true;
        case gui::kMsgMouseMoveBy:
            if (wnd->HasFocus()) {
                // With bit 0 of c set the window gets the absolute position as a kMsgMouseMoveTo;
                // with it clear, a drag still open is closed by UpdateDrag. The relative move
                // follows in both cases.
                if ((c & 1) != 0)
                    wnd->RouteMouseMessage(gui::kMsgMouseMoveTo, x, y, c);
                else
                    UpdateDrag(wnd, id, a, b, c);
                wnd->RouteMouseMessage(gui::kMsgMouseMoveBy, a, b, c);
                wnd->UpdateMouseOver();
            }
            // The hint waits for the mouse to rest again; a shown tip follows the mouse
            // and goes away once the mouse has left the place where it appeared.
            if (m_toolTip != nullptr && !wnd->IsHidden()) {
                m_toolTip->StartTimer();
                if (!m_toolTip->IsHidden()) {
                    m_toolTip->PlaceNearMouse();
                    m_toolTip->HideIfMouseMoved();
                }
            }
            return true;
        case gui::kMsgMButtonUp:
            if (wnd->GetDraggedComponent() != nullptr) return false;
            [[fallthrough]];
        case gui::kMsgMouseWheel:
        case gui::kMsgKeyUp:
            if (m_discardInput) return false;
            if (wnd->HasFocus()) wnd->RouteMouseMessage(id, a, b, c);
            return true;
        case gui::kMsgKeyDown:
            if (m_discardInput) return false;
            // Only the focused window's answer counts. The others leave keyAnswer alone, so they
            // cannot turn a handled key back into an unhandled one.
            if (wnd->HasFocus()) keyAnswer = wnd->RouteMouseMessage(id, a, b, c);
            return true;
        default:
            NUK_ASSERT_RLS("Error: unprocessed or unallowed message in CGUIWndManager::ProcessMessage()!\n");
            return false;
    }
}

// Closes a drag that is still open when the mouse moves with bit 0 of c clear: first the window's
// own, then the component's. The component is asked for again in between, because the window's
// handlers may have detached it.
void CGUIWndManager::UpdateDrag(CGUIWnd* wnd, int id, int a, int b, int c) {
    CGUICmdTarget* dragged = wnd->GetDraggedComponent();
    if (!(dragged != nullptr && dragged->IsDragging()) && !wnd->IsDragging()) return;
    if (wnd->IsDragging()) {
        wnd->OnDragFinished();
        wnd->OnButtonReleased(id, a, b, c);
    }
    if (wnd->GetDraggedComponent() != nullptr) EndDrag(wnd, 0, a, b, c);
}

// Ends a component's drag in a fixed order: the component hears of the end, finishes at once if it
// returns on drop, and then the window gets kMsgDrop. Without a dragged component nothing happens.
void CGUIWndManager::EndDrag(CGUIWnd* wnd, int /*id*/, int /*a*/, int /*b*/, int c) {
    CGUICmdTarget* dragged = wnd->GetDraggedComponent();
    if (dragged == nullptr) return;
    const int x = GetMouseX();
    const int y = GetMouseY();
    dragged->OnDragEnd(x, y);
    if (dragged->GetReturnOnDrop()) dragged->OnDragFinished();
    wnd->RouteMouseMessage(gui::kMsgDrop, x, y, c);
    // Fetched again, since the drop handler may have detached or exchanged the component; the old
    // pointer must not be used past this point.
    dragged = wnd->GetDraggedComponent();
    if (dragged != nullptr && dragged->GetReturnOnDrop()) wnd->SetDraggedComponent(nullptr, true);
}

// ---- Keys -----------------------------------------------------------------------------------

void CGUIWndManager::ProcessKey(int key, int /*b*/, int /*c*/, bool down) {
    const int mask = ModifierMask();
    key &= 0xFFFF;
    // Shortcuts fire on the press alone; a release goes straight to the windows.
    if (!down) {
        DispatchKey(key, mask, false);
        return;
    }
    SGUIShortcut* match = nullptr;
    for (SGUIShortcut* shortcut : m_shortcuts) {
        if (!shortcut->Matches(key, mask)) continue;
        // With two matches the key is dropped entirely: neither shortcut runs and no window gets
        // it. The search therefore goes through the whole list before anything is invoked.
        if (match != nullptr) {
            NUK_ASSERT_RLS("Multiple registered shortcuts match!\n");
            return;
        }
        match = shortcut;
    }
    if (match != nullptr)
        match->Invoke();
    else
        DispatchKey(key, mask, true);
}

// Unlike the routed key message, this reaches each visible, enabled window, focused or not. While
// m_modalWnd is set, it alone is asked. The copy and the HasWnd check allow handlers to change the
// list.
void CGUIWndManager::DispatchKey(int key, int modifiers, bool down) {
    const nuk::CVector<CGUIWnd*> windows(m_windows);
    for (CGUIWnd* wnd : windows) {
        if (wnd == nullptr || !HasWnd(wnd) || wnd->IsHidden() || wnd->IsDisabled()) continue;
        if (m_modalWnd != nullptr && wnd != m_modalWnd) continue;
        wnd->OnKeyNotShortcut(key, modifiers, down);
    }
}

// Answers 0 when the key is used up and 1 when it should go on to windows and shortcuts; some keys
// act and still answer 1. Keys below the altCtrl check need Alt and Ctrl held according to m_keys.
int CGUIWndManager::ProcessDebugKey(int key, int /*repeat*/, int /*flags*/) {
    const bool altCtrl = IsKeyDown(platform::kVkMenu) && IsKeyDown(platform::kVkControl);
    CBasicOglWnd* main = nullptr;
    if (CBasicApp* app = GetThisApp()) main = app->GetMainWnd();
    if (key == platform::kVkPrint) {
        if (m_desktop != nullptr) m_desktop->TakeScreenshot(1);
        return 0;
    }
    if (key == platform::kVkOem3) {
        // With a modifier held the console is left alone. The answer is 1 either way, so the key
        // also takes its normal route.
        if (IsKeyDown(platform::kVkMenu) || IsKeyDown(platform::kVkControl) || IsKeyDown(platform::kVkShift))
            return 1;
        if (m_consoleWnd != nullptr) {
            if (m_consoleWnd->IsHidden())
                m_consoleWnd->Show();
            else
                m_consoleWnd->Hide();
        }
        return 1;
    }
    // These two keys ask the system for Alt and Ctrl instead of m_keys, so they work even if the
    // table has missed a modifier's press.
    const bool altCtrlFromSystem = (platform::GetKeyState(platform::kVkMenu) & 0x8000) != 0 &&
                                   (platform::GetKeyState(platform::kVkControl) & 0x8000) != 0;
    if (key == 'A' || key == 'M') {
        if (!altCtrlFromSystem) return 1;
        if (key == 'A' && main != nullptr && main->GetTextureManager() != nullptr) {
            main->GetTextureManager()->PrintRamResidentTextures();
            main->GetTextureManager()->PrintNotRamResidentTextures();
            main->GetTextureManager()->PrintTextureResidency();
        }
        if (key == 'M' && main != nullptr && main->GetModelManager() != nullptr) main->GetModelManager()->PrintModels();
        return 0;
    }
    if (!altCtrl) return 1;
    if (key >= platform::kVkF1 && key <= platform::kVkF12) {
        CLocalizationPack* pack = m_desktop != nullptr ? m_desktop->GetLocalizationPack() : nullptr;
        // The function key gives the language index: F1 is 0, F3 is 2, F12 is 11. Windows are
        // relocalized only if the pack reports a switch.
        if (pack != nullptr && pack->SwitchLanguage(key - platform::kVkF1)) RelocalizeWindows();
        return 0;
    }
    switch (key) {
        // The profiler report's cursor keys.
        case platform::kVkReturn:
            platform::ProfilerSelectCursorRow();
            return 0;
        case platform::kVkHome:
            platform::ProfilerSelectParent();
            return 0;
        case platform::kVkUp:
            platform::ProfilerMoveCursor(-1);
            return 0;
        case platform::kVkDown:
            platform::ProfilerMoveCursor(1);
            return 0;
        case 'F':
            if (m_diagInfo != nullptr) m_diagInfo->ToggleFps();
            return 0;
        case 'I':
            if (m_diagInfo != nullptr) {
                m_diagInfo->ToggleInfoLine();
                m_diagInfo->ToggleSecondLine();
                m_diagInfo->ToggleMessages();
            }
            return 0;
        case 'G':
            m_showGraph = !m_showGraph;
            return 0;
        case 'L':
            // Steps through 0, 1, 2 and back to 0.
            m_reportMode = (m_reportMode + 1) % 3;
            platform::ProfilerSetReportMode(m_reportMode);
            return 1;
        case 'O':
            m_showReport = !m_showReport;
            return 0;
        case 'P':
            if (m_desktop != nullptr) m_desktop->TakeScreenshot(0);
            return 0;
        case 'Q':
            if (main != nullptr && main->GetMaterialManager() != nullptr) main->GetMaterialManager()->ReloadPrograms();
            return 1;
        case 'R':
            // The pack is read again from its files, keeping the language chosen, so that an
            // edited pack shows without a restart.
            if (CLocalizationPack* pack = m_desktop != nullptr ? m_desktop->GetLocalizationPack() : nullptr) {
                pack->Load(false);
                RelocalizeWindows();
            }
            return 0;
        case 'T':
            if (m_desktop != nullptr) m_desktop->TakeScreenshot(1);
            return 0;
        case 'V':
            if (m_videoDump != nullptr) m_videoDump->Toggle(false);
            return 0;
        case 'W':
            if (m_videoDump != nullptr) m_videoDump->Toggle(true);
            return 0;
        case 'Z':
            m_guiPaused = !m_guiPaused;
            return 1;
        default:
            return 1;
    }
}

// ---- Focus by the mouse ---------------------------------------------------------------------

void CGUIWndManager::FocusFromMouse() {
    // Hover activation needs a focused window that takes part in it itself; mode 0 means that it
    // does not. A modal window keeps the focus.
    if (m_focusedWnd == nullptr || m_focusedWnd->GetHoverActivationMode() == 0 || m_focusedWnd->IsModal()) return;
    // No change of focus while a button is held, or a drag crossing another window would hand the
    // focus over.
    if (IsKeyDown(platform::kVkLButton) || IsKeyDown(platform::kVkRButton) || IsKeyDown(platform::kVkMButton))
        return;
    const int x = GetMouseX();
    const int y = GetMouseY();
    CGUIWnd* found = nullptr;
    for (CGUIWnd* wnd : m_windows) {
        if (wnd == nullptr || wnd->IsHidden() || wnd->GetHoverActivationMode() == 0) continue;
        if (wnd->HitTest(x, y, true)) {
            found = wnd;
            break;
        }
    }
    if (found == nullptr || found == m_focusedWnd) return;
    // The focused window and its chain of focused children must let the focus go.
    for (CGUICmdTarget* walk = m_focusedWnd; walk != nullptr;) {
        if (!walk->AllowsHoverActivation()) return;
        const int index = walk->GetFocusedControlIndex();
        walk = index >= 0 ? dynamic_cast<CGUICmdTarget*>(walk->GetControl(index)) : nullptr;
    }
    // Mode 1 moves the focus alone, mode 2 also activates the window.
    if (found->GetHoverActivationMode() == 1)
        SetFocusedWnd(found);
    else if (found->GetHoverActivationMode() == 2)
        FocusAndActivate(found);
}

void CGUIWndManager::UpdateMouseOverHint() {
    if (m_toolTip == nullptr) return;
    const int x = GetMouseX();
    const int y = GetMouseY();
    for (CGUIWnd* wnd : m_windows) {
        if (wnd == nullptr || wnd->IsHidden() || !wnd->HitTest(x, y, true)) continue;
        // Only the first window hit counts.
        const CMLString& hint = wnd->FindTooltipAt(x, y);
        if (hint.GetWText().IsEmpty()) return;
        m_toolTip->SetText(hint, false);
        m_toolTip->PlaceNearMouse();
        CBasicApp* app = GetThisApp();
        CConfigFile* config = app != nullptr ? app->GetConfig() : nullptr;
        // Hints are on unless the configuration turns them off, and also when there is no
        // application or configuration. The text and place are set even if the tip is not shown.
        if (config == nullptr || config->GetBoolDefault("mouseover_hints", true)) m_toolTip->Show();
        return;
    }
}
