#pragma once
// Test helper for the renderer: an application object with a desktop window created the
// way the converter creates it (a real OpenGL context with its managers), listed and made
// the main window, in a fresh current folder.

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "libkestle/core/app/BasicApp.h"
#include "libkestle/core/app/Timer.h"
#include "libkestle/core/render/DesktopWnd.h"
#include "NUK/vfs_base.h"
#include "support/TempDir.h"

namespace render_test {

inline const SMsgTypeSetting* AllMessagesToStdout() {
    static const SMsgTypeSetting kAll[LAST_MSG] = {
        {1, 5, 0}, {1, 5, 0}, {1, 5, 0}, {1, 5, 0}, {1, 5, 0}, {1, 5, 0}, {1, 5, 0},
        {1, 5, 0}, {1, 5, 0}, {1, 5, 0}, {1, 5, 0}, {1, 5, 0}, {1, 5, 0}, {1, 5, 0},
    };
    return kAll;
}

// A counter that moves only when the test moves it, in whole milliseconds.
class ManualClock : public ITimerClock {
public:
    int64_t Counter() const override { return now_; }
    int64_t Frequency() const override { return 1000; }
    void Advance(int64_t ms) { now_ += ms; }

private:
    int64_t now_ = 1000000;
};

class RenderTest : public test_support::TempDirTest {
protected:
    void TearDown() override {
        app_.reset();
        TempDirTest::TearDown();
    }

    // The application (with a console on standard output and the configuration when
    // withConsole; without, reports go to whatever log facility the test made).
    CBasicApp& MakeApp(bool withConsole, const ITimerClock* clock = nullptr) {
        app_ = std::make_unique<CBasicApp>(nullptr, "", clock);
        if (withConsole) app_->Init(0, nullptr, LAST_MSG, AllMessagesToStdout(), 0, "1.0", "tester");
        return *app_;
    }

    // A desktop of width x height made as the converter makes it (borderless, hidden, all
    // bit counts 0), listed and made the main window. Answers CreateGL's result.
    int MakeDesktop(int width = 64, int height = 64, CGUIWndManager* gui = nullptr) {
        desktop_ = new CDesktopWnd(gui, nullptr, 1, 1, width, height);
        const int result = desktop_->CreateGL(1.0f, 0, 0, 0, 0, false, true, false, false, nullptr);
        app_->AddWindow(desktop_);
        app_->SetMainWnd(desktop_);
        return result;
    }

    std::unique_ptr<CBasicApp> app_;
    CDesktopWnd* desktop_ = nullptr;  // owned by the application's window list
};

// A render test whose process file system (g_vfs) is a directory file system over the
// test's temporary folder, for code that opens files by name. The application goes first
// at tear-down, since its managers may still close files through the file system.
class RenderTestWithFiles : public RenderTest {
protected:
    void SetUp() override {
        RenderTest::SetUp();
        vfs_ = std::make_unique<nuk::CVirtualFileSystem>();
        g_vfs = vfs_.get();
    }
    void TearDown() override {
        app_.reset();
        g_vfs = nullptr;
        vfs_.reset();
        RenderTest::TearDown();
    }

    std::unique_ptr<nuk::CVirtualFileSystem> vfs_;
};

}  // namespace render_test
