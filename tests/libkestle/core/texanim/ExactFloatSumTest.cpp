#include "libkestle/core/texanim/ExactFloatSum.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <vector>

namespace {

uint32_t Bits(float value) {
    uint32_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    return bits;
}

float SumOf(const std::vector<float>& values) {
    CExactFloatSum sum;
    for (float value : values) sum.Add(value);
    return sum.Rounded();
}

}  // namespace

// Floats whose exact sum a long double holds (a span of exponents and counts within its 64
// bits): the sum is that value rounded once, whatever the order and however it is grouped.
TEST(ExactFloatSumTest, AnySumIsTheExactValueRoundedOnceInAnyOrderAndGrouping) {
    std::mt19937 random(7);
    std::uniform_real_distribution<float> magnitude(-10.f, 10.f);
    for (int round = 0; round < 200; ++round) {
        std::vector<float> values;
        for (int i = 0, count = 1 + static_cast<int>(random() % 300); i < count; ++i) {
            const float value = std::ldexp(1.f + magnitude(random) / 20.f, static_cast<int>(random() % 21) - 10);
            values.push_back(random() % 4 == 0 ? -value : value);
        }
        long double exact = 0;
        for (float value : values) exact += value;
        const float expected = static_cast<float>(exact);
        ASSERT_EQ(Bits(expected), Bits(SumOf(values))) << round;
        std::shuffle(values.begin(), values.end(), random);
        ASSERT_EQ(Bits(expected), Bits(SumOf(values))) << round;
        // In parts, each added a number of times.
        CExactFloatSum whole;
        CExactFloatSum part;
        for (std::size_t i = 0; i < values.size(); ++i) {
            part.Add(values[i]);
            if (i % 7 == 6 || i + 1 == values.size()) {
                whole.AddSum(part, 3);
                part = CExactFloatSum();
            }
        }
        ASSERT_EQ(Bits(static_cast<float>(exact * 3)), Bits(whole.Rounded())) << round;
    }
}

// Floats of every magnitude, whose sums no double holds exactly, added and taken away again in
// another order, in parts and whole, around a few that a long double sums: what stays is those,
// rounded once, whichever additions were exact in a double and whichever were not.
TEST(ExactFloatSumTest, SumsBeyondADoubleLoseNothing) {
    std::mt19937 random(11);
    std::uniform_real_distribution<float> unit(1.f, 2.f);
    for (int round = 0; round < 200; ++round) {
        std::vector<float> wide;
        for (int i = 0, count = 1 + static_cast<int>(random() % 60); i < count; ++i) {
            const float value = std::ldexp(unit(random), static_cast<int>(random() % 250) - 140);
            wide.push_back(random() % 2 == 0 ? -value : value);
        }
        std::vector<float> kept;
        long double exact = 0;
        for (int i = 0, count = static_cast<int>(random() % 8); i < count; ++i) {
            kept.push_back(std::ldexp(unit(random), static_cast<int>(random() % 21) - 10));
            exact += kept.back();
        }
        const unsigned long long times = 1 + random() % 3;
        // One sum added to by all, kept first or last; another made of parts that are sums.
        CExactFloatSum sum;
        CExactFloatSum ofParts;
        CExactFloatSum part;
        const bool keptFirst = random() % 2 == 0;
        if (keptFirst)
            for (float value : kept) sum.Add(value, static_cast<long long>(times));
        for (float value : wide) {
            sum.Add(value, static_cast<long long>(times));
            part.Add(value);
            if (random() % 3 == 0) {
                ofParts.AddSum(part, times);
                part = CExactFloatSum();
            }
        }
        std::shuffle(wide.begin(), wide.end(), random);
        for (float value : wide) {
            sum.Add(value, -static_cast<long long>(times));
            part.Add(-value);
            if (random() % 3 == 0) {
                ofParts.AddSum(part, times);
                part = CExactFloatSum();
            }
        }
        if (!keptFirst)
            for (float value : kept) sum.Add(value, static_cast<long long>(times));
        for (float value : kept) part.Add(value);
        ofParts.AddSum(part, times);
        const float expected = static_cast<float>(exact * static_cast<long double>(times));
        ASSERT_EQ(Bits(expected), Bits(sum.Rounded())) << round;
        ASSERT_EQ(Bits(expected), Bits(ofParts.Rounded())) << round;
    }
}

