// The older build's GUI recording and replay on a shown desktop with the GUI clock under the
// test's control: the GUI slideshow record file in both forms and its faults, replays with
// synchro points, dropped live input and the end-of-replay dialog, recording into memory with
// its bound, and recording while a replay runs.

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "NUK/vfs_base.h"
#include "legacy/GUIRecording.h"
#include "legacy/LegacyWndManager.h"
#include "libkestle/core/streams/SaveStream.h"
#include "libkestle/core/text/MLString.h"
#include "platform/Window.h"
#include "support/GuiHarness.h"

namespace {

// The older manager, with its dialogs noted instead of run.
class CDialogNotingManager : public CLegacyGUIWndManager {
public:
    struct SShownDialog {
        int flags, index, x, y;
        std::string text;
    };

    int ShowDialogAt(int flags, int index, int x, int y, const CMLString* /*caption*/, const CMLString* text,
                     CGUICmdTarget* /*target*/, const char* /*value*/) override {
        nuk::CStr narrow;
        if (text != nullptr) text->GetNarrowText(narrow);
        dialogs.push_back({flags, index, x, y, narrow.GetText()});
        return 0;
    }
    void Init(CDesktopWnd* desktop) override {
        CLegacyGUIWndManager::Init(desktop);
        if (afterInit) afterInit();
    }

    std::vector<SShownDialog> dialogs;
    std::function<void()> afterInit;
};

// An input-state block: the mouse position and the keys given as (key, value) pairs.
std::string InputBlock(int x, int y, const std::vector<std::pair<int, int>>& keys = {}) {
    std::vector<int> values(SVirtualInputDevice::kKeyCount, 0);
    for (const auto& key : keys) values[static_cast<size_t>(key.first)] = key.second;
    std::ostringstream out;
    out << "VIRTUAL_INPUT_DEVICE " << x << " " << y;
    for (const int value : values) out << " " << value;
    return out.str() + "\n";
}

std::string RecordHead(int seed = 5) {
    return "GUI_SLIDESHOW_RECORD\nRANDSEED " + std::to_string(seed) + "\n" + InputBlock(10, 20, {{65, 2}});
}

const char kRecordEnd[] = "END_OF_GUI_SLIDESHOW_RECORD\n";

// Two ticks: a mouse move and an input update with its state and a sound, then a synchro point.
std::string FixtureRecord() {
    return RecordHead() + "TICK 16 10 20\n  MSG 7 3 -2 0\n  MSG 4 0 0 0\n" + InputBlock(40, 50, {{1, 1}}) +
           "  SOUND 7 \"click.wav\"\nEND_OF_TICK\nTICK 33 40 50\n  MSG 22 1 0 0\nEND_OF_TICK\n" + kRecordEnd;
}

// A tick as text, for comparing two readings.
std::string DescribeTick(const SGUIRecordedTick& tick) {
    std::ostringstream out;
    out << "tick " << tick.tickIndex << ": " << tick.frameTime << " ms at " << tick.mouseX << "," << tick.mouseY;
    for (const CGUIRecordedMessage& m : tick.messages) {
        out << " | " << m.GetKind() << " " << m.GetA() << " " << m.GetB() << " " << m.GetC();
        if (const SVirtualInputDevice* input = m.GetInputState()) {
            out << " input " << input->mouseX << "," << input->mouseY << " keys";
            for (int key = 0; key < SVirtualInputDevice::kKeyCount; ++key)
                if (input->keys[key] != 0) out << " " << key;
        }
    }
    for (const nuk::CStr& sound : tick.soundNames) out << " | sound " << sound.GetText();
    return out.str() + "\n";
}

std::string DescribeTicks(const nuk::CVector<SGUIRecordedTick>& ticks) {
    std::string text;
    for (const SGUIRecordedTick& tick : ticks) text += DescribeTick(tick);
    return text;
}

// The next number of the GUI's generator started from seed.
int FirstRandFrom(unsigned seed) { return static_cast<int>(((seed * 214013u + 2531011u) >> 16) & 0x7FFFu); }

class LegacyRecorderTest : public gui_test::GuiTest {
protected:
    // Each test starts the GUI itself, with its own configuration.
    void SetUp() override {}
    void TearDown() override {
        if (started_) GuiTest::TearDown();
        platform::SetKeyState(65, false);
    }

