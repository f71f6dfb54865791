// Creation of particles: the start distributions, the random path, points on a generator
// mesh (following its bone), the initialisation of one slot, the initial creation and the pre-run.

#include <cmath>
#include <cstdint>

#include "NUK/Assert.h"
#include "libkestle/core/materials/MaterialManager.h"
#include "libkestle/core/models/LinkInfo.h"
#include "libkestle/core/models/Mesh.h"
#include "libkestle/core/particles/Particle.h"
#include "libkestle/core/particles/ParticleRandom.h"
#include "libkestle/core/render/VertexArrayManager.h"

namespace {

// 2π / 32767: a draw r becomes an angle.
constexpr float kAngleOfDraw = 0.00019175345f;

CVec3 Base(const SParticleDistribution& d) { return CVec3(d.P[0], d.P[1], d.P[2]); }
CVec3 Vec(const SParticleDistribution& d, int first) { return CVec3(d.P[first], d.P[first + 1], d.P[first + 2]); }

CVec3 Normalised(CVec3 v) {
    NormalizeVec3(&v);
    return v;
}

float LengthOf(const CVec3& v) { return static_cast<float>(std::sqrt(Dot(v, v))); }

// A point on one triangle of mesh (or the offset itself where the mesh has none to give).
CVec3& PointOnMesh(CVec3& out, const CMesh* mesh, const float offset[3]) {
    // The offset is written first, so each early return below leaves a usable position in out: the
    // plain offset.
    out.Set(offset[0], offset[1], offset[2]);
    const int groupCount = mesh->GetGroupCount();
    if (groupCount <= 0) return out;
    const SGeometryGroup& group = mesh->GetGroup(ParticleRand() % groupCount);
    const int triangles = group.numIndices / 3;
    // Only plain triangle lists can be sampled, since the index lookup below takes three
    // consecutive indices per triangle. The count check also keeps the modulo below from dividing
    // by zero.
    if (group.type != PT_LIST || triangles <= 0 || group.indices == nullptr) return out;
    const int triangle = ParticleRand() % triangles;
    unsigned index[3];
    for (int k = 0; k < 3; ++k) {
        const int at = triangle * 3 + k;
        index[k] = group.sizeof_ind == 2 ? static_cast<const uint16_t*>(group.indices)[at]
                                         : static_cast<const uint32_t*>(group.indices)[at];
    }
    float a = ParticleUniform();
    float b = ParticleUniform();
    // Two free draws cover a parallelogram. Folding the half beyond the diagonal back keeps the
    // point inside the triangle without drawing again: a = 0.8, b = 0.6 becomes a = 0.2, b = 0.4.
    if (a + b > 1.f) {
        a = 1.f - a;
        b = 1.f - b;
    }
    const float* vertices = mesh->GetVertices();
    const int stride = mesh->GetFloatsPerVertex();
    const unsigned vertexCount = unsigned(mesh->GetVertexCount());
    // The position is read from the first three floats of a vertex, so a shorter stride cannot be
    // used. Indices are checked against the vertex count before any vertex is read.
    if (vertices == nullptr || stride < 3 || index[0] >= vertexCount || index[1] >= vertexCount ||
        index[2] >= vertexCount)
        return out;
    const float* v0 = vertices + size_t(index[0]) * size_t(stride);
    const float* v1 = vertices + size_t(index[1]) * size_t(stride);
    const float* v2 = vertices + size_t(index[2]) * size_t(stride);
    for (int k = 0; k < 3; ++k) (&out.x)[k] = v0[k] + a * (v1[k] - v0[k]) + b * (v2[k] - v0[k]) + offset[k];
    return out;
}

// A mesh that follows one bone (a normal link) is drawn under the current matrix of its first
// bone link, so a point taken on it (or the offset it falls back to) goes through that matrix
// too and particles start where the mesh is seen. A link without bone links moves nothing.
void FollowFirstBone(CVec3& point, CMesh* mesh) {
    const CLinkInfo* link = mesh->GetLinkInfo();
    if (link == nullptr || link->GetLinkType() != CLinkInfo::LT_normal || link->GetBoneLinkCount() <= 0) return;
    link->GetBoneMatrix(0)->TransformPoint(point);
}

}  // namespace

