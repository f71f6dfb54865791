#pragma once
// What every GUI benchmark stands on: a temporary working folder holding the default font
// (Debian's DejaVu Sans) and, when asked, a font table; the global file system; and an
// application whose desktop window is shown on the real GL context with every message type
// dropped (the driver's report would fill the output). Everything is undone in reverse
// order when the object goes.

#include <GL/gl.h>
#include <stdlib.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>

#include "NUK/vfs_base.h"
#include "libkestle/core/app/BasicApp.h"
#include "libkestle/core/app/ConfigFile.h"
#include "libkestle/core/app/Console.h"
#include "libkestle/core/render/DesktopWnd.h"
#include "libkestle/gui/GUITextOut.h"
#include "libkestle/gui/WndManager.h"

namespace bench_gui {

using Clock = std::chrono::steady_clock;

inline double Ms(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

// One whole frame as the desktop's idle step runs it, finished by the GL.
inline void Frame(CGUIWndManager& gui) {
    gui.OnFrameBegin();
    gui.OnFrame();
    gui.Draw();
    gui.OnFrameEnd();
    glFinish();
}

// Frame, timed step by step: steps[0] frame begin, [1] the frame step (canvases and graphics
// built), [2] drawing, [3] frame end and the GL's finish. Answers the whole frame's ms.
inline double FrameInSteps(CGUIWndManager& gui, double steps[4]) {
    const auto start = Clock::now();
    gui.OnFrameBegin();
    const auto begun = Clock::now();
    gui.OnFrame();
    const auto prepared = Clock::now();
    gui.Draw();
    const auto drawn = Clock::now();
    gui.OnFrameEnd();
    glFinish();
    const auto finished = Clock::now();
    steps[0] = Ms(begun - start);
    steps[1] = Ms(prepared - begun);
    steps[2] = Ms(drawn - prepared);
    steps[3] = Ms(finished - drawn);
    return Ms(finished - start);
}

}  // namespace bench_gui

class CGuiBenchApp {
public:
    // fontTable: the text of the font table file to write (the desktop's GUI reads one when it
    // starts; by default an empty table).
    CGuiBenchApp(int width, int height, const std::string& fontTable = "FONT_TABLE\nEND_OF_FONT_TABLE\n") {
        char folder[] = "/tmp/morvane-gui-bench-XXXXXX";
        if (mkdtemp(folder) == nullptr || chdir(folder) != 0) {
            m_error = "no temporary folder";
            return;
        }
        m_folder = folder;
        std::error_code error;
        std::filesystem::create_directories("interface/fonts/configs", error);
        std::filesystem::copy_file("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf", "interface/fonts/default.ttf",
                                   error);
        if (error) {
            m_error = "the DejaVu fonts are missing (fonts-dejavu-core)";
            return;
        }
        if (!fontTable.empty()) {
            std::FILE* file = std::fopen(CGUITextOut::kFontTableFile, "w");
            if (file == nullptr) {
                m_error = "cannot write the font table";
                return;
            }
            std::fputs(fontTable.c_str(), file);
            std::fclose(file);
        }
        g_vfs = new nuk::CVirtualFileSystem();
        m_app = std::make_unique<CBasicApp>(nullptr, "");
        SMsgTypeSetting quiet[LAST_MSG];
        for (SMsgTypeSetting& type : quiet) type = {0, 0, 0};
        m_app->Init(0, nullptr, LAST_MSG, quiet, 0, "1.0", "bench");
        m_app->GetConfig()->SetInt("fpslimit", 0);
        m_app->GetConfig()->SetBool("nosound", true);
        auto* desktop = new CDesktopWnd(nullptr, nullptr, 0, 0, width, height);
        if (desktop->CreateGL(1.0f, 0, 0, 0, 0, false, true, false, false, nullptr) != 0) {
            delete desktop;
            m_error = "no GL context";
            return;
        }
        m_app->AddWindow(desktop);
        m_app->SetMainWnd(desktop);
        desktop->Show();
        m_desktop = desktop;
    }
    ~CGuiBenchApp() {
        if (m_desktop != nullptr) m_app->RemoveWindow(m_desktop);
        m_app.reset();
        delete g_vfs;
        g_vfs = nullptr;
        if (!m_folder.empty()) std::filesystem::remove_all(m_folder);
    }
    CGuiBenchApp(const CGuiBenchApp&) = delete;
    CGuiBenchApp& operator=(const CGuiBenchApp&) = delete;

    // False after printing why the bench cannot run.
    bool Ready() const {
        if (m_desktop == nullptr) std::fprintf(stderr, "%s\n", m_error.c_str());
        return m_desktop != nullptr;
    }
    CDesktopWnd* Desktop() const { return m_desktop; }
    CGUIWndManager& Gui() const { return *m_desktop->GetGUIWndManager(); }

private:
    std::string m_folder;
    std::string m_error = "not started";
    std::unique_ptr<CBasicApp> m_app;
    CDesktopWnd* m_desktop = nullptr;  // owned by the application's window list
};
