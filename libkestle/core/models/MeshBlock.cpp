// The mesh block: the body of a static mesh inside a model file, in either stream form.
//
// The reader treats the file as outside input: every count is checked against what the rest
// of the file can hold before anything is sized from it, group numbers and indices are
// checked against the announced groups and the vertices, and a block that would need memory
// outside its arrays is refused with a load error naming the file.

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "NUK/Assert.h"
#include "libkestle/core/app/Console.h"
#include "libkestle/core/models/Mesh.h"
#include "libkestle/core/models/MeshParams.h"
#include "libkestle/core/models/ModelConsole.h"
#include "libkestle/core/streams/Loader.h"
#include "libkestle/core/streams/SaveStream.h"

namespace {

enum {
    IDX_VERTEX_TYPE = 1,
    IDX_FIXED_VERTEX_ATTRIBS,
    IDX_VERTS,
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
    kMeshKeywordCount = IDX_SIZE
};

const char* const kMeshWords[kMeshKeywordCount] = {
    "VERTEX_TYPE", "FIXED_VERTEX_ATTRIBS", "VERTS", "PRIMITIVE_GEOMETRY_GROUPS", "GROUP",
    "END_OF_GROUP", "COUNT", "TYPE_LIST", "TYPE_STRIP", "TYPE_FAN", "TYPE_QUADS", "END_OF_MESH",
    "MATERIAL", "MATERIAL_REF", "NO_MATERIAL_REF", "GROUP_NEIGHBORS", "DEFAULT_COLOR",
    "GENERIC_ATTRIBS", "GENERIC_ATTRIB", "NAME", "SEMANTIC", "TANGENT", "BINORMAL", "GENERIC",
    "STATE_ONLY", "FULL_VERT_DATA", "GENERIC_ATTRIB_END", "GEN_ATTR_STATE_DATA",
    "GEN_ATTR_VERT_DATA", "GENERIC_ATTRIBS_END", "SIZE"};

const int kMeshIds[kMeshKeywordCount] = {1,  2,  3,  4,  5,  6,  7,  8,  9,  10, 11, 12, 13, 14, 15, 16,
                                         17, 18, 19, 20, 21, 22, 23, 24, 25, 26, 27, 28, 29, 30, 31};

const char kNoName[] = "noname mesh";

// Largest vertex count whose groups use 2-byte indices.
constexpr int kMaxShortIndexVertices = 65536;

void InstallMeshTable(LoadStream& s) { s.SetKeywordIds(kMeshWords, kMeshIds, nullptr, kMeshKeywordCount); }
void InstallMeshTable(SaveStream& s) { s.SetKeywordIds(kMeshWords, kMeshIds, nullptr, kMeshKeywordCount); }

// Whether the rest of the stream can hold count values of bytes bytes each in its form: the
// binary form stores each in bytes bytes, the text form needs at least one character each.
bool StreamCanHold(LoadStream& s, long long count, int bytes) {
    if (count < 0) return false;
    const bool binary = dynamic_cast<binLoadStream*>(&s) != nullptr;
    return count * (binary ? bytes : 1) <= (long long)s.Remaining();
}

// A layout the drawing and conversion code can hold: 3 position floats, a normal of 0 or 3,
// up to 4 floats for colour and each texture coordinate set.
bool IsValidLayout(const int sizes[vfa_Count]) {
    if (sizes[vfa_Position] != 3) return false;
    if (sizes[vfa_Normal] != 0 && sizes[vfa_Normal] != 3) return false;
    for (int i : {vfa_TexCoord0, vfa_Color, vfa_TexCoord1, vfa_TexCoord2, vfa_TexCoord3})
        if (sizes[i] < 0 || sizes[i] > 4) return false;
    return true;
}

// One generic attribute as read from its GENERIC_ATTRIB block.
struct SReadAttrib {
    SGenericAttrib attrib;
    int position;  // in the section, counting every attribute in file order
};

}  // namespace

