// Drawing of an emitter: screen-aligned billboards from the emitter's vertex memory, blended
// by its blend type or by its materials, or one part model per particle; the debugging views
// of billboard outlines and bounding boxes.

#include <GL/gl.h>

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "NUK/Assert.h"
#include "libkestle/core/materials/MaterialManager.h"
#include "libkestle/core/models/Mesh.h"
#include "libkestle/core/models/Model.h"
#include "libkestle/core/particles/Particle.h"
#include "libkestle/core/render/GLCheck.h"
#include "libkestle/core/render/VertexArrayManager.h"
#include "libkestle/core/texanim/TexAnimScript.h"

namespace {

// Draws an emitter's particles with fixed-function OpenGL. Show turns depth writes and lighting
// off, hands over to ShowBillboards or ShowPartModels, and then puts both back around the optional
// debugging boxes. Billboard corners are worked out in eye space on each draw and copied to the
// memory that AllocateBillboardBuffers reserved, so that method must have run first. Colours are
// copied only when ColorsDirty is set, and indices either stay in plain order or are rewritten for
// each batch of a material.
enum { SF_outlines = 0x01, SF_noMaterialBillboards = 0x02, SF_boxes = 0x100 };

// Texture coordinates of the four corners of every billboard.
const float kCornerCoords[8] = {0.f, 0.f, 0.f, 1.f, 1.f, 1.f, 1.f, 0.f};

// The kind of the material's first texture animation (TAK_*), or -1 without one.
int FirstTextureKind(CMaterialManager* materials, int id, CTexAnimBasic** anim = nullptr) {
    SMaterialRecord* record = materials != nullptr ? materials->FindRecord(id) : nullptr;
    // In this case the caller's anim pointer is left as it was, so it may be used only when the
    // result is not -1.
    if (record == nullptr || record->texs.empty() || record->texs[0] == nullptr) return -1;
    if (anim != nullptr) *anim = record->texs[0];
    return record->texs[0]->GetKind();
}

// The box is two opposite corners, the first in elements 0 to 2 and the second in 3 to 5.
void WireBox(const float box[6]) {
    const float x[2] = {box[3], box[0]};
    const float y[2] = {box[4], box[1]};
    const float z[2] = {box[5], box[2]};
    glBegin(GL_LINES);
    for (int a = 0; a < 2; ++a)
        for (int b = 0; b < 2; ++b) {
            // For each pair a, b one edge is drawn along x, one along y and one along z, with a
            // and b choosing the two fixed coordinates. Four pairs give the twelve edges of the
            // box.
            glVertex3f(x[0], y[a], z[b]);
            glVertex3f(x[1], y[a], z[b]);
            glVertex3f(x[a], y[0], z[b]);
            glVertex3f(x[a], y[1], z[b]);
            glVertex3f(x[a], y[b], z[0]);
            glVertex3f(x[a], y[b], z[1]);
        }
    glEnd();
}

}  // namespace

