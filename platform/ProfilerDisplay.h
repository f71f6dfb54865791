#pragma once
// The profiler's on-screen display: a report of the zones under a selected zone with a
// cursor on one row, and a graph of the recent frames. It reads the zone profiler's tree
// (platform/Profiler.h) and draws with the GL context current on the calling thread; its
// text goes through the caller's callbacks (the caller owns the fonts).
//
// Report modes: 0 the rows' own cycles in the last frame as a share of the selected zone's,
// 1 their cycles per frame over every frame as a share, 2 their calls in the last frame.
// Rows are listed in the order the zones were first entered.

#include <string>
#include <vector>

namespace platform {

// Prints text with its top-left corner near (x, y), in the current GL colour.
typedef void (*ProfilerPrintText)(float x, float y, const char* text, void* user);
// The width text takes when printed.
typedef float (*ProfilerTextWidth)(const char* text, void* user);

// Takes the profiler's last closed frame as the figures shown, and remembers its cycles for
// the graph.
void ProfilerDisplayUpdate();
// The recent frames (oldest first) as columns columnWidth apart, growing up from
// y + height, each as tall as its cycles relative to the largest of them.
void ProfilerDrawGraph(float x, float y, float columnWidth, float height);
// The report: a title line, then one line per row (the cursor's row marked with '>'), one
// lineSpacing apart, clipped to height; numbers with precision decimals. Lines wider than
// width are cut.
void ProfilerDrawReport(float x, float y, float width, float height, float lineSpacing, int precision,
                        ProfilerPrintText print, ProfilerTextWidth textWidth, void* user);
// Ends a display frame: the GL colour is white again.
void ProfilerEndDraw();

// The cursor's row becomes the selected zone (its children become the rows).
void ProfilerSelectCursorRow();
// The selected zone's parent becomes the selected zone.
void ProfilerSelectParent();
// Moves the cursor by rows, kept among the rows.
void ProfilerMoveCursor(int rows);
// 0 to 2; another value counts as 0.
void ProfilerSetReportMode(int mode);
// Forgets the figures, the graph's frames and the selection.
void ProfilerReleaseData();

// What the report shows (its lines, without drawing them): for tests and text consoles.
std::vector<std::string> ProfilerReportLines(int precision);
int ProfilerCursorRow();

}  // namespace platform
