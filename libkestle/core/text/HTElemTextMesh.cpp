// Text runs: building the laid-out lines into one mesh of glyph quads.

#include <cmath>
#include <cstdint>
#include <cstdlib>

#include "NUK/Assert.h"
#include "NUK/alloc_failure.h"
#include "libkestle/core/models/DummyModel.h"
#include "libkestle/core/models/Mesh.h"
#include "libkestle/core/models/MeshManager.h"
#include "libkestle/core/text/FontManager.h"
#include "libkestle/core/text/HTElemText.h"

namespace {

// Quads whose last vertex index still fits 16 bits; longer runs are indexed with 32 bits.
constexpr unsigned kMaxShortIndexQuads = 16383;

constexpr int kFloatsPerVertex = 5;  // position (3), texture coordinates (2)

}  // namespace

// Clips a line to the run's current length, since SetLength can shorten the run after Layout has
// stored the counts. With length 5, a line of first 3 and count 4 yields 2. Testing first before
// subtracting keeps the unsigned difference from wrapping.
unsigned CHTTextElem::VisibleCount(const SHTLine& line) const {
    const unsigned length = static_cast<unsigned>(m_length);
    if (line.first >= length) return 0;
    return line.count < length - line.first ? line.count : length - line.first;
}

// Works on the lines of the last Layout: it counts their quads, lets AddQuads fill one mesh and
// hands that to the model with its material.
bool CHTTextElem::BuildModel(CBasicModelBase* model, float x, float y) {
    unsigned quads = 0;
    for (const SHTLine& line : m_lines) quads += VisibleCount(line);
    // An empty run succeeds before fonts or model are looked at, so it needs neither. Past this
    // point m_lines[0] is sure to exist.
    if (quads == 0) return true;

    CFontManager* fonts = GetFontManager();
    CDummyModel* target = dynamic_cast<CDummyModel*>(model);
    CMeshManager* meshes = target != nullptr ? target->GetMeshManager() : nullptr;
    if (fonts == nullptr || meshes == nullptr) {
        NUK_ASSERT_RLS("hypertext needs fonts and a model with a mesh manager\n");
        return false;
    }
    const float color[4] = {m_fontState.red, m_fontState.green, m_fontState.blue, 1.f};
    const int material = fonts->GetFontMaterial(m_fontState.font, color);

    CMesh* mesh = meshes->CreateMesh(CMeshManager::MT_plain, nullptr);
    if (mesh == nullptr) return false;
    const int sizes[vfa_Count] = {3, 2, 0, 0, 0, 0, 0};
    mesh->SetVertexType(sizes, 1.f);
    // Spaces get a quad too, so there is one quad per visible unit, with 4 vertices and 6 indices.
    // AddQuads has to emit exactly this many, as it writes indices without checking the buffer's
    // size.
    mesh->ResetVertices(static_cast<int>(quads * 4));

    SGeometryGroup group;
    group.type = PT_LIST;
    group.numIndices = static_cast<int>(quads * 6);
    const bool wide = quads > kMaxShortIndexQuads;
    group.sizeof_ind = wide ? 4 : 2;
    group.indices = std::malloc(size_t(group.numIndices) * size_t(group.sizeof_ind));
    if (group.indices == nullptr) {
        NUK_REPORT_ALLOC_FAILURE(size_t(group.numIndices) * size_t(group.sizeof_ind));
        // The mesh has not been added to the model yet, so this path has to give it back.
        meshes->ReleaseMesh(mesh, true);
        return false;
    }
    AddQuads(fonts, x, y, mesh, group.indices, wide);
    mesh->ResetGroups(1);
    mesh->SetGeometryGroupNoCopy(group, 0);
    mesh->RebuildVertexArrays();

    // The box spans whole lines: from the top of the first to the bottom of the last, however
    // high the glyphs themselves reach.
    CBBox box = mesh->GetBoundingBox();
    const float lineHeight = static_cast<float>(fonts->GetLineHeight(m_fontState.font));
    box.min.y = y + m_lines[0].y;
    // Takes the lines as one line height apart: three lines of height 20 from top 0 reach 60. The
    // bottom is only ever lowered to this, so glyphs reaching further keep their extent.
    const float bottom = box.min.y + lineHeight * static_cast<float>(m_lines.Size());
    if (box.max.y < bottom) box.max.y = bottom;
    mesh->SetBoundingBox(box);

    target->AddMesh(mesh, material);
    return true;
}