// Sizes the arrays and drawing memory for NumOfParticles quads: 8 texture coordinates, 12 position
// floats and 4 indices each. It can be called again, because an existing block is freed first; -1
// marks a block that is not there.
void CParticle::AllocateBillboardBuffers() {
    if (!Billboards) return;
    const size_t count = size_t(NumOfParticles > 0 ? NumOfParticles : 0);
    CVertexArrayManager* va = m_vertexArrays;
    if (!PartMaterials.empty()) {
        if (va != nullptr && TexCoordMem != -1) va->FreeMem(TexCoordMem);
        TexCoordMem = -1;
        TexCoordBuffer.resize(count * 8);
        // Texture coordinates are the same for every quad and do not change, so they are filled
        // once, with the corners in the order ShowBillboards writes the positions.
        for (size_t i = 0; i < count; ++i) std::copy(kCornerCoords, kCornerCoords + 8, &TexCoordBuffer[i * 8]);
        if (va != nullptr && count != 0)
            TexCoordMem = va->AllocMem(int(count * 8 * sizeof(float)), TexCoordBuffer.data(), 3);
    }
    if (va != nullptr && PositionMem != -1) va->FreeMem(PositionMem);
    PositionMem = -1;
    // Positions get memory but no initial contents, since ShowBillboards fills them before each
    // draw.
    PositionBuffer.assign(count * 12, 0.f);
    if (va != nullptr && count != 0) PositionMem = va->AllocMem(int(count * 12 * sizeof(float)), nullptr, 0);

    if (va != nullptr && IndexMem != -1) va->FreeMem(IndexMem);
    IndexMem = -1;
    IndexBuffer.resize(count * 4);
    for (size_t i = 0; i < count * 4; ++i) IndexBuffer[i] = unsigned(i);
    // The plain index order can be stored for good when all quads are drawn in one batch: without
    // materials, or with a single material whose first texture is at most an image. Otherwise
    // ShowMaterialBillboards uploads the indices of each batch.
    const bool prefilled = PartMaterials.empty() ||
                           (PartMaterials.size() == 1 && FirstTextureKind(m_materials, PartMaterials[0]) <= TAK_IMAGE);
    if (va != nullptr && count != 0)
        IndexMem = va->AllocIndexMem(int(count * 4 * sizeof(unsigned)), prefilled ? IndexBuffer.data() : nullptr, 0);
}

// Copies the first count entries of IndexBuffer to the start of the index memory, replacing the
// previous batch. The count is in indices, four for each quad.
void CParticle::UploadIndices(int count) {
    if (count > 0) m_vertexArrays->PartialUpdateMem(IndexMem, 0, count * int(sizeof(unsigned)), IndexBuffer.data());
}

void CParticle::DrawIndexedQuads(int count) {
    if (count > 0) m_vertexArrays->DrawIndexed(GL_QUADS, count, GL_UNSIGNED_INT, IndexMem, 0);
}

int CParticle::Show(void* flagsWord, int a, int, int) {
    // The flags travel as an integer inside the pointer argument; ShowPartModels packs them the
    // same way for the models.
    const int flags = static_cast<int>(reinterpret_cast<intptr_t>(flagsWord));
    if (IsFinished()) return 0;
    GLboolean depthWrite = GL_TRUE;
    glGetBooleanv(GL_DEPTH_WRITEMASK, &depthWrite);
    // Particles are still tested against the depth buffer, but do not write to it, so blended
    // particles do not hide one another.
    glDepthMask(GL_FALSE);
    const bool lighting = glIsEnabled(GL_LIGHTING) == GL_TRUE;
    glDisable(GL_LIGHTING);

    if (Billboards) {
        if (LiveCount > 0 && NumOfParticles > 0) ShowBillboards(flags);
    } else if (!PartModels.empty()) {
        ShowPartModels(flags, a);
    }
    KGL_CHECK();
    if (lighting) glEnable(GL_LIGHTING);
    if ((flags & SF_boxes) != 0) ShowBoxes();
    glDepthMask(depthWrite);
    return 0;
}

