// A look at the GUI without a display: a desktop window on the headless GL context loads
// a window description (a captioned window with texts and buttons) and, beside it, every
// window description of the example's windows/ folder (one window per control family), a
// scripted click on one of the first window's buttons opens a message dialog over them, and
// the desktop's own screenshot call saves the picture, which is then stored as a PNG.
//
// The demo runs on a clock of its own that moves by one fixed step per frame: the frame
// timer, the application's timers (which fire the GUI timers and so the script) and the GUI
// clock all read it, so every run goes through the same frames at the same times and writes
// the same picture, however long the machine takes to load and draw them.
//
// Usage: gui_demo <folder of demo_window.txt, fonttable.txt and windows/> <picture.png>
// Needs Debian's DejaVu fonts (fonts-dejavu-core).

#include <FreeImage.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "NUK/vfs_base.h"
#include "libkestle/core/app/BasicApp.h"
#include "libkestle/core/app/ConfigFile.h"
#include "libkestle/core/app/Console.h"
#include "libkestle/core/app/Timer.h"
#include "libkestle/core/render/DesktopWnd.h"
#include "libkestle/gui/DialogWnd.h"
#include "libkestle/gui/GUICodes.h"
#include "libkestle/gui/GUITextOut.h"
#include "libkestle/gui/controls/TreeView.h"
#include "libkestle/gui/Wnd.h"
#include "libkestle/gui/WndManager.h"
#include "platform/MessageQueue.h"

namespace fs = std::filesystem;

