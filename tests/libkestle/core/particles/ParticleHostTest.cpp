// What a host gives an emitter (named forces, a world with segment collisions and bounds,
// transforms) and the operations a host calls (pre-run, restart, bounding boxes).

#include <cstring>

#include "libkestle/core/particles/ParticleTestSupport.h"

namespace particles_test {
namespace {

// Emitters are stepped by hand with fixed numbers, against host objects whose answers are known,
// so positions, velocities and boxes can be worked out on paper. The wall class answers segment
// queries and counts them, and the fixture builds emitters that belong to no manager. A test sets
// the emitter's fields and host pointers first and then steps it, because the step is what reads
// them. The last test goes through files and the manager instead, to see what a group hands down
// to its members.
class CWallWorld : public IParticleWorld {
public:
    // A wall at x = 10 facing -x.
    bool CollideSegment(const CVec3& start, const CVec3& end, CVec3& hit, CVec3& normal) override {
        // Counted before the test for a hit, so misses are included.
        ++queries;
        // Only a crossing in the +x direction counts: a start at exactly 10 misses, an end at
        // exactly 10 hits. On a miss, hit and normal are left untouched.
        if (start.x < 10.f && end.x >= 10.f) {
            hit.Set(10.f, start.y, start.z);
            normal.Set(-1.f, 0.f, 0.f);
            return true;
        }
        return false;
    }
    int queries = 0;
};

class ParticleHostTest : public ParticleTest {
protected:
    // Makes an emitter without a manager, so the unique_ptr deletes it and the usage count is set
    // to 0 by hand. The particle count is set before AllocateParticles, which depends on it. End
    // time and life time default to 100000 ms, far beyond the steps taken here, so particles do
    // not expire during a test.
    std::unique_ptr<CParticle> Emitter(int n, int endTimeMs = 100000) {
        auto p = std::make_unique<CParticle>(models_.get(), nullptr);
        p->SetUsage(0);
        p->NumOfParticles = n;
        p->EndTimeMs = endTimeMs;
        p->LifeTime = 100000;
        p->AllocateParticles();
        return p;
    }
    // Clears all 8 bytes and copies at most 7, so the name stays terminated and the unused bytes
    // are 0, as in the padded ExtNames entries.
    static void Name(char out[8], const char* name) {
        std::memset(out, 0, 8);
        std::strncpy(out, name, 7);
    }
};

TEST_F(ParticleHostTest, NamedForcesAndPointForcesActByExactName) {
    IParticleForceSource source;
    SParticleNamedForce wind{};
    wind.Force[2] = 4.f;
    Name(wind.Name, "WIND");
    // Same force under a longer name. If names matched by prefix, both would apply and the sum
    // would be 8 instead of 4.
    SParticleNamedForce other = wind;
    Name(other.Name, "WINDY");
    source.Forces = {wind, other};
    SParticleNamedPointForce well{};
    well.Position[0] = 20.f;
    well.Strength = 3.f;
    Name(well.Name, "WIND");
    source.PointForces = {well};

    auto p = Emitter(1);
    p->ExtNames.push_back({'W', 'I', 'N', 'D', 0, 0, 0, 0});
    CMat4 world;
    world.SetTranslation(5.f, 0.f, 0.f);
    p->SetWorldTransform(&world);
    p->SetForceSource(&source);
    p->Step(10, true);
    EXPECT_EQ(4.f, p->StepForce[2]);
    ASSERT_EQ(1u, p->ActiveAttractors.size());
    // The point lies at x = 20 and the emitter is moved by 5, so it is seen at 20 - 5 = 15 in the
    // emitter's own space.
    EXPECT_EQ(15.f, p->ActiveAttractors[0].Position[0]);  // minus the world translation
    EXPECT_EQ(3.f, p->ActiveAttractors[0].Intensity);
}

TEST_F(ParticleHostTest, WorldCollisionBouncesAtFourTenths) {
    CWallWorld world;
    auto p = Emitter(1);
    p->ExtNames.push_back({'E', 'X', 'T', 'C', 'O', 'L', 0, 0});
    p->ExtCollision = true;
    p->SetWorld(&world);
    p->StartPosition.P[0] = 9.f;
    p->StartVelocity.P[0] = 20.f;
    p->StartVelocity.P[1] = 10.f;
    // In 0.1 s the particle would go from 9 to 11 and cross the wall. The x velocity is reflected
    // and scaled, 20 to -8, and the y velocity is scaled, 10 to 4. The position is then advanced
    // from the start with the new velocity: 9 - 8 * 0.1 = 8.2.
    p->Step(100, true);
    EXPECT_EQ(1, world.queries);
    EXPECT_FLOAT_EQ(-8.f, p->Particles[0].Velocity[0]);
    EXPECT_FLOAT_EQ(4.f, p->Particles[0].Velocity[1]);
    EXPECT_FLOAT_EQ(9.f - 0.8f, p->Particles[0].Matrix.m[12]);
}

TEST_F(ParticleHostTest, SphereTurnsParticlesAway) {
    auto p = Emitter(1);
    const float centre[3] = {0, 0, 0};
    p->AddColSphere(centre, 5.f, 0.f, 1.f, 0.f);
    p->StartPosition.P[0] = 6.f;
    p->StartVelocity.P[0] = -20.f;
    p->Step(100, true);  // would reach 4, inside
    EXPECT_FLOAT_EQ(20.f, p->Particles[0].Velocity[0]);
    // The particle does not stop at the surface: it leaves its start with the reversed velocity, 6
    // + 20 * 0.1 = 8.
    EXPECT_FLOAT_EQ(8.f, p->Particles[0].Matrix.m[12]);
}

TEST_F(ParticleHostTest, PreRunAdvancesOnceAndRestartStartsAgain) {
    auto p = Emitter(3, 1000);
    // Restart sets the time back to 0, and the pre-run then repeats, so 300 is expected after
    // every call below.
    p->StartTimeMs = 300;
    p->PreRun();
    EXPECT_EQ(300, p->Time);
    p->PreRun();  // only from time 0
    EXPECT_EQ(300, p->Time);
    p->Restart();
    EXPECT_EQ(300, p->Time);  // restarted and pre-run again
    EXPECT_EQ(3, p->LiveCount);
}

TEST_F(ParticleHostTest, BoundingBoxesGrowWithTheParticles) {
    auto p = Emitter(2, 100);
    p->StartVelocity.P[0] = 100.f;
    // Runs the emitter through its 100 ms: at a velocity of 100 a particle travels 100 * 0.1 = 10,
    // and the size of 1 is added on top.
    p->ComputeBoundingBox();
    float box[6];
    p->GetBoundingBox(box);
    EXPECT_GE(box[0], 10.f);  // never smaller than the constructor's box
    EXPECT_FLOAT_EQ(11.f, box[0]);  // moved to 10 in ten steps, plus its size 1
    EXPECT_EQ(0, p->Time);     // restarted afterwards

    auto q = Emitter(1);
    // With this flag the box follows the present particles and is not merged with the
    // constructor's: a particle at z = 50 with size 1 gives 49 to 51, where a merge would have
    // kept -10 as the minimum.
    q->AlwaysRecomputeBBox = true;
    q->StartPosition.P[2] = 50.f;
    q->Step(1, true);
    q->GetBoundingBox(box);
    EXPECT_EQ(51.f, box[2]);
    EXPECT_EQ(49.f, box[5]);
    // Without the flag nothing is recomputed, and the return value says so.
    EXPECT_FALSE(Emitter(1)->RecomputeBBoxIfAlways());
}

// Both entries name the same file and differ in the matrix alone, so any difference between the
// two members comes from the entry.
TEST_F(ParticleHostTest, GroupPassesTransformsToItsMembers) {
    WriteText("m.ptc", "PARTICLE \"\" NUM_OF_PARTICLES 1 END_TIME_MS 1000 END_OF_PARTICLE");
    WriteText("g.ptc",
              "PARTICLEGR \"\" PARTICLE_GROUP NAME \"m.ptc\" TRANSF_MATRIX 1 0 0 5 0 1 0 0 0 0 1 0 0 0 0 1 "
              "END_OF_PARTICLE_GROUP PARTICLE_GROUP NAME \"m.ptc\" END_OF_PARTICLE_GROUP END_OF_PARTICLEGR",
              "PARTICLEGR");
    CParticleGr* g = LoadGroup("g.ptc");
    ASSERT_NE(nullptr, g);
    CBasicParticle* withMatrix = g->GetChildren()[0].Child;
    CBasicParticle* plain = g->GetChildren()[1].Child;
    CMat4 m;
    m.SetTranslation(0.f, 7.f, 0.f);
    g->SetWorldTransform(&m);
    EXPECT_EQ(7.f, g->GetWorldTransform()->m[13]);
    EXPECT_EQ(5.f, withMatrix->GetWorldTransform()->m[12]);  // its own matrix, then the group's
    EXPECT_EQ(7.f, withMatrix->GetWorldTransform()->m[13]);
    EXPECT_EQ(7.f, plain->GetWorldTransform()->m[13]);
    // Clearing the group's transform clears that of a member without a matrix of its own, while
    // the member with one keeps its transform.
    g->SetWorldTransform(nullptr);
    EXPECT_EQ(nullptr, g->GetWorldTransform());
    EXPECT_EQ(nullptr, plain->GetWorldTransform());
    EXPECT_NE(nullptr, withMatrix->GetWorldTransform());  // left as it was
    // With no transform on the group, the query falls through to a member and returns that
    // member's very pointer.
    EXPECT_EQ(withMatrix->GetWorldTransform(), g->GetEmitterTransform());
    // Duration and the stop of emission are passed down as well; the plain member shows both.
    g->SetDuration(0);
    EXPECT_EQ(0, static_cast<CParticle*>(plain)->DurationTime);
    g->StopEmission();
    EXPECT_FALSE(plain->IsEmitting());
    Release(g);
}

}  // namespace
}  // namespace particles_test
