/*
 * Builds, resets, copies and tears down a particle emitter, and turns start and end values into
 * the start-and-rate records its lists hold. Clear and AllocateParticles are the two ways back to
 * an empty state: the first also drops every list and resource, the second keeps them and makes
 * new slots from NumOfParticles. The functions that add or replace keys also maintain the flags
 * saying whether colour and size vary over time or between particles. Part models, materials,
 * vertex memory and rigid bodies are handed back through the owner, the managers or DestroyBody,
 * so each release has to run while its handle, pointer or slot still exists.
 */
#include "libkestle/core/particles/Particle.h"

#include <cmath>
#include <cstring>

#include "libkestle/core/app/Console.h"
#include "libkestle/core/materials/MaterialManager.h"
#include "libkestle/core/models/Model.h"
#include "libkestle/core/models/ModelConsole.h"
#include "libkestle/core/models/ModelManager.h"
#include "libkestle/core/particles/ParticleManager.h"
#include "libkestle/core/render/VertexArrayManager.h"
#include "libkestle/core/stats/MemUsage.h"

namespace {

// (end - start) / duration; a key whose times are equal (or so close that the quotient is
// not finite) holds its start value instead of getting an infinite or undefined rate.
float RateOf(float start, float end, float duration) {
    // Tested before the division because equal values over zero would give NaN. From 1 to 0 over
    // 0.5 the rate is -2 per unit of key time; the isfinite test below catches durations so small
    // that the quotient overflows.
    if (duration == 0.f) return 0.f;
    const float rate = (end - start) / duration;
    return std::isfinite(rate) ? rate : 0.f;
}

// start, and the rate at which each component moves from start to end over duration.
void StartAndRate(const float start[3], const float end[3], float duration, float outStart[3], float outRate[3]) {
    // The end value itself is not kept in a record, only the slope that reaches it, so changing a
    // key's times later means recomputing its rates.
    for (int k = 0; k < 3; ++k) {
        outStart[k] = start[k];
        outRate[k] = RateOf(start[k], end[k], duration);
    }
}

// Exact comparison: the slightest difference in one component counts as a change, and a NaN
// component never equals itself.
bool SameRGB(const float a[3], const float b[3]) { return a[0] == b[0] && a[1] == b[1] && a[2] == b[2]; }

// Builds two independent tracks, a minimum and a maximum, which share the key's start and end
// times. A key without random spread passes the same values for both, as AddColorKey does.
SParticleColorKey MakeColorKey(const float minStartRGB[3], const float minEndRGB[3], const float maxStartRGB[3],
                               const float maxEndRGB[3], float minStartA, float minEndA, float maxStartA,
                               float maxEndA, float startTime, float endTime) {
    SParticleColorKey key{};
    const float duration = endTime - startTime;
    key.StartTime = startTime;
    key.EndTime = endTime;
    StartAndRate(minStartRGB, minEndRGB, duration, key.MinStartRGB, key.MinRGBRate);
    StartAndRate(maxStartRGB, maxEndRGB, duration, key.MaxStartRGB, key.MaxRGBRate);
    key.MinStartAlpha = minStartA;
    key.MinAlphaRate = RateOf(minStartA, minEndA, duration);
    key.MaxStartAlpha = maxStartA;
    key.MaxAlphaRate = RateOf(maxStartA, maxEndA, duration);
    return key;
}

// With three records in the list, index -1 appends a fourth, 0 to 2 overwrite, and 3 or -2 leave
// the list alone and return false.
template <class T>
bool PlaceRecord(std::vector<T>& list, int index, const T& record) {
    if (index == -1) {
        list.push_back(record);
        return true;
    }
    if (index < 0 || index >= int(list.size())) return false;
    list[size_t(index)] = record;
    return true;
}

}  // namespace

// The managers are fetched before Clear because Clear releases materials and vertex memory through
// them. On a new object that finds empty lists and handles of -1, so nothing is released. Emitting
// is set here because Clear does not touch it and the base class starts it at false.
CParticle::CParticle(CModelManager* owner, CParticleManager* manager) : CBasicParticle(owner, manager) {
    m_kind = MK_particleSystem;
    if (manager != nullptr) {
        m_materials = manager->GetMaterialManager();
        m_textures = manager->GetTextureManager();
        m_vertexArrays = manager->GetVertexArrayManager();
    }
    WorldInverse.SetIdentity();
    Clear();
    Emitting = true;
    ColorsDirty = true;
    CantSlowDownFlag = false;
}

