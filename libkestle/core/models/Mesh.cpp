/*
 * Keeps a mesh's geometry in memory: one interleaved float block for the vertices, a second
 * per-vertex block and a per-mesh state block for generic attributes, and an array of group slots
 * owning their index arrays. A caller sets the layout, makes room with AllocVertices or
 * ResetVertices and then adds vertices, since AddVertex does not grow the block; groups likewise
 * need AllocGroups, ResetGroups or ResizeGroupRoom before they are stored. Changing the vertex
 * layout or adding a per-vertex attribute rewrites the block concerned and frees the buffer
 * uploaded from it. The thread-local counters record work done and steer nothing.
 */
#include "libkestle/core/models/Mesh.h"

#include <GL/gl.h>

#include <algorithm>
#include <cfloat>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <new>

#include "NUK/Assert.h"
#include "NUK/alloc_failure.h"
#include "libkestle/core/models/MeshParams.h"
#include "libkestle/core/stats/MemUsage.h"
#include "libkestle/core/streams/Prefault.h"

namespace {

// Group slots made by this thread (see GroupSlotWork).
thread_local long long t_groupSlots = 0;
// Steps over group slots and group places taken by this thread (see GroupStepWork).
thread_local long long t_groupSteps = 0;
// Vertices converted to another layout by this thread (see VertexConversionWork).
thread_local long long t_vertexConversions = 0;

// (max + 0.5 - min) truncated to an int. A box without vertices (its maximum still below its
// minimum) or without numbers has no extent; one wider than an int holds answers INT_MAX.
int TruncatedExtent(float max, float min) {
    const float extent = max + 0.5f - min;
    // Written as a negated test so that NaN, which fails every comparison, gives 0 too. A maximum
    // of 10 and a minimum of 2.25 give 8.25, answered as 8.
    if (!(extent >= 0.0f)) return 0;
    return extent < 2147483648.0f ? int(extent) : INT_MAX;
}

// The maximum starts below the minimum, so that the first point given to GrowBox sets both.
void SetEmptyBox(CBBox& box) {
    box.max.Set(-FLT_MAX, -FLT_MAX, -FLT_MAX);
    box.min.Set(FLT_MAX, FLT_MAX, FLT_MAX);
}

// Each side is tested on its own, without else: the first point in an empty box has to become
// maximum and minimum at once. A NaN coordinate fails both tests and leaves the box as it was.
void GrowBox(CBBox& box, const float* p) {
    if (p[0] > box.max.x) box.max.x = p[0];
    if (p[1] > box.max.y) box.max.y = p[1];
    if (p[2] > box.max.z) box.max.z = p[2];
    if (p[0] < box.min.x) box.min.x = p[0];
    if (p[1] < box.min.y) box.min.y = p[1];
    if (p[2] < box.min.z) box.min.z = p[2];
}

int SumOfSizes(const int sizes[vfa_Count]) {
    int sum = 0;
    for (int i = 0; i < vfa_Count; ++i) sum += sizes[i];
    return sum;
}

// A copy of count floats of from (null when count is 0 or from is null).
float* CopyFloats(const float* from, long long count) {
    if (from == nullptr || count <= 0) return nullptr;
    float* copy = static_cast<float*>(std::malloc(size_t(count) * sizeof(float)));
    if (copy != nullptr) std::memcpy(copy, from, size_t(count) * sizeof(float));
    return copy;
}

}  // namespace

// ---- Records ---------------------------------------------------------------------------------

int SGeometryGroup::GetGLPrimitive() const {
    switch (type) {
        case PT_LIST: return GL_TRIANGLES;
        case PT_STRIP: return GL_TRIANGLE_STRIP;
        case PT_FAN: return GL_TRIANGLE_FAN;
        case PT_QUADS: return GL_QUADS;
        default: NUK_ASSERT_RLS("invalid group type!\n"); return -1;
    }
}

int SGeometryGroup::GetTriangleCount() const {
    switch (type) {
        case PT_LIST: return numIndices / 3;
        case PT_STRIP:
        case PT_FAN: return numIndices >= 3 ? numIndices - 2 : 0;
        // The division comes first, so an unfinished quad adds nothing: 10 indices make 2 quads,
        // thus 4 triangles.
        case PT_QUADS: return numIndices / 4 * 2;
        default: return 0;
    }
}

