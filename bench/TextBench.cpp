// Text benchmark on the real GL context: the time to load a font table of three DejaVu fonts
// (two of 95 characters, one of 1,300; the default font comes first, as always), atlases
// built and uploaded; and the time to measure and draw 10,000 glyphs of text per frame
// through the GUI text output (100 lines of 100 characters, each measured and printed, the
// frame finished with glFinish). Each figure is the best and the median of several runs.
//
// Usage: text_bench [runs]   (default 10). Needs Debian's fonts-dejavu-core.

#include <GL/gl.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "NUK/vfs_base.h"
#include "libkestle/core/app/BasicApp.h"
#include "libkestle/core/render/DesktopWnd.h"
#include "libkestle/core/text/FontManager.h"
#include "libkestle/gui/GUITextOut.h"

namespace {

struct STimes {
    double best;
    double median;
};

STimes Measure(int runs, const std::function<void()>& run) {
    run();  // warm-up
    std::vector<double> times;
    for (int i = 0; i < runs; ++i) {
        const auto start = std::chrono::steady_clock::now();
        run();
        times.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
    }
    std::sort(times.begin(), times.end());
    return {times.front(), times[times.size() / 2]};
}

bool CopyFont(const char* source, const std::string& target) {
    std::error_code error;
    std::filesystem::copy_file(std::string("/usr/share/fonts/truetype/dejavu/") + source, target,
                               std::filesystem::copy_options::overwrite_existing, error);
    return !error;
}

const char* const kTable =
    "FONT_TABLE\n"
    "FONT \"SANS_12\" FILE \"interface/fonts/sans.ttf\" CHAR_HEIGHT 12 CHAR_RANGE 32 126 ANTIALIASING KERNING "
    "END_OF_FONT\n"
    "FONT \"MONO_14\" FILE \"interface/fonts/mono.ttf\" CHAR_HEIGHT 14 CHAR_RANGE 32 126 ANTIALIASING END_OF_FONT\n"
    "FONT \"SERIF_16\" FILE \"interface/fonts/serif.ttf\" CHAR_HEIGHT 16 CHAR_RANGE 32 1331 ANTIALIASING "
    "END_OF_FONT\n"
    "END_OF_FONT_TABLE\n";

}  // namespace

int main(int argc, char** argv) {
    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 10;
    char folder[] = "/tmp/morvane-text-bench-XXXXXX";
    if (mkdtemp(folder) == nullptr || chdir(folder) != 0) return 1;
    std::filesystem::create_directories("interface/fonts/configs");
    if (!CopyFont("DejaVuSans.ttf", "interface/fonts/default.ttf") ||
        !CopyFont("DejaVuSans.ttf", "interface/fonts/sans.ttf") ||
        !CopyFont("DejaVuSansMono.ttf", "interface/fonts/mono.ttf") ||
        !CopyFont("DejaVuSerif.ttf", "interface/fonts/serif.ttf")) {
        std::fprintf(stderr, "the DejaVu fonts are missing (fonts-dejavu-core)\n");
        return 1;
    }
    std::ofstream(CGUITextOut::kFontTableFile) << kTable;
    g_vfs = new nuk::CVirtualFileSystem();

    int result = 0;
    {
        CBasicApp app(nullptr, "");  // no console: the driver's report would fill the output
        CDesktopWnd* desktop = new CDesktopWnd(nullptr, nullptr, 1, 1, 1024, 768);
        if (desktop->CreateGL(1.0f, 0, 0, 0, 0, false, true, false, false, nullptr) != 0) {
            std::fprintf(stderr, "no GL context\n");
            return 1;
        }
        app.AddWindow(desktop);
        app.SetMainWnd(desktop);

        const STimes load = Measure(runs, [] {
            CFontManager fonts;
            fonts.Init(CGUITextOut::kFontTableFile);
        });

        CGUITextOut* out = new CGUITextOut;
        out->LoadFontTable();
        const int font = out->GetFontId("SERIF_16");
        nuk::CWStr line;
        for (int i = 0; i < 100; ++i) line.Append(static_cast<nuk::WChar>(u'A' + (i * 7) % 58));
        glMatrixMode(GL_PROJECTION);
        glLoadIdentity();
        glOrtho(0, 1024, 768, 0, -1, 1);
        glMatrixMode(GL_MODELVIEW);
        glLoadIdentity();
        long long measured = 0;
        const STimes frame = Measure(runs, [&] {
            glClear(GL_COLOR_BUFFER_BIT);
            for (int row = 0; row < 100; ++row) {
                measured += out->GetTextWidthW(font, line.GetText());
                out->PrintW(font, 0, (row * 7) % 760, 0, 1.f, 1.f, 1.f, 1.f, -1, line);
            }
            glFinish();
        });
        delete out;
        std::printf("Text (%d runs each)\n", runs);
        std::printf("  %-44s best %8.2f ms   median %8.2f ms\n", "font table: default + 3 DejaVu fonts", load.best,
                    load.median);
        std::printf("  %-44s best %8.2f ms   median %8.2f ms   (%.1f M glyphs/s)\n",
                    "measure and draw 10,000 glyphs (one frame)", frame.best, frame.median,
                    10000.0 / frame.best / 1000.0);
        if (measured <= 0) result = 1;
        app.RemoveWindow(desktop);
    }
    delete g_vfs;
    g_vfs = nullptr;
    std::filesystem::remove_all(folder);
    return result;
}
