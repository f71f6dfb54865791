#pragma once
// The records of the particle systems: the timed keys and collision shapes an emitter keeps
// in lists, its start distributions, the per-particle record, and the interfaces through
// which a host gives an emitter a physics world and named external forces.
//
// Units: positions in world units (ODE bodies work at one hundredth of them), emitter times
// in integer milliseconds, attractor and force keys timed in normalised emitter time, colour
// and size keys in normalised particle life; velocities in units per second, angles in
// radians.

#include <vector>

#include "libkestle/core/math/Matrix.h"
#include "libkestle/core/math/Vector.h"

struct dxBody;
struct dxGeom;
struct dxWorld;
struct dxSpace;

// A key stores start values and rates: the value at t inside [StartTime, EndTime] is
// start + (t - StartTime) × rate.
struct SParticleAttractor {
    float StartTime;
    float EndTime;
    float StartPos[3];
    float PosRate[3];
    float StartIntensity;
    float IntensityRate;
};

struct SParticleForce {
    float StartTime;
    float EndTime;
    float StartVector[3];
    float VectorRate[3];
};

struct SParticleColorKey {
    float StartTime;
    float EndTime;
    float MinStartRGB[3];
    float MinRGBRate[3];
    float MaxStartRGB[3];
    float MaxRGBRate[3];
    float MinStartAlpha;
    float MinAlphaRate;
    float MaxStartAlpha;
    float MaxAlphaRate;
};

struct SParticleSizeKey {
    float StartTime;
    float EndTime;
    float MinStart;
    float MinRate;
    float MaxStart;
    float MaxRate;
};

// A point p is behind the plane when p·Normal + Distance < 0.
struct SParticleColPlane {
    float Normal[3];
    float Distance;
    float Friction;  // 1 - friction
    float Resilience;
    float Cutoff;    // squared
};

struct SParticleColSphere {
    float Centre[3];
    float Radius;    // squared
    float Friction;  // 1 - friction
    float Resilience;
    float Cutoff;    // squared
};

// Start distribution parameters P1..P9; their meaning depends on the kind kept beside them.
struct SParticleDistribution {
    float P[9];
};

// Distribution kinds.
enum {
    PDK_point = 1,
    PDK_box = 2,
    PDK_segment = 3,
    PDK_parallelogram = 4,
    PDK_sphere = 5,
    PDK_cylinder = 6,
    PDK_cone = 7,
    PDK_bell = 8,
    PDK_path = 9,
    PDK_genModel = 10
};

struct SActiveAttractor {
    float Position[3];
    float Intensity;
};

// One particle slot. Alive while Age <= LifeTime.
struct SParticle {
    float Velocity[3];
    CMat4 Matrix;               // rotation in the upper 3x3, position in m[12..14]
    float AngularVelocity[3];
    float Angle;                // billboard rotation
    float AngleSpeed;           // the particle's own extra spin
    float InvMass;
    int Age;                    // ms since creation
    float Size;
    float ColorDif;             // blend between the minimum and maximum colour track
    float SizeDif;
    float HomePosition[3];
    int LifeTime;               // ms
    int ModelNum;               // index into PartModels or PartMaterials
    bool Contact;               // came to rest: no longer moved
    dxBody* Body;               // rigid body, or null
    dxGeom* Geom;               // its collision geometry, or null
};

// The random path of distribution kind 9.
struct SParticlePath {
    static constexpr int kMaxPoints = 500;
    int Count = 0;  // 0: not built
    CVec3 Points[kMaxPoints];
    float Params[kMaxPoints];
};

// Named forces of a host (IParticleForceSource).
struct SParticleNamedForce {
    float Force[3];
    int Reserved;
    char Name[8];
};

struct SParticleNamedPointForce {
    float Position[3];
    float Strength;
    int Reserved;
    char Name[8];
};

// The ODE world and collision space of a host; the emitter creates its bodies in them.
struct SParticleOdeWorld {
    dxWorld* World = nullptr;
    dxSpace* Space = nullptr;
};

// A host's physics world, given to emitters through SetWorld. The host builds and steps the
// ODE world; the emitter creates, pushes and reads back its bodies.
class IParticleWorld {
public:
    virtual ~IParticleWorld();
    // Whether the segment from start to end (world space) hits the world; the hit point and
    // the surface normal there when it does.
    virtual bool CollideSegment(const CVec3& start, const CVec3& end, CVec3& hit, CVec3& normal) = 0;

    SParticleOdeWorld Ode;
    // Maximum x, y, z, then minimum x, y, z; unset: maximum -FLT_MAX, minimum FLT_MAX.
    float Bounds[6];

protected:
    IParticleWorld();
};

// A host's named forces, matched by exact name against an emitter's external names.
class IParticleForceSource {
public:
    virtual ~IParticleForceSource();

    std::vector<SParticleNamedForce> Forces;
    std::vector<SParticleNamedPointForce> PointForces;
};
