#pragma once
// The small geometry of the BSP queries (legacy/BspTree.h): single-precision vector helpers,
// the face plane and the query box, and the segment and polygon clips. For the query sources
// only.

#include <cmath>
#include <vector>

#include "legacy/BspTree.h"

namespace bsp {

// The band about a node plane within which the sphere descents visit both children.
constexpr float kNodeBand = 0.0005f;
// Squared length at or below which a swept-sphere axis is skipped; squared distance below
// which two contacts are one.
constexpr float kSameOrShort = 0.001f;

inline float Dot3(const CVec3& a, const CVec3& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
inline CVec3 Cross3(const CVec3& a, const CVec3& b) {
    return CVec3(a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x);
}
inline CVec3 Negated(const CVec3& v) { return CVec3(-v.x, -v.y, -v.z); }
inline float LengthSquared(const CVec3& v) { return Dot3(v, v); }
inline float DistanceSquared(const CVec3& a, const CVec3& b) { return LengthSquared(a - b); }
// v at unit length; a zero vector stays zero.
inline CVec3 ScaledToUnit(const CVec3& v) {
    const float length = std::sqrt(LengthSquared(v));
    return length > 0.f ? v * (1.f / length) : v;
}

// A plane as normal and offset: its value at p is normal·p + d.
struct SPlane {
    CVec3 normal;
    float d;

    float ValueAt(const CVec3& p) const { return Dot3(normal, p) + d; }
    SPlane Flipped() const { return {Negated(normal), -d}; }
};

// Clips the segment q0 q1 to the side of plane with non-negative values. False when both
// ends lie behind it; an end exactly on the plane keeps the segment as it is.
bool ClipSegment(const SPlane& plane, CVec3& q0, CVec3& q1);

// Clips the closed loop to the side of plane with values >= -FLT_EPSILON. The loop becomes
// empty when no point lay strictly in front or fewer than three points are left. A crossing
// on an axis plane (a normal component of exactly +-1) takes the plane's offset in that
// coordinate exactly.
void ClipPolygon(const SPlane& plane, std::vector<CVec3>& loop);

}  // namespace bsp

struct SBspTree::SFace : bsp::SPlane {};

// The query box: centre, half extents along the three unit axes and the eight corners (in
// the sign order (-,-,-), (+,-,-), (+,+,-), (-,+,-), then the same with +z).
struct SBspTree::SBox {
    CVec3 centre;
    float half[3];
    CVec3 axis[3];
    CVec3 corners[8];
};
