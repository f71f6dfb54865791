#pragma once
// CParticle: the particle emitter (model kind 82). Its parameters (read from and written to
// PARTICLE blocks) say how many particles it makes, when, where and how fast, how long they
// live, which forces, attractors and collision shapes act on them, how their colour and size
// change, and whether they are drawn as billboards or as models. Its run-time state is the
// emitter clock and one SParticle per slot with the slot's four colour corners.
//
// Files: Particle.cpp (construction, copies, records, transforms), ParticleGenerate.cpp
// (creation of particles), ParticleStep.cpp (time steps), ParticleBodies.cpp (rigid bodies),
// ParticleDraw.cpp (drawing), ParticleFile.cpp (the PARTICLE block), ParticleCurrent.cpp
// (the PARTICLE_CURRENT block).

#include <array>
#include <memory>
#include <string>
#include <vector>

#include "libkestle/core/particles/BasicParticle.h"
#include "libkestle/core/particles/ParticleTypes.h"

class CMaterialManager;
class CModel;
class CTextureManager;
class CVertexArrayManager;

class CMesh;

// A point on a random triangle of mesh's triangle-list groups plus offset; (0, 0, 0) without a
// mesh, offset itself for a mesh that has no triangle to give (no groups, fewer than three
// indices, another primitive type, indices outside its vertices).
CVec3& RandomPointOnMesh(CVec3& out, CMesh* mesh, const float offset[3]);

// Blend types of billboards.
enum { PBT_alpha = 0, PBT_screen = 1, PBT_multiply = 2 };
// Clip modes.
enum { PCM_none = 0, PCM_wrap = 1, PCM_hide = 2 };
// Shapes: 0 point particles, else rigid bodies.
enum { PSH_point = 0, PSH_sphere = 1, PSH_box = 2, PSH_cylinder = 3 };

class CParticle : public CBasicParticle {
public:
    // An emitter with every parameter at its default; its material, texture and vertex-array
    // managers come from manager (none without one).
    CParticle(CModelManager* owner, CParticleManager* manager);
    // Releases the part models, materials, generator model, bodies and vertex memory.
    ~CParticle() override;

    // ---- Model interface ---------------------------------------------------------------------
    // Reads one PARTICLE block: 0, or -1 after a load error naming the token.
    int LoadFromStream(LoadStream& s) override;
    int SaveToStream(SaveStream& s) override;
    void AdvanceTime(int milliseconds) override;
    int Show(void* flags, int a, int b, int c) override;
    int GetTriangleCount() override;
    CMemUsageList& GetMemUsage(CMemUsageList& list) override;

    // ---- Particle interface ------------------------------------------------------------------
    bool IsCycling() override { return Cycle; }
    bool IsRespawning() override { return Respawn; }
    void SetForceSource(IParticleForceSource* source) override { ForceSource = source; }
    void SetWorld(IParticleWorld* world) override { World = world; }
    void SetEmitterTransform(const CMat4* m) override;
    void SetWorldTransform(const CMat4* m) override;
    void MultWorldTransform(const CMat4* m) override;
    void MultEmitterTransform(const CMat4* m) override;
    const CMat4* GetWorldTransform() override { return WorldMatrix.get(); }
    const CMat4* GetEmitterTransform() override { return EmitterMatrix.get(); }
    bool IsFinite() override;
    bool HasRigidBodies() override { return Shape != PSH_point; }
    void PreRun() override;
    bool IsFinished() override;
    void ComputeBoundingBox() override;
    void Restart() override;
    void InitialCreate() override;
    void Step(int milliseconds, bool lastSubStep) override;
    void SetDuration(int milliseconds) override { DurationTime = milliseconds; }
    bool RecomputeBBoxIfAlways() override;
    void ReadBackBodies() override;
    int CollectTextures(std::vector<int>& ids) override;
    int SaveCurrent(SaveStream& s) override;
    int LoadCurrent(LoadStream& s) override;
    virtual bool CantSlowDown() { return CantSlowDownFlag && Shape == PSH_point; }

