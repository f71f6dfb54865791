// The ANIMATED_MESH block: the body of an animated mesh inside a model file, in either
// stream form. Its words are the mesh block's with WVERTS, LINKINFO and PARENT added, so
// its ids differ from the mesh block's from 4 on.
//
// The layout, vertex, group and generic-attribute parts it shares with the mesh block are
// read and written in MeshBlockParts.cpp. The reader treats the file as outside input like
// the mesh block's: every count is checked against what the rest of the file can hold,
// indices against the vertices, and bone links against the block's link information and the
// four bones a vertex may blend.

#include <algorithm>
#include <cstdio>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "NUK/Assert.h"
#include "libkestle/core/app/Console.h"
#include "libkestle/core/models/LinkInfo.h"
#include "libkestle/core/models/LinkValueBytes.h"
#include "libkestle/core/models/MeshAnim.h"
#include "libkestle/core/models/MeshBlockForm.h"
#include "libkestle/core/models/ModelConsole.h"
#include "libkestle/core/models/SkeletalStreams.h"
#include "libkestle/core/models/StreamBounds.h"
#include "libkestle/core/streams/Loader.h"
#include "libkestle/core/streams/SaveStream.h"

namespace {

// Bone links made room for at first while WVERTS is read; the room doubles from there.
constexpr int kFirstBoneLinks = 1024;

// Weighted vertices passed over by this thread (see WeightedVertexRelinkWork).
thread_local long long t_verticesRelinked = 0;
// Bone-link records made and moved by this thread (see BoneLinkSlotWork).
thread_local long long t_boneLinkSlots = 0;

// Whether link, read after held, is held again. After the weighted vertices (finished) a skin
// of one bone is the normal link to it, in link and in held alike.
bool SameLinkAgain(const CLinkInfo& link, const CLinkInfo& held, bool finished) {
    return finished ? link.HoldsTheLinksOfSimplified(held) : link.HoldsTheLinksOf(held);
}

enum {
    IDX_VERTEX_TYPE = 1,
    IDX_FIXED_VERTEX_ATTRIBS,
    IDX_VERTS,
    IDX_WVERTS,
    IDX_LINKINFO,
    IDX_PRIMITIVE_GEOMETRY_GROUPS,
    IDX_GROUP,
    IDX_END_OF_GROUP,
    IDX_COUNT,
    IDX_TYPE_LIST,
    IDX_TYPE_STRIP,
    IDX_TYPE_FAN,
    IDX_TYPE_QUADS,
    IDX_END_OF_MESH,
    IDX_MATERIAL,
    IDX_MATERIAL_REF,
    IDX_NO_MATERIAL_REF,
    IDX_GROUP_NEIGHBORS,
    IDX_DEFAULT_COLOR,
    IDX_PARENT,
    IDX_GENERIC_ATTRIBS,
    IDX_GENERIC_ATTRIB,
    IDX_NAME,
    IDX_SEMANTIC,
    IDX_TANGENT,
    IDX_BINORMAL,
    IDX_GENERIC,
    IDX_STATE_ONLY,
    IDX_FULL_VERT_DATA,
    IDX_GENERIC_ATTRIB_END,
    IDX_GEN_ATTR_STATE_DATA,
    IDX_GEN_ATTR_VERT_DATA,
    IDX_GENERIC_ATTRIBS_END,
    IDX_SIZE,
    kAnimKeywordCount = IDX_SIZE
};

const char* const kAnimWords[kAnimKeywordCount] = {
    "VERTEX_TYPE", "FIXED_VERTEX_ATTRIBS", "VERTS", "WVERTS", "LINKINFO", "PRIMITIVE_GEOMETRY_GROUPS", "GROUP",
    "END_OF_GROUP", "COUNT", "TYPE_LIST", "TYPE_STRIP", "TYPE_FAN", "TYPE_QUADS", "END_OF_MESH", "MATERIAL",
    "MATERIAL_REF", "NO_MATERIAL_REF", "GROUP_NEIGHBORS", "DEFAULT_COLOR", "PARENT", "GENERIC_ATTRIBS",
    "GENERIC_ATTRIB", "NAME", "SEMANTIC", "TANGENT", "BINORMAL", "GENERIC", "STATE_ONLY", "FULL_VERT_DATA",
    "GENERIC_ATTRIB_END", "GEN_ATTR_STATE_DATA", "GEN_ATTR_VERT_DATA", "GENERIC_ATTRIBS_END", "SIZE"};

const int kAnimIds[kAnimKeywordCount] = {1,  2,  3,  4,  5,  6,  7,  8,  9,  10, 11, 12, 13, 14, 15, 16, 17,
                                         18, 19, 20, 21, 22, 23, 24, 25, 26, 27, 28, 29, 30, 31, 32, 33, 34};


// Where the ANIMATED_MESH block parts from the mesh block: indices stand as ints whatever
// width they are kept in, END_OF_GROUP is not checked, the generic form from before SIZE is
// only reported, SIZE is written from the parameter's description when there is one.
const SMeshBlockForm kAnimForm = WithSharedWordIds({.indicesAlwaysInts = true,
                                                    .endOfGroupChecked = false,
                                                    .oldGenericFormRead = false,
                                                    .genericSizeFromProgram = true},
                                                   kAnimWords, kAnimIds, kAnimKeywordCount);

// Installs the table of this program's build and answers its form.
template <class Stream>
SMeshBlockForm InstallAnimTable(Stream& s) {
    int count = kAnimKeywordCount;
    const SMeshBlockForm form = FormOfBuild(kAnimForm, kAnimWords, kAnimIds, kAnimKeywordCount, &count);
    s.SetKeywordIds(kAnimWords, kAnimIds, nullptr, count);
    return form;
}

}  // namespace

