// The ANIMATED_MESH block: the body of an animated mesh inside a model file, in either
// stream form. Its words are the mesh block's with WVERTS, LINKINFO and PARENT added, so
// its ids differ from the mesh block's from 4 on.
//
// The reader treats the file as outside input like the mesh block's: every count is checked
// against what the rest of the file can hold, indices against the vertices, and bone links
// against the block's link information and the four bones a vertex may blend.

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "NUK/Assert.h"
#include "libkestle/core/app/Console.h"
#include "libkestle/core/models/LinkInfo.h"
#include "libkestle/core/models/MeshAnim.h"
#include "libkestle/core/models/MeshParams.h"
#include "libkestle/core/models/ModelConsole.h"
#include "libkestle/core/models/SkeletalStreams.h"
#include "libkestle/core/streams/Loader.h"
#include "libkestle/core/streams/SaveStream.h"

namespace {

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

const char kNoName[] = "noname mesh";

// Largest vertex count whose groups keep 2-byte indices.
constexpr int kMaxShortIndexVertices = 65536;

void InstallAnimTable(LoadStream& s) { s.SetKeywordIds(kAnimWords, kAnimIds, nullptr, kAnimKeywordCount); }
void InstallAnimTable(SaveStream& s) { s.SetKeywordIds(kAnimWords, kAnimIds, nullptr, kAnimKeywordCount); }

bool IsValidLayout(const int sizes[vfa_Count]) {
    if (sizes[vfa_Position] != 3) return false;
    if (sizes[vfa_Normal] != 0 && sizes[vfa_Normal] != 3) return false;
    for (int i : {vfa_TexCoord0, vfa_Color, vfa_TexCoord1, vfa_TexCoord2, vfa_TexCoord3})
        if (sizes[i] < 0 || sizes[i] > 4) return false;
    return true;
}

}  // namespace

// ---- Reading ---------------------------------------------------------------------------------

int CMeshAnim::LoadFromStream(LoadStream& s) {
    InstallAnimTable(s);
    const char* name = s.GetString();
    m_name = name != nullptr ? name : "";
    static const int kReaderLayout[vfa_Count] = {3, 2, 3, 0, 0, 0, 0};
    SetVertexType(kReaderLayout, 1.0f);
    FreeRestPose();
    // A block read again replaces what the mesh held.
    delete m_linkInfo;
    m_linkInfo = nullptr;
    delete[] m_boneLinks;
    m_boneLinks = nullptr;
    m_boneLinkCount = 0;

    bool vertsRead = false;
    bool linkRead = false;
    bool groupsAnnounced = false;
    bool genericRead = false;
    std::vector<char> groupSeen;
    char what[256];

    for (;;) {
        const int key = s.GetKey();
        switch (key) {
            case IDX_VERTEX_TYPE: {
                if (s.GetInt() != 3) NUK_ASSERT_RLS("old mesh format and type != 3!\n");
                SetVertexType(kReaderLayout, 1.0f);
                break;
            }
            case IDX_FIXED_VERTEX_ATTRIBS: {
                const int count = s.GetInt();
                if (count != vfa_Count) {
                    NUK_ASSERT_RLS("invalid fixed vertex attributes count: %i!\n", count);
                    std::snprintf(what, sizeof what, "FIXED_VERTEX_ATTRIBS announces %i attributes, not 7", count);
                    return RefuseBlock(s, what), -1;
                }
                int sizes[vfa_Count];
                if (s.GetInts(sizes, vfa_Count) != vfa_Count) {
                    NUK_ASSERT_RLS("ret == count");
                    return RefuseBlock(s, "FIXED_VERTEX_ATTRIBS ends before its seven sizes"), -1;
                }
                if (!IsValidLayout(sizes))
                    return RefuseBlock(s, "FIXED_VERTEX_ATTRIBS holds an attribute size out of range"), -1;
                SetVertexType(sizes, 1.0f);
                break;
            }
            case IDX_LINKINFO: {
                if (linkRead) return RefuseBlock(s, "LINKINFO given twice"), -1;
                linkRead = true;
                m_linkInfo = new CLinkInfo;
                if (m_linkInfo->LoadFromStream(s) != 0) return RefuseBlock(s, "its LINKINFO was refused"), -1;
                InstallAnimTable(s);
                break;
            }
            case IDX_VERTS:
            case IDX_WVERTS: {
                if (vertsRead) return RefuseBlock(s, "VERTS or WVERTS given twice"), -1;
                vertsRead = true;
                if (key == IDX_WVERTS) {
                    if (!ReadWeightedVertices(s)) return -1;
                } else if (!ReadVertices(s, s.GetInt())) {
                    return -1;
                }
                break;
            }
            case IDX_PRIMITIVE_GEOMETRY_GROUPS: {
                const int n = s.GetInt();
                if (groupsAnnounced) return RefuseBlock(s, "PRIMITIVE_GEOMETRY_GROUPS given twice"), -1;
                groupsAnnounced = true;
                if (n < 0 || !SkeletalStreamCanHold(s, (long long)n * 2, 2)) {
                    std::snprintf(what, sizeof what, "PRIMITIVE_GEOMETRY_GROUPS %i announces more groups than the file holds", n);
                    return RefuseBlock(s, what), -1;
                }
                AllocGroups(n);
                groupSeen.assign(size_t(n), 0);
                break;
            }
            case IDX_GROUP:
                if (!ReadGroup(s, groupSeen)) return -1;
                break;
            case IDX_PARENT: s.GetString(); break;
            case IDX_GENERIC_ATTRIBS: {
                if (genericRead) return RefuseBlock(s, "GENERIC_ATTRIBS given twice"), -1;
                genericRead = true;
                if (!ReadGenericAttribs(s)) return -1;
                break;
            }
            case IDX_MATERIAL: {
                NUK_ASSERT_RLS("huh? tohle se snad uz nepouziva, ne? %s\n", s.GetFileName());
                s.GetInt();
                s.GetString();
                break;
            }
            case IDX_MATERIAL_REF: s.GetInt(); break;
            case IDX_NO_MATERIAL_REF: break;
            case IDX_DEFAULT_COLOR: {
                float colour[3];
                s.GetFloats(colour, 3);
                break;
            }
            case IDX_END_OF_MESH:
                s.GetString();
                if (m_vertexCount < 1) NUK_ASSERT_RLS("There are no vertices in mesh %s\n", m_name.GetText());
                return 0;
            default:
                ModelPrintf(MT_LOAD_ERROR, 1, "unknown keyword in MeshAnim \"%s\"\n", s.GetTokenBuffer());
                return 0;
        }
    }
}

