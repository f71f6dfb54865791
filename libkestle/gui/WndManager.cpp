/*
 * Runs the top level of the GUI: it keeps the windows, dialogs, timers, shortcuts and sound
 * engines, and passes focus, commands and timer events to them. The shared state is the window
 * list, ordered front to back; focus changes, layers, command dispatch and settings all work from
 * it. AddWnd hands a window over to that list, and DeleteAllWindows destroys what is still in it,
 * while the dialog list merely refers to windows held there. Construction creates the sound
 * engines, and Init later starts them, seeds the random numbers and adds the tooltip. Timer events
 * arrive from the application timer by system id and are matched to records that callers know by a
 * separate GUI id.
 */
#include "libkestle/gui/WndManager.h"

#include <cstring>
#include <utility>

#include "NUK/Assert.h"
#include "libkestle/core/app/BasicApp.h"
#include "libkestle/core/app/BuildProfile.h"
#include "libkestle/core/app/ConfigFile.h"
#include "libkestle/core/app/Console.h"
#include "libkestle/core/app/Timer.h"
#include "libkestle/core/diag/DiagInfo.h"
#include "libkestle/core/text/MLString.h"
#include "libkestle/core/render/DesktopWnd.h"
#include "libkestle/core/render/VideoDump.h"
#include "libkestle/core/stats/MemUsage.h"
#include "libkestle/gui/DialogWnd.h"
#include "libkestle/gui/GUIConsoleLines.h"
#include "libkestle/gui/GUINumbers.h"
#include "libkestle/gui/ToolTip.h"
#include "libkestle/gui/Wnd.h"
#include "libkestle/multimedia/MusicEngine.h"
#include "libkestle/multimedia/NewSoundEngine.h"
#include "platform/MessageQueue.h"
#include "platform/ProfilerDisplay.h"
#include "platform/Thread.h"

namespace {

// Written and read by the main thread only, like every GUI state.
unsigned g_guiTime = 0;
// Both counters are raised before use, so the first id is 1. They belong to the process rather
// than to one manager, so two managers do not give out the same timer id.
int g_lastTimerId = 0;
int g_lastShortcutId = 0;

CConfigFile* AppConfig() {
    CBasicApp* app = GetThisApp();
    return app != nullptr ? app->GetConfig() : nullptr;
}

CConsole* AppConsolePtr() {
    CBasicApp* app = GetThisApp();
    return app != nullptr ? app->GetConsole() : nullptr;
}

}  // namespace

unsigned GetGUITime() { return g_guiTime; }

// The qualified call binds to this class's own version; the derived part of the object does not
// exist yet during construction.
CGUIWndManager::CGUIWndManager() { CGUIWndManager::CreateSoundSystem(); }

// The windows go first, while the sound engines and the timer and shortcut lists still exist for
// their destructors to use. ReportLeaks comes after them, so it reports only what the windows did
// not unregister themselves.
CGUIWndManager::~CGUIWndManager() {
    DeleteAllWindows();
    delete m_videoDump;
    m_videoDump = nullptr;
    delete m_diagInfo;
    m_diagInfo = nullptr;
    CGUIWndManager::ShutdownSound();
    ReportLeaks();
    delete m_randSeedGenerator;
    m_randSeedGenerator = nullptr;
    delete m_consoleHandler;
    m_consoleHandler = nullptr;
    platform::ProfilerReleaseData();
    m_dialogs.Clear();
    m_windows.Clear();
}

// Prints and deletes each leftover record, then raises one assertion per kind. EraseFromTarget is
// not called from here, because by now the target of a record may be gone.
void CGUIWndManager::ReportLeaks() {
    CConsole* console = AppConsolePtr();
    if (m_timers.Size() > 0) {
        for (SGUITimer* timer : m_timers) {
            CConsole::Printf(console, MT_GUI_ERROR, 0, "Non-Unregistered GUI timer \"%s\" id %d.\n",
                             timer->name.GetText(), timer->timerId);
            delete timer;
        }
        m_timers.Clear();
        NUK_ASSERT_RLS("Non-Unregistered GUI timers(s)!\n");
    }
    if (m_shortcuts.Size() > 0) {
        for (SGUIShortcut* shortcut : m_shortcuts) {
            CConsole::Printf(console, MT_GUI_ERROR, 0, "Non-Unregistered GUI shortcut id %d.\n", shortcut->shortcutId);
            delete shortcut;
        }
        m_shortcuts.Clear();
        NUK_ASSERT_RLS("Non-Unregistered GUI shortcuts(s)!\n");
    }
}

// ---- Sound ----------------------------------------------------------------------------------

