#pragma once
// CMesh: the static mesh. Interleaved float vertices laid out by seven fixed attributes,
// optional generic vertex attributes that feed shader parameters, primitive groups of vertex
// indices and a bounding box. Meshes are created, shared and deleted by the mesh manager,
// which owns them through the usage count; the models read and write them as mesh blocks
// (MeshBlock.cpp).

#include <vector>

#include "NUK/Str.h"
#include "NUK/Vector.h"
#include "libkestle/core/math/BBox.h"

class CMemUsageList;
class LoadStream;
class SaveStream;

// The fixed vertex attributes, in their order inside a vertex.
enum {
    vfa_Position = 0,   // 3 floats
    vfa_TexCoord0 = 1,  // 0 to 4
    vfa_Normal = 2,     // 0 or 3
    vfa_Color = 3,      // 0 to 4, the fourth is alpha
    vfa_TexCoord1 = 4,  // 0 to 4
    vfa_TexCoord2 = 5,
    vfa_TexCoord3 = 6,
    vfa_Count = 7
};

// Primitive group types; 0 in a group not filled yet.
enum { PT_LIST = 1, PT_STRIP = 2, PT_FAN = 3, PT_QUADS = 4 };

// Kinds of generic vertex attributes.
enum { GAK_tangent = 0, GAK_binormal = 1, GAK_generic = 2 };

struct SGeometryGroup {
    int type = 0;
    int numIndices = 0;
    void* indices = nullptr;  // numIndices values of sizeof_ind bytes; owned by the mesh
    int sizeof_ind = 2;

    // The OpenGL primitive of the type, or -1 after "invalid group type!\n".
    int GetGLPrimitive() const;
    int GetTriangleCount() const;
};

struct SGenericAttrib {
    int paramId = -1;
    int kind = GAK_generic;
    // Per-vertex: first float within a vertex's generic block. State-only: -2 - first float
    // within the state block. -1: not placed yet.
    int offset = -1;
    bool stateOnly = false;
    int size = 0;
    // In the bindings the program manager appends when it makes a program current: the
    // attribute's GL location in that program; -1 elsewhere.
    int location = -1;

    SGenericAttrib() = default;
    // Takes kind and size from the parameter's description ("param" when it has none,
    // "invalid semantic: %i\n" for a semantic that is not a vertex attribute's).
    SGenericAttrib(int paramId, bool stateOnly);
};

// The generic-attribute kind of a parameter semantic, or -1.
int GenericAttribKindOfSemantic(int semantic);

// Whether two layouts have the same seven sizes.
bool EqualVertexTypes(const int a[vfa_Count], const int b[vfa_Count]);

class CMesh {
public:
    CMesh();
    // Copies layout, vertices, generic attributes with their data, groups (each with its own
    // index copy), box and name; buffers -1, usage 0.
    CMesh(const CMesh& other);
    CMesh& operator=(const CMesh&) = delete;
    // Reports "MeshManager: \"%s\" cannot be deleted, it's in use!" when the usage is not 0.
    virtual ~CMesh();

    // 0 for a plain mesh.
    virtual int GetMeshType() const { return 0; }
    // Reads a mesh block (after the model's MESH keyword). 0, or -1 for a block refused as
    // malformed (reported naming the file).
    virtual int LoadFromStream(LoadStream& s);
    // Writes the mesh block; 0.
    virtual int SaveToStream(SaveStream& s);
    // The vertex-array memory of the mesh. Meshes of the converter are never uploaded, so
    // these only forget ids that were set.
    virtual void FreeVertexBuffer();
    virtual void FreeGenericAttribBuffer();

    // ---- Layout and vertices ----------------------------------------------------------------

    // Size of fixed attribute index; another index reports "invalid vertex attribute:%i!\n"
    // and answers 0.
    int GetVertexAttribSize(int index) const;
    const int* GetVertexAttribSizes() const { return m_attribSizes; }
    bool HasVertexType(const int sizes[vfa_Count]) const { return EqualVertexTypes(sizes, m_attribSizes); }
    // Changes the layout, converting stored vertices; see the mesh block's readers for alpha.
    void SetVertexType(const int sizes[vfa_Count], float defaultAlpha);
    int GetFloatsPerVertex() const { return m_floatsPerVertex; }

