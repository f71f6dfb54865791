/*
 * Lets ODE collide spheres, boxes and capsules with an engine collision world, which ODE sees as
 * one geometry of a custom class. RegisterCollisionWorldClass has to run before
 * CreateCollisionWorldGeom, which attaches the world as the geometry's user data. ODE then asks
 * for a collider by the other geometry's class; the collider scales that geometry to engine units,
 * gathers hits from the world's objects, and writes contacts both for ODE and into the world's own
 * list. An object with matrices to apply is tested in its shape's local space.
 */
#include "libkestle/core/models/CollisionGeom.h"

#include <cmath>

int g_collisionWorldClass = -1;

namespace {

// ODE's world is at one hundredth of the engine's.
constexpr double kToEngine = 100.0;
constexpr double kToOde = 0.01;

CVec3 ToEngine(const dReal* v) {
    return CVec3(float(v[0] * kToEngine), float(v[1] * kToEngine), float(v[2] * kToEngine));
}

// ODE's 3x4 row-major rotation as a CMat4 whose columns are the geometry's axes.
CMat4 RotationOf(const dReal* r) {
    // Rows in ODE's array and columns in CMat4 both start four entries apart: row 1, column 2
    // moves from r[6] to m[9].
    CMat4 m;
    m.SetIdentity();
    for (int row = 0; row < 3; ++row)
        for (int column = 0; column < 3; ++column) m.m[4 * column + row] = float(r[row * 4 + column]);
    return m;
}

SCollisionWorld* WorldOf(dGeomID geom) { return static_cast<SCollisionWorld*>(dGeomGetData(geom)); }

// The stride is in bytes, not contacts, because ODE lets the caller embed dContactGeom in a larger
// record such as dContact.
dContactGeom* ContactAt(dContactGeom* contacts, int skip, int k) {
    return reinterpret_cast<dContactGeom*>(reinterpret_cast<char*>(contacts) + static_cast<long>(k) * skip);
}

void AppendContactPoint(SCollisionWorld* world, const CVec3& point) {
    const SContactPoint contact = {{point.x, point.y, point.z}, {0.f, 0.f, 1.f, 0.f}};
    world->contacts.Insert(world->contacts.end(), 1, contact);
}

// The point comes in engine units and is scaled here, while the depth must already be in ODE
// units. A coordinate of 250 is stored as 2.5.
void FillContact(dContactGeom* c, const CVec3& point, const CVec3& normal, double depth, dGeomID o1, dGeomID o2) {
    c->pos[0] = point.x * kToOde;
    c->pos[1] = point.y * kToOde;
    c->pos[2] = point.z * kToOde;
    c->pos[3] = 0;
    c->normal[0] = normal.x;
    c->normal[1] = normal.y;
    c->normal[2] = normal.z;
    c->normal[3] = 0;
    c->depth = depth;
    c->g1 = o1;
    c->g2 = o2;
    c->side1 = -1;
    c->side2 = -1;
}

// Room ODE gave for contacts, the engine's own cap included.
int RoomFor(int flags) {
    // ODE packs the contact limit into the low 16 bits of flags; the higher bits are options and
    // must be masked off.
    const int room = flags & 0xFFFF;
    return room < kMaxWorldContacts ? room : kMaxWorldContacts;
}

int FillContacts(dGeomID o1, dGeomID o2, int flags, dContactGeom* contacts, int skip,
                 const nuk::CVector<SContactHit>& hits) {
    SCollisionWorld* world = WorldOf(o1);
    const int room = RoomFor(flags);
    int filled = 0;
    // Hits beyond the room are dropped in the order they were gathered, and leave no point in the
    // world's list either.
    for (const SContactHit& hit : hits) {
        if (filled >= room) break;
        AppendContactPoint(world, hit.point);
        FillContact(ContactAt(contacts, skip, filled), hit.point, hit.normal, double(hit.depth) * kToOde, o1, o2);
        ++filled;
    }
    return filled;
}

int CollideCapsuleWithWorld(dGeomID o1, dGeomID o2, int flags, dContactGeom* contacts, int skip) {
    SCollisionWorld* world = WorldOf(o1);
    if (world == nullptr) return 0;
    dReal radius = 0, length = 0;
    dGeomCapsuleGetParams(o2, &radius, &length);
    const CVec3 centre = ToEngine(dGeomGetPosition(o2));
    const dReal* r = dGeomGetRotation(o2);
    // An ODE capsule lies along its local z axis, whose direction is the third rotation column
    // (r[2], r[6], r[10]). Its length leaves out the caps, so a and b are the centres of the end
    // spheres: length 2 gives a half of 100 engine units.
    const double half = double(length) * kToEngine * 0.5;
    const CVec3 axis(float(r[2] * half), float(r[6] * half), float(r[10] * half));
    const CVec3 a = centre - axis, b = centre + axis;
    nuk::CVector<SContactHit> hits;
    // Each object is given the whole limit and appends to the same list; FillContacts makes the
    // final cut.
    for (const SCollisionObject* object : world->objects)
        if (object != nullptr) object->CollideCapsule(a, b, float(radius * kToEngine), hits, flags & 0xFFFF);
    return FillContacts(o1, o2, flags, contacts, skip, hits);
}

int CollideBoxWithWorld(dGeomID o1, dGeomID o2, int flags, dContactGeom* contacts, int skip) {
    SCollisionWorld* world = WorldOf(o1);
    if (world == nullptr) return 0;
    dVector3 sides;
    dGeomBoxGetLengths(o2, sides);
    const CVec3 centre = ToEngine(dGeomGetPosition(o2));
    const CVec3 halfExtents(float(sides[0] * kToEngine * 0.5), float(sides[1] * kToEngine * 0.5),
                            float(sides[2] * kToEngine * 0.5));
    const CMat4 rotation = RotationOf(dGeomGetRotation(o2));
    nuk::CVector<SContactHit> hits;
    for (const SCollisionObject* object : world->objects)
        if (object != nullptr) object->CollideBox(centre, halfExtents, rotation, hits, flags & 0xFFFF);
    return FillContacts(o1, o2, flags, contacts, skip, hits);
}

int CollideSphereWithWorld(dGeomID o1, dGeomID o2, int flags, dContactGeom* contacts, int skip) {
    SCollisionWorld* world = WorldOf(o1);
    // The single contact below is written without RoomFor, so a limit of zero has to stop here.
    if (world == nullptr || (flags & 0xFFFF) < 1) return 0;
    const CVec3 centre = ToEngine(dGeomGetPosition(o2));
    const double r = double(dGeomSphereGetRadius(o2)) * kToEngine;
    nuk::CVector<SSphereHit> hits;
    for (const SCollisionObject* object : world->objects)
        if (object != nullptr) object->CollideSphere(centre, float(r), hits);
    const unsigned n = hits.Size();
    if (n == 0) return 0;
    // One contact from all the hits: the depths push along their normals together.
    double push[3] = {0, 0, 0}, mean[3] = {0, 0, 0};
    for (const SSphereHit& hit : hits) {
        // The difference is in engine units until scaled: radius 50 and squared distance 1600 give
        // (50 - 40) * 0.01 = 0.1.
        const double depth = (r - std::sqrt(double(hit.squaredDistance))) * kToOde;
        push[0] += depth * hit.normal.x;
        push[1] += depth * hit.normal.y;
        push[2] += depth * hit.normal.z;
        mean[0] += hit.point.x;
        mean[1] += hit.point.y;
        mean[2] += hit.point.z;
    }
    const CVec3 point(float(mean[0] / n), float(mean[1] / n), float(mean[2] / n));
    AppendContactPoint(world, point);
    const double squared = push[0] * push[0] + push[1] * push[1] + push[2] * push[2];
    const double length = std::sqrt(squared);
    // Pushes that cancel out leave no direction of their own: the first hit's normal stands.
    const CVec3 normal = length > 0.0 ? CVec3(float(push[0] / length), float(push[1] / length), float(push[2] / length))
                                      : hits[0].normal;
    // The depth is the root of the squared push over the number of hits. Two hits of depth 0.1
    // along one normal push 0.2 together and give sqrt(0.04 / 2), about 0.14; pushes that cancel
    // out give 0.
    FillContact(ContactAt(contacts, skip, 0), point, normal, std::sqrt(squared / n), o1, o2);
    return 1;
}

}  // namespace

