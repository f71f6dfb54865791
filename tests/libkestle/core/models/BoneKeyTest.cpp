/*
 * Checks how a bone key splits a matrix into a translation, a sign of +1 or -1, a rotation held as
 * a quaternion (x, y, z, w) and a stretch matrix. Each test builds a matrix whose parts are known,
 * calls SetFromMatrix and then compares the getters. Later cases cover matrices that fix no unique
 * rotation, and inputs with NaN, infinity or overflow, for which only termination is required.
 */
#include "libkestle/core/models/BoneKey.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

constexpr float kTolerance = 1e-5f;

// A negative entry makes a mirror and a zero entry flattens that axis, which the later tests rely
// on.
CMat4 Diagonal(float a, float b, float c) {
    CMat4 m;
    m.SetIdentity();
    m.m[0] = a;
    m.m[5] = b;
    m.m[10] = c;
    return m;
}

// Compares component by component, so the quaternion's overall sign counts: q and -q are the same
// rotation, but only the one named here passes.
void ExpectRotation(const CBoneKey& key, float x, float y, float z, float w) {
    const float* q = key.GetRotation();
    EXPECT_NEAR(x, q[0], kTolerance);
    EXPECT_NEAR(y, q[1], kTolerance);
    EXPECT_NEAR(z, q[2], kTolerance);
    EXPECT_NEAR(w, q[3], kTolerance);
}

void ExpectStretch(const CBoneKey& key, const CMat4& expected) {
    for (int i = 0; i < 16; ++i) EXPECT_NEAR(expected.m[i], key.GetStretch().m[i], kTolerance) << "entry " << i;
}

// True when the upper 3x3 of the rotation built from the key is orthogonal.
void ExpectOrthogonalRotation(const CBoneKey& key) {
    float axisAngle[4];
    key.GetAxisAngle(axisAngle);
    // NaN is ruled out before the length check. A fatal failure here leaves this helper only; the
    // calling test goes on.
    for (float value : axisAngle) ASSERT_FALSE(std::isnan(value));
    const float* q = key.GetRotation();
    EXPECT_NEAR(1.0, std::sqrt(double(q[0]) * q[0] + double(q[1]) * q[1] + double(q[2]) * q[2] + double(q[3]) * q[3]), 1e-5);
}

}  // namespace

// Without a rotation no axis is determined, yet GetAxisAngle must still give a usable one: (1, 0,
// 0) with angle 0.
TEST(BoneKey, IdentityGivesNoRotationNoStretch) {
    CBoneKey key;
    CMat4 identity;
    identity.SetIdentity();
    key.SetFromMatrix(identity);
    EXPECT_FALSE(key.GetTranslation() != CVec4(0, 0, 0, 1));
    ExpectRotation(key, 0, 0, 0, 1);
    EXPECT_EQ(1.0f, key.GetSign());
    ExpectStretch(key, identity);
    float axisAngle[4];
    key.GetAxisAngle(axisAngle);
    EXPECT_EQ(1.0f, axisAngle[0]);
    EXPECT_EQ(0.0f, axisAngle[1]);
    EXPECT_EQ(0.0f, axisAngle[2]);
    EXPECT_EQ(0.0f, axisAngle[3]);
}

TEST(BoneKey, ScaleAndTranslationBecomeStretchAndTranslation) {
    CMat4 m = Diagonal(2, 3, 4);
    m.m[12] = 5; m.m[13] = 6; m.m[14] = 7;
    CBoneKey key;
    key.SetFromMatrix(m);
    EXPECT_FALSE(key.GetTranslation() != CVec4(5, 6, 7, 1));
    ExpectRotation(key, 0, 0, 0, 1);
    EXPECT_EQ(1.0f, key.GetSign());
    ExpectStretch(key, Diagonal(2, 3, 4));
}

// The determinant is -1, which no rotation has, so the sign takes the -1. What remains is diag(1,
// -1, -1), a half turn about x, with quaternion (1, 0, 0, 0) and angle pi.
TEST(BoneKey, MirrorGivesNegativeSignAndAHalfTurn) {
    CBoneKey key;
    key.SetFromMatrix(Diagonal(-1, 1, 1));
    EXPECT_EQ(-1.0f, key.GetSign());
    ExpectStretch(key, Diagonal(1, 1, 1));
    ExpectRotation(key, 1, 0, 0, 0);
    float axisAngle[4];
    key.GetAxisAngle(axisAngle);
    EXPECT_NEAR(1.0f, axisAngle[0], kTolerance);
    EXPECT_NEAR(3.14159265f, axisAngle[3], kTolerance);
}

