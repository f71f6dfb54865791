/*
 * Passes a group's clock, transforms, drawing and queries on to the entries in Children, whose
 * loops skip an entry without a member. AdvanceTime and Step ask DueTime for each member's share
 * of a step, measured from the shared Time, and move Time on afterwards. Time steps, drawing,
 * triangle counts, texture collection and body read-back leave out finished members, while
 * emission, transform and restart calls reach them too. World transforms are kept in GroupMatrix
 * and also pushed into the members, combined with an entry's own matrix when the transform is set.
 */
#include "libkestle/core/particles/ParticleGr.h"

#include <cstdint>
#include <cstring>

#include "libkestle/core/math/BBox.h"
#include "libkestle/core/particles/ParticleManager.h"
#include "libkestle/core/stats/MemUsage.h"

CParticleGr::CParticleGr(CModelManager* owner, CParticleManager* manager) : CBasicParticle(owner, manager) {
    // CopyFrom and CParticleManager::Duplicate choose their static_cast by kind, so it has to be
    // set before the group can be copied.
    m_kind = MK_particleGroup;
    Emitting = true;
}

CParticleGr::~CParticleGr() {
    GroupMatrix.reset();
    for (SParticleGroupEntry& entry : Children) {
        // Release deletes an exclusive member and nulls the pointer. The manager must therefore
        // outlive the group. A nested group releases its own members the same way from inside this
        // call.
        if (entry.Child != nullptr && m_particles != nullptr) m_particles->Release(entry.Child);
        entry.ChildMatrix.reset();
    }
    Children.clear();
}

void TransformBox(float box[6], const CMat4& m) {
    CBBox b;
    // The array holds the maximum corner first, then the minimum; swapping the two halves would
    // turn the box inside out.
    b.max.Set(box[0], box[1], box[2]);
    b.min.Set(box[3], box[4], box[5]);
    b.Transform(m);
    const float out[6] = {b.max.x, b.max.y, b.max.z, b.min.x, b.min.y, b.min.z};
    std::memcpy(box, out, sizeof out);
}

// ---- Time -----------------------------------------------------------------------------------

namespace {

// Clamps a 64-bit sum to the int range, so a long-running clock stops at the limit instead of
// wrapping: 2147483600 + 100 gives 2147483647.
int Saturated(int64_t value) { return value > INT32_MAX ? INT32_MAX : value < INT32_MIN ? INT32_MIN : int(value); }

}  // namespace

// Returns 0 while the step ends at or before the start time, the part after the start when the
// step crosses it, and the whole step afterwards. With StartTime 1000 and Time 900, a step of 100
// gives 0 and a step of 300 gives 200. The sums are 64-bit so that they cannot overflow.
int CParticleGr::DueTime(const SParticleGroupEntry& entry, int ms) {
    if (entry.Child == nullptr || int64_t(Time) + ms <= entry.StartTime || entry.Child->IsFinished()) return 0;
    return Time < entry.StartTime ? Saturated(int64_t(Time) - entry.StartTime + ms) : ms;
}

void CParticleGr::AdvanceTime(int milliseconds) {
    int ms = milliseconds;
    // A positive MaxStep cuts a long step short, and the excess is dropped for the members and the
    // group clock alike. Step applies no such limit.
    if (MaxStep > 0 && ms > MaxStep) ms = MaxStep;
    for (SParticleGroupEntry& entry : Children) {
        const int due = DueTime(entry, ms);
        if (due != 0) entry.Child->AdvanceTime(due);
    }
    // Moved on after the loop, because DueTime measures every member's share from the time at
    // which the step begins.
    Time = Saturated(int64_t(Time) + ms);
}

void CParticleGr::Step(int milliseconds, bool lastSubStep) {
    for (SParticleGroupEntry& entry : Children) {
        const int due = DueTime(entry, milliseconds);
        if (due != 0) entry.Child->Step(due, lastSubStep);
    }
    Time = Saturated(int64_t(Time) + milliseconds);
}

// ---- Drawing and queries ------------------------------------------------------------------------

int CParticleGr::Show(void* flags, int a, int b, int c) {
    for (SParticleGroupEntry& entry : Children)
        if (entry.Child != nullptr && !entry.Child->IsFinished()) entry.Child->Show(flags, a, b, c);
    return 0;
}

int CParticleGr::GetTriangleCount() {
    int count = 0;
    for (SParticleGroupEntry& entry : Children)
        if (entry.Child != nullptr && !entry.Child->IsFinished()) count += entry.Child->GetTriangleCount();
    return count;
}

CMemUsageList& CParticleGr::GetMemUsage(CMemUsageList& list) {
    CBasicModelBase::GetMemUsage(list);
    // Counts what the group adds to the base class, plus the entry array by capacity. Members are
    // left out because the manager's GetMemUsage walks its exclusive list and counts them there.
    list.AddEntry(int(sizeof(CParticleGr) - sizeof(CBasicModelBase) + Children.capacity() * sizeof(SParticleGroupEntry)),
                  "ParticleGrBase", false);
    return list;
}

void CParticleGr::StopEmission() {
    for (SParticleGroupEntry& entry : Children)
        if (entry.Child != nullptr) entry.Child->StopEmission();
}

void CParticleGr::StartEmission() {
    for (SParticleGroupEntry& entry : Children)
        if (entry.Child != nullptr) entry.Child->StartEmission();
}

bool CParticleGr::IsCycling() {
    for (SParticleGroupEntry& entry : Children)
        if (entry.Child != nullptr && entry.Child->IsCycling()) return true;
    return false;
}