bool CMesh::RefuseBlock(LoadStream& s, const char* what) {
    ModelPrintf(MT_LOAD_ERROR, 1, "Mesh \"%s\" in \"%s\": %s\n", m_name.GetText(), s.GetFileName(), what);
    return false;
}

// ---- Reading ---------------------------------------------------------------------------------

int CMesh::LoadFromStream(LoadStream& s) {
    InstallMeshTable(s);
    const char* name = s.GetString();
    m_name = name != nullptr ? name : "";
    static const int kReaderLayout[vfa_Count] = {3, 2, 3, 0, 0, 0, 0};
    SetVertexType(kReaderLayout, 1.0f);

    bool vertsRead = false;
    bool groupsAnnounced = false;
    bool genericRead = false;
    std::vector<char> groupSeen;
    char what[256];

    for (;;) {
        const int key = s.GetKey();
        switch (key) {
            case IDX_VERTEX_TYPE: {
                const int type = s.GetInt();
                if (type != 3) NUK_ASSERT_RLS("old mesh format and type != 3!\n");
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
            case IDX_VERTS: {
                const int n = s.GetInt();
                if (vertsRead) return RefuseBlock(s, "VERTS given twice"), -1;
                vertsRead = true;
                const long long floats = (long long)n * m_floatsPerVertex;
                if (n < 0 || !StreamCanHold(s, floats, 4)) {
                    std::snprintf(what, sizeof what, "VERTS %i announces more vertices than the file holds", n);
                    return RefuseBlock(s, what), -1;
                }
                m_vertexCount = 0;
                if (!AllocVertices(n)) return RefuseBlock(s, "no memory for its vertices"), -1;
                if (n > 0 && s.GetFloats(m_vertices, int(floats)) != floats) {
                    NUK_ASSERT_RLS("ret == nfb");
                    return RefuseBlock(s, "the file ends inside its vertices"), -1;
                }
                m_vertexCount = n;
                RecomputeBoundingBox();
                break;
            }
            case IDX_PRIMITIVE_GEOMETRY_GROUPS: {
                const int n = s.GetInt();
                if (groupsAnnounced) return RefuseBlock(s, "PRIMITIVE_GEOMETRY_GROUPS given twice"), -1;
                groupsAnnounced = true;
                // Every group takes at least its GROUP keyword and number in the file.
                if (n < 0 || !StreamCanHold(s, (long long)n * 2, 2)) {
                    std::snprintf(what, sizeof what, "PRIMITIVE_GEOMETRY_GROUPS %i announces more groups than the file holds", n);
                    return RefuseBlock(s, what), -1;
                }
                AllocGroups(n);
                groupSeen.assign(size_t(n), 0);
                break;
            }
            case IDX_GROUP: {
                if (!LoadGroup(s, groupSeen)) return -1;
                break;
            }
            case IDX_GENERIC_ATTRIBS: {
                if (genericRead) return RefuseBlock(s, "GENERIC_ATTRIBS given twice"), -1;
                genericRead = true;
                if (!LoadGenericAttribs(s)) return -1;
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
            case IDX_END_OF_MESH: {
                s.GetString();
                if (m_vertexCount < 1) NUK_ASSERT_RLS("There are no vertices in mesh %s\n", m_name.GetText());
                return 0;
            }
            default: {
                if (ReachedEndOfInput(s)) return RefuseBlock(s, "the file ends before END_OF_MESH"), -1;
                NUK_ASSERT_RLS("unknown keyword in Mesh \"%s\"\n", s.GetTokenBuffer());
                if (m_vertexCount < 1) NUK_ASSERT_RLS("There are no vertices in mesh %s\n", m_name.GetText());
                return 0;
            }
        }
    }
}

bool CMesh::LoadGroup(LoadStream& s, std::vector<char>& seen) {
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
        // A group written without its type cannot be read back: its COUNT would be taken
        // for the type.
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
    group.sizeof_ind = m_vertexCount <= kMaxShortIndexVertices ? 2 : 4;
    if (n < 0 || !StreamCanHold(s, n, group.sizeof_ind)) {
        std::snprintf(what, sizeof what, "GROUP %i announces more indices than the file holds", g);
        return RefuseBlock(s, what);
    }
    group.numIndices = n;
    if (n > 0) {
        group.indices = std::malloc(size_t(n) * size_t(group.sizeof_ind));
        if (group.indices == nullptr) return RefuseBlock(s, "no memory for its indices");
        const int got = group.sizeof_ind == 2 ? s.GetShorts(static_cast<short*>(group.indices), n)
                                              : s.GetInts(static_cast<int*>(group.indices), n);
        bool ok = got == n;
        if (!ok) NUK_ASSERT_RLS("ret == tmpg.numIndices");
        const unsigned vertices = unsigned(m_vertexCount);
        for (int i = 0; ok && i < n; ++i) {
            const unsigned index = group.sizeof_ind == 2 ? static_cast<unsigned short*>(group.indices)[i]
                                                         : static_cast<unsigned*>(group.indices)[i];
            if (index >= vertices) {
                std::free(group.indices);
                std::snprintf(what, sizeof what, "GROUP %i holds index %u past its %i vertices", g, index, m_vertexCount);
                return RefuseBlock(s, what);
            }
        }
        if (!ok) {
            std::free(group.indices);
            return RefuseBlock(s, "the file ends inside its indices");
        }
    }
    if (s.GetKey() != IDX_END_OF_GROUP) NUK_ASSERT_RLS("key == IDX_END_OF_GROUP");
    s.GetInt();
    seen[size_t(g)] = 1;
    SetGeometryGroupNoCopy(group, g);
    return true;
}

bool CMesh::LoadGenericAttribs(LoadStream& s) {
    char what[256];
    if (m_genAttribsFloatSize != 0 || m_genAttribs2FloatSize != 0) {
        NUK_ASSERT_RLS("genAttribsFloatSize == 0 && genAttribs2FloatSize == 0");
        return RefuseBlock(s, "generic attributes given twice");
    }
    bool oldFormat = false;
    std::vector<SReadAttrib> read;  // every attribute of the section in file order

    for (;;) {
        const int key = s.GetKey();
        if (key == IDX_GENERIC_ATTRIBS_END) break;
        if (key == -1 && s.Eof()) return RefuseBlock(s, "the file ends inside its generic attributes");
        switch (key) {
            case IDX_GENERIC_ATTRIB: {
                SGenericAttrib attrib;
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
                            if (inner == -1 && s.Eof())
                                return RefuseBlock(s, "the file ends inside a generic attribute");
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
                if (desc.size != size) oldFormat = true;
                attrib.paramId = paramId;
                attrib.kind = kind;
                attrib.stateOnly = stateOnly;
                attrib.size = desc.size;
                attrib.offset = stateOnly ? -2 - m_genAttribs2FloatSize : m_genAttribsFloatSize;
                read.push_back({attrib, int(read.size())});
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
                if (oldFormat) NUK_ASSERT_RLS("!oldFormat");
                if (!StreamCanHold(s, n, 4)) return RefuseBlock(s, "GEN_ATTR_STATE_DATA announces more than the file holds");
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
                if (!oldFormat) {
                    if (slots != m_genAttribsFloatSize || total != blockFloats) {
                        NUK_ASSERT_RLS("error while loading generic attribs (not state)\n");
                        return RefuseBlock(s, "GEN_ATTR_VERT_DATA does not match its attributes and vertices");
                    }
                    if (!StreamCanHold(s, total, 4)) return RefuseBlock(s, "GEN_ATTR_VERT_DATA announces more than the file holds");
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
                // The form from before SIZE existed: F slots of four floats per vertex, the
                // attribute at section position i in slot i.
                if (slots < 0 || total < 0 || !StreamCanHold(s, total, 4))
                    return RefuseBlock(s, "GEN_ATTR_VERT_DATA announces more than the file holds");
                for (const SReadAttrib& r : read) {
                    if (r.attrib.stateOnly || r.attrib.size == 0) continue;
                    const long long lastEnd = m_vertexCount > 0
                        ? 4LL * ((long long)(m_vertexCount - 1) * slots + r.position) + r.attrib.size
                        : 0;
                    if (r.attrib.size > 4 || r.position >= slots || lastEnd > total)
                        return RefuseBlock(s, "old-form GEN_ATTR_VERT_DATA does not hold its attributes");
                }
                float* scratch = total > 0 ? static_cast<float*>(std::malloc(size_t(total) * sizeof(float))) : nullptr;
                if (total > 0 && scratch == nullptr) return RefuseBlock(s, "no memory for its generic data");
                if (total > 0 && s.GetFloats(scratch, total) != total) {
                    NUK_ASSERT_RLS("ret == totalLen");
                    std::free(scratch);
                    return RefuseBlock(s, "the file ends inside its generic data");
                }
                if (blockFloats > 0) {
                    m_genAttribsData = static_cast<float*>(std::calloc(size_t(blockFloats), sizeof(float)));
                    if (m_genAttribsData == nullptr) {
                        std::free(scratch);
                        return RefuseBlock(s, "no memory for its generic data");
                    }
                }
                for (int v = 0; v < m_vertexCount && m_genAttribsData != nullptr; ++v) {
                    for (const SReadAttrib& r : read) {
                        if (r.attrib.stateOnly || r.attrib.size == 0) continue;
                        const float* from = scratch + 4 * ((long long)v * slots + r.position);
                        float* to = m_genAttribsData + (long long)v * m_genAttribsFloatSize + r.attrib.offset;
                        std::memcpy(to, from, size_t(r.attrib.size) * sizeof(float));
                    }
                }
                std::free(scratch);
                break;
            }
            default:
                NUK_ASSERT_RLS("error before %s\n", s.GetTokenBuffer());
                break;
        }
    }
    // Sorted by parameter id, attributes of equal ids in file order.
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
    // Vertices read after the section get their generic block from AllocVertices.
    return true;
}

// ---- Writing ---------------------------------------------------------------------------------

int CMesh::SaveToStream(SaveStream& s) {
    InstallMeshTable(s);
    const char* name = m_name.IsEmpty() ? kNoName : m_name.GetText();
    s.WriteStringLine(name);

    s.WriteKey(IDX_FIXED_VERTEX_ATTRIBS);
    s.WriteInt(vfa_Count);
    s.WriteInts(m_attribSizes, vfa_Count);
    s.EndLine();

    s.WriteKeyIntLine(IDX_VERTS, m_vertexCount);
    for (int v = 0; v < m_vertexCount; ++v) {
        s.WriteFloats(m_vertices + size_t(v) * m_floatsPerVertex, m_floatsPerVertex);
        s.EndLine();
    }

    s.WriteKeyLine(IDX_GENERIC_ATTRIBS);
    s.IncIndent();
    // State-only attributes first, then per-vertex ones, each in the order of their place.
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
        s.WriteKeyIntLine(IDX_SIZE, a->size);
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
        if (group.sizeof_ind == 2) {
            s.WriteShorts(static_cast<const short*>(group.indices), n);
        } else {
            if (group.sizeof_ind != 4) NUK_ASSERT_RLS("groups[g].sizeof_ind == 4");
            s.WriteInts(static_cast<const int*>(group.indices), n);
        }
        s.EndLine();
        s.WriteKeyIntLine(IDX_END_OF_GROUP, g);
    }
    s.WriteKeyStringLine(IDX_END_OF_MESH, name);
    return 0;
}
