/*
 * Checks how an option set keeps program variables and a configuration in step. Adding an option
 * sets its variable to the default and, if a configuration is given, writes the key there; Load
 * then copies keys to variables and Save copies changed variables to keys. Both return the number
 * of options handled and fall back on the set's own configuration when passed null. A set
 * remembers the values last loaded or saved, which is how Save tells what changed. Child groups
 * repeat all this in a sub-struct named after the group.
 */
#include "libkestle/core/app/OptionSet.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "NUK/ReportCapture.h"
#include "libkestle/core/app/ConfigFile.h"
#include "libkestle/core/streams/SaveStream.h"
#include "tests/libkestle/core/app/ConfigTestSupport.h"

namespace {

// A set of one option of each type, all in the set's own struct except "deep".
class CSampleOptions : public COptionSet {
public:
    // RegisterOptions has to be called here and not from the base constructor. There the virtual
    // call would not reach this class, and the member initialisers that run afterwards would
    // overwrite the defaults.
    explicit CSampleOptions(CConfigFile* cfg) : COptionSet(7, cfg) { RegisterOptions(cfg); }

    // The text after the variable is the struct path, empty for the set's own struct. The three
    // flags that follow are load, save and replace: whether Load and Save handle the option
    // without force, and whether an option with the same name and path is removed first.
    void RegisterOptions(CConfigFile* cfg) override {
        // Static arrays outlive the set, so the defaults are still there when ResetToDefaults
        // needs them.
        static const int kSizes[2] = {640, 480};
        static const float kTint[3] = {0.5f, 0.25f, 1.f};
        AddBoolOption(cfg, ommAppPers, "fullscreen", true, &fullscreen, "", true, true, false);
        AddIntOption(cfg, ommApp, "depth", 24, &depth, "", true, true, false);
        AddFloatOption(cfg, ommSystem, "gamma", 0.5f, &gamma, "", true, true, false);
        AddStringOption(cfg, ommSystemPers, "title", "Morvane", &title, "", true, true, false);
        AddIntArrayOption(cfg, ommApp, "sizes", kSizes, 2, sizes, "", true, true, false);
        AddFloatArrayOption(cfg, ommApp, "tint", kTint, 3, tint, "", true, true, false);
        // The key of this one is "video/quality/level"; the structs on the way are made when it is
        // written.
        AddIntOption(cfg, ommApp, "level", 3, &deep, "video/quality", true, true, false);
    }

