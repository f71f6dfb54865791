// Tree view benchmark on the real GL context: text tree views in main windows, drawn through
// the window manager's frame cycle. Measured:
//   sizes   - trees of 1,000, 10,000 and 100,000 expanded nodes (top-level nodes of 99
//             children each), each in a window of its own: the update that makes the items,
//             the first frame (graphics built for the items in view), a still frame, a page
//             of scrolling alone and with its frame, selecting a page, and the heap the tree
//             holds; the first frame, a still frame, a page and a page selected must cost
//             about the same at every size (the ratios of 100,000 to 1,000 are printed), the
//             memory grow with the nodes;
//   fill    - adding the nodes and the update that makes their items and lays the list out
//             (all expanded: 10,000 items), then the first frame;
//   scroll  - one page forward through the scroll bar (the items are placed again), alone
//             and with a frame; the same on a tree of 1,000 nodes beside it, to show that a
//             page does not cost in proportion to the items out of view;
//   expand  - expanding one collapsed top-level node in the middle of the tree (its 99
//             items made the first time, reused afterwards) and collapsing it again.
// These use a tree of 10,000 nodes beside one of 1,000. Each figure is the best and the
// mean of several runs.
//
// Usage: tree_view_bench [runs]   (default 20). Needs Debian's fonts-dejavu-core.

#include <GL/gl.h>
#include <malloc.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "GuiBenchApp.h"
#include "libkestle/gui/controls/ScrollBar.h"
#include "libkestle/gui/controls/TreeView.h"
#include "libkestle/gui/WndManager.h"

