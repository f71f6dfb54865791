#include "NUK/Assert.h"

#include <gtest/gtest.h>

TEST(AssertWithoutFacility, ReportsAreSilent) {
    assert_set_location("x.cpp", 1);
    EXPECT_EQ(-1, assert_fatal("boom %d", 1));
    EXPECT_EQ(-1, assert_rls("boom"));
    EXPECT_EQ(-1, log_printf("text"));
}
