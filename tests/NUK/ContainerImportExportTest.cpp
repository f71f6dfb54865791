// Import of OS files and folders into a container, export back, and the export's refusal of
// names that would leave the target folder.

#include "NUK/kvfs.h"
#include "platform/FolderListings.h"

#include "ContainerTestUtil.h"
#include "ReportCapture.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <map>
#include <string>

namespace {

using nuk::CFatVirtualFileSystem;
using namespace nuk_test;
using test_support::TempDirTest;
namespace fsys = std::filesystem;

class ContainerImportExportTest : public TempDirTest {
protected:
    void SetUp() override {
        TempDirTest::SetUp();
        fsys::create_directories("src/sub/deeper");
        fsys::create_directories("src/hollow");
        WriteTestFile("src/a.txt", Text(3000));
        WriteTestFile("src/b.bin", Noise(5000, 1));
        WriteTestFile("src/empty.txt", "");
        WriteTestFile("src/sub/c.txt", "see");
        WriteTestFile("src/sub/deeper/d.bin", Noise(70000, 2));
    }

    // Every file below root by its path relative to root, with its bytes; directories as "/".
    static std::map<std::string, std::string> Tree(const std::string& root) {
        std::map<std::string, std::string> tree;
        for (const auto& entry : fsys::recursive_directory_iterator(root)) {
            const std::string relative = fsys::relative(entry.path(), root).string();
            tree[relative] = entry.is_directory() ? "/" : ReadTestFile(entry.path().string());
        }
        return tree;
    }
};

TEST_F(ContainerImportExportTest, FolderRoundTripIsByteIdentical) {
    for (int mode : {kPlainWrite, kPackedWrite}) {
        fsys::remove_all("out");
        fsys::remove("c.fat");
        {
            CFatVirtualFileSystem fs("c.fat", kNewContainer);
            EXPECT_EQ(0, fs.Add("src", mode, true, false)) << mode;
            EXPECT_EQ(mode == kPackedWrite ? 1 : 0, fs.IsCompressed("sub/deeper/d.bin"));
        }
        CFatVirtualFileSystem fs("c.fat", nuk::VFS_READ);
        EXPECT_EQ(0, fs.Extract("", "out", false)) << mode;
        EXPECT_EQ(Tree("src"), Tree("out")) << mode;
    }
}

// A container made, filled from an OS folder and exported into another, each named in another
// case than it is written: every OS folder is read once for all the names looked for in it,
// not once per file.
TEST_F(ContainerImportExportTest, EachOsFolderIsReadOnce) {
    constexpr int kFiles = 50;
    fsys::create_directories("Flat");
    fsys::create_directories("out");
    for (int i = 0; i < kFiles; ++i) WriteTestFile("Flat/f" + std::to_string(i) + ".txt", Text(10 + i));
    long long before = platform::FolderReadWork();
    CFatVirtualFileSystem fs("NEW.FAT", kNewContainer);  // looked at, then created
    EXPECT_EQ(1, platform::FolderReadWork() - before);
    struct SCase {
        const char* what;
        std::function<int()> run;
        long long reads;  // the folders read
    };
    const SCase kCases[] = {
        {"Add", [&] { return fs.Add("FLAT", kPlainWrite, true, false); }, 1},
        {"AddDirectory", [&] { return fs.AddDirectory(".", kPlainWrite, "FLAT", false); }, 1},
        // The current folder, to find "OUT" in, and that folder, to find "flat" in; the files
        // made in "flat" take their names as written, and read no folder.
        {"Extract of everything, and each target folder", [&] { return fs.Extract("", "OUT", false); }, 2},
        {"Extract of a file, and each new target folder", [&] { return fs.Extract("FLAT/f7.txt", "OUT2", false); }, 2},
    };
    for (const SCase& c : kCases) {
        before = platform::FolderReadWork();
        EXPECT_EQ(0, c.run()) << c.what;
        EXPECT_EQ(c.reads, platform::FolderReadWork() - before) << c.what;
    }
    // The container keeps its names in lower case.
    EXPECT_EQ(Tree("Flat"), Tree("out/flat"));
    EXPECT_EQ(ReadTestFile("Flat/f7.txt"), ReadTestFile("OUT2/flat/f7.txt"));
}

TEST_F(ContainerImportExportTest, EntriesAfterADeletedOneAreExported) {
    {
        CFatVirtualFileSystem fs("c.fat", kNewContainer);
        ASSERT_TRUE(PutFile(fs, "a.txt", "a"));
        ASSERT_TRUE(PutFile(fs, "b.txt", "b"));
        ASSERT_TRUE(PutFile(fs, "c.txt", "c"));
        ASSERT_EQ(0, fs.CreateDir("d"));
        ASSERT_TRUE(fs.Rename("b.txt", "d/b.txt"));  // frees root record 1
    }
    CFatVirtualFileSystem fs("c.fat", nuk::VFS_READ);
    EXPECT_EQ(0, fs.Extract(nullptr, "out", false));
    std::map<std::string, std::string> expected{{"a.txt", "a"}, {"c.txt", "c"}, {"d", "/"}, {"d/b.txt", "b"}};
    EXPECT_EQ(expected, Tree("out"));
}

TEST_F(ContainerImportExportTest, ImportPlacesAndLogs) {
    ReportCapture capture;
    CFatVirtualFileSystem fs("c.fat", kNewContainer);
    EXPECT_EQ(0, fs.Add("src/", kPlainWrite, false, false));  // under its own name
    EXPECT_TRUE(Logged(capture, "Adding directory \"src/\"\n"));
    EXPECT_TRUE(Logged(capture, "Adding file src/a.txt\n"));
    EXPECT_TRUE(Logged(capture, "Adding file src/sub/deeper/d.bin\n"));
    EXPECT_EQ((std::vector<std::string>{"src"}), List(fs, "/"));
    EXPECT_TRUE(fs.DirectoryExists("src/hollow"));
    EXPECT_EQ("see", GetFile(fs, "src/sub/c.txt"));

    EXPECT_EQ(0, fs.Add("src/sub/c.txt", kPlainWrite, false, false));  // a file lands at the root
    EXPECT_TRUE(Logged(capture, "Adding file \"src/sub/c.txt\"\n"));
    EXPECT_EQ("see", GetFile(fs, "c.txt"));
    EXPECT_EQ(0, fs.Add("nothing/here", kPlainWrite, false, false));

    // An existing file stays without overwrite and is replaced with it.
    WriteTestFile("src/sub/c.txt", "changed");
    ASSERT_EQ(0, fs.AddDirectory("src", kPlainWrite, "sub", false));
    EXPECT_EQ(0, fs.AddFile("src", "c.txt", kPlainWrite, "sub", false));
    EXPECT_TRUE(Logged(capture, "File \"sub/c.txt\" already exists\n"));
    EXPECT_EQ(0, fs.AddFile("src/sub", "c.txt", kPlainWrite, nullptr, false));
    EXPECT_TRUE(Logged(capture, "File \"c.txt\" already exists\n"));
    EXPECT_EQ("see", GetFile(fs, "c.txt"));
    EXPECT_EQ(0, fs.AddFile("src/sub", "c.txt", kPlainWrite, nullptr, true));
    EXPECT_TRUE(Logged(capture, "File \"c.txt\" already exists and will be overwriten...\n"));
    EXPECT_EQ("changed", GetFile(fs, "c.txt"));

    EXPECT_EQ(-1, fs.AddFile("src", "missing", kPlainWrite, nullptr, false));
    EXPECT_TRUE(Logged(capture, "Can't open file 'src/missing' (AddFile)\n"));
    EXPECT_EQ(-1, fs.AddDirectory("nowhere", kPlainWrite, nullptr, false));
    EXPECT_TRUE(Logged(capture, "Can't open directory 'nowhere' (AddDirectory)\n"));
    EXPECT_EQ(-1, fs.AddDirectory(nullptr, kPlainWrite, nullptr, false));
    EXPECT_TRUE(Fatal(capture, "\"c.fat\": null dir name (AddDirectory)\n"));
}

// An exported file is made at its own name as written, in folders found without regard to case:
// an OS file whose name differs only in case is neither taken for it nor replaced by it.
TEST_F(ContainerImportExportTest, ExportLeavesAFileWhoseNameDiffersOnlyInCase) {
    CFatVirtualFileSystem fs("c.fat", kNewContainer);
    ASSERT_EQ(0, fs.Add("src", kPlainWrite, true, false));
    for (const bool overwrite : {false, true}) {
        const std::string folder = overwrite ? "Replacing" : "Keeping";
        SCOPED_TRACE(folder);
        fsys::create_directories(folder + "/Deeper");
        WriteTestFile(folder + "/C.TXT", "local");
        WriteTestFile(folder + "/Deeper/D.BIN", "local");
        // The folders are named in another case: found all the same.
        EXPECT_EQ(0, fs.GetDirectory("sub", overwrite ? "REPLACING" : "keeping", overwrite));
        EXPECT_EQ("see", ReadTestFile(folder + "/c.txt"));
        EXPECT_EQ(Noise(70000, 2), ReadTestFile(folder + "/Deeper/d.bin"));
        EXPECT_EQ("local", ReadTestFile(folder + "/C.TXT"));
        EXPECT_EQ("local", ReadTestFile(folder + "/Deeper/D.BIN"));
    }
}

TEST_F(ContainerImportExportTest, ExportRulesForExistingFiles) {
    ReportCapture capture;
    CFatVirtualFileSystem fs("c.fat", kNewContainer);
    ASSERT_EQ(0, fs.Add("src", kPlainWrite, true, false));
    ASSERT_EQ(0, fs.GetDirectory("sub", "out", false));
    EXPECT_EQ("see", ReadTestFile("out/c.txt"));
    EXPECT_EQ(Noise(70000, 2), ReadTestFile("out/deeper/d.bin"));
    WriteTestFile("out/c.txt", "local");
    EXPECT_EQ(-1, fs.GetDirectory("sub", "out", false));
    EXPECT_TRUE(Logged(capture, "File \"out/c.txt\" already exists.\n"));
    EXPECT_EQ("local", ReadTestFile("out/c.txt"));
    EXPECT_EQ(0, fs.GetDirectory("sub", "out", true));
    EXPECT_TRUE(Logged(capture, "File \"out/c.txt\" already exists and will be overwriten\n"));
    EXPECT_EQ("see", ReadTestFile("out/c.txt"));
    EXPECT_EQ(-1, fs.GetDirectory("none", "out", true));
    EXPECT_TRUE(Logged(capture, "Can't open VFS directory 'none' (GetDirectory)\n"));

    // One file below the folder under its container path.
    EXPECT_EQ(0, fs.Extract("SUB/deeper/d.bin", "x", false));
    EXPECT_EQ(Noise(70000, 2), ReadTestFile("x/sub/deeper/d.bin"));
    EXPECT_EQ(-1, fs.Extract("sub/deeper/d.bin", "x", false));
    EXPECT_EQ(-1, fs.Extract("nothing", "x", false));
    EXPECT_TRUE(Logged(capture, "Extracting sub/deeper/d.bin\n"));

    // Into another file system's descriptor.
    nuk::CVirtualFileSystem files;
    const int fd = files.Open("copy", kPlainWrite, false);
    EXPECT_EQ(0, fs.GetFile("a.txt", fd, &files, false));
    files.Close(fd);
    EXPECT_EQ(Text(3000), ReadTestFile("copy"));
    EXPECT_EQ(-1, fs.GetFile("a.txt", 1, nullptr, false));
    EXPECT_TRUE(Fatal(capture, "null file system(GetFile)\n"));
    EXPECT_EQ(-1, fs.GetFile("none", 1, &files, false));
    EXPECT_TRUE(Logged(capture, "Can't open VFS file 'none' (GetFile)\n"));
}

// A file whose cluster chain ends before its stored size cannot be read whole: its export
// is a failure, not a shorter file reported as complete.
TEST_F(ContainerImportExportTest, ExportOfAFileCutShortFails) {
    SCraftedContainer crafted;
    crafted.root[0] = SCraftedContainer::Record("cut.bin", 1, crafted.AddChain(std::string(64, 'c')), 200);
    crafted.root[1] = SCraftedContainer::Record("whole.bin", 1, crafted.AddChain(std::string(192, 'w')), 192);
    WriteTestFile("cut.fat", crafted.Bytes());

    ReportCapture capture;
    CFatVirtualFileSystem fs("cut.fat", nuk::VFS_READ);
    ASSERT_TRUE(fs.IsOpen());
    EXPECT_EQ(-1, fs.Extract("cut.bin", "out", false));
    EXPECT_EQ(0, fs.Extract("whole.bin", "out", false));
    EXPECT_EQ(-1, fs.Extract("", "all", false));
    EXPECT_EQ(std::string(192, 'w'), ReadTestFile("all/whole.bin"));
    nuk::CVirtualFileSystem files;
    const int fd = files.Open("direct", kPlainWrite, false);
    EXPECT_EQ(-1, fs.GetFile("cut.bin", fd, &files, false));
    files.Close(fd);
    EXPECT_TRUE(Fatal(capture, "\"cut.fat\": bad cluster"));
    EXPECT_FALSE(Fatal(capture, "error while writing to file (GetFile)"));  // nothing failed to be written
}

TEST_F(ContainerImportExportTest, ExportNeverLeavesTheTargetFolder) {
    SCraftedContainer crafted;
    crafted.rootEntries = 6;
    crafted.Fit();
    crafted.root[0] = SCraftedContainer::Record("ok.txt", 1, crafted.AddChain("fine"), 4);
    const int evil = crafted.AddChain("evil");
    const int up = crafted.AddChain(SCraftedContainer::RecordBytes(SCraftedContainer::Record("evil.txt", 1, evil, 4)));
    crafted.root[1] = SCraftedContainer::Record("..", 2, up, 88);
    crafted.root[2] = SCraftedContainer::Record("..\\escape.txt", 1, evil, 4);
    crafted.root[3] = SCraftedContainer::Record("x/../../slash.txt", 1, evil, 4);
    crafted.root[4] = SCraftedContainer::Record(".", 2, -1, 0);
    crafted.table[static_cast<size_t>(evil - 1)].refCount = 3;
    WriteTestFile("hostile.fat", crafted.Bytes());
    fsys::create_directories("deep");

    ReportCapture capture;
    CFatVirtualFileSystem fs("hostile.fat", nuk::VFS_READ);
    ASSERT_TRUE(fs.IsOpen());
    EXPECT_EQ(-1, fs.Extract("", "deep/out", true));
    EXPECT_EQ(-1, fs.GetDirectory("/", "deep/out", true));
    EXPECT_EQ(-1, fs.Extract("../evil.txt", "deep/out", true));
    // A container directory of that name is only a name: its contents land inside the target.
    EXPECT_EQ(0, fs.Extract("..", "deep/up", true));
    EXPECT_TRUE(Fatal(capture, "\"hostile.fat\": unsafe name \"..\" refused (GetDirectory)\n"));
    EXPECT_TRUE(Fatal(capture, "\"hostile.fat\": unsafe name \"..\\escape.txt\" refused (GetDirectory)\n"));
    EXPECT_TRUE(Fatal(capture, "\"hostile.fat\": unsafe name \"x/../../slash.txt\" refused (GetDirectory)\n"));
    EXPECT_TRUE(Fatal(capture, "\"hostile.fat\": unsafe name \"..\" refused (Extract)\n"));
    // The one sound entry arrived; nothing else exists anywhere below the test's folder.
    std::map<std::string, std::string> expected{{"out", "/"}, {"out/ok.txt", "fine"}, {"up", "/"},
                                                {"up/evil.txt", "evil"}};
    EXPECT_EQ(expected, Tree("deep"));
    EXPECT_FALSE(Exists("evil.txt"));
    EXPECT_FALSE(Exists("escape.txt"));
    EXPECT_FALSE(Exists("slash.txt"));
    EXPECT_FALSE(Exists("deep/evil.txt"));
}

}  // namespace