// Without a mesh the result is the origin and the offset is ignored. With one, the offset is added
// before the bone matrix is applied, so it is turned and moved along with the mesh.
CVec3& RandomPointOnMesh(CVec3& out, CMesh* mesh, const float offset[3]) {
    if (mesh == nullptr) {
        out.Set(0.f, 0.f, 0.f);
        return out;
    }
    PointOnMesh(out, mesh, offset);
    FollowFirstBone(out, mesh);
    return out;
}

// ---- Distributions -------------------------------------------------------------------------------

void CParticle::BuildPath(const SParticleDistribution& d) {
    Path = std::make_unique<SParticlePath>();
    const CVec3 a = Base(d);
    const CVec3 e = Vec(d, 3);
    const CVec3 along = e - a;
    float density = d.P[6];
    if (d.P[7] != 0.f) density += d.P[7] * ParticleUniform();
    // A path has both ends and at most kMaxPoints points, whatever the density says.
    const float inner = 0.01f * LengthOf(along) * density;
    int count = 2;
    if (inner >= float(SParticlePath::kMaxPoints - 2))
        count = SParticlePath::kMaxPoints;
    else if (inner >= 1.f)
        count = 2 + int(inner);
    SParticlePath& path = *Path;
    path.Count = count;
    path.Points[0] = a;
    path.Points[count - 1] = e;
    for (int i = 1; i < count - 1; ++i) {
        const float u1 = ParticleUniform();
        const float u2 = ParticleUniform();
        const float u3 = ParticleUniform();
        const float t = ParticleUniform();
        CVec3 p = a + along * t;
        // The cross product with the path direction gives a sideways direction, so the scatter
        // moves the point off the straight line but not along it. P[8] scales the width of that
        // scatter.
        const CVec3 c = Normalised(Cross(CVec3(u3, u2, u1), along));
        p = p + c * (GaussRandom(1.f) * d.P[8] * 100.f);
        path.Points[i] = p;
    }
    // The inner points were drawn in no particular order. Sorting them by squared distance from
    // the start keeps the path from doubling back at random. The loops leave out both ends, which
    // must stay in place.
    for (int i = 1; i < count - 2; ++i)
        for (int j = i + 1; j < count - 1; ++j) {
            const CVec3 di = path.Points[i] - a;
            const CVec3 dj = path.Points[j] - a;
            if (Dot(dj, dj) < Dot(di, di)) std::swap(path.Points[i], path.Points[j]);
        }
    float total = 0.f;
    for (int k = 0; k < count - 1; ++k) total += LengthOf(path.Points[k + 1] - path.Points[k]);
    // A path of length 0 has every point at its start: all parameters 0, the last 1.
    const float scale = total > 0.f ? 1.f / total : 0.f;
    float sum = 0.f;
    // Each parameter is the share of the total length covered before that point. Segments of
    // length 1 and 3 give the parameters 0, 0.25 and 1.
    for (int k = 0; k < count - 1; ++k) {
        path.Params[k] = scale * sum;
        sum += LengthOf(path.Points[k + 1] - path.Points[k]);
    }
    // Set outright rather than summed, so that rounding cannot leave the last particle, whose
    // parameter is exactly 1, beyond the end of the path.
    path.Params[count - 1] = 1.f;
}

// Spaces particles evenly by length along the path, first one at the start and last one at the
// end. With 5 particles, index 1 looks up 0.25. Path must already be built, and an index past the
// last particle matches no segment and yields the origin.
CVec3 CParticle::PathPoint(int index) const {
    const SParticlePath& path = *Path;
    // One particle sits at the start of the path.
    const float s = NumOfParticles > 1 ? float(index) / float(NumOfParticles - 1) : 0.f;
    CVec3 out(0.f, 0.f, 0.f);
    for (int k = 0; k + 1 < path.Count; ++k) {
        const float p0 = path.Params[k];
        const float p1 = path.Params[k + 1];
        // There is no break after a match, so at a parameter shared by two segments the later one
        // decides. Both give the same joint there.
        if (!(p0 <= s && s <= p1)) continue;
        const float span = p1 - p0;
        // Points that coincide make a segment with no span. Taking its start avoids dividing by
        // zero.
        out = span > 0.f ? path.Points[k] + (path.Points[k + 1] - path.Points[k]) * ((s - p0) / span)
                         : path.Points[k];
    }
    return out;
}

