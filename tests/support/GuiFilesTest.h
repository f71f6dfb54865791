#pragma once
// Test helper of the GUI: the GUI harness whose temporary folder is read through the engine's
// file system (g_vfs) while the test runs, and a window read from a description text that the
// fixture owns (listed with no window manager).
//
//   class MyDescriptionTest : public gui_test::GuiFilesTest {};
//   TEST_F(MyDescriptionTest, TheButtonIsRead) {
//       auto* button = LoadOnlyControl<CGUIButton>("WINDOW \"W\" CONTROLS BUTTON ...");
//       ...
//   }

#include <memory>
#include <string>

#include "NUK/vfs_base.h"
#include "libkestle/gui/Wnd.h"
#include "support/GuiHarness.h"

namespace gui_test {

class GuiFilesTest : public GuiTest {
protected:
    void SetUp() override {
        GuiTest::SetUp();
        InstallFiles();
    }
    // The described window goes first; the files stay reachable until the application has
    // gone, since its managers may still close files through them.
    void TearDown() override {
        describedWnd_.reset();
        GuiTest::TearDown();
        g_vfs = nullptr;
    }

    // Makes the files g_vfs. SetUp does so once the application runs; a fixture whose desktop
    // reads files while it starts (a font table) calls this from PrepareFiles.
    void InstallFiles() { g_vfs = &files_; }

    // A new window of the desktop read from the description text, in place of the one read
    // before; LoadFromString's result.
    int LoadDescribedWnd(const std::string& text) {
        describedWnd_ = std::make_unique<CGUIWnd>(Desktop());
        return describedWnd_->LoadFromString(text.c_str());
    }
    CGUIWnd* DescribedWnd() { return describedWnd_.get(); }
    // The only control of a window read from text, as a C; null when the text did not load
    // or the window holds other than one control.
    template <class C>
    C* LoadOnlyControl(const std::string& text) {
        if (LoadDescribedWnd(text) != 0 || describedWnd_->GetControlCount() != 1) return nullptr;
        return dynamic_cast<C*>(describedWnd_->GetControl(0));
    }

    nuk::CVirtualFileSystem files_;

private:
    std::unique_ptr<CGUIWnd> describedWnd_;
};

}  // namespace gui_test