long long WeightedVertexRelinkWork() { return t_verticesRelinked; }
long long BoneLinkSlotWork() { return t_boneLinkSlots; }

// A LINKINFO given again after the weighted vertices replaces the link, and the vertices find
// their bones again by name in the new one. They do so once, in the link held when the block
// ends: each link given is checked for the bones they name (a few names however many vertices
// name them), so that a block of many links given again costs its links and its vertices, not
// their product.
struct CMeshAnim::SRelinking {
    // The link whose bones the vertices' bone indices name while a later link waits to take
    // them; null while they name the held link's.
    std::unique_ptr<CLinkInfo> verticesLink;
    // The bones the vertices name (their indices in the link they name), each once, in the
    // order a pass over the vertices meets them first; made at the first link given again.
    std::vector<int> named;
    bool namedKnown = false;
};

// ---- Reading ---------------------------------------------------------------------------------

int CMeshAnim::LoadFromStream(LoadStream& s) {
    const SMeshBlockForm form = InstallAnimTable(s);
    CReadingBlock block(s, "ANIMATED_MESH");
    LoadBlockName(s);
    block.Name(m_name.GetText());
    FreeRestPose();
    // A block read again replaces what the mesh held.
    delete m_linkInfo;
    m_linkInfo = nullptr;
    delete[] m_boneLinks;
    m_boneLinks = nullptr;
    m_boneLinkCount = 0;

    bool vertsRead = false;
    CGivenKeyword links;  // the LINKINFO keywords read
    std::string heldLinkBytes;  // the value of the link held (see LinkValueBytes)
    SMeshBlockReading reading;
    SRelinking relinking;
    // However the block ends, the weighted vertices name the bones of the link held.
    struct SRelinkAtEnd {
        CMeshAnim& mesh;
        SRelinking& relinking;
        ~SRelinkAtEnd() { mesh.RelinkWeightedVertices(relinking); }
    } relinkAtEnd{*this, relinking};
    for (;;) {
        const int key = s.GetKey();
        switch (LoadSharedKey(s, key, form, reading)) {
            case EMeshBlockKey::read: continue;
            case EMeshBlockKey::endOfBlock:
                if (!RelinkWeightedVertices(relinking)) return RefuseBlock(s, "no memory for its skin links"), -1;
                links.Settle(&s);
                return 0;
            case EMeshBlockKey::refused: return -1;
            case EMeshBlockKey::notShared: break;
        }
        switch (key) {
            case IDX_LINKINFO: {
                // A link information read again replaces the earlier one. Weighted vertices read
                // before it keep their weights and find their bones again by name in the new
                // one (see SRelinking); the block is refused when it lacks one of them.
                links.Given(&s, "LINKINFO");
                std::unique_ptr<CLinkInfo> link = std::make_unique<CLinkInfo>();
                if (link->LoadFromStream(s) != 0) return RefuseBlock(s, "its LINKINFO was refused"), -1;
                const bool relink = m_linkInfo != nullptr && m_boneLinks != nullptr;
                // The same link again loses nothing.
                const bool same = m_linkInfo != nullptr && SameLinkAgain(*link, *m_linkInfo, relink);
                if (!same && relink && !CheckBonesNamed(s, *link, relinking, links.Place())) return -1;
                // A link that holds the one held (after the weighted vertices, once made the
                // normal link a skin of one bone becomes) is that value again.
                if (!same) heldLinkBytes = LinkValueBytes(*link);
                links.Read(&s, heldLinkBytes);
                if (!same) {
                    // The vertices keep naming the bones of the link they were read or last
                    // linked under until the block ends.
                    if (relink && relinking.verticesLink == nullptr) relinking.verticesLink.reset(m_linkInfo);
                    else delete m_linkInfo;
                    m_linkInfo = link.release();
                    if (relink) NoteWhatTheLinkLeaves(s, *m_linkInfo, reading.vertsPlace, !relinking.named.empty());
                }
                InstallAnimTable(s);
                break;
            }
            case IDX_VERTS:
            case IDX_WVERTS: {
                if (vertsRead)
                    return RefuseBlockAt(s, key == IDX_WVERTS ? "WVERTS" : "VERTS", s.LastReadStart(),
                                         "VERTS or WVERTS given twice"),
                           -1;
                vertsRead = true;
                // Vertices a block read before left are read in the layout given so far.
                SettleLayout(reading);
                reading.vertsPlace = s.LastReadStart();
                reading.vertsWord = key == IDX_WVERTS ? "WVERTS" : "VERTS";
                if (key == IDX_WVERTS) {
                    if (!ReadWeightedVertices(s)) return -1;
                } else if (!LoadVertices(s, s.GetInt())) {
                    return -1;
                }
                break;
            }
            case IDX_PARENT:  // the mesh keeps no parent: the name is read and left out
                s.NoteDroppedInput(di_unusedValue);
                s.GetString();
                break;
            default:
                // The mesh keeps what it read so far; the rest of its block is left out.
                s.NoteDroppedInput(di_lost);
                ModelPrintf(MT_LOAD_ERROR, 1, "unknown keyword in MeshAnim \"%s\"\n", s.GetTokenBuffer());
                SettleLayout(reading);
                if (!RelinkWeightedVertices(relinking)) return RefuseBlock(s, "no memory for its skin links"), -1;
                // The groups kept must still be written as a block that reads back.
                return CheckGroupsGiven(s, reading) ? 0 : -1;
        }
    }
}

