/*
 * Drives a desktop window through OpenGL start-up, input, idle steps, screenshots, gamma,
 * pbuffers, resizing and tear-down, and checks the state it leaves and the text it reports. A test
 * usually calls MakeApp, sets any configuration it needs, then calls MakeDesktop, after which the
 * window is reached through desktop_ and the application through app_. Log text is read from
 * captured stdout in tests that call MakeApp(true), while reports are counted with a ReportCapture
 * made before the application. Input tests pass in a recording GUI manager and compare the
 * messages it was handed.
 */
#include "libkestle/core/render/DesktopWnd.h"

#include <gtest/gtest.h>

#include <FreeImage.h>
#include <GL/gl.h>

#include <filesystem>
#include <iterator>
#include <string>
#include <vector>

#include "NUK/ReportCapture.h"
#include "libkestle/ReportHelpers.h"
#include "libkestle/core/app/ConfigFile.h"
#include "libkestle/core/models/Mesh.h"
#include "libkestle/core/models/MeshManager.h"
#include "libkestle/core/render/GLCheck.h"
#include "libkestle/core/render/VertexArrayManager.h"
#include "libkestle/core/render/gl_extensions.h"
#include "libkestle/core/stats/MemUsage.h"
#include "libkestle/gui/WndManager.h"
#include "support/TextPattern.h"
#include "RenderTestSupport.h"

namespace {

using render_test::RenderTest;

// A GUI window manager that records what the desktop hands it.
class RecordingGui : public CGUIWndManager {
public:
    // One ProcessMessage call with its arguments in the order they came. In the tests below e is 1
    // for messages sent to the window and 0 for the ones counted in the idle step.
    struct SCall {
        int id, a, b, c, d, e;
    };
    void ProcessMessage(int id, int a, int b, int c, int d, int e) override {
        // Recording comes before the filter, so messages with id 1 are counted even though the
        // base class does not see them.
        calls.push_back({id, a, b, c, d, e});
        // The queue this manager pretends to have is empty: a real one would report each
        // front message it cannot find.
        if (id != 1) CGUIWndManager::ProcessMessage(id, a, b, c, d, e);
    }
    // Nothing in this class clears the flag, so once it is set the queue looks full however often
    // it is read, and a loop that waits for it to empty needs a limit of its own.
    bool HasQueuedMessages() const override { return endless; }
    void Draw() override { ++draws; }
    // One key at a time can be held, and a test changes it by assigning heldKey.
    bool IsKeyDown(int key) const override { return key == heldKey; }

