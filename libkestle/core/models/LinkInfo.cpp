/*
 * Keeps a list of bone links, each a bone name with its pivot, and turns a skeleton's pose into
 * matrices for the owner. LoadFromStream fills the list, BindBones then finds the bones by name,
 * and SetAnimationTime computes one matrix per bone link and from those one blended matrix per
 * skin link. AddSkinLink needs the bone links in place first, since it checks bone indices against
 * them. The transform methods only read the blended matrices, so they give the pose of the last
 * SetAnimationTime. Saving writes names and pivots, not the computed matrices.
 */
#include "libkestle/core/models/LinkInfo.h"

#include <cmath>
#include <cstring>
#include <functional>
#include <string_view>

#include "libkestle/core/app/Console.h"
#include "libkestle/core/models/BasicSkeleton.h"
#include "libkestle/core/models/Bone.h"
#include "libkestle/core/models/ModelConsole.h"
#include "libkestle/core/models/SkeletalStreams.h"
#include "libkestle/core/models/StreamBounds.h"
#include "libkestle/core/streams/Loader.h"
#include "libkestle/core/streams/NumberText.h"
#include "libkestle/core/streams/SaveStream.h"

namespace {

// Ids mode: the ids are part of the binary file format.
enum {
    IDX_NONE = 1,
    IDX_NORMAL,
    IDX_SKIN,
    IDX_PARENT,
    IDX_END_OF_PARENT,
    IDX_PIVOT,
    IDX_BONES,
    IDX_BONE,
    IDX_END_OF_BONE,
    IDX_END_OF_BONES,
    IDX_LINK_TYPE,
    IDX_END_OF_LINKINFO,
    // Ids start at 1 without gaps, so the last id, 12, is also the number of keywords. A keyword
    // put in the middle would shift the ids after it and change the binary format.
    kLinkKeywordCount = IDX_END_OF_LINKINFO
};
// Entry i is the word of id i + 1; this order, the enum and kLinkIds have to change together.
const char* const kLinkWords[kLinkKeywordCount] = {"NONE",  "NORMAL",      "SKIN",         "PARENT",
                                                    "END_OF_PARENT", "PIVOT", "BONES", "BONE",
                                                    "END_OF_BONE", "END_OF_BONES", "LINK_TYPE", "END_OF_LINKINFO"};
const int kLinkIds[kLinkKeywordCount] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};

constexpr int kMatrixFloats = 16;

// Skin links compared by this thread (see SkinLinkCompareWork).
thread_local long long t_skinLinksCompared = 0;

// A hash of the first count bones and weights, over the bytes AddSkinLink compares.
size_t SkinLinkHash(int count, const float* weights, const int* bones) {
    // Starting from the count keeps sets of different sizes apart and gives an empty set a hash
    // without reading either array.
    size_t hash = std::hash<int>()(count);
    const auto mix = [&hash](const void* bytes, size_t size) {
        hash ^= std::hash<std::string_view>()(std::string_view(static_cast<const char*>(bytes), size)) +
                0x9e3779b97f4a7c15ULL + (hash << 6) + (hash >> 2);
    };
    if (count > 0) {
        // Equal bytes give equal hashes, which is what AddSkinLink's memcmp needs. Weights 0.0 and
        // -0.0 differ in their bytes, so they count as different in both places.
        mix(weights, size_t(count) * sizeof(float));
        mix(bones, size_t(count) * sizeof(int));
    }
    return hash;
}

// The caller owns the copy and frees it with delete[], as Clear does for bone names. text must not
// be null.
char* CopyOf(const char* text) {
    const size_t length = std::strlen(text);
    char* copy = new char[length + 1];
    std::memcpy(copy, text, length + 1);
    return copy;
}

// Built on first use and kept until the program ends, so GetBoneMatrix can hand out its address.
const CMat4& Identity() {
    static const CMat4 identity = [] {
        CMat4 m;
        m.SetIdentity();
        return m;
    }();
    return identity;
}