int GenericAttribKindOfSemantic(int semantic) {
    switch (semantic) {
        case kParamSemanticTangent: return GAK_tangent;
        case kParamSemanticBinormal: return GAK_binormal;
        case kParamSemanticGeneric: return GAK_generic;
        default: return -1;
    }
}

// For id -1, or a parameter without a description, the defaults stay: kind generic and size 0. The
// offset stays -1 until AddVertexGenericAttrib places the attribute.
SGenericAttrib::SGenericAttrib(int id, bool isStateOnly) : paramId(id), stateOnly(isStateOnly) {
    if (id == -1) return;
    SMeshParamDesc desc;
    if (!GetMeshParamDesc(id, desc)) {
        NUK_ASSERT_RLS("param");
        return;
    }
    kind = GenericAttribKindOfSemantic(desc.semantic);
    if (kind < 0) {
        NUK_ASSERT_RLS("invalid semantic: %i\n", desc.semantic);
        kind = GAK_generic;
    }
    size = desc.size;
}

bool EqualVertexTypes(const int a[vfa_Count], const int b[vfa_Count]) {
    for (int i = 0; i < vfa_Count; ++i)
        if (a[i] != b[i]) return false;
    return true;
}

// ---- Construction ----------------------------------------------------------------------------

CMesh::CMesh() { SetEmptyBox(m_box); }

// Every block is copied deeply, because each mesh frees its own. The buffer members are left out
// of the list and so take their defaults of -1: the copy shares no uploaded buffer.
CMesh::CMesh(const CMesh& other)
    : m_usage(0),
      m_genericAttribs(other.m_genericAttribs),
      m_floatsPerVertex(other.m_floatsPerVertex),
      m_name(other.m_name),
      m_vertexCount(other.m_vertexCount),
      m_genAttribsFloatSize(other.m_genAttribsFloatSize),
      m_genAttribs2FloatSize(other.m_genAttribs2FloatSize),
      m_groupCount(other.m_groupCount),
      m_box(other.m_box) {
    std::memcpy(m_attribSizes, other.m_attribSizes, sizeof m_attribSizes);
    m_vertices = CopyFloats(other.m_vertices, (long long)other.m_vertexCount * m_floatsPerVertex);
    // Only the stored vertices were copied, so spare room in the other mesh is not carried over.
    m_vertexCapacity = m_vertices != nullptr ? other.m_vertexCount : 0;
    m_genAttribsData = CopyFloats(other.m_genAttribsData, (long long)other.m_vertexCount * m_genAttribsFloatSize);
    m_genAttribs2Data = CopyFloats(other.m_genAttribs2Data, m_genAttribs2FloatSize);
    if (other.m_groups == nullptr) {
        NUK_ASSERT_RLS("No groups to copy");
        return;
    }
    m_groups = new SGeometryGroup[other.m_groupCapacity];
    if (m_groups == nullptr) return;
    m_groupCapacity = other.m_groupCapacity;
    // All slots are copied, also those past the group count.
    for (int g = 0; g < m_groupCapacity; ++g) {
        const SGeometryGroup& from = other.m_groups[g];
        m_groups[g] = from;
        // The assignment above copied the pointer as well. It is cleared before anything else, or
        // both meshes would free the same array.
        m_groups[g].indices = nullptr;
        // The copy holds exactly numIndices, which a capacity of 0 stands for.
        m_groups[g].indexCapacity = 0;
        const size_t bytes = size_t(from.numIndices) * size_t(from.sizeof_ind);
        if (from.indices != nullptr && bytes > 0) {
            m_groups[g].indices = std::malloc(bytes);
            if (m_groups[g].indices != nullptr) std::memcpy(m_groups[g].indices, from.indices, bytes);
            else m_groups[g].numIndices = 0;
        }
    }
}

// A mesh built by the default constructor starts with usage -1 and a copy with 0, so the former is
// reported here unless its usage was brought to 0. The virtual Free calls run CMesh's own versions
// at this point, never those of a derived class.
CMesh::~CMesh() {
    if (m_usage != 0) NUK_ASSERT_RLS("MeshManager: \"%s\" cannot be deleted, it's in use!", m_name.GetText());
    FreeVertexBuffer();
    FreeIndexBuffer();
    FreeGenericAttribBuffer();
    std::free(m_vertices);
    std::free(m_genAttribsData);
    std::free(m_genAttribs2Data);
    // Comes before the slots are deleted: SGeometryGroup has no destructor that would free its
    // indices.
    FreeGroupIndices(m_groupCapacity);
    delete[] m_groups;
}

