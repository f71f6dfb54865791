// The box query of the BSP tree: an oriented box against the polygons of the leaves its
// corners reach, with contacts from the axis of least overlap.

#include <cfloat>
#include <cmath>
#include <vector>

#include "legacy/BspGeometry.h"
#include "legacy/BspTree.h"

using bsp::Cross3;
using bsp::Dot3;

namespace {

// An edge-pair axis with every component within this band is an edge parallel to a box axis.
constexpr float kDegenerateComponent = 0.0005f;
// An edge-pair overlap must beat the best so far by this factor to be taken.
constexpr float kEdgePairWeight = 1.5f;

constexpr int kKindFace = 1;
constexpr int kKindFirstBoxAxis = 2;
constexpr int kKindFirstEdgePair = 5;

// The polygon's interval on axis w, measured from the box centre.
void IntervalOn(const std::vector<CVec3>& corners, const CVec3& w, const CVec3& centre, float& lo, float& up) {
    const float offset = Dot3(centre, w);
    for (size_t i = 0; i < corners.size(); ++i) {
        const float value = Dot3(corners[i], w) - offset;
        if (i == 0 || value < lo) lo = value;
        if (i == 0 || value > up) up = value;
    }
}

bool IsDegenerateAxis(const CVec3& w) {
    return std::fabs(w.x) <= kDegenerateComponent && std::fabs(w.y) <= kDegenerateComponent &&
           std::fabs(w.z) <= kDegenerateComponent;
}

// The two box axes other than k, in rising order.
void OtherAxes(int k, int& a, int& b) {
    a = k == 0 ? 1 : 0;
    b = k == 2 ? 1 : 2;
}

// Puts a contact while the list has room; true when the list is then full.
bool PutContact(nuk::CVector<SCollisionContact>& contacts, unsigned maxContacts, float depth, const CVec3& normal,
                const CVec3& point) {
    SCollisionContact contact;
    contact.depth = depth < 0.f ? 0.f : depth;
    contact.normal = normal;
    contact.point = point;
    SBspTree::BspAccumulateContact(contacts, contact);
    return contacts.Size() >= maxContacts;
}

}  // namespace

bool SBspTree::BspCollideBox(const CVec3& centre, const CVec3& halfExtents, const float orientation[16],
                             nuk::CVector<SCollisionContact>& contacts, unsigned maxContacts) const {
    SBox box;
    box.centre = centre;
    box.half[0] = halfExtents.x;
    box.half[1] = halfExtents.y;
    box.half[2] = halfExtents.z;
    for (int i = 0; i < 3; ++i) box.axis[i] = CVec3(orientation[4 * i], orientation[4 * i + 1], orientation[4 * i + 2]);
    const CVec3 translation(orientation[12], orientation[13], orientation[14]);
    static const float kSigns[8][3] = {{-1, -1, -1}, {1, -1, -1}, {1, 1, -1}, {-1, 1, -1},
                                       {-1, -1, 1},  {1, -1, 1},  {1, 1, 1},  {-1, 1, 1}};
    for (int c = 0; c < 8; ++c) {
        CVec3 corner = centre + translation;
        for (int i = 0; i < 3; ++i) corner = corner + box.axis[i] * (kSigns[c][i] * box.half[i]);
        box.corners[c] = corner;
    }
    return BspBoxDescend(root, box, contacts, maxContacts);
}

bool SBspTree::BspBoxDescend(const SBspNode* node, const SBox& box, nuk::CVector<SCollisionContact>& contacts,
                             unsigned maxContacts) const {
    if (node == nullptr) return false;
    if (node->IsLeaf()) return node->hasPolygons != 0 && BspLeafBox(*node, box, contacts, maxContacts);
    SBspPlane plane;
    if (!NodePlane(*node, plane)) return false;
    bool front = false, back = false;
    for (int c = 0; c < 8 && !(front && back); ++c) {
        const CVec3& p = box.corners[c];
        const float value = plane.a * p.x + plane.b * p.y + plane.c * p.z + plane.d;
        if (value > 0.f) front = true;
        if (value < 0.f) back = true;
    }
    bool found = false;
    if (front) found = BspBoxDescend(node->front, box, contacts, maxContacts);
    if (back) found = BspBoxDescend(node->back, box, contacts, maxContacts) || found;
    return found;
}

