// The older build's container members, matrix reader, window variants and material helpers.

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <memory>
#include <string>

#include "NUK/ContainerTestUtil.h"
#include "NUK/kvfs.h"
#include "legacy/LegacyDesktopWnd.h"
#include "legacy/LegacyMaterialManager.h"
#include "legacy/LegacyMatrices.h"
#include "legacy/LegacyProfile.h"
#include "libkestle/core/app/BuildProfile.h"
#include "libkestle/core/localization/LocalizationPack.h"
#include "libkestle/core/models/Model.h"
#include "libkestle/core/render/DesktopWnd.h"
#include "libkestle/core/streams/Loader.h"
#include "libkestle/core/shaders/ShaderTestSupport.h"
#include "platform/FolderListings.h"
#include "support/TempDir.h"

namespace {

using nuk_test::IntAt;

// Each test gets a fixture object of its own, so capture_ starts empty and the counts below cover
// one test's reports only. Tests that make several containers add up their reports.
class LegacyContainerTest : public test_support::TempDirTest {
protected:
    nuk_test::ReportCapture capture_;
    int Rls(const std::string& message) const { return kestle_test::CountRls(capture_, message); }
};

// The header stores the three numbers in another order than the constructor takes them: of 512,
// 2048, 64 the second stands at byte 4, the first at byte 8 and the third at byte 12.
TEST_F(LegacyContainerTest, NewContainerTakesTheGeometryItIsGiven) {
    {
        // The block ends the container's life before its file is read back below.
        nuk::CFatVirtualFileSystem fs("geo.pak", nuk_test::kNewContainer, 512, 2048, 64);
        ASSERT_TRUE(fs.IsOpen());
        EXPECT_EQ(10036, fs.GetHeaderLength());
    }
    const std::string bytes = ReadTestFile("geo.pak");
    EXPECT_EQ(2048, IntAt(bytes, 4));
    EXPECT_EQ(512, IntAt(bytes, 8));
    EXPECT_EQ(64, IntAt(bytes, 12));
    // Nothing was added to the container, so the file is its header and no more.
    EXPECT_EQ(10036u, bytes.size());

    // Opened again for writing: reported once, the stored geometry wins.
    nuk::CFatVirtualFileSystem again("geo.pak", nuk_test::kUpdate, 16, 4096, 8);
    EXPECT_TRUE(again.IsOpen());
    EXPECT_EQ(1, Rls("geo.pak: filesystem already exists\n"));
    // The length follows from the geometry stored in the file, not from the 16, 4096, 8 passed
    // here.
    EXPECT_EQ(10036, again.GetHeaderLength());
}

// An id is written over the one before it with its closing zero, and nothing behind it is cleared.
// "abcdef" then "abc" leaves "abc\0ef\0", and "yyy" turns that into "yyy\0ef\0".
TEST_F(LegacyContainerTest, IdStringReachesTheHeaderAndALongOneIsRefused) {
    {
        nuk::CFatVirtualFileSystem fs("id.pak", nuk_test::kNewContainer, 64, 1024, 16);
        EXPECT_EQ(0, fs.AddIdString("abcdef"));
        EXPECT_EQ(0, fs.AddIdString("abc"));
        // The id field has 256 bytes (the 7 and 249 compared below), so 256 characters leave no
        // room for the closing zero. The refusal gives the test's single report and leaves the
        // field as it was.
        EXPECT_EQ(-1, fs.AddIdString(std::string(256, 'x').c_str()));
        EXPECT_EQ(0, fs.AddIdString("yyy"));
        EXPECT_EQ(1, kestle_test::RlsCount(capture_));
    }
    const std::string bytes = ReadTestFile("id.pak");
    EXPECT_EQ(std::string("yyy\0ef\0", 7), bytes.substr(48, 7)) << "the tail of an earlier id stays";
    EXPECT_EQ(std::string(249, '\0'), bytes.substr(55, 249));
}

// The side file is looked for by the container's bare name in the working folder, not beside the
// container. For "data/levels/world.pak" that is "world.ht", so the file of the same name in
// data/levels stays.
TEST_F(LegacyContainerTest, OnlyTheContainersOwnSideFileIsDeleted) {
    std::filesystem::create_directories("data/levels");
    WriteTestFile("world.ht", "stale");
    WriteTestFile("data/levels/world.ht", "kept");
    WriteTestFile("other.ht", "kept");
    nuk::CFatVirtualFileSystem fs("data/levels/world.pak", nuk_test::kNewContainer, 64, 1024, 16);
    EXPECT_TRUE(fs.IsOpen());
    EXPECT_FALSE(Exists("world.ht"));
    EXPECT_TRUE(Exists("data/levels/world.ht"));
    EXPECT_TRUE(Exists("other.ht"));
}

// A container made anew is made at its own name as written, and the side file it drops is its
// own: another container's, whose name differs only in case, stays with it.
TEST_F(LegacyContainerTest, ANewContainerLeavesTheOneWhoseNameDiffersOnlyInCase) {
    WriteTestFile("world.pak", "another container");
    WriteTestFile("world.ht", "its name hash");
    {
        nuk::CFatVirtualFileSystem fs("World.pak", nuk_test::kNewContainer, 64, 1024, 16);
        EXPECT_TRUE(fs.IsOpen());
    }
    // Both names can exist side by side only on a file system that tells letter case apart, which
    // this test needs.
    EXPECT_TRUE(Exists("World.pak"));
    EXPECT_EQ("another container", ReadTestFile("world.pak"));
    EXPECT_EQ("its name hash", ReadTestFile("world.ht"));
}

TEST_F(LegacyContainerTest, SideFileThatIsNoRegularFileIsLeftAlone) {
    // A pipe would block the open that looks for the side file.
    ASSERT_EQ(0, mkfifo("world.ht", 0600));
    nuk::CFatVirtualFileSystem fs("world.pak", nuk_test::kNewContainer, 64, 1024, 16);
    EXPECT_TRUE(fs.IsOpen());
    EXPECT_TRUE(Exists("world.ht"));
    // The report is searched for among all that were captured, so the test holds whatever else is
    // reported and in whatever order.
    bool reported = false;
    for (const nuk_test::SReport& report : capture_.Reports())
        reported = reported || report.text.find("\"world.ht\": not a regular file") != std::string::npos;
    EXPECT_TRUE(reported);
}

// A new container's name is looked at, then created, and its side file looked for: one read of
// the folder for all.
TEST_F(LegacyContainerTest, ANewContainerReadsItsFolderOnce) {
    // The counter runs on for the whole process, so only the difference across the constructor
    // counts.
    const long long before = platform::FolderReadWork();
    nuk::CFatVirtualFileSystem fs("NEW.PAK", nuk_test::kNewContainer, 64, 1024, 16);
    EXPECT_TRUE(fs.IsOpen());
    EXPECT_EQ(1, platform::FolderReadWork() - before);
}

// The fatal report is captured and does not end the process, so the constructor returns and leaves
// an object that is not open. Calls on it must still answer with a failure.
TEST_F(LegacyContainerTest, UnopenableContainerStopsAfterItsReport) {
    nuk::CFatVirtualFileSystem fs("no/such/dir/x.pak", nuk_test::kNewContainer, 64, 1024, 16);
    EXPECT_FALSE(fs.IsOpen());
    EXPECT_EQ(1, capture_.CountFatal("\"no/such/dir/x.pak\": can't open file"));
    EXPECT_EQ(-1, fs.AddIdString(std::string(300, 'z').c_str()));
}

// ---- Matrices --------------------------------------------------------------------------------

class LegacyMatrixTest : public shader_test::ShaderTest {
protected:
    // Gives the reader's own result, or -2 when the file could not be opened, so that this is not
    // taken for the reader's -1. The caller's array must hold 16 floats for each matrix asked for.
    int Read(const std::string& text, float* out, unsigned count) {
        WriteTestFile("m.txt", text);
        std::unique_ptr<LoadStream> s(OpenLoadStream(nullptr, "m.txt"));
        return s ? GetMatricesOlder(*s, out, count) : -2;
    }
};

// The text is row by row, the result column by column: the number at row r, column c goes to m[c *
// 4 + r]. The 2 (row 0, column 1) lands in m[4], and the 5 (row 1, column 0) in m[1].
TEST_F(LegacyMatrixTest, TextMatricesAreReadRowByRowAndBadOnesFail) {
    // Room for two matrices, since the cut-short case asks for two and gives 19 of the 32 numbers.
    float m[32] = {};
    // No matrices asked for is a success even on an empty text.
    EXPECT_EQ(0, Read("", m, 0));
    ASSERT_EQ(0, Read("1 2 3 4 5 6 7 8 9 10 11 12 13 14 15 16", m, 1));
    EXPECT_EQ((std::vector<float>{1, 5, 9, 13, 2, 6, 10, 14, 3, 7, 11, 15, 4, 8, 12, 16}), std::vector<float>(m, m + 16));
    EXPECT_EQ(-1, Read("1 2 3 4 5 6 7 8 9 10 11 12 13 14 15 16 1 2 3", m, 2)) << "cut short";
    EXPECT_EQ(-1, Read("1 2 3 4 5 6 7 x 9 10 11 12 13 14 15 16", m, 1)) << "no number";
}

// ---- Windows ---------------------------------------------------------------------------------

TEST(LegacyWindowTest, FullscreenConstructorIsOneByOneAtTheOrigin) {
    // The casts to short choose the constructor that takes a size and no position. The one below
    // takes four numbers and makes a window.
    CDesktopWnd desktop(nullptr, nullptr, short(1), short(1));
    EXPECT_TRUE(desktop.IsFullscreen());
    EXPECT_EQ(0, desktop.GetX());
    EXPECT_EQ(0, desktop.GetY());
    CDesktopWnd windowed(nullptr, nullptr, 3, 4, 5, 6);
    EXPECT_FALSE(windowed.IsFullscreen());
}

// ---- Material helpers ------------------------------------------------------------------------

TEST(LegacyMapNameTest, MapTexturesFollowTheirNamingRule) {
    // The marker needs its separator and ignores letter case: "wall_SPECULAR" passes,
    // "wallspecular" and "lampsi" do not. After "_normal" nothing may follow before the extension,
    // while "_selfilum", spelled with one l, may run on as in "a-b_selfiluminate". The extension
    // may be missing, and an effect such as diffuseMap accepts every name in the table.
    struct SCase {
        const char* effect;
        const char* file;
        bool passes;
    } cases[] = {
        {"glossMap", "wall_SPECULAR.dds", true},   {"glossMap", "wall_spec.dds", false},
        {"glossMap", "wallspecular.dds", false},   {"normalMap", "rock_Normal.tga", true},
        {"normalMap", "rock_normals.tga", false},  {"selfIllumMap", "lamp-si.tga", true},
        {"selfIllumMap", "lamp_glow.tga", false},  {"selfIllumMap", "lamp_SelfIlum", true},
        {"selfIllumMap", "a-b_selfiluminate.tga", true}, {"selfIllumMap", "lampsi.tga", false},
        {"diffuseMap", "anything.tga", true},
    };
    for (const SCase& c : cases) EXPECT_EQ(c.passes, MapNameFollowsRule(c.effect, c.file)) << c.effect << " " << c.file;
}

}  // namespace