// FreeVertexBuffer, FreeGenericAttribBuffer and FreeIndexBuffer: MeshDraw.cpp.

// ---- Layout and vertices ---------------------------------------------------------------------

int CMesh::GetVertexAttribSize(int index) const {
    if (index < 0 || index >= vfa_Count) {
        NUK_ASSERT_RLS("invalid vertex attribute:%i!\n", index);
        return 0;
    }
    return m_attribSizes[index];
}

long long VertexConversionWork() { return t_vertexConversions; }

// Keeps of each attribute what both layouts hold. Going from 2 to 3 texture coordinates keeps 2
// and sets the third to 0; a colour going from 3 to 4 floats gets defaultAlpha as its fourth. An
// equal layout returns early and leaves the uploaded buffer alone.
void CMesh::SetVertexType(const int sizes[vfa_Count], float defaultAlpha) {
    if (HasVertexType(sizes)) return;
    int kept[vfa_Count];
    for (int i = 0; i < vfa_Count; ++i) kept[i] = std::min(sizes[i], m_attribSizes[i]);
    ConvertVertices(sizes, kept, defaultAlpha);
}

void CMesh::ConvertVertices(const int sizes[vfa_Count], const int kept[vfa_Count], float defaultAlpha) {
    const int newFloats = SumOfSizes(sizes);
    if (m_vertices != nullptr) {
        float* converted = m_vertexCount > 0
            ? static_cast<float*>(std::malloc(size_t(m_vertexCount) * size_t(newFloats) * sizeof(float)))
            : nullptr;
        // Returns before anything is changed, so the old vertices and the old layout still fit
        // each other.
        if (converted == nullptr && m_vertexCount > 0) {
            NUK_REPORT_ALLOC_FAILURE(size_t(m_vertexCount) * size_t(newFloats) * sizeof(float));
            return;
        }
        // Offsets of each attribute in the old and the new layout.
        int oldOffset[vfa_Count], newOffset[vfa_Count];
        // Running sums of the sizes: with sizes 3, 2, 3, 4 the attributes start at floats 0, 3, 5
        // and 8.
        for (int i = 0, o = 0, n = 0; i < vfa_Count; ++i) {
            oldOffset[i] = o;
            newOffset[i] = n;
            o += m_attribSizes[i];
            n += sizes[i];
        }
        t_vertexConversions += m_vertexCount;
        for (int v = 0; v < m_vertexCount; ++v) {
            const float* from = m_vertices + size_t(v) * m_floatsPerVertex;
            float* to = converted + size_t(v) * newFloats;
            for (int a = 0; a < vfa_Count; ++a) {
                const int newSize = sizes[a];
                // Bounded by the old size, so that a larger kept value cannot read into the next
                // attribute.
                const int keptSize = std::min(kept[a], m_attribSizes[a]);
                for (int c = 0; c < newSize; ++c) {
                    float value = 0.f;
                    if (c < keptSize) value = from[oldOffset[a] + c];
                    else if (a == vfa_Color && c == 3) value = defaultAlpha;
                    to[newOffset[a] + c] = value;
                }
            }
        }
        std::free(m_vertices);
        m_vertices = converted;
        // The new block is cut to the stored vertices; room for more has to be made again before
        // AddVertex.
        m_vertexCapacity = m_vertexCount;
    }
    // The layout changes only now, since the loop above reads the old sizes and the old stride.
    std::memcpy(m_attribSizes, sizes, sizeof m_attribSizes);
    m_floatsPerVertex = newFloats;
    FreeVertexBuffer();
}

// The count is zeroed first, so AllocVertices has nothing to clamp. The box is not touched:
// AddVertex goes on growing the old one unless it is replaced or recomputed.
void CMesh::ResetVertices(int capacity) {
    m_vertexCount = 0;
    AllocVertices(capacity);
}

