/*
 * Checks the 4x4 and 3x3 matrix classes against results worked out by hand. Matrices are given as
 * sixteen entries in storage order, column after column, so entries 12 to 14 hold the translation
 * and 3, 7, 11 and 15 the bottom row. The helpers build such matrices and compare them entry by
 * entry; the tests then cover setters, rotation, products, inverses, transforms, sums and the two
 * repairs of a rotation. Where a result may be written over its own input, the aliased call must
 * agree with the separate one.
 */
#include "libkestle/core/math/Matrix.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

constexpr float kTolerance = 1e-5f;

// Each group of four entries is one column, not one row: the 5, -6, 7 that close SomeAffine are
// its translation.
CMat4 FromEntries(const float (&entries)[16]) {
    CMat4 m;
    for (int i = 0; i < 16; ++i) m.m[i] = entries[i];
    return m;
}

// A tolerance of 0 demands equal entries, used where no rounding may creep in or where two ways
// must agree exactly.
void ExpectMatrixNear(const CMat4& expected, const CMat4& actual, float tolerance = kTolerance) {
    for (int i = 0; i < 16; ++i) EXPECT_NEAR(expected.m[i], actual.m[i], tolerance) << "entry " << i;
}

void ExpectVecNear(const CVec3& expected, const CVec3& actual, float tolerance = kTolerance) {
    EXPECT_NEAR(expected.x, actual.x, tolerance);
    EXPECT_NEAR(expected.y, actual.y, tolerance);
    EXPECT_NEAR(expected.z, actual.z, tolerance);
}

CMat4 Identity() {
    CMat4 m;
    m.SetIdentity();
    return m;
}

// A general affine matrix: rotation, uneven scale, shear and translation.
CMat4 SomeAffine() {
    return FromEntries({2.0f, 0.5f, -0.3f, 0, 0.1f, 1.5f, 0.7f, 0, -0.4f, 0.2f, 3.0f, 0, 5, -6, 7, 1});
}

}  // namespace

// The constructor reads row by row while m holds columns, so the second argument, 2, lands in m[3]
// and the fourth, 4, in m[1].
TEST(Matrix, Mat3StoresItsRowsColumnByColumn) {
    const CMat3 a(1, 2, 3, 4, 5, 6, 7, 8, 9);
    const float expected[9] = {1, 4, 7, 2, 5, 8, 3, 6, 9};
    for (int i = 0; i < 9; ++i) EXPECT_EQ(expected[i], a.m[i]) << i;
}

// One matrix is reused throughout, so each setter must overwrite all sixteen entries: a 3 left on
// the diagonal by SetScale would fail the translation check.
TEST(Matrix, SimpleSetters) {
    CMat4 m;
    m.SetScale(3);
    ExpectMatrixNear(FromEntries({3, 0, 0, 0, 0, 3, 0, 0, 0, 0, 3, 0, 0, 0, 0, 1}), m, 0);
    m.SetTranslation(1, 2, 3);
    ExpectMatrixNear(FromEntries({1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 1, 2, 3, 1}), m, 0);
    m.SetZero();
    for (float entry : m.m) EXPECT_EQ(0.0f, entry);
    CMat4 copy(SomeAffine());
    m.Set(copy);
    ExpectMatrixNear(SomeAffine(), m, 0);
}

// Seen against the axis, a positive angle turns counterclockwise: x goes to y about +z, and to -y
// about -z.
TEST(Matrix, RotationsTurnRightHanded) {
    struct SCase { CVec3 axis; CVec3 from; CVec3 to; };
    const SCase cases[] = {
        {{0, 0, 1}, {1, 0, 0}, {0, 1, 0}},
        {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}},
        {{0, 1, 0}, {0, 0, 1}, {1, 0, 0}},
        {{0, 0, -1}, {1, 0, 0}, {0, -1, 0}},
    };
    for (const SCase& c : cases) {
        CMat4 m;
        m.SetRotationDeg(90, c.axis);
        CVec3 v = c.from;
        m.RotateVector(v);
        ExpectVecNear(c.to, v);
        EXPECT_EQ(0.0f, m.m[12]);
        EXPECT_EQ(1.0f, m.m[15]);
    }
    // Any angle about a diagonal axis: a third of a turn about (1,1,1) cycles the axes.
    const float k = 1.0f / std::sqrt(3.0f);
    // 2.0943951 is 2*pi/3 in radians, as SetRotation takes radians and SetRotationDeg degrees. The
    // axis has length 1 because 3*k*k = 1.
    CMat4 third;
    third.SetRotation(2.0943951f, CVec3(k, k, k));
    CVec3 v(1, 0, 0);
    third.RotateVector(v);
    ExpectVecNear(CVec3(0, 1, 0), v);
}

