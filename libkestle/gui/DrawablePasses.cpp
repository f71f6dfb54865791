// CGUIDrawable: what a component does in the frame's drawing. The canvas of the dummy style
// (a classic window look from the system colours), the opaque and the blended pass over its
// graphics root's precompiled meshes, the graphics roots met on the way and the dragged
// component drawn after everything else, scissors per clipped mesh, and the depth areas.

#include <GL/gl.h>

#include <algorithm>
#include <climits>

#include "NUK/Assert.h"
#include "libkestle/core/materials/MaterialManager.h"
#include "libkestle/core/models/Mesh.h"
#include "libkestle/core/models/Model.h"
#include "libkestle/core/render/Canvas.h"
#include "libkestle/core/render/DesktopWnd.h"
#include "libkestle/core/render/GLCheck.h"
#include "libkestle/core/render/VertexArrayManager.h"
#include "libkestle/core/stats/ProfileScope.h"
#include "libkestle/gui/Drawable.h"
#include "platform/GuiSystem.h"

namespace {

// Bits of the dummy style.
constexpr int kStyleBorder = 1;
constexpr int kStyleCaption = 2;
constexpr int kStyleFilled = 4;
// Compared as a whole value in Draw and not tested as a bit: 8 alone draws nothing, while 8 + 1
// still draws the border.
constexpr int kStyleNothing = 8;

// System colour indices the dummy style reads.
constexpr int kActiveCaption = 2;
constexpr int kInactiveCaption = 3;
constexpr int kActiveBorder = 10;
constexpr int kInactiveBorder = 11;
constexpr int kBtnShadow = 16;
constexpr int kBtnHighlight = 20;
constexpr int k3DDkShadow = 21;
constexpr int k3DLight = 22;
constexpr int kGradientActiveCaption = 27;
constexpr int kGradientInactiveCaption = 28;

// Maps a colour byte from 0 to 255 onto 0 to 1.
constexpr float kByteToFloat = 0.003921569f;
constexpr float kFarDepth = -4096.0f;

struct SColour {
    float rgb[3];
};

SColour SysColour(int index) {
    // Red is in the lowest byte, then green, then blue: 0x00FF8000 gives red 0, green about 0.5
    // and blue 1.
    const uint32_t c = platform::GetSysColor(index);
    return {{float(c & 0xFF) * kByteToFloat, float((c >> 8) & 0xFF) * kByteToFloat,
             float((c >> 16) & 0xFF) * kByteToFloat}};
}

void Quad(CCanvas& canvas, float x0, float y0, float x1, float y1) {
    const float a[3] = {x0, y0, 0}, b[3] = {x0, y1, 0}, c[3] = {x1, y1, 0}, d[3] = {x1, y0, 0};
    canvas.AddQuad(a, b, c, d);
}

// A quad over (x0, y0) - (x1, y1) at z with colour writes off and depth function ALWAYS, the
// previous state restored.
void DepthQuad(float x0, float y0, float x1, float y1, float z) {
    GLint previous = GL_LESS;
    glGetIntegerv(GL_DEPTH_FUNC, &previous);
    glColorMask(GL_FALSE, GL_FALSE, GL_FALSE, GL_FALSE);
    // GL writes no depth while the depth test is disabled, so the test stays as it is and is made
    // to pass everywhere instead.
    glDepthFunc(GL_ALWAYS);
    glBegin(GL_QUADS);
    glVertex3f(x0, y0, z);
    glVertex3f(x0, y1, z);
    glVertex3f(x1, y1, z);
    glVertex3f(x1, y0, z);
    glEnd();
    glDepthFunc(GLenum(previous));
    // The colour mask is not read beforehand but set to all on, so colour writes have to be on
    // when this function is called.
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
}

}  // namespace

// ---- Canvas and the dummy style -------------------------------------------------------------

void CGUIDrawable::UpdateCanvas() {
    // A component with a window model is drawn from its root's meshes and needs no canvas.
    if (IsHidden() || m_windowModel != nullptr) return;
    if (m_canvas == nullptr) m_canvas = new CCanvas();
    // A clean canvas is kept from frame to frame; a changed size or model marks it dirty, and a
    // full rebuild of the graphics root renews it as well.
    if (!m_canvasDirty && !GetGraphicsRoot()->m_fullRebuild) return;
    Draw();
    m_canvasDirty = false;
}

