// The swept-sphere query of the BSP tree: a segment with a radius (a capsule) against the
// polygons of the leaves it reaches.

#include <cmath>
#include <vector>

#include "legacy/BspGeometry.h"
#include "legacy/BspTree.h"

using bsp::Cross3;
using bsp::Dot3;

bool SBspTree::BspCollideSweptSphere(const CVec3& start, const CVec3& end, float radius,
                                     nuk::CVector<SCollisionContact>& contacts, unsigned maxContacts) const {
    return BspSweptSphereDescend(root, start, end, radius, contacts, maxContacts);
}

// Walks down in a loop while the capsule lies on one side of the node plane and recurses only
// where it straddles it. A polygon listed in several leaves may be met again, and the contact
// merge absorbs the repeats. A missing child or a leaf without polygons gives false, and a node
// whose plane cannot be read ends only its own subtree.
bool SBspTree::BspSweptSphereDescend(const SBspNode* node, const CVec3& start, const CVec3& end, float radius,
                                     nuk::CVector<SCollisionContact>& contacts, unsigned maxContacts) const {
    while (node != nullptr && !node->IsLeaf()) {
        SBspPlane plane;
        if (!NodePlane(*node, plane)) return false;
        const float s0 = plane.a * start.x + plane.b * start.y + plane.c * start.z + plane.d;
        const float s1 = plane.a * end.x + plane.b * end.y + plane.c * end.z + plane.d;
        // Both ends must clear the plane by the radius less the small band, which needs unit plane
        // normals. With radius 0.5 the limit is 0.4995: ends at 0.6 and 0.7 go to the front only,
        // while 0.6 and 0.2 visit both children.
        if (s0 >= radius - bsp::kNodeBand && s1 >= radius - bsp::kNodeBand) {
            node = node->front;
        } else if (s0 < bsp::kNodeBand - radius && s1 < bsp::kNodeBand - radius) {
            node = node->back;
        } else {
            // Both calls run before their results are joined, so a find behind cannot skip the
            // front. Contacts from the back take the room first.
            const bool back = BspSweptSphereDescend(node->back, start, end, radius, contacts, maxContacts);
            const bool front = BspSweptSphereDescend(node->front, start, end, radius, contacts, maxContacts);
            return back || front;
        }
    }
    if (node == nullptr || node->hasPolygons == 0) return false;
    return BspLeafSweptSphere(*node, start, end, radius, contacts, maxContacts);
}

namespace {

// The separating-axis search of one capsule (midpoint, half segment, radius) against the
// corners of a polygon: the least separation found so far and its axis.
class CCapsuleAxisSearch {
public:
    CCapsuleAxisSearch(const std::vector<CVec3>& corners, const CVec3& mid, const CVec3& halfSegment, float radius)
        : m_corners(corners), m_mid(mid), m_half(halfSegment), m_radius(radius) {}

    // Tests axis v (scaled to unit length); false when it separates.
    bool Test(const CVec3& v, bool firstAxis) {
        const CVec3 w = bsp::ScaledToUnit(v);
        float lo = 0.f, hi = 0.f;
        for (size_t i = 0; i < m_corners.size(); ++i) {
            const float value = Dot3(m_corners[i] - m_mid, w);
            if (i == 0 || value < lo) lo = value;
            if (i == 0 || value > hi) hi = value;
        }
        const float half = (hi - lo) / 2.f;
        const float mid = (hi + lo) / 2.f;
        // Polygon interval 0.4 to 1.0, segment reach 0.2 and radius 0.5 give half 0.3, mid 0.7 and
        // separation 0.7 - 1.0 = -0.3, an overlap of 0.3. Touching exactly gives 0 and does not
        // separate.
        const float separation = std::fabs(mid) - (half + std::fabs(Dot3(m_half, w)) + m_radius);
        if (separation > 0.f) return false;
        // Values that get here are zero or negative, so the greatest is the least overlap. A tie
        // keeps the earlier axis.
        if (separation > m_best) {
            m_best = separation;
            if (firstAxis || mid >= 0.f) {
                m_axis = w;
                m_nearSide = mid - half;
            } else {
                // Turned so that the axis points from the capsule's midpoint to the polygon; the
                // interval -1.0 to -0.4 becomes 0.4 to 1.0, with its near side at 0.4.
                m_axis = bsp::Negated(w);
                m_nearSide = -mid - half;
            }
        }
        return true;
    }
    // Tests v only when it is long enough to give a direction.
    bool TestIfLong(const CVec3& v) { return bsp::LengthSquared(v) <= bsp::kSameOrShort || Test(v, false); }

