/*
 * Builds, combines, inverts and applies column-major matrices. Products and sums are formed in
 * double and rounded to float when stored. Several methods collect their result in locals before
 * writing, which is what lets an output be the same object as an input. Points go through the full
 * matrix and a divide by w, while directions use the upper 3x3 alone. RemoveScale goes through
 * CBoneKey and rebuilds the matrix with SetRotation.
 */
#include "libkestle/core/math/Matrix.h"

#include "libkestle/core/models/BoneKey.h"

#include <cmath>
#include <cstring>

namespace {

constexpr double kDegreesToRadians = 0.017453292519943295;

const float kIdentity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};

// Row r of the upper 3x3.
CVec3 Row(const CMat4& a, int r) { return CVec3(a.m[r], a.m[4 + r], a.m[8 + r]); }

// Entries of a row lie four apart. The fourth column, which holds the translation, is not touched.
void SetRow(CMat4& a, int r, const CVec3& v) {
    a.m[r] = v.x;
    a.m[4 + r] = v.y;
    a.m[8 + r] = v.z;
}

// (x, y, z, w) = this × (p, 1), in double.
void TransformHomogeneous(const float* m, const CVec3& p, double out[4]) {
    for (int r = 0; r < 4; ++r)
        out[r] = static_cast<double>(m[r]) * p.x + static_cast<double>(m[4 + r]) * p.y +
                 static_cast<double>(m[8 + r]) * p.z + m[12 + r];
}

// Leaves out the translation, as directions need. The result is complete before it is returned, so
// callers may assign it back to v.
CVec3 RotateUpper(const float* m, const CVec3& v) {
    double out[3];
    for (int r = 0; r < 3; ++r)
        out[r] = static_cast<double>(m[r]) * v.x + static_cast<double>(m[4 + r]) * v.y +
                 static_cast<double>(m[8 + r]) * v.z;
    return CVec3(static_cast<float>(out[0]), static_cast<float>(out[1]), static_cast<float>(out[2]));
}

}  // namespace

// The initialiser list reorders row-wise arguments into columns: the arguments 1 to 9 are stored
// as 1, 4, 7, 2, 5, 8, 3, 6, 9.
CMat3::CMat3(float a00, float a01, float a02, float a10, float a11, float a12, float a20, float a21,
             float a22)
    : m{a00, a10, a20, a01, a11, a21, a02, a12, a22} {}

void CMat4::SetIdentity() { std::memcpy(m, kIdentity, sizeof m); }

void CMat4::SetZero() {
    for (float& entry : m) entry = 0.0f;
}

void CMat4::SetScale(float s) {
    SetIdentity();
    m[0] = m[5] = m[10] = s;
}

void CMat4::SetTranslation(float x, float y, float z) {
    SetIdentity();
    m[12] = x;
    m[13] = y;
    m[14] = z;
}

// Uses the axis-angle formula with t = 1 - cos. A quarter turn about z gives m[1] = 1 and m[4] =
// -1, with m[0] and m[5] about 0, so x turns into y. An axis that is not of unit length would
// bring scale and skew into the result.
void CMat4::SetRotation(float radians, const CVec3& axis) {
    const double c = std::cos(static_cast<double>(radians));
    const double s = std::sin(static_cast<double>(radians));
    const double t = 1.0 - c;
    const double x = axis.x, y = axis.y, z = axis.z;
    m[0] = static_cast<float>(x * x * t + c);
    m[1] = static_cast<float>(x * y * t + z * s);
    m[2] = static_cast<float>(x * z * t - y * s);
    m[4] = static_cast<float>(x * y * t - z * s);
    m[5] = static_cast<float>(y * y * t + c);
    m[6] = static_cast<float>(y * z * t + x * s);
    m[8] = static_cast<float>(x * z * t + y * s);
    m[9] = static_cast<float>(y * z * t - x * s);
    m[10] = static_cast<float>(z * z * t + c);
    m[3] = m[7] = m[11] = m[12] = m[13] = m[14] = 0.0f;
    m[15] = 1.0f;
}

void CMat4::SetRotationDeg(float degrees, const CVec3& axis) {
    SetRotation(static_cast<float>(degrees * kDegreesToRadians), axis);
}

