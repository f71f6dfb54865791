// CLegacyGUIWndManager: start-up, the message entry and the frame steps of recording and
// replay. The record file's reader and writer are in LegacyRecordFile.cpp.

#include "legacy/LegacyWndManager.h"

#include "NUK/Assert.h"
#include "libkestle/core/app/BasicApp.h"
#include "libkestle/core/app/ConfigFile.h"
#include "libkestle/core/app/Timer.h"
#include "libkestle/core/text/MLString.h"

namespace {

CConfigFile* RecorderConfig() {
    CBasicApp* app = GetThisApp();
    return app != nullptr ? app->GetConfig() : nullptr;
}

// Where the end-of-replay dialog shows.
constexpr int kFinishDialogX = 384;
constexpr int kFinishDialogY = 256;

}  // namespace

// ---- Start-up -------------------------------------------------------------------------------

void CLegacyGUIWndManager::Init(CDesktopWnd* desktop) {
    CGUIWndManager::Init(desktop);
    CConfigFile* config = RecorderConfig();
    if (config != nullptr && config->IsString("record")) {
        m_recordFileName = config->GetString("record");
        m_recordPending = true;
    }
    m_seed = GetRandomSeed();
    if (config != nullptr && config->IsString("replay")) {
        if (m_recordPending)
            NUK_ASSERT_RLS("You may either record or replay, not both at the same time!\nCheck command line!");
        m_recordFileName = config->GetString("replay");
        // A load that fails still replays what it read; with nothing read the first frame
        // finishes the replay.
        LoadRecordingFile(m_recordFileName.GetText());
        m_replayIndex = 0;
        m_replaying = true;
        ResetReplayedFlags();
    }
    SeedRandom(m_seed);
    if (config != nullptr && config->IsString("grab")) {
        if (!m_replaying)
            NUK_ASSERT_RLS("You have to include replay option first and specify record file!\nCheck command line!");
        // The engine's start-up took the folder; every drawn frame of the run is grabbed.
        SetGrabFolder(config->GetString("grab"));
        SetFrameGrabbing(true);
    }
}

// ---- Messages -------------------------------------------------------------------------------

void CLegacyGUIWndManager::ProcessMessage(int id, int a, int b, int c, int fromReplay, int record) {
    // While replaying only recorded messages count; live input is dropped before it reaches a
    // recording, which then holds what the GUI really got.
    if (m_replaying && fromReplay == 0) return;
    const bool recorded = m_recording && record != 0 && RecordMessage(id, a, b, c);
    if (id == kMsgUpdateInput) {
        // A replay's input state comes from the recorded copies, never from the devices.
        if (!m_replaying) UpdateInputState();
        if (recorded) m_currentTick.messages[m_currentTick.messages.Size() - 1].SetInputState(GetInput());
        return;
    }
    if (id == kMsgSynchroPoint) {
        if (m_replaying && b == 0) PassSynchroPoint(a);
        return;
    }
    CGUIWndManager::ProcessMessage(id, a, b, c, fromReplay, record);
}

void CLegacyGUIWndManager::PassSynchroPoint(int id) {
    ++m_framesToHold;
    if (m_framesToHold != id) NUK_ASSERT_RLS("Recorded synchro point id does not match replayed id\n");
}

SVirtualInputDevice CLegacyGUIWndManager::GetInput() const {
    SVirtualInputDevice input;
    GetInputState(input.keys, input.mouseX, input.mouseY);
    return input;
}

void CLegacyGUIWndManager::SetInput(const SVirtualInputDevice& input) {
    SetInputState(input.keys, input.mouseX, input.mouseY);
}

// ---- Frame steps ----------------------------------------------------------------------------

void CLegacyGUIWndManager::LimitFrameRate(CTimer* frameTimer) {
    unsigned frameMs = static_cast<unsigned>(frameTimer->Tick());
    if (m_replaying && HasTickToReplay()) {
        // The recorded length, however long the frame really took; no limit applies.
        frameMs = static_cast<unsigned>(m_replayTicks[m_replayIndex].frameTime);
    } else {
        if (m_replaying) FinishReplay();
        frameMs = PaceFrame(frameTimer, frameMs);
    }
    RecordTick(frameMs);
    frameTimer->Update(frameMs);
    AdvanceTimers(frameMs);
}

void CLegacyGUIWndManager::OnIdlePaused() {
    CGUIWndManager::OnIdlePaused();
    // A synchro point holds one frame: it has now passed, and the replay goes on.
    if (IsFrameHeld()) ++m_framesReleased;
}

void CLegacyGUIWndManager::OnFrameEnd() {
    CGUIWndManager::OnFrameEnd();
    if (m_replaying && !IsFrameHeld()) ReplayTick();
}

