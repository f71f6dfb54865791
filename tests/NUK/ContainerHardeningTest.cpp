// Containers against damage and a hostile environment: directories that share clusters, a
// disk that fills up mid-write, compressed records that disagree with their blocks, the
// spellings of the root, and files that are not regular files.

#include "NUK/kvfs.h"

#include "ContainerTestUtil.h"
#include "ReportCapture.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <csignal>
#include <sys/resource.h>
#include <sys/stat.h>

#include <string>
#include <vector>

namespace {

using nuk::CFatVirtualFileSystem;
using nuk::SFatDirRecord;
using namespace nuk_test;
using test_support::TempDirTest;

constexpr int kReadNoChecksum = nuk::VFS_READ | nuk::VFS_NO_CHECKSUM;

using ContainerHardeningTest = TempDirTest;

// ============================================================================ shared directory clusters

TEST_F(ContainerHardeningTest, DirectoriesSharingAClusterAreRefusedWhateverTheirSizes) {
    // d1 and d2 start in the same cluster. Before, a d2 of size 0 passed the open and a file
    // created in it overwrote d1's record of x.
    struct SCase {
        int d1Size;
        int d2Size;
    };
    for (const SCase c : {SCase{88, 0}, SCase{0, 88}, SCase{0, 0}, SCase{88, 88}}) {
        SCraftedContainer crafted;
        crafted.clusterSize = 88;
        crafted.Fit();
        const int shared = crafted.AddChain(SCraftedContainer::RecordBytes(SCraftedContainer::Record("x", 1, -1, 0)));
        crafted.root[0] = SCraftedContainer::Record("d1", 2, shared, c.d1Size);
        crafted.root[1] = SCraftedContainer::Record("d2", 2, shared, c.d2Size);
        WriteTestFile("shared.fat", crafted.Bytes());
        ReportCapture capture;
        CFatVirtualFileSystem fs("shared.fat", kUpdate);
        EXPECT_FALSE(fs.IsOpen()) << c.d1Size << " " << c.d2Size;
        EXPECT_TRUE(Fatal(capture, "\"shared.fat\": bad filesystem: cluster 1 holds two directories"))
            << c.d1Size << " " << c.d2Size;
        EXPECT_EQ(-1, fs.Open("d2/new", kPlainWrite, true));
    }
}

TEST_F(ContainerHardeningTest, EmptyDirectoryWithItsOwnSpareClusterStillOpens) {
    // A directory emptied to size 0 keeps its cluster; that is sound and must stay usable.
    SCraftedContainer crafted;
    crafted.clusterSize = 88;
    crafted.Fit();
    const int spare = crafted.AddChain(std::string(88, '\0'));
    crafted.root[0] = SCraftedContainer::Record("d", 2, spare, 0);
    WriteTestFile("spare.fat", crafted.Bytes());
    ReportCapture capture;
    {
        CFatVirtualFileSystem fs("spare.fat", kUpdate);
        ASSERT_TRUE(fs.IsOpen());
        ASSERT_TRUE(PutFile(fs, "d/f", "eff"));
    }
    CFatVirtualFileSystem again("spare.fat", nuk::VFS_READ);
    ASSERT_TRUE(again.IsOpen());
    EXPECT_EQ((std::vector<std::string>{"f"}), List(again, "d"));
    EXPECT_EQ("eff", GetFile(again, "d/f"));
    EXPECT_EQ(0, capture.FatalCount());
}

// ============================================================================ a full disk

// A file-size limit for the scope: writes past it fail with EFBIG, as on a full disk.
class FileSizeLimit {
public:
    explicit FileSizeLimit(rlim_t bytes) {
        getrlimit(RLIMIT_FSIZE, &saved_);
        oldHandler_ = std::signal(SIGXFSZ, SIG_IGN);
        rlimit limit = saved_;
        limit.rlim_cur = bytes;
        active_ = setrlimit(RLIMIT_FSIZE, &limit) == 0;
    }
    ~FileSizeLimit() { Lift(); }
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;