// How far the upper 3x3 of a pivot may be from orthonormal and still be taken as the rotation
// it stands for: well above what rounding leaves in a rotation written with 7 digits and read
// back, well below any scale or shear a model would carry.
constexpr double kRotationTolerance = 1e-5;

// Whether the upper 3x3 of m is a rotation (orthonormal, not mirroring) as far as the text form
// can tell: its entries are judged as the text form writes them, so that a pivot gives the
// same answer whether it comes back from a text or from a binary file.
bool IsWrittenRotation(const CMat4& m) {
    double e[3][3];  // e[c][r]: column c of the upper 3x3
    for (int c = 0; c < 3; ++c)
        for (int r = 0; r < 3; ++r) {
            char text[kNumberTextCapacity];
            // Each entry goes to text and back, so the test sees the rounded digits a text file
            // would hold and not the float's own.
            FormatTokenFloat(text, m.m[4 * c + r]);
            e[c][r] = ParseTokenFloat(text);
        }
    // Covers the six column pairs with a <= b: a column with itself must give 1, two different
    // columns 0. A column of length 1.001 gives about 1.002, which is 0.002 off and far beyond the
    // tolerance.
    for (int a = 0; a < 3; ++a)
        for (int b = a; b < 3; ++b) {
            const double dot = e[a][0] * e[b][0] + e[a][1] * e[b][1] + e[a][2] * e[b][2];
            // A NaN fails the comparison too.
            if (!(std::fabs(dot - (a == b ? 1.0 : 0.0)) <= kRotationTolerance)) return false;
        }
    // Orthonormal columns have a determinant near 1 or -1, so the sign alone decides. A mirroring
    // such as diagonal -1, 1, 1 passes the dot products and is turned down here.
    const double det = e[0][0] * (e[1][1] * e[2][2] - e[1][2] * e[2][1]) -
                       e[1][0] * (e[0][1] * e[2][2] - e[0][2] * e[2][1]) +
                       e[2][0] * (e[0][1] * e[1][2] - e[0][2] * e[1][1]);
    return det > 0.0;
}

bool HasFiniteUpper(const CMat4& m) {
    for (int c = 0; c < 3; ++c)
        for (int r = 0; r < 3; ++r)
            if (!std::isfinite(m.m[4 * c + r])) return false;
    return true;
}

// The pivot without its scale: the rotation of its polar decomposition and its translation,
// last row 0 0 0 1. A pivot that already is a rotation keeps its upper 3x3 as it stands: the
// decomposition would move its last digits (and turn a rounding residue such as 3e-08 into
// another) at every load, and a model would not come back the same through a save and a load.
// So does one with an entry that is not a finite number, of which no rotation can be made.
CMat4 ScaleFreePivot(const CMat4& read) {
    CMat4 pivot = read;
    if (!HasFiniteUpper(read) || IsWrittenRotation(read)) {
        // Elements 3, 7, 11 and 15 are the last row, as column c starts at 4 * c. The
        // decomposition is skipped on this path, so the row is set by hand.
        pivot.m[3] = pivot.m[7] = pivot.m[11] = 0.0f;
        pivot.m[15] = 1.0f;
    } else {
        // Reached only with finite entries that are no rotation: a pivot scaled by 2 has column
        // dot products of 4 instead of 1 and comes here.
        pivot.RemoveScale();
    }
    return pivot;
}

}  // namespace

// The count is not reset here, so the work of a piece of code is the difference between two
// readings on the same thread.
long long SkinLinkCompareWork() { return t_skinLinksCompared; }

CLinkInfo::CLinkInfo() = default;

