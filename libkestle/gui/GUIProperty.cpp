/*
 * Binds named, typed editor values to a component through stored callables. A factory function
 * makes a record with one accessor pair filled, and the typed accessors check the record's type
 * before they call it, so the empty pairs of the other types stay untouched. An enumeration also
 * keeps a table of names and numbers in its description, which translates between the editor's
 * text and the component's int. Lists hold records by pointer and may contain nulls, which the
 * list functions tolerate.
 */
#include "libkestle/gui/GUIProperty.h"

#include <cstdlib>
#include <cstring>
#include <utility>

#include "NUK/Assert.h"

// ---- Descriptions ----------------------------------------------------------------------------

CGUIPropertyDesc::CGUIPropertyDesc(const CGUIPropertyDesc& other) : m_name(other.m_name), m_type(other.m_type) {
    // Makes new entries instead of copying the pointers: each description deletes its own entries,
    // so shared ones would be deleted twice.
    for (const SGUIEnumValue* value : other.m_values) AddValue(value->value, value->name.GetText());
}

CGUIPropertyDesc& CGUIPropertyDesc::operator=(const CGUIPropertyDesc& other) {
    // Without this test, assigning a description to itself would clear the very table it is about
    // to copy.
    if (this == &other) return *this;
    m_name = other.m_name;
    m_type = other.m_type;
    ClearValues();
    for (const SGUIEnumValue* value : other.m_values) AddValue(value->value, value->name.GetText());
    return *this;
}

CGUIPropertyDesc::~CGUIPropertyDesc() { ClearValues(); }

void CGUIPropertyDesc::AddValue(int value, const char* name) {
    auto* entry = new SGUIEnumValue;
    entry->value = value;
    entry->name = name;
    m_values.Insert(m_values.end(), 1, entry);
}

// Empties the vector after deleting, because assignment and SetEnumValues fill the same table
// again afterwards.
void CGUIPropertyDesc::ClearValues() {
    for (SGUIEnumValue* value : m_values) delete value;
    m_values.Clear();
}

// ---- Records ---------------------------------------------------------------------------------

template <class Setter, class Getter>
CGUIProperty* CGUIProperty::Make(const char* name, int type, Setter CGUIProperty::*setSlot, Getter CGUIProperty::*getSlot,
                                 Setter set, Getter get) {
    // The slots are member pointers, so one body serves every type. type and slots must belong
    // together: Expect compares only the type, and a wrong slot would leave an empty std::function
    // to be called, which throws. The new record belongs to the caller.
    auto* property = new CGUIProperty(name, type);
    property->*setSlot = std::move(set);
    property->*getSlot = std::move(get);
    return property;
}

CGUIProperty* CGUIProperty::Int(const char* name, IntSetter set, IntGetter get) {
    return Make(name, CGUIPropertyDesc::kInt, &CGUIProperty::m_setInt, &CGUIProperty::m_getInt, std::move(set),
                std::move(get));
}

CGUIProperty* CGUIProperty::Float(const char* name, FloatSetter set, FloatGetter get) {
    return Make(name, CGUIPropertyDesc::kFloat, &CGUIProperty::m_setFloat, &CGUIProperty::m_getFloat, std::move(set),
                std::move(get));
}

CGUIProperty* CGUIProperty::Vector(const char* name, VectorSetter set, VectorGetter get) {
    return Make(name, CGUIPropertyDesc::kVector, &CGUIProperty::m_setVector, &CGUIProperty::m_getVector,
                std::move(set), std::move(get));
}

CGUIProperty* CGUIProperty::String(const char* name, StringSetter set, StringGetter get) {
    return Make(name, CGUIPropertyDesc::kString, &CGUIProperty::m_setString, &CGUIProperty::m_getString,
                std::move(set), std::move(get));
}

CGUIProperty* CGUIProperty::Bool(const char* name, BoolSetter set, BoolGetter get) {
    return Make(name, CGUIPropertyDesc::kBool, &CGUIProperty::m_setBool, &CGUIProperty::m_getBool, std::move(set),
                std::move(get));
}

// The enumeration has its own slots and type, so SetInt and GetInt refuse it although its
// callables have the same signatures; it is reached by value name instead.
CGUIProperty* CGUIProperty::Enum(const char* name, const char* valueList, IntSetter set, IntGetter get) {
    CGUIProperty* property = Make(name, CGUIPropertyDesc::kEnum, &CGUIProperty::m_setEnum, &CGUIProperty::m_getEnum,
                                  std::move(set), std::move(get));
    property->SetEnumValues(nuk::CStr(valueList));
    return property;
}

// Replaces the whole table. "A B=5 C" gives A 0, B 5 and C 6: the running value starts at 0, "=5"
// resets it, and it grows by one after each entry. A second space in a row would add an entry with
// an empty name that uses up a number.
void CGUIProperty::SetEnumValues(const nuk::CStr& valueList) {
    m_desc.ClearValues();
    const char* p = valueList.GetText();
    int running = 0;
    while (*p != '\0') {
        const char* nameEnd = p + std::strcspn(p, "= ");
        nuk::CStr name;
        name.Assign(p, static_cast<unsigned>(nameEnd - p));
        p = nameEnd;
        if (*p == '=') {
            ++p;
            const char* numberEnd = p + std::strcspn(p, " ");
            nuk::CStr number;
            number.Assign(p, static_cast<unsigned>(numberEnd - p));
            // atoi gives 0 when no digits follow the "=", and it accepts a sign: "A=-1 B" gives A
            // -1 and B 0.
            running = std::atoi(number.GetText());
            p = numberEnd;
        }
        // Steps over the separating space but not over the terminator; otherwise the loop would
        // read past the end of the text.
        if (*p != '\0') ++p;
        m_desc.AddValue(running, name.GetText());
        ++running;
    }
}

