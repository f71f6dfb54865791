// The older build's mesh form (no SIZE, four-float generic slots) holds what a block's groups
// take however many it announces, as the current form does.

#include <gtest/gtest.h>

#include "legacy/LegacyProfile.h"
#include "libkestle/core/app/BuildProfile.h"
#include "support/AnnouncedCountTable.h"

namespace {

class LegacyAnnouncedCountMemoryTest : public testing::Test {
protected:
    void SetUp() override { SetBuildProfile(LegacyBuildProfile()); }
    void TearDown() override { SetBuildProfile(SBuildProfile()); }
};

TEST_F(LegacyAnnouncedCountMemoryTest, HugeGroupCountsHoldWhatTheGroupsTake) {
    ASSERT_TRUE(GetBuildProfile().meshBlocksWithoutSize);
    announced_counts::ExpectHugeCountsCostTheirGroups(300);
}

}  // namespace
