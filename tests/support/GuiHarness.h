#pragma once
// Test helper of the GUI: an application with a console and a desktop window on a real
// OpenGL context (Mesa through EGL, no display), shown so that its GUI window manager is
// started; a GUI clock that moves only when the test moves it; synthetic input handed to
// CGUIWndManager::ProcessMessage the way the desktop hands it; and a recorder of the
// notifications (OnChildNotify) that a test's windows receive.
//
//   class MyGuiTest : public gui_test::GuiTest {};
//   TEST_F(MyGuiTest, PressFocusesTheChild) {
//       auto* main = AddMainWnd<gui_test::RecordingWnd>(0, 0, 200, 100);
//       ...
//       MoveTo(20, 20);
//       Click();
//       EXPECT_EQ(..., Recorder().Codes());
//   }

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <type_traits>
#include <string>
#include <vector>

#include "../NUK/ReportCapture.h"
#include "../libkestle/ReportHelpers.h"
#include "libkestle/core/app/BasicApp.h"
#include "libkestle/core/app/ConfigFile.h"
#include "libkestle/core/app/Console.h"
#include "libkestle/core/app/Timer.h"
#include "libkestle/core/render/DesktopWnd.h"
#include "libkestle/gui/GUICodes.h"
#include "libkestle/gui/Wnd.h"
#include "libkestle/gui/WndManager.h"
#include "platform/GuiSystem.h"
#include "platform/MessageQueue.h"
#include "support/TempDir.h"

namespace gui_test {

// The counter behind every timer of the application: it moves by Advance, and by step on
// every read when a step is set (for code that waits inside a loop, like a modal loop).
class GuiClock : public ITimerClock {
public:
    int64_t Counter() const override {
        now_ += step_;
        return now_;
    }
    int64_t Frequency() const override { return 1000; }
    void Advance(int64_t ms) { now_ += ms; }
    void SetStepPerRead(int64_t ms) { step_ = ms; }

private:
    mutable int64_t now_ = 1000000;
    int64_t step_ = 0;
};

// One notification a recorded window received.
struct SNotice {
    std::string receiver;
    std::string sender;
    int code;
};

class NotifyRecorder {
public:
    void Add(const std::string& receiver, const char* sender, int code) {
        notices_.push_back({receiver, sender != nullptr ? sender : "", code});
    }
    const std::vector<SNotice>& Notices() const { return notices_; }
    // The codes in order, optionally only those sent by sender.
    std::vector<int> Codes(const std::string& sender = std::string()) const {
        std::vector<int> codes;
        for (const SNotice& n : notices_)
            if (sender.empty() || n.sender == sender) codes.push_back(n.code);
        return codes;
    }
    // "sender:code" in order, for readable failures.
    std::vector<std::string> Trace() const {
        std::vector<std::string> trace;
        for (const SNotice& n : notices_) trace.push_back(n.sender + ":" + std::to_string(n.code));
        return trace;
    }
    void Clear() { notices_.clear(); }

private:
    std::vector<SNotice> notices_;
};

// A component of class Base whose notifications go to a recorder.
template <class Base>
class Recording : public Base {
public:
    Recording(CDesktopWnd* owner, NotifyRecorder* recorder) : Base(owner), recorder_(recorder) {}
    bool OnChildNotify(const char* childName, int code, CGUICmdTarget* sender) override {
        if (recorder_ != nullptr) recorder_->Add(this->GetName().GetText(), childName, code);
        return Base::OnChildNotify(childName, code, sender);
    }

private:
    NotifyRecorder* recorder_;
};

using RecordingWnd = Recording<CGUIWnd>;

inline const SMsgTypeSetting* AllGuiMessagesToStdout() {
    static const SMsgTypeSetting kAll[LAST_MSG] = {
        {1, 5, 0}, {1, 5, 0}, {1, 5, 0}, {1, 5, 0}, {1, 5, 0}, {1, 5, 0}, {1, 5, 0},
        {1, 5, 0}, {1, 5, 0}, {1, 5, 0}, {1, 5, 0}, {1, 5, 0}, {1, 5, 0}, {1, 5, 0},
    };
    return kAll;
}

class GuiTest : public test_support::TempDirTest {
protected:
    void SetUp() override {
        TempDirTest::SetUp();
        PrepareFiles();
        capture_ = std::make_unique<nuk_test::ReportCapture>();
        app_ = std::make_unique<CBasicApp>(nullptr, "", &clock_);
        app_->Init(0, nullptr, LAST_MSG, AllGuiMessagesToStdout(), 0, "1.0", "tester");
        // No frame waits for the wall clock, and no sound device is opened.
        app_->GetConfig()->SetInt("fpslimit", 0);
        app_->GetConfig()->SetBool("nosound", true);
        const std::string pack = LocalizationPackFile();
        desktop_ = pack.empty() ? new CDesktopWnd(MakeManager(), nullptr, 0, 0, kDesktopWidth, kDesktopHeight)
                                : new CDesktopWnd(MakeManager(), nuk::CStr(pack.c_str()), nullptr, 0, 0,
                                                  kDesktopWidth, kDesktopHeight);
        ASSERT_EQ(0, desktop_->CreateGL(1.0f, 0, 0, DepthBits(), 0, false, true, false, false, nullptr));
        app_->AddWindow(desktop_);
        app_->SetMainWnd(desktop_);
        desktop_->Show();
        app_->UpdateActiveState();
        Pump();
        capture_->Clear();
    }
    void TearDown() override {
        app_.reset();
        platform::SetPostingFails(false);
        platform::SetSysColorTable(nullptr);
        if (capturing_) testing::internal::GetCapturedStdout();
        capture_.reset();
        TempDirTest::TearDown();
    }

