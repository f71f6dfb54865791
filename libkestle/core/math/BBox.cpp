/*
 * Transforms axis-aligned boxes and tests infinite lines against boxes, segments and triangles.
 * The tests widen float inputs to double before subtracting, so that nearby coordinates lose less
 * precision. RayTriangleIntersect solves for the crossing directly and hands lines parallel to the
 * triangle's plane to LineSegmentIntersect, edge by edge.
 */
#include "libkestle/core/math/BBox.h"

#include "libkestle/core/math/Matrix.h"

#include <cmath>
#include <utility>

namespace {

// (a - b) in double, component by component.
struct SDelta {
    double x, y, z;
};

SDelta Minus(const CVec3& a, const CVec3& b) {
    return SDelta{static_cast<double>(a.x) - b.x, static_cast<double>(a.y) - b.y,
                  static_cast<double>(a.z) - b.z};
}

SDelta Minus(const CVec3& a) { return SDelta{a.x, a.y, a.z}; }

SDelta CrossD(const SDelta& a, const SDelta& b) {
    return SDelta{a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}

double DotD(const SDelta& a, const SDelta& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }

void SortAxis(float& high, float& low) {
    if (high < low) std::swap(high, low);
}

}  // namespace

void CBBox::Transform(const CMat4& m) {
    m.TransformPoint(max);
    m.TransformPoint(min);
    // A rotation can swap the order of the corners. A quarter turn about z takes max (2, 1, 0) to
    // (-1, 2, 0) and leaves min at the origin, so x is swapped to give 0 and -1.
    SortAxis(max.x, min.x);
    SortAxis(max.y, min.y);
    SortAxis(max.z, min.z);
}

bool CBBox::IntersectsLine(const CVec3& p, const CVec3& d) const {
    const double hx = (static_cast<double>(max.x) - min.x) * 0.5;
    const double hy = (static_cast<double>(max.y) - min.y) * 0.5;
    const double hz = (static_cast<double>(max.z) - min.z) * 0.5;
    const double ex = p.x - (min.x + hx);
    const double ey = p.y - (min.y + hy);
    const double ez = p.z - (min.z + hz);
    const double dx = d.x, dy = d.y, dz = d.z;
    // A separating axis must be perpendicular to the line, so the cross products of d with the
    // three coordinate axes suffice. The strict comparison makes touching count as a hit. A zero d
    // is rejected by none of the tests and answers true.
    if (std::fabs(ez * dy - ey * dz) > std::fabs(dy) * hz + std::fabs(dz) * hy) return false;
    if (std::fabs(ex * dz - ez * dx) > std::fabs(dx) * hz + std::fabs(dz) * hx) return false;
    if (std::fabs(ey * dx - ex * dy) > std::fabs(dy) * hx + std::fabs(dx) * hy) return false;
    return true;
}

bool LineSegmentIntersect(const CVec3& p, const CVec3& d, const CVec3& a, const CVec3& b) {
    const double den = static_cast<double>(d.x) * (static_cast<double>(b.y) - a.y) -
                       static_cast<double>(d.y) * (static_cast<double>(b.x) - a.x);
    if (std::fabs(den) <= kMathEpsilon) return false;
    // u is the position along ab. For p (1, -1, 0), d (0, 1, 0), a at the origin and b (4, 0, 0),
    // den is -4 and u is -1 / -4 = 0.25.
    const double u = (static_cast<double>(d.x) * (static_cast<double>(p.y) - a.y) -
                      static_cast<double>(d.y) * (static_cast<double>(p.x) - a.x)) / den;
    const double triple = DotD(Minus(d), CrossD(Minus(a, p), Minus(b, p)));
    return std::fabs(triple) <= kMathEpsilon && u >= 0.0 && u <= 1.0;
}

bool RayTriangleIntersect(const CVec3& p, const CVec3& d, const CVec3& a, const CVec3& b, const CVec3& c) {
    const SDelta e1 = Minus(b, a);
    const SDelta e2 = Minus(c, a);
    const SDelta dir = Minus(d);
    const SDelta h = CrossD(dir, e2);
    // The sign is not tested, so the triangle is hit from either side.
    const double det = DotD(e1, h);  // the triple product of d, e1 and e2 up to its sign
    if (std::fabs(det) <= kMathEpsilon)
        return LineSegmentIntersect(p, d, a, b) || LineSegmentIntersect(p, d, b, c) ||
               LineSegmentIntersect(p, d, c, a);
    const double inverse = 1.0 / det;
    const SDelta s = Minus(p, a);
    const double u = DotD(s, h) * inverse;
    const SDelta q = CrossD(s, e1);
    const double v = DotD(dir, q) * inverse;
    // u and v are the weights of b and c, and a gets the rest. With a at the origin, b (1, 0, 0),
    // c (0, 1, 0), p (0.25, 0.25, 1) and d (0, 0, -1), both are 0.25 and the line hits.
    return u >= 0.0 && v >= 0.0 && u <= 1.0 && v <= 1.0 && u + v <= 1.0;
}
