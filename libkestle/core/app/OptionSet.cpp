/*
 * Binds program variables to keys of a configuration and moves values both ways between them. An
 * entry points at a variable it does not own and holds its own copies of the default and of the
 * value last loaded or stored; that snapshot lets an unforced save skip unchanged options.
 * Loading, saving and resetting walk a set's entries first and then its child groups. Load and
 * save hand each child the sub-struct of its name, so nested sets mirror nested structs. The
 * variables must stay alive while the set loads, saves or resets them.
 */
#include "libkestle/core/app/OptionSet.h"

#include <cstring>

#include "NUK/Assert.h"
#include "libkestle/core/app/ConfigFile.h"

namespace {

const SPersistenceMode kPersistenceModes[] = {
    {"ommApp", ommApp}, {"ommAppPers", ommAppPers}, {"ommSystem", ommSystem}, {"ommSystemPers", ommSystemPers},
    {"ommNoSave", ommNoSave},
};

// Decides whether an entry keeps the element count it is given: other types get 1, and a negative
// count for an array becomes 0.
bool IsArray(int type) { return type == OT_INT_ARRAY || type == OT_FLOAT_ARRAY; }

}  // namespace

// =================================================================================================
// COptionEntry
// =================================================================================================

COptionEntry::COptionEntry(int type, int mode, const char* name, const char* prefix, void* var,
                           const void* defaultValue, int count, bool load, bool save)
    : m_type(type), m_mode(mode), m_name(name), m_prefix(prefix), m_var(var), m_default(nullptr),
      m_snapshot(nullptr), m_count(IsArray(type) ? (count > 0 ? count : 0) : 1), m_load(load), m_save(save) {
    if (defaultValue != nullptr) {
        m_default = AllocValue();
        if (m_default != nullptr) {
            CopyValue(m_default, defaultValue);
            CopyValue(m_var, m_default);  // a missing variable is reported here
        }
    }
    // Taken after the default went in, so a new entry starts out unchanged: with a default of 2
    // both the variable and the snapshot hold 2.
    if (m_var != nullptr) {
        m_snapshot = AllocValue();
        if (m_snapshot != nullptr) CopyValue(m_snapshot, m_var);
    }
}

// Frees the two owned copies and leaves m_var alone. A set like CLogTypeOptions has its variables
// as members, and those are already gone when the base class destructor deletes the entries.
COptionEntry::~COptionEntry() {
    FreeValue(m_default);
    FreeValue(m_snapshot);
}

// Makes a zeroed value of the entry's type. FreeValue must match it case by case, because the
// value is kept as a void pointer and m_type alone tells which delete fits. A new type also needs
// a case in EqualValues, CopyValue, Store and LoadFrom.
void* COptionEntry::AllocValue() const {
    switch (m_type) {
    case OT_BOOL: return new bool(false);
    case OT_INT: return new int(0);
    case OT_FLOAT: return new float(0.f);
    case OT_STRING: return new nuk::CStr;
    case OT_INT_ARRAY:
    case OT_FLOAT_ARRAY:
        // Elements are 4 bytes either way; an array of count 0 still gets a block of its own.
        return new int[size_t(m_count > 0 ? m_count : 1)]();
    default: NUK_ASSERT_FATAL("Unknown option type"); return nullptr;
    }
}

void COptionEntry::FreeValue(void* value) const {
    if (value == nullptr) return;
    switch (m_type) {
    case OT_BOOL: delete static_cast<bool*>(value); break;
    case OT_INT: delete static_cast<int*>(value); break;
    case OT_FLOAT: delete static_cast<float*>(value); break;
    case OT_STRING: delete static_cast<nuk::CStr*>(value); break;
    case OT_INT_ARRAY:
    // Float arrays are released as int too, since AllocValue makes both kinds with new int[].
    case OT_FLOAT_ARRAY: delete[] static_cast<int*>(value); break;
    default: NUK_ASSERT_FATAL("Unknown option type"); break;
    }
}