void CGUIDrawable::Draw() {
    if (m_canvas == nullptr) return;
    CCanvas& canvas = *m_canvas;
    canvas.Clear();
    const int style = m_dummyStyle;
    if (style == kStyleNothing) return;
    const float w = float(m_width);
    const float h = float(m_height);
    const bool border = (style & kStyleBorder) != 0;
    const bool caption = (style & kStyleCaption) != 0;
    const bool focused = HasFocus();

    if ((style & kStyleFilled) != 0) {
        // The filling starts below whatever is drawn at the top: 26 leaves room for the caption
        // and its line, 5 for the border alone. A bordered component of 200 by 100 with a caption
        // is filled from (5, 26) to (195, 95).
        const float top = caption ? 26.0f : border ? 5.0f : 0.0f;
        canvas.SetColor(m_clearColor[0], m_clearColor[1], m_clearColor[2]);
        if (border)
            Quad(canvas, 5, top, w - 5, h - 5);
        else
            Quad(canvas, 0, top, w, h);
    }
    const SColour frameColour = SysColour(focused ? kActiveBorder : kInactiveBorder);
    if (caption) {
        const SColour left = SysColour(focused ? kActiveCaption : kInactiveCaption);
        const SColour right = SysColour(focused ? kGradientActiveCaption : kGradientInactiveCaption);
        // The first two points are the left edge and share one colour, the last two the right
        // edge, so the caption blends from left to right.
        const float p1[3] = {4, 4, 0}, p2[3] = {4, 24, 0}, p3[3] = {w - 4, 24, 0}, p4[3] = {w - 4, 4, 0};
        canvas.AddColoredQuad(p1, left.rgb, p2, left.rgb, p3, right.rgb, p4, right.rgb);
        canvas.SetColor(frameColour.rgb[0], frameColour.rgb[1], frameColour.rgb[2]);
        const float a[3] = {4, 24, 0}, b[3] = {w - 5, 24, 0};
        canvas.AddLine(a, b);
    }
    if (border) {
        const SColour highlight = SysColour(kBtnHighlight);
        const SColour shadow = SysColour(kBtnShadow);
        const float top = caption ? 25.0f : 4.0f;
        canvas.AddFrame(4, w - 5, top, h - 5, 0, highlight.rgb, shadow.rgb);
        // The band between two and four units from each edge.
        canvas.SetColor(frameColour.rgb[0], frameColour.rgb[1], frameColour.rgb[2]);
        // The side bands begin and end where the top and bottom ones stop, so the four do not
        // overlap.
        Quad(canvas, 2, 2, w - 2, 4);
        Quad(canvas, 2, h - 4, w - 2, h - 2);
        Quad(canvas, 2, 4, 4, h - 4);
        Quad(canvas, w - 4, 4, w - 2, h - 4);
        // The border is built from nested rings. With a width of 100 the outer frame runs from 0
        // to 99, the next from 1 to 98, the bands cover 2 to 4 and 96 to 98, and the inner frame
        // runs from 4 to 95.
        canvas.AddFrame(0, w - 1, 0, h - 1, 0, SysColour(k3DDkShadow).rgb, SysColour(k3DLight).rgb);
        canvas.AddFrame(1, w - 2, 1, h - 2, 0, shadow.rgb, highlight.rgb);
    }
    canvas.Upload();
}

// ---- Depth areas ----------------------------------------------------------------------------

void CGUIDrawable::ClearDepthArea() {
    glPushMatrix();
    // The coordinates below are absolute and already contain every ancestor's place, so whatever
    // matrix is current must not be added to them.
    glLoadIdentity();
    const float x = float(GetAbsPosX());
    const float y = float(GetAbsPosY());
    // Replaces the depth values that earlier drawing left in this rectangle with kFarDepth; the
    // colours on the screen stay.
    DepthQuad(x, y, x + float(m_width), y + float(m_height), kFarDepth);
    glPopMatrix();
}

