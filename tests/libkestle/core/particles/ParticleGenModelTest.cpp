// Particles made on a generator model whose mesh follows a bone of a skeleton.

#include <memory>
#include <string>

#include "libkestle/core/models/BasicSkeleton.h"
#include "libkestle/core/models/Bone.h"
#include "libkestle/core/models/LinkInfo.h"
#include "libkestle/core/models/MeshAnim.h"
#include "libkestle/core/models/Model.h"
#include "libkestle/core/models/SkeletonManager.h"
#include "libkestle/core/particles/ParticleTestSupport.h"

namespace particles_test {
namespace {

const char kIdentity[] = "1 0 0 0 0 1 0 0 0 0 1 0 0 0 0 1";

// One triangle (0 0 0) (10 0 0) (0 10 0) of positions only; link is put before the vertices,
// tail after the group.
std::string TriangleMesh(const std::string& link, const std::string& tail = "", const char* groupType = "TYPE_LIST") {
    return "\"arm\"\r\n" + link +
           "FIXED_VERTEX_ATTRIBS 7 3 0 0 0 0 0 0\r\n"
           "VERTS 3\r\n0 0 0\r\n10 0 0\r\n0 10 0\r\n"
           "PRIMITIVE_GEOMETRY_GROUPS 1\r\n"
           "GROUP 0 " + groupType + "\r\nCOUNT 3\r\n0 1 2\r\nEND_OF_GROUP 0\r\n" + tail +
           "END_OF_MESH \"arm\"\r\n";
}

std::string NormalLink(const std::string& bone) {
    return "LINKINFO\r\n  LINK_TYPE NORMAL\r\n    PARENT \"" + bone + "\"\r\n      PIVOT " + kIdentity +
           "\r\n    END_OF_PARENT\r\n  END_OF_LINKINFO\r\n";
}

class ParticleGenModelTest : public ParticleTest {
protected:
    void SetUp() override {
        ParticleTest::SetUp();
        SetParticleRandom(&random_);
        // Bone "arm" turns a quarter about z and then moves by (100, 0, 0).
        skeleton_ = skeletons_.Create(CSkeleton::ST_skeleton);
        skeleton_->AddBone(nuk::CStr("arm"));
        CMat4 m;
        m.SetIdentity();
        m.m[0] = 0.f;
        m.m[1] = 1.f;
        m.m[4] = -1.f;
        m.m[5] = 0.f;
        m.m[12] = 100.f;
        skeleton_->GetBone(0)->SetMatrix(m, 0);
    }
    void TearDown() override {
        skeletons_.Release(skeleton_);
        ParticleTest::TearDown();
    }
    // The draws of one point: the triangle, then a = 0 and b = 1, so the point is the
    // triangle's third corner (0, 10, 0) plus the offset.
    void ScriptOnePoint(bool pickMesh) {
        random_.values.clear();
        if (pickMesh) random_.values.push_back(0);
        for (int r : {0, 0, 0, 32767}) random_.values.push_back(r);
    }

    ScriptedRandom random_;
    CSkeletonManager skeletons_;
    CSkeleton* skeleton_ = nullptr;
};

void ExpectPoint(const CVec3& expected, const CVec3& out) {
    EXPECT_NEAR(expected.x, out.x, 1e-3f);
    EXPECT_NEAR(expected.y, out.y, 1e-3f);
    EXPECT_NEAR(expected.z, out.z, 1e-3f);
}

// The offset (1, 2, 3) is added on the mesh, then the bone turns (1, 12, 3) into (-12, 1, 3)
// and moves it to (88, 1, 3).
TEST_F(ParticleGenModelTest, PointOnAGeneratorModelFollowsTheFirstBoneOfItsMesh) {
    WriteTestFile("gen.txt", "MODEL \"m\" ANIMATED_MESH " + TriangleMesh(NormalLink("arm")) + "END_OF_MODEL\r\n");
    CBasicModelBase* loaded = models_->Load("gen.txt", false, false);
    ASSERT_NE(nullptr, loaded);
    ASSERT_EQ(MK_model, loaded->GetKind());
    auto* model = static_cast<CModel*>(loaded);
    ASSERT_EQ(1, model->GetMeshCount()) << MessagesOf(MT_LOAD_ERROR);
    ASSERT_EQ(0, model->AttachSkeleton(skeleton_));
    model->SetAnimationTime(0.5f);

    CParticle emitter(models_.get(), nullptr);
    emitter.SetUsage(0);
    emitter.GenModel = model;
    SParticleDistribution d{};
    d.P[0] = 1.f;
    d.P[1] = 2.f;
    d.P[2] = 3.f;
    CVec3 out;
    ScriptOnePoint(true);
    emitter.GenerateVector(out, 0, PDK_genModel, d);
    ExpectPoint(CVec3(88.f, 1.f, 3.f), out);
    EXPECT_TRUE(random_.values.empty());

    // Without a skeleton the bone link is the identity again.
    model->DetachSkeleton();
    model->SetAnimationTime(0.5f);
    ScriptOnePoint(true);
    emitter.GenerateVector(out, 0, PDK_genModel, d);
    ExpectPoint(CVec3(1.f, 12.f, 3.f), out);

    emitter.GenModel = nullptr;
    CBasicModelBase* held = model;
    EXPECT_TRUE(models_->ReleaseModel(held, true));
}

TEST_F(ParticleGenModelTest, OnlyABoundNormalLinkMovesThePoint) {
    struct SCase {
        const char* what;
        std::string block;
        int loadResult;
        CVec3 point;
    };
    const SCase kCases[] = {
        {"bound normal link", TriangleMesh(NormalLink("arm")), 0, CVec3(88.f, 1.f, 3.f)},
        // A group that is no triangle list gives the offset, taken along by the bone as well.
        {"bound link, no triangles", TriangleMesh(NormalLink("arm"), "", "TYPE_STRIP"), 0, CVec3(98.f, 1.f, 3.f)},
        {"bone the skeleton lacks", TriangleMesh(NormalLink("ghost")), 0, CVec3(1.f, 12.f, 3.f)},
        {"link type none", TriangleMesh("LINKINFO LINK_TYPE NONE END_OF_LINKINFO\r\n"), 0, CVec3(1.f, 12.f, 3.f)},
        {"no link information", TriangleMesh(""), 0, CVec3(1.f, 12.f, 3.f)},
        // A normal link refused before its parent: the mesh keeps a normal link of no bone link.
        {"normal link without bone links", TriangleMesh("", "LINKINFO LINK_TYPE NORMAL END_OF_LINKINFO "), -1,
         CVec3(1.f, 12.f, 3.f)},
    };
    const float offset[3] = {1.f, 2.f, 3.f};
    for (const SCase& c : kCases) {
        SCOPED_TRACE(c.what);
        CMeshAnim mesh;
        ASSERT_EQ(c.loadResult, LoadMeshText(mesh, c.block));
        mesh.BindBones(skeleton_);
        mesh.SetAnimationTime(0.5f);
        ScriptOnePoint(false);
        CVec3 out;
        RandomPointOnMesh(out, &mesh, offset);
        ExpectPoint(c.point, out);
        mesh.SetUsage(0);
    }
}

}  // namespace
}  // namespace particles_test