CCollisionShape::~CCollisionShape() = default;

// ---- Collision objects -----------------------------------------------------------------------

bool SCollisionObject::CollideCapsule(const CVec3& a, const CVec3& b, float radius, nuk::CVector<SContactHit>& hits,
                                      int maxCount) const {
    if (shape == nullptr || disabled) return false;
    if (worldMatrix == nullptr || inverseWorldMatrix == nullptr || untransformed)
        return shape->TestCapsule(a, b, radius, hits, maxCount);
    CVec3 localA, localB;
    inverseWorldMatrix->TransformPointTo(a, localA);
    inverseWorldMatrix->TransformPointTo(b, localB);
    // Hits from earlier objects are already in world space, so only those from this index on may
    // be transformed.
    const unsigned before = hits.Size();
    const bool result = shape->TestCapsule(localA, localB, radius, hits, maxCount);
    for (unsigned i = before; i < hits.Size(); ++i) {
        worldMatrix->TransformPoint(hits[i].point);
        worldMatrix->RotateVector(hits[i].normal);
    }
    return result;
}

bool SCollisionObject::CollideBox(const CVec3& centre, const CVec3& halfExtents, const CMat4& rotation,
                                  nuk::CVector<SContactHit>& hits, int maxCount) const {
    if (shape == nullptr || disabled) return false;
    if (worldMatrix == nullptr || inverseWorldMatrix == nullptr || untransformed)
        return shape->TestBox(centre, halfExtents, rotation, hits, maxCount);
    CVec3 localCentre;
    inverseWorldMatrix->TransformPointTo(centre, localCentre);
    CVec3 localExtents = halfExtents;
    inverseWorldMatrix->RotateVector(localExtents);
    const unsigned before = hits.Size();
    const bool result = shape->TestBox(localCentre, localExtents, rotation, hits, maxCount);
    for (unsigned i = before; i < hits.Size(); ++i) {
        worldMatrix->TransformPoint(hits[i].point);
        worldMatrix->RotateVector(hits[i].normal);
    }
    return result;
}

