#pragma once
// 3x3 and 4x4 float matrices stored column by column, as OpenGL takes them.
//
// CMat3: element (row r, column c) is m[3c + r]. CMat4: element (row r, column c) is
// m[4c + r]; the translation is m[12], m[13], m[14] and m[15] is 1 for affine matrices.
// Matrices act on column vectors. The default constructors leave the entries unset.
// Arithmetic keeps single-precision storage with double intermediates.

#include "libkestle/core/math/Vector.h"

struct CMat3 {
    float m[9];

    CMat3() = default;
    // The arguments row by row (aRC is row R, column C); stored column-major.
    CMat3(float a00, float a01, float a02, float a10, float a11, float a12, float a20, float a21,
          float a22);
};

struct CMat4 {
    float m[16];

    CMat4() = default;
    CMat4(const CMat4& other) = default;
    CMat4& operator=(const CMat4& other) = default;

    void Set(const CMat4& other) { *this = other; }
    void SetIdentity();
    void SetZero();
    // Diagonal (s, s, s, 1).
    void SetScale(float s);
    // The identity with the translation (x, y, z).
    void SetTranslation(float x, float y, float z);

    // The right-handed rotation by the angle about axis, which must be of unit length (it is
    // not normalised here); the translation becomes 0 and m[15] 1.
    void SetRotation(float radians, const CVec3& axis);
    void SetRotationDeg(float degrees, const CVec3& axis);

    // out = b × this: a vector is taken by this matrix first, then by b. b is read whole
    // before out is written, so out may be this matrix (or b).
    void Multiply(const CMat4& b, CMat4& out) const;
    // this = b × this (Multiply into this).
    CMat4& operator*=(const CMat4& b);

    // Writes the inverse (cofactors over the determinant) to *out and answers 0; a singular
    // matrix (determinant exactly 0) answers -1, out then holding the non-finite quotients.
    // out != 0; out may be this matrix.
    int GetInverse(CMat4* out) const;

    // out = this × v.
    void MulVec4(const CVec4& v, CVec4& out) const;
    // p = (this × (p, 1)) divided by its w, in place.
    void TransformPoint(CVec3& p) const;
    void TransformPointTo(const CVec3& p, CVec3& out) const;
    // v = upper 3x3 × v, not normalised.
    void RotateVector(CVec3& v) const;
    // out = upper 3x3 × n scaled to unit length; a result of length 0 stays the zero vector.
    void RotateNormal(const CVec3& n, CVec3& out) const;
    void TransformPointAndNormal(const CVec3& p, const CVec3& n, CVec3& pOut, CVec3& nOut) const;

    // this += s × m over all 16 entries.
    void AddScaled(const CMat4& other, float s);
    // this = wa × a + wb × b over all 16 entries; a or b may be this matrix.
    void SetWeightedSum(const CMat4& a, float wa, const CMat4& b, float wb);

    // Makes the upper 3x3 orthonormal again, working on its rows r0, r1, r2: r0 normalised,
    // r2 = normalise(r0 × r1), r1 = normalise(r2 × r0). The translation and the bottom row
    // are left alone. Normalises through g_normalizeVec3.
    void Orthonormalize();

    // Replaces the upper part by the pure rotation of the matrix (its polar decomposition
    // without stretch) and keeps the translation.
    void RemoveScale();
};
