// Rigid-body particles in an ODE world of the test's own.

#include <ode/ode.h>

#include <cmath>

#include "libkestle/core/particles/ParticleTestSupport.h"

namespace particles_test {
namespace {

// A host world: an ODE world and a simple space, no segment hits.
class COdeWorld : public IParticleWorld {
public:
    // ODE has to be initialised before a world or space can be created. The space is made with no
    // parent space.
    COdeWorld() {
        dInitODE2(0);
        Ode.World = dWorldCreate();
        Ode.Space = dSimpleSpaceCreate(nullptr);
    }
    ~COdeWorld() override {
        // Teardown runs in reverse. Destroying the space takes the geoms still in it, destroying
        // the world takes its bodies, and the library itself closes last.
        dSpaceDestroy(Ode.Space);
        dWorldDestroy(Ode.World);
        dCloseODE();
    }
    bool CollideSegment(const CVec3&, const CVec3&, CVec3&, CVec3&) override { return false; }
};

class ParticleBodiesTest : public ParticleTest {
protected:
    // One particle starts at x = 100 with velocity 50 along x, values that are easy to follow
    // through the scaling. The default life of 100000 keeps it alive through a short test, and the
    // dying tests pass a small lifeTime instead. A null world is allowed.
    std::unique_ptr<CParticle> Emitter(int shape, IParticleWorld* world, int lifeTime = 100000) {
        auto p = std::make_unique<CParticle>(models_.get(), nullptr);
        p->SetUsage(0);
        p->NumOfParticles = 1;
        p->EndTimeMs = 100000;
        p->LifeTime = lifeTime;
        p->Shape = shape;
        p->Radius = 10.f;
        p->StartPosition.P[0] = 100.f;
        p->StartVelocity.P[0] = 50.f;
        p->SetWorld(world);
        p->AllocateParticles();
        return p;
    }
};

TEST_F(ParticleBodiesTest, SphereBodyIsMadeAtAHundredthOfTheScale) {
    COdeWorld world;
    {
        // The inner block ends the emitter's life while the ODE world still exists, since its body
        // and geom live in that world.
        auto p = Emitter(PSH_sphere, &world);
        p->Step(1, true);
        dBodyID body = p->Particles[0].Body;
        ASSERT_NE(nullptr, body);
        ASSERT_NE(nullptr, p->Particles[0].Geom);
        // Lengths and velocities are divided by 100 for ODE: 100 becomes 1.0, 50 becomes 0.5 and
        // the radius 10 becomes 0.1.
        EXPECT_NEAR(1.0, dBodyGetPosition(body)[0], 1e-6);
        EXPECT_NEAR(0.5, dBodyGetLinearVel(body)[0], 1e-6);
        EXPECT_NEAR(0.1, dGeomSphereGetRadius(p->Particles[0].Geom), 1e-6);
        dMass mass;
        dBodyGetMass(body, &mass);
        // The mass is 5 times the volume of the scaled sphere, 4/3 * pi * 0.1^3, about 0.021.
        EXPECT_NEAR(5.0 * 4.0 / 3.0 * M_PI * 0.001, mass.mass, 1e-6);
        EXPECT_EQ(0, dBodyGetGravityMode(body));
        // The emitter does not move the particle; the world does, and it is read back.
        EXPECT_EQ(100.f, p->Particles[0].Matrix.m[12]);
        dBodySetPosition(body, 0.5, 0, 0);
        // Reading back multiplies by 100, so 0.5 gives 50. The ODE world is not stepped, so the
        // velocity is still the one set at creation.
        p->ReadBackBodies();
        EXPECT_FLOAT_EQ(50.f, p->Particles[0].Matrix.m[12]);
        EXPECT_FLOAT_EQ(50.f, p->Particles[0].Velocity[0]);
    }
}

TEST_F(ParticleBodiesTest, ForcesGoToTheBodyScaled) {
    COdeWorld world;
    auto p = Emitter(PSH_box, &world);
    p->Damping = 1.f;
    p->Step(1, true);  // creates the particle and pushes -50 of damping
    dBodyID body = p->Particles[0].Body;
    ASSERT_NE(nullptr, body);
    // Damping 1 against velocity 50 gives -50, or -0.5 after scaling. ODE clears a body's force
    // when it steps, so this must be read before a world step.
    EXPECT_NEAR(-0.5, dBodyGetForce(body)[0], 1e-6);
    dReal lengths[3];
    dGeomBoxGetLengths(p->Particles[0].Geom, lengths);
    // The box takes its side from BoxSize, 1 by default, and not from Radius: 1 / 100 = 0.01.
    EXPECT_NEAR(0.01, lengths[0], 1e-9);
}

TEST_F(ParticleBodiesTest, DyingParticleLosesItsBodyAndARespawnedOneGetsANewOne) {
    COdeWorld world;
    auto p = Emitter(PSH_cylinder, &world, 10);
    p->Step(5, true);
    ASSERT_NE(nullptr, p->Particles[0].Body);
    // The age goes from 5 to 15, past the life of 10, and the body and geom pointers must be null
    // from then on.
    p->Step(10, true);
    EXPECT_EQ(nullptr, p->Particles[0].Body);
    EXPECT_EQ(nullptr, p->Particles[0].Geom);

    auto r = Emitter(PSH_sphere, &world, 10);
    r->Respawn = true;
    r->Step(5, true);
    // Moving the body to 7 marks it. The next step brings the age to exactly 10, which ends the
    // life, and x = 1.0 afterwards shows the particle started again from StartPosition.
    dBodySetPosition(r->Particles[0].Body, 7, 0, 0);
    r->Step(5, true);
    ASSERT_NE(nullptr, r->Particles[0].Body);
    EXPECT_NEAR(1.0, dBodyGetPosition(r->Particles[0].Body)[0], 1e-6);
}

TEST_F(ParticleBodiesTest, ShapeWithoutAWorldHasNoBodiesAndStepsSafely) {
    auto p = Emitter(PSH_box, nullptr);
    p->Damping = 1.f;
    p->Drift = 3.f;
    p->AdvanceTime(200);
    EXPECT_EQ(nullptr, p->Particles[0].Body);
    EXPECT_EQ(nullptr, p->Particles[0].Geom);
    p->ReadBackBodies();
    // The answer is true although no body exists, so it does not promise a usable Body pointer.
    EXPECT_TRUE(p->HasRigidBodies());
    EXPECT_TRUE(p->IsFinite() || !p->Cycle);
}

}  // namespace
}  // namespace particles_test
