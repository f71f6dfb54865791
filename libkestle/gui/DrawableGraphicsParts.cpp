// CGUIDrawable: what the window model and the text part give the precompiled graphics: the
// parts of the window model, the glyph quads of a plain text (and of its shade), the model of
// a hypertext, and where each is placed inside the component.

#include <cstdint>
#include <vector>

#include "NUK/Assert.h"
#include "libkestle/core/models/Mesh.h"
#include "libkestle/core/models/Model.h"
#include "libkestle/core/render/DesktopWnd.h"
#include "libkestle/core/text/Font.h"
#include "libkestle/core/text/FontManager.h"
#include "libkestle/gui/Drawable.h"
#include "libkestle/gui/GUIModel.h"
#include "libkestle/gui/GUIText.h"
#include "libkestle/gui/GUITextOut.h"

namespace {

// Maps a colour component of 0 to 255 onto 0 to 1, so 51 becomes 0.2 and 255 becomes 1.
constexpr float kByteToFloat = 1.0f / 255.0f;
// Glyph quads: positions and one set of texture coordinates.
constexpr int kGlyphLayout[vfa_Count] = {3, 2, 0, 0, 0, 0, 0};
// Must equal the sum of kGlyphLayout (3 + 2), because vertex counts and the base of each quad come
// from dividing the float count by it.
constexpr int kGlyphFloats = 5;

}  // namespace

// Expects a window model to be set, as the pointer is not tested here. Empty part slots are
// skipped, and the slot number k goes along with each part, where hypertext passes kTextRanges
// instead.
void CGUIDrawable::CompileWindowModel(CModel* model) {
    const float* colour = m_windowModel->GetColor();
    for (int k = 0; k < CGUIModel::kPartCount; ++k)
        if (CModel* part = m_windowModel->GetPart(k)) CompileModelPart(model, colour, part, k, false);
}

void CGUIDrawable::RequestTextGraphics(bool removeOld) {
    // The text part asks while the text is being compiled (its visible range settles): what is
    // compiled now is that text already.
    if (m_compilingText) return;
    // Also before the root's first build, when the requests below have nothing to do yet.
    m_canvasDirty = true;
    // With removeOld false the old text graphics are left alone here and only a rebuild is
    // scheduled.
    if (removeOld) RemoveGraphics(true, false, false);
    ScheduleRebuild(true, false);
}

// Turns the current text into graphics by one of two routes: a hypertext hands over a whole model,
// a plain text becomes glyph quads. The old vertex ranges go before the test for a text part, so
// none stay behind once that part is gone. With clear false, new ranges are added to those already
// there.
void CGUIDrawable::CompileText(CModel* model, bool clear) {
    if (clear) m_vertexRanges[kTextRanges].clear();
    if (m_textPart == nullptr) return;
    m_compilingText = true;
    // Has to run before the text is read below. The flag around it makes RequestTextGraphics
    // return at once, so this compile does not schedule another one.
    m_textPart->PrepareForDrawing();
    m_compilingText = false;
    if (m_textPart->GetText().GetWText().IsEmpty()) return;
    if (m_textPart->IsHypertext()) {
        // A hypertext model that is not a CModel gives null here, and nothing is compiled for it.
        auto* hypertext = dynamic_cast<CModel*>(m_textPart->GetHypertextModel());
        const float colour[4] = {1.0f, 1.0f, 1.0f, m_textPart->GetAlpha()};
        if (hypertext != nullptr) CompileModelPart(model, colour, hypertext, kTextRanges, true);
        return;
    }
    const CGUIText::SStateColor& state = m_textPart->GetStateColor(m_textColorState);
    const float colour[4] = {float(state.r) * kByteToFloat, float(state.g) * kByteToFloat,
                             float(state.b) * kByteToFloat, m_textPart->GetAlpha()};
    CompileGlyphs(colour, false);
    if (m_textPart->IsShaded(m_textColorState)) {
        const int* shade = m_textPart->GetShadowColor();
        const float shadeColour[4] = {float(shade[0]) * kByteToFloat, float(shade[1]) * kByteToFloat,
                                      float(shade[2]) * kByteToFloat, m_textPart->GetAlpha()};
        CompileGlyphs(shadeColour, true);
    }
}