void CGUIWndManager::CreateSoundSystem() {
    // The checked operator new answers null after its report: the GUI then has no sound.
    m_soundEngine = new CSoundEngine;
    // The older build has no music engine.
    if (!GetBuildProfile().noMusicEngine) m_musicEngine = new CMusicEngine;
}

void CGUIWndManager::InitSound() {
    CConfigFile* config = AppConfig();
    if (m_soundEngine == nullptr) return;
    // A missing configuration counts as sound wanted, and the test below then chooses hardware.
    const bool noSound = config != nullptr && config->GetBoolDefault("nosound", false);
    if (!noSound) {
        if (config != nullptr && config->GetBoolDefault("system/sound", false))
            m_soundEngine->InitSoftware();
        else
            m_soundEngine->InitHardware();
        // The music engine is handed the sound engine, so that one is initialised first.
        if (m_musicEngine != nullptr) m_musicEngine->Init(m_soundEngine);
    }
    // The source is registered even with "nosound" set, so the GUI has a source id whenever the
    // engine exists.
    m_guiSoundSource = m_soundEngine->RegisterSource(false);
    m_soundEngine->SetSourceUserValue(m_guiSoundSource, 2);
    m_soundEngine->SetSourceRelative(m_guiSoundSource, true);
}

// Takes down in reverse order of use: music stops first, the GUI source is returned while its
// engine still exists, and the music engine is deleted before the sound engine it was given. The
// pointers are cleared, so a second call does nothing harmful.
void CGUIWndManager::ShutdownSound() {
    if (m_musicEngine != nullptr) m_musicEngine->Stop(false);
    if (m_soundEngine != nullptr && m_soundEngine->IsSourceValid(m_guiSoundSource))
        m_soundEngine->DeregisterSource(m_guiSoundSource);
    m_guiSoundSource = -1;
    delete m_musicEngine;
    m_musicEngine = nullptr;
    delete m_soundEngine;
    m_soundEngine = nullptr;
}

// ---- Random numbers -------------------------------------------------------------------------

unsigned CGUIWndManager::GetRandomSeed() { return 0; }

// A linear congruential step whose unsigned arithmetic wraps by design. The answer is bits 16 to
// 30 of the new state, so it lies in 0..32767. From seed 0 the state becomes 2531011, and 2531011
// >> 16 gives 38 as the first number. Each call advances the shared sequence, so an extra draw
// shifts all later ones, which matters to a replay.
int CGUIWndManager::Rand() {
    if (m_randSeedGenerator == nullptr) {
        NUK_ASSERT_RLS("RandSeedGenerator has not been created yet\n");
        return 0;
    }
    *m_randSeedGenerator = *m_randSeedGenerator * 214013u + 2531011u;
    return static_cast<int>((*m_randSeedGenerator >> 16) & 0x7FFFu);
}

// Restarts the sequence if the generator exists. Init chooses its own seed, so a seed meant to
// last has to be given after it.
void CGUIWndManager::SeedRandom(unsigned seed) {
    m_randomSeed = seed;
    if (m_randSeedGenerator != nullptr) *m_randSeedGenerator = seed;
}

// Makes a separate generator that the caller owns. Its seed is one draw from the manager's
// sequence, so it is at most 32767, and the manager's own sequence moves on by one step. Before
// Init there is nothing to draw from: Rand asserts and the seed is 0.
unsigned* CGUIWndManager::CreateRandSeedGenerator() {
    unsigned* state = new unsigned;
    if (state != nullptr) *state = static_cast<unsigned>(Rand());
    return state;
}

// ---- Start-up -------------------------------------------------------------------------------

void CGUIWndManager::Init(CDesktopWnd* desktop) {
    m_desktop = desktop;
    CConfigFile* config = AppConfig();
    // The null tests let Init run again without making a second dump or overlay.
    if (desktop != nullptr && m_videoDump == nullptr) m_videoDump = new CVideoDump(desktop);
    if (desktop != nullptr && m_diagInfo == nullptr && !GetBuildProfile().noDiagnosticsOverlay)
        m_diagInfo = new CDiagInfo(desktop);
    if (config != nullptr && config->IsString("record")) m_recordFile = config->GetString("record");
    if (config != nullptr && config->IsString("replay")) {
        if (m_recording)
            NUK_ASSERT_FATAL("You may either record or replay, not both at the same time!\nCheck command line!");
        m_recordFile = config->GetString("replay");
        // A replay draws the numbers of its recording, which started from seed 0.
        m_randomSeed = 0;
    } else {
        m_randomSeed = GetRandomSeed();
    }
    // A repeated Init throws the old state away and starts the sequence again from m_randomSeed.
    delete m_randSeedGenerator;
    m_randSeedGenerator = new unsigned;
    if (m_randSeedGenerator != nullptr) *m_randSeedGenerator = m_randomSeed;
    InitSound();
    // CreateToolTip only makes the window. AddWnd puts it on the window list, which from then on
    // is what deletes it.
    if (m_toolTip == nullptr && desktop != nullptr) {
        CreateToolTip();
        if (m_toolTip == nullptr)
            NUK_ASSERT_RLS("toolTipWnd wasn't created correctly\n");
        else
            AddWnd(m_toolTip);
    }
    if (config != nullptr && config->IsString("grab")) m_grabFolder = config->GetString("grab");
    m_frameRateLimit = config != nullptr && config->IsInt("fpslimit") ? config->GetInt("fpslimit")
                                                                      : kDefaultFrameRateLimit;
    // Reported before it is clamped, so that the message shows the number that was configured.
    if (m_frameRateLimit < 0) {
        CConsole::Printf(AppConsolePtr(), MT_WARNING, 0, "fpslimit %d is not a frame rate; %d is used\n",
                         m_frameRateLimit, kDefaultFrameRateLimit);
        m_frameRateLimit = ClampFrameRateLimit(m_frameRateLimit);
    }
}

