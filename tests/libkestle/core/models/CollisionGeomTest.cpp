/*
 * Drives a user-defined ODE geometry class that stands for a whole collision world, with scripted
 * shapes in place of real meshes. A test places an ODE geometry in the space and calls
 * SpaceCollide; ODE calls the class's collider, which queries the shape of each enabled object and
 * turns the hits into ODE contacts, also recorded in world_.contacts. ODE lengths are a hundredth
 * of engine units, so 0.05 there is 5 in a shape query. The fixture must start ODE and register
 * the class before it creates the geometry.
 */
#include "libkestle/core/models/CollisionGeom.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// A shape that answers the hits it was given and remembers the queries it was asked.
class CScriptedShape : public CCollisionShape {
public:
    // Hits are appended, never cleared, so several shapes can add to one list. The final int, a
    // limit or not, is ignored: the script hands over every hit it has.
    bool TestCapsule(const CVec3& a, const CVec3& b, float radius, nuk::CVector<SContactHit>& hits, int) override {
        capsuleA = a, capsuleB = b, capsuleRadius = radius;
        for (const SContactHit& hit : contactHits) hits.Insert(hits.end(), 1, hit);
        return !contactHits.empty();
    }
    bool TestBox(const CVec3& centre, const CVec3& halfExtents, const CMat4& rotation, nuk::CVector<SContactHit>& hits,
                 int) override {
        boxCentre = centre, boxExtents = halfExtents, boxRotation = rotation;
        for (const SContactHit& hit : contactHits) hits.Insert(hits.end(), 1, hit);
        return !contactHits.empty();
    }
    // Sphere queries have a hit type and a script of their own; filling contactHits has no effect
    // on them.
    bool TestSphere(const CVec3& centre, float radius, nuk::CVector<SSphereHit>& hits) override {
        sphereCentre = centre, sphereRadius = radius;
        for (const SSphereHit& hit : sphereHits) hits.Insert(hits.end(), 1, hit);
        return !sphereHits.empty();
    }

    // Set by a test before it collides; an empty list means the shape reports a miss.
    std::vector<SContactHit> contactHits;
    std::vector<SSphereHit> sphereHits;
    // These hold the last query only, since each new one overwrites them.
    CVec3 capsuleA{}, capsuleB{}, boxCentre{}, boxExtents{}, sphereCentre{};
    float capsuleRadius = 0, sphereRadius = 0;
    CMat4 boxRotation{};
};

// The distance is given squared, so 16 stands for a hit 4 units from the sphere's centre.
SSphereHit SphereHit(CVec3 point, CVec3 normal, float squaredDistance) {
    SSphereHit hit;
    hit.point = point;
    hit.normal = normal;
    hit.squaredDistance = squaredDistance;
    return hit;
}

class CollisionGeomTest : public testing::Test {
protected:
    void SetUp() override {
        dInitODE2(0);
        // ODE numbers user classes from dFirstUserClass upwards, so a lower value means that
        // registration failed.
        ASSERT_GE(RegisterCollisionWorldClass(), int(dFirstUserClass));
        odeWorld_ = dWorldCreate();
        space_ = dSimpleSpaceCreate(nullptr);
        for (int i = 0; i < 2; ++i) {
            objects_[i].shape = &shapes_[i];
            // The world holds pointers to the objects, and they hold pointers to the shapes, so a
            // test can change either after set-up and the next collision sees it.
            world_.objects.Insert(world_.objects.end(), 1, &objects_[i]);
        }
        geom_ = CreateCollisionWorldGeom(space_, &world_);
        ASSERT_NE(nullptr, geom_);
    }
    void TearDown() override {
        dSpaceDestroy(space_);  // destroys the geometries in it
        dWorldDestroy(odeWorld_);
        dCloseODE();
    }

    // Every contact ODE's space finds, through the class's colliders.
    std::vector<dContactGeom> SpaceCollide(int room) {
        // ODE passes only a void pointer to its callback, so the contact limit and the result list
        // travel together in this struct.
        struct SCall {
            int room;
            std::vector<dContactGeom> found;
        } call{room, {}};
        dSpaceCollide(space_, &call, [](void* data, dGeomID a, dGeomID b) {
            SCall& c = *static_cast<SCall*>(data);
            // The buffer has eight slots more than dCollide is told about, so a collider that
            // slightly exceeds its limit shows up as a wrong count and not as a write past the
            // end.
            std::vector<dContactGeom> contacts(size_t(c.room) + 8);
            const int n = dCollide(a, b, c.room, contacts.data(), sizeof(dContactGeom));
            c.found.insert(c.found.end(), contacts.begin(), contacts.begin() + n);
        });
        return call.found;
    }