bool CMeshAnim::ReadVertices(LoadStream& s, int n) {
    char what[256];
    const long long floats = (long long)n * m_floatsPerVertex;
    if (n < 0 || !SkeletalStreamCanHold(s, floats, 4)) {
        std::snprintf(what, sizeof what, "VERTS %i announces more vertices than the file holds", n);
        return RefuseBlock(s, what);
    }
    m_vertexCount = 0;
    if (!AllocVertices(n)) return RefuseBlock(s, "no memory for its vertices");
    if (n > 0 && s.GetFloats(m_vertices, int(floats)) != floats) {
        NUK_ASSERT_RLS("ret == nfb");
        return RefuseBlock(s, "the file ends inside its vertices");
    }
    m_vertexCount = n;
    RecomputeBoundingBox();
    return true;
}

bool CMeshAnim::ReadWeightedVertices(LoadStream& s) {
    char what[256];
    if (m_linkInfo == nullptr) {
        ModelPrintf(MT_LOAD_ERROR, 1, "missing linkinfo! (found WVERTS, but no linkinfo is loaded!\n");
        return RefuseBlock(s, "WVERTS before its LINKINFO");
    }
    const int n = s.GetInt();
    // Each vertex holds its floats and a bone count.
    if (n < 0 || !SkeletalStreamCanHold(s, (long long)n * (m_floatsPerVertex + 1), 4)) {
        std::snprintf(what, sizeof what, "WVERTS %i announces more vertices than the file holds", n);
        return RefuseBlock(s, what);
    }
    m_vertexCount = 0;
    if (!AllocVertices(n)) return RefuseBlock(s, "no memory for its vertices");
    delete[] m_boneLinks;
    m_boneLinks = n > 0 ? new SVertexBoneLink[size_t(n)] : nullptr;
    m_boneLinkCount = 0;
    if (n > 0 && m_boneLinks == nullptr) return RefuseBlock(s, "no memory for its bone links");

    const int bones = m_linkInfo->GetBoneLinkCount();
    for (int v = 0; v < n; ++v) {
        float* vertex = m_vertices + size_t(v) * m_floatsPerVertex;
        if (s.GetFloats(vertex, m_floatsPerVertex) != m_floatsPerVertex) {
            NUK_ASSERT_RLS("ret == GetFixedVertexFloatSize()");
            return RefuseBlock(s, "the file ends inside its vertices");
        }
        SVertexBoneLink& link = m_boneLinks[v];
        link.count = s.GetInt();
        if (link.count > MAX_VERTEX_BONES) {
            ModelPrintf(MT_LOAD_ERROR, 1, "!!bonelinks >MAX_VERTEX_BONES!! CMeshAnim::LoadFromStream\n");
            std::snprintf(what, sizeof what, "vertex %i blends %i bones, more than %i", v, link.count, MAX_VERTEX_BONES);
            return RefuseBlock(s, what);
        }
        if (link.count < 0) {
            std::snprintf(what, sizeof what, "vertex %i blends %i bones", v, link.count);
            return RefuseBlock(s, what);
        }
        for (int b = 0; b < link.count; ++b) {
            link.weights[b] = s.GetFloat();
            const char* boneName = ReadSkeletalName(s, "ANIMATED_MESH WVERTS");
            if (boneName == nullptr) return false;
            link.bones[b] = m_linkInfo->FindBoneIndex(boneName);
            if (link.bones[b] < 0 || link.bones[b] >= bones) {
                std::snprintf(what, sizeof what, "vertex %i names bone \"%.128s\", which its LINKINFO lacks", v, boneName);
                return RefuseBlock(s, what);
            }
        }
        link.skinLink = m_linkInfo->AddSkinLink(link.count, link.weights, link.bones);
        if (link.skinLink < 0) return RefuseBlock(s, "no memory for its skin links");
        ++m_boneLinkCount;
        ++m_vertexCount;
    }
    RecomputeBoundingBox();
    m_linkInfo->SimplifySingleBoneSkin();
    return true;
}

