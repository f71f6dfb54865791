// Patch containers: which patch supplies a path, in which order, and what is skipped.

#include "NUK/VFSPatchManager.h"
#include "NUK/kvfs.h"

#include "ContainerTestUtil.h"
#include "ReportCapture.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <map>
#include <string>

namespace {

using nuk::CFatVirtualFileSystem;
using nuk::CVFSPatchManager;
using namespace nuk_test;
using test_support::TempDirTest;

// Each test starts with main.fat, adds patch containers beside it and opens main.fat with a file
// mask that selects them.
class PatchManagerTest : public TempDirTest {
protected:
    // Writes a container and closes it on return, so that a test can open it afresh. An ASSERT in
    // here ends this helper but not the test that called it.
    static void MakeContainer(const char* name, const std::map<std::string, std::string>& files) {
        CFatVirtualFileSystem fs(name, kNewContainer);
        ASSERT_TRUE(fs.IsOpen());
        for (const auto& [path, data] : files) {
            const size_t slash = path.rfind('/');
            // A path without a slash lies in the root and needs no directory; for "data/a.txt" the
            // part before the last slash, "data", is created first.
            if (slash != std::string::npos) {
                ASSERT_EQ(0, fs.ForceDir(path.substr(0, slash).c_str()));
            }
            ASSERT_TRUE(PutFile(fs, path.c_str(), data));
        }
    }