// Draws one vector, used for positions as well as for both kinds of velocity. The meaning of P
// depends on kind: P[3..5] is the opposite corner for a box, an offset from the base for a
// segment, and the end point for a path. Only a path uses index.
CVec3& CParticle::GenerateVector(CVec3& out, int index, int kind, const SParticleDistribution& d) {
    const CVec3 b = Base(d);
    switch (kind) {
    case PDK_point:
        out = b;
        break;
    case PDK_box:
        out.x = b.x + (d.P[3] - b.x) * ParticleUniform();
        out.y = b.y + (d.P[4] - b.y) * ParticleUniform();
        out.z = b.z + (d.P[5] - b.z) * ParticleUniform();
        break;
    case PDK_segment:
        out = b + Vec(d, 3) * ParticleUniform();
        break;
    case PDK_parallelogram: {
        // The draws go into named values one after another, which fixes their order. As arguments
        // of one expression they could be evaluated in any order, and the same random sequence
        // could then give different results.
        const float u1 = ParticleUniform();
        const float u2 = ParticleUniform();
        out = b + Vec(d, 3) * u1 + Vec(d, 6) * u2;
        break;
    }
    case PDK_sphere: {
        const float u1 = ParticleUniform();
        const float u2 = ParticleUniform();
        const float u3 = ParticleUniform();
        const CVec3 w = Normalised(CVec3(u1 - 0.5f, u2 - 0.5f, u3 - 0.5f));
        const float rMin = d.P[3];
        const float rMax = d.P[4];
        // Equal radii skip the draw, so a shell of fixed radius uses one random number fewer.
        const float r = rMin == rMax ? rMin : rMin + (rMax - rMin) * ParticleUniform();
        out = b + w * r;
        break;
    }
    case PDK_cylinder:
    case PDK_cone: {
        const float t = ParticleUniform();
        const float angle = float(ParticleRand()) * kAngleOfDraw;
        const float r = d.P[6] + (d.P[7] - d.P[6]) * ParticleUniform();
        float x = r * std::cos(angle);
        float y = r * std::sin(angle);
        // The cone scales its radius by the same t that places the point along the axis, so its
        // tip is at the base point and it is widest at the far end. With a drawn radius of 2 and t
        // = 0.5, the point lies halfway up at radius 1.
        if (kind == PDK_cone) {
            x *= t;
            y *= t;
        }
        const CVec3 axis = Vec(d, 3);
        const CVec3 n = Normalised(axis);
        // The reference must not be parallel to the axis, or the part left after removing the axis
        // component would vanish. X is used unless the axis itself runs almost along X.
        const CVec3 ref = std::fabs(n.x) > 0.999f ? CVec3(0.f, 1.f, 0.f) : CVec3(1.f, 0.f, 0.f);
        const CVec3 u = ref - n * float(Dot(n, ref));
        const CVec3 w = Cross(n, u);
        out = b + u * x + w * y + axis * t;
        break;
    }
    case PDK_bell:
        out.x = b.x + GaussRandom(d.P[3]);
        out.y = b.y + GaussRandom(d.P[3]);
        out.z = b.z + GaussRandom(d.P[3]);
        break;
    case PDK_path:
        // Built on the first request only. Later calls reuse the stored points and do not look at
        // d again.
        if (!Path) BuildPath(d);
        out = PathPoint(index);
        break;
    case PDK_genModel: {
        const int meshes = GenModel != nullptr ? GenModel->GetMeshCount() : 0;
        if (meshes > 0) {
            CMesh* mesh = GenModel->GetMesh(ParticleRand() % meshes);
            RandomPointOnMesh(out, mesh, d.P);
        } else {
            out.Set(0.f, 0.f, 0.f);
        }
        break;
    }
    default:
        NUK_ASSERT_RLS("Invalid generation of particle");
        out.Set(0.f, 0.f, 0.f);
        break;
    }
    return out;
}

// ---- One slot ----------------------------------------------------------------------------------

