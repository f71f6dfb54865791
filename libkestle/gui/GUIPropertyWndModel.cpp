// The window level's editor properties of the window model.

#include "libkestle/gui/Wnd.h"

void CGUIWnd::AppendModelProperties() {
    GUIPropertyList& list = m_properties;
    static const nuk::CStr kNoName;
    for (const char* name : {"Model0", "Model1", "Model2"})
        list.Insert(list.end(), 1,
                    CGUIProperty::String(name, [](const nuk::CStr&) {}, []() -> const nuk::CStr& { return kNoName; }));
    list.Insert(list.end(), 1, CGUIProperty::Int("ComponentSize", [](int) {}, [] { return 0; }));
    list.Insert(list.end(), 1, CGUIProperty::Enum("ModelOrientation", "None TopDown LeftRight", [](int) {}, [] { return 0; }));
    list.Insert(list.end(), 1,
                CGUIProperty::Enum(
                    "ModelScaleType", "None Fit", [this](int v) { m_modelScaleType = v; },
                    [this] { return m_modelScaleType; }));
    list.Insert(list.end(), 1,
                CGUIProperty::Float("ModelScaleX", [this](float v) { m_modelScaleX = v; }, [this] { return m_modelScaleX; }));
    list.Insert(list.end(), 1,
                CGUIProperty::Float("ModelScaleY", [this](float v) { m_modelScaleY = v; }, [this] { return m_modelScaleY; }));
}
