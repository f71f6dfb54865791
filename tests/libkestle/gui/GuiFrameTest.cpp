// The GUI's frame: the random generator, the frame-rate limiter on an injected clock, the
// frame steps and the drawing of one frame on the real context (windows back to front,
// hidden and paused windows, the GL check, the profiler display and frame grabbing).

#include <GL/gl.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "libkestle/core/app/Timer.h"
#include "libkestle/gui/GUITextOut.h"
#include "platform/GuiSystem.h"
#include "platform/Profiler.h"
#include "platform/ProfilerDisplay.h"
#include "support/GuiFilesTest.h"

namespace {

// A main window that logs its hooks and its graphics drawing as "<name>:<step>".
class FrameLoggingWnd : public CGUIWnd {
public:
    explicit FrameLoggingWnd(CDesktopWnd* owner) : CGUIWnd(owner) {}
    void OnBeforeDrawHook() override { Log("before"); }
    void OnDrawHook() override {
        Log("hook");
        if (onHook) onHook();
    }
    void DrawGUI() override {
        Log("gui");
        if (onDrawGUI) onDrawGUI();
    }
    void OnAfterDrawHook() override { Log("after"); }

    std::vector<std::string>* log = nullptr;
    std::function<void()> onHook;
    std::function<void()> onDrawGUI;

private:
    void Log(const char* step) {
        if (log != nullptr) log->push_back(std::string(GetName().GetText()) + ":" + step);
    }
};

class FrameCountingManager : public CGUIWndManager {
public:
    void DrawAfterOverlay() override { ++afterOverlay; }
    int afterOverlay = 0;
};

class GuiFrameTest : public gui_test::GuiFilesTest {
protected:
    void SetUp() override {
        platform::ProfilerReset();
        GuiFilesTest::SetUp();
    }
    CGUIWndManager* MakeManager() override { return manager_ = new FrameCountingManager; }

    FrameLoggingWnd* AddLoggingWnd(const char* name, int x, int y, int w, int h) {
        FrameLoggingWnd* wnd = AddMainWnd<FrameLoggingWnd>(name, x, y, w, h);
        wnd->log = &log_;
        return wnd;
    }
    void AltCtrlKey(int key) {
        KeyDown(platform::kVkMenu);
        KeyDown(platform::kVkControl);
        KeyDown(key);
        KeyUp(key);
        KeyUp(platform::kVkControl);
        KeyUp(platform::kVkMenu);
    }
    // The pixel at GUI point (x, y) (y down) as 0xRRGGBB.
    unsigned PixelAt(int x, int y) {
        unsigned char rgb[3] = {};
        glReadPixels(x, kDesktopHeight - 1 - y, 1, 1, GL_RGB, GL_UNSIGNED_BYTE, rgb);
        return static_cast<unsigned>(rgb[0] << 16 | rgb[1] << 8 | rgb[2]);
    }
    unsigned ClearPixel() {
        float r = 0, g = 0, b = 0;
        Desktop()->GetClearColor(&r, &g, &b);
        auto byte = [](float v) { return static_cast<unsigned>(v * 255.0f + 0.5f); };
        return byte(r) << 16 | byte(g) << 8 | byte(b);
    }

