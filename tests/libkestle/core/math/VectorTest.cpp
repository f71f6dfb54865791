/*
 * Checks vector length, solving for coordinates in a basis, division by w, comparison and
 * normalization. The normalization tests first call ChooseMathRoutines, which sets the global
 * pointer g_normalizeVec3, so that choice is state shared by the whole process and outlives a
 * test.
 */
#include "libkestle/core/math/MathRoutines.h"
#include "libkestle/core/math/Vector.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {
constexpr float kVectorTolerance = 1e-6f;
}  // namespace

// Covers vectors along one axis, with either sign, as well as general ones whose lengths are
// whole, such as (-2, 3, 6): 4 + 9 + 36 = 49, length 7.
TEST(Vector, LengthOfAxisAndGeneralVectors) {
    struct SCase { CVec3 v; float length; };
    const SCase cases[] = {
        {{0, 0, -3}, 3}, {{0, -2, 0}, 2}, {{7, 0, 0}, 7}, {{3, 4, 0}, 5},
        {{0, 0, 0}, 0}, {{1, 2, 2}, 3}, {{-2, 3, 6}, 7},
    };
    for (const SCase& c : cases) EXPECT_FLOAT_EQ(c.length, c.v.Length()) << c.v.x << " " << c.v.y << " " << c.v.z;
}

// The point is built as 2a - 3b + 0.5c = (2.5, -1, -2.5), so the solver must return exactly those
// three weights.
TEST(Vector, ExpressInBasisSolvesAndRefusesDegenerateBases) {
    const CVec3 a(1, 1, 0), b(0, 1, 1), c(1, 0, 1);
    const CVec3 point = a * 2.0f + b * -3.0f + c * 0.5f;
    CVec3 out(9, 9, 9);
    ASSERT_TRUE(point.ExpressInBasis(a, b, c, out));
    EXPECT_NEAR(2.0f, out.x, kVectorTolerance);
    EXPECT_NEAR(-3.0f, out.y, kVectorTolerance);
    EXPECT_NEAR(0.5f, out.z, kVectorTolerance);

    // The nines are a marker: a refused basis must leave out as it was.
    out.Set(9, 9, 9);
    EXPECT_FALSE(point.ExpressInBasis(a, a, c, out));                   // two equal vectors
    EXPECT_FALSE(point.ExpressInBasis(a, b, a + b, out));               // coplanar basis
    // The unscaled basis has determinant 2; these factors shrink it to 2e-8, under FLT_EPSILON's
    // 1.19e-7, although the vectors are still independent.
    EXPECT_FALSE(point.ExpressInBasis(a * 1e-3f, b * 1e-3f, c * 1e-2f, out));  // det below FLT_EPSILON
    EXPECT_EQ(9.0f, out.x);  // untouched on failure
}

TEST(Vector, HomogenizeAndComparison) {
    CVec4 v(2, 4, 6, 2);
    v.Homogenize();
    EXPECT_FALSE(v != CVec4(1, 2, 3, 1));
    EXPECT_TRUE(v != CVec4(1, 2, 3, 2));
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const CVec4 withNaN(nan, 0, 0, 1);
    EXPECT_TRUE(withNaN != withNaN);  // a NaN differs even from itself
    CVec4 copy;
    copy.Assign(v);
    EXPECT_FALSE(copy != v);
}

// The return value is the length before the division, 5 for (0, 3, 4). A zero vector answers 0 and
// stays zero instead of being divided by 0.
TEST(Vector, NormalizeAnswersTheFormerLength) {
    ChooseMathRoutines(false, false);
    CVec3 v(0, 3, 4);
    EXPECT_FLOAT_EQ(5.0f, NormalizeVec3(&v));
    EXPECT_FLOAT_EQ(0.0f, v.x);
    EXPECT_FLOAT_EQ(0.6f, v.y);
    EXPECT_FLOAT_EQ(0.8f, v.z);

    CVec3 zero(0, 0, 0);
    EXPECT_EQ(0.0f, NormalizeVec3(&zero));
    EXPECT_EQ(0.0f, zero.x);
    EXPECT_EQ(0.0f, zero.y);
    EXPECT_EQ(0.0f, zero.z);
}

// Goes through all four flag combinations; each must select the portable routine, so results do
// not depend on the processor.
TEST(Vector, EveryProcessorChoiceKeepsTheExactRoutine) {
    for (const bool allow3DNow : {false, true})
        for (const bool allowSSE : {false, true}) {
            ChooseMathRoutines(allow3DNow, allowSSE);
            EXPECT_EQ(&NormalizeVec3Portable, g_normalizeVec3);
            CVec3 v(0, 0, 0);
            EXPECT_EQ(0.0f, NormalizeVec3(&v));  // a zero vector stays finite
            EXPECT_FALSE(std::isnan(v.x));
        }
#if defined(__x86_64__)
    // SSE belongs to the x86-64 baseline, so the detection must report it on such a build.
    EXPECT_TRUE(HasSSE());
#endif
}