    dWorldID odeWorld_ = nullptr;
    dSpaceID space_ = nullptr;
    dGeomID geom_ = nullptr;
    CScriptedShape shapes_[2];
    SCollisionObject objects_[2];
    SCollisionWorld world_;
};

// Two hits must merge into one contact. Their points (1, 0, -4) and (1, 2, 0) have the mean (1, 1,
// -2), which is (0.01, 0.01, -0.02) in ODE units. The sphere has radius 5 and each hit lies 4 from
// its centre, so each goes 1 unit deep, or 0.01.
TEST_F(CollisionGeomTest, SphereTouchingTwoObjectsMakesOneContactAtTheirMean) {
    dGeomID sphere = dCreateSphere(space_, 0.05);
    dGeomSetPosition(sphere, 0.01, 0, 0);
    shapes_[0].sphereHits = {SphereHit(CVec3(1, 0, -4), CVec3(0, 0, 1), 16)};
    shapes_[1].sphereHits = {SphereHit(CVec3(1, 2, 0), CVec3(0, 1, 0), 16)};
    const std::vector<dContactGeom> contacts = SpaceCollide(4);
    ASSERT_EQ(1u, contacts.size());
    // Engine units: centre (1, 0, 0), radius 5.
    EXPECT_FLOAT_EQ(1.0f, shapes_[0].sphereCentre.x);
    EXPECT_FLOAT_EQ(5.0f, shapes_[0].sphereRadius);
    const dContactGeom& c = contacts[0];
    EXPECT_NEAR(0.01, c.pos[0], 1e-7);
    EXPECT_NEAR(0.01, c.pos[1], 1e-7);
    EXPECT_NEAR(-0.02, c.pos[2], 1e-7);
    // Each hit pushes 0.01 along its normal.
    EXPECT_NEAR(0.01, c.depth, 1e-7);
    // ODE turns the normal round when the space hands it the sphere first.
    ASSERT_TRUE((c.g1 == geom_ && c.g2 == sphere) || (c.g1 == sphere && c.g2 == geom_));
    // The expected normal is the direction of (0, 1, 1), the sum of both hit normals, scaled to
    // length 1. It flips with the order of g1 and g2.
    const double sign = c.g1 == geom_ ? 1.0 : -1.0;
    EXPECT_NEAR(0.0, c.normal[0], 1e-7);
    EXPECT_NEAR(sign * std::sqrt(0.5), c.normal[1], 1e-6);
    EXPECT_NEAR(sign * std::sqrt(0.5), c.normal[2], 1e-6);
    ASSERT_EQ(1u, world_.contacts.Size());
    // The world's own record stays in engine units: z is -2 here, against -0.02 in the ODE
    // contact.
    EXPECT_FLOAT_EQ(2.0f, world_.contacts[0].point[2] + 4.0f);
    EXPECT_EQ(1.0f, world_.contacts[0].extra[2]);
}

// The second shape has no hits scripted, so any contact must come from the first object. Once that
// is enabled again, the second one's null shape must be skipped without harm.
TEST_F(CollisionGeomTest, DisabledObjectsAddNoHits) {
    dGeomID sphere = dCreateSphere(space_, 0.05);
    shapes_[0].sphereHits = {SphereHit(CVec3(0, 0, 0), CVec3(0, 0, 1), 1)};
    objects_[0].disabled = true;
    EXPECT_TRUE(SpaceCollide(4).empty());
    EXPECT_EQ(0u, world_.contacts.Size());
    objects_[0].disabled = false;
    objects_[1].shape = nullptr;
    EXPECT_EQ(1u, SpaceCollide(4).size());
    (void)sphere;
}

