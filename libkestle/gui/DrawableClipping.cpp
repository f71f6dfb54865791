// CGUIDrawable: which ancestor's clipping area limits a component, and the GL scissor of it.

#include <GL/gl.h>

#include <algorithm>

#include "libkestle/core/render/DesktopWnd.h"
#include "libkestle/gui/Drawable.h"
#include "libkestle/gui/GUINumbers.h"

namespace {

// Corners saturate at the ends of the int range: a clip far out cuts nothing on that side.
void Corners(int x, int y, int width, int height, int rect[4]) {
    // rect holds corners (left, top, right, bottom), not a size: position 10 with width 30 gives
    // 10 and 40.
    rect[0] = x;
    rect[1] = y;
    rect[2] = gui_numbers::SaturatingAdd(x, width);
    rect[3] = gui_numbers::SaturatingAdd(y, height);
}

// The scissor of a clip rectangle: far beyond any desktop a corner is as good as the range
// limit, and the desktop's flip of the rectangle cannot overflow.
constexpr int kScissorLimit = 1 << 28;

}  // namespace

// Walks up to the nearest clipping ancestor and takes that one area alone, in absolute
// coordinates. The component's own area never counts, and a graphics root or never-clipped
// component on the way ends the search. On false, rect is left unwritten.
bool CGUIDrawable::GetClipRect(int rect[4]) {
    if (IsMainWnd()) return false;
    CGUIDrawable* current = this;
    for (;;) {
        if (current->m_neverClip || current->m_rootForGraphics) return false;
        CGUIDrawable* parent = current->ParentDrawable();
        if (parent == nullptr) return false;
        if (parent->m_clippingEnabled) {
            Corners(gui_numbers::SaturatingAdd(parent->m_clipX, parent->GetAbsPosX()),
                    gui_numbers::SaturatingAdd(parent->m_clipY, parent->GetAbsPosY()),
                    parent->m_clipWidth, parent->m_clipHeight, rect);
            return true;
        }
        if (parent->IsMainWnd()) return false;
        current = parent;
    }
}

// Unlike GetClipRect, this narrows rect by the component's own area and those of all its
// ancestors, outermost first. The result may be empty or inverted, as with 0..50 met by 80..100,
// so callers must compare the corners before using it.
bool CGUIDrawable::GetIntersectedClipRect(int rect[4]) {
    bool applies = false;
    CGUIDrawable* parent = ParentDrawable();
    if (parent != nullptr) applies = parent->GetIntersectedClipRect(rect);
    if (!m_clippingEnabled) return applies;
    int own[4];
    Corners(gui_numbers::SaturatingAdd(GetAbsPosX(), m_clipX), gui_numbers::SaturatingAdd(GetAbsPosY(), m_clipY),
            m_clipWidth, m_clipHeight, own);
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
    // Tested against the ancestors' areas only, hence the call on the parent. A box that just
    // touches the clip edge still counts as visible: with a clip of 0..100, x = 100 stays and 101
    // is culled.
    if (m_drag.dragging || m_drag.drifting || m_neverClip) return false;
    CGUIDrawable* parent = ParentDrawable();
    int r[4];
    if (parent == nullptr || !parent->GetIntersectedClipRect(r)) return false;
    if (r[0] >= r[2] || r[1] >= r[3]) return true;
    const int x = GetAbsPosX();
    const int y = GetAbsPosY();
    return x > r[2] || int64_t{x} + m_width < r[0] || y > r[3] || int64_t{y} + m_height < r[1];
}

bool CGUIDrawable::ApplyScissor(int rect[4]) {
    if (!GetIntersectedClipRect(rect)) return false;
    // An empty intersection still switches the scissor on, with zero size, so that nothing passes.
    // Returning false instead would tell the caller that no clip applies.
    if (rect[0] < rect[2] && rect[1] < rect[3]) {
        int corner[4];
        for (int i = 0; i < 4; ++i) corner[i] = std::clamp(rect[i], -kScissorLimit, kScissorLimit);
        const int area[4] = {corner[0], corner[1], corner[2] - corner[0], corner[3] - corner[1]};
        int pixels[4] = {area[0], area[1], area[2], area[3]};
        if (GetOwner() != nullptr) GetOwner()->VirtualToScreenRect(area, pixels, true);
        glScissor(pixels[0], pixels[1], pixels[2], pixels[3]);
    } else {
        glScissor(0, 0, 0, 0);
    }
    glEnable(GL_SCISSOR_TEST);
    return true;
}

// Starts at the parent, since a component's own clipping area limits its children and not itself.
bool CGUIDrawable::ScissorFromParent(int rect[4]) {
    if (IsMainWnd() || m_neverClip || m_drag.dragging || m_drag.drifting) return false;
    CGUIDrawable* parent = ParentDrawable();
    return parent != nullptr && parent->ApplyScissor(rect);
}
