// Mesh upload into vertex-array memory and drawing through a prepared material, with the
// wireframe, normals and bounding-box overlays.

#include <GL/gl.h>
#include <GL/glext.h>

#include <cstdlib>
#include <cstring>

#include "NUK/Assert.h"
#include "libkestle/core/app/BasicApp.h"
#include "libkestle/core/materials/IMaterialManager.h"
#include "libkestle/core/models/Mesh.h"
#include "libkestle/core/models/MeshParams.h"
#include "libkestle/core/render/BasicOglWnd.h"
#include "libkestle/core/render/GLCheck.h"
#include "libkestle/core/render/VertexArrayManager.h"
#include "libkestle/core/render/gl_extensions.h"
#include "libkestle/core/shaders/ProgramManager.h"
#include "libkestle/core/stats/ProfileScope.h"

namespace {

// Buffer usages of the vertex-array manager.
constexpr int kUsageStatic = 3;

// Length of the normal lines of the normals overlay.
constexpr float kNormalLineLength = 13.0f;

// Set from outside and not owned here. While it is null, GetMeshVertexArrayManager falls back to
// the main window's manager.
CVertexArrayManager* s_memory = nullptr;

// Client arrays for code that runs without a window: plain mode makes no GL objects.
CVertexArrayManager* OwnClientArrays() {
    // Created on the first call and not deleted here, so ids it has handed out can still be freed
    // while static objects are being destroyed.
    static CVertexArrayManager* const own = new CVertexArrayManager;
    return own;
}

// Resets the caller's id as well as freeing it, so a second call with the same variable does
// nothing. An id of -1 means no buffer throughout these methods.
void FreeIn(CVertexArrayManager* memory, int& id) {
    if (id != -1 && memory != nullptr) memory->FreeMem(id);
    id = -1;
}

// Remembers whether lighting was on, switches it off and no program is used; restores
// lighting and texturing when it goes.
class COverlayState {
public:
    COverlayState() : m_lighting(glIsEnabled(GL_LIGHTING) == GL_TRUE) {
        glDisable(GL_LIGHTING);
        // The entry point is null where the shader extension was not loaded. In that case there is
        // no program to switch off.
        if (kgl::glUseProgramObjectARB != nullptr) {
            kgl::glUseProgramObjectARB(0);
            KGL_CHECK();
        }
        glDisable(GL_TEXTURE_2D);
    }
    ~COverlayState() {
        // Texturing is switched on whatever it was before, because only the lighting state was
        // recorded.
        glEnable(GL_TEXTURE_2D);
        if (m_lighting) glEnable(GL_LIGHTING);
    }
    // A copy would run the destructor a second time and change GL state at the wrong moment.
    COverlayState(const COverlayState&) = delete;
    COverlayState& operator=(const COverlayState&) = delete;

private:
    bool m_lighting;
};

// Binding buffer 0 makes later gl*Pointer calls take client addresses again. Arrays already set up
// keep their buffer, since GL records the binding at the pointer call.
void UnbindArrayBuffer() {
    if (kgl::glBindBufferARB != nullptr) kgl::glBindBufferARB(GL_ARRAY_BUFFER_ARB, 0);
}

}  // namespace

// Affects only meshes that choose a manager after this call. A mesh with live buffers stays with
// the one in its m_vertexMemory.
void SetMeshVertexArrayManager(CVertexArrayManager* memory) { s_memory = memory; }

// Tries the manager set explicitly, then the main window's, then the shared client-array one, so
// callers get a usable manager even before a window exists.
CVertexArrayManager* GetMeshVertexArrayManager() {
    if (s_memory != nullptr) return s_memory;
    CBasicOglWnd* window = thisApp != nullptr ? thisApp->GetMainWnd() : nullptr;
    if (window != nullptr && window->GetVertexArrayManager() != nullptr) return window->GetVertexArrayManager();
    return OwnClientArrays();
}

// ---- Buffers ---------------------------------------------------------------------------------

