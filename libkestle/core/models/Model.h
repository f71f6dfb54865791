#pragma once
// CModel: the renderable model of MODEL files. A data-only model whose materials come from
// the full material manager, with helpers (named pivots). Its MODEL body adds helper blocks
// and keeps meshes whose material is the empty one out of the material table.
//
// Its meshes may be animated (CMeshAnim, ANIMATED_MESH blocks) and its helpers may follow
// bones (CHelper, HELPER blocks); an attached skeleton drives both.

#include "libkestle/core/models/DummyModel.h"

class CModel : public CDummyModel {
public:
    CModel(CModelManager* owner, IMaterialManager* materialManager, CMeshManager* meshManager);
    // The data-only copy, then a copy of each helper.
    CModel(const CModel& other, int cloneFlag);
    // Deletes the helpers, then as CDummyModel.
    ~CModel() override;

    // Reads a MODEL body: 0 when read (an unknown keyword or the end of the stream ends the
    // body with a report and still counts as read), -1 when a part was refused.
    int LoadFromStream(LoadStream& s) override;
    void SetHelpersTime(float time) override;
    int Show(void* a, int b, int c, int d) override;
    int Show(void* a, int b) override;
    int SaveToStream(SaveStream& s) override;
    // Gives every mesh a material of the colour (a coloured variant of its own material,
    // shared with equal ones); meshes whose material has that colour already keep it.
    void SetColor(float red, float green, float blue, float alpha) override;
    int GetHelperCount() override;
    CBasicHelper* GetHelper(int index) override;
    int FindHelperIndex(const char* name) override;
    // Skeletons (ModelSkeleton.cpp). Every animated mesh and helper binds to the skeleton
    // and the model holds one reference to it; -1 after "unable to attach skel %s to model %s"
    // when any of them could not bind (the skeleton stays attached).
    int AttachSkeleton(CSkeleton* skeleton) override;
    // Releases the model's reference, then every animated mesh and helper unbinds. 0.
    int DetachSkeleton() override;
    int ReleaseSkeleton() override;
    CSkeleton* GetSkeleton() override { return m_skeleton; }
    // Every animated mesh takes the time, then every helper.
    void SetAnimationTime(float time) override;
    // Every animated mesh's bind pose; -1 at the first that fails.
    int SetBindPose(CSkeleton* skeleton, float time) override;
    // The bone names of the animated meshes, then of the helpers, each once.
    void GetBoneNames(nuk::CVector<nuk::CStr>& names) override;
    CMemUsageList& GetMemUsage(CMemUsageList& list) override;
    CBasicModelBase* Clone(int cloneFlag) override;

    void SetTexAnimsTime(float value);
    void SetTexAnimsLength(float value);
    void SetTexAnimsLoop(bool value);
    CBasicHelper* FindHelper(const char* name);

    // The mesh's two-dimensional point test; false for an index outside the meshes.
    bool IsPointInMesh(int x, int y, int meshIndex);
    // True when any mesh is animated.
    bool HasAnimatedMesh();
    void PlayTexAnims();
    void StopTexAnims();

    // Appends helper (owned from now on).
    void AddHelper(CBasicHelper* helper);

private:
    void DeleteHelpers();

    nuk::CVector<CBasicHelper*> m_helpers;
    CSkeleton* m_skeleton = nullptr;  // one reference, counted by its manager
};