TEST_F(CollisionGeomTest, BoxContactsStopAtTheRoomGivenAndAtFortyOne) {
    dGeomID box = dCreateBox(space_, 0.2, 0.4, 0.6);
    dGeomSetPosition(box, 0.5, 0, 0);
    // Fifty equal hits, more than the highest count expected, each 3 units deep at x = 50.
    shapes_[0].contactHits.assign(50, SContactHit{3.0f, CVec3(0, 0, 1), CVec3(50, 0, 0)});
    struct Case {
        int room;
        size_t contacts;
    };
    size_t points = 0;
    // The smaller of the room and 41 wins: 64 gives 41, 10 gives 10 and 1 gives 1.
    for (const Case& c : {Case{64, 41}, Case{10, 10}, Case{1, 1}}) {
        const std::vector<dContactGeom> contacts = SpaceCollide(c.room);
        EXPECT_EQ(c.contacts, contacts.size()) << c.room;
        points += c.contacts;
        // The world's record is not emptied between collisions, so it grows to 41, 51 and then 52.
        EXPECT_EQ(points, world_.contacts.Size());
        EXPECT_NEAR(0.5, contacts[0].pos[0], 1e-7);
        EXPECT_NEAR(0.03, contacts[0].depth, 1e-7);
    }
    EXPECT_FLOAT_EQ(50.0f, shapes_[0].boxCentre.x);
    // ODE boxes are given by full side lengths and the shape query by half extents: 0.2 becomes 20
    // units and then 10.
    EXPECT_FLOAT_EQ(10.0f, shapes_[0].boxExtents.x);
    EXPECT_FLOAT_EQ(30.0f, shapes_[0].boxExtents.z);
    EXPECT_FLOAT_EQ(1.0f, shapes_[0].boxRotation.m[0]);
}

// An ODE capsule lies along its local z axis, and its length leaves out the round caps. Turned
// onto x around 0.1 with length 0.2, the segment runs from 0 to 0.2, which is 0 to 20 in engine
// units.
TEST_F(CollisionGeomTest, CapsulesAreSegmentsOfTheirAxis) {
    dGeomID capsule = dCreateCapsule(space_, 0.05, 0.2);
    dGeomSetPosition(capsule, 0.1, 0, 0);
    dMatrix3 r;
    dRFromAxisAndAngle(r, 0, 1, 0, M_PI / 2);  // the axis along x
    dGeomSetRotation(capsule, r);
    shapes_[0].contactHits = {SContactHit{1.0f, CVec3(1, 0, 0), CVec3(0, 0, 0)}};
    EXPECT_EQ(1u, SpaceCollide(8).size());
    EXPECT_NEAR(0.0f, shapes_[0].capsuleA.x, 1e-4);
    EXPECT_NEAR(20.0f, shapes_[0].capsuleB.x, 1e-4);
    EXPECT_FLOAT_EQ(5.0f, shapes_[0].capsuleRadius);
}

// The shape is scripted to hit, so an empty result shows that the cylinder never led to a contact,
// not that the shape missed.
TEST_F(CollisionGeomTest, OtherClassesHaveNoCollider) {
    EXPECT_EQ(nullptr, GetCollisionWorldCollider(dCylinderClass));
    EXPECT_EQ(nullptr, GetCollisionWorldCollider(dRayClass));
    EXPECT_NE(nullptr, GetCollisionWorldCollider(dCapsuleClass));
    dCreateCylinder(space_, 0.1, 0.1);
    shapes_[0].contactHits = {SContactHit{1.0f, CVec3(1, 0, 0), CVec3(0, 0, 0)}};
    EXPECT_TRUE(SpaceCollide(8).empty());
}

// The query goes through the inverse matrix, taking x = 101 to 1, and the hit returns through the
// world matrix, taking 0 to 100.
TEST_F(CollisionGeomTest, PlacedObjectsAreQueriedInTheirOwnSpace) {
    CMat4 world, inverse;
    world.SetTranslation(100, 0, 0);
    inverse.SetTranslation(-100, 0, 0);
    objects_[0].worldMatrix = &world;
    objects_[0].inverseWorldMatrix = &inverse;
    SSphereHit local = SphereHit(CVec3(0, 0, 0), CVec3(1, 0, 0), 1);
    local.planeDistance = 2;
    shapes_[0].sphereHits = {local};
    nuk::CVector<SSphereHit> hits;
    EXPECT_TRUE(objects_[0].CollideSphere(CVec3(101, 0, 0), 5, hits));
    EXPECT_FLOAT_EQ(1.0f, shapes_[0].sphereCentre.x);
    ASSERT_EQ(1u, hits.Size());
    EXPECT_FLOAT_EQ(100.0f, hits[0].point.x);
    // Moving a plane by t along its normal lowers its distance term by that amount: 2 - 100 = -98.
    EXPECT_FLOAT_EQ(-98.0f, hits[0].planeDistance);
    // Untransformed objects ignore their matrix.
    objects_[0].untransformed = true;
    // The list still holds the first hit, so only the centre that the shape received is checked:
    // 101, passed on unchanged.
    EXPECT_TRUE(objects_[0].CollideSphere(CVec3(101, 0, 0), 5, hits));
    EXPECT_FLOAT_EQ(101.0f, shapes_[0].sphereCentre.x);
}

}  // namespace
