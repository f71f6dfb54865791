// The BSP tree's data access, the contact merge, the clips and the sphere query.

#include "legacy/BspTree.h"

#include <cfloat>

#include "legacy/BspGeometry.h"

using bsp::Dot3;
using bsp::Cross3;

// The tree owns the node. Each one has its own allocation, so the returned pointer stays valid as
// more are added.
SBspNode* SBspTree::AddNode() {
    nodes.push_back(std::make_unique<SBspNode>());
    return nodes.back().get();
}

// ---- The tree's data ----------------------------------------------------------------------------

bool SBspTree::NodePlane(const SBspNode& node, SBspPlane& plane) const {
    // The cast makes a negative index a very large one, so a single comparison refuses both ends
    // of the range.
    if (static_cast<uint32_t>(node.planeIndex) >= planes.Size()) return false;
    plane = planes[static_cast<unsigned>(node.planeIndex)];
    return true;
}

// FaceOf and WalkedEdge index the arrays unchecked, so the queries call this first. A polygon
// without edges still passes, which is why they handle an empty corner list or edge count
// themselves.
bool SBspTree::IsUsable(const SBspPolygon& polygon) const {
    if (!polygon.IsActive() || (polygon.planeRef & SBspPolygon::kPlaneIndexMask) >= planes.Size()) return false;
    for (const uint32_t ref : polygon.edgeRefs) {
        const uint32_t index = ref & SBspPolygon::kEdgeIndexMask;
        if (index >= edges.Size()) return false;
        const SBspEdge& edge = edges[index];
        if (edge.first >= vertices.Size() || edge.second >= vertices.Size()) return false;
    }
    return true;
}

SBspTree::SFace SBspTree::FaceOf(const SBspPolygon& polygon) const {
    const SBspPlane& p = planes[polygon.planeRef & SBspPolygon::kPlaneIndexMask];
    SFace face;
    face.normal = CVec3(p.a, p.b, p.c);
    face.d = p.d;
    // Without the bit the polygon faces against its stored plane. Normal and offset change sign
    // together, so the plane stays put and only its positive side swaps.
    if ((polygon.planeRef & SBspPolygon::kAlongPlaneBit) == 0) {
        face.normal = bsp::Negated(face.normal);
        face.d = -face.d;
    }
    return face;
}

void SBspTree::WalkedEdge(const SBspPolygon& polygon, unsigned k, CVec3& start, CVec3& end) const {
    const uint32_t ref = polygon.edgeRefs[k];
    const SBspEdge& edge = edges[ref & SBspPolygon::kEdgeIndexMask];
    const bool reversed = (ref & SBspPolygon::kEdgeReversedBit) != 0;
    start = vertices[reversed ? edge.second : edge.first];
    end = vertices[reversed ? edge.first : edge.second];
}

// Takes the start of each walked edge, so a closed walk gives every corner once, in order.
void SBspTree::CornersOf(const SBspPolygon& polygon, std::vector<CVec3>& corners) const {
    corners.clear();
    CVec3 start, end;
    for (unsigned k = 0; k < polygon.edgeRefs.Size(); ++k) {
        WalkedEdge(polygon, k, start, end);
        corners.push_back(start);
    }
}

// ---- Contacts and clips -------------------------------------------------------------------------

void SBspTree::BspAccumulateContact(nuk::CVector<SCollisionContact>& contacts, const SCollisionContact& contact) {
    // Point and normal must both match, so contacts of different faces at a shared corner stay
    // apart. The limit is on squared distance, so 0.001 means about 0.03 in length. The first
    // match keeps its point and normal and takes the smaller depth, and the list does not grow.
    for (SCollisionContact& known : contacts) {
        if (bsp::DistanceSquared(known.point, contact.point) < bsp::kSameOrShort &&
            bsp::DistanceSquared(known.normal, contact.normal) < bsp::kSameOrShort) {
            if (contact.depth < known.depth) known.depth = contact.depth;
            return;
        }
    }
    contacts.Insert(contacts.end(), 1, contact);
}

