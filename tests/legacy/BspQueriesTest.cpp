// The older build's BSP collision queries on trees built by hand: a one-polygon leaf (a 2 x 2
// square in the plane z = 0 facing +z) for the sphere, swept-sphere and box queries, a split
// tree for the descents, the contact merge, and the collision shape behind a collision object.

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "legacy/BspCollisionShape.h"
#include "legacy/BspTree.h"

namespace {

constexpr float kBspTolerance = 1e-4f;

// Adds the square |x|, |y| <= half in the plane z = height, facing up, to leaf.
void AddSquareFacingUp(SBspTree& tree, SBspNode* leaf, float half, float height) {
    const uint32_t firstVertex = tree.vertices.Size();
    const CVec3 corners[4] = {{-half, -half, height}, {half, -half, height}, {half, half, height}, {-half, half, height}};
    for (const CVec3& c : corners) tree.vertices.Insert(tree.vertices.end(), 1, c);
    SBspPolygon polygon;
    // The stored plane faces down; the clear orientation bit turns it up.
    tree.planes.Insert(tree.planes.end(), 1, SBspPlane{0.f, 0.f, -1.f, height});
    polygon.planeRef = tree.planes.Size() - 1;
    for (uint32_t k = 0; k < 4; ++k) {
        // Every second edge is stored backwards and walked reversed.
        const bool reversed = (k % 2) == 1;
        const uint32_t from = firstVertex + k, to = firstVertex + (k + 1) % 4;
        tree.edges.Insert(tree.edges.end(), 1, reversed ? SBspEdge{to, from} : SBspEdge{from, to});
        polygon.edgeRefs.Insert(polygon.edgeRefs.end(), 1,
                                (tree.edges.Size() - 1) | (reversed ? SBspPolygon::kEdgeReversedBit : 0u));
    }
    leaf->polygons.Insert(leaf->polygons.end(), 1, polygon);
    leaf->hasPolygons = 1;
}

// The one-polygon leaf as a whole tree.
void BuildSquareLeaf(SBspTree& tree) {
    tree.root = tree.AddNode();
    AddSquareFacingUp(tree, tree.root, 1.f, 0.f);
}

void ExpectNear3(const CVec3& expected, const CVec3& actual, const char* what) {
    EXPECT_NEAR(expected.x, actual.x, kBspTolerance) << what;
    EXPECT_NEAR(expected.y, actual.y, kBspTolerance) << what;
    EXPECT_NEAR(expected.z, actual.z, kBspTolerance) << what;
}

float Length3(const CVec3& v) { return std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z); }

void Identity16(float m[16]) {
    for (int i = 0; i < 16; ++i) m[i] = (i % 5 == 0) ? 1.f : 0.f;
}

// ---- Sphere -------------------------------------------------------------------------------

struct SSphereCase {
    const char* name;
    CVec3 centre;
    float radius;
    bool answer;
    int hitCount;
    float squaredDistance;
    CVec3 point;
};

TEST(BspSphereQuery, OnePolygonLeafTable) {
    const SSphereCase cases[] = {
        // The foot inside the square: the foot and the squared height.
        {"above the middle", {0.f, 0.f, 0.5f}, 1.f, true, 1, 0.25f, {0.f, 0.f, 0.f}},
        // The foot outside: the nearest point of the edge.
        {"beside an edge", {1.5f, 0.f, 0.5f}, 1.f, true, 1, 0.5f, {1.f, 0.f, 0.f}},
        // Past both ends of the nearest edges: the corner.
        {"beside a corner", {1.5f, 1.5f, 0.2f}, 1.f, true, 1, 0.54f, {1.f, 1.f, 0.f}},
        {"too high", {0.f, 0.f, 1.5f}, 1.f, false, 0, 0.f, {0.f, 0.f, 0.f}},
        {"too far aside", {3.f, 0.f, 0.5f}, 1.f, false, 0, 0.f, {0.f, 0.f, 0.f}},
        // Behind the face and out of reach: no hit, and yet true.
        {"deep behind", {0.f, 0.f, -3.f}, 1.f, true, 0, 0.f, {0.f, 0.f, 0.f}},
    };
    SBspTree tree;
    BuildSquareLeaf(tree);
    for (const SSphereCase& c : cases) {
        nuk::CVector<SCollisionHit> hits;
        EXPECT_EQ(c.answer, tree.BspCollideSphere(c.centre, c.radius, hits)) << c.name;
        ASSERT_EQ(static_cast<unsigned>(c.hitCount), hits.Size()) << c.name;
        if (c.hitCount == 0) continue;
        const SCollisionHit& hit = hits[0];
        EXPECT_EQ(0, hit.feature) << c.name;
        EXPECT_NEAR(c.squaredDistance, hit.squaredDistance, kBspTolerance) << c.name;
        ExpectNear3(c.point, hit.point, c.name);
        // The plane the sphere is tested against is the face turned round.
        ExpectNear3(CVec3(0.f, 0.f, -1.f), hit.normal, c.name);
        EXPECT_NEAR(0.f, hit.planeDistance, kBspTolerance) << c.name;
    }
}

