/*
 * Draws index ranges of one geometry group of a mesh through OpenGL client arrays. Show4MatMan
 * builds a CMeshArrays on the stack, whose constructor points OpenGL at the mesh's interleaved
 * floats, then sends either a run of batches or the item's stored ranges through DrawRange. The
 * destructor reads the flags, unit bits and location list recorded during set-up to know which
 * arrays to switch off. OpenGL keeps pointers, not copies, so the mesh data must stay in place
 * until the last draw, with no buffer object bound that would turn those pointers into offsets.
 */
#include "libkestle/core/materials/UScene.h"

#include <GL/gl.h>
#include <GL/glext.h>

#include "NUK/Assert.h"
#include "libkestle/core/models/Mesh.h"
#include "libkestle/core/models/MeshParams.h"
#include "libkestle/core/render/GLCheck.h"
#include "libkestle/core/render/gl_extensions.h"
#include "libkestle/core/stats/ProfileScope.h"

namespace {

// Float offset of fixed attribute index inside a vertex (attributes are interleaved in their
// index order).
int AttribOffset(const CMesh& mesh, int index) {
    // Attributes the mesh lacks have size 0 and add nothing. With sizes 3, 3 and 4 at indices 0 to
    // 2, index 3 starts at float 10.
    int offset = 0;
    for (int i = 0; i < index; ++i) offset += mesh.GetVertexAttribSize(i);
    return offset;
}

// Selects the unit that the following texture-coordinate calls act on. Without the entry point it
// does nothing, and those calls act on the current unit.
void SetClientUnit(int unit) {
    if (kgl::glClientActiveTextureARB != nullptr) kgl::glClientActiveTextureARB(GL_TEXTURE0_ARB + unit);
}

}  // namespace

CMeshArrays::CMeshArrays(const CMesh& mesh, unsigned state, const int texcoordSets[kMaterialTextureUnits],
                         const CGenericAttribList* attributes)
    : m_mesh(mesh) {
    const float* vertices = mesh.GetVertices();
    // OpenGL wants the stride in bytes: 8 floats per vertex give 32.
    const GLsizei stride = static_cast<GLsizei>(mesh.GetFloatsPerVertex() * sizeof(float));
    glVertexPointer(mesh.GetVertexAttribSize(vfa_Position), GL_FLOAT, stride, vertices);
    glEnableClientState(GL_VERTEX_ARRAY);
    // An array needs both the state bit and data in the mesh. glNormalPointer takes no size
    // argument and reads three floats per normal.
    if ((state & VAS_normal) && mesh.GetVertexAttribSize(vfa_Normal) != 0) {
        glNormalPointer(GL_FLOAT, stride, vertices + AttribOffset(mesh, vfa_Normal));
        glEnableClientState(GL_NORMAL_ARRAY);
        m_normals = true;
    }
    if ((state & VAS_color) && mesh.GetVertexAttribSize(vfa_Color) != 0) {
        glColorPointer(mesh.GetVertexAttribSize(vfa_Color), GL_FLOAT, stride, vertices + AttribOffset(mesh, vfa_Color));
        glEnableClientState(GL_COLOR_ARRAY);
        m_colors = true;
    }
    static const unsigned kSetBits[4] = {VAS_texcoord0, VAS_texcoord1, VAS_texcoord2, VAS_texcoord3};
    static const int kSetAttribs[4] = {vfa_TexCoord0, vfa_TexCoord1, vfa_TexCoord2, vfa_TexCoord3};
    for (int set = 0; set < 4; ++set) {
        const int size = mesh.GetVertexAttribSize(kSetAttribs[set]);
        if (!(state & kSetBits[set]) || size == 0) continue;
        const float* data = vertices + AttribOffset(mesh, kSetAttribs[set]);
        // Units 1..15 first, unit 0 last, so that unit 0 stays the client-active one.
        for (int n = 1; n <= kMaterialTextureUnits; ++n) {
            const int unit = n % kMaterialTextureUnits;
            // One set may feed several units, but a unit names one set, so it gets at most one
            // pointer. A value outside 0 to 3 matches no set and leaves the unit without an array.
            if (texcoordSets[unit] != set) continue;
            SetClientUnit(unit);
            glTexCoordPointer(size, GL_FLOAT, stride, data);
            glEnableClientState(GL_TEXTURE_COORD_ARRAY);
            // The destructor visits the units marked here. The mask is an unsigned, so the unit
            // count must not exceed its bits.
            m_texcoordUnits |= 1u << unit;
        }
    }
    SetClientUnit(0);
    if (attributes != nullptr && !attributes->empty()) EnableGenericAttribs(*attributes);
    KGL_CHECK();
}

