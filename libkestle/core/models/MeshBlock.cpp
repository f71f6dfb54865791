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
#include "NUK/alloc_failure.h"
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


// Where the mesh block parts from the ANIMATED_MESH block: indices stand at the width the
// mesh keeps them in, END_OF_GROUP is checked, the generic form from before SIZE is still
// read, SIZE is written as the attribute holds it.
const SMeshBlockForm kMeshForm = WithSharedWordIds({.indicesAlwaysInts = false,
                                                    .endOfGroupChecked = true,
                                                    .oldGenericFormRead = true,
                                                    .genericSizeFromProgram = false},
                                                   kMeshWords, kMeshIds, kMeshKeywordCount);

// The form of this program's build, with the size of the table it installs.
SMeshBlockForm MeshForm(int* keywordCount) {
    return FormOfBuild(kMeshForm, kMeshWords, kMeshIds, kMeshKeywordCount, keywordCount);
}

template <class Stream>
SMeshBlockForm InstallMeshTable(Stream& s) {
    int count = kMeshKeywordCount;
    const SMeshBlockForm form = MeshForm(&count);
    s.SetKeywordIds(kMeshWords, kMeshIds, nullptr, count);
    return form;
}

}  // namespace

bool CMesh::RefuseBlock(LoadStream& s, const char* what) {
    ModelPrintf(MT_LOAD_ERROR, 1, "Mesh \"%s\" in \"%s\": %s\n", m_name.GetText(), s.GetFileName(), what);
    return false;
}

bool CMesh::RefuseBlockAt(LoadStream& s, const char* word, long long place, const char* what) {
    s.NoteDroppedInput(di_lost, word, place);
    return RefuseBlock(s, what);
}

bool CMesh::RefuseNoMemory(LoadStream& s, const char* what, std::size_t bytes) {
    NUK_REPORT_ALLOC_FAILURE(bytes);
    return RefuseBlock(s, what);
}

// ---- Reading ---------------------------------------------------------------------------------

int CMesh::LoadFromStream(LoadStream& s) {
    const SMeshBlockForm form = InstallMeshTable(s);
    CReadingBlock block(s, "MESH");
    LoadBlockName(s);
    block.Name(m_name.GetText());

    bool vertsRead = false;
    SMeshBlockReading reading;
    for (;;) {
        const int key = s.GetKey();
        switch (LoadSharedKey(s, key, form, reading)) {
            case EMeshBlockKey::read: continue;
            case EMeshBlockKey::endOfBlock: return 0;
            case EMeshBlockKey::refused: return -1;
            case EMeshBlockKey::notShared: break;
        }
        if (key == IDX_VERTS) {
            reading.vertsPlace = s.LastReadStart();
            reading.vertsWord = "VERTS";
            const int n = s.GetInt();
            if (vertsRead) return RefuseBlockAt(s, "VERTS", reading.vertsPlace, "VERTS given twice"), -1;
            vertsRead = true;
            // Vertices a block read before left are read in the layout given so far.
            SettleLayout(reading);
            if (!LoadVertices(s, n)) return -1;
            continue;
        }
        // Any other keyword ends the block.
        if (ReachedEndOfInput(s)) return RefuseBlock(s, "the file ends before END_OF_MESH"), -1;
        s.NoteDroppedInput(di_lost);
        NUK_ASSERT_RLS("unknown keyword in Mesh \"%s\"\n", s.GetTokenBuffer());
        if (m_vertexCount < 1) NUK_ASSERT_RLS("There are no vertices in mesh %s\n", m_name.GetText());
        SettleLayout(reading);
        // The groups kept must still be written as a block that reads back.
        return CheckGroupsGiven(s, reading) ? 0 : -1;
    }
}

// ---- Writing ---------------------------------------------------------------------------------

int CMesh::SaveToStream(SaveStream& s) {
    const SMeshBlockForm form = InstallMeshTable(s);
    const char* name = SavedBlockName();
    s.WriteStringLine(name);
    SaveFixedVertexAttribs(s, form);
    SaveVertices(s, form);
    SaveGenericAttribs(s, form);
    SaveGroups(s, form);
    s.WriteKeyStringLine(IDX_END_OF_MESH, name);
    return 0;
}
