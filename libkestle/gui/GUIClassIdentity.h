#pragma once
// The GUI's own run-time type queries. Every class of the window hierarchy answers its class
// name (`GetClassName`), whether a name is exactly its class (`IsClass`) and whether a name
// is its class or one it derives from (`IsKindOf`); window descriptions, the editor and the
// controls that adopt children ("is this child a button?") ask by name, so the answers are
// strings rather than C++ type information.
//
// A class declares the three with GUI_CLASS_IDENTITY_DECL inside its class body and defines
// them with GUI_CLASS_IDENTITY(Class, Base) in its source file.

#include "NUK/Str.h"

// True when name (which may be null) is exactly wanted.
inline bool GUIClassNameIs(const char* name, const char* wanted) {
    return nuk::CStr(wanted) == (name != nullptr ? name : "");
}

#define GUI_CLASS_IDENTITY_DECL                                 \
    void GetClassName(nuk::CStr& out) const override;           \
    bool IsClass(const char* name) const override;              \
    bool IsKindOf(const char* name) const override

#define GUI_CLASS_IDENTITY(Class, Base)                                                        \
    void Class::GetClassName(nuk::CStr& out) const { out = #Class; }                           \
    bool Class::IsClass(const char* name) const { return GUIClassNameIs(name, #Class); }       \
    bool Class::IsKindOf(const char* name) const {                                             \
        return GUIClassNameIs(name, #Base) || GUIClassNameIs(name, #Class) || Base::IsKindOf(name); \
    }
