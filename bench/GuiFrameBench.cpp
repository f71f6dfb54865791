// GUI frame benchmark on the real GL context: a main window of 500 components, each with a
// text, drawn through the window manager's frame cycle (frame steps with the canvas updates
// and PreDraw of every graphics root, then Draw: windows back to front, overlay, swap). Two
// runs: nothing changes between frames, and one component's text changes every frame. For
// each: frames per second of the whole frame (glFinish included) and the time of the frame
// step alone (where PreDraw brings the root's meshes up to date), with the root's mesh and
// vertex counts, and whether its models were built again (they must not be for a text).
//
// Usage: gui_frame_bench [frames]   (default 300). Needs Debian's fonts-dejavu-core.

#include <GL/gl.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "GuiBenchApp.h"
#include "libkestle/core/models/Mesh.h"
#include "libkestle/core/models/Model.h"
#include "libkestle/gui/Wnd.h"
#include "libkestle/gui/WndManager.h"

namespace {

constexpr int kComponents = 500;
constexpr int kWidth = 1024;
constexpr int kHeight = 768;

using Clock = std::chrono::steady_clock;

double Ms(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

struct SRun {
    double frameMs = 0;      // mean of a whole frame
    double frameStepMs = 0;  // mean of the frame step (canvas updates, lock, PreDraw)
    double frameStepMaxMs = 0;
};

// One frame as the desktop's idle step runs it; the frame step is timed apart.
double Frame(CGUIWndManager& gui) {
    gui.OnFrameBegin();
    const auto start = Clock::now();
    gui.OnFrame();
    const double step = Ms(Clock::now() - start);
    gui.Draw();
    gui.OnFrameEnd();
    glFinish();
    return step;
}

SRun Run(CGUIWndManager& gui, int frames, const std::function<void(int)>& change) {
    SRun run;
    double stepTotal = 0;
    const auto start = Clock::now();
    for (int i = 0; i < frames; ++i) {
        change(i);
        const double step = Frame(gui);
        stepTotal += step;
        run.frameStepMaxMs = std::max(run.frameStepMaxMs, step);
    }
    run.frameMs = Ms(Clock::now() - start) / frames;
    run.frameStepMs = stepTotal / frames;
    return run;
}

void Print(const char* what, const SRun& run) {
    std::printf("  %-34s %8.1f fps   frame %7.3f ms   frame step (PreDraw) mean %7.3f ms, max %7.3f ms\n", what,
                1000.0 / run.frameMs, run.frameMs, run.frameStepMs, run.frameStepMaxMs);
}

int VertexCount(CModel* model) {
    int count = 0;
    for (int i = 0; model != nullptr && i < model->GetMeshCount(); ++i) count += model->GetMesh(i)->GetVertexCount();
    return count;
}

}  // namespace

int main(int argc, char** argv) {
    const int frames = argc > 1 ? std::max(1, std::atoi(argv[1])) : 300;
    CGuiBenchApp bench(kWidth, kHeight);
    if (!bench.Ready()) return 1;
    int result = 0;
    {
        CDesktopWnd* desktop = bench.Desktop();
        CGUIWndManager& gui = *desktop->GetGUIWndManager();

        auto* main = new CGUIWnd(desktop);
        main->SetName("bench");
        main->SetPosAndSize(0, 0, kWidth, kHeight);
        gui.AddWnd(main);
        std::vector<CGUIWnd*> items;
        for (int i = 0; i < kComponents; ++i) {
            auto* item = new CGUIWnd(desktop);
            item->SetPosAndSize(4 + (i % 20) * 50, 4 + (i / 20) * 30, 48, 28);
            item->SetDummyStyle(8);
            main->AddControl(item, true);
            item->SetStateColor(0, 255, 255, 255, true);
            item->SetCaptionText(("Item " + std::to_string(i)).c_str());
            items.push_back(item);
        }
        const auto buildStart = Clock::now();
        Frame(gui);
        const double build = Ms(Clock::now() - buildStart);
        CModel* drawn = main->GetPrecompModel();
        const int meshes = drawn != nullptr ? drawn->GetMeshCount() : 0;

        const SRun still = Run(gui, frames, [](int) {});
        const SRun oneText = Run(gui, frames, [&](int i) {
            items[size_t(i) % items.size()]->SetCaptionText(i % 2 ? "Changed" : "Again");
        });
        const bool rebuilt = main->GetPrecompModel() != drawn;

        std::printf("GUI frame: %d components with texts, %d x %d, %d frames per run\n", kComponents, kWidth, kHeight,
                    frames);
        std::printf("  first frame (full build of the root): %.2f ms; %d meshes, %d vertices\n", build, meshes,
                    VertexCount(drawn));
        Print("nothing changes", still);
        Print("one text changes per frame", oneText);
        std::printf("  root rebuilt from scratch by the text changes: %s\n", rebuilt ? "yes" : "no");
        if (meshes == 0 || rebuilt) result = 1;
    }
    return result;
}
