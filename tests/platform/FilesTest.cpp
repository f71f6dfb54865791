#include "platform/DirSearch.h"
#include "platform/Files.h"

#include <gtest/gtest.h>

#include "support/FileLookCalls.h"
#include "support/LeaseHolder.h"
#include "support/TempDir.h"
#include "support/WaitUntil.h"

#include <fcntl.h>
#include <poll.h>
#include <sched.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/time.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

// Every test runs inside a fresh temporary directory, made the current one, so relative
// paths are the ones the engine uses.
class FilesTest : public test_support::TempDirTest {
protected:
    static void WriteText(const std::string& path, const std::string& text) { WriteTestFile(path, text); }
    static std::string ReadText(const std::string& path) { return ReadTestFile(path); }
    static std::string Resolve(const char* path) {
        char out[platform::kMaxPath];
        EXPECT_TRUE(platform::ResolvePath(path, out, sizeof out)) << path;
        return out;
    }
    static std::vector<std::string> List(const char* pattern) {
        std::vector<std::string> names;
        platform::SFindEntry entry;
        platform::DirSearch* search = platform::FindFirst(pattern, &entry);
        if (search == nullptr) return names;
        do names.push_back(entry.name);
        while (platform::FindNext(search, &entry));
        platform::FindClose(search);
        return names;
    }

};

TEST_F(FilesTest, ResolvePathTurnsBackslashesAndFindsLetterCase) {
    std::filesystem::create_directories("Models/Ship");
    WriteText("Models/Ship/Hull.TXT", "x");
    struct SCase { const char* written; const char* resolved; };
    const SCase cases[] = {
        {"Models/Ship/Hull.TXT", "Models/Ship/Hull.TXT"},
        {"models\\ship\\hull.txt", "Models/Ship/Hull.TXT"},
        {"MODELS//SHIP\\\\hull.txt", "Models/Ship/Hull.TXT"},
        {"./models/../MODELS/ship/", "./Models/../Models/Ship/"},
        {"models\\ship\\new.txt", "Models/Ship/new.txt"},     // missing: kept as written
        {"models\\none\\Hull.txt", "Models/none/Hull.txt"},  // nothing below a missing level
        {"", ""},
    };
    for (const SCase& c : cases) EXPECT_EQ(c.resolved, Resolve(c.written)) << c.written;

    const std::string absolute = (root_ / "models\\SHIP\\hull.txt").string();
    EXPECT_EQ((root_ / "Models/Ship/Hull.TXT").string(), Resolve(absolute.c_str()));
}

TEST_F(FilesTest, ResolvePathPrefersExactSpellingThenByteOrder) {
    WriteText("b.txt", "lower");
    WriteText("B.txt", "upper");
    WriteText("B.TXT", "both");
    EXPECT_EQ("b.txt", Resolve("b.txt"));  // exists as written
    EXPECT_EQ("B.TXT", Resolve("b.TxT"));  // "B.TXT" < "B.txt" < "b.txt"
}

TEST_F(FilesTest, ResolvePathRefusesWhatDoesNotFit) {
    char small[8];
    EXPECT_FALSE(platform::ResolvePath("abcdefgh", small, sizeof small));
    EXPECT_STREQ("", small);
    EXPECT_TRUE(platform::ResolvePath("abcdefg", small, sizeof small));
    EXPECT_FALSE(platform::ResolvePath(nullptr, small, sizeof small));

    const std::string huge(platform::kMaxPath + 10, 'a');
    EXPECT_EQ(-1, platform::OpenFile(huge.c_str(), platform::kOpenRead));
    EXPECT_EQ(ENAMETOOLONG, errno);
}