TEST(BspSphereQuery, AppendsAndLeafWithOnlyInactivePolygonsAnswersTrue) {
    SBspTree tree;
    BuildSquareLeaf(tree);
    nuk::CVector<SCollisionHit> hits;
    hits.Insert(hits.end(), 1, SCollisionHit());
    EXPECT_TRUE(tree.BspCollideSphere(CVec3(0.f, 0.f, 0.5f), 1.f, hits));
    EXPECT_EQ(2u, hits.Size());  // the caller's hit stays

    tree.root->polygons[0].planeRef |= SBspPolygon::kInactiveBit;
    nuk::CVector<SCollisionHit> none;
    EXPECT_TRUE(tree.BspCollideSphere(CVec3(0.f, 0.f, 0.5f), 1.f, none));
    EXPECT_EQ(0u, none.Size());
    tree.root->hasPolygons = 0;
    EXPECT_FALSE(tree.BspCollideSphere(CVec3(0.f, 0.f, 0.5f), 1.f, none));
}

// A root split by the plane z = 0 with a square at z = 0.5 behind it and one at z = 0.6 in
// front (a hand-made tree need not agree with its splits): the band about the split decides
// which leaves a sphere reaches, and the back leaf is visited first.
TEST(BspSphereQuery, DescentBandAboutTheNodePlane) {
    SBspTree tree;
    tree.root = tree.AddNode();
    tree.planes.Insert(tree.planes.end(), 1, SBspPlane{0.f, 0.f, 1.f, 0.f});
    tree.root->planeIndex = 0;
    tree.root->back = tree.AddNode();
    tree.root->front = tree.AddNode();
    AddSquareFacingUp(tree, tree.root->back, 1.f, 0.5f);
    AddSquareFacingUp(tree, tree.root->front, 1.f, 0.6f);
    const float radius = 1.f;
    nuk::CVector<SCollisionHit> frontOnly;
    tree.BspCollideSphere(CVec3(0.f, 0.f, radius - 0.0005f), radius, frontOnly);
    ASSERT_EQ(1u, frontOnly.Size());
    EXPECT_NEAR(0.6f, frontOnly[0].point.z, kBspTolerance);
    nuk::CVector<SCollisionHit> both;
    tree.BspCollideSphere(CVec3(0.f, 0.f, radius - 0.001f), radius, both);
    ASSERT_EQ(2u, both.Size());
    EXPECT_NEAR(0.5f, both[0].point.z, kBspTolerance);
    EXPECT_NEAR(0.6f, both[1].point.z, kBspTolerance);
    // A node plane outside the plane array leads nowhere.
    tree.root->planeIndex = 7;
    nuk::CVector<SCollisionHit> none;
    EXPECT_FALSE(tree.BspCollideSphere(CVec3(0.f, 0.f, 0.5f), radius, none));
}

// ---- Swept sphere ---------------------------------------------------------------------------

TEST(BspSweptSphereQuery, TwoContactsAndAMaximumOfOne) {
    SBspTree tree;
    BuildSquareLeaf(tree);
    const CVec3 start(0.f, 0.f, 0.5f), end(0.5f, 0.f, 0.5f);
    nuk::CVector<SCollisionContact> contacts;
    EXPECT_TRUE(tree.BspCollideSweptSphere(start, end, 1.f, contacts, 8));
    ASSERT_EQ(2u, contacts.Size());
    // One contact per end, pushed down by the radius, as deep as the capsule reaches past the
    // face; the normal points from the capsule into the polygon.
    const CVec3 points[2] = {{0.f, 0.f, -0.5f}, {0.5f, 0.f, -0.5f}};
    for (unsigned i = 0; i < 2; ++i) {
        EXPECT_NEAR(0.5f, contacts[i].depth, kBspTolerance);
        ExpectNear3(CVec3(0.f, 0.f, -1.f), contacts[i].normal, "swept normal");
        ExpectNear3(points[i], contacts[i].point, "swept point");
    }

    nuk::CVector<SCollisionContact> one;
    EXPECT_TRUE(tree.BspCollideSweptSphere(start, end, 1.f, one, 1));
    ASSERT_EQ(1u, one.Size());
    ExpectNear3(points[0], one[0].point, "first contact only");
    // A full list is not looked at again.
    EXPECT_FALSE(tree.BspCollideSweptSphere(start, end, 1.f, one, 1));
    EXPECT_EQ(1u, one.Size());

    // A segment of no length: its two contacts are one.
    nuk::CVector<SCollisionContact> merged;
    EXPECT_TRUE(tree.BspCollideSweptSphere(start, start, 1.f, merged, 8));
    ASSERT_EQ(1u, merged.Size());
    EXPECT_NEAR(0.5f, merged[0].depth, kBspTolerance);
}