// A quaternion holds the sine and cosine of half the angle, so 90 degrees about z gives sin 45 =
// cos 45 = 0.7071 in z and w. The factor 2 must go wholly into the stretch.
TEST(BoneKey, ScaledRotationGivesItsQuaternionAndUniformStretch) {
    CMat4 rotation, scale, m;
    rotation.SetRotationDeg(90, CVec3(0, 0, 1));
    scale.SetScale(2);
    scale.Multiply(rotation, m);
    CBoneKey key;
    key.SetFromMatrix(m);
    const float half = std::sqrt(0.5f);
    ExpectRotation(key, 0, 0, half, half);
    ExpectStretch(key, Diagonal(2, 2, 2));
    float axisAngle[4];
    key.GetAxisAngle(axisAngle);
    EXPECT_NEAR(0.0f, axisAngle[0], kTolerance);
    EXPECT_NEAR(0.0f, axisAngle[1], kTolerance);
    EXPECT_NEAR(1.0f, axisAngle[2], kTolerance);
    EXPECT_NEAR(1.5707963f, axisAngle[3], kTolerance);
}

// At trace -1 the quaternion's w is 0, so x, y and z cannot be found by dividing by w.
TEST(BoneKey, HalfTurnTakesTheDiagonalBranch) {
    // 180 degrees about y: trace -1; the largest diagonal entry picks y.
    CMat4 m;
    m.SetRotationDeg(180, CVec3(0, 1, 0));
    CBoneKey key;
    key.SetFromMatrix(m);
    ExpectRotation(key, 0, 1, 0, 0);
    EXPECT_EQ(1.0f, key.GetSign());
}

TEST(BoneKey, SingularMatricesStillGiveARotation) {
    // Rank 2: one column zero. The fit is orthogonal with determinant +1.
    CMat4 rank2 = Diagonal(2, 3, 1);
    // Entries 8 to 10 are the third column. The other two still point along x and y, so a
    // determinant of +1 leaves only z for the missing axis, hence the identity.
    rank2.m[8] = rank2.m[9] = rank2.m[10] = 0;
    CBoneKey key;
    key.SetFromMatrix(rank2);
    ExpectOrthogonalRotation(key);
    ExpectRotation(key, 0, 0, 0, 1);
    EXPECT_EQ(1.0f, key.GetSign());

    // A rotated rank-2 matrix: the fit recovers the rotation.
    CMat4 rotation, flat;
    rotation.SetRotationDeg(40, CVec3(1, 0, 0));
    // Flattens z first and then rotates, so the third column is zero while the first two remain
    // those of the rotation. The quaternion uses half of the 40 degrees.
    Diagonal(1, 1, 0).Multiply(rotation, flat);
    key.SetFromMatrix(flat);
    ExpectOrthogonalRotation(key);
    const float halfAngle = 20.0f * 3.14159265f / 180.0f;
    ExpectRotation(key, std::sin(halfAngle), 0, 0, std::cos(halfAngle));

    // Rank 1 and 0: the identity.
    for (const CMat4& m : {Diagonal(5, 0, 0), Diagonal(0, 0, 0)}) {
        // With at most one column left, many rotations fit equally well; the key must settle on
        // the identity.
        key.SetFromMatrix(m);
        ExpectRotation(key, 0, 0, 0, 1);
    }
}

// 3e38 is finite but its square overflows a float, while the square of 1e-30 underflows to 0. Such
// values can keep a convergence test from ever being met. The resulting numbers are not checked.
TEST(BoneKey, HostileMatricesEndTheDecomposition) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    CMat4 m;
    for (float bad : {nan, inf, -inf, 3e38f}) {
        m.SetIdentity();
        m.m[0] = bad;
        m.m[6] = 1e-30f;
        CBoneKey key;
        key.SetFromMatrix(m);  // must return: no endless iteration, no crash
        float axisAngle[4];
        key.GetAxisAngle(axisAngle);
    }
    SUCCEED();
}