// The hash table stores positions in m_skinLinks, so it stays right when both are copied together.
// The place of the type keyword is not copied: GetTypePlace answers -1 until the copy itself loads
// a body.
CLinkInfo::CLinkInfo(const CLinkInfo& other)
    : m_skinLinks(other.m_skinLinks),
      m_skinLinksByHash(other.m_skinLinksByHash),
      m_linkType(other.m_linkType),
      m_time(other.m_time),
      m_bound(other.m_bound),
      m_changed(true) {
    AllocBoneLinks(other.m_boneLinkCount);
    for (int i = 0; i < other.m_boneLinkCount; ++i) {
        const SBoneLink& from = other.m_boneLinks[i];
        SBoneLink& to = m_boneLinks[i];
        // Each object deletes its own names, so sharing the pointer would free it twice.
        to.name = CopyOf(from.name != nullptr ? from.name : "");
        to.inverseBindMatrix = from.inverseBindMatrix;
        to.pivotMatrix = from.pivotMatrix;
        to.currentMatrix = from.currentMatrix;
        to.bone = from.bone;
    }
    m_boneLinkCount = other.m_boneLinkCount;
}

CLinkInfo::~CLinkInfo() { Clear(); }

// Frees the names before the array that holds their pointers. Links from m_boneLinkCount on were
// never filled and own no name. Skin links and their hash table go together, since the table's
// positions mean nothing without the list.
void CLinkInfo::Clear() {
    for (int i = 0; i < m_boneLinkCount; ++i) delete[] m_boneLinks[i].name;
    delete[] m_boneLinks;
    m_boneLinks = nullptr;
    m_boneLinkCapacity = 0;
    m_boneLinkCount = 0;
    m_skinLinks.Clear();
    m_skinLinksByHash.clear();
    m_linkType = LT_none;
    m_time = -1.0f;
    m_bound = false;
    m_changed = false;
}

// Overwrites m_boneLinks without freeing it, so the object must hold no array: the copy
// constructor starts with none and LoadFromStream calls Clear first. The count stays as it is;
// FillBoneLink raises it link by link.
void CLinkInfo::AllocBoneLinks(int count) {
    m_boneLinks = count > 0 ? new SBoneLink[size_t(count)] : nullptr;
    m_boneLinkCapacity = m_boneLinks != nullptr ? count : 0;
    for (int i = 0; i < m_boneLinkCapacity; ++i) {
        m_boneLinks[i].inverseBindMatrix.SetIdentity();
        m_boneLinks[i].pivotMatrix.SetIdentity();
        m_boneLinks[i].currentMatrix.SetIdentity();
    }
}

void CLinkInfo::FillBoneLink(const char* name, const CMat4& matrix) {
    // With the array full, or none allocated, the link is dropped without a message, so callers
    // allocate for the whole count beforehand.
    if (m_boneLinkCount >= m_boneLinkCapacity) return;
    SBoneLink& link = m_boneLinks[m_boneLinkCount];
    const CMat4 pivot = ScaleFreePivot(matrix);
    link.name = CopyOf(name);
    // The inverse is made from the pivot without its scale, the same one that is saved, so a saved
    // and reloaded link gets its bind matrix from the same pivot.
    pivot.GetInverse(&link.inverseBindMatrix);
    link.pivotMatrix = pivot;
    // Raised last, so the count covers only links that have their name and matrices.
    ++m_boneLinkCount;
}

// Compares with the link filled last, so it has to run before the next FillBoneLink. The compare
// is by bytes: a last row entry read as -0 and kept as 0 is noted too.
void CLinkInfo::NoteReplacedPivot(LoadStream& s, const CMat4& read, long long place) const {
    if (m_boneLinkCount < 1) return;
    const CMat4& kept = m_boneLinks[m_boneLinkCount - 1].pivotMatrix;
    // The pivot kept (its scale taken out, its last row 0 0 0 1) is what is written.
    if (std::memcmp(kept.m, read.m, sizeof kept.m) != 0) s.NoteDroppedInput(di_replacedValue, "PIVOT", place);
}

int CLinkInfo::Refuse(LoadStream& s, int key) {
    // A keyword of the block out of its place (a second PIVOT of a bone) is what the file is
    // refused for: the converter names its line and word.
    NoteKeywordOutOfPlace(s, key);
    ModelPrintf(MT_LOAD_ERROR, 1, "unknown keyword in CLinkInfo::LoadFromStream \"%s\"\n", s.GetTokenBuffer());
    return -1;
}

