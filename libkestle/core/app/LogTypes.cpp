/*
 * Keeps a tree of named log types under one root, each type with a prefix, a priority and an
 * option set. Create looks a name up from the root, makes a placeholder for a parent it does not
 * find, and fills that placeholder in when its own Create call comes. Each type's options hang
 * below the shared root options, so the tree and the root options are built and taken down
 * together. A static object at the end builds the default types at start-up and destroys the tree
 * at exit.
 */
#include "libkestle/core/app/LogTypes.h"

#include <cstring>

namespace {

// Constant-initialised to null before any constructor runs, so Create can test it even during
// static initialisation.
CLogType* s_root = nullptr;
CLogTypeOptions* s_rootOptions = nullptr;

void SetColour(float* colour, float red, float green, float blue) {
    colour[0] = red;
    colour[1] = green;
    colour[2] = blue;
}

}  // namespace

// =================================================================================================
// CLogTypeOptions
// =================================================================================================

CLogTypeOptions::CLogTypeOptions(int owner, CConfigFile* cfg, bool skipRegistration) : COptionSet(owner, cfg) {
    if (!skipRegistration) RegisterOptions(cfg);
}

void CLogTypeOptions::RegisterOptions(CConfigFile* cfg) {
    static const float kUnsetColour[3] = {-1.f, -1.f, -1.f};
    AddIntOption(cfg, ommAppPers, "log", 2, &log, "", true, true, false);
    AddIntOption(cfg, ommAppPers, "show", 2, &show, "", true, true, false);
    AddIntOption(cfg, ommAppPers, "expand", 2, &expand, "", true, true, false);
    AddIntOption(cfg, ommAppPers, "priority", -1, &priority, "", true, true, false);
    AddBoolOption(cfg, ommAppPers, "forceShow", false, &forceShow, "", true, true, false);
    AddFloatArrayOption(cfg, ommApp, "textColor", kUnsetColour, 3, textColor, "", true, true, false);
    AddFloatArrayOption(cfg, ommApp, "bgColor", kUnsetColour, 3, bgColor, "", true, true, false);
}

// =================================================================================================
// CLogType
// =================================================================================================

CLogType::~CLogType() {
    // Children go first, while the root options still exist for them to leave. A child does not
    // touch this list, so a type deleted alone must be unhooked by Destroy beforehand.
    for (CLogType* child : m_children) delete child;
    m_children.Clear();
    if (this == s_root) {
        // The root's options are the root options, which hold what is left of the others.
        s_root = nullptr;
        delete s_rootOptions;
        s_rootOptions = nullptr;
    } else {
        ReleaseOptions(m_options);
    }
    m_options = nullptr;
}

CLogType* CLogType::GetRoot() { return s_root; }
CLogTypeOptions* CLogType::GetRootOptions() { return s_rootOptions; }

// Expects no root. If the root itself cannot be allocated, the options stay and the next call
// reuses them.
void CLogType::CreateRoot() {
    if (s_rootOptions == nullptr) {
        s_rootOptions = new CLogTypeOptions(0, nullptr, false);
        if (s_rootOptions == nullptr) return;
        s_rootOptions->log = 1;
        s_rootOptions->show = 1;
        s_rootOptions->expand = 0;
    }
    CLogType* root = new CLogType;
    if (root == nullptr) return;
    root->m_name = "ROOT";
    root->m_priority = 0;
    root->m_options = s_rootOptions;
    root->m_complete = true;
    s_root = root;
}

void CLogType::ReleaseOptions(CLogTypeOptions* options) {
    // Every type's set was added to the root options, which own it; once they are gone the
    // set has gone with them.
    if (options != nullptr && s_rootOptions != nullptr) s_rootOptions->RemoveChildGroup(options);
}

// A type counts as its own ancestor; a null type answers false.
bool CLogType::IsAncestorOf(const CLogType* type) const {
    for (; type != nullptr; type = type->m_parent)
        if (type == this) return true;
    return false;
}

// The starting type is not tested itself, only what lies below it; a null from means the root.
CLogType* CLogType::Find(const char* name, CLogType* from) {
    if (name == nullptr) return nullptr;
    if (from == nullptr) from = s_root;
    if (from == nullptr) return nullptr;
    // Direct children are compared before any descent, so the nearer match wins.
    for (CLogType* child : from->m_children)
        if (child->m_name == name) return child;
    for (CLogType* child : from->m_children)
        if (CLogType* found = Find(name, child)) return found;
    return nullptr;
}

// Only appends: a type that already has a parent must first go through Destroy(type, false), or
// two lists would hold it and delete it twice.
void CLogType::SetParent(CLogType* type, CLogType* parent) {
    if (type == nullptr) return;
    if (parent == nullptr) parent = s_root;
    type->m_parent = parent;
    if (parent != nullptr) parent->m_children.Insert(parent->m_children.end(), 1, type);
}