    bool Active() const { return active_; }
    void Lift() {
        if (!active_) return;
        setrlimit(RLIMIT_FSIZE, &saved_);
        std::signal(SIGXFSZ, oldHandler_);
        active_ = false;
    }

private:
    rlimit saved_{};
    void (*oldHandler_)(int) = SIG_DFL;
    bool active_ = false;
};

TEST_F(ContainerHardeningTest, FullDiskLeavesAReadableContainer) {
    const std::string whole = Noise(3000, 1);
    const std::string inDirectory = Noise(700, 2);
    const std::string cut = Noise(10000, 3);
    ReportCapture capture;
    int stored = 0;
    {
        CFatVirtualFileSystem fs("full.fat", kNewContainer);
        ASSERT_TRUE(fs.IsOpen());
        ASSERT_TRUE(PutFile(fs, "whole", whole));
        ASSERT_EQ(0, fs.MakeDir("d", false));
        ASSERT_TRUE(PutFile(fs, "d/inner", inDirectory));
        const int before = static_cast<int>(ReadTestFile("full.fat").size());
        // Room for two more clusters and part of a third, which is not a multiple of the
        // 2048-byte stage either.
        FileSizeLimit limit(static_cast<rlim_t>(before + 2 * 1024 + 500));
        ASSERT_TRUE(limit.Active());
        const int fd = fs.Open("cut", kPlainWrite, true);
        ASSERT_GT(fd, 0);
        stored = fs.Write(fd, cut.data(), static_cast<unsigned>(cut.size()));
        EXPECT_EQ(0, fs.Close(fd));
        // A write of which nothing reaches the disk fails at once.
        const int late = fs.Open("late", kPlainWrite, true);
        ASSERT_GT(late, 0);
        EXPECT_EQ(-1, fs.Write(late, cut.data(), 100));
        EXPECT_EQ(0, fs.Close(late));
        // A directory record needs a cluster in a new directory: it is taken back.
        EXPECT_EQ(0, fs.MakeDir("newdir", false));
        EXPECT_EQ(-1, fs.MakeDir("newdir/sub", false));
    }
    EXPECT_EQ(2 * 1024, stored);
    EXPECT_TRUE(Fatal(capture, "\"full.fat\", Disk full\n"));

    capture.Clear();
    CFatVirtualFileSystem again("full.fat", kUpdate);
    ASSERT_TRUE(again.IsOpen());
    EXPECT_EQ(0, capture.FatalCount()) << capture.Reports().front().text;
    EXPECT_EQ(whole, GetFile(again, "whole"));
    EXPECT_EQ(inDirectory, GetFile(again, "d/inner"));
    EXPECT_EQ(cut.substr(0, 2048), GetFile(again, "cut"));
    EXPECT_EQ("", GetFile(again, "late"));
    EXPECT_EQ(std::vector<std::string>{}, List(again, "newdir"));
    EXPECT_EQ(0, again.FileExists("newdir/sub"));
    // The file holds exactly the clusters its header counts, and the container grows again.
    const std::string bytes = ReadTestFile("full.fat");
    EXPECT_EQ(static_cast<size_t>(kNewSize + IntAt(bytes, 48 + 256) * 1024), bytes.size());
    ASSERT_TRUE(PutFile(again, "after", cut));
    EXPECT_EQ(cut, GetFile(again, "after"));
}

// ============================================================================ compressed records

TEST_F(ContainerHardeningTest, CompressedDigestAgreesWithTheBytesRead) {
    const std::string data = "twenty bytes of text";
    {
        CFatVirtualFileSystem fs("packed.fat", kNewContainer);
        ASSERT_TRUE(PutFile(fs, "c", data, kPackedWrite));
    }
    const std::string sound = ReadTestFile("packed.fat");
    ASSERT_EQ(20, IntAt(sound, kRootAt + 84));

    struct SCase {
        int stated;
        const char* report;  // the damage report, or null for a sound record
    };
    for (const SCase c : {SCase{20, nullptr}, SCase{0, "holds more data than its 0 bytes"},
                          SCase{7, "holds more data than its 7 bytes"}, SCase{40, "ends before its 40 bytes"}}) {
        std::string bytes = sound;
        PutInt(bytes, kRootAt + 84, c.stated);
        WriteTestFile("packed.fat", bytes);
        ReportCapture capture;
        CFatVirtualFileSystem fs("packed.fat", kReadNoChecksum);
        ASSERT_TRUE(fs.IsOpen());
        const std::string read = GetFile(fs, "c");
        EXPECT_EQ(data.substr(0, static_cast<size_t>(c.stated)), read) << c.stated;
        unsigned char digest[16];
        if (fs.GetFileMD5(nuk::CStr("c"), digest))
            EXPECT_EQ(Md5(read), std::string(reinterpret_cast<char*>(digest), 16)) << c.stated;
        else
            EXPECT_NE(nullptr, c.report) << c.stated;  // refused: only a damaged record may be
        if (c.report != nullptr)
            EXPECT_TRUE(Fatal(capture, std::string("\"packed.fat\": damaged container: compressed file c ") + c.report))
                << c.stated;
        else
            EXPECT_EQ(0, capture.FatalCount());
    }
}

// ============================================================================ root spellings

TEST_F(ContainerHardeningTest, DotSlashAndBangSlashNameTheRootEverywhere) {
    ReportCapture capture;
    CFatVirtualFileSystem fs("root.fat", kNewContainer);
    ASSERT_TRUE(fs.IsOpen());
    for (const char* root : {"./", "!/", "/", ".//", "././"}) {
        const std::string dir = std::string(root) + "dir";
        const std::string file = std::string(root) + "file";
        const std::string inner = dir + "/inner";
        SCOPED_TRACE(root);
        EXPECT_EQ(0, fs.MakeDir(dir.c_str(), true));
        EXPECT_TRUE(PutFile(fs, file.c_str(), root));
        EXPECT_TRUE(PutFile(fs, inner.c_str(), "in"));
        EXPECT_EQ(1, fs.FileExists(file.c_str()));
        EXPECT_EQ(2, fs.FileExists(dir.c_str()));
        EXPECT_EQ(1, fs.FileExists(inner.c_str()));
        EXPECT_TRUE(fs.DirectoryExists(dir.c_str()));
        EXPECT_EQ(root, GetFile(fs, file.c_str()));
        EXPECT_EQ("in", GetFile(fs, inner.c_str()));
        EXPECT_EQ((std::vector<std::string>{"inner"}), List(fs, dir.c_str()));
        EXPECT_EQ((std::vector<std::string>{"dir", "file"}), List(fs, root));
    }
    // All of them reached the same two entries.
    EXPECT_EQ("././", GetFile(fs, "file"));
    EXPECT_EQ((std::vector<std::string>{"inner"}), List(fs, "dir"));
    EXPECT_EQ(0, capture.FatalCount());
    for (const SReport& report : capture.Reports())
        EXPECT_EQ(std::string::npos, report.text.find("extern files")) << report.text;
}

// ============================================================================ special files

TEST_F(ContainerHardeningTest, ContainersAreOnlyRegularFiles) {
    ASSERT_EQ(0, mkfifo("pipe.fat", 0600));
    struct SCase {
        const char* name;
        int mode;
    };
    for (const SCase c : {SCase{"/dev/null", kNewContainer}, SCase{"/dev/zero", nuk::VFS_READ},
                          SCase{"pipe.fat", nuk::VFS_READ}, SCase{"pipe.fat", kNewContainer}}) {
        ReportCapture capture;
        CFatVirtualFileSystem fs(c.name, c.mode);
        EXPECT_FALSE(fs.IsOpen()) << c.name;
        EXPECT_TRUE(Fatal(capture, std::string("\"") + c.name + "\": not a regular file\n")) << c.name;
        EXPECT_EQ(-1, fs.Open("x", kPlainWrite, true)) << c.name;
    }
}

// Whatever reads a file through the file systems opens only regular files: a named pipe
// would block the open until someone writes into it. Existence queries and listings pass
// such a name over quietly; readers report it.
TEST_F(ContainerHardeningTest, FilesReadThroughTheFileSystemsAreOnlyRegularFiles) {
    ASSERT_EQ(0, mkfifo("pipe", 0600));
    ASSERT_EQ(0, mkfifo("store.ht", 0600));  // where the name hash of store.fat would be
    WriteTestFile("plain", "1234");
    nuk::CVirtualFileSystem files;
    ReportCapture capture;
    EXPECT_EQ(0, files.FileExists("pipe"));
    int count = 0;
    EXPECT_EQ(0, files.GetSize("pipe", count));
    EXPECT_EQ(4, files.GetSize(".", count));  // the listing counts the regular file alone
    EXPECT_EQ(1, count);
    EXPECT_TRUE(capture.Reports().empty());

    const auto reportedNotRegular = [&capture](const std::string& name) {
        int found = 0;
        for (const SReport& report : capture.Reports())
            if (report.text.find(name + "\": not a regular file") != std::string::npos) ++found;
        return found;
    };
    EXPECT_FALSE(files.CopyFile("pipe", "copy"));
    EXPECT_FALSE(Exists("copy"));
    unsigned char digest[16];
    EXPECT_FALSE(files.GetFileMD5("pipe", digest));
    EXPECT_EQ(nullptr, files.OpenWinHandle("pipe", false));
    EXPECT_EQ(2, reportedNotRegular("\"pipe"));
    {
        CFatVirtualFileSystem fs("store.fat", kNewContainer);
        ASSERT_TRUE(fs.IsOpen());
        EXPECT_EQ(1, reportedNotRegular("\"store.ht"));
        EXPECT_EQ(-1, fs.AddFile(".", "pipe", 0, nullptr, false));
        EXPECT_EQ(1, reportedNotRegular("/pipe"));
        EXPECT_EQ(0, fs.FileExists("pipe"));
    }
    EXPECT_EQ(0, files.GetOpenFileCount());
}

}  // namespace
