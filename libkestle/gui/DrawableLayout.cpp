// CGUIDrawable: place, size, ratios, selection and clipping areas.

#include <algorithm>
#include <limits>

#include "NUK/Assert.h"
#include "libkestle/gui/Drawable.h"
#include "libkestle/gui/GUIModel.h"
#include "libkestle/gui/GUINumbers.h"
#include "libkestle/gui/WndManager.h"

// Keeps a component's place and size, their ratios to the parent's size, its selection and
// clipping areas, and decides whether a point hits it. A changed place or size is stored first,
// then reported to the parent, and then leads to a new layout. Sizes go through SetExtent, which
// also adapts the model's scale; UpdateBoundingBox works the other way and takes the size from the
// window model. SetPosX, SetPosY and the size setters can refresh the ratios, while SetPos and
// MoveBy leave them as they are until RecomputeRatios or another setter runs.
float CGUIDrawable::Ratio(int value, int extent) {
    // A parent without width or height gives no ratio: 0, never a division by zero.
    return extent != 0 ? static_cast<float>(value) / static_cast<float>(extent) : 0.0f;
}

// Places add up over every ancestor: the sum saturates rather than overflowing.
int CGUIDrawable::GetAbsPosX() {
    CGUIDrawable* parent = ParentDrawable();
    // A component at 10 in a parent at 30 in a window at 100 stands at 140.
    return parent != nullptr ? gui_numbers::SaturatingAdd(m_posX, parent->GetAbsPosX()) : m_posX;
}

int CGUIDrawable::GetAbsPosY() {
    CGUIDrawable* parent = ParentDrawable();
    return parent != nullptr ? gui_numbers::SaturatingAdd(m_posY, parent->GetAbsPosY()) : m_posY;
}

void CGUIDrawable::SetPosAxis(int value, int& pos, float& ratio, int CGUIDrawable::*parentExtent) {
    if (value == pos) return;
    pos = value;
    ReportPlacementToParent();
    // Main windows and graphics roots get their place from a matrix when they are drawn (DrawGUI,
    // PushRootMatrix), so this change of place needs no relayout for them.
    if (!IsMainWnd() && !m_rootForGraphics) RequestRelayout();
    CGUIDrawable* parent = ParentDrawable();
    // A move changes what is visible of the component just when the parent clips and the component
    // is not exempt from it.
    if (parent != nullptr && parent->m_clippingEnabled && !m_neverClip) Invalidate(true);
    UpdateClippingRecursive();
    // The ratio follows the new place: 50 in a parent 200 wide gives 0.25, and no parent gives 0.
    ratio = parent != nullptr ? Ratio(pos, parent->*parentExtent) : 0.0f;
}

void CGUIDrawable::SetPosX(int x) { SetPosAxis(x, m_posX, m_relX, &CGUIDrawable::m_width); }

void CGUIDrawable::SetPosY(int y) { SetPosAxis(y, m_posY, m_relY, &CGUIDrawable::m_height); }

void CGUIDrawable::SetPos(int x, int y) {
    if (x == m_posX && y == m_posY) return;
    m_posX = x;
    m_posY = y;
    // Both coordinates are stored before the one report, so the parent does not see a
    // half-finished move as it would with SetPosX followed by SetPosY.
    ReportPlacementToParent();
    if (!IsMainWnd()) RequestRelayout();
    CGUIDrawable* parent = ParentDrawable();
    if (parent != nullptr && parent->m_clippingEnabled && !m_neverClip) Invalidate(true);
    UpdateClippingRecursive();
}

void CGUIDrawable::MoveBy(int dx, int dy, int dz) {
    if (dx == 0 && dy == 0 && dz == 0) return;
    m_posX = gui_numbers::SaturatingAdd(m_posX, dx);
    m_posY = gui_numbers::SaturatingAdd(m_posY, dy);
    m_zOffset = gui_numbers::SaturatingAdd(m_zOffset, dz);
    // Goes with a change of depth, as in SetLayer and SetZOffset; a move in the plane skips it.
    if (dz != 0) ForgetParentsChildrenReach();
    ReportPlacementToParent();
    if (!IsMainWnd()) RequestRelayout();
    CGUIDrawable* parent = ParentDrawable();
    if (parent != nullptr && parent->m_clippingEnabled && !m_neverClip) Invalidate(true);
    UpdateClippingRecursive();
}

void CGUIDrawable::SetPosAndSize(int x, int y, int width, int height) {
    SetPosX(x);
    SetPosY(y);
    SetWidth(width, true);
    SetHeight(height, true);
}

