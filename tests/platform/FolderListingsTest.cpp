// Lookups without regard to case that share one listing per folder: they find what a lookup
// that reads the folder itself finds, read each folder once while a scope is open and the
// folder stays as the file layer left it, never answer from a folder as it was before a change
// made through the file layer, by another program or before the scope, and hold about what
// their folders hold.

#include "platform/Files.h"
#include "platform/FolderListings.h"

#include <gtest/gtest.h>

#include "support/FolderSystemCalls.h"
#include "support/HeldBytes.h"
#include "support/TempDir.h"
#include "support/WaitUntil.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace {

class FolderListingsTest : public test_support::TempDirTest {
protected:
    static std::string Resolve(const std::string& path) {
        char out[platform::kMaxPath];
        EXPECT_TRUE(platform::ResolvePath(path.c_str(), out, sizeof out)) << path;
        return out;
    }
    static void Touch(const std::string& path) { WriteTestFile(path, "x"); }
    // Changes a folder as another program would, through the system alone, once the system's
    // clock has moved past the folder's last change: a change within the same tick as one of
    // the file layer's may go unseen where the system stamps changes coarsely.
    static void AsAnotherProgram(const char* folder, const std::function<void()>& change) {
        struct stat status {};
        ASSERT_EQ(0, stat(folder, &status));
        const auto after = [&] {
            timespec now {};
            clock_gettime(CLOCK_REALTIME_COARSE, &now);
            return now.tv_sec > status.st_ctim.tv_sec ||
                   (now.tv_sec == status.st_ctim.tv_sec && now.tv_nsec > status.st_ctim.tv_nsec);
        };
        ASSERT_TRUE(test_support::WaitUntil(after));
        change();
    }
    static char FoldCaseUp(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }
    static void CreateAlone(const char* path) {
        const int fd = open(path, O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
        ASSERT_GE(fd, 0) << path;
        close(fd);
    }
    // What a conversion does to its output's folder: looks for the output and its temporary
    // file (neither there yet), writes the temporary file and renames it to the output.
    static void WriteOutput(const std::string& output) {
        const std::string temporary = output + ".123.tmp";
        EXPECT_EQ(output, Resolve(output));
        EXPECT_EQ(temporary, Resolve(temporary));
        const int fd = platform::OpenFile(temporary.c_str(), platform::kOpenWrite | platform::kOpenCreate);
        ASSERT_GE(fd, 0) << temporary;
        platform::CloseFile(fd);
        ASSERT_TRUE(platform::RenamePath(temporary.c_str(), output.c_str())) << output;
    }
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

// A batch of conversions whose outputs go to one folder, each looking for its output and
// another spelling of an earlier one there, and some failing: the folder is read once, and
// each conversion costs a few steps, not a look at every output before it (the write of its
// temporary file, and that file's rename or removal, included).
TEST_F(FolderListingsTest, ABatchIntoOneFolderReadsItOnce) {
    constexpr long long kOutputs = 2000;
    std::filesystem::create_directories("out");
    for (int i = 0; i < 50; ++i) Touch("out/earlier_" + std::to_string(i) + ".txt");
    const long long readsBefore = platform::FolderReadWork();
    const long long entriesBefore = platform::FolderEntryWork();
    platform::FolderListingScope batch;
    for (long long i = 0; i < kOutputs; ++i) {
        const std::string output = "out/Out_" + std::to_string(i) + ".txt";
        WriteOutput(output);
        // A conversion that fails leaves nothing: its temporary file is removed.
        const std::string failed = "out/Failed_" + std::to_string(i) + ".txt.123.tmp";
        const int fd = platform::OpenFile(failed.c_str(), platform::kOpenWrite | platform::kOpenCreate);
        ASSERT_GE(fd, 0);
        platform::CloseFile(fd);
        platform::NoteEntryChanging(failed.c_str());
        ASSERT_EQ(0, unlink(failed.c_str()));
        platform::NoteEntryGone(failed.c_str());
        EXPECT_EQ("out/FAILED_" + std::to_string(i) + ".TXT.123.TMP", Resolve("OUT/FAILED_" + std::to_string(i) + ".TXT.123.TMP"));
        const std::string earlier = std::to_string(i > 0 ? i - 1 : 0);
        EXPECT_EQ("out/Out_" + earlier + ".txt", Resolve("OUT/OUT_" + earlier + ".TXT"));
    }
    // "out" and the current folder (for "OUT").
    EXPECT_EQ(2, platform::FolderReadWork() - readsBefore);
    EXPECT_LT(platform::FolderEntryWork() - entriesBefore, 32 * kOutputs);
}

// A name taken away through the file layer leaves the next spelling that folds alike to win,
// as a fresh read of the folder would choose it; one made again wins again. None of it reads
// the folder again.
TEST_F(FolderListingsTest, WhatWinsAfterARemovalIsWhatAReadChooses) {
    std::filesystem::create_directories("gone");
    for (const char* name : {"b.txt", "B.TXT", "B.txt", "Solo.txt"}) Touch(name);
    struct SStep {
        const char* from;
        const char* to;
        const char* wins;  // for "b.Txt" after the rename, "" for none
    };
    const SStep kSteps[] = {
        {"B.TXT", "gone/1", "B.txt"},  // the winner goes
        {"b.txt", "gone/2", "B.txt"},  // another one goes
        {"B.txt", "gone/3", ""},       // the last one goes
        {"gone/2", "b.txt", "b.txt"},
        {"gone/1", "B.TXT", "B.TXT"},  // comes before the one there
        {"Solo.txt", "gone/4", "B.TXT"},
    };
    platform::FolderListingScope listings;
    const long long before = platform::FolderReadWork();
    // Looked in often enough to be indexed, and looked in before and after every step.
    for (int i = 0; i < 10; ++i) EXPECT_EQ("B.TXT", Resolve("b.Txt"));
    EXPECT_EQ("Solo.txt", Resolve("SOLO.txt"));
    for (const SStep& step : kSteps) {
        // The file layer would give the new name the spelling there: renamed plainly, and
        // told to the listings as the converter tells them of its output.
        platform::NoteEntryChanging(step.from);
        platform::NoteEntryChanging(step.to);
        ASSERT_EQ(0, std::rename(step.from, step.to)) << step.from;
        platform::NoteEntryGone(step.from);
        platform::NoteEntryMade(step.to);
        EXPECT_EQ(*step.wins != 0 ? step.wins : "b.Txt", Resolve("b.Txt")) << step.from;
        EXPECT_EQ(Exists("Solo.txt") ? "Solo.txt" : "SOLO.txt", Resolve("SOLO.txt")) << step.from;
    }
    EXPECT_EQ(1, platform::FolderReadWork() - before);
}

// What another program changes in a folder while a scope is open is seen by the next lookup:
// a file made or taken away between two lookups, and one made before a change of the file
// layer's own in the folder.
TEST_F(FolderListingsTest, AnotherProgramsChangesAreSeen) {
    Touch("Mine.txt");
    platform::FolderListingScope listings;
    EXPECT_EQ("other.txt", Resolve("other.txt"));
    AsAnotherProgram(".", [] { CreateAlone("OTHER.TXT"); });
    EXPECT_EQ("OTHER.TXT", Resolve("other.txt"));
    AsAnotherProgram(".", [] { ASSERT_EQ(0, unlink("OTHER.TXT")); });
    EXPECT_EQ("other.txt", Resolve("other.txt"));

    // A change of this program's own after the other program's, told to the listings as the
    // converter tells them of its output, is not taken for the only one.
    EXPECT_EQ("late.txt", Resolve("late.txt"));
    AsAnotherProgram(".", [] { CreateAlone("LATE.TXT"); });
    platform::NoteEntryChanging("Written.txt");
    CreateAlone("Written.txt");
    platform::NoteEntryMade("Written.txt");
    EXPECT_EQ("LATE.TXT", Resolve("late.txt"));
    EXPECT_EQ("Written.txt", Resolve("WRITTEN.TXT"));
    EXPECT_EQ("Mine.txt", Resolve("MINE.TXT"));
}

// A change of this program's own, told to the listings as the converter tells them of its
// output, and changes another program makes between it and the note after it (a name made in
// another case, a case twin that came first taken away, two entries swapped): the lookups after
// find what stands, with a watch on the folder and without one.
TEST_F(FolderListingsTest, AnotherProgramsChangeBetweenOneOfOursAndItsNoteIsSeen) {
    for (const bool watched : {true, false}) {
        SCOPED_TRACE(watched ? "watched" : "no watch");
        std::filesystem::remove_all("f");
        std::filesystem::create_directory("f");
        for (const char* name : {"f/Cand.tga", "f/cand.tga", "f/swap_one", "f/swap_two"}) Touch(name);
        WriteTestFile("f/swap_one", "one");
        test_support::FolderCallsScope calls(!watched, false);
        platform::FolderListingScope listings;
        EXPECT_EQ("f/TWIN.TXT", Resolve("f/TWIN.TXT"));
        EXPECT_EQ("f/Cand.tga", Resolve("f/CAND.TGA"));
        EXPECT_EQ("f/swap_two", Resolve("f/SWAP_TWO"));
        platform::NoteEntryChanging("f/mine.txt");
        CreateAlone("f/mine.txt");
        CreateAlone("f/twin.txt");
        ASSERT_EQ(0, unlink("f/Cand.tga"));
        ASSERT_EQ(0, renameat2(AT_FDCWD, "f/swap_one", AT_FDCWD, "f/swap_two", RENAME_EXCHANGE));
        platform::NoteEntryMade("f/mine.txt");
        EXPECT_EQ("f/twin.txt", Resolve("f/TWIN.TXT"));
        EXPECT_EQ("f/cand.tga", Resolve("f/CAND.TGA"));
        EXPECT_EQ("f/swap_two", Resolve("f/SWAP_TWO"));
        EXPECT_EQ("f/swap_one", Resolve("f/SWAP_ONE"));
        EXPECT_EQ("one", ReadTestFile(Resolve("f/SWAP_TWO")));
        EXPECT_EQ("f/mine.txt", Resolve("f/MINE.TXT"));
    }
}

// The descriptors of this process's inotify instances, each with the count of its watches.
std::vector<std::pair<int, int>> NotifiersAndTheirWatches() {
    std::vector<std::pair<int, int>> found;
    for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) {
        std::error_code error;
        const auto target = std::filesystem::read_symlink(entry.path(), error);
        if (error || target.string() != "anon_inode:inotify") continue;
        const int fd = std::stoi(entry.path().filename().string());
        std::ifstream info("/proc/self/fdinfo/" + std::to_string(fd));
        int watches = 0;
        for (std::string line; std::getline(info, line);)
            if (line.rfind("inotify wd:", 0) == 0) ++watches;
        found.emplace_back(fd, watches);
    }
    return found;
}

// Scopes one after another (a scope around each open of a file, say) share one inotify
// instance: making and closing one costs the system a wait each time, which thousands of
// opens would add up to seconds. The watches go with each outermost scope, and what was told
// before it does not reach the next.
TEST_F(FolderListingsTest, ScopesOneAfterAnotherShareOneNotifierAndLeaveNoWatch) {
    std::filesystem::create_directory("f");
    Touch("f/Kept.txt");
    std::vector<std::pair<int, int>> first;
    for (int scope = 0; scope < 3; ++scope) {
        SCOPED_TRACE(scope);
        {
            platform::FolderListingScope listings;
            EXPECT_EQ("f/Kept.txt", Resolve("f/KEPT.TXT"));
            CreateAlone(("f/made" + std::to_string(scope)).c_str());
        }
        const auto now = NotifiersAndTheirWatches();
        ASSERT_EQ(1u, now.size());
        EXPECT_EQ(0, now[0].second);
        if (scope == 0) first = now;
        EXPECT_EQ(first[0].first, now[0].first);
    }
    platform::FolderListingScope listings;
    ASSERT_EQ(0, unlink("f/Kept.txt"));
    Touch("f/kept.txt");
    EXPECT_EQ("f/kept.txt", Resolve("f/KEPT.TXT"));
}

// More changes between one of ours and its note than the system keeps to tell: the listing is
// read again, and finds the last of them.
TEST_F(FolderListingsTest, ChangesTheSystemCouldNotTellAreReadAgain) {
    long long kept = 0;
    std::ifstream("/proc/sys/fs/inotify/max_queued_events") >> kept;
    ASSERT_GT(kept, 0);
    ASSERT_LT(kept, 1000000) << "a system that keeps this many makes the test too long";
    std::filesystem::create_directory("f");
    platform::FolderListingScope listings;
    EXPECT_EQ("f/LAST", Resolve("f/LAST"));
    platform::NoteEntryChanging("f/mine.txt");
    CreateAlone("f/mine.txt");
    for (long long i = 0; i <= kept; ++i) CreateAlone(("f/" + std::to_string(i)).c_str());
    CreateAlone("f/last");
    platform::NoteEntryMade("f/mine.txt");
    EXPECT_EQ("f/last", Resolve("f/LAST"));
}

// Where the system gives no watch and a folder's state tells nothing of a change (no times
// kept, size and links as before), the file layer's own changes still reach the listings:
// a file created, a folder made, a file renamed into the folder and one renamed out of it.
TEST_F(FolderListingsTest, WithoutAWatchTheFileLayersChangesReachTheListings) {
    struct SChange {
        const char* what;
        const char* lookedUp;  // before and after the change
        const char* before;    // what it finds before
        const char* after;     // and after
        std::function<bool()> change;
    };
    const SChange kChanges[] = {
        {"create", "f/MADE.TXT", "f/MADE.TXT", "f/made.txt",
         [] {
             const int fd = platform::OpenFile("f/made.txt", platform::kOpenWrite | platform::kOpenCreate);
             return fd >= 0 && platform::CloseFile(fd) == 0;
         }},
        {"folder", "f/DIR", "f/DIR", "f/dir", [] { return platform::MakeDirectory("f/dir") == 0; }},
        {"rename in", "f/OUT.TXT", "f/OUT.TXT", "f/out.txt", [] { return platform::RenamePath("f/out.txt.1.tmp", "f/out.txt"); }},
        {"rename out", "f/GONE.TXT", "f/gone.txt", "f/GONE.TXT", [] { return platform::RenamePath("f/gone.txt", "away/gone.txt"); }},
    };
    for (const bool watched : {false, true}) {
        for (const SChange& c : kChanges) {
            SCOPED_TRACE(std::string(c.what) + (watched ? ", watched" : ", no watch"));
            std::filesystem::remove_all("f");
            std::filesystem::remove_all("away");
            std::filesystem::create_directory("f");
            std::filesystem::create_directory("away");
            Touch("f/out.txt.1.tmp");
            Touch("f/gone.txt");
            test_support::FolderCallsScope calls(!watched, true);
            platform::FolderListingScope listings;
            EXPECT_EQ(c.before, Resolve(c.lookedUp));
            ASSERT_TRUE(c.change());
            EXPECT_EQ(c.after, Resolve(c.lookedUp));
        }
    }
}

// A batch whose L lines write L files of one name in as many cases into one folder, each
// through a temporary file renamed into place: each line costs a few steps, not a look at
// every case twin before it, and the spelling that wins is what a read of the folder chooses,
// also after the winner is taken away.
TEST_F(FolderListingsTest, CaseTwinsCostAStepEach) {
    constexpr int kLetters = 12;
    constexpr long long kTwins = 1 << kLetters;
    auto spelling = [](long long i) {
        std::string name = "abcdefghijkl";
        for (int letter = 0; letter < kLetters; ++letter)
            if (i & (1LL << letter)) name[letter] = FoldCaseUp(name[letter]);
        return "out/" + name;
    };
    std::filesystem::create_directory("out");
    std::filesystem::create_directory("gone");
    // Every spelling but the one all in capitals, which each lookup then looks for.
    for (long long i = 0; i + 1 < kTwins; ++i) Touch(spelling(i));
    const std::string capitals = spelling(kTwins - 1);
    const std::string read = Resolve(capitals);  // without a scope: a read of the folder
    ASSERT_NE(capitals, read);
    platform::FolderListingScope batch;
    const long long before = platform::FolderEntryWork();
    for (long long i = 0; i + 1 < kTwins; ++i) {
        const std::string temporary = spelling(i) + ".123.tmp";
        EXPECT_EQ(temporary, Resolve(temporary));
        const int fd = platform::OpenFile(temporary.c_str(), platform::kOpenWrite | platform::kOpenCreate);
        ASSERT_GE(fd, 0) << temporary;
        platform::CloseFile(fd);
        ASSERT_TRUE(std::filesystem::exists(spelling(i)));
        ASSERT_EQ(0, std::rename(temporary.c_str(), spelling(i).c_str()));
        platform::NoteEntryGone(temporary.c_str());
        platform::NoteEntryMade(spelling(i).c_str());
    }
    EXPECT_EQ(read, Resolve(capitals));
    EXPECT_LT(platform::FolderEntryWork() - before, 64 * kTwins);
    ASSERT_TRUE(platform::RenamePath(read.c_str(), "gone/winner"));
    const std::string next = Resolve(capitals);
    EXPECT_NE(read, next);
    std::string readAgain;
    std::thread([&] { readAgain = Resolve(capitals); }).join();  // no scope there: a read
    EXPECT_EQ(readAgain, next);
}

// A listing holds what its folder holds: many listings of empty folders cost little, and one of
// a folder of many files about its names.
TEST_F(FolderListingsTest, ListingsHoldWhatTheirFoldersHold) {
    constexpr long long kFolders = 1000;
    constexpr long long kFiles = 2000;
    for (long long i = 0; i < kFolders; ++i) std::filesystem::create_directory("e" + std::to_string(i));
    std::filesystem::create_directory("many");
    long long nameBytes = 0;
    for (long long i = 0; i < kFiles; ++i) {
        const std::string name = "other_" + std::to_string(i) + ".dat";
        Touch("many/" + name);
        nameBytes += static_cast<long long>(name.size());
    }
    platform::FolderListingScope listings;
    long long before = test_support::HeldBytes();
    for (long long i = 0; i < kFolders; ++i) {
        const std::string missing = "e" + std::to_string(i) + "/Missing.TGA";
        ASSERT_EQ(missing, Resolve(missing));
    }
    EXPECT_LT(test_support::HeldBytes() - before, kFolders * 1024) << "a kilobyte for each empty folder";
    before = test_support::HeldBytes();
    EXPECT_EQ("many/Missing.TGA", Resolve("many/Missing.TGA"));
    EXPECT_LT(test_support::HeldBytes() - before, 2 * nameBytes) << "names of " << nameBytes << " bytes";
}

}  // namespace