// Gives the body its fixed order: a keyword that is known but comes at the wrong point is refused
// just like an unknown one.
int CLinkInfo::Expect(LoadStream& s, int id) {
    const int key = s.GetKey();
    return key == id ? 0 : Refuse(s, key);
}

// ---- Reading and writing -----------------------------------------------------------------------

int CLinkInfo::LoadFromStream(LoadStream& s) {
    Clear();
    s.SetKeywordIds(kLinkWords, kLinkIds, nullptr, kLinkKeywordCount);
    if (Expect(s, IDX_LINK_TYPE) != 0) return -1;
    CMat4 matrix;
    const int type = s.GetKey();
    // Has to be taken before the next read, which would move LastReadStart on to another word.
    m_typePlace = s.LastReadStart();
    switch (type) {
        case IDX_NONE: m_linkType = LT_none; break;
        case IDX_NORMAL: {
            m_linkType = LT_normal;
            if (Expect(s, IDX_PARENT) != 0) return -1;
            const char* name = ReadSkeletalName(s, "LINKINFO PARENT");
            if (name == nullptr) return -1;
            // The name is needed only after the PIVOT and its matrix have been read, so it is kept
            // here meanwhile; the extra char is for the closing zero.
            char parent[kMaxSkeletalNameLength + 1];
            std::strcpy(parent, name);
            if (Expect(s, IDX_PIVOT) != 0) return -1;
            const long long pivotPlace = s.LastReadStart();
            s.GetMatrix(matrix.m);
            AllocBoneLinks(1);
            FillBoneLink(parent, matrix);
            NoteReplacedPivot(s, matrix, pivotPlace);
            if (Expect(s, IDX_END_OF_PARENT) != 0) return -1;
            break;
        }
        case IDX_SKIN: {
            m_linkType = LT_skin;
            if (Expect(s, IDX_BONES) != 0) return -1;
            const long long bonesPlace = s.LastReadStart();
            const int n = s.GetInt();
            // Checked before AllocBoneLinks, so a wrong count never sizes the array. Each bone has
            // a pivot of 16 numbers: 3 bones need at least 48 still to come. A count of 0 passes,
            // and END_OF_BONES must then follow at once.
            if (n < 0 || n > kMaxSkeletonBones || !StreamCanHoldNumbers(s, (long long)n * kMatrixFloats, 4)) {
                s.NoteDroppedInput(di_lost, "BONES", bonesPlace);
                ModelPrintf(MT_LOAD_ERROR, 1, "LINKINFO in \"%s\": BONES %i is not a count of 0 to %i bones the file holds\n",
                            s.GetFileName(), n, kMaxSkeletonBones);
                return -1;
            }
            AllocBoneLinks(n);
            // A file that ends inside the bones BONES announces is named at BONES, as a count
            // found too large before the bones are read is.
            const auto refuseBone = [&]() {
                if (s.Eof()) s.NoteDroppedInput(di_lost, "BONES", bonesPlace);
                return -1;
            };
            for (int i = 0; i < n; ++i) {
                if (Expect(s, IDX_BONE) != 0) return refuseBone();
                const char* name = ReadSkeletalName(s, "LINKINFO BONE");
                if (name == nullptr) return refuseBone();
                char bone[kMaxSkeletalNameLength + 1];
                std::strcpy(bone, name);
                if (Expect(s, IDX_PIVOT) != 0) return refuseBone();
                const long long pivotPlace = s.LastReadStart();
                s.GetMatrix(matrix.m);
                // Filled before END_OF_BONE is checked, so a bone whose closing keyword is wrong
                // is still in the list after the failure.
                FillBoneLink(bone, matrix);
                NoteReplacedPivot(s, matrix, pivotPlace);
                if (Expect(s, IDX_END_OF_BONE) != 0) return refuseBone();
            }
            if (Expect(s, IDX_END_OF_BONES) != 0) return -1;
            break;
        }
        default: return Refuse(s, type);
    }
    // All three types end here; NONE has nothing between its keyword and this one.
    return Expect(s, IDX_END_OF_LINKINFO);
}