bool COptionEntry::EqualValues(const void* a, const void* b) const {
    if (a == nullptr || b == nullptr) {
        NUK_ASSERT_FATAL("NULL pointer to var");
        return false;
    }
    switch (m_type) {
    case OT_BOOL: return *static_cast<const bool*>(a) == *static_cast<const bool*>(b);
    case OT_INT: return *static_cast<const int*>(a) == *static_cast<const int*>(b);
    case OT_FLOAT: return *static_cast<const float*>(a) == *static_cast<const float*>(b);
    case OT_STRING: return *static_cast<const nuk::CStr*>(a) == *static_cast<const nuk::CStr*>(b);
    case OT_INT_ARRAY:
    // Arrays are compared by their bits, unlike a single float: 0.0 and -0.0 differ here but are
    // equal in the OT_FLOAT case. A count of 0 compares equal.
    case OT_FLOAT_ARRAY: return std::memcmp(a, b, size_t(m_count) * 4) == 0;
    default: NUK_ASSERT_FATAL("Unknown option type"); return false;
    }
}

void COptionEntry::CopyValue(void* to, const void* from) const {
    if (to == nullptr || from == nullptr) {
        NUK_ASSERT_FATAL("NULL pointer to var");
        return;
    }
    switch (m_type) {
    case OT_BOOL: *static_cast<bool*>(to) = *static_cast<const bool*>(from); break;
    case OT_INT: *static_cast<int*>(to) = *static_cast<const int*>(from); break;
    case OT_FLOAT: *static_cast<float*>(to) = *static_cast<const float*>(from); break;
    case OT_STRING: *static_cast<nuk::CStr*>(to) = *static_cast<const nuk::CStr*>(from); break;
    case OT_INT_ARRAY:
    case OT_FLOAT_ARRAY: std::memmove(to, from, size_t(m_count) * 4); break;
    default: NUK_ASSERT_FATAL("Unknown option type"); break;
    }
}

bool COptionEntry::BuildKeyPath(char* out, unsigned room) const {
    const unsigned prefixLength = m_prefix.Length();
    const unsigned nameLength = m_name.Length();
    const unsigned length = prefixLength == 0 ? nameLength : prefixLength + 1 + nameLength;
    // The length leaves out the closing zero, so it must stay below room. Prefix "view" and name
    // "log" give 4 + 1 + 3 = 8 characters and need 9 bytes. Store and LoadFrom pass kMaxPathLength
    // + 1 bytes, so a path of exactly kMaxPathLength still fits.
    if (length >= room) {
        NUK_ASSERT_RLS("option key path longer than %u characters\n", room - 1);
        return false;
    }
    char* p = out;
    if (prefixLength != 0) {
        std::memcpy(p, m_prefix.GetText(), prefixLength);
        p += prefixLength;
        *p++ = '/';
    }
    std::memcpy(p, m_name.GetText(), nameLength);
    p[nameLength] = 0;
    return true;
}

// Force does three things: it overrides a clear save flag, skips the comparison with the snapshot,
// and selects the Set calls, which take m_mode, over the SetExisting calls, which do not.
int COptionEntry::Store(CConfigFile* cfg, bool force, const void* value) {
    if (cfg == nullptr || (value == nullptr && m_var == nullptr) || (!m_save && !force)) return 0;
    if (value == nullptr) value = m_var;
    if (!force && m_snapshot != nullptr && EqualValues(m_snapshot, value)) return 0;

    char path[CConfigFile::kMaxPathLength + 1];
    if (!BuildKeyPath(path, sizeof path)) return 0;
    switch (m_type) {
    case OT_BOOL: {
        const bool v = *static_cast<const bool*>(value);
        force ? cfg->SetBool(path, v, m_mode) : cfg->SetExistingBool(path, v);
        break;
    }
    case OT_INT: {
        const int v = *static_cast<const int*>(value);
        force ? cfg->SetInt(path, v, m_mode) : cfg->SetExistingInt(path, v);
        break;
    }
    case OT_FLOAT: {
        const float v = *static_cast<const float*>(value);
        force ? cfg->SetFloat(path, v, m_mode) : cfg->SetExistingFloat(path, v);
        break;
    }
    case OT_STRING: {
        const char* v = static_cast<const nuk::CStr*>(value)->GetText();
        force ? cfg->SetString(path, v, m_mode) : cfg->SetExistingString(path, v);
        break;
    }
    case OT_INT_ARRAY: {
        const int* v = static_cast<const int*>(value);
        force ? cfg->SetIntArray(path, v, m_count, m_mode) : cfg->SetExistingIntArray(path, v, m_count);
        break;
    }
    case OT_FLOAT_ARRAY: {
        const float* v = static_cast<const float*>(value);
        force ? cfg->SetFloatArray(path, v, m_count, m_mode) : cfg->SetExistingFloatArray(path, v, m_count);
        break;
    }
    default: NUK_ASSERT_FATAL("Unknown option type"); return 0;
    }
    // An entry made without a variable has no snapshot until a value is first stored through it.
    // The copy is of value, not of the variable, so when the two differ a later unforced Store of
    // the variable still sees a change.
    if (m_snapshot == nullptr) m_snapshot = AllocValue();
    if (m_snapshot != nullptr) CopyValue(m_snapshot, value);
    return 1;
}

