/*
 * Runs an application object through its whole life in one process and checks what it prints,
 * dispatches, draws and leaves behind. A hand-moved clock feeds the application's timers, and
 * recording windows, each backed by a real window object, note their stages in a shared log and
 * keep the messages they receive. A test posts platform messages or advances the clock, takes a
 * pass with ProcessMessage, Run or OnIdle, then compares log, messages, counters and captured
 * output. The message queue, the current application and the GUI time are global, so the queue is
 * drained around each test and GUI time is compared with an earlier reading. Clock and log must
 * outlive the application, which still writes to the log while it destroys its windows.
 */
#include "libkestle/core/app/BasicApp.h"

#include <gtest/gtest.h>

#include <FreeImage.h>
#include <unistd.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "NUK/ReportCapture.h"
#include "NUK/vfs_base.h"
#include "libkestle/ReportHelpers.h"
#include "libkestle/core/app/ConfigFile.h"
#include "libkestle/core/app/Timer.h"
#include "libkestle/core/render/DesktopWnd.h"
#include "libkestle/core/stats/MemUsage.h"
#include "libkestle/gui/WndManager.h"
#include "platform/Socket.h"
#include "support/PseudoTerminal.h"
#include "support/TempDir.h"

namespace {

// A counter that moves only when the test moves it, and then by whole milliseconds; each
// read may also step it, standing for the time a sleep took.
class ManualClock : public ITimerClock {
public:
    // Returns the time before stepping, so a step becomes visible at the next read: with a step of
    // 3, two reads in a row give 1000001 and then 1000004.
    int64_t Counter() const override {
        const int64_t now = now_;
        now_ += stepPerRead_;
        return now;
    }
    // One count is one millisecond, so the amounts given to Advance can be compared directly with
    // timer periods.
    int64_t Frequency() const override { return 1000; }
    void Advance(int64_t ms) { now_ += ms; }
    void SetStepPerRead(int64_t ms) { stepPerRead_ = ms; }

private:
    // Mutable because Counter is const in the interface and yet may move the time.
    mutable int64_t now_ = 1000000;
    int64_t stepPerRead_ = 0;
};

// One setting per message type, all alike. A list shorter than LAST_MSG would still compile and
// leave the remaining types zeroed, so a new type needs an entry here.
const SMsgTypeSetting kAllToConsole[LAST_MSG] = {
    {1, 5, 0}, {1, 5, 0}, {1, 5, 0}, {1, 5, 0}, {1, 5, 0}, {1, 5, 0}, {1, 5, 0},
    {1, 5, 0}, {1, 5, 0}, {1, 5, 0}, {1, 5, 0}, {1, 5, 0}, {1, 5, 0}, {1, 5, 0},
};

// The version given here is the one that the start-up test looks for in the fatal report, as "ver:
// 1.2".
int InitApp(CBasicApp& app) { return app.Init(0, nullptr, LAST_MSG, kAllToConsole, 0, "1.2", "tester"); }

// The last argument takes each message off the queue; if messages were merely looked at, the loop
// would never end.
void DrainQueue() {
    platform::Message message;
    while (platform::PeekMessage(&message, 0, 0, 0, true)) {
    }
}

bool Contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// What happened to the test windows, in order: "<name>.<event>".
using EventLog = std::vector<std::string>;

// A window with a window object of its own that records its frame stages, its destruction
// and the messages it receives.
template <class Base>
class Recording : public Base, public platform::WindowProcedure {
public:
    // The base is built from the remaining arguments before the window object is created, so the
    // object is attached to a complete base. The log is borrowed and must outlive the window.
    template <class... Args>
    Recording(EventLog* log, std::string name, Args... args)
        : Base(args...), log_(log), name_(std::move(name)) {
        // The window object gets this window as its procedure, which is how dispatched messages
        // arrive in HandleMessage. The explicit this is needed because Attach belongs to a base
        // that depends on the template parameter.
        this->Attach(platform::CreateWindowObject(this));
    }
    ~Recording() override { Log("deleted"); }

    // Logs before the base does its work, so a properly removed window leaves "destroy" followed
    // by "deleted".
    void Destroy() override {
        Log("destroy");
        Base::Destroy();
    }
    // The three frame stages do not call the base, so an idle step leaves log entries and does no
    // drawing of the base's.
    void OnIdleBegin() override { Log("begin"); }
    void OnIdleEnd() override { Log("end"); }
    void OnIdlePaused() override { Log("paused"); }

    // Stores the message unchanged and goes no further, so a test sees precisely what the loop
    // dispatched, including messages that the loop made up itself.
    intptr_t HandleMessage(platform::WindowHandle window, unsigned id, uintptr_t wParam,
                           intptr_t lParam) override {
        messages.push_back({window, id, wParam, lParam});
        return 0;
    }

    std::vector<platform::Message> messages;

private:
    void Log(const char* event) { log_->push_back(name_ + "." + event); }