void CGUIWndManager::CreateToolTip() {
    if (m_toolTip == nullptr) m_toolTip = new CGUIToolTip(m_desktop);
}

bool CGUIWndManager::CanQuit() { return true; }

void CGUIWndManager::SetFps(float fps) {
    m_fps = fps;
    if (m_diagInfo != nullptr) m_diagInfo->SetFps(fps);
}

void CGUIWndManager::PostQuit() { PostEndLoop(0); }

// Asks the message loop to end and returns at once; the loop sees the request when it takes the
// message. The desktop window is preferred, and the calling thread's queue is the fallback when
// there is no window or the post to it fails.
void CGUIWndManager::PostEndLoop(intptr_t endKind) {
    const platform::WindowHandle window = m_desktop != nullptr ? m_desktop->GetHWnd() : 0;
    if (window == 0 || !platform::PostToWindow(window, platform::kMsgAppEndLoop, 0, endKind))
        platform::PostToThread(platform::CurrentThreadId(), platform::kMsgAppEndLoop, 0, endKind);
}

// ---- The GUI clock ----------------------------------------------------------------------------

void CGUIWndManager::AdvanceTimers(unsigned ms) {
    // The clock is unsigned and wraps to zero on overflow, so compare times by unsigned
    // subtraction rather than by which is larger.
    g_guiTime += ms;
    // The list is walked directly, so AddElapsed must not add or remove timers.
    for (SGUITimer* timer : m_timers) timer->AddElapsed(ms);
}

void CGUIWndManager::OnIdlePaused() {
    for (CGUIWnd* wnd : m_windows)
        if (wnd != nullptr && !wnd->IsHidden()) wnd->OnIdlePaused();
}

// ---- Windows --------------------------------------------------------------------------------

bool CGUIWndManager::HasWnd(const CGUIWnd* wnd) const {
    for (CGUIWnd* listed : m_windows)
        if (listed == wnd) return true;
    return false;
}

CGUIWnd* CGUIWndManager::GetWnd(int index) const {
    if (index < 0 || index >= GetWndCount()) return nullptr;
    return m_windows[static_cast<unsigned>(index)];
}

// Takes over the window and brings it to the front with the focus. It must not be listed yet, as
// duplicates are not looked for. The insertion at the back has to come first: ActivateWnd moves
// the window through RemoveWnd, which asserts on one it cannot find.
void CGUIWndManager::AddWnd(CGUIWnd* wnd) {
    if (wnd == nullptr) return;
    wnd->Localize("", false);
    m_windows.Insert(m_windows.end(), 1, wnd);
    SetFocusedWnd(wnd);
    ActivateWnd(wnd);
    UpdateLayers();
}

// Takes the window off the list without deleting it, so the caller has it again. The focus pointer
// is cleared silently, without KillFocus, and the layers are left as they were; PlaceWnd depends
// on both when it puts the window back.
CGUIWnd* CGUIWndManager::RemoveWnd(CGUIWnd* wnd) {
    if (wnd == nullptr) {
        NUK_ASSERT_RLS("Attempt to remove NULL wnd in CGUIWndManager::RemoveWnd\n");
        return nullptr;
    }
    for (CGUIWnd** slot = m_windows.begin(); slot != m_windows.end(); ++slot) {
        if (*slot != wnd) continue;
        m_windows.Erase(slot);
        if (m_focusedWnd == wnd) m_focusedWnd = nullptr;
        return wnd;
    }
    NUK_ASSERT_RLS("wnd \"%s\" not found in CGUIWndManager::RemoveWnd\n", wnd->GetName().GetText());
    return nullptr;
}

