/*
 * Keeps a tree of zones for one owner thread and shares out the elapsed cycles among its nodes
 * with a single running stamp. Entering or leaving a zone charges the cycles since the stamp to
 * the current node before current moves down or up, which keeps a node's own time apart from its
 * children's. Closing a frame charges the open stretch as well, then rolls the frame's counts into
 * the last and total figures. The callers' cache slots are remembered, so a reset can null them
 * before it frees the nodes they point to.
 */
#include "platform/Profiler.h"

#include "platform/Clock.h"
#include "platform/Thread.h"

#include <atomic>
#include <cinttypes>
#include <cstdio>
#include <memory>
#include <vector>

#if defined(__x86_64__) || defined(__i386__)
#include <x86intrin.h>
#endif

namespace platform {


namespace {

uint64_t ReadProcessorCycles() {
#if defined(__x86_64__) || defined(__i386__)
    return __rdtsc();
#else
    return static_cast<uint64_t>(PerformanceCounter());
#endif
}

std::atomic<uint64_t (*)()> g_cycleCounter{&ReadProcessorCycles};

uint64_t ReadCycles() { return g_cycleCounter.load()(); }

struct Profiler {
    std::vector<std::unique_ptr<ProfileNode>> nodes;  // owns every node; nodes[0] is the root
    std::vector<ProfileNode**> caches;                // slots to clear when the tree goes
    ProfileNode* current = nullptr;
    uint64_t stamp = 0;                               // cycles when current was entered or resumed
    uint64_t frames = 0;
    std::atomic<ThreadId> owner{0};
    std::atomic<bool> paused{false};

    Profiler() { Clear(); }

    // Each node is allocated on its own, so its address holds while the vector grows; the tree's
    // links and the cache slots rely on that.
    ProfileNode* NewNode(const ProfileZone* zone, ProfileNode* parent) {
        nodes.push_back(std::make_unique<ProfileNode>(ProfileNode{zone, parent, nullptr, nullptr, 0, 0, 0, 0, 0, 0}));
        return nodes.back().get();
    }

    void Clear() {
        for (ProfileNode** cache : caches) *cache = nullptr;
        caches.clear();
        nodes.clear();
        current = NewNode(nullptr, nullptr);
        stamp = ReadCycles();
        frames = 0;
    }

    // The calling thread may use the profiler: it owns it, or nobody does yet.
    bool MayUse() {
        const ThreadId self = CurrentThreadId();
        ThreadId expected = 0;
        // A failed exchange writes the present owner into expected. With owner 7, thread 7 fails
        // the exchange but then finds expected equal to itself and passes; thread 9 is refused.
        return owner.compare_exchange_strong(expected, self) || expected == self;
    }

    ProfileNode* ChildFor(const ProfileZone* zone) {
        // link ends at the null pointer where the search ran out, so a new node is appended and
        // children stay in the order of their first entry.
        ProfileNode** link = &current->firstChild;
        for (; *link != nullptr; link = &(*link)->nextSibling)
            if ((*link)->zone == zone) return *link;
        *link = NewNode(zone, current);
        return *link;
    }

    // Enter A at 100, enter B at 130, leave B at 150, leave A at 160: A is charged 30 + 10 and B
    // 20.
    void Charge(uint64_t now) {
        current->frameCycles += now - stamp;
        stamp = now;
    }
};

Profiler& TheProfiler() {
    static Profiler profiler;
    return profiler;
}

int Indent(int depth) { return depth * 2; }

// Appends the lines of node's subtree; keeps counting the full length when out is full.
void ReportNode(const ProfileNode* node, int depth, char* out, size_t room, size_t* length) {
    for (; node != nullptr; node = node->nextSibling) {
        // Once out is full, snprintf gets a null pointer with size 0, which it allows, and still
        // returns the length the line would take.
        char* at = *length < room ? out + *length : nullptr;
        const size_t left = *length < room ? room - *length : 0;
        const int written = std::snprintf(at, left,
            "%*s%s calls:%" PRIu64 " cycles:%" PRIu64 " total calls:%" PRIu64 " total cycles:%" PRIu64 "\n",
            Indent(depth), "", node->zone->name ? node->zone->name : "?", node->lastCalls,
            node->lastCycles, node->totalCalls, node->totalCycles);
        if (written > 0) *length += static_cast<size_t>(written);
        ReportNode(node->firstChild, depth + 1, out, room, length);
    }
}

void CloseFrame(ProfileNode* node) {
    for (; node != nullptr; node = node->nextSibling) {
        node->lastCalls = node->frameCalls;
        node->lastCycles = node->frameCycles;
        node->totalCalls += node->frameCalls;
        node->totalCycles += node->frameCycles;
        node->frameCalls = 0;
        node->frameCycles = 0;
        CloseFrame(node->firstChild);
    }
}

}  // namespace

void ProfilerEnterZone(ProfileZone* zone, ProfileNode** cache) {
    Profiler& profiler = TheProfiler();
    if (zone == nullptr || profiler.paused || !profiler.MayUse()) return;
    ProfileNode* node = cache != nullptr ? *cache : nullptr;
    // A cached node serves only under its own parent. The same zone entered from elsewhere is
    // looked up there, and the slot then moves to that node.
    if (node == nullptr || node->parent != profiler.current) {
        node = profiler.ChildFor(zone);
        if (cache != nullptr) {
            // Only a slot going from null to a node is listed, so it is listed once between
            // resets.
            if (*cache == nullptr) profiler.caches.push_back(cache);
            *cache = node;
        }
    }
    ++node->frameCalls;
    profiler.Charge(ReadCycles());
    profiler.current = node;
}

void ProfilerLeaveZone() {
    Profiler& profiler = TheProfiler();
    if (profiler.paused || !profiler.MayUse()) return;
    if (profiler.current->parent == nullptr) return;  // more leaves than enters
    profiler.Charge(ReadCycles());
    profiler.current = profiler.current->parent;
}

bool ProfilerIsPaused() { return TheProfiler().paused; }

void ProfilerSetPaused(bool paused) { TheProfiler().paused = paused; }

void ProfilerUpdateFrame() {
    Profiler& profiler = TheProfiler();
    if (!profiler.MayUse()) return;
    profiler.Charge(ReadCycles());
    // Zones open at this moment stay open: current does not move, and the rest of their time falls
    // into the next frame, without a new call being counted.
    CloseFrame(profiler.nodes.front().get());
    ++profiler.frames;
}

uint64_t ProfilerFrameCount() { return TheProfiler().frames; }

size_t ProfilerReport(char* out, size_t room) {
    const Profiler& profiler = TheProfiler();
    if (out == nullptr) room = 0;
    const int head = std::snprintf(out, room, "profile: %" PRIu64 " frames\n", profiler.frames);
    size_t length = head > 0 ? static_cast<size_t>(head) : 0;
    // Starts below the root, whose zone is null and which ReportNode could not name; cycles spent
    // outside any zone are therefore not listed.
    ReportNode(profiler.nodes.front()->firstChild, 0, out, room, &length);
    return length;
}

const ProfileNode* ProfilerRoot() { return TheProfiler().nodes.front().get(); }

void ProfilerSetCycleCounter(uint64_t (*read)()) {
    g_cycleCounter = read != nullptr ? read : &ReadProcessorCycles;
}

void ProfilerReset() {
    Profiler& profiler = TheProfiler();
    profiler.Clear();
    // A plain store, not MayUse's exchange, so the calling thread takes over even from an earlier
    // owner.
    profiler.owner = CurrentThreadId();
}

}  // namespace platform
