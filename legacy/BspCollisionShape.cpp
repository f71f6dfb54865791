/*
 * Forwards the collision world's capsule, box and sphere tests to the matching queries of the BSP
 * tree, and answers false to each when the shape has no tree.
 */
#include "legacy/BspCollisionShape.h"

namespace {

// Zero or less becomes no room at all, since a plain cast would turn -1 into a huge limit.
unsigned ContactRoom(int maxCount) { return maxCount > 0 ? static_cast<unsigned>(maxCount) : 0u; }

}  // namespace

bool CBspCollisionShape::TestCapsule(const CVec3& a, const CVec3& b, float radius, nuk::CVector<SContactHit>& hits,
                                     int maxCount) {
    return m_tree != nullptr && m_tree->BspCollideSweptSphere(a, b, radius, hits, ContactRoom(maxCount));
}

bool CBspCollisionShape::TestBox(const CVec3& centre, const CVec3& halfExtents, const CMat4& rotation,
                                 nuk::CVector<SContactHit>& hits, int maxCount) {
    // The rotation's first three columns are the box's axes, as the tree's query takes them.
    return m_tree != nullptr && m_tree->BspCollideBox(centre, halfExtents, rotation.m, hits, ContactRoom(maxCount));
}

bool CBspCollisionShape::TestSphere(const CVec3& centre, float radius, nuk::CVector<SSphereHit>& hits) {
    return m_tree != nullptr && m_tree->BspCollideSphere(centre, radius, hits);
}