// Moves the focus, telling the old window before the new one. A call for the window that already
// has it changes nothing and leaves the tooltip up.
void CGUIWndManager::SetFocusedWnd(CGUIWnd* wnd) {
    if (wnd == m_focusedWnd) return;
    CGUIWnd* old = m_focusedWnd;
    // Stored before the two windows are told, so that code they run sees the new focus, and a
    // nested call for the same window returns at once.
    m_focusedWnd = wnd;
    if (old != nullptr) old->KillFocus(true);
    if (wnd != nullptr) wnd->SetFocus(true);
    if (m_toolTip != nullptr && !m_toolTip->IsHidden()) m_toolTip->Hide();
}

// Moves a listed window to the front of its group. A system window goes to index 0, and another
// goes behind the leading run of system windows. With S1, S2, A, B listed, placing B removes it,
// stops at index 2 and gives S1, S2, B, A.
void CGUIWndManager::PlaceWnd(CGUIWnd* wnd) {
    if (wnd == nullptr) return;
    // RemoveWnd forgets the focus, so it is noted here and put back at the end without sending the
    // window another focus message.
    const bool hadFocus = m_focusedWnd == wnd;
    RemoveWnd(wnd);
    unsigned at = 0;
    if (!wnd->IsSystemWnd()) {
        while (at < m_windows.Size() && m_windows[at] != nullptr && m_windows[at]->IsSystemWnd()) ++at;
    }
    m_windows.Insert(m_windows.begin() + at, 1, wnd);
    UpdateLayers();
    if (hadFocus) m_focusedWnd = wnd;
}

// Brings the window forward, then gives it the focus. With null nothing moves, but the focus is
// taken from the current window.
void CGUIWndManager::ActivateWnd(CGUIWnd* wnd) {
    PlaceWnd(wnd);
    SetFocusedWnd(wnd);
    DiscardPendingInput();
}

void CGUIWndManager::FocusAndActivate(CGUIWnd* wnd) {
    SetFocusedWnd(wnd);
    ActivateWnd(wnd);
}

// Drops the window's queued messages and, if it had the focus, passes that to the next visible
// window behind it. With A, B, C listed, A being hidden and B hidden already, C is activated.
// Windows in front of it are not candidates.
void CGUIWndManager::OnWndHidden(CGUIWnd* wnd) {
    m_front.RemoveAllFor(wnd);
    if (wnd != nullptr && wnd == m_focusedWnd) {
        bool after = false;
        for (CGUIWnd* listed : m_windows) {
            if (listed == wnd) {
                after = true;
                continue;
            }
            if (!after || listed == nullptr || listed->IsHidden()) continue;
            SetFocusedWnd(listed);
            ActivateWnd(listed);
            // ActivateWnd has reordered the list being walked, so the loop cannot continue.
            // PlaceWnd has also updated the layers already.
            return;
        }
    }
    UpdateLayers();
}

void CGUIWndManager::OnWndDeleted(const CGUIWnd* wnd) {
    // Hiding drops a window's messages, but a window deleted while hidden was not hidden
    // again: whatever its visibility, nothing queued may point at it once it is gone.
    m_front.RemoveAllFor(wnd);
    // Only the address is compared. From here on GetConsoleLines answers null and console commands
    // are refused.
    if (wnd == m_consoleWnd) m_consoleWnd = nullptr;
}

// Gives visible windows decreasing layers from front to back, each leaving room for the window's
// own depth and a gap of 2. Depths of 3 and 5 give layers -5 and then -12. Hidden windows take no
// room and keep their old layer, so showing one needs a new pass.
void CGUIWndManager::UpdateLayers() {
    m_layersDirty = false;
    int depth = 0;
    for (CGUIWnd* wnd : m_windows) {
        if (wnd == nullptr || wnd->IsHidden()) continue;
        // Saturated: a window's depth may reach an int's end (a described layer is any int).
        depth = gui_numbers::SaturateInt(int64_t{depth} - 2 - wnd->GetMaxDepth());
        wnd->SetLayer(depth);
    }
    // Setting the layers marks them stale again; they were just made.
    m_layersDirty = false;
}

void CGUIWndManager::DeleteAllWindows() {
    // Each window is taken off the list before it is deleted, so that what its destruction
    // asks of the manager sees a list without it.
    while (m_windows.Size() > 0) {
        CGUIWnd* wnd = m_windows[0];
        m_windows.Erase(m_windows.begin());
        // The pointers to the window are cleared before the delete, so code run by its destructor
        // cannot reach it through them.
        if (wnd == m_focusedWnd) m_focusedWnd = nullptr;
        if (wnd == m_modalWnd) m_modalWnd = nullptr;
        if (wnd == m_toolTip) m_toolTip = nullptr;
        // The slot is emptied, not removed: the dialog indexes stay valid, and GetDialogWnd can
        // make the dialog again on demand.
        for (CGUIWnd*& dialog : m_dialogs)
            if (dialog == wnd) dialog = nullptr;
        delete wnd;
    }
    m_consoleWnd = nullptr;
}