void CMesh::FreeVertexBuffer() {
    FreeIn(m_vertexMemory, m_vertexBuffer);
    m_vertexBufferBytes = 0;
    // The manager is let go only when the last of the three ids is gone, because each id must be
    // freed by the manager that issued it. After that, the next upload chooses a manager afresh.
    if (m_indexBuffer == -1 && m_genericAttribBuffer == -1) m_vertexMemory = nullptr;
}

void CMesh::FreeGenericAttribBuffer() {
    FreeIn(m_vertexMemory, m_genericAttribBuffer);
    m_genericBufferBytes = 0;
    if (m_indexBuffer == -1 && m_vertexBuffer == -1) m_vertexMemory = nullptr;
}

// Also drops the merged index copy. This is the call that makes changed group indices reach the
// next upload, since UploadBuffers leaves an existing index buffer alone.
void CMesh::FreeIndexBuffer() {
    FreeIn(m_vertexMemory, m_indexBuffer);
    std::free(m_indexData);
    m_indexData = nullptr;
    if (m_vertexBuffer == -1 && m_genericAttribBuffer == -1) m_vertexMemory = nullptr;
}

// Once all three buffers are freed, m_vertexMemory is null, so the upload picks the current
// manager again and merges the group indices anew.
void CMesh::RebuildVertexArrays() {
    FreeVertexBuffer();
    FreeIndexBuffer();
    FreeGenericAttribBuffer();
    UpdateVertexArray();
}

// Refreshes vertices and generic attributes on each call, but builds indices only if there is no
// index buffer. After editing indices, use RebuildVertexArrays or call FreeIndexBuffer first.
void CMesh::UpdateVertexArray() {
    KESTLE_PROFILE_ZONE("CMesh_UpdateVertexArray");
    UploadBuffers(kUsageStatic);
}

// Copies vertices, then indices, then generic attributes to the mesh's manager. The usage argument
// applies to the vertex allocation alone; the other two are allocated as static.
void CMesh::UploadBuffers(int usage) {
    if (m_vertexMemory == nullptr) m_vertexMemory = GetMeshVertexArrayManager();
    CVertexArrayManager* memory = m_vertexMemory;
    if (memory == nullptr) return;

    // Computed in 64 bits because the manager takes int sizes. For example, 100 vertices of 8
    // floats give 3200 bytes, while a product above 0x7FFFFFFF ends the upload before anything is
    // touched.
    const long long vertexBytes = (long long)m_vertexCount * m_floatsPerVertex * (long long)sizeof(float);
    if (vertexBytes > 0x7FFFFFFF) return;
    // An unchanged size is rewritten in place and keeps its id. Any other size needs a new
    // allocation.
    if (m_vertexBuffer != -1 && vertexBytes == m_vertexBufferBytes) {
        memory->UpdateMem(m_vertexBuffer, int(vertexBytes), m_vertices);
    } else {
        FreeIn(memory, m_vertexBuffer);
        m_vertexBuffer = vertexBytes > 0 ? memory->AllocMem(int(vertexBytes), m_vertices, usage) : -1;
        // The recorded size is 0 when there is no buffer, so it describes only memory that really
        // exists.
        m_vertexBufferBytes = m_vertexBuffer != -1 ? int(vertexBytes) : 0;
    }

    if (m_indexBuffer == -1) {
        // All groups one after another, group 0 first, in one index width: the widest any
        // group has, so that no index is cut.
        long long total = 0;
        int width = 2;
        // The group count is clamped to the capacity so that the loop stays inside the m_groups
        // array. The drawing loops use the same clamp and so visit the same groups.
        const int groups = m_groupCount < m_groupCapacity ? m_groupCount : m_groupCapacity;
        for (int g = 0; g < groups; ++g) {
            if (m_groups[g].indices == nullptr) continue;
            total += m_groups[g].numIndices;
            // One 32-bit group widens the whole merged block. With 6 short and 3 wide indices, all
            // 9 take 4 bytes each, 36 bytes in total.
            if (m_groups[g].sizeof_ind == 4) width = 4;
        }
        std::free(m_indexData);
        m_indexData = nullptr;
        if (total > 0 && total * width <= 0x7FFFFFFF) {
            m_indexData = std::malloc(size_t(total) * size_t(width));
            if (m_indexData != nullptr) {
                size_t at = 0;
                for (int g = 0; g < groups; ++g) {
                    const SGeometryGroup& group = m_groups[g];
                    if (group.indices == nullptr) continue;
                    for (int i = 0; i < group.numIndices; ++i, ++at) {
                        // Read in the group's own width and written in the common one. The
                        // narrowing cast below is reached only when no group with indices is
                        // 32-bit, so it loses nothing.
                        const unsigned index = group.sizeof_ind == 4 ? static_cast<const unsigned*>(group.indices)[i]
                                                                     : static_cast<const unsigned short*>(group.indices)[i];
                        if (width == 4) static_cast<unsigned*>(m_indexData)[at] = index;
                        else static_cast<unsigned short*>(m_indexData)[at] = static_cast<unsigned short>(index);
                    }
                }
                // Drawing needs this width both for the GL index type and for stepping from group
                // to group, so it must change together with the merged block.
                m_uploadedIndexSize = width;
                m_indexBuffer = memory->AllocIndexMem(int(total * width), m_indexData, kUsageStatic);
            }
        }
    }
    UploadGenericAttribs();
}

