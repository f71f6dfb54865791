/*
 * Deforms a mesh by its bones on the processor and draws it. A draw through Show4MatMan either
 * multiplies the matrix of a single bone into the GL matrix or, for a skin link, rewrites the
 * vertices when the link information reports a change or m_reskin is set. SkinVertices reads from
 * rest copies that it captures on first use and writes into the base mesh's vertices, so repeated
 * poses do not accumulate. RestoreRestPose copies the other way and sets m_reskin, which makes the
 * next draw of a skin mesh deform it again. The skeleton calls are forwarded to the link
 * information and do nothing, or answer -1, without one.
 */
#include "libkestle/core/models/MeshAnim.h"

#include <GL/gl.h>

#include <cstdlib>
#include <cstring>

#include "NUK/Assert.h"
#include "libkestle/core/models/LinkInfo.h"
#include "libkestle/core/models/MeshParams.h"
#include "libkestle/core/shaders/ProgramManager.h"
#include "libkestle/core/stats/ProfileScope.h"

namespace {

// Buffer usages of the vertex-array manager: skinned vertices change as the bones move.
constexpr int kUsageStream = 0;
constexpr int kUsageStatic = 3;

}  // namespace

CMeshAnim::CMeshAnim() = default;

// The new object owns separate copies of the records, link information and rest arrays. Their
// pointers start null and their counts 0, so leaving early still gives an object the destructor
// can release.
CMeshAnim::CMeshAnim(const CMeshAnim& other) : CMesh(other) {
    if (other.m_boneLinkCount > 0) {
        m_boneLinks = new SVertexBoneLink[size_t(other.m_boneLinkCount)];
        std::memcpy(static_cast<void*>(m_boneLinks), other.m_boneLinks, sizeof(SVertexBoneLink) * size_t(other.m_boneLinkCount));
        m_boneLinkCount = other.m_boneLinkCount;
    }
    if (other.m_linkInfo != nullptr) m_linkInfo = new CLinkInfo(*other.m_linkInfo);
    // The copy starts from the rest pose, whatever pose the source was drawn in.
    if (other.m_restPositionsNormals != nullptr && other.m_restCount == m_vertexCount && m_vertexCount > 0) {
        const size_t count = size_t(other.m_restCount);
        m_restPositionsNormals = static_cast<float*>(std::malloc(count * 6 * sizeof(float)));
        if (m_restPositionsNormals == nullptr) return;
        std::memcpy(m_restPositionsNormals, other.m_restPositionsNormals, count * 6 * sizeof(float));
        if (other.m_restTangents != nullptr) {
            m_restTangents = static_cast<float*>(std::malloc(count * 4 * sizeof(float)));
            if (m_restTangents != nullptr) std::memcpy(m_restTangents, other.m_restTangents, count * 4 * sizeof(float));
        }
        // Set before the call below, because RestoreRestPose returns at once when m_restCount
        // differs from m_vertexCount.
        m_restCount = other.m_restCount;
        RestoreRestPose();
    }
}

// The rest copies come from malloc and the bone-link records from new[], so each is released by
// its own counterpart.
CMeshAnim::~CMeshAnim() {
    FreeRestPose();
    delete[] m_boneLinks;
    delete m_linkInfo;
}

// Leaves null pointers and a zero count, so it can be called again and SkinVertices will capture a
// new rest pose.
void CMeshAnim::FreeRestPose() {
    std::free(m_restPositionsNormals);
    std::free(m_restTangents);
    m_restPositionsNormals = nullptr;
    m_restTangents = nullptr;
    m_restCount = 0;
}

// True implies that m_linkInfo is not null; SkinVertices and Show4MatMan dereference it on that
// basis.
bool CMeshAnim::HasSkin() const { return m_linkInfo != nullptr && m_linkInfo->GetLinkType() == CLinkInfo::LT_skin; }

// The offset is counted in floats within one vertex's generic data, and the last matching
// attribute wins. All four floats must fit: with 7 floats per vertex, offset 3 passes (3 + 4 = 7)
// and offset 4 is passed over.
int CMeshAnim::TangentPlace() const {
    if (m_genAttribsData == nullptr) return -1;
    int place = -1;
    for (const SGenericAttrib& a : m_genericAttribs)
        if (a.kind == GAK_tangent && !a.stateOnly && a.size >= 4 && a.offset >= 0 && a.offset + 4 <= m_genAttribsFloatSize)
            place = a.offset;
    return place;
}