// ---- The older desktop and profile -----------------------------------------------------------

namespace {

TEST(LegacyDesktopTest, TextOutputReadsTheOlderFontTable) {
    CLegacyDesktopWnd desktop(nullptr, 1, 1);
    EXPECT_TRUE(desktop.IsFullscreen());
    // The caller owns the text output it is given, hence the unique_ptr.
    std::unique_ptr<CGUITextOut> out(desktop.CreateTextOutput());
    EXPECT_STREQ("share/configs/fonts/fonttable.txt", out->GetFontTableFile());
}

// Installing the profile changes state shared by the whole process. The checks are EXPECTs, so a
// failed one still reaches the lines that put it back.
TEST(LegacyProfileTest, LocalizationPacksLoadNothing) {
    InstallLegacyProfile();
    EXPECT_TRUE(GetBuildProfile().meshBlocksWithoutSize);
    CLocalizationPack pack(nuk::CStr("missing.pak"));
    EXPECT_EQ(0, pack.Load(true)) << "no pack file is even looked for";
    // The profile and the pack loading switch are separate settings, so each is set back for the
    // tests that follow.
    SetBuildProfile(SBuildProfile());
    CLocalizationPack::SetLoadingEnabled(true);
}

}  // namespace

// ---- Models drawn through Show -----------------------------------------------------------

