/*
 * Exercises skeletons end to end: reading text and binary forms, saving, refusing bad bodies,
 * choosing a bone's matrix, finding a track's frame and counting references in the manager. The
 * fixture creates skeletons through its own manager and keeps one reference for each in a list,
 * which TearDown gives back before the manager is destroyed. Loading tests write their text to a
 * test file and read it through LoadFromFile, and saved files come back as strings for exact
 * comparison. A test that gives up a listed skeleton itself has to take it off the list, or
 * TearDown would release it a second time.
 */
#include "libkestle/core/models/BasicSkeleton.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <string>

#include "libkestle/core/app/Console.h"
#include "libkestle/core/models/Animation.h"
#include "libkestle/core/models/Bone.h"
#include "libkestle/core/models/ModelTestSupport.h"
#include "libkestle/core/models/SkeletonManager.h"
#include "libkestle/core/stats/MemUsage.h"
#include "libkestle/core/streams/Loader.h"

namespace {

using models_test::Contains;

const char kIdentityRows[] = "1 0 0 0 0 1 0 0 0 0 1 0 0 0 0 1";

// A matrix of the text form (rows) that translates by (x, y, z).
std::string Translation(int x, int y, int z) {
    // The file holds rows, so the translation is the 4th, 8th and 12th number, while CMat4 keeps
    // it in m[12], m[13] and m[14]. Translation(0, 5, 0) therefore writes 5 as the eighth number
    // and is read back as m[13].
    return "1 0 0 " + std::to_string(x) + " 0 1 0 " + std::to_string(y) + " 0 0 1 " + std::to_string(z) + " 0 0 0 1";
}

// A skeleton file: a root bone, and an arm whose parent is the root, with a three-frame
// animation translating it by 0, 1 and 2 along x.
std::string TwoBoneSkeleton() {
    // The order inside a bone is not the writer's: PIVOT comes before PARENT here, and the saved
    // form has them the other way round. The tests on saving rely on the reader accepting both.
    return "#!TXT#SKELETON#\r\n"
           "SKELETON \"rig\"\r\n"
           "EXPORT_VERSION 2.5\r\n"
           "SOURCE_FILE \"rig.max\"\r\n"
           "BONE \"root\"\r\n"
           "PIVOT " + Translation(0, 5, 0) + "\r\n"
           "END_OF_BONE \"root\"\r\n"
           "BONE \"arm\"\r\n"
           "PIVOT " + Translation(9, 9, 9) + "\r\n"
           "PARENT \"root\"\r\n"
           "ANIMATION 3\r\n" + Translation(0, 0, 0) + "\r\n" + Translation(1, 0, 0) + "\r\n" + Translation(2, 0, 0) +
           "\r\nEND_OF_ANIMATION\r\n"
           "END_OF_BONE \"arm\"\r\n"
           "END_OF_SKELETON\r\n";
}

class SkeletonTest : public models_test::ModelTest {
protected:
    // The order matters: releasing needs a live manager, and destroying the manager can still
    // write console messages, so the base fixture is torn down last.
    void TearDown() override {
        // Release takes the pointer by reference and nulls it, hence the reference in the loop. It
        // gives back one reference per entry, so a test that takes more must return them itself.
        for (CSkeleton*& skeleton : made_) manager_->Release(skeleton);
        manager_.reset();
        ModelTest::TearDown();
    }

    // The new skeleton starts with a usage of 1, and that reference belongs to made_.
    CSkeleton* Make() {
        CSkeleton* skeleton = manager_->Create(CSkeleton::ST_skeleton);
        made_.push_back(skeleton);
        return skeleton;
    }
    // A skeleton read from text written to name.
    CSkeleton* LoadText(const std::string& name, const std::string& text, int expected = 0) {
        // The check on the result does not stop the test, so the skeleton is returned even after a
        // refused load and is still released at the end. Tests of bad input pass -1 as expected.
        WriteTestFile(name, text);
        CSkeleton* skeleton = Make();
        EXPECT_EQ(expected, skeleton->LoadFromFile(name.c_str()));
        return skeleton;
    }
    // The binary form contains zero bytes, so the content is handled as a std::string with its
    // length and not as a C string.
    std::string Save(CSkeleton* skeleton, const std::string& name, bool binary) {
        EXPECT_EQ(0, skeleton->SaveToFile(name.c_str(), binary));
        return ReadTestFile(name);
    }