// ---- Skeleton --------------------------------------------------------------------------------

void CMeshAnim::SetAnimationTime(float time) {
    if (m_linkInfo != nullptr) m_linkInfo->SetAnimationTime(time);
}

int CMeshAnim::BindBones(CBasicSkeleton* skeleton) { return m_linkInfo != nullptr ? m_linkInfo->BindBones(skeleton) : -1; }

void CMeshAnim::UnbindBones() {
    if (m_linkInfo != nullptr) m_linkInfo->UnbindBones();
}

int CMeshAnim::SetBindPose(CBasicSkeleton* skeleton, float time) {
    return m_linkInfo != nullptr ? m_linkInfo->SetBindPose(skeleton, time) : -1;
}

void CMeshAnim::GetBoneNames(nuk::CVector<nuk::CStr>& names) {
    if (m_linkInfo != nullptr) m_linkInfo->GetBoneNames(names);
}

// ---- Skinning --------------------------------------------------------------------------------

void CMeshAnim::SkinVertices() {
    if (!HasSkin() || m_vertices == nullptr) return;
    // Without three-float normals only positions and tangents are deformed; the rest normals are
    // stored as zeros and never written back.
    const bool normals = m_attribSizes[vfa_Normal] == 3;
    if (!normals) NUK_ASSERT_RLS("vertAttribSizes[vfa_Normal]");
    CProgramManager* programs = GetMeshProgramManager();
    if (programs != nullptr && programs->GetTangentParamId() != -1) {
        SMeshParamDesc tangent;
        if (GetMeshParamDesc(programs->GetTangentParamId(), tangent, true) && tangent.size != 4)
            NUK_ASSERT_RLS("PROGRAM_MANAGER->GetParam(PROGRAM_MANAGER->GetTangentParamId())->GetSize() == 4");
    }
    const int tangentPlace = TangentPlace();
    const int normalAt = AttribOffset(vfa_Normal);

    // Rest copies for another vertex count cannot be matched to these vertices, so they are
    // dropped and the current vertices become the new rest pose.
    if (m_restPositionsNormals != nullptr && m_restCount != m_vertexCount) FreeRestPose();
    // Captured only while no copy exists, since later the vertices hold a deformed pose. Each
    // vertex takes six floats, position then normal: vertex 2 has its position at 12 to 14 and its
    // normal at 15 to 17.
    if (m_restPositionsNormals == nullptr && m_vertexCount > 0) {
        m_restPositionsNormals = static_cast<float*>(std::malloc(size_t(m_vertexCount) * 6 * sizeof(float)));
        if (m_restPositionsNormals == nullptr) return;
        for (int v = 0; v < m_vertexCount; ++v) {
            const float* from = m_vertices + size_t(v) * m_floatsPerVertex;
            float* to = m_restPositionsNormals + size_t(v) * 6;
            to[0] = from[0], to[1] = from[1], to[2] = from[2];
            to[3] = normals ? from[normalAt] : 0.f;
            to[4] = normals ? from[normalAt + 1] : 0.f;
            to[5] = normals ? from[normalAt + 2] : 0.f;
        }
        m_restCount = m_vertexCount;
    }
    // Tested apart from the positions, so tangents that appear after the first skinning still get
    // a rest copy. If this allocation fails, positions and normals are skinned and the tangents
    // stay as they are.
    if (tangentPlace >= 0 && m_restTangents == nullptr && m_restCount > 0) {
        m_restTangents = static_cast<float*>(std::malloc(size_t(m_restCount) * 4 * sizeof(float)));
        if (m_restTangents != nullptr)
            for (int v = 0; v < m_restCount; ++v)
                std::memcpy(m_restTangents + size_t(v) * 4, m_genAttribsData + size_t(v) * m_genAttribsFloatSize + tangentPlace,
                            4 * sizeof(float));
    }

    for (int v = 0; v < m_restCount; ++v) {
        // A vertex without a bone-link record keeps its rest pose.
        const int skinLink = v < m_boneLinkCount ? m_boneLinks[v].skinLink : -1;
        const float* rest = m_restPositionsNormals + size_t(v) * 6;
        CVec3 position, normal;
        // The input is the rest pose, not the vertex's present value, so the result depends only
        // on the current bones.
        m_linkInfo->TransformPointAndNormal(CVec3(rest[0], rest[1], rest[2]), CVec3(rest[3], rest[4], rest[5]), position,
                                            normal, skinLink);
        float* to = m_vertices + size_t(v) * m_floatsPerVertex;
        to[0] = position.x, to[1] = position.y, to[2] = position.z;
        if (normals) to[normalAt] = normal.x, to[normalAt + 1] = normal.y, to[normalAt + 2] = normal.z;
        if (tangentPlace >= 0 && m_restTangents != nullptr) {
            const float* restTangent = m_restTangents + size_t(v) * 4;
            CVec3 tangent(restTangent[0], restTangent[1], restTangent[2]);
            m_linkInfo->TransformNormal(tangent, skinLink);
            float* out = m_genAttribsData + size_t(v) * m_genAttribsFloatSize + tangentPlace;
            // Only the first three floats are a direction to transform; the fourth is carried over
            // from the rest tangent.
            out[0] = tangent.x, out[1] = tangent.y, out[2] = tangent.z, out[3] = restTangent[3];
        }
    }
    // Reached only after a full pass; the early returns above leave the flag as it was.
    m_reskin = false;
}

