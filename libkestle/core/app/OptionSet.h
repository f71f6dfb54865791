#pragma once
// Option sets: program variables bound to keys of the configuration (CConfigFile).
//
// Each option names a variable, its type, a default and a persistence mode; the set loads
// all its variables from a configuration, saves them back (only those that changed since
// they were last loaded or stored, unless forced), resets them to their defaults, and nests
// child sets under named sub-structs. The persistence mode is the group the option's key gets
// in the configuration, so an "ommNoSave" option (group 0) is never written into a file.

#include "NUK/Str.h"
#include "NUK/Vector.h"

class CConfigFile;

// Option types. Arrays hold a fixed count of 32-bit elements.
enum {
    OT_BOOL = 0,
    OT_INT = 1,
    OT_INT_ARRAY = 2,
    OT_FLOAT = 3,
    OT_FLOAT_ARRAY = 4,
    OT_STRING = 5,  // nuk::CStr
};

// Persistence modes (configuration groups).
enum {
    ommNoSave = 0,
    ommApp = 1,
    ommAppPers = 3,
    ommSystem = 4,
    ommSystemPers = 12,
};

struct SPersistenceMode {
    const char* name;
    int value;
};

// One option. Its key path is prefix + "/" + name, or name for an empty prefix; a path
// longer than CConfigFile::kMaxPathLength is refused (reported) and the option then neither
// loads nor stores.
class COptionEntry {
public:
    // A bound option: var (not owned; null for none) takes a copy of defaultValue (none when
    // null) and the snapshot takes var's value. count: array elements (1 for other types).
    COptionEntry(int type, int mode, const char* name, const char* prefix, void* var,
                 const void* defaultValue, int count, bool load, bool save);
    virtual ~COptionEntry();
    COptionEntry(const COptionEntry&) = delete;
    COptionEntry& operator=(const COptionEntry&) = delete;

    // Writes value (null: the variable's) into cfg at the key path, unless cfg is null, there
    // is nothing to write, or the save flag is clear and force is not set; without force also
    // unless the value equals the snapshot. With force the key (and its structs) is made with
    // the mode as its group; without it only an existing key is changed. The snapshot takes
    // the value. Answers 1 when written, else 0.
    int Store(CConfigFile* cfg, bool force, const void* value);
    // Reads the key into the variable and the snapshot. A missing bool, int or float reads as
    // false or 0; a missing string or array leaves the variable as it is. Answers 1 when the
    // variable was set, else 0.
    int LoadFrom(const CConfigFile* cfg);
    // Copies the default into the variable when both exist.
    void ResetToDefault();

    // Writes the key path into out (room bytes); false when it does not fit.
    bool BuildKeyPath(char* out, unsigned room) const;

    int GetType() const { return m_type; }
    int GetMode() const { return m_mode; }
    const nuk::CStr& GetName() const { return m_name; }
    const nuk::CStr& GetPrefix() const { return m_prefix; }
    void* GetVariable() const { return m_var; }
    int GetCount() const { return m_count; }
    bool GetLoadFlag() const { return m_load; }
    bool GetSaveFlag() const { return m_save; }

private:
    // Value operations of the entry's type; an unknown type or a null value is reported.
    void* AllocValue() const;
    void FreeValue(void* value) const;
    bool EqualValues(const void* a, const void* b) const;
    void CopyValue(void* to, const void* from) const;

    int m_type;
    int m_mode;
    nuk::CStr m_name;
    nuk::CStr m_prefix;
    void* m_var;       // not owned
    void* m_default;   // owned; null when none was given
    void* m_snapshot;  // owned; the value last loaded or stored; null without a variable
    int m_count;       // array elements
    bool m_load;
    bool m_save;
};

class COptionSet {
public:
    COptionSet(int owner, CConfigFile* cfg);
    // Clears the set: every entry and child set is deleted.
    virtual ~COptionSet();
    COptionSet(const COptionSet&) = delete;
    COptionSet& operator=(const COptionSet&) = delete;