// Stored vertices are not carried over: the old block is freed before the new one is asked for.
bool CMesh::AllocVertices(int capacity) {
    std::free(m_vertices);
    m_vertices = nullptr;
    m_vertexCapacity = 0;
    if (capacity > 0 && m_floatsPerVertex > 0) {
        m_vertices = static_cast<float*>(
            AllocateStreamArray(size_t(capacity) * size_t(m_floatsPerVertex) * sizeof(float)));
        // Reported by the allocator.
        if (m_vertices == nullptr) return false;
    }
    m_vertexCapacity = capacity > 0 ? capacity : 0;
    // Keeps loops over the count inside the block: 10 vertices with a new capacity of 4 become 4.
    if (m_vertexCount > m_vertexCapacity) m_vertexCount = m_vertexCapacity;
    // The generic block must have room for as many vertices as the vertex block. It is made anew,
    // all zeros, so earlier generic values are gone.
    if (m_genAttribsFloatSize != 0) {
        std::free(m_genAttribsData);
        m_genAttribsData = capacity > 0
            ? static_cast<float*>(std::calloc(size_t(capacity) * size_t(m_genAttribsFloatSize), sizeof(float)))
            : nullptr;
        if (m_genAttribsData == nullptr && capacity > 0) {
            NUK_ASSERT_RLS("genAttribsData");
            NUK_REPORT_ALLOC_FAILURE(size_t(capacity) * size_t(m_genAttribsFloatSize) * sizeof(float));
            return false;
        }
    }
    return true;
}

void CMesh::AddVertex(const float* v) {
    if (m_vertexCount >= m_vertexCapacity) {
        NUK_ASSERT_RLS("nverts < capacity");
        return;
    }
    // Position is the first attribute, so the vertex starts with the x, y and z the box needs.
    GrowBox(m_box, v);
    std::memcpy(m_vertices + size_t(m_vertexCount) * m_floatsPerVertex, v, size_t(m_floatsPerVertex) * sizeof(float));
    ++m_vertexCount;
}

// Without vertices the box stays empty, for which GetExtent answers 0 by 0.
void CMesh::RecomputeBoundingBox() {
    SetEmptyBox(m_box);
    for (int v = 0; v < m_vertexCount; ++v) GrowBox(m_box, m_vertices + size_t(v) * m_floatsPerVertex);
}

void CMesh::GetBoundingBox(float out[6]) const {
    out[0] = m_box.max.x;
    out[1] = m_box.max.y;
    out[2] = m_box.max.z;
    out[3] = m_box.min.x;
    out[4] = m_box.min.y;
    out[5] = m_box.min.z;
}

void CMesh::GetExtent(int& width, int& height) const {
    width = TruncatedExtent(m_box.max.x, m_box.min.x);
    height = TruncatedExtent(m_box.max.y, m_box.min.y);
}

// ---- Groups ----------------------------------------------------------------------------------

void CMesh::FreeGroupIndices(int count) {
    // Type and index width stay. Pointers are cleared, so freeing a slot twice does no harm.
    if (m_groups == nullptr) return;
    for (int g = 0; g < count && g < m_groupCapacity; ++g) {
        ++t_groupSteps;
        std::free(m_groups[g].indices);
        m_groups[g].indices = nullptr;
        m_groups[g].numIndices = 0;
        m_groups[g].indexCapacity = 0;
    }
}

long long GroupSlotWork() { return t_groupSlots; }
long long GroupStepWork() { return t_groupSteps; }
void CountGroupSteps(long long steps) { t_groupSteps += steps; }

// The group count is left as it is; ResetGroups is the call that zeroes it too.
void CMesh::AllocGroups(int n) {
    // Indices of groups past the count belong to nobody otherwise, so every slot is freed.
    FreeGroupIndices(m_groupCapacity);
    if (n < 0) n = 0;
    t_groupSlots += n;
    if (n != m_groupCapacity || m_groups == nullptr) {
        delete[] m_groups;
        m_groups = n > 0 ? new SGeometryGroup[n] : nullptr;
        m_groupCapacity = m_groups != nullptr ? n : 0;
    }
    // An array of the right size is reused, so its slots are reset here. Their indices had to be
    // freed earlier, as this assignment drops the pointers.
    for (int g = 0; g < m_groupCapacity; ++g) {
        ++t_groupSteps;
        m_groups[g] = SGeometryGroup();
    }
}