bool SBspTree::BspLeafBoxTest(const SBspPolygon& polygon, const CVec3& faceNormal, const SBox& box, int& kind,
                              float& overlap, CVec3& normal) const {
    std::vector<CVec3> corners;
    CornersOf(polygon, corners);
    if (corners.empty()) return false;
    // The face: the box's extent along the normal against the centre's height above it. Its
    // overlap is the first best; the other axes must beat it.
    const float height = Dot3(box.centre - corners[0], faceNormal);
    float extent = 0.f;
    for (int i = 0; i < 3; ++i) extent += std::fabs(Dot3(faceNormal, box.axis[i])) * box.half[i];
    if (extent + height < 0.f || extent - height < 0.f) return false;
    float best = extent - height;
    normal = bsp::Negated(faceNormal);
    kind = kKindFace;
    float lo = 0.f, up = 0.f;
    for (int i = 0; i < 3; ++i) {
        IntervalOn(corners, box.axis[i], box.centre, lo, up);
        if (box.half[i] - lo < 0.f || up + box.half[i] < 0.f) return false;
        const bool positive = -lo <= up;
        const float candidate = positive ? box.half[i] - lo : up + box.half[i];
        if (candidate < best) {
            best = candidate;
            normal = positive ? box.axis[i] : bsp::Negated(box.axis[i]);
            kind = kKindFirstBoxAxis + i;
        }
    }
    // Edge pairs, at unit length so that overlaps, depths and normals are true ones.
    for (unsigned k = 0; k < corners.size(); ++k) {
        CVec3 start, end;
        WalkedEdge(polygon, k, start, end);
        for (int j = 0; j < 3; ++j) {
            const CVec3 raw = Cross3(end - start, box.axis[j]);
            if (IsDegenerateAxis(raw)) continue;
            const CVec3 w = bsp::ScaledToUnit(raw);
            float reach = 0.f;
            for (int i = 0; i < 3; ++i) reach += std::fabs(Dot3(w, box.axis[i])) * box.half[i];
            IntervalOn(corners, w, box.centre, lo, up);
            if (reach - lo < 0.f || up + reach < 0.f) return false;
            const bool positive = -lo <= up;
            const float candidate = positive ? reach - lo : up + reach;
            if (kEdgePairWeight * candidate < best) {
                best = candidate;
                normal = positive ? w : bsp::Negated(w);
                kind = kKindFirstEdgePair + 3 * static_cast<int>(k) + j;
            }
        }
    }
    overlap = best;
    return true;
}

bool SBspTree::BspLeafBox(const SBspNode& leaf, const SBox& box, nuk::CVector<SCollisionContact>& contacts,
                          unsigned maxContacts) const {
    if (contacts.Size() >= maxContacts) return false;
    bool found = false;
    for (const SBspPolygon& polygon : leaf.polygons) {
        if (!IsUsable(polygon)) continue;
        const SFace face = FaceOf(polygon);
        int kind = 0;
        float overlap = 0.f;
        CVec3 normal(0.f, 0.f, 0.f);
        if (!BspLeafBoxTest(polygon, face.normal, box, kind, overlap, normal)) continue;
        found = true;
        bool full = false;
        if (kind == kKindFace)
            full = BoxFaceContacts(polygon, face, box, normal, contacts, maxContacts);
        else if (kind < kKindFirstEdgePair)
            full = BoxAxisContacts(polygon, kind - kKindFirstBoxAxis, box, normal, contacts, maxContacts);
        else
            BoxEdgeContact(polygon, (kind - kKindFirstEdgePair) / 3, (kind - kKindFirstEdgePair) % 3, box, normal,
                           overlap, contacts, maxContacts);
        if (full) return true;
    }
    return found;
}

