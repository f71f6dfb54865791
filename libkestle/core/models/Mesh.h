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

class CLinkInfo;
class CMemUsageList;
class CVertexArrayManager;
class IMaterialManager;
class LoadStream;
class SaveStream;
struct CMat4;
struct SMeshBlockForm;
struct SMeshBlockReading;
enum class EMeshBlockKey;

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
    // Indices the block has room for when appending made it larger than numIndices; 0 (or
    // anything below numIndices) when the block holds exactly numIndices.
    int indexCapacity = 0;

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

// One triangle of a mesh: three vertex indices (of either index width).
struct STriangle {
    unsigned index[3];
};

// The generic vertex attributes a prepared program reads (parameter id and GL location per
// record), as the material managers hand them to the mesh's drawing.
using CGenericAttribList = std::vector<SGenericAttrib>;

// Flags of the mesh's drawing (Show4MatMan).
enum {
    MSF_wireframe = 0x1,    // wireframe overlay
    MSF_normals = 0x8,      // normals, tangents and binormals overlay
    MSF_boundingBox = 0x100,  // bounding-box overlay
};

// Whether two layouts have the same seven sizes.
bool EqualVertexTypes(const int a[vfa_Count], const int b[vfa_Count]);

// The group slots the meshes of the calling thread made so far (AllocGroups, ResizeGroupRoom).
// A mesh reader makes room as its groups come, so a block read costs slots in proportion to
// the groups it gives, whatever its keywords repeat or announce; tests count it.
long long GroupSlotWork();
// The steps the meshes of the calling thread took so far over group slots and the places of the
// groups read: each slot made, reset, moved or freed, each group stored, and each group or place
// a reader looks at. A block read takes a few steps a group it gives, whatever count it
// announces, so that no pass over an announced count goes unseen; tests count it.
long long GroupStepWork();
// The vertices the meshes of the calling thread converted to another layout so far. A mesh
// reader converts those it read once a block, however many layouts follow them; tests count it.
long long VertexConversionWork();
// The comparisons the meshes of the calling thread made so far to order generic attributes,
// as read and as written: a section of n attributes costs about n log n of them, in whatever
// order its parameters come; tests count it.
long long GenericAttribOrderWork();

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
    // Free the buffer's vertex-array memory (when it was uploaded) so the next draw uploads
    // again.
    virtual void FreeVertexBuffer();
    virtual void FreeGenericAttribBuffer();

    // ---- Vertex-array memory and drawing (MeshDraw.cpp) --------------------------------------

    // Uploads the vertices (updating the vertex buffer when it exists), the indices of all
    // groups into one index buffer when there is none, then the generic data.
    virtual void UpdateVertexArray();
    // Allocates or updates the generic-attribute buffer from the per-vertex generic data.
    virtual void UploadGenericAttribs();
    // The material manager's mesh drawing with this mesh and the four values.
    virtual void Show(IMaterialManager* materials, int flags, int materialId, nuk::CVector<int>* groupLengths,
                      int unused);
    // Draws the mesh with the arrays, texture-coordinate sets and generic inputs that the
    // material prepared (useArrays false: positions only, in black, untextured and unlit), the
    // groups cut to groupLengths when given, then the overlays the flags ask for.
    virtual void Show4MatMan(int flags, bool useArrays, unsigned arrayMask, const int texcoordSets[16],
                             const CGenericAttribList* inputs, const nuk::CVector<int>* groupLengths);
    // The link information of an animated mesh; null for a plain mesh.
    virtual CLinkInfo* GetLinkInfo() { return nullptr; }
    // Frees the three buffers and uploads again.
    void RebuildVertexArrays();
    int GetVertexBuffer() const { return m_vertexBuffer; }
    int GetIndexBuffer() const { return m_indexBuffer; }
    int GetGenericAttribBuffer() const { return m_genericAttribBuffer; }

    // ---- Geometry (MeshGeometry.cpp) ----------------------------------------------------------

    // Appends the triangles of all groups in group order (strips keep the first winding,
    // quads give two triangles each).
    void BuildTriangleList(nuk::CVector<STriangle>& out) const;
    // The nearest triangle the ray hits with t in [nearLimit, farLimit]; with facing, only
    // triangles whose unit normal · facing reaches facingLimit count.
    bool RayIntersect(const CVec3& origin, const CVec3& dir, CVec3& hitPoint, float& hitDistance, float nearLimit,
                      float farLimit, CVec3* hitNormal, const CVec3* facing, float facingLimit) const;
    bool IntersectTriangle(const unsigned indices[3], const CVec3& origin, const CVec3& dir, CVec3& hitPoint,
                           float& t, float nearLimit, float farLimit) const;
    // (p1 - p0) × (p2 - p0), not normalised.
    void GetTriangleNormal(const unsigned indices[3], CVec3& out) const;
    // Whether the point lies on a front-facing triangle of the mesh's one list group.
    bool IsPointInside2D(int x, int y) const;
    // Area of the list groups; -1 for a group of an unknown type.
    float GetSurfaceArea() const;
    // Adds a per-vertex tangent attribute for paramId (4 floats: tangent and handedness)
    // computed from texture-coordinate attribute uvAttribute (1, 4, 5 or 6) and the normals.
    void ComputeTangents(int paramId, int uvAttribute);

    // ---- Layout and vertices ----------------------------------------------------------------

    // Size of fixed attribute index; another index reports "invalid vertex attribute:%i!\n"
    // and answers 0.
    int GetVertexAttribSize(int index) const;
    const int* GetVertexAttribSizes() const { return m_attribSizes; }
    bool HasVertexType(const int sizes[vfa_Count]) const { return EqualVertexTypes(sizes, m_attribSizes); }
    // Changes the layout, converting stored vertices; see the mesh block's readers for alpha.
    void SetVertexType(const int sizes[vfa_Count], float defaultAlpha);
    // Changes the layout to sizes (even when it is the mesh's), converting stored vertices: of
    // attribute a, the first kept[a] floats are kept (at most as many as it had), the others
    // are 0 but a colour's fourth, defaultAlpha. SetVertexType keeps what both layouts hold.
    void ConvertVertices(const int sizes[vfa_Count], const int kept[vfa_Count], float defaultAlpha);
    int GetFloatsPerVertex() const { return m_floatsPerVertex; }

    void ResetVertices(int capacity);
    // Room for capacity vertices (the vertex count stays). False when it cannot be had.
    bool AllocVertices(int capacity);
    // Appends one vertex of floats-per-vertex floats; the caller made room.
    void AddVertex(const float* v);
    int GetVertexCount() const { return m_vertexCount; }
    const float* GetVertices() const { return m_vertices; }
    float* GetVertices() { return m_vertices; }

    // ---- Edits in place, for meshes built in code (MeshEdit.cpp) ------------------------------

    // Room for at least capacity vertices, keeping the stored ones (generic data included).
    // False when the memory cannot be had.
    bool GrowVertices(int capacity);
    // Appends count vertices of floats-per-vertex floats each, growing the storage as needed.
    bool AppendVertices(const float* v, int count);
    // Removes vertices first .. first + count - 1; the later ones move down. Indices are not
    // touched.
    void RemoveVertexRange(int first, int count);
    // Appends count indices of width bytes (2 or 4) to group, each raised by base and written
    // in the group's own width. False when the memory cannot be had or an index would not fit
    // the group's width.
    bool AppendGroupIndices(int group, const void* indices, int count, int width, unsigned base);
    // Removes indices first .. first + count - 1 of group.
    void RemoveGroupIndices(int group, int first, int count);
    // Every index of group at or above fromVertex is lowered by by.
    void LowerGroupIndices(int group, unsigned fromVertex, unsigned by);

    void RecomputeBoundingBox();
    const CBBox& GetBoundingBox() const { return m_box; }
    // Replaces the box (meshes whose extent is not that of their vertices, as text lines).
    void SetBoundingBox(const CBBox& box) { m_box = box; }
    // The box as six floats: maximum x, y, z, minimum x, y, z.
    void GetBoundingBox(float out[6]) const;
    void GetExtent(int& width, int& height) const;

    // ---- Groups -----------------------------------------------------------------------------

    void AllocGroups(int n);
    void ResetGroups(int n);
    // Room for exactly capacity groups, keeping those in the slots kept (the indices of any in
    // a slot given up are freed). False, with the room as it was, when the memory cannot be had.
    bool ResizeGroupRoom(int capacity);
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
    // A load error about this mesh naming the stream's file; answers false.
    bool RefuseBlock(LoadStream& s, const char* what);
    // RefuseBlock for what the keyword word at place (a LastReadStart) began: that place is
    // noted as input lost, so that the failure names its line (or byte) and the word.
    bool RefuseBlockAt(LoadStream& s, const char* word, long long place, const char* what);
    // RefuseBlock for a block of bytes bytes the heap refused: the program's handler of
    // memory that runs out (NUK/alloc_failure.h) sees it first.
    bool RefuseNoMemory(LoadStream& s, const char* what, std::size_t bytes);

    // ---- Block parts shared with the ANIMATED_MESH block (MeshBlockParts.cpp) -----------------
    // The readers stand after their keyword and answer false after a load error naming the
    // file (RefuseBlock); form gives the block's keyword ids and where its form differs.

    // The name a block starts with; the layout becomes the one blocks start in.
    void LoadBlockName(LoadStream& s);
    // After a layout keyword (given to reading.layouts) was read: when it changed the layout
    // from before, the earlier layout keyword is noted as given again and, when an attribute
    // of vertices already read got shorter, those vertices as written otherwise.
    void NoteLayoutGivenAgain(LoadStream& s, const int before[vfa_Count], SMeshBlockReading& reading);
    // At the block's end: fewer groups than announced are noted (the count written is theirs);
    // a group not given before one that is refuses the block (false).
    bool CheckGroupsGiven(LoadStream& s, SMeshBlockReading& reading);
    // Refuses the block for GROUP g, not given while a later one is (false): named at that
    // later group's GROUP keyword, which stood at laterPlace.
    bool RefuseGroupNotGiven(LoadStream& s, int g, const SMeshBlockReading& reading, long long laterPlace);
    // Reads keyword key (just read) and what follows it when both blocks know it: every
    // keyword but the vertex lists and the animated block's own. notShared reads nothing.
    EMeshBlockKey LoadSharedKey(LoadStream& s, int key, const SMeshBlockForm& form, SMeshBlockReading& reading);
    // The count and seven sizes after FIXED_VERTEX_ATTRIBS; the layout becomes the block's.
    bool LoadFixedVertexAttribs(LoadStream& s, SMeshBlockReading& reading);
    // The layout the block gives so far: the mesh's, or the one given last while its vertices
    // wait to be converted.
    const int* BlockLayout(const SMeshBlockReading& reading) const;
    // The layout becomes the block's: at once without vertices, else at the block's end
    // (SettleLayout), so that vertices are converted once however many layouts follow them.
    void SetBlockLayout(const int sizes[vfa_Count], SMeshBlockReading& reading);
    // At the block's end, when it is kept: the layout given last becomes the mesh's.
    void SettleLayout(SMeshBlockReading& reading);
    // The n vertices after VERTS n, in the current layout.
    bool LoadVertices(LoadStream& s, int n);
    // The count PRIMITIVE_GEOMETRY_GROUPS n announces (its number read from numberPlace, a
    // NextReadStart), with the bound of the group numbers: as many groups as the rest of the
    // file can hold. No room is made from it.
    bool LoadGroupCount(LoadStream& s, int n, long long numberPlace, SMeshBlockReading& reading);
    // Once a block, after a count: the block's room for groups starts empty (groups the mesh
    // held are freed).
    void StartGroupRoom(SMeshBlockReading& reading);
    // Room for group g (below reading.groupBound) and its place in reading.groupPlaces, grown
    // from the room there is. False when the memory cannot be had.
    bool MakeRoomForGroup(int g, SMeshBlockReading& reading);
    // At the block's end, when it is kept: the room is that of the groups kept.
    void FitGroupRoom(const SMeshBlockReading& reading);
    // One GROUP; reading.groupPlaces keeps where each group read so far stood.
    bool LoadGroup(LoadStream& s, const SMeshBlockForm& form, SMeshBlockReading& reading);
    // The generic-attribute section after GENERIC_ATTRIBS, to GENERIC_ATTRIBS_END.
    bool LoadGenericAttribs(LoadStream& s, const SMeshBlockForm& form);
    // The name a block starts and ends with ("noname mesh" for a mesh without one).
    const char* SavedBlockName() const;
    // FIXED_VERTEX_ATTRIBS with the layout.
    void SaveFixedVertexAttribs(SaveStream& s, const SMeshBlockForm& form) const;
    // VERTS with the vertices, one a line.
    void SaveVertices(SaveStream& s, const SMeshBlockForm& form) const;
    // The generic-attribute section: state-only attributes first, then per-vertex ones.
    void SaveGenericAttribs(SaveStream& s, const SMeshBlockForm& form) const;
    // PRIMITIVE_GEOMETRY_GROUPS with every group.
    void SaveGroups(SaveStream& s, const SMeshBlockForm& form) const;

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
    // The vertex-array memory the three buffers were allocated in, and the indices of all
    // groups as uploaded (client arrays draw from this copy).
    CVertexArrayManager* m_vertexMemory = nullptr;
    void* m_indexData = nullptr;
    int m_uploadedIndexSize = 2;
    int m_vertexBufferBytes = 0;
    int m_genericBufferBytes = 0;

    // ---- Drawing steps shared with the animated mesh -----------------------------------------

    // Creates the tangent attribute a program asks for.
    void EnsureTangents(const CGenericAttribList* inputs);
    // Uploads when a buffer is missing.
    void EnsureUploaded();
    void DrawMainPass(int flags, bool useArrays, unsigned arrayMask, const int texcoordSets[16],
                      const CGenericAttribList* inputs, const nuk::CVector<int>* groupLengths);
    // Positions only, every group whole, in the current colour.
    void DrawWholeGroups();
    void DrawWireframe();
    void DrawNormals();
    void DrawBoundingBox();
    // Uploads with usage (3 static, 0 stream).
    void UploadBuffers(int usage);
    // A vertex position and normal (zeros without normals).
    CVec3 PositionOf(unsigned v) const;
    // Float offset of fixed attribute index within a vertex.
    int AttribOffset(int index) const;
};

// The vertex-array memory meshes upload into: the one set here, else the main window's, else
// client arrays of the mesh code's own (code that runs without a window).
void SetMeshVertexArrayManager(CVertexArrayManager* memory);
CVertexArrayManager* GetMeshVertexArrayManager();