bool CMeshAnim::ReadGroup(LoadStream& s, std::vector<char>& seen) {
    char what[256];
    const int g = s.GetInt();
    SGeometryGroup group;
    switch (s.GetKey()) {
        case IDX_TYPE_LIST: group.type = PT_LIST; break;
        case IDX_TYPE_STRIP: group.type = PT_STRIP; break;
        case IDX_TYPE_FAN: group.type = PT_FAN; break;
        case IDX_TYPE_QUADS: group.type = PT_QUADS; break;
        default: group.type = 0; break;
    }
    if (group.type == 0) {
        std::snprintf(what, sizeof what, "GROUP %i has no primitive type", g);
        return RefuseBlock(s, what);
    }
    s.GetKey();  // COUNT
    const int n = s.GetInt();
    if (g < 0 || g >= m_groupCapacity) {
        std::snprintf(what, sizeof what, "GROUP %i outside the %i announced groups", g, m_groupCapacity);
        return RefuseBlock(s, what);
    }
    if (seen[size_t(g)]) {
        std::snprintf(what, sizeof what, "GROUP %i given twice", g);
        return RefuseBlock(s, what);
    }
    // Written as ints whatever the width they are kept in.
    if (n < 0 || !SkeletalStreamCanHold(s, n, 4)) {
        std::snprintf(what, sizeof what, "GROUP %i announces more indices than the file holds", g);
        return RefuseBlock(s, what);
    }
    group.sizeof_ind = m_vertexCount <= kMaxShortIndexVertices ? 2 : 4;
    group.numIndices = n;
    if (n > 0) {
        unsigned* read = static_cast<unsigned*>(std::malloc(size_t(n) * sizeof(unsigned)));
        if (read == nullptr) return RefuseBlock(s, "no memory for its indices");
        if (s.GetInts(reinterpret_cast<int*>(read), n) != n) {
            NUK_ASSERT_RLS("ret == tmpg.numIndices");
            std::free(read);
            return RefuseBlock(s, "the file ends inside its indices");
        }
        for (int i = 0; i < n; ++i) {
            if (read[i] >= unsigned(m_vertexCount)) {
                std::snprintf(what, sizeof what, "GROUP %i holds index %u past its %i vertices", g, read[i], m_vertexCount);
                std::free(read);
                return RefuseBlock(s, what);
            }
        }
        if (group.sizeof_ind == 2) {
            // Narrowed in place: each 2-byte index lands at or before the int it came from.
            unsigned short* narrow = reinterpret_cast<unsigned short*>(read);
            for (int i = 0; i < n; ++i) narrow[i] = static_cast<unsigned short>(read[i]);
        }
        group.indices = read;
    }
    s.GetKey();  // END_OF_GROUP, not checked
    s.GetInt();
    seen[size_t(g)] = 1;
    SetGeometryGroupNoCopy(group, g);
    return true;
}