TEST(Matrix, MultiplyAppliesThisFirstThenTheArgument) {
    CMat4 translate, rotate, out;
    translate.SetTranslation(5, 0, 0);
    rotate.SetRotationDeg(90, CVec3(0, 0, 1));
    // The translation is written after SetRotationDeg, which leaves those entries 0.
    rotate.m[12] = 1; rotate.m[13] = 2; rotate.m[14] = 3;
    translate.Multiply(rotate, out);
    // b's upper 3x3 times (5, 0, 0), plus b's translation.
    EXPECT_NEAR(1.0f, out.m[12], kTolerance);
    // The rotation takes (5, 0, 0) to (0, 5, 0); adding (1, 2, 3) gives (1, 7, 3). The opposite
    // order would give (6, 2, 3).
    EXPECT_NEAR(7.0f, out.m[13], kTolerance);
    EXPECT_NEAR(3.0f, out.m[14], kTolerance);

    CVec3 p(1, 0, 0);
    out.TransformPoint(p);  // translate to (6,0,0), rotate to (0,6,0), move by (1,2,3)
    ExpectVecNear(CVec3(1, 8, 3), p);

    // Writing into this: b is read whole first, and the answer is the same.
    CMat4 inPlace = translate;
    inPlace *= rotate;
    ExpectMatrixNear(out, inPlace, 0);
    // Here the output is the argument itself, so no entry of it may be overwritten while it is
    // still needed for the product.
    CMat4 intoArgument = rotate;
    translate.Multiply(intoArgument, intoArgument);
    ExpectMatrixNear(out, intoArgument, 0);
}

// GetInverse answers 0 on success and -1 for a singular matrix. The projective case has the bottom
// row (0.5, 0, -1, 0) and determinant -4, so a shortcut that assumes an affine bottom row of (0,
// 0, 0, 1) would fail on it.
TEST(Matrix, InverseUndoesTheMatrixAndSingularOnesAreReported) {
    const CMat4 projective = FromEntries({1, 0, 0, 0.5f, 0, 2, 0, 0, 0, 0, -1.5f, -1, 0, 0, -2, 0});
    for (const CMat4& m : {SomeAffine(), projective, Identity()}) {
        CMat4 inverse;
        ASSERT_EQ(0, m.GetInverse(&inverse));
        CMat4 product;
        m.Multiply(inverse, product);
        ExpectMatrixNear(Identity(), product);
        CMat4 same = m;
        EXPECT_EQ(0, same.GetInverse(&same));  // out may be the matrix itself
        ExpectMatrixNear(inverse, same, 0);
    }
    CMat4 singular;
    singular.SetScale(1);
    singular.m[10] = 0;  // a flat z axis
    CMat4 out;
    EXPECT_EQ(-1, singular.GetInverse(&out));
}

// MulVec4 with w = 1 serves as the reference for TransformPointTo. For SomeAffine the x result is
// 2 + 0.2 - 1.2 + 5 = 6.
TEST(Matrix, TransformsPointsVectorsAndNormals) {
    const CMat4 m = SomeAffine();
    CVec4 h;
    m.MulVec4(CVec4(1, 2, 3, 1), h);
    CVec3 p(1, 2, 3), q;
    m.TransformPointTo(p, q);
    ExpectVecNear(CVec3(h.x, h.y, h.z), q);
    EXPECT_NEAR(2.0f * 1 + 0.1f * 2 - 0.4f * 3 + 5, q.x, kTolerance);

    // The divide by w of a projective matrix.
    CMat4 halve;
    // With entry 15 at 2 every point gets w = 2, so (2, 4, 6) must come back halved.
    halve.SetIdentity();
    halve.m[15] = 2;
    CVec3 r(2, 4, 6);
    halve.TransformPoint(r);
    ExpectVecNear(CVec3(1, 2, 3), r);

    CMat4 scale;
    scale.SetScale(4);
    CVec3 pOut, nOut;
    // The point is scaled to (4, 0, 0), but the normal comes out with length 1: (0, 3, 4) has
    // length 5 and gives (0, 0.6, 0.8), whatever the scale.
    scale.TransformPointAndNormal(CVec3(1, 0, 0), CVec3(0, 3, 4), pOut, nOut);
    ExpectVecNear(CVec3(4, 0, 0), pOut);
    ExpectVecNear(CVec3(0, 0.6f, 0.8f), nOut);
    scale.RotateNormal(CVec3(0, 0, 0), nOut);
    ExpectVecNear(CVec3(0, 0, 0), nOut, 0);  // no NaN from a zero normal
}