// Generic attributes live in a buffer of their own, with m_genAttribsFloatSize floats per vertex.
// The manager is looked up here too, so the method also works when called on its own.
void CMesh::UploadGenericAttribs() {
    if (m_genAttribsData == nullptr || m_genAttribsFloatSize <= 0) return;
    if (m_vertexMemory == nullptr) m_vertexMemory = GetMeshVertexArrayManager();
    CVertexArrayManager* memory = m_vertexMemory;
    if (memory == nullptr) return;
    const long long bytes = (long long)m_vertexCount * m_genAttribsFloatSize * (long long)sizeof(float);
    if (bytes <= 0 || bytes > 0x7FFFFFFF) return;
    // As with vertices, an equal byte count is updated in place and a different one replaces the
    // buffer.
    if (m_genericAttribBuffer != -1 && bytes == m_genericBufferBytes) {
        memory->UpdateMem(m_genericAttribBuffer, int(bytes), m_genAttribsData);
    } else {
        FreeIn(memory, m_genericAttribBuffer);
        m_genericAttribBuffer = memory->AllocMem(int(bytes), m_genAttribsData, kUsageStatic);
        m_genericBufferBytes = m_genericAttribBuffer != -1 ? int(bytes) : 0;
    }
}

// ---- Drawing ---------------------------------------------------------------------------------

void CMesh::Show(IMaterialManager* materials, int flags, int materialId, nuk::CVector<int>* groupLengths, int unused) {
    // The material manager drives the drawing, so without one nothing is drawn.
    if (materials != nullptr) materials->Show4MatMan(this, flags, materialId, groupLengths, unused);
}

// Sums the sizes of the attributes before index, in floats, not bytes. If those sizes are 3 and 3,
// the result is 6, and callers multiply by 4 to get byte 24. Absent attributes have size 0 and add
// nothing.
int CMesh::AttribOffset(int index) const {
    int offset = 0;
    for (int i = 0; i < index && i < vfa_Count; ++i) offset += m_attribSizes[i];
    return offset;
}

// The position is the first three floats of each vertex. There is no range check, so v must be
// below the vertex count.
CVec3 CMesh::PositionOf(unsigned v) const {
    const float* p = m_vertices + size_t(v) * m_floatsPerVertex;
    return CVec3(p[0], p[1], p[2]);
}

// Computes tangents on demand, only when an input asks for the tangent parameter and the mesh has
// no attribute for it. It has to run before EnsureUploaded, so that the new data exists when the
// upload check looks for it.
void CMesh::EnsureTangents(const CGenericAttribList* inputs) {
    if (inputs == nullptr || inputs->empty()) return;
    CProgramManager* programs = GetMeshProgramManager();
    const int tangent = programs != nullptr ? programs->GetTangentParamId() : -1;
    if (tangent == -1 || FindGenericAttrib(tangent) != nullptr) return;
    for (const SGenericAttrib& input : *inputs) {
        if (input.paramId != tangent) continue;
        ComputeTangents(tangent, vfa_TexCoord0);
        return;
    }
}