bool bsp::ClipSegment(const SPlane& plane, CVec3& q0, CVec3& q1) {
    const float d0 = plane.ValueAt(q0);
    const float d1 = plane.ValueAt(q1);
    if (d0 < 0.f && d1 < 0.f) return false;
    if ((d0 > 0.f && d1 < 0.f) || (d0 < 0.f && d1 > 0.f)) {
        // The values are of opposite sign, so the divisor is not zero. For 3 and -1 the fraction
        // is -3 / -4 = 0.75 of the way from q0.
        const CVec3 crossing = q0 + (q1 - q0) * (-d0 / (d1 - d0));
        (d0 > 0.f ? q1 : q0) = crossing;
    }
    return true;
}

namespace {

// One coordinate of the crossing point of the edge from -> to with the plane.
float CrossingCoordinate(float normalComponent, float d, float from, float to, float t) {
    // On an axis plane the coordinate is known without interpolation, so rounding cannot move the
    // point off the plane: normal (0,1,0) with d = -2 gives y = 2 exactly.
    if (normalComponent == 1.f) return -d;
    if (normalComponent == -1.f) return d;
    return from + (to - from) * t;
}

CVec3 CrossingPoint(const bsp::SPlane& plane, const CVec3& from, const CVec3& to, float dFrom, float dTo) {
    const float t = dFrom / (dFrom - dTo);
    return CVec3(CrossingCoordinate(plane.normal.x, plane.d, from.x, to.x, t),
                 CrossingCoordinate(plane.normal.y, plane.d, from.y, to.y, t),
                 CrossingCoordinate(plane.normal.z, plane.d, from.z, to.z, t));
}

}  // namespace

// Walks the loop once and emits corners in order, so the winding is kept. The square (0,0), (2,0),
// (2,2), (0,2) against x >= 1 becomes (1,0), (2,0), (2,2), (1,2). A corner within the epsilon band
// is kept as it is and adds no crossing, which avoids near-duplicate points.
void bsp::ClipPolygon(const SPlane& plane, std::vector<CVec3>& loop) {
    const size_t n = loop.size();
    std::vector<CVec3> clipped;
    clipped.reserve(n + 1);
    bool anyInFront = false;
    for (size_t i = 0; i < n; ++i) {
        const CVec3& p = loop[i];
        const CVec3& next = loop[(i + 1) % n];
        const float d = plane.ValueAt(p);
        const float dNext = plane.ValueAt(next);
        if (d > FLT_EPSILON) {
            clipped.push_back(p);
            anyInFront = true;
            if (dNext < -FLT_EPSILON) clipped.push_back(CrossingPoint(plane, p, next, d, dNext));
        } else if (d >= -FLT_EPSILON) {
            clipped.push_back(p);
        } else if (dNext > FLT_EPSILON) {
            clipped.push_back(CrossingPoint(plane, p, next, d, dNext));
        }
    }
    if (!anyInFront || clipped.size() < 3) clipped.clear();
    loop.swap(clipped);
}

// ---- Sphere -------------------------------------------------------------------------------------

bool SBspTree::BspCollideSphere(const CVec3& centre, float radius, nuk::CVector<SCollisionHit>& hits) const {
    return BspSphereDescend(root, centre, radius, hits);
}

bool SBspTree::BspSphereDescend(const SBspNode* node, const CVec3& centre, float radius,
                                nuk::CVector<SCollisionHit>& hits) const {
    // Down the side the sphere lies on without recursion; both sides only where it straddles.
    while (node != nullptr && !node->IsLeaf()) {
        SBspPlane plane;
        if (!NodePlane(*node, plane)) return false;
        const float s = plane.a * centre.x + plane.b * centre.y + plane.c * centre.z + plane.d;
        if (s >= radius - bsp::kNodeBand) {
            node = node->front;
        } else if (s < bsp::kNodeBand - radius) {
            node = node->back;
        } else {
            // Both sides must run even when the first one finds something, as each adds its own
            // hits.
            const bool back = BspSphereDescend(node->back, centre, radius, hits);
            const bool front = BspSphereDescend(node->front, centre, radius, hits);
            return back || front;
        }
    }
    if (node == nullptr || node->hasPolygons == 0) return false;
    return BspLeafSphere(*node, centre, radius, hits);
}

