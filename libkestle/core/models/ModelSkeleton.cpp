// CModel's skeleton: attaching, detaching, bind poses, animation time and bone names.

#include "NUK/Assert.h"
#include "libkestle/core/models/BasicSkeleton.h"
#include "libkestle/core/models/Helper.h"
#include "libkestle/core/models/MeshAnim.h"
#include "libkestle/core/models/MeshManager.h"
#include "libkestle/core/models/Model.h"
#include "libkestle/core/models/SkeletonManager.h"

namespace {

// The mesh type is checked before the cast; a null mesh or one of another type gives null, which
// the callers skip.
CMeshAnim* AsAnimated(CMesh* mesh) {
    return mesh != nullptr && mesh->GetMeshType() == CMeshManager::MT_animated ? static_cast<CMeshAnim*>(mesh) : nullptr;
}

}  // namespace

int CModel::AttachSkeleton(CSkeleton* skeleton) {
    // The old skeleton goes first in every case, so attaching null detaches the model and returns
    // -1.
    ReleaseSkeleton();
    if (skeleton == nullptr) return -1;
    bool failed = false;
    // A failure is only remembered, so the remaining meshes and helpers still get their binding.
    for (CMesh* mesh : m_meshes)
        if (CMeshAnim* animated = AsAnimated(mesh); animated != nullptr && animated->BindBones(skeleton) != 0) failed = true;
    for (CBasicHelper* helper : m_helpers)
        if (helper != nullptr && helper->BindSkeleton(skeleton) != 0) failed = true;
    CSkeletonManager* manager = skeleton->GetOwner();
    // The reference is taken through the owner where there is one, otherwise on the skeleton
    // itself; DetachSkeleton gives it back by the same choice. It is taken even after a failed
    // binding, so a later detach stays balanced.
    m_skeleton = manager != nullptr ? manager->GetSkeleton(skeleton) : skeleton;
    if (manager == nullptr) skeleton->AddRef();
    if (failed) {
        NUK_ASSERT_RLS("unable to attach skel %s to model %s", skeleton->GetName(), m_fileName != nullptr ? m_fileName : "");
        return -1;
    }
    return 0;
}

int CModel::DetachSkeleton() {
    if (m_skeleton != nullptr) {
        CSkeletonManager* manager = m_skeleton->GetOwner();
        if (manager != nullptr) {
            CSkeleton* reference = m_skeleton;
            manager->Release(reference);
        } else {
            m_skeleton->Release();
        }
        m_skeleton = nullptr;
    }
    // Runs even when the model holds no skeleton; ReleaseSkeleton is the call that skips
    // everything then.
    for (CMesh* mesh : m_meshes)
        if (CMeshAnim* animated = AsAnimated(mesh)) animated->UnbindBones();
    for (CBasicHelper* helper : m_helpers)
        if (helper != nullptr) helper->UnbindSkeleton();
    return 0;
}

// Can be repeated: ReleaseModel calls it and DeleteModel calls it again, when m_skeleton is
// already null.
int CModel::ReleaseSkeleton() {
    if (m_skeleton != nullptr) DetachSkeleton();
    return 0;
}

void CModel::SetAnimationTime(float time) {
    for (CMesh* mesh : m_meshes)
        if (CMeshAnim* animated = AsAnimated(mesh)) animated->SetAnimationTime(time);
    SetHelpersTime(time);
}

// Stops at the first failure, unlike AttachSkeleton, so the meshes before it already have the new
// pose. The attached skeleton stays as it is.
int CModel::SetBindPose(CSkeleton* skeleton, float time) {
    for (CMesh* mesh : m_meshes)
        if (CMeshAnim* animated = AsAnimated(mesh); animated != nullptr && animated->SetBindPose(skeleton, time) != 0)
            return -1;
    return 0;
}

void CModel::GetBoneNames(nuk::CVector<nuk::CStr>& names) {
    nuk::CVector<nuk::CStr> collected;
    for (CMesh* mesh : m_meshes) {
        CMeshAnim* animated = AsAnimated(mesh);
        if (animated == nullptr) continue;
        // Each part fills a list of its own, so a GetBoneNames that clears its argument, as this
        // one does, cannot wipe the names gathered so far.
        nuk::CVector<nuk::CStr> own;
        animated->GetBoneNames(own);
        for (const nuk::CStr& name : own) collected.Insert(collected.end(), 1, name);
    }
    for (CBasicHelper* helper : m_helpers) {
        if (helper == nullptr) continue;
        nuk::CVector<nuk::CStr> own;
        helper->GetBoneNames(own);
        for (const nuk::CStr& name : own) collected.Insert(collected.end(), 1, name);
    }
    // Earlier contents of names are dropped. The first occurrence keeps its place: a, b, a becomes
    // a, b.
    names.Clear();
    for (const nuk::CStr& name : collected) {
        bool seen = false;
        for (const nuk::CStr& kept : names)
            if (kept == name) seen = true;
        if (!seen) names.Insert(names.end(), 1, name);
    }
}