bool CMeshAnim::ReadWeightedVertices(LoadStream& s) {
    char what[256];
    if (m_linkInfo == nullptr) {
        ModelPrintf(MT_LOAD_ERROR, 1, "missing linkinfo! (found WVERTS, but no linkinfo is loaded!\n");
        return RefuseBlockAt(s, "WVERTS", s.LastReadStart(), "WVERTS before its LINKINFO");
    }
    const long long place = s.LastReadStart();  // of WVERTS
    const int n = s.GetInt();
    // Each vertex holds its floats and a bone count.
    if (n < 0 || !StreamCanHoldNumbers(s, (long long)n * (m_floatsPerVertex + 1), 4)) {
        std::snprintf(what, sizeof what, "WVERTS %i announces more vertices than the file holds", n);
        return RefuseBlockAt(s, "WVERTS", place, what);
    }
    m_vertexCount = 0;
    if (!AllocVertices(n)) return RefuseBlock(s, "no memory for its vertices");
    delete[] m_boneLinks;
    m_boneLinks = nullptr;
    m_boneLinkCount = 0;
    // A bone link takes more memory than the smallest vertex takes in the file: the links
    // grow with the vertices read, never straight to the announced count.
    int linkCapacity = 0;
    auto growLinks = [&]() {
        const int grown = std::min(n, std::max(kFirstBoneLinks, linkCapacity * 2));
        // operator new reports a block refused, and runs the program's handler.
        SVertexBoneLink* links = new SVertexBoneLink[size_t(grown)];
        if (links == nullptr) return false;
        t_boneLinkSlots += grown + m_boneLinkCount;
        std::copy(m_boneLinks, m_boneLinks + m_boneLinkCount, links);
        delete[] m_boneLinks;
        m_boneLinks = links;
        linkCapacity = grown;
        return true;
    };

    const int bones = m_linkInfo->GetBoneLinkCount();
    for (int v = 0; v < n; ++v) {
        if (v == linkCapacity && !growLinks()) return RefuseBlock(s, "no memory for its bone links");
        float* vertex = m_vertices + size_t(v) * m_floatsPerVertex;
        if (s.GetFloats(vertex, m_floatsPerVertex) != m_floatsPerVertex) {
            NUK_ASSERT_RLS("ret == GetFixedVertexFloatSize()");
            // Named at WVERTS, as a count found too large before the read is.
            return RefuseBlockAt(s, "WVERTS", place, "the file ends inside its vertices");
        }
        SVertexBoneLink& link = m_boneLinks[v];
        // A count or a bone name refused is named as written where it stands.
        const long long countPlace = s.NextReadStart();
        bool atEnd = false;
        link.count = s.GetInt(nullptr, &atEnd);
        if (atEnd) return RefuseBlockAt(s, "WVERTS", place, "the file ends inside its vertices");
        if (link.count > MAX_VERTEX_BONES) {
            ModelPrintf(MT_LOAD_ERROR, 1, "!!bonelinks >MAX_VERTEX_BONES!! CMeshAnim::LoadFromStream\n");
            std::snprintf(what, sizeof what, "vertex %i blends %i bones, more than %i", v, link.count, MAX_VERTEX_BONES);
            NoteNumberRefused(s, countPlace, 0, link.count);
            return RefuseBlock(s, what);
        }
        if (link.count < 0) {
            std::snprintf(what, sizeof what, "vertex %i blends %i bones", v, link.count);
            NoteNumberRefused(s, countPlace, 0, link.count);
            return RefuseBlock(s, what);
        }
        for (int b = 0; b < link.count; ++b) {
            link.weights[b] = s.GetFloat();
            const long long namePlace = s.NextReadStart();
            const char* boneName = ReadSkeletalName(s, "ANIMATED_MESH WVERTS");
            if (boneName == nullptr) {
                // At the end of the input, the file ends inside what WVERTS announces.
                if (s.Eof()) s.NoteDroppedInput(di_lost, "WVERTS", place);
                return false;
            }
            link.bones[b] = m_linkInfo->FindBoneIndex(boneName);
            if (link.bones[b] < 0 || link.bones[b] >= bones) {
                std::snprintf(what, sizeof what, "vertex %i names bone \"%.128s\", which its LINKINFO lacks", v, boneName);
                return RefuseBlockAt(s, boneName, namePlace, what);
            }
        }
        link.skinLink = m_linkInfo->AddSkinLink(link.count, link.weights, link.bones);
        if (link.skinLink < 0) return RefuseBlock(s, "no memory for its skin links");
        ++m_boneLinkCount;
        ++m_vertexCount;
    }
    RecomputeBoundingBox();
    bool weighted = false;
    for (int v = 0; v < m_boneLinkCount; ++v) weighted |= m_boneLinks[v].count > 0;
    NoteWhatTheLinkLeaves(s, *m_linkInfo, place, weighted);
    m_linkInfo->SimplifySingleBoneSkin();
    return true;
}