void CGUIDrawable::WriteDepthArea() {
    glPushMatrix();
    glLoadIdentity();
    // Unlike ClearDepthArea this writes the component's own depth. It comes in through the
    // translation, which is why the quad itself lies at 0.
    glTranslatef(float(GetAbsPosX()), float(GetAbsPosY()), float(GetAbsDepth()));
    DepthQuad(0, 0, float(m_width), float(m_height), 0);
    glPopMatrix();
}

// ---- Passes ---------------------------------------------------------------------------------

bool CGUIDrawable::PushRootMatrix() {
    // A main window has its matrix pushed by DrawGUI, and a component that is no root is drawn
    // under the matrix of its root. The result tells the caller whether it has to pop one.
    if (IsMainWnd() || !m_rootForGraphics) return false;
    glPushMatrix();
    // Starts from identity because the absolute place and depth already include the ancestors; on
    // top of the main window's matrix they would count twice.
    glLoadIdentity();
    glTranslatef(float(GetAbsPosX()), float(GetAbsPosY()), float(GetAbsDepth()));
    return true;
}

void CGUIDrawable::DrawGUI() {
    KESTLE_PROFILE_ZONE("CGUIDrawable_DrawGUI");
    if (IsHidden()) return;
    const bool main = IsMainWnd();
    if (main) {
        glPushMatrix();
        glTranslatef(float(m_posX), float(m_posY), float(OwnDepth()));
    }
    m_rootsToDraw.clear();
    // Graphics roots met on the way are collected and not entered, so they are drawn after both
    // passes of this one. The blended meshes come second because they are mixed with what is
    // already on the screen.
    OpaquePass(m_rootsToDraw);
    BlendedPass();
    RunHooks(false);
    CGUIDrawable* dragged = DrawableOf(GetDraggedComponent());
    // The list is copied: a root's DrawGUI refills only its own list, but hooks may change
    // the tree.
    const std::vector<CGUIDrawable*> roots = m_rootsToDraw;
    for (CGUIDrawable* root : roots)
        if (root != dragged) root->DrawGUI();
    RunHooks(true);
    if (main) {
        // The dragged component was left out of the loop above and comes last, over the other
        // roots. Without the test against this, a main window that is itself dragged would call
        // its own DrawGUI without end.
        if (dragged != nullptr && dragged != this) dragged->DrawGUI();
        glPopMatrix();
    }
}

void CGUIDrawable::OpaquePass(std::vector<CGUIDrawable*>& roots) {
    if (IsHidden()) return;
    const bool main = IsMainWnd();
    const bool isRoot = main || m_rootForGraphics;
    const bool pushed = PushRootMatrix();
    int rect[4];
    bool visit = true;
    // Whether this drawable itself touched the GL: a culled one did not, and a list of
    // thousands of items out of view must not pay a GL error query for each of them.
    bool drew = true;
    // Without a window model a culled component takes its children with it, as visit becomes
    // false. With a model the children are still visited when the component is culled, since visit
    // stays true.
    if (m_windowModel == nullptr) {
        if (IsCulled()) {
            visit = false;
            drew = false;
        } else {
            if (isRoot) {
                const bool scissor = ScissorFromParent(rect);
                ShowPrecompModel(false, scissor ? rect : nullptr);
                if (!main) glDisable(GL_SCISSOR_TEST);
            }
            if (m_canvas != nullptr) {
                // Asked for again, because the root branch above switches the scissor off for a
                // component that is not a main window.
                ScissorFromParent(rect);
                glPushMatrix();
                glMultMatrixf(m_transform.m);
                m_canvas->Draw();
                glPopMatrix();
                glDisable(GL_SCISSOR_TEST);
            }
        }
    } else if (main || (m_rootForGraphics && !IsCulled())) {
        const bool scissor = ScissorFromParent(rect);
        ShowPrecompModel(false, scissor ? rect : nullptr);
        if (!main) glDisable(GL_SCISSOR_TEST);
    } else {
        // Either the component is culled or its model is part of its root's meshes and is drawn
        // there, so there is nothing to draw here.
        drew = false;
    }
    // A disabled component is still drawn itself, but its children are left out unless
    // m_keepChildrenWhenDisabled is set.
    if (visit && (!IsDisabled() || m_keepChildrenWhenDisabled)) {
        ForEachDrawableInView([&](CGUIDrawable* drawable) {
            if (drawable->m_rootForGraphics)
                roots.push_back(drawable);
            else
                drawable->OpaquePass(roots);
        });
    }
    if (pushed) glPopMatrix();
    if (drew) KGL_CHECK();
}