    std::vector<SCall> calls;
    bool endless = false;
    int draws = 0;
    int heldKey = 0;
};

bool Contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

class DesktopWndTest : public RenderTest {};

// Desktops made outside an application's own start-up, at a display depth or without a pixel
// format extension the test sets: they leave process-wide state behind that a GUI test run
// later in the same process trips over (its button presses go unseen), so each runs in a
// process of its own.
class DesktopWndAloneFreshProcess : public RenderTest {};

TEST_F(DesktopWndTest, ConverterStartUpMakesACurrentContextAndReportsTheDriver) {
    MakeApp(true);
    testing::internal::CaptureStdout();
    ASSERT_EQ(0, MakeDesktop());
    const std::string out = testing::internal::GetCapturedStdout();

    EXPECT_TRUE(desktop_->IsContextCurrent());
    // The four numbers stand in the order of the letters: 32 colour, 8 alpha, 0 depth and 0
    // stencil. Right of the bar the check ends after colour and alpha, so the other two values
    // there are left open.
    EXPECT_TRUE(Contains(out, "<INFO> C/A/D/S:32/8/0/0|32/8/")) << out;
    EXPECT_TRUE(Contains(out, "<INFO> GL_VENDOR: ")) << out;
    EXPECT_TRUE(Contains(out, " GL_EXTENSIONS: GL_")) << out;
    // The other platform's window-system extensions do not exist here.
    EXPECT_FALSE(Contains(out, "wglGetExtensionsStringARB:"));
    EXPECT_TRUE(Contains(out, "<ERROR> WGL_ARB_pbuffer not supported!\n")) << out;
    EXPECT_TRUE(Contains(out, "<WARNING> WGL_NV_render_depth_texture not supported!\n")) << out;
    EXPECT_TRUE(Contains(out, "<INFO> GL_ATI_vertex_array_object not supported\n")) << out;
    EXPECT_FALSE(Contains(out, "GL_ARB_multitexture not supported"));
    // The name must not appear in the output at all, neither as supported nor as unsupported.
    EXPECT_FALSE(Contains(out, "GL_ARB_vertex_blend"));
    EXPECT_TRUE(Contains(out, "<INFO> GL_MAX_TEXTURE_SIZE = ")) << out;
    EXPECT_TRUE(Contains(out, "<INFO> GL_VERTEX_PROGRAM_ARB: GL_MAX_PROGRAM_LOCAL_PARAMETERS_ARB = ")) << out;
    EXPECT_TRUE(Contains(out, "<INFO> GL_SHADING_LANGUAGE_VERSION_ARB: ")) << out;
    EXPECT_TRUE(Contains(out, "<INFO> vertex array manager mode: ARB_vertex_buffer_object\n")) << out;
    // Antialiasing is at its default of 1 here, and at that setting no sample count is logged.
    EXPECT_FALSE(Contains(out, "samples:"));

    CGLExtensions* ext = desktop_->GetExtensions();
    ASSERT_NE(nullptr, ext);
    EXPECT_TRUE(ext->IsEnabled(gle_GL_ARB_shader_objects));
    EXPECT_FALSE(ext->IsEnabled(gle_WGL_ARB_pbuffer));
    EXPECT_GT(desktop_->GetMaxTextureUnits(), 1);
    EXPECT_GE(desktop_->GetMaxTextureSize(), 1024);
    EXPECT_GE(desktop_->GetMaxAnisotropy(), 2);

    // The rest state that drawing returns to.
    EXPECT_TRUE(glIsEnabled(GL_DEPTH_TEST));
    EXPECT_TRUE(glIsEnabled(GL_CULL_FACE));
    EXPECT_TRUE(glIsEnabled(GL_TEXTURE_2D));
    EXPECT_TRUE(glIsEnabled(GL_NORMALIZE));
    GLint depthFunc = 0;
    glGetIntegerv(GL_DEPTH_FUNC, &depthFunc);
    EXPECT_EQ(GL_LEQUAL, depthFunc);
    // glGetError returns an error left by any earlier call in this context, so this covers
    // start-up as well as the queries above.
    EXPECT_EQ(GLenum(GL_NO_ERROR), glGetError());

    // The configuration keys read at start-up exist afterwards with their defaults.
    EXPECT_EQ(1, app_->GetConfig()->GetIntDefault("system/antialiasing", 99));
    EXPECT_FALSE(app_->GetConfig()->GetBoolDefault("system/old_va_mode", true));
}

TEST_F(DesktopWndAloneFreshProcess, DisplayDepthDecidesTheColourBits) {
    MakeApp(true);
    platform::DisplayMode desktop;
    // The present mode serves as the template for each case, where just the depth is replaced, and
    // is what the last line of the test puts back.
    platform::EnumDisplaySettings(platform::kCurrentDisplayMode, &desktop);
    const struct {
        unsigned depth;
        const char* expected;
    } kCases[] = {{16, "C/A/D/S:16/0/0/0|"}, {24, "Unsupported desktop color depth:24"}};
    for (const auto& c : kCases) {
        platform::DisplayMode mode = desktop;
        mode.bitsPerPel = c.depth;
        platform::SetDesktopDisplayMode(mode);
        CDesktopWnd wnd(nullptr, nullptr, 0, 0, 8, 8);
        testing::internal::CaptureStdout();
        // Both cases expect 0: a depth of 24 is reported as unsupported, yet creation goes on.
        EXPECT_EQ(0, wnd.CreateGL(1.0f, 0, 0, 0, 0, false, true, false, false, nullptr));
        const std::string out = testing::internal::GetCapturedStdout();
        EXPECT_TRUE(Contains(out, c.expected)) << out;
        // The window lives on the stack and belongs to no application, so the test itself ends the
        // GL side first and then the platform window, before the next pass makes another.
        wnd.Destroy();
        platform::DestroyWindow(wnd.GetHWnd());
    }
    // The display mode is process-wide. The loop uses EXPECT and not ASSERT, so a failed check
    // still reaches this line.
    platform::SetDesktopDisplayMode(desktop);
}

TEST_F(DesktopWndTest, ContextThatCannotBeMadeStopsStartUpWithAReport) {
    nuk_test::ReportCapture capture;
    MakeApp(false);
    CDesktopWnd* wnd = new CDesktopWnd(nullptr, nullptr, 0, 0, 8, 8);
    // No pixel format has 99 depth bits.
    EXPECT_EQ(-1, wnd->CreateGL(1.0f, 0, 0, 99, 0, false, true, false, false, nullptr));
    EXPECT_EQ(1, capture.FatalCount());
    EXPECT_EQ(0u, wnd->GetGLRC());
    // The conditional gives a non-null value just when there is an extension record that also
    // holds a string. Both a missing record and a record that was never filled therefore pass.
    EXPECT_EQ(nullptr, wnd->GetExtensions() != nullptr && wnd->GetExtensions()->GetExtensionsString() != nullptr
                           ? wnd->GetExtensions()
                           : nullptr);
    app_->AddWindow(wnd);
    app_->RemoveWindow(wnd);  // tears down what was made without GL errors
}

TEST_F(DesktopWndTest, ManagersAreDestroyedInTheirOrderAndReportWhatIsLeft) {
    nuk_test::ReportCapture capture;
    MakeApp(false);
    ASSERT_EQ(0, MakeDesktop());
    CVertexArrayManager* arrays = desktop_->GetVertexArrayManager();
    CMeshManager* meshes = desktop_->GetMeshManager();
    ASSERT_NE(nullptr, arrays);
    ASSERT_NE(nullptr, meshes);
    const int data[4] = {1, 2, 3, 4};
    // This block is never freed, which gives the vertex-array manager something to report at
    // tear-down. The mesh below does the same for the mesh manager.
    ASSERT_NE(-1, arrays->AllocMem(sizeof data, data, 3));
    CMesh* inUse = meshes->CreateMesh(CMeshManager::MT_plain, nullptr);
    ASSERT_NE(nullptr, inUse);
    // Drops whatever start-up reported, so that texts[0] and texts[1] below can come from the
    // removal alone.
    capture.Clear();

    app_->RemoveWindow(desktop_);
    // The mesh manager goes before the vertex-array manager.
    const std::vector<std::string> texts = capture.Texts(nuk::LOG_LEVEL_RLS_ASSERT);
    // ASSERT is needed here because the next lines index both elements.
    ASSERT_EQ(2u, texts.size());
    EXPECT_TRUE(Contains(texts[0], "non-dealocated 1 mesh(es)!"));
    EXPECT_TRUE(Contains(texts[1], "nonfreed va memory!"));
    EXPECT_EQ(0u, platform::CurrentGlContext());
    delete inUse;  // a mesh still in use is its holder's to delete
}

TEST_F(DesktopWndTest, MemoryReportListsTheWindowAndItsManagers) {
    MakeApp(false);
    ASSERT_EQ(0, MakeDesktop());
    CMemUsageList list;
    desktop_->GetMemUsage(list);
    // A single GetMemUsage call on the desktop has to fill in all four labels, those of the
    // window's layers as well as that of the manager it holds.
    for (const char* label : {"BasicWnd", "VertexArrayManager", "BasicOglWnd", "DesktopWnd"})
        EXPECT_NE(nullptr, list.Find(label)) << label;
}

TEST_F(DesktopWndTest, IdleStepStopsAnEndlessMessageQueueWithOneReport) {
    nuk_test::ReportCapture capture;
    MakeApp(false);
    RecordingGui* gui = new RecordingGui;
    ASSERT_EQ(0, MakeDesktop(16, 16, gui));
    // Set after MakeDesktop, so creation still sees an empty queue and the limit is met in the one
    // OnIdleBegin call below.
    gui->endless = true;
    desktop_->OnIdleBegin();
    int idleMessages = 0;
    // The recorder may hold other messages too, so the loop picks out the idle step's own by id, d
    // and e before comparing with the limit.
    for (const RecordingGui::SCall& call : gui->calls)
        if (call.id == 1 && call.d == 1 && call.e == 0) ++idleMessages;
    EXPECT_EQ(CDesktopWnd::kMaxQueuedMessagesPerFrame, idleMessages);
    EXPECT_EQ(1, kestle_test::CountRls(capture, "Possible endless cycle in CDesktopWnd::OnIdleBegin()\n"));
    EXPECT_EQ(1, gui->draws);  // the frame still draws
}

TEST_F(DesktopWndTest, InputReachesTheGuiWithTheStoredState) {
    MakeApp(false);
    RecordingGui* gui = new RecordingGui;
    ASSERT_EQ(0, MakeDesktop(32, 32, gui));
    const platform::WindowHandle h = desktop_->GetHWnd();
    // Sends one message and returns a copy of the calls it caused. The record is cleared first, so
    // each result holds one message's calls, and it is read straight after the send, which relies
    // on SendToWindow delivering before it returns.
    auto send = [&](unsigned id, uintptr_t wParam, intptr_t lParam) {
        gui->calls.clear();
        platform::SendToWindow(h, id, wParam, lParam);
        return gui->calls;
    };
    // Each wanted row is {id, a, b, c, d, e}. A wrong number of calls leaves just this lambda, so
    // the later messages are still sent and checked.
    auto expect = [](const std::vector<RecordingGui::SCall>& calls, std::vector<std::vector<int>> wanted) {
        ASSERT_EQ(wanted.size(), calls.size());
        for (size_t i = 0; i < wanted.size(); ++i) {
            const RecordingGui::SCall& c = calls[i];
            EXPECT_EQ(wanted[i], (std::vector<int>{c.id, c.a, c.b, c.c, c.d, c.e})) << i;
        }
    };
    // The low word of the last argument is x and the high word is y: (7 << 16) | 5 arrives as a =
    // 5 and b = 7.
    expect(send(platform::kMsgMouseMove, 0, (7 << 16) | 5), {{7, 5, 7, 0, 0, 1}});
    // The position sent with the button is 0, yet 5 and 7 arrive: the window passes on the
    // position stored by the mouse move. The third value, c, is the button state sent with the
    // message, as in the three button messages that follow.
    expect(send(platform::kMsgLButtonDown, 1, 0), {{5, 5, 7, 1, 0, 1}});
    expect(send(platform::kMsgRButtonDown, 3, 0), {{9, 5, 7, 3, 0, 1}});
    expect(send(platform::kMsgRButtonUp, 1, 0), {{10, 5, 7, 1, 0, 1}});
    expect(send(platform::kMsgMButtonDown, 17, 0), {{11, 5, 7, 17, 0, 1}});
    // The wheel distance is a signed 16-bit value in the high word. -240 is cast to uint16_t so
    // that its sign bits do not spill over, and at 120 units a step it arrives as a = -2. The
    // stored position is not passed here.
    expect(send(platform::kMsgMouseWheel, uintptr_t(uint16_t(-240)) << 16, 0), {{13, -2, 0, 0, 0, 1}});
    expect(send(platform::kMsgChar, 'x', 3), {{16, 'x', 3, 0, 0, 1}});
    // The wake message carries no input. It is the one row here with d set to 1.
    expect(send(platform::kMsgAppWake, 0, 0), {{3, 0, 0, 0, 1, 1}});
    expect(send(platform::kMsgKeyDown, 65, 2), {{14, 65, 2, 0, 0, 1}});

    // Shift with only the right Shift held: the plain key, then the right one.
    platform::SetKeyState(platform::kKeyRightShift, true);
    // One press gives two calls: first the plain Shift, 16, then the side that is down, 161 for
    // the right.
    expect(send(platform::kMsgKeyDown, platform::kKeyShift, 1), {{14, 16, 1, 0, 0, 1}, {14, 161, 1, 0, 0, 1}});
    platform::SetKeyState(platform::kKeyRightShift, false);
    // For the release the side comes from the key the GUI says is held. The platform's right Shift
    // has just been cleared, so the 160 expected below can come from nowhere else in this test.
    gui->heldKey = platform::kKeyLeftShift;
    expect(send(platform::kMsgKeyUp, platform::kKeyShift, 0), {{15, 16, 0, 0, 0, 1}, {15, 160, 0, 0, 0, 1}});
}

TEST_F(DesktopWndTest, CloseOfTheMainWindowAsksToQuitAndKeepsTheWindow) {
    MakeApp(false);
    ASSERT_EQ(0, MakeDesktop(8, 8));
    platform::Message message;
    // Empties the queue first, so that a quit message found below must come from the close.
    while (platform::PeekMessage(&message, 0, 0, 0, true)) {
    }
    platform::SendToWindow(desktop_->GetHWnd(), platform::kMsgClose, 0, 0);
    // The two kMsgQuit arguments limit the search to that one message, so others queued by the
    // close do not matter.
    EXPECT_TRUE(platform::PeekMessage(&message, 0, platform::kMsgQuit, platform::kMsgQuit, true));
    EXPECT_EQ(1, app_->GetWindowCount());
    EXPECT_EQ(desktop_, app_->GetMainWnd());
}

TEST_F(DesktopWndTest, ScreenshotsWriteWhatWasDrawn) {
    nuk_test::ReportCapture capture;
    MakeApp(false);
    ASSERT_EQ(0, MakeDesktop(5, 3));  // rows of 15 bytes: no 4-byte padding in the file
    // Red is a useful test colour because it shows a swap of the red and blue bytes, which grey or
    // green would hide.
    glClearColor(1.0f, 0.0f, 0.0f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT);

    ASSERT_EQ(0, desktop_->SaveScreenshot("shot.tga"));
    const std::string tga = ReadTestFile("shot.tga");
    // An 18-byte TGA header and 3 rows of 5 pixels at 3 bytes each: 18 + 45 = 63. Rows padded to 4
    // bytes would take 16 each and give 66.
    ASSERT_EQ(18u + 5 * 3 * 3, tga.size());
    // Header bytes of a TGA file: image type 2 is uncompressed true colour, 12 and 14 are the low
    // bytes of width and height, and 16 is the bits per pixel.
    EXPECT_EQ(2, tga[2]);
    EXPECT_EQ(5, tga[12]);
    EXPECT_EQ(3, tga[14]);
    EXPECT_EQ(24, tga[16]);
    // TGA stores blue, green, red, so opaque red reads 00 00 ff. The explicit length 3 is needed
    // because the string starts with zero bytes, at which a plain literal would end.
    for (size_t i = 18; i < tga.size(); i += 3)
        EXPECT_EQ(std::string("\x00\x00\xff", 3), tga.substr(i, 3)) << i;

    // Only a name ending in "jpg" (any case) is a JPEG.
    ASSERT_EQ(0, desktop_->SaveScreenshot("shot.JPG"));
    EXPECT_EQ(FIF_JPEG, FreeImage_GetFileType("shot.JPG", 0));
    ASSERT_EQ(0, desktop_->SaveScreenshot("shot.jpeg"));
    // The bytes 0, 0, 2 open a TGA header: no id field, no colour map, type 2. The name ends in
    // "jpeg", so it gets the default format.
    EXPECT_EQ(std::string("\x00\x00\x02", 3), ReadTestFile("shot.jpeg").substr(0, 3));

    ASSERT_EQ(0, desktop_->TakeScreenshot(1));
    // Names carry the time to the second. Two shots taken within one second are told apart by
    // their extension alone, and the count of two below depends on that.
    ASSERT_EQ(0, desktop_->TakeScreenshot(0));
    std::vector<std::string> names;
    // The listing takes in whatever the folder holds, so the test needs it to start absent or
    // empty.
    for (const auto& entry : std::filesystem::directory_iterator("screenshots"))
        names.push_back(entry.path().filename().string());
    ASSERT_EQ(2u, names.size());
    const std::string pattern = "sshot_\\d{4}-\\d\\d-\\d\\d_\\d\\d-\\d\\d-\\d\\d\\.(tga|jpg)";
    for (const std::string& name : names) EXPECT_TRUE(test_support::MatchesWhole(name, pattern)) << name;
    EXPECT_EQ(0, kestle_test::RlsCount(capture));
}

// A screenshot is made at its own name as written, in folders found without regard to case: a
// file whose name differs from it only in case stays as it was.
TEST_F(DesktopWndTest, AScreenshotTakesItsOwnNameInAFolderOfAnyCase) {
    nuk_test::ReportCapture capture;
    MakeApp(false);
    ASSERT_EQ(0, MakeDesktop(4, 4));
    // The test needs a file system that tells case apart, since A.TGA and a.tga must exist side by
    // side in this folder.
    std::filesystem::create_directory("Shots");
    std::filesystem::create_directory("Screenshots");
    WriteTestFile("Shots/A.TGA", "another file");
    WriteTestFile("Shots/B.JPG", "another file");
    ASSERT_EQ(0, desktop_->SaveScreenshot("shots/a.tga"));
    // The backslash counts as a folder separator as well, and the folder name is matched without
    // case.
    ASSERT_EQ(0, desktop_->SaveScreenshot("SHOTS\\b.jpg"));
    EXPECT_EQ(18u + 4 * 4 * 3, ReadTestFile("Shots/a.tga").size());
    EXPECT_EQ(FIF_JPEG, FreeImage_GetFileType("Shots/b.jpg", 0));
    EXPECT_EQ("another file", ReadTestFile("Shots/A.TGA"));
    EXPECT_EQ("another file", ReadTestFile("Shots/B.JPG"));
    // The folder of the screenshots, in another case.
    ASSERT_EQ(0, desktop_->TakeScreenshot(1));
    EXPECT_FALSE(Exists("screenshots"));
    // The empty braces make a default directory_iterator, which is the end iterator, so the
    // distance is the number of entries.
    EXPECT_EQ(1, std::distance(std::filesystem::directory_iterator("Screenshots"), {}));
    EXPECT_EQ(0, kestle_test::RlsCount(capture));
}

TEST_F(DesktopWndTest, FailedTgaScreenshotIsReported) {
    MakeApp(true);
    ASSERT_EQ(0, MakeDesktop(4, 4));
    testing::internal::CaptureStdout();
    // Nothing makes the folder beforehand, so opening the file fails and the call returns -1.
    EXPECT_EQ(-1, desktop_->SaveScreenshot("missing-folder/shot.tga"));
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_TRUE(Contains(out, "missing-folder/shot.tga")) << out;
    // The system's reason, not a code of the writer's.
    EXPECT_TRUE(Contains(out, "screenshot \"missing-folder/shot.tga\" could not be written (No such file or directory)\n"))
        << out;
    EXPECT_FALSE(Exists("missing-folder/shot.tga"));
}

TEST_F(DesktopWndTest, GammaIsDerivedFromTheRampSavedAtCreation) {
    MakeApp(false);
    ASSERT_EQ(0, MakeDesktop(4, 4));
    // Counted after creation, so that a write made while the desktop was set up does not affect
    // the comparison.
    const int writes = platform::GammaRampWriteCount();
    EXPECT_TRUE(desktop_->SetGamma(1.0f, 1.0f, 1.0f));
    EXPECT_EQ(writes, platform::GammaRampWriteCount());  // unchanged: nothing set

    EXPECT_TRUE(desktop_->SetBrightness(1.0f));  // gamma 0.25
    // Three channels of 256 entries each, so indices 0 to 255 belong to the first channel.
    uint16_t ramp[768];
    platform::GetDeviceGammaRamp(ramp);
    // In a linear ramp entry i is i * 257, which takes 255 to 65535. Entry 64 would be 16448, and
    // a gamma below 1 lifts it above that.
    EXPECT_GT(ramp[64], 64 * 257);
    // Working from the ramp now in force would stack this change on the brightening before it.
    // Entry 64 returns to exactly 16448 because the saved ramp is the base each time.
    EXPECT_TRUE(desktop_->SetBrightness(0.5f));  // gamma 1: the saved ramp again
    platform::GetDeviceGammaRamp(ramp);
    EXPECT_EQ(64 * 257, ramp[64]);
    EXPECT_EQ(65535, ramp[255]);
}

TEST_F(DesktopWndTest, PbufferDesktopSharesOrOwnsManagers) {
    nuk_test::ReportCapture capture;
    MakeApp(false);
    ASSERT_EQ(0, MakeDesktop(8, 8));
    // With sharing the pbuffer uses the parent's vertex-array manager and names the parent.
    // Without it the pbuffer has another manager and no parent desktop.
    for (bool share : {true, false}) {
        CDesktopWnd* pbuffer = new CDesktopWnd(nullptr, nullptr, 0, 0, 16, 16);
        ASSERT_EQ(0, pbuffer->CreatePbufferDesktop(desktop_, share, 8, 8, 8, 8, 24, 8, false));
        EXPECT_TRUE(pbuffer->IsPbuffer());
        // Creation leaves the pbuffer's context current, so the texture calls below run in it and
        // not in the parent's.
        EXPECT_EQ(pbuffer->GetGLRC(), platform::CurrentGlContext());
        EXPECT_EQ(share, pbuffer->GetVertexArrayManager() == desktop_->GetVertexArrayManager());
        EXPECT_EQ(share ? desktop_ : nullptr, pbuffer->GetParentDesktop());
        // Textures are shared with the parent's context either way.
        GLuint texture = 0;
        glGenTextures(1, &texture);
        // glGenTextures only reserves a name. glIsTexture would answer false later if the texture
        // had never been bound.
        glBindTexture(GL_TEXTURE_2D, texture);
        // Completes the commands in this context before another one looks at the texture.
        glFinish();
        pbuffer->Destroy();
        delete pbuffer;
        // The parent's context has to be current again before the checks, since both the texture
        // calls and the manager's buffers act on the current one.
        desktop_->Activate();
        EXPECT_EQ(GL_TRUE, glIsTexture(texture));
        glDeleteTextures(1, &texture);
        // The parent's managers still work.
        const int data = 5;
        // A manager damaged by the pbuffer's tear-down would fail this round trip. The block is
        // freed again so that nothing is left over.
        const int id = desktop_->GetVertexArrayManager()->AllocMem(sizeof data, &data, 3);
        EXPECT_NE(-1, id);
        EXPECT_EQ(0, desktop_->GetVertexArrayManager()->FreeMem(id));
    }
    EXPECT_EQ(0, kestle_test::RlsCount(capture));
}

TEST_F(DesktopWndTest, RectanglesFlipToTheBottomLeftOrigin) {
    // The rectangle arithmetic needs the size given to the constructor and no GL context, so
    // CreateGL is not called.
    CDesktopWnd wnd(nullptr, nullptr, 0, 0, 800, 600);
    const int in[4] = {10, 20, 100, 50};
    int out[4];
    wnd.VirtualToScreenRect(in, out, true);
    // The new y is the height less the old bottom edge: 600 - (20 + 50) = 530. x, width and height
    // stay as they are.
    EXPECT_EQ((std::vector<int>{10, 530, 100, 50}), std::vector<int>(out, out + 4));
    wnd.VirtualToScreenRect(in, out, false);
    EXPECT_EQ((std::vector<int>{10, 20, 100, 50}), std::vector<int>(out, out + 4));
    EXPECT_EQ(600, wnd.GetOrthoTop());
    EXPECT_EQ(800, wnd.GetViewportWidth());
    EXPECT_EQ(1.0f, wnd.GetScaleX());
}

}  // namespace