void CMeshAnim::NoteWhatTheLinkLeaves(LoadStream& s, const CLinkInfo& link, long long wvertsPlace, bool weighted) {
    // A skin of one bone is the normal link to that bone, and a mesh without a skin is written
    // with plain VERTS: the weights and bone names of its vertices are not written.
    const bool oneBone = link.IsSingleBoneSkin();
    if (oneBone) s.NoteDroppedInput(di_replacedValue, "SKIN", link.GetTypePlace());
    const bool skin = link.GetLinkType() == CLinkInfo::LT_skin && !oneBone;
    if (!skin && weighted) s.NoteDroppedInput(di_unusedValue, "WVERTS", wvertsPlace);
}

bool CMeshAnim::CheckBonesNamed(LoadStream& s, const CLinkInfo& link, SRelinking& relinking, long long linkPlace) {
    const CLinkInfo& theirs = relinking.verticesLink != nullptr ? *relinking.verticesLink : *m_linkInfo;
    if (!relinking.namedKnown) {
        // One pass over the vertices for the whole block: the names they use stay the same
        // from one link to the next.
        std::vector<bool> seen(size_t(theirs.GetBoneLinkCount()), false);
        t_verticesRelinked += m_boneLinkCount;
        for (int v = 0; v < m_boneLinkCount; ++v) {
            const SVertexBoneLink& vertex = m_boneLinks[v];
            for (int b = 0; b < vertex.count; ++b) {
                if (seen[size_t(vertex.bones[b])]) continue;
                seen[size_t(vertex.bones[b])] = true;
                relinking.named.push_back(vertex.bones[b]);
            }
        }
        relinking.namedKnown = true;
    }
    for (const int bone : relinking.named) {
        const char* name = theirs.GetBoneLink(bone).name;
        if (link.FindBoneIndex(name) >= 0) continue;
        char what[256];
        std::snprintf(what, sizeof what, "LINKINFO given again lacks bone \"%.128s\", which its WVERTS name",
                      name != nullptr ? name : "");
        return RefuseBlockAt(s, "LINKINFO", linkPlace, what);
    }
    return true;
}