// The load flag is not looked at here; COptionSet::Load checks it before calling.
int COptionEntry::LoadFrom(const CConfigFile* cfg) {
    if (cfg == nullptr || m_var == nullptr) return 0;
    char path[CConfigFile::kMaxPathLength + 1];
    if (!BuildKeyPath(path, sizeof path)) return 0;
    switch (m_type) {
    case OT_BOOL: *static_cast<bool*>(m_var) = cfg->GetBool(path); break;
    case OT_INT: *static_cast<int*>(m_var) = cfg->GetInt(path); break;
    case OT_FLOAT: *static_cast<float*>(m_var) = cfg->GetFloat(path); break;
    case OT_STRING: {
        const char* text = cfg->GetString(path);
        if (text == nullptr) return 0;  // missing: the variable keeps its value
        *static_cast<nuk::CStr*>(m_var) = text;
        break;
    }
    case OT_INT_ARRAY:
    case OT_FLOAT_ARRAY: {
        // A stored array of another length gives what it has, never more than the variable holds.
        int* ints = nullptr;
        float* floats = nullptr;
        // Only the getter that fits the type runs, so the other pointer stays null.
        const int stored = m_type == OT_INT_ARRAY ? cfg->GetIntArray(path, &ints) : cfg->GetFloatArray(path, &floats);
        const void* from = m_type == OT_INT_ARRAY ? static_cast<const void*>(ints) : static_cast<const void*>(floats);
        if (from == nullptr || stored <= 0) return 0;  // missing: the variable keeps its value
        // With 2 elements stored and a variable of 3, 8 bytes are copied and the third element
        // keeps its value; with 5 stored, 12 bytes are copied and the rest is ignored.
        std::memcpy(m_var, from, size_t(stored < m_count ? stored : m_count) * 4);
        break;
    }
    default: NUK_ASSERT_FATAL("Unknown option type"); return 0;
    }
    // Without this the next unforced save would take the loaded value for a change made by the
    // program.
    if (m_snapshot != nullptr) CopyValue(m_snapshot, m_var);
    return 1;
}

// The snapshot is left as it was, so a reset that moves the variable away from the last stored
// value is seen as a change by the next unforced save.
void COptionEntry::ResetToDefault() {
    if (m_var != nullptr && m_default != nullptr) CopyValue(m_var, m_default);
}

// =================================================================================================
// COptionSet
// =================================================================================================

COptionSet::COptionSet(int owner, CConfigFile* cfg) : m_cfg(cfg), m_owner(owner) {}

// In a destructor this call reaches this class's Clear, so an override in a derived class does not
// run from here.
COptionSet::~COptionSet() { Clear(); }

nuk::CVector<SPersistenceMode>& COptionSet::GetPersistenceModes(nuk::CVector<SPersistenceMode>& modes) {
    // Nothing is cleared first, so passing the same vector twice lists the modes twice.
    for (const SPersistenceMode& mode : kPersistenceModes) modes.Insert(modes.end(), 1, mode);
    return modes;
}

