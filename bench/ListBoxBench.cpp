// List box benchmark on the real GL context: a list box read from a window description, its
// template an item 20 pixels high with a text, filled with N items (added without relayout,
// measured and laid out once at the end), then scrolled page by page through its scroll bar
// (the page button's step) and by keyboard-style page selection. For N = 1,000 and 10,000:
// the time to fill, the first frame (every item's graphics built), one page of scrolling
// alone, and a whole frame after a page. A page must cost about the same for both sizes:
// scrolling moves the items in view, not the items out of it.
//
// Usage: list_box_bench [pages]   (default 200). Needs Debian's fonts-dejavu-core.

#include <GL/gl.h>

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

struct SResult {
    double fillMs = 0;        // adding the items and laying them out once
    double firstFrameMs = 0;  // building every item's graphics
    double pageMs = 0;        // one page through the scroll bar, mean
    double selectPageMs = 0;  // SelectPageDown / SelectPageUp, mean
    double frameMs = 0;       // a whole frame after a page, mean
};

bool Measure(CDesktopWnd* desktop, int items, int pages, SResult& out) {
    CGUIWndManager& gui = *desktop->GetGUIWndManager();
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

    start = Clock::now();
    Frame(gui);
    out.firstFrameMs = Ms(Clock::now() - start);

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
    std::printf("  %8s %10s %12s %12s %14s %12s\n", "items", "fill ms", "1st frame ms", "page ms", "select page ms",
                "frame ms");
    SResult small, large;
    for (int items : {1000, 10000}) {
        SResult& r = items == 1000 ? small : large;
        if (!Measure(bench.Desktop(), items, pages, r)) {
            std::fprintf(stderr, "the list box did not load\n");
            return 1;
        }
        std::printf("  %8d %10.2f %12.2f %12.4f %14.4f %12.3f\n", items, r.fillMs, r.firstFrameMs, r.pageMs,
                    r.selectPageMs, r.frameMs);
    }
    std::printf("  a page at 10,000 items costs %.2f x a page at 1,000\n",
                small.pageMs > 0 ? large.pageMs / small.pageMs : 0.0);
    return 0;
}