void CParticle::ShowBillboards(int flags) {
    CVertexArrayManager* va = m_vertexArrays;
    // Without drawing memory (an emitter that never allocated its slots) there is nothing
    // to draw from.
    if (va == nullptr || PositionMem == -1 || IndexMem == -1 || ColorMem == -1) return;
    // The smallest of the three keeps the loops within the particle slots and within the memory
    // reserved for NumOfParticles.
    const int count = std::min({LiveCount, Capacity, NumOfParticles});
    if (count <= 0 || PositionBuffer.size() < size_t(count) * 12 || IndexBuffer.size() < size_t(count) * 4) return;

    glPushMatrix();
    if (WorldMatrix) glMultMatrixf(WorldMatrix->m);
    float m[16];
    glGetFloatv(GL_MODELVIEW_MATRIX, m);
    float aligned[16];
    std::copy(m, m + 16, aligned);
    // Replacing the rotation part of the view by identity makes the quads parallel to the screen.
    // The translation in elements 12 to 14 is kept.
    for (int c = 0; c < 3; ++c)
        for (int r = 0; r < 3; ++r) aligned[4 * c + r] = c == r ? 1.f : 0.f;
    const bool alphaTest = glIsEnabled(GL_ALPHA_TEST) == GL_TRUE;
    if (PartMaterials.empty()) {
        glDisable(GL_TEXTURE_2D);
        glDisable(GL_ALPHA_TEST);
        glEnable(GL_BLEND);
        switch (BlendType) {
        case PBT_alpha:
            glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
            break;
        case PBT_screen:
            // Screen blending adds source * (1 - destination) to the destination, which brightens
            // without exceeding 1; the multiply case below gives source * destination.
            glBlendFunc(GL_ONE_MINUS_DST_COLOR, GL_ONE);
            break;
        case PBT_multiply:
            glBlendFunc(GL_DST_COLOR, GL_ZERO);
            break;
        default:
            NUK_ASSERT_RLS("Invalid billboard blend (%i)", BlendType);
            break;
        }
    }
    glLoadMatrixf(aligned);

    for (int i = 0; i < count; ++i) {
        const SParticle& p = Particles[size_t(i)];
        const float px = p.Matrix.m[12], py = p.Matrix.m[13], pz = p.Matrix.m[14];
        // The centre is turned by the original matrix without its translation, because the aligned
        // matrix loaded above still adds that.
        const float x = m[0] * px + m[4] * py + m[8] * pz;
        const float y = m[1] * px + m[5] * py + m[9] * pz;
        // The eye looks along negative z, so adding 0.1 brings the quad slightly nearer to the
        // viewer.
        const float z = m[2] * px + m[6] * py + m[10] * pz + 0.1f;
        const float c = std::cos(p.Angle);
        const float s = std::sin(p.Angle);
        // These two offsets give all four corners of a rotated square. At angle 0 and Size 1 both
        // are 1 and the corners lie at (1, -1), (1, 1), (-1, 1) and (-1, -1) around the centre, so
        // Size is half the edge. At 90 degrees cb becomes -1 and the first corner moves to (1, 1).
        const float ca = p.Size * (c + s);
        const float cb = p.Size * (c - s);
        float* corner = &PositionBuffer[size_t(i) * 12];
        const float corners[12] = {x + ca, y - cb, z, x + cb, y + ca, z, x - ca, y + cb, z, x - cb, y - ca, z};
        std::copy(corners, corners + 12, corner);
    }
    // 48 bytes are the 12 position floats of one quad; the 64 below are its 16 colour floats.
    va->PartialUpdateMem(PositionMem, 0, count * 48, PositionBuffer.data());
    if (ColorsDirty) {
        va->PartialUpdateMem(ColorMem, 0, count * 64, ColorBuffer.data());
        ColorsDirty = false;
    }

    if (!PartMaterials.empty()) {
        if ((flags & SF_noMaterialBillboards) == 0 && TexCoordMem != -1) {
            va->BindArrayBuffer(TexCoordMem);
            va->SetUpArray(GL_TEXTURE_COORD_ARRAY, 2, GL_FLOAT, 0, TexCoordMem, 0, 0);
            va->BindArrayBuffer(PositionMem);
            va->SetUpArray(GL_VERTEX_ARRAY, 3, GL_FLOAT, 0, PositionMem, 0, -1);
            va->BindArrayBuffer(ColorMem);
            va->SetUpArray(GL_COLOR_ARRAY, 4, GL_FLOAT, 0, ColorMem, 0, -1);
            ShowMaterialBillboards(flags, count);
            va->DisableArray(GL_COLOR_ARRAY, 0);
            va->DisableArray(GL_TEXTURE_COORD_ARRAY, 0);
        }
    } else {
        va->BindArrayBuffer(PositionMem);
        va->SetUpArray(GL_VERTEX_ARRAY, 3, GL_FLOAT, 0, PositionMem, 0, -1);
        va->BindArrayBuffer(ColorMem);
        va->SetUpArray(GL_COLOR_ARRAY, 4, GL_FLOAT, 0, ColorMem, 0, -1);
        DrawIndexedQuads(count * 4);
        va->DisableArray(GL_COLOR_ARRAY, 0);
    }

    glEnable(GL_TEXTURE_2D);
    glDisable(GL_BLEND);
    if (BlendType != PBT_alpha) glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    if (alphaTest) glEnable(GL_ALPHA_TEST);

    if ((flags & SF_outlines) != 0) {
        if (!PartMaterials.empty()) {
            // Material batches may have rewritten the indices, so the plain order is put back in
            // the array and in the drawing memory.
            for (int i = 0; i < count * 4; ++i) IndexBuffer[size_t(i)] = unsigned(i);
            UploadIndices(count * 4);
        }
        const bool lit = glIsEnabled(GL_LIGHTING) == GL_TRUE;
        glDisable(GL_LIGHTING);
        if (!PartMaterials.empty()) glDisable(GL_TEXTURE_2D);
        glColor4f(1.f, 1.f, 1.f, 1.f);
        va->BindArrayBuffer(PositionMem);
        va->SetUpArray(GL_VERTEX_ARRAY, 3, GL_FLOAT, 0, PositionMem, 0, -1);
        bool grey = false;
        for (int i = 0; i < count; ++i) {
            const SParticle& p = Particles[size_t(i)];
            if (!grey && p.Age > p.LifeTime) {
                grey = true;
                glColor4f(0.5f, 0.5f, 0.5f, 1.f);
            }
            // The outline takes the four corners of a quad straight from the position memory and
            // needs no indices.
            glDrawArrays(GL_LINE_LOOP, i * 4, 4);
        }
        if (lit) glEnable(GL_LIGHTING);
    }
    glPopMatrix();
}