void CGUIDrawable::CenterOnMouse() {
    // m_posX minus GetAbsPosX() is the parent's absolute place negated, which turns the mouse
    // point into the parent's coordinates. With the mouse at 300, the parent at 100 and a width of
    // 80 the result is 300 - 100 - 40 = 160. The sum is done in 64 bits and saturated at the end.
    SetPosX(gui_numbers::SaturateInt(int64_t{GetMouseX()} + m_posX - m_width / 2 - GetAbsPosX()));
    SetPosY(gui_numbers::SaturateInt(int64_t{GetMouseY()} + m_posY - m_height / 2 - GetAbsPosY()));
}

// One body serves both axes: SetWidth and SetHeight pass the members to work on as pointers, and
// the same pointers are applied to the parent and to the children.
void CGUIDrawable::SetExtent(int value, bool updateRatios, int CGUIDrawable::*extent, int CGUIDrawable::*selExtent,
                             float CGUIDrawable::*ratio, int CGUIDrawable::*childPos,
                             float CGUIDrawable::*childPosRatio) {
    if (value == this->*extent) return;
    // The selection area grows by the same amount; sizes far out of range (a description may
    // give any int) saturate instead of overflowing.
    const long long selection = static_cast<long long>(this->*selExtent) + value - this->*extent;
    // The selection keeps its distance to the size: a width going from 100 to 130 takes a
    // selection of 90 to 120.
    this->*selExtent = static_cast<int>(
        std::clamp<long long>(selection, std::numeric_limits<int>::min(), std::numeric_limits<int>::max()));
    // Must be stored before ApplyModelScale runs, which derives the scale of a fitted model from
    // m_width and m_height.
    this->*extent = value;
    m_canvasDirty = true;
    // A centred or right-aligned text stands where the new size puts it (ApplyModelScale
    // requests the relayout).
    PlaceTextAgain();
    ReportPlacementToParent();
    ApplyModelScale();
    // With updateRatios false the ratios of this component and of its children stay as they were
    // before the resize.
    if (!updateRatios) return;
    CGUIDrawable* parent = ParentDrawable();
    this->*ratio = parent != nullptr ? Ratio(value, parent->*extent) : 0.0f;
    for (CGUIHierarchyObject* child : controls) {
        auto* drawable = dynamic_cast<CGUIDrawable*>(child);
        if (drawable == nullptr) continue;
        // The children keep their place and size in units, so their ratios change instead: a child
        // at 50 and 100 wide has 0.25 and 0.5 in a parent of 200, and 0.125 and 0.25 once the
        // parent is 400.
        drawable->*childPosRatio = Ratio(drawable->*childPos, value);
        drawable->*ratio = Ratio(drawable->*extent, value);
    }
}

void CGUIDrawable::SetWidth(int width, bool updateRatios) {
    SetExtent(width, updateRatios, &CGUIDrawable::m_width, &CGUIDrawable::m_selWidth, &CGUIDrawable::m_relWidth,
              &CGUIDrawable::m_posX, &CGUIDrawable::m_relX);
}

void CGUIDrawable::SetHeight(int height, bool updateRatios) {
    SetExtent(height, updateRatios, &CGUIDrawable::m_height, &CGUIDrawable::m_selHeight,
              &CGUIDrawable::m_relHeight, &CGUIDrawable::m_posY, &CGUIDrawable::m_relY);
}

void CGUIDrawable::RecomputeRatios() {
    CGUIDrawable* parent = ParentDrawable();
    // Without a parent both extents are 0, and Ratio then makes all four ratios 0.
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
    ForgetParentsChildrenReach();
    if (!IsMainWnd() && !m_rootForGraphics) RequestRelayout();
    if (CGUIWndManager* manager = GetWndManager()) manager->SetLayersDirty();
}

void CGUIDrawable::SetZOffset(int z) {
    if (z == m_zOffset) return;
    m_zOffset = z;
    ForgetParentsChildrenReach();
    if (!IsMainWnd() && !m_rootForGraphics) RequestRelayout();
}

void CGUIDrawable::SetSelectionArea(int x, int y, int width, int height) {
    m_selX = x;
    m_selY = y;
    m_selWidth = width;
    m_selHeight = height;
    // From here on HitTest goes by this rectangle even when there is a window model.
    m_selectionFromModel = false;
}

void CGUIDrawable::SetClippingArea(int x, int y, int width, int height) {
    m_clipX = x;
    m_clipY = y;
    m_clipWidth = width;
    m_clipHeight = height;
    UpdateClippingArea();
}