// Looks only for missing buffers. Vertex data edited while its buffer exists is not noticed here;
// the editor has to call UpdateVertexArray.
void CMesh::EnsureUploaded() {
    if (m_vertexBuffer == -1 || m_indexBuffer == -1 || (m_genAttribsData != nullptr && m_genericAttribBuffer == -1))
        UpdateVertexArray();
}

// Prepares missing data, draws the main pass with the state the caller has set, then lays the
// requested overlays over it. An empty mesh returns before any GL call.
void CMesh::Show4MatMan(int flags, bool useArrays, unsigned arrayMask, const int texcoordSets[16],
                        const CGenericAttribList* inputs, const nuk::CVector<int>* groupLengths) {
    KESTLE_PROFILE_ZONE("CMesh_Show4MatMan");
    if (m_vertexCount <= 0) return;
    EnsureTangents(inputs);
    EnsureUploaded();
    DrawMainPass(flags, useArrays, arrayMask, texcoordSets, inputs, groupLengths);
    if (flags & MSF_wireframe) {
        KESTLE_PROFILE_ZONE("CMesh_Show4MatMan_WIRE");
        DrawWireframe();
    }
    // Without normals, AttribOffset would point at whatever attribute comes next, so the overlay
    // is skipped.
    if ((flags & MSF_normals) && m_attribSizes[vfa_Normal] != 0) {
        KESTLE_PROFILE_ZONE("CMesh_Show4MatMan_NORMALS");
        DrawNormals();
    }
    if (flags & MSF_boundingBox) {
        KESTLE_PROFILE_ZONE("CMesh_Show4MatMan_BBOX");
        DrawBoundingBox();
    }
}