// Bodies are destroyed before Particles is emptied, since DestroyAllBodies walks the slots to find
// them.
CParticle::~CParticle() {
    WorldMatrix.reset();
    EmitterMatrix.reset();
    PreviousEmitterMatrix.reset();
    ReleaseResources();
    DestroyAllBodies();
    Particles.clear();
    FreeBillboardBuffers();
    FreeColorBuffer();
}

// Gives back one use for each list entry, which matches the one use per entry that CopyParameters
// takes. Lists and pointers are emptied afterwards, so a second call, such as the destructor's
// after Clear, releases nothing twice.
void CParticle::ReleaseResources() {
    if (m_owner != nullptr)
        for (CModel*& model : PartModels)
            if (model != nullptr) {
                CBasicModelBase* base = model;
                m_owner->ReleaseModel(base, false);
            }
    // Both lists are emptied together because an index must mean the same model in each.
    PartModels.clear();
    PartModelNames.clear();
    if (m_materials != nullptr)
        for (int id : PartMaterials) m_materials->ReleaseMaterial(id, false);
    PartMaterials.clear();
    // A generator model that is not owned is only forgotten; its use belongs to someone else.
    if (GenModel != nullptr && GenModelOwned && m_owner != nullptr) m_owner->ReleaseModel(GenModel, false);
    GenModel = nullptr;
    GenModelOwned = false;
}

// Covers every slot and not just the live ones. It must run before Particles is cleared or
// reassigned, or the loop would no longer reach the old slots.
void CParticle::DestroyAllBodies() {
    for (int i = 0; i < int(Particles.size()); ++i) DestroyBody(i);
}

// A handle of -1 means no vertex memory, which makes repeated calls harmless. The vectors are
// shrunk as well as cleared because clear alone keeps their capacity.
void CParticle::FreeBillboardBuffers() {
    if (m_vertexArrays != nullptr) {
        for (int* mem : {&PositionMem, &TexCoordMem, &IndexMem})
            if (*mem != -1) m_vertexArrays->FreeMem(*mem);
    }
    PositionMem = TexCoordMem = IndexMem = -1;
    PositionBuffer.clear();
    PositionBuffer.shrink_to_fit();
    TexCoordBuffer.clear();
    TexCoordBuffer.shrink_to_fit();
    IndexBuffer.clear();
    IndexBuffer.shrink_to_fit();
}

void CParticle::FreeColorBuffer() {
    if (m_vertexArrays != nullptr && ColorMem != -1) m_vertexArrays->FreeMem(ColorMem);
    ColorMem = -1;
    ColorBuffer.clear();
    ColorBuffer.shrink_to_fit();
}

// Replaces the vertex memory with a new block filled from ColorBuffer. Call it after ColorBuffer
// has been resized, because the block takes its size from the vector. Without a manager or with an
// empty buffer the handle stays at -1.
void CParticle::InvalidateColorMemory() {
    if (m_vertexArrays != nullptr && ColorMem != -1) m_vertexArrays->FreeMem(ColorMem);
    ColorMem = -1;
    if (m_vertexArrays != nullptr && !ColorBuffer.empty())
        ColorMem = m_vertexArrays->AllocMem(int(ColorBuffer.size() * sizeof(float)), ColorBuffer.data(), 0);
}

// Transforms, World and ForceSource are left as they are; they are set by the host and are not
// part of the emitter's description.
void CParticle::Clear() {
    NumOfParticles = 0;
    EndTimeMs = 0;
    StartTimeMs = 0;
    StartTimeDelta = 0;
    DurationTime = -1;
    StartCreation = EndCreation = 0.f;
    Cycle = Respawn = CantSlowDownFlag = false;
    LifeTime = 0;
    LifeSigma = 0.f;
    Mass = 1.f;
    MassSigma = 0.f;
    ContactCoef = 1.f;
    HomeIntensity = Damping = AngularDamping = Drift = 0.f;
    Clip = PCM_none;
    Shape = PSH_point;
    BoxSize[0] = BoxSize[1] = BoxSize[2] = 1.f;
    Radius = 1.f;
    Length = 1.f;
    Gravity = false;
    BlendType = PBT_alpha;
    BillboardAngle = BillboardSigma = 0.f;
    StartPosition = StartVelocity = StartAngVelocity = SParticleDistribution{};
    StartPositionKind = StartVelocityKind = StartAngVelocityKind = PDK_point;
    Time = 0;
    LiveCount = 0;

    // Has to come before the slots are cleared, for the same reason as in the destructor.
    DestroyAllBodies();
    Particles.clear();
    Particles.shrink_to_fit();
    Capacity = 0;
    ReleaseResources();
    FreeBillboardBuffers();
    FreeColorBuffer();
    Path.reset();

    Attractors.clear();
    Forces.clear();
    ColorKeys.clear();
    SizeKeys.clear();
    ColPlanes.clear();
    ColSpheres.clear();
    ExtNames.clear();
    ActiveAttractors.clear();
    StepForce[0] = StepForce[1] = StepForce[2] = 0.f;
    Billboards = true;
    ColorRandom = SizeRandom = ColorAnimated = SizeAnimated = ExtCollision = false;
}

