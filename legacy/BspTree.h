#pragma once
// SBspTree: a BSP tree of convex polygons that a collision shape of the older build holds, and
// its three collision queries: a sphere (hit records), a swept sphere (a segment with a radius)
// and an oriented box (contacts for the physics engine's contact generation). Each query walks
// down to the leaves the volume may reach and tests their polygons.
//
// Everything is in the tree's own space; the collision shape moves queries in and results out.
// What the queries rely on: polygons are planar and convex, with at least three edges; walked
// in order, a polygon's boundary runs counter-clockwise seen from the side its face normal
// points to (the outside); face normals have unit length. References that point outside the
// tree's arrays make a polygon or a node count as absent: the queries never read outside them.
//
// The queries append to the caller's list and never clear it. Contacts are merged as they are
// added: one within 0.001 (squared) of an earlier contact in position and in normal only lowers
// that contact's depth.

#include <cstdint>
#include <memory>
#include <vector>

#include "NUK/Vector.h"
#include "libkestle/core/math/Vector.h"
#include "libkestle/core/models/CollisionGeom.h"

// The engine's contact and hit records, as every collision shape fills them.
using SCollisionContact = SContactHit;
using SCollisionHit = SSphereHit;

// A plane a·x + b·y + c·z + d = 0; a positive value means in front.
struct SBspPlane {
    float a = 0.f, b = 0.f, c = 0.f, d = 0.f;
};

// An edge between two vertices of the tree.
struct SBspEdge {
    uint32_t first = 0;
    uint32_t second = 0;
};

struct SBspPolygon {
    static constexpr uint32_t kPlaneIndexMask = 0x3FFFFFFFu;
    static constexpr uint32_t kInactiveBit = 0x40000000u;     // skipped by every query
    static constexpr uint32_t kAlongPlaneBit = 0x80000000u;   // the face is the stored plane
    static constexpr uint32_t kEdgeIndexMask = 0x7FFFFFFFu;
    static constexpr uint32_t kEdgeReversedBit = 0x80000000u;  // walked second vertex to first

    // Bits 0-29: the plane; bit 30: inactive; bit 31: the face plane F is the stored plane
    // (clear: the stored plane negated). The whole value 0xFFFFFFFF is inactive too.
    uint32_t planeRef = 0;
    // Bits 0-30: the edge; bit 31: walked from its second vertex. The first walked edge's start
    // is the polygon's first corner.
    nuk::CVector<uint32_t> edgeRefs;

    bool IsActive() const { return planeRef != 0xFFFFFFFFu && (planeRef & kInactiveBit) == 0; }
};

struct SBspNode {
    int32_t planeIndex = -1;    // a negative index makes the node a leaf
    SBspNode* front = nullptr;  // interior nodes only; a missing child holds nothing
    SBspNode* back = nullptr;
    uint32_t hasPolygons = 0;   // the descents go into a leaf only when it is non-zero
    nuk::CVector<SBspPolygon> polygons;

    bool IsLeaf() const { return planeIndex < 0; }
};

struct SBspTree {
    SBspNode* root = nullptr;           // one of nodes
    nuk::CVector<SBspPlane> planes;
    nuk::CVector<CVec3> vertices;
    nuk::CVector<SBspEdge> edges;
    std::vector<std::unique_ptr<SBspNode>> nodes;  // every node of the tree, owned

    // A new node (a leaf until given a plane), owned by the tree.
    SBspNode* AddNode();

    // Sphere: hit records {kind 0, squared distance, point, plane}, unbounded in number. True
    // when a reached leaf has a polygon within the radius, or the centre lies on or behind
    // the face of every active polygon of such a leaf.
    bool BspCollideSphere(const CVec3& centre, float radius, nuk::CVector<SCollisionHit>& hits) const;
    // Swept sphere from start to end: contacts in pairs (one per end of the segment clipped to
    // the polygon), until the list holds maxContacts. True when a polygon was touched.
    bool BspCollideSweptSphere(const CVec3& start, const CVec3& end, float radius,
                               nuk::CVector<SCollisionContact>& contacts, unsigned maxContacts) const;
    // Box at centre with halfExtents along the axes held in orientation's elements 0-2, 4-6 and
    // 8-10 (unit vectors; elements 12-14 are added to the corners): contacts until the list
    // holds maxContacts. True when any polygon overlapped, with contacts or not.
    bool BspCollideBox(const CVec3& centre, const CVec3& halfExtents, const float orientation[16],
                       nuk::CVector<SCollisionContact>& contacts, unsigned maxContacts) const;

