// The window level's typed property accessors and the search of the levels' lists.

#include "libkestle/gui/Wnd.h"

// A name that no level knows goes to the hierarchy level, which reports it.

CGUIProperty* CGUIWnd::FindProperty(const char* name) { return FindGUIProperty(m_properties, name); }

// The caller's own list is filled and then returned by reference, so a call can be used directly
// as an expression.
nuk::CVector<CGUIPropertyDesc*>& CGUIWnd::AppendPropertyDescs(nuk::CVector<CGUIPropertyDesc*>& list) {
    AppendGUIPropertyDescs(m_properties, list);
    return list;
}

void CGUIWnd::ClearPropertyList() { ClearGUIPropertyList(m_properties); }

void CGUIWnd::SetPropertyBool(const char* name, bool value) {
    // The lookup result is tested in the condition, so a property found at this level is set here
    // and the hierarchy level is asked only when the name is absent.
    if (CGUIProperty* property = FindProperty(name)) property->SetBool(value);
    else CGUIHierarchyObject::SetPropertyBool(name, value);
}

void CGUIWnd::SetPropertyString(const char* name, const char* value) {
    if (CGUIProperty* property = FindProperty(name)) property->SetString(nuk::CStr(value));
    else CGUIHierarchyObject::SetPropertyString(name, value);
}

void CGUIWnd::SetPropertyVector(const char* name, float x, float y, float z, float w) {
    // The fourth component is a flag for a property: 0 turns into false and any other value, such
    // as 0.5, into true. The hierarchy level still gets the raw number.
    if (CGUIProperty* property = FindProperty(name)) property->SetVector(x, y, z, w != 0.0f);
    else CGUIHierarchyObject::SetPropertyVector(name, x, y, z, w);
}

void CGUIWnd::SetPropertyFloat(const char* name, float value) {
    if (CGUIProperty* property = FindProperty(name)) property->SetFloat(value);
    else CGUIHierarchyObject::SetPropertyFloat(name, value);
}

void CGUIWnd::SetPropertyInt(const char* name, int value) {
    if (CGUIProperty* property = FindProperty(name)) property->SetInt(value);
    else CGUIHierarchyObject::SetPropertyInt(name, value);
}

void CGUIWnd::SetPropertyEnum(const char* name, const char* valueName) {
    // The property gets its own name along with the value name, unlike the other setters, which
    // pass on the value alone.
    if (CGUIProperty* property = FindProperty(name)) property->SetEnumValue(name, valueName);
    else CGUIHierarchyObject::SetPropertyEnum(name, valueName);
}

// The parameter is a local copy that doubles as the default: the property may overwrite it, and
// whatever it then holds is returned.
bool CGUIWnd::GetPropertyBool(const char* name, bool value) {
    if (CGUIProperty* property = FindProperty(name)) property->GetBool(value);
    else CGUIHierarchyObject::GetPropertyBool(name, value);
    return value;
}

nuk::CStr& CGUIWnd::GetPropertyString(const char* name, nuk::CStr& value) {
    if (CGUIProperty* property = FindProperty(name)) property->GetString(value);
    else CGUIHierarchyObject::GetPropertyString(name, value);
    return value;
}

void CGUIWnd::GetPropertyVector(const char* name, float& x, float& y, float& z, float& w) {
    // The flag needs converting both before and after the call, so the lookup is kept in a
    // variable here.
    CGUIProperty* property = FindProperty(name);
    if (property == nullptr) {
        CGUIHierarchyObject::GetPropertyVector(name, x, y, z, w);
        return;
    }
    // The fourth place is the own-colour flag, given as 1 or 0.
    bool own = w != 0.0f;
    // w changes only when the property reports success. It comes back normalised, so an incoming
    // 0.5 that the property leaves alone returns as 1.
    if (property->GetVector(&x, &y, &z, &own)) w = own ? 1.0f : 0.0f;
}

float CGUIWnd::GetPropertyFloat(const char* name, float value) {
    if (CGUIProperty* property = FindProperty(name)) property->GetFloat(value);
    else CGUIHierarchyObject::GetPropertyFloat(name, value);
    return value;
}

int CGUIWnd::GetPropertyInt(const char* name, int value) {
    if (CGUIProperty* property = FindProperty(name)) property->GetInt(value);
    else CGUIHierarchyObject::GetPropertyInt(name, value);
    return value;
}

nuk::CStr& CGUIWnd::GetPropertyEnum(const char* name, nuk::CStr& valueName) {
    // The caller's string is filled in place and returned, so the reference stays valid as long as
    // that string does.
    if (CGUIProperty* property = FindProperty(name)) property->GetEnumValueName(name, valueName);
    else CGUIHierarchyObject::GetPropertyEnum(name, valueName);
    return valueName;
}