bool CParticleGr::IsRespawning() {
    for (SParticleGroupEntry& entry : Children)
        if (entry.Child != nullptr && entry.Child->IsRespawning()) return true;
    return false;
}

void CParticleGr::SetForceSource(IParticleForceSource* source) {
    for (SParticleGroupEntry& entry : Children)
        if (entry.Child != nullptr) entry.Child->SetForceSource(source);
}

void CParticleGr::SetWorld(IParticleWorld* world) {
    for (SParticleGroupEntry& entry : Children)
        if (entry.Child != nullptr) entry.Child->SetWorld(world);
}

void CParticleGr::SetEmitterTransform(const CMat4* m) {
    // Null is ignored here, whereas SetWorldTransform takes it as a request to drop the group
    // matrix.
    if (m == nullptr) return;
    for (SParticleGroupEntry& entry : Children)
        if (entry.Child != nullptr) entry.Child->SetEmitterTransform(m);
}

void CParticleGr::MultEmitterTransform(const CMat4* m) {
    if (m == nullptr) return;
    for (SParticleGroupEntry& entry : Children)
        if (entry.Child != nullptr) entry.Child->MultEmitterTransform(m);
}

void CParticleGr::SetWorldTransform(const CMat4* m) {
    if (m != nullptr) {
        if (!GroupMatrix) GroupMatrix = std::make_unique<CMat4>();
        *GroupMatrix = *m;
    } else {
        GroupMatrix.reset();
    }
    for (SParticleGroupEntry& entry : Children) {
        if (entry.Child == nullptr) continue;
        if (entry.HasMatrix && entry.ChildMatrix) {
            if (m == nullptr) continue;
            // The entry's matrix is the left factor and the group's the right one. The product is
            // a local, so the member has to copy it during the call, as a nested group does into
            // its GroupMatrix.
            CMat4 product = *entry.ChildMatrix;
            product *= *m;
            entry.Child->SetWorldTransform(&product);
        } else {
            entry.Child->SetWorldTransform(m);
        }
    }
}

void CParticleGr::MultWorldTransform(const CMat4* m) {
    if (m == nullptr) return;
    // A group without a matrix counts as identity, so the first factor becomes the matrix itself.
    // ChildMatrix plays no part here, since members received it with their world transform.
    if (GroupMatrix)
        *GroupMatrix *= *m;
    else
        GroupMatrix = std::make_unique<CMat4>(*m);
    for (SParticleGroupEntry& entry : Children)
        if (entry.Child != nullptr) entry.Child->MultWorldTransform(m);
}

const CMat4* CParticleGr::GetEmitterTransform() {
    for (SParticleGroupEntry& entry : Children)
        if (entry.Child != nullptr) return entry.Child->GetWorldTransform();
    return nullptr;
}

bool CParticleGr::IsFinite() {
    for (SParticleGroupEntry& entry : Children)
        if (entry.Child != nullptr && entry.Child->IsFinite()) return true;
    return false;
}

bool CParticleGr::HasRigidBodies() {
    for (SParticleGroupEntry& entry : Children)
        if (entry.Child != nullptr && entry.Child->HasRigidBodies()) return true;
    return false;
}

void CParticleGr::PreRun() {
    for (SParticleGroupEntry& entry : Children)
        if (entry.Child != nullptr) entry.Child->PreRun();
}

// A group without members counts as finished, and one running member is enough to keep it
// unfinished.
bool CParticleGr::IsFinished() {
    for (SParticleGroupEntry& entry : Children)
        if (entry.Child != nullptr && !entry.Child->IsFinished()) return false;
    return true;
}

void CParticleGr::ComputeBoundingBox() {
    for (SParticleGroupEntry& entry : Children) {
        if (entry.Child == nullptr) continue;
        // The member updates its box before it is read. The entry's matrix is then applied to the
        // local copy, leaving the member's own box as it was.
        entry.Child->ComputeBoundingBox();
        float box[6];
        entry.Child->GetBoundingBox(box);
        if (entry.HasMatrix && entry.ChildMatrix) TransformBox(box, *entry.ChildMatrix);
        ExtendBoundingBox(box);
    }
}

void CParticleGr::Restart() {
    for (SParticleGroupEntry& entry : Children)
        if (entry.Child != nullptr) entry.Child->Restart();
    // With the clock back at 0, the members' start times hold them back again as on the first run.
    Time = 0;
}

void CParticleGr::InitialCreate() {
    for (SParticleGroupEntry& entry : Children)
        if (entry.Child != nullptr) entry.Child->InitialCreate();
}

void CParticleGr::SetDuration(int milliseconds) {
    for (SParticleGroupEntry& entry : Children)
        if (entry.Child != nullptr) entry.Child->SetDuration(milliseconds);
}

bool CParticleGr::RecomputeBBoxIfAlways() {
    bool any = false;
    // The loop does not stop at the first true, because the call also does work in each unfinished
    // member.
    for (SParticleGroupEntry& entry : Children)
        if (entry.Child != nullptr && !entry.Child->IsFinished() && entry.Child->RecomputeBBoxIfAlways()) any = true;
    return any;
}

void CParticleGr::ReadBackBodies() {
    for (SParticleGroupEntry& entry : Children)
        if (entry.Child != nullptr && !entry.Child->IsFinished()) entry.Child->ReadBackBodies();
}

int CParticleGr::CollectTextures(std::vector<int>& ids) {
    int added = 0;
    for (SParticleGroupEntry& entry : Children)
        if (entry.Child != nullptr && !entry.Child->IsFinished()) added += entry.Child->CollectTextures(ids);
    return added;
}