void CMeshArrays::EnableGenericAttribs(const CGenericAttribList& attributes) {
    const nuk::CVector<SGenericAttrib>& own = m_mesh.GetGenericAttribs();
    const GLsizei stride = static_cast<GLsizei>(m_mesh.GetGenericFloatsPerVertex() * sizeof(float));
    for (const SGenericAttrib& input : attributes) {
        const SGenericAttrib* found = nullptr;
        // The scan does not stop at a match, so with duplicate paramIds the last entry wins.
        for (const SGenericAttrib& candidate : own)
            if (candidate.paramId == input.paramId) found = &candidate;
        if (found == nullptr) {
            NUK_ASSERT_RLS("attrib: %s not found!\n", GetMeshParamName(input.paramId));
            continue;
        }
        // A negative location means there is no program input to feed.
        if (input.location < 0 || kgl::glVertexAttribPointerARB == nullptr) continue;
        const GLuint location = static_cast<GLuint>(input.location);
        if (found->stateOnly) {
            // One constant value from the mesh's state block; floats past the block's end are
            // never read (they default to 0, 0, 0, 1).
            const float* block = m_mesh.GetStateData();
            // State-block attributes encode their position as a negative offset: -2 is float 0 and
            // -5 is float 3. An offset of -1 or more gives a negative first and is skipped.
            const int first = -2 - found->offset;
            const int count = m_mesh.GetStateFloatCount();
            if (block == nullptr || first < 0 || first >= count) continue;
            float value[4] = {0.f, 0.f, 0.f, 1.f};
            for (int i = 0; i < 4 && first + i < count; ++i) value[i] = block[first + i];
            kgl::glVertexAttrib4fvARB(location, value);
            KGL_CHECK();
            // A constant needs no array, so its location stays out of m_genericLocations and is
            // not disabled later.
            continue;
        }
        const float* data = m_mesh.GetGenericVertexData();
        if (data == nullptr || found->offset < 0) continue;
        // The offset counts floats, as data is a float pointer, while stride is in bytes.
        kgl::glVertexAttribPointerARB(location, found->size, GL_FLOAT, GL_FALSE, stride, data + found->offset);
        kgl::glEnableVertexAttribArrayARB(location);
        m_genericLocations.push_back(static_cast<int>(location));
    }
}

CMeshArrays::~CMeshArrays() {
    // A generic array left enabled would still be read by later draws, through a pointer into this
    // mesh.
    for (int location : m_genericLocations) kgl::glDisableVertexAttribArrayARB(static_cast<GLuint>(location));
    if (m_normals) glDisableClientState(GL_NORMAL_ARRAY);
    if (m_colors) glDisableClientState(GL_COLOR_ARRAY);
    // The enable flag for texture coordinates belongs to each unit, so the unit must be selected
    // before its array is disabled. Unit 0 is selected again afterwards for later code.
    for (int unit = 0; unit < kMaterialTextureUnits; ++unit) {
        if (!(m_texcoordUnits & (1u << unit))) continue;
        SetClientUnit(unit);
        glDisableClientState(GL_TEXTURE_COORD_ARRAY);
    }
    SetClientUnit(0);
    KGL_CHECK();
}

bool CMeshArrays::DrawRange(int group, int first, int count) const {
    if (group < 0 || group >= m_mesh.GetGroupCount()) return false;
    const SGeometryGroup& g = m_mesh.GetGroup(group);
    // Ranges come from outside the mesh: only indices inside the group are drawn.
    if (first < 0 || count <= 0 || first > g.numIndices || count > g.numIndices - first || g.indices == nullptr)
        return false;
    const GLenum type = g.sizeof_ind == 2 ? GL_UNSIGNED_SHORT : GL_UNSIGNED_INT;
    // The start is a byte address: first 6 with 2-byte indices lies 12 bytes in. The cast to long
    // comes before the multiplication, so the product is not formed in int.
    const char* indices = static_cast<const char*>(g.indices) + static_cast<long>(first) * g.sizeof_ind;
    glDrawElements(static_cast<GLenum>(g.GetGLPrimitive()), count, type, indices);
    KGL_CHECK();
    return true;
}

void CUScene::Show4MatMan(SUSceneItem* item, int group, unsigned state, const int texcoordSets[kMaterialTextureUnits],
                          SUSceneBatch* batches, CGenericAttribList* attributes) {
    KESTLE_PROFILE_ZONE("CUScene_Show4MatMan");
    if (item == nullptr || item->mesh == nullptr) return;
    // The arrays stay set up until this object leaves scope, which covers the early returns below
    // as well.
    const CMeshArrays arrays(*item->mesh, state, texcoordSets, attributes);
    if (batches != nullptr) {
        NUK_ASSERT_RLS("!\"sem to doufam neleze\\n\"");
        const SUSceneBatch* first = batches;
        for (const SUSceneBatch* batch = first; batch != nullptr; batch = batch->next) {
            // Stops at the first batch that differs from the head in key or material, so the list
            // must be sorted for equal batches to be drawn together. A batch without an item also
            // ends the run.
            if (batch->key != first->key || batch->item == nullptr || first->item == nullptr ||
                batch->item->materialId != first->item->materialId)
                break;
            // Clearing the top bit removes the list's flag and keeps the value within the range of
            // a non-negative int.
            arrays.DrawRange(group, static_cast<int>(batch->firstIndex & 0x7FFFFFFFu), batch->indexCount);
        }
        return;
    }
    // The item's range table may have fewer entries than the mesh has groups. The sign is tested
    // first because a negative group would turn into a large unsigned value.
    if (group < 0 || static_cast<unsigned>(group) >= item->groupRanges.Size()) return;
    for (const SIndexRange& range : item->groupRanges[static_cast<unsigned>(group)])
        arrays.DrawRange(group, range.first, range.count);
}

