#pragma once
// CBspCollisionShape: the older build's collision shape of static geometry. It answers the
// collision world's capsule, box and sphere tests with the queries of its BSP tree, in the
// tree's own space (the collision object moves queries in and hits out).

#include "legacy/BspTree.h"
#include "libkestle/core/models/CollisionGeom.h"

class CBspCollisionShape : public CCollisionShape {
public:
    // Answers against tree (not owned; it must outlive the shape).
    explicit CBspCollisionShape(const SBspTree* tree) : m_tree(tree) {}

    // A negative maxCount takes no contact.
    bool TestCapsule(const CVec3& a, const CVec3& b, float radius, nuk::CVector<SContactHit>& hits,
                     int maxCount) override;
    bool TestBox(const CVec3& centre, const CVec3& halfExtents, const CMat4& rotation,
                 nuk::CVector<SContactHit>& hits, int maxCount) override;
    bool TestSphere(const CVec3& centre, float radius, nuk::CVector<SSphereHit>& hits) override;

private:
    const SBspTree* m_tree;
};
