// CLegacyGUIWndManager: the GUI slideshow record file, read into the replay and written from
// a recording. Beside the format, the reader checks that every message is one the window
// manager takes from a record, with parameters it can act on.

#include <memory>

#include "NUK/Assert.h"
#include "NUK/vfs_base.h"
#include "legacy/LegacyWndManager.h"
#include "libkestle/core/app/BasicApp.h"
#include "libkestle/core/app/Console.h"
#include "libkestle/core/streams/Loader.h"

namespace {

// Turns a GUI slideshow record into the ticks, seed and starting input that the frame steps later
// replay, and hands a recording to the writer. A load runs from the opened file to the record's
// head and then tick by tick, with each message checked before it is stored. The first fault ends
// the load with -1 up through the callers, and the ticks completed before it stay in
// m_replayTicks. The keyword set is shared through the stream, so each level installs its own
// before it asks for a key.
CConsole* RecordConsole() {
    CBasicApp* app = GetThisApp();
    return app != nullptr ? app->GetConsole() : nullptr;
}

void ReportIncorrectKey() { NUK_ASSERT_RLS("Incorrect key in GUI slideshow record file\n"); }

// The message kinds the manager takes from a record: what the desktop hands it (front
// message, quit request, end of discarding, input update, buttons, mouse, wheel, keys,
// characters, desktop size) and the synchro point. The rest go only from the manager to its
// windows, or are none.
bool IsRecordableKind(int kind) {
    // Kinds 8 and 17 to 20 lie inside the span but are refused, as is anything below 1 or above
    // 22.
    switch (kind) {
        case 1: case 2: case 3: case 4: case 5: case 6: case 7: case 9: case 10: case 11: case 12:
        case 13: case 14: case 15: case 16: case 21: case 22:
            return true;
        default:
            return false;
    }
}

constexpr int kMouseWheelMin = -32768;
constexpr int kMouseWheelMax = 32767;
constexpr int kDesktopSizeMax = 65535;
constexpr int kMsgMouseMoveBy = 7;
constexpr int kMsgMouseWheel = 13;
constexpr int kMsgDesktopSize = 21;

// Both ends count as inside. The 64-bit parameters let sums that no longer fit an int be compared
// correctly.
bool IsWithin(long long value, long long low, long long high) { return value >= low && value <= high; }

bool IsMouseWithin(long long x, long long y) {
    return IsWithin(x, -CLegacyGUIWndManager::kMouseLimit, CLegacyGUIWndManager::kMouseLimit) &&
           IsWithin(y, -CLegacyGUIWndManager::kMouseLimit, CLegacyGUIWndManager::kMouseLimit);
}

void ReportMouseOutOfRange(LoadStream* stream, long long x, long long y, int tickIndex) {
    CConsole::Printf(RecordConsole(), MT_LOAD_ERROR, 0, "Mouse position %lld %lld out of range in tick %d of \"%s\"\n",
                     x, y, tickIndex, stream->GetFileName());
}

}  // namespace

// ---- Reading --------------------------------------------------------------------------------

int CLegacyGUIWndManager::LoadRecordingFile(const char* fileName) {
    // A null name must not reach the %s of the reports below.
    const char* name = fileName != nullptr ? fileName : "";
    // A file system of its own over the current directory, not the global one.
    std::unique_ptr<nuk::CVirtualFileSystem> fileSystem(new nuk::CVirtualFileSystem);
    // Declared after the file system it is opened through, so it is destroyed first.
    std::unique_ptr<LoadStream> stream(fileSystem ? OpenLoadStream(fileSystem.get(), name) : nullptr);
    if (!stream) {
        NUK_ASSERT_RLS("Unable to open file: %s\n", name);
        return -1;
    }
    const int result = LoadRecording(stream.get());
    if (result != 0) CConsole::Printf(RecordConsole(), MT_LOAD_ERROR, 0, "Parse error in \"%s\"\n", name);
    return result;
}

int CLegacyGUIWndManager::LoadRecording(LoadStream* stream) {
    // Emptied before the first key is read, so a record with a faulty head leaves no ticks of an
    // earlier load.
    m_replayTicks.Clear();
    gui_record::InstallRecordKeywords(stream);
    if (stream->GetKey() != gui_record::kw_record) {
        NUK_ASSERT_RLS("Incorrect opening key in GUI slideshow record file\n");
        return -1;
    }
    if (stream->GetKey() != gui_record::kw_randSeed) {
        ReportIncorrectKey();
        return -1;
    }
    // The bits are kept, not the sign: a stored -1 becomes 4294967295. Init seeds the generator
    // from this member after the load.
    m_seed = static_cast<unsigned>(stream->GetInt());
    SVirtualInputDevice input;
    if (input.LoadFromStream(stream) != 0) return -1;
    if (!IsMouseWithin(input.mouseX, input.mouseY)) {
        // Tick -1 in the report stands for the input state ahead of the first tick.
        ReportMouseOutOfRange(stream, input.mouseX, input.mouseY, -1);
        return -1;
    }
    SetInput(input);
    for (;;) {
        // Needed on every pass, because LoadRecordedTick leaves the tick keywords installed.
        gui_record::InstallRecordKeywords(stream);
        const int key = stream->GetKey();
        if (key == gui_record::kw_endOfRecord) return 0;
        if (key != gui_record::kw_tick) {
            ReportIncorrectKey();
            return -1;
        }
        SGUIRecordedTick tick;
        tick.tickIndex = static_cast<int>(m_replayTicks.Size());
        if (LoadRecordedTick(tick, stream) != 0) return -1;
        // Only a tick read to its end is added: a fault in tick 3 leaves ticks 0 to 2 for the
        // replay.
        m_replayTicks.Insert(m_replayTicks.end(), 1, tick);
    }
}