// Sets up the arrays that are both requested and present, draws the groups, then disables the
// optional ones again. The flags only decide whether the pass is skipped; the overlays are handled
// by the caller.
void CMesh::DrawMainPass(int flags, bool useArrays, unsigned arrayMask, const int texcoordSets[16],
                         const CGenericAttribList* inputs, const nuk::CVector<int>* groupLengths) {
    // Untextured white drawing without vertex colours has nothing to show of a mesh
    // without colours.
    if ((flags & 0x2) && (flags & 0x80) && (m_attribSizes[vfa_Color] == 0 || (flags & 0x20))) return;
    CVertexArrayManager* memory = m_vertexMemory;
    if (memory == nullptr || m_vertexBuffer == -1) return;
    const int stride = m_floatsPerVertex * int(sizeof(float));
    const int groups = m_groupCount < m_groupCapacity ? m_groupCount : m_groupCapacity;

    // Without arrays, the mesh is drawn in flat black from positions alone. The groups are drawn
    // whole here, so groupLengths has no effect on this path.
    if (!useArrays) {
        const bool lighting = glIsEnabled(GL_LIGHTING) == GL_TRUE;
        glColor4f(0.f, 0.f, 0.f, 1.f);
        glDisable(GL_TEXTURE_2D);
        glDisable(GL_LIGHTING);
        DrawWholeGroups();
        if (lighting) glEnable(GL_LIGHTING);
        glEnable(GL_TEXTURE_2D);
        return;
    }

    memory->BindArrayBuffer(m_vertexBuffer);
    memory->SetUpArray(GL_VERTEX_ARRAY, 3, GL_FLOAT, stride, m_vertexBuffer, 0, -1);
    // The mask says what the material wants and the size says what the mesh has. Both must hold,
    // and the result is kept so that cleanup disables exactly what was enabled.
    const bool normals = (arrayMask & 0x04) && m_attribSizes[vfa_Normal] != 0;
    if (normals)
        memory->SetUpArray(GL_NORMAL_ARRAY, 3, GL_FLOAT, stride, m_vertexBuffer, AttribOffset(vfa_Normal) * 4, -1);
    const bool colours = (arrayMask & 0x08) && m_attribSizes[vfa_Color] != 0;
    if (colours)
        memory->SetUpArray(GL_COLOR_ARRAY, m_attribSizes[vfa_Color], GL_FLOAT, stride, m_vertexBuffer,
                           AttribOffset(vfa_Color) * 4, -1);
    // One bit for each texture unit whose coordinate array was enabled, read back by the cleanup
    // loop.
    unsigned texcoordUnits = 0;
    // The mask bits for the sets are not consecutive, because 0x04 and 0x08 stand for normals and
    // colours.
    static const unsigned kSetBits[4] = {0x02, 0x10, 0x20, 0x40};
    static const int kSetAttribs[4] = {vfa_TexCoord0, vfa_TexCoord1, vfa_TexCoord2, vfa_TexCoord3};
    for (int set = 0; set < 4 && texcoordSets != nullptr; ++set) {
        const int size = m_attribSizes[kSetAttribs[set]];
        if (!(arrayMask & kSetBits[set]) || size == 0) continue;
        // Units 1..15 first, unit 0 last, so that unit 0 ends as the client-active one.
        for (int n = 1; n <= 16; ++n) {
            const int unit = n % 16;
            // texcoordSets maps a unit to a set, so one set can feed several units. With entries
            // 0, 0, 1 for units 0 to 2, units 0 and 1 read set 0 and unit 2 reads set 1.
            if (texcoordSets[unit] != set) continue;
            memory->SetUpArray(GL_TEXTURE_COORD_ARRAY, size, GL_FLOAT, stride, m_vertexBuffer,
                               AttribOffset(kSetAttribs[set]) * 4, unit);
            texcoordUnits |= 1u << unit;
        }
    }

    unsigned genericArrays[16];
    int genericCount = 0;
    if (inputs != nullptr && !inputs->empty()) {
        // These arrays read from another buffer than the vertices, so it must be bound before
        // their pointers are set.
        if (m_genericAttribBuffer != -1) memory->BindArrayBuffer(m_genericAttribBuffer);
        for (const SGenericAttrib& input : *inputs) {
            const SGenericAttrib* own = FindGenericAttrib(input.paramId);
            if (own == nullptr) {
                NUK_ASSERT_RLS("attrib: %s not found!\n", GetMeshParamName(input.paramId));
                // A missing attribute is reported and left out; the rest of the mesh is still
                // drawn.
                continue;
            }
            // GL uses -1 as the location of an input that is not active in the program, so there
            // is nothing to feed.
            if (input.location < 0) continue;
            if (own->stateOnly) {
                // One constant value; an attribute of fewer than four floats is padded
                // (0, 0, 0, 1) rather than read past its place in the state block.
                const int first = -2 - own->offset;
                float value[4] = {0.f, 0.f, 0.f, 1.f};
                for (int i = 0; i < 4 && i < own->size && m_genAttribs2Data != nullptr && first >= 0 &&
                                first + i < m_genAttribs2FloatSize;
                     ++i)
                    value[i] = m_genAttribs2Data[first + i];
                if (kgl::glVertexAttrib4fvARB != nullptr) kgl::glVertexAttrib4fvARB(GLuint(input.location), value);
                KGL_CHECK();
                continue;
            }
            // The cap of 16 matches the size of genericArrays, which must hold every array enabled
            // here.
            if (m_genericAttribBuffer == -1 || genericCount >= 16) continue;
            // A return of 0 counts as success. Only those locations are remembered and later
            // disabled.
            if (memory->SetUpGeneticArray(unsigned(input.location), own->size, GL_FLOAT,
                                          m_genAttribsFloatSize * int(sizeof(float)), m_genericAttribBuffer,
                                          own->offset * int(sizeof(float))) == 0)
                genericArrays[genericCount++] = unsigned(input.location);
        }
    }
    UnbindArrayBuffer();

    // Lengths are matched to groups by position, so a list of the wrong size cannot be applied. It
    // is reported and ignored, and the groups are drawn whole.
    if (groupLengths != nullptr && int(groupLengths->Size()) != groups) {
        NUK_ASSERT_RLS("gLengths == NULL || (signed int)gLengths->size() == ngroups");
        groupLengths = nullptr;
    }
    if (m_indexBuffer != -1) {
        memory->BindIndexBuffer(m_indexBuffer);
        // Byte position of the current group in the merged index block. With 16-bit indices, a
        // first group of 6 puts the second at byte 12.
        long long offset = 0;
        for (int g = 0; g < groups; ++g) {
            const SGeometryGroup& group = m_groups[g];
            // Such groups were also left out of the merged block, so the offset must not move for
            // them.
            if (group.indices == nullptr) continue;
            int count = group.numIndices;
            if (groupLengths != nullptr) {
                const int wanted = (*groupLengths)[unsigned(g)];
                if (wanted > group.numIndices) NUK_ASSERT_RLS("gLengths == NULL || groups[g].numIndices >= (*gLengths)[g]");
                // Clamps to what the group holds: for a group of 36 indices, a request for 50
                // draws 36 and a request for -1 draws none.
                count = wanted < 0 ? 0 : (wanted > group.numIndices ? group.numIndices : wanted);
            }
            const int primitive = group.GetGLPrimitive();
            if (primitive != -1 && count > 0)
                memory->DrawIndexed(unsigned(primitive), count,
                                    m_uploadedIndexSize == 2 ? GL_UNSIGNED_SHORT : GL_UNSIGNED_INT, m_indexBuffer,
                                    int(offset));
            KGL_CHECK();
            // Advances by the group's full size, not by the shortened count, because the block
            // always contains the whole group. This also has to happen for groups that were not
            // drawn.
            offset += (long long)group.numIndices * m_uploadedIndexSize;
        }
        memory->UnbindIndexBuffer(m_indexBuffer);
    }

    // Arrays left enabled would be read by the next draw, which may have fewer vertices or a
    // different layout.
    for (int i = 0; i < genericCount; ++i) memory->DisableGeneticArray(genericArrays[i]);
    if (normals) memory->DisableArray(GL_NORMAL_ARRAY, -1);
    if (colours) memory->DisableArray(GL_COLOR_ARRAY, -1);
    for (int unit = 0; unit < 16; ++unit)
        if (texcoordUnits & (1u << unit)) memory->DisableArray(GL_TEXTURE_COORD_ARRAY, unit);
    // Disabling the coordinate arrays can leave another unit client-active, and later code expects
    // its texture coordinate calls to go to unit 0.
    if (texcoordUnits != 0 && kgl::glClientActiveTextureARB != nullptr) kgl::glClientActiveTextureARB(GL_TEXTURE0_ARB);
}