// ---- Dialogs --------------------------------------------------------------------------------

void CGUIWndManager::CreateDialogs() { CreateDefaultDialogs(); }

// Each empty slot is added before it is asked for, because GetDialogWnd rejects an index beyond
// the list and fills only a null slot. The indexes 0 and 1 fit these slots only if the list was
// empty before.
void CGUIWndManager::CreateDefaultDialogs() {
    m_dialogs.Insert(m_dialogs.end(), 1, nullptr);
    GetDialogWnd(0);
    m_dialogs.Insert(m_dialogs.end(), 1, nullptr);
    GetDialogWnd(1);
}

CGUIWnd* CGUIWndManager::MakeDialogWnd(int /*index*/) { return new CGUIDialogWnd(m_desktop, true); }

int CGUIWndManager::RunDialog(CGUIWnd* dialog, int flags, int x, int y, const CMLString* caption,
                              const CMLString* text, const char* value) {
    auto* dialogWnd = dynamic_cast<CGUIDialogWnd*>(dialog);
    // A null dialog and a window of another class both end here with 0, which a caller cannot tell
    // from a dialog that answered 0.
    if (dialogWnd == nullptr) return 0;
    return dialogWnd->Run(flags, x, y, caption != nullptr ? *caption : CMLString(),
                          text != nullptr ? *text : CMLString(), nuk::CStr(value));
}

// Makes a dialog on its first use. A bad index is reported and falls back to dialog 0, so null
// comes back only if there are no slots or the dialog could not be made.
CGUIWnd* CGUIWndManager::GetDialogWnd(int index) {
    if (index < 0 || index >= GetDialogCount()) {
        NUK_ASSERT_RLS("Attempt to index dialog window out of dialogWndList\n");
        index = 0;
    }
    if (GetDialogCount() == 0) return nullptr;
    CGUIWnd*& entry = m_dialogs[static_cast<unsigned>(index)];
    // The entry is a reference into the list, so the new dialog is stored in its slot before
    // AddWnd runs.
    if (entry == nullptr) {
        entry = MakeDialogWnd(index);
        if (entry != nullptr) AddWnd(entry);
    }
    return entry;
}

int CGUIWndManager::ShowDialog(int flags, int index, const CMLString* caption, const CMLString* text,
                               CGUICmdTarget* target, const char* value) {
    if (index >= GetDialogCount()) NUK_ASSERT_RLS("neplati (int)dialogWndList.size() > dialogWndTemplate\n");
    CGUIWnd* dialog = GetDialogWnd(index);
    // Uses the dialog's present position, so it opens where it last stood.
    const int x = dialog != nullptr ? dialog->GetPosX() : 0;
    const int y = dialog != nullptr ? dialog->GetPosY() : 0;
    return ShowDialogAt(flags, index, x, y, caption, text, target, value);
}

// Runs the dialog and returns once it has finished. The target is used after the run, so it must
// outlive the dialog; if it is hidden by then, it is shown again.
int CGUIWndManager::ShowDialogAt(int flags, int index, int x, int y, const CMLString* caption,
                                 const CMLString* text, CGUICmdTarget* target, const char* value) {
    if (index >= GetDialogCount()) NUK_ASSERT_RLS("neplati (int)dialogWndList.size() > dialogWndTemplate\n");
    CGUIWnd* dialog = GetDialogWnd(index);
    if (dialog == nullptr) return 0;
    CGUIWnd* previous = m_modalWnd;
    // A dialog that is running already keeps the previous dialog of its first run.
    auto* dialogWnd = dynamic_cast<CGUIDialogWnd*>(dialog);
    if (dialogWnd != nullptr && !dialogWnd->IsRunning())
        dialogWnd->SetPreviousDialog(dynamic_cast<CGUIDialogWnd*>(previous));
    m_modalWnd = dialog;
    const int result = RunDialog(dialog, flags, x, y, caption, text, value);
    // Nested dialogs unwind like a stack: if dialog 0 opens dialog 1, the modal window goes from 0
    // to 1 and back to 0.
    m_modalWnd = previous;
    if (target != nullptr && target->IsHidden()) target->Show();
    return result;
}