namespace {

constexpr int kWidth = 800;
constexpr int kHeight = 600;
constexpr int kTopLevel = 100;

using Clock = std::chrono::steady_clock;

double Ms(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

struct STiming {
    double best = 1e30;
    double mean = 0;
};

STiming Time(int runs, const std::function<void()>& before, const std::function<void()>& measured) {
    STiming t;
    double total = 0;
    for (int i = 0; i < runs; ++i) {
        before();
        const auto start = Clock::now();
        measured();
        const double ms = Ms(Clock::now() - start);
        total += ms;
        t.best = std::min(t.best, ms);
    }
    t.mean = total / runs;
    return t;
}

void Print(const char* what, const STiming& t) {
    std::printf("  %-52s best %9.3f ms   mean %9.3f ms\n", what, t.best, t.mean);
}

void Frame(CGUIWndManager& gui) {
    gui.OnFrameBegin();
    gui.OnFrame();
    gui.Draw();
    gui.OnFrameEnd();
    glFinish();
}

// A window with a text tree view filling it; its template "Item" is 18 pixels high.
std::string Description(const char* name, int x) {
    const std::string n = name;
    return "WINDOW \"" + n + "\" PROPERTIES POSX " + std::to_string(x) +
           " POSY 0 WIDTH 390 HEIGHT 600 END_OF_PROPERTIES CONTROLS "
           "TEXT_TREE_VIEW \"Tree\" PROPERTIES POSX 0 POSY 0 WIDTH 390 HEIGHT 600 LOCALIZE FALSE END_OF_PROPERTIES "
           "CONTROLS SCROLLPANEL \"_ScrollPanel\" PROPERTIES POSX 0 POSY 0 WIDTH 374 HEIGHT 600 CLIPPING_POSX 0 "
           "CLIPPING_POSY 0 CLIPPING_WIDTH 374 CLIPPING_HEIGHT 600 CLIPPING_ENABLED END_OF_PROPERTIES CONTROLS "
           "TREE_CONTROL \"Item\" PROPERTIES POSX 0 POSY 0 WIDTH 374 HEIGHT 18 LOCALIZE FALSE "
           "TEXT \"\" POSX 2 POSY 2 END_OF_TEXT END_OF_PROPERTIES END_OF_GUI_COMPONENT \"Item\" "
           "END_OF_CONTROLS END_OF_GUI_COMPONENT \"_ScrollPanel\" "
           "SCROLLBAR \"_ScrollBar\" PROPERTIES VERTICAL POSX 374 POSY 0 WIDTH 16 HEIGHT 600 SCROLL_AREA_LENGTH 568 "
           "END_OF_PROPERTIES END_OF_GUI_COMPONENT \"_ScrollBar\" END_OF_CONTROLS END_OF_GUI_COMPONENT \"Tree\" "
           "END_OF_CONTROLS END_OF_GUI_COMPONENT \"" +
           n + "\"";
}

CGUITextTreeView* LoadTree(CGUIWndManager& gui, CDesktopWnd* desktop, const char* name, int x) {
    auto* wnd = new CGUIWnd(desktop);
    if (wnd->LoadFromString(Description(name, x).c_str()) != 0) {
        delete wnd;
        return nullptr;
    }
    gui.AddWnd(wnd);
    auto* tree = dynamic_cast<CGUITextTreeView*>(wnd->FindControl("Tree"));
    if (tree != nullptr) tree->Clear();
    return tree;
}

// topLevel nodes of childrenEach children each; the top-level nodes' nodes kept.
std::vector<CGUITextTreeNode*> Fill(CGUITextTreeView& tree, int topLevel, int childrenEach, bool expanded) {
    std::vector<CGUITextTreeNode*> tops;
    char text[32];
    for (int i = 0; i < topLevel; ++i) {
        std::snprintf(text, sizeof text, "Node %d", i);
        CGUITextTreeNode* top = tree.AddTextNode("Item", nullptr, text, nullptr, expanded, true, nullptr, nullptr);
        tops.push_back(top);
        for (int j = 0; j < childrenEach; ++j) {
            std::snprintf(text, sizeof text, "Leaf %d.%d", i, j);
            tree.AddTextNode("Item", top, text, nullptr, false, true, nullptr, nullptr);
        }
    }
    return tops;
}

// Mean milliseconds of a page forward through the scroll bar (wrapping to the top), with
// or without a frame after each.
STiming PageScroll(CGUIWndManager& gui, CGUITextTreeView& tree, int runs, bool frame) {
    CGUIScrollBar* bar = tree.GetScrollBar();
    return Time(
        runs,
        [&] {
            if (bar->GetPosition() >= 1.0f) tree.SetScrollPosition(0);
        },
        [&] {
            bar->PageForward(nullptr);
            if (frame) Frame(gui);
        });
}

// Mean milliseconds of selecting a page down (twenty times) and up (twenty times), from the
// first item, as the page keys do.
STiming SelectPages(CGUITextTreeView& tree, int runs) {
    tree.SetSelectedItem(0, true);
    int done = 0;
    return Time(
        runs, [] {},
        [&] {
            if ((done++ / 20) % 2 == 0)
                tree.SelectPageDown(0, true);
            else
                tree.SelectPageUp(0, true);
        });
}

// What one size measured.
struct SSizeResult {
    int items = 0;
    double firstFrameMs = 0;
    double stillMs = 0;
    double pageMs = 0;        // a page through the scroll bar alone, mean
    double selectPageMs = 0;  // a page selected, mean
};

// One size: a tree of topLevel x 100 nodes in a window of its own, measured and removed.
// print false: measured but not shown.
bool MeasureSize(CGUIWndManager& gui, CDesktopWnd* desktop, int topLevel, SSizeResult& out, bool print = true) {
    const size_t heapBefore = mallinfo2().uordblks;
    CGUITextTreeView* tree = LoadTree(gui, desktop, "Sized", 0);
    if (tree == nullptr) return false;
    CGUIWnd* wnd = dynamic_cast<CGUIWnd*>(tree->GetMainWnd());
    Fill(*tree, topLevel, 99, true);
    auto start = Clock::now();
    tree->UpdateTree(nullptr);
    const double updateMs = Ms(Clock::now() - start);
    double steps[4];
    const double firstFrameMs = bench_gui::FrameInSteps(gui, steps);
    const double heapMb = (static_cast<double>(mallinfo2().uordblks) - static_cast<double>(heapBefore)) / (1024.0 * 1024.0);
    const STiming still = Time(5, [] {}, [&] { Frame(gui); });
    const STiming pageAndFrame = PageScroll(gui, *tree, 20, true);
    const STiming page = PageScroll(gui, *tree, 40, false);
    const STiming selectPage = SelectPages(*tree, 200);
    out.items = tree->GetItemCount();
    out.firstFrameMs = firstFrameMs;
    out.stillMs = still.best;
    out.pageMs = page.mean;
    out.selectPageMs = selectPage.mean;
    if (print)
        std::printf("  %8d %10.2f %12.2f %10.3f %10.4f %14.3f %14.4f %10.2f   %8.3f %8.3f %8.3f %8.3f\n",
                    tree->GetItemCount(), updateMs, firstFrameMs, still.best, page.mean, pageAndFrame.mean,
                    selectPage.mean, heapMb, steps[0], steps[1], steps[2], steps[3]);
    std::fflush(stdout);
    tree->Clear();
    gui.RemoveWnd(wnd);
    delete wnd;
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 20;
    CGuiBenchApp bench(kWidth, kHeight);
    if (!bench.Ready()) return 1;
    {
        CDesktopWnd* desktop = bench.Desktop();
        CGUIWndManager& gui = bench.Gui();

        std::printf("Tree views of expanded nodes, text tree controls 18 px high, a view of 600 pixels\n");
        std::printf("  %8s %10s %12s %10s %10s %14s %14s %10s   first frame in steps, ms: frame begin, canvases "
                    "and graphics, drawing, frame end and GL finish\n",
                    "items", "update ms", "1st frame ms", "still ms", "page ms", "page+frame ms", "select page ms",
                    "heap MB");
        // A small tree drawn first, not counted: the GL driver's first-use costs (its shaders
        // are compiled at the first draw of each state) would otherwise fall on the first size.
        SSizeResult warmUp;
        if (!MeasureSize(gui, desktop, 1, warmUp, false)) {
            std::fprintf(stderr, "the tree view's description did not load\n");
            return 1;
        }
        SSizeResult sizes[3];
        const int topLevels[3] = {10, 100, 1000};
        for (int n = 0; n < 3; ++n)
            if (!MeasureSize(gui, desktop, topLevels[n], sizes[n])) {
                std::fprintf(stderr, "the tree view's description did not load\n");
                return 1;
            }
        auto ratio = [](double a, double b) { return b > 0 ? a / b : 0.0; };
        std::printf("  %d items against %d: first frame %.2f x, still frame %.2f x, page %.2f x, select page %.2f x\n",
                    sizes[2].items, sizes[0].items, ratio(sizes[2].firstFrameMs, sizes[0].firstFrameMs),
                    ratio(sizes[2].stillMs, sizes[0].stillMs), ratio(sizes[2].pageMs, sizes[0].pageMs),
                    ratio(sizes[2].selectPageMs, sizes[0].selectPageMs));

        CGUITextTreeView* big = LoadTree(gui, desktop, "Big", 0);
        CGUITextTreeView* small = LoadTree(gui, desktop, "Small", 400);
        if (big == nullptr || small == nullptr) {
            std::fprintf(stderr, "the tree view's description did not load\n");
            return 1;
        }

        // Fill: 10,000 expanded nodes, one update, one frame.
        auto start = Clock::now();
        Fill(*big, kTopLevel, 99, true);
        const double addMs = Ms(Clock::now() - start);
        start = Clock::now();
        big->UpdateTree(nullptr);
        const double updateMs = Ms(Clock::now() - start);
        start = Clock::now();
        Frame(gui);
        const double firstFrameMs = Ms(Clock::now() - start);
        Fill(*small, 10, 99, true);
        small->UpdateTree(nullptr);
        Frame(gui);

        std::printf("Tree view: %d nodes (%d top-level x 99 children), text tree controls 18 px high, %d runs\n",
                    big->GetItemCount(), kTopLevel, runs);
        std::printf("  fill: adding the nodes %.2f ms; update making %d items and laying out %.2f ms; first frame "
                    "%.2f ms\n",
                    addMs, big->GetItemCount(), updateMs, firstFrameMs);

        Print("a frame of both windows, nothing changes", Time(runs, [] {}, [&] { Frame(gui); }));
        Print("scroll one page, 10,000 items (layout only)", PageScroll(gui, *big, runs, false));
        Print("scroll one page, 1,000 items (layout only)", PageScroll(gui, *small, runs, false));
        Print("scroll one page and draw a frame, 10,000 items", PageScroll(gui, *big, runs, true));
        Print("scroll one page and draw a frame, 1,000 items", PageScroll(gui, *small, runs, true));

        // Expand: a fresh tree of collapsed top-level nodes.
        big->Clear();
        std::vector<CGUITextTreeNode*> tops = Fill(*big, kTopLevel, 99, false);
        big->UpdateTree(nullptr);
        Frame(gui);
        CGUITextTreeNode* middle = tops[kTopLevel / 2];
        start = Clock::now();
        middle->SetExpanded(true, false);
        big->UpdateTree(middle);
        const double firstExpandMs = Ms(Clock::now() - start);
        std::printf("  expand a collapsed node of 99 children the first time (items made): %.3f ms\n", firstExpandMs);
        auto expand = [&](bool expanded) {
            middle->SetExpanded(expanded, false);
            big->UpdateTree(middle);
        };
        Print("collapse it", Time(runs, [&] { expand(true); }, [&] { expand(false); }));
        Print("expand it again (items reused)", Time(runs, [&] { expand(false); }, [&] { expand(true); }));
        big->Clear();
        small->Clear();
    }
    return 0;
}
