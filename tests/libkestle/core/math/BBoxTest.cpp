#include "libkestle/core/math/BBox.h"
#include "libkestle/core/math/Matrix.h"

#include <gtest/gtest.h>

namespace {
CBBox Box(CVec3 max, CVec3 min) {
    CBBox box;
    box.max = max;
    box.min = min;
    return box;
}
}  // namespace

TEST(BBox, TransformKeepsMaxAboveMin) {
    CBBox box = Box(CVec3(3, 2, 1), CVec3(1, -1, 0));
    CMat4 halfTurn;
    halfTurn.SetRotationDeg(180, CVec3(0, 0, 1));
    halfTurn.m[12] = 10;
    box.Transform(halfTurn);
    EXPECT_NEAR(9.0f, box.max.x, 1e-5f);
    EXPECT_NEAR(7.0f, box.min.x, 1e-5f);
    EXPECT_NEAR(1.0f, box.max.y, 1e-5f);
    EXPECT_NEAR(-2.0f, box.min.y, 1e-5f);
    EXPECT_NEAR(1.0f, box.max.z, 1e-5f);
    EXPECT_NEAR(0.0f, box.min.z, 1e-5f);
}

TEST(BBox, InfiniteLinesAgainstTheBox) {
    const CBBox box = Box(CVec3(1, 1, 1), CVec3(-1, -1, -1));
    struct SCase { CVec3 p; CVec3 d; bool hits; };
    const SCase cases[] = {
        {{-5, 0, 0}, {1, 0, 0}, true},       // through the centre
        {{5, 0, 0}, {1, 0, 0}, true},        // pointing away: the line is infinite
        {{-5, 0.9f, 0.9f}, {1, 0, 0}, true},
        {{-5, 1.1f, 0}, {1, 0, 0}, false},   // passes above
        {{-5, -5, 0}, {1, 1, 0}, true},      // diagonal through the centre
        {{-5, -3, 0}, {1, 1, 0}, true},      // diagonal touching the corner (-1, 1)
        {{-5, -2, 0}, {1, 1, 0}, false},     // diagonal beside the corner
        {{0, 0, 5}, {0.1f, 0.1f, -1}, true},
    };
    for (const SCase& c : cases)
        EXPECT_EQ(c.hits, box.IntersectsLine(c.p, c.d)) << c.p.x << " " << c.p.y << " " << c.p.z;
}

TEST(BBox, LineAgainstSegment) {
    const CVec3 a(0, 0, 0), b(2, 0, 0);
    EXPECT_TRUE(LineSegmentIntersect(CVec3(1, -1, 0), CVec3(0, 1, 0), a, b));
    EXPECT_TRUE(LineSegmentIntersect(CVec3(2, 5, 0), CVec3(0, -1, 0), a, b));   // at an end
    EXPECT_FALSE(LineSegmentIntersect(CVec3(3, -1, 0), CVec3(0, 1, 0), a, b));  // past the end
    EXPECT_FALSE(LineSegmentIntersect(CVec3(1, -1, 1), CVec3(0, 1, 0), a, b));  // not coplanar
    EXPECT_FALSE(LineSegmentIntersect(CVec3(0, 1, 0), CVec3(1, 0, 0), a, b));   // parallel
}

TEST(BBox, LineAgainstTriangle) {
    const CVec3 a(0, 0, 5), b(3, 0, 5), c(0, 3, 5);
    struct SCase { CVec3 p; CVec3 d; bool hits; };
    const SCase cases[] = {
        {{1, 1, 0}, {0, 0, 1}, true},      // through the centre
        {{1, 1, 10}, {0, 0, 1}, true},     // the triangle lies behind the origin
        {{2, 2, 0}, {0, 0, 1}, false},     // beyond the hypotenuse
        {{-1, 1, 0}, {0, 0, 1}, false},
        {{0, 0, 0}, {0, 0, 1}, true},      // a vertex
        {{-1, 0.5f, 5}, {1, 0, 0}, true},  // in the plane: crosses edge ca and ab
        {{-1, 0.5f, 6}, {1, 0, 0}, false}, // parallel, off the plane
    };
    for (const SCase& s : cases)
        EXPECT_EQ(s.hits, RayTriangleIntersect(s.p, s.d, a, b, c)) << s.p.x << " " << s.p.y << " " << s.p.z;
}
