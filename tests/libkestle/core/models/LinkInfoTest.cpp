/*
 * Exercises CLinkInfo, which ties a mesh to the bones of a skeleton, from its text and binary
 * forms through to moved points and normals. Test bodies are written to a file and read into a
 * link, and what the link holds is checked directly or by writing it out again. The later tests
 * add skin links to what was read, bind the bone names to a skeleton's bones, set an animation
 * time and then look at matrices or transformed points. That order matters: bone matrices stay at
 * the identity until a link is bound and given a time.
 */
#include "libkestle/core/models/LinkInfo.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "libkestle/core/app/Console.h"
#include "libkestle/core/models/BasicSkeleton.h"
#include "libkestle/core/models/Bone.h"
#include "libkestle/core/models/ModelTestSupport.h"
#include "libkestle/core/models/SkeletonManager.h"

namespace {

using models_test::Contains;

// Gives the matrix as a PIVOT line spells it, row by row, while CMat4 stores it column by column:
// row r, column c is m[4 * c + r]. A translation of (4, 5, 6), held in m[12] to m[14], so comes
// out as "1 0 0 4 0 1 0 5 0 0 1 6 0 0 0 1".
std::string Rows(const CMat4& m) {
    std::string text;
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c) {
            char value[32];
            std::snprintf(value, sizeof value, "%.7g", double(m.m[4 * c + r]));
            text += std::string(text.empty() ? "" : " ") + value;
        }
    return text;
}

// Translated(0, 0, 0) serves the tests below as the identity.
CMat4 Translated(float x, float y, float z) {
    CMat4 m;
    m.SetTranslation(x, y, z);
    return m;
}

// The entry named on failure is the storage index, so entry 12 is the x translation. A tolerance
// of 0 asks for equal values.
void ExpectMatrixNear(const CMat4& expected, const CMat4& actual, float tolerance = 1e-5f) {
    for (int i = 0; i < 16; ++i) EXPECT_NEAR(expected.m[i], actual.m[i], tolerance) << "entry " << i;
}

class LinkInfoTest : public models_test::ModelTest {
protected:
    void TearDown() override {
        // The skeleton goes back to its manager before the base class tears down. Only the pointer
        // kept last is released, so a test calls Skeleton() at most once.
        if (skeleton_ != nullptr) skeletons_.Release(skeleton_);
        ModelTest::TearDown();
    }

    // Reads body (the text after a LINKINFO keyword) into link.
    int Read(CLinkInfo& link, const std::string& body) {
        // Each call overwrites link.txt, so one test can read many bodies in turn. The result is
        // the reader's own: 0 when the body was taken, -1 when it was refused.
        WriteTestFile("link.txt", body);
        std::unique_ptr<LoadStream> s = Open("link.txt");
        return link.LoadFromStream(*s);
    }
    // What the writer gives after a LINKINFO line of its own (the animated mesh's use).
    std::string Write(CLinkInfo& link, bool binary = false) {
        {
            // The stream lives in a block of its own so that it is closed and destroyed before
            // out.txt is read back.
            std::unique_ptr<SaveStream> s(CreateSaveStream(g_vfs, "out.txt", binary, false));
            // Stands for the keyword line a caller writes before handing over to the link, whose
            // own output starts after that keyword.
            s->WriteKeyLine(0);
            EXPECT_EQ(0, link.SaveToStream(*s));
            EXPECT_EQ(0, s->Close());
        }
        const std::string written = ReadTestFile("out.txt");
        // The text form ends the (empty) line of the caller's keyword first.
        return binary ? written : written.substr(2);
    }
    // A skeleton with bones of these names, bone i translated by (i + 1, 0, 0).
    CSkeleton* Skeleton(std::initializer_list<const char*> names) {
        skeleton_ = skeletons_.Create(CSkeleton::ST_skeleton);
        int i = 0;
        for (const char* name : names) {
            skeleton_->AddBone(nuk::CStr(name));
            // Bones get different translations so that a matrix tells which bone it came from:
            // with {"a", "c"}, a sits at x = 1 and c at x = 2, whatever position their bone links
            // have.
            skeleton_->GetBone(i)->SetMatrix(Translated(float(i + 1), 0, 0), 0);
            ++i;
        }
        return skeleton_;
    }