// Draws the quads in batches, one for each material and shown frame, because a batch can have only
// one texture bound. The caller must have set up the position, colour and texture coordinate
// arrays.
void CParticle::ShowMaterialBillboards(int flags, int count) {
    CMaterialManager* materials = m_materials;
    if (materials == nullptr) return;
    unsigned state = 0;
    int texcoordSets[kMaterialTextureUnits];
    CGenericAttribList attributes;
    auto prepare = [&](int id) {
        // The outputs are cleared before each call, so that nothing from the previous material
        // remains in them.
        state = 0;
        std::fill(texcoordSets, texcoordSets + kMaterialTextureUnits, -1);
        attributes.clear();
        materials->PrepareMaterial(id, flags, &state, texcoordSets, &attributes);
    };
    // A single image needs no sorting, so all quads go out at once with the plain indices stored
    // by AllocateBillboardBuffers.
    if (PartMaterials.size() == 1 && FirstTextureKind(materials, PartMaterials[0]) == TAK_IMAGE) {
        prepare(PartMaterials[0]);
        DrawIndexedQuads(count * 4);
        materials->UnPrepareMaterial(PartMaterials[0], flags);
        return;
    }
    for (size_t m = 0; m < PartMaterials.size(); ++m) {
        const int id = PartMaterials[m];
        CTexAnimBasic* anim = nullptr;
        const int kind = FirstTextureKind(materials, id, &anim);
        if (kind != TAK_IMAGE && kind != TAK_SCRIPT) continue;
        const int frames = kind == TAK_SCRIPT ? int(static_cast<CTexAnimScript*>(anim)->GetFrameCount()) : 1;
        for (int frame = 0; frame < frames; ++frame) {
            int used = 0;
            for (int i = 0; i < count; ++i) {
                const SParticle& p = Particles[size_t(i)];
                // Particles past their life are left out, as are those that belong to another
                // material.
                if (p.Age > p.LifeTime || p.ModelNum != int(m)) continue;
                if (kind == TAK_SCRIPT) {
                    // The life is spread over the frames: with 5 frames, an age of 300 in a life
                    // of 1000 gives 1.2 and shows frame 1. The last frame appears only when the
                    // age reaches the life, and a life of zero shows frame 0.
                    const double at = p.LifeTime > 0 ? double(p.Age) / double(p.LifeTime) * double(frames - 1) : 0.0;
                    const int shown = at >= double(frames - 1) ? frames - 1 : at > 0.0 ? int(at) : 0;
                    if (shown != frame) continue;
                }
                // Particle 3 contributes the indices 12 to 15. The batch is packed from the start
                // of the array, and used counts its indices.
                for (int k = 0; k < 4; ++k) IndexBuffer[size_t(used) + size_t(k)] = unsigned(i * 4 + k);
                used += 4;
            }
            if (used == 0) continue;
            // The frame must be chosen before the material is prepared, so that the preparation
            // sees this batch's texture.
            if (kind == TAK_SCRIPT) static_cast<CTexAnimScript*>(anim)->SetFrame(frame);
            prepare(id);
            UploadIndices(used);
            DrawIndexedQuads(used);
            materials->UnPrepareMaterial(id, flags);
        }
    }
}