    // Depth-buffer bits of the desktop's context (none unless a test asks).
    virtual int DepthBits() { return 0; }
    // The window manager the desktop is made with; tests may give their own.
    virtual CGUIWndManager* MakeManager() { return nullptr; }
    // Runs in the fresh temporary folder before the application starts: files the desktop
    // reads when it is shown (a font table and its fonts) go in here.
    virtual void PrepareFiles() {}
    // The localization pack file the desktop loads its languages from ("": none).
    virtual std::string LocalizationPackFile() { return std::string(); }

    CGUIWndManager& Gui() { return *desktop_->GetGUIWndManager(); }
    CDesktopWnd* Desktop() { return desktop_; }
    CBasicApp& App() { return *app_; }
    GuiClock& Clock() { return clock_; }
    NotifyRecorder& Recorder() { return recorder_; }

    // A main window of class W (made with the desktop and the recorder when W takes one) at
    // x, y of width x height, listed with the window manager.
    template <class W = RecordingWnd>
    W* AddMainWnd(const char* name, int x, int y, int width, int height) {
        W* wnd = MakeWnd<W>(name, x, y, width, height);
        Gui().AddWnd(wnd);
        Pump();
        return wnd;
    }
    template <class W = RecordingWnd>
    W* MakeWnd(const char* name, int x, int y, int width, int height) {
        W* wnd = nullptr;
        if constexpr (std::is_constructible_v<W, CDesktopWnd*, NotifyRecorder*>)
            wnd = new W(desktop_, &recorder_);
        else
            wnd = new W(desktop_);
        wnd->SetName(name);
        wnd->SetPosAndSize(x, y, width, height);
        return wnd;
    }
    // A child of class W of parent, added with initialisation.
    template <class W = RecordingWnd>
    W* AddChild(CGUIWnd* parent, const char* name, int x, int y, int width, int height) {
        W* child = MakeWnd<W>(name, x, y, width, height);
        parent->AddControl(child, true);
        return child;
    }

    // The windows of the manager's list in their order, without those the manager makes for
    // itself (the tool tip and the dialogs).
    std::vector<CGUIWnd*> TestWindows() {
        std::vector<CGUIWnd*> windows;
        for (int i = 0; i < Gui().GetWndCount(); ++i) {
            CGUIWnd* wnd = Gui().GetWnd(i);
            if (!wnd->IsKindOf("CGUIToolTip") && !wnd->IsKindOf("CGUIDialogWnd")) windows.push_back(wnd);
        }
        return windows;
    }

    // ---- Synthetic input, as the desktop hands it over ------------------------------------
    void Send(int id, int a = 0, int b = 0, int c = 0) {
        Gui().ProcessMessage(id, a, b, c, 0, 1);
        Pump();
    }
    // Moves the mouse to x, y (window pixels) with buttons held (the mouse-move mask).
    void MoveTo(int x, int y, int buttons = 0) {
        const int dx = x - mouseX_;
        const int dy = y - mouseY_;
        mouseX_ = x;
        mouseY_ = y;
        Send(gui::kMsgMouseMoveBy, dx, dy, buttons);
    }
    void Press(int id = gui::kMsgLButtonDown) { Send(id, mouseX_, mouseY_, 0); }
    void Release(int id = gui::kMsgLButtonUp) { Send(id, mouseX_, mouseY_, 0); }
    void Click() {
        Press(gui::kMsgLButtonDown);
        Release(gui::kMsgLButtonUp);
    }
    void KeyDown(int key, int character = 0) { Send(gui::kMsgKeyDown, key | (character << 16), 1, 0); }
    void KeyUp(int key) { Send(gui::kMsgKeyUp, key); }

    // Dispatches the messages queued for the application's windows (the end-of-discard
    // marker among them), leaving a loop's end message (0x8002) and the quit message queued.
    void Pump() {
        platform::Message message;
        for (int guard = 0; guard < 1000; ++guard) {
            if (!platform::PeekMessage(&message, 0, 0, 0, false)) return;
            if (message.id == platform::kMsgAppEndLoop || message.id == platform::kMsgQuit) return;
            platform::PeekMessage(&message, 0, 0, 0, true);
            platform::DispatchMessage(message);
        }
    }
    // Moves the GUI clock by ms and runs one idle step (GUI timers fire here).
    void Advance(unsigned ms) {
        clock_.Advance(ms);
        app_->OnIdle();
        Pump();
    }
    // Whether a loop's end message (0x8002) waits in the queue.
    static bool EndLoopQueued() {
        platform::Message message;
        return platform::PeekMessage(&message, 0, platform::kMsgAppEndLoop, platform::kMsgAppEndLoop, false);
    }

    // ---- Reports and console -------------------------------------------------------------
    int Rls(const std::string& message) const { return kestle_test::CountRls(*capture_, message); }
    int RlsTotal() const { return kestle_test::RlsCount(*capture_); }
    // The console writes to standard output: what it writes from BeginConsoleCapture to
    // ConsoleText.
    void BeginConsoleCapture() {
        testing::internal::CaptureStdout();
        capturing_ = true;
    }
    std::string ConsoleText() {
        if (!capturing_) return std::string();
        capturing_ = false;
        return testing::internal::GetCapturedStdout();
    }

    static constexpr int kDesktopWidth = 320;
    static constexpr int kDesktopHeight = 240;

    GuiClock clock_;
    NotifyRecorder recorder_;
    std::unique_ptr<nuk_test::ReportCapture> capture_;
    std::unique_ptr<CBasicApp> app_;
    CDesktopWnd* desktop_ = nullptr;  // owned by the application's window list
    int mouseX_ = 0;
    int mouseY_ = 0;
    bool capturing_ = false;
};

}  // namespace gui_test
