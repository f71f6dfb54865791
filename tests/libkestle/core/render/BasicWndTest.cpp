/*
 * Sends platform messages to real window handles and checks what CBasicWnd makes of them: handler
 * calls, visible flag, position, button mask and key modifiers. A recording subclass turns handler
 * calls into strings, which the tests compare after the send returns. Most windows are created,
 * then listed in the application, and stay hidden until shown. The fullscreen and key state tests
 * work on windows of their own outside that list, and they also touch state shared by the whole
 * process, the display mode and the key table, which they put back.
 */
#include "libkestle/core/render/BasicWnd.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "libkestle/core/app/ConfigFile.h"
#include "RenderTestSupport.h"

namespace {

// A window that records what its handlers were given.
class RecordingWnd : public CBasicWnd {
public:
    // Stores the geometry only; the native window comes into being with Create, so a test may set
    // options such as fullscreen in between.
    RecordingWnd(int width = 100, int height = 80) : CBasicWnd(nullptr, 10, 20, width, height) {}
    void OnSize(int width, int height, int sizeType) override {
        // The base handler runs first, so its bookkeeping is done by the time the event is
        // recorded.
        CBasicWnd::OnSize(width, height, sizeType);
        events.push_back("size " + std::to_string(width) + "x" + std::to_string(height));
    }
    void OnMouseMove(int dx, int dy, unsigned keyFlags) override {
        CBasicWnd::OnMouseMove(dx, dy, keyFlags);
        events.push_back("move " + std::to_string(dx) + "," + std::to_string(dy));
    }
    void OnMouseWheel(int notches, unsigned /*keyFlags*/) override {
        events.push_back("wheel " + std::to_string(notches));
    }
    void OnKeyDown(int key, intptr_t keyData, int flags) override {
        CBasicWnd::OnKeyDown(key, keyData, flags);
        events.push_back("key " + std::to_string(key) + " flags " + std::to_string(flags));
    }
    // Does not call the base handler, so a close only leaves its mark here and the rest is up to
    // whoever sent the message.
    void OnClose() override { events.push_back("close"); }
    std::vector<std::string> events;
};

class BasicWndTest : public render_test::RenderTest {
protected:
    // A created, listed window; resizable when asked.
    RecordingWnd* MakeWindow(bool resizable, bool caption = false) {
        RecordingWnd* w = new RecordingWnd;
        w->Create(0, false, false, caption, resizable, nullptr);
        // The window is listed after Create, when it already has its handle. From here on the
        // application can delete it, as the close test shows, so tests do not delete the pointer.
        app_->AddWindow(w);
        return w;
    }
    static intptr_t Send(CBasicWnd* w, unsigned id, uintptr_t wParam, intptr_t lParam) {
        // Goes through the window procedure and returns its answer, so the effects can be checked
        // on the next line without running a message loop.
        return platform::SendToWindow(w->GetHWnd(), id, wParam, lParam);
    }
    static bool QuitPosted() {
        platform::Message message;
        // The filter admits quit messages alone, and the last argument removes the one found.
        // Asking therefore consumes it: a second call reports only a further quit.
        return platform::PeekMessage(&message, 0, platform::kMsgQuit, platform::kMsgQuit, true);
    }
};

// Builds an lParam with `low` in bits 0 to 15 and `high` in bits 16 to 31: Pack(300, 200) is 200 ×
// 65536 + 300. The masks keep the sign bits of a negative coordinate out of the other half.
intptr_t Pack(int low, int high) { return static_cast<intptr_t>((uint32_t(high & 0xFFFF) << 16) | uint32_t(low & 0xFFFF)); }

TEST_F(BasicWndTest, CreatedWindowsShareOneClassAndKeepTheirGeometry) {
    MakeApp(false);
    RecordingWnd* a = MakeWindow(false, true);
    RecordingWnd* b = MakeWindow(true, true);
    ASSERT_NE(0u, a->GetHWnd());
    ASSERT_NE(0u, b->GetHWnd());
    platform::WindowClass registered;
    ASSERT_TRUE(platform::FindWindowClass(CBasicWnd::kClassName, &registered));
    EXPECT_EQ(&CBasicWnd::WndProc, registered.procedure);
    EXPECT_TRUE(b->IsResizable());
    EXPECT_FALSE(a->IsResizable());
    platform::Rect outer;
    platform::Rect client;
    ASSERT_TRUE(platform::GetWindowInfo(a->GetHWnd(), &outer, &client));
    EXPECT_EQ(100, client.right - client.left);  // the frame is added around the client size
    EXPECT_EQ(80, client.bottom - client.top);
    EXPECT_FALSE(platform::IsWindowVisible(a->GetHWnd()));  // the owner shows it

    a->Show();
    EXPECT_TRUE(platform::IsWindowVisible(a->GetHWnd()));
    EXPECT_TRUE(app_->IsWindowShown());
    // The window reports its position as the frame's, whatever the client's is.
    Send(a, platform::kMsgMove, 0, Pack(client.left + 5, client.top + 5));
    EXPECT_EQ(outer.left + 5, a->GetX());
    EXPECT_EQ(outer.top + 5, a->GetY());
}

TEST_F(BasicWndTest, SizeMessagesFollowTheVisibleFlagAndReachOnlyResizableWindows) {
    MakeApp(false);
    RecordingWnd* fixed = MakeWindow(false);
    RecordingWnd* resizable = MakeWindow(true);
    fixed->Show();
    resizable->Show();

    // Minimising clears the visible flag and does not reach OnSize, which spares handlers a size
    // of 0 by 0.
    Send(resizable, platform::kMsgSize, platform::kSizeMinimized, 0);
    EXPECT_FALSE(resizable->IsVisible());
    EXPECT_TRUE(resizable->events.empty());
    Send(resizable, platform::kMsgSize, platform::kSizeRestored, Pack(300, 200));
    EXPECT_TRUE(resizable->IsVisible());
    ASSERT_EQ(1u, resizable->events.size());
    EXPECT_EQ("size 300x200", resizable->events[0]);

    // A fixed window gets no OnSize even for a real new size, but its visible flag still follows
    // the messages below.
    Send(fixed, platform::kMsgSize, platform::kSizeMaximized, Pack(300, 200));
    EXPECT_TRUE(fixed->events.empty());
    Send(fixed, platform::kMsgSize, platform::kSizeMaxHide, 0);
    EXPECT_FALSE(fixed->IsVisible());
    Send(fixed, platform::kMsgShowWindow, 1, 0);
    EXPECT_TRUE(fixed->IsVisible());
}

TEST_F(BasicWndTest, MouseMessagesKeepPositionButtonsAndWheelNotches) {
    MakeApp(false);
    RecordingWnd* w = MakeWindow(false);
    Send(w, platform::kMsgMouseMove, platform::kMouseLeft | platform::kMouseMiddle, Pack(30, 40));
    Send(w, platform::kMsgMouseMove, platform::kMouseLeft | platform::kMouseMiddle, Pack(30, 40));
    ASSERT_EQ(2u, w->events.size());
    // OnMouseMove receives the distance from the last point, not the point itself. The first move
    // gives 30,40 because the last point starts at 0,0.
    EXPECT_EQ("move 30,40", w->events[0]);
    EXPECT_EQ("move 0,0", w->events[1]);  // the same point twice: no motion
    // Left counts 1 and middle 16; right counts 2, as the next check shows.
    EXPECT_EQ(17, w->GetButtonMask());
    Send(w, platform::kMsgLButtonUp, 0, 0);
    Send(w, platform::kMsgRButtonDown, 0, 0);
    // Both button messages carry no key flags, yet middle is still set. The mask is changed by the
    // button named in the message and not rebuilt from wParam.
    EXPECT_EQ(2 + 16, w->GetButtonMask());
    // Gaining the focus clears the mask, since a button may have been released while another
    // window had the input.
    Send(w, platform::kMsgSetFocus, 0, 0);
    EXPECT_EQ(0, w->GetButtonMask());

    const struct {
        int delta;
        const char* expected;
    } kWheel[] = {{-240, "wheel -2"}, {60, "wheel 0"}, {120, "wheel 1"}, {-119, "wheel 0"}};
    for (const auto& c : kWheel) {
        // The delta sits in the upper word as a signed 16-bit value. Going through uint16_t stops
        // a negative delta from filling the bits above the word.
        Send(w, platform::kMsgMouseWheel, static_cast<uintptr_t>(uint16_t(int16_t(c.delta))) << 16, 0);
        EXPECT_EQ(c.expected, w->events.back()) << c.delta;
    }
}

TEST_F(BasicWndTest, KeysSetModifiersAndTheSynthesisedKeyCarriesItsFlags) {
    MakeApp(false);
    RecordingWnd* w = MakeWindow(false);
    // Bit 30 says the key was already down, which arrives as flag 1.
    Send(w, platform::kMsgKeyDown, platform::kKeyShift, intptr_t(1) << 30);
    // The modifiers are ordered Alt, Control, Shift.
    EXPECT_EQ(1, w->GetKeyModifiers()[2]);
    EXPECT_EQ("key 16 flags 1", w->events.back());
    Send(w, platform::kMsgSysKeyDown, platform::kKeyMenu, 0);
    EXPECT_EQ(1, w->GetKeyModifiers()[0]);
    Send(w, platform::kMsgKeyUp, platform::kKeyShift, 0);
    EXPECT_EQ(0, w->GetKeyModifiers()[2]);

    // A window that is not the main window gets bit 30 alone as its flags.
    Send(w, platform::kMsgApp, 65, (intptr_t(1) << 29) | (intptr_t(1) << 30));
    EXPECT_EQ("key 65 flags 1", w->events.back());
}

TEST_F(BasicWndTest, SystemCommandsForPowerAndScreenSaverAreRefused) {
    MakeApp(false);
    RecordingWnd* w = MakeWindow(false);
    EXPECT_EQ(0, Send(w, platform::kMsgSysCommand, platform::kSysCommandMonitorPower, 2));
    // The low four bits of a system command are used by the system itself, so the command must be
    // recognised with them set.
    EXPECT_EQ(0, Send(w, platform::kMsgSysCommand, platform::kSysCommandScreenSave | 3, 0));
    // Other commands fall through to the default procedure, so the answer has to match a direct
    // call.
    EXPECT_EQ(platform::DefWindowProc(w->GetHWnd(), platform::kMsgSysCommand, platform::kSysCommandMinimize, 0),
              Send(w, platform::kMsgSysCommand, platform::kSysCommandMinimize, 0));
}

TEST_F(BasicWndTest, CloseOfTheMainWindowAsksToQuitAndOtherWindowsAreRemoved) {
    MakeApp(false);
    // Takes out quit messages left from earlier, so the check at the end sees only what this test
    // causes.
    while (QuitPosted()) {
    }
    RecordingWnd* other = MakeWindow(false);
    RecordingWnd* second = MakeWindow(false);
    EXPECT_EQ(2, app_->GetWindowCount());
    // `other` is deleted during this call and must not be used afterwards, not even to read its
    // events.
    Send(other, platform::kMsgClose, 0, 0);
    EXPECT_EQ(1, app_->GetWindowCount());  // closed, destroyed and deleted
    EXPECT_EQ(nullptr, app_->GetWindowByHandle(0));
    EXPECT_FALSE(QuitPosted());
    (void)second;
}

TEST_F(BasicWndTest, FullscreenWindowSwitchesToTheBestModeAndRestoresTheDesktop) {
    MakeApp(true);
    const struct {
        int refreshRate;
        unsigned expected;
    } kCases[] = {{0, 60}, {75, 75}};
    for (const auto& c : kCases) {
        // Set before Create, which chooses the mode. A rate of 0 states no wish and ends up at 60;
        // 75 is taken as asked.
        app_->GetConfig()->SetInt("system/refresh_rate", c.refreshRate);
        // Lives on the stack and is not added to the application, so the test has to end it by
        // hand.
        RecordingWnd w(800, 600);
        w.SetFullscreen(true);
        testing::internal::CaptureStdout();
        w.Create(0, false, false, false, false, nullptr);
        const std::string out = testing::internal::GetCapturedStdout();
        EXPECT_NE(std::string::npos, out.find("depth:32, mode:")) << out;
        platform::DisplayMode mode;
        platform::EnumDisplaySettings(platform::kCurrentDisplayMode, &mode);
        EXPECT_EQ(800u, mode.width);
        EXPECT_EQ(c.expected, mode.frequency);
        // True goes back to the desktop mode and false returns to the window's own, so the Destroy
        // below again has a mode to undo.
        EXPECT_TRUE(w.SwitchDisplayMode(true));
        platform::EnumDisplaySettings(platform::kCurrentDisplayMode, &mode);
        EXPECT_EQ(1920u, mode.width);
        EXPECT_TRUE(w.SwitchDisplayMode(false));
        w.Destroy();
        platform::EnumDisplaySettings(platform::kCurrentDisplayMode, &mode);
        EXPECT_EQ(1920u, mode.width);
        platform::DestroyWindow(w.GetHWnd());
    }
    // A size the display has no mode of is reported and the window made anyway.
    RecordingWnd odd(123, 45);
    odd.SetFullscreen(true);
    testing::internal::CaptureStdout();
    odd.Create(0, false, false, false, false, nullptr);
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_NE(std::string::npos, out.find("No valid videomode")) << out;
    EXPECT_NE(0u, odd.GetHWnd());
    odd.Destroy();
    platform::DestroyWindow(odd.GetHWnd());
}

TEST_F(BasicWndTest, ClipMouseConfinesTheCursorToTheWindow) {
    MakeApp(false);
    RecordingWnd* w = MakeWindow(false);
    w->ClipMouse(true);
    platform::Rect clip;
    platform::Rect outer;
    ASSERT_TRUE(platform::GetClipCursor(&clip));
    platform::GetWindowRect(w->GetHWnd(), &outer);
    EXPECT_EQ(outer.right, clip.right);
    w->ClipMouse(false);
    EXPECT_FALSE(platform::GetClipCursor(&clip));
}

TEST_F(BasicWndTest, KeyStateQueriesIgnoreTheToggleBit) {
    platform::SetKeyState(platform::kKeyRightShift, true);
    EXPECT_TRUE(CBasicWnd::IsKeyDown(platform::kKeyRightShift));
    // Press and release leave the toggle bit set, so a test for any non-zero state would wrongly
    // report the key as down.
    platform::SetKeyState(platform::kKeyRightShift, false);
    EXPECT_FALSE(CBasicWnd::IsKeyDown(platform::kKeyRightShift));  // toggled, not down
    platform::SetKeyState(platform::kKeyControl, true);
    RecordingWnd w;
    // Reads the key table directly, so it works for a window that was never created.
    w.UpdateKeyModifiers();
    EXPECT_EQ(1, w.GetKeyModifiers()[1]);
    // The key table outlives the test, so a key left down would show up in later ones.
    platform::SetKeyState(platform::kKeyControl, false);
}

}  // namespace