    FrameCountingManager* manager_ = nullptr;
    std::vector<std::string> log_;
};

TEST_F(GuiFrameTest, RandFromSeedZeroAndTheSeedGenerator) {
    EXPECT_EQ(38, Gui().Rand());
    EXPECT_EQ(7719, Gui().Rand());
    EXPECT_EQ(21238, Gui().Rand());
    EXPECT_EQ(2437, Gui().Rand());
    // A new generator state is seeded with the next number, and is the caller's.
    unsigned* state = Gui().CreateRandSeedGenerator();
    ASSERT_NE(nullptr, state);
    EXPECT_EQ(8855u, *state);
    delete state;

    CGUIWndManager fresh;
    EXPECT_EQ(0, fresh.Rand());
    EXPECT_EQ(1, Rls("RandSeedGenerator has not been created yet\n"));
}

TEST_F(GuiFrameTest, LimiterSleepsTheRestOfTheFrameOnTheInjectedClock) {
    struct SCase {
        int limit;
        unsigned elapsed;  // since the last frame
        unsigned slept;    // 0: no sleep
    };
    const SCase cases[] = {
        {500, 0, 2}, {500, 1, 1}, {500, 2, 0}, {500, 40, 0}, {1000, 0, 1},
        {1001, 0, 0},  // a limit above 1000 leaves no frame to wait for
        {0, 0, 0},     {1, 10, 990}, {60, 5, 11},
    };
    gui_test::GuiClock clock;
    CTimer frameTimer(&clock);
    std::vector<unsigned> sleeps;
    Gui().SetFrameSleeper([&](unsigned ms) {
        sleeps.push_back(ms);
        clock.Advance(ms);
    });
    for (const SCase& c : cases) {
        SCOPED_TRACE(testing::Message() << c.limit << " fps, " << c.elapsed << " ms");
        sleeps.clear();
        Gui().SetFrameRateLimit(c.limit);
        clock.Advance(c.elapsed);
        const unsigned before = GetGUITime();
        Gui().LimitFrameRate(&frameTimer);
        EXPECT_EQ(c.slept == 0 ? std::vector<unsigned>{} : std::vector<unsigned>{c.slept}, sleeps);
        // The GUI clock moves by the whole frame, the time slept included.
        EXPECT_EQ(c.elapsed + c.slept, GetGUITime() - before);
    }
}

TEST_F(GuiFrameTest, NegativeFrameRateLimitGivesTheDefaultNeverALongSleep) {
    Gui().SetFrameRateLimit(-3);
    EXPECT_EQ(CGUIWndManager::kDefaultFrameRateLimit, Gui().GetFrameRateLimit());
    Gui().SetFrameRateLimit(1000000);
    EXPECT_EQ(1000000, Gui().GetFrameRateLimit());

    App().GetConfig()->SetInt("fpslimit", -2000000000);
    CGUIWndManager configured;
    BeginConsoleCapture();
    configured.Init(nullptr);
    EXPECT_NE(std::string::npos, ConsoleText().find("fpslimit -2000000000 is not a frame rate; 500 is used\n"));
    EXPECT_EQ(CGUIWndManager::kDefaultFrameRateLimit, configured.GetFrameRateLimit());
    gui_test::GuiClock clock;
    CTimer frameTimer(&clock);
    unsigned longest = 0;
    configured.SetFrameSleeper([&](unsigned ms) { longest = std::max(longest, ms); });
    configured.LimitFrameRate(&frameTimer);
    EXPECT_LE(longest, 2u);
}

TEST_F(GuiFrameTest, WindowsDrawBackToFrontAndEveryWindowIsUnlocked) {
    FrameLoggingWnd* back = AddLoggingWnd("back", 0, 0, 100, 100);
    FrameLoggingWnd* front = AddLoggingWnd("front", 50, 50, 100, 100);
    FrameLoggingWnd* hidden = AddLoggingWnd("hidden", 0, 0, 20, 20);
    hidden->Hide();
    // The hidden window was locked when it was hidden during the frame.
    hidden->SetComponentsLocked(true);
    log_.clear();
    Advance(1);
    EXPECT_EQ((std::vector<std::string>{"back:before", "back:hook", "back:gui", "back:after", "front:before",
                                        "front:hook", "front:gui", "front:after"}),
              log_);
    for (CGUIWnd* wnd : {static_cast<CGUIWnd*>(back), static_cast<CGUIWnd*>(front), static_cast<CGUIWnd*>(hidden)})
        EXPECT_FALSE(wnd->IsLocked()) << wnd->GetName().GetText();
    EXPECT_EQ(1, manager_->afterOverlay);

    // The frame step locked the visible windows before they were drawn.
    bool lockedWhileDrawn = false;
    back->onDrawGUI = [&] { lockedWhileDrawn = back->IsLocked(); };
    Advance(1);
    EXPECT_TRUE(lockedWhileDrawn);
}

TEST_F(GuiFrameTest, PausedGuiDrawsNoWindowGraphicsButTheFrameGoesOn) {
    AddLoggingWnd("w", 0, 0, 100, 100);
    AltCtrlKey('Z');
    ASSERT_TRUE(Gui().IsGUIPaused());
    log_.clear();
    Advance(1);
    EXPECT_EQ((std::vector<std::string>{"w:before", "w:hook", "w:after"}), log_);
    EXPECT_EQ(1, manager_->afterOverlay);
    AltCtrlKey('Z');
    log_.clear();
    Advance(1);
    EXPECT_EQ(3u + 1u, log_.size());
}

TEST_F(GuiFrameTest, FrameIsClearedAndWindowsDrawInGuiUnitsYDown) {
    FrameLoggingWnd* wnd = AddLoggingWnd("w", 0, 0, 200, 200);
    wnd->onDrawGUI = [] {
        // The depth test is on with GL_LEQUAL while windows draw: a quad at the far plane
        // still draws over the cleared depth.
        GLint depthFunc = 0;
        glGetIntegerv(GL_DEPTH_FUNC, &depthFunc);
        EXPECT_EQ(GL_LEQUAL, depthFunc);
        EXPECT_TRUE(glIsEnabled(GL_DEPTH_TEST));
        glDisable(GL_TEXTURE_2D);
        glColor4f(1.0f, 0.0f, 0.0f, 1.0f);
        // Counter-clockwise as seen: the front face.
        glBegin(GL_QUADS);
        glVertex3f(10, 10, 0);
        glVertex3f(10, 20, 0);
        glVertex3f(30, 20, 0);
        glVertex3f(30, 10, 0);
        glEnd();
        glColor4f(1.0f, 1.0f, 1.0f, 1.0f);
    };
    Advance(1);
    EXPECT_EQ(0xFF0000u, PixelAt(15, 12));
    EXPECT_EQ(0xFF0000u, PixelAt(29, 19));
    EXPECT_EQ(ClearPixel(), PixelAt(15, 25));
    EXPECT_EQ(ClearPixel(), PixelAt(5, 5));
    GLint depthFunc = 0;
    glGetIntegerv(GL_DEPTH_FUNC, &depthFunc);
    EXPECT_EQ(GL_LESS, depthFunc);
    EXPECT_FALSE(glIsEnabled(GL_SCISSOR_TEST));
}

TEST_F(GuiFrameTest, GlErrorOfAHookIsReportedWithTheDrawingStep) {
    FrameLoggingWnd* wnd = AddLoggingWnd("w", 0, 0, 50, 50);
    wnd->onHook = [] { glEnable(0x7FFF); };
    BeginConsoleCapture();
    Advance(1);
    const std::string console = ConsoleText();
    EXPECT_NE(std::string::npos, console.find("WndManagerFrame.cpp:")) << console;
    EXPECT_NE(std::string::npos, console.find("ogl_err:invalid enumerant")) << console;
    EXPECT_EQ(GLenum(GL_NO_ERROR), glGetError());
}

TEST_F(GuiFrameTest, GrabbedFramesCountUpAndNeverOverwriteEachOther) {
    AddLoggingWnd("w", 0, 0, 50, 50);
    Advance(1);
    EXPECT_FALSE(Exists("000000.jpg"));  // off until switched on
    std::filesystem::create_directory("grabs");
    Gui().SetGrabFolder("grabs");
    Gui().SetFrameGrabbing(true);
    for (int i = 0; i < 3; ++i) Advance(1);
    App().GetConfig()->SetString("videoformat", "tga");
    Advance(1);
    Gui().SetFrameGrabbing(false);
    Advance(1);
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator("grabs")) names.push_back(entry.path().filename());
    std::sort(names.begin(), names.end());
    EXPECT_EQ((std::vector<std::string>{"000000.jpg", "000001.jpg", "000002.jpg", "000003.tga"}), names);
    EXPECT_EQ(4, Gui().GetGrabCounter());
    // A grabbed frame is the picture drawn: its first pixel is the clear colour.
    const std::string tga = ReadTestFile("grabs/000003.tga");
    ASSERT_GT(tga.size(), 18u + 3u);
    const unsigned bgr = static_cast<unsigned char>(tga[18]) | static_cast<unsigned char>(tga[19]) << 8 |
                         static_cast<unsigned char>(tga[20]) << 16;
    EXPECT_EQ(ClearPixel(), bgr);