bool CMesh::ResizeGroupRoom(int capacity) {
    if (capacity < 0) capacity = 0;
    if (capacity == m_groupCapacity) return true;
    SGeometryGroup* room = nullptr;
    if (capacity > 0) {
        // operator new reports a block refused, and runs the program's handler.
        room = new SGeometryGroup[size_t(capacity)];
        if (room == nullptr) return false;
    }
    t_groupSlots += capacity;
    const int kept = std::min(capacity, m_groupCapacity);
    for (int g = 0; g < kept; ++g) {
        ++t_groupSteps;
        // A plain assignment hands the index array over to the new slot; the old array is then
        // deleted without freeing indices.
        room[g] = m_groups[g];
    }
    // Only slots given up lose their indices: going from 5 to 3 moves slots 0 to 2 and frees those
    // of 3 and 4.
    for (int g = kept; g < m_groupCapacity; ++g) {
        ++t_groupSteps;
        std::free(m_groups[g].indices);
    }
    delete[] m_groups;
    m_groups = room;
    m_groupCapacity = capacity;
    return true;
}

void CMesh::ResetGroups(int n) {
    AllocGroups(n);
    m_groupCount = 0;
}

void CMesh::SetGeometryGroup(const SGeometryGroup& g, int index) {
    if (index < 0 || index >= m_groupCapacity) {
        NUK_ASSERT_RLS("index >= 0 && index < ngroups");
        return;
    }
    SGeometryGroup& to = m_groups[index];
    std::free(to.indices);
    to.type = g.type;
    to.numIndices = g.numIndices;
    to.sizeof_ind = g.sizeof_ind;
    to.indices = nullptr;
    to.indexCapacity = 0;
    // A negative count is taken as 0, since converted to size_t it would become a huge size.
    const size_t bytes = size_t(g.numIndices > 0 ? g.numIndices : 0) * size_t(g.sizeof_ind);
    if (bytes > 0 && g.indices != nullptr) {
        to.indices = std::malloc(bytes);
        if (to.indices == nullptr) {
            NUK_REPORT_ALLOC_FAILURE(bytes);
            to.numIndices = 0;
        } else {
            std::memcpy(to.indices, g.indices, bytes);
        }
    } else {
        // Without an array the count must be 0, so that nobody walks indices that are not there.
        to.numIndices = 0;
    }
    ++t_groupSteps;
    // Counts calls, not filled slots: storing into the same slot again raises it too.
    ++m_groupCount;
}

// The array must come from malloc, as the mesh releases it with std::free. When index is refused,
// g keeps its array and the caller still owns it.
void CMesh::SetGeometryGroupNoCopy(SGeometryGroup& g, int index) {
    if (index < 0 || index >= m_groupCapacity) {
        NUK_ASSERT_RLS("index >= 0 && index < ngroups");
        return;
    }
    SGeometryGroup& to = m_groups[index];
    std::free(to.indices);
    // Takes indexCapacity along too, so spare room in the block stays known.
    to = g;
    g.indices = nullptr;
    g.numIndices = 0;
    ++t_groupSteps;
    ++m_groupCount;
}

int CMesh::GetTriangleCount() const {
    int count = 0;
    // Bounded by the capacity as well, because the count may exceed it, for instance after
    // ResizeGroupRoom gave up slots.
    for (int g = 0; g < m_groupCount && g < m_groupCapacity; ++g) count += m_groups[g].GetTriangleCount();
    return count;
}

// ---- Generic attributes ----------------------------------------------------------------------