int CLinkInfo::SaveToStream(SaveStream& s) {
    s.SetKeywordIds(kLinkWords, kLinkIds, nullptr, kLinkKeywordCount);
    s.IncIndent();
    // The line is left open, because the type keyword written in the switch belongs on it.
    s.WriteKey(IDX_LINK_TYPE);
    switch (m_linkType) {
        case LT_none: s.WriteKey(IDX_NONE); s.EndLine(); break;
        case LT_normal: {
            s.WriteKey(IDX_NORMAL);
            s.EndLine();
            // LoadFromStream demands PARENT and PIVOT after NORMAL, so a normal link without a
            // bone still writes both, with an empty name and the identity.
            const SBoneLink* link = m_boneLinkCount > 0 ? &m_boneLinks[0] : nullptr;
            s.WriteKeyStringLine(IDX_PARENT, link != nullptr ? link->name : "");
            s.IncIndent();
            s.WriteKey(IDX_PIVOT);
            s.WriteMatrixLine(link != nullptr ? link->pivotMatrix.m : Identity().m);
            s.DecIndent();
            s.WriteKeyLine(IDX_END_OF_PARENT);
            break;
        }
        case LT_skin: {
            s.WriteKey(IDX_SKIN);
            s.EndLine();
            s.WriteKeyIntLine(IDX_BONES, m_boneLinkCount);
            s.IncIndent();
            for (int i = 0; i < m_boneLinkCount; ++i) {
                s.WriteKeyStringLine(IDX_BONE, m_boneLinks[i].name);
                s.IncIndent();
                s.WriteKey(IDX_PIVOT);
                s.WriteMatrixLine(m_boneLinks[i].pivotMatrix.m);
                s.DecIndent();
                s.WriteKeyLine(IDX_END_OF_BONE);
            }
            s.DecIndent();
            s.WriteKeyLine(IDX_END_OF_BONES);
            break;
        }
        // Takes back the indent, so the caller's indentation is unchanged; the LINK_TYPE keyword
        // has already been written.
        default: s.DecIndent(); return -1;
    }
    s.DecIndent();
    s.WriteKeyLine(IDX_END_OF_LINKINFO);
    return 0;
}

// ---- Bones and skin links -------------------------------------------------------------------------

bool CLinkInfo::HoldsTheLinksOf(const CLinkInfo& other) const {
    // Binding, time, inverse bind matrices and skin links play no part, so a link changed by
    // SetBindPose still matches the one it was copied from.
    return m_linkType == other.m_linkType && HasTheBoneLinksOf(other);
}

bool CLinkInfo::HoldsTheLinksOfSimplified(const CLinkInfo& other) const {
    // Both sides are judged by the type they would have after SimplifySingleBoneSkin, without
    // changing either. A skin with the one bone "arm" matches a normal link to "arm" of the same
    // pivot; a skin of two bones stays a skin.
    const int type = IsSingleBoneSkin() ? int(LT_normal) : m_linkType;
    const int otherType = other.IsSingleBoneSkin() ? int(LT_normal) : other.m_linkType;
    return type == otherType && HasTheBoneLinksOf(other);
}

bool CLinkInfo::HasTheBoneLinksOf(const CLinkInfo& other) const {
    // Equal counts also make index i valid in both arrays below.
    if (m_boneLinkCount != other.m_boneLinkCount) return false;
    for (int i = 0; i < m_boneLinkCount; ++i) {
        const SBoneLink& a = m_boneLinks[i];
        const SBoneLink& b = other.m_boneLinks[i];
        if (std::strcmp(a.name != nullptr ? a.name : "", b.name != nullptr ? b.name : "") != 0) return false;
        if (std::memcmp(a.pivotMatrix.m, b.pivotMatrix.m, sizeof a.pivotMatrix.m) != 0) return false;
    }
    return true;
}

int CLinkInfo::FindBoneIndex(const char* name) const {
    if (name == nullptr) return -1;
    for (int i = 0; i < m_boneLinkCount; ++i)
        if (std::strcmp(m_boneLinks[i].name, name) == 0) return i;
    return -1;
}