    // Without a folder the frames go to the current one, never to the file system's root.
    Gui().SetGrabFolder("");
    EXPECT_EQ(0, Gui().GrabFrame());
    EXPECT_TRUE(Exists("000004.tga"));
}

TEST_F(GuiFrameTest, ProfilerDisplayShowsTheFrameZonesAndItsGraph) {
    AddLoggingWnd("w", 0, 0, 50, 50);
    for (int i = 0; i < 3; ++i) Advance(1);
    EXPECT_EQ(ClearPixel(), PixelAt(11, 39));
    AltCtrlKey('O');
    ASSERT_TRUE(Gui().IsProfilerReportShown());
    for (int i = 0; i < 3; ++i) Advance(1);
    // The graph: the recent frames as green columns 4 wide from (10, 10), standing on its base
    // 30 below, each as high as its frame's time against the longest. The longest frame's
    // column fills the whole height; the others may be too short to cover a pixel when one
    // frame was slowed down by other work on the machine.
    bool fullColumn = false;
    for (int x = 11; x < 10 + 4 * 8 && !fullColumn; x += 4)
        fullColumn = PixelAt(x, 10) == 0x00FF00u && PixelAt(x, 39) == 0x00FF00u;
    EXPECT_TRUE(fullColumn);
    std::vector<std::string> lines = platform::ProfilerReportLines(2);
    ASSERT_GE(lines.size(), 2u);
    std::string all;
    for (const std::string& line : lines) all += line + "\n";
    EXPECT_NE(std::string::npos, all.find("CGUIWndManager_Draw_windows")) << all;
    EXPECT_NE(std::string::npos, all.find("CGUIWndManager_SwapBuffers")) << all;
    EXPECT_EQ('>', lines[1][0]);

    // The cursor keys walk the report; Enter goes into the zone, Home back out.
    AltCtrlKey(platform::kVkDown);
    EXPECT_EQ(1, platform::ProfilerCursorRow());
    AltCtrlKey(platform::kVkUp);
    AltCtrlKey(platform::kVkUp);
    EXPECT_EQ(0, platform::ProfilerCursorRow());
    const std::string firstRow = lines[1];
    AltCtrlKey(platform::kVkReturn);
    EXPECT_NE(std::string::npos, firstRow.find(platform::ProfilerReportLines(2)[0].substr(0, 10)));
    AltCtrlKey(platform::kVkHome);
    EXPECT_EQ(0u, platform::ProfilerReportLines(2)[0].find("frame"));

    // Mode 2 counts calls.
    AltCtrlKey('L');
    AltCtrlKey('L');
    Advance(1);
    EXPECT_NE(std::string::npos, platform::ProfilerReportLines(2)[1].find(" calls"));
    // The graph off: nothing drawn at (10, 10).
    AltCtrlKey('G');
    Advance(1);
    EXPECT_EQ(ClearPixel(), PixelAt(11, 39));
}

