#pragma once
// CParticleGr: a particle group (model kind 146). It bundles particle systems into one
// model: each member starts at its own group time and may carry its own matrix, and the
// group passes time, transforms, drawing and queries on to its members. Members are always
// exclusive objects of the particle manager, which the group releases when it dies.
//
// Files: ParticleGr.cpp (behaviour), ParticleGrFile.cpp (the PARTICLEGR and
// PARTICLEGR_CURRENT blocks, the copy).

#include <memory>
#include <vector>

#include "libkestle/core/particles/BasicParticle.h"
#include "libkestle/core/math/Matrix.h"

// Transforms a box (maximum x, y, z, minimum x, y, z) by m through CBBox::Transform.
void TransformBox(float box[6], const CMat4& m);

struct SParticleGroupEntry {
    CBasicParticle* Child = nullptr;   // registered exclusively with the particle manager
    std::unique_ptr<CMat4> ChildMatrix;  // owned, or none
    bool HasMatrix = false;
    int StartTime = 0;                 // group time at which the member starts, ms
};

class CParticleGr : public CBasicParticle {
public:
    CParticleGr(CModelManager* owner, CParticleManager* manager);
    // Releases every member through the particle manager.
    ~CParticleGr() override;

    // ---- Model interface ---------------------------------------------------------------------
    // Reads one PARTICLEGR block: 0, or -1 after a load error (a member that cannot be had,
    // a group that names itself, an entry without a member or with two).
    int LoadFromStream(LoadStream& s) override;
    int SaveToStream(SaveStream& s) override;
    void AdvanceTime(int milliseconds) override;
    int Show(void* flags, int a, int b, int c) override;
    int GetTriangleCount() override;
    CMemUsageList& GetMemUsage(CMemUsageList& list) override;

    // ---- Particle interface ------------------------------------------------------------------
    void StopEmission() override;
    void StartEmission() override;
    bool IsCycling() override;
    bool IsRespawning() override;
    void SetForceSource(IParticleForceSource* source) override;
    void SetWorld(IParticleWorld* world) override;
    void SetEmitterTransform(const CMat4* m) override;
    void SetWorldTransform(const CMat4* m) override;
    void MultWorldTransform(const CMat4* m) override;
    void MultEmitterTransform(const CMat4* m) override;
    const CMat4* GetWorldTransform() override { return GroupMatrix.get(); }
    const CMat4* GetEmitterTransform() override;
    bool IsFinite() override;
    bool HasRigidBodies() override;
    void PreRun() override;
    bool IsFinished() override;
    void ComputeBoundingBox() override;
    void Restart() override;
    void InitialCreate() override;
    void Step(int milliseconds, bool lastSubStep) override;
    void SetDuration(int milliseconds) override;
    bool RecomputeBBoxIfAlways() override;
    void ReadBackBodies() override;
    int CollectTextures(std::vector<int>& ids) override;
    int SaveCurrent(SaveStream& s) override;
    int LoadCurrent(LoadStream& s) override;

    // Makes this group a copy of source: new exclusive members copied from source's (a
    // member that is a group is copied as a group), their matrices, start times, the group
    // time and the bounding box.
    void CopyFrom(const CParticleGr& source);

    int GetTime() const { return Time; }
    void SetTime(int ms) { Time = ms; }
    const std::vector<SParticleGroupEntry>& GetChildren() const { return Children; }

private:
    // One PARTICLE_GROUP entry; 0, or -1 after its load error.
    int ReadEntry(LoadStream& s);
    // Whether the member's part of a step of ms from the group's time is due, and how long.
    int DueTime(const SParticleGroupEntry& entry, int ms);

    std::unique_ptr<CMat4> GroupMatrix;
    std::vector<SParticleGroupEntry> Children;
    int Time = 0;
};
