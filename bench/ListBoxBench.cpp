// List box benchmark on the real GL context: a list box read from a window description, its
// template an item 20 pixels high with a text, filled with N items (added without relayout,
// measured and laid out once at the end), then scrolled page by page through its scroll bar
// (the page button's step) and by keyboard-style page selection. For N = 1,000, 10,000 and
// 100,000: the time to fill, the first frame (graphics built for the items in view), a still
// frame (nothing changes), one page of scrolling alone, selecting a page, a whole frame after
// a page, and the heap the filled and drawn list holds. The first frame, a still frame, a
// page, a page selected and a frame must cost about the same at every size (what is in view
// and what is selected), and the memory must grow in proportion to the items.
//
// Usage: list_box_bench [pages]   (default 200). Needs Debian's fonts-dejavu-core.

#include <GL/gl.h>
#include <malloc.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>

#include "GuiBenchApp.h"
#include "libkestle/gui/controls/ListBox.h"
#include "libkestle/gui/controls/ScrollBar.h"
#include "libkestle/gui/controls/ScrollPanel.h"
#include "libkestle/gui/WndManager.h"

namespace {

constexpr int kWidth = 1024;
constexpr int kHeight = 768;

using bench_gui::Clock;
using bench_gui::Frame;
using bench_gui::Ms;

// A window with a list box whose panel shows 300 pixels: 15 items of 20 at a time.
std::string Description() {
    return "WINDOW \"Bench\" PROPERTIES POSX 0 POSY 0 WIDTH 400 HEIGHT 400 DUMMY_STYLE 8 END_OF_PROPERTIES CONTROLS "
           "LISTBOX \"List\" PROPERTIES POSX 20 POSY 20 WIDTH 220 HEIGHT 300 END_OF_PROPERTIES CONTROLS "
           "SCROLLPANEL \"P\" PROPERTIES POSX 0 POSY 0 WIDTH 200 HEIGHT 300 CLIPPING_POSX 0 CLIPPING_POSY 0 "
           "CLIPPING_WIDTH 200 CLIPPING_HEIGHT 300 CLIPPING_ENABLED END_OF_PROPERTIES CONTROLS "
           "CONTROL \"Row\" PROPERTIES POSX 0 POSY 0 WIDTH 200 HEIGHT 20 DUMMY_STYLE 4 TEXT \"Row\" FONT \"ROW\" END_OF_TEXT "
           "END_OF_PROPERTIES END_OF_GUI_COMPONENT \"Row\" END_OF_CONTROLS END_OF_GUI_COMPONENT \"P\" "
           "SCROLLBAR \"B\" PROPERTIES VERTICAL SCROLL_AREA_LENGTH 268 POSX 200 POSY 0 WIDTH 20 HEIGHT 300 "
           "END_OF_PROPERTIES END_OF_GUI_COMPONENT \"B\" END_OF_CONTROLS END_OF_GUI_COMPONENT \"List\" "
           "END_OF_CONTROLS END_OF_GUI_COMPONENT \"Bench\"";
}

// Bytes of the heap in use now.
size_t HeapInUse() { return mallinfo2().uordblks; }

struct SResult {
    double fillMs = 0;        // adding the items and laying them out once
    double firstFrameMs = 0;  // the first frame after the fill
    double firstSplit[4] = {};  // its steps: frame begin; canvases and graphics; drawing; frame end and finish
    double stillMs = 0;       // a frame when nothing changed, best of a few
    double heapMb = 0;        // heap held by the filled and drawn list
    double pageMs = 0;        // one page through the scroll bar, mean
    double selectPageMs = 0;  // SelectPageDown / SelectPageUp, mean
    double frameMs = 0;       // a whole frame after a page, mean
};

bool Measure(CDesktopWnd* desktop, int items, int pages, SResult& out) {
    CGUIWndManager& gui = *desktop->GetGUIWndManager();
    const size_t heapBefore = HeapInUse();
    auto* window = new CGUIWnd(desktop);
    gui.AddWnd(window);
    if (window->LoadFromString(Description().c_str()) != 0) return false;
    auto* list = dynamic_cast<CGUIListBox*>(window->FindControl("List"));
    if (list == nullptr) return false;
    Frame(gui);

    auto start = Clock::now();
    for (int i = list->GetItemCount(); i < items; ++i) {
        const std::string name = "Item " + std::to_string(i);
        list->AddItem("Row", name.c_str(), name.c_str(), false, false, -1);
    }
    list->UpdateScrollBar();
    list->LayoutItems();
    out.fillMs = Ms(Clock::now() - start);

    out.firstFrameMs = bench_gui::FrameInSteps(gui, out.firstSplit);
    out.heapMb = (static_cast<double>(HeapInUse()) - static_cast<double>(heapBefore)) / (1024.0 * 1024.0);
    out.stillMs = 1e30;
    for (int i = 0; i < 5; ++i) {
        start = Clock::now();
        Frame(gui);
        out.stillMs = std::min(out.stillMs, Ms(Clock::now() - start));
    }

    // Pages forward from the top and back again, through the scroll bar as its page buttons do.
    CGUIScrollBar* bar = list->GetScrollBar();
    double pageTotal = 0, frameTotal = 0;
    for (int i = 0; i < pages; ++i) {
        start = Clock::now();
        if ((i / 20) % 2 == 0)
            bar->PageForward(nullptr);
        else
            bar->PageBack(nullptr);
        pageTotal += Ms(Clock::now() - start);
        start = Clock::now();
        Frame(gui);
        frameTotal += Ms(Clock::now() - start);
    }
    out.pageMs = pageTotal / pages;
    out.frameMs = frameTotal / pages;

    list->SetSelectedItem(0, true);
    double selectTotal = 0;
    for (int i = 0; i < pages; ++i) {
        start = Clock::now();
        if ((i / 20) % 2 == 0)
            list->SelectPageDown(0, true);
        else
            list->SelectPageUp(0, true);
        selectTotal += Ms(Clock::now() - start);
    }
    out.selectPageMs = selectTotal / pages;
    gui.RemoveWnd(window);
    delete window;
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    const int pages = argc > 1 ? std::max(1, std::atoi(argv[1])) : 200;
    CGuiBenchApp bench(kWidth, kHeight,
                       "FONT_TABLE\nFONT \"ROW\" FILE \"interface/fonts/default.ttf\" CHAR_HEIGHT 11 "
                       "CHAR_RANGE 32 126 ANTIALIASING END_OF_FONT\nEND_OF_FONT_TABLE\n");
    if (!bench.Ready()) return 1;

    std::printf("List box: items 20 pixels high with a text, a view of 300 pixels, %d pages per run\n", pages);
    std::printf("  %8s %10s %12s %10s %12s %14s %12s %10s\n", "items", "fill ms", "1st frame ms", "still ms",
                "page ms", "select page ms", "frame ms", "heap MB");
    // A small list drawn first, not counted: the GL driver's first-use costs (its shaders are
    // compiled at the first draw of each state) would otherwise fall on the first size.
    SResult warmUp;
    if (!Measure(bench.Desktop(), 100, 1, warmUp)) {
        std::fprintf(stderr, "the list box did not load\n");
        return 1;
    }
    const int sizes[] = {1000, 10000, 100000};
    SResult results[3];
    for (int n = 0; n < 3; ++n) {
        SResult& r = results[n];
        if (!Measure(bench.Desktop(), sizes[n], pages, r)) {
            std::fprintf(stderr, "the list box did not load\n");
            return 1;
        }
        std::printf("  %8d %10.2f %12.2f %10.3f %12.4f %14.4f %12.3f %10.2f\n", sizes[n], r.fillMs, r.firstFrameMs,
                    r.stillMs, r.pageMs, r.selectPageMs, r.frameMs, r.heapMb);
        std::fflush(stdout);
    }
    std::printf("  first frame in steps (frame begin / canvases and graphics built / drawing / frame end and GL "
                "finish), ms:\n");
    for (int n = 0; n < 3; ++n)
        std::printf("  %8d %10.3f %10.3f %10.3f %10.3f\n", sizes[n], results[n].firstSplit[0], results[n].firstSplit[1],
                    results[n].firstSplit[2], results[n].firstSplit[3]);
    auto ratio = [](double a, double b) { return b > 0 ? a / b : 0.0; };
    std::printf("  100,000 items against 1,000: first frame %.2f x, still frame %.2f x, page %.2f x, select page "
                "%.2f x, frame %.2f x; heap per item %.0f and %.0f bytes\n",
                ratio(results[2].firstFrameMs, results[0].firstFrameMs), ratio(results[2].stillMs, results[0].stillMs),
                ratio(results[2].pageMs, results[0].pageMs), ratio(results[2].selectPageMs, results[0].selectPageMs),
                ratio(results[2].frameMs, results[0].frameMs), results[0].heapMb * 1048576.0 / sizes[0],
                results[2].heapMb * 1048576.0 / sizes[2]);
    return 0;
}
