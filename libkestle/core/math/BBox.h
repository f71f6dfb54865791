#pragma once
// Axis-aligned bounding box and the line tests that picking and collision code needs.

#include "libkestle/core/math/Vector.h"

struct CMat4;

struct CBBox {
    CVec3 max;  // the maximum corner comes first
    CVec3 min;

    // Transforms the two stored corners (max, then min) as points with the divide by w, then
    // swaps per axis so that max >= min. Only these two corners move, not the other six, so
    // a rotation other than by quarter turns does not give the box of the rotated box.
    void Transform(const CMat4& m);

    // True when the infinite line p + t·d (t of either sign) meets the box: the separating
    // axis test of the line against the box's centre and half extents.
    bool IntersectsLine(const CVec3& p, const CVec3& d) const;
};

// True when the infinite line p + t·d crosses the segment ab: the crossing is found in the
// xy projection (false when line and segment are parallel there, |den| <= kMathEpsilon) and
// must lie within the segment, with line and segment coplanar (triple product of d, a - p
// and b - p within kMathEpsilon of 0).
bool LineSegmentIntersect(const CVec3& p, const CVec3& d, const CVec3& a, const CVec3& b);

// True when the infinite line p + t·d (no test of t: behind the origin counts) meets the
// triangle abc. A line parallel to the triangle's plane (|det| <= kMathEpsilon) is tested
// against the edges ab, bc and ca with LineSegmentIntersect.
bool RayTriangleIntersect(const CVec3& p, const CVec3& d, const CVec3& a, const CVec3& b, const CVec3& c);
