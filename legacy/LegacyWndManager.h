#pragma once
// CLegacyGUIWndManager: the older build's GUI window manager. Beside everything the engine's
// manager does, it records the GUI input of a run frame by frame into memory and replays a
// recorded run from a GUI slideshow record file (legacy/GUIRecording.h), so that the same run
// happens again with the same input, frame times and random seed.
//
// The configuration switches it at start-up: "record" (a file name) records from the first
// frame on; "replay" (a record file) replays it; "grab" (the grab folder, only with "replay")
// grabs every drawn frame while the replay runs; "fpslimit" as the engine's manager reads it.
//
// While replaying, only recorded messages reach the GUI: live input is dropped, the input
// state comes from the recorded copies, and each frame takes its recorded length instead of
// the measured one (no frame-rate limit applies). GUI message 22 with b = 0 is a synchro
// point: its id must be the count of synchro points replayed so far, and the frame after it
// is held (the windows get their paused idle step only) before the replay goes on. When the
// recorded frames are used up the replay ends with the "Replaying finished" dialog.
//
// A recording runs into a list of its own (also while a replay runs) and stops at a bound.

#include "NUK/Str.h"
#include "NUK/Vector.h"
#include "legacy/GUIRecording.h"
#include "libkestle/gui/WndManager.h"

class LoadStream;
class SaveStream;

class CLegacyGUIWndManager : public CGUIWndManager {
public:
    static constexpr int kMsgUpdateInput = 4;
    static constexpr int kMsgSynchroPoint = 22;
    // Dialog button flag of the end-of-replay message: only its Cancel button.
    static constexpr int kDialogCancelOnly = 2;
    // A tick whose replay passes this many messages is reported once per message more; a
    // record file whose tick holds more is refused.
    static constexpr unsigned kEndlessCycleGuard = 100000;
    // What one recording may hold before it stops with a report.
    static constexpr unsigned kDefaultRecordingTickBound = 500000;       // about 2 h at 60 frames/s
    static constexpr unsigned kDefaultRecordingMessageBound = 2000000;
    // Positions and moves a record file may hold (far beyond any screen); larger values would
    // overflow the mouse position.
    static constexpr int kMouseLimit = 1000000;

    CLegacyGUIWndManager() = default;
    ~CLegacyGUIWndManager() override = default;

    // The engine's start-up, then "record", "replay" (its file loaded, the generator seeded
    // with its seed) and "grab". Recording and replaying together are reported and both run.
    void Init(CDesktopWnd* desktop) override;
    // fromReplay and record are the engine's d and e: a replayed message, and one to record.
    void ProcessMessage(int id, int a, int b, int c, int fromReplay, int record) override;
    // The recorded frame time while frames are left to replay; at the end of them the replay
    // finishes and the frame is measured and limited as usual. Then the recording's step.
    void LimitFrameRate(CTimer* frameTimer) override;
    // A held frame: the windows' paused step, and the hold is released.
    void OnIdlePaused() override;
    // After the frame's end step, the next recorded tick is replayed.
    void OnFrameEnd() override;

    // ---- The record file -----------------------------------------------------------------
    // Loads fileName through a directory file system of its own. 0; -1 after "Unable to open
    // file: %s\n" (release assertion) or a failed load ("Parse error in \"%s\"\n", LOAD_ERROR).
    int LoadRecordingFile(const char* fileName);
    // Reads a whole record into the replay's ticks, the seed and the input state. 0, or -1
    // with the ticks read before the fault kept.
    int LoadRecording(LoadStream* stream);
    // Reads one tick body. 0, or -1 (a format fault, or a message the manager does not take:
    // LOAD_ERROR naming the file and the tick).
    int LoadRecordedTick(SGUIRecordedTick& tick, LoadStream* stream);
    // Writes what has been recorded (the ticks finished so far) as a record file body.
    void SaveRecording(SaveStream* stream) const;

    // ---- Recording and replay ------------------------------------------------------------
    // The recording's step, once per frame with the frame's length.
    void RecordTick(unsigned frameTime);
    // Passes the messages of the next recorded tick on and moves to the next tick.
    void ReplayTick();
    void ResetReplayedFlags();
    // Ends the replay with the "Replaying finished" dialog and reads the input state again.
    void FinishReplay();
    // Recording ends at the next frame step.
    void StopRecording() { m_stopRecording = true; }
    void SetRecordingBound(unsigned ticks, unsigned messages);

    bool IsRecordPending() const { return m_recordPending; }
    bool IsRecording() const { return m_recording; }
    bool IsReplaying() const { return m_replaying; }
    const nuk::CStr& GetRecordFileName() const { return m_recordFileName; }
    unsigned GetRecordSeed() const { return m_seed; }
    int GetReplayTickIndex() const { return static_cast<int>(m_replayIndex); }
    int GetSynchroCount() const { return m_framesToHold; }
    int GetReleasedFrameCount() const { return m_framesReleased; }
    const nuk::CVector<SGUIRecordedTick>& GetReplayTicks() const { return m_replayTicks; }
    const nuk::CVector<SGUIRecordedTick>& GetRecordedTicks() const { return m_recordedTicks; }
    const SGUIRecordedTick& GetCurrentTick() const { return m_currentTick; }
    const SVirtualInputDevice& GetInitialInput() const { return m_initialInput; }
    SVirtualInputDevice GetInput() const;

private:
    bool HasTickToReplay() const { return m_replayIndex < m_replayTicks.Size(); }
    void SetInput(const SVirtualInputDevice& input);
    // Appends a message to the tick being recorded; false (and the recording stopped) at the
    // bound.
    bool RecordMessage(int id, int a, int b, int c);
    void StopRecordingAtBound();
    // The synchro point's step while replaying.
    void PassSynchroPoint(int id);
    // Whether message kind with its parameters is one the manager takes from a record, the
    // mouse position moving with it; false after a LOAD_ERROR naming the file and tick.
    bool CheckRecordedMessage(LoadStream* stream, int tickIndex, int kind, int a, int b, long long& mouseX,
                              long long& mouseY) const;

    bool m_recordPending = false;
    bool m_recording = false;
    bool m_replaying = false;
    bool m_stopRecording = false;
    SGUIRecordedTick m_currentTick;                // the frame being recorded
    nuk::CVector<SGUIRecordedTick> m_recordedTicks;
    nuk::CVector<SGUIRecordedTick> m_replayTicks;  // read from the record file
    unsigned m_replayIndex = 0;
    unsigned m_recordedMessages = 0;
    unsigned m_tickBound = kDefaultRecordingTickBound;
    unsigned m_messageBound = kDefaultRecordingMessageBound;
    SVirtualInputDevice m_initialInput;            // the input state when recording started
    nuk::CStr m_recordFileName;
    unsigned m_seed = 0;
};