int CLinkInfo::AddSkinLink(int count, const float* weights, const int* bones) {
    // The count is checked first, since it bounds the reads of the caller's arrays and the copies
    // into the four-entry arrays of SSkinLink.
    if (count < 0 || count > MAX_VERTEX_BONES) return -1;
    for (int i = 0; i < count; ++i)
        if (bones[i] < 0 || bones[i] >= m_boneLinkCount) return -1;
    const size_t weightBytes = size_t(count) * sizeof(float);
    const size_t boneBytes = size_t(count) * sizeof(int);
    const size_t hash = SkinLinkHash(count, weights, bones);
    // Different sets can share a hash, so each candidate is still compared in full. Order matters:
    // bones 0, 1 and bones 1, 0 with weights 0.5, 0.5 become two links, and asking for the first
    // again answers its old index.
    const auto candidates = m_skinLinksByHash.equal_range(hash);
    for (auto it = candidates.first; it != candidates.second; ++it) {
        ++t_skinLinksCompared;
        const SSkinLink& link = m_skinLinks[it->second];
        if (link.count == count && (count == 0 || (std::memcmp(link.weights, weights, weightBytes) == 0 &&
                                                   std::memcmp(link.bones, bones, boneBytes) == 0)))
            return int(it->second);
    }
    SSkinLink link;
    link.count = count;
    if (count > 0) {
        std::memcpy(link.weights, weights, weightBytes);
        std::memcpy(link.bones, bones, boneBytes);
    }
    // The link moves nothing until the next SetAnimationTime blends it.
    link.matrix.SetIdentity();
    const unsigned before = m_skinLinks.Size();
    m_skinLinks.Insert(m_skinLinks.end(), 1, link);
    // The list did not grow, so nothing goes into the hash table, which would otherwise point past
    // the end.
    if (m_skinLinks.Size() <= before) return -1;
    // The position stays valid because links are only appended, or all removed along with this
    // table.
    m_skinLinksByHash.emplace(hash, before);
    return int(before);
}

// The bone link stays, and the owner then follows it as a whole through GetBoneMatrix(0). Indices
// given out by AddSkinLink name no link afterwards, so the transform methods leave their input as
// it was.
void CLinkInfo::SimplifySingleBoneSkin() {
    if (!IsSingleBoneSkin()) return;
    m_linkType = LT_normal;
    m_skinLinks.Clear();
    m_skinLinksByHash.clear();
}

void CLinkInfo::GetBoneNames(nuk::CVector<nuk::CStr>& names) const {
    names.Clear();
    for (int i = 0; i < m_boneLinkCount; ++i) names.Insert(names.end(), 1, nuk::CStr(m_boneLinks[i].name));
}

int CLinkInfo::BindBones(CBasicSkeleton* skeleton) {
    // Assumed until a bone is missing, so a link without bones counts as bound and answers 0. The
    // loop goes on after a miss so that each missing bone is reported; a null skeleton misses them
    // all.
    m_bound = true;
    for (int i = 0; i < m_boneLinkCount; ++i) {
        SBoneLink& link = m_boneLinks[i];
        link.bone = skeleton != nullptr ? skeleton->FindBone(link.name) : nullptr;
        if (link.bone == nullptr) {
            m_bound = false;
            ModelPrintf(MT_LOAD_ERROR, 1, "missing bone \"%s\"\n", link.name);
        }
    }
    return m_bound ? 0 : -1;
}

// Names, pivots and inverse bind matrices stay, so BindBones can attach the same links again, to
// another skeleton too.
void CLinkInfo::UnbindBones() {
    m_bound = false;
    for (int i = 0; i < m_boneLinkCount; ++i) {
        m_boneLinks[i].bone = nullptr;
        m_boneLinks[i].currentMatrix.SetIdentity();
    }
    m_changed = true;
}

