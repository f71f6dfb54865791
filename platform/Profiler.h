#pragma once
// A small zone profiler.
//
// Code marks named stretches as zones; zones nest as calls nest and form a tree of nodes
// (one node per zone under each parent it was entered from). Each node counts its entries
// and the processor cycles spent in it exclusively: cycles of zones entered inside it are
// charged to those zones. Once per frame the owner closes the frame; the report lists the
// tree with the last frame's and the running totals.
//
// The profiler belongs to one thread: the first to enter a zone (or the thread that called
// ProfilerReset last). Enters and leaves from any other thread are ignored, so a stray
// scope on a worker cannot corrupt the tree. The frame update, the report and the reset
// belong to the owner thread as well.

#include <cstddef>
#include <cstdint>

namespace platform {

struct ProfileZone;

// One node of the tree: a zone under one parent, with its counts.
struct ProfileNode {
    const ProfileZone* zone;      // null for the root
    ProfileNode* parent;
    ProfileNode* firstChild;
    ProfileNode* nextSibling;
    uint64_t frameCalls;          // counting in the open frame
    uint64_t frameCycles;
    uint64_t lastCalls;           // the last closed frame
    uint64_t lastCycles;
    uint64_t totalCalls;          // every closed frame
    uint64_t totalCycles;
};

// A zone: one static record per named stretch of code.
struct ProfileZone {
    const char* name;
};

// Enters zone below the current node. cache is the caller's static slot for the zone's
// node: while it holds a child of the current node no lookup is needed. Nothing while paused.
void ProfilerEnterZone(ProfileZone* zone, ProfileNode** cache);

// Leaves the current zone and returns to its parent. Nothing while paused, or at the root.
void ProfilerLeaveZone();

bool ProfilerIsPaused();
void ProfilerSetPaused(bool paused);

// Closes one frame: the frame's counts become the "last frame" figures, are added to the
// totals, and counting starts again. Called once per frame by the frame's owner.
void ProfilerUpdateFrame();

// Number of frames closed since the last reset.
uint64_t ProfilerFrameCount();

// Writes the report (terminated, cut to fit room) and returns its full length, as snprintf
// does. One line per node, indented two blanks per depth:
//   "<name> calls:<last frame> cycles:<last frame> total calls:<n> total cycles:<n>\n"
// under a first line "profile: <frames> frames\n".
size_t ProfilerReport(char* out, size_t room);

// The tree's root (no zone); its children are the zones entered outside any other. Valid
// until the next ProfilerReset; read it on the owner thread.
const ProfileNode* ProfilerRoot();

// Replaces the processor's cycle counter by read (null restores it): a steady source for
// tests and for processors without a counter.
void ProfilerSetCycleCounter(uint64_t (*read)());

// Drops the whole tree and every count, makes the calling thread the profiler's owner and
// clears every cache slot handed in since (they are re-resolved on the next enter).
void ProfilerReset();

}  // namespace platform