TEST(BspSweptSphereQuery, OutOfReachAndBehindTheFace) {
    SBspTree tree;
    BuildSquareLeaf(tree);
    struct {
        const char* name;
        CVec3 start, end;
    } const cases[] = {
        {"above", {0.f, 0.f, 1.5f}, {0.5f, 0.f, 1.5f}},
        {"aside", {3.f, 0.f, 0.2f}, {3.f, 1.f, 0.2f}},
        // The midpoint behind the face: nothing, however deep the ends reach.
        {"behind", {0.f, 0.f, -0.2f}, {0.f, 0.f, -0.4f}},
    };
    for (const auto& c : cases) {
        nuk::CVector<SCollisionContact> contacts;
        EXPECT_FALSE(tree.BspCollideSweptSphere(c.start, c.end, 1.f, contacts, 8)) << c.name;
        EXPECT_EQ(0u, contacts.Size()) << c.name;
    }
}

// ---- Box ------------------------------------------------------------------------------------

TEST(BspBoxQuery, BoxRestingOnTheFaceGivesFourFaceContacts) {
    SBspTree tree;
    BuildSquareLeaf(tree);
    float orientation[16];
    Identity16(orientation);
    nuk::CVector<SCollisionContact> contacts;
    EXPECT_TRUE(tree.BspCollideBox(CVec3(0.f, 0.f, 0.4f), CVec3(0.5f, 0.5f, 0.5f), orientation, contacts, 8));
    ASSERT_EQ(4u, contacts.Size());
    // The corners of the box's bottom face, 0.1 below the face, pushed down into it.
    const CVec3 corners[4] = {{0.5f, -0.5f, -0.1f}, {-0.5f, -0.5f, -0.1f}, {-0.5f, 0.5f, -0.1f}, {0.5f, 0.5f, -0.1f}};
    for (unsigned i = 0; i < 4; ++i) {
        EXPECT_NEAR(0.1f, contacts[i].depth, kBspTolerance);
        ExpectNear3(CVec3(0.f, 0.f, -1.f), contacts[i].normal, "face normal");
        ExpectNear3(corners[i], contacts[i].point, "bottom corner");
    }
    nuk::CVector<SCollisionContact> two;
    EXPECT_TRUE(tree.BspCollideBox(CVec3(0.f, 0.f, 0.4f), CVec3(0.5f, 0.5f, 0.5f), orientation, two, 2));
    EXPECT_EQ(2u, two.Size());
    nuk::CVector<SCollisionContact> none;
    EXPECT_FALSE(tree.BspCollideBox(CVec3(0.f, 0.f, 0.6f), CVec3(0.5f, 0.5f, 0.5f), orientation, none, 8));
    EXPECT_EQ(0u, none.Size());
}

// A box tilted about x that dips one edge 0.05 into the face: the face is its axis of least
// overlap, so the contacts push straight down by their own depth below the face (a box axis,
// whose overlap along the tilted axis is larger, would push them sideways).
TEST(BspBoxQuery, TiltedBoxKeepsTheFaceAsItsAxis) {
    SBspTree tree;
    BuildSquareLeaf(tree);
    const float c = std::cos(0.3f), s = std::sin(0.3f);
    float orientation[16];
    Identity16(orientation);
    orientation[5] = c;
    orientation[6] = s;
    orientation[9] = -s;
    orientation[10] = c;
    const float lowest = 0.25f * s + 0.25f * c;  // the centre's height above the lowest edge
    const CVec3 centre(0.f, 0.f, lowest - 0.05f);
    nuk::CVector<SCollisionContact> contacts;
    EXPECT_TRUE(tree.BspCollideBox(centre, CVec3(0.25f, 0.25f, 0.25f), orientation, contacts, 8));
    ASSERT_FALSE(contacts.Size() == 0);
    for (const SCollisionContact& contact : contacts) {
        ExpectNear3(CVec3(0.f, 0.f, -1.f), contact.normal, "tilted normal");
        EXPECT_NEAR(-contact.point.z, contact.depth, kBspTolerance);
        EXPECT_LE(contact.depth, 0.05f + kBspTolerance);
    }
}