    const CVec3& Axis() const { return m_axis; }
    float NearSide() const { return m_nearSide; }

private:
    // Held by reference, so the corner list must outlive the search.
    const std::vector<CVec3>& m_corners;
    CVec3 m_mid;
    CVec3 m_half;
    float m_radius;
    float m_best = -1e12f;
    CVec3 m_axis{0.f, 0.f, 0.f};
    float m_nearSide = 0.f;
};

}  // namespace

// Needs a polygon that passed IsUsable, and writes axis and nearSide only when no tested axis
// separates.
bool SBspTree::BspLeafSweptSphereTest(const SBspPolygon& polygon, const CVec3& start, const CVec3& end,
                                      float radius, const CVec3& faceNormal, CVec3& axis, float& nearSide) const {
    std::vector<CVec3> corners;
    CornersOf(polygon, corners);
    if (corners.empty()) return false;
    const CVec3 halfSegment = (end - start) * 0.5f;
    const CVec3 mid = (start + end) * 0.5f;
    CCapsuleAxisSearch search(corners, mid, halfSegment, radius);
    if (!search.Test(bsp::Negated(faceNormal), true)) return false;
    const unsigned count = polygon.edgeRefs.Size();
    CVec3 a, b;
    for (unsigned k = 0; k < count; ++k) {
        WalkedEdge(polygon, k, a, b);
        // A point-like segment or a parallel edge gives a product near zero, which is skipped.
        // Tested as an axis, a zero vector would yield a separation of minus the radius and could
        // win wrongly.
        if (!search.TestIfLong(Cross3(halfSegment, b - a))) return false;
    }
    for (unsigned k = 0; k < count; ++k) {
        WalkedEdge(polygon, k, a, b);
        const CVec3 e = b - a;
        // The double products are the directions square to the edge through each segment end, and
        // square to the segment through the corner. With a at the origin, e = (2,0,0) and start =
        // (1,3,0), the first is (0,-12,0), from start to the edge. The last two serve the round
        // ends.
        const CVec3 candidates[5] = {Cross3(Cross3(start - a, e), e), Cross3(Cross3(end - a, e), e),
                                     Cross3(Cross3(a - start, halfSegment), halfSegment), a - start, a - end};
        for (const CVec3& v : candidates)
            if (!search.TestIfLong(v)) return false;
    }
    axis = search.Axis();
    nearSide = search.NearSide();
    return true;
}

bool SBspTree::BspLeafSweptSphere(const SBspNode& leaf, const CVec3& start, const CVec3& end, float radius,
                                  nuk::CVector<SCollisionContact>& contacts, unsigned maxContacts) const {
    if (contacts.Size() >= maxContacts) return false;
    const CVec3 mid = (start + end) * 0.5f;
    bool found = false;
    for (const SBspPolygon& polygon : leaf.polygons) {
        if (!IsUsable(polygon)) continue;
        const SFace face = FaceOf(polygon);
        // Only polygons that face the segment's midpoint.
        if (face.ValueAt(mid) < 0.f) continue;
        CVec3 axis(0.f, 0.f, 0.f);
        float nearSide = 0.f;
        if (!BspLeafSweptSphereTest(polygon, start, end, radius, face.normal, axis, nearSide)) continue;
        // The segment moved to the capsule's surface towards the polygon, clipped to the part
        // behind the face and inside every edge.
        CVec3 q[2] = {start + axis * radius, end + axis * radius};
        bool inside = bsp::ClipSegment(face.Flipped(), q[0], q[1]);
        CVec3 a, b;
        for (unsigned k = 0; inside && k < polygon.edgeRefs.Size(); ++k) {
            WalkedEdge(polygon, k, a, b);
            // Points into a polygon walked counter-clockwise about its normal. It needs no unit
            // length, because the clip uses only signs and a ratio of values.
            const CVec3 side = Cross3(face.normal, b - a);
            inside = bsp::ClipSegment(bsp::SPlane{side, -Dot3(side, a)}, q[0], q[1]);
        }
        if (!inside) continue;
        for (const CVec3& clippedEnd : q) {
            // How far the clipped end reaches past the polygon's near side: 0.5 along the axis
            // against a near side of 0.4 is 0.1 deep.
            const float depth = Dot3(clippedEnd - mid, axis) - nearSide;
            SCollisionContact contact;
            contact.depth = depth < 0.f ? 0.f : depth;
            contact.normal = axis;
            contact.point = clippedEnd;
            BspAccumulateContact(contacts, contact);
            if (contacts.Size() >= maxContacts) return true;
        }
        found = true;
    }
    return found;
}