void CMesh::AddVertexGenericAttrib(int paramId, bool stateOnly, const float* data) {
    SGenericAttrib attrib(paramId, stateOnly);
    if (FindGenericAttrib(paramId) != nullptr) {
        NUK_ASSERT_RLS("!\"Bad usage for AddVertexGenericAttrib\"");
        return;
    }
    if (stateOnly && data == nullptr) {
        NUK_ASSERT_RLS("missing data!\n");
        return;
    }
    const int size = attrib.size;
    // The sign tells the two blocks apart, with -1 left for an attribute not placed. After 4 state
    // floats the next state-only attribute gets -6, and -2 - (-6) gives back 4.
    attrib.offset = stateOnly ? -2 - m_genAttribs2FloatSize : m_genAttribsFloatSize;
    // The list stays sorted by parameter id, which FindGenericAttrib's binary search relies on.
    // The floats are appended in the order added, so offsets given earlier stay valid.
    unsigned at = 0;
    while (at < m_genericAttribs.Size() && m_genericAttribs[at].paramId <= paramId) ++at;
    m_genericAttribs.Insert(m_genericAttribs.begin() + at, 1, attrib);

    if (!stateOnly) {
        const int oldFloats = m_genAttribsFloatSize;
        const int newFloats = oldFloats + size;
        // Sized by capacity, so vertices added later find zeros. Without room for vertices no
        // block is made here; AllocVertices makes it from the new float size.
        float* block = m_vertexCapacity > 0 && newFloats > 0
            ? static_cast<float*>(std::calloc(size_t(m_vertexCapacity) * size_t(newFloats), sizeof(float)))
            : nullptr;
        for (int v = 0; v < m_vertexCount && block != nullptr; ++v) {
            // The stride grows, so every vertex moves: from 3 to 7 floats, vertex 2 goes from
            // floats 6-8 to 14-16 and its new values fill 17-20. Each vertex gets the same data,
            // or zeros when data is null.
            float* to = block + size_t(v) * newFloats;
            if (oldFloats > 0 && m_genAttribsData != nullptr)
                std::memcpy(to, m_genAttribsData + size_t(v) * oldFloats, size_t(oldFloats) * sizeof(float));
            if (data != nullptr) std::memcpy(to + oldFloats, data, size_t(size) * sizeof(float));
        }
        std::free(m_genAttribsData);
        m_genAttribsData = block;
        m_genAttribsFloatSize = newFloats;
        // The uploaded buffer still has the old stride.
        FreeGenericAttribBuffer();
    } else {
        // State floats exist once for the mesh, not per vertex, so the new ones simply follow the
        // old.
        const int newFloats = m_genAttribs2FloatSize + size;
        float* block = newFloats > 0 ? static_cast<float*>(std::calloc(size_t(newFloats), sizeof(float))) : nullptr;
        if (block != nullptr) {
            if (m_genAttribs2Data != nullptr)
                std::memcpy(block, m_genAttribs2Data, size_t(m_genAttribs2FloatSize) * sizeof(float));
            std::memcpy(block + m_genAttribs2FloatSize, data, size_t(size) * sizeof(float));
        }
        std::free(m_genAttribs2Data);
        m_genAttribs2Data = block;
        m_genAttribs2FloatSize = newFloats;
    }
}

// Searches the half-open range from lo to hi. Among ids 2, 5 and 9, looking for 9 tests 5 first,
// then moves lo to 2 and finds it.
SGenericAttrib* CMesh::FindGenericAttrib(int paramId) {
    unsigned lo = 0, hi = m_genericAttribs.Size();
    while (lo < hi) {
        const unsigned mid = (lo + hi) / 2;
        const int id = m_genericAttribs[mid].paramId;
        if (id == paramId) return &m_genericAttribs[mid];
        if (id < paramId) lo = mid + 1;
        else hi = mid;
    }
    return nullptr;
}

// ---- Memory report ---------------------------------------------------------------------------

CMemUsageList& CMesh::GetMemUsage(CMemUsageList& list) const {
    list.AddEntry(int(sizeof(CMesh)), "MeshBase", false);
    // Counts the room held rather than the vertices stored, at 4 bytes a float, summed in 64 bits.
    long long bytes = (long long)m_vertexCapacity * m_floatsPerVertex * 4;
    bytes += (long long)m_groupCapacity * sizeof(SGeometryGroup);
    bytes += (long long)m_vertexCapacity * m_genAttribsFloatSize * 4;
    bytes += (long long)m_genAttribs2FloatSize * 4;
    // Goes over all slots, since those past the group count may hold indices too. The larger
    // number is the block's real room: 6 indices with capacity 0 count as 6, with capacity 16 as
    // 16.
    for (int g = 0; g < m_groupCapacity; ++g)
        if (m_groups[g].indices != nullptr)
            bytes += (long long)std::max(m_groups[g].numIndices, m_groups[g].indexCapacity) * m_groups[g].sizeof_ind;
    list.AddEntry(int(bytes), "MeshAlloc", false);
    return list;
}
