/*
 * Drives window classes, messages, geometry, key state, cursor clipping, display modes and the
 * gamma ramp through the platform calls. The window tests share one class whose procedure records
 * what it receives, so each can check which messages a call sent and in what order. The fixture
 * registers that class and empties the record before each of them. The state tests need no window,
 * but they change state that outlives a single call, so some first bring it to a known value or
 * put it back at the end.
 */
#include "platform/Window.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// Filled by the class procedure during creation, dispatch and other window calls; a test clears it
// again midway when only later messages matter.
std::vector<platform::Message> g_received;

intptr_t RecordingProc(platform::WindowHandle window, unsigned id, uintptr_t wParam, intptr_t lParam) {
    g_received.push_back({window, id, wParam, lParam});
    // A value other than 0, so that the dispatch check can tell the procedure's own result was
    // passed back.
    return 7;
}

void RegisterTestClass() {
    platform::WindowClass windowClass;
    windowClass.name = L"windowTestClass";
    windowClass.procedure = &RecordingProc;
    // The result is ignored on purpose: a name already registered is refused, which is harmless
    // here because the class and its procedure are the same for every test.
    platform::RegisterWindowClass(windowClass);
}

class WindowTest : public testing::Test {
protected:
    void SetUp() override {
        RegisterTestClass();
        g_received.clear();
    }
};

TEST_F(WindowTest, ClassIsRegisteredOnceAndCreatesWindowsThatGetCreate) {
    platform::WindowClass again;
    again.name = L"windowTestClass";
    again.procedure = &RecordingProc;
    // SetUp has already registered the name, so this second attempt must fail.
    EXPECT_FALSE(platform::RegisterWindowClass(again));
    EXPECT_TRUE(platform::FindWindowClass(L"windowTestClass", nullptr));
    EXPECT_FALSE(platform::FindWindowClass(L"noSuchClass", nullptr));
    EXPECT_EQ(0u, platform::CreateClassWindow(L"noSuchClass", L"", 0, 0, 0, 0, 10, 10));

    const platform::WindowHandle window =
        platform::CreateClassWindow(L"windowTestClass", L"t", platform::kStylePopup, 0, 5, 6, 100, 50);
    ASSERT_NE(0u, window);
    // Exactly one message since SetUp also shows that the failed creation above sent nothing to
    // this procedure.
    ASSERT_EQ(1u, g_received.size());
    EXPECT_EQ(platform::kMsgCreate, g_received[0].id);
    // Posted input reaches the class procedure through the queue.
    ASSERT_TRUE(platform::PostToWindow(window, platform::kMsgKeyDown, 65, 0));
    platform::Message message;
    ASSERT_TRUE(platform::PeekMessage(&message, window, 0, 0, true));
    EXPECT_EQ(7, platform::DispatchMessage(message));
    EXPECT_EQ(platform::kMsgKeyDown, g_received.back().id);

    EXPECT_TRUE(platform::DestroyWindow(window));
    EXPECT_EQ(platform::kMsgDestroy, g_received.back().id);
    // The first call ended the handle's life, so a second destroy reports failure.
    EXPECT_FALSE(platform::DestroyWindow(window));
}

TEST_F(WindowTest, GeometryFollowsTheStyleAndMovesSendTheirMessages) {
    // The rectangle starts as the wanted client area, 200 by 100, and is grown to the outer size
    // for this style. Creating the window with that outer size must give the same client area
    // back.
    platform::Rect rect{0, 0, 200, 100};
    const uint32_t captioned = platform::kStylePopup | platform::kStyleCaption | platform::kStyleSysMenu;
    platform::AdjustWindowRect(&rect, captioned, platform::kExStyleAppWindow);
    const platform::WindowHandle window = platform::CreateClassWindow(
        L"windowTestClass", L"t", captioned, 0, 10, 20, rect.right - rect.left, rect.bottom - rect.top);
    platform::Rect outer;
    platform::Rect client;
    ASSERT_TRUE(platform::GetWindowInfo(window, &outer, &client));
    EXPECT_EQ(200, client.right - client.left);
    EXPECT_EQ(100, client.bottom - client.top);
    EXPECT_GT(client.top - outer.top, client.left - outer.left);  // the caption is on top

    g_received.clear();
    // Left goes from 10 to 30 and the width grows by 10, so one call causes both a move and a size
    // message, the move first.
    ASSERT_TRUE(platform::SetWindowPos(window, 30, 20, outer.right - outer.left + 10, outer.bottom - outer.top));
    ASSERT_EQ(2u, g_received.size());
    EXPECT_EQ(platform::kMsgMove, g_received[0].id);
    EXPECT_EQ(platform::kMsgSize, g_received[1].id);
    // The size message packs the client area into lParam, width in the low 16 bits and height in
    // the next 16: 200 + 10 gives 210, and the height stays 100.
    EXPECT_EQ(210, g_received[1].lParam & 0xFFFF);
    EXPECT_EQ(100, (g_received[1].lParam >> 16) & 0xFFFF);
    platform::DestroyWindow(window);
}