TEST_F(FilesTest, OpenFlagsCreateTruncateAppend) {
    using namespace platform;
    EXPECT_EQ(-1, OpenFile("f.bin", kOpenWrite));  // no create bit
    int fd = OpenFile("f.bin", kOpenWrite | kOpenCreate);
    ASSERT_GE(fd, 0);
    EXPECT_EQ(6, WriteFile(fd, "abcdef", 6));
    EXPECT_EQ(0, CommitFile(fd));
    EXPECT_EQ(0, CloseFile(fd));
    EXPECT_EQ("abcdef", ReadText("f.bin"));

    SFileStatus status;
    ASSERT_TRUE(StatPath("f.bin", &status));
    EXPECT_EQ(0600u, status.mode & 0777u);

    fd = OpenFile("F.BIN", kOpenWrite | kOpenAppend);  // case-insensitive, appends
    ASSERT_GE(fd, 0);
    EXPECT_EQ(0, SeekFile(fd, 0, kSeekSet));
    EXPECT_EQ(2, WriteFile(fd, "gh", 2));
    EXPECT_EQ(0, CloseFile(fd));
    EXPECT_EQ("abcdefgh", ReadText("f.bin"));

    fd = OpenFile("f.bin", kOpenRead | kOpenWrite);  // read-write, no truncation
    ASSERT_GE(fd, 0);
    EXPECT_EQ(8, SeekFile(fd, 0, kSeekEnd));
    EXPECT_EQ(3, SeekFile(fd, -5, kSeekCurrent));
    char buffer[16] = {};
    EXPECT_EQ(5, ReadFile(fd, buffer, sizeof buffer));
    EXPECT_STREQ("defgh", buffer);
    EXPECT_EQ(0, ReadFile(fd, buffer, sizeof buffer));
    EXPECT_EQ(-1, SeekFile(fd, 0, 7));
    EXPECT_EQ(0, CloseFile(fd));

    fd = OpenFile("f.bin", kOpenWrite | kOpenTruncate);
    ASSERT_GE(fd, 0);
    EXPECT_EQ(0, CloseFile(fd));
    EXPECT_EQ("", ReadText("f.bin"));

    EXPECT_EQ(-1, OpenFile("f.bin", 0));           // neither read nor write
    EXPECT_EQ(-1, OpenFile("f.bin", kOpenCreate));
    EXPECT_EQ(-1, ReadFile(-1, buffer, 1));
    EXPECT_EQ(-1, WriteFile(-1, buffer, 1));
    EXPECT_EQ(-1, CloseFile(-1));
}

// A file made or replaced is taken at its own name as written, its folders found without regard
// to case: another file whose name differs only in case is never written, emptied or renamed
// over. Reading, writing in place and appending still find a name in any case.
TEST_F(FilesTest, AFileMadeTakesItsOwnNameAsWritten) {
    using namespace platform;
    std::filesystem::create_directory("Sub");
    WriteText("notes.txt", "X");
    WriteText("Sub/old.txt", "Y");

    struct SCase { const char* written; const char* resolved; };
    const SCase cases[] = {
        {"NOTES.TXT", "NOTES.TXT"},
        {"notes.txt", "notes.txt"},
        {"sub\\OLD.TXT", "Sub/OLD.TXT"},
        {"SUB//old.txt", "Sub/old.txt"},
        {"sub/", "Sub/"},                  // a folder: resolved whole
        {"none/Sub/X.txt", "none/Sub/X.txt"},
    };
    for (const SCase& c : cases) {
        char out[kMaxPath];
        EXPECT_TRUE(ResolvePathForCreate(c.written, out, sizeof out)) << c.written;
        EXPECT_STREQ(c.resolved, out) << c.written;
    }

    // Created and emptied, at the name as written.
    const struct {
        const char* name;
        unsigned flags;
    } kMade[] = {
        {"Notes.TXT", kOpenWrite | kOpenCreate | kOpenTruncate},
        {"NOTES.TXT", kOpenWrite | kOpenCreate},
        {"notes.TXT", kOpenRead | kOpenWrite | kOpenCreate | kOpenAppend},
        {"SUB/Old.Txt", kOpenWrite | kOpenCreate | kOpenTruncate},
    };
    for (const auto& made : kMade) {
        const int fd = OpenFile(made.name, made.flags);
        ASSERT_GE(fd, 0) << made.name;
        EXPECT_EQ(5, WriteFile(fd, "model", 5));
        EXPECT_EQ(0, CloseFile(fd));
    }
    for (const char* name : {"Notes.TXT", "NOTES.TXT", "notes.TXT", "Sub/Old.Txt"})
        EXPECT_EQ("model", ReadText(name)) << name;
    EXPECT_EQ("X", ReadText("notes.txt"));
    EXPECT_EQ("Y", ReadText("Sub/old.txt"));
    // Emptied without being made: only the file as written, none here.
    EXPECT_EQ(-1, OpenFile("sub/OLD.txt", kOpenWrite | kOpenTruncate));
    EXPECT_EQ(ENOENT, errno);
    EXPECT_EQ("Y", ReadText("Sub/old.txt"));

    // A rename's target likewise.
    WriteText("a.txt", "A");
    EXPECT_TRUE(RenamePath("A.TXT", "sub/OLD.TXT"));
    EXPECT_EQ("A", ReadText("Sub/OLD.TXT"));
    EXPECT_EQ("Y", ReadText("Sub/old.txt"));

    // The status of a system path as it stands.
    SFileStatus status;
    EXPECT_TRUE(StatPath("NoTeS.txt", &status));
    EXPECT_FALSE(StatSystemPath("NoTeS.txt", &status));
    ASSERT_TRUE(StatSystemPath("Sub/old.txt", &status));
    EXPECT_EQ(1, status.size);
}