// Old bodies go first, while their slots still exist. A negative NumOfParticles is treated as 0.
// For 100 particles this makes 100 slots and 1600 colour floats, 16 per slot, and only then renews
// the colour memory, which copies from that buffer. Billboard buffers are made only when
// Billboards is set, so that flag and NumOfParticles must be final before the call.
void CParticle::AllocateParticles() {
    Time = 0;
    DestroyAllBodies();
    const int count = NumOfParticles > 0 ? NumOfParticles : 0;
    SParticle empty{};
    empty.Matrix.SetIdentity();
    Particles.assign(size_t(count), empty);
    ColorBuffer.assign(size_t(count) * 16, 0.f);
    InvalidateColorMemory();
    Capacity = count;
    Path.reset();
    LiveCount = 0;
    if (Billboards) AllocateBillboardBuffers();
    ClippedCount = 0;
    Started = false;
}

// Replaces this emitter's own models and materials with shared ones from source, then copies the
// plain values and rebuilds the slots. No particle is copied: the result starts with empty slots
// and its clock at 0.
void CParticle::CopyParameters(const CParticle& source) {
    ExtNames = source.ExtNames;
    for (CModel* model : PartModels)
        if (model != nullptr && m_owner != nullptr) {
            CBasicModelBase* base = model;
            m_owner->ReleaseModel(base, false);
        }
    PartModels = source.PartModels;
    PartModelNames = source.PartModelNames;
    // The copied pointers are shared, so each needs its own use; otherwise the release in
    // ReleaseResources would give back a use that belongs to source. Entries that failed to load
    // are null and are skipped.
    for (CModel* model : PartModels)
        if (model != nullptr) model->AddUsage(1);
    Billboards = source.Billboards;
    if (!Billboards) FreeBillboardBuffers();
    Clip = source.Clip;
    std::memcpy(m_box, source.m_box, sizeof m_box);
    if (m_materials != nullptr)
        for (int id : PartMaterials) m_materials->ReleaseMaterial(id, false);
    PartMaterials = source.PartMaterials;
    // Takes one reference per id, to balance the release that this emitter makes later.
    if (m_materials != nullptr)
        for (int id : PartMaterials) m_materials->AddRefMaterial(id);
    StartTimeMs = source.StartTimeMs;
    StartTimeDelta = source.StartTimeDelta;
    EndTimeMs = source.EndTimeMs;
    StartPosition = source.StartPosition;
    StartVelocity = source.StartVelocity;
    StartAngVelocity = source.StartAngVelocity;
    StartPositionKind = source.StartPositionKind;
    StartVelocityKind = source.StartVelocityKind;
    StartAngVelocityKind = source.StartAngVelocityKind;
    Attractors = source.Attractors;
    Forces = source.Forces;
    ColorKeys = source.ColorKeys;
    SizeKeys = source.SizeKeys;
    ColPlanes = source.ColPlanes;
    ColSpheres = source.ColSpheres;
    ColorRandom = source.ColorRandom;
    SizeRandom = source.SizeRandom;
    ColorAnimated = source.ColorAnimated;
    SizeAnimated = source.SizeAnimated;
    AlwaysRecomputeBBox = source.AlwaysRecomputeBBox;
    ContactCoef = source.ContactCoef;
    ExtCollision = source.ExtCollision;
    ForceSource = source.ForceSource;
    World = source.World;
    CantSlowDownFlag = source.CantSlowDownFlag;
    Mass = source.Mass;
    MassSigma = source.MassSigma;
    std::memcpy(BoxSize, source.BoxSize, sizeof BoxSize);
    Radius = source.Radius;
    Length = source.Length;
    Shape = source.Shape;
    Gravity = source.Gravity;
    Damping = source.Damping;
    NumOfParticles = source.NumOfParticles;
    AngularDamping = source.AngularDamping;
    StartCreation = source.StartCreation;
    HomeIntensity = source.HomeIntensity;
    Respawn = source.Respawn;
    LifeTime = source.LifeTime;
    Drift = source.Drift;
    EndCreation = source.EndCreation;
    LifeSigma = source.LifeSigma;
    // Placed after Billboards and NumOfParticles have been copied, because it sizes the slots and
    // decides on billboard buffers from them.
    AllocateParticles();
    BillboardAngle = source.BillboardAngle;
    BillboardSigma = source.BillboardSigma;
    BlendType = source.BlendType;
    Cycle = source.Cycle;
    // Values gathered for a step under the old parameters must not act on the new ones.
    ActiveAttractors.clear();
    StepForce[0] = StepForce[1] = StepForce[2] = 0.f;
}