TEST_F(WindowTest, ShowHideAndMinimiseSendTheirMessagesOnlyOnChange) {
    const platform::WindowHandle window =
        platform::CreateClassWindow(L"windowTestClass", L"t", platform::kStylePopup, 0, 0, 0, 40, 30);
    g_received.clear();
    // The result tells whether the window was visible before the call, hence false and then true.
    // The second call changes nothing, so only one message is recorded.
    EXPECT_FALSE(platform::ShowWindow(window, platform::kShowShow));
    EXPECT_TRUE(platform::ShowWindow(window, platform::kShowShow));
    ASSERT_EQ(1u, g_received.size());
    EXPECT_EQ(platform::kMsgShowWindow, g_received[0].id);
    EXPECT_EQ(1u, g_received[0].wParam);
    EXPECT_TRUE(platform::IsWindowVisible(window));

    platform::ShowWindow(window, platform::kShowMinimize);
    EXPECT_EQ(platform::kMsgSize, g_received.back().id);
    EXPECT_EQ(uintptr_t(platform::kSizeMinimized), g_received.back().wParam);
    platform::ShowWindow(window, platform::kShowRestore);
    EXPECT_EQ(uintptr_t(platform::kSizeRestored), g_received.back().wParam);
    // Restoring reports the full width of 40 again, as this plain popup has no frame to take from
    // it.
    EXPECT_EQ(40, g_received.back().lParam & 0xFFFF);

    platform::ShowWindow(window, platform::kShowHide);
    EXPECT_EQ(platform::kMsgShowWindow, g_received.back().id);
    EXPECT_EQ(0u, g_received.back().wParam);
    EXPECT_FALSE(platform::IsWindowVisible(window));
    platform::DestroyWindow(window);
}

TEST(WindowStateTest, KeysToggleAndClippingIsRecorded) {
    // Releasing the key first makes the next press a real change from up to down, whatever state
    // it was in.
    platform::SetKeyState(0x41, false);
    const short before = platform::GetKeyState(0x41);
    platform::SetKeyState(0x41, true);
    // The down state is the high bit, which makes the short negative; bit 0 is the toggle and is
    // masked off, so -128 and -127 both pass.
    EXPECT_EQ(-128, platform::GetKeyState(0x41) & ~1);
    EXPECT_NE(before & 1, platform::GetKeyState(0x41) & 1);
    platform::SetKeyState(0x41, true);  // held: no second toggle
    EXPECT_NE(before & 1, platform::GetKeyState(0x41) & 1);
    platform::SetKeyState(0x41, false);
    // Release clears the down state only; the toggle bit is masked here because it may be either
    // value.
    EXPECT_EQ(0, platform::GetKeyState(0x41) & ~1);
    EXPECT_EQ(0, platform::GetKeyState(300));

    const platform::Rect rect{1, 2, 3, 4};
    platform::ClipCursor(&rect);
    platform::Rect clipped;
    EXPECT_TRUE(platform::GetClipCursor(&clipped));
    EXPECT_EQ(3, clipped.right);
    platform::ClipCursor(nullptr);
    EXPECT_FALSE(platform::GetClipCursor(&clipped));
}

TEST(WindowStateTest, DisplayModesComeFromTheFixedListAndTheDesktopIsRestored) {
    platform::DisplayMode current;
    ASSERT_TRUE(platform::EnumDisplaySettings(platform::kCurrentDisplayMode, &current));
    EXPECT_EQ(32u, current.bitsPerPel);
    EXPECT_EQ(124u, current.size);
    // Modes are numbered from 0, and the first index past the list answers false, which ends the
    // loop.
    int count = 0;
    platform::DisplayMode mode;
    while (platform::EnumDisplaySettings(count, &mode)) ++count;
    EXPECT_GT(count, 10);

    platform::DisplayMode wanted;
    // The fields mask names the members that count in the request.
    wanted.fields = platform::kModeWidth | platform::kModeHeight | platform::kModeBitsPerPel;
    wanted.width = 800;
    wanted.height = 600;
    wanted.bitsPerPel = 16;
    EXPECT_EQ(platform::kChangeSuccessful, platform::ChangeDisplaySettings(&wanted, platform::kChangeTest));
    // Reading the mode back shows that the trial request was accepted without being applied.
    platform::EnumDisplaySettings(platform::kCurrentDisplayMode, &mode);
    EXPECT_EQ(1920u, mode.width);  // a test changes nothing
    EXPECT_EQ(platform::kChangeSuccessful, platform::ChangeDisplaySettings(&wanted, platform::kChangeFullscreen));
    platform::EnumDisplaySettings(platform::kCurrentDisplayMode, &mode);
    EXPECT_EQ(800u, mode.width);
    // One pixel off a listed width is refused, not rounded to the nearest mode.
    wanted.width = 801;
    EXPECT_EQ(platform::kChangeBadMode, platform::ChangeDisplaySettings(&wanted, 0));
    // A null mode returns to the desktop's own, which also leaves 1920 wide in place for tests
    // that run later.
    EXPECT_EQ(platform::kChangeSuccessful, platform::ChangeDisplaySettings(nullptr, 0));
    platform::EnumDisplaySettings(platform::kCurrentDisplayMode, &mode);
    EXPECT_EQ(1920u, mode.width);
}

TEST(WindowStateTest, GammaRampStartsAsIdentityAndKeepsWhatIsSet) {
    // Three runs of 256 entries, where entry i of a run starts as 257 * i: 255 gives 65535, and
    // index 512 + 10 is entry 10 of the third run, 2570.
    uint16_t ramp[768];
    ASSERT_TRUE(platform::GetDeviceGammaRamp(ramp));
    EXPECT_EQ(0, ramp[0]);
    EXPECT_EQ(65535, ramp[255]);
    EXPECT_EQ(257 * 10, ramp[512 + 10]);
    const int writes = platform::GammaRampWriteCount();
    // Entry 3 is not among those checked above, so leaving it changed does not upset a repeated
    // run in the same process.
    ramp[3] = 1;
    ASSERT_TRUE(platform::SetDeviceGammaRamp(ramp));
    uint16_t back[768];
    platform::GetDeviceGammaRamp(back);
    EXPECT_EQ(1, back[3]);
    EXPECT_EQ(writes + 1, platform::GammaRampWriteCount());
}

}  // namespace
