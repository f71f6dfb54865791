// CGUIDrawable: the window model's parts as the editor and the description loader set them,
// the strip's tile count, orientation and scale, and the texture animations of the parts.

#include "NUK/Assert.h"
#include "libkestle/core/models/Model.h"
#include "libkestle/gui/Drawable.h"
#include "libkestle/gui/GUIModel.h"
#include "libkestle/gui/GUINumbers.h"

namespace {

// The name a component without a window model answers for its parts.
const nuk::CStr& EmptyModelName() {
    // Callers receive a reference, so the string has to outlive the call; a static one does.
    static const nuk::CStr kEmpty;
    return kEmpty;
}

}  // namespace

CModel* CGUIDrawable::SetModelPart(int index, const nuk::CStr& name) {
    if (index < 0 || index >= CGUIModel::kPartCount) {
        NUK_ASSERT_RLS("GUI model part %d does not exist\n", index);
        return nullptr;
    }
    // Remembered because a model created just below has no geometry in the root's meshes yet, and
    // its part names must not be taken for a choice already made.
    const bool hadModel = m_windowModel != nullptr;
    if (!hadModel) m_windowModel = new CGUIModel(this);
    if (m_windowModel == nullptr) return nullptr;
    // Setting the same name again keeps the loaded part and costs no rebuild.
    if (hadModel && m_windowModel->GetPartName(index) == name.GetText()) return m_windowModel->GetPart(index);
    // The old part's geometry leaves the root's meshes before its model is released.
    if (hadModel) RemoveGraphics(false, false, true);
    CModel* part = m_windowModel->SetModelPart(index, name);
    // Deletes m_windowModel when no part has a name any more, so the model must not be used after
    // this call.
    OnModelChanged();
    return part;
}

const nuk::CStr& CGUIDrawable::GetModelPartName(int index) const {
    return m_windowModel != nullptr ? m_windowModel->GetPartName(index) : EmptyModelName();
}

void CGUIDrawable::OnModelChanged() {
    if (m_windowModel == nullptr) return;
    bool anyName = false;
    // The names decide, not the loaded parts: a part that has a name but no model behind it still
    // keeps the window model alive.
    for (int i = 0; i < CGUIModel::kPartCount; ++i) anyName = anyName || !m_windowModel->GetPartName(i).IsEmpty();
    if (!anyName) {
        // No part left: the component draws the dummy style again.
        RemoveGraphics(false, false, true);
        delete m_windowModel;
        m_windowModel = nullptr;
        m_noModel = true;
        ScheduleRebuild(false, true);
        m_canvasDirty = true;
        return;
    }
    // The size is taken from the changed parts before the rebuild is scheduled, so that the
    // geometry is compiled for the new size.
    UpdateBoundingBox();
    ScheduleRebuild(false, true);
    m_noModel = false;
}

void CGUIDrawable::SetComponentSize(int tiles) {
    if (m_windowModel == nullptr) return;
    m_windowModel->SetInitialSize(tiles);
    // The tile count turns into a width or height here, where the strip is measured again.
    UpdateBoundingBox();
    RequestRelayout();
}

int CGUIDrawable::GetComponentSize() const { return m_windowModel != nullptr ? m_windowModel->GetInitialSize() : 0; }

void CGUIDrawable::SetModelOrientation(int orientation) {
    // Just stores the value in the model. The component's size does not follow until
    // UpdateBoundingBox runs.
    if (m_windowModel != nullptr) m_windowModel->SetOrientation(orientation);
}

int CGUIDrawable::GetModelOrientation() const {
    return m_windowModel != nullptr ? m_windowModel->GetOrientation() : 0;
}

void CGUIDrawable::SetModelScaleType(int type) {
    if (type == m_modelScaleType) return;
    // Kept even without a window model, so a model set up later by SetModelPart is measured with
    // this type.
    m_modelScaleType = type;
    if (m_windowModel == nullptr) return;
    UpdateBoundingBox();
    RequestRelayout();
}