// Looks bones up by name, so it works without BindBones. Links before the first missing bone keep
// their new inverse. The pivots are untouched, so the saved block does not change, and the current
// matrices follow only at the next SetAnimationTime.
int CLinkInfo::SetBindPose(CBasicSkeleton* skeleton, float time) {
    for (int i = 0; i < m_boneLinkCount; ++i) {
        CBasicBone* bone = skeleton != nullptr ? skeleton->FindBone(m_boneLinks[i].name) : nullptr;
        if (bone == nullptr) return -1;
        bone->GetMatrix(time)->GetInverse(&m_boneLinks[i].inverseBindMatrix);
    }
    return 0;
}

void CLinkInfo::SetAnimationTime(float time) {
    m_time = time;
    for (int i = 0; i < m_boneLinkCount; ++i) {
        SBoneLink& link = m_boneLinks[i];
        if (link.bone != nullptr) {
            // A vertex goes through the inverse bind matrix first, then the bone's matrix.
            link.currentMatrix = link.inverseBindMatrix;
            // When the bone stands exactly at its pivot, the inverse and the bone's matrix cancel
            // to the identity and vertices stay where they were modelled.
            link.currentMatrix *= *link.bone->GetMatrix(time);
        } else {
            link.currentMatrix.SetIdentity();
        }
    }
    // Must follow the loop above, as the blends are made from the current matrices it has just
    // set.
    if (m_linkType == LT_skin)
        for (SSkinLink& link : m_skinLinks) BlendSkinLink(link);
    m_changed = true;
}

void CLinkInfo::BlendSkinLink(SSkinLink& link) const {
    if (link.count <= 0) {
        link.matrix.SetIdentity();
        return;
    }
    if (link.count == 1) {
        // The weight is not used: a single bone counts in full, even with a weight of 0.5.
        link.matrix = *GetBoneMatrix(link.bones[0]);
        return;
    }
    // AddScaled adds to what is there, so the sum starts from zero. Weights 0.75 and 0.25 on bones
    // that shift x by 4 and 8 give 3 + 2 = 5. The weights are taken as given and not brought to a
    // sum of 1.
    link.matrix.SetZero();
    for (int i = 0; i < link.count && i < MAX_VERTEX_BONES; ++i)
        link.matrix.AddScaled(*GetBoneMatrix(link.bones[i]), link.weights[i]);
}

const CMat4* CLinkInfo::GetBoneMatrix(int i) const {
    // The answer is never null, so callers can use it unchecked. A pointer to a bone link's matrix
    // lasts until Clear frees the array, on a new load or at destruction.
    if (i < 0 || i >= m_boneLinkCount) return &Identity();
    return &m_boneLinks[i].currentMatrix;
}

void CLinkInfo::TransformNormal(CVec3& n, int skinLink) const {
    if (skinLink < 0 || unsigned(skinLink) >= m_skinLinks.Size()) return;
    // n is input and output at once, so the input is copied before the result is written over it.
    const CVec3 in = n;
    m_skinLinks[unsigned(skinLink)].matrix.RotateNormal(in, n);
}

void CLinkInfo::TransformPointAndNormal(const CVec3& p, const CVec3& n, CVec3& pOut, CVec3& nOut,
                                        int skinLink) const {
    // The negative test comes before the cast, which would turn -1 into a huge unsigned number.
    if (skinLink < 0 || unsigned(skinLink) >= m_skinLinks.Size()) {
        pOut = p;
        nOut = n;
        return;
    }
    m_skinLinks[unsigned(skinLink)].matrix.TransformPointAndNormal(p, n, pOut, nOut);
}

// Counts the allocated room of both lists, not only the part in use, and each name with its
// closing zero: "arm" adds 4 bytes. The hash table's own storage is not included.
int CLinkInfo::GetMemBytes() const {
    int bytes = int(sizeof(CLinkInfo)) + m_boneLinkCapacity * int(sizeof(SBoneLink)) +
                int(m_skinLinks.Capacity() * sizeof(SSkinLink));
    for (int i = 0; i < m_boneLinkCount; ++i) bytes += int(std::strlen(m_boneLinks[i].name)) + 1;
    return bytes;
}
