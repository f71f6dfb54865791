/*
 * Drives the zone profiler with a cycle counter that only the tests move, so whole reports can be
 * compared as text. Entering and leaving zones builds a tree that follows their nesting, ending a
 * frame settles its figures, and the report prints last-frame and total values for each node. The
 * profiler's state is global, so the fixture resets it before and after each test.
 */
#include "platform/Profiler.h"
#include "platform/Thread.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// A cycle counter that the test moves by hand.
uint64_t g_cycles = 0;
uint64_t ReadTestCycles() { return g_cycles; }

class ProfilerTest : public testing::Test {
protected:
    void SetUp() override {
        platform::ProfilerSetCycleCounter(&ReadTestCycles);
        // Starting away from 0 would expose a figure taken from the raw counter and not from a
        // difference of two readings.
        g_cycles = 1000;
        platform::ProfilerReset();
        platform::ProfilerSetPaused(false);
    }
    void TearDown() override {
        // The reset also clears the cache slots, so the next test cannot enter a zone through a
        // node of the dropped tree.
        platform::ProfilerReset();
        platform::ProfilerSetCycleCounter(nullptr);
    }
    static std::string Report() {
        char text[2048];
        const size_t length = platform::ProfilerReport(text, sizeof text);
        // The returned length is that of the whole report without its terminator, so a value below
        // the buffer size proves nothing was cut.
        EXPECT_LT(length, sizeof text);
        return text;
    }
};

platform::ProfileZone g_outer{"Outer"};
platform::ProfileZone g_inner{"Inner"};
// Entering a zone stores its node in the slot, and a reset sets the slot back to null. The
// profiler therefore writes to it after the enter call has returned, so a slot must live at least
// as long as the tree.
platform::ProfileNode* g_outerCache = nullptr;
platform::ProfileNode* g_innerCache = nullptr;

}  // namespace

TEST_F(ProfilerTest, ChargesCyclesExclusivelyAlongTheNesting) {
    platform::ProfilerEnterZone(&g_outer, &g_outerCache);
    g_cycles += 10;                                        // outer alone
    platform::ProfilerEnterZone(&g_inner, &g_innerCache);
    g_cycles += 100;                                       // inner
    platform::ProfilerLeaveZone();
    g_cycles += 5;                                         // outer again
    platform::ProfilerEnterZone(&g_inner, &g_innerCache);  // the cached node is reused
    g_cycles += 7;
    platform::ProfilerLeaveZone();
    platform::ProfilerLeaveZone();
    platform::ProfilerUpdateFrame();

    // Outer gets 10 + 5 = 15 cycles and Inner 100 + 7 = 107; time inside Inner is not charged to
    // Outer again.
    EXPECT_EQ("profile: 1 frames\n"
              "Outer calls:1 cycles:15 total calls:1 total cycles:15\n"
              "  Inner calls:2 cycles:107 total calls:2 total cycles:107\n",
              Report());

    // A second frame with only the outer zone: last-frame figures restart, totals go on.
    platform::ProfilerEnterZone(&g_outer, &g_outerCache);
    g_cycles += 3;
    platform::ProfilerLeaveZone();
    platform::ProfilerUpdateFrame();
    // Outer's total is 15 + 3 = 18. Inner was not entered in this frame but keeps its line, with 0
    // for the frame and its old totals.
    EXPECT_EQ("profile: 2 frames\n"
              "Outer calls:1 cycles:3 total calls:2 total cycles:18\n"
              "  Inner calls:0 cycles:0 total calls:2 total cycles:107\n",
              Report());
}

TEST_F(ProfilerTest, AZoneEnteredUnderTwoParentsGetsTwoNodes) {
    platform::ProfilerEnterZone(&g_inner, &g_innerCache);  // at the top
    platform::ProfilerLeaveZone();
    platform::ProfilerEnterZone(&g_outer, &g_outerCache);
    platform::ProfilerEnterZone(&g_inner, &g_innerCache);  // cache holds the top node: resolved again
    platform::ProfilerLeaveZone();
    platform::ProfilerLeaveZone();
    platform::ProfilerLeaveZone();                         // one leave too many is ignored
    platform::ProfilerUpdateFrame();
    // The cycles are 0 because the counter was not moved. Inner comes before Outer at the top
    // since it was entered there first.
    EXPECT_EQ("profile: 1 frames\n"
              "Inner calls:1 cycles:0 total calls:1 total cycles:0\n"
              "Outer calls:1 cycles:0 total calls:1 total cycles:0\n"
              "  Inner calls:1 cycles:0 total calls:1 total cycles:0\n",
              Report());
    platform::ProfilerReset();
    EXPECT_EQ(nullptr, g_innerCache);  // no slot keeps a node of the dropped tree
    EXPECT_EQ(nullptr, g_outerCache);
}

TEST_F(ProfilerTest, PausedScopesChangeNothing) {
    platform::ProfilerSetPaused(true);
    EXPECT_TRUE(platform::ProfilerIsPaused());
    platform::ProfilerEnterZone(&g_outer, &g_outerCache);
    g_cycles += 50;
    platform::ProfilerLeaveZone();
    // Unpausing only after the leave keeps the pair together: both calls were ignored, so no
    // unmatched leave reaches the tree. The frame itself is still counted.
    platform::ProfilerSetPaused(false);
    platform::ProfilerUpdateFrame();
    EXPECT_EQ("profile: 1 frames\n", Report());
    EXPECT_EQ(nullptr, g_outerCache);
}

namespace {
void EnterFromWorker(platform::Worker&, void*) {
    // Null is accepted in place of a cache slot.
    platform::ProfilerEnterZone(&g_outer, nullptr);
    platform::ProfilerLeaveZone();
}
}  // namespace

TEST_F(ProfilerTest, OtherThreadsAreIgnoredAndTheReportIsCutToFit) {
    platform::Worker worker;
    ASSERT_TRUE(worker.Start(&EnterFromWorker, nullptr));
    worker.Join();
    platform::ProfilerEnterZone(&g_inner, &g_innerCache);
    platform::ProfilerLeaveZone();
    platform::ProfilerUpdateFrame();
    const std::string full = Report();
    // The worker's zone would appear as Outer if calls from another thread were recorded.
    EXPECT_EQ(std::string::npos, full.find("Outer")) << full;

    char small[8];
    // Eight bytes take seven characters and the terminator, yet the full length is returned. A
    // caller can thus ask with a null buffer first and then provide that length plus one.
    EXPECT_EQ(full.size(), platform::ProfilerReport(small, sizeof small));
    EXPECT_EQ(full.substr(0, 7), small);
    EXPECT_EQ(full.size(), platform::ProfilerReport(nullptr, 0));
    EXPECT_EQ(1u, platform::ProfilerFrameCount());
}