TEST_F(FilesTest, DirectoriesDoNotOpenAsFiles) {
    ASSERT_EQ(0, platform::MakeDirectory("sub"));
    EXPECT_EQ(-1, platform::OpenFile("sub", platform::kOpenRead));
    EXPECT_EQ(-1, platform::OpenFile("SUB", platform::kOpenRead));
}

// Opens path with flags in a child process: the errno of a refused open, 0 for an open that
// succeeded, or (as AnswerOfChild) -1 when the open was still waiting after the tests'
// patience.
int OpenInChild(const char* path, unsigned flags) {
    return test_support::AnswerOfChild([&] { return platform::OpenFile(path, flags) >= 0 ? 0 : errno; });
}

// A pipe with nobody at its other end, put where a file is opened, holds no open: for
// writing it is refused at once, for reading it opens (and a reader of regular files
// refuses it by its kind).
TEST_F(FilesTest, APipeAtTheNameHoldsNoOpen) {
    ASSERT_EQ(0, mkfifo("pipe", 0600));
    EXPECT_EQ(ENXIO, OpenInChild("PIPE", platform::kOpenWrite));  // found without regard to case
    EXPECT_EQ(ENXIO, OpenInChild("pipe", platform::kOpenWrite | platform::kOpenCreate | platform::kOpenTruncate));
    EXPECT_EQ(0, OpenInChild("pipe", platform::kOpenRead));
    // A system path opened as the converter creates its temporary output.
    EXPECT_EQ(ENXIO, test_support::AnswerOfChild([] {
                  return platform::OpenSystemPath("pipe", O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600) >= 0 ? 0 : errno;
              }));
    // A stream that the engine's image and log writers make.
    EXPECT_EQ(ENXIO, test_support::AnswerOfChild([] { return platform::CreateSystemFileStream("pipe") != nullptr ? 0 : errno; }));
}

// A regular file that another program holds under a lease opens as a plain open opens it:
// the open waits until the holder lets the lease go, and the descriptor then reads, writes,
// cuts or appends as asked, waiting as it needs.
TEST_F(FilesTest, AFileUnderALeaseOpensOnceItsHolderLetsGo) {
    struct SCase {
        const char* what;
        int (*open)();
        bool writes;       // "new" is written through the descriptor
        const char* text;  // the file's text afterwards
    };
    const SCase cases[] = {
        {"read", [] { return platform::OpenFile("LEASED.txt", platform::kOpenRead); }, false, "old text"},
        {"write", [] { return platform::OpenFile("leased.txt", platform::kOpenWrite); }, true, "new text"},
        {"read and write", [] { return platform::OpenFile("leased.txt", platform::kOpenRead | platform::kOpenWrite); },
         true, "new text"},
        {"create and cut",
         [] {
             return platform::OpenFile("leased.txt",
                                       platform::kOpenWrite | platform::kOpenCreate | platform::kOpenTruncate);
         },
         true, "new"},
        {"append", [] { return platform::OpenFile("leased.txt", platform::kOpenWrite | platform::kOpenAppend); },
         true, "old textnew"},
        {"system path, as the converter creates its temporary output",
         [] { return platform::OpenSystemPath("leased.txt", O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600); }, true,
         "new"},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.what);
        WriteText("leased.txt", "old text");
        test_support::LeaseHolder holder("leased.txt");
        if (!holder.Held() && test_support::LeaseHolder::NoLeasesHere(holder.error()))
            GTEST_SKIP() << "no leases on this file system: " << std::strerror(holder.error());
        ASSERT_TRUE(holder.Held()) << std::strerror(holder.error());
        const int fd = c.open();
        EXPECT_GE(fd, 0) << std::strerror(errno);
        if (fd >= 0) {
            EXPECT_EQ(0, fcntl(fd, F_GETFL) & O_NONBLOCK);
            if (c.writes) {
                EXPECT_EQ(3, platform::WriteFile(fd, "new", 3));
            } else {
                char text[16] = {};
                EXPECT_EQ(8, platform::ReadFile(fd, text, sizeof text));
                EXPECT_STREQ("old text", text);
            }
            EXPECT_EQ(0, platform::CloseFile(fd));
        }
        EXPECT_EQ(c.text, ReadText("leased.txt"));
        EXPECT_EQ(test_support::LeaseHolder::lh_letGo, holder.Finish());
    }
}