// Null and an empty path differ: null resets the whole tree, while an empty path matches only
// entries without a prefix and groups without a name.
void COptionSet::ResetToDefaults(const char* path) {
    for (COptionEntry* entry : m_entries)
        if (path == nullptr || entry->GetPrefix() == path) entry->ResetToDefault();
    for (SChildGroup* group : m_groups) {
        if (group->set == nullptr) continue;
        if (path == nullptr) {
            group->set->ResetToDefaults(nullptr);
            continue;
        }
        // For group "a", path "a/b" leaves "/b" and the child gets "b"; path "a" leaves nothing
        // and the child gets an empty path; path "ab" leaves "b" and the group is skipped.
        const unsigned length = group->name.Length();
        if (std::strncmp(path, group->name.GetText(), length) != 0) continue;
        const char* rest = path + length;
        if (*rest == 0) group->set->ResetToDefaults(rest);
        else if (*rest == '/' || *rest == '\\') group->set->ResetToDefaults(rest + 1);
        // Anything else is a longer name that only begins like this group's.
    }
}

int COptionSet::Load(CConfigFile* cfg, bool force) {
    if (cfg == nullptr) cfg = m_cfg;
    if (cfg == nullptr) {
        NUK_ASSERT_RLS("No config file");
        return -1;
    }
    int loaded = 0;
    for (COptionEntry* entry : m_entries)
        if (entry->GetVariable() != nullptr && (entry->GetLoadFlag() || force)) loaded += entry->LoadFrom(cfg);
    // A child loads from the struct found in cfg, not from its own configuration, so a whole tree
    // can be loaded from another one. A group with a clear load flag is passed over with
    // everything below it unless force is set.
    for (SChildGroup* group : m_groups) {
        if (group->set == nullptr || !(group->load || force)) continue;
        // Nothing to load for a child that has no struct here.
        if (CConfigFile* child = cfg->FindStruct(group->name.GetText())) loaded += group->set->Load(child, force);
    }
    return loaded;
}

// Unlike Load, this does not report a missing configuration: Store answers 0 for a null cfg, and
// the result is 0.
int COptionSet::Save(CConfigFile* cfg, bool force) {
    if (cfg == nullptr) cfg = m_cfg;
    int saved = 0;
    for (COptionEntry* entry : m_entries)
        if (entry->GetVariable() != nullptr) saved += entry->Store(cfg, force, nullptr);
    if (cfg == nullptr) return saved;
    for (SChildGroup* group : m_groups) {
        if (group->set == nullptr || !(group->save || force)) continue;
        // An unforced save leaves out a child whose struct does not exist yet, with everything
        // below it.
        CConfigFile* child = force ? cfg->GetStruct(group->name.GetText(), true) : cfg->FindStruct(group->name.GetText());
        if (child != nullptr) saved += group->set->Save(child, force);
    }
    return saved;
}

void COptionSet::RegisterOptions(CConfigFile*) {}

// Deleting a child set clears it in turn, so the whole tree below goes. A set may therefore sit in
// one group only, and pointers got from FindOption, GetOption or GetChildSet must not be used
// afterwards.
void COptionSet::Clear() {
    for (COptionEntry* entry : m_entries) delete entry;
    m_entries.Clear();
    for (SChildGroup* group : m_groups) {
        delete group->set;
        delete group;
    }
    m_groups.Clear();
}

// The typed adders all end here. The new entry goes to the end, so replacing an option changes its
// place in the order. Without replace, a second option of the same name and prefix stays beside
// the first; FindOption and RemoveOption then reach the first one, while Load and Save handle
// both.
COptionEntry* COptionSet::AddOption(CConfigFile* cfg, int type, int mode, const char* name, const void* defaultValue,
                                    int count, void* var, const char* prefix, bool load, bool save, bool replace) {
    if (replace) RemoveOption(name, prefix);
    COptionEntry* entry = new COptionEntry(type, mode, name, prefix, var, defaultValue, count, load, save);
    if (entry == nullptr) return nullptr;
    // Writes the variable's value, which is the default when one was given. Registering does not
    // read what the configuration holds; that takes a later Load.
    entry->Store(cfg, true, nullptr);
    const unsigned size = m_entries.Size();
    m_entries.Insert(m_entries.end(), 1, entry);
    if (m_entries.Size() == size) {  // reported by the vector
        delete entry;
        return nullptr;
    }
    return entry;
}

COptionEntry* COptionSet::AddBoolOption(CConfigFile* cfg, int mode, const char* name, bool defaultValue, bool* var,
                                        const char* prefix, bool load, bool save, bool replace) {
    // The address of a parameter is enough here, because the entry copies the value before this
    // call returns.
    return AddOption(cfg, OT_BOOL, mode, name, &defaultValue, 1, var, prefix, load, save, replace);
}