int CGUIWndManager::ShowLocalizedDialog(int flags, int index, const char* caption, const char* text,
                                        CGUICmdTarget* target, const char* value, bool localize) {
    if (index >= GetDialogCount()) NUK_ASSERT_RLS("neplati (int)dialogWndList.size() > dialogWndTemplate\n");
    CMLString captionText(caption);
    CMLString messageText(text);
    // The dialog is fetched early because its name is the section in which the texts are looked
    // up. Without localization it is left to ShowDialog.
    CGUIWnd* dialog = localize ? GetDialogWnd(index) : nullptr;
    CLocalizationPack* pack = m_desktop != nullptr ? m_desktop->GetLocalizationPack() : nullptr;
    const nuk::CStr section(dialog != nullptr ? dialog->GetName() : nuk::CStr());
    // Caption and message are decided separately: an empty one is not looked up, even when the
    // other is. Both are locals passed by address, which is sound because ShowDialog returns only
    // after the run.
    for (CMLString* shown : {&captionText, &messageText}) {
        if (localize && dialog != nullptr && !shown->IsEmpty())
            shown->Localize(section, pack, true);
        else
            shown->SetTextFromKey();
    }
    return ShowDialog(flags, index, &captionText, &messageText, target, value);
}

// Copies the text of the window's first control to the clipboard. A missing window, control or
// text leaves the clipboard untouched.
void CGUIWndManager::CopyDebugWndText(CGUIWnd* wnd) {
    if (wnd == nullptr || wnd->GetControlCount() == 0) return;
    auto* first = dynamic_cast<CGUIDrawable*>(wnd->GetControl(0));
    const CMLString* text = first != nullptr ? first->GetText() : nullptr;
    if (text == nullptr) return;
    nuk::CStr narrow;
    text->GetNarrowText(narrow);
    nuk::CStr withReturns;
    for (const char* c = narrow.GetText(); *c != 0; ++c) {
        // Puts a carriage return before each line feed, so "a\nb" becomes "a\r\nb". Returns
        // already in the text are kept, so it should hold plain line feeds.
        if (*c == '\n') withReturns.AppendChar('\r');
        withReturns.AppendChar(*c);
    }
    CopyNarrowTextToClipboard(withReturns);
}

void CGUIWndManager::RelocalizeWindows() {
    for (CGUIWnd* wnd : m_windows)
        if (wnd != nullptr && wnd != m_toolTip) wnd->Localize("", false);
    // Runs last, so that the hint is refreshed after the windows have their new texts. The tooltip
    // itself was skipped above.
    UpdateMouseOverHint();
}

// ---- Window settings ------------------------------------------------------------------------

int CGUIWndManager::LoadWindowSettings(CConfigFile* config) {
    if (config == nullptr) return 0;
    for (CGUIWnd* wnd : m_windows) {
        if (wnd == nullptr) continue;
        // Settings are matched by window name. A window without a stored struct keeps its current
        // state.
        CConfigFile* settings = config->FindStruct(wnd->GetName().GetText());
        if (settings == nullptr) continue;
        const int answer = wnd->ReadConfig(settings);
        // The first failure ends the pass: windows earlier in the list have been read, and later
        // ones have not.
        if (answer != 0) return answer;
    }
    return 0;
}

// Stores the settings of windows that ask for it, each under the name LoadWindowSettings searches
// for; a renamed window no longer finds its old ones. As in loading, the first nonzero answer
// stops the pass, leaving the configuration partly written.
int CGUIWndManager::SaveWindowSettings(CConfigFile* config) {
    if (config == nullptr) return 0;
    for (CGUIWnd* wnd : m_windows) {
        if (wnd == nullptr || !wnd->GetConfigSave()) continue;
        CConfigFile* settings = config->GetStruct(wnd->GetName().GetText(), true);
        const int answer = wnd->WriteConfig(settings);
        if (answer != 0) return answer;
    }
    return 0;
}

// ---- Timers ---------------------------------------------------------------------------------

CTimer* CGUIWndManager::SystemTimer() const {
    CBasicApp* app = GetThisApp();
    return app != nullptr ? app->GetSystemTimer() : nullptr;
}

// A static bridge for the application timer. The pointer is the manager that registered the timer,
// so the manager must live as long as the timer can fire.
void CGUIWndManager::SystemTimerCallback(int systemId, unsigned periods, void* manager) {
    static_cast<CGUIWndManager*>(manager)->OnSystemTimer(systemId, periods);
}

int CGUIWndManager::FindTimerIndex(int guiId) const {
    for (unsigned i = 0; i < m_timers.Size(); ++i)
        if (m_timers[i]->timerId == guiId) return static_cast<int>(i);
    return -1;
}

const SGUITimer* CGUIWndManager::FindTimer(int guiId) const {
    const int index = FindTimerIndex(guiId);
    return index >= 0 ? m_timers[static_cast<unsigned>(index)] : nullptr;
}