// AddScaled adds to what is there: entry 0 becomes 1 + 2*2 = 5 and entry 15 becomes 1 + 2*1 = 3,
// so the bottom row takes part too.
TEST(Matrix, ScaledSums) {
    CMat4 a = Identity();
    a.AddScaled(SomeAffine(), 2);
    EXPECT_NEAR(5.0f, a.m[0], kTolerance);
    EXPECT_NEAR(-12.0f, a.m[13], kTolerance);
    EXPECT_NEAR(3.0f, a.m[15], kTolerance);
    CMat4 sum = SomeAffine();
    // The sum is also its own first operand, so each entry must be read before it is replaced.
    sum.SetWeightedSum(sum, 0.25f, Identity(), 0.75f);
    EXPECT_NEAR(0.25f * 2 + 0.75f, sum.m[0], kTolerance);
    EXPECT_NEAR(0.25f * 5, sum.m[12], kTolerance);
    EXPECT_NEAR(1.0f, sum.m[15], kTolerance);
}

// The three changes to the 3x3 part spoil both the lengths and the right angles. The translation
// must pass through untouched.
TEST(Matrix, OrthonormalizeRepairsADriftedRotation) {
    CMat4 m;
    m.SetRotationDeg(30, CVec3(0, 0, 1));
    m.m[0] *= 1.1f;
    m.m[4] += 0.05f;
    m.m[9] -= 0.02f;
    m.m[12] = 9;
    m.Orthonormalize();
    for (int a = 0; a < 3; ++a)
        for (int b = 0; b < 3; ++b) {
            // Dots row a with row b, whose entries lie four apart. The products are taken in
            // double so that rounding in the check does not use up the 1e-6 tolerance.
            const double dot = static_cast<double>(m.m[a]) * m.m[b] + static_cast<double>(m.m[4 + a]) * m.m[4 + b] +
                               static_cast<double>(m.m[8 + a]) * m.m[8 + b];
            EXPECT_NEAR(a == b ? 1.0 : 0.0, dot, 1e-6) << a << b;
        }
    EXPECT_EQ(9.0f, m.m[12]);
    EXPECT_EQ(1.0f, m.m[15]);
}

// The translation is set after the product, and RemoveScale must not scale it back: 4, 5, 6 stay
// as they are.
TEST(Matrix, RemoveScaleKeepsRotationAndTranslation) {
    CMat4 rotation, scale, m;
    rotation.SetRotationDeg(90, CVec3(0, 0, 1));
    scale.SetScale(2);
    scale.Multiply(rotation, m);  // scale first, then rotate
    m.m[12] = 4; m.m[13] = 5; m.m[14] = 6;
    m.RemoveScale();
    CMat4 expected = rotation;
    expected.m[12] = 4; expected.m[13] = 5; expected.m[14] = 6;
    ExpectMatrixNear(expected, m);

    // Uneven scale after a general rotation.
    const float k = 1.0f / std::sqrt(3.0f);
    rotation.SetRotation(1.0f, CVec3(k, -k, k));
    CMat4 uneven;
    uneven.SetIdentity();
    // A different factor on each axis shows that one common divisor for the whole matrix would not
    // do.
    uneven.m[0] = 3; uneven.m[5] = 0.5f; uneven.m[10] = 2;
    uneven.Multiply(rotation, m);
    m.RemoveScale();
    ExpectMatrixNear(rotation, m);

    // With nothing to remove, the identity must come back exactly, without rounding noise.
    CMat4 plain = Identity();
    plain.RemoveScale();
    ExpectMatrixNear(Identity(), plain, 0);
}