bool CMeshAnim::ReadGenericAttribs(LoadStream& s) {
    if (m_genAttribsFloatSize != 0 || m_genAttribs2FloatSize != 0) {
        NUK_ASSERT_RLS("genAttribsFloatSize == 0 && genAttribs2FloatSize == 0");
        return RefuseBlock(s, "generic attributes given twice");
    }
    char what[256];
    for (;;) {
        const int key = s.GetKey();
        if (key == IDX_GENERIC_ATTRIBS_END) break;
        if (key == -1 && s.Eof()) return RefuseBlock(s, "the file ends inside its generic attributes");
        switch (key) {
            case IDX_GENERIC_ATTRIB: {
                nuk::CStr paramName;
                int kind = GAK_generic;
                int size = 0;
                bool stateOnly = false;
                for (bool open = true; open;) {
                    const int inner = s.GetKey();
                    switch (inner) {
                        case IDX_NAME: {
                            const char* text = s.GetString();
                            paramName = text != nullptr ? text : "";
                            break;
                        }
                        case IDX_SEMANTIC: {
                            const int which = s.GetKey();
                            if (which == IDX_TANGENT) kind = GAK_tangent;
                            else if (which == IDX_BINORMAL) kind = GAK_binormal;
                            else if (which == IDX_GENERIC) kind = GAK_generic;
                            else NUK_ASSERT_RLS("error before %s\n", s.GetTokenBuffer());
                            break;
                        }
                        case IDX_STATE_ONLY: stateOnly = true; break;
                        case IDX_FULL_VERT_DATA: stateOnly = false; break;
                        case IDX_SIZE: size = s.GetInt(); break;
                        case IDX_GENERIC_ATTRIB_END: open = false; break;
                        default:
                            if (inner == -1 && s.Eof()) return RefuseBlock(s, "the file ends inside a generic attribute");
                            NUK_ASSERT_RLS("error before %s\n", s.GetTokenBuffer());
                            break;
                    }
                }
                const int paramId = FindMeshParamId(paramName.GetText());
                SMeshParamDesc desc;
                if (paramId == -1 || !GetMeshParamDesc(paramId, desc)) {
                    NUK_ASSERT_RLS("tmp.paramId != -1");
                    std::snprintf(what, sizeof what, "generic attribute NAME \"%.128s\" is no shader parameter",
                                  paramName.GetText());
                    return RefuseBlock(s, what);
                }
                static const int kSemantics[] = {kParamSemanticTangent, kParamSemanticBinormal, kParamSemanticGeneric};
                if (desc.semantic != kSemantics[kind]) NUK_ASSERT_RLS("param->GetSemantic() == ppsem");
                if (desc.type != kParamTypeFloat) NUK_ASSERT_RLS("param->GetType() == CProgramManager::PPT_float");
                if (desc.size < 0 || desc.size > 16) return RefuseBlock(s, "generic attribute of an unusable size");
                if (FindGenericAttrib(paramId) != nullptr) return RefuseBlock(s, "generic attribute given twice");
                if (desc.size != size) ModelPrintf(MT_LOAD_ERROR, 1, "old format\n");
                SGenericAttrib attrib;
                attrib.paramId = paramId;
                attrib.kind = kind;
                attrib.stateOnly = stateOnly;
                attrib.size = desc.size;
                attrib.offset = stateOnly ? -2 - m_genAttribs2FloatSize : m_genAttribsFloatSize;
                m_genericAttribs.Insert(m_genericAttribs.end(), 1, attrib);
                if (stateOnly) m_genAttribs2FloatSize += attrib.size;
                else m_genAttribsFloatSize += attrib.size;
                break;
            }
            case IDX_GEN_ATTR_STATE_DATA: {
                const int n = s.GetInt();
                if (n != m_genAttribs2FloatSize) {
                    NUK_ASSERT_RLS("error while loading generic attribs (state)\n");
                    return RefuseBlock(s, "GEN_ATTR_STATE_DATA does not match its state-only attributes");
                }
                if (m_genAttribs2Data != nullptr) {
                    NUK_ASSERT_RLS("genAttribs2Data == NULL");
                    return RefuseBlock(s, "GEN_ATTR_STATE_DATA given twice");
                }
                if (!SkeletalStreamCanHold(s, n, 4)) return RefuseBlock(s, "GEN_ATTR_STATE_DATA announces more than the file holds");
                if (n > 0) {
                    m_genAttribs2Data = static_cast<float*>(std::calloc(size_t(n), sizeof(float)));
                    if (m_genAttribs2Data == nullptr) return RefuseBlock(s, "no memory for its state data");
                    if (s.GetFloats(m_genAttribs2Data, n) != n) {
                        NUK_ASSERT_RLS("ret == genAttribs2FloatSize");
                        return RefuseBlock(s, "the file ends inside its state data");
                    }
                }
                break;
            }
            case IDX_GEN_ATTR_VERT_DATA: {
                const int slots = s.GetInt();
                const int total = s.GetInt();
                if (m_genAttribsData != nullptr) {
                    NUK_ASSERT_RLS("genAttribsData == NULL");
                    return RefuseBlock(s, "GEN_ATTR_VERT_DATA given twice");
                }
                const long long blockFloats = (long long)m_vertexCount * m_genAttribsFloatSize;
                if (slots != m_genAttribsFloatSize || total != blockFloats) {
                    NUK_ASSERT_RLS("error while loading generic attribs (not state)\n");
                    return RefuseBlock(s, "GEN_ATTR_VERT_DATA does not match its attributes and vertices");
                }
                if (!SkeletalStreamCanHold(s, total, 4)) return RefuseBlock(s, "GEN_ATTR_VERT_DATA announces more than the file holds");
                if (blockFloats > 0) {
                    m_genAttribsData = static_cast<float*>(std::calloc(size_t(blockFloats), sizeof(float)));
                    if (m_genAttribsData == nullptr) return RefuseBlock(s, "no memory for its generic data");
                    if (s.GetFloats(m_genAttribsData, int(blockFloats)) != blockFloats) {
                        NUK_ASSERT_RLS("ret == genAttribsFloatSize*nverts");
                        return RefuseBlock(s, "the file ends inside its generic data");
                    }
                }
                break;
            }
            default: NUK_ASSERT_RLS("error before %s\n", s.GetTokenBuffer()); break;
        }
    }
    SGenericAttrib* first = m_genericAttribs.begin();
    const unsigned count = m_genericAttribs.Size();
    for (unsigned i = 1; i < count; ++i) {
        const SGenericAttrib moving = first[i];
        unsigned j = i;
        while (j > 0 && first[j - 1].paramId > moving.paramId) {
            first[j] = first[j - 1];
            --j;
        }
        first[j] = moving;
    }
    return true;
}

