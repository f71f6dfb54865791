#pragma once
// CMeshAnim: the mesh that follows a skeleton (ANIMATED_MESH blocks). A CMesh with link
// information that ties it to bones by name and, for a skin link, one record per vertex that
// names up to four bones with weights. A skin mesh is skinned on the processor before it is
// uploaded; a normal-link mesh is drawn under the matrix of its one bone.
//
// The vertices read are the rest pose. Skinning keeps a copy of the rest positions, normals
// and tangents and writes the skinned ones into the vertices; saving and copying give the
// rest pose back, so the deformation never becomes the next rest pose.

#include "libkestle/core/models/Mesh.h"

class CBasicSkeleton;

// The weighted vertices that this thread's animated mesh readers passed over to find the bones
// they name or to link them to a LINKINFO given again: a count of the work, for tests.
long long WeightedVertexRelinkWork();
// The bone-link records that this thread's animated mesh readers made and moved while reading
// WVERTS: they grow with the vertices read, so a count a file announces and does not hold costs
// a few records, never one per vertex announced; a count of the work, for tests.
long long BoneLinkSlotWork();

// The bones one vertex blends.
struct SVertexBoneLink {
    int count = 0;           // 0..MAX_VERTEX_BONES
    float weights[4] = {};
    int bones[4] = {};       // bone-link indices of the link information
    int skinLink = -1;       // the link information's skin link of this combination
};

class CMeshAnim : public CMesh {
public:
    static constexpr int MAX_VERTEX_BONES = 4;

    CMeshAnim();
    // The mesh part in its rest pose, the bone-link records and a copy of the link
    // information.
    CMeshAnim(const CMeshAnim& other);
    ~CMeshAnim() override;

    int GetMeshType() const override { return 1; }
    // Reads an ANIMATED_MESH block: 0 (an unknown keyword ends it after "unknown keyword in
    // MeshAnim \"%s\"\n"), -1 when its link information or a part of it is refused (a load
    // error names the file).
    int LoadFromStream(LoadStream& s) override;
    // Writes the block with the rest pose; 0.
    int SaveToStream(SaveStream& s) override;
    // Skins (with a skin link) and uploads.
    void UpdateVertexArray() override;
    // Frees the vertex buffer; the next draw skins and uploads again from the rest pose.
    void FreeVertexBuffer() override;
    void Show4MatMan(int flags, bool useArrays, unsigned arrayMask, const int texcoordSets[16],
                     const CGenericAttribList* inputs, const nuk::CVector<int>* groupLengths) override;
    CLinkInfo* GetLinkInfo() override { return m_linkInfo; }
    // The link information takes the time (nothing without one).
    virtual void SetAnimationTime(float time);

    // The link information's operations; without one BindBones and SetBindPose answer -1.
    int BindBones(CBasicSkeleton* skeleton);
    void UnbindBones();
    int SetBindPose(CBasicSkeleton* skeleton, float time);
    void GetBoneNames(nuk::CVector<nuk::CStr>& names);

    // Writes the skinned positions, normals and tangents into the vertices (a skin link
    // only), keeping the rest pose aside the first time.
    void SkinVertices();
    // Puts the rest pose back into the vertices.
    void RestoreRestPose();

    int GetBoneLinkCount() const { return m_boneLinkCount; }
    const SVertexBoneLink& GetBoneLink(int v) const { return m_boneLinks[v]; }

private:
    bool HasSkin() const;
    // Offset of the tangents in the per-vertex generic data, or -1.
    int TangentPlace() const;
    void FreeRestPose();
    // The weighted vertices while LINKINFO blocks given again after them wait to take them
    // (MeshAnimBlock.cpp).
    struct SRelinking;

    // Reading steps; each answers false after a load error naming the file.
    bool ReadWeightedVertices(LoadStream& s);
    // What link, taking the weighted vertices that stood at wvertsPlace (weighted: some vertex
    // blends a bone), leaves of them, noted: a skin of one bone is the normal link to it, and
    // a link without a skin uses no weight.
    static void NoteWhatTheLinkLeaves(LoadStream& s, const CLinkInfo& link, long long wvertsPlace, bool weighted);
    // Whether link, given again after the weighted vertices, holds every bone they name. False
    // (the block refused, named at the link's LINKINFO keyword, which stood at linkPlace) when
    // it lacks one.
    bool CheckBonesNamed(LoadStream& s, const CLinkInfo& link, SRelinking& relinking, long long linkPlace);
    // The weighted vertices that wait for the link held find their bones again by name in it,
    // once, however many links were given after them; a skin of one bone then becomes the
    // normal link to it. False when no memory was left for the skin links.
    bool RelinkWeightedVertices(SRelinking& relinking);

    SVertexBoneLink* m_boneLinks = nullptr;  // new[]; one per vertex read by WVERTS
    int m_boneLinkCount = 0;
    CLinkInfo* m_linkInfo = nullptr;         // owned
    float* m_restPositionsNormals = nullptr;  // 6 floats per vertex
    float* m_restTangents = nullptr;          // 4 floats per vertex
    int m_restCount = 0;                      // vertices the rest copies hold
    bool m_reskin = false;                    // the vertices no longer hold the skinned pose
};