void CMat4::Multiply(const CMat4& b, CMat4& out) const {
    float product[16];
    for (int j = 0; j < 4; ++j)
        for (int i = 0; i < 4; ++i) {
            // Entry (row i, column j) is row i of b times column j of this. If this moves by (1,
            // 0, 0) and b scales by 2, m[12] becomes 1 * 2 = 2, since the move is scaled too.
            double sum = 0.0;
            for (int k = 0; k < 4; ++k) sum += static_cast<double>(m[4 * j + k]) * b.m[4 * k + i];
            product[4 * j + i] = static_cast<float>(sum);
        }
    std::memcpy(out.m, product, sizeof product);
}

// The new factor goes on the left, so in a chain of *= the matrix multiplied in last acts last on
// a vector.
CMat4& CMat4::operator*=(const CMat4& b) {
    Multiply(b, *this);
    return *this;
}

int CMat4::GetInverse(CMat4* out) const {
    // Cofactors by 2x2 minors of the two top and the two bottom rows.
    const double a00 = m[0], a01 = m[4], a02 = m[8], a03 = m[12];
    // Every entry is read into a local before out is written, so inverting in place works.
    const double a10 = m[1], a11 = m[5], a12 = m[9], a13 = m[13];
    const double a20 = m[2], a21 = m[6], a22 = m[10], a23 = m[14];
    const double a30 = m[3], a31 = m[7], a32 = m[11], a33 = m[15];

    const double s0 = a00 * a11 - a10 * a01, s1 = a00 * a12 - a10 * a02, s2 = a00 * a13 - a10 * a03;
    const double s3 = a01 * a12 - a11 * a02, s4 = a01 * a13 - a11 * a03, s5 = a02 * a13 - a12 * a03;
    const double c5 = a22 * a33 - a32 * a23, c4 = a21 * a33 - a31 * a23, c3 = a21 * a32 - a31 * a22;
    const double c2 = a20 * a33 - a30 * a23, c1 = a20 * a32 - a30 * a22, c0 = a20 * a31 - a30 * a21;

    // Expands the determinant along row pairs: each minor s of the top two rows meets the minor c
    // of the complementary columns below. A uniform scale of 2 gives s0 = 4 and c5 = 2, so det is
    // 8.
    const double det = s0 * c5 - s1 * c4 + s2 * c3 + s3 * c2 - s4 * c1 + s5 * c0;
    const double inv = 1.0 / det;

    // inverse(row r, column c) goes to entry 4c + r.
    const double result[16] = {
        (a11 * c5 - a12 * c4 + a13 * c3) * inv,    // (0,0)
        (-a10 * c5 + a12 * c2 - a13 * c1) * inv,   // (1,0)
        (a10 * c4 - a11 * c2 + a13 * c0) * inv,    // (2,0)
        (-a10 * c3 + a11 * c1 - a12 * c0) * inv,   // (3,0)
        (-a01 * c5 + a02 * c4 - a03 * c3) * inv,   // (0,1)
        (a00 * c5 - a02 * c2 + a03 * c1) * inv,    // (1,1)
        (-a00 * c4 + a01 * c2 - a03 * c0) * inv,   // (2,1)
        (a00 * c3 - a01 * c1 + a02 * c0) * inv,    // (3,1)
        (a31 * s5 - a32 * s4 + a33 * s3) * inv,    // (0,2)
        (-a30 * s5 + a32 * s2 - a33 * s1) * inv,   // (1,2)
        (a30 * s4 - a31 * s2 + a33 * s0) * inv,    // (2,2)
        (-a30 * s3 + a31 * s1 - a32 * s0) * inv,   // (3,2)
        (-a21 * s5 + a22 * s4 - a23 * s3) * inv,   // (0,3)
        (a20 * s5 - a22 * s2 + a23 * s1) * inv,    // (1,3)
        (-a20 * s4 + a21 * s2 - a23 * s0) * inv,   // (2,3)
        (a20 * s3 - a21 * s1 + a22 * s0) * inv,    // (3,3)
    };
    // The entries are written even when det is 0, so callers must check the answer before using
    // out. Only an exact 0 is reported; a nearly singular matrix answers 0 and may hold very large
    // entries.
    for (int i = 0; i < 16; ++i) out->m[i] = static_cast<float>(result[i]);
    return det == 0.0 ? -1 : 0;
}