// With the default font in place, so that the profiler's report is printed.
class GuiFrameTextTest : public GuiFrameTest {
protected:
    void PrepareFiles() override {
        // The fonts are read through the engine's file system.
        InstallFiles();
        std::filesystem::create_directories("interface/fonts/configs");
        std::filesystem::copy_file("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf", "interface/fonts/default.ttf");
        WriteTestFile(CGUITextOut::kFontTableFile, "FONT_TABLE\nEND_OF_FONT_TABLE\n");
    }
};

TEST_F(GuiFrameTextTest, ProfilerReportIsPrintedInFontZeroInTheKitsColour) {
    // The report stands at x 525: the desktop is made wide enough to show it.
    Desktop()->OnSize(960, 320, platform::kSizeRestored);
    ASSERT_EQ(960, Desktop()->GetWidth());
    AddLoggingWnd("w", 0, 0, 50, 50);
    AltCtrlKey('O');
    for (int i = 0; i < 2; ++i) Advance(1);
    const int height = Desktop()->GetHeight();
    std::vector<unsigned char> rgb(400 * 40 * 3);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(525, height - 40, 400, 40, GL_RGB, GL_UNSIGNED_BYTE, rgb.data());
    int yellow = 0;
    int other = 0;
    const unsigned clear = ClearPixel();
    for (size_t i = 0; i < rgb.size(); i += 3) {
        const unsigned pixel = static_cast<unsigned>(rgb[i] << 16 | rgb[i + 1] << 8 | rgb[i + 2]);
        if (rgb[i] > 200 && rgb[i + 1] > 200 && rgb[i + 2] < 60)
            ++yellow;
        else if (pixel != clear && rgb[i + 2] > rgb[i] / 2)
            ++other;
    }
    // The title and the rows: yellow glyphs (their antialiased edges blend with the clear
    // colour), nothing of another colour.
    EXPECT_GT(yellow, 40);
    EXPECT_EQ(0, other);
    // Off again: nothing printed there.
    AltCtrlKey('O');
    Advance(1);
    glReadPixels(525, height - 40, 400, 40, GL_RGB, GL_UNSIGNED_BYTE, rgb.data());
    for (size_t i = 0; i < rgb.size(); i += 3)
        ASSERT_EQ(clear, static_cast<unsigned>(rgb[i] << 16 | rgb[i + 1] << 8 | rgb[i + 2]));
}

}  // namespace
