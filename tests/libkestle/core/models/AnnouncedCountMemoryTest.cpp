// A mesh block announcing far more groups than it gives holds what its groups take, in the
// current build's mesh form (the older form's is in the legacy tests).

#include <gtest/gtest.h>

#include "support/AnnouncedCountTable.h"

namespace {

TEST(AnnouncedCountMemoryTest, HugeGroupCountsHoldWhatTheGroupsTake) { announced_counts::ExpectHugeCountsCostTheirGroups(300); }

}  // namespace
