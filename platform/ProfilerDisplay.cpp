/*
 * Shows the profiler's tree as text lines and a bar graph, one selected node at a time. All
 * functions share one Display, whose selection is looked up in the tree again at each use and
 * whose cursor counts rows among the selected node's children. ProfilerDisplayUpdate adds one bar
 * from the last closed frame, so it belongs after each ProfilerUpdateFrame. Moving the selection
 * down or up puts the cursor back on the first row.
 */
#include "platform/ProfilerDisplay.h"

#include <GL/gl.h>

#include <algorithm>
#include <cinttypes>
#include <cstdint>
#include <cstdio>
#include <deque>

#include "platform/Profiler.h"

namespace platform {

namespace {

constexpr size_t kGraphFrames = 100;

struct Display {
    // The selected zone as the path of zones from the root: zone records are static, while
    // the tree's nodes go with every profiler reset.
    std::vector<const ProfileZone*> selection;
    int cursor = 0;
    // 0 shows shares of the last frame, 1 shares of all closed frames, 2 the last frame's calls.
    int mode = 0;
    std::deque<uint64_t> frameCycles;  // the graph's frames, oldest first
};

Display& TheDisplay() {
    static Display display;
    return display;
}

// The selected node, or the deepest node of the path that still exists.
const ProfileNode* SelectedNode() {
    Display& display = TheDisplay();
    const ProfileNode* node = ProfilerRoot();
    size_t depth = 0;
    for (; depth < display.selection.size(); ++depth) {
        const ProfileNode* child = node->firstChild;
        while (child != nullptr && child->zone != display.selection[depth]) child = child->nextSibling;
        if (child == nullptr) break;
        node = child;
    }
    // Cuts the path for good: if this runs while the tree is still empty after a reset, the whole
    // path goes, and the same zones entered later do not bring it back.
    display.selection.resize(depth);
    return node;
}

// The profiler appends new children at the end, so rows already there keep their index, and the
// cursor its zone, until a reset.
std::vector<const ProfileNode*> Rows(const ProfileNode* selected) {
    std::vector<const ProfileNode*> rows;
    for (const ProfileNode* child = selected->firstChild; child != nullptr; child = child->nextSibling)
        rows.push_back(child);
    return rows;
}

// Cycles spent under node in the last frame, its own and its zones'.
uint64_t SubtreeLastCycles(const ProfileNode* node) {
    uint64_t cycles = node->lastCycles;
    for (const ProfileNode* child = node->firstChild; child != nullptr; child = child->nextSibling)
        cycles += SubtreeLastCycles(child);
    return cycles;
}

uint64_t SubtreeTotalCycles(const ProfileNode* node) {
    uint64_t cycles = node->totalCycles;
    for (const ProfileNode* child = node->firstChild; child != nullptr; child = child->nextSibling)
        cycles += SubtreeTotalCycles(child);
    return cycles;
}

// A whole of 0, as before the first closed frame, gives 0 rather than a division by zero.
double Share(uint64_t part, uint64_t whole) { return whole != 0 ? 100.0 * double(part) / double(whole) : 0.0; }

// Shares are of the selected node's whole subtree, its own cycles included, so rows may add up to
// less than 100%: with 20 cycles of its own and children of 50 and 30, the rows show 50% and 30%.
std::string RowLine(const ProfileNode* row, const ProfileNode* selected, int mode, int precision, bool atCursor) {
    char line[256];
    const char* name = row->zone != nullptr && row->zone->name != nullptr ? row->zone->name : "?";
    const char mark = atCursor ? '>' : ' ';
    if (mode == 1)
        std::snprintf(line, sizeof line, "%c %s %.*f%%", mark, name, precision,
                      Share(SubtreeTotalCycles(row), SubtreeTotalCycles(selected)));
    else if (mode == 2)
        std::snprintf(line, sizeof line, "%c %s %" PRIu64 " calls", mark, name, row->lastCalls);
    else
        std::snprintf(line, sizeof line, "%c %s %.*f%%", mark, name, precision,
                      Share(SubtreeLastCycles(row), SubtreeLastCycles(selected)));
    return line;
}

}  // namespace

void ProfilerDisplayUpdate() {
    Display& display = TheDisplay();
    display.frameCycles.push_back(SubtreeLastCycles(ProfilerRoot()));
    while (display.frameCycles.size() > kGraphFrames) display.frameCycles.pop_front();
    const int rows = static_cast<int>(Rows(SelectedNode()).size());
    // The selected node may have changed or been cut back, leaving the cursor past the last row.
    // The inner max keeps the upper bound at 0 when there are no rows, since clamp needs a range
    // that is not reversed.
    display.cursor = std::clamp(display.cursor, 0, std::max(rows - 1, 0));
}

std::vector<std::string> ProfilerReportLines(int precision) {
    const Display& display = TheDisplay();
    const ProfileNode* selected = SelectedNode();
    std::vector<std::string> lines;
    const char* title = selected->zone != nullptr && selected->zone->name != nullptr ? selected->zone->name : "frame";
    char head[256];
    std::snprintf(head, sizeof head, "%s (%" PRIu64 " frames)", title, ProfilerFrameCount());
    lines.push_back(head);
    const std::vector<const ProfileNode*> rows = Rows(selected);
    for (size_t i = 0; i < rows.size(); ++i)
        lines.push_back(RowLine(rows[i], selected, display.mode, precision, int(i) == display.cursor));
    return lines;
}

int ProfilerCursorRow() { return TheDisplay().cursor; }

void ProfilerDrawGraph(float x, float y, float columnWidth, float height) {
    const Display& display = TheDisplay();
    uint64_t largest = 0;
    for (uint64_t cycles : display.frameCycles) largest = std::max(largest, cycles);
    // With no frames, or none that took cycles, there is nothing to scale the bars by.
    if (largest == 0) return;
    glColor4f(0.0f, 1.0f, 0.0f, 1.0f);
    glBegin(GL_QUADS);
    float left = x;
    for (uint64_t cycles : display.frameCycles) {
        // Bars stand on y + height and the largest fills the height: with y 10 and height 50, a
        // frame of half the largest has its top at 35.
        const float top = y + height - height * float(double(cycles) / double(largest));
        glVertex2f(left, y + height);
        glVertex2f(left + columnWidth, y + height);
        glVertex2f(left + columnWidth, top);
        glVertex2f(left, top);
        left += columnWidth;
    }
    glEnd();
}

void ProfilerDrawReport(float x, float y, float width, float height, float lineSpacing, int precision,
                        ProfilerPrintText print, ProfilerTextWidth textWidth, void* user) {
    if (print == nullptr) return;
    glColor4f(1.0f, 1.0f, 0.0f, 1.0f);
    // The first line sits one spacing below y. With height 30 and spacing 10, lines go at 10, 20
    // and 30 below y, and a fourth is left out.
    float lineY = y + lineSpacing;
    for (std::string& line : ProfilerReportLines(precision)) {
        if (lineY - y > height) break;
        // Cut from the end until the line fits the report's width.
        while (textWidth != nullptr && !line.empty() && textWidth(line.c_str(), user) > width) line.pop_back();
        print(x, lineY, line.c_str(), user);
        lineY += lineSpacing;
    }
}

// GL keeps the current color between calls, and the graph leaves it green and the report yellow;
// this puts white back for what is drawn next.
void ProfilerEndDraw() { glColor4f(1.0f, 1.0f, 1.0f, 1.0f); }

void ProfilerSelectCursorRow() {
    Display& display = TheDisplay();
    const std::vector<const ProfileNode*> rows = Rows(SelectedNode());
    // A selected node without children has no rows, so even cursor 0 is refused and the selection
    // stays.
    if (display.cursor < 0 || display.cursor >= int(rows.size())) return;
    display.selection.push_back(rows[size_t(display.cursor)]->zone);
    display.cursor = 0;
}

void ProfilerSelectParent() {
    Display& display = TheDisplay();
    // Called for its cutting of the path: otherwise the pop could remove a zone already gone from
    // the tree, and the node shown would not change.
    SelectedNode();
    if (!display.selection.empty()) display.selection.pop_back();
    display.cursor = 0;
}

void ProfilerMoveCursor(int rows) {
    Display& display = TheDisplay();
    const int count = static_cast<int>(Rows(SelectedNode()).size());
    // rows may be negative, and a step past either end stops there: from row 2 of 4, a move by 5
    // ends on row 3.
    display.cursor = std::clamp(display.cursor + rows, 0, std::max(count - 1, 0));
}

void ProfilerSetReportMode(int mode) { TheDisplay().mode = mode >= 0 && mode <= 2 ? mode : 0; }

void ProfilerReleaseData() {
    Display& display = TheDisplay();
    display.selection.clear();
    display.selection.shrink_to_fit();
    display.frameCycles.clear();
    // The report mode is not reset and holds for the next use.
    display.cursor = 0;
}

}  // namespace platform