void CHTTextElem::AddQuads(CFontManager* fonts, float x, float y, CMesh* mesh, void* indices, bool wide) const {
    const int font = m_fontState.font;
    const int ascender = fonts->GetAscender(font);
    const bool justified = m_fontState.alignment == hta_justify;
    const nuk::WChar* text = m_text.GetText();
    unsigned quad = 0;
    for (const SHTLine& line : m_lines) {
        const float offset = static_cast<float>(LineOffset(line));
        // Justified lines spread what the glyphs leave of the budget over their gaps; the
        // carry keeps the fractions so that the line still ends at its budget.
        const bool spread = justified && line.gaps > 0;
        // Spaces are not part of glyphWidth, so the gap replaces their advance: budget 100, glyph
        // width 70 and 3 gaps give 10 each.
        const float gap = spread ? (static_cast<float>(line.budget) - static_cast<float>(line.glyphWidth)) /
                                       static_cast<float>(line.gaps)
                                 : 0.f;
        float carry = 0.f;
        int pen = 0;
        const unsigned end = line.first + VisibleCount(line);
        for (unsigned k = line.first; k < end; ++k) {
            const nuk::WChar c = text[k];
            const float x0 = line.x + x + offset + static_cast<float>(pen + fonts->GetCharLeft(font, c));
            // y grows downwards: ascender 16 and glyph top 12 put the quad 4 below the line's top.
            const float y0 = line.y + y + static_cast<float>(ascender - fonts->GetCharTop(font, c));
            const float w = static_cast<float>(fonts->GetCharWidth(font, c));
            const float h = static_cast<float>(fonts->GetCharHeight(font, c));
            float st[8] = {0.f, 0.f, 0.f, 0.f, 0.f, 0.f, 0.f, 0.f};
            fonts->GetCharTexCoords(font, c, st);
            // Top left, bottom left, bottom right, top right; the pairs in st are taken in the
            // same order.
            const float corners[4][2] = {{x0, y0}, {x0, y0 + h}, {x0 + w, y0 + h}, {x0 + w, y0}};
            for (int v = 0; v < 4; ++v) {
                const float vertex[kFloatsPerVertex] = {corners[v][0], corners[v][1], 0.f, st[2 * v], st[2 * v + 1]};
                mesh->AddVertex(vertex);
            }
            const unsigned base = quad * 4;
            // The two triangles share the edge between corners 1 and 3. Quad 2 starts at vertex 8
            // and gives 8, 9, 11 and 9, 10, 11.
            const unsigned order[6] = {base, base + 1, base + 3, base + 1, base + 2, base + 3};
            for (int n = 0; n < 6; ++n) {
                if (wide)
                    static_cast<uint32_t*>(indices)[quad * 6 + n] = order[n];
                else
                    static_cast<uint16_t*>(indices)[quad * 6 + n] = static_cast<uint16_t>(order[n]);
            }
            ++quad;
            if (spread && c == ' ') {
                pen += static_cast<int>(gap) + static_cast<int>(carry);
                const float whole = std::trunc(gap);
                carry = carry + (gap - whole) - (carry > 1.f ? 1.f : 0.f);
            } else {
                // The same step as SWrap::PenAdvance; if the two differ, drawn lines no longer
                // match the widths the wrapping measured.
                pen += fonts->GetCharAdvance(font, c) - fonts->GetCharLeft(font, c);
            }
        }
    }
}