bool CParticle::EnsureSlot(int index) {
    const int wanted = NumOfParticles > 0 ? NumOfParticles : 0;
    if (Particles.empty() && Capacity == 0) {
        SParticle empty{};
        empty.Matrix.SetIdentity();
        Particles.assign(size_t(wanted), empty);
        Capacity = wanted;
        if (Billboards && (PositionBuffer.empty() || IndexBuffer.empty() ||
                           (TexCoordBuffer.empty() && !PartMaterials.empty())))
            AllocateBillboardBuffers();
    }
    if (ColorBuffer.empty()) {
        // Sixteen floats per particle: four corners with four colour components each.
        ColorBuffer.assign(size_t(Capacity) * 16, 0.f);
        InvalidateColorMemory();
    }
    // Growing can move both arrays, so references or pointers into them must not be held across
    // this call. The colour memory is invalidated for the same reason.
    if (index >= Capacity && wanted > Capacity) {
        SParticle empty{};
        empty.Matrix.SetIdentity();
        Particles.resize(size_t(wanted), empty);
        ColorBuffer.resize(size_t(wanted) * 16, 0.f);
        InvalidateColorMemory();
        Capacity = wanted;
        if (Billboards) AllocateBillboardBuffers();
    }
    // A slot the storage cannot hold (the count was lowered behind the emitter's back).
    return index >= 0 && index < Capacity && size_t(index) < Particles.size() &&
           size_t(index) * 16 + 16 <= ColorBuffer.size();
}

// Starts or restarts one particle in its slot. It does not touch LiveCount, which is left to the
// caller. The order of the steps fixes the order of random draws, so moving one changes the
// particles that follow from a given sequence.
void CParticle::CreateParticle(int index) {
    if (!EnsureSlot(index)) return;

    // Taken only after EnsureSlot, which may have reallocated the array.
    SParticle& p = Particles[size_t(index)];
    p.InvMass = 1.f;
    p.Contact = false;
    p.Matrix.SetIdentity();

    CVec3 position;
    GenerateVector(position, index, StartPositionKind, StartPosition);
    // With two emitter matrices the birth point is blended between where each would place it, so
    // particles of a moving emitter are spread over its way instead of clumping. f = 0.25 gives a
    // quarter of the current place and three quarters of the previous one.
    if (EmitterMatrix && PreviousEmitterMatrix) {
        const float f = ParticleUniform();
        CVec3 now = position;
        CVec3 before = position;
        EmitterMatrix->TransformPoint(now);
        PreviousEmitterMatrix->TransformPoint(before);
        position = now * f + before * (1.f - f);
    } else if (EmitterMatrix) {
        EmitterMatrix->TransformPoint(position);
    }
    p.Matrix.m[12] = position.x;
    p.Matrix.m[13] = position.y;
    p.Matrix.m[14] = position.z;

    CVec3 v;
    // Velocities are used as drawn; unlike the position, they do not go through the emitter
    // matrix.
    GenerateVector(v, index, StartVelocityKind, StartVelocity);
    p.Velocity[0] = v.x;
    p.Velocity[1] = v.y;
    p.Velocity[2] = v.z;
    GenerateVector(v, index, StartAngVelocityKind, StartAngVelocity);
    p.AngularVelocity[0] = v.x;
    p.AngularVelocity[1] = v.y;
    p.AngularVelocity[2] = v.z;

    // Holds the position after the emitter transform, the same point as in the matrix.
    p.HomePosition[0] = position.x;
    p.HomePosition[1] = position.y;
    p.HomePosition[2] = position.z;
    p.Age = 0;
    p.Angle = 0.f;
    p.AngleSpeed = GaussRandom(BillboardSigma);

    if (LifeSigma == 0.f) {
        p.LifeTime = LifeTime;
    } else {
        // The sum is formed in double and clamped before conversion, since converting an
        // out-of-range value to int is undefined. A life of 100 with a spread of -130.7 gives -30,
        // which becomes 1.
        const double life = double(LifeTime) + std::trunc(double(GaussRandom(LifeSigma)));
        // A spread that is not a number leaves the emitter's life as it is.
        p.LifeTime = life != life ? LifeTime : life <= 0.0 ? 1 : life >= double(INT32_MAX) ? INT32_MAX : int(life);
    }

    if (MassSigma == 0.f) {
        p.InvMass = 1.f / Mass;
    } else {
        float m = Mass + GaussRandom(MassSigma);
        // A spread that drives the mass to zero or below falls back to the mean mass, which keeps
        // the inverse mass from turning infinite or negative.
        if (m <= 0.f) m = Mass;
        p.InvMass = 1.f / m;
    }

    // The drawn fractions are stored in the particle, as the start size and colour further down
    // are computed from them.
    if (SizeRandom) p.SizeDif = ParticleUniform();
    if (ColorRandom) p.ColorDif = ParticleUniform();

    const size_t choices = Billboards ? PartMaterials.size() : PartModels.size();
    // The modulo is reached only with two or more choices, so an empty list gives 0 and no
    // division by zero.
    p.ModelNum = choices >= 2 ? int(size_t(ParticleRand()) % choices) : 0;

    float rgba[4] = {1.f, 1.f, 1.f, 1.f};
    // The first key that starts at time 0 sets the colour; without one the particle stays opaque
    // white. One fraction serves all channels, so the colour lies on the line between both ends:
    // from (1, 0, 0) to (1, 1, 0) at 0.5 it is (1, 0.5, 0).
    for (const SParticleColorKey& key : ColorKeys) {
        if (key.StartTime != 0.f) continue;
        for (int k = 0; k < 3; ++k)
            rgba[k] = ColorRandom ? key.MinStartRGB[k] + (key.MaxStartRGB[k] - key.MinStartRGB[k]) * p.ColorDif
                                  : key.MinStartRGB[k];
        rgba[3] = ColorRandom ? key.MinStartAlpha + (key.MaxStartAlpha - key.MinStartAlpha) * p.ColorDif
                              : key.MinStartAlpha;
        if (Billboards) ApplyBlend(rgba);
        break;
    }
    SetCorners(index, rgba);

    p.Size = 1.f;
    for (const SParticleSizeKey& key : SizeKeys) {
        if (key.StartTime != 0.f) continue;
        p.Size = SizeRandom ? key.MinStart + (key.MaxStart - key.MinStart) * p.SizeDif : key.MinStart;
        break;
    }

    // Cleared before CreateBody runs, so a reused slot does not carry over the pointers of its
    // previous particle. Nothing is released here.
    p.Body = nullptr;
    p.Geom = nullptr;
    CreateBody(index);
    ColorsDirty = true;
}