// ---- Writing ---------------------------------------------------------------------------------

int CMeshAnim::SaveToStream(SaveStream& s) {
    // What is written is the rest pose, never a skinned one.
    RestoreRestPose();
    InstallAnimTable(s);
    const char* name = m_name.IsEmpty() ? kNoName : m_name.GetText();
    s.WriteStringLine(name);
    if (m_linkInfo != nullptr) {
        s.WriteKeyLine(IDX_LINKINFO);
        m_linkInfo->SaveToStream(s);
        InstallAnimTable(s);
    }
    s.WriteKey(IDX_FIXED_VERTEX_ATTRIBS);
    s.WriteInt(vfa_Count);
    s.WriteInts(m_attribSizes, vfa_Count);
    s.EndLine();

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
        s.WriteKeyIntLine(IDX_VERTS, m_vertexCount);
        for (int v = 0; v < m_vertexCount; ++v) {
            s.WriteFloats(m_vertices + size_t(v) * m_floatsPerVertex, m_floatsPerVertex);
            s.EndLine();
        }
    }

    WriteGenericAttribs(s);

    const int groups = m_groupCount < m_groupCapacity ? m_groupCount : m_groupCapacity;
    s.WriteKeyIntLine(IDX_PRIMITIVE_GEOMETRY_GROUPS, groups);
    for (int g = 0; g < groups; ++g) {
        const SGeometryGroup& group = m_groups[g];
        s.WriteKeyInt(IDX_GROUP, g);
        switch (group.type) {
            case PT_LIST: s.WriteKey(IDX_TYPE_LIST); break;
            case PT_STRIP: s.WriteKey(IDX_TYPE_STRIP); break;
            case PT_FAN: s.WriteKey(IDX_TYPE_FAN); break;
            case PT_QUADS: s.WriteKey(IDX_TYPE_QUADS); break;
            default: break;
        }
        s.EndLine();
        const int n = group.indices != nullptr ? group.numIndices : 0;
        s.WriteKeyIntLine(IDX_COUNT, n);
        for (int i = 0; i < n; ++i)
            s.WriteInt(group.sizeof_ind == 4 ? static_cast<const int*>(group.indices)[i]
                                             : int(static_cast<const unsigned short*>(group.indices)[i]));
        s.EndLine();
        s.WriteKeyIntLine(IDX_END_OF_GROUP, g);
    }
    s.WriteKeyStringLine(IDX_END_OF_MESH, name);
    return 0;
}