COptionEntry* COptionSet::AddIntOption(CConfigFile* cfg, int mode, const char* name, int defaultValue, int* var,
                                       const char* prefix, bool load, bool save, bool replace) {
    return AddOption(cfg, OT_INT, mode, name, &defaultValue, 1, var, prefix, load, save, replace);
}

COptionEntry* COptionSet::AddFloatOption(CConfigFile* cfg, int mode, const char* name, float defaultValue, float* var,
                                         const char* prefix, bool load, bool save, bool replace) {
    return AddOption(cfg, OT_FLOAT, mode, name, &defaultValue, 1, var, prefix, load, save, replace);
}

COptionEntry* COptionSet::AddStringOption(CConfigFile* cfg, int mode, const char* name, const char* defaultValue,
                                          nuk::CStr* var, const char* prefix, bool load, bool save, bool replace) {
    const nuk::CStr text(defaultValue);
    // A null default is passed on as null and not as an empty string, so the variable keeps its
    // text.
    return AddOption(cfg, OT_STRING, mode, name, defaultValue != nullptr ? &text : nullptr, 1, var, prefix, load,
                     save, replace);
}

COptionEntry* COptionSet::AddFloatArrayOption(CConfigFile* cfg, int mode, const char* name, const float* defaults,
                                              int count, float* var, const char* prefix, bool load, bool save,
                                              bool replace) {
    // The entry copies count elements of 4 bytes from defaults into var, so both must hold at
    // least that many.
    return AddOption(cfg, OT_FLOAT_ARRAY, mode, name, defaults, count, var, prefix, load, save, replace);
}

COptionEntry* COptionSet::AddIntArrayOption(CConfigFile* cfg, int mode, const char* name, const int* defaults,
                                            int count, int* var, const char* prefix, bool load, bool save,
                                            bool replace) {
    return AddOption(cfg, OT_INT_ARRAY, mode, name, defaults, count, var, prefix, load, save, replace);
}

COptionEntry* COptionSet::FindOption(const char* name, const char* prefix) const {
    if (prefix == nullptr) prefix = "";
    for (COptionEntry* entry : m_entries)
        if (entry->GetName() == name && entry->GetPrefix() == prefix) return entry;
    return nullptr;
}

bool COptionSet::RemoveOption(const char* name, const char* prefix) {
    if (prefix == nullptr) prefix = "";
    for (COptionEntry*& entry : m_entries) {
        if (entry->GetName() == name && entry->GetPrefix() == prefix) {
            delete entry;
            // entry refers to the slot inside the vector, so its address tells Erase what to take
            // out. The walk must end here, because erasing changes the vector it runs over. The
            // key in the configuration stays.
            m_entries.Erase(&entry);
            return true;
        }
    }
    return false;
}

void COptionSet::AddChildGroup(const char* name, COptionSet* set, bool load, bool save) {
    if (name == nullptr) name = "";
    // A set that already has a configuration keeps it, and nothing is written. Otherwise only set
    // itself receives one: groups added to it earlier keep theirs, null or not, although the
    // forced save writes their values too.
    if (set != nullptr && set->m_cfg == nullptr && m_cfg != nullptr && name[0] != 0) {
        set->m_cfg = m_cfg->GetStruct(name, true);
        if (set->m_cfg != nullptr) set->Save(set->m_cfg, true);
    }
    SChildGroup* group = new SChildGroup{name, set, load, save};
    if (group == nullptr) return;
    const unsigned size = m_groups.Size();
    m_groups.Insert(m_groups.end(), 1, group);
    if (m_groups.Size() == size) delete group;  // reported by the vector
}

bool COptionSet::RemoveChildGroup(COptionSet* set) {
    if (set == nullptr) return false;
    for (SChildGroup*& group : m_groups) {
        if (group->set == set) {
            // group refers to the slot that Erase changes, so the pointer is saved first. The
            // group leaves the list before its set is deleted, so m_groups does not hold a dying
            // set.
            SChildGroup* found = group;
            m_groups.Erase(&group);
            delete found->set;
            delete found;
            return true;
        }
    }
    return false;
}
