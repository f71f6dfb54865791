// Rigid-body particles: every particle of an emitter with a shape gets an ODE body and a
// collision geometry in the world its host gave it. ODE works at one hundredth of the
// particle units; the library is built in double precision here, so values are converted to
// dReal at this boundary.

#include <ode/ode.h>

#include "libkestle/core/particles/Particle.h"

namespace {

constexpr dReal kToOde = 0.01;
constexpr dReal kFromOde = 100.0;
// The body's mass comes from this density and the volume of its shape; the particle's InvMass
// plays no part in it.
constexpr dReal kDensity = 5.0;

}  // namespace

// Old handles are overwritten, not destroyed, so a slot that still has a body must go through
// DestroyBody first. The index must be valid.
void CParticle::CreateBody(int index) {
    SParticle& p = Particles[size_t(index)];
    p.Body = nullptr;
    p.Geom = nullptr;
    if (Shape < PSH_sphere || Shape > PSH_cylinder || World == nullptr || World->Ode.World == nullptr) return;
    // Size 2 with Radius 10 gives s = 0.02 and an ODE radius of 0.2.
    const dReal s = dReal(p.Size) * kToOde;
    dMass mass;
    dMassSetZero(&mass);
    dBodyID body = dBodyCreate(World->Ode.World);
    dBodySetGravityMode(body, Gravity ? 1 : 0);
    dBodySetPosition(body, p.Matrix.m[12] * kToOde, p.Matrix.m[13] * kToOde, p.Matrix.m[14] * kToOde);
    dMatrix3 r;
    for (int row = 0; row < 3; ++row) {
        // The particle matrix is stored by columns and dMatrix3 by rows of four, so the rotation
        // is transposed here and again in ReadBackBodies.
        for (int col = 0; col < 3; ++col) r[4 * row + col] = p.Matrix.m[4 * col + row];
        r[4 * row + 3] = 0.0;
    }
    dBodySetRotation(body, r);
    dBodySetLinearVel(body, p.Velocity[0] * kToOde, p.Velocity[1] * kToOde, p.Velocity[2] * kToOde);
    // Radians carry no length, so the angular velocity is not scaled.
    dBodySetAngularVel(body, p.AngularVelocity[0], p.AngularVelocity[1], p.AngularVelocity[2]);
    dGeomID geom = nullptr;
    switch (Shape) {
    case PSH_sphere:
        dMassSetSphere(&mass, kDensity, s * Radius);
        geom = dCreateSphere(World->Ode.Space, s * Radius);
        break;
    case PSH_box:
        dMassSetBox(&mass, kDensity, s * BoxSize[0], s * BoxSize[1], s * BoxSize[2]);
        geom = dCreateBox(World->Ode.Space, s * BoxSize[0], s * BoxSize[1], s * BoxSize[2]);
        break;
    // The range test above leaves the cylinder for this case. It becomes a capsule along its local
    // z axis, direction 3 for the mass, so that mass and geometry agree.
    default:
        dMassSetCapsule(&mass, kDensity, 3, s * Radius, s * Length);
        geom = dCreateCCylinder(World->Ode.Space, s * Radius, s * Length);
        break;
    }
    dGeomSetBody(geom, body);
    dBodySetMass(body, &mass);
    p.Body = body;
    p.Geom = geom;
}

void CParticle::DestroyBody(int index) {
    if (index < 0 || size_t(index) >= Particles.size()) return;
    SParticle& p = Particles[size_t(index)];
    if (p.Body != nullptr) {
        // ODE does not destroy a geometry along with its body, so each is destroyed and cleared
        // separately; a second call then does nothing.
        dBodyDestroy(p.Body);
        p.Body = nullptr;
    }
    if (p.Geom != nullptr) {
        dGeomDestroy(p.Geom);
        p.Geom = nullptr;
    }
}

void CParticle::PushToBody(int index, const CVec3& force, const CVec3& torque) {
    dBodyID body = Particles[size_t(index)].Body;
    if (body == nullptr) return;
    // ODE clears the accumulated force after a world step, so a lasting force has to be added
    // again for every step.
    if (force.x != 0.f || force.y != 0.f || force.z != 0.f)
        dBodyAddForce(body, force.x * kToOde, force.y * kToOde, force.z * kToOde);
    if (torque.x != 0.f || torque.y != 0.f || torque.z != 0.f) dBodyAddTorque(body, torque.x, torque.y, torque.z);
}

bool CParticle::IsBodyDisabled(int index) const {
    dBodyID body = Particles[size_t(index)].Body;
    // A particle without a body counts as not disabled. ShowPartModels uses this to colour resting
    // bodies.
    return body != nullptr && dBodyIsEnabled(body) == 0;
}

void CParticle::ReadBackBodies() {
    if (Shape == PSH_point || LiveCount < 1) return;
    for (int i = 0; i < LiveCount && i < Capacity; ++i) {
        SParticle& p = Particles[size_t(i)];
        if (p.Body == nullptr) continue;
        const dReal* position = dBodyGetPosition(p.Body);
        const dReal* r = dBodyGetRotation(p.Body);
        const dReal* v = dBodyGetLinearVel(p.Body);
        const dReal* w = dBodyGetAngularVel(p.Body);
        for (int k = 0; k < 3; ++k) {
            // An x of 2.5 in ODE comes back as 250. Only translation and rotation are replaced;
            // the fourth row of the matrix stays as it was.
            p.Matrix.m[12 + k] = float(position[k] * kFromOde);
            p.Velocity[k] = float(v[k] * kFromOde);
            p.AngularVelocity[k] = float(w[k]);
        }
        for (int row = 0; row < 3; ++row)
            for (int col = 0; col < 3; ++col) p.Matrix.m[4 * col + row] = float(r[4 * row + col]);
    }
}
