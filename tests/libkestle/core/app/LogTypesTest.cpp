/*
 * Checks the tree of log types together with the option sets that belong to them. Create hangs a
 * type under a named parent and enters its options as a child group of the root options under the
 * same name, so the tests look at both structures after a change. A parent that does not exist yet
 * is made as an incomplete placeholder, which a later Create fills in. Destroy either takes a type
 * off the tree or deletes it with its children and options. Because the tree outlives each test,
 * group and child counts are compared with values read beforehand.
 */
#include "libkestle/core/app/LogTypes.h"

#include <gtest/gtest.h>

#include <string>

#include "libkestle/core/app/ConfigFile.h"

// The tree is process-wide: every test removes the types it made.

namespace {

// The child groups of the root options named name.
int GroupsNamed(const char* name) {
    // Counting instead of stopping at the first match exposes a stale group left beside its
    // replacement, which would give 2.
    const CLogTypeOptions* root = CLogType::GetRootOptions();
    int count = 0;
    for (unsigned i = 0; i < root->GetChildGroupCount(); ++i)
        if (root->GetChildName(i) == name) ++count;
    return count;
}

// Gives the first set with this name, or null, so that its address can be compared with the
// options the type itself holds.
COptionSet* GroupSet(const char* name) {
    const CLogTypeOptions* root = CLogType::GetRootOptions();
    for (unsigned i = 0; i < root->GetChildGroupCount(); ++i)
        if (root->GetChildName(i) == name) return root->GetChildSet(i);
    return nullptr;
}

// The root type has no group of its own: its options are the root options that hold the groups of
// the other types.
TEST(LogTypesTest, DefaultTypesExistFromStartUp) {
    const CLogType* root = CLogType::GetRoot();
    ASSERT_NE(nullptr, root);
    EXPECT_STREQ("ROOT", root->GetName());
    EXPECT_STREQ("", root->GetPrefix());
    EXPECT_EQ(0, root->GetPriority());
    EXPECT_EQ(CLogType::GetRootOptions(), root->GetOptions());
    EXPECT_EQ(1, root->GetOptions()->log);
    EXPECT_EQ(1, root->GetOptions()->show);
    EXPECT_EQ(0, root->GetOptions()->expand);

    CLogType* basic = CLogType::Find("BASIC", nullptr);
    ASSERT_NE(nullptr, basic);
    EXPECT_EQ(root, basic->GetParent());
    EXPECT_EQ(8, basic->GetPriority());
    EXPECT_STREQ("<BASIC> ", basic->GetPrefix());

    const char* kNames[] = {"INFO", "DEBUG", "LOAD_ERROR", "LOAD_OK", "WARNING", "ERROR"};
    // The six are checked by position, so they must stay the first children of BASIC and in this
    // order. More may follow them.
    ASSERT_GE(basic->GetChildCount(), 6u);
    for (unsigned i = 0; i < 6; ++i) {
        const CLogType* type = basic->GetChild(i);
        EXPECT_STREQ(kNames[i], type->GetName());
        // Priorities run from 2 for INFO to 7 for ERROR, just below the 8 of BASIC itself.
        EXPECT_EQ(int(i) + 2, type->GetPriority());
        EXPECT_EQ("<" + std::string(kNames[i]) + "> ", type->GetPrefix());
        EXPECT_TRUE(type->IsComplete());
        EXPECT_EQ(1, GroupsNamed(kNames[i]));
        EXPECT_EQ(type->GetOptions(), GroupSet(kNames[i]));
    }

    // INFO has the values that a newly registered option set gets: log 2, priority -1 and -1 in
    // the background colour. WARNING and ERROR replace the colours with their own.
    const CLogTypeOptions* info = CLogType::Find("INFO", nullptr)->GetOptions();
    EXPECT_EQ(2, info->log);
    EXPECT_EQ(-1, info->priority);
    EXPECT_EQ(-1.f, info->bgColor[0]);
    const CLogTypeOptions* warning = CLogType::Find("WARNING", nullptr)->GetOptions();
    EXPECT_EQ(0.f, warning->textColor[0]);
    EXPECT_EQ(1.f, warning->bgColor[1]);
    EXPECT_EQ(0.f, warning->bgColor[2]);
    const CLogTypeOptions* error = CLogType::Find("ERROR", nullptr)->GetOptions();
    EXPECT_EQ(1.f, error->bgColor[0]);
    EXPECT_EQ(0.f, error->bgColor[1]);
}

// The search goes down through all levels, so ERROR is found from the root although it hangs under
// BASIC. The starting type is not part of the search, which is why ROOT is not found, and case
// matters.
TEST(LogTypesTest, FindSearchesBelowTheGivenType) {
    CLogType* error = CLogType::Find("ERROR", nullptr);
    ASSERT_NE(nullptr, error);
    EXPECT_STREQ("BASIC", error->GetParent()->GetName());
    EXPECT_EQ(error, CLogType::Find("ERROR", CLogType::Find("BASIC", nullptr)));
    // INFO and ERROR are siblings, so a search below INFO does not reach ERROR.
    EXPECT_EQ(nullptr, CLogType::Find("ERROR", CLogType::Find("INFO", nullptr)));
    EXPECT_EQ(nullptr, CLogType::Find("ROOT", nullptr));
    EXPECT_EQ(nullptr, CLogType::Find("error", nullptr));
}

// Create returns null for a name whose type is already complete, and must do so before it enters
// the new options in the root options.
TEST(LogTypesTest, CompleteTypeIsNotMadeTwice) {
    const unsigned groups = CLogType::GetRootOptions()->GetChildGroupCount();
    auto* options = new CLogTypeOptions(0, nullptr, false);
    EXPECT_EQ(nullptr, CLogType::Create("INFO", nullptr, nullptr, 2, options));
    EXPECT_EQ(groups, CLogType::GetRootOptions()->GetChildGroupCount());
    delete options;  // refused: still the caller's
}

// A null description puts the type's name in the prefix, other text replaces the name, and an
// empty one leaves no prefix at all. A null parent name means the root. The priority -5 is not
// kept: T_NAMED ends with 8, the same as its parent BASIC.
TEST(LogTypesTest, PrefixAndPriorityFollowTheArguments) {
    CLogType* named = CLogType::Create("T_NAMED", "BASIC", nullptr, -5, nullptr);
    CLogType* described = CLogType::Create("T_DESCRIBED", nullptr, "net", 9, nullptr);
    CLogType* bare = CLogType::Create("T_BARE", nullptr, "", 0, nullptr);
    ASSERT_TRUE(named && described && bare);
    EXPECT_STREQ("<T_NAMED> ", named->GetPrefix());
    EXPECT_EQ(8, named->GetPriority());
    EXPECT_STREQ("BASIC", named->GetParent()->GetName());
    EXPECT_STREQ("<net> ", described->GetPrefix());
    EXPECT_EQ(CLogType::GetRoot(), described->GetParent());
    EXPECT_STREQ("", bare->GetPrefix());
    EXPECT_EQ(0, bare->GetPriority());
    // Passing true also deletes the options, so the group disappears along with the type.
    for (CLogType* type : {named, described, bare}) CLogType::Destroy(type, true);
    EXPECT_EQ(0, GroupsNamed("T_NAMED"));
    EXPECT_EQ(nullptr, CLogType::Find("T_NAMED", nullptr));
}

// T_PARENT is unknown when T_CHILD asks for it, so Create makes two types, and two groups are
// added to the root options.
TEST(LogTypesTest, PlaceholderIsCompletedInPlaceAndItsOldOptionsLeave) {
    const unsigned groups = CLogType::GetRootOptions()->GetChildGroupCount();
    CLogType* child = CLogType::Create("T_CHILD", "T_PARENT", "child", 5, nullptr);
    ASSERT_NE(nullptr, child);
    CLogType* placeholder = CLogType::Find("T_PARENT", nullptr);
    ASSERT_NE(nullptr, placeholder);
    EXPECT_FALSE(placeholder->IsComplete());
    EXPECT_EQ(CLogType::GetRoot(), placeholder->GetParent());
    EXPECT_EQ(placeholder, child->GetParent());
    EXPECT_STREQ("<child> ", child->GetPrefix());
    EXPECT_EQ(groups + 2, CLogType::GetRootOptions()->GetChildGroupCount());

    auto* options = new CLogTypeOptions(0, nullptr, false);
    options->show = 0;
    // The type is filled in at its old address. A new object would leave the child and any pointer
    // already held on the old one.
    CLogType* completed = CLogType::Create("T_PARENT", nullptr, "", 1, options);
    EXPECT_EQ(placeholder, completed);
    EXPECT_TRUE(completed->IsComplete());
    EXPECT_STREQ("", completed->GetPrefix());
    EXPECT_EQ(1, completed->GetPriority());
    EXPECT_EQ(options, completed->GetOptions());
    ASSERT_EQ(1u, completed->GetChildCount());
    EXPECT_EQ(child, completed->GetChild(0));

    // The placeholder's set is gone from the root options, not left behind dangling.
    EXPECT_EQ(1, GroupsNamed("T_PARENT"));
    // The caller's set takes the place of the placeholder's, so the group count stays the same.
    EXPECT_EQ(options, GroupSet("T_PARENT"));
    EXPECT_EQ(groups + 2, CLogType::GetRootOptions()->GetChildGroupCount());
    CConfigFile cfg;
    EXPECT_GT(CLogType::GetRootOptions()->Save(&cfg, true), 0);  // touches every child set
    // Each group is saved in a struct named after its type. The 0 comes from the options passed
    // in, the 2 is the default that T_CHILD got.
    EXPECT_EQ(0, cfg.GetInt("T_PARENT/show"));
    EXPECT_EQ(2, cfg.GetInt("T_CHILD/show"));

    CLogType::Destroy(completed, true);  // the child goes with it
    EXPECT_EQ(nullptr, CLogType::Find("T_CHILD", nullptr));
    EXPECT_EQ(groups, CLogType::GetRootOptions()->GetChildGroupCount());
}

// A type named as its own parent is refused before anything is made, so not even a placeholder
// stays behind.
TEST(LogTypesTest, TypeCannotBecomeItsOwnAncestor) {
    EXPECT_EQ(nullptr, CLogType::Create("T_SELF", "T_SELF", nullptr, 1, nullptr));
    EXPECT_EQ(nullptr, CLogType::Find("T_SELF", nullptr));

    CLogType* a = CLogType::Create("T_A", "T_P", nullptr, 1, nullptr);
    ASSERT_NE(nullptr, a);
    CLogType* p = CLogType::Find("T_P", nullptr);
    // T_P is the placeholder above T_A. Completing it under T_A would close the loop T_P, T_A, T_P
    // and cut both off from the root, so Create refuses and leaves the tree as it was.
    EXPECT_EQ(nullptr, CLogType::Create("T_P", "T_A", nullptr, 1, nullptr));
    EXPECT_FALSE(p->IsComplete());
    EXPECT_EQ(CLogType::GetRoot(), p->GetParent());
    EXPECT_EQ(p, a->GetParent());
    // This removes T_A as well, since it hangs under T_P.
    CLogType::Destroy(p, true);
}

// Passing false to Destroy just unhooks the type. The object and its option group live on, and
// until SetParent hangs it up again the caller's pointer is the way to reach it.
TEST(LogTypesTest, DetachedTypeCanBeHungElsewhere) {
    CLogType* type = CLogType::Create("T_MOVED", nullptr, nullptr, 1, nullptr);
    ASSERT_NE(nullptr, type);
    CLogType* basic = CLogType::Find("BASIC", nullptr);
    const unsigned children = basic->GetChildCount();
    CLogType::Destroy(type, false);
    EXPECT_EQ(nullptr, CLogType::Find("T_MOVED", nullptr));
    EXPECT_EQ(1, GroupsNamed("T_MOVED"));
    CLogType::SetParent(type, basic);
    EXPECT_EQ(children + 1, basic->GetChildCount());
    EXPECT_EQ(type, CLogType::Find("T_MOVED", basic));
    // Passing true this time deletes the type, so the pointer must not be used afterwards.
    CLogType::Destroy(type, true);
    EXPECT_EQ(children, basic->GetChildCount());
    EXPECT_EQ(0, GroupsNamed("T_MOVED"));
}

// Giving a configuration to the constructor registers the options there at once, with their
// defaults.
TEST(LogTypesTest, OptionsRegisterIntoAConfiguration) {
    CConfigFile cfg;
    CLogTypeOptions options(0, &cfg, false);
    EXPECT_EQ(7u, options.GetOptionCount());
    EXPECT_EQ(2, cfg.GetInt("log"));
    EXPECT_EQ(-1, cfg.GetInt("priority"));
    // The group is the option's persistence mode; 3 is ommAppPers.
    EXPECT_EQ(3, cfg.GetGroup("forceShow", CFG_BOOL));
    float* colour = nullptr;
    ASSERT_EQ(3, cfg.GetFloatArray("bgColor", &colour));
    EXPECT_EQ(-1.f, colour[1]);
    // With the last argument true nothing is registered, even though a configuration is given.
    CLogTypeOptions skipped(0, &cfg, true);
    EXPECT_EQ(0u, skipped.GetOptionCount());
}

}  // namespace