// What an open that waited for a lease looked at is what it opens: a pipe that another program
// puts over the file right after the look (holding both its ends, so that an open of the name
// would get it at once) neither takes the file's place nor holds the open. The open runs in a
// child, where the pipe is put in right after the look (support/FileLookCalls.h).
TEST_F(FilesTest, AFileUnderALeaseOpensAsLookedAtThoughAPipeTakesItsName) {
    struct SCase {
        const char* what;
        int (*open)();
        bool reads;  // reads the file's text through the descriptor
    };
    const SCase cases[] = {
        {"read", [] { return platform::OpenFile("leased.txt", platform::kOpenRead); }, true},
        {"write", [] { return platform::OpenFile("leased.txt", platform::kOpenWrite); }, false},
        {"system path, as the converter creates its temporary output",
         [] { return platform::OpenSystemPath("leased.txt", O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600); }, false},
    };
    // What the child answers besides an open's errno.
    enum { kNoLook = 200, kNotTheFile, kNotItsText };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.what);
        std::filesystem::remove("leased.txt");  // the pipe the case before left
        WriteText("leased.txt", "old text");
        struct stat looked {};
        ASSERT_EQ(0, ::stat("leased.txt", &looked));
        test_support::LeaseHolder holder("leased.txt");
        if (!holder.Held() && test_support::LeaseHolder::NoLeasesHere(holder.error()))
            GTEST_SKIP() << "no leases on this file system: " << std::strerror(holder.error());
        ASSERT_TRUE(holder.Held()) << std::strerror(holder.error());
        const int answer = test_support::AnswerOfChild([&] {
            test_support::WatchLooksAt("leased.txt", true);
            const int fd = c.open();
            if (fd < 0) return errno;
            if (test_support::LooksAtWatchedName() == 0) return int(kNoLook);
            struct stat opened {};
            if (fstat(fd, &opened) != 0 || !S_ISREG(opened.st_mode) || opened.st_dev != looked.st_dev ||
                opened.st_ino != looked.st_ino)
                return int(kNotTheFile);
            char text[32] = {};
            if (c.reads && (platform::ReadFile(fd, text, sizeof text) != 8 || std::strcmp(text, "old text") != 0))
                return int(kNotItsText);
            return 0;
        });
        EXPECT_EQ(0, answer) << (answer == kNoLook       ? "the open never waited for the lease"
                                 : answer == kNotTheFile ? "another file than the one looked at opened (the pipe)"
                                 : answer == kNotItsText ? "the file's text was not read"
                                 : answer > 0            ? std::strerror(answer)
                                                         : "the open was still waiting");
        EXPECT_EQ(test_support::LeaseHolder::lh_letGo, holder.Finish());
    }
}

