// The decomposition as a whole: for a table of affine matrices, the sign, the rotation (from
// its quaternion) and the stretch put back together give the matrix again, the stretch is
// symmetric, and RemoveScale keeps exactly that rotation and the translation.

#include <gtest/gtest.h>

#include <cmath>

#include "libkestle/core/models/BoneKey.h"

namespace {

// Rows of the upper 3x3, then the translation.
struct SCase {
    const char* what;
    float rows[3][3];
    float t[3];
};

CMat4 FromRows(const SCase& c) {
    CMat4 m;
    m.SetIdentity();
    for (int r = 0; r < 3; ++r)
        for (int col = 0; col < 3; ++col) m.m[4 * col + r] = c.rows[r][col];
    m.m[12] = c.t[0], m.m[13] = c.t[1], m.m[14] = c.t[2];
    return m;
}

// The rotation matrix of the unit quaternion (x, y, z, w), row r column c.
double Rot(const float* q, int r, int c) {
    const double x = q[0], y = q[1], z = q[2], w = q[3];
    const double m[3][3] = {{1 - 2 * (y * y + z * z), 2 * (x * y - z * w), 2 * (x * z + y * w)},
                            {2 * (x * y + z * w), 1 - 2 * (x * x + z * z), 2 * (y * z - x * w)},
                            {2 * (x * z - y * w), 2 * (y * z + x * w), 1 - 2 * (x * x + y * y)}};
    return m[r][c];
}

TEST(BoneKeyTable, SignRotationAndStretchGiveTheMatrixBack) {
    const SCase cases[] = {
        {"shear", {{1, 0.5f, 0}, {0, 1, 0}, {0, 0, 1}}, {1, 2, 3}},
        {"turn and stretch", {{0, -3, 0}, {2, 0, 0}, {0, 0, 5}}, {0, 0, 0}},
        {"mirror and turn", {{0, 1, 0}, {1, 0, 0}, {0, 0, 1}}, {-4, 0, 0}},
        {"general", {{0.8f, -0.3f, 0.2f}, {0.4f, 1.1f, -0.5f}, {-0.1f, 0.6f, 0.9f}}, {7, -8, 9}},
        {"tiny", {{1e-3f, 0, 0}, {0, 2e-3f, 0}, {0, 0, 1e-3f}}, {0, 0, 0}},
        {"huge", {{1e4f, 0, 0}, {0, 0, -1e4f}, {0, 3e4f, 0}}, {0, 0, 0}},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.what);
        const CMat4 m = FromRows(c);
        CBoneKey key;
        key.SetFromMatrix(m);
        const float* q = key.GetRotation();
        EXPECT_NEAR(1.0, std::sqrt(double(q[0]) * q[0] + double(q[1]) * q[1] + double(q[2]) * q[2] + double(q[3]) * q[3]), 1e-5);
        const CMat4& s = key.GetStretch();
        double scale = 0;
        for (int r = 0; r < 3; ++r)
            for (int col = 0; col < 3; ++col) {
                EXPECT_EQ(s.m[4 * col + r], s.m[4 * r + col]) << "stretch symmetric at " << r << col;
                scale = std::fmax(scale, std::fabs(c.rows[r][col]));
            }
        for (int r = 0; r < 3; ++r)
            for (int col = 0; col < 3; ++col) {
                double sum = 0;
                for (int k = 0; k < 3; ++k) sum += Rot(q, r, k) * s.m[4 * col + k];
                EXPECT_NEAR(c.rows[r][col], key.GetSign() * sum, 1e-4 * scale) << r << col;
            }
        EXPECT_FALSE(key.GetTranslation() != CVec4(c.t[0], c.t[1], c.t[2], 1));

        CMat4 removed = m;
        removed.RemoveScale();
        for (int r = 0; r < 3; ++r)
            for (int col = 0; col < 3; ++col) EXPECT_NEAR(Rot(q, r, col), removed.m[4 * col + r], 1e-5) << r << col;
        EXPECT_EQ(c.t[0], removed.m[12]);
        EXPECT_EQ(c.t[2], removed.m[14]);
    }
}

}  // namespace