    bool fullscreen = false;
    int depth = 0;
    float gamma = 0.f;
    nuk::CStr title;
    int sizes[2] = {};
    float tint[3] = {};
    int deep = 0;
};

// The values are bits: 3 is 1 plus 2 and 12 is 4 plus 8, so each persistent mode contains its
// plain one. They are also the group numbers of the keys.
TEST(OptionSetTest, ListsThePersistenceModes) {
    COptionSet set(0, nullptr);
    nuk::CVector<SPersistenceMode> modes;
    set.GetPersistenceModes(modes);
    const SPersistenceMode kExpected[] = {
        {"ommApp", 1}, {"ommAppPers", 3}, {"ommSystem", 4}, {"ommSystemPers", 12}, {"ommNoSave", 0}};
    ASSERT_EQ(5u, modes.Size());
    for (unsigned i = 0; i < 5; ++i) {
        EXPECT_STREQ(kExpected[i].name, modes[i].name);
        EXPECT_EQ(kExpected[i].value, modes[i].value);
    }
}

// Without a configuration the options are still counted and can later be loaded from or saved to
// one passed in.
TEST(OptionSetTest, RegisteringWithoutConfigurationSetsOnlyTheVariables) {
    CSampleOptions set(nullptr);
    EXPECT_TRUE(set.fullscreen);
    EXPECT_EQ(24, set.depth);
    EXPECT_STREQ("Morvane", set.title.GetText());
    EXPECT_EQ(480, set.sizes[1]);
    EXPECT_EQ(0.25f, set.tint[1]);
    EXPECT_EQ(3, set.deep);
    EXPECT_EQ(7u, set.GetOptionCount());
}

// The groups follow the modes given in RegisterOptions: ommAppPers 3, ommApp 1, ommSystem 4 and
// ommSystemPers 12.
TEST(OptionSetTest, RegisteringWritesTheDefaultsWithTheModeAsGroup) {
    CConfigFile cfg;
    CSampleOptions set(&cfg);
    EXPECT_TRUE(cfg.GetBool("fullscreen"));
    EXPECT_EQ(3, cfg.GetGroup("fullscreen", CFG_BOOL));
    EXPECT_EQ(1, cfg.GetGroup("depth", CFG_INT));
    EXPECT_EQ(4, cfg.GetGroup("gamma", CFG_FLOAT));
    EXPECT_EQ(12, cfg.GetGroup("title", CFG_STRING));
    EXPECT_STREQ("Morvane", cfg.GetString("title"));
    EXPECT_EQ(3, cfg.GetInt("video/quality/level"));
    float* tint = nullptr;
    ASSERT_EQ(3, cfg.GetFloatArray("tint", &tint));
    EXPECT_EQ(1.f, tint[2]);
}

// Registering counts as a save, so nothing is pending right after it.
TEST(OptionSetTest, SavesOnlyWhatChangedUnlessForced) {
    CConfigFile cfg;
    CSampleOptions set(&cfg);
    EXPECT_EQ(0, set.Save(nullptr, false));
    set.depth = 32;
    set.title = "Viewer";
    set.sizes[0] = 800;
    // One changed element makes the whole array count as one option, so depth, title and sizes
    // give 3. Saving renews the remembered values, and the next call finds nothing to do.
    EXPECT_EQ(3, set.Save(nullptr, false));
    EXPECT_EQ(32, cfg.GetInt("depth"));
    EXPECT_STREQ("Viewer", cfg.GetString("title"));
    int* sizes = nullptr;
    ASSERT_EQ(2, cfg.GetIntArray("sizes", &sizes));
    EXPECT_EQ(800, sizes[0]);
    EXPECT_EQ(0, set.Save(nullptr, false));
    EXPECT_EQ(7, set.Save(nullptr, true));
}

// The variable differs from the key here, so it is the clear save flag alone that holds the option
// back.
TEST(OptionSetTest, OptionWithoutSaveFlagIsSavedOnlyWithForce) {
    CConfigFile cfg;
    COptionSet set(0, &cfg);
    int quiet = 0;
    set.AddIntOption(&cfg, ommApp, "quiet", 1, &quiet, "", true, false, false);
    quiet = 5;
    EXPECT_EQ(0, set.Save(nullptr, false));
    EXPECT_EQ(1, cfg.GetInt("quiet"));
    EXPECT_EQ(1, set.Save(nullptr, true));
    EXPECT_EQ(5, cfg.GetInt("quiet"));
}

// The set is registered without a configuration, so the one passed to Save has no such key.
// Without force Save must not make the key or the struct "s"; with force it makes both.
TEST(OptionSetTest, SavingWithoutForceChangesOnlyExistingKeys) {
    CConfigFile cfg;
    COptionSet set(0, nullptr);
    int value = 0;
    set.AddIntOption(nullptr, ommApp, "value", 1, &value, "s", true, true, false);
    value = 2;
    set.Save(&cfg, false);
    EXPECT_FALSE(cfg.IsInt("s/value"));
    EXPECT_EQ(nullptr, cfg.FindStruct("s"));
    set.Save(&cfg, true);
    EXPECT_EQ(2, cfg.GetInt("s/value"));
}

// Three of the seven keys still hold their defaults; Load counts the options it read, not those
// that changed.
TEST(OptionSetTest, LoadReadsEveryVariable) {
    CConfigFile cfg;
    CSampleOptions set(&cfg);
    cfg.SetBool("fullscreen", false);
    cfg.SetString("title", "Loaded");
    const float tint[3] = {0.f, 0.f, 0.125f};
    cfg.SetFloatArray("tint", tint, 3);
    cfg.SetInt("video/quality/level", 9);
    EXPECT_EQ(7, set.Load(nullptr, false));
    EXPECT_FALSE(set.fullscreen);
    EXPECT_STREQ("Loaded", set.title.GetText());
    EXPECT_EQ(0.125f, set.tint[2]);
    EXPECT_EQ(9, set.deep);
    EXPECT_EQ(0, set.Save(nullptr, false));  // the snapshot took what was loaded
}

// A missing scalar is read as zero or false, not as its default, and still counts as loaded: depth
// goes from 24 to 0. The string and the two arrays keep their values and are not counted, which
// leaves 4 of 7.
TEST(OptionSetTest, MissingKeysLeaveStringsAndArraysAsTheyAre) {
    CSampleOptions set(nullptr);
    CConfigFile empty;
    EXPECT_EQ(4, set.Load(&empty, false));  // bool, int, float and the struct's int
    EXPECT_FALSE(set.fullscreen);
    EXPECT_EQ(0, set.depth);
    EXPECT_EQ(0.f, set.gamma);
    EXPECT_EQ(0, set.deep);
    EXPECT_STREQ("Morvane", set.title.GetText());
    EXPECT_EQ(640, set.sizes[0]);
    EXPECT_EQ(0.5f, set.tint[0]);
}

// The shorter of the two lengths is copied. One stored size replaces sizes[0] and leaves 480 in
// sizes[1]; of five stored tints the first three fit, and going on would write past the variable.
TEST(OptionSetTest, StoredArrayOfAnotherLengthIsCopiedWithinBounds) {
    CSampleOptions set(nullptr);
    CConfigFile cfg;
    const int one[1] = {1024};
    cfg.SetIntArray("sizes", one, 1);
    const float five[5] = {1.f, 2.f, 3.f, 4.f, 5.f};
    cfg.SetFloatArray("tint", five, 5);
    set.Load(&cfg, false);
    EXPECT_EQ(1024, set.sizes[0]);
    EXPECT_EQ(480, set.sizes[1]);
    EXPECT_EQ(3.f, set.tint[2]);
}

// With neither an argument nor a configuration of its own the set cannot load. It returns -1,
// which differs from the 0 of a load that found nothing to do.
TEST(OptionSetTest, LoadWithoutConfigurationIsReported) {
    nuk_test::ReportCapture capture;
    COptionSet set(0, nullptr);
    EXPECT_EQ(-1, set.Load(nullptr, false));
    ASSERT_EQ(1u, capture.Texts(nuk::LOG_LEVEL_RLS_ASSERT).size());
    EXPECT_NE(std::string::npos, capture.Texts(nuk::LOG_LEVEL_RLS_ASSERT)[0].find("No config file"));
}

// The load flag mirrors the save flag: the key is there with another value, and force alone lets
// it through.
TEST(OptionSetTest, LoadFlagClearSkipsTheOptionUnlessForced) {
    CConfigFile cfg;
    COptionSet set(0, &cfg);
    int fixed = 0;
    set.AddIntOption(&cfg, ommApp, "fixed", 4, &fixed, "", false, true, false);
    cfg.SetInt("fixed", 8);
    EXPECT_EQ(0, set.Load(nullptr, false));
    EXPECT_EQ(4, fixed);
    EXPECT_EQ(1, set.Load(nullptr, true));
    EXPECT_EQ(8, fixed);
}

TEST(OptionSetTest, ChildGroupsLiveInSubStructs) {
    CConfigFile cfg;
    COptionSet parent(0, &cfg);
    // The child must come from new, because the parent deletes it when it is removed. It starts
    // without a configuration and gets the sub-struct from AddChildGroup.
    auto* child = new CSampleOptions(nullptr);
    parent.AddChildGroup("viewer", child, true, true);
    EXPECT_EQ(cfg.FindStruct("viewer"), child->GetConfig());
    EXPECT_EQ(24, cfg.GetInt("viewer/depth"));  // saved into it with force

    cfg.SetInt("viewer/depth", 16);
    // The parent has no options of its own, so all 7 are the child's.
    EXPECT_EQ(7, parent.Load(nullptr, false));
    EXPECT_EQ(16, child->depth);

    // A configuration without the child's struct gives the child nothing to load.
    CConfigFile other;
    // This "depth" lies in the top struct. The child must not pick it up in place of the missing
    // "viewer/depth".
    other.SetInt("depth", 8);
    EXPECT_EQ(0, parent.Load(&other, false));
    EXPECT_EQ(16, child->depth);

    child->depth = 4;
    EXPECT_EQ(0, parent.Save(&other, false));  // no struct, no force: nothing made
    EXPECT_EQ(nullptr, other.FindStruct("viewer"));
    EXPECT_EQ(7, parent.Save(&other, true));
    EXPECT_EQ(4, other.GetInt("viewer/depth"));

    EXPECT_TRUE(parent.RemoveChildGroup(child));  // deletes it
    EXPECT_FALSE(parent.RemoveChildGroup(child));
    EXPECT_EQ(0u, parent.GetChildGroupCount());
}

// A path resets the options of exactly that struct and none below it. An empty path means the
// set's own struct, and null means everything, child groups included.
TEST(OptionSetTest, ResetToDefaultsFollowsThePath) {
    COptionSet parent(0, nullptr);
    auto* child = new CSampleOptions(nullptr);
    auto* lookalike = new CSampleOptions(nullptr);
    parent.AddChildGroup("view", child, true, true);
    parent.AddChildGroup("viewer", lookalike, true, true);
    int own = 1;
    parent.AddIntOption(nullptr, ommApp, "own", 1, &own, "", true, true, false);
    // The value 99 is no option's default, so a variable that still holds it was not reset.
    const auto spoil = [&] {
        own = child->depth = child->deep = lookalike->depth = lookalike->deep = 99;
    };

    spoil();
    // The first part names the child group and the rest, "video/quality", is matched against the
    // option's path inside the child.
    parent.ResetToDefaults("view/video/quality");
    EXPECT_EQ(3, child->deep);
    EXPECT_EQ(99, child->depth);
    EXPECT_EQ(99, lookalike->deep);  // "viewer" only begins like "view"
    EXPECT_EQ(99, own);

    spoil();
    parent.ResetToDefaults("view");
    EXPECT_EQ(24, child->depth);
    EXPECT_EQ(99, child->deep);
    EXPECT_EQ(99, own);

    spoil();
    // Here "own" is reset and the children are left alone.
    parent.ResetToDefaults("");
    EXPECT_EQ(1, own);
    EXPECT_EQ(99, child->depth);

    spoil();
    parent.ResetToDefaults(nullptr);
    EXPECT_EQ(1, own);
    EXPECT_EQ(24, child->depth);
    EXPECT_EQ(3, lookalike->deep);
}

// An option is identified by name and path together. The second call replaces the first, while the
// third has another path, finds nothing to replace and makes a second option.
TEST(OptionSetTest, ReplaceRemovesTheOldOption) {
    COptionSet set(0, nullptr);
    int a = 0;
    set.AddIntOption(nullptr, ommApp, "x", 1, &a, "p", true, true, false);
    set.AddIntOption(nullptr, ommApp, "x", 2, &a, "p", true, true, true);
    EXPECT_EQ(1u, set.GetOptionCount());
    EXPECT_EQ(2, a);
    set.AddIntOption(nullptr, ommApp, "x", 3, &a, nullptr, true, true, true);
    EXPECT_EQ(2u, set.GetOptionCount());
    EXPECT_NE(nullptr, set.FindOption("x", "p"));
    // A null path given when adding and an empty one given when searching mean the same struct.
    EXPECT_NE(nullptr, set.FindOption("x", ""));
    EXPECT_TRUE(set.RemoveOption("x", "p"));
    EXPECT_EQ(nullptr, set.FindOption("x", "p"));
    EXPECT_FALSE(set.RemoveOption("x", "p"));
}

// This test writes a real file, so it needs the temporary directory and its file system.
class OptionSetFileTest : public config_test::ConfigTest {};

TEST_F(OptionSetFileTest, NoSaveOptionNeverReachesAFile) {
    CConfigFile cfg;
    COptionSet set(0, &cfg);
    int session = 0;
    int kept = 0;
    set.AddIntOption(&cfg, ommNoSave, "session", 5, &session, "", true, true, false);
    set.AddIntOption(&cfg, ommApp, "kept", 6, &kept, "", true, true, false);
    // The key does exist in memory, with group 0; it is held back when the configuration is
    // written.
    EXPECT_EQ(5, cfg.GetInt("session"));
    EXPECT_EQ(0, cfg.GetGroup("session", CFG_INT));

    std::unique_ptr<SaveStream> ss(CreateSaveStream(vfs_.get(), "nosave.cfg", false, false));
    cfg.Write(ss.get());
    // The stream is closed before the file is read, so that all of the text has reached it.
    ASSERT_EQ(0, ss->Close());
    ss.reset();
    // The number after GKEY is the group of the key, here 1 for ommApp.
    EXPECT_EQ("#!TXT#CFG_FILE#\r\nSTRUCT \"root\"\r\n    GKEY 1 \"kept\" INT 6\r\nEND_OF_STRUCT \"root\"\r\n",
              ReadTestFile("nosave.cfg"));
}

// The option is still added after the report, so Load and Save have to skip it, even with force,
// to avoid using the null pointer.
TEST(OptionSetTest, MissingVariableIsReported) {
    nuk_test::ReportCapture capture;
    COptionSet set(0, nullptr);
    set.AddIntOption(nullptr, ommApp, "x", 1, nullptr, "", true, true, false);
    EXPECT_EQ(1, capture.CountFatal("NULL pointer to var"));
    CConfigFile cfg;
    EXPECT_EQ(0, set.Load(&cfg, true));  // an option without a variable loads nothing
    EXPECT_EQ(0, set.Save(&cfg, true));
}

// Prefix, slash and name come to 1020 + 1 + 4 = 1025 characters. The variable gets its default all
// the same, but no key is written, nor any struct for part of the path.
TEST(OptionSetTest, OverlongKeyPathIsRefused) {
    nuk_test::ReportCapture capture;
    CConfigFile cfg;
    COptionSet set(0, &cfg);
    int value = 0;
    const std::string prefix(1020, 'p');
    set.AddIntOption(&cfg, ommApp, "name", 1, &value, prefix.c_str(), true, true, false);
    EXPECT_EQ(1, value);
    EXPECT_EQ(0u, cfg.GetEntryCount());
    EXPECT_EQ(0, set.Load(nullptr, false));
    // One report comes from adding the option and one from Load, which builds the same path again.
    EXPECT_EQ(2u, capture.Texts(nuk::LOG_LEVEL_RLS_ASSERT).size());
}

}  // namespace