// The box face turned most towards the polygon, clipped to the polygon: one contact per
// corner left, as deep as it lies below the face.
bool SBspTree::BoxFaceContacts(const SBspPolygon& polygon, const SFace& face, const SBox& box, const CVec3& normal,
                               nuk::CVector<SCollisionContact>& contacts, unsigned maxContacts) const {
    float along[3];
    for (int i = 0; i < 3; ++i) along[i] = -Dot3(normal, box.axis[i]);
    int k = 2;
    if (std::fabs(along[0]) >= std::fabs(along[1]) && std::fabs(along[0]) > std::fabs(along[2]))
        k = 0;
    else if (std::fabs(along[1]) > std::fabs(along[0]) && std::fabs(along[1]) > std::fabs(along[2]))
        k = 1;
    int a = 0, b = 0;
    OtherAxes(k, a, b);
    const CVec3 faceCentre = along[k] <= 0.f ? box.centre + box.axis[k] * box.half[k]
                                             : box.centre - box.axis[k] * box.half[k];
    const CVec3 u = box.axis[a] * box.half[a];
    const CVec3 v = box.axis[b] * box.half[b];
    std::vector<CVec3> loop = {faceCentre + u - v, faceCentre - u - v, faceCentre - u + v, faceCentre + u + v};
    CVec3 firstCorner, unused;
    WalkedEdge(polygon, 0, firstCorner, unused);
    bsp::ClipPolygon(bsp::SPlane{bsp::Negated(face.normal), Dot3(face.normal, firstCorner)}, loop);
    CVec3 start, end;
    for (unsigned e = 0; e < polygon.edgeRefs.Size() && !loop.empty(); ++e) {
        WalkedEdge(polygon, e, start, end);
        const CVec3 side = bsp::ScaledToUnit(Cross3(face.normal, end - start));
        bsp::ClipPolygon(bsp::SPlane{side, -Dot3(side, start)}, loop);
    }
    for (const CVec3& p : loop)
        if (PutContact(contacts, maxContacts, Dot3(normal, p - firstCorner), normal, p)) return true;
    return false;
}

// The polygon clipped to the box's slab along axis k and to its four sides: one contact per
// corner left, as deep as it lies inside the box along the normal.
bool SBspTree::BoxAxisContacts(const SBspPolygon& polygon, int k, const SBox& box, const CVec3& normal,
                               nuk::CVector<SCollisionContact>& contacts, unsigned maxContacts) const {
    std::vector<CVec3> loop;
    CornersOf(polygon, loop);
    for (CVec3& p : loop) p = p - box.centre;
    int a = 0, b = 0;
    OtherAxes(k, a, b);
    const bsp::SPlane planes[5] = {{bsp::Negated(normal), box.half[k]},
                                   {box.axis[a], box.half[a]},
                                   {bsp::Negated(box.axis[a]), box.half[a]},
                                   {box.axis[b], box.half[b]},
                                   {bsp::Negated(box.axis[b]), box.half[b]}};
    for (const bsp::SPlane& plane : planes)
        if (!loop.empty()) bsp::ClipPolygon(plane, loop);
    for (const CVec3& p : loop)
        if (PutContact(contacts, maxContacts, box.half[k] - Dot3(normal, p), normal, p + box.centre)) return true;
    return false;
}

// One contact midway between the closest points of the polygon edge's line and the line of
// the box edge through the corner nearest the polygon.
void SBspTree::BoxEdgeContact(const SBspPolygon& polygon, int edge, int axis, const SBox& box, const CVec3& normal,
                              float overlap, nuk::CVector<SCollisionContact>& contacts, unsigned maxContacts) const {
    if (contacts.Size() >= maxContacts) return;
    CVec3 corner = box.centre;
    for (int i = 0; i < 3; ++i)
        corner = corner + box.axis[i] * (Dot3(normal, box.axis[i]) > 0.f ? box.half[i] : -box.half[i]);
    CVec3 start, end;
    WalkedEdge(polygon, static_cast<unsigned>(edge), start, end);
    const CVec3 direction = bsp::ScaledToUnit(end - start);
    const CVec3& u = box.axis[axis];
    const float c = Dot3(u, direction);
    const float den = 1.f - c * c;
    float s = 0.f, t = 0.f;
    if (den > 0.f) {
        const CVec3 w = start - corner;
        s = (Dot3(w, u) - c * Dot3(w, direction)) / den;
        t = (c * Dot3(w, u) - Dot3(w, direction)) / den;
    }
    PutContact(contacts, maxContacts, overlap, normal, ((corner + u * s) + (start + direction * t)) * 0.5f);
}
