#pragma once
// CBasicParticle: the abstract base of the particle systems, the emitter CParticle (model
// kind 82) and the group CParticleGr (kind 146). Particle systems are models: the particle
// manager creates, loads, shares and releases them, and their host advances and draws them
// through the model interface and the operations declared here.

#include <vector>

#include "libkestle/core/models/BasicModel.h"

class CParticleManager;
class IParticleForceSource;
class IParticleWorld;

class CBasicParticle : public CBasicModelBase {
public:
    // manager is the particle manager that registers this system (may be null for a system
    // used on its own: it then shares nothing and loads no group members).
    CBasicParticle(CModelManager* owner, CParticleManager* manager);
    ~CBasicParticle() override;

    // The four-argument Show of the model interface with the flags word as its first value:
    // bit 0 billboard outlines, bit 1 no billboards with materials, bit 8 bounding boxes.
    int ShowFlags(int flags, int a = 0, int b = 0, int c = 0);

    // ---- Model interface ---------------------------------------------------------------------
    int LoadFromStream(LoadStream& s) override;
    void SetAnimationTime(float time) override;
    void SetHelpersTime(float time) override;
    void SetAuxValue(int value) override;
    void AdvanceTime(int milliseconds) override;
    int GetTriangleCount() override;
    CMemUsageList& GetMemUsage(CMemUsageList& list) override;
    // Particle systems are copied through the particle manager, never cloned: null.
    CBasicModelBase* Clone(int cloneFlag) override;

    // ---- Particle interface ------------------------------------------------------------------
    // This system with one more use, or with exclusiveCopy a new exclusive copy from the
    // particle manager.
    virtual CBasicParticle* GetShared(bool exclusiveCopy);
    virtual void StopEmission();
    virtual void StartEmission();
    virtual bool IsCycling();
    virtual bool IsRespawning();
    virtual void SetForceSource(IParticleForceSource* source);
    virtual void SetWorld(IParticleWorld* world);
    virtual void SetEmitterTransform(const CMat4* m);
    virtual void SetWorldTransform(const CMat4* m);
    virtual void MultWorldTransform(const CMat4* m);
    virtual void MultEmitterTransform(const CMat4* m);
    virtual const CMat4* GetWorldTransform();
    virtual const CMat4* GetEmitterTransform();
    // Whether the system ends by itself.
    virtual bool IsFinite();
    virtual bool HasRigidBodies();
    virtual void PreRun();
    virtual bool IsFinished();
    virtual void ComputeBoundingBox();
    virtual void AuxNotify();
    virtual void Restart() = 0;
    virtual void InitialCreate();
    virtual void Step(int milliseconds, bool lastSubStep);
    virtual void SetDuration(int milliseconds);
    virtual bool RecomputeBBoxIfAlways();
    // Copies the poses of the rigid bodies back after the host's world step.
    virtual void ReadBackBodies();
    virtual bool IsAuxActive();
    // Appends the texture ids the particles show that ids does not hold yet; how many.
    virtual int CollectTextures(std::vector<int>& ids);
    // The run-time state blocks: 0, or -1 after a load error.
    virtual int SaveCurrent(SaveStream& s);
    virtual int LoadCurrent(LoadStream& s);

    int GetMaxStep() const { return MaxStep; }
    void SetMaxStep(int ms) { MaxStep = ms; }
    bool IsEmitting() const { return Emitting; }
    bool IsEmbedded() const { return Embedded; }
    void SetEmbedded(bool value) { Embedded = value; }
    CParticleManager* GetParticleManager() const { return m_particles; }

protected:
    int MaxStep = 0;        // ms; 0 or less: no limit
    bool Emitting = false;  // false stops creation and respawning
    bool Embedded = false;  // written inline by the group writer
    CParticleManager* m_particles;  // not owned
};
