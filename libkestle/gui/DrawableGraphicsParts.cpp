// CGUIDrawable: what the window model and the text part give the precompiled graphics: the
// geometry compiled into the root's meshes and where it is placed.

#include "libkestle/core/models/Model.h"
#include "libkestle/gui/Drawable.h"

void CGUIDrawable::CompileWindowModel(CModel* /*model*/) {}

void CGUIDrawable::CompileText(CModel* /*model*/, bool clear) {
    if (clear) m_vertexRanges[kTextRanges].clear();
}

void CGUIDrawable::WindowModelPlacement(SPartPlacement& out) {
    out = SPartPlacement();
    if (m_windowModel != nullptr && (m_modelScaleX != 1.0f || m_modelScaleY != 1.0f)) {
        out.scaleX = m_modelScaleX;
        out.scaleY = m_modelScaleY;
    }
}