int CLegacyGUIWndManager::LoadRecordedTick(SGUIRecordedTick& tick, LoadStream* stream) {
    tick.frameTime = stream->GetInt();
    tick.mouseX = stream->GetInt();
    tick.mouseY = stream->GetInt();
    tick.Clear();
    const int tickIndex = tick.tickIndex;
    if (tick.frameTime < 0) {
        CConsole::Printf(RecordConsole(), MT_LOAD_ERROR, 0, "Negative frame time %d in tick %d of \"%s\"\n",
                         tick.frameTime, tickIndex, stream->GetFileName());
        return -1;
    }
    if (!IsMouseWithin(tick.mouseX, tick.mouseY)) {
        ReportMouseOutOfRange(stream, tick.mouseX, tick.mouseY, tickIndex);
        return -1;
    }
    // The mouse position as the replay will move it through the tick.
    long long mouseX = tick.mouseX, mouseY = tick.mouseY;
    for (;;) {
        gui_record::InstallTickKeywords(stream);
        switch (stream->GetKey()) {
            case gui_record::kw_msg: {
                const int kind = stream->GetInt();
                const int a = stream->GetInt();
                const int b = stream->GetInt();
                const int c = stream->GetInt();
                // Tested before the insertion, so 100000 messages are accepted and the next is
                // refused. ReplayTick uses the same number, and a full tick just stays below its
                // endless cycle report.
                if (tick.messages.Size() >= kEndlessCycleGuard) {
                    CConsole::Printf(RecordConsole(), MT_LOAD_ERROR, 0, "More than %u messages in tick %d of \"%s\"\n",
                                     kEndlessCycleGuard, tickIndex, stream->GetFileName());
                    return -1;
                }
                // Comes before the input state is read, so a refused kind stops the load at once.
                if (!CheckRecordedMessage(stream, tickIndex, kind, a, b, mouseX, mouseY)) return -1;
                CGUIRecordedMessage message(kind, a, b, c);
                if (kind == CGUIRecordedMessage::kUpdateInputKind) {
                    SVirtualInputDevice input;
                    if (input.LoadFromStream(stream) != 0) return -1;
                    if (!IsMouseWithin(input.mouseX, input.mouseY)) {
                        ReportMouseOutOfRange(stream, input.mouseX, input.mouseY, tickIndex);
                        return -1;
                    }
                    // Later moves in this tick count from the recorded state, as ReplayTick sets
                    // that state before it passes the message on.
                    mouseX = input.mouseX;
                    mouseY = input.mouseY;
                    message.SetInputState(input);
                }
                tick.messages.Insert(tick.messages.end(), 1, message);
                break;
            }
            case gui_record::kw_sound: {
                // Has to be read all the same, since the name follows it in the stream.
                stream->GetInt();  // not used
                const char* name = stream->GetString();
                if (name == nullptr) {
                    ReportIncorrectKey();
                    return -1;
                }
                tick.soundNames.Insert(tick.soundNames.end(), 1, nuk::CStr(name));
                break;
            }
            case gui_record::kw_endOfTick:
                return 0;
            default:
                ReportIncorrectKey();
                return -1;
        }
    }
}

// The position belongs to the caller and carries over from one message of the tick to the next. A
// refused move has already changed it, which does not matter because the caller then gives up the
// tick.
bool CLegacyGUIWndManager::CheckRecordedMessage(LoadStream* stream, int tickIndex, int kind, int a, int b,
                                                long long& mouseX, long long& mouseY) const {
    if (!IsRecordableKind(kind)) {
        CConsole::Printf(RecordConsole(), MT_LOAD_ERROR, 0, "Unknown GUI message %d in tick %d of \"%s\"\n", kind,
                         tickIndex, stream->GetFileName());
        return false;
    }
    bool valid = true;
    if (kind == kMsgMouseMoveBy) {
        // Added in 64 bits ahead of the check: 1000000 plus a move of 2147483647 gives 2148483647,
        // too large for an int.
        mouseX += a;
        mouseY += b;
        // Both tests are needed. From 999990 a move of 20 is small but ends at 1000010, outside
        // the limit; from -1000000 a move of 1500000 ends inside it but is itself too large.
        valid = IsMouseWithin(a, b) && IsMouseWithin(mouseX, mouseY);
    } else if (kind == kMsgMouseWheel) {
        valid = IsWithin(a, kMouseWheelMin, kMouseWheelMax);
    } else if (kind == kMsgDesktopSize) {
        valid = IsWithin(a, 0, kDesktopSizeMax) && IsWithin(b, 0, kDesktopSizeMax);
    }
    if (!valid)
        CConsole::Printf(RecordConsole(), MT_LOAD_ERROR, 0,
                         "GUI message %d with parameters %d %d out of range in tick %d of \"%s\"\n", kind, a, b,
                         tickIndex, stream->GetFileName());
    return valid;
}

// ---- Writing --------------------------------------------------------------------------------

void CLegacyGUIWndManager::SaveRecording(SaveStream* stream) const {
    // The frame still in m_currentTick is not written. After a replay was loaded, m_seed is the
    // seed of that record, so a recording made during the replay carries it on.
    SaveGUIRecord(stream, m_seed, m_initialInput, m_recordedTicks);
}
