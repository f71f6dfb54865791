#pragma once
// The GUI of a benchmark on the real GL context: a temporary working folder holding the
// default font (Debian's DejaVu Sans), the global file system over it, a quiet application
// (every message type dropped: the driver's report would fill the output) and a shown
// desktop window with its GUI window manager. Everything goes again, folder included, when
// the object does.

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

}  // namespace bench_gui

class CBenchGui {
public:
    // name goes into the folder's name; Ok() tells whether everything came up (a reason is
    // printed when not).
    CBenchGui(const char* name, int width, int height) {
        std::string pattern = std::string("/tmp/morvane-") + name + "-XXXXXX";
        if (mkdtemp(pattern.data()) == nullptr || chdir(pattern.c_str()) != 0) return;
        m_folder = pattern;
        std::filesystem::create_directories("interface/fonts");
        std::error_code error;
        std::filesystem::copy_file("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf", "interface/fonts/default.ttf",
                                   error);
        if (error) {
            std::fprintf(stderr, "the DejaVu fonts are missing (fonts-dejavu-core)\n");
            return;
        }
        g_vfs = new nuk::CVirtualFileSystem();
        m_app = std::make_unique<CBasicApp>(nullptr, "");
        SMsgTypeSetting quiet[LAST_MSG];
        for (SMsgTypeSetting& type : quiet) type = {0, 0, 0};
        m_app->Init(0, nullptr, LAST_MSG, quiet, 0, "1.0", "bench");
        m_app->GetConfig()->SetInt("fpslimit", 0);
        m_app->GetConfig()->SetBool("nosound", true);
        m_desktop = new CDesktopWnd(nullptr, nullptr, 0, 0, width, height);
        if (m_desktop->CreateGL(1.0f, 0, 0, 0, 0, false, true, false, false, nullptr) != 0) {
            std::fprintf(stderr, "no GL context\n");
            return;
        }
        m_app->AddWindow(m_desktop);
        m_app->SetMainWnd(m_desktop);
        m_desktop->Show();
        m_ok = true;
    }
    ~CBenchGui() {
        if (m_ok) m_app->RemoveWindow(m_desktop);
        m_app.reset();
        delete g_vfs;
        g_vfs = nullptr;
        if (!m_folder.empty()) std::filesystem::remove_all(m_folder);
    }
    CBenchGui(const CBenchGui&) = delete;
    CBenchGui& operator=(const CBenchGui&) = delete;

    bool Ok() const { return m_ok; }
    CDesktopWnd* Desktop() const { return m_desktop; }
    CGUIWndManager& Gui() const { return *m_desktop->GetGUIWndManager(); }

private:
    std::string m_folder;
    std::unique_ptr<CBasicApp> m_app;
    CDesktopWnd* m_desktop = nullptr;  // the application's window list owns it
    bool m_ok = false;
};