// The entry is appended even when loading fails or there is no owner, as a null pointer with its
// name. Later models therefore keep their index, and code that walks PartModels has to test for
// null. Billboards also stay off after a failed load.
void CParticle::AddPartModel(const char* fileName) {
    Billboards = false;
    FreeBillboardBuffers();
    CModel* model = m_owner != nullptr ? m_owner->LoadModel(fileName, true) : nullptr;
    PartModels.push_back(model);
    PartModelNames.push_back(fileName != nullptr ? fileName : "");
    if (model == nullptr) ModelPrintf(MT_LOAD_ERROR, 1, "Can't load particle model \"%s\"!\n", fileName);
}

// ---- Records ------------------------------------------------------------------------------------

void CParticle::SetAttractor(int index, const float startPos[3], const float endPos[3], float startIntensity,
                             float endIntensity, float startTime, float endTime) {
    // Position and intensity share one duration. An intensity going from 10 to 4 between times 1
    // and 3 is stored as start 10 and rate -3.
    SParticleAttractor a{};
    const float duration = endTime - startTime;
    a.StartTime = startTime;
    a.EndTime = endTime;
    StartAndRate(startPos, endPos, duration, a.StartPos, a.PosRate);
    a.StartIntensity = startIntensity;
    a.IntensityRate = RateOf(startIntensity, endIntensity, duration);
    PlaceRecord(Attractors, index, a);
}

void CParticle::SetForce(int index, const float startVector[3], const float endVector[3], float startTime,
                         float endTime) {
    SParticleForce f{};
    const float duration = endTime - startTime;
    f.StartTime = startTime;
    f.EndTime = endTime;
    StartAndRate(startVector, endVector, duration, f.StartVector, f.VectorRate);
    PlaceRecord(Forces, index, f);
}

// The test for an empty list must come before push_back. One constant key leaves ColorAnimated
// alone, but a second key sets it even if constant itself, because the colour can then differ from
// one key to the next.
void CParticle::AddColorKey(const float startRGB[3], const float endRGB[3], float startA, float endA,
                            float startTime, float endTime) {
    const bool constant = SameRGB(startRGB, endRGB) && startA == endA;
    if (!ColorKeys.empty() || !constant) ColorAnimated = true;
    ColorKeys.push_back(MakeColorKey(startRGB, endRGB, startRGB, endRGB, startA, endA, startA, endA, startTime, endTime));
}

void CParticle::SetColorKey(int index, const float minStartRGB[3], const float minEndRGB[3],
                            const float maxStartRGB[3], const float maxEndRGB[3], float minStartA, float minEndA,
                            float maxStartA, float maxEndA, float startTime, float endTime) {
    // Checked here as well as in PlaceRecord so that a rejected index cannot switch on a flag for
    // a key that was never stored.
    if (index < -1 || index >= int(ColorKeys.size())) return;
    const bool changes = !SameRGB(minStartRGB, minEndRGB) || minStartA != minEndA || !SameRGB(maxStartRGB, maxEndRGB) ||
                         maxStartA != maxEndA;
    if (!ColorKeys.empty() || changes) ColorAnimated = true;
    // Any gap between the minimum and maximum tracks, at the start or at the end, makes the colour
    // random per particle. The flags are only switched on here, never off.
    if (!SameRGB(minStartRGB, maxStartRGB) || !SameRGB(minEndRGB, maxEndRGB) || minStartA != maxStartA ||
        minEndA != maxEndA)
        ColorRandom = true;
    PlaceRecord(ColorKeys, index,
                MakeColorKey(minStartRGB, minEndRGB, maxStartRGB, maxEndRGB, minStartA, minEndA, maxStartA, maxEndA,
                             startTime, endTime));
}

