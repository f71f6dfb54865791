// The name hash of containers: the hash function, the sorted table, its side file, and what
// the container does with it.

#include "NUK/kvfs.h"
#include "NUK/kvfs_hash.h"

#include "ContainerTestUtil.h"
#include "ReportCapture.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using nuk::CFatNameHash;
using nuk::CFatVirtualFileSystem;
using namespace nuk_test;
using test_support::TempDirTest;

struct SSideRecord {
    unsigned hash;
    int flags;
    int stored;
    int uncompressed;
    int first;
    unsigned char unique;
};

constexpr int kCountOfRecords = -1000;

// The side file of records; count, when given, is written in place of their number.
std::string SideFile(const std::vector<SSideRecord>& records, int count = kCountOfRecords) {
    std::string bytes = IntBytes(count != kCountOfRecords ? count : static_cast<int>(records.size()));
    for (const SSideRecord& r : records) {
        bytes += IntBytes(static_cast<int>(r.hash)) + IntBytes(r.flags) + IntBytes(r.stored) +
                 IntBytes(r.uncompressed) + IntBytes(r.first);
        bytes += static_cast<char>(r.unique);
    }
    return bytes;
}

class NameHashTest : public TempDirTest {};

TEST_F(NameHashTest, HashOfPaths) {
    EXPECT_EQ(0u, CFatNameHash::HashPath(""));
    EXPECT_EQ(97u, CFatNameHash::HashPath("a"));
    EXPECT_EQ(97u, CFatNameHash::HashPath("/a"));
    EXPECT_EQ(97u * 65599u + 98u, CFatNameHash::HashPath("ab"));
    EXPECT_EQ(0xFFFFFFFFu, CFatNameHash::HashPath("\xff"));  // characters count as signed bytes
    unsigned wrapped = 0;
    for (const char* p = "dir/sub/name.ext"; *p != 0; ++p) wrapped = wrapped * 65599u + static_cast<unsigned>(*p);
    EXPECT_EQ(wrapped, CFatNameHash::HashPath("dir/sub/name.ext"));
    EXPECT_EQ(wrapped, CFatNameHash::HashKey("dir/sub", "name.ext"));
    EXPECT_EQ(CFatNameHash::HashPath("name"), CFatNameHash::HashKey("", "name"));
    EXPECT_EQ(CFatNameHash::HashPath("d/n"), CFatNameHash::HashKey("/d", "n"));
}

TEST_F(NameHashTest, TableFromTheSideFile) {
    ReportCapture capture;
    CFatNameHash hash;
    EXPECT_FALSE(hash.Load("folder/pack.fat"));  // no side file
    EXPECT_FALSE(hash.IsLoaded());
    EXPECT_EQ(-1, hash.Find("d", "a"));

    const unsigned a = CFatNameHash::HashKey("d", "a");
    const unsigned b = CFatNameHash::HashKey("d", "b");
    const unsigned lower = a < b ? a : b;
    const unsigned higher = a < b ? b : a;
    WriteTestFile("pack.ht", SideFile({{lower, 1, 10, 0, 1, 1}, {higher, 9, 20, 30, 2, 1}, {higher + 1, 1, 1, 0, 3, 0}}));
    ASSERT_TRUE(hash.Load("folder/pack.fat"));
    EXPECT_EQ(3u, hash.Size());
    const int found = hash.Find("d", "b");
    ASSERT_GE(found, 0);
    EXPECT_EQ(b, hash.Get(found).hash);
    EXPECT_EQ(b == higher ? 20 : 10, hash.Get(found).storedSize);
    EXPECT_EQ(-1, hash.Find("d", "c"));
    // Adding a known hash, even for the same path, makes it answer no lookup.
    hash.Add("d", "a", 1, 99, 0, 5, true);
    EXPECT_EQ(-1, hash.Find("d", "a"));
    // A new hash is inserted at its sorted place and found.
    hash.Add("e", "new", 1, 7, 0, 6, true);
    EXPECT_EQ(4u, hash.Size());
    const int added = hash.Find("e", "new");
    ASSERT_GE(added, 0);
    EXPECT_EQ(7, hash.Get(added).storedSize);
    for (unsigned i = 1; i < hash.Size(); ++i) EXPECT_LT(hash.Get(static_cast<int>(i - 1)).hash, hash.Get(static_cast<int>(i)).hash);
    // Out of range.
    hash.Get(4);
    EXPECT_TRUE(Fatal(capture, "4: invalid index into filesystem hash table\n"));
    hash.Clear();
    EXPECT_FALSE(hash.IsLoaded());
    EXPECT_EQ(-1, hash.Find("e", "new"));
}

TEST_F(NameHashTest, BadSideFilesAreRefused) {
    ReportCapture capture;
    const std::string cases[] = {
        SideFile({{1, 1, 1, 0, 1, 1}}, 2),          // count beyond the file
        SideFile({}, -5) + std::string(21, '\0'),   // negative count
        std::string("\x01\x00", 2),                 // not even a count
    };
    for (const std::string& bytes : cases) {
        WriteTestFile("bad.ht", bytes);
        CFatNameHash hash;
        EXPECT_FALSE(hash.Load("bad.fat"));
        EXPECT_FALSE(hash.IsLoaded());
    }
    EXPECT_TRUE(Fatal(capture, "\"bad.ht\": bad name hash file"));
    // Two records of one hash stand for no path.
    WriteTestFile("dup.ht", SideFile({{5, 1, 1, 0, 1, 1}, {5, 1, 2, 0, 2, 1}}));
    CFatNameHash hash;
    ASSERT_TRUE(hash.Load("dup.fat"));
    EXPECT_EQ(0, hash.Get(0).unique);
    EXPECT_EQ(0, hash.Get(1).unique);
}

