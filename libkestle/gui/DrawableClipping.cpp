// CGUIDrawable: which ancestor's clipping area limits a component, and the GL scissor of it.

#include <GL/gl.h>

#include <algorithm>

#include "libkestle/core/render/DesktopWnd.h"
#include "libkestle/gui/Drawable.h"

namespace {

void Corners(int x, int y, int width, int height, int rect[4]) {
    rect[0] = x;
    rect[1] = y;
    rect[2] = x + width;
    rect[3] = y + height;
}

}  // namespace

bool CGUIDrawable::GetClipRect(int rect[4]) {
    if (IsMainWnd()) return false;
    CGUIDrawable* current = this;
    for (;;) {
        if (current->m_neverClip || current->m_rootForGraphics) return false;
        CGUIDrawable* parent = current->ParentDrawable();
        if (parent == nullptr) return false;
        if (parent->m_clippingEnabled) {
            Corners(parent->m_clipX + parent->GetAbsPosX(), parent->m_clipY + parent->GetAbsPosY(),
                    parent->m_clipWidth, parent->m_clipHeight, rect);
            return true;
        }
        if (parent->IsMainWnd()) return false;
        current = parent;
    }
}

bool CGUIDrawable::GetIntersectedClipRect(int rect[4]) {
    bool applies = false;
    CGUIDrawable* parent = ParentDrawable();
    if (parent != nullptr) applies = parent->GetIntersectedClipRect(rect);
    if (!m_clippingEnabled) return applies;
    int own[4];
    Corners(GetAbsPosX() + m_clipX, GetAbsPosY() + m_clipY, m_clipWidth, m_clipHeight, own);
    if (!applies) {
        std::copy(own, own + 4, rect);
        return true;
    }
    rect[0] = std::max(rect[0], own[0]);
    rect[1] = std::max(rect[1], own[1]);
    rect[2] = std::min(rect[2], own[2]);
    rect[3] = std::min(rect[3], own[3]);
    return true;
}

bool CGUIDrawable::IsClippedByAncestor() {
    for (CGUIDrawable* current = this; current != nullptr && !current->IsMainWnd();) {
        if (current->m_drag.dragging || current->m_drag.drifting) return false;
        CGUIDrawable* parent = current->ParentDrawable();
        if (parent == nullptr) return false;
        if (parent->m_clippingEnabled) return true;
        current = parent;
    }
    return false;
}

bool CGUIDrawable::IsCulled() {
    if (m_drag.dragging || m_drag.drifting || m_neverClip) return false;
    CGUIDrawable* parent = ParentDrawable();
    int r[4];
    if (parent == nullptr || !parent->GetIntersectedClipRect(r)) return false;
    if (r[0] >= r[2] || r[1] >= r[3]) return true;
    const int x = GetAbsPosX();
    const int y = GetAbsPosY();
    return x > r[2] || x + m_width < r[0] || y > r[3] || y + m_height < r[1];
}

bool CGUIDrawable::ApplyScissor(int rect[4]) {
    if (!GetIntersectedClipRect(rect)) return false;
    if (rect[0] < rect[2] && rect[1] < rect[3]) {
        const int area[4] = {rect[0], rect[1], rect[2] - rect[0], rect[3] - rect[1]};
        int pixels[4] = {area[0], area[1], area[2], area[3]};
        if (GetOwner() != nullptr) GetOwner()->VirtualToScreenRect(area, pixels, true);
        glScissor(pixels[0], pixels[1], pixels[2], pixels[3]);
    } else {
        glScissor(0, 0, 0, 0);
    }
    glEnable(GL_SCISSOR_TEST);
    return true;
}

bool CGUIDrawable::ScissorFromParent(int rect[4]) {
    if (IsMainWnd() || m_neverClip || m_drag.dragging || m_drag.drifting) return false;
    CGUIDrawable* parent = ParentDrawable();
    return parent != nullptr && parent->ApplyScissor(rect);
}
