#include "platform/CpuFeatures.h"

#include <gtest/gtest.h>

TEST(CpuFeatures, SseIsPartOfEveryX8664Processor) {
#if defined(__x86_64__)
    EXPECT_TRUE(platform::CpuHasSse());
#else
    GTEST_SKIP() << "not an x86-64 processor";
#endif
    // 3DNow! may or may not be reported; asking must simply answer.
    (void)platform::CpuHas3DNow();
}