    // A complete skin body whose bones all have the identity as pivot, so that a bound bone's
    // matrix shows the bone's own movement alone. The count comes from the list and always agrees
    // with the bones that follow.
    static std::string Skin(std::initializer_list<const char*> names) {
        std::string text = "LINK_TYPE SKIN BONES " + std::to_string(names.size()) + "\r\n";
        for (const char* name : names)
            text += std::string("BONE \"") + name + "\" PIVOT 1 0 0 0 0 1 0 0 0 0 1 0 0 0 0 1 END_OF_BONE\r\n";
        return text + "END_OF_BONES END_OF_LINKINFO\r\n";
    }

    CSkeletonManager skeletons_;
    CSkeleton* skeleton_ = nullptr;
};

TEST_F(LinkInfoTest, ReadsAndWritesTheThreeLinkTypes) {
    struct Case {
        const char* what;
        std::string body;
        int type;
        int bones;
        std::string written;
    };
    // The bodies come on one line or several, but the written text has a fixed layout of its own,
    // indented by two spaces a level. A normal link counts its parent as one bone link, hence 1
    // bone there.
    const Case cases[] = {
        {"none", "LINK_TYPE NONE END_OF_LINKINFO", CLinkInfo::LT_none, 0,
         "  LINK_TYPE NONE\r\nEND_OF_LINKINFO\r\n"},
        {"normal", "LINK_TYPE NORMAL PARENT \"hand\" PIVOT 1 0 0 4 0 1 0 5 0 0 1 6 0 0 0 1 END_OF_PARENT END_OF_LINKINFO",
         CLinkInfo::LT_normal, 1,
         "  LINK_TYPE NORMAL\r\n  PARENT \"hand\"\r\n    PIVOT 1 0 0 4 0 1 0 5 0 0 1 6 0 0 0 1\r\n  END_OF_PARENT\r\n"
         "END_OF_LINKINFO\r\n"},
        {"skin without bones", "LINK_TYPE SKIN BONES 0 END_OF_BONES END_OF_LINKINFO", CLinkInfo::LT_skin, 0,
         "  LINK_TYPE SKIN\r\n  BONES 0\r\n  END_OF_BONES\r\nEND_OF_LINKINFO\r\n"},
        {"skin", Skin({"a", "b"}), CLinkInfo::LT_skin, 2,
         "  LINK_TYPE SKIN\r\n  BONES 2\r\n    BONE \"a\"\r\n      PIVOT 1 0 0 0 0 1 0 0 0 0 1 0 0 0 0 1\r\n    END_OF_BONE\r\n"
         "    BONE \"b\"\r\n      PIVOT 1 0 0 0 0 1 0 0 0 0 1 0 0 0 0 1\r\n    END_OF_BONE\r\n  END_OF_BONES\r\n"
         "END_OF_LINKINFO\r\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CLinkInfo link;
        ASSERT_EQ(0, Read(link, c.body));
        EXPECT_EQ(c.type, link.GetLinkType());
        EXPECT_EQ(c.bones, link.GetBoneLinkCount());
        // A link that was only read has no animation time yet, and reports -1.
        EXPECT_EQ(-1.0f, link.GetTime());
        // Nothing is bound here, so the matrix is the identity even for "normal", whose pivot is
        // translated by (4, 5, 6): the pivot alone does not show in it.
        for (int i = 0; i < c.bones; ++i) ExpectMatrixNear(Translated(0, 0, 0), *link.GetBoneMatrix(i), 0);
        EXPECT_EQ(c.written, Write(link));
        // The binary form reads back to the same body.
        const std::string binary = Write(link, true);
        CLinkInfo again;
        WriteTestFile("link.bin", "#!BIN#X#" + std::string(1, '\0') + binary);
        std::unique_ptr<LoadStream> s = Open("link.bin");
        ASSERT_EQ(0, again.LoadFromStream(*s));
        // Comparing the text written from both links covers type, names and pivots at once.
        EXPECT_EQ(c.written, Write(again));
    }
}

TEST_F(LinkInfoTest, RefusesMalformedBodies) {
    // One character more than the 1023 a bone name may have.
    const std::string longName(1024, 'x');
    struct Case {
        const char* what;
        std::string body;
        const char* message;
    };
    // The messages tell which check stopped the reader. BONES 100 fails as a count although 100 is
    // less than 129, because the body is far too short for that many bones. The padded body with
    // BONES 2 passes the count check and fails only where the second BONE should stand.
    const Case cases[] = {
        {"no LINK_TYPE", "NONE END_OF_LINKINFO", "unknown keyword in CLinkInfo::LoadFromStream \"NONE\"\n"},
        {"unknown type", "LINK_TYPE RIGID END_OF_LINKINFO", "unknown keyword in CLinkInfo::LoadFromStream \"RIGID\"\n"},
        {"no end", "LINK_TYPE NONE END_OF_BONES", "unknown keyword in CLinkInfo::LoadFromStream \"END_OF_BONES\"\n"},
        {"negative count", "LINK_TYPE SKIN BONES -1 END_OF_BONES END_OF_LINKINFO", "BONES -1 is not a count"},
        {"count past a skeleton", "LINK_TYPE SKIN BONES 129 END_OF_BONES END_OF_LINKINFO", "BONES 129 is not a count"},
        {"count past the file", "LINK_TYPE SKIN BONES 100 END_OF_BONES END_OF_LINKINFO", "BONES 100 is not a count"},
        {"fewer bones than announced", "LINK_TYPE SKIN BONES 2 BONE \"a\" PIVOT 1 0 0 0 0 1 0 0 0 0 1 0 0 0 0 1 "
                                       "END_OF_BONE END_OF_BONES END_OF_LINKINFO                                  ",
         "unknown keyword in CLinkInfo::LoadFromStream \"END_OF_BONES\"\n"},
        {"long parent", "LINK_TYPE NORMAL PARENT \"" + longName + "\" PIVOT", "longer than 1023 characters"},
        {"long bone", "LINK_TYPE SKIN BONES 1 BONE \"" + longName + "\" PIVOT 1 0 0 0 0 1 0 0 0 0 1 0 0 0 0 1",
         "longer than 1023 characters"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Messages gather on the console for the whole test. Without this, the "long bone" case
        // could pass on the message left by "long parent", which has the same text.
        console_.messages.clear();
        CLinkInfo link;
        EXPECT_EQ(-1, Read(link, c.body));
        EXPECT_TRUE(Contains(MessagesOf(MT_LOAD_ERROR), c.message)) << MessagesOf(MT_LOAD_ERROR);
    }
}

// A bone given a second PIVOT fails at that PIVOT, in both forms: the stream notes the word
// where it stands, so that the failure names its line (or byte) and the word.
TEST_F(LinkInfoTest, ASecondPivotIsNotedWhereItStands) {
    // The link of file is refused, at a PIVOT noted as lost: what was noted.
    const auto refusedAt = [&](const char* file) {
        std::unique_ptr<LoadStream> s = Open(file);
        CLinkInfo link;
        EXPECT_EQ(-1, link.LoadFromStream(*s)) << file;
        const SDroppedInput dropped = s->GetDroppedInput();
        EXPECT_EQ(di_lost, dropped.kind) << file;
        EXPECT_STREQ("PIVOT", dropped.word) << file;
        return dropped;
    };
    // A PIVOT keyword and 16 one-digit numbers, 37 characters. In the normal body the first one
    // starts at offset 30 and the second, after a line end, at 30 + 37 + 2 = 69.
    const std::string pivot = "PIVOT 1 0 0 0 0 1 0 0 0 0 1 0 0 0 0 1";
    const std::string normal = "LINK_TYPE NORMAL\r\nPARENT \"x\"\r\n" + pivot + "\r\n" + pivot + "\r\nEND_OF_PARENT\r\nEND_OF_LINKINFO\r\n";
    const std::string skin = "LINK_TYPE SKIN\r\nBONES 1\r\nBONE \"a\"\r\n" + pivot + "\r\n" + pivot +
                             "\r\nEND_OF_BONE\r\nEND_OF_BONES\r\nEND_OF_LINKINFO\r\n";
    for (const std::string& body : {normal, skin}) {
        SCOPED_TRACE(body);
        WriteTestFile("link.txt", body);
        const SDroppedInput dropped = refusedAt("link.txt");
        ASSERT_TRUE(dropped.dropped);
        // At the second PIVOT (the white space before it included).
        const size_t second = body.rfind("PIVOT");
        EXPECT_LE(size_t(dropped.offset), second);
        EXPECT_GT(size_t(dropped.offset), body.find("PIVOT"));
        // Together with the two bounds above, this lets the offset lie only at the second PIVOT or
        // in the line end before it: 67, 68 or 69 in the normal body.
        EXPECT_EQ(std::string::npos, body.substr(size_t(dropped.offset), second - size_t(dropped.offset)).find_first_not_of(" \r\n"));
    }
    // The binary form: the second PIVOT's id, 16 floats after the first one's.
    CLinkInfo one;
    ASSERT_EQ(0, Read(one, Skin({"a"})));
    std::string binary = "#!BIN#X#" + std::string(1, '\0') + Write(one, true);
    // The length is given because the id's second byte is zero, which would end a plain C string
    // after one byte.
    const std::string pivotId("\x06\x00", 2);
    // The search starts at the bone's name, so that the same two bytes standing earlier in the
    // file cannot be taken for the PIVOT.
    const size_t first = binary.find(pivotId, binary.find('a'));
    ASSERT_NE(std::string::npos, first);
    // The id's 2 bytes and 16 floats of 4 bytes each, 66 in all.
    const size_t pivotBytes = 2 + 16 * 4;
    binary.insert(first + pivotBytes, binary.substr(first, pivotBytes));
    WriteTestFile("link.bin", binary);
    const SDroppedInput dropped = refusedAt("link.bin");
    ASSERT_TRUE(dropped.dropped);
    // There is no white space to skip in the binary form, so the offset is exactly that of the
    // inserted id.
    EXPECT_EQ((long long)(first + pivotBytes), dropped.offset);
}

TEST_F(LinkInfoTest, PivotLosesItsScale) {
    CMat4 scaled;
    scaled.SetRotation(1.5707964f, CVec3(0, 0, 1));
    // These nine entries are the rotation part. The translation in m[12] to m[14] is left
    // unscaled, and m[12] = 7 must come back as 7, not as 7 / 3.
    for (int i : {0, 1, 2, 4, 5, 6, 8, 9, 10}) scaled.m[i] *= 3.0f;
    scaled.m[12] = 7;
    CLinkInfo link;
    ASSERT_EQ(0, Read(link, "LINK_TYPE NORMAL PARENT \"p\" PIVOT " + Rows(scaled) + " END_OF_PARENT END_OF_LINKINFO"));
    CMat4 rotation;
    rotation.SetRotation(1.5707964f, CVec3(0, 0, 1));
    rotation.m[12] = 7;
    ExpectMatrixNear(rotation, link.GetBoneLink(0).pivotMatrix);
    CMat4 inverse;
    link.GetBoneLink(0).pivotMatrix.GetInverse(&inverse);
    // Tolerance 0: the inverse bind matrix has to be the inverse of the pivot as kept, without
    // scale, and not of the matrix that was read.
    ExpectMatrixNear(inverse, link.GetBoneLink(0).inverseBindMatrix, 0);
    // What is written is the pivot without scale.
    EXPECT_TRUE(Contains(Write(link), "PIVOT " + Rows(link.GetBoneLink(0).pivotMatrix) + "\r\n"));
}

TEST_F(LinkInfoTest, SkinLinksAreSharedByExactMatch) {
    CLinkInfo link;
    ASSERT_EQ(0, Read(link, Skin({"a", "b", "c"})));
    // The calls below pass a count of 3 at most where a link is to be made, so the fourth entries
    // must be neither compared nor checked: b2 ends in -9 and is still accepted.
    const float w1[4] = {0.5f, 0.25f, 0.25f, 9.0f};
    const float w2[4] = {0.5f, 0.25f, 0.25f, -3.0f};  // differs past the count only
    const float w3[4] = {0.5f, 0.25f, 0.2500001f, 0};
    const int b1[4] = {0, 1, 2, 7};
    const int b2[4] = {0, 1, 2, -9};
    const int b3[4] = {0, 2, 1, 0};
    EXPECT_EQ(0, link.AddSkinLink(0, w1, b1));
    // With a count of 0 no weight or bone takes part, so different arrays still give the same link
    // 0.
    EXPECT_EQ(0, link.AddSkinLink(0, w2, b3));
    EXPECT_EQ(1, link.AddSkinLink(3, w1, b1));
    EXPECT_EQ(1, link.AddSkinLink(3, w2, b2));
    EXPECT_EQ(2, link.AddSkinLink(3, w3, b1));
    // With w1, bones 1 and 2 weigh 0.25 each, so b3 blends to the same result as b1. It gets a
    // link of its own all the same, because the order of the bones counts.
    EXPECT_EQ(3, link.AddSkinLink(3, w1, b3));
    EXPECT_EQ(4, link.GetSkinLinkCount());
    // Bones outside the links and counts outside 0..4 make no skin link.
    const int minus[1] = {-1};
    // Three bones were read, so 2 is the last valid index.
    const int past[1] = {3};
    EXPECT_EQ(-1, link.AddSkinLink(1, w1, minus));
    EXPECT_EQ(-1, link.AddSkinLink(1, w1, past));
    // The arrays hold four entries, so a count of 5 has to be refused before they are read.
    EXPECT_EQ(-1, link.AddSkinLink(5, w1, b1));
    EXPECT_EQ(-1, link.AddSkinLink(-1, w1, b1));
    EXPECT_EQ(4, link.GetSkinLinkCount());
}

// A vertex finds the skin link it shares at a compare or so, however many distinct links the
// skin has: n links of weights of their own, each asked for again, in the link and in a copy,
// compare about 2n links in all, not n * n / 2. A body read again starts with no skin links.
TEST_F(LinkInfoTest, FindingAnEqualSkinLinkDoesNotPassOverEveryOne) {
    const auto comparesPerLink = [&](int count) {
        CLinkInfo link;
        // EXPECT rather than ASSERT, since ASSERT returns without a value and cannot stand in a
        // lambda that returns one.
        EXPECT_EQ(0, Read(link, Skin({"a", "b"})));
        const int bones[2] = {0, 1};
        const auto weights = [](int i, float* w) {
            // Dividing by a power of two keeps the weights exact in a float, so all links differ,
            // and asking again gives identical values.
            w[0] = float(i + 1) / 65536.0f;
            w[1] = 1.0f - w[0];
        };
        // The counter runs on across links and tests, so only the difference from here is used.
        const long long before = SkinLinkCompareWork();
        for (int i = 0; i < count; ++i) {
            float w[2];
            weights(i, w);
            EXPECT_EQ(i, link.AddSkinLink(2, w, bones)) << i;
        }
        // Copied once the links exist: the copy must find them as quickly as the source does,
        // without being filled again.
        CLinkInfo copy(link);
        for (int i = 0; i < count; ++i) {
            float w[2];
            weights(i, w);
            EXPECT_EQ(i, link.AddSkinLink(2, w, bones)) << i;
            EXPECT_EQ(i, copy.AddSkinLink(2, w, bones)) << i;
        }
        EXPECT_EQ(count, link.GetSkinLinkCount());
        EXPECT_EQ(count, copy.GetSkinLinkCount());
        // The first pass should compare next to nothing and the second about once in each of the
        // two links, so about 2 a link. Going through all links in turn would take about 1500 a
        // link for 1000 links.
        const double perLink = double(SkinLinkCompareWork() - before) / count;
        EXPECT_EQ(0, Read(link, Skin({"a", "b"})));
        float w[2];
        weights(count - 1, w);
        // These weights had index count - 1 before the body was read again. Index 0 now shows that
        // neither the links nor the means of finding them outlived the read.
        EXPECT_EQ(0, link.AddSkinLink(2, w, bones));
        return perLink;
    };
    // The same limit at both sizes shows that the cost of a link does not grow with their number.
    for (int count : {1000, 8000}) EXPECT_LE(comparesPerLink(count), 3.0) << count << " links";
}

TEST_F(LinkInfoTest, SingleBoneSkinBecomesANormalLink) {
    CLinkInfo link;
    ASSERT_EQ(0, Read(link, Skin({"only"})));
    const float w[1] = {1};
    const int b[1] = {0};
    link.AddSkinLink(1, w, b);
    link.SimplifySingleBoneSkin();
    EXPECT_EQ(CLinkInfo::LT_normal, link.GetLinkType());
    // A normal link has no use for weights, so the skin link added above is gone, and the one bone
    // becomes the parent.
    EXPECT_EQ(0, link.GetSkinLinkCount());
    EXPECT_TRUE(Contains(Write(link), "LINK_TYPE NORMAL\r\n  PARENT \"only\"\r\n"));
    CLinkInfo two;
    ASSERT_EQ(0, Read(two, Skin({"a", "b"})));
    two.SimplifySingleBoneSkin();
    EXPECT_EQ(CLinkInfo::LT_skin, two.GetLinkType());
}

TEST_F(LinkInfoTest, BindingReportsEachMissingBone) {
    CLinkInfo link;
    ASSERT_EQ(0, Read(link, Skin({"a", "ghost", "c"})));
    CSkeleton* skeleton = Skeleton({"a", "c"});
    // A missing bone makes the result -1 but does not stop the binding: "c", after the missing
    // "ghost", is still bound.
    EXPECT_EQ(-1, link.BindBones(skeleton));
    EXPECT_FALSE(link.IsBound());
    EXPECT_EQ("missing bone \"ghost\"\n", MessagesOf(MT_LOAD_ERROR));
    EXPECT_EQ(skeleton->FindBone("a"), link.GetBoneLink(0).bone);
    EXPECT_EQ(nullptr, link.GetBoneLink(1).bone);
    EXPECT_EQ(skeleton->FindBone("c"), link.GetBoneLink(2).bone);
    link.SetAnimationTime(0.5f);
    EXPECT_EQ(1.0f, link.GetBoneMatrix(0)->m[12]);
    EXPECT_EQ(0.0f, link.GetBoneMatrix(1)->m[12]);  // unbound: identity
    // Link 2 is bound to the skeleton's second bone, so x is 2: bones are found by name, not by
    // position.
    EXPECT_EQ(2.0f, link.GetBoneMatrix(2)->m[12]);
    // Indices without a bone link answer the identity.
    EXPECT_EQ(0.0f, link.GetBoneMatrix(3)->m[12]);
    EXPECT_EQ(0.0f, link.GetBoneMatrix(-1)->m[12]);
    link.UnbindBones();
    EXPECT_EQ(0.0f, link.GetBoneMatrix(0)->m[12]);
    EXPECT_TRUE(link.IsChanged());
}

TEST_F(LinkInfoTest, SkinningBlendsTheBoneMatrices) {
    CLinkInfo link;
    // Bone a's pivot is at x = 10: its inverse bind matrix takes a vertex back by 10 first.
    ASSERT_EQ(0, Read(link, "LINK_TYPE SKIN BONES 2 BONE \"a\" PIVOT 1 0 0 10 0 1 0 0 0 0 1 0 0 0 0 1 END_OF_BONE "
                            "BONE \"b\" PIVOT 1 0 0 0 0 1 0 0 0 0 1 0 0 0 0 1 END_OF_BONE END_OF_BONES END_OF_LINKINFO"));
    const float half[2] = {0.5f, 0.5f};
    const float quarter[2] = {0.25f, 0.75f};
    const int ab[2] = {0, 1};
    const int onlyB[1] = {1};
    const int none = link.AddSkinLink(0, half, ab);
    const int blended = link.AddSkinLink(2, quarter, ab);
    // The weight passed is 0.5, yet the point ends at 1 + 2 = 3. Had the weight been applied, it
    // would be 1.5.
    const int single = link.AddSkinLink(1, half, onlyB);  // one bone: its weight is not used
    ASSERT_EQ(0, link.BindBones(Skeleton({"a", "b"})));
    // Cleared so that the flag checked below can only come from SetAnimationTime.
    link.ClearChanged();
    link.SetAnimationTime(0.25f);
    EXPECT_TRUE(link.IsChanged());
    EXPECT_EQ(0.25f, link.GetTime());
    // a: back by 10, then its bone's +1 → -9; b: +2.
    EXPECT_EQ(-9.0f, link.GetBoneMatrix(0)->m[12]);
    EXPECT_EQ(2.0f, link.GetBoneMatrix(1)->m[12]);
    struct Case {
        int skinLink;
        float x;
    };
    // The point starts at x = 1. Without bones it stays there; blended, it is 0.25 * -8 + 0.75 * 3
    // = 0.25.
    for (const Case& c : {Case{none, 1.0f}, Case{blended, 0.25f * (1 - 9) + 0.75f * (1 + 2)}, Case{single, 3.0f}}) {
        CVec3 p(1, 0, 0), n(0, 0, 2), pOut, nOut;
        link.TransformPointAndNormal(p, n, pOut, nOut, c.skinLink);
        EXPECT_FLOAT_EQ(c.x, pOut.x) << "skin link " << c.skinLink;
        // The normal goes in with length 2 and comes out with length 1, also for the skin link
        // without bones.
        EXPECT_FLOAT_EQ(1.0f, nOut.z);
    }
    // A skin link that does not exist moves nothing.
    CVec3 p(1, 2, 3), n(0, 1, 0), pOut, nOut;
    link.TransformPointAndNormal(p, n, pOut, nOut, 99);
    EXPECT_EQ(2.0f, pOut.y);
    CVec3 normal(0, 3, 0);
    // This one changes the normal in place, and brings it to length 1 too.
    link.TransformNormal(normal, blended);
    EXPECT_FLOAT_EQ(1.0f, normal.y);
}

TEST_F(LinkInfoTest, BindPoseAndCopies) {
    CLinkInfo link;
    ASSERT_EQ(0, Read(link, Skin({"a", "b"})));
    CSkeleton* skeleton = Skeleton({"a", "b"});
    ASSERT_EQ(0, link.BindBones(skeleton));
    // Replaces the inverse bind matrices made from the identity pivots by those of the skeleton's
    // bones. Without it, the matrices checked below would be translated by 1 and 2.
    ASSERT_EQ(0, link.SetBindPose(skeleton, 0));
    link.SetAnimationTime(0);
    // Bound at its own pose, every bone's current matrix is the identity.
    ExpectMatrixNear(Translated(0, 0, 0), *link.GetBoneMatrix(0));
    ExpectMatrixNear(Translated(0, 0, 0), *link.GetBoneMatrix(1));

    // With the source's flag cleared, a changed copy shows that copying sets the flag itself
    // rather than taking it over.
    link.ClearChanged();
    CLinkInfo copy(link);
    EXPECT_TRUE(copy.IsChanged());
    EXPECT_TRUE(copy.IsBound());
    EXPECT_EQ(link.GetBoneLink(1).bone, copy.GetBoneLink(1).bone);
    EXPECT_STREQ("b", copy.GetBoneLink(1).name);
    // Compares addresses: the bones are shared between the copies, but each has its own storage
    // for the names.
    EXPECT_NE(link.GetBoneLink(1).name, copy.GetBoneLink(1).name);

    CLinkInfo partial;
    ASSERT_EQ(0, Read(partial, Skin({"a", "ghost"})));
    EXPECT_EQ(-1, partial.SetBindPose(skeleton, 0));
    // The bone before the missing one took its new bind matrix.
    EXPECT_EQ(-1.0f, partial.GetBoneLink(0).inverseBindMatrix.m[12]);

    nuk::CVector<nuk::CStr> names;
    // A list that already holds something must be replaced, not added to: 2 names are expected
    // afterwards, not 3.
    names.Insert(names.end(), 1, nuk::CStr("stale"));
    partial.GetBoneNames(names);
    ASSERT_EQ(2u, names.Size());
    EXPECT_TRUE(names[0] == "a");
    EXPECT_TRUE(names[1] == "ghost");
}

}  // namespace
