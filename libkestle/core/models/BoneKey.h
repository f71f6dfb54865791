#pragma once
// The decomposed transform key of the skeleton code.
//
// SetFromMatrix splits an affine 4x4 transform into a translation, a rotation held as a unit
// quaternion, a sign (-1 when the transform mirrors) and a symmetric stretch: the polar
// decomposition M = Q S of its upper 3x3 (Shoemake and Duff, "Matrix Animation and Polar
// Decomposition", Graphics Interface 1992; the scaled Newton iteration of Graphics Gems IV),
// with a Householder fit for singular matrices.

#include "libkestle/core/math/Matrix.h"
#include "libkestle/core/math/Vector.h"

class CBoneKey {
public:
    // Rotation (0, 0, 0, 1), translation (0, 0, 0, 1), sign +1, stretch identity.
    CBoneKey();
    virtual ~CBoneKey();

    // Fills every member from the affine matrix m (its bottom row is not read).
    void SetFromMatrix(const CMat4& m);

    // The rotation as a unit axis in out[0..2] and the angle in radians (2 acos w) in out[3].
    // No rotation (w = ±1) gives axis (1, 0, 0) and angle 0.
    void GetAxisAngle(float out[4]) const;

    const CVec4& GetTranslation() const { return translation_; }
    // x, y, z, w.
    const float* GetRotation() const { return rotation_; }
    float GetSign() const { return sign_; }
    // Upper 3x3 = the symmetric factor S, the rest identity.
    const CMat4& GetStretch() const { return stretch_; }

private:
    CVec4 translation_;   // (x, y, z, 1)
    float rotation_[4];   // unit quaternion x, y, z, w
    float sign_;          // +1, or -1 for a mirroring transform
    CMat4 stretch_;
};