void CGUIProperty::SetEnumValue(const char* /*propertyName*/, const char* valueName) {
    if (!Expect(CGUIPropertyDesc::kEnum)) return;
    const nuk::CStr wanted(valueName != nullptr ? valueName : "");
    int value = 0;
    // The search doesn't stop at a match, so for "A=1 A=2" the name A sets 2.
    for (const SGUIEnumValue* entry : m_desc.GetValues())
        if (entry->name == wanted) value = entry->value;
    m_setEnum(value);
}

// Returns out itself, so text the caller put there beforehand serves as the default, both for a
// refused access and for a number without an entry. With "A=3 B=3" a getter value of 3 gives B.
nuk::CStr& CGUIProperty::GetEnumValueName(const char* /*propertyName*/, nuk::CStr& out) {
    if (!Expect(CGUIPropertyDesc::kEnum)) return out;
    const int value = m_getEnum();
    for (const SGUIEnumValue* entry : m_desc.GetValues())
        if (entry->value == value) out = entry->name;
    return out;
}

namespace {

// The order of the names must follow the type constants of CGUIPropertyDesc, since the type is the
// index.
const char* TypeName(int type) {
    static const char* const kNames[] = {"int", "float", "vector", "string", "bool", "enum"};
    return type >= 0 && type <= CGUIPropertyDesc::kEnum ? kNames[type] : "unknown";
}

}  // namespace

// Every typed accessor asks this before it touches a callable.
bool CGUIProperty::Expect(int type) const {
    if (GetType() == type) return true;
    NUK_ASSERT_RLS("Property \"%s\" is of type %s, not %s; access refused", GetName().GetText(),
                   TypeName(GetType()), TypeName(type));
    return false;
}

// The && skips the setter when the type is refused, and the comma turns the void call into true.
// The other setters work the same way.
bool CGUIProperty::SetInt(int value) { return Expect(CGUIPropertyDesc::kInt) && (m_setInt(value), true); }

// The comma discards the assigned value; without it, a property holding 0 would be answered as
// refused.
bool CGUIProperty::GetInt(int& value) { return Expect(CGUIPropertyDesc::kInt) && (value = m_getInt(), true); }

bool CGUIProperty::SetFloat(float value) { return Expect(CGUIPropertyDesc::kFloat) && (m_setFloat(value), true); }

bool CGUIProperty::GetFloat(float& value) { return Expect(CGUIPropertyDesc::kFloat) && (value = m_getFloat(), true); }

bool CGUIProperty::SetVector(float r, float g, float b, bool own) {
    return Expect(CGUIPropertyDesc::kVector) && (m_setVector(r, g, b, own), true);
}

// The pointers go to the getter as they are, so whether one may be null is the getter's decision.
bool CGUIProperty::GetVector(float* r, float* g, float* b, bool* own) {
    return Expect(CGUIPropertyDesc::kVector) && (m_getVector(r, g, b, own), true);
}

bool CGUIProperty::SetString(const nuk::CStr& value) {
    return Expect(CGUIPropertyDesc::kString) && (m_setString(value), true);
}

// A copy of the text: the getter's string may be an empty one without a buffer.
bool CGUIProperty::GetString(nuk::CStr& value) {
    return Expect(CGUIPropertyDesc::kString) && (value = m_getString().GetText(), true);
}

bool CGUIProperty::SetBool(bool value) { return Expect(CGUIPropertyDesc::kBool) && (m_setBool(value), true); }

// The result tells whether the access was allowed, not what was read: a property holding false
// still answers true.
bool CGUIProperty::GetBool(bool& value) { return Expect(CGUIPropertyDesc::kBool) && (value = m_getBool(), true); }

// ---- Lists -----------------------------------------------------------------------------------

CGUIProperty* FindGUIProperty(const GUIPropertyList& list, const char* name) {
    const nuk::CStr wanted(name != nullptr ? name : "");
    // Skips nulls because ClearGUIPropertyList leaves them in the list.
    for (CGUIProperty* property : list)
        if (property != nullptr && property->GetName() == wanted) return property;
    return nullptr;
}

// The caller has to delete the copies. They share nothing with the records, so they stay valid
// after the list is cleared.
void AppendGUIPropertyDescs(const GUIPropertyList& list, nuk::CVector<CGUIPropertyDesc*>& descs) {
    for (const CGUIProperty* property : list)
        if (property != nullptr) descs.Insert(descs.end(), 1, new CGUIPropertyDesc(property->GetDesc()));
}

void ClearGUIPropertyList(GUIPropertyList& list) {
    // Iterates by reference so that the null lands in the list itself. Later searches then skip
    // the entry, and clearing again deletes only nulls.
    for (CGUIProperty*& property : list) {
        delete property;
        property = nullptr;
    }
}

// The list takes over property, which ClearGUIPropertyList later deletes.
void InsertGUIPropertyAfter(GUIPropertyList& list, const char* after, CGUIProperty* property) {
    const nuk::CStr wanted(after != nullptr ? after : "");
    for (CGUIProperty** it = list.begin(); it != list.end(); ++it)
        if (*it != nullptr && (*it)->GetName() == wanted) {
            list.Insert(it + 1, 1, property);
            // Returning after the first match keeps the record in the list once; with two entries
            // of that name it would otherwise be inserted, and later deleted, twice.
            return;
        }
    list.Insert(list.end(), 1, property);
}
