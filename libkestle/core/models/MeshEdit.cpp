// CMesh: edits in place for meshes that code builds and changes piece by piece (the GUI's
// compiled meshes): vertices appended and cut out, indices appended, cut out and renumbered.

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "NUK/Assert.h"
#include "libkestle/core/models/Mesh.h"

namespace {

// A width of 4 means 32-bit indices; any other value is read as 16-bit.
unsigned ReadIndex(const void* indices, int width, int i) {
    return width == 4 ? static_cast<const uint32_t*>(indices)[i] : static_cast<const uint16_t*>(indices)[i];
}

// The 16-bit case cuts the value, so callers have to make sure it fits.
void WriteIndex(void* indices, int width, int i, unsigned value) {
    if (width == 4)
        static_cast<uint32_t*>(indices)[i] = value;
    else
        static_cast<uint16_t*>(indices)[i] = static_cast<uint16_t>(value);
}

// On failure realloc returns null and leaves the old block valid, so the caller must not overwrite
// its pointer before checking.
float* GrowFloats(float* data, long long count) {
    if (count <= 0) return data;
    return static_cast<float*>(std::realloc(data, size_t(count) * sizeof(float)));
}

}  // namespace

// Grows the vertex block and, where there is one, the generic attribute block to the same number
// of vertices. Capacity 16 with 40 needed goes to 32 and then 64. It never shrinks.
bool CMesh::GrowVertices(int capacity) {
    if (capacity <= m_vertexCapacity) return true;
    // Doubling keeps appending one block at a time linear overall.
    int grown = m_vertexCapacity < 16 ? 16 : m_vertexCapacity;
    while (grown < capacity) grown = grown > 0x3FFFFFFF ? capacity : grown * 2;
    // Past 0x3FFFFFFF doubling could overflow an int, so the size above jumps to the exact request
    // instead.
    float* vertices = GrowFloats(m_vertices, (long long)grown * m_floatsPerVertex);
    if (vertices == nullptr) {
        NUK_ASSERT_RLS("ErrorMemoryAlloc");
        return false;
    }
    // Stored at once, because realloc may have moved the block and the old pointer is then dead
    // even if the next step fails.
    m_vertices = vertices;
    if (m_genAttribsFloatSize != 0) {
        float* generic = GrowFloats(m_genAttribsData, (long long)grown * m_genAttribsFloatSize);
        if (generic == nullptr) {
            NUK_ASSERT_RLS("genAttribsData");
            return false;
        }
        // New vertices start with zeroed generic attributes instead of leftover memory.
        std::memset(generic + size_t(m_vertexCapacity) * m_genAttribsFloatSize, 0,
                    size_t(grown - m_vertexCapacity) * m_genAttribsFloatSize * sizeof(float));
        m_genAttribsData = generic;
    }
    // Raised only after both blocks have grown. If the second fails, the recorded capacity still
    // holds for each of them.
    m_vertexCapacity = grown;
    return true;
}

// v holds count vertices in this mesh's layout. It must not point into the mesh's own vertices,
// since growing may move them.
bool CMesh::AppendVertices(const float* v, int count) {
    if (count <= 0) return true;
    if (!GrowVertices(m_vertexCount + count)) return false;
    for (int i = 0; i < count; ++i) AddVertex(v + size_t(i) * m_floatsPerVertex);
    return true;
}

// Closes the gap by moving the tail down: cutting 4 of 10 vertices at 2 moves vertices 6 to 9 to 2
// to 5. Indices are not touched, so the caller has to fix them, for example with
// LowerGroupIndices. A range outside the mesh changes nothing.
void CMesh::RemoveVertexRange(int first, int count) {
    if (first < 0 || count <= 0 || first + count > m_vertexCount) return;
    const int tail = m_vertexCount - first - count;
    std::memmove(m_vertices + size_t(first) * m_floatsPerVertex, m_vertices + size_t(first + count) * m_floatsPerVertex,
                 size_t(tail) * m_floatsPerVertex * sizeof(float));
    if (m_genAttribsData != nullptr && m_genAttribsFloatSize != 0)
        std::memmove(m_genAttribsData + size_t(first) * m_genAttribsFloatSize,
                     m_genAttribsData + size_t(first + count) * m_genAttribsFloatSize,
                     size_t(tail) * m_genAttribsFloatSize * sizeof(float));
    m_vertexCount -= count;
}

// Adds base to each incoming index, so a block numbered from 0 can refer to vertices appended at
// base. The source width may differ from the group's.
bool CMesh::AppendGroupIndices(int group, const void* indices, int count, int width, unsigned base) {
    if (group < 0 || group >= m_groupCount || count <= 0) return count == 0;
    SGeometryGroup& g = m_groups[group];
    const unsigned limit = g.sizeof_ind == 4 ? 0xFFFFFFFFu : 0xFFFFu;
    // All indices are checked before any is written, so a refusal leaves the group as it was. With
    // 16-bit indices and base 65000, index 535 still fits and 536 does not.
    for (int i = 0; i < count; ++i)
        if (ReadIndex(indices, width, i) > limit - base) return false;
    // Blocks are appended one component at a time: the index block at least doubles, so a
    // group of n indices is copied a logarithmic number of times, not once per block.
    const long long needed = (long long)g.numIndices + count;
    // The larger of the two counts, since a block may hold more indices than indexCapacity
    // records.
    const long long room = std::max(g.numIndices, g.indexCapacity);
    if (g.indices == nullptr || needed > room) {
        // With room for 100, a need of 130 grows to 200 and a need of 250 to exactly 250.
        const long long grown = std::min<long long>(std::max(needed, 2 * room), INT_MAX);
        if (needed > grown) return false;
        void* block = std::realloc(g.indices, size_t(grown) * size_t(g.sizeof_ind));
        if (block == nullptr) {
            NUK_ASSERT_RLS("ErrorMemoryAlloc");
            return false;
        }
        g.indices = block;
        g.indexCapacity = int(grown);
    }
    for (int i = 0; i < count; ++i) WriteIndex(g.indices, g.sizeof_ind, g.numIndices + i, ReadIndex(indices, width, i) + base);
    g.numIndices += count;
    return true;
}

// Moves the later indices down and keeps the block's size, so the freed room serves the next
// append.
void CMesh::RemoveGroupIndices(int group, int first, int count) {
    if (group < 0 || group >= m_groupCount) return;
    SGeometryGroup& g = m_groups[group];
    if (first < 0 || count <= 0 || first + count > g.numIndices) return;
    char* bytes = static_cast<char*>(g.indices);
    std::memmove(bytes + size_t(first) * g.sizeof_ind, bytes + size_t(first + count) * g.sizeof_ind,
                 size_t(g.numIndices - first - count) * g.sizeof_ind);
    g.numIndices -= count;
}

// Renumbers after a cut: with 4 vertices gone at 2, call it with fromVertex 6 and by 4, so 7
// becomes 3 and 1 stays. Indices to the removed vertices should be cut first, and by must not
// exceed fromVertex, or the subtraction wraps.
void CMesh::LowerGroupIndices(int group, unsigned fromVertex, unsigned by) {
    if (group < 0 || group >= m_groupCount || by == 0) return;
    SGeometryGroup& g = m_groups[group];
    for (int i = 0; i < g.numIndices; ++i) {
        const unsigned index = ReadIndex(g.indices, g.sizeof_ind, i);
        if (index >= fromVertex) WriteIndex(g.indices, g.sizeof_ind, i, index - by);
    }
}