    // Appends "ommApp", "ommAppPers", "ommSystem", "ommSystemPers", "ommNoSave" (1, 3, 4, 12,
    // 0) to modes and answers it.
    virtual nuk::CVector<SPersistenceMode>& GetPersistenceModes(nuk::CVector<SPersistenceMode>& modes);
    // Copies the defaults into the variables of the entries whose prefix is path (all of
    // them for null), then into the child groups': all of a child's for null, else, when path
    // is the group's name or begins with it and a '/' or '\', the child's below the rest.
    virtual void ResetToDefaults(const char* path);
    // Loads every entry whose load flag is set (every one with force) from cfg (null: the
    // set's own configuration), then each such child group from the sub-struct of its name
    // (a child whose sub-struct is missing loads nothing). Answers the number loaded; -1
    // (reported "No config file") when there is no configuration.
    virtual int Load(CConfigFile* cfg, bool force);
    // Stores every entry whose save flag is set (every one with force; unchanged ones only
    // with force) into cfg (null: the set's own configuration), then each such child group
    // into the sub-struct of its name (made only with force). Answers the number stored.
    virtual int Save(CConfigFile* cfg, bool force);
    // Registers the set's options; nothing here.
    virtual void RegisterOptions(CConfigFile* cfg);
    // Deletes every entry and child group with its set.
    virtual void Clear();

    void SetConfig(CConfigFile* cfg) { m_cfg = cfg; }
    CConfigFile* GetConfig() const { return m_cfg; }
    int GetOwner() const { return m_owner; }

    // Adds an option of var (not owned) with a copy of the default (copied into var too),
    // stored into cfg with force (nothing when cfg is null). With replace the option of the
    // same name and prefix is removed first. A null prefix counts as "". Answer the entry.
    COptionEntry* AddBoolOption(CConfigFile* cfg, int mode, const char* name, bool defaultValue, bool* var,
                                const char* prefix, bool load, bool save, bool replace);
    COptionEntry* AddIntOption(CConfigFile* cfg, int mode, const char* name, int defaultValue, int* var,
                               const char* prefix, bool load, bool save, bool replace);
    COptionEntry* AddFloatOption(CConfigFile* cfg, int mode, const char* name, float defaultValue, float* var,
                                 const char* prefix, bool load, bool save, bool replace);
    COptionEntry* AddStringOption(CConfigFile* cfg, int mode, const char* name, const char* defaultValue,
                                  nuk::CStr* var, const char* prefix, bool load, bool save, bool replace);
    // Arrays of count elements; defaults may be null (no default).
    COptionEntry* AddFloatArrayOption(CConfigFile* cfg, int mode, const char* name, const float* defaults,
                                      int count, float* var, const char* prefix, bool load, bool save,
                                      bool replace);
    COptionEntry* AddIntArrayOption(CConfigFile* cfg, int mode, const char* name, const int* defaults, int count,
                                    int* var, const char* prefix, bool load, bool save, bool replace);

    // The first entry of that name and prefix (null prefix: ""), or null.
    COptionEntry* FindOption(const char* name, const char* prefix) const;
    // Deletes that entry; false when there is none.
    bool RemoveOption(const char* name, const char* prefix);

    // Appends set as the child group name; the group owns the set from now on. When set has
    // no configuration, this set has one and name is not empty, set's configuration becomes
    // the sub-struct name of it (made when missing) and set is saved into it with force.
    void AddChildGroup(const char* name, COptionSet* set, bool load, bool save);
    // Removes the first child group holding set and deletes set; false when none holds it.
    bool RemoveChildGroup(COptionSet* set);

    unsigned GetOptionCount() const { return m_entries.Size(); }
    COptionEntry* GetOption(unsigned i) const { return m_entries[i]; }
    unsigned GetChildGroupCount() const { return m_groups.Size(); }
    // Child group i's set and name (i < GetChildGroupCount()).
    COptionSet* GetChildSet(unsigned i) const { return m_groups[i]->set; }
    const nuk::CStr& GetChildName(unsigned i) const { return m_groups[i]->name; }

protected:
    COptionEntry* AddOption(CConfigFile* cfg, int type, int mode, const char* name, const void* defaultValue,
                            int count, void* var, const char* prefix, bool load, bool save, bool replace);

private:
    struct SChildGroup {
        nuk::CStr name;
        COptionSet* set;  // owned
        bool load;
        bool save;
    };

    CConfigFile* m_cfg;  // not owned; may be null
    int m_owner;
    nuk::CVector<COptionEntry*> m_entries;  // owned
    nuk::CVector<SChildGroup*> m_groups;    // owned, with their sets
};