// Draws each group at full length from positions only. Colour, lighting, program and polygon mode
// are the caller's business, which lets both the black pass and the wireframe overlay use it.
void CMesh::DrawWholeGroups() {
    CVertexArrayManager* memory = m_vertexMemory;
    if (memory == nullptr || m_vertexBuffer == -1) return;
    memory->BindArrayBuffer(m_vertexBuffer);
    memory->SetUpArray(GL_VERTEX_ARRAY, 3, GL_FLOAT, m_floatsPerVertex * int(sizeof(float)), m_vertexBuffer, 0, -1);
    // The pointer set just above keeps its buffer, so the binding can already be released.
    UnbindArrayBuffer();
    if (m_indexBuffer == -1) return;
    memory->BindIndexBuffer(m_indexBuffer);
    const int groups = m_groupCount < m_groupCapacity ? m_groupCount : m_groupCapacity;
    // Must step exactly as UploadBuffers merged the groups: groups without indices take no room,
    // the others their full size in the uploaded width.
    long long offset = 0;
    for (int g = 0; g < groups; ++g) {
        const SGeometryGroup& group = m_groups[g];
        if (group.indices == nullptr) continue;
        const int primitive = group.GetGLPrimitive();
        if (primitive != -1)
            memory->DrawIndexed(unsigned(primitive), group.numIndices,
                                m_uploadedIndexSize == 2 ? GL_UNSIGNED_SHORT : GL_UNSIGNED_INT, m_indexBuffer,
                                int(offset));
        KGL_CHECK();
        offset += (long long)group.numIndices * m_uploadedIndexSize;
    }
    memory->UnbindIndexBuffer(m_indexBuffer);
}