    void ResetVertices(int capacity);
    // Room for capacity vertices (the vertex count stays). False when it cannot be had.
    bool AllocVertices(int capacity);
    // Appends one vertex of floats-per-vertex floats; the caller made room.
    void AddVertex(const float* v);
    int GetVertexCount() const { return m_vertexCount; }
    const float* GetVertices() const { return m_vertices; }
    float* GetVertices() { return m_vertices; }

    void RecomputeBoundingBox();
    const CBBox& GetBoundingBox() const { return m_box; }
    // The box as six floats: maximum x, y, z, minimum x, y, z.
    void GetBoundingBox(float out[6]) const;
    void GetExtent(int& width, int& height) const;

    // ---- Groups -----------------------------------------------------------------------------

    void AllocGroups(int n);
    void ResetGroups(int n);
    // Group index takes g's type, count, width and a copy of its indices, and the group count
    // grows by one. An index outside the allocated groups is reported and stores nothing.
    void SetGeometryGroup(const SGeometryGroup& g, int index);
    // The same, taking over g's index array (g is left without one).
    void SetGeometryGroupNoCopy(SGeometryGroup& g, int index);
    int GetGroupCount() const { return m_groupCount; }
    int GetGroupCapacity() const { return m_groupCapacity; }
    const SGeometryGroup& GetGroup(int index) const { return m_groups[index]; }
    int GetTriangleCount() const;

    // ---- Generic attributes -----------------------------------------------------------------

    void AddVertexGenericAttrib(int paramId, bool stateOnly, const float* data);
    SGenericAttrib* FindGenericAttrib(int paramId);
    const nuk::CVector<SGenericAttrib>& GetGenericAttribs() const { return m_genericAttribs; }
    int GetGenericFloatsPerVertex() const { return m_genAttribsFloatSize; }
    const float* GetGenericVertexData() const { return m_genAttribsData; }
    int GetStateFloatCount() const { return m_genAttribs2FloatSize; }
    const float* GetStateData() const { return m_genAttribs2Data; }

    // ---- Registry and misc ------------------------------------------------------------------

    void FreeIndexBuffer();
    int GetUsage() const { return m_usage; }
    void SetUsage(int usage) { m_usage = usage; }
    int AddUsage(int delta) { return m_usage += delta; }

    const nuk::CStr& GetName() const { return m_name; }
    void SetName(const char* name) { m_name = name; }

    CMemUsageList& GetMemUsage(CMemUsageList& list) const;

protected:
    // Frees the index arrays of the first count groups.
    void FreeGroupIndices(int count);
    // Reads the generic-attribute section of a block; false when it was refused.
    bool LoadGenericAttribs(LoadStream& s);
    // Reads one GROUP; false when it was refused. seen marks the group numbers read so far.
    bool LoadGroup(LoadStream& s, std::vector<char>& seen);
    // A load error about this mesh naming the stream's file; answers false.
    bool RefuseBlock(LoadStream& s, const char* what);

    int m_usage = -1;
    int m_attribSizes[vfa_Count] = {3, 0, 0, 0, 0, 0, 0};
    nuk::CVector<SGenericAttrib> m_genericAttribs;  // sorted by parameter id
    int m_floatsPerVertex = 3;
    int m_genericAttribBuffer = -1;
    nuk::CStr m_name;
    float* m_vertices = nullptr;      // malloc; m_vertexCapacity × floats per vertex
    int m_vertexCapacity = 0;
    int m_vertexCount = 0;
    int m_genAttribsFloatSize = 0;    // generic floats per vertex
    float* m_genAttribsData = nullptr;  // malloc; vertex capacity × generic floats per vertex
    int m_genAttribs2FloatSize = 0;   // state floats
    float* m_genAttribs2Data = nullptr;
    int m_vertexBuffer = -1;
    int m_indexBuffer = -1;
    SGeometryGroup* m_groups = nullptr;  // new[]; m_groupCapacity entries
    int m_groupCapacity = 0;
    int m_groupCount = 0;
    CBBox m_box;
};