namespace {

constexpr int kWidth = 1280;
constexpr int kHeight = 800;
constexpr const char* kShot = "gui.tga";
// The demo's time per frame (milliseconds): the script's shortest step, so that the run takes
// a few frames only.
constexpr unsigned kFrameMs = 100;

// The counter behind every timer of the demo: it stands still between frames and moves by
// whole frames only, never by the time the machine spends.
class CFrameClock : public ITimerClock {
public:
    int64_t Counter() const override { return m_now; }
    int64_t Frequency() const override { return 1000; }
    void Advance(unsigned ms) { m_now += ms; }

private:
    int64_t m_now = 0;
};

// A window manager that saves the next finished frame when asked, before it is shown, and
// moves the demo's clock by one step at each frame's pacing.
class CDemoWndManager : public CGUIWndManager {
public:
    explicit CDemoWndManager(CFrameClock* clock) : m_clock(clock) {}
    void RequestShot() { m_shotRequested = true; }
    bool HasShot() const { return m_shotTaken; }

protected:
    void LimitFrameRate(CTimer* frameTimer) override {
        m_clock->Advance(kFrameMs);
        CGUIWndManager::LimitFrameRate(frameTimer);
    }
    void DrawAfterOverlay() override {
        if (!m_shotRequested || GetDesktop() == nullptr) return;
        m_shotRequested = false;
        m_shotTaken = GetDesktop()->SaveScreenshot(kShot) == 0;
    }

private:
    CFrameClock* m_clock;
    bool m_shotRequested = false;
    bool m_shotTaken = false;
};

// The described window: a click on "ShowDialog" opens message dialog 0 over it.
class CDemoWnd : public CGUIWnd {
public:
    explicit CDemoWnd(CDesktopWnd* owner) : CGUIWnd(owner) {}
    bool OnChildNotify(const char* childName, int code, CGUICmdTarget* sender) override {
        if (code == gui::kNotifyClicked && nuk::CStr("ShowDialog") == childName)
            dialogResult = ShowTextDialog(CGUIDialogWnd::kConfirm | CGUIDialogWnd::kCancel, 0, "Morvane",
                                          "The dialog runs modally over the window.", "", false);
        return CGUIWnd::OnChildNotify(childName, code, sender);
    }
    int dialogResult = -1;
};

bool CopyFont(const char* source, const char* target) {
    std::error_code error;
    fs::copy_file(std::string("/usr/share/fonts/truetype/dejavu/") + source, target,
                  fs::copy_options::overwrite_existing, error);
    return !error;
}

// The GUI's files in the current folder: the fonts, the font table and the description.
// The descriptions of windows/, in name order so that overlapping windows stack the same way
// on every run.
std::vector<fs::path> ExtraWindowFiles(const fs::path& examples) {
    std::vector<fs::path> files;
    std::error_code error;
    for (const auto& entry : fs::directory_iterator(examples / "windows", error))
        if (entry.path().extension() == ".txt") files.push_back(entry.path());
    std::sort(files.begin(), files.end());
    return files;
}

bool PrepareFiles(const fs::path& examples) {
    std::error_code error;
    fs::create_directories("interface/fonts/configs", error);
    if (!CopyFont("DejaVuSans.ttf", "interface/fonts/default.ttf") ||
        !CopyFont("DejaVuSans.ttf", "interface/fonts/sans.ttf") ||
        !CopyFont("DejaVuSans-Bold.ttf", "interface/fonts/sans_bold.ttf") ||
        !CopyFont("DejaVuSerif.ttf", "interface/fonts/serif.ttf") ||
        !CopyFont("DejaVuSansMono.ttf", "interface/fonts/mono.ttf")) {
        std::fprintf(stderr, "gui_demo: the DejaVu fonts are missing (fonts-dejavu-core)\n");
        return false;
    }
    fs::copy_file(examples / "fonttable.txt", CGUITextOut::kFontTableFile, fs::copy_options::overwrite_existing,
                  error);
    if (!error) fs::copy_file(examples / "demo_window.txt", "demo_window.txt", fs::copy_options::overwrite_existing, error);
    if (!error) fs::create_directories("windows", error);
    for (const fs::path& file : ExtraWindowFiles(examples))
        if (!error) fs::copy_file(file, fs::path("windows") / file.filename(), fs::copy_options::overwrite_existing, error);
    if (error) {
        std::fprintf(stderr, "gui_demo: cannot copy the example files from %s: %s\n", examples.c_str(),
                     error.message().c_str());
        return false;
    }
    return true;
}

// Enter answers the dialog once the picture is taken: the shot waits for the next finished
// frame, so the key waits for the shot rather than for a time.
void ScheduleEnterAfterShot(CGUIWnd* wnd, CDemoWndManager* gui, int delay) {
    wnd->RegisterOneShotTimer(delay, "Demo enter", [wnd, gui](unsigned) {
        if (!gui->HasShot()) {
            ScheduleEnterAfterShot(wnd, gui, 100);
            return;
        }
        gui->ProcessMessage(gui::kMsgKeyDown, 0x0D, 1, 0, 0, 1);
        gui->ProcessMessage(gui::kMsgKeyUp, 0x0D, 0, 0, 0, 1);
    });
}

// The input a user would give, at GUI times after the start (milliseconds).
void ScheduleScript(CGUIWnd* wnd, CDemoWndManager* gui, bool* failed) {
    CGUIWnd* button = dynamic_cast<CGUIWnd*>(wnd->FindControl("Panel"));
    if (button != nullptr) button = dynamic_cast<CGUIWnd*>(button->FindControl("ShowDialog"));
    if (button == nullptr) {
        std::fprintf(stderr, "gui_demo: the description has no button \"ShowDialog\"\n");
        *failed = true;
        gui->PostQuit();
        return;
    }
    const int x = button->GetAbsPosX() + button->GetWidth() / 2;
    const int y = button->GetAbsPosY() + button->GetHeight() / 2;
    wnd->RegisterOneShotTimer(100, "Demo move", [gui, x, y](unsigned) {
        gui->ProcessMessage(gui::kMsgMouseMoveBy, x, y, 0, 0, 1);
        gui->ProcessMessage(gui::kMsgLButtonDown, x, y, 1, 0, 1);
    });
    // The release opens the dialog, whose loop runs inside this timer's call.
    wnd->RegisterOneShotTimer(200, "Demo click", [gui, x, y](unsigned) {
        gui->ProcessMessage(gui::kMsgLButtonUp, x, y, 0, 0, 1);
        gui->PostQuit();
    });
    // Inside the dialog's loop: the picture, then Enter answers the dialog.
    wnd->RegisterOneShotTimer(400, "Demo shot", [gui](unsigned) { gui->RequestShot(); });
    ScheduleEnterAfterShot(wnd, gui, 600);
    // Whatever happens, the demo ends.
    wnd->RegisterOneShotTimer(60000, "Demo guard", [gui, failed](unsigned) {
        std::fprintf(stderr, "gui_demo: the scripted run did not finish\n");
        *failed = true;
        gui->PostQuit();
    });
}

// The screenshot as a PNG.
bool StorePng(const char* from, const fs::path& to) {
    FIBITMAP* image = FreeImage_Load(FIF_TARGA, from, 0);
    if (image == nullptr) return false;
    const bool saved = FreeImage_Save(FIF_PNG, image, to.c_str(), PNG_DEFAULT) != 0;
    FreeImage_Unload(image);
    return saved;
}

// Trees are built by code, not read from descriptions: the tree view of trees.txt gets a
// small one, partly expanded, with one item selected.
void FillTrees(CGUIWnd* wnd) {
    auto* tree = dynamic_cast<CGUITextTreeView*>(wnd->FindControl("Tree"));
    if (tree == nullptr || !(wnd->GetName() == "Trees")) return;
    tree->Clear();
    const float highlight[3] = {0.0f, 0.4f, 0.0f};
    auto add = [tree](CGUITreeNode* parent, const char* text, bool expanded, const float* colour = nullptr) {
        return tree->AddTextNode("Item", parent, text, nullptr, expanded, true, colour, nullptr);
    };
    CGUITreeNode* models = add(nullptr, "Models", true);
    CGUITreeNode* ship = add(models, "ship.txt", true);
    add(ship, "hull (mesh)", false);
    CGUITreeNode* mast = add(ship, "mast (animated mesh)", false);
    add(mast, "sway", false);
    add(ship, "materials", false, highlight);
    add(models, "ship.bin", false);
    CGUITreeNode* textures = add(nullptr, "Textures", false);
    add(textures, "deck.tga", false);
    CGUITreeNode* shaders = add(nullptr, "Shaders", true);
    add(shaders, "shine.vert", false);
    add(shaders, "shine.frag", false);
    add(nullptr, "config.cfg", false);
    tree->UpdateTree(nullptr);
    tree->SetSelectedControl(ship->GetItem(), false);
}

// Every window of windows/ on the desktop; false (with the file named) when one does not load.
bool AddExtraWindows(const fs::path& examples, CDesktopWnd* desktop, CGUIWndManager* gui) {
    for (const fs::path& file : ExtraWindowFiles(examples)) {
        const std::string local = (fs::path("windows") / file.filename()).string();
        auto* wnd = new CGUIWnd(desktop);
        if (wnd->LoadFromFile(local.c_str()) != 0) {
            std::fprintf(stderr, "gui_demo: %s did not load\n", local.c_str());
            delete wnd;
            return false;
        }
        gui->AddWnd(wnd);
        FillTrees(wnd);
    }
    return true;
}

int RunDemo(const fs::path& examples, const fs::path& picture) {
    if (!PrepareFiles(examples)) return 1;
    nuk::CVirtualFileSystem files;
    g_vfs = &files;
    int result = 0;
    {
        CFrameClock clock;
        CBasicApp app(nullptr, "", &clock);
        // Only the GUI's and the loaders' errors reach the terminal.
        SMsgTypeSetting messages[LAST_MSG] = {};
        messages[MT_GUI_ERROR] = {1, 0, 0};
        messages[MT_LOAD_ERROR] = {1, 0, 0};
        app.Init(0, nullptr, LAST_MSG, messages, 0, "1.0", "demo");
        // No frame-rate limit: it would wait in real time, which the demo's clock ignores.
        app.GetConfig()->SetInt("fpslimit", 0);
        app.GetConfig()->SetBool("nosound", true);
        auto* gui = new CDemoWndManager(&clock);
        CDesktopWnd* desktop = new CDesktopWnd(gui, nullptr, 0, 0, kWidth, kHeight);
        if (desktop->CreateGL(1.0f, 0, 0, 0, 0, false, true, false, false, nullptr) != 0) {
            std::fprintf(stderr, "gui_demo: no OpenGL context\n");
            delete desktop;
            g_vfs = nullptr;
            return 1;
        }
        app.AddWindow(desktop);
        app.SetMainWnd(desktop);
        desktop->Show();
        app.UpdateActiveState();

        auto* wnd = new CDemoWnd(desktop);
        if (!AddExtraWindows(examples, desktop, gui)) {
            delete wnd;
            result = 1;
        } else if (wnd->LoadFromFile("demo_window.txt") != 0) {
            std::fprintf(stderr, "gui_demo: demo_window.txt did not load\n");
            delete wnd;
            result = 1;
        } else {
            gui->AddWnd(wnd);
            bool failed = false;
            ScheduleScript(wnd, gui, &failed);
            app.Run();
            if (failed || !gui->HasShot()) result = 1;
            if (wnd->dialogResult != CGUIDialogWnd::kConfirm) {
                std::fprintf(stderr, "gui_demo: the dialog answered %d\n", wnd->dialogResult);
                result = 1;
            }
        }
    }
    g_vfs = nullptr;
    if (result == 0 && !StorePng(kShot, picture)) {
        std::fprintf(stderr, "gui_demo: cannot write %s\n", picture.c_str());
        result = 1;
    }
    return result;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "Usage: gui_demo <folder of demo_window.txt, fonttable.txt and windows/> <picture.png>\n");
        return 2;
    }
    const fs::path examples = fs::absolute(argv[1]);
    const fs::path picture = fs::absolute(argv[2]);
    char folder[] = "/tmp/morvane-gui-demo-XXXXXX";
    if (mkdtemp(folder) == nullptr || chdir(folder) != 0) {
        std::fprintf(stderr, "gui_demo: no working folder\n");
        return 1;
    }
    const int result = RunDemo(examples, picture);
    std::error_code ignored;
    fs::current_path(examples, ignored);
    fs::remove_all(folder, ignored);
    if (result == 0) std::printf("GUI demo: the window with a dialog over it is in %s\n", picture.c_str());
    return result;
}