void CLogType::Destroy(CLogType* type, bool deleteIt) {
    if (type == nullptr) return;
    if (CLogType* parent = type->m_parent) {
        for (CLogType*& child : parent->m_children) {
            if (child == type) {
                // Erasing shifts the list under the loop, hence the immediate break.
                parent->m_children.Erase(&child);
                break;
            }
        }
        type->m_parent = nullptr;
    }
    if (deleteIt) delete type;
}

// Answers null for a name already complete, a parent that is the type itself or lies below it, or
// a failed allocation. The given options are attached only after the last of these exits.
CLogType* CLogType::Create(const char* name, const char* parentName, const char* description, int priority,
                           CLogTypeOptions* options) {
    if (name == nullptr) name = "";
    // Without this test the type would be hung below a placeholder bearing its own name.
    if (parentName != nullptr && std::strcmp(parentName, name) == 0) return nullptr;
    if (s_root == nullptr) CreateRoot();
    if (s_root == nullptr) return nullptr;

    CLogType* type = Find(name, nullptr);
    if (type != nullptr && type->m_complete) return nullptr;

    CLogType* parent = s_root;
    if (parentName != nullptr) {
        parent = Find(parentName, nullptr);
        if (parent == nullptr) {
            // With B unknown, Create("A", "B") puts B under the root with priority 8 and marks it
            // incomplete, so a later Create("B", ...) completes it instead of being refused.
            parent = Create(parentName, nullptr, nullptr, -1, nullptr);
            if (parent == nullptr) return nullptr;
            parent->m_complete = false;
        }
    }

    const bool isNew = type == nullptr;
    if (isNew) {
        type = new CLogType;
        if (type == nullptr) return nullptr;
    } else {
        // A placeholder hung below its own future child would leave the tree.
        if (type->IsAncestorOf(parent)) return nullptr;
        // Detaches without deleting, so the children already hung below the placeholder move with
        // it.
        Destroy(type, false);
        SetParent(type, parent);
    }

    type->m_name = name;
    // For INFO, a null description gives "<INFO> "; an empty one gives no prefix at all.
    if (description == nullptr) {
        type->m_prefix = "<";
        type->m_prefix.Append(name, unsigned(std::strlen(name)));
        type->m_prefix.Append("> ", 2);
    } else if (description[0] == 0) {
        type->m_prefix = "";
    } else {
        type->m_prefix = "<";
        type->m_prefix.Append(description, unsigned(std::strlen(description)));
        type->m_prefix.Append("> ", 2);
    }
    type->m_priority = priority < 0 ? 8 : priority;

    // This allocation may fail too; the type is then kept with null options, which CreateDefaults
    // checks for.
    if (options == nullptr) options = new CLogTypeOptions(0, nullptr, false);
    // The placeholder's set leaves the root options before it goes, so that they hold no
    // set that no longer exists.
    CLogTypeOptions* previous = type->m_options;
    type->m_options = options;
    if (previous != nullptr && previous != options) ReleaseOptions(previous);
    // The root options exist whenever the root does, since CreateRoot makes them first.
    if (options != nullptr && previous != options) s_rootOptions->AddChildGroup(name, options, true, true);

    type->m_complete = true;
    // A placeholder was already moved above; hanging it again would list it twice.
    if (isNew) SetParent(type, parent);
    return type;
}

void CLogType::CreateDefaults() {
    struct SDefault {
        const char* name;
        const char* parent;
        int priority;
    };
    static const SDefault kDefaults[] = {
        {"BASIC", nullptr, -1},    {"INFO", "BASIC", 2},    {"DEBUG", "BASIC", 3}, {"LOAD_ERROR", "BASIC", 4},
        {"LOAD_OK", "BASIC", 5}, {"WARNING", "BASIC", 6}, {"ERROR", "BASIC", 7},
    };
    // BASIC comes first so the others find it complete. On a second run Create answers null for
    // names still in the tree, leaving their colours alone.
    for (const SDefault& entry : kDefaults) {
        CLogType* type = Create(entry.name, entry.parent, nullptr, entry.priority, nullptr);
        if (type == nullptr || type->m_options == nullptr) continue;
        CLogTypeOptions* options = type->m_options;
        if (std::strcmp(entry.name, "WARNING") == 0) {
            SetColour(options->textColor, 0.f, 0.f, 0.f);
            SetColour(options->bgColor, 1.f, 1.f, 0.f);
        } else if (std::strcmp(entry.name, "LOAD_ERROR") == 0 || std::strcmp(entry.name, "ERROR") == 0) {
            SetColour(options->textColor, 0.f, 0.f, 0.f);
            SetColour(options->bgColor, 1.f, 0.f, 0.f);
        }
    }
}

namespace {

// The default types exist from start-up; the tree goes at exit.
struct SLogTypeTree {
    SLogTypeTree() { CLogType::CreateDefaults(); }
    ~SLogTypeTree() {
        // Deleting the root takes every type below it along and clears both static pointers.
        if (CLogType* root = CLogType::GetRoot()) CLogType::Destroy(root, true);
    }
};

SLogTypeTree s_tree;

}  // namespace