TEST(ExactFloatSumTest, EdgesOfTheFloats) {
    const float inf = std::numeric_limits<float>::infinity();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float tiny = std::numeric_limits<float>::denorm_min();
    const struct {
        const char* what;
        std::vector<float> values;
        float expected;
    } cases[] = {
        {"nothing", {}, 0.f},
        {"negative zeros", {-0.f, -0.f}, 0.f},
        {"cancelled", {1e30f, 3.f, -1e30f}, 3.f},
        {"ties to even, down", {16777216.f, 1.f}, 16777216.f},
        {"ties to even, up", {16777216.f, 3.f}, 16777220.f},
        {"past a half", {16777216.f, 1.f, tiny}, 16777218.f},
        {"subnormals", {tiny, tiny, tiny}, 3 * tiny},
        {"the largest and back", {FLT_MAX, FLT_MAX, -FLT_MAX}, FLT_MAX},
        {"past the largest", {FLT_MAX, FLT_MAX}, inf},
        {"below the smallest", {-FLT_MAX, -FLT_MAX}, -inf},
        {"an infinity", {1.f, -inf, 2.f}, -inf},
        {"a third", {1.f / 3, 1.f / 3, 1.f / 3}, static_cast<float>(3.0L * (1.f / 3))},
    };
    for (const auto& c : cases) EXPECT_EQ(Bits(c.expected), Bits(SumOf(c.values))) << c.what;
    EXPECT_TRUE(std::isnan(SumOf({1.f, nan})));
    EXPECT_TRUE(std::isnan(SumOf({inf, 2.f, -inf})));
    // A sum of 53 bits times five, then the whole part taken away: the low bits stay.
    CExactFloatSum wide;
    wide.Add(1.f);
    wide.Add(std::ldexp(1.f, -52));
    CExactFloatSum five;
    five.AddSum(wide, 5);
    five.Add(-5.f);
    EXPECT_EQ(Bits(std::ldexp(5.f, -52)), Bits(five.Rounded()));
    // What is taken away is gone, special values too.
    CExactFloatSum sum;
    for (float value : {nan, inf, 1e-40f, 5.f, 1e38f}) sum.Add(value, 4);
    for (float value : {nan, inf, 1e-40f, 1e38f}) sum.Add(value, -4);
    EXPECT_EQ(20.f, sum.Rounded());
}

// A copy holds what the sum held when copied, whatever is added to either afterwards: beyond a
// double, with values that are not finite, and assigned over a sum of either kind.
TEST(ExactFloatSumTest, ACopyKeepsWhatTheSumHeldThen) {
    const float inf = std::numeric_limits<float>::infinity();
    const float beyond = std::ldexp(1.f, -60);  // 1 + this is no double's once taken 2^60 times
    for (const float extra : {beyond, inf}) {
        CExactFloatSum sum;
        sum.Add(1.f);
        sum.Add(extra, 3);
        const float before = sum.Rounded();
        CExactFloatSum copy(sum);
        CExactFloatSum assigned;
        assigned.Add(7.f);
        assigned = sum;
        CExactFloatSum overWide;
        overWide.Add(std::ldexp(1.f, 100));
        overWide.Add(beyond);
        overWide = sum;
        sum.Add(-1.f);
        sum.Add(extra, -3);
        sum.Add(-inf);
        copy.Add(2.f);
        EXPECT_EQ(Bits(before), Bits(assigned.Rounded())) << extra;
        EXPECT_EQ(Bits(before), Bits(overWide.Rounded())) << extra;
        copy.Add(-2.f);
        EXPECT_EQ(Bits(before), Bits(copy.Rounded())) << extra;
        CExactFloatSum plain;
        plain.Add(5.f);
        overWide = plain;
        EXPECT_EQ(5.f, overWide.Rounded()) << extra;
    }
}