    // Held by pointer so that the manager can be destroyed before the fixture, both in TearDown
    // and in the test of leftovers at shutdown.
    std::unique_ptr<CSkeletonManager> manager_ = std::make_unique<CSkeletonManager>();
    std::vector<CSkeleton*> made_;
};

TEST_F(SkeletonTest, ReadsBonesParentsAndTracks) {
    CSkeleton* skeleton = LoadText("rig.txt", TwoBoneSkeleton());
    EXPECT_STREQ("rig", skeleton->GetName());
    EXPECT_STREQ("rig.txt", skeleton->GetFileName());
    ASSERT_EQ(2, skeleton->GetBoneCount());
    CBasicBone* root = skeleton->FindBone("root");
    CBasicBone* arm = skeleton->FindBone("arm");
    ASSERT_NE(nullptr, root);
    ASSERT_NE(nullptr, arm);
    EXPECT_EQ(nullptr, root->GetParent());
    EXPECT_EQ(root, arm->GetParent());
    // The root has no track, so the time plays no part and the pivot is returned.
    EXPECT_EQ(5.0f, root->GetMatrix(0.7f)->m[13]);
    // The track, not the pivot (9, 9, 9), gives the arm its matrix.
    EXPECT_EQ(1.0f, arm->GetMatrix(0.5f)->m[12]);
    // With three frames, 0.5 * (3 - 1) = 1 picks the middle frame, whose z is 0; the pivot would
    // have given 9.
    EXPECT_EQ(0.0f, arm->GetMatrix(0.5f)->m[14]);
    // Relative to the parent: the arm at (1, 0, 0) under a root at (0, 5, 0).
    const CMat4* local = arm->GetLocalMatrix(0.5f);
    EXPECT_EQ(1.0f, local->m[12]);
    // Neither matrix rotates, so the local translation is a plain difference: 0 - 5 = -5 on y and
    // 1 - 0 = 1 on x.
    EXPECT_EQ(-5.0f, local->m[13]);
    // Pointers are compared here: a bone without a parent hands out the same matrix object for
    // both calls.
    EXPECT_EQ(root->GetMatrix(0), root->GetLocalMatrix(0));
}

// Saving does not reproduce the input. EXPORT_VERSION is dropped, both names are replaced and
// PARENT moves before PIVOT. The arm's own pivot (9, 9, 9) is written beside its track, although
// the track decides the matrix when the bone is asked for one.
TEST_F(SkeletonTest, SavedTextIsTheWritersLayoutAndNamesItselfKstSave) {
    CSkeleton* skeleton = LoadText("rig.txt", TwoBoneSkeleton());
    const std::string expected =
        "#!TXT#SKELETON#\r\n"
        "SKELETON \"#KST Save\"\r\n"
        "  SOURCE_FILE \"#KST Save\"\r\n"
        "  BONE \"root\"\r\n"
        "    PIVOT\r\n"
        "    1 0 0 0 0 1 0 5 0 0 1 0 0 0 0 1\r\n"
        "  END_OF_BONE \"root\"\r\n"
        "  BONE \"arm\"\r\n"
        "    PARENT \"root\"\r\n"
        "    PIVOT\r\n"
        "    1 0 0 9 0 1 0 9 0 0 1 9 0 0 0 1\r\n"
        "    ANIMATION 3\r\n"
        "    1 0 0 0 0 1 0 0 0 0 1 0 0 0 0 1\r\n"
        "    1 0 0 1 0 1 0 0 0 0 1 0 0 0 0 1\r\n"
        "    1 0 0 2 0 1 0 0 0 0 1 0 0 0 0 1\r\n"
        "    END_OF_ANIMATION\r\n"
        "  END_OF_BONE \"arm\"\r\n"
        "END_OF_SKELETON\r\n";
    EXPECT_EQ(expected, Save(skeleton, "out.txt", false));
    // The expected text doubles as input, which shows that the writer's layout is readable. The
    // original name "rig" is lost by the save.
    CSkeleton* again = LoadText("out.txt", expected);
    EXPECT_STREQ("#KST Save", again->GetName());
}

// Two saves are compared, not the save and the input, because the first save already changes names
// and layout. From then on nothing may change.
TEST_F(SkeletonTest, RoundTripsByteForByteInBothForms) {
    for (bool binary : {false, true}) {
        SCOPED_TRACE(binary ? "binary" : "text");
        CSkeleton* first = LoadText("rig.txt", TwoBoneSkeleton());
        const std::string saved = Save(first, "first.kst", binary);
        CSkeleton* second = Make();
        // The same call reads both forms: the caller does not say which one the file has.
        ASSERT_EQ(0, second->LoadFromFile("first.kst"));
        EXPECT_EQ(2, second->GetBoneCount());
        EXPECT_EQ(saved, Save(second, "second.kst", binary));
        if (binary) {
            // The header has 15 characters and a closing zero byte. The explicit length 16 keeps
            // that zero in the std::string, which would otherwise end before it.
            EXPECT_EQ(0, saved.compare(0, 16, std::string("#!BIN#SKELETON#\0", 16)));
        }
    }
}

TEST_F(SkeletonTest, UnknownKeywordEndsTheBodyButKeepsTheBonesRead) {
    std::string text = TwoBoneSkeleton();
    // 15 is the length of END_OF_SKELETON, so the replacement removes the closing keyword
    // completely and the body has no proper end.
    text.replace(text.find("END_OF_SKELETON"), 15, "JOINT \"x\"");
    // LoadText expects 0 here: an unknown word between bones is reported but does not fail the
    // load, unlike one inside a bone, which RefusedBodies expects to give -1.
    CSkeleton* skeleton = LoadText("rig.txt", text);
    EXPECT_EQ(2, skeleton->GetBoneCount());
    EXPECT_TRUE(Contains(MessagesOf(MT_LOAD_ERROR), "unknow keyword in CSkeleton::LoadFromStream \"JOINT\"\n"));
}

TEST_F(SkeletonTest, RefusedBodies) {
    struct Case {
        const char* what;
        std::string text;
        const char* message;
    };
    // One character more than the longest accepted name of 1023.
    const std::string longName(1024, 'n');
    const std::string bone = "BONE \"b\" END_OF_BONE \"b\"\r\n";
    std::string tooMany = "SKELETON \"big\"\r\n";
    // Makes b0 to b128, which is 129 bones, so the last one is the first that finds no room.
    for (int i = 0; i < 129; ++i) tooMany += "BONE \"b" + std::to_string(i) + "\" END_OF_BONE \"b" + std::to_string(i) + "\"\r\n";
    tooMany += "END_OF_SKELETON\r\n";
    // Each message is a fragment to be found in the load errors. Faults in syntax share the
    // general parse error, while counts and lengths out of range have messages of their own that
    // show the value or the limit.
    const Case cases[] = {
        {"not a skeleton", "MODEL \"m\"\r\n", "Parse error in \"bad.txt\""},
        {"closing name differs", "SKELETON \"s\" BONE \"a\" END_OF_BONE \"b\" END_OF_SKELETON", "Parse error in \"bad.txt\""},
        {"unknown bone keyword", "SKELETON \"s\" BONE \"a\" JOINT END_OF_BONE \"a\" END_OF_SKELETON", "Parse error in \"bad.txt\""},
        {"frames followed by junk", "SKELETON \"s\" BONE \"a\" ANIMATION 1 " + std::string(kIdentityRows) +
                                        " END_OF_BONE \"a\" END_OF_SKELETON", "Parse error in \"bad.txt\""},
        {"negative frame count", "SKELETON \"s\" BONE \"a\" ANIMATION -1 END_OF_ANIMATION END_OF_BONE \"a\"",
         "ANIMATION in \"bad.txt\": -1 frames"},
        {"frame count past the file", "SKELETON \"s\" BONE \"a\" ANIMATION 2000000000 END_OF_ANIMATION",
         "ANIMATION in \"bad.txt\": 2000000000 frames"},
        {"long skeleton name", "SKELETON \"" + longName + "\" END_OF_SKELETON", "longer than 1023 characters"},
        {"long bone name", "SKELETON \"s\" BONE \"" + longName + "\" END_OF_BONE \"x\"", "longer than 1023 characters"},
        {"long parent name", "SKELETON \"s\" BONE \"a\" PARENT \"" + longName + "\" END_OF_BONE \"a\"",
         "longer than 1023 characters"},
        {"a 129th bone", tooMany, "SKELETON in \"bad.txt\": more than 128 bones"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Several cases expect the same text, so a message left from an earlier case would let a
        // later one pass wrongly.
        console_.messages.clear();
        LoadText("bad.txt", c.text, -1);
        EXPECT_TRUE(Contains(MessagesOf(MT_LOAD_ERROR), c.message)) << MessagesOf(MT_LOAD_ERROR);
    }
}

TEST_F(SkeletonTest, MissingFileAndStrings) {
    CSkeleton* skeleton = Make();
    EXPECT_EQ(-1, skeleton->LoadFromFile("none.txt"));
    EXPECT_TRUE(Contains(MessagesOf(MT_LOAD_ERROR), "Can't open \"none.txt\"\n"));
    CSkeleton* fromText = Make();
    // Neither the repeated name nor the parent that does not exist makes the load fail.
    EXPECT_EQ(0, fromText->LoadFromString("SKELETON \"s\" BONE \"a\" END_OF_BONE \"a\" BONE \"a\" PARENT \"ghost\" "
                                          "END_OF_BONE \"a\" END_OF_SKELETON"));
    ASSERT_EQ(2, fromText->GetBoneCount());
    // The first of two equal names wins; an unknown parent leaves none.
    EXPECT_EQ(fromText->GetBone(0), fromText->FindBone("a"));
    EXPECT_EQ(nullptr, fromText->GetBone(1)->GetParent());
    // Two bones have the indexes 0 and 1, so 2 and -1 are the nearest values outside the range on
    // either side; both give null.
    EXPECT_EQ(nullptr, fromText->GetBone(2));
    EXPECT_EQ(nullptr, fromText->GetBone(-1));
}

TEST_F(SkeletonTest, AddBoneStopsAtTheTable) {
    CSkeleton* skeleton = Make();
    // AddBone returns the new number of bones, not the index: the first call gives 1 for the bone
    // at index 0. Equal names are accepted each time.
    for (int i = 1; i <= 128; ++i) ASSERT_EQ(i, skeleton->AddBone(nuk::CStr("b")));
    EXPECT_EQ(-1, skeleton->AddBone(nuk::CStr("b129")));
    EXPECT_EQ(128, skeleton->GetBoneCount());
    // The refused bone is logged once, and the 128 accepted ones log nothing at that level.
    EXPECT_EQ(1u, capture_.Texts(nuk::LOG_LEVEL_RLS_ASSERT).size());
}

// A frame count the track refuses is noted where it stands, as written: a caller that reports
// the input lost names its line and the count.
TEST_F(SkeletonTest, RefusedFrameCountIsNotedAsWritten) {
    // The leading zero in "-01" matters: a count printed again from its parsed value would read
    // "-1" and fail the comparison of the word.
    for (const char* count : {"-01", "2000000000"}) {
        SCOPED_TRACE(count);
        const std::string text = std::string("ANIMATION\r\n  ") + count + " " + kIdentityRows + "\r\nEND_OF_ANIMATION\r\n";
        std::unique_ptr<LoadStream> s(CreateLoadStreamFromString(text.c_str()));
        ASSERT_NE(nullptr, s->GetToken());  // ANIMATION, read by the bone
        CAnimation track;
        EXPECT_EQ(-1, track.LoadFromStream(*s));
        ASSERT_TRUE(s->DroppedInput());
        EXPECT_STREQ(count, s->GetDroppedInput().word);
        // In the white space before the count, past the keyword's line.
        EXPECT_LT((long long)std::strlen("ANIMATION\r"), s->GetDroppedInput().offset + 1);
        // The keyword, its line end and two spaces put the count at offset 13. The accepted
        // offsets are 10 to 13, from the line feed up to the count itself.
        EXPECT_GE((long long)text.find(count), s->GetDroppedInput().offset);
    }
}

TEST(AnimationTrack, FrameAtTimeClampsToItsFrames) {
    struct Case {
        int frames;
        float time;
        int frame;  // -1: none
    };
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const Case cases[] = {
        {3, 0.5f, 1}, {3, 0.99f, 1}, {3, 1.0f, 2}, {4, 0.5f, 1}, {1, 0.0f, 0}, {1, 0.6f, 0}, {1, 1.0f, 0},
        {3, -0.5f, 0}, {3, 7.0f, 2}, {3, nan, 0}, {0, 0.5f, -1}, {0, 2.0f, -1},
    };
    for (const Case& c : cases) {
        CAnimation track;
        for (int i = 0; i < c.frames; ++i) {
            CMat4 frame;
            // Each frame carries its own index as x, so m[12] later tells which one was chosen.
            frame.SetTranslation(float(i), 0, 0);
            track.AddFrame(frame);
        }
        const CMat4* m = track.GetMatrixAt(c.time);
        if (c.frame < 0) {
            EXPECT_EQ(nullptr, m) << c.frames << " frames at " << c.time;
        } else {
            ASSERT_NE(nullptr, m);
            EXPECT_EQ(float(c.frame), m->m[12]) << c.frames << " frames at " << c.time;
        }
    }
}

TEST(Bones, MatrixComesFromTrackThenOverrideThenPivot) {
    CMat4 pivot, override, frame;
    pivot.SetTranslation(1, 0, 0);
    override.SetTranslation(2, 0, 0);
    frame.SetTranslation(3, 0, 0);

    CBasicBone fixed;
    fixed.SetMatrix(pivot, 0.3f);
    fixed.SetMatrixOverride(&override);
    // A CBasicBone ignores the override. It also keeps one matrix for all times: the one set at
    // 0.3 is returned at 0.5.
    EXPECT_EQ(1.0f, fixed.GetMatrix(0.5f)->m[12]);

    CBone bone;
    EXPECT_EQ(0.0f, bone.GetMatrix(0)->m[12]);  // identity without PIVOT
    bone.SetMatrix(pivot, 0);
    EXPECT_EQ(1.0f, bone.GetMatrix(0)->m[12]);
    bone.SetMatrixOverride(&override);
    EXPECT_EQ(2.0f, bone.GetMatrix(0)->m[12]);
    // A track without frames has nothing to give: the override stands.
    bone.SetAnimation(new CAnimation);
    EXPECT_EQ(2.0f, bone.GetMatrix(0.5f)->m[12]);
    // The bone reads its track at each request, so a frame added after SetAnimation takes over
    // from the override without another call.
    bone.GetAnimation()->AddFrame(frame);
    EXPECT_EQ(3.0f, bone.GetMatrix(0.5f)->m[12]);
}

TEST_F(SkeletonTest, ManagerRegistersCountsAndReports) {
    // A stream that is no skeleton: null, a message, and the keyword left to read again.
    std::unique_ptr<LoadStream> notSkeleton(CreateLoadStreamFromString("MODEL \"m\""));
    // The manager decides by the first keyword and makes nothing for a kind it does not know.
    EXPECT_EQ(nullptr, manager_->Load(*notSkeleton));
    EXPECT_TRUE(Contains(MessagesOf(MT_LOAD_OK), "Unknown skeleton type: MODEL in file"));
    EXPECT_STREQ("MODEL", notSkeleton->GetToken());

    std::unique_ptr<LoadStream> text(CreateLoadStreamFromString("SKELETON \"s\" BONE \"a\" END_OF_BONE \"a\" END_OF_SKELETON"));
    CSkeleton* loaded = manager_->Load(*text);
    ASSERT_NE(nullptr, loaded);
    // Load hands over a reference just as Create does, so it goes on the list for TearDown.
    made_.push_back(loaded);
    EXPECT_EQ(manager_.get(), loaded->GetOwner());
    // Loading takes two steps: the manager makes and registers the object, then the object reads
    // its bone from the same stream.
    EXPECT_EQ(0, loaded->LoadFromStream(*text));
    EXPECT_EQ(1, loaded->GetBoneCount());
    EXPECT_TRUE(manager_->IsRegistered(loaded));

    EXPECT_EQ(nullptr, manager_->Create(0));
    CSkeleton* shared = Make();
    EXPECT_EQ(1, shared->GetUsage());
    CSkeleton* second = manager_->GetSkeleton(shared);
    EXPECT_EQ(2, shared->GetUsage());
    // Release nulls the pointer it is given even while the skeleton lives on, so the test passes a
    // second variable and keeps shared usable.
    EXPECT_TRUE(manager_->Release(second));
    EXPECT_EQ(nullptr, second);
    EXPECT_EQ(1, shared->GetUsage());
    // The manager counts skeletons, not references: these are loaded and shared.
    EXPECT_EQ(2u, manager_->GetSkeletonCount());

    CMemUsageList report;
    manager_->GetMemUsage(report);
    ASSERT_NE(nullptr, report.Find("SkeletonManager"));
    ASSERT_NE(nullptr, report.Find("Skeleton"));
    ASSERT_NE(nullptr, report.Find("BasicBone"));

    // The last reference deletes and unregisters.
    CSkeleton* last = shared;
    EXPECT_TRUE(manager_->Release(last));
    EXPECT_EQ(nullptr, last);
    EXPECT_EQ(1u, manager_->GetSkeletonCount());
    // The entry now points to a deleted skeleton and has to go before TearDown walks the list.
    made_.erase(std::find(made_.begin(), made_.end(), shared));

    // One not made here is reported, and still gets its reference.
    CSkeleton stranger(nullptr);
    EXPECT_EQ(&stranger, manager_->GetSkeleton(&stranger));
    EXPECT_EQ(1u, capture_.Texts(nuk::LOG_LEVEL_RLS_ASSERT).size());
    CSkeleton* strangerRef = &stranger;
    // A skeleton that is not registered is neither deleted nor nulled, which matters here because
    // this one lives on the stack.
    EXPECT_FALSE(manager_->Release(strangerRef));
    EXPECT_EQ(&stranger, strangerRef);
}

TEST_F(SkeletonTest, ManagerReportsSkeletonsLeftAtShutdown) {
    CSkeleton* left = LoadText("left.txt", "SKELETON \"s\" END_OF_SKELETON");
    // TearDown would call Release through the manager that the next line destroys, so the list
    // must be empty first.
    made_.clear();
    manager_.reset();
    // The leftover is named by its file, not by the name "s" in its text.
    EXPECT_TRUE(Contains(MessagesOf(MT_ERROR), "non-dealocated skeleton:\"left.txt\"\n"));
    // The manager reports a leftover without deleting it. This Release drops the reference but
    // does not free the object, so the delete follows.
    left->Release();
    delete left;
}

}  // namespace
