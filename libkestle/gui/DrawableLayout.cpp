// CGUIDrawable: place, size, ratios, selection and clipping areas.

#include "NUK/Assert.h"
#include "libkestle/gui/Drawable.h"
#include "libkestle/gui/WndManager.h"

float CGUIDrawable::Ratio(int value, int extent) {
    // A parent without width or height gives no ratio: 0, never a division by zero.
    return extent != 0 ? static_cast<float>(value) / static_cast<float>(extent) : 0.0f;
}

int CGUIDrawable::GetAbsPosX() {
    CGUIDrawable* parent = ParentDrawable();
    return parent != nullptr ? m_posX + parent->GetAbsPosX() : m_posX;
}

int CGUIDrawable::GetAbsPosY() {
    CGUIDrawable* parent = ParentDrawable();
    return parent != nullptr ? m_posY + parent->GetAbsPosY() : m_posY;
}

void CGUIDrawable::SetPosX(int x) {
    if (x == m_posX) return;
    m_posX = x;
    if (!IsMainWnd() && !m_rootForGraphics) RequestRelayout();
    CGUIDrawable* parent = ParentDrawable();
    if (parent != nullptr && parent->m_clippingEnabled && !m_neverClip) Invalidate(true);
    m_relX = parent != nullptr ? Ratio(m_posX, parent->m_width) : 0.0f;
}

void CGUIDrawable::SetPosY(int y) {
    if (y == m_posY) return;
    m_posY = y;
    if (!IsMainWnd() && !m_rootForGraphics) RequestRelayout();
    CGUIDrawable* parent = ParentDrawable();
    if (parent != nullptr && parent->m_clippingEnabled && !m_neverClip) Invalidate(true);
    m_relY = parent != nullptr ? Ratio(m_posY, parent->m_height) : 0.0f;
}

void CGUIDrawable::SetPos(int x, int y) {
    if (x == m_posX && y == m_posY) return;
    m_posX = x;
    m_posY = y;
    if (!IsMainWnd()) RequestRelayout();
    CGUIDrawable* parent = ParentDrawable();
    if (parent != nullptr && parent->m_clippingEnabled && !m_neverClip) Invalidate(true);
}

void CGUIDrawable::MoveBy(int dx, int dy, int dz) {
    if (dx == 0 && dy == 0 && dz == 0) return;
    m_posX += dx;
    m_posY += dy;
    m_zOffset += dz;
    if (!IsMainWnd()) RequestRelayout();
    CGUIDrawable* parent = ParentDrawable();
    if (parent != nullptr && parent->m_clippingEnabled && !m_neverClip) Invalidate(true);
}

void CGUIDrawable::SetPosAndSize(int x, int y, int width, int height) {
    SetPosX(x);
    SetPosY(y);
    SetWidth(width, true);
    SetHeight(height, true);
}

void CGUIDrawable::CenterOnMouse() {
    SetPosX(GetMouseX() + m_posX - m_width / 2 - GetAbsPosX());
    SetPosY(GetMouseY() + m_posY - m_height / 2 - GetAbsPosY());
}

void CGUIDrawable::SetWidth(int width, bool updateRatios) {
    if (width == m_width) return;
    m_selWidth += width - m_width;
    m_width = width;
    m_canvasDirty = true;
    if (!updateRatios) return;
    CGUIDrawable* parent = ParentDrawable();
    m_relWidth = parent != nullptr ? Ratio(m_width, parent->m_width) : 0.0f;
    for (CGUIHierarchyObject* child : controls) {
        auto* drawable = dynamic_cast<CGUIDrawable*>(child);
        if (drawable == nullptr) continue;
        drawable->m_relX = Ratio(drawable->m_posX, m_width);
        drawable->m_relWidth = Ratio(drawable->m_width, m_width);
    }
}

void CGUIDrawable::SetHeight(int height, bool updateRatios) {
    if (height == m_height) return;
    m_selHeight += height - m_height;
    m_height = height;
    m_canvasDirty = true;
    if (!updateRatios) return;
    CGUIDrawable* parent = ParentDrawable();
    m_relHeight = parent != nullptr ? Ratio(m_height, parent->m_height) : 0.0f;
    for (CGUIHierarchyObject* child : controls) {
        auto* drawable = dynamic_cast<CGUIDrawable*>(child);
        if (drawable == nullptr) continue;
        drawable->m_relY = Ratio(drawable->m_posY, m_height);
        drawable->m_relHeight = Ratio(drawable->m_height, m_height);
    }
}

void CGUIDrawable::RecomputeRatios() {
    CGUIDrawable* parent = ParentDrawable();
    const int width = parent != nullptr ? parent->m_width : 0;
    const int height = parent != nullptr ? parent->m_height : 0;
    m_relX = Ratio(m_posX, width);
    m_relY = Ratio(m_posY, height);
    m_relWidth = Ratio(m_width, width);
    m_relHeight = Ratio(m_height, height);
}

void CGUIDrawable::SetLayer(int layer) {
    if (layer == m_layer) return;
    m_layer = layer;
    if (!IsMainWnd() && !m_rootForGraphics) RequestRelayout();
    if (CGUIWndManager* manager = GetWndManager()) manager->SetLayersDirty();
}

void CGUIDrawable::SetZOffset(int z) {
    if (z == m_zOffset) return;
    m_zOffset = z;
    if (!IsMainWnd() && !m_rootForGraphics) RequestRelayout();
}

void CGUIDrawable::SetSelectionArea(int x, int y, int width, int height) {
    m_selX = x;
    m_selY = y;
    m_selWidth = width;
    m_selHeight = height;
    m_selectionFromModel = false;
}

void CGUIDrawable::SetClippingArea(int x, int y, int width, int height) {
    m_clipX = x;
    m_clipY = y;
    m_clipWidth = width;
    m_clipHeight = height;
}

void CGUIDrawable::SetClippingEnabled(bool flag) {
    if (flag == m_clippingEnabled) return;
    m_clippingEnabled = flag;
    Invalidate(true);
}

void CGUIDrawable::UpdateBoundingBox() {
    if (m_windowModel == nullptr) {
        NUK_ASSERT_RLS("Volam update bounding box na okno ktere nema model\n");
        return;
    }
    RequestRelayout();
}

int CGUIDrawable::FitLengthToModel(int length, int /*orientation*/) { return length; }

int CGUIDrawable::SetLengthFitToModel(int length, int orientation) {
    if (orientation == 2)
        SetWidth(length, true);
    else
        SetHeight(length, true);
    return length;
}

bool CGUIDrawable::HitTest(int x, int y, bool withPopups) {
    if (IsHidden()) return false;
    const int lx = x - GetAbsPosX();
    const int ly = y - GetAbsPosY();
    if (m_popupCount > 0 && withPopups) {
        for (CGUIHierarchyObject* child : controls) {
            auto* drawable = dynamic_cast<CGUIDrawable*>(child);
            if (drawable == nullptr || drawable->IsHidden() || drawable->IsDisabled() || drawable->m_popupCount <= 0)
                continue;
            if (drawable->HitTest(x, y, true)) return true;
        }
    }
    // The window model decides where it exists and the selection area was not set; without
    // one the selection rectangle does.
    return lx >= m_selX && lx < m_selX + m_selWidth && ly >= m_selY && ly < m_selY + m_selHeight;
}
