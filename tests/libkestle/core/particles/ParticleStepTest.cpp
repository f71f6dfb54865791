// Generation and time steps of emitters and groups, with the engine's generator seeded or a
// scripted one in its place.

#include <cmath>
#include <vector>

#include "libkestle/core/models/Mesh.h"
#include "libkestle/core/models/Model.h"
#include "libkestle/core/particles/ParticleTestSupport.h"

namespace particles_test {
namespace {

// An emitter that records the steps it is given.
class CRecordingParticle : public CParticle {
public:
    using CParticle::CParticle;
    // Logs the step before running the real one, so the list keeps the order in which AdvanceTime
    // made its sub-steps. The sign carries `last`; a step of 0 ms loses it, because -0 equals 0
    // for integers.
    void Step(int ms, bool last) override {
        steps.push_back(last ? -ms : ms);
        CParticle::Step(ms, last);
    }
    std::vector<int> steps;  // negative: the last sub-step
};

// Drives emitters and groups and compares clocks, ages, velocities and matrices with values worked
// out by hand. Most tests call Step(ms, true) directly, because AdvanceTime would cut a long time
// into sub-steps and the integrated positions would then differ from a single step's.
class ParticleStepTest : public ParticleTest {
protected:
    // An emitter of n particles at the origin, all made at once, living long.
    std::unique_ptr<CParticle> Emitter(int n, int endTimeMs = 100000, int lifeTime = 100000) {
        auto p = std::make_unique<CParticle>(models_.get(), nullptr);
        p->SetUsage(0);
        p->NumOfParticles = n;
        p->EndTimeMs = endTimeMs;
        p->LifeTime = lifeTime;
        p->AllocateParticles();
        return p;
    }
    static CVec3 Position(const CParticle& p, int i) {
        // Elements 12 to 14 of the matrix are its translation, which is the particle's place.
        const CMat4& m = p.Particles[size_t(i)].Matrix;
        return CVec3(m.m[12], m.m[13], m.m[14]);
    }
    // Used only by tests that pass it to SetParticleRandom. The fixture's TearDown sets the
    // generator back with a null pointer before this member is destroyed, so no pointer to it is
    // left behind.
    ScriptedRandom random_;
};

TEST_F(ParticleStepTest, AdvanceTimeSplitsIntoSubSteps) {
    struct SCase {
        int maxStep;
        int ms;
        std::vector<int> steps;
    };
    // With no maximum set, 130 ms becomes three steps of 130 / 3 = 43 with the remainder in the
    // last one (44), while 120 gives two of 60 and 60 stays whole. A maximum of 50 cuts the 130 ms
    // down to one step of 50; the other 80 ms are dropped. A time of 0 still makes one step.
    const SCase kCases[] = {
        {0, 130, {43, 43, -44}}, {0, 120, {60, -60}}, {50, 130, {-50}}, {0, 60, {-60}}, {0, 0, {-0}},
    };
    for (const SCase& c : kCases) {
        CRecordingParticle p(models_.get(), nullptr);
        p.SetUsage(0);
        p.SetMaxStep(c.maxStep);
        p.AdvanceTime(c.ms);
        EXPECT_EQ(c.steps, p.steps) << c.ms;
    }
}

TEST_F(ParticleStepTest, ClockStopsAtTheEndOrWrapsWhenCycling) {
    auto p = Emitter(1, 1000);
    p->Cycle = false;
    // The 1500 ms run past the end time, and the clock is held at exactly 1000 instead of
    // overshooting.
    p->AdvanceTime(1500);
    EXPECT_EQ(1000, p->Time);
    EXPECT_TRUE(p->IsFinished());

    auto c = Emitter(1, 1000);
    c->Cycle = true;
    c->Step(900, true);
    // 900 + 200 = 1100 passes the end by 100, and a cycling emitter keeps that excess as its new
    // time.
    c->Step(200, true);
    EXPECT_EQ(100, c->Time);
    EXPECT_FALSE(c->IsFinished());
}

TEST_F(ParticleStepTest, DurationEndsRespawningThenTheCycle) {
    auto p = Emitter(1, 1000, 5000);
    p->Cycle = true;
    p->Respawn = true;
    p->DurationTime = 500;
    // Reaching the duration switches Respawn off at once, but Cycle stays on until the clock next
    // passes the end time.
    p->Step(500, true);
    EXPECT_FALSE(p->Respawn);
    p->Step(600, true);  // wraps with its particle alive: one more pass
    EXPECT_FALSE(p->Cycle);
    EXPECT_EQ(100, p->Time);
    EXPECT_FALSE(p->IsFinished());
    // The last pass starts at 100, so 900 ms more bring it to the end time of 1000, where it now
    // stops because Cycle is off.
    p->Step(900, true);
    EXPECT_TRUE(p->IsFinished());

    auto q = Emitter(1, 1000, 10);  // its particle dies early
    q->Cycle = true;
    q->DurationTime = 500;
    q->Step(500, true);
    // With its only particle dead after 10 ms there is nothing left to play out, so 1100 is held
    // at 1000 and does not wrap to 100.
    q->Step(600, true);
    EXPECT_EQ(1000, q->Time);
    EXPECT_TRUE(q->IsFinished());
}

TEST_F(ParticleStepTest, ParticleLivesUpToItsLifeTimeOrIsRespawnedThere) {
    auto p = Emitter(1, 100000, 100);
    // The life time itself still belongs to the life: at age 100 of 100 the particle exists, and
    // one more millisecond ends it.
    p->Step(100, true);
    EXPECT_EQ(100, p->Particles[0].Age);
    p->ColorBuffer[0] = 0.5f;
    p->Step(1, true);
    EXPECT_GT(p->Particles[0].Age, p->Particles[0].LifeTime);
    EXPECT_EQ(0.f, p->ColorBuffer[3]);  // cleared corners

    auto r = Emitter(1, 100000, 100);
    r->Respawn = true;
    r->Step(60, true);
    // 60 + 40 reaches the life time exactly. With Respawn on, the particle starts again at that
    // point, where the emitter above kept its particle at age 100.
    r->Step(40, true);
    EXPECT_EQ(0, r->Particles[0].Age);
}

TEST_F(ParticleStepTest, GravityPullsAfterTheFirstStep) {
    auto p = Emitter(1);
    p->Gravity = true;
    // The position moves with the velocity held before gravity is added. So the first second
    // leaves z at 0 and only sets the velocity to -981; the next second moves the particle by that
    // amount. Swapping the two updates would change both expected heights.
    p->Step(1000, true);
    EXPECT_EQ(0.f, Position(*p, 0).z);
    EXPECT_EQ(-981.f, p->Particles[0].Velocity[2]);
    p->Step(1000, true);
    EXPECT_FLOAT_EQ(-981.f, Position(*p, 0).z);
}

TEST_F(ParticleStepTest, PlaneBouncesStopsAndRests) {
    const float up[3] = {0, 0, 1};
    struct SCase {
        float contactCoef;
        float speed;
        float velocityAfter;
        float zAfter;
        bool rests;
    };
    // Falling at `speed` from z = 0.5 for 1 s onto z = 0.
    const SCase kCases[] = {
        {1.f, 10.f, 5.f, 5.5f, false},
        {0.9f, 1.f, 0.45f, 0.95f, true},
        {0.f, 10.f, 0.f, 0.5f, true},
    };
    for (const SCase& c : kCases) {
        auto p = Emitter(1);
        p->StartPosition.P[2] = 0.5f;
        p->StartVelocity.P[2] = -c.speed;
        p->ContactCoef = c.contactCoef;
        // The 0.5 scales the rebound speed and ContactCoef scales it again: 10 × 0.5 × 1 = 5, and
        // 1 × 0.5 × 0.9 = 0.45. The new velocity then acts for the whole second from the old
        // position, giving 0.5 + 5 = 5.5 and 0.5 + 0.45 = 0.95. A coefficient of 0 leaves the
        // particle at 0.5. Contact can be set while the particle still has upward speed, as the
        // second case shows.
        p->AddColPlane(up, 0.f, 0.f, 0.5f, 0.f);
        p->Step(1000, true);
        EXPECT_FLOAT_EQ(c.velocityAfter, p->Particles[0].Velocity[2]) << c.contactCoef;
        EXPECT_FLOAT_EQ(c.zAfter, Position(*p, 0).z) << c.contactCoef;
        EXPECT_EQ(c.rests, p->Particles[0].Contact) << c.contactCoef;
    }
}

TEST_F(ParticleStepTest, CutoffKeepsSlowSlidingAndBrakesFastSliding) {
    const float up[3] = {0, 0, 1};
    for (float speed : {1.5f, 3.f}) {
        auto p = Emitter(1);
        p->StartPosition.P[2] = -1.f;  // behind the plane: a contact every step
        p->StartVelocity.P[0] = speed;
        // Here 0.5 is the friction and 2 the cutoff speed. Both runs end at 1.5: a speed of 1.5 is
        // below the cutoff and is kept, while 3 is above it and is halved.
        p->AddColPlane(up, 0.f, 0.5f, 0.f, 2.f);
        p->Step(100, true);
        EXPECT_FLOAT_EQ(speed > 2.f ? speed * 0.5f : speed, p->Particles[0].Velocity[0]) << speed;
    }
}

TEST_F(ParticleStepTest, AttractorPullsByIntensityOverSquaredDistance) {
    auto p = Emitter(1, 1000);
    const float at[3] = {10, 0, 0};
    // Start and end values are equal, so the place and the intensity of 2 do not depend on where
    // in the key's span 0 to 1 the emitter stands.
    p->SetAttractor(-1, at, at, 2.f, 2.f, 0.f, 1.f);
    p->Step(1000, true);  // t = 1: the key is active; v += F × 1 s
    // The numerator holds the full offset of 10, not a unit direction, so the result is about 0.2.
    // The 0.001 in the divisor keeps it above zero at distance 0.
    EXPECT_FLOAT_EQ(2.f * 10.f / (100.f + 0.001f), p->Particles[0].Velocity[0]);
}

// A world with a box and no surfaces: segments hit nothing, so only the clip mode can affect the
// particles.
class CBoxWorld : public IParticleWorld {
public:
    CBoxWorld() {
        // The three maxima come first, then the three minima.
        const float box[6] = {100, 100, 100, -100, -100, -100};
        for (int i = 0; i < 6; ++i) Bounds[i] = box[i];
    }
    bool CollideSegment(const CVec3&, const CVec3&, CVec3&, CVec3&) override { return false; }
};

TEST_F(ParticleStepTest, ClipWrapsOrHidesAgainstTheWorldBox) {
    // Declared before the emitters, which are given its address, so it outlives them.
    CBoxWorld world;
    auto wrap = Emitter(2);
    wrap->Clip = PCM_wrap;
    wrap->SetWorld(&world);
    wrap->StartVelocity.P[0] = -150.f;
    wrap->StartVelocity.P[2] = 150.f;
    wrap->Step(1000, true);
    EXPECT_FLOAT_EQ(50.f, Position(*wrap, 0).x);   // -150 + 200
    EXPECT_FLOAT_EQ(150.f, Position(*wrap, 0).z);  // above the top it stays

    auto hide = Emitter(2);
    hide->Clip = PCM_hide;
    hide->SetWorld(&world);
    hide->StartVelocity.P[1] = 300.f;
    // 300 units per second for 100 ms is y = 30, still inside the box. The next second takes it to
    // 330, past the top of 100, and hides both particles. With all of them clipped the emitter
    // counts as finished, long before its end time.
    hide->Step(100, true);
    EXPECT_EQ(0, hide->ClippedCount);
    EXPECT_FALSE(hide->IsFinished());
    hide->Step(1000, true);
    EXPECT_EQ(2, hide->ClippedCount);
    EXPECT_EQ(0.f, hide->ColorBuffer[3]);
    EXPECT_TRUE(hide->IsFinished());
}

TEST_F(ParticleStepTest, EmissionScheduleFillsTheSlotsOverTheCreationSpan) {
    auto p = Emitter(10, 1000);
    p->EndCreation = 0.5f;
    // Ten particles over 0.5 of 1000 ms is one per 50 ms, so 100 ms give two and 500 ms give all
    // ten.
    p->Step(100, true);
    EXPECT_EQ(2, p->LiveCount);
    p->Step(400, true);
    EXPECT_EQ(10, p->LiveCount);

    auto q = Emitter(10, 1000);
    q->StartCreation = 0.2f;
    q->EndCreation = 0.6f;
    // Creation opens at 0.2 × 1000 = 200 ms, so 199 ms make nothing. At 200 ms five appear
    // together, which matches 10 × 200 ms over the creation span of 400 ms.
    q->Step(199, true);
    EXPECT_EQ(0, q->LiveCount);
    q->Step(1, true);
    EXPECT_EQ(5, q->LiveCount);
}

TEST_F(ParticleStepTest, DistributionsDrawInsideTheirShapes) {
    SetParticleRandom(&random_);
    auto p = Emitter(5);
    SParticleDistribution d{};
    CVec3 out;
    d.P[3] = 1.f;
    d.P[4] = 2.f;
    d.P[5] = 3.f;
    // 32767 is the largest draw, so each coordinate lands on the box's upper corner, held in P[3]
    // to P[5].
    random_.values = {32767, 32767, 32767};
    p->GenerateVector(out, 0, PDK_box, d);
    EXPECT_FLOAT_EQ(1.f, out.x);
    EXPECT_FLOAT_EQ(3.f, out.z);

    random_.fallback = 12345;
    SParticleDistribution sphere{};
    sphere.P[0] = 1.f;
    // Equal inner and outer radii leave a shell, so whatever the draws are, the point must lie 2
    // from the centre (1, 0, 0).
    sphere.P[3] = sphere.P[4] = 2.f;
    random_.values = {100, 30000, 20000};
    p->GenerateVector(out, 0, PDK_sphere, sphere);
    EXPECT_NEAR(2.f, std::sqrt((out.x - 1) * (out.x - 1) + out.y * out.y + out.z * out.z), 1e-5);

    for (int kind : {PDK_cylinder, PDK_cone}) {
        SParticleDistribution tube{};
        tube.P[5] = 1.f;              // axis (0, 0, 1)
        tube.P[6] = tube.P[7] = 1.f;  // radius 1
        for (int r : {0, 9000, 32767}) {
            random_.values = {r, r / 2 + 100};
            p->GenerateVector(out, 0, kind, tube);
            const float radial = std::sqrt(out.x * out.x + out.y * out.y);
            EXPECT_GE(out.z, 0.f);
            EXPECT_LE(out.z, 1.f);
            // The cylinder's equal radii put the point on its wall at any height. The cone's
            // radius grows from 0 at the base to 1 at the end of the axis, so here it equals z.
            EXPECT_NEAR(kind == PDK_cylinder ? 1.f : out.z, radial, 1e-5) << kind;
        }
    }
    SParticleDistribution bad{};
    // A kind that is not known gives a zero vector and one report.
    p->GenerateVector(out, 0, 11, bad);
    EXPECT_EQ(0.f, out.x);
    EXPECT_EQ(1, kestle_test::CountRls(capture_, "Invalid generation of particle"));
}

TEST_F(ParticleStepTest, PathRunsFromStartToEndBySlot) {
    auto p = Emitter(5);
    SParticleDistribution d{};
    d.P[3] = 1000.f;  // E = (1000, 0, 0)
    d.P[6] = 1.f;     // density 1: 2 + 10 points
    CVec3 first;
    CVec3 last;
    p->GenerateVector(first, 0, PDK_path, d);
    // Slot 4 is the last of five, so it must land exactly on the path's end.
    p->GenerateVector(last, 4, PDK_path, d);
    EXPECT_EQ(12, p->Path->Count);
    EXPECT_FLOAT_EQ(0.f, first.x);
    EXPECT_FLOAT_EQ(1000.f, last.x);

    // One particle, or a path of length 0: no division by zero.
    for (float end : {1000.f, 0.f}) {
        auto one = Emitter(1);
        SParticleDistribution e{};
        e.P[3] = end;
        e.P[6] = 5.f;
        CVec3 out;
        one->GenerateVector(out, 0, PDK_path, e);
        EXPECT_TRUE(std::isfinite(out.x) && std::isfinite(out.y) && std::isfinite(out.z)) << end;
        EXPECT_EQ(0.f, out.x);
    }
}

TEST_F(ParticleStepTest, LifeSpreadNeverGivesANonPositiveLife) {
    SetParticleRandom(&random_);
    auto p = Emitter(1, 1000, 10);
    p->LifeSigma = 1000.f;
    // u1 = 1/32767 (large E), u2 = 0 (accepted), an even draw: minus.
    random_.values = {1, 0, 2};
    // The spread is far larger than the life of 10 and is subtracted, so the result would be
    // negative; it is raised to 1 ms.
    p->Step(1, true);
    EXPECT_EQ(1, p->Particles[0].LifeTime);

    // A spread that is not a number (read from a file) leaves the emitter's life.
    auto q = Emitter(1, 1000, 10);
    // Comparisons with NaN are false, so a plain lower limit would not catch this value.
    q->LifeSigma = std::nanf("");
    q->Step(1, true);
    EXPECT_EQ(10, q->Particles[0].LifeTime);
}

TEST_F(ParticleStepTest, ColourKeyStartingLaterLeavesNewParticlesWhite) {
    auto p = Emitter(1, 1000, 1000);
    const float red[3] = {1, 0, 0};
    p->AddColorKey(red, red, 1.f, 0.5f, 0.1f, 1.f);
    // 10 of 1000 ms is 0.01, before the key's start at 0.1, so all four components stay 1. After
    // 200 ms more, 0.21 is inside the key and green drops to 0.
    p->Step(10, true);
    for (int k = 0; k < 4; ++k) EXPECT_EQ(1.f, p->ColorBuffer[size_t(k)]);
    p->Step(200, true);
    EXPECT_EQ(0.f, p->ColorBuffer[1]);
}

TEST_F(ParticleStepTest, EmitterMotionSpreadsTheParticlesOfOneStep) {
    SetParticleRandom(&random_);
    auto p = Emitter(1);
    CMat4 before;
    before.SetTranslation(0, 0, 0);
    CMat4 now;
    now.SetTranslation(10, 0, 0);
    p->SetEmitterTransform(&before);
    // Two calls are needed: the second makes the first transform the previous one. A particle is
    // then placed at a random fraction between them, here 16384 / 32767 of the way from 0 to 10.
    p->SetEmitterTransform(&now);
    random_.values = {16384};  // f ≈ 0.5
    p->Step(1, true);
    EXPECT_NEAR(5.f, Position(*p, 0).x, 0.01f);
    p->SetEmitterTransform(nullptr);
    EXPECT_EQ(nullptr, p->GetEmitterTransform());
    // Clearing the transform keeps the last one, x = 10, as the previous matrix.
    EXPECT_EQ(10.f, p->PreviousEmitterMatrix->m[12]);
}

TEST_F(ParticleStepTest, SameSeedMakesTheSameParticles) {
    std::vector<float> runs[2];
    for (std::vector<float>& run : runs) {
        // The generator is shared and keeps its state between runs, so each run must seed it
        // again. The positions are then compared exactly, without a tolerance.
        SeedParticleRandom(42);
        auto p = Emitter(20, 1000, 800);
        p->StartVelocityKind = PDK_bell;
        p->StartVelocity.P[3] = 30.f;
        p->Drift = 5.f;
        p->LifeSigma = 100.f;
        p->AdvanceTime(500);
        for (int i = 0; i < 20; ++i) run.push_back(Position(*p, i).x);
    }
    EXPECT_EQ(runs[0], runs[1]);
}

TEST_F(ParticleStepTest, GeneratorMeshWithoutTrianglesGivesTheBasePoint) {
    SetParticleRandom(&random_);
    const float offset[3] = {1, 2, 3};
    CVec3 out;
    // A null mesh gives the origin and ignores the offset, unlike a mesh without a usable
    // triangle, which gives the offset itself.
    RandomPointOnMesh(out, nullptr, offset);
    EXPECT_EQ(0.f, out.x);
    struct SCase {
        int type;
        int indexCount;
        unsigned short index;  // every index of the group
        bool onTriangle;
    };
    const SCase kCases[] = {
        {PT_LIST, 3, 1, true},     // the triangle of vertex 1 three times: that vertex
        {PT_LIST, 2, 1, false},    // fewer than three indices
        {PT_STRIP, 3, 1, false},   // not a triangle list
        {PT_LIST, 3, 9, false},    // an index past the vertices
        {0, 0, 0, false},          // no groups at all
    };
    for (const SCase& c : kCases) {
        CMesh mesh;
        const int sizes[vfa_Count] = {3, 0, 0, 0, 0, 0, 0};
        mesh.SetVertexType(sizes, 1.f);
        mesh.AllocVertices(2);
        const float v0[3] = {0, 0, 0};
        const float v1[3] = {10, 20, 30};
        mesh.AddVertex(v0);
        mesh.AddVertex(v1);
        // Three equal corners make the random weights irrelevant: the point is vertex 1 plus the
        // offset, (11, 22, 33).
        unsigned short indices[3] = {c.index, c.index, c.index};
        if (c.indexCount > 0) {
            SGeometryGroup group;
            group.type = c.type;
            group.numIndices = c.indexCount;
            group.indices = indices;
            mesh.AllocGroups(1);
            mesh.SetGeometryGroup(group, 0);
            // The group only borrowed the local array, so it lets go of it before it is destroyed.
            group.indices = nullptr;
        }
        RandomPointOnMesh(out, &mesh, offset);
        EXPECT_EQ(c.onTriangle ? 11.f : 1.f, out.x) << c.type << " " << c.indexCount << " " << c.index;
        EXPECT_EQ(c.onTriangle ? 33.f : 3.f, out.z);
        mesh.SetUsage(0);
    }
}

TEST_F(ParticleStepTest, GroupStartsItsMembersLate) {
    CParticleGr group(models_.get(), particles_.get());
    group.SetUsage(0);
    WriteText("a.ptc", "PARTICLE \"\" NUM_OF_PARTICLES 1 END_TIME_MS 10000 LIFE_TIME 10000 END_OF_PARTICLE");
    WriteText("g.ptc",
              "PARTICLEGR \"\" PARTICLE_GROUP NAME \"a.ptc\" END_OF_PARTICLE_GROUP "
              "PARTICLE_GROUP NAME \"a.ptc\" START_TIME 500 END_OF_PARTICLE_GROUP END_OF_PARTICLEGR",
              "PARTICLEGR");
    CParticleGr* g = LoadGroup("g.ptc");
    ASSERT_NE(nullptr, g);
    ASSERT_EQ(2u, g->GetChildren().size());
    // Both members name the same file, yet each has its own clock, as the times below show.
    auto* first = static_cast<CParticle*>(g->GetChildren()[0].Child);
    auto* second = static_cast<CParticle*>(g->GetChildren()[1].Child);
    g->AdvanceTime(300);
    EXPECT_EQ(300, first->Time);
    EXPECT_EQ(0, second->Time);
    // The group is now at 600, and the late member gets only the part past its start: 600 - 500 =
    // 100.
    g->AdvanceTime(300);
    EXPECT_EQ(600, first->Time);
    EXPECT_EQ(100, second->Time);
    g->SetMaxStep(100);
    // The maximum step cuts 250 ms to 100 for the group and its members alike, so their clocks
    // stay together at 700.
    g->AdvanceTime(250);
    EXPECT_EQ(700, first->Time);
    EXPECT_EQ(700, g->GetTime());
    Release(g);
    EXPECT_EQ(0u, particles_->GetExclusiveCount());
    // A group without members counts as finished and has no triangles.
    EXPECT_TRUE(group.IsFinished());
    EXPECT_EQ(0, group.GetTriangleCount());
}

}  // namespace
}  // namespace particles_test
