#pragma once
// The engine's own ODE geometry class: one geometry of it stands for a whole collision world,
// a list of collision objects, each a collision shape with an optional world transform. When
// ODE collides a sphere, a box or a capsule with such a geometry, the class's colliders test
// the ODE geometry against every collision object, turn the hits into ODE contacts and
// append each contact point to the world's list.
//
// ODE's world is at one hundredth of the engine's scale: queries are taken to engine units
// (× 100) and contacts back (× 0.01). ODE computes in double precision here; the engine's
// floats are converted at this boundary.

#include <ode/ode.h>

#include "NUK/Vector.h"
#include "libkestle/core/math/Matrix.h"

// A contact point of the world's list: the point in engine units, then 0, 0, 1, 0.
struct SContactPoint {
    float point[3];
    float extra[4];
};

// A hit of a capsule or box test, in engine units.
struct SContactHit {
    float depth;
    CVec3 normal;
    CVec3 point;
};

// A hit of a sphere test: the squared distance from the sphere's centre, the point, the
// normal and the plane n·x + d = 0 of the touched surface.
struct SSphereHit {
    int feature = 0;  // the shape's own
    float squaredDistance = 0.f;
    CVec3 point;
    CVec3 normal;
    float planeDistance = 0.f;
};

// What a collision object is made of: its tests append their hits, in the shape's own space.
class CCollisionShape {
public:
    virtual ~CCollisionShape();
    virtual bool TestCapsule(const CVec3& a, const CVec3& b, float radius, nuk::CVector<SContactHit>& hits,
                             int maxCount) = 0;
    virtual bool TestBox(const CVec3& centre, const CVec3& halfExtents, const CMat4& rotation,
                         nuk::CVector<SContactHit>& hits, int maxCount) = 0;
    virtual bool TestSphere(const CVec3& centre, float radius, nuk::CVector<SSphereHit>& hits) = 0;
};

// One collision object: a shape (not owned) placed by a world matrix and its inverse (not
// owned; null for an object in world space).
struct SCollisionObject {
    const CMat4* worldMatrix = nullptr;
    const CMat4* inverseWorldMatrix = nullptr;
    bool disabled = false;
    bool untransformed = false;  // the world matrix is ignored
    CCollisionShape* shape = nullptr;

    // The shape's test with the query taken into the object's space and the hits it adds
    // taken back. No shape, or disabled: no hit.
    bool CollideCapsule(const CVec3& a, const CVec3& b, float radius, nuk::CVector<SContactHit>& hits, int maxCount) const;
    bool CollideBox(const CVec3& centre, const CVec3& halfExtents, const CMat4& rotation,
                    nuk::CVector<SContactHit>& hits, int maxCount) const;
    bool CollideSphere(const CVec3& centre, float radius, nuk::CVector<SSphereHit>& hits) const;
};

// The user data of a geometry of the class.
struct SCollisionWorld {
    nuk::CVector<SCollisionObject*> objects;  // not owned
    nuk::CVector<SContactPoint> contacts;
};

// Most contacts a capsule or box collision fills.
constexpr int kMaxWorldContacts = 41;

// Registers the class with ODE (after dInitODE2: ODE forgets its user classes at dCloseODE)
// and answers its number, kept in g_collisionWorldClass.
int RegisterCollisionWorldClass();
extern int g_collisionWorldClass;

// The class's collider for an ODE class: sphere, box and capsule have one; others null.
dColliderFn* GetCollisionWorldCollider(int odeClass);

// A geometry of the class standing for world (not owned), in space (may be null).
dGeomID CreateCollisionWorldGeom(dSpaceID space, SCollisionWorld* world);