// Redraws the groups as white lines. The state object keeps lighting, texture and program from
// tinting them.
void CMesh::DrawWireframe() {
    const COverlayState state;
    glColor4f(1.f, 1.f, 1.f, 1.f);
    glPolygonMode(GL_FRONT_AND_BACK, GL_LINE);
    DrawWholeGroups();
    // Both faces back to fill: a back face left in line mode would show in later drawing.
    glPolygonMode(GL_FRONT_AND_BACK, GL_FILL);
}

// Draws lines straight from the mesh's own arrays in immediate mode, without using the uploaded
// buffers: normals in red, tangents in green, binormals in blue.
void CMesh::DrawNormals() {
    const COverlayState state;
    const int normalAt = AttribOffset(vfa_Normal);
    // One glBegin spans all three kinds, so until glEnd only calls such as glVertex and glColor
    // are allowed.
    glBegin(GL_LINES);
    glColor4f(1.f, 0.f, 0.f, 1.f);
    for (int v = 0; v < m_vertexCount; ++v) {
        const float* p = m_vertices + size_t(v) * m_floatsPerVertex;
        const float* n = p + normalAt;
        glVertex3f(p[0], p[1], p[2]);
        // The direction is not normalised first. A vertex at (1, 2, 3) with normal (0, 0, 1) gets
        // a line to (1, 2, 16).
        glVertex3f(p[0] + kNormalLineLength * n[0], p[1] + kNormalLineLength * n[1], p[2] + kNormalLineLength * n[2]);
    }
    for (int kind : {GAK_tangent, GAK_binormal}) {
        const SGenericAttrib* found = nullptr;
        // Takes the first per-vertex attribute of this kind. State-only ones hold a single value
        // and have no entry per vertex.
        for (const SGenericAttrib& a : m_genericAttribs)
            if (a.kind == kind && !a.stateOnly && found == nullptr) found = &a;
        // Three floats are read for each vertex, so an attribute that is shorter or would run past
        // the vertex's block is skipped.
        if (found == nullptr || m_genAttribsData == nullptr || found->size < 3 ||
            found->offset + 3 > m_genAttribsFloatSize)
            continue;
        if (kind == GAK_tangent) glColor4f(0.f, 1.f, 0.f, 1.f);
        else glColor4f(0.f, 0.f, 1.f, 1.f);
        for (int v = 0; v < m_vertexCount; ++v) {
            const float* p = m_vertices + size_t(v) * m_floatsPerVertex;
            const float* d = m_genAttribsData + size_t(v) * m_genAttribsFloatSize + found->offset;
            glVertex3f(p[0], p[1], p[2]);
            glVertex3f(p[0] + kNormalLineLength * d[0], p[1] + kNormalLineLength * d[1], p[2] + kNormalLineLength * d[2]);
        }
    }
    glEnd();
    // The current colour is GL state that COverlayState does not restore, and blue or green would
    // otherwise carry into later drawing.
    glColor4f(1.f, 1.f, 1.f, 1.f);
}

// Draws the 12 edges of the box: two loops of four at the low and high x, then four lines joining
// them.
void CMesh::DrawBoundingBox() {
    const COverlayState state;
    glColor4f(1.f, 0.5f, 0.f, 1.f);
    const CVec3& lo = m_box.min;
    const CVec3& hi = m_box.max;
    for (float x : {lo.x, hi.x}) {
        glBegin(GL_LINE_LOOP);
        glVertex3f(x, lo.y, lo.z);
        glVertex3f(x, lo.y, hi.z);
        glVertex3f(x, hi.y, hi.z);
        glVertex3f(x, hi.y, lo.z);
        glEnd();
    }
    // One line along x for each pair of y and z limits, which connects the matching corners of the
    // two loops.
    glBegin(GL_LINES);
    for (float y : {lo.y, hi.y})
        for (float z : {lo.z, hi.z}) {
            glVertex3f(lo.x, y, z);
            glVertex3f(hi.x, y, z);
        }
    glEnd();
}