    EventLog* log_;
    std::string name_;
};

using RecordingWnd = Recording<CBasicWnd>;
using RecordingDesktop = Recording<CDesktopWnd>;

// The caller gets a bare pointer. AddWindow hands the window to the application, which destroys
// and deletes it; a window that is never listed has to be cleaned up by the test.
RecordingWnd* NewWnd(EventLog* log, const char* name) {
    return new RecordingWnd(log, name, nullptr, 0, 0, 100, 100);
}
// With gui left null the desktop still has a GUI window manager, which tests fetch with
// GetGUIWndManager.
RecordingDesktop* NewDesktop(EventLog* log, CGUIWndManager* gui = nullptr) {
    return new RecordingDesktop(log, "desktop", gui, nullptr, 0, 0, 640, 480);
}

// A GUI window manager with one frame to hold.
class HoldingGui : public CGUIWndManager {
public:
    // Set in the constructor so that the very first idle step already finds a frame to hold.
    HoldingGui() { m_framesToHold = 1; }
};

// An application that counts its idle steps.
class CountingApp : public CBasicApp {
public:
    explicit CountingApp(const ITimerClock* clock = nullptr) : CBasicApp(nullptr, "", clock) {}
    // Counts before calling the base, so a step is counted even when the base finds nothing to do.
    int OnIdle() override {
        ++idleSteps;
        return CBasicApp::OnIdle();
    }
    int idleSteps = 0;
};

// Showing a desktop starts its GUI, whose window manager adds the tool tip and so drops the
// pending input with its marker message; a test takes that first (and forgets that the
// desktop saw it) before it posts its own.
void TakeGuiStartMessages(CBasicApp& app, RecordingDesktop* desktop) {
    while (platform::QueuedMessageCount() > 0) app.ProcessMessage();
    desktop->messages.clear();
}

// Counts calls, where AddPeriods sums the periods reported to it. The user data must point to an
// int here and to an unsigned there, since the casts cannot check it.
void CountCall(int /*id*/, void* userData) { ++*static_cast<int*>(userData); }
void AddPeriods(int /*id*/, unsigned periods, void* userData) { *static_cast<unsigned*>(userData) += periods; }

// Every test starts and ends with an empty message queue, in a fresh current directory.
class BasicAppTest : public test_support::TempDirTest {
protected:
    void SetUp() override {
        TempDirTest::SetUp();
        DrainQueue();
    }
    // Drains first, so messages that a test left behind on purpose, such as those posted after an
    // end message, do not reach the next test.
    void TearDown() override {
        DrainQueue();
        TempDirTest::TearDown();
    }
    // Lives in the fixture and not in the test body, because windows still add "deleted" to it
    // while a local application is being destroyed.
    EventLog log_;
};

// ---- Start-up and shutdown ----------------------------------------------------------------------

TEST_F(BasicAppTest, StartsFromConfigAndCommandLineAndShutsDownWithItsReports) {
    WriteTestFile("config.cfg",
                  "STRUCT \"root\" KEY \"fromFile\" INT 1 KEY \"shared\" INT 1 END_OF_STRUCT \"root\"");
    WriteTestFile("user.cfg", "STRUCT \"root\" KEY \"userKey\" INT 5 END_OF_STRUCT \"root\"");
    const std::string commandLine =
        "--config-file missing.cfg --config-file user.cfg --option shared=2 "
        "--options system/gamma=0.75 clip=TRUE";
    ManualClock clock;
    // The file system is set before the application exists and deleted after it is gone, so it is
    // there for the whole of start-up and shutdown.
    g_vfs = new nuk::CVirtualFileSystem;
    // Capturing starts before the application is built and is read after its block ends, so the
    // output holds both the start-up messages and the destructor's reports.
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    {
        std::unique_ptr<CBasicApp> app(new CBasicApp(nullptr, commandLine.c_str(), &clock));
        EXPECT_EQ(app.get(), GetThisApp());
        EXPECT_EQ(nullptr, app->GetConsole());
        EXPECT_EQ(nullptr, app->GetConfig());
        EXPECT_EQ(0, InitApp(*app));

        CConfigFile* config = app->GetConfig();
        ASSERT_NE(nullptr, config);
        EXPECT_EQ(1, config->GetInt("fromFile"));
        // config.cfg says 1 and the command line says 2, so this shows that an option wins over
        // the default file.
        EXPECT_EQ(2, config->GetInt("shared"));
        EXPECT_EQ(0.75f, config->GetFloat("system/gamma"));
        EXPECT_TRUE(config->GetBool("clip"));
        EXPECT_EQ(5, config->GetInt("userKey"));

        // Prints one line per type, to be matched further down against the prefix expected for
        // that type.
        for (int type = 0; type < LAST_MSG; ++type)
            CConsole::Printf(app->GetConsole(), type, 0, "message of type %d\n", type);

        // Both timers run on the injected clock: the app time counts from Init.
        clock.Advance(250);
        EXPECT_EQ(250u, app->UpdateTime());
        EXPECT_EQ(250u, app->GetAppTime());
        int fired = 0;
        CTimer* system = app->GetSystemTimer();
        system->AddTimer(100, true, &CountCall, &fired);  // left registered for the report
        // The 250 ms that passed hold two full periods of 100 ms, so one update calls the callback
        // twice.
        system->Update(static_cast<unsigned>(system->Tick()));
        EXPECT_EQ(2, fired);
        unsigned framePeriods = 0;
        CTimer* frame = app->GetFrameTimer();
        const int frameId = frame->AddCountingTimer(10, &AddPeriods, &framePeriods);
        frame->Update(static_cast<unsigned>(frame->Tick()));
        // 250 ms divided into periods of 10 ms gives 25, however many calls the timer uses to
        // report them.
        EXPECT_EQ(25u, framePeriods);
        // Removed so that the system timer's entry is the one left over for the shutdown report,
        // which must say 1.
        frame->RemoveTimer(frameId);

        // Left open on purpose while the application is destroyed, to provoke the "Unclosed WSA"
        // report; StopSockets after the block balances it.
        platform::StartSockets();
    }
    platform::StopSockets();
    const std::string out = testing::internal::GetCapturedStdout();
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(nullptr, GetThisApp());

    // The log facility came before the configuration: the configuration's report of the
    // missing file reached the console, with the version.
    EXPECT_TRUE(Contains(out, "<FATAL_ASSERT> ver: 1.2 ")) << out;
    EXPECT_TRUE(Contains(out, "\"missing.cfg\": can't open config file\n")) << out;

    // Indexed by message type, so the order must follow the type numbers. Types 8 and 13 are
    // expected without a prefix.
    const char* const prefixes[LAST_MSG] = {"<GUI_OK> ", "<GUI_ERROR> ", "<INFO> ", "<DEBUG> ",
                                            "<LOAD_ERROR> ", "<LOAD_OK> ", "<WARNING> ", "<ERROR> ",
                                            "", "<FATAL_ASSERT> ", "<RLS_ASSERT> ", "<DBG_ASSERT> ",
                                            "<NUK_LOG> ", ""};
    for (int type = 0; type < LAST_MSG; ++type) {
        const std::string line = std::string(prefixes[type]) + "message of type " + std::to_string(type) + "\n";
        EXPECT_TRUE(Contains(out, line)) << line;
    }

    // Shutdown reports, in the order of the destructor.
    const size_t wsa = out.find("Unclosed WSA\n");
    const size_t timers = out.find("registered timers left: 1\n");
    // Both positions must be real before they are compared or used to cut out a piece of the text;
    // npos would make the checks below meaningless.
    ASSERT_NE(std::string::npos, wsa) << out;
    ASSERT_NE(std::string::npos, timers) << out;
    EXPECT_LT(out.find("message of type 13\n"), wsa);
    EXPECT_LT(wsa, timers);
    // The last line feed before the report marks the start of its line, and 13 is the length of
    // the prefix with its space. Were there no earlier line feed, npos + 1 would wrap to 0, the
    // start of the text.
    EXPECT_EQ("<RLS_ASSERT> ", out.substr(out.rfind('\n', wsa) + 1, 13));
    EXPECT_FALSE(Contains(out, "registered measurements left"));

    // The configuration named on the command line was written back at the end.
    const std::string saved = ReadTestFile("user.cfg");
    // The key shared came from config.cfg and the options, and gamma from the options, so finding
    // them here shows that merged values are saved and not just what user.cfg held.
    EXPECT_TRUE(Contains(saved, "KEY \"userKey\" INT 5")) << saved;
    EXPECT_TRUE(Contains(saved, "KEY \"shared\" INT 2")) << saved;
    EXPECT_TRUE(Contains(saved, "KEY \"gamma\" FLOAT 0.75")) << saved;
    delete g_vfs;
    // Cleared so that later tests in the same process do not find a deleted file system.
    g_vfs = nullptr;
}

TEST_F(BasicAppTest, MissingConfigIsReportedOnTheConsoleAndInitStillSucceeds) {
    testing::internal::CaptureStdout();
    {
        // A null command line is accepted like an empty one. The fresh directory holds no
        // config.cfg, which leads to the single line expected below; comparing the whole output
        // also rules out any shutdown report.
        CBasicApp app(nullptr, nullptr);
        EXPECT_EQ(0, InitApp(app));
        EXPECT_EQ(0u, app.GetConfig()->GetEntryCount());
    }
    EXPECT_EQ("<DEBUG> \"config.cfg\": default config file doesn't exist\n",
              testing::internal::GetCapturedStdout());
}

// The run of x is as long as the limit and begins after 26 other characters, so the cut comes
// inside it at the latest and late=2 is out of reach, while early=1 stands in the first 16
// characters.
TEST_F(BasicAppTest, OverLongCommandLineIsCutNotOverrun) {
    // The options past the configuration's limit of command-line characters are not seen.
    const std::string commandLine =
        "--option early=1 --option " + std::string(CConfigFile::kMaxCommandLine, 'x') + "=1 --option late=2";
    testing::internal::CaptureStdout();
    {
        CBasicApp app(nullptr, commandLine.c_str());
        EXPECT_EQ(0, InitApp(app));
        EXPECT_EQ(1, app.GetConfig()->GetInt("early"));
        EXPECT_FALSE(app.GetConfig()->IsInt("late"));
    }
    testing::internal::GetCapturedStdout();
}

TEST_F(BasicAppTest, ImageLibraryMessagesReachTheConsoleAsTwoErrorLines) {
    testing::internal::CaptureStdout();
    {
        CBasicApp app(nullptr, "");
        InitApp(app);
        testing::internal::GetCapturedStdout();  // the start-up's own messages
        testing::internal::CaptureStdout();
        // Loading an absent file makes the library call its message handler, which is what puts
        // text on the console here. The second call names no known format, hence the "(null)"
        // below.
        EXPECT_EQ(nullptr, FreeImage_Load(FIF_PNG, "absent.png", 0));
        EXPECT_EQ(nullptr, FreeImage_Load(FIF_UNKNOWN, "absent.png", 0));
    }
    const std::string out = testing::internal::GetCapturedStdout();
    // Position 0 means that nothing comes before the first error. The format line is followed by a
    // second line with the library's own text.
    EXPECT_EQ(0u, out.find("<ERROR> FreeImage Error:PNG Format\n<ERROR> ")) << out;
    // Starts with the end of the first message's text, so it also checks that the second message
    // follows directly.
    EXPECT_TRUE(Contains(out, "absent.png\n<ERROR> FreeImage Error:(null) Format\n<ERROR> ")) << out;
}

TEST_F(BasicAppTest, SecondApplicationIsReportedAndTakesOver) {
    nuk_test::ReportCapture capture;
    CBasicApp first(nullptr, "");
    {
        CBasicApp second(nullptr, "");
        EXPECT_EQ(1, kestle_test::CountRls(capture, "thisApp == NULL"));
        EXPECT_EQ(&second, GetThisApp());
    }
    // The first application is still alive at this point, but it is not made current again.
    EXPECT_EQ(nullptr, GetThisApp());  // never left naming a destroyed application
}

TEST_F(BasicAppTest, MemoryReportCoversTimersConfigurationAndWindows) {
    testing::internal::CaptureStdout();
    {
        CBasicApp app(nullptr, "");
        InitApp(app);
        app.AddWindow(NewWnd(&log_, "a"));
        app.AddWindow(NewWnd(&log_, "b"));
        CMemUsageList list;
        app.GetMemUsage(list);
        const SMemUsageRecord* timer = list.Find("Timer");
        ASSERT_NE(nullptr, timer);
        EXPECT_EQ(2, timer->objectCount);
        // The frame timer, and the system timer with the fps timer and the app-time measurement.
        EXPECT_EQ(48 + (48 + 32 + 32), timer->byteCount);
        ASSERT_NE(nullptr, list.Find("ConfigFile"));
        // Both windows share one record under their class name, with the count raised to 2.
        EXPECT_EQ(2, list.Find("BasicWnd")->objectCount);
        EXPECT_EQ(4, list.Find("Console")->byteCount);
        // A fixed 96 bytes and 20 for each of the two listed windows: 136.
        EXPECT_EQ(96 + 2 * 20, list.Find("BasicApp")->byteCount);
        // The application's own record comes after those of its parts.
        EXPECT_STREQ("BasicApp", list[list.Size() - 1].className);
    }
    testing::internal::GetCapturedStdout();
}

// ---- Window list --------------------------------------------------------------------------------

TEST_F(BasicAppTest, WindowsAreFoundByHandleAndDialogId) {
    nuk_test::ReportCapture capture;
    CBasicApp app(nullptr, "");
    RecordingWnd* plain = NewWnd(&log_, "plain");
    RecordingWnd* dialog = NewWnd(&log_, "dialog");
    RecordingWnd* zero = NewWnd(&log_, "zero");
    EXPECT_EQ(0, app.AddWindow(plain));
    EXPECT_EQ(0, app.AddDialog(5, dialog));
    EXPECT_EQ(0, app.AddDialog(0, zero));
    // The message ends in a line feed of its own and CountRls appends the report's, so the text
    // looked for ends in two.
    EXPECT_EQ(1, kestle_test::CountRls(capture, "dialog id cannot be 0!\n"));
    // The id 0 is reported but not refused: the window is still listed, as an ordinary one, and
    // IsDialogWindow below denies that it is a dialog.
    EXPECT_EQ(3, app.GetWindowCount());
    EXPECT_EQ(-1, app.AddWindow(nullptr));

    EXPECT_EQ(dialog, app.GetWindowByHandle(dialog->GetHWnd()));
    EXPECT_EQ(nullptr, app.GetWindowByHandle(0));
    EXPECT_EQ(dialog, app.GetDialogById(5));
    EXPECT_EQ(plain, app.GetDialogById(0));  // the first ordinary window
    EXPECT_EQ(nullptr, app.GetDialogById(6));
    EXPECT_TRUE(app.IsDialogWindow(dialog->GetHWnd()));
    EXPECT_FALSE(app.IsDialogWindow(zero->GetHWnd()));
    EXPECT_EQ(nullptr, app.GetCommandWnd());
}

TEST_F(BasicAppTest, RemovingAWindowDestroysItOnceEvenWhenListedTwice) {
    CBasicApp app(nullptr, "");
    RecordingWnd* twice = NewWnd(&log_, "twice");
    RecordingWnd* other = NewWnd(&log_, "other");
    // Kept now because the window is deleted by the time the handle is checked.
    const platform::WindowHandle handle = twice->GetHWnd();
    app.AddWindow(twice);
    app.AddWindow(other);
    app.AddWindow(twice);
    EXPECT_EQ(3, app.GetWindowCount());

    EXPECT_EQ(0, app.RemoveWindow(twice));
    EXPECT_EQ((EventLog{"twice.destroy", "twice.deleted"}), log_);
    // One call drops both entries of the same window, taking the count from 3 to 1. Leaving the
    // second entry would mean a deleted window in the list.
    EXPECT_EQ(1, app.GetWindowCount());
    EXPECT_EQ(nullptr, app.GetWindowByHandle(handle));
    EXPECT_FALSE(platform::IsWindowObject(handle));
    // The window is already deleted, so RemoveWindow may compare this pointer with the list but
    // must not follow it.
    EXPECT_EQ(-1, app.RemoveWindow(twice));

    RecordingWnd* unlisted = NewWnd(&log_, "unlisted");
    EXPECT_EQ(-1, app.RemoveWindow(unlisted));
    // A window that was not listed is refused and left untouched, so the test destroys the window
    // object and then deletes the window.
    platform::DestroyWindowObject(unlisted->GetHWnd());
    delete unlisted;
}

// A main window that notes, while it is destroyed, what the application still shows of it.
struct SSeenInDestroy {
    bool isMain = false;
    bool isListed = false;
    // A value that no real count can have, so the check fails if Destroy was never called.
    int count = -1;
};

class SelfCheckingDesktop : public RecordingDesktop {
public:
    SelfCheckingDesktop(EventLog* log, SSeenInDestroy* seen)
        : RecordingDesktop(log, "desktop", nullptr, nullptr, 0, 0, 640, 480), seen_(seen) {}
    // Everything is noted before the base destroys the window, while its handle can still be
    // looked up. The application is reached through the global, as the window holds no pointer to
    // it.
    void Destroy() override {
        CBasicApp* app = GetThisApp();
        seen_->isMain = app->GetMainWnd() == this;
        seen_->isListed = app->GetWindowByHandle(GetHWnd()) == this;
        seen_->count = app->GetWindowCount();
        RecordingDesktop::Destroy();
    }

private:
    SSeenInDestroy* seen_;
};

TEST_F(BasicAppTest, MainWindowIsStillMainAndListedWhileItIsDestroyed) {
    // A window can go by RemoveWindow or by the application's destructor, and both ways must keep
    // to the same order.
    for (bool byDestructor : {false, true}) {
        SSeenInDestroy seen;
        {
            CBasicApp app(nullptr, "");
            app.AddWindow(NewWnd(&log_, "first"));
            SelfCheckingDesktop* desktop = new SelfCheckingDesktop(&log_, &seen);
            app.AddWindow(desktop);
            app.SetMainWnd(desktop);
            if (!byDestructor) {
                EXPECT_EQ(0, app.RemoveWindow(desktop));
                EXPECT_EQ(nullptr, app.GetMainWnd());  // never left naming a deleted window
                EXPECT_EQ(1, app.GetWindowCount());
            }
        }
        EXPECT_TRUE(seen.isMain) << byDestructor;
        EXPECT_TRUE(seen.isListed) << byDestructor;
        // The destructor has already removed "first" when the desktop's turn comes, leaving 1;
        // RemoveWindow finds both still listed, which gives 2.
        EXPECT_EQ(byDestructor ? 1 : 2, seen.count) << byDestructor;
    }
}

TEST_F(BasicAppTest, ShutdownDestroysEveryListedWindowInOrder) {
    {
        CBasicApp app(nullptr, "");
        app.AddWindow(NewWnd(&log_, "a"));
        app.AddWindow(NewWnd(&log_, "b"));
    }
    // Each window is destroyed and deleted before the next one is touched, not all destroyed first
    // and all deleted afterwards.
    EXPECT_EQ((EventLog{"a.destroy", "a.deleted", "b.destroy", "b.deleted"}), log_);
}

TEST_F(BasicAppTest, WindowShownFlagFollowsTheListedWindows) {
    CBasicApp app(nullptr, "");
    RecordingWnd* a = NewWnd(&log_, "a");
    RecordingWnd* b = NewWnd(&log_, "b");
    app.AddWindow(a);
    app.AddWindow(b);
    EXPECT_FALSE(app.IsWindowShown());
    a->Show();
    b->Show();
    EXPECT_TRUE(app.IsWindowShown());
    a->Hide();
    // Hiding one window must not clear the flag while another is still shown.
    EXPECT_TRUE(app.IsWindowShown());
    b->Hide();
    EXPECT_FALSE(app.IsWindowShown());
}

TEST_F(BasicAppTest, SetMainWndRefusesNull) {
    CBasicApp app(nullptr, "");
    EXPECT_EQ(-1, app.SetMainWnd(nullptr));
    RecordingDesktop* desktop = NewDesktop(&log_);
    app.AddWindow(desktop);
    EXPECT_EQ(0, app.SetMainWnd(desktop));
    EXPECT_EQ(desktop, app.GetMainWnd());
    app.RemoveWindow(desktop);
    EXPECT_EQ(nullptr, app.GetMainWnd());
}

// ---- Message loop -------------------------------------------------------------------------------

TEST_F(BasicAppTest, LoopEndsOnItsEndMessageAndAnswersItsWParam) {
    CBasicApp app(nullptr, "");
    RecordingWnd* wnd = NewWnd(&log_, "wnd");
    app.AddWindow(wnd);
    const platform::ThreadId self = platform::CurrentThreadId();
    platform::PostToWindow(wnd->GetHWnd(), 0x0400, 1, 2);
    // A message without a window has nobody to receive it; the loop must take it off the queue and
    // go on to the end message.
    platform::PostToThread(self, 0x0401, 3, 4);
    platform::PostToThread(self, platform::kMsgAppEndLoop, 42, 0);
    platform::PostToWindow(wnd->GetHWnd(), 0x0402, 5, 6);  // after the end: left queued

    EXPECT_EQ(42, app.Run());
    // One of the four messages was delivered, 0x0400. The thread message and the end message were
    // used up by the loop, and 0x0402 stays for TearDown to drain.
    ASSERT_EQ(1u, wnd->messages.size());
    EXPECT_EQ(0x0400u, wnd->messages[0].id);
    EXPECT_EQ(1u, platform::QueuedMessageCount());
}

TEST_F(BasicAppTest, QuitMessageAsksTheDesktopWhoseGuiEndsTheLoop) {
    CBasicApp app(nullptr, "");
    RecordingDesktop* desktop = NewDesktop(&log_);
    app.AddWindow(desktop);
    app.SetMainWnd(desktop);
    // The GUI has to be started, since it is the GUI that answers the quit request by posting the
    // end message; the 3 of the quit message is lost on that way.
    desktop->GetGUIWndManager()->Init(desktop);
    desktop->Show();
    platform::PostQuit(3);
    EXPECT_EQ(0, app.Run());  // the GUI's end message carries 0
    EXPECT_EQ(0u, platform::QueuedMessageCount());
}

TEST_F(BasicAppTest, QuitMessageEndsTheLoopWhenThereIsNoDesktopToAsk) {
    CBasicApp app(nullptr, "");
    platform::PostQuit(3);
    // With no main window the quit message itself ends the loop, so its own code comes back.
    EXPECT_EQ(3, app.Run());
    EXPECT_EQ(0u, platform::QueuedMessageCount());
}

TEST_F(BasicAppTest, WithNoWindowShownAPassTakesAMessageAndNeverIdles) {
    CountingApp app;
    RecordingDesktop* desktop = NewDesktop(&log_);
    app.AddWindow(desktop);
    app.SetMainWnd(desktop);
    platform::PostToWindow(desktop->GetHWnd(), 0x0400, 0, 0);
    EXPECT_EQ(0, app.ProcessMessage());
    EXPECT_EQ(0, app.idleSteps);
    EXPECT_EQ(1u, desktop->messages.size());

    desktop->Show();
    // An idle step needs an empty queue, so the start messages have to be taken before the pass
    // that is meant to idle.
    TakeGuiStartMessages(app, desktop);
    EXPECT_EQ(0, app.idleSteps);
    EXPECT_EQ(0, app.ProcessMessage());  // empty queue, a window shown: the idle step
    EXPECT_EQ(1, app.idleSteps);
}

TEST_F(BasicAppTest, PassHandsTheLoopMessagesBackToTheQueue) {
    CountingApp app;
    RecordingDesktop* desktop = NewDesktop(&log_);
    app.AddWindow(desktop);
    app.SetMainWnd(desktop);
    platform::PostToWindow(desktop->GetHWnd(), platform::kMsgAppEndLoop, 9, 0);
    EXPECT_EQ(0, app.ProcessMessage());
    EXPECT_TRUE(desktop->messages.empty());
    // The end message was put back and not dispatched, so Run finds it and returns its 9.
    // Swallowing it in ProcessMessage would leave a later Run without its end.
    EXPECT_EQ(9, app.Run());
}

TEST_F(BasicAppTest, MainWindowGetsKeyAndCharactersAsOneMessage) {
    CBasicApp app(nullptr, "");
    RecordingDesktop* desktop = NewDesktop(&log_);
    RecordingWnd* other = NewWnd(&log_, "other");
    app.AddWindow(desktop);
    app.AddWindow(other);
    app.SetMainWnd(desktop);
    desktop->Show();
    TakeGuiStartMessages(app, desktop);
    const platform::WindowHandle main = desktop->GetHWnd();
    const intptr_t keyData = 0x001E0001;

    // A key with the characters it produced: one synthesised message per character, the key
    // message itself is not dispatched.
    platform::PostToWindow(main, platform::kMsgKeyDown, 0x41, keyData);
    // Stands between the key and its characters to show that gathering takes the main window's
    // characters and passes over those of other windows.
    platform::PostToWindow(other->GetHWnd(), platform::kMsgChar, 'z', 0);
    platform::PostToWindow(main, platform::kMsgChar, 'a', 7);
    platform::PostToWindow(main, platform::kMsgSysChar, 'A', 7);
    platform::PostToWindow(main, platform::kMsgImeChar, 0x3042, 7);
    EXPECT_EQ(0, app.ProcessMessage());
    ASSERT_EQ(3u, desktop->messages.size());
    EXPECT_EQ(platform::kMsgApp, desktop->messages[0].id);
    // The character sits above the low 16 bits and the key code within them: 'a' is 0x61, so the
    // value is 0x610041.
    EXPECT_EQ((uintptr_t('a') << 16) + 0x41, desktop->messages[0].wParam);
    EXPECT_EQ(keyData, desktop->messages[0].lParam);
    EXPECT_EQ((uintptr_t('A') << 16) + 0x41, desktop->messages[1].wParam);
    EXPECT_EQ(0u, desktop->messages[2].wParam);
    // The input method's character is not carried in wParam, which is 0; bit 29 of lParam is set
    // instead, turning 0x001E0001 into 0x201E0001.
    EXPECT_EQ(keyData | (intptr_t(1) << 29), desktop->messages[2].lParam);
    EXPECT_EQ(1u, platform::QueuedMessageCount());  // the other window's character

    // Another window gets its messages as they are.
    EXPECT_EQ(0, app.ProcessMessage());
    ASSERT_EQ(1u, other->messages.size());
    EXPECT_EQ(platform::kMsgChar, other->messages[0].id);

    // Dead characters are dropped, and then nothing is dispatched.
    desktop->messages.clear();
    platform::PostToWindow(main, platform::kMsgKeyDown, 0x41, keyData);
    platform::PostToWindow(main, platform::kMsgDeadChar, '^', 0);
    platform::PostToWindow(main, platform::kMsgChar, 'a', 0);
    EXPECT_EQ(0, app.ProcessMessage());
    EXPECT_TRUE(desktop->messages.empty());
    // The message left is the 'a' posted after the dead character: gathering stops at the dead one
    // and does not go on to later characters.
    EXPECT_EQ(1u, platform::QueuedMessageCount());

    // A key without characters goes as it is.
    DrainQueue();
    platform::PostToWindow(main, platform::kMsgKeyDown, 0x25, keyData);
    EXPECT_EQ(0, app.ProcessMessage());
    ASSERT_EQ(1u, desktop->messages.size());
    EXPECT_EQ(platform::kMsgKeyDown, desktop->messages[0].id);
}

// ---- Idle step ----------------------------------------------------------------------------------

TEST_F(BasicAppTest, IdleStepRunsVisibleWindowsInListOrderAfterTheTimers) {
    ManualClock clock;
    CBasicApp app(nullptr, "", &clock);
    RecordingDesktop* desktop = NewDesktop(&log_);
    RecordingWnd* hidden = NewWnd(&log_, "hidden");
    RecordingWnd* shown = NewWnd(&log_, "shown");
    app.AddWindow(desktop);
    app.AddWindow(hidden);
    app.AddWindow(shown);
    app.SetMainWnd(desktop);
    desktop->Show();
    shown->Show();
    unsigned framePeriods = 0;
    unsigned systemPeriods = 0;
    const int frameId = app.GetFrameTimer()->AddCountingTimer(10, &AddPeriods, &framePeriods);
    const int systemId = app.GetSystemTimer()->AddCountingTimer(10, &AddPeriods, &systemPeriods);
    // GUI time is global and carries on from earlier tests, so the check below uses the
    // difference.
    const unsigned guiTime = GetGUITime();

    clock.Advance(35);
    EXPECT_EQ(0, app.OnIdle());
    EXPECT_EQ(1u, app.GetFrameCounter());
    // 35 ms hold three full periods of 10 ms; the remaining 5 ms do not count yet.
    EXPECT_EQ(3u, framePeriods);
    EXPECT_EQ(3u, systemPeriods);
    EXPECT_EQ(guiTime + 35, GetGUITime());
    // One window finishes its frame before the next begins, and the hidden window does not appear
    // at all.
    EXPECT_EQ((EventLog{"desktop.begin", "desktop.end", "shown.begin", "shown.end"}), log_);
    app.GetFrameTimer()->RemoveTimer(frameId);
    app.GetSystemTimer()->RemoveTimer(systemId);
}

TEST_F(BasicAppTest, HeldFrameGivesVisibleWindowsOnlyTheirPausedCall) {
    ManualClock clock;
    CBasicApp app(nullptr, "", &clock);
    RecordingDesktop* desktop = NewDesktop(&log_, new HoldingGui);
    RecordingWnd* hidden = NewWnd(&log_, "hidden");
    app.AddWindow(desktop);
    app.AddWindow(hidden);
    app.SetMainWnd(desktop);
    desktop->Show();
    unsigned systemPeriods = 0;
    const int systemId = app.GetSystemTimer()->AddCountingTimer(10, &AddPeriods, &systemPeriods);

    clock.Advance(35);
    EXPECT_EQ(0, app.OnIdle());
    EXPECT_EQ(1u, app.GetFrameCounter());
    // The frame is counted although it is held, but the system timer does not move: its 35 ms
    // would otherwise have shown up as 3 periods.
    EXPECT_EQ(0u, systemPeriods);
    EXPECT_EQ((EventLog{"desktop.paused"}), log_);
    app.GetSystemTimer()->RemoveTimer(systemId);
}

TEST_F(BasicAppTest, IdleStepWithoutAGuiToPaceItDoesNothing) {
    ManualClock clock;
    CBasicApp app(nullptr, "", &clock);
    RecordingWnd* shown = NewWnd(&log_, "shown");
    app.AddWindow(shown);
    shown->Show();
    unsigned systemPeriods = 0;
    const int systemId = app.GetSystemTimer()->AddCountingTimer(10, &AddPeriods, &systemPeriods);
    clock.Advance(35);

    EXPECT_EQ(0, app.OnIdle());  // no main window yet
    // A main window that is a plain OpenGL window has no GUI window manager either.
    Recording<CBasicOglWnd>* ogl = new Recording<CBasicOglWnd>(&log_, "ogl", nullptr, 0, 0, 10, 10);
    app.AddWindow(ogl);
    app.SetMainWnd(ogl);
    EXPECT_EQ(0, app.OnIdle());

    EXPECT_EQ(0u, app.GetFrameCounter());
    EXPECT_EQ(0u, systemPeriods);
    // Not even the paused call is made, which sets this case apart from a held frame.
    EXPECT_TRUE(log_.empty());
    app.GetSystemTimer()->RemoveTimer(systemId);
}

TEST_F(BasicAppTest, FpsReportShowsTheFramesOfEachSecond) {
    ManualClock clock;
    test_support::ScopedTerminal status(STDERR_FILENO);
    ASSERT_TRUE(status.Ready());
    testing::internal::CaptureStdout();
    {
        CBasicApp app(nullptr, "", &clock);
        InitApp(app);
        RecordingDesktop* desktop = NewDesktop(&log_);
        app.AddWindow(desktop);
        app.SetMainWnd(desktop);
        CGUIWndManager* gui = desktop->GetGUIWndManager();
        // Throws away what the terminal received so far, so the comparison below sees the first
        // report alone.
        status.Received();

        // 59 frames of 16 ms and one of 57 ms: the second is over (strictly) at the 60th.
        for (int frame = 1; frame <= 60; ++frame) {
            // 59 frames of 16 ms make 944 ms, and the last one brings the total to 1001, just over
            // the limit of 1000.
            clock.Advance(frame < 60 ? 16 : 57);
            app.OnIdle();
            if (frame == 59) {
                EXPECT_EQ(0.0f, gui->GetFps());
            }
        }
        EXPECT_EQ(60.0f, gui->GetFps());
        // The sequence saves the cursor, goes to the top left, clears the line, writes the text
        // and restores the cursor. The literals are split because a hex escape takes in all hex
        // digits after it, so "\x1b7" would be read as one number.
        EXPECT_EQ("\x1b" "7" "\x1b[H\x1b[2K" "Fps:60  " "\x1b" "8", status.Received());

        // 1 ms was left over; 30 frames of 34 ms make the next second.
        for (int frame = 1; frame <= 30; ++frame) {
            // After 29 frames the total is 1 + 986 = 987 ms; the 30th takes it to 1021 and ends
            // the second. The rate is the plain number of frames, not scaled by the extra 21 ms.
            clock.Advance(34);
            app.OnIdle();
        }
        EXPECT_EQ(30.0f, gui->GetFps());
        EXPECT_TRUE(Contains(status.Received(), "Fps:30  "));
    }
    testing::internal::GetCapturedStdout();
}

// ---- GUI window manager pacing -------------------------------------------------------------------

TEST_F(BasicAppTest, FrameRateLimitComesFromTheConfigurationOrDefaults) {
    struct SCase {
        const char* commandLine;
        int limit;
    };
    // The last case shows that a configured 0 is taken as a value and does not fall back to the
    // default of 500.
    const SCase cases[] = {{"--option fpslimit=50", 50}, {"", 500}, {"--option fpslimit=0", 0}};
    for (const SCase& c : cases) {
        testing::internal::CaptureStdout();
        CBasicApp app(nullptr, c.commandLine);
        InitApp(app);
        // Init is not given an application, so one with a loaded configuration must already exist
        // for the limit to be found.
        CGUIWndManager gui;
        EXPECT_EQ(0, gui.GetFrameRateLimit());
        gui.Init(nullptr);
        EXPECT_EQ(c.limit, gui.GetFrameRateLimit()) << c.commandLine;
        // True for the two cases that set the option. With an empty command line the key must
        // still be absent, so reading the default does not add it to the configuration.
        EXPECT_EQ(c.commandLine[0] != 0, app.GetConfig()->IsInt("fpslimit"));  // not created
        testing::internal::GetCapturedStdout();
    }
}

TEST_F(BasicAppTest, ShortFrameWaitsForTheRestAndCountsTheWait) {
    ManualClock clock;
    testing::internal::CaptureStdout();
    CBasicApp app(nullptr, "--option fpslimit=250", &clock);  // 4 ms frames
    InitApp(app);
    CGUIWndManager gui;
    gui.Init(nullptr);
    CTimer* frame = app.GetFrameTimer();
    // Starts the frame at this moment, so that the next reading measures just what the test adds.
    frame->Tick();
    unsigned periods = 0;
    const int id = frame->AddCountingTimer(1, &AddPeriods, &periods);
    const unsigned guiTime = GetGUITime();

    // 1 ms of frame, then the wait: the clock moves 3 ms between the two reads.
    clock.Advance(1);
    // The first read sees 1 ms gone and moves the clock by 3, so the second read sees the full 4
    // ms and the wait is over.
    clock.SetStepPerRead(3);
    gui.LimitFrameRate(frame);
    clock.SetStepPerRead(0);
    EXPECT_EQ(guiTime + 4, GetGUITime());
    EXPECT_EQ(4u, periods);  // the frame timer advanced by the whole 4 ms

    // A frame longer than the limit does not wait.
    frame->Tick();
    // The second stepped read had moved the clock 3 ms further; the Tick above absorbs them, so
    // this frame measures 9 ms. That is over the 4 ms limit, and the totals become 4 + 9 = 13.
    clock.Advance(9);
    gui.LimitFrameRate(frame);
    EXPECT_EQ(guiTime + 13, GetGUITime());
    EXPECT_EQ(13u, periods);
    frame->RemoveTimer(id);
    testing::internal::GetCapturedStdout();
}

}  // namespace