    // ---- Data ----------------------------------------------------------------------------------
    // Every parameter to its default, no particles, every list empty.
    void Clear();
    // Fresh slots for NumOfParticles particles, the clock back to 0.
    void AllocateParticles();
    // Copies the parameters of source (not its generator model) and allocates the particles.
    void CopyParameters(const CParticle& source);
    // Part models are drawn instead of billboards from the first one on.
    void AddPartModel(const char* fileName);
    // A billboard material with the texture fileName; 0.
    int AddPartTexture(const char* fileName);
    // Records. index -1 appends, an index inside the list replaces; any other index does
    // nothing. A key whose start and end times are equal gets zero rates (it holds its start
    // values).
    void SetAttractor(int index, const float startPos[3], const float endPos[3], float startIntensity,
                      float endIntensity, float startTime, float endTime);
    void SetForce(int index, const float startVector[3], const float endVector[3], float startTime, float endTime);
    void AddColorKey(const float startRGB[3], const float endRGB[3], float startA, float endA, float startTime,
                     float endTime);
    void SetColorKey(int index, const float minStartRGB[3], const float minEndRGB[3], const float maxStartRGB[3],
                     const float maxEndRGB[3], float minStartA, float minEndA, float maxStartA, float maxEndA,
                     float startTime, float endTime);
    void AddSizeKey(float start, float end, float startTime, float endTime);
    void SetSizeKey(int index, float minStart, float minEnd, float maxStart, float maxEnd, float startTime,
                    float endTime);
    void AddColPlane(const float normal[3], float distance, float friction, float resilience, float cutoff);
    void AddColSphere(const float centre[3], float radius, float friction, float resilience, float cutoff);
    void SetCycle(bool value);

    // ---- Generation, steps, bodies, drawing --------------------------------------------------
    CVec3& GenerateVector(CVec3& out, int index, int kind, const SParticleDistribution& d);
    void CreateParticle(int index);
    void ForceAndMove(int index, int milliseconds);
    // Grows box (maximum first) by every created slot.
    void ExtendBoundingBox(float box[6]);
    void DestroyBody(int index);
    void AllocateBillboardBuffers();

    // ---- Parameters (the PARTICLE block) --------------------------------------------------------
    int NumOfParticles = 0;
    int EndTimeMs = 0;
    int StartTimeMs = 0;
    int StartTimeDelta = 0;
    int DurationTime = -1;
    float StartCreation = 0.f;
    float EndCreation = 0.f;
    bool Cycle = false;
    bool Respawn = false;
    bool CantSlowDownFlag = false;
    int LifeTime = 0;
    float LifeSigma = 0.f;
    float Mass = 1.f;
    float MassSigma = 0.f;
    float ContactCoef = 1.f;
    float HomeIntensity = 0.f;
    float Damping = 0.f;
    float AngularDamping = 0.f;
    float Drift = 0.f;
    int Clip = PCM_none;
    int Shape = PSH_point;
    float BoxSize[3] = {1.f, 1.f, 1.f};
    float Radius = 1.f;
    float Length = 1.f;
    bool Gravity = false;
    int BlendType = PBT_alpha;
    float BillboardAngle = 0.f;
    float BillboardSigma = 0.f;
    bool AlwaysRecomputeBBox = false;
    SParticleDistribution StartPosition{};
    SParticleDistribution StartVelocity{};
    SParticleDistribution StartAngVelocity{};
    int StartPositionKind = PDK_point;
    int StartVelocityKind = PDK_point;
    int StartAngVelocityKind = PDK_point;
    std::vector<SParticleAttractor> Attractors;
    std::vector<SParticleForce> Forces;
    std::vector<SParticleColorKey> ColorKeys;
    std::vector<SParticleSizeKey> SizeKeys;
    std::vector<SParticleColPlane> ColPlanes;
    std::vector<SParticleColSphere> ColSpheres;
    std::vector<std::array<char, 8>> ExtNames;  // at most 7 characters and a terminator
    std::vector<CModel*> PartModels;              // null for a model that failed to load
    std::vector<std::string> PartModelNames;      // the names asked for, one per entry
    std::vector<int> PartMaterials;
    CBasicModelBase* GenModel = nullptr;
    bool GenModelOwned = false;