void CMeshAnim::WriteGenericAttribs(SaveStream& s) {
    s.WriteKeyLine(IDX_GENERIC_ATTRIBS);
    s.IncIndent();
    std::vector<const SGenericAttrib*> order;
    for (const SGenericAttrib& a : m_genericAttribs)
        if (a.stateOnly) order.push_back(&a);
    for (size_t i = 1; i < order.size(); ++i)
        for (size_t j = i; j > 0 && order[j - 1]->offset < order[j]->offset; --j) std::swap(order[j - 1], order[j]);
    const size_t stateCount = order.size();
    for (const SGenericAttrib& a : m_genericAttribs)
        if (!a.stateOnly) order.push_back(&a);
    for (size_t i = stateCount + 1; i < order.size(); ++i)
        for (size_t j = i; j > stateCount && order[j - 1]->offset > order[j]->offset; --j) std::swap(order[j - 1], order[j]);
    for (const SGenericAttrib* a : order) {
        s.WriteKeyLine(IDX_GENERIC_ATTRIB);
        s.IncIndent();
        s.WriteKeyStringLine(IDX_NAME, GetMeshParamName(a->paramId));
        s.WriteKey(IDX_SEMANTIC);
        switch (a->kind) {
            case GAK_tangent: s.WriteKey(IDX_TANGENT); break;
            case GAK_binormal: s.WriteKey(IDX_BINORMAL); break;
            case GAK_generic: s.WriteKey(IDX_GENERIC); break;
            default: NUK_ASSERT_RLS("invalid vert gen attrib semantic\n"); break;
        }
        s.EndLine();
        s.WriteKeyLine(a->stateOnly ? IDX_STATE_ONLY : IDX_FULL_VERT_DATA);
        SMeshParamDesc desc;
        s.WriteKeyIntLine(IDX_SIZE, GetMeshParamDesc(a->paramId, desc, true) ? desc.size : a->size);
        s.DecIndent();
        s.WriteKeyLine(IDX_GENERIC_ATTRIB_END);
    }
    const bool stateOk = (m_genAttribs2FloatSize > 0 && m_genAttribs2Data) || (m_genAttribs2FloatSize == 0 && !m_genAttribs2Data);
    if (!stateOk)
        NUK_ASSERT_RLS("(genAttribs2FloatSize > 0 && genAttribs2Data) || (genAttribs2FloatSize == 0 && !genAttribs2Data)");
    if (m_genAttribs2Data != nullptr && m_genAttribs2FloatSize > 0) {
        s.WriteKeyIntLine(IDX_GEN_ATTR_STATE_DATA, m_genAttribs2FloatSize);
        s.WriteFloats(m_genAttribs2Data, m_genAttribs2FloatSize);
    }
    const bool vertOk = (m_genAttribsFloatSize > 0 && m_genAttribsData) || (m_genAttribsFloatSize == 0 && !m_genAttribsData);
    if (!vertOk)
        NUK_ASSERT_RLS("(genAttribsFloatSize > 0 && genAttribsData) || (genAttribsFloatSize == 0 && !genAttribsData)");
    if (m_genAttribsData != nullptr && m_genAttribsFloatSize > 0) {
        s.WriteKeyInt2Line(IDX_GEN_ATTR_VERT_DATA, m_genAttribsFloatSize, m_vertexCount * m_genAttribsFloatSize);
        s.WriteFloats(m_genAttribsData, m_vertexCount * m_genAttribsFloatSize);
    }
    s.DecIndent();
    s.WriteKeyLine(IDX_GENERIC_ATTRIBS_END);
}
