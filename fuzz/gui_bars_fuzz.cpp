// Progress bars, stacked bars and tab sheets in window descriptions: the containers that read
// their children themselves. For every one in a window that loads: each bar, segment or list
// it points to is one of its own children, a tab sheet holds at most one child of each fixed
// name, and the segments of a stacked bar have equal shares and lie within the bar. What
// loads writes out and loads again.

#include <string>

#include "fuzz/GuiFuzzSupport.h"
#include "libkestle/gui/controls/ProgressBar.h"
#include "libkestle/gui/controls/RadioButton.h"
#include "libkestle/gui/controls/StackedBar.h"
#include "libkestle/gui/controls/TabSheet.h"

namespace {

using fuzz::IsChildOf;

// Only direct children count, not deeper descendants, so a list of the same name in a nested tab
// sheet does not add to the outer sheet's count.
int ChildrenNamed(const CGUIHierarchyObject* parent, const char* name) {
    int count = 0;
    for (int i = 0; i < parent->GetControlCount(); ++i) count += parent->GetControl(i)->GetName() == name ? 1 : 0;
    return count;
}

// Covers every segment the bar reports. The child check stands first because the later steps read
// through the segment pointer.
void CheckStackedBar(const CGUIStackedBar& bar) {
    const int count = bar.GetSegmentCount();
    for (int i = 0; i < count; ++i) {
        const CGUIControl* segment = bar.GetSegment(i);
        FUZZ_CHECK(IsChildOf(&bar, segment), "a segment is not a child of its stacked bar");
        // The comparison is exact, without a tolerance: with 3 segments each share must be the
        // very float that 100.0f / 3 gives, about 33.33, so a last segment that takes the
        // remainder could fail. An empty bar never enters the loop, so count is at least 1 in this
        // division.
        FUZZ_CHECK(bar.GetSegmentShare(i) == 100.0f / static_cast<float>(count), "segment shares differ");
        // Segments with a window model skip the bounds check, and so does every segment of a bar
        // with negative width: at width -5 even an empty segment at 0 would fail, since 0 <= -5 is
        // false.
        if (segment->GetWindowModel() != nullptr || bar.GetWidth() < 0) continue;
        // Only the horizontal extent is checked, and touching the right edge is allowed: in a bar
        // 100 wide, a segment at 66 with width 34 ends at 100 and passes.
        FUZZ_CHECK(segment->GetPosX() >= 0 && segment->GetPosX() + segment->GetWidth() <= bar.GetWidth(),
                   "a segment lies outside its stacked bar");
    }
}

void CheckTree(const CGUIHierarchyObject* component) {
    if (auto* progress = dynamic_cast<const CGUIProgressBar*>(component)) {
        // Either of the two slots may be empty; only a bar that is set must be among the children.
        for (int i = 0; i < 2; ++i)
            FUZZ_CHECK(progress->GetBar(i) == nullptr || IsChildOf(progress, progress->GetBar(i)),
                       "a bar is not a child of its progress bar");
    }
    if (auto* stacked = dynamic_cast<const CGUIStackedBar*>(component)) CheckStackedBar(*stacked);
    if (auto* tabs = dynamic_cast<const CGUITabSheet*>(component)) {
        // A count of 2 means a second list was added while the first stayed in the tree. A sheet
        // with neither list counts 0 and passes.
        FUZZ_CHECK(ChildrenNamed(tabs, "_TabList") <= 1 && ChildrenNamed(tabs, "_SheetList") <= 1,
                   "a tab sheet keeps a replaced list");
        FUZZ_CHECK(tabs->GetTabList() == nullptr || IsChildOf(tabs, tabs->GetTabList()), "a stale tab list");
        FUZZ_CHECK(tabs->GetSheetList() == nullptr || IsChildOf(tabs, tabs->GetSheetList()), "a stale sheet list");
    }
    // Recursion goes through every component, not just the three container classes, so a bar deep
    // inside a tab sheet is reached too.
    for (int i = 0; i < component->GetControlCount(); ++i) CheckTree(component->GetControl(i));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::ReadWriteRead(data, size, [](CGUIWnd& wnd) { CheckTree(&wnd); });
    return 0;
}

void fuzz::WriteSeeds(fuzz::SeedSink& sink) {
    fuzz::AddExampleDescriptions(sink);
    CGUIWnd wnd(nullptr);
    // The seed repeats BAR_0, names two segments "x" and gives the tab sheet a third child after
    // its lists, so mutations start near the replacement and duplicate-name cases.
    const int loaded = wnd.LoadFromString(R"(WINDOW "Main" PROPERTIES WIDTH 200 HEIGHT 100 END_OF_PROPERTIES
  CONTROLS
    PROGRESS "P" PROPERTIES MAX_SIZE_0 50 MAX_SIZE_1 7 DRAW_NOTHING_WHEN_ZERO WIDTH 100 HEIGHT 10 END_OF_PROPERTIES
      CONTROLS
        BAR_0 "a" PROPERTIES WIDTH 10 END_OF_PROPERTIES END_OF_GUI_COMPONENT "a"
        BAR_1 "b" PROPERTIES WIDTH 20 MODEL MODEL1 "tile.txt" LEFT_RIGHT_ORIENTATION INITIAL_SIZE 0 END_OF_MODEL
        END_OF_PROPERTIES END_OF_GUI_COMPONENT "b"
        BAR_0 "c" PROPERTIES WIDTH 30 END_OF_PROPERTIES END_OF_GUI_COMPONENT "c"
      END_OF_CONTROLS
    END_OF_GUI_COMPONENT "P"
    STACKEDBAR "S" PROPERTIES DRAW_NOTHING_WHEN_ZERO WIDTH 100 HEIGHT 10 END_OF_PROPERTIES
      CONTROLS
        BAR "x" PROPERTIES HEIGHT 10 END_OF_PROPERTIES END_OF_GUI_COMPONENT "x"
        BAR "x" PROPERTIES HEIGHT 10 END_OF_PROPERTIES END_OF_GUI_COMPONENT "x"
        BAR "y" PROPERTIES HEIGHT 10 END_OF_PROPERTIES END_OF_GUI_COMPONENT "y"
      END_OF_CONTROLS
    END_OF_GUI_COMPONENT "S"
    TABSHEET "T" PROPERTIES WIDTH 100 HEIGHT 50 END_OF_PROPERTIES
      CONTROLS
        RADIOBUTTON "tabs" CONTROLS
          CHECKBOX "t0" END_OF_GUI_COMPONENT "t0"
          CHECKBOX "t1" PROPERTIES CHECKED END_OF_PROPERTIES END_OF_GUI_COMPONENT "t1"
        END_OF_CONTROLS END_OF_GUI_COMPONENT "tabs"
        CONTROL "sheets" CONTROLS
          CONTROL "s0" END_OF_GUI_COMPONENT "s0"
          CONTROL "s1" END_OF_GUI_COMPONENT "s1"
        END_OF_CONTROLS END_OF_GUI_COMPONENT "sheets"
        CONTROL "again" END_OF_GUI_COMPONENT "again"
      END_OF_CONTROLS
    END_OF_GUI_COMPONENT "T"
  END_OF_CONTROLS
END_OF_GUI_COMPONENT "Main")");
    // If the description does not load, the example descriptions added above remain the only
    // seeds.
    if (loaded != 0) return;
    sink.Add("bars.txt", fuzz::WriteDescription(wnd, "seed.txt", false));
    sink.Add("bars.bin", fuzz::WriteDescription(wnd, "seed.bin", true));
}