class ContainerHashTest : public TempDirTest {
protected:
    // pack.fat: root "f"; directory "d" with "a" (alpha) and "b" (beta).
    void SetUp() override {
        TempDirTest::SetUp();
        CFatVirtualFileSystem fs("pack.fat", kNewContainer);
        ASSERT_TRUE(PutFile(fs, "f", "root file"));
        ASSERT_EQ(0, fs.CreateDir("d"));
        ASSERT_TRUE(PutFile(fs, "d/a", "alpha"));
        ASSERT_TRUE(PutFile(fs, "d/b", "beta"));
        alphaCluster_ = (fs.GetFilePosInVFS("d/a") - 19764) / 1024 + 1;
        betaCluster_ = (fs.GetFilePosInVFS("d/b") - 19764) / 1024 + 1;
    }
    int alphaCluster_ = 0;
    int betaCluster_ = 0;
};

TEST_F(ContainerHashTest, LookupsGiveTheSameAnswersWithOrWithoutTheSideFile) {
    std::vector<std::string> without;
    {
        CFatVirtualFileSystem fs("pack.fat", nuk::VFS_READ);
        for (const char* name : {"f", "d/a", "D\\B", "d/c", "d"}) without.push_back(GetFile(fs, name));
    }
    WriteTestFile("pack.ht", SideFile({{CFatNameHash::HashKey("d", "a"), 1, 5, 0, alphaCluster_, 1}}));
    CFatVirtualFileSystem fs("pack.fat", nuk::VFS_READ);
    std::vector<std::string> with;
    for (const char* name : {"f", "d/a", "D\\B", "d/c", "d"}) with.push_back(GetFile(fs, name));
    EXPECT_EQ(without, with);
    EXPECT_EQ((std::vector<std::string>{"root file", "alpha", "beta", "<missing>", "<missing>"}), with);
}

TEST_F(ContainerHashTest, TheHashAnswersInPlaceOfTheDirectory) {
    // A side file that sends d/a to beta's cluster shows that the hash was asked.
    WriteTestFile("pack.ht", SideFile({{CFatNameHash::HashKey("d", "a"), 1, 4, 0, betaCluster_, 1},
                                   {CFatNameHash::HashKey("d", "z"), 1, 4, 0, 900, 1}}));
    CFatVirtualFileSystem fs("pack.fat", nuk::VFS_READ);
    EXPECT_EQ("beta", GetFile(fs, "d/a"));
    // Only callers that allow the hash get it.
    const int fd = fs.Open("d/a", nuk::VFS_READ, false);
    char text[8] = {};
    EXPECT_EQ(5, fs.Read(fd, text, sizeof text));
    EXPECT_STREQ("alpha", text);
    fs.Close(fd);
    // Values the container cannot hold send the lookup to the directory file.
    EXPECT_EQ("<missing>", GetFile(fs, "d/z"));
}

TEST_F(ContainerHashTest, ChangedFilesAreNeverServedFromOldValues) {
    WriteTestFile("pack.ht", SideFile({{CFatNameHash::HashKey("d", "a"), 1, 5, 0, alphaCluster_, 1},
                                   {CFatNameHash::HashKey("d", "b"), 1, 4, 0, betaCluster_, 1}}));
    CFatVirtualFileSystem fs("pack.fat", kUpdate);
    ASSERT_TRUE(PutFile(fs, "d/a", "a longer alpha"));
    EXPECT_EQ("a longer alpha", GetFile(fs, "d/a"));
    EXPECT_TRUE(fs.RenameFile("d/b", "c"));
    EXPECT_EQ("<missing>", GetFile(fs, "d/b"));
    EXPECT_EQ("beta", GetFile(fs, "d/c"));
    EXPECT_TRUE(fs.RenameDir("d", "e"));
    EXPECT_EQ("<missing>", GetFile(fs, "d/a"));
    EXPECT_EQ("a longer alpha", GetFile(fs, "e/a"));
}

TEST_F(ContainerHashTest, RenameReportsAFailedRewrite) {
    ReportCapture capture;
    // The side file knows d/ghost; the directory file does not hold it.
    WriteTestFile("pack.ht", SideFile({{CFatNameHash::HashKey("d", "ghost"), 1, 5, 0, alphaCluster_, 1}}));
    CFatVirtualFileSystem fs("pack.fat", kUpdate);
    ASSERT_EQ(1, fs.FileExists("d/ghost"));
    EXPECT_FALSE(fs.RenameFile("d/ghost", "g2"));
    EXPECT_TRUE(Logged(capture, "Warning, file does not exists in the directory\n"));
    EXPECT_EQ(0, fs.FileExists("d/g2"));
    // A move of it fails the same way and leaves no target behind.
    EXPECT_FALSE(fs.Rename("d/ghost", "moved"));
    EXPECT_EQ(0, fs.FileExists("moved"));
    EXPECT_EQ((std::vector<std::string>{"f", "d"}), List(fs, "/"));
    EXPECT_EQ("alpha", GetFile(fs, "d/a"));
}

}  // namespace