bool CMeshAnim::RelinkWeightedVertices(SRelinking& relinking) {
    if (relinking.verticesLink == nullptr) return true;
    const CLinkInfo& theirs = *relinking.verticesLink;
    // Each bone named is found once; the link held has every one (CheckBonesNamed).
    std::vector<int> bones(size_t(theirs.GetBoneLinkCount()), -1);
    for (const int bone : relinking.named) bones[size_t(bone)] = m_linkInfo->FindBoneIndex(theirs.GetBoneLink(bone).name);
    relinking.verticesLink.reset();
    bool linked = true;
    t_verticesRelinked += m_boneLinkCount;
    for (int v = 0; v < m_boneLinkCount; ++v) {
        SVertexBoneLink& vertex = m_boneLinks[v];
        for (int b = 0; b < vertex.count; ++b) vertex.bones[b] = bones[size_t(vertex.bones[b])];
        vertex.skinLink = m_linkInfo->AddSkinLink(vertex.count, vertex.weights, vertex.bones);
        linked &= vertex.skinLink >= 0;
    }
    m_linkInfo->SimplifySingleBoneSkin();
    return linked;
}

// ---- Writing ---------------------------------------------------------------------------------

int CMeshAnim::SaveToStream(SaveStream& s) {
    // What is written is the rest pose, never a skinned one.
    RestoreRestPose();
    const SMeshBlockForm form = InstallAnimTable(s);
    const char* name = SavedBlockName();
    s.WriteStringLine(name);
    if (m_linkInfo != nullptr) {
        s.WriteKeyLine(IDX_LINKINFO);
        m_linkInfo->SaveToStream(s);
        InstallAnimTable(s);
    }
    SaveFixedVertexAttribs(s, form);

    // Weights need a record per vertex; a skin read without them is written as it came.
    if (HasSkin() && m_boneLinkCount == m_vertexCount && m_vertexCount > 0) {
        s.WriteKeyIntLine(IDX_WVERTS, m_vertexCount);
        const int bones = m_linkInfo->GetBoneLinkCount();
        for (int v = 0; v < m_vertexCount; ++v) {
            s.WriteFloats(m_vertices + size_t(v) * m_floatsPerVertex, m_floatsPerVertex);
            const SVertexBoneLink& link = m_boneLinks[v];
            const int count = link.count < 0 ? 0 : (link.count > MAX_VERTEX_BONES ? MAX_VERTEX_BONES : link.count);
            s.WriteInt(count);
            for (int b = 0; b < count; ++b) {
                s.WriteFloat(link.weights[b]);
                const int bone = link.bones[b];
                s.WriteString(bone >= 0 && bone < bones ? m_linkInfo->GetBoneLink(bone).name : "");
            }
            s.EndLine();
        }
    } else {
        SaveVertices(s, form);
    }

    SaveGenericAttribs(s, form);
    SaveGroups(s, form);
    s.WriteKeyStringLine(IDX_END_OF_MESH, name);
    return 0;
}
