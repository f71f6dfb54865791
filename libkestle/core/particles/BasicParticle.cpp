/*
 * Supplies the neutral behaviour of a particle system: most methods do nothing or answer 0, false
 * or null, so a derived class overrides just what it supports. The working parts are the starting
 * box, the emission flag, ShowFlags, which forwards to Show, and GetShared, which relies on the
 * particle manager to tell registered and exclusive particles apart.
 */
#include "libkestle/core/particles/BasicParticle.h"

#include <cstdint>

#include "NUK/Assert.h"
#include "libkestle/core/particles/ParticleManager.h"
#include "libkestle/core/stats/MemUsage.h"

CBasicParticle::CBasicParticle(CModelManager* owner, CParticleManager* manager)
    : CBasicModelBase(owner), m_particles(manager) {
    // A particle system starts with a box of its own, not an empty one.
    for (int i = 0; i < 3; ++i) {
        m_box[i] = 10.f;
        m_box[3 + i] = -10.f;
    }
}

CBasicParticle::~CBasicParticle() = default;

// Show receives the flags in its pointer argument: the value is a number, not an address, and must
// not be dereferenced. Going through intptr_t widens the int to pointer size first, keeping its
// sign.
int CBasicParticle::ShowFlags(int flags, int a, int b, int c) {
    return Show(reinterpret_cast<void*>(static_cast<intptr_t>(flags)), a, b, c);
}

int CBasicParticle::LoadFromStream(LoadStream&) { return 0; }
void CBasicParticle::SetAnimationTime(float) {}
void CBasicParticle::SetHelpersTime(float) {}
void CBasicParticle::SetAuxValue(int) {}
void CBasicParticle::AdvanceTime(int) {}
int CBasicParticle::GetTriangleCount() { return 0; }
CMemUsageList& CBasicParticle::GetMemUsage(CMemUsageList& list) { return list; }
CBasicModelBase* CBasicParticle::Clone(int) { return nullptr; }

// Answers either a duplicate made by the manager or this same object with its usage raised by one.
// In the second case no new object exists, so changes made through the result are seen by every
// other user.
CBasicParticle* CBasicParticle::GetShared(bool exclusiveCopy) {
    bool exclusive = false;
    // The null test comes first because IsRegistered is called on the manager; that call also
    // fills in exclusive.
    if (m_particles == nullptr || !m_particles->IsRegistered(this, &exclusive)) {
        NUK_ASSERT_RLS("what?! particle which is not registered?!\n");
        // Only a missing manager ends the call here; an unregistered particle that has one is
        // reported and then handled like the others.
        if (m_particles == nullptr) return nullptr;
    }
    // Returns before the exclusive test, so an exclusive particle may be duplicated as another
    // exclusive one; only sharing it is reported.
    if (exclusiveCopy) return m_particles->Duplicate(this, true);
    if (exclusive) NUK_ASSERT_RLS("can't duplicate excl particle as shared!");
    AddUsage(1);
    return this;
}

// Only the flag changes here; nothing already emitted is touched.
void CBasicParticle::StopEmission() { Emitting = false; }
void CBasicParticle::StartEmission() { Emitting = true; }
bool CBasicParticle::IsCycling() { return false; }
bool CBasicParticle::IsRespawning() { return false; }
void CBasicParticle::SetForceSource(IParticleForceSource*) {}
void CBasicParticle::SetWorld(IParticleWorld*) {}
void CBasicParticle::SetEmitterTransform(const CMat4*) {}
void CBasicParticle::SetWorldTransform(const CMat4*) {}
void CBasicParticle::MultWorldTransform(const CMat4*) {}
void CBasicParticle::MultEmitterTransform(const CMat4*) {}
// The default is null, not an identity matrix, so callers must test the result before reading it.
const CMat4* CBasicParticle::GetWorldTransform() { return nullptr; }
const CMat4* CBasicParticle::GetEmitterTransform() { return nullptr; }
bool CBasicParticle::IsFinite() { return false; }
bool CBasicParticle::HasRigidBodies() { return false; }
void CBasicParticle::PreRun() {}
bool CBasicParticle::IsFinished() { return false; }
void CBasicParticle::ComputeBoundingBox() {}
void CBasicParticle::AuxNotify() {}
void CBasicParticle::InitialCreate() {}
void CBasicParticle::Step(int, bool) {}
void CBasicParticle::SetDuration(int) {}
bool CBasicParticle::RecomputeBBoxIfAlways() { return false; }
void CBasicParticle::ReadBackBodies() {}
bool CBasicParticle::IsAuxActive() { return false; }
int CBasicParticle::CollectTextures(std::vector<int>&) { return 0; }
int CBasicParticle::SaveCurrent(SaveStream&) { return 0; }
int CBasicParticle::LoadCurrent(LoadStream&) { return 0; }