    // Shows the desktop after writing files (name, bytes) into the test's folder and setting
    // the configuration strings (key, value).
    void Start(std::vector<std::pair<std::string, std::string>> settings,
               std::vector<std::pair<std::string, std::string>> files = {}, std::vector<std::string> pipes = {}) {
        settings_ = std::move(settings);
        files_ = std::move(files);
        pipes_ = std::move(pipes);
        started_ = true;
        GuiTest::SetUp();
    }
    CGUIWndManager* MakeManager() override {
        for (const auto& file : files_) WriteTestFile(file.first, file.second);
        for (const std::string& pipe : pipes_) EXPECT_EQ(0, mkfifo(pipe.c_str(), 0600)) << pipe;
        for (const auto& setting : settings_) App().GetConfig()->SetString(setting.first.c_str(), setting.second.c_str());
        manager_ = new CDialogNotingManager;
        // The set-up clears the reports when the desktop is shown: start-up's own are kept.
        manager_->afterInit = [this] { initReports_ = capture_->Texts(nuk::LOG_LEVEL_RLS_ASSERT); };
        return manager_;
    }

    CDialogNotingManager& Legacy() { return *manager_; }
    // Reports of start-up that hold message.
    int InitRls(const std::string& message) const {
        int count = 0;
        for (const std::string& text : initReports_)
            if (text.find(message) != std::string::npos) ++count;
        return count;
    }
    // One idle step after ms on the clock (the real frame length, which a replay ignores).
    void Frame(unsigned ms = 1000) { Advance(ms); }

    // Writes a record with the engine's stream writer.
    static void WriteRecord(const std::string& name, bool binary, unsigned seed, const SVirtualInputDevice& input,
                            const nuk::CVector<SGUIRecordedTick>& ticks) {
        nuk::CVirtualFileSystem folder;
        std::unique_ptr<SaveStream> stream(CreateSaveStream(&folder, nuk::CStr(name.c_str()), binary, false));
        ASSERT_TRUE(stream != nullptr);
        SaveGUIRecord(stream.get(), seed, input, ticks);
        ASSERT_EQ(0, stream->Close());
    }

