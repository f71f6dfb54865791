#pragma once
// Log types: the process-wide tree of named message categories under the root "ROOT".
//
// Each type has a display prefix ("<INFO> ") and display options (log, show, expand,
// priority, forced showing, text and background colours) kept as an option set, so that a log
// view can filter and colour messages per type and the settings can live in the
// configuration. The option sets of all types are child groups of the root options, which
// own them; a type releases its set through the root options. The default types are made at
// start-up and the whole tree is deleted at exit. One thread uses the tree.

#include "NUK/Vector.h"
#include "NUK/happystring.h"
#include "libkestle/core/app/OptionSet.h"

// The display options of one type.
class CLogTypeOptions : public COptionSet {
public:
    // Registers the seven options into cfg (may be null) unless skipRegistration is set.
    CLogTypeOptions(int owner, CConfigFile* cfg, bool skipRegistration);

    // "log", "show", "expand" (int, 2), "priority" (int, -1), "forceShow" (bool, false), all
    // "ommAppPers"; "textColor" and "bgColor" (3 floats, -1 = not set), "ommApp".
    void RegisterOptions(CConfigFile* cfg) override;

    int log = 2;
    int show = 2;
    int expand = 2;
    int priority = -1;
    bool forceShow = false;
    float textColor[3] = {-1.f, -1.f, -1.f};  // red, green, blue
    float bgColor[3] = {-1.f, -1.f, -1.f};
};

class CLogType {
public:
    // A complete type name below the type parentName (the root for null), with the prefix
    // "<description> " ("" for an empty description, "<name> " for null), the priority (8
    // when negative) and options (a new default set when null; the tree owns it from now on).
    // A parent that does not exist yet is made as a placeholder below the root; a placeholder
    // of this name is completed in place and keeps its children. Answers null, leaving
    // options to the caller, when a complete type of that name exists or the parent is this
    // type or lies below it.
    static CLogType* Create(const char* name, const char* parentName, const char* description, int priority,
                            CLogTypeOptions* options);
    // The type of that name below from (the root for null): from's children first, in order,
    // then the same search below each child in order. Null when none.
    static CLogType* Find(const char* name, CLogType* from);
    // Sets type's parent (the root for null) and appends it to the parent's children; type
    // must not be listed with another parent.
    static void SetParent(CLogType* type, CLogType* parent);
    // Removes type from its parent's children; with deleteIt deletes it with everything below
    // it. Deleting the root deletes the whole tree and the root options.
    static void Destroy(CLogType* type, bool deleteIt);
    // "BASIC" below the root, then "INFO", "DEBUG", "LOAD_ERROR", "LOAD_OK", "WARNING" and
    // "ERROR" below it, with the console's message-type numbers as priorities.
    static void CreateDefaults();

    // The root (null until the first Create) and the root options (the child groups are the
    // option sets of all types).
    static CLogType* GetRoot();
    static CLogTypeOptions* GetRootOptions();

    const char* GetName() const { return m_name.GetText(); }
    const char* GetPrefix() const { return m_prefix.GetText(); }
    int GetPriority() const { return m_priority; }
    CLogTypeOptions* GetOptions() const { return m_options; }
    CLogType* GetParent() const { return m_parent; }
    unsigned GetChildCount() const { return m_children.Size(); }
    CLogType* GetChild(unsigned i) const { return m_children[i]; }
    // False for a placeholder made because another type named it as its parent.
    bool IsComplete() const { return m_complete; }

private:
    CLogType() = default;
    // Deletes the children first, then releases the options.
    ~CLogType();
    CLogType(const CLogType&) = delete;
    CLogType& operator=(const CLogType&) = delete;

    static void CreateRoot();
    // Releases a type's option set (not the root's) through the root options.
    static void ReleaseOptions(CLogTypeOptions* options);
    bool IsAncestorOf(const CLogType* type) const;

    CLogType* m_parent = nullptr;     // null for the root
    nuk::happystring m_name;
    nuk::happystring m_prefix;
    int m_priority = 0;
    CLogTypeOptions* m_options = nullptr;  // held through the root options
    nuk::CVector<CLogType*> m_children;    // owned
    bool m_complete = false;
};