int CGUIWndManager::RegisterTimer(unsigned periodMs, CGUICmdTarget* target, GUITimerHandler handler,
                                  const nuk::CStr* name, bool repeat) {
    CTimer* systemTimer = SystemTimer();
    if (systemTimer == nullptr) {
        NUK_ASSERT_RLS("No application timer for GUI timer \"%s\"\n", name != nullptr ? name->GetText() : "");
        return -1;
    }
    // Two ids are in play: the system id names the running application timer and changes when the
    // timer is reused, while the GUI id stays with the record and is what callers keep.
    const int systemId = systemTimer->AddCountingTimer(periodMs, &CGUIWndManager::SystemTimerCallback, this);
    const int guiId = ++g_lastTimerId;
    SGUITimer* timer = new SGUITimer(systemTimer, systemId, guiId, target, std::move(handler),
                                     name != nullptr ? name->GetText() : "", repeat);
    if (timer == nullptr) {
        // Without a record the system timer would keep firing with nothing to match it, so it is
        // removed again.
        systemTimer->RemoveTimer(systemId);
        return -1;
    }
    m_timers.Insert(m_timers.end(), 1, timer);
    return guiId;
}

// Finds the record by system id and runs its handler. Stopped records are passed over, since the
// system id they still hold belongs to a timer that has ended.
void CGUIWndManager::OnSystemTimer(int systemId, unsigned periods) {
    for (SGUITimer* timer : m_timers) {
        if (timer->systemTimerId != systemId || timer->stopped) continue;
        // The handler may register and unregister timers, its own included: the one-shot
        // step goes by the id taken before the call.
        const int guiId = timer->timerId;
        const bool repeat = timer->repeat;
        // A one-shot timer stops before its handler runs: a handler that runs a nested
        // message loop must not see it fire again.
        if (!repeat) timer->Stop();
        timer->Invoke(periods);
        // A handler that unregistered its own timer is found by the id being gone; unregistering
        // it a second time would assert.
        if (!repeat && FindTimerIndex(guiId) >= 0) UnregisterTimer(guiId);
        // The handler may have changed the list, so the walk ends here and does not touch the
        // iterator again.
        return;
    }
    NUK_ASSERT_RLS("Unable to process GUI timer event, system id %d, timer not found!\n", systemId);
}

// Stops the timer but keeps its record and id, so ReuseTimer can start it again. Until then
// IsTimerActive answers false.
void CGUIWndManager::PauseTimer(int guiId) {
    const int index = FindTimerIndex(guiId);
    if (index < 0) {
        NUK_ASSERT_RLS("Unable to pause GUI timer id %d, timer not found!\n", guiId);
        return;
    }
    m_timers[static_cast<unsigned>(index)]->Stop();
}

// Restarts an existing record with a new period, keeping its target and handler. The answer is the
// new system id, or -1 on failure; it is not a GUI id, and later calls still take guiId.
int CGUIWndManager::ReuseTimer(unsigned periodMs, int guiId, bool repeat) {
    const int index = FindTimerIndex(guiId);
    CTimer* systemTimer = SystemTimer();
    if (index < 0 || systemTimer == nullptr) {
        NUK_ASSERT_RLS("Unable to reuse GUI timer , id %d. Timer not found!\n", guiId);
        return -1;
    }
    SGUITimer* timer = m_timers[static_cast<unsigned>(index)];
    // The old system timer is stopped before the record takes a new system id, as afterwards
    // nothing here would know the old one.
    timer->Stop();
    const int systemId = systemTimer->AddCountingTimer(periodMs, &CGUIWndManager::SystemTimerCallback, this);
    timer->Restart(systemId, repeat);
    return systemId;
}

void CGUIWndManager::UnregisterTimer(int guiId) {
    const int index = FindTimerIndex(guiId);
    if (index < 0) {
        NUK_ASSERT_RLS("Unable to unregister GUI timer id %d, timer not found!\n", guiId);
        return;
    }
    SGUITimer* timer = m_timers[static_cast<unsigned>(index)];
    // The target is dealt with while the record is still listed and alive.
    timer->EraseFromTarget();
    // The target may have unregistered more while erasing: find the record again.
    const int current = FindTimerIndex(guiId);
    if (current >= 0) m_timers.Erase(m_timers.begin() + current);
    delete timer;
}

bool CGUIWndManager::IsTimerActive(int guiId) const {
    const SGUITimer* timer = FindTimer(guiId);
    return timer != nullptr && !timer->stopped;
}

// ---- Shortcuts ------------------------------------------------------------------------------

int CGUIWndManager::FindShortcutIndex(int id) const {
    for (unsigned i = 0; i < m_shortcuts.Size(); ++i)
        if (m_shortcuts[i]->shortcutId == id) return static_cast<int>(i);
    return -1;
}