namespace {

class LegacyShowTest : public test_support::TempDirTest {
protected:
    nuk_test::ReportCapture capture_;
    int Rls(const std::string& message) const { return kestle_test::CountRls(capture_, message); }
};

// Both forms of Show are called each time, so every expected message comes twice. Which message it
// is depends on the profile at the moment of the call: the same model object is used before and
// after the switch.
TEST_F(LegacyShowTest, ModelsDrawThroughShowOnlyInTheOlderBuild) {
    CModel model(nullptr, nullptr, nullptr);
    model.SetUsage(0);
    model.Show(nullptr, 0, 0, 0);
    model.Show(nullptr, 0);
    EXPECT_EQ(2, Rls("tohle se jeste pouziva?\n"));
    EXPECT_EQ(0, Rls("Aaaa! Do not call show for unused models!\n"));

    SetBuildProfile(LegacyBuildProfile());
    // Without this the two reports of the first half would still be counted below.
    capture_.Clear();
    EXPECT_EQ(0, model.Show(nullptr, 0, 0, 0));
    EXPECT_EQ(0, model.Show(nullptr, 0));
    EXPECT_EQ(0, Rls("tohle se jeste pouziva?\n"));
    EXPECT_EQ(2, Rls("Aaaa! Do not call show for unused models!\n"));
    // A model in use is drawn by the older build without a report of any kind.
    model.SetUsage(1);
    capture_.Clear();
    model.Show(nullptr, 0, 1, 0);
    EXPECT_EQ(0, kestle_test::RlsCount(capture_));
    SetBuildProfile(SBuildProfile());
}

}  // namespace