void CParticle::ShowPartModels(int flags, int a) {
    glPushMatrix();
    if (WorldMatrix) glMultMatrixf(WorldMatrix->m);
    for (int i = 0; i < LiveCount && i < Capacity; ++i) {
        const SParticle& p = Particles[size_t(i)];
        if (p.Age > p.LifeTime) continue;
        // A part model that failed to load, or a model number outside the list, has nothing
        // to draw.
        if (p.ModelNum < 0 || p.ModelNum >= int(PartModels.size()) || PartModels[size_t(p.ModelNum)] == nullptr)
            continue;
        // Several particles can share one model, so its animation time and colour are set again
        // before each draw.
        CModel* model = PartModels[size_t(p.ModelNum)];
        glPushMatrix();
        glMultMatrixf(p.Matrix.m);
        // The scale is multiplied last and so acts first: the model is sized about its own origin,
        // then placed by the particle's matrix.
        glScalef(p.Size, p.Size, p.Size);
        // A life of zero counts as fully used, which also avoids the division.
        const float life = p.LifeTime > 0 ? float(p.Age) / float(p.LifeTime) : 1.f;
        model->SetTexAnimsTime(life < 1.f ? life : 1.f);
        const float* rgba = &ColorBuffer[size_t(i) * 16];
        // A particle whose body ODE has disabled loses its green and blue, which makes resting
        // bodies visible. The colour is that of the first corner.
        if (IsBodyDisabled(i))
            model->SetColor(rgba[0], 0.f, 0.f, rgba[3]);
        else
            model->SetColor(rgba[0], rgba[1], rgba[2], rgba[3]);
        model->Show(reinterpret_cast<void*>(static_cast<intptr_t>(flags)), a, 0, 0);
        glPopMatrix();
    }
    glPopMatrix();
}

void CParticle::ShowBoxes() {
    glPushMatrix();
    if (WorldMatrix) glMultMatrixf(WorldMatrix->m);
    const bool lit = glIsEnabled(GL_LIGHTING) == GL_TRUE;
    glDisable(GL_LIGHTING);
    glDisable(GL_TEXTURE_2D);
    glColor4f(1.f, 0.5f, 0.f, 1.f);
    WireBox(m_box);
    float grown[6];
    // The box is extended in a copy, so drawing leaves m_box unchanged. The stored box is orange,
    // the extended one pink.
    std::copy(m_box, m_box + 6, grown);
    ExtendBoundingBox(grown);
    glColor4f(1.f, 0.5f, 0.5f, 1.f);
    WireBox(grown);
    if (lit) glEnable(GL_LIGHTING);
    glEnable(GL_TEXTURE_2D);
    glPopMatrix();
}