// Walks the text from its first visible character with a pen (x, y), adds four vertices and six
// indices per character, and submits them as one block. The shade is the same walk moved by one
// unit in x and y and by -0.5 in z.
void CGUIDrawable::CompileGlyphs(const float colour[4], bool shade) {
    CGUITextOut* out = GetOwner() != nullptr ? GetOwner()->GetGUITextOut() : nullptr;
    CFontManager* fonts = out != nullptr ? out->GetFontManager() : nullptr;
    if (fonts == nullptr) return;
    // An unknown font number falls back to font 0.
    const int fontId = fonts->IsFont(m_textPart->GetFont()) ? m_textPart->GetFont() : 0;
    const CFont* font = fonts->FindFontObject(fontId);
    if (font == nullptr || font->GetVertexData() == nullptr || font->GetTexCoordData() == nullptr) return;
    const int material = fonts->GetFontMaterial(fontId, colour);
    if (material < 0) return;

    const nuk::WChar* text = m_textPart->GetText().GetWText().GetText();
    const int length = int(m_textPart->GetText().GetWText().Length());
    int from = m_textPart->GetFirstVisible();
    // A start equal to the length is accepted; the loop then does nothing and no block is made.
    if (from < 0 || from > length) from = 0;
    std::vector<float> vertices;
    std::vector<uint16_t> indices;
    const float dx = shade ? 1.0f : 0.0f;
    const float dz = shade ? -0.5f : 0.0f;
    int x = 0;
    // The pen's y is the baseline of the line, so the first one lies an ascender below the top.
    // With an ascender of 12 and a glyph top of 10, a corner at 0 lands at y = 2.
    int y = font->GetAscender();
    const int glyphCount = int(font->GetGlyphCount());
    for (int i = from; i < length; ++i) {
        const int c = text[i];
        if (c == 10) {
            x = 0;
            y += out->GetFontHeight(fontId);
            continue;
        }
        if (c == 13) continue;
        const int slot = font->GetGlyphSlot(c);
        const int base = int(vertices.size()) / kGlyphFloats;
        // Tested before the quad is added, so a long text is cut after its last whole glyph and
        // the vertex limit holds.
        if (base + 4 > kMaxMeshVertices) break;
        // Guards the table reads below: each slot owns eight floats, an x, y pair for each of four
        // corners, so slot 3 starts at float 24.
        const bool known = slot >= 0 && slot < glyphCount;
        const float* corners = known ? font->GetVertexData() + slot * 8 : nullptr;
        const float* st = known ? font->GetTexCoordData() + slot * 8 : nullptr;
        const float left = float(font->GetCharLeft(c));
        const float top = float(font->GetCharTop(c));
        for (int k = 0; k < 4; ++k) {
            // A character without a glyph keeps its place as an empty quad.
            const float cx = corners != nullptr ? corners[2 * k] : 0.0f;
            const float cy = corners != nullptr ? corners[2 * k + 1] : 0.0f;
            const float vertex[kGlyphFloats] = {float(x) + left + cx + dx, float(y) + cy - top + dx, dz,
                                                st != nullptr ? st[2 * k] : 0.0f, st != nullptr ? st[2 * k + 1] : 0.0f};
            vertices.insert(vertices.end(), vertex, vertex + kGlyphFloats);
        }
        // Two triangles share the diagonal from corner 0 to corner 2. The second quad has base 4
        // and yields 4, 5, 6, 4, 6, 7.
        for (int k : {0, 1, 2, 0, 2, 3}) indices.push_back(uint16_t(base + k));
        x += font->GetCharAdvance(c) - font->GetCharLeft(c);
        // The last character has no successor, so kerning is skipped there.
        if (i + 1 < length) x += font->GetKerning(c, text[i + 1], false);
    }
    const int vertexCount = int(vertices.size()) / kGlyphFloats;
    // Reached with no vertices when the visible text holds only line breaks, for instance.
    if (vertexCount == 0) return;
    int firstVertex = 0;
    int firstIndex = 0;
    const int target = AppendBlock(material, kGlyphLayout, SortKeyFor(material, shade ? 1 : 2), vertices.data(),
                                   vertexCount, indices.data(), int(indices.size()), 2, firstVertex, firstIndex);
    if (target < 0) return;
    // Recorded only once the block was accepted. A shaded text can leave two entries here, first
    // the text and then its shade.
    m_vertexRanges[kTextRanges].push_back({target, firstVertex, vertexCount});
    SPrecompRange range;
    range.always = true;
    range.indexCount = int(indices.size());
    range.firstIndex = firstIndex;
    range.mesh = target;
    m_indexRanges.push_back(range);
}

// Starts from the defaults, so the early returns leave valid values in whatever they do not reach.
// The text position is filled in even when there is no window model.
void CGUIDrawable::WindowModelPlacement(SPartPlacement& out) {
    out = SPartPlacement();
    if (m_textPart != nullptr) {
        out.textX = m_textPart->GetX();
        out.textY = m_textPart->GetY();
    }
    if (m_windowModel == nullptr) return;
    if (m_windowModel->HasPart(0) && (m_modelScaleX != 1.0f || m_modelScaleY != 1.0f)) {
        out.scaleX = m_modelScaleX;
        out.scaleY = m_modelScaleY;
    }
    const int orientation = m_windowModel->GetOrientation();
    // Any other orientation is marked by axis -1, and the tile count and extents keep their
    // defaults.
    if (orientation != CGUIModel::MO_leftRight && orientation != CGUIModel::MO_topDown) {
        out.axis = -1;
        return;
    }
    out.axis = orientation == CGUIModel::MO_leftRight ? 0 : 1;
    out.tiles = m_windowModel->GetInitialSize();
    int width = 0, height = 0;
    m_windowModel->GetPartExtent(0, width, height);
    // Only the extent along the axis matters: a first part of 32 by 16 gives 32 for left to right
    // and 16 for top down.
    out.firstExtent = out.axis == 0 ? width : height;
    m_windowModel->GetPartExtent(1, width, height);
    out.middleExtent = out.axis == 0 ? width : height;
    out.hasMiddle = m_windowModel->HasPart(1);
}