void CParticle::ApplyBlend(float rgba[4]) const {
    // Screen folds the alpha into the colour and then makes it opaque: (1, 0.5, 0) with alpha 0.5
    // becomes (0.5, 0.25, 0) with alpha 1. Blend types not handled here leave the colour
    // unchanged.
    if (BlendType == PBT_screen) {
        for (int k = 0; k < 3; ++k) rgba[k] *= rgba[3];
        rgba[3] = 1.f;
    } else if (BlendType == PBT_multiply) {
        for (int k = 0; k < 3; ++k) rgba[k] *= 1.f - rgba[3];
        rgba[3] = 1.f;
    }
}

void CParticle::SetCorners(int index, const float rgba[4]) {
    // An index outside the colour buffer is ignored, so callers need not check it first.
    if (index < 0 || size_t(index) * 16 + 16 > ColorBuffer.size()) return;
    float* corner = &ColorBuffer[size_t(index) * 16];
    for (int c = 0; c < 4; ++c)
        for (int k = 0; k < 4; ++k) corner[c * 4 + k] = rgba[k];
}

void CParticle::ClearCorners(int index) {
    // The colour under which the blend mode shows nothing.
    static const float kHidden[4] = {0.f, 0.f, 0.f, 0.f};
    static const float kHiddenMultiply[4] = {1.f, 1.f, 1.f, 0.f};
    SetCorners(index, Billboards && BlendType == PBT_multiply ? kHiddenMultiply : kHidden);
}

// ---- Creation of all slots ---------------------------------------------------------------------

void CParticle::InitialCreate() {
    // All slots are filled at once only if creation both starts and ends at time 0. Otherwise no
    // particle is made here, though the emitter is still marked as started.
    if (StartCreation == 0.f && EndCreation == 0.f) {
        for (int i = 0; i < NumOfParticles; ++i) CreateParticle(i);
        LiveCount = NumOfParticles > 0 ? NumOfParticles : 0;
    }
    RecomputeBBoxIfAlways();
    Started = true;
}

void CParticle::PreRun() {
    // Runs only while the clock is still at 0, so an emitter that has already advanced is not
    // moved forward again.
    if (Time != 0 || (StartTimeMs == 0 && StartTimeDelta == 0)) return;
    // A start of 1000 with a delta of 500 and a draw of 0.5 advances by 1250. The clamp below
    // keeps the conversion to int within range.
    const double ms = std::trunc(double(StartTimeMs) + double(ParticleUniform()) * double(StartTimeDelta));
    AdvanceTime(ms >= double(INT32_MAX) ? INT32_MAX : ms <= double(INT32_MIN) ? INT32_MIN : int(ms));
    // Done after the advance, because the particles may have moved by then.
    RecomputeBBoxIfAlways();
}
