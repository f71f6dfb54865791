// The window level's editor properties of the window model.

#include "libkestle/gui/GUIModel.h"
#include "libkestle/gui/Wnd.h"

// The window model is optional, so the lambdas test m_windowModel each time they run, not once
// when the list is built.
void CGUIWnd::AppendModelProperties() {
    GUIPropertyList& list = m_properties;
    // The getter returns a reference, so the empty name must outlive the call; a static also needs
    // no capture.
    static const nuk::CStr kNoName;
    for (int part = 0; part < CGUIModel::kPartCount; ++part) {
        // The table must grow with kPartCount: entries without an initializer would be null names.
        static const char* const kNames[CGUIModel::kPartCount] = {"Model0", "Model1", "Model2"};
        list.Insert(list.end(), 1,
                    CGUIProperty::String(
                        kNames[part],
                        [this, part](const nuk::CStr& name) {
                            // A part named in the editor gives the component a window model.
                            if (m_windowModel == nullptr) SetWindowModel(new CGUIModel(this));
                            // Relies on SetWindowModel having put the new model into
                            // m_windowModel. An empty name takes this path too and so also creates
                            // a model.
                            m_windowModel->SetModelPart(part, name);
                            UpdateBoundingBox();
                        },
                        [this, part]() -> const nuk::CStr& {
                            return m_windowModel != nullptr ? m_windowModel->GetPartName(part) : kNoName;
                        }));
    }
    list.Insert(list.end(), 1,
                CGUIProperty::Int(
                    "ComponentSize",
                    [this](int size) {
                        // A size creates no model and is dropped without one, so a part has to be
                        // named first. The list order, parts before size, fits this.
                        if (m_windowModel == nullptr) return;
                        m_windowModel->SetInitialSize(size);
                        UpdateBoundingBox();
                    },
                    [this] { return m_windowModel != nullptr ? m_windowModel->GetInitialSize() : 0; }));
    list.Insert(list.end(), 1,
                CGUIProperty::Enum(
                    "ModelOrientation", "None TopDown LeftRight",
                    [this](int orientation) {
                        if (m_windowModel != nullptr) m_windowModel->SetOrientation(orientation);
                    },
                    [this] { return m_windowModel != nullptr ? m_windowModel->GetOrientation() : 0; }));
    list.Insert(list.end(), 1,
                CGUIProperty::Enum(
                    "ModelScaleType", "None Fit",
                    [this](int type) {
                        // An unchanged type skips the bounding box update. The type belongs to the
                        // window, so it is kept even while there is no model.
                        if (type == m_modelScaleType) return;
                        m_modelScaleType = type;
                        if (m_windowModel != nullptr) UpdateBoundingBox();
                    },
                    [this] { return m_modelScaleType; }));
    // The scales are only stored; unlike the scale type, they trigger no bounding box update here.
    list.Insert(list.end(), 1,
                CGUIProperty::Float("ModelScaleX", [this](float v) { m_modelScaleX = v; }, [this] { return m_modelScaleX; }));
    list.Insert(list.end(), 1,
                CGUIProperty::Float("ModelScaleY", [this](float v) { m_modelScaleY = v; }, [this] { return m_modelScaleY; }));
}
