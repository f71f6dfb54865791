/*
 * Supplies the vector products, lengths and basis solving that the matrix code builds on. Float
 * components are widened before multiplying, which makes each single product exact in double.
 * NormalizeVec3 calls through a shared function pointer, which must not change while other threads
 * are normalising.
 */
#include "libkestle/core/math/Vector.h"

#include "libkestle/core/math/MathRoutines.h"

#include <cmath>

namespace {

// det(a, b, c) = a · (b × c), all in double.
double Determinant(const CVec3& a, const CVec3& b, const CVec3& c) {
    const double bxcX = static_cast<double>(b.y) * c.z - static_cast<double>(b.z) * c.y;
    const double bxcY = static_cast<double>(b.z) * c.x - static_cast<double>(b.x) * c.z;
    const double bxcZ = static_cast<double>(b.x) * c.y - static_cast<double>(b.y) * c.x;
    return a.x * bxcX + a.y * bxcY + a.z * bxcZ;
}

}  // namespace

float CVec3::Length() const {
    // Axis-aligned vectors are common in model data: no square root for them.
    if (x == 0.0f && y == 0.0f) return std::fabs(z);
    if (x == 0.0f && z == 0.0f) return std::fabs(y);
    if (y == 0.0f && z == 0.0f) return std::fabs(x);
    // Squaring in double avoids overflow: a component of 1e30 squares to 1e60, far beyond the
    // range of float.
    return static_cast<float>(std::sqrt(Dot(*this, *this)));
}

bool CVec3::ExpressInBasis(const CVec3& a, const CVec3& b, const CVec3& c, CVec3& out) const {
    // Cramer's rule: each unknown is a determinant with its basis vector replaced by *this.
    const double det = Determinant(a, b, c);
    if (std::fabs(det) <= kMathEpsilon) return false;
    // out is written while *this and the basis are still being read, so it must not be one of
    // them. With a (2, 0, 0), b and c the unit y and z vectors and *this (4, 3, 5), det is 2 and
    // out is (2, 3, 5).
    out.x = static_cast<float>(Determinant(*this, b, c) / det);
    out.y = static_cast<float>(Determinant(a, *this, c) / det);
    out.z = static_cast<float>(Determinant(a, b, *this) / det);
    return true;
}

void CVec4::Homogenize() {
    const double divisor = w;
    x = static_cast<float>(x / divisor);
    y = static_cast<float>(y / divisor);
    z = static_cast<float>(z / divisor);
    w = 1.0f;
}

// Returns the unrounded double, so callers can take a square root without first losing precision.
double Dot(const CVec3& a, const CVec3& b) {
    return static_cast<double>(a.x) * b.x + static_cast<double>(a.y) * b.y + static_cast<double>(a.z) * b.z;
}

CVec3 Cross(const CVec3& a, const CVec3& b) {
    return CVec3(static_cast<float>(static_cast<double>(a.y) * b.z - static_cast<double>(a.z) * b.y),
                 static_cast<float>(static_cast<double>(a.z) * b.x - static_cast<double>(a.x) * b.z),
                 static_cast<float>(static_cast<double>(a.x) * b.y - static_cast<double>(a.y) * b.x));
}

float NormalizeVec3(CVec3* v) { return g_normalizeVec3(v); }