    void SetUp() override {
        TempDirTest::SetUp();
        MakeContainer("main.fat", {{"data/a.txt", "main a"}, {"data/b.txt", "main b"}, {"readme", "main readme"},
                                   {"top.txt", "main top"}});
    }
};

TEST_F(PatchManagerTest, LaterPatchesOverrideEarlierOnes) {
    // p0 offers one file, which p1 and p2 offer as well, so nothing of p0 is left in the finished
    // tree.
    MakeContainer("p0.pak", {{"data/a.txt", "p0 a"}});
    MakeContainer("p1.pak", {{"data/a.txt", "p1 a"}, {"readme", "p1 readme"}, {"top.txt", "p1 top"},
                             {"new/only.txt", "p1 only"}});
    // The upper-case path must replace the same key as "data/a.txt". That takes one of p1's four
    // files away, and "readme" is left out, so the description counts two files for p1 and one for
    // p2.
    MakeContainer("p2.pak", {{"DATA/A.TXT", "p2 a"}});
    ReportCapture capture;
    CFatVirtualFileSystem fs("main.fat", kUpdate);
    EXPECT_FALSE(fs.HasPatches());
    ASSERT_EQ(0, fs.InitPatchManager("*.pak", false));
    EXPECT_TRUE(fs.HasPatches());

    EXPECT_EQ("p2 a", GetFile(fs, "data/a.txt"));
    // Lookup ignores case and takes a backslash as a separator.
    EXPECT_EQ("p2 a", GetFile(fs, "Data\\A.txt"));
    EXPECT_EQ("main b", GetFile(fs, "data/b.txt"));
    EXPECT_EQ("p1 top", GetFile(fs, "top.txt"));
    EXPECT_EQ("p1 top", GetFile(fs, "/top.txt"));
    EXPECT_EQ("main readme", GetFile(fs, "readme"));  // no dot: the walk's "*.*" leaves it out
    // A path that exists in a patch but not in the container is still found.
    EXPECT_EQ(1, fs.FileExists("new/only.txt"));
    EXPECT_EQ("p1 only", GetFile(fs, "new/only.txt"));
    // Listings show the container's own records only.
    EXPECT_EQ((std::vector<std::string>{"data", "readme", "top.txt"}), List(fs, "/"));
    // Patches never change: a write open of a patched path fails.
    EXPECT_EQ(-1, fs.Open("data/a.txt", kPlainWrite, true));
    EXPECT_EQ(-1, fs.Open("top.txt", kUpdate, true));
    // A raw handle of a patched file comes from its patch and is not counted.
    nuk::WinHandle handle = fs.OpenWinHandle("top.txt", true);
    ASSERT_NE(nullptr, handle);
    EXPECT_TRUE(fs.CloseWinHandle(handle));

    // p0 supplies nothing any more and was dropped.
    EXPECT_EQ("Fat virtual file system \"main.fat\" (cs: 1024, nc: 1024)\nVFS patches:\np1.pak (2)\np2.pak (1)\n",
              std::string(fs.GetDescription().GetText()));
    EXPECT_TRUE(Logged(capture, "Building patch tree...\n"));
    EXPECT_TRUE(Logged(capture, "Adding patch \"p0.pak\"\n"));
    EXPECT_TRUE(Logged(capture, "Adding patch \"p2.pak\"\n"));
    EXPECT_TRUE(Logged(capture, "Patch tree built\n"));
    // Three keys remain (data/a.txt, top.txt and new/only.txt), and a balanced tree holds three
    // keys in two levels.
    EXPECT_TRUE(Logged(capture, "Patch tree depth: 2\n"));
}

TEST_F(PatchManagerTest, PatchesStayWhileTheirFilesAreOpen) {
    MakeContainer("p1.pak", {{"top.txt", "p1 top"}});
    ReportCapture capture;
    CFatVirtualFileSystem fs("main.fat", nuk::VFS_READ);
    ASSERT_EQ(0, fs.InitPatchManager("*.pak", false));
    // This descriptor belongs to a file inside p1.pak, so the patch has to stay open as long as
    // the descriptor does.
    const int fd = fs.Open("top.txt", nuk::VFS_READ, true);
    ASSERT_GT(fd, 0);
    // Refused before anything is dropped: the read below still gets all six bytes of "p1 top".
    EXPECT_EQ(-1, fs.InitPatchManager("*.none", false));
    EXPECT_TRUE(Fatal(capture, "\"main.fat\": files of the patches are still open (InitPatchManager)\n"));
    char text[6] = {};
    EXPECT_EQ(6, fs.Read(fd, text, 6));
    EXPECT_EQ(0, fs.Close(fd));
    // With the file closed, the same call succeeds. The mask finds no container, so the old
    // patches go and the main container supplies the file again.
    EXPECT_EQ(0, fs.InitPatchManager("*.none", false));
    EXPECT_EQ("main top", GetFile(fs, "top.txt"));
}

TEST_F(PatchManagerTest, NoPatchesFound) {
    ReportCapture capture;
    CFatVirtualFileSystem fs("main.fat", nuk::VFS_READ);
    // Finding no patch is a success with an empty tree, while the null mask below is an error.
    EXPECT_EQ(0, fs.InitPatchManager("*.pak", false));
    EXPECT_FALSE(fs.HasPatches());
    EXPECT_TRUE(Logged(capture, "Patch tree depth: 0\n"));
    EXPECT_EQ("Fat virtual file system \"main.fat\" (cs: 1024, nc: 1024)\nno patches\n",
              std::string(fs.GetDescription().GetText()));
    EXPECT_EQ("main a", GetFile(fs, "data/a.txt"));
    EXPECT_EQ(-1, fs.InitPatchManager(nullptr, false));
    EXPECT_TRUE(Fatal(capture, "\"main.fat\": null patch mask (InitPatchManager)\n"));
}

TEST_F(PatchManagerTest, TheContainerItselfIsTheLowestPatch) {
    MakeContainer("p1.pak", {{"top.txt", "p1 top"}});
    CFatVirtualFileSystem fs("main.fat", nuk::VFS_READ);
    // The true flag puts main.fat itself into the tree below the patches. It keeps two entries
    // there, data/a.txt and data/b.txt, since p1 takes top.txt and "readme" has no dot.
    ASSERT_EQ(0, fs.InitPatchManager("*.pak", true));
    EXPECT_EQ("p1 top", GetFile(fs, "top.txt"));
    EXPECT_EQ("main a", GetFile(fs, "data/a.txt"));
    // Not in the tree, so this comes from the container's own records.
    EXPECT_EQ("main readme", GetFile(fs, "readme"));
    EXPECT_EQ("Fat virtual file system \"main.fat\" (cs: 1024, nc: 1024)\nVFS patches:\nmain.fat (2)\np1.pak (1)\n",
              std::string(fs.GetDescription().GetText()));
}

TEST_F(PatchManagerTest, AFileThatIsNoContainerIsSkipped) {
    MakeContainer("p1.pak", {{"top.txt", "p1 top"}});
    WriteTestFile("junk.pak", "this is not a container at all");
    ReportCapture capture;
    CFatVirtualFileSystem fs("main.fat", nuk::VFS_READ);
    // The result is -1 because one file was skipped, but the patches that could be read are in use
    // all the same.
    EXPECT_EQ(-1, fs.InitPatchManager("*.pak", false));
    EXPECT_TRUE(Fatal(capture, "\"junk.pak\": not a filesystem, patch skipped\n"));
    EXPECT_FALSE(Logged(capture, "Adding patch \"junk.pak\"\n"));
    EXPECT_EQ("p1 top", GetFile(fs, "top.txt"));
    EXPECT_EQ("Fat virtual file system \"main.fat\" (cs: 1024, nc: 1024)\nVFS patches:\np1.pak (1)\n",
              std::string(fs.GetDescription().GetText()));
}

TEST_F(PatchManagerTest, EntriesAfterADeletedOneStillPatch) {
    {
        // The scope closes this container before main.fat looks for patches.
        CFatVirtualFileSystem patch("p1.pak", kNewContainer);
        ASSERT_TRUE(PutFile(patch, "x.txt", "p1 x"));
        ASSERT_TRUE(PutFile(patch, "gone.txt", "gone"));
        ASSERT_TRUE(PutFile(patch, "top.txt", "p1 top"));
        ASSERT_EQ(0, patch.CreateDir("sub"));
        // The root then holds x.txt, a free record, top.txt and sub. Building the tree must step
        // over the free record, or top.txt and everything under sub would be missed.
        ASSERT_TRUE(patch.Rename("gone.txt", "sub/gone.txt"));  // frees root record 1
    }
    CFatVirtualFileSystem fs("main.fat", nuk::VFS_READ);
    ASSERT_EQ(0, fs.InitPatchManager("*.pak", false));
    EXPECT_EQ("p1 top", GetFile(fs, "top.txt"));
    EXPECT_EQ("gone", GetFile(fs, "sub/gone.txt"));
}

TEST_F(PatchManagerTest, TreeStaysBalanced) {
    // 200 keys inserted in sorted order would make a list of an unbalanced tree.
    std::map<std::string, std::string> files;
    char name[32];
    for (int i = 0; i < 200; ++i) {
        // Zero padding makes the text order equal the number order, so the map hands the names
        // over sorted, the worst case for an unbalanced tree.
        std::snprintf(name, sizeof name, "f%03d.txt", i);
        files[name] = name;
    }
    {
        CFatVirtualFileSystem patch("many.pak", kNewContainer);
        ASSERT_EQ(0, patch.CreateDir("d"));
        for (const auto& [path, data] : files) ASSERT_TRUE(PutFile(patch, ("d/" + path).c_str(), data));
    }
    CVFSPatchManager manager("*.pak");
    // The manager works here on its own, with no owning file system passed in.
    ASSERT_EQ(0, manager.Build(nullptr));
    // An AVL tree 11 levels deep needs at least 232 keys, so 200 keys cannot exceed 10.
    EXPECT_LE(manager.GetTreeDepth(), 10);  // an AVL tree of 200 keys is at most 1.44 log2(201) deep
    // Seven levels hold at most 127 keys, so 200 need at least eight.
    EXPECT_GE(manager.GetTreeDepth(), 8);
    for (const auto& [path, data] : files) ASSERT_NE(nullptr, manager.Lookup(("/D/" + path).c_str())) << path;
    // The first miss is one past the last name; the second lacks its directory, which shows that
    // keys are whole paths.
    EXPECT_EQ(nullptr, manager.Lookup("d/f200.txt"));
    EXPECT_EQ(nullptr, manager.Lookup("f000.txt"));
}

}  // namespace
