// Start-up benchmark: the time to create the desktop window with its OpenGL context and
// managers and to destroy it again (what every conversion pays), beside the bare EGL
// context alone (pixel format, surface, context made current, its extension string read,
// then released) as the baseline, both measured in the same run after one warm-up of each.
// Each figure is the best and the median of several runs.
//
// Usage: startup_bench [runs]   (default 15)

#include <GL/gl.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <vector>

#include "libkestle/core/app/BasicApp.h"
#include "libkestle/core/render/DesktopWnd.h"
#include "platform/GlContext.h"

namespace {

struct STimes {
    double best;
    double median;
};

STimes Measure(int runs, const std::function<bool()>& run, bool* ok) {
    run();  // warm-up: the driver is loaded once per process
    std::vector<double> times;
    for (int i = 0; i < runs; ++i) {
        const auto start = std::chrono::steady_clock::now();
        if (!run()) *ok = false;
        times.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
    }
    std::sort(times.begin(), times.end());
    return {times.front(), times[times.size() / 2]};
}

bool BareContext() {
    platform::GlPixelFormat wanted;
    wanted.colorBits = 32;
    wanted.alphaBits = 8;
    const int format = platform::ChooseGlPixelFormat(wanted);
    const platform::GlSurface surface = platform::CreateGlSurface(format, 1, 1);
    const platform::GlContext context = platform::CreateGlContext(format, 0);
    const bool ok = surface != 0 && context != 0 && platform::MakeGlCurrent(surface, context) &&
                    glGetString(GL_EXTENSIONS) != nullptr;
    platform::MakeGlCurrent(0, 0);
    platform::DeleteGlContext(context);
    platform::DestroyGlSurface(surface);
    return ok;
}

// As the converter does it: a hidden borderless desktop of no size, made the main window.
bool DesktopWindow(CBasicApp& app) {
    CDesktopWnd* desktop = new CDesktopWnd(nullptr, nullptr, 1, 1, 0, 0);
    const bool ok = desktop->CreateGL(1.0f, 0, 0, 0, 0, false, true, false, false, nullptr) == 0;
    app.AddWindow(desktop);
    app.SetMainWnd(desktop);
    app.RemoveWindow(desktop);
    return ok;
}

void PrintRow(const char* what, const STimes& t) {
    std::printf("  %-44s best %8.2f ms   median %8.2f ms\n", what, t.best, t.median);
}

}  // namespace

int main(int argc, char** argv) {
    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 15;
    // No console: the start-up's driver report would fill the output.
    CBasicApp app(nullptr, "");
    bool ok = true;
    const STimes bare = Measure(runs, &BareContext, &ok);
    const STimes desktop = Measure(runs, [&] { return DesktopWindow(app); }, &ok);
    std::printf("Start-up (%d runs each)\n", runs);
    PrintRow("bare EGL context (baseline)", bare);
    PrintRow("desktop window, context and managers", desktop);
    std::printf("  %-44s %8.2fx (best)   %8.2fx (median)\n", "desktop / baseline", desktop.best / bare.best,
                desktop.median / bare.median);
    if (!ok) {
        std::fprintf(stderr, "a context could not be made\n");
        return 1;
    }
    return 0;
}