    // Puts contact into contacts: an equal contact already there (position and normal each
    // within 0.001 squared) takes the smaller depth instead.
    static void BspAccumulateContact(nuk::CVector<SCollisionContact>& contacts, const SCollisionContact& contact);

private:
    struct SFace;
    struct SBox;

    bool BspSphereDescend(const SBspNode* node, const CVec3& centre, float radius,
                          nuk::CVector<SCollisionHit>& hits) const;
    bool BspSweptSphereDescend(const SBspNode* node, const CVec3& start, const CVec3& end, float radius,
                               nuk::CVector<SCollisionContact>& contacts, unsigned maxContacts) const;
    bool BspBoxDescend(const SBspNode* node, const SBox& box, nuk::CVector<SCollisionContact>& contacts,
                       unsigned maxContacts) const;

    bool BspLeafSphere(const SBspNode& leaf, const CVec3& centre, float radius,
                       nuk::CVector<SCollisionHit>& hits) const;
    // Whether centre, seen along direction, lies inside the polygon's boundary.
    bool BspLeafSpherePolygonTest(const SBspPolygon& polygon, const CVec3& centre, const CVec3& direction) const;

    bool BspLeafSweptSphere(const SBspNode& leaf, const CVec3& start, const CVec3& end, float radius,
                            nuk::CVector<SCollisionContact>& contacts, unsigned maxContacts) const;
    // Separating axes between the capsule and the polygon: false when one separates; else the
    // axis of least separation (pointing from the capsule towards the polygon) and the
    // distance from the segment's midpoint to the polygon's near side along it.
    bool BspLeafSweptSphereTest(const SBspPolygon& polygon, const CVec3& start, const CVec3& end, float radius,
                                const CVec3& faceNormal, CVec3& axis, float& nearSide) const;

    bool BspLeafBox(const SBspNode& leaf, const SBox& box, nuk::CVector<SCollisionContact>& contacts,
                    unsigned maxContacts) const;
    // Separating axes between the box and the polygon: false when one separates; else the
    // kind of the axis of least overlap (1 the face, 2-4 a box axis, 5 + 3k + j the pair of
    // walked edge k and box axis j), that overlap and the contact normal.
    bool BspLeafBoxTest(const SBspPolygon& polygon, const CVec3& faceNormal, const SBox& box, int& kind,
                        float& overlap, CVec3& normal) const;
    // The contacts of one overlapping polygon by its axis kind; true when the list filled.
    bool BoxFaceContacts(const SBspPolygon& polygon, const SFace& face, const SBox& box, const CVec3& normal,
                         nuk::CVector<SCollisionContact>& contacts, unsigned maxContacts) const;
    bool BoxAxisContacts(const SBspPolygon& polygon, int axis, const SBox& box, const CVec3& normal,
                         nuk::CVector<SCollisionContact>& contacts, unsigned maxContacts) const;
    void BoxEdgeContact(const SBspPolygon& polygon, int edge, int axis, const SBox& box, const CVec3& normal,
                        float overlap, nuk::CVector<SCollisionContact>& contacts, unsigned maxContacts) const;

    // ---- The tree's data, checked ------------------------------------------------------------
    // The node's plane; false when its index lies outside the plane array.
    bool NodePlane(const SBspNode& node, SBspPlane& plane) const;
    // Whether every reference of polygon lies inside the arrays (an active polygon only).
    bool IsUsable(const SBspPolygon& polygon) const;
    // The polygon's face plane F (IsUsable).
    SFace FaceOf(const SBspPolygon& polygon) const;
    // Walked edge k of polygon: its start and end vertices (IsUsable, k below the edge count).
    void WalkedEdge(const SBspPolygon& polygon, unsigned k, CVec3& start, CVec3& end) const;
    // The polygon's corners in loop order.
    void CornersOf(const SBspPolygon& polygon, std::vector<CVec3>& corners) const;
};
