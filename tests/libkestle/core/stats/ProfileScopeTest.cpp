/*
 * Checks the cycles that profile zones report, using a counter the tests move by hand. Two nested
 * helper functions open zones and advance the counter by fixed amounts, so the report text can be
 * compared exactly. The fixture installs the counter and clears the profiler around each test, as
 * its state is global.
 */
#include "libkestle/core/stats/ProfileScope.h"

#include <gtest/gtest.h>

#include <string>

namespace {

uint64_t g_cycles = 0;
uint64_t ReadTestCycles() { return g_cycles; }

class ProfileScopeTest : public testing::Test {
protected:
    void SetUp() override {
        platform::ProfilerSetCycleCounter(&ReadTestCycles);
        g_cycles = 0;
        platform::ProfilerReset();
        platform::ProfilerSetPaused(false);
    }
    void TearDown() override {
        platform::ProfilerSetPaused(false);
        platform::ProfilerReset();
        platform::ProfilerSetCycleCounter(nullptr);
    }
    // The frame has to be closed first, which is why the expected texts say 1 frames.
    static std::string FrameReport() {
        platform::ProfilerUpdateFrame();
        char text[1024];
        platform::ProfilerReport(text, sizeof text);
        return text;
    }
};

void DrawMesh() {
    KESTLE_PROFILE_ZONE("CMesh_Show4MatMan");
    g_cycles += 100;
}

void PrepareMaterial() {
    KESTLE_PROFILE_ZONE("CMaterialManager_PrepareMaterial");
    g_cycles += 10;
    DrawMesh();
    g_cycles += 5;
}

}  // namespace

TEST_F(ProfileScopeTest, NestedScopesChargeCyclesExclusively) {
    // Each call spends 10 + 5 cycles itself and 100 in DrawMesh. Two calls give 30 and 200, with
    // the inner cycles left out of the outer zone.
    PrepareMaterial();
    PrepareMaterial();
    EXPECT_EQ("profile: 1 frames\n"
              "CMaterialManager_PrepareMaterial calls:2 cycles:30 total calls:2 total cycles:30\n"
              "  CMesh_Show4MatMan calls:2 cycles:200 total calls:2 total cycles:200\n",
              FrameReport());
}

TEST_F(ProfileScopeTest, ScopeWhilePausedChangesNothing) {
    platform::ProfilerSetPaused(true);
    // The counter still advances by 115 here, but neither zone appears in the report.
    PrepareMaterial();
    platform::ProfilerSetPaused(false);
    EXPECT_EQ("profile: 1 frames\n", FrameReport());
}
