// What the SKELETON, BONE and ANIMATION readers replace or drop of their input is noted where
// it stands, and what is written is the skeleton without it.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "libkestle/core/models/BasicSkeleton.h"
#include "libkestle/core/models/ModelTestSupport.h"
#include "libkestle/core/models/ReaderSweepSupport.h"
#include "libkestle/core/models/SkeletonManager.h"
#include "support/InputNotes.h"

namespace {

class SkeletonReaderSweepTest : public models_test::ModelTest {
protected:
    void TearDown() override {
        for (CSkeleton*& skeleton : made_) manager_->Release(skeleton);
        manager_.reset();
        ModelTest::TearDown();
    }
    // Loads text as name; answers its notes and puts what the skeleton writes into written.
    std::string Load(const std::string& name, const std::string& text, std::string* written) {
        WriteTestFile(name, text);
        CSkeleton* skeleton = manager_->Create(CSkeleton::ST_skeleton);
        made_.push_back(skeleton);
        std::unique_ptr<LoadStream> s = Open(name);
        EXPECT_EQ(0, skeleton->LoadFromStream(*s)) << text;
        EXPECT_EQ(0, skeleton->SaveToFile("out.txt", false));
        *written = ReadTestFile("out.txt");
        return input_notes::InputNotes(*s, g_vfs, name.c_str());
    }
    std::string Sweep(const std::string& with, const std::string& without) {
        return sweep_test::SweepWith([this](auto&&... args) { return Load(args...); }, with, without);
    }

    std::unique_ptr<CSkeletonManager> manager_ = std::make_unique<CSkeletonManager>();
    std::vector<CSkeleton*> made_;
};

// A skeleton of the head given and one bone whose body (from line 5 on) is bone.
std::string Skeleton(const std::string& head, const std::string& bone) {
    return "#!TXT#SKELETON#\r\n" + head + "BONE \"b\"\r\n" + bone + "END_OF_BONE \"b\"\r\nEND_OF_SKELETON\r\n";
}

TEST_F(SkeletonReaderSweepTest, KeywordsGivenTwiceOrWrittenOtherwise) {
    const std::string head = "SKELETON \"#KST Save\"\r\nSOURCE_FILE \"#KST Save\"\r\n";
    const std::string a = "PIVOT 1 0 0 1 0 1 0 0 0 0 1 0 0 0 0 1\r\n";
    const std::string b = "PIVOT 1 0 0 2 0 1 0 0 0 0 1 0 0 0 0 1\r\n";
    const std::string track1 = "ANIMATION 1\r\n1 0 0 0 0 1 0 0 0 0 1 0 0 0 0 1\r\nEND_OF_ANIMATION\r\n";
    const std::string track2 = "ANIMATION 1\r\n1 0 0 5 0 1 0 0 0 0 1 0 0 0 0 1\r\nEND_OF_ANIMATION\r\n";
    const struct {
        std::string head, bone, withoutHead, withoutBone, notes;
    } cases[] = {
        // The writer names the skeleton and its source itself and writes no version.
        {"SKELETON \"body\"\r\nSOURCE_FILE \"#KST Save\"\r\n", a, head, a, "replaced SKELETON line 2\n"},
        {"SKELETON \"#KST Save\"\r\nSOURCE_FILE \"c:/rig.max\"\r\n", a, head, a, "replaced SOURCE_FILE line 3\n"},
        {head + "EXPORT_VERSION 2.5\r\n", a, head, a, "unused value EXPORT_VERSION line 4\n"},
        // A bone's keyword given again: the last value is the bone's.
        {head, a + a, head, a, ""},
        {head, a + b, head, b, "repeated PIVOT line 5\n"},
        {head, "PARENT \"p\"\r\n" + a + "PARENT \"p\"\r\n", head, "PARENT \"p\"\r\n" + a, ""},
        {head, "PARENT \"p\"\r\n" + a + "PARENT \"q\"\r\n", head, "PARENT \"q\"\r\n" + a, "repeated PARENT line 5\n"},
        {head, a + track1 + track1, head, a + track1, ""},
        {head, a + track1 + track2, head, a + track2, "repeated ANIMATION line 6\n"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.notes, Sweep(Skeleton(c.head, c.bone), Skeleton(c.withoutHead, c.withoutBone))) << c.head << c.bone;
}

}  // namespace
