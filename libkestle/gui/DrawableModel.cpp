// CGUIDrawable: the window model's parts, tile count, orientation and scale as a component
// sets them. Every change that alters what is drawn moves the component's geometry in its
// graphics root; every change of size re-lays the parts out.

#include "libkestle/gui/Drawable.h"
#include "libkestle/gui/GUIModel.h"

namespace {

const nuk::CStr kEmptyModelName;

}  // namespace

CModel* CGUIDrawable::SetModelPart(int index, const nuk::CStr& name) {
    if (index < 0 || index >= CGUIModel::kPartCount) return nullptr;
    const bool hadModel = m_windowModel != nullptr;
    if (!hadModel) m_windowModel = new CGUIModel(this);
    if (hadModel && m_windowModel->GetPartName(index) == name) return m_windowModel->GetPart(index);
    if (hadModel) RemoveGraphics(false, false, true);
    CModel* part = m_windowModel->SetModelPart(index, name);
    OnModelChanged();
    return part;
}

const nuk::CStr& CGUIDrawable::GetModelPartName(int index) const {
    return m_windowModel != nullptr ? m_windowModel->GetPartName(index) : kEmptyModelName;
}

void CGUIDrawable::OnModelChanged() {
    bool empty = true;
    for (int i = 0; i < CGUIModel::kPartCount && m_windowModel != nullptr; ++i)
        if (!m_windowModel->GetPartName(i).IsEmpty()) empty = false;
    if (empty) {
        RemoveGraphics(false, false, true);
        delete m_windowModel;
        m_windowModel = nullptr;
        m_noModel = true;
        ScheduleRebuild(false, true);
        m_canvasDirty = true;
        return;
    }
    UpdateBoundingBox();
    ScheduleRebuild(false, true);
    m_noModel = false;
}

void CGUIDrawable::SetComponentSize(int tiles) {
    if (m_windowModel == nullptr) return;
    m_windowModel->SetInitialSize(tiles);
    UpdateBoundingBox();
    RequestRelayout();
}

int CGUIDrawable::GetComponentSize() const { return m_windowModel != nullptr ? m_windowModel->GetInitialSize() : 0; }

int CGUIDrawable::GetModelOrientation() const {
    return m_windowModel != nullptr ? m_windowModel->GetOrientation() : 0;
}

void CGUIDrawable::SetModelOrientation(int orientation) {
    if (m_windowModel != nullptr) m_windowModel->SetOrientation(orientation);
}

void CGUIDrawable::SetModelScaleType(int type) {
    if (type == m_modelScaleType) return;
    m_modelScaleType = type;
    if (m_windowModel == nullptr) return;
    UpdateBoundingBox();
    RequestRelayout();
}

void CGUIDrawable::SetModelScale(float x, float y) {
    if (x == m_modelScaleX && y == m_modelScaleY) return;
    m_modelScaleX = x;
    m_modelScaleY = y;
    if (m_modelScaleType == 0) return;
    ResizeFromScale();
    RequestRelayout();
}

void CGUIDrawable::SetModelScaleX(float x) { SetModelScale(x, m_modelScaleY); }

void CGUIDrawable::SetModelScaleY(float y) { SetModelScale(m_modelScaleX, y); }

bool CGUIDrawable::FirstPartExtent(int& width, int& height) const {
    if (m_windowModel == nullptr || !m_windowModel->HasPart(0)) return false;
    m_windowModel->GetPartExtent(0, width, height);
    return true;
}

void CGUIDrawable::ApplyModelScale() {
    int width = 0, height = 0;
    if (m_modelScaleType != 1 || !FirstPartExtent(width, height)) return;
    // A part without extent would scale by infinity: it keeps its scale.
    if (width > 0 && height > 0) {
        m_modelScaleX = float(m_width) / float(width);
        m_modelScaleY = float(m_height) / float(height);
    }
    RequestRelayout();
}

void CGUIDrawable::ResizeFromScale() {
    int width = 0, height = 0;
    if (m_modelScaleType != 1 || m_windowModel->GetOrientation() != CGUIModel::MO_none ||
        !FirstPartExtent(width, height))
        return;
    m_width = int(float(width) * m_modelScaleX);
    m_height = int(float(height) * m_modelScaleY);
    m_canvasDirty = true;
    RequestRelayout();
}
