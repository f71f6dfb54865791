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
#include "support/HeldBytes.h"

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

namespace {

// ---- LINKINFO given again after WVERTS ----------------------------------------------------------

const char kMovedPivot[] = "1 0 0 2 0 1 0 0 0 0 1 0 0 0 0 1";

// The links of the table below, by letter: the two-bone skins over bones b and c (A, B in the
// other order, M with b moved), one over b and d (L), a skin of bone b alone (O) and the normal
// link to b (N), which hold the same link once the vertices are read, and a link of no bone (Z).
std::string LinkOf(char letter) {
    const auto skin = [](std::initializer_list<std::pair<const char*, const char*>> bones) {
        std::string text = "LINKINFO LINK_TYPE SKIN BONES " + std::to_string(bones.size()) + "\r\n";
        for (const auto& [bone, pivot] : bones)
            text += std::string("BONE \"") + bone + "\" PIVOT " + pivot + " END_OF_BONE\r\n";
        return text + "END_OF_BONES END_OF_LINKINFO\r\n";
    };
    switch (letter) {
        case 'A': return skin({{"b", kIdentity}, {"c", kIdentity}});
        case 'B': return skin({{"c", kIdentity}, {"b", kIdentity}});
        case 'M': return skin({{"b", kMovedPivot}, {"c", kIdentity}});
        case 'L': return skin({{"b", kIdentity}, {"d", kIdentity}});
        case 'O': return skin({{"b", kIdentity}});
        case 'N': return std::string("LINKINFO LINK_TYPE NORMAL PARENT \"b\" PIVOT ") + kIdentity + " END_OF_PARENT END_OF_LINKINFO\r\n";
        default: return "LINKINFO LINK_TYPE NONE END_OF_LINKINFO\r\n";
    }
}

// An animated mesh block: link, then the layout and vertices (the text after WVERTS), then after.
std::string WeightedBlock(const std::string& link, const std::string& weighted, const std::string& after) {
    return "\"w\"\r\n" + link + "FIXED_VERTEX_ATTRIBS 7 3 0 3 0 0 0 0\r\nWVERTS " + weighted + after +
           "PRIMITIVE_GEOMETRY_GROUPS 1 GROUP 0 TYPE_LIST COUNT 3 0 1 2 END_OF_GROUP 0\r\nEND_OF_MESH \"w\"\r\n";
}

// What a load left in the mesh: its text, its skin links and each vertex's bones and weights.
std::string Held(CMeshAnim& mesh, const std::string& text) {
    std::string held = text + "skin links " + std::to_string(mesh.GetLinkInfo()->GetSkinLinkCount()) + "\n";
    for (int v = 0; v < mesh.GetBoneLinkCount(); ++v) {
        const SVertexBoneLink& link = mesh.GetBoneLink(v);
        held += "vertex " + std::to_string(v) + " skin link " + std::to_string(link.skinLink) + ":";
        for (int b = 0; b < link.count; ++b)
            held += " " + std::to_string(link.bones[b]) + "x" + std::to_string(link.weights[b]);
        held += "\n";
    }
    return held;
}

// Every order of up to two links given again after the weighted vertices, read as the block
// says: a link that lacks a bone the vertices name refuses the block at its LINKINFO, the first
// such wherever a link holding the bone comes after it; otherwise the vertices keep their weights
// and take their bones from the last link given (one equal to the link held replaces nothing),
// as if it alone had stood before them.
TEST_F(MeshAnimTest, LinksGivenAgainAfterTheWeightsInEveryOrder) {
    const char kLetters[] = "ABMLONZ";
    const struct {
        const char* what;
        const char* weighted;  // after WVERTS
        std::string lacks;     // per letter, the first bone named that it lacks ("" none)
    } weightings[] = {
        {"bones b and c", "3 0 0 0 0 0 1 1 0.5 \"b\" 1 0 0 0 0 1 2 0.25 \"c\" 0.75 \"b\" 0 1 0 0 0 1 0\r\n",
         "A:,B:,M:,L:c,O:c,N:c,Z:b"},
        {"bone b", "3 0 0 0 0 0 1 1 0.5 \"b\" 1 0 0 0 0 1 2 0.25 \"b\" 0.75 \"b\" 0 1 0 0 0 1 0\r\n",
         "A:,B:,M:,L:,O:,N:,Z:b"},
        {"no bone", "3 0 0 0 0 0 1 0 1 0 0 0 0 1 0 0 1 0 0 0 1 0\r\n", "A:,B:,M:,L:,O:,N:,Z:"},
    };
    const auto lacks = [](const std::string& table, char letter) {
        const size_t at = table.find(std::string(1, letter) + ":") + 2;
        return table.substr(at, table.find(',', at) - at);
    };
    // O and N are one link once the vertices are read.
    const auto sameLink = [](char a, char b) {
        const auto toBoneB = [](char letter) { return letter == 'O' || letter == 'N'; };
        return a == b || (toBoneB(a) && toBoneB(b));
    };
    std::vector<std::string> orders = {""};
    for (const char first : std::string(kLetters)) {
        orders.push_back(std::string(1, first));
        for (const char second : std::string(kLetters)) orders.push_back(std::string{first, second});
    }
    for (const auto& weighting : weightings) {
        for (const std::string& order : orders) {
            SCOPED_TRACE(std::string(weighting.what) + ", A then " + order);
            std::string given;
            for (const char letter : order) given += LinkOf(letter);
            const std::string block = WeightedBlock(LinkOf('A'), weighting.weighted, given);
            console_.messages.clear();
            CMeshAnim mesh;
            std::unique_ptr<LoadStream> s(CreateLoadStreamFromString(block.c_str()));
            const int result = mesh.LoadFromStream(*s);

            size_t refusedAt = std::string::npos;  // in order
            char held = 'A';
            for (size_t i = 0; i < order.size() && refusedAt == std::string::npos; ++i) {
                if (sameLink(order[i], held)) continue;
                if (!lacks(weighting.lacks, order[i]).empty()) refusedAt = i;
                held = order[i];
            }
            if (refusedAt != std::string::npos) {
                ASSERT_EQ(-1, result);
                EXPECT_TRUE(Contains(MessagesOf(MT_LOAD_ERROR), "LINKINFO given again lacks bone \"" +
                                                                    lacks(weighting.lacks, order[refusedAt]) + "\""))
                    << MessagesOf(MT_LOAD_ERROR);
                // Named at that link's LINKINFO.
                size_t linkAt = block.find("WVERTS");
                for (size_t i = 0; i <= refusedAt; ++i) linkAt = block.find("LINKINFO LINK_TYPE", linkAt + 1);
                ASSERT_TRUE(s->DroppedInput());
                EXPECT_EQ(linkAt, block.find_first_not_of(" \r\n", size_t(s->GetDroppedInput().offset)));
                continue;
            }
            ASSERT_EQ(0, result) << MessagesOf(MT_LOAD_ERROR);
            CMeshAnim alone;
            ASSERT_EQ(0, LoadMeshText(alone, WeightedBlock(LinkOf(held), weighting.weighted, "")));
            EXPECT_EQ(Held(alone, SaveMeshText(alone)), Held(mesh, SaveMeshText(mesh)));
        }
    }
}

// What a block of many LINKINFOs given again after many weighted vertices costs grows with the
// block: the vertices are linked to the last link once, not to each link in turn. The block at
// n and at 4n (four times the vertices and four times the links) writes, reports, holds and
// works at most 6 times as much.
TEST_F(MeshAnimTest, LinksGivenAgainAfterManyWeightsCostTheirBlock) {
    struct SCost {
        long long written, reported, held, work;
    };
    const auto cost = [&](int vertices, int links) {
        std::string weighted = std::to_string(vertices) + "\r\n";
        for (int v = 0; v < vertices; ++v)
            weighted += std::to_string(v % 7) + " 0 0 0 0 1 2 0." + std::to_string(1 + v % 5) + " \"b\" 0.5 \"c\"\r\n";
        std::string given;
        for (int i = 0; i < links; ++i) given += LinkOf(i % 2 == 0 ? 'B' : 'A');
        const std::string block = WeightedBlock(LinkOf('A'), weighted, given);
        console_.messages.clear();
        SCost c{};
        const long long heldBefore = test_support::HeldBytes();
        const long long workBefore = WeightedVertexRelinkWork() + SkinLinkCompareWork();
        auto mesh = std::make_unique<CMeshAnim>();
        EXPECT_EQ(0, LoadMeshText(*mesh, block)) << MessagesOf(MT_LOAD_ERROR);
        c.work = WeightedVertexRelinkWork() + SkinLinkCompareWork() - workBefore;
        c.held = test_support::HeldBytes() - heldBefore;
        c.written = (long long)SaveMeshText(*mesh).size();
        for (const config_test::SMessage& m : console_.messages) c.reported += (long long)m.text.size();
        // The last link given holds the bones in the other order.
        EXPECT_EQ(links % 2 == 1 ? 1 : 0, mesh->GetBoneLink(0).bones[0]);
        return c;
    };
    const SCost small = cost(1000, 250);
    const SCost large = cost(4000, 1000);
    EXPECT_GT(small.work, 0);
    EXPECT_LE(large.written, 6 * small.written);
    EXPECT_LE(large.reported, 6 * small.reported);
    EXPECT_LE(large.held, 6 * small.held) << small.held << " bytes held at n, " << large.held << " at 4n";
    EXPECT_LE(large.work, 6 * small.work) << small.work << " steps at n, " << large.work << " at 4n";
}

}  // namespace