bool SCollisionObject::CollideSphere(const CVec3& centre, float radius, nuk::CVector<SSphereHit>& hits) const {
    if (shape == nullptr || disabled) return false;
    if (worldMatrix == nullptr || inverseWorldMatrix == nullptr || untransformed)
        return shape->TestSphere(centre, radius, hits);
    CVec3 localCentre;
    inverseWorldMatrix->TransformPointTo(centre, localCentre);
    const unsigned before = hits.Size();
    const bool result = shape->TestSphere(localCentre, radius, hits);
    const CVec3 translation(worldMatrix->m[12], worldMatrix->m[13], worldMatrix->m[14]);
    for (unsigned i = before; i < hits.Size(); ++i) {
        SSphereHit& hit = hits[i];
        worldMatrix->TransformPoint(hit.point);
        worldMatrix->RotateVector(hit.normal);
        // For a plane written as normal · p + distance = 0, a move by t lowers the distance by
        // normal · t, with the normal already turned to world space. Normal (0, 0, 1) and distance
        // -2, moved 5 along z, give -7.
        hit.planeDistance -= float(Dot(hit.normal, translation));
    }
    return result;
}

// ---- The class -------------------------------------------------------------------------------

dColliderFn* GetCollisionWorldCollider(int odeClass) {
    switch (odeClass) {
        case dSphereClass: return &CollideSphereWithWorld;
        case dBoxClass: return &CollideBoxWithWorld;
        case dCapsuleClass: return &CollideCapsuleWithWorld;
        // Without a collider ODE reports no contacts for the pair, so rays and planes, for
        // example, do not meet the world.
        default: return nullptr;
    }
}

// Each call takes another of ODE's few user class slots and replaces the stored number, so it
// should run once.
int RegisterCollisionWorldClass() {
    dGeomClass record;
    record.bytes = 0;
    record.collider = &GetCollisionWorldCollider;
    // An infinite box keeps ODE's broad phase from ruling the world out before a collider runs.
    record.aabb = &dInfiniteAABB;
    record.aabb_test = nullptr;
    record.dtor = nullptr;
    g_collisionWorldClass = dCreateGeomClass(&record);
    return g_collisionWorldClass;
}

// The geometry only borrows the world, which has to outlive it. The result is null while the class
// is unregistered; with a null space the geometry belongs to no space and the caller has to
// destroy it.
dGeomID CreateCollisionWorldGeom(dSpaceID space, SCollisionWorld* world) {
    if (g_collisionWorldClass < 0) return nullptr;
    dGeomID geom = dCreateGeom(g_collisionWorldClass);
    dGeomSetData(geom, world);
    if (space != nullptr) dSpaceAdd(space, geom);
    return geom;
}