// Where the open cannot reach the file through /proc (not mounted where it runs), a file
// under a lease opens all the same once its holder lets the lease go; meanwhile the open looks
// at it again after a pause each time, not over and over. The open runs in a child with a mount
// namespace of its own, where an empty folder hides /proc; the holder keeps the lease a fifth of
// a second after it is told of the break, and every look the open made that found the file still
// held was followed by a pause, so the looks (support/FileLookCalls.h) are at most the pauses
// that the open's time holds. A busy machine only makes the pauses longer.
TEST_F(FilesTest, AFileUnderALeaseOpensWhereProcIsMissing) {
    // The pause between two looks at a file under a lease.
    constexpr long long kPauseMicroseconds = 10 * 1000;
    // The holder lets go once the opener has looked this often: the looks come no faster than
    // the pause allows, however busy the machine.
    constexpr long kLooksHeld = 20;
    WriteText("leased.txt", "old text");
    int letGo[2];
    ASSERT_EQ(0, pipe2(letGo, O_CLOEXEC));
    test_support::LeaseHolder holder("leased.txt", letGo[0]);
    close(letGo[0]);
    if (!holder.Held() && test_support::LeaseHolder::NoLeasesHere(holder.error())) {
        close(letGo[1]);
        GTEST_SKIP() << "no leases on this file system: " << std::strerror(holder.error());
    }
    if (!holder.Held()) close(letGo[1]);
    ASSERT_TRUE(holder.Held()) << std::strerror(holder.error());
    constexpr int kNoNamespace = 250;
    const int answer = test_support::AnswerOfChild([&] {
        if (unshare(CLONE_NEWNS) != 0 || mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
            mount("none", "/proc", "tmpfs", MS_NOSUID | MS_NODEV | MS_NOEXEC, nullptr) != 0 ||
            access("/proc/self/fd", F_OK) == 0)
            return kNoNamespace;
        test_support::WatchLooksAt("leased.txt", false, letGo[1], kLooksHeld);
        const auto start = std::chrono::steady_clock::now();
        const int fd = platform::OpenFile("leased.txt", platform::kOpenRead);
        const int error = errno;
        const long long took =
            std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - start).count();
        // The looks and the open's time, for the test.
        std::ofstream("looks.txt") << test_support::LooksAtWatchedName() << " " << took;
        if (fd < 0) return error;
        char text[16] = {};
        return platform::ReadFile(fd, text, sizeof text) == 8 && std::strcmp(text, "old text") == 0 ? 0 : 255;
    });
    close(letGo[1]);
    if (answer == kNoNamespace) {
        holder.Finish();
        GTEST_SKIP() << "no mount namespace of the test's own to hide /proc in";
    }
    EXPECT_EQ(0, answer) << (answer > 0 ? std::strerror(answer) : "");
    EXPECT_EQ(test_support::LeaseHolder::lh_letGo, holder.Finish());
    long long looks = -1, took = -1;
    std::ifstream("looks.txt") >> looks >> took;
    EXPECT_GE(looks, kLooksHeld) << "the open did not wait for the lease";
    EXPECT_LE(looks * kPauseMicroseconds, took) << looks << " looks at the file in " << took << " us";
}

// What opens reads and writes as a file opened the plain way: it does not give up where a
// write or read would wait.
TEST_F(FilesTest, WhatOpensWaitsAsItNeeds) {
    const int fd = platform::OpenFile("plain.txt", platform::kOpenWrite | platform::kOpenCreate);
    ASSERT_GE(fd, 0);
    EXPECT_EQ(0, fcntl(fd, F_GETFL) & O_NONBLOCK);
    EXPECT_EQ(0, platform::CloseFile(fd));
}

TEST_F(FilesTest, StatusOfPathsAndDescriptors) {
    WriteText("data.bin", std::string(1234, 'x'));
    struct timeval times[2] = {{1000000000, 0}, {1100000000, 0}};
    ASSERT_EQ(0, utimes("data.bin", times));

    platform::SFileStatus status;
    ASSERT_TRUE(platform::StatPath("DATA.bin", &status));
    EXPECT_TRUE(status.isRegular);
    EXPECT_FALSE(status.isDirectory);
    EXPECT_EQ(0x8000u, status.mode & 0xF000u);
    EXPECT_EQ(1234, status.size);
    EXPECT_EQ(1000000000, status.accessTime);
    EXPECT_EQ(1100000000, status.modifyTime);
    EXPECT_GT(status.changeTime, 0);

    const int fd = platform::OpenFile("data.bin", platform::kOpenRead);
    ASSERT_GE(fd, 0);
    platform::SFileStatus byDescriptor;
    ASSERT_TRUE(platform::StatFile(fd, &byDescriptor));
    EXPECT_EQ(1234, byDescriptor.size);
    EXPECT_EQ(1100000000, byDescriptor.modifyTime);
    EXPECT_EQ(status.inode, byDescriptor.inode);  // the same file by either road
    EXPECT_EQ(status.device, byDescriptor.device);
    platform::CloseFile(fd);

    ASSERT_TRUE(platform::StatPath("/dev/null", &status));
    EXPECT_EQ(0x2000u, status.mode & 0xF000u);
    EXPECT_TRUE(status.isCharDevice);
    EXPECT_FALSE(status.isRegular);

    chmod("data.bin", 0444);
    ASSERT_TRUE(platform::StatPath("data.bin", &status));
    EXPECT_TRUE(status.isReadOnly);

    EXPECT_FALSE(platform::StatPath("missing", &status));
    EXPECT_FALSE(platform::StatFile(-1, &status));
}