void CGUIDrawable::BlendedPass() {
    // Graphics roots below draw their blended meshes in their own DrawGUI, once.
    if (IsHidden()) return;
    const bool main = IsMainWnd();
    // Anything but a root has its blended meshes in the root's precompiled model, and drawing them
    // here would show them twice.
    if (!main && (!m_rootForGraphics || IsCulled())) return;
    const bool pushed = PushRootMatrix();
    int rect[4];
    const bool scissor = ScissorFromParent(rect);
    ShowPrecompModel(true, scissor ? rect : nullptr);
    if (!main) glDisable(GL_SCISSOR_TEST);
    if (pushed) glPopMatrix();
    KGL_CHECK();
}

void CGUIDrawable::ShowPrecompModel(bool blended, const int* clipRect) {
    if (m_precompModel == nullptr) {
        NUK_ASSERT_RLS("Did you call PreDraw?");
        return;
    }
    CDesktopWnd* owner = GetOwner();
    CMaterialManager* materials = owner != nullptr ? owner->GetMaterialManager() : nullptr;
    CVertexArrayManager* memory = owner != nullptr ? owner->GetVertexArrayManager() : nullptr;
    if (materials == nullptr || memory == nullptr) return;
    // Remembered so that texturing can be left at the end as the caller had it.
    const GLboolean textured = glIsEnabled(GL_TEXTURE_2D);
    glEnable(GL_TEXTURE_2D);
    // Blended meshes are tested against depth but do not write it, so one of them cannot hide
    // another that is drawn after it.
    if (blended) glDepthMask(GL_FALSE);
    const int meshCount = m_precompModel->GetMeshCount();
    // The order must hold the meshes with the key INT_MIN first. With the keys INT_MIN, INT_MIN, 3
    // and 7 the opaque pass draws two and stops at the third, and the blended pass skips two and
    // draws the rest. An opaque mesh behind a blended one would not be reached.
    for (int index : m_meshOrder) {
        // The order, the buffers and the draw info are separate lists, so an index is checked
        // against each of them before it is used.
        if (index < 0 || index >= meshCount || index >= int(m_meshBuffers.size()) ||
            index >= int(m_meshDrawInfo.size())) {
            NUK_ASSERT_RLS("sort_mesh broken (ShowPrecompModel)");
            continue;
        }
        const SMeshDrawInfo& info = m_meshDrawInfo[index];
        if (!blended && info.sortKey != INT_MIN) break;
        if (blended && info.sortKey == INT_MIN) continue;
        const SMeshIndexBuffer& buffer = m_meshBuffers[index];
        const int materialId = m_precompModel->GetMaterialId(index);
        // Sort key and material have to agree on the pass. A mesh whose material has changed its
        // blending since the keys were made is drawn in neither pass. A count of 0 or an id of -1
        // means there are no indices to draw.
        if (buffer.count <= 0 || buffer.memId == -1 || (materials->IsBlended(materialId) != 0) != blended) continue;
        CMesh* mesh = m_precompModel->GetMesh(index);
        if (mesh == nullptr || mesh->GetVertexBuffer() == -1) continue;
        bool scissor = false;
        if (info.clipped) {
            // The clip in the draw info is a corner and a size, while clipRect holds four edges,
            // so the first is turned into edges before the two are compared. A mesh clipped to 10
            // to 110 inside an ancestor showing 50 to 200 keeps 50 to 110, a width of 60.
            int x0 = info.clipX, y0 = info.clipY, x1 = info.clipX + info.clipWidth, y1 = info.clipY + info.clipHeight;
            if (clipRect != nullptr) {
                // Inside a clipping ancestor as well: only what both let through.
                x0 = std::max(x0, clipRect[0]);
                y0 = std::max(y0, clipRect[1]);
                x1 = std::min(x1, clipRect[2]);
                y1 = std::min(y1, clipRect[3]);
            }
            // Nothing of the mesh can be seen. Leaving here also keeps a negative size away from
            // glScissor, which would answer it with an error.
            if (x1 <= x0 || y1 <= y0) continue;
            const int area[4] = {x0, y0, x1 - x0, y1 - y0};
            int pixels[4] = {area[0], area[1], area[2], area[3]};
            owner->VirtualToScreenRect(area, pixels, true);
            glScissor(pixels[0], pixels[1], pixels[2], pixels[3]);
            glEnable(GL_SCISSOR_TEST);
            KGL_CHECK();
            scissor = true;
        }
        unsigned state = VAS_position | VAS_texcoord0;
        int texcoordSets[kMaterialTextureUnits];
        for (int& set : texcoordSets) set = -1;
        materials->PrepareMaterial(materialId, 0, &state, texcoordSets, nullptr);
        // The stride is in bytes: a vertex of 5 floats takes 20.
        const int stride = mesh->GetFloatsPerVertex() * int(sizeof(float));
        const int vertexBuffer = mesh->GetVertexBuffer();
        memory->BindArrayBuffer(vertexBuffer);
        memory->SetUpArray(GL_VERTEX_ARRAY, 3, GL_FLOAT, stride, vertexBuffer, 0, -1);
        // The texture coordinates lie right behind the position, so 3 position floats put them at
        // byte 12. A mesh with fewer than two of them gets no such array.
        if (mesh->GetVertexAttribSize(vfa_TexCoord0) >= 2)
            memory->SetUpArray(GL_TEXTURE_COORD_ARRAY, 2, GL_FLOAT, stride, vertexBuffer,
                               mesh->GetVertexAttribSize(vfa_Position) * int(sizeof(float)), 0);
        // Indices are either two bytes wide or taken as 32-bit ones.
        memory->DrawIndexed(GL_TRIANGLES, buffer.count, buffer.width == 2 ? GL_UNSIGNED_SHORT : GL_UNSIGNED_INT,
                            buffer.memId, 0);
        materials->UnPrepareMaterial(materialId, 0);
        if (scissor) {
            if (clipRect != nullptr) {
                // The root's own scissor holds again for the meshes that follow.
                const int area[4] = {clipRect[0], clipRect[1], clipRect[2] - clipRect[0], clipRect[3] - clipRect[1]};
                int pixels[4] = {area[0], area[1], area[2], area[3]};
                owner->VirtualToScreenRect(area, pixels, true);
                glScissor(pixels[0], pixels[1], pixels[2], pixels[3]);
            } else {
                glDisable(GL_SCISSOR_TEST);
            }
        }
    }
    memory->DisableArray(GL_TEXTURE_COORD_ARRAY, 0);
    // Depth writes are switched on again without having been read first, so they are expected to
    // be on when the blended pass begins.
    if (blended) glDepthMask(GL_TRUE);
    if (!textured) glDisable(GL_TEXTURE_2D);
}

void CGUIDrawable::RunHooks(bool after) {
    // Components below a graphics root run in that root's DrawGUI.
    CGUIDrawable* dragged = DrawableOf(GetDraggedComponent());
    ForEachDrawableInView([&](CGUIDrawable* drawable) {
        // A hidden component cuts off everything below it.
        if (drawable->IsHidden() || drawable->m_rootForGraphics) return;
        // In this round a component's hook runs before those of its children. The dragged
        // component is left out, but the components below it are not.
        if (!after && drawable != dragged) drawable->OnDrawHook();
        drawable->RunHooks(after);
    });
    // A graphics root was skipped by the walk of the root above, so it calls its own hook here,
    // after those of the components below it. A main window's own hook is not called from here.
    if (!after && !IsMainWnd() && m_rootForGraphics && this != dragged) OnDrawHook();
}