// A box turned 45 degrees about z whose vertical edge crosses the square's rim x = 1 by 0.05,
// straddling the face: the pair of that rim edge and the box's vertical axis separates least.
// Its axis is at unit length, so the contact carries the true depth and a unit normal.
TEST(BspBoxQuery, EdgePairContactHasUnitNormalAndTrueDepth) {
    SBspTree tree;
    BuildSquareLeaf(tree);
    const float r = std::sqrt(0.5f);
    float orientation[16];
    Identity16(orientation);
    orientation[0] = r;
    orientation[1] = r;
    orientation[4] = -r;
    orientation[5] = r;
    const CVec3 centre(1.f + 0.5f * std::sqrt(2.f) - 0.05f, 0.f, 0.f);
    nuk::CVector<SCollisionContact> contacts;
    EXPECT_TRUE(tree.BspCollideBox(centre, CVec3(0.5f, 0.5f, 0.5f), orientation, contacts, 8));
    ASSERT_EQ(1u, contacts.Size());
    EXPECT_NEAR(0.05f, contacts[0].depth, kBspTolerance);
    EXPECT_NEAR(1.f, Length3(contacts[0].normal), kBspTolerance);
    ExpectNear3(CVec3(-1.f, 0.f, 0.f), contacts[0].normal, "edge-pair normal");
    // Midway between the box edge's nearest point and the rim's.
    ExpectNear3(CVec3(0.975f, 0.f, 0.f), contacts[0].point, "edge-pair point");
}

// ---- Contact merge ----------------------------------------------------------------------------

TEST(BspContactMerge, EqualContactsOnlyLowerTheDepth) {
    struct {
        const char* name;
        SCollisionContact added;
        unsigned size;
        float firstDepth;
    } const cases[] = {
        {"shallower twin", {0.2f, {0.f, 0.f, 1.f}, {0.01f, 0.f, 0.f}}, 1, 0.2f},
        {"deeper twin", {0.9f, {0.f, 0.f, 1.f}, {0.01f, 0.f, 0.f}}, 1, 0.5f},
        {"other place", {0.2f, {0.f, 0.f, 1.f}, {0.1f, 0.f, 0.f}}, 2, 0.5f},
        {"other normal", {0.2f, {0.f, 0.05f, 1.f}, {0.f, 0.f, 0.f}}, 2, 0.5f},
    };
    for (const auto& c : cases) {
        nuk::CVector<SCollisionContact> contacts;
        SBspTree::BspAccumulateContact(contacts, SCollisionContact{0.5f, {0.f, 0.f, 1.f}, {0.f, 0.f, 0.f}});
        SBspTree::BspAccumulateContact(contacts, c.added);
        EXPECT_EQ(c.size, contacts.Size()) << c.name;
        EXPECT_EQ(c.firstDepth, contacts[0].depth) << c.name;
    }
}

// ---- The collision shape ----------------------------------------------------------------------

// The square placed 10 units up by its object's world matrix: a capsule and a sphere in world
// space meet it there, and the contacts come back in world space.
TEST(BspCollisionShapeTest, AnswersThroughAPlacedCollisionObject) {
    SBspTree tree;
    BuildSquareLeaf(tree);
    CBspCollisionShape shape(&tree);
    CMat4 world, inverse;
    world.SetIdentity();
    inverse.SetIdentity();
    world.m[14] = 10.f;
    inverse.m[14] = -10.f;
    SCollisionObject object;
    object.worldMatrix = &world;
    object.inverseWorldMatrix = &inverse;
    object.shape = &shape;

    nuk::CVector<SContactHit> contacts;
    EXPECT_TRUE(object.CollideCapsule(CVec3(0.f, 0.f, 10.5f), CVec3(0.5f, 0.f, 10.5f), 1.f, contacts, 8));
    ASSERT_EQ(2u, contacts.Size());
    ExpectNear3(CVec3(0.f, 0.f, 9.5f), contacts[0].point, "capsule contact in world space");
    nuk::CVector<SSphereHit> hits;
    EXPECT_TRUE(object.CollideSphere(CVec3(0.f, 0.f, 10.5f), 1.f, hits));
    ASSERT_EQ(1u, hits.Size());
    ExpectNear3(CVec3(0.f, 0.f, 10.f), hits[0].point, "sphere hit in world space");
    nuk::CVector<SContactHit> none;
    EXPECT_FALSE(shape.TestCapsule(CVec3(0.f, 0.f, 0.5f), CVec3(0.5f, 0.f, 0.5f), 1.f, none, -1));
    EXPECT_EQ(0u, none.Size());
}

}  // namespace