// Follows the same flag rule as AddColorKey: a single key from 2 to 2 is not animated, while a key
// from 2 to 5, or any second key, is. Minimum and maximum are equal, so SizeRandom is not touched.
void CParticle::AddSizeKey(float start, float end, float startTime, float endTime) {
    if (!SizeKeys.empty() || start != end) SizeAnimated = true;
    SParticleSizeKey key{};
    const float duration = endTime - startTime;
    key.StartTime = startTime;
    key.EndTime = endTime;
    key.MinStart = key.MaxStart = start;
    key.MinRate = key.MaxRate = RateOf(start, end, duration);
    SizeKeys.push_back(key);
}

void CParticle::SetSizeKey(int index, float minStart, float minEnd, float maxStart, float maxEnd, float startTime,
                           float endTime) {
    // Returns before the flags are touched, as in SetColorKey.
    if (index < -1 || index >= int(SizeKeys.size())) return;
    if (!SizeKeys.empty() || minStart != minEnd || maxStart != maxEnd) SizeAnimated = true;
    // Sizes of 1 to 3 for the minimum and 2 to 3 for the maximum set SizeRandom, since the starts
    // differ although the ends agree.
    if (minStart != maxStart || minEnd != maxEnd) SizeRandom = true;
    SParticleSizeKey key{};
    const float duration = endTime - startTime;
    key.StartTime = startTime;
    key.EndTime = endTime;
    key.MinStart = minStart;
    key.MinRate = RateOf(minStart, minEnd, duration);
    key.MaxStart = maxStart;
    key.MaxRate = RateOf(maxStart, maxEnd, duration);
    PlaceRecord(SizeKeys, index, key);
}

void CParticle::AddColPlane(const float normal[3], float distance, float friction, float resilience, float cutoff) {
    SParticleColPlane plane{};
    // A zero normal stays zero (NormalizeVec3 leaves it alone): such a plane never has a
    // point behind it, where a NaN normal would poison every particle that touches it.
    CVec3 n(normal[0], normal[1], normal[2]);
    NormalizeVec3(&n);
    plane.Normal[0] = n.x;
    plane.Normal[1] = n.y;
    plane.Normal[2] = n.z;
    plane.Distance = distance;
    // Stored as the part that remains, so a friction of 0.2 becomes 0.8.
    plane.Friction = 1.f - friction;
    plane.Resilience = resilience;
    // Stored squared: a cutoff of 0.5 becomes 0.25. Code that uses the field must compare it with
    // a squared quantity.
    plane.Cutoff = cutoff * cutoff;
    ColPlanes.push_back(plane);
}

// Radius and cutoff are both stored squared, so a radius of 3 is kept as 9 and has to be compared
// with a squared distance. Friction is kept as 1 minus the given value, as for planes.
void CParticle::AddColSphere(const float centre[3], float radius, float friction, float resilience, float cutoff) {
    SParticleColSphere sphere{};
    std::memcpy(sphere.Centre, centre, sizeof sphere.Centre);
    sphere.Radius = radius * radius;
    sphere.Friction = 1.f - friction;
    sphere.Resilience = resilience;
    sphere.Cutoff = cutoff * cutoff;
    ColSpheres.push_back(sphere);
}

// More than a flag write: it also drops the active attractors and the step force, so nothing
// gathered under the old setting carries over.
void CParticle::SetCycle(bool value) {
    Cycle = value;
    ActiveAttractors.clear();
    StepForce[0] = StepForce[1] = StepForce[2] = 0.f;
}

// ---- Transforms --------------------------------------------------------------------------------

void CParticle::SetWorldTransform(const CMat4* m) {
    // The matrix is copied into storage of the emitter's own, allocated on first use, so the
    // caller's matrix need not outlive the call. Null removes the transform.
    if (m != nullptr) {
        if (!WorldMatrix) WorldMatrix = std::make_unique<CMat4>();
        *WorldMatrix = *m;
    } else {
        WorldMatrix.reset();
    }
    // Marks the cached inverse as stale. Code that writes WorldMatrix directly must set this too,
    // or WorldInverseMatrix keeps returning the inverse of the old matrix.
    WorldChanged = true;
}