// ---- Recording ------------------------------------------------------------------------------

void CLegacyGUIWndManager::SetRecordingBound(unsigned ticks, unsigned messages) {
    m_tickBound = ticks;
    m_messageBound = messages;
}

void CLegacyGUIWndManager::RecordTick(unsigned frameTime) {
    if (!m_recording && !m_recordPending) return;
    if (m_recordPending) {
        m_recording = true;
        m_recordPending = false;
        m_recordedTicks.Clear();
        m_recordedMessages = 0;
        m_initialInput = GetInput();
    } else if (m_recordedTicks.Size() >= m_tickBound) {
        StopRecordingAtBound();
        return;
    } else {
        m_recordedTicks.Insert(m_recordedTicks.end(), 1, m_currentTick);
    }
    const SVirtualInputDevice input = GetInput();
    m_currentTick.Clear();
    m_currentTick.frameTime = static_cast<int>(frameTime);
    m_currentTick.mouseX = input.mouseX;
    m_currentTick.mouseY = input.mouseY;
    m_currentTick.tickIndex = static_cast<int>(m_recordedTicks.Size());
    if (m_stopRecording) {
        m_recording = false;
        m_stopRecording = false;
        m_currentTick.Clear();
    }
}

bool CLegacyGUIWndManager::RecordMessage(int id, int a, int b, int c) {
    if (m_recordedMessages >= m_messageBound) {
        StopRecordingAtBound();
        return false;
    }
    m_currentTick.messages.Insert(m_currentTick.messages.end(), 1, CGUIRecordedMessage(id, a, b, c));
    ++m_recordedMessages;
    return true;
}

void CLegacyGUIWndManager::StopRecordingAtBound() {
    // The recording keeps its finished frames; the frame in progress is dropped whole, so that
    // a replay of it never meets half a frame.
    NUK_ASSERT_RLS("GUI recording stopped at its bound of %u frames and %u messages\n", m_tickBound,
                   m_messageBound);
    m_recording = false;
    m_stopRecording = false;
    m_currentTick.Clear();
}

// ---- Replay ---------------------------------------------------------------------------------

void CLegacyGUIWndManager::ReplayTick() {
    if (!m_replaying || !HasTickToReplay()) return;
    const unsigned index = m_replayIndex;
    SVirtualInputDevice input = GetInput();
    input.mouseX = m_replayTicks[index].mouseX;
    input.mouseY = m_replayTicks[index].mouseY;
    SetInput(input);
    for (unsigned repetition = 1;; ++repetition) {
        // The list is looked at afresh each time: a message may run frames of a modal loop.
        nuk::CVector<CGUIRecordedMessage>& messages = m_replayTicks[index].messages;
        CGUIRecordedMessage* next = nullptr;
        for (CGUIRecordedMessage& message : messages) {
            if (message.IsReplayed()) continue;
            next = &message;
            break;
        }
        if (next == nullptr) break;
        if (repetition > kEndlessCycleGuard) NUK_ASSERT_RLS("Possibly endless cycle\n");
        next->SetReplayed(true);
        const CGUIRecordedMessage message = *next;
        // The recorded input state is in place before the message, so that a recording made
        // during the replay copies the state the message stands for.
        if (message.GetKind() == kMsgUpdateInput && message.GetInputState() != nullptr)
            SetInput(*message.GetInputState());
        ProcessMessage(message.GetKind(), message.GetA(), message.GetB(), message.GetC(), 1, 1);
        if (m_replayIndex != index) {
            // A modal loop replayed further ticks meanwhile.
            for (const CGUIRecordedMessage& left : m_replayTicks[index].messages)
                if (!left.IsReplayed()) NUK_ASSERT_RLS("There are still unreplayed messages in old tick record!\n");
            return;
        }
    }
    ++m_replayIndex;
}

void CLegacyGUIWndManager::ResetReplayedFlags() {
    for (SGUIRecordedTick& tick : m_replayTicks)
        for (CGUIRecordedMessage& message : tick.messages) message.SetReplayed(false);
}

void CLegacyGUIWndManager::FinishReplay() {
    m_replaying = false;
    SetFrameGrabbing(false);
    // Nothing stays held once the replay is over.
    m_framesReleased = m_framesToHold;
    CMLString caption("");
    CMLString text("Replaying finished");
    caption.SetTextFromKey();
    text.SetTextFromKey();
    ShowDialogAt(kDialogCancelOnly, 0, kFinishDialogX, kFinishDialogY, &caption, &text, nullptr, nullptr);
    UpdateInputState();
}