namespace {

TEST_F(DesktopWndTest, DesktopOfNoSizeAsTheConverterMakesItStillHasAContext) {
    MakeApp(false);
    // Made by hand in place of MakeDesktop, so the test also has to add the window and name it the
    // main one.
    CDesktopWnd* wnd = new CDesktopWnd(nullptr, nuk::CStr(""), nullptr, 1, 1, 0, 0);
    ASSERT_EQ(0, wnd->CreateGL(1.0f, 0, 0, 0, 0, false, true, false, false, nullptr));
    app_->AddWindow(wnd);
    app_->SetMainWnd(wnd);
    EXPECT_TRUE(wnd->IsContextCurrent());
    EXPECT_NE(nullptr, glGetString(GL_VERSION));
    EXPECT_EQ(0, wnd->SaveScreenshot("empty.tga"));  // nothing to read, a header alone
    EXPECT_EQ(18u, ReadTestFile("empty.tga").size());
}

}  // namespace

namespace {

TEST_F(DesktopWndAloneFreshProcess, MultisamplingFallsBackWithoutThePixelFormatExtension) {
    MakeApp(true);
    // Has to be set before MakeDesktop, because the key is read during start-up.
    app_->GetConfig()->SetInt("system/antialiasing", 4);
    testing::internal::CaptureStdout();
    ASSERT_EQ(0, MakeDesktop(8, 8));
    const std::string out = testing::internal::GetCapturedStdout();
    // Four samples were asked for. Without the extension the desktop settles for 1 and start-up
    // still returns 0.
    EXPECT_EQ(1, desktop_->GetSampleCount());
    EXPECT_FALSE(Contains(out, "samples:")) << out;
    EXPECT_TRUE(desktop_->IsContextCurrent());  // the probe's context is gone, this one current
}

TEST_F(DesktopWndTest, GlCheckReportsErrorsAndCallsWithoutTheMainContext) {
    MakeApp(true);
    ASSERT_EQ(0, MakeDesktop(8, 8));
    testing::internal::CaptureStdout();
    // Not a valid capability, so GL records an invalid-enumerant error for the next check to find.
    glEnable(0x7FFF);
    CheckGL("here.cpp", 12);
    CheckGL("here.cpp", 13);  // the error was taken by the first check
    std::string out = testing::internal::GetCapturedStdout();
    EXPECT_TRUE(Contains(out, "<ERROR> here.cpp:12 ogl_err:invalid enumerant\n")) << out;
    EXPECT_FALSE(Contains(out, "here.cpp:13"));

    // With no context current, both the context and the surface read zero, which gives the two
    // zero values in the warning.
    platform::MakeGlCurrent(0, 0);
    testing::internal::CaptureStdout();
    CheckGL("there.cpp", 7);
    out = testing::internal::GetCapturedStdout();
    EXPECT_TRUE(Contains(out, "<WARNING> current: 0x00000000 0x00000000 expected: ")) << out;
    EXPECT_TRUE(Contains(out, "<ERROR> Wrong OpenGL context at there.cpp:7\n")) << out;
    // Puts the context back, so that what follows, tear-down included, does not run without one.
    desktop_->Activate();
    EXPECT_TRUE(desktop_->IsContextCurrent());
}

}  // namespace