    std::vector<std::pair<std::string, std::string>> settings_;
    std::vector<std::pair<std::string, std::string>> files_;
    CDialogNotingManager* manager_ = nullptr;  // owned by the desktop
    std::vector<std::string> initReports_;
    std::vector<std::string> pipes_;  // named pipes made beside the files
    bool started_ = false;
};

// ---- The record file ----------------------------------------------------------------------------

TEST_F(LegacyRecorderTest, RecordFileReadsInBothFormsWithAndWithoutHeader) {
    Start({});
    const std::string expected =
        "tick 0: 16 ms at 10,20 | 7 3 -2 0 | 4 0 0 0 input 40,50 keys 1 | sound click.wav\n"
        "tick 1: 33 ms at 40,50 | 22 1 0 0\n";
    for (const std::string& header : {std::string(), std::string("#!TXT#GUI_SLIDESHOW_RECORD#\r\n")}) {
        WriteTestFile("fixture.txt", header + FixtureRecord());
        ASSERT_EQ(0, Legacy().LoadRecordingFile("fixture.txt")) << header;
        EXPECT_EQ(expected, DescribeTicks(Legacy().GetReplayTicks())) << header;
        EXPECT_EQ(5u, Legacy().GetRecordSeed());
        // The opening input state is the manager's: a key value of 2 reads as down.
        const SVirtualInputDevice input = Legacy().GetInput();
        EXPECT_EQ(10, input.mouseX);
        EXPECT_EQ(20, input.mouseY);
        EXPECT_EQ(1, input.keys[65]);
        EXPECT_EQ(0, input.keys[66]);
    }
    // The same record through the binary writer reads back alike.
    WriteRecord("fixture.bin", true, 5, Legacy().GetInput(), Legacy().GetReplayTicks());
    ASSERT_EQ("#!BIN", ReadTestFile("fixture.bin").substr(0, 5));
    WriteTestFile("fixture.txt", "GUI_SLIDESHOW_RECORD RANDSEED 9 " + InputBlock(0, 0) + kRecordEnd);
    ASSERT_EQ(0, Legacy().LoadRecordingFile("fixture.txt"));
    EXPECT_EQ(0u, Legacy().GetReplayTicks().Size());
    ASSERT_EQ(0, Legacy().LoadRecordingFile("fixture.bin"));
    EXPECT_EQ(expected, DescribeTicks(Legacy().GetReplayTicks()));
    EXPECT_EQ(5u, Legacy().GetRecordSeed());
    EXPECT_EQ(0, RlsTotal());
}

TEST_F(LegacyRecorderTest, FaultyRecordFilesFailNamingWhatIsWrong) {
    struct SFaultCase {
        const char* name;
        std::string text;
        const char* report;   // release assertion, or null
        const char* console;  // LOAD_ERROR text, or null
        unsigned ticksKept;
    };
    const std::string head = RecordHead();
    const std::string goodTick = "TICK 16 0 0 END_OF_TICK\n";
    const SFaultCase cases[] = {
        {"opening keyword", "RANDSEED 5\n", "Incorrect opening key in GUI slideshow record file\n", nullptr, 0},
        {"second keyword TICK", "GUI_SLIDESHOW_RECORD\nTICK 16 0 0 END_OF_TICK\n",
         "Incorrect key in GUI slideshow record file\n", nullptr, 0},
        {"input block", "GUI_SLIDESHOW_RECORD RANDSEED 5 TICK\n",
         "Incorrect opening key in VIRTUAL_INPUT_DEVICE save\n", nullptr, 0},
        {"cut inside a tick", head + goodTick + "TICK 16 0 0 MSG 7 1 1 0\n",
         "Incorrect key in GUI slideshow record file\n", nullptr, 1},
        {"unknown tick entry", head + goodTick + "TICK 16 0 0 CLICK\n",
         "Incorrect key in GUI slideshow record file\n", nullptr, 1},
        {"no end", head + goodTick, "Incorrect key in GUI slideshow record file\n", nullptr, 1},
        {"message the manager only sends", head + goodTick + "TICK 16 0 0 MSG 8 5 5 0 END_OF_TICK\n" + kRecordEnd,
         nullptr, "Unknown GUI message 8 in tick 1 of \"bad.rec\"", 1},
        {"message kind 0", head + "TICK 16 0 0 MSG 0 0 0 0 END_OF_TICK\n" + kRecordEnd, nullptr,
         "Unknown GUI message 0 in tick 0 of \"bad.rec\"", 0},
        {"message beyond the list", head + "TICK 16 0 0 MSG 23 0 0 0 END_OF_TICK\n" + kRecordEnd, nullptr,
         "Unknown GUI message 23 in tick 0 of \"bad.rec\"", 0},
        {"huge move", head + "TICK 16 0 0 MSG 7 2000000 0 0 END_OF_TICK\n" + kRecordEnd, nullptr,
         "GUI message 7 with parameters 2000000 0 out of range in tick 0 of \"bad.rec\"", 0},
        {"moves adding up", head + "TICK 16 900000 0 MSG 7 60000 0 0 MSG 7 60000 0 0 END_OF_TICK\n" + kRecordEnd,
         nullptr, "GUI message 7 with parameters 60000 0 out of range in tick 0 of \"bad.rec\"", 0},
        {"wheel beyond 16 bits", head + "TICK 16 0 0 MSG 13 40000 0 0 END_OF_TICK\n" + kRecordEnd, nullptr,
         "GUI message 13 with parameters 40000 0 out of range in tick 0 of \"bad.rec\"", 0},
        {"negative desktop size", head + "TICK 16 0 0 MSG 21 -1 10 0 END_OF_TICK\n" + kRecordEnd, nullptr,
         "GUI message 21 with parameters -1 10 out of range in tick 0 of \"bad.rec\"", 0},
        {"negative frame time", head + "TICK -5 0 0 END_OF_TICK\n" + kRecordEnd, nullptr,
         "Negative frame time -5 in tick 0 of \"bad.rec\"", 0},
        {"tick mouse far away", head + "TICK 16 0 5000000 END_OF_TICK\n" + kRecordEnd, nullptr,
         "Mouse position 0 5000000 out of range in tick 0 of \"bad.rec\"", 0},
    };
    Start({});
    for (const SFaultCase& c : cases) {
        WriteTestFile("bad.rec", c.text);
        capture_->Clear();
        BeginConsoleCapture();
        EXPECT_EQ(-1, Legacy().LoadRecordingFile("bad.rec")) << c.name;
        const std::string console = ConsoleText();
        if (c.report != nullptr) {
            EXPECT_EQ(1, Rls(c.report)) << c.name;
        }
        if (c.console != nullptr) {
            EXPECT_NE(std::string::npos, console.find(c.console)) << c.name << ": " << console;
        }
        EXPECT_NE(std::string::npos, console.find("Parse error in \"bad.rec\"")) << c.name;
        EXPECT_EQ(c.ticksKept, Legacy().GetReplayTicks().Size()) << c.name;
    }
    capture_->Clear();
    EXPECT_EQ(-1, Legacy().LoadRecordingFile("missing.rec"));
    EXPECT_EQ(1, Rls("Unable to open file: missing.rec\n"));
}

// ---- Replay ---------------------------------------------------------------------------------------

// Three ticks with two synchro points, the second with a wrong id. Each synchro point holds
// the next frame once; the replay then runs to its end and finishes with the dialog. The
// frame-rate limit does not apply to replayed frames.
TEST_F(LegacyRecorderTest, ReplayPassesSynchroPointsAndRunsToItsEnd) {
    const std::string record = RecordHead(7) + "TICK 20 0 0 MSG 22 1 0 0 END_OF_TICK\n" +
                               "TICK 30 0 0 MSG 22 3 0 0 END_OF_TICK\n" + "TICK 40 0 0 MSG 7 5 6 0 END_OF_TICK\n" +
                               kRecordEnd;
    Start({{"replay", "run.rec"}}, {{"run.rec", record}});
    ASSERT_TRUE(Legacy().IsReplaying());
    ASSERT_EQ(3u, Legacy().GetReplayTicks().Size());

    // Real frames of 1 ms under a limit of 10 frames a second: no wait, and the GUI clock
    // moves by the recorded lengths only.
    Gui().SetFrameRateLimit(10);
    std::vector<unsigned> waits;
    Gui().SetFrameSleeper([&waits](unsigned ms) { waits.push_back(ms); });
    const unsigned start = GetGUITime();
    Frame(1);
    EXPECT_EQ(start + 20, GetGUITime());
    EXPECT_EQ(1, Legacy().GetSynchroCount());
    EXPECT_TRUE(Legacy().IsFrameHeld());
    Frame(1);  // held: only the paused step
    EXPECT_EQ(start + 20, GetGUITime());
    EXPECT_FALSE(Legacy().IsFrameHeld());
    EXPECT_EQ(1, Legacy().GetReplayTickIndex());

    Frame(1);
    EXPECT_EQ(start + 50, GetGUITime());
    EXPECT_EQ(1, Rls("Recorded synchro point id does not match replayed id\n"));
    Frame(1);  // held again
    Frame(1);
    EXPECT_EQ(start + 90, GetGUITime());
    EXPECT_EQ(3, Legacy().GetReplayTickIndex());
    EXPECT_EQ(5, Legacy().GetInput().mouseX);
    EXPECT_EQ(6, Legacy().GetInput().mouseY);
    EXPECT_TRUE(Legacy().dialogs.empty());

    EXPECT_TRUE(waits.empty());

    Frame(1);  // nothing left: the replay finishes, and the frame is a measured, limited one
    EXPECT_FALSE(Legacy().IsReplaying());
    EXPECT_EQ(start + 90 + 1, GetGUITime());
    EXPECT_EQ(std::vector<unsigned>{99}, waits);
    ASSERT_EQ(1u, Legacy().dialogs.size());
    EXPECT_EQ("Replaying finished", Legacy().dialogs[0].text);
    EXPECT_EQ(CLegacyGUIWndManager::kDialogCancelOnly, Legacy().dialogs[0].flags);
    EXPECT_EQ(0, Legacy().dialogs[0].index);
    EXPECT_EQ(384, Legacy().dialogs[0].x);
    EXPECT_EQ(256, Legacy().dialogs[0].y);
    Frame(1);
    EXPECT_EQ(1u, Legacy().dialogs.size());
    EXPECT_FALSE(Legacy().IsFrameHeld());
}

// The replayed press reaches the window under the recorded mouse; live input meanwhile does
// nothing, not even move the mouse.
TEST_F(LegacyRecorderTest, ReplayDrivesWindowsAndDropsLiveInput) {
    const std::string record = RecordHead() + "TICK 16 0 0 END_OF_TICK\n" +
                               "TICK 16 0 0 MSG 7 40 40 0 MSG 5 0 0 0 MSG 6 0 0 0 END_OF_TICK\n" + kRecordEnd;
    Start({{"replay", "run.rec"}}, {{"run.rec", record}});
    gui_test::RecordingWnd* main = AddMainWnd("Main", 10, 10, 200, 100);
    AddChild(main, "Child", 20, 20, 50, 30);  // at 30..79, 30..59 on the desktop
    Frame();
    Recorder().Clear();
    MoveTo(40, 40);
    Press();
    Release();
    EXPECT_TRUE(Recorder().Codes("Child").empty());
    EXPECT_EQ(0, Legacy().GetInput().mouseX);

    Frame();
    const std::vector<int> codes = Recorder().Codes("Child");
    EXPECT_NE(codes.end(), std::find(codes.begin(), codes.end(), gui::kNotifyLButtonDown));
    EXPECT_NE(codes.end(), std::find(codes.begin(), codes.end(), gui::kNotifyLButtonUp));
    EXPECT_EQ(40, Legacy().GetInput().mouseX);
}

// The fixture's first tick moves the mouse from its recorded (10, 20) by (3, -2), over a
// child, and then takes the recorded input state of its input update.
TEST_F(LegacyRecorderTest, ReplayMovesTheMouseThenTakesTheRecordedInputState) {
    Start({{"replay", "fixture.rec"}}, {{"fixture.rec", FixtureRecord()}});
    gui_test::RecordingWnd* main = AddMainWnd("Main", 0, 0, 200, 100);
    AddChild(main, "Child", 12, 12, 4, 4);  // 12..15 on the desktop: (13, 18) is not in it
    AddChild(main, "Near", 12, 17, 4, 4);   // 12..15 x 17..20: (13, 18) is
    Recorder().Clear();
    Frame();
    const std::vector<int> codes = Recorder().Codes("Near");
    EXPECT_NE(codes.end(), std::find(codes.begin(), codes.end(), gui::kNotifyMouseCame));
    EXPECT_TRUE(Recorder().Codes("Child").empty());
    const SVirtualInputDevice input = Legacy().GetInput();
    EXPECT_EQ(40, input.mouseX);
    EXPECT_EQ(50, input.mouseY);
    EXPECT_TRUE(Gui().IsKeyDown(1));
    EXPECT_FALSE(Gui().IsKeyDown(65));
    Frame();
    EXPECT_EQ(1, Legacy().GetSynchroCount());
}

// A record without ticks replays no frame: the first one finishes the replay, and the numbers
// of the run come from the record's seed.
TEST_F(LegacyRecorderTest, RecordWithoutTicksFinishesAtOnceWithItsSeed) {
    Start({{"replay", "empty.rec"}, {"grab", "frames"}},
          {{"empty.rec", "GUI_SLIDESHOW_RECORD RANDSEED 5 " + InputBlock(0, 0) + kRecordEnd}});
    EXPECT_TRUE(Legacy().IsFrameGrabbing());
    EXPECT_EQ(0, InitRls("You have to include replay option first and specify record file!\nCheck command line!\n"));
    EXPECT_EQ(FirstRandFrom(5), Gui().Rand());
    Frame();
    EXPECT_FALSE(Legacy().IsReplaying());
    EXPECT_FALSE(Legacy().IsFrameGrabbing());
    ASSERT_EQ(1u, Legacy().dialogs.size());
    EXPECT_EQ("Replaying finished", Legacy().dialogs[0].text);
}

// With "grab", every frame the replay draws is saved, and the grabbing ends with the replay.
TEST_F(LegacyRecorderTest, ReplayGrabsItsFrames) {
    const std::string record = RecordHead() + "TICK 16 0 0 END_OF_TICK\nTICK 16 0 0 END_OF_TICK\n" + kRecordEnd;
    Start({{"replay", "run.rec"}, {"grab", "."}}, {{"run.rec", record}});
    EXPECT_TRUE(Legacy().IsFrameGrabbing());
    for (int frame = 0; frame < 4; ++frame) Frame(16);
    EXPECT_FALSE(Legacy().IsFrameGrabbing());
    EXPECT_EQ(2, Legacy().GetGrabCounter());
    EXPECT_TRUE(Exists("000000.jpg"));
    EXPECT_TRUE(Exists("000001.jpg"));
    EXPECT_FALSE(Exists("000002.jpg"));
}

TEST_F(LegacyRecorderTest, UnreadableReplayFileFinishesAtTheFirstFrame) {
    Start({{"replay", "missing.rec"}, {"grab", "frames"}});
    EXPECT_EQ(1, InitRls("Unable to open file: missing.rec\n"));
    EXPECT_TRUE(Legacy().IsReplaying());
    Frame();
    EXPECT_FALSE(Legacy().IsReplaying());
    EXPECT_EQ(1u, Legacy().dialogs.size());
}

TEST_F(LegacyRecorderTest, ReplayFileThatIsAPipeIsRefusedWithoutOpeningIt) {
    Start({{"replay", "pipe.rec"}}, {}, {"pipe.rec"});
    EXPECT_EQ(1, InitRls("Unable to open file: pipe.rec\n"));
    Frame();
    EXPECT_FALSE(Legacy().IsReplaying());
}

TEST_F(LegacyRecorderTest, GrabWithoutReplayIsReported) {
    Start({{"grab", "frames"}});
    EXPECT_EQ(1, InitRls("You have to include replay option first and specify record file!\nCheck command line!\n"));
    EXPECT_TRUE(Legacy().IsFrameGrabbing());
    EXPECT_FALSE(Legacy().IsReplaying());
}

// ---- Recording ------------------------------------------------------------------------------------

// Recording starts at the first frame step; each later step closes the frame before it. The
// input update carries the state read from the devices. What was recorded writes out in both
// forms and reads back as the same ticks.
TEST_F(LegacyRecorderTest, RecordingKeepsFramesAndWritesThemBack) {
    Start({{"record", "out.rec"}});
    EXPECT_TRUE(Legacy().IsRecordPending());
    Frame(16);
    ASSERT_TRUE(Legacy().IsRecording());
    MoveTo(3, 4);
    platform::SetKeyState(65, true);
    Send(CLegacyGUIWndManager::kMsgUpdateInput);
    Frame(25);
    Press();
    Release();
    Frame(40);
    const nuk::CVector<SGUIRecordedTick>& ticks = Legacy().GetRecordedTicks();
    ASSERT_EQ(2u, ticks.Size());
    EXPECT_EQ(16, ticks[0].frameTime);
    EXPECT_EQ(25, ticks[1].frameTime);
    ASSERT_EQ(2u, ticks[0].messages.Size());
    EXPECT_EQ(gui::kMsgMouseMoveBy, ticks[0].messages[0].GetKind());
    EXPECT_EQ(3, ticks[0].messages[0].GetA());
    const SVirtualInputDevice* input = ticks[0].messages[1].GetInputState();
    ASSERT_TRUE(input != nullptr);
    EXPECT_EQ(1, input->keys[65]);
    EXPECT_EQ(2u, ticks[1].messages.Size());
    // The next frame starts where the input update left the mouse.
    EXPECT_EQ(input->mouseX, ticks[1].mouseX);
    EXPECT_EQ(input->mouseY, ticks[1].mouseY);

    const std::string expected = DescribeTicks(ticks);
    for (const bool binary : {false, true}) {
        nuk::CVirtualFileSystem folder;
        std::unique_ptr<SaveStream> stream(CreateSaveStream(&folder, nuk::CStr("out.rec"), binary, false));
        Legacy().SaveRecording(stream.get());
        ASSERT_EQ(0, stream->Close());
        ASSERT_EQ(0, Legacy().LoadRecordingFile("out.rec")) << binary;
        EXPECT_EQ(expected, DescribeTicks(Legacy().GetReplayTicks())) << binary;
    }

    Legacy().StopRecording();
    Frame(10);
    EXPECT_FALSE(Legacy().IsRecording());
    EXPECT_EQ(3u, Legacy().GetRecordedTicks().Size());
    MoveTo(5, 5);
    Frame(10);
    EXPECT_EQ(3u, Legacy().GetRecordedTicks().Size());
    EXPECT_EQ(0, RlsTotal());
}

TEST_F(LegacyRecorderTest, RecordingStopsAtItsBoundWithAReport) {
    Start({{"record", "out.rec"}});
    Legacy().SetRecordingBound(2, 100);
    for (int frame = 0; frame < 5; ++frame) Frame(10);
    EXPECT_FALSE(Legacy().IsRecording());
    EXPECT_EQ(2u, Legacy().GetRecordedTicks().Size());
    EXPECT_EQ(1, Rls("GUI recording stopped at its bound of 2 frames and 100 messages\n"));
}

TEST_F(LegacyRecorderTest, MessageBoundDropsTheFrameInProgress) {
    Start({{"record", "out.rec"}});
    Legacy().SetRecordingBound(100, 3);
    Frame(10);
    MoveTo(1, 1);
    MoveTo(2, 2);
    Frame(10);
    MoveTo(3, 3);
    MoveTo(4, 4);  // the fourth message
    EXPECT_FALSE(Legacy().IsRecording());
    EXPECT_EQ(1, Rls("GUI recording stopped at its bound of 100 frames and 3 messages\n"));
    Frame(10);
    ASSERT_EQ(1u, Legacy().GetRecordedTicks().Size());
    EXPECT_EQ(2u, Legacy().GetRecordedTicks()[0].messages.Size());
}

// Both options: the conflict is reported and both run. The recording holds what the replay
// passed on, not the live input that it dropped.
TEST_F(LegacyRecorderTest, RecordAndReplayTogether) {
    const std::string record = RecordHead() + "TICK 16 0 0 MSG 7 3 4 0 END_OF_TICK\n" +
                               "TICK 17 3 4 MSG 15 65 0 0 END_OF_TICK\n" + kRecordEnd;
    Start({{"record", "out.rec"}, {"replay", "run.rec"}}, {{"run.rec", record}});
    EXPECT_EQ(1, InitRls("You may either record or replay, not both at the same time!\nCheck command line!\n"));
    EXPECT_TRUE(Legacy().IsReplaying());
    for (int frame = 0; frame < 4; ++frame) {
        MoveTo(frame * 10, 0);  // live: dropped
        Frame();
    }
    EXPECT_FALSE(Legacy().IsReplaying());
    EXPECT_EQ(1u, Legacy().dialogs.size());
    EXPECT_TRUE(Legacy().IsRecording());
    const nuk::CVector<SGUIRecordedTick>& ticks = Legacy().GetRecordedTicks();
    ASSERT_EQ(3u, ticks.Size());
    EXPECT_EQ("tick 0: 16 ms at 10,20 | 7 3 4 0\n", DescribeTick(ticks[0]));
    EXPECT_EQ("tick 1: 17 ms at 3,4 | 15 65 0 0\n", DescribeTick(ticks[1]));
}

}  // namespace
