/*
 * Checks how helpers and animated meshes follow the bones of an attached skeleton. A model is
 * loaded from text, a skeleton with known bone positions is attached, which binds bones by name,
 * and setting the animation time then moves the pivots. The tests also follow the skeleton's
 * reference count through attaching, cloning, detaching and releasing. Models have to be released
 * by the tests themselves, while TearDown gives back the skeletons.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "libkestle/ReportHelpers.h"
#include "libkestle/core/app/Console.h"
#include "libkestle/core/models/BasicSkeleton.h"
#include "libkestle/core/models/BoneHelper.h"
#include "libkestle/core/models/Bone.h"
#include "libkestle/core/models/LinkInfo.h"
#include "libkestle/core/models/Mesh.h"
#include "libkestle/core/models/MeshManager.h"
#include "libkestle/core/models/Model.h"
#include "libkestle/core/models/ModelManager.h"
#include "libkestle/core/models/ModelTestSupport.h"
#include "libkestle/core/models/SkeletonManager.h"
#include "libkestle/core/models/TestMaterialManager.h"

namespace {

using models_test::Contains;

// Stands between the model's name and its first part in the texts below; both material sections
// are present but empty.
const char kEmptyHead[] =
    "MATERIAL_LIST\r\nEND_OF_MATERIAL_LIST\r\nMATERIAL_TABLE\r\nEND_OF_MATERIAL_TABLE\r\n";

// A HELPER block as the writer lays it out (after the model's HELPER keyword).
std::string BoneHelper(const std::string& name, const std::string& bone) {
    // Serves as input and as expected output, so its spacing has to match the writer exactly. The
    // pivot's 5, 6 and 7 are the fourth number of each row and become m[12], m[13] and m[14].
    return "\"" + name + "\"\r\n"
           "  TYPE 1\r\n"
           "  PIVOT 1 0 0 5 0 1 0 6 0 0 1 7 0 0 0 1\r\n"
           "  LINKINFO LINK_TYPE NORMAL\r\n"
           "    PARENT \"" + bone + "\"\r\n"
           "      PIVOT 1 0 0 0 0 1 0 0 0 0 1 0 0 0 0 1\r\n"
           "    END_OF_PARENT\r\n"
           "  END_OF_LINKINFO\r\n"
           "END_OF_HELPER \"" + name + "\"\r\n";
}

class SkinnedModelTest : public models_test::ModelTest {
protected:
    void TearDown() override {
        // Gives back the one reference the fixture holds for each skeleton while the manager, a
        // member, still exists.
        for (CSkeleton*& skeleton : skeletons_made_) skeletons_.Release(skeleton);
        ModelTest::TearDown();
    }

    CModel* Load(const std::string& name, const std::string& text) {
        WriteTestFile(name, text);
        CBasicModelBase* model = models_.Load(name.c_str(), false, false);
        EXPECT_NE(nullptr, model);
        // The kind is what makes the cast below valid; a null model yields -1 here and fails the
        // check without being read.
        EXPECT_EQ(MK_model, model != nullptr ? model->GetKind() : -1);
        return static_cast<CModel*>(model);
    }
    std::string SaveText(CBasicModelBase* model) {
        {
            // The inner block ends the stream's life before the file is read back, and Close
            // reports whether writing succeeded.
            txtSaveStream out("out.txt", g_vfs);
            models_.SaveModel(model, out);
            EXPECT_EQ(0, out.Close());
        }
        return ReadTestFile("out.txt");
    }
    void Release(CModel* model) {
        // ReleaseModel takes the base pointer by reference, so a CModel pointer cannot be passed
        // directly. The caller's own pointer is not nulled and must not be used afterwards.
        CBasicModelBase* base = model;
        EXPECT_TRUE(models_.ReleaseModel(base, true));
    }
    // A registered skeleton whose bones are translated by (i + 1, 0, 0).
    CSkeleton* Skeleton(std::initializer_list<const char*> names) {
        CSkeleton* skeleton = skeletons_.Create(CSkeleton::ST_skeleton);
        skeletons_made_.push_back(skeleton);
        int i = 0;
        for (const char* name : names) {
            skeleton->AddBone(nuk::CStr(name));
            CMat4 m;
            m.SetTranslation(float(i + 1), 0, 0);
            // The index advances here, after the translation was computed from it: the first bone
            // gets x = 1 and the second x = 2.
            skeleton->GetBone(i++)->SetMatrix(m, 0);
        }
        return skeleton;
    }

    models_test::TestMaterialManager materials_;
    models_test::TestMaterialManager dummyMaterials_;
    CMeshManager meshes_;
    // Built from pointers to the three members above, so they must be declared first; they are
    // then also destroyed after it.
    CModelManager models_{&materials_, &dummyMaterials_, &meshes_};
    CSkeletonManager skeletons_;
    std::vector<CSkeleton*> skeletons_made_;
};

TEST_F(SkinnedModelTest, BoneHelperReadsAndWritesItsBlock) {
    const std::string text = "MODEL \"m\" " + std::string(kEmptyHead) + "HELPER " + BoneHelper("muzzle", "hand") +
                             "BASIC_HELPER \"b\" END_OF_HELPER \"b\" END_OF_MODEL";
    CModel* model = Load("h.txt", text);
    EXPECT_EQ(0, model->GetLoadResult());
    ASSERT_EQ(2, model->GetHelperCount());
    CBasicHelper* helper = model->FindHelper("muzzle");
    ASSERT_NE(nullptr, helper);
    EXPECT_EQ(CBasicHelper::HT_bones, helper->GetType());
    EXPECT_EQ(6.f, helper->GetPivot().m[13]);
    const std::string written = SaveText(model);
    // The block must come back exactly as it was read, and the basic helper must still follow it.
    EXPECT_TRUE(Contains(written, "END_OF_MATERIAL_TABLE\r\nHELPER " + BoneHelper("muzzle", "hand") + "BASIC_HELPER \"b\""))
        << written;
    Release(model);
}

TEST_F(SkinnedModelTest, HelperBodyRejectsPoint) {
    CHelper helper;
    // The HELPER keyword is left out because the model reads it before handing the stream to the
    // helper.
    std::unique_ptr<LoadStream> s(CreateLoadStreamFromString("\"h\" TYPE 1 POINT 1 2 3 END_OF_HELPER \"h\""));
    EXPECT_EQ(-1, helper.LoadFromStream(*s));
    // The whole text is compared, so one failure must produce this one message and no others.
    EXPECT_EQ("Unknown keyword in CHelper::LoadFromStream - \"POINT\"\n", MessagesOf(MT_LOAD_ERROR));
}

TEST_F(SkinnedModelTest, HelperFollowsItsFirstBone) {
    struct Case {
        const char* what;
        const char* link;
        float x;  // pivot x after SetTime
    };
    // The pivot starts at x = 5 and moves only when a link names a bone the skeleton has. Bone "b"
    // is translated by 2, which gives 5 + 2 = 7; in the other cases no bone is found and 5 stays.
    const Case cases[] = {
        {"no bone links", "LINK_TYPE NONE END_OF_LINKINFO", 5.f},
        {"skin without bones", "LINK_TYPE SKIN BONES 0 END_OF_BONES END_OF_LINKINFO", 5.f},
        {"an unbound bone", "LINK_TYPE NORMAL PARENT \"ghost\" PIVOT 1 0 0 0 0 1 0 0 0 0 1 0 0 0 0 1 END_OF_PARENT "
                            "END_OF_LINKINFO", 5.f},
        {"the second bone", "LINK_TYPE NORMAL PARENT \"b\" PIVOT 1 0 0 0 0 1 0 0 0 0 1 0 0 0 0 1 END_OF_PARENT "
                            "END_OF_LINKINFO", 5.f + 2.f},
    };
    CSkeleton* skeleton = Skeleton({"a", "b"});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CHelper helper;
        const std::string body =
            std::string("\"h\" PIVOT 1 0 0 5 0 1 0 0 0 0 1 0 0 0 0 1 LINKINFO ") + c.link + " END_OF_HELPER \"h\"";
        std::unique_ptr<LoadStream> s(CreateLoadStreamFromString(body.c_str()));
        ASSERT_EQ(0, helper.LoadFromStream(*s));
        helper.BindSkeleton(skeleton);
        helper.SetTime(0.5f);
        EXPECT_EQ(c.x, helper.GetPivot().m[12]);
        // The pivot as loaded is kept apart from the moved one and does not change with time.
        EXPECT_EQ(5.f, helper.GetBasePivot().m[12]);
        std::unique_ptr<CBasicHelper> copy(helper.Clone());
        EXPECT_EQ(CBasicHelper::HT_bones, copy->GetType());
        // The copy takes the moved pivot, not the one that was loaded.
        EXPECT_EQ(c.x, copy->GetPivot().m[12]);
    }
}

TEST_F(SkinnedModelTest, AttachingBindsHelpersAndCountsTheReference) {
    const std::string text = "MODEL \"m\" " + std::string(kEmptyHead) + "HELPER " + BoneHelper("h1", "a") + "HELPER " +
                             BoneHelper("h2", "a") + "END_OF_MODEL";
    CModel* model = Load("two.txt", text);
    CSkeleton* skeleton = Skeleton({"a"});
    EXPECT_EQ(0, model->AttachSkeleton(skeleton));
    EXPECT_EQ(skeleton, model->GetSkeleton());
    // One reference is the fixture's and one the model's.
    EXPECT_EQ(2, skeleton->GetUsage());
    model->SetAnimationTime(0.5f);
    // The second helper is checked, since binding must not stop at the first: 5 + 1 = 6.
    EXPECT_EQ(6.f, model->FindHelper("h2")->GetPivot().m[12]);

    nuk::CVector<nuk::CStr> names;
    model->GetBoneNames(names);
    // Both helpers name bone "a", which must be listed once.
    ASSERT_EQ(1u, names.Size());
    EXPECT_TRUE(names[0] == "a");

    // A copy attaches the same skeleton.
    CBasicModelBase* copy = model->Clone(0);
    EXPECT_EQ(3, skeleton->GetUsage());
    // The copy is deleted directly and not through the model manager, so its skeleton reference
    // has to be given back by hand, and its usage is set to 0 before the delete.
    copy->ReleaseSkeleton();
    copy->SetUsage(0);
    delete copy;

    EXPECT_EQ(0, model->DetachSkeleton());
    EXPECT_EQ(nullptr, model->GetSkeleton());
    EXPECT_EQ(1, skeleton->GetUsage());
    model->SetAnimationTime(0.5f);
    // After detaching, the next time change returns the pivot to its loaded position instead of
    // leaving it at 6.
    EXPECT_EQ(5.f, model->FindHelper("h2")->GetPivot().m[12]);
    // Released with the model.
    model->AttachSkeleton(skeleton);
    Release(model);
    EXPECT_EQ(1, skeleton->GetUsage());
}

TEST_F(SkinnedModelTest, BasicHelperMakesTheAttachmentFailButItHolds) {
    CModel* model = Load("b.txt", "MODEL \"m\" " + std::string(kEmptyHead) +
                                      "BASIC_HELPER \"b\" END_OF_HELPER \"b\" END_OF_MODEL");
    CSkeleton* skeleton = Skeleton({"a"});
    skeleton->SetName("rig");
    // The result reports the helper that could not be bound, but the skeleton is attached all the
    // same. The caller still has a reference to give back, which here happens with the model's
    // release.
    EXPECT_EQ(-1, model->AttachSkeleton(skeleton));
    EXPECT_EQ(1, kestle_test::CountRls(capture_, "unable to attach skel rig to model b.txt"));
    EXPECT_EQ(skeleton, model->GetSkeleton());
    Release(model);
    EXPECT_EQ(1, skeleton->GetUsage());
}

}  // namespace

namespace {

// An animated mesh of one vertex on a skin link over bones (after ANIMATED_MESH).
std::string AnimatedMesh(const std::string& name, std::initializer_list<const char*> bones) {
    std::string text = "\"" + name + "\"\r\nLINKINFO\r\n  LINK_TYPE SKIN\r\n  BONES " + std::to_string(bones.size()) + "\r\n";
    for (const char* bone : bones)
        text += std::string("    BONE \"") + bone + "\"\r\n      PIVOT 1 0 0 0 0 1 0 0 0 0 1 0 0 0 0 1\r\n    END_OF_BONE\r\n";
    text += "  END_OF_BONES\r\nEND_OF_LINKINFO\r\nFIXED_VERTEX_ATTRIBS 7 3 0 3 0 0 0 0\r\nWVERTS 1\r\n0 0 0 0 0 1 1 1 \"";
    // The single vertex is tied to the first bone, so the list must not be empty: begin() of an
    // empty list cannot be read.
    text += *bones.begin();
    return text + "\"\r\nGENERIC_ATTRIBS\r\nGENERIC_ATTRIBS_END\r\nPRIMITIVE_GEOMETRY_GROUPS 0\r\nEND_OF_MESH \"" + name + "\"\r\n";
}

TEST_F(SkinnedModelTest, AnimatedMeshesBindAndNameTheirBonesOnce) {
    const std::string text = "MODEL \"m\" " + std::string(kEmptyHead) + "HELPER " + BoneHelper("h", "c") +
                             "ANIMATED_MESH " + AnimatedMesh("one", {"a", "b"}) + "ANIMATED_MESH " +
                             AnimatedMesh("two", {"b", "c"}) + "END_OF_MODEL\r\n";
    CModel* model = Load("anim.txt", text);
    EXPECT_EQ(0, model->GetLoadResult());
    EXPECT_TRUE(model->HasAnimatedMesh());
    ASSERT_EQ(2, model->GetMeshCount());
    nuk::CVector<nuk::CStr> names;
    model->GetBoneNames(names);
    // Four bones of the meshes and one of the helper reduce to three names. The helper's "c"
    // stands first in the text but comes last here, so the meshes' bones are collected before the
    // helpers'.
    ASSERT_EQ(3u, names.Size());
    EXPECT_TRUE(names[0] == "a");
    EXPECT_TRUE(names[1] == "b");
    EXPECT_TRUE(names[2] == "c");

    CSkeleton* partial = Skeleton({"a", "b"});
    partial->SetName("partial");
    // Bone "c" is missing, so the attachment reports failure both as a log entry for the model and
    // as a console message naming the bone.
    EXPECT_EQ(-1, model->AttachSkeleton(partial));
    EXPECT_EQ(1, kestle_test::CountRls(capture_, "unable to attach skel partial to model anim.txt"));
    EXPECT_TRUE(Contains(MessagesOf(MT_LOAD_ERROR), "missing bone \"c\"\n"));
    CSkeleton* full = Skeleton({"a", "b", "c"});
    EXPECT_EQ(0, model->AttachSkeleton(full));
    // Attaching another skeleton gives back the reference to the previous one, even though that
    // attachment had failed.
    EXPECT_EQ(1, partial->GetUsage());
    EXPECT_EQ(0, model->SetBindPose(full, 0));
    model->SetAnimationTime(1);
    // Setting the time has to mark the mesh's link as changed.
    EXPECT_TRUE(model->GetMesh(0)->GetLinkInfo()->IsChanged());

    // The body is written back as read.
    const std::string written = SaveText(model);
    EXPECT_TRUE(Contains(written, "ANIMATED_MESH " + AnimatedMesh("one", {"a", "b"}) + "ANIMATED_MESH ")) << written;
    Release(model);
}

}  // namespace