namespace {

TEST_F(DesktopWndTest, ClippedMouseFollowsTheApplicationsActivation) {
    MakeApp(true);
    // Set before the desktop is made. The clip itself is checked once the window has been shown.
    app_->GetConfig()->SetBool("clipMouse", true);
    ASSERT_EQ(0, MakeDesktop(8, 8));
    desktop_->Show();
    EXPECT_TRUE(desktop_->IsMouseClipped());
    // Only the return value matters here: it tells whether a clip is in force, and null means that
    // the rectangle is not wanted.
    EXPECT_TRUE(platform::GetClipCursor(nullptr));
    // The first argument is 0 when the application loses activation and 1 when it gains it. The
    // clip is dropped and then taken up again to match.
    platform::SendToWindow(desktop_->GetHWnd(), platform::kMsgActivateApp, 0, 0);
    EXPECT_FALSE(platform::GetClipCursor(nullptr));
    platform::SendToWindow(desktop_->GetHWnd(), platform::kMsgActivateApp, 1, 0);
    EXPECT_TRUE(platform::GetClipCursor(nullptr));
    app_->RemoveWindow(desktop_);
    EXPECT_FALSE(platform::GetClipCursor(nullptr));  // released with the window
}

TEST_F(DesktopWndTest, ANewClientSizeGetsASurfaceOfThatSize) {
    MakeApp(false);
    ASSERT_EQ(0, MakeDesktop(8, 8));
    // Called directly, as if the window had just been given a client area of 20 by 10.
    desktop_->OnSize(20, 10, platform::kSizeRestored);
    int width = 0;
    int height = 0;
    ASSERT_TRUE(platform::GetGlSurfaceSize(desktop_->GetDC(), &width, &height));
    EXPECT_EQ(20, width);
    EXPECT_EQ(10, height);
    EXPECT_TRUE(desktop_->IsContextCurrent());
    EXPECT_EQ(0, desktop_->SaveScreenshot("wide.tga"));
    // 18 + 20 * 10 * 3 = 618 bytes, so the screenshot follows the new size and not the 8 by 8 of
    // creation.
    EXPECT_EQ(18u + 20 * 10 * 3, ReadTestFile("wide.tga").size());

    // SetClientSize resizes the window around the client area it asks for.
    EXPECT_EQ(20, desktop_->SetClientSize(20, 10, false));
    // The result is not a plain success flag: the call above, with false, returns 20, and this
    // one, with true, returns 1. The window is measured after this call.
    EXPECT_EQ(1, desktop_->SetClientSize(30, 12, true));
    platform::Rect outer;
    platform::Rect client;
    platform::GetWindowInfo(desktop_->GetHWnd(), &outer, &client);
    // The size is taken as a difference of edges, so it does not matter where the client rectangle
    // starts.
    EXPECT_EQ(30, client.right - client.left);
    EXPECT_EQ(12, client.bottom - client.top);
}

}  // namespace