int CGUIWndManager::RegisterShortcut(int key, int modifiers, CGUICmdTarget* target, GUIShortcutHandler handler,
                                     bool evenWhenDisabled) {
    // Shortcuts count separately from timers, so a shortcut and a timer may have the same number.
    const int id = ++g_lastShortcutId;
    SGUIShortcut* shortcut = new SGUIShortcut(id, key, modifiers, target, std::move(handler), evenWhenDisabled);
    if (shortcut != nullptr) m_shortcuts.Insert(m_shortcuts.end(), 1, shortcut);
    return id;
}

void CGUIWndManager::UnregisterShortcut(int id) {
    const int index = FindShortcutIndex(id);
    if (index < 0) {
        NUK_ASSERT_RLS("Unable to unregister GUI shortcut id %d, shortcut not found!\n", id);
        return;
    }
    SGUIShortcut* shortcut = m_shortcuts[static_cast<unsigned>(index)];
    shortcut->EraseFromTarget();
    m_shortcuts.Erase(m_shortcuts.begin() + index);
    delete shortcut;
}

// ---- Commands -------------------------------------------------------------------------------

bool CGUIWndManager::ProcessCommand(const nuk::CStr* command) {
    const char* text = command != nullptr ? command->GetText() : "";
    bool taken = false;
    for (CGUIWnd* wnd : m_windows) {
        // Hidden and disabled windows get no commands. The loop goes on after a window has taken
        // the command, so that a second taker is noticed and reported.
        if (wnd == nullptr || wnd->IsHidden() || wnd->IsDisabled()) continue;
        if (!wnd->ProcessCommand(text)) continue;
        if (taken) NUK_ASSERT_RLS("Command \"%s\" processed multiple times!\n", text);
        taken = true;
    }
    return taken;
}

// Takes ownership of the handler and deletes the one before. Setting the same handler again must
// do nothing, or it would be deleted while still in use. Null removes the handler.
void CGUIWndManager::SetConsoleCommandHandler(IGUIConsoleCommandHandler* handler) {
    if (handler == m_consoleHandler) return;
    delete m_consoleHandler;
    m_consoleHandler = handler;
}

// The cast answers null both for no console window and for one that does not offer console lines,
// so callers need a single test.
IGUIConsoleLines* CGUIWndManager::GetConsoleLines() const { return dynamic_cast<IGUIConsoleLines*>(m_consoleWnd); }

nuk::CStr CGUIWndManager::ReadConsoleCommand() {
    const IGUIConsoleLines* terminal = GetConsoleLines();
    return terminal != nullptr ? terminal->GetConsoleLastCommand() : nuk::CStr();
}

void CGUIWndManager::AddConsoleLine(const char* line) {
    IGUIConsoleLines* terminal = GetConsoleLines();
    if (terminal == nullptr) return;
    // The line is the manager's own answer, shown as it is.
    CMLString text(line);
    text.SetTextFromKey();
    terminal->AddConsoleLine(text);
}

void CGUIWndManager::ExecuteConsoleCommand() {
    if (m_consoleWnd == nullptr) {
        CConsole::Printf(AppConsolePtr(), MT_DEBUG, 0, "No console window to take a command from\n");
        return;
    }
    const nuk::CStr command = ReadConsoleCommand();
    const bool query = command.GetText()[0] == '?';
    const bool byWindows = ProcessCommand(&command);
    const bool byHandler = m_consoleHandler != nullptr && m_consoleHandler->Handle(command.GetText()) == 0;
    if (byWindows && byHandler && !query)
        NUK_ASSERT_RLS("Command \"%s\" processed multiple times!\n", command.GetText());
    if (!byWindows && !byHandler) AddConsoleLine("> ???");
}

// Only the value 0 is handled here, by running the console command; any other value is passed back
// unchanged.
int CGUIWndManager::HandleManagementEvent(int value, CGUIWnd* /*target*/, int /*value2*/) {
    if (value != 0) return value;
    ExecuteConsoleCommand();
    return 0;
}

// ---- Memory report --------------------------------------------------------------------------

CMemUsageList& CGUIWndManager::GetMemUsage(CMemUsageList& list) {
    for (CGUIWnd* wnd : m_windows) {
        if (wnd == nullptr) continue;
        // Each window fills a fresh list that is then merged, so its figures join those the
        // caller's list already held.
        CMemUsageList own;
        wnd->GetMemUsage(own);
        list.Merge(own);
    }
    // The engines are entered with size 0: the lines show that they exist, not what they use.
    if (m_soundEngine != nullptr) list.AddEntry(0, "Sound", false);
    if (m_musicEngine != nullptr) list.AddEntry(0, "Music", false);
    list.AddEntry(static_cast<int>(sizeof(CGUIWndManager) + sizeof(void*) * m_dialogs.Size()), "GUIWndManager",
                  false);
    return list;
}
