#include "libkestle/core/models/MeshAnim.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "libkestle/core/app/Console.h"
#include "libkestle/core/models/BasicSkeleton.h"
#include "libkestle/core/models/Bone.h"
#include "libkestle/core/models/LinkInfo.h"
#include "libkestle/core/models/MeshManager.h"
#include "libkestle/core/models/ModelTestSupport.h"
#include "libkestle/core/models/SkeletonManager.h"

namespace {

using models_test::Contains;

const char kIdentity[] = "1 0 0 0 0 1 0 0 0 0 1 0 0 0 0 1";

std::string SkinLink(std::initializer_list<const char*> bones) {
    std::string text = "LINKINFO\r\n  LINK_TYPE SKIN\r\n  BONES " + std::to_string(bones.size()) + "\r\n";
    for (const char* bone : bones)
        text += std::string("    BONE \"") + bone + "\"\r\n      PIVOT " + kIdentity + "\r\n    END_OF_BONE\r\n";
    return text + "  END_OF_BONES\r\nEND_OF_LINKINFO\r\n";
}

// Three vertices of position and normal: one of no bone, one of bone a, one half a half b.
std::string SkinBlock() {
    return "\"skin\"\r\n" + SkinLink({"a", "b"}) +
           "FIXED_VERTEX_ATTRIBS 7 3 0 3 0 0 0 0\r\n"
           "WVERTS 3\r\n"
           "0 0 0 0 0 1 0\r\n"
           "1 0 0 0 0 1 1 1 \"a\"\r\n"
           "0 1 0 0 0 1 2 0.5 \"a\" 0.5 \"b\"\r\n"
           "GENERIC_ATTRIBS\r\n"
           "GENERIC_ATTRIBS_END\r\n"
           "PRIMITIVE_GEOMETRY_GROUPS 1\r\n"
           "GROUP 0 TYPE_LIST\r\n"
           "COUNT 3\r\n"
           "0 1 2\r\n"
           "END_OF_GROUP 0\r\n"
           "END_OF_MESH \"skin\"\r\n";
}

class MeshAnimTest : public models_test::ModelTest {
protected:
    void TearDown() override {
        for (CSkeleton*& skeleton : skeletonsMade_) skeletons_.Release(skeleton);
        ModelTest::TearDown();
    }

    int Load(CMeshAnim& mesh, const std::string& text, const std::string& name = "anim.txt") {
        WriteTestFile(name, text);
        std::unique_ptr<LoadStream> s = Open(name);
        return mesh.LoadFromStream(*s);
    }
    std::string Save(CMeshAnim& mesh, bool binary = false) {
        {
            std::unique_ptr<SaveStream> s(CreateSaveStream(g_vfs, "out.txt", binary, false));
            EXPECT_EQ(0, mesh.SaveToStream(*s));
            EXPECT_EQ(0, s->Close());
        }
        return ReadTestFile("out.txt");
    }
    // A skeleton whose bone i translates by (10 × (i + 1), 0, 0).
    CSkeleton* Skeleton(std::initializer_list<const char*> names) {
        CSkeleton* skeleton = skeletons_.Create(CSkeleton::ST_skeleton);
        skeletonsMade_.push_back(skeleton);
        int i = 0;
        for (const char* name : names) {
            skeleton->AddBone(nuk::CStr(name));
            CMat4 m;
            m.SetTranslation(10.0f * float(i + 1), 0, 0);
            skeleton->GetBone(i++)->SetMatrix(m, 0);
        }
        return skeleton;
    }
    static float X(const CMesh& mesh, int v) { return mesh.GetVertices()[v * mesh.GetFloatsPerVertex()]; }