void CGUIDrawable::SetClippingEnabled(bool flag) {
    if (flag == m_clippingEnabled) return;
    m_clippingEnabled = flag;
    // The children are batched again under their new clip.
    RemoveGraphics(false, true, false);
    for (CGUIHierarchyObject* child : controls)
        if (auto* drawable = dynamic_cast<CGUIDrawable*>(child)) drawable->ScheduleRebuild(false, false);
}

void CGUIDrawable::SetNeverClip(bool flag) {
    if (flag == m_neverClip) return;
    m_neverClip = flag;
    if (!IsClippedByAncestor()) return;
    RemoveGraphics(false, false, false);
    ScheduleRebuild(false, false);
}

void CGUIDrawable::UpdateBoundingBox() {
    if (m_windowModel == nullptr) {
        NUK_ASSERT_RLS("Volam update bounding box na okno ktere nema model\n");
        return;
    }
    const CGUIModel& model = *m_windowModel;
    // A fitted model is stretched to the component, so the size stays and the scale is worked out
    // from it.
    if (m_modelScaleType == kModelScaleFit) {
        ApplyModelScale();
        return;
    }
    // A model without orientation is no strip with a length to measure; the component keeps its
    // size.
    if (model.GetOrientation() == CGUIModel::MO_none) {
        RequestRelayout();
        return;
    }
    // Both stay 0 for the empty bar, and the setters at the end then shrink the component to
    // nothing. A tile count of 0 without that flag leaves the present size alone instead.
    int width = 0;
    int height = 0;
    if (model.GetDrawNothingWhenZero() && model.GetInitialSize() == 0) {
        // An empty bar takes no room at all.
    } else if (model.HasInitialSize() && model.GetInitialSize() == 0) {
        RequestRelayout();
        return;
    } else if (!model.GetStripSize(width, height)) {
        // When the model gives no strip size, the extent of part 0 stands in for it.
        model.GetPartExtent(0, width, height);
    }
    SetWidth(width, true);
    SetHeight(height, true);
    RequestRelayout();
}

int CGUIDrawable::FitLengthToModel(int length, int orientation) {
    return m_windowModel != nullptr ? m_windowModel->FitLength(length, orientation) : length;
}

int CGUIDrawable::SetLengthFitToModel(int length, int orientation) {
    if (m_windowModel == nullptr) {
        // Without a model the length is taken exactly: orientation 2 sets the width, any other
        // value the height.
        if (orientation == 2)
            SetWidth(length, true);
        else
            SetHeight(length, true);
        return length;
    }
    // The length is turned into a tile count, so the component may come out with a length other
    // than the one asked for. The fitted length is returned, and a caller placing something behind
    // the component has to use that one.
    m_windowModel->SetInitialSize(m_windowModel->TileCountForLength(length, orientation));
    UpdateBoundingBox();
    RequestRelayout();
    return m_windowModel->FitLength(length, orientation);
}

void CGUIDrawable::SetWindowModel(CGUIModel* model) {
    if (model == m_windowModel) return;
    // The old model's geometry leaves the root's meshes; the new one is compiled at the next
    // frame.
    if (m_windowModel != nullptr) RemoveGraphics(false, false, true);
    // The component owns its model: the old one is deleted here and the new one belongs to the
    // component from now on. A null model leaves it without one.
    delete m_windowModel;
    m_windowModel = model;
    ScheduleRebuild(false, true);
    m_canvasDirty = true;
}

bool CGUIDrawable::HitTest(int x, int y, bool withPopups) {
    if (IsHidden()) return false;
    const int lx = gui_numbers::SaturatingSub(x, GetAbsPosX());
    const int ly = gui_numbers::SaturatingSub(y, GetAbsPosY());
    if (m_popupCount > 0 && withPopups) {
        // A child with a popup count above 0 is asked first, so a point outside this component's
        // own area can still hit it through that child.
        for (CGUIHierarchyObject* child : controls) {
            auto* drawable = dynamic_cast<CGUIDrawable*>(child);
            if (drawable == nullptr || drawable->IsHidden() || drawable->IsDisabled() || drawable->m_popupCount <= 0)
                continue;
            if (drawable->HitTest(x, y, true)) return true;
        }
    }
    // The window model decides where it exists and the selection area was not set; without
    // one the selection rectangle does.
    if (!m_selectionFromModel || m_windowModel == nullptr)
        return lx >= m_selX && lx < int64_t{m_selX} + m_selWidth && ly >= m_selY && ly < int64_t{m_selY} + m_selHeight;
    // The right and bottom edges are outside: a width of 100 accepts local x from 0 to 99.
    if (lx < 0 || ly < 0 || lx >= m_width || ly >= m_height) return false;
    return m_windowModel->HitTest(lx, ly);
}