void CParticle::MultWorldTransform(const CMat4* m) {
    // Null means no change here, unlike in SetWorldTransform, where it removes the matrix. With no
    // matrix yet, m is taken as it is, as if multiplied with identity.
    if (m == nullptr) return;
    if (WorldMatrix)
        *WorldMatrix *= *m;
    else
        WorldMatrix = std::make_unique<CMat4>(*m);
    WorldChanged = true;
}

void CParticle::SetEmitterTransform(const CMat4* m) {
    // The swap keeps the last matrix as the previous one and reuses the older allocation for the
    // new one. After calls with A, B and C, the current matrix is C and the previous one is B.
    // Each call moves this history on by one, even when the same matrix is passed again.
    std::swap(EmitterMatrix, PreviousEmitterMatrix);
    if (m != nullptr) {
        if (!EmitterMatrix) EmitterMatrix = std::make_unique<CMat4>();
        *EmitterMatrix = *m;
    } else {
        EmitterMatrix.reset();
    }
}

// Changes the current matrix in place and leaves PreviousEmitterMatrix alone, so it does not count
// as a new position in the history kept by SetEmitterTransform.
void CParticle::MultEmitterTransform(const CMat4* m) {
    if (m == nullptr) return;
    if (EmitterMatrix)
        *EmitterMatrix *= *m;
    else
        EmitterMatrix = std::make_unique<CMat4>(*m);
}

// Inverts only on the first request after a change, so several transform calls in a row cost one
// inversion. The reference points to a member whose contents change at the next recomputation.
const CMat4& CParticle::WorldInverseMatrix() {
    if (WorldChanged && WorldMatrix) {
        WorldMatrix->GetInverse(&WorldInverse);
        WorldChanged = false;
    }
    return WorldInverse;
}

// False only for a cycling emitter of point particles whose DurationTime is -1, the value for no
// set duration. A cycling emitter given 5000 counts as finite, and so does one with rigid bodies.
bool CParticle::IsFinite() {
    if (!Cycle || DurationTime != -1) return true;
    return HasRigidBodies();
}

// ---- Queries -----------------------------------------------------------------------------------

int CParticle::GetTriangleCount() {
    // Each live billboard counts as one.
    if (Billboards) return LiveCount;
    if (PartModels.empty()) return 0;
    int count = 0;
    for (int i = 0; i < LiveCount && i < int(Particles.size()); ++i) {
        const int num = Particles[size_t(i)].ModelNum;
        // Skips particles whose model number is outside the list or whose model failed to load.
        // Three live particles, two with a 12-triangle model and one with a null entry, give 24.
        if (num < 0 || num >= int(PartModels.size()) || PartModels[size_t(num)] == nullptr) continue;
        count += PartModels[size_t(num)]->GetTriangleCount();
    }
    return count;
}

CMemUsageList& CParticle::GetMemUsage(CMemUsageList& list) {
    CBasicModelBase::GetMemUsage(list);
    // The base class part is subtracted because the call above reports on it separately.
    size_t base = sizeof(CParticle) - sizeof(CBasicModelBase);
    // Capacities are counted instead of sizes, since reserved but unused elements take up memory
    // too.
    base += Attractors.capacity() * sizeof(SParticleAttractor);
    base += Forces.capacity() * sizeof(SParticleForce);
    base += ColorKeys.capacity() * sizeof(SParticleColorKey);
    base += SizeKeys.capacity() * sizeof(SParticleSizeKey);
    base += ColPlanes.capacity() * sizeof(SParticleColPlane);
    base += ColSpheres.capacity() * sizeof(SParticleColSphere);
    base += ExtNames.capacity() * 8;
    base += ActiveAttractors.capacity() * sizeof(SActiveAttractor);
    base += PartMaterials.capacity() * 4 + PartModels.capacity() * 4;
    list.AddEntry(int(base), "ParticleBase", false);
    // Slots and vertex buffers get an entry of their own, apart from the parameter lists. Only the
    // vectors are counted, not the blocks held through the vertex-array manager.
    size_t allocated = Particles.capacity() * sizeof(SParticle);
    allocated += ColorBuffer.capacity() * sizeof(float) + PositionBuffer.capacity() * sizeof(float);
    allocated += TexCoordBuffer.capacity() * sizeof(float) + IndexBuffer.capacity() * sizeof(unsigned);
    list.AddEntry(int(allocated), "ParticleAlloc", false);
    return list;
}