TEST_F(FilesTest, MakeDirectoryAndRenameNeverReplace) {
    using namespace platform;
    EXPECT_EQ(0, MakeDirectory("Dir"));
    EXPECT_EQ(-1, MakeDirectory("dir"));  // exists, whatever the case
    EXPECT_EQ(0, MakeDirectory("dir\\Sub"));
    EXPECT_TRUE(std::filesystem::is_directory("Dir/Sub"));
    EXPECT_EQ(-1, MakeDirectory("none/x"));

    WriteText("Dir/a.txt", "a");
    WriteText("Dir/b.txt", "b");
    EXPECT_FALSE(RenamePath("dir\\A.TXT", "Dir/b.txt"));
    EXPECT_EQ(EEXIST, errno);
    EXPECT_EQ("b", ReadText("Dir/b.txt"));
    EXPECT_TRUE(RenamePath("dir\\A.TXT", "DIR/sub/c.txt"));
    EXPECT_EQ("a", ReadText("Dir/Sub/c.txt"));
    EXPECT_FALSE(std::filesystem::exists("Dir/a.txt"));

    EXPECT_TRUE(RenamePath("dir/sub", "Moved"));
    EXPECT_TRUE(std::filesystem::is_directory("Moved"));
    EXPECT_FALSE(RenamePath("missing", "x"));
}

TEST_F(FilesTest, SearchFiltersByMaskFromTheFirstEntryInStableOrder) {
    for (const char* name : {"b.txt", "A.TXT", "a.Txt", "c.bin", "noext", "ab"}) WriteText(name, name);
    std::filesystem::create_directory("Sub");
    WriteText("Sub/z.txt", "z");

    EXPECT_EQ((std::vector<std::string>{".", "..", "A.TXT", "Sub", "a.Txt", "ab", "b.txt", "c.bin", "noext"}),
              List("*.*"));
    EXPECT_EQ(List("*.*"), List("*"));
    EXPECT_EQ((std::vector<std::string>{"A.TXT", "a.Txt", "b.txt"}), List("*.txt"));
    EXPECT_EQ((std::vector<std::string>{"A.TXT", "a.Txt"}), List("A.?XT"));
    EXPECT_EQ((std::vector<std::string>{"ab"}), List(".\\A?"));
    EXPECT_EQ((std::vector<std::string>{"z.txt"}), List("sub\\*.TXT"));
    EXPECT_EQ((std::vector<std::string>{"noext"}), List("noext.*"));
    EXPECT_TRUE(List("*.none").empty());
    EXPECT_TRUE(List("missing/*.*").empty());

    platform::SFindEntry entry;
    platform::DirSearch* search = platform::FindFirst("c.*", &entry);
    ASSERT_NE(nullptr, search);
    EXPECT_STREQ("c.bin", entry.name);
    EXPECT_TRUE(entry.isRegular);
    EXPECT_FALSE(entry.isDirectory);
    EXPECT_EQ(5, entry.size);
    EXPECT_FALSE(platform::FindNext(search, &entry));
    platform::FindClose(search);

    search = platform::FindFirst("S*", &entry);
    ASSERT_NE(nullptr, search);
    EXPECT_STREQ("Sub", entry.name);
    EXPECT_TRUE(entry.isDirectory);
    EXPECT_EQ(0, entry.size);
    platform::FindClose(search);
}

TEST(Wildcard, MatchesAsTheOriginalPlatform) {
    struct SCase { const char* mask; const char* name; bool match; };
    const SCase cases[] = {
        {"*.*", "noext", true},   {"*", "", true},          {"*.txt", "A.TXT", true},
        {"*.txt", "a.txt.bak", false}, {"?", "ab", false},  {"a?c", "AbC", true},
        {"*b*", "abc", true},     {"a*b*c", "aXbYbZc", true}, {"a*b", "ab", true},
        {"x.*", "x", true},       {"x.*", "x.y", true},     {"x.*", "xy", false},
        {"", "a", false},         {"abc", "xabc", false},
    };
    for (const SCase& c : cases)
        EXPECT_EQ(c.match, platform::MatchWildcard(c.mask, c.name)) << c.mask << " / " << c.name;
}

TEST_F(FilesTest, RawHandlesReadFromAnyOffset) {
    WriteText("Raw.bin", "0123456789");
    platform::RawFile* file = platform::OpenRawFile("raw.BIN");
    ASSERT_NE(nullptr, file);
    EXPECT_EQ(4, platform::SeekRawFile(file, 4, platform::kSeekSet));
    char buffer[8] = {};
    EXPECT_EQ(3, platform::ReadRawFile(file, buffer, 3));
    EXPECT_STREQ("456", buffer);
    EXPECT_TRUE(platform::CloseRawFile(file));
    EXPECT_EQ(nullptr, platform::OpenRawFile("missing.bin"));
    EXPECT_FALSE(platform::CloseRawFile(nullptr));
}

}  // namespace