    // Flags derived from the lists.
    bool Billboards = true;
    bool ColorRandom = false;
    bool SizeRandom = false;
    bool ColorAnimated = false;
    bool SizeAnimated = false;
    bool ExtCollision = false;

    // ---- Run-time state --------------------------------------------------------------------------
    int Time = 0;
    int LiveCount = 0;
    int Capacity = 0;
    bool Started = false;
    int ClippedCount = 0;
    bool ColorsDirty = true;
    std::vector<SParticle> Particles;  // Capacity slots
    std::vector<float> ColorBuffer;     // 16 floats a slot: RGBA of the four corners
    std::vector<float> PositionBuffer;  // 12 floats a slot
    std::vector<float> TexCoordBuffer;  // 8 floats a slot
    std::vector<unsigned> IndexBuffer;  // 4 a slot
    int ColorMem = -1;
    int PositionMem = -1;
    int TexCoordMem = -1;
    int IndexMem = -1;
    std::vector<SActiveAttractor> ActiveAttractors;
    float StepForce[3] = {0.f, 0.f, 0.f};
    std::unique_ptr<CMat4> WorldMatrix;
    bool WorldChanged = false;
    CMat4 WorldInverse;
    std::unique_ptr<CMat4> EmitterMatrix;
    std::unique_ptr<CMat4> PreviousEmitterMatrix;
    IParticleWorld* World = nullptr;
    IParticleForceSource* ForceSource = nullptr;
    std::unique_ptr<SParticlePath> Path;

    CMaterialManager* m_materials = nullptr;         // not owned
    CTextureManager* m_textures = nullptr;           // not owned
    CVertexArrayManager* m_vertexArrays = nullptr;   // not owned

private:
    // The block readers of LoadFromStream; 0, or -1 after their load error.
    int ReadNames(LoadStream& s, int listKey);
    int ReadAttractor(LoadStream& s);
    int ReadForce(LoadStream& s);
    int ReadColor(LoadStream& s);
    int ReadSize(LoadStream& s);
    int ReadColPlane(LoadStream& s);
    int ReadColSphere(LoadStream& s);
    // The keywords of one particle of a PARTICLE_CURRENT block, after its reset.
    int ReadCurrentParticle(LoadStream& s, int index);
    // Releases part models, part materials and the owned generator model.
    void ReleaseResources();
    void FreeBillboardBuffers();
    void FreeColorBuffer();
    void DestroyAllBodies();
    // The current inverse of WorldMatrix (recomputed when it changed).
    const CMat4& WorldInverseMatrix();
    // The colour a dead or hidden particle gets.
    void ClearCorners(int index);
    void SetCorners(int index, const float rgba[4]);
    // Premultiplies rgba for the billboard blend types 1 and 2.
    void ApplyBlend(float rgba[4]) const;
    void CreateBody(int index);
    // Storage for slot index (grown to NumOfParticles when needed); false when the slot
    // lies beyond what NumOfParticles allows.
    bool EnsureSlot(int index);
    // Hands a point particle's force (scaled to the body's units) and torque to its body.
    void PushToBody(int index, const CVec3& force, const CVec3& torque);
    // True when the particle has a body that ODE has disabled.
    bool IsBodyDisabled(int index) const;
    void BuildPath(const SParticleDistribution& d);
    CVec3 PathPoint(int index) const;
    void InvalidateColorMemory();
    // Drawing parts.
    void ShowBillboards(int flags);
    void ShowMaterialBillboards(int flags, int count);
    void ShowPartModels(int flags, int a);
    void ShowBoxes();
    void UploadIndices(int count);
    void DrawIndexedQuads(int count);
};