void CGUIDrawable::SetModelScaleX(float scale) {
    if (scale == m_modelScaleX) return;
    m_modelScaleX = scale;
    // The scale is stored in any case, but without scaling it has no bearing on the size.
    if (m_modelScaleType == kModelScaleNone) return;
    ResizeFromScale();
    RequestRelayout();
}

void CGUIDrawable::SetModelScaleY(float scale) {
    if (scale == m_modelScaleY) return;
    m_modelScaleY = scale;
    if (m_modelScaleType == kModelScaleNone) return;
    ResizeFromScale();
    RequestRelayout();
}

void CGUIDrawable::ApplyModelScale() {
    if (m_windowModel != nullptr && m_windowModel->HasPart(0) && m_modelScaleType == kModelScaleFit) {
        int width = 0;
        int height = 0;
        m_windowModel->GetPartExtent(0, width, height);
        if (width > 0 && height > 0) {
            // The scale is derived from the size: a component 150 wide over a part 100 wide gets
            // 1.5. ResizeFromScale does the reverse and gets 150 from 100 and 1.5.
            m_modelScaleX = static_cast<float>(m_width) / static_cast<float>(width);
            m_modelScaleY = static_cast<float>(m_height) / static_cast<float>(height);
        } else {
            // A part without extent cannot be stretched to any size.
            NUK_ASSERT_RLS("neplati x > 0 && y > 0\n");
        }
    }
    RequestRelayout();
}

void CGUIDrawable::ResizeFromScale() {
    if (m_windowModel != nullptr && m_windowModel->GetOrientation() == CGUIModel::MO_none &&
        m_windowModel->HasPart(0) && m_modelScaleType == kModelScaleFit) {
        int width = 0;
        int height = 0;
        m_windowModel->GetPartExtent(0, width, height);
        const int oldWidth = m_width;
        const int oldHeight = m_height;
        // Written straight to the members, because SetWidth would lead through SetExtent to
        // ApplyModelScale, which would work the scale out again from the size rounded to whole
        // units.
        m_width = gui_numbers::FloatToInt(static_cast<float>(width) * m_modelScaleX);
        m_height = gui_numbers::FloatToInt(static_cast<float>(height) * m_modelScaleY);
        PlaceTextAgain();
        // A list that measured this component learns that its length changed.
        if (m_width != oldWidth || m_height != oldHeight) ReportPlacementToParent();
    }
    RequestRelayout();
}

int CGUIDrawable::GetModelBaseLength(int orientation) const {
    if (m_windowModel == nullptr) return 0;
    int length = 0;
    // Adds up parts 0 and 2, the length the strip has without part 1: two ends of 12 give 24. The
    // extents start at 0 for each part, so one that reports nothing adds nothing.
    for (const int part : {0, 2}) {
        int width = 0;
        int height = 0;
        m_windowModel->GetPartExtent(part, width, height);
        length += orientation == CGUIModel::MO_leftRight ? width : height;
    }
    return length;
}

void CGUIDrawable::StopModelTexAnims() {
    if (m_windowModel != nullptr)
        for (int i = 0; i < CGUIModel::kPartCount; ++i)
            if (CModel* part = m_windowModel->GetPart(i)) part->StopTexAnims();
    // Hidden children are stopped as well, whereas PlayModelTexAnims turns back at a hidden
    // component and leaves all below it untouched. Stopping needs no flag to reach the children;
    // playing does.
    for (CGUIHierarchyObject* child : controls)
        if (auto* drawable = dynamic_cast<CGUIDrawable*>(child)) drawable->StopModelTexAnims();
}

void CGUIDrawable::PlayModelTexAnims(bool recursive) {
    if (IsHidden()) return;
    if (m_windowModel != nullptr)
        for (int i = 0; i < CGUIModel::kPartCount; ++i)
            if (CModel* part = m_windowModel->GetPart(i)) part->PlayTexAnims();
    if (!recursive) return;
    for (CGUIHierarchyObject* child : controls)
        if (auto* drawable = dynamic_cast<CGUIDrawable*>(child)) drawable->PlayModelTexAnims(true);
}