// The rest copies are kept, so a later SkinVertices starts from them without capturing again.
void CMeshAnim::RestoreRestPose() {
    if (m_restPositionsNormals == nullptr || m_restCount != m_vertexCount || m_vertices == nullptr) return;
    const bool normals = m_attribSizes[vfa_Normal] == 3;
    const int normalAt = AttribOffset(vfa_Normal);
    const int tangentPlace = TangentPlace();
    for (int v = 0; v < m_restCount; ++v) {
        const float* rest = m_restPositionsNormals + size_t(v) * 6;
        float* to = m_vertices + size_t(v) * m_floatsPerVertex;
        to[0] = rest[0], to[1] = rest[1], to[2] = rest[2];
        if (normals) to[normalAt] = rest[3], to[normalAt + 1] = rest[4], to[normalAt + 2] = rest[5];
        if (tangentPlace >= 0 && m_restTangents != nullptr)
            std::memcpy(m_genAttribsData + size_t(v) * m_genAttribsFloatSize + tangentPlace, m_restTangents + size_t(v) * 4,
                        4 * sizeof(float));
    }
    // The positions have just been replaced, so the box is computed again from the rest pose.
    RecomputeBoundingBox();
    m_reskin = true;
}

void CMeshAnim::UpdateVertexArray() {
    const bool skin = HasSkin();
    if (skin) SkinVertices();
    UploadBuffers(skin ? kUsageStream : kUsageStatic);
}

// With the buffer gone, unchanged bones must not let the next draw skip UpdateVertexArray, so the
// flag forces it for a skin mesh.
void CMeshAnim::FreeVertexBuffer() {
    CMesh::FreeVertexBuffer();
    m_reskin = true;
}

void CMeshAnim::Show4MatMan(int flags, bool useArrays, unsigned arrayMask, const int texcoordSets[16],
                            const CGenericAttribList* inputs, const nuk::CVector<int>* groupLengths) {
    KESTLE_PROFILE_ZONE("CMeshAnim_Show4MatMan");
    // Comes before skinning, which deforms only the tangents that TangentPlace finds at that
    // moment.
    EnsureTangents(inputs);
    bool pushed = false;
    if (m_linkInfo != nullptr && m_linkInfo->GetLinkType() == CLinkInfo::LT_normal) {
        glPushMatrix();
        // The vertices stay in their rest pose here; bone 0 moves the whole mesh through the
        // matrix.
        glMultMatrixf(m_linkInfo->GetBoneMatrix(0)->m);
        pushed = true;
    } else if (HasSkin() && (m_linkInfo->IsChanged() || m_reskin)) {
        // If two draws follow each other with no bone change, the first skins and uploads, and the
        // second skips this because both conditions have been cleared.
        UpdateVertexArray();
        m_linkInfo->ClearChanged();
    }
    EnsureUploaded();
    DrawMainPass(flags, useArrays, arrayMask, texcoordSets, inputs, groupLengths);
    if (flags & MSF_wireframe) DrawWireframe();
    if ((flags & MSF_normals) && m_attribSizes[vfa_Normal] != 0) DrawNormals();
    // Popped only if pushed, to keep the matrix stack balanced. The wireframe and normals are
    // drawn under the bone's matrix, the bounding box after it is removed.
    if (pushed) glPopMatrix();
    if (flags & MSF_boundingBox) DrawBoundingBox();
}