void CMat4::MulVec4(const CVec4& v, CVec4& out) const {
    double result[4];
    for (int r = 0; r < 4; ++r)
        result[r] = static_cast<double>(m[r]) * v.x + static_cast<double>(m[4 + r]) * v.y +
                    static_cast<double>(m[8 + r]) * v.z + static_cast<double>(m[12 + r]) * v.w;
    out.Set(static_cast<float>(result[0]), static_cast<float>(result[1]), static_cast<float>(result[2]),
            static_cast<float>(result[3]));
}

// Passing p as both input and output works because TransformPointTo computes all four sums before
// it writes.
void CMat4::TransformPoint(CVec3& p) const { TransformPointTo(p, p); }

void CMat4::TransformPointTo(const CVec3& p, CVec3& out) const {
    double h[4];
    TransformHomogeneous(m, p, h);
    // An affine matrix has w = 1, so the division changes nothing. w is not tested, and 0 gives
    // non-finite coordinates.
    out.Set(static_cast<float>(h[0] / h[3]), static_cast<float>(h[1] / h[3]), static_cast<float>(h[2] / h[3]));
}

void CMat4::RotateVector(CVec3& v) const { v = RotateUpper(m, v); }

// Applies the upper 3x3 itself, not its inverse transpose. This keeps normals perpendicular to
// their surface under rotation and uniform scale.
void CMat4::RotateNormal(const CVec3& n, CVec3& out) const {
    const CVec3 rotated = RotateUpper(m, n);
    const double length = std::sqrt(Dot(rotated, rotated));
    // Avoids 0 / 0, which would fill the normal with NaNs.
    if (length == 0.0) {
        out.Set(0.0f, 0.0f, 0.0f);
        return;
    }
    out.Set(static_cast<float>(rotated.x / length), static_cast<float>(rotated.y / length),
            static_cast<float>(rotated.z / length));
}

// pOut is written before n is read, so pOut must not be the same vector as n. Each output may be
// its own input.
void CMat4::TransformPointAndNormal(const CVec3& p, const CVec3& n, CVec3& pOut, CVec3& nOut) const {
    TransformPointTo(p, pOut);
    RotateNormal(n, nOut);
}

void CMat4::AddScaled(const CMat4& other, float s) {
    for (int i = 0; i < 16; ++i) m[i] = static_cast<float>(m[i] + static_cast<double>(s) * other.m[i]);
}

// m[15] is summed like the rest, so blending two affine matrices gives an affine one only when the
// weights add up to 1, such as 0.25 and 0.75.
void CMat4::SetWeightedSum(const CMat4& a, float wa, const CMat4& b, float wb) {
    for (int i = 0; i < 16; ++i)
        m[i] = static_cast<float>(static_cast<double>(wa) * a.m[i] + static_cast<double>(wb) * b.m[i]);
}

// Row 0 keeps its direction, row 1 only fixes the plane, and the old row 2 is not read, so a
// mirrored matrix comes out as a proper rotation. Rows (2, 0, 0) and (1, 1, 0) give (1, 0, 0), (0,
// 1, 0) and (0, 0, 1). If the cross product of the first two rows is zero, rows 1 and 2 become
// zero.
void CMat4::Orthonormalize() {
    CVec3 r0 = Row(*this, 0);
    const CVec3 r1 = Row(*this, 1);
    NormalizeVec3(&r0);
    CVec3 r2 = Cross(r0, r1);
    NormalizeVec3(&r2);
    CVec3 newR1 = Cross(r2, r0);
    NormalizeVec3(&newR1);
    SetRow(*this, 0, r0);
    SetRow(*this, 1, newR1);
    SetRow(*this, 2, r2);
}

void CMat4::RemoveScale() {
    // SetRotation clears the translation, so it is saved here and put back at the end. The bottom
    // row is not saved and becomes 0, 0, 0, 1.
    const float tx = m[12], ty = m[13], tz = m[14];
    CBoneKey key;
    key.SetFromMatrix(*this);
    float axisAngle[4];
    key.GetAxisAngle(axisAngle);
    // Element 3 is taken as the angle in radians and elements 0 to 2 as the axis, which must
    // already be of unit length.
    SetRotation(axisAngle[3], CVec3(axisAngle[0], axisAngle[1], axisAngle[2]));
    m[12] = tx;
    m[13] = ty;
    m[14] = tz;
}