    CSkeletonManager skeletons_;
    std::vector<CSkeleton*> skeletonsMade_;
};

TEST_F(MeshAnimTest, SkinBlockRoundTripsInBothForms) {
    CMeshAnim mesh;
    ASSERT_EQ(0, Load(mesh, SkinBlock()));
    EXPECT_EQ(1, mesh.GetMeshType());
    ASSERT_EQ(3, mesh.GetBoneLinkCount());
    CLinkInfo* link = mesh.GetLinkInfo();
    ASSERT_NE(nullptr, link);
    EXPECT_EQ(CLinkInfo::LT_skin, link->GetLinkType());
    // No bones, bone a, and a and b: three skin links.
    EXPECT_EQ(3, link->GetSkinLinkCount());
    EXPECT_EQ(0, mesh.GetBoneLink(0).count);
    EXPECT_EQ(1, mesh.GetBoneLink(2).bones[1]);
    EXPECT_EQ(2, mesh.GetGroup(0).sizeof_ind);
    EXPECT_EQ(SkinBlock(), Save(mesh));

    // Binary: indices are 4-byte ints even for 3 vertices, and read back into 2-byte ones.
    const std::string binary = Save(mesh, true);
    const std::string indices("\0\0\0\0\1\0\0\0\2\0\0\0", 12);
    EXPECT_NE(std::string::npos, binary.find(indices));
    CMeshAnim again;
    WriteTestFile("anim.bin", "#!BIN#X#" + std::string(1, '\0') + binary);
    std::unique_ptr<LoadStream> s = Open("anim.bin");
    ASSERT_EQ(0, again.LoadFromStream(*s));
    EXPECT_EQ(2, again.GetGroup(0).sizeof_ind);
    EXPECT_EQ(SkinBlock(), Save(again));
}

TEST_F(MeshAnimTest, EqualWeightsShareASkinLinkAndOneBoneBecomesANormalLink) {
    CMeshAnim shared;
    std::string text = SkinBlock();
    text.replace(text.find("1 1 \"a\""), 7, "2 0.5 \"a\" 0.5 \"b\"");
    ASSERT_EQ(0, Load(shared, text));
    EXPECT_EQ(2, shared.GetLinkInfo()->GetSkinLinkCount());
    EXPECT_EQ(shared.GetBoneLink(1).skinLink, shared.GetBoneLink(2).skinLink);

    CMeshAnim single;
    std::string one = "\"one\"\r\n" + SkinLink({"a"}) +
                      "FIXED_VERTEX_ATTRIBS 7 3 0 3 0 0 0 0 WVERTS 1 0 0 0 0 0 1 1 1 \"a\" PARENT \"x\" END_OF_MESH \"one\"";
    ASSERT_EQ(0, Load(single, one));
    EXPECT_EQ(CLinkInfo::LT_normal, single.GetLinkInfo()->GetLinkType());
    const std::string saved = Save(single);
    EXPECT_TRUE(Contains(saved, "LINK_TYPE NORMAL\r\n  PARENT \"a\"\r\n")) << saved;
    EXPECT_TRUE(Contains(saved, "VERTS 1\r\n0 0 0 0 0 1\r\n")) << saved;
    EXPECT_FALSE(Contains(saved, "WVERTS"));

    CMeshAnim plain;
    ASSERT_EQ(0, Load(plain, "\"p\" VERTS 1 0 0 0 0 0 0 0 1 END_OF_MESH \"p\""));
    EXPECT_EQ(nullptr, plain.GetLinkInfo());
    EXPECT_EQ(-1, plain.BindBones(Skeleton({"a"})));
    EXPECT_EQ(-1, plain.SetBindPose(skeletonsMade_.back(), 0));
}

TEST_F(MeshAnimTest, UnknownKeywordEndsTheBlockWithSuccess) {
    CMeshAnim mesh;
    EXPECT_EQ(0, Load(mesh, "\"m\" VERTS 1 0 0 0 0 0 0 0 1 GROUP_NEIGHBORS 1 2 3"));
    EXPECT_EQ("unknown keyword in MeshAnim \"GROUP_NEIGHBORS\"\n", MessagesOf(MT_LOAD_ERROR));
    EXPECT_EQ(1, mesh.GetVertexCount());
}

TEST_F(MeshAnimTest, RefusesBlocksThatWouldReachPastItsArrays) {
    const std::string layout = "FIXED_VERTEX_ATTRIBS 7 3 0 0 0 0 0 0 ";
    const std::string link = SkinLink({"a", "b"});
    const std::string longName(1024, 'n');
    struct Case {
        const char* what;
        std::string block;
        const char* message;
    };
    const Case cases[] = {
        {"WVERTS before LINKINFO", "\"m\" " + layout + "WVERTS 1 0 0 0 0", "WVERTS before its LINKINFO"},
        {"five bones", "\"m\" " + link + layout + "WVERTS 1 0 0 0 5 0.2 \"a\" 0.2 \"a\" 0.2 \"a\" 0.2 \"a\" 0.2 \"a\"",
         "!!bonelinks >MAX_VERTEX_BONES!! CMeshAnim::LoadFromStream\n"},
        {"five bones, named", "\"m\" " + link + layout + "WVERTS 1 0 0 0 5", "vertex 0 blends 5 bones, more than 4"},
        {"negative bones", "\"m\" " + link + layout + "WVERTS 1 0 0 0 -1", "vertex 0 blends -1 bones"},
        {"unknown bone", "\"m\" " + link + layout + "WVERTS 1 0 0 0 1 1 \"c\"", "names bone \"c\", which its LINKINFO lacks"},
        {"long bone name", "\"m\" " + link + layout + "WVERTS 1 0 0 0 1 1 \"" + longName + "\"", "longer than 1023 characters"},
        {"vertex count past the file", "\"m\" " + link + layout + "WVERTS 100000 0 0 0 0", "WVERTS 100000 announces more"},
        {"negative BONES", "\"m\" LINKINFO LINK_TYPE SKIN BONES -1 END_OF_BONES END_OF_LINKINFO", "its LINKINFO was refused"},
        {"BONES past a skeleton", "\"m\" LINKINFO LINK_TYPE SKIN BONES 129 END_OF_BONES END_OF_LINKINFO",
         "BONES 129 is not a count"},
        {"LINKINFO again after its WVERTS", "\"m\" " + link + layout + "WVERTS 1 0 0 0 1 1 \"a\" " + SkinLink({"b"}),
         "LINKINFO given again lacks bone \"a\", which its WVERTS name"},
        {"index past the vertices", "\"m\" " + layout + "VERTS 1 0 0 0 PRIMITIVE_GEOMETRY_GROUPS 1 GROUP 0 TYPE_LIST COUNT 3 0 0 1",
         "GROUP 0 holds index 1 past its 1 vertices"},
        {"group past the announced", "\"m\" " + layout + "VERTS 1 0 0 0 PRIMITIVE_GEOMETRY_GROUPS 1 GROUP 1 TYPE_LIST COUNT 0",
         "GROUP 1 outside the 1 announced groups"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        console_.messages.clear();
        CMeshAnim mesh;
        EXPECT_EQ(-1, Load(mesh, c.block, "bad.txt"));
        EXPECT_TRUE(Contains(MessagesOf(MT_LOAD_ERROR), c.message)) << MessagesOf(MT_LOAD_ERROR);
        EXPECT_TRUE(Contains(MessagesOf(MT_LOAD_ERROR), "in \"bad.txt\"")) << MessagesOf(MT_LOAD_ERROR);
    }
}

TEST_F(MeshAnimTest, SkinningBlendsFromTheRestPoseAndNeverCompounds) {
    CMeshAnim mesh;
    ASSERT_EQ(0, Load(mesh, SkinBlock()));
    CSkeleton* skeleton = Skeleton({"a", "b"});
    ASSERT_EQ(0, mesh.BindBones(skeleton));
    mesh.SetAnimationTime(0.5f);
    mesh.SkinVertices();
    // No bones: rest. Bone a: +10. Half a, half b: +15.
    EXPECT_FLOAT_EQ(0.0f, X(mesh, 0));
    EXPECT_FLOAT_EQ(11.0f, X(mesh, 1));
    EXPECT_FLOAT_EQ(15.0f, X(mesh, 2));

    // Freeing the vertex buffer and skinning again starts from the rest pose again.
    mesh.FreeVertexBuffer();
    mesh.SkinVertices();
    EXPECT_FLOAT_EQ(11.0f, X(mesh, 1));

    // A copy starts at rest; saving writes the rest pose.
    CMeshAnim copy(mesh);
    EXPECT_FLOAT_EQ(1.0f, X(copy, 1));
    EXPECT_EQ(SkinBlock(), Save(mesh));
    mesh.SkinVertices();
    EXPECT_FLOAT_EQ(11.0f, X(mesh, 1));

    // Unbound, every bone is the identity.
    mesh.UnbindBones();
    mesh.SetAnimationTime(0.5f);
    mesh.SkinVertices();
    EXPECT_FLOAT_EQ(1.0f, X(mesh, 1));
}

TEST_F(MeshAnimTest, SkinWithoutBonesLinksNothingPastItsArrays) {
    CMeshAnim mesh;
    ASSERT_EQ(0, Load(mesh, "\"z\" LINKINFO LINK_TYPE SKIN BONES 0 END_OF_BONES END_OF_LINKINFO "
                            "FIXED_VERTEX_ATTRIBS 7 3 0 3 0 0 0 0 WVERTS 2 1 2 3 0 0 1 0 4 5 6 0 0 1 0 END_OF_MESH \"z\""));
    mesh.BindBones(Skeleton({"a"}));
    mesh.SetAnimationTime(0.3f);
    mesh.SkinVertices();
    EXPECT_FLOAT_EQ(4.0f, X(mesh, 1));
    // A skin whose vertices came without weights keeps them at rest and saves them plainly.
    CMeshAnim unweighted;
    ASSERT_EQ(0, Load(unweighted, "\"u\" " + SkinLink({"a", "b"}) + "FIXED_VERTEX_ATTRIBS 7 3 0 3 0 0 0 0 "
                                  "VERTS 1 7 8 9 0 0 1 END_OF_MESH \"u\""));
    unweighted.BindBones(skeletonsMade_.back());
    unweighted.SetAnimationTime(0.3f);
    unweighted.SkinVertices();
    EXPECT_FLOAT_EQ(7.0f, X(unweighted, 0));
    EXPECT_TRUE(Contains(Save(unweighted), "\r\nVERTS 1\r\n7 8 9 0 0 1\r\n"));
}

TEST_F(MeshAnimTest, MeshManagerMakesAndCopiesAnimatedMeshes) {
    CMeshManager meshes;
    CMesh* mesh = meshes.CreateMesh(CMeshManager::MT_animated, nullptr, nuk::CStr("m.txt"), 0);
    ASSERT_NE(nullptr, mesh);
    EXPECT_EQ(1, mesh->GetMeshType());
    ASSERT_EQ(0, Load(*static_cast<CMeshAnim*>(mesh), SkinBlock()));
    CMesh* copy = meshes.Share(mesh, true);
    ASSERT_NE(mesh, copy);
    EXPECT_EQ(1, copy->GetMeshType());
    EXPECT_EQ(3, static_cast<CMeshAnim*>(copy)->GetBoneLinkCount());
    EXPECT_NE(mesh->GetLinkInfo(), copy->GetLinkInfo());
    EXPECT_TRUE(meshes.ReleaseMesh(mesh, true));
    EXPECT_TRUE(meshes.ReleaseMesh(copy, true));
}

}  // namespace

namespace {

TEST_F(MeshAnimTest, ABlockReadAgainReplacesTheLinks) {
    CMeshAnim mesh;
    ASSERT_EQ(0, Load(mesh, SkinBlock()));
    ASSERT_EQ(0, Load(mesh, "\"p\" VERTS 1 0 0 0 0 0 0 0 1 END_OF_MESH \"p\""));
    EXPECT_EQ(nullptr, mesh.GetLinkInfo());
    EXPECT_EQ(0, mesh.GetBoneLinkCount());
    ASSERT_EQ(0, Load(mesh, SkinBlock()));
    EXPECT_EQ(SkinBlock(), Save(mesh));
}

}  // namespace
