// Lookups without regard to case that share one listing per folder: they find what a lookup
// that reads the folder itself finds, read each folder once while a scope is open, and never
// answer from a folder as it was before a change made through the file layer or before the
// scope.

#include "platform/Files.h"
#include "platform/FolderListings.h"

#include <gtest/gtest.h>

#include "support/TempDir.h"

#include <filesystem>
#include <string>

namespace {

class FolderListingsTest : public test_support::TempDirTest {
protected:
    static std::string Resolve(const std::string& path) {
        char out[platform::kMaxPath];
        EXPECT_TRUE(platform::ResolvePath(path.c_str(), out, sizeof out)) << path;
        return out;
    }
    static void Touch(const std::string& path) { WriteTestFile(path, "x"); }
};

TEST_F(FolderListingsTest, SharedListingsFindWhatEachLookupFinds) {
    std::filesystem::create_directories("Textures/Deep");
    // The winner of each group that folds alike is made neither first nor last, so that no
    // order a system lists its entries in puts it first.
    for (const char* name : {"b.txt", "B.TXT", "B.txt", "b.TXT", "Hull.TGA", "a", "Textures/wall.DDS",
                             "Textures/WALl.dds", "Textures/Wall.dds", "Textures/Deep/Rock.tga", "x.tga.bak"})
        Touch(name);
    std::filesystem::create_directories("Empty");
    struct SCase {
        const char* written;
        const char* found;
    };
    const SCase kCases[] = {
        {"b.txt", "b.txt"},                                      // exists as written
        {"b.TxT", "B.TXT"},                                      // four candidates: byte order
        {"hull.tga", "Hull.TGA"},
        {"A", "a"},
        {"textures/WALL.dds", "Textures/WALl.dds"},              // before "Wall.dds", "wall.DDS"
        {"TEXTURES\\deep\\ROCK.TGA", "Textures/Deep/Rock.tga"},  // a component in each folder
        {"x.tga", "x.tga"},                                      // no entry of that length
        {"missing/Hull.tga", "missing/Hull.tga"},                // nothing below a missing level
        {"empty/hull.tga", "Empty/hull.tga"},
        {"Hull.TGA.", "Hull.TGA."},
    };
    for (const SCase& c : kCases) EXPECT_EQ(c.found, Resolve(c.written)) << "alone: " << c.written;
    platform::FolderListingScope listings;
    // The first lookup in a folder reads it, the next ones look through what it read, and a
    // folder looked in often is indexed: every way finds the same entry.
    for (int round = 0; round < 12; ++round)
        for (const SCase& c : kCases) EXPECT_EQ(c.found, Resolve(c.written)) << "round " << round << ": " << c.written;
}

// Many names missing in a folder of many files: one read of the folder while a scope is open
// (whatever path names the folder, and however many files the scope creates there), one per
// name without one.
TEST_F(FolderListingsTest, AScopeReadsEachFolderOnce) {
    constexpr int kNames = 300;
    constexpr int kFiles = 300;
    std::filesystem::create_directories("Textures");
    for (int i = 0; i < kFiles; ++i) Touch("Textures/other_" + std::to_string(i) + ".dat");
    Touch("Textures/Found.TGA");
    Touch("here.txt");
    auto named = [](const char* folder, const char* stem, int i) {
        return std::string(folder) + "/" + stem + std::to_string(i) + ".TGA";
    };

    long long before = platform::FolderReadWork();
    {
        platform::FolderListingScope listings;
        for (int i = 0; i < kNames; ++i) {
            EXPECT_EQ(named("Textures", "Missing_", i), Resolve(named("textures", "Missing_", i)));
            EXPECT_EQ(named("./Textures", "Missing_", i), Resolve(named("./TEXTURES", "Missing_", i)));
        }
        EXPECT_EQ("Textures/Found.TGA", Resolve("TEXTURES/found.tga"));
        EXPECT_EQ("here.txt", Resolve("here.txt"));  // exists as written: no read of its own
        // The current folder for the folder's own case, and the folder for the names.
        EXPECT_EQ(2, platform::FolderReadWork() - before);
        {
            platform::FolderListingScope inner;  // nested: the listings stay
            Resolve(named("textures", "Missing_", 0));
        }
        // Each new file is looked for before it is created, and found in another case after.
        for (int i = 0; i < kNames; ++i) {
            const std::string file = named("Textures", "new_", i);
            EXPECT_EQ(file, Resolve(named("textures", "new_", i)));
            const int fd = platform::OpenFile(file.c_str(), platform::kOpenWrite | platform::kOpenCreate);
            ASSERT_GE(fd, 0);
            platform::CloseFile(fd);
            EXPECT_EQ(file, Resolve(named("TEXTURES", "NEW_", i)));
        }
        EXPECT_EQ(2, platform::FolderReadWork() - before);
    }
    before = platform::FolderReadWork();
    for (int i = 0; i < 10; ++i) Resolve(named("Textures", "Missing_", i));
    EXPECT_EQ(10, platform::FolderReadWork() - before);
}

// Many lookups in a folder of many entries cost what the two counts add up to, not their
// product: each entry is read once, looked through a few times and indexed once, and each
// lookup then looks at a few.
TEST_F(FolderListingsTest, LookupsCostTheirCountAndTheFolders) {
    constexpr long long kNames = 2000;
    constexpr long long kFiles = 2000;
    for (long long i = 0; i < kFiles; ++i) Touch("other_" + std::to_string(i) + ".dat");
    const long long before = platform::FolderEntryWork();
    platform::FolderListingScope listings;
    for (long long i = 0; i < kNames; ++i) Resolve("Missing_" + std::to_string(i) + ".TGA");
    EXPECT_LT(platform::FolderEntryWork() - before, 16 * (kNames + kFiles));
}

// What the file layer changes in a folder is seen by the lookups after it in the same scope;
// what changed between scopes is seen by the next one.
TEST_F(FolderListingsTest, ListingsNeverOutliveAChange) {
    Touch("Old.txt");
    {
        platform::FolderListingScope listings;
        EXPECT_EQ("NEW.txt", Resolve("NEW.txt"));  // read before "New.txt" is there
        const int fd = platform::OpenFile("New.txt", platform::kOpenWrite | platform::kOpenCreate);
        ASSERT_GE(fd, 0);
        platform::CloseFile(fd);
        EXPECT_EQ("New.txt", Resolve("NEW.txt"));

        EXPECT_EQ("sub", Resolve("sub"));
        ASSERT_EQ(0, platform::MakeDirectory("Sub"));
        EXPECT_EQ("Sub", Resolve("sub"));

        EXPECT_EQ("Old.txt", Resolve("OLD.TXT"));
        ASSERT_TRUE(platform::RenamePath("Old.txt", "Sub/Moved.txt"));
        EXPECT_EQ("OLD.TXT", Resolve("OLD.TXT"));
        EXPECT_EQ("Sub/Moved.txt", Resolve("SUB/moved.TXT"));
    }
    // Between two scopes others change the folder: a file of the same name in another case
    // comes before the one found so far, and another goes away.
    {
        platform::FolderListingScope listings;
        EXPECT_EQ("New.txt", Resolve("nEW.txt"));
        EXPECT_EQ("Sub/Moved.txt", Resolve("sub/MOVED.txt"));
    }
    Touch("NEW.TXT");
    std::filesystem::remove("Sub/Moved.txt");
    {
        platform::FolderListingScope listings;
        EXPECT_EQ("NEW.TXT", Resolve("nEW.txt"));
        EXPECT_EQ("Sub/MOVED.txt", Resolve("sub/MOVED.txt"));
    }
}

}  // namespace