// Each product is square to both the edge and direction, so the centre's height over the polygon
// does not matter. With direction (0,0,1) and an edge from the origin to (1,0,0) the product is
// (0,-1,0); a centre at (0.5,0.5,2) gives 0.5 and passes. A centre exactly over an edge counts as
// inside.
bool SBspTree::BspLeafSpherePolygonTest(const SBspPolygon& polygon, const CVec3& centre,
                                        const CVec3& direction) const {
    if (polygon.edgeRefs.Size() < 3) return false;
    CVec3 a, b;
    for (unsigned k = 0; k < polygon.edgeRefs.Size(); ++k) {
        WalkedEdge(polygon, k, a, b);
        if (Dot3(Cross3(b - a, direction), a - centre) < 0.f) return false;
    }
    return true;
}

namespace {

// The normal and offset are those of the plane passed in, which for the leaf query is the face
// turned round, and the distance stays squared.
SCollisionHit SphereHit(float squaredDistance, const CVec3& point, const bsp::SPlane& plane) {
    SCollisionHit hit;
    hit.feature = 0;
    hit.squaredDistance = squaredDistance;
    hit.point = point;
    hit.normal = plane.normal;
    hit.planeDistance = plane.d;
    return hit;
}

}  // namespace

bool SBspTree::BspLeafSphere(const SBspNode& leaf, const CVec3& centre, float radius,
                             nuk::CVector<SCollisionHit>& hits) const {
    if (leaf.polygons.Size() == 0) return false;
    bool allInFront = true;
    bool found = false;
    for (const SBspPolygon& polygon : leaf.polygons) {
        if (!IsUsable(polygon)) continue;
        // The sphere is tested against the face plane turned round.
        const bsp::SPlane plane = FaceOf(polygon).Flipped();
        const float s = plane.ValueAt(centre);
        // Negative on the turned plane means the centre is strictly in front of the polygon's own
        // face. This is noted before the radius check, so polygons out of reach count too.
        if (s < 0.f) allInFront = false;
        // A sphere that only touches the plane is no hit. The edge count is checked because the
        // first edge is read next.
        if (std::fabs(s) >= radius || polygon.edgeRefs.Size() == 0) continue;
        CVec3 firstCorner, unused;
        WalkedEdge(polygon, 0, firstCorner, unused);
        const CVec3 towards = Dot3(firstCorner - centre, plane.normal) <= 0.f ? plane.normal
                                                                                : bsp::Negated(plane.normal);
        if (BspLeafSpherePolygonTest(polygon, centre, towards)) {
            hits.Insert(hits.end(), 1, SphereHit(s * s, centre + plane.normal * std::fabs(s), plane));
            found = true;
            continue;
        }
        // The foot lies outside: the nearest point of the boundary within the radius.
        float best = 1e12f;
        CVec3 nearest(0.f, 0.f, 0.f);
        CVec3 a, b;
        for (unsigned k = 0; k < polygon.edgeRefs.Size(); ++k) {
            WalkedEdge(polygon, k, a, b);
            const CVec3 e = b - a;
            const float lengthSquared = Dot3(e, e);
            // The fraction along the edge of the point nearest the centre. From (0,0,0) to (4,0,0)
            // with the centre at (1,2,0) it is 4 / 16 = 0.25, so q is (1,0,0) at squared distance
            // 4. An edge of no length uses its start.
            const float t = lengthSquared > 0.f ? -Dot3(a - centre, e) / lengthSquared : 0.f;
            const CVec3 q = t <= 0.f ? a : (t >= 1.f ? b : a + e * t);
            const float distance = bsp::DistanceSquared(q, centre);
            if (distance < radius * radius && distance < best) {
                best = distance;
                nearest = q;
            }
        }
        // Still at the starting value when no edge came within the radius.
        if (best != 1e12f) {
            hits.Insert(hits.end(), 1, SphereHit(best, nearest, plane));
            found = true;
        }
    }
    // Can be true with no hit added: when the centre is on or behind the face of every usable
    // polygon, or when none is usable.
    return found || allInFront;
}
