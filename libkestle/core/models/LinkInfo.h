#pragma once
// CLinkInfo: ties an animated mesh or a model helper to bones of a skeleton by bone name (the
// LINKINFO block of model files), and turns the skeleton's bone matrices into the matrices
// its owner transforms itself or its vertices with.
//
// Link types: none (the owner follows no bone), normal (the whole owner follows its one
// parent bone) and skin (each vertex of an animated mesh blends up to four bones). A skin
// link information keeps a table of distinct skin links, one per combination of bones and
// weights, so that a combination's blended matrix is made once per update however many
// vertices share it.

#include <cstddef>
#include <unordered_map>

#include "NUK/Str.h"
#include "NUK/Vector.h"
#include "libkestle/core/math/Matrix.h"

class CBasicBone;
class CBasicSkeleton;
class CMemUsageList;
class LoadStream;
class SaveStream;

// One bone of a link.
struct SBoneLink {
    char* name = nullptr;        // owned; compared exactly
    CMat4 inverseBindMatrix;     // inverse of the pivot, or of the bone at the bind-pose time
    CMat4 pivotMatrix;           // the pivot as read, scale removed; what is written
    CMat4 currentMatrix;         // inverse bind matrix, then the bone's matrix at the time
    CBasicBone* bone = nullptr;  // not owned; null while unbound
};

// One distinct weight set of a skin link.
struct SSkinLink {
    int count = 0;         // 0..4
    int bones[4] = {};     // bone-link indices; the first count are meaningful
    float weights[4] = {};
    CMat4 matrix;          // the blended matrix
};

// Skin links compared with the one asked for by this thread's AddSkinLink calls: a count of
// the work it does, for tests.
long long SkinLinkCompareWork();

class CLinkInfo {
public:
    enum { LT_none = 0, LT_normal = 1, LT_skin = 2 };
    // Bones one vertex may blend.
    static constexpr int MAX_VERTEX_BONES = 4;

    // Link type none, time -1, no bones, flags clear.
    CLinkInfo();
    // Everything copied (names anew, bone pointers shared); the copy is marked changed.
    CLinkInfo(const CLinkInfo& other);
    CLinkInfo& operator=(const CLinkInfo&) = delete;
    virtual ~CLinkInfo();

    // Reads a LINKINFO body (after the LINKINFO keyword), replacing what the object held. 0,
    // or -1 after a load error (an unknown keyword: "unknown keyword in
    // CLinkInfo::LoadFromStream \"%s\"\n"; a name too long for the format, a BONES count below
    // 0 or above a skeleton's 128 bones or above what the file holds: a message naming the
    // file). Bone links read before the failure stay.
    int LoadFromStream(LoadStream& s);
    // Writes the body (after the caller's LINKINFO keyword); 0, or -1 for an unknown type.
    int SaveToStream(SaveStream& s);

    int GetLinkType() const { return m_linkType; }
    // Whether other holds what this one writes: the same link type and the same bone links
    // (names, and pivots bit for bit) in the same order.
    bool HoldsTheLinksOf(const CLinkInfo& other) const;
    // HoldsTheLinksOf once both have taken weighted vertices, whether or not either has yet: a
    // skin of one bone is then the normal link to that bone (SimplifySingleBoneSkin).
    bool HoldsTheLinksOfSimplified(const CLinkInfo& other) const;
    // The first bone link with exactly this name, or -1.
    int FindBoneIndex(const char* name) const;
    // The skin link with these bones and weights (the first count of each compared byte for
    // byte), appended when there is none. -1 (nothing added) for a count outside 0..4 or a
    // bone index that names no bone link.
    int AddSkinLink(int count, const float* weights, const int* bones);
    // Whether this is a skin link of exactly one bone.
    bool IsSingleBoneSkin() const { return m_linkType == LT_skin && m_boneLinkCount == 1; }
    // A skin link of exactly one bone becomes a normal link without skin links.
    void SimplifySingleBoneSkin();
    // Where the link type's keyword (NONE, NORMAL, SKIN) stood in the body last read
    // (LoadStream::LastReadStart), or -1.
    long long GetTypePlace() const { return m_typePlace; }
    // names is replaced by the bone-link names in order.
    void GetBoneNames(nuk::CVector<nuk::CStr>& names) const;

    // Looks every bone up in skeleton: 0 when all were found, else -1 after "missing bone
    // \"%s\"\n" for each one missing (those stay unbound).
    int BindBones(CBasicSkeleton* skeleton);
    void UnbindBones();
    // Every inverse bind matrix becomes the inverse of its bone's matrix at time; -1 at the
    // first bone the skeleton lacks.
    int SetBindPose(CBasicSkeleton* skeleton, float time);
    // Recomputes the current matrices (and the skin links' blends) for time; marks changed.
    void SetAnimationTime(float time);

    // The current matrix of bone link i; the identity for an index without a bone link.
    const CMat4* GetBoneMatrix(int i) const;
    // n rotated by the skin link's blended matrix and made unit length.
    void TransformNormal(CVec3& n, int skinLink) const;
    // The point through the skin link's matrix (divided by w), the normal rotated and made
    // unit length. An index without a skin link copies both through.
    void TransformPointAndNormal(const CVec3& p, const CVec3& n, CVec3& pOut, CVec3& nOut, int skinLink) const;

    bool IsChanged() const { return m_changed; }
    void ClearChanged() { m_changed = false; }
    bool IsBound() const { return m_bound; }
    float GetTime() const { return m_time; }
    int GetBoneLinkCount() const { return m_boneLinkCount; }
    const SBoneLink& GetBoneLink(int i) const { return m_boneLinks[i]; }
    int GetSkinLinkCount() const { return int(m_skinLinks.Size()); }
    const SSkinLink& GetSkinLink(int i) const { return m_skinLinks[unsigned(i)]; }

    // The size of the object, its bone links and skin links, for the owner's report.
    int GetMemBytes() const;

private:
    void Clear();
    void AllocBoneLinks(int count);
    void FillBoneLink(const char* name, const CMat4& matrix);
    // Right after FillBoneLink with the matrix read at place: notes a pivot kept otherwise
    // than read (see ScaleFreePivot) as replaced.
    void NoteReplacedPivot(LoadStream& s, const CMat4& read, long long place) const;
    void BlendSkinLink(SSkinLink& link) const;
    // Whether other has the same bone links: names, and pivots bit for bit, in the same order.
    bool HasTheBoneLinksOf(const CLinkInfo& other) const;
    // The load error at a keyword (GetKey's answer key) that has no place where it stands: -1.
    int Refuse(LoadStream& s, int key);
    // Reads the next keyword: 0 when it is id, else Refuse's -1.
    int Expect(LoadStream& s, int id);

    nuk::CVector<SSkinLink> m_skinLinks;
    // The skin links by a hash of their bones and weights: a vertex of a skin finds the link it
    // shares with others at a compare or so, however many distinct links there are.
    std::unordered_multimap<size_t, unsigned> m_skinLinksByHash;
    int m_linkType = LT_none;
    long long m_typePlace = -1;
    SBoneLink* m_boneLinks = nullptr;  // new[] of m_boneLinkCapacity
    int m_boneLinkCapacity = 0;
    int m_boneLinkCount = 0;
    float m_time = -1.0f;
    bool m_bound = false;
    bool m_changed = false;
};
