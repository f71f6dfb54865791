#pragma once
// Editor properties of GUI components: a named, typed value of a component that an editor
// reads and writes through the typed accessors of the GUI chain (SetPropertyInt, ...).
//
// Each level of the chain that has properties keeps a list of owned CGUIProperty records,
// built only in the window manager's editor mode. A record binds a name and a type to one
// setter and one getter (callables over the component); the other types' accessors stay
// empty, and an access through the accessor of another type is refused with a report.

#include <functional>

#include "NUK/Str.h"
#include "NUK/Vector.h"

// One allowed value of an enumeration and its name.
struct SGUIEnumValue {
    int value = 0;
    nuk::CStr name;
};

// What a tool reads of a property: its name, its type and, for an enumeration, its values.
class CGUIPropertyDesc {
public:
    enum { kInt = 0, kFloat = 1, kVector = 2, kString = 3, kBool = 4, kEnum = 5 };

    CGUIPropertyDesc() = default;
    CGUIPropertyDesc(const char* name, int type) : m_name(name), m_type(type) {}
    CGUIPropertyDesc(const CGUIPropertyDesc& other);
    CGUIPropertyDesc& operator=(const CGUIPropertyDesc& other);
    ~CGUIPropertyDesc();

    const nuk::CStr& GetName() const { return m_name; }
    int GetType() const { return m_type; }
    const nuk::CVector<SGUIEnumValue*>& GetValues() const { return m_values; }
    void AddValue(int value, const char* name);
    void ClearValues();

private:
    nuk::CStr m_name;
    int m_type = kInt;
    nuk::CVector<SGUIEnumValue*> m_values;  // owned
};

class CGUIProperty {
public:
    using IntSetter = std::function<void(int)>;
    using IntGetter = std::function<int()>;
    using FloatSetter = std::function<void(float)>;
    using FloatGetter = std::function<float()>;
    // A text colour: red, green, blue in 0..1 and whether the colour is the component's own.
    using VectorSetter = std::function<void(float, float, float, bool)>;
    using VectorGetter = std::function<void(float*, float*, float*, bool*)>;
    using StringSetter = std::function<void(const nuk::CStr&)>;
    using StringGetter = std::function<const nuk::CStr&()>;
    using BoolSetter = std::function<void(bool)>;
    using BoolGetter = std::function<bool()>;

    // The records of each type; an enumeration takes its value list ("A B=5 C").
    static CGUIProperty* Int(const char* name, IntSetter set, IntGetter get);
    static CGUIProperty* Float(const char* name, FloatSetter set, FloatGetter get);
    static CGUIProperty* Vector(const char* name, VectorSetter set, VectorGetter get);
    static CGUIProperty* String(const char* name, StringSetter set, StringGetter get);
    static CGUIProperty* Bool(const char* name, BoolSetter set, BoolGetter get);
    static CGUIProperty* Enum(const char* name, const char* valueList, IntSetter set, IntGetter get);

    const CGUIPropertyDesc& GetDesc() const { return m_desc; }
    const nuk::CStr& GetName() const { return m_desc.GetName(); }
    int GetType() const { return m_desc.GetType(); }

    // Fills the value table from names separated by single spaces, each optionally followed
    // by "=" and a decimal number that sets the running value.
    void SetEnumValues(const nuk::CStr& valueList);
    // The enum setter with the value of the last entry named valueName (0 when none is).
    void SetEnumValue(const char* propertyName, const char* valueName);
    // out becomes the name of the last entry holding the getter's value; unchanged when none.
    nuk::CStr& GetEnumValueName(const char* propertyName, nuk::CStr& out);

    // Typed access. Each answers false after a report when the property is not of that type
    // (nothing is called then); the getters leave their outputs unchanged in that case.
    bool SetInt(int value);
    bool GetInt(int& value);
    bool SetFloat(float value);
    bool GetFloat(float& value);
    bool SetVector(float r, float g, float b, bool own);
    bool GetVector(float* r, float* g, float* b, bool* own);
    bool SetString(const nuk::CStr& value);
    bool GetString(nuk::CStr& value);
    bool SetBool(bool value);
    bool GetBool(bool& value);

private:
    CGUIProperty(const char* name, int type) : m_desc(name, type) {}
    // A record of type whose accessor pair lives in setSlot and getSlot.
    template <class Setter, class Getter>
    static CGUIProperty* Make(const char* name, int type, Setter CGUIProperty::*setSlot,
                              Getter CGUIProperty::*getSlot, Setter set, Getter get);
    // True when the property has type; else the report naming the property and the type.
    bool Expect(int type) const;

    IntSetter m_setInt;
    IntGetter m_getInt;
    FloatSetter m_setFloat;
    FloatGetter m_getFloat;
    VectorSetter m_setVector;
    VectorGetter m_getVector;
    StringSetter m_setString;
    StringGetter m_getString;
    BoolSetter m_setBool;
    BoolGetter m_getBool;
    IntSetter m_setEnum;
    IntGetter m_getEnum;
    CGUIPropertyDesc m_desc;
};

// A level's list of properties and the accessors' search of it.
using GUIPropertyList = nuk::CVector<CGUIProperty*>;

// The first property of list whose name equals name exactly (null reads as ""), or null.
CGUIProperty* FindGUIProperty(const GUIPropertyList& list, const char* name);
// Appends a copy of the description of every property of list, in list order.
void AppendGUIPropertyDescs(const GUIPropertyList& list, nuk::CVector<CGUIPropertyDesc*>& descs);
// Deletes every property of list; the entries stay as nulls.
void ClearGUIPropertyList(GUIPropertyList& list);
// Inserts property right after the property named after (appends when none has that name).
void InsertGUIPropertyAfter(GUIPropertyList& list, const char* after, CGUIProperty* property);
