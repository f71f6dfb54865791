// The mesh block: the body of a static mesh inside a model file, in either stream form. The
// layout, vertex, group and generic-attribute parts it shares with the ANIMATED_MESH block
// are read and written in MeshBlockParts.cpp.
//
// The reader treats the file as outside input: every count is checked against what the rest
// of the file can hold before anything is sized from it, group numbers and indices are
// checked against the announced groups and the vertices, and a block that would need memory
// outside its arrays is refused with a load error naming the file.

#include <vector>

#include "NUK/Assert.h"
#include "libkestle/core/app/Console.h"
#include "libkestle/core/models/Mesh.h"
#include "libkestle/core/models/MeshBlockForm.h"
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

void InstallMeshTable(LoadStream& s) { s.SetKeywordIds(kMeshWords, kMeshIds, nullptr, kMeshKeywordCount); }
void InstallMeshTable(SaveStream& s) { s.SetKeywordIds(kMeshWords, kMeshIds, nullptr, kMeshKeywordCount); }

// Where the mesh block parts from the ANIMATED_MESH block: indices stand at the width the
// mesh keeps them in, END_OF_GROUP is checked, the generic form from before SIZE is still
// read, repeated attributes of a parameter are kept, SIZE is written as the attribute holds it.
const SMeshBlockForm kMeshForm = WithSharedWordIds({.indicesAlwaysInts = false,
                                                    .endOfGroupChecked = true,
                                                    .oldGenericFormRead = true,
                                                    .repeatedGenericAttribRefused = false,
                                                    .genericSizeFromProgram = false},
                                                   kMeshWords, kMeshIds, kMeshKeywordCount);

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

    for (;;) {
        const int key = s.GetKey();
        switch (key) {
            case IDX_VERTEX_TYPE: {
                const int type = s.GetInt();
                if (type != 3) NUK_ASSERT_RLS("old mesh format and type != 3!\n");
                SetVertexType(kReaderLayout, 1.0f);
                break;
            }
            case IDX_FIXED_VERTEX_ATTRIBS:
                if (!LoadFixedVertexAttribs(s)) return -1;
                break;
            case IDX_VERTS: {
                const int n = s.GetInt();
                if (vertsRead) return RefuseBlock(s, "VERTS given twice"), -1;
                vertsRead = true;
                if (!LoadVertices(s, n)) return -1;
                break;
            }
            case IDX_PRIMITIVE_GEOMETRY_GROUPS: {
                const int n = s.GetInt();
                if (groupsAnnounced) return RefuseBlock(s, "PRIMITIVE_GEOMETRY_GROUPS given twice"), -1;
                groupsAnnounced = true;
                if (!LoadGroupCount(s, n, groupSeen)) return -1;
                break;
            }
            case IDX_GROUP:
                if (!LoadGroup(s, kMeshForm, groupSeen)) return -1;
                break;
            case IDX_GENERIC_ATTRIBS: {
                if (genericRead) return RefuseBlock(s, "GENERIC_ATTRIBS given twice"), -1;
                genericRead = true;
                if (!LoadGenericAttribs(s, kMeshForm)) return -1;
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

// ---- Writing ---------------------------------------------------------------------------------

int CMesh::SaveToStream(SaveStream& s) {
    InstallMeshTable(s);
    const char* name = m_name.IsEmpty() ? kNoName : m_name.GetText();
    s.WriteStringLine(name);

    SaveFixedVertexAttribs(s, kMeshForm);
    SaveVertices(s, kMeshForm);
    SaveGenericAttribs(s, kMeshForm);
    SaveGroups(s, kMeshForm);
    s.WriteKeyStringLine(IDX_END_OF_MESH, name);
    return 0;
}
