/*
 * Draws small text-defined meshes into a 32 by 32 OpenGL view and checks the pixels, the GL state
 * and the log that each draw leaves behind. The fixture builds a context, a vertex memory manager
 * and a program manager, and installs the last two as the globals the mesh code uses. A test loads
 * a mesh from a string, calls Show4MatMan with flags and inputs, then probes points chosen to fall
 * inside or outside the expected shapes. TearDown destroys the meshes while context and managers
 * still exist, and expects no vertex records to remain.
 */
#include <gtest/gtest.h>

#include <GL/gl.h>
#include <GL/glext.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "libkestle/core/materials/IMaterialManager.h"
#include "libkestle/core/models/BasicSkeleton.h"
#include "libkestle/core/models/Bone.h"
#include "libkestle/core/models/LinkInfo.h"
#include "libkestle/core/models/Mesh.h"
#include "libkestle/core/models/MeshAnim.h"
#include "libkestle/core/models/MeshParams.h"
#include "libkestle/core/models/ModelTestSupport.h"
#include "libkestle/core/models/SkeletonManager.h"
#include "libkestle/core/render/VertexArrayManager.h"
#include "libkestle/core/shaders/ProgramManager.h"
#include "support/GlTestContext.h"

namespace {

using models_test::Contains;

// Clip space spans the view, so pixel x has its centre at -1 + (x + 0.5) / 16: pixel 12 lies at
// about -0.22, in the left half, and pixel 24 at about 0.53, in the right.
constexpr int kSize = 32;
// Colours are RGBA bytes read as one little-endian integer, so red is the lowest byte and alpha
// the highest.
constexpr uint32_t kRed = 0xFF0000FFu;
constexpr uint32_t kBlack = 0xFF000000u;
constexpr uint32_t kWhite = 0xFFFFFFFFu;
constexpr uint32_t kBlue = 0xFFFF0000u;

const char kEffects[] =
    "EFFECT_LIST\n"
    "EFFECT\n"
    "  NAME \"lighting\"\n"
    "  PARAMETERS_BEGIN\n"
    "    PARAMETER NAME \"tangent\" SEMANTIC VERT_ATTRIB_TANGENT TYPE FLOAT SIZE 4 END_OF_PARAMETER\n"
    "    PARAMETER NAME \"tint\" SEMANTIC VERT_ATTRIB_GENERIC TYPE FLOAT SIZE 2 END_OF_PARAMETER\n"
    "  END_OF_PARAMETERS\n"
    "EFFECT_DESC_END\n"
    "EFFECT_LIST_END\n"
    "EFFECT_COMBINATIONS\n"
    "EFFECT_COMBINATIONS_END\n";

// Position (clip space) and colour: a square over the left half of the view as group 0 (two
// triangles) and one over the right half as group 1.
const char kTwoSquares[] =
    "\"squares\" FIXED_VERTEX_ATTRIBS 7 3 0 0 4 0 0 0\n"
    "VERTS 8\n"
    "-1 -1 0 1 0 0 1   0 -1 0 1 0 0 1   0 1 0 1 0 0 1   -1 1 0 1 0 0 1\n"
    " 0 -1 0 0 0 1 1   1 -1 0 0 0 1 1   1 1 0 0 0 1 1    0 1 0 0 0 1 1\n"
    "PRIMITIVE_GEOMETRY_GROUPS 2\n"
    "GROUP 0 TYPE_LIST COUNT 6 0 1 2 0 2 3 END_OF_GROUP 0\n"
    "GROUP 1 TYPE_LIST COUNT 6 4 5 6 4 6 7 END_OF_GROUP 1\n"
    "END_OF_MESH \"squares\"\n";

const int kNoSets[16] = {-1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1};

class MeshDrawTest : public models_test::ModelTest, public testing::WithParamInterface<bool> {
protected:
    // The order matters: the manager's Init takes the context's extensions, and the list files
    // must be on disk before the programs load. A failed assertion returns early, so TearDown may
    // meet a null memory_.
    void SetUp() override {
        ModelTest::SetUp();
        gl_ = std::make_unique<test_support::GlTestContext>(kSize, kSize);
        ASSERT_TRUE(gl_->IsValid()) << gl_->Error();
        // Buffer objects, or plain client arrays.
        memory_ = std::make_unique<CVertexArrayManager>();
        // The second argument is the negated test parameter: true, the BufferObjects run, passes
        // false here.
        memory_->Init(&gl_->Extensions(), !GetParam());
        SetMeshVertexArrayManager(memory_.get());
        std::filesystem::create_directories("shaders/configs");
        WriteTestFile("shaders/configs/configs.list", "\"shaders/configs/mesh.list\"\n");
        WriteTestFile("shaders/configs/mesh.list", kEffects);
        ASSERT_EQ(0, programs_.Load(nullptr, nullptr));
        SetMeshProgramManager(&programs_);
        // A white background tells untouched pixels from both the coloured and the plain black
        // drawing.
        glClearColor(1, 1, 1, 1);
        glClear(GL_COLOR_BUFFER_BIT);
    }
    void TearDown() override {
        // The meshes go first, since the record count below is expected to be zero only once they
        // are destroyed, and the skeleton is released after the meshes bound to it.
        for (auto& mesh : meshes_) mesh->SetUsage(0);
        meshes_.clear();
        if (skeleton_ != nullptr) skeletons_.Release(skeleton_);
        EXPECT_EQ(0u, memory_ ? memory_->GetRecordCount() : 0u);
        // The globals are cleared before the objects they point to die, and the vertex memory goes
        // before the context it was initialised with.
        SetMeshProgramManager(nullptr);
        SetMeshVertexArrayManager(nullptr);
        memory_.reset();
        gl_.reset();
        ModelTest::TearDown();
    }

    // The fixture owns the mesh through a unique_ptr, so the returned reference stays valid when a
    // later Load grows the vector. A failed load is recorded but still returns the mesh.
    template <typename T = CMesh>
    T& Load(const std::string& text) {
        meshes_.push_back(std::make_unique<T>());
        T& mesh = static_cast<T&>(*meshes_.back());
        std::unique_ptr<LoadStream> s(CreateLoadStreamFromString(text.c_str()));
        EXPECT_EQ(0, mesh.LoadFromStream(*s));
        return mesh;
    }
    uint32_t Pixel(int x, int y) const { return gl_->ReadPixel(x, y); }
    int CountPixels(uint32_t colour) const {
        std::vector<uint32_t> pixels(kSize * kSize);
        glReadPixels(0, 0, kSize, kSize, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
        int count = 0;
        for (uint32_t p : pixels) count += p == colour;
        return count;
    }

    std::unique_ptr<test_support::GlTestContext> gl_;
    std::unique_ptr<CVertexArrayManager> memory_;
    CProgramManager programs_;
    std::vector<std::unique_ptr<CMesh>> meshes_;
    CSkeletonManager skeletons_;
    CSkeleton* skeleton_ = nullptr;
};

TEST_P(MeshDrawTest, GroupsDrawWithTheirLengthsAndUploadOnce) {
    CMesh& mesh = Load(kTwoSquares);
    nuk::CVector<int> lengths;
    // One length per group, counted in indices: 3 of the 6 in group 0 and none of group 1.
    lengths.Insert(lengths.end(), 1, 3);
    lengths.Insert(lengths.end(), 1, 0);
    mesh.Show4MatMan(0, true, VAS_color, kNoSets, nullptr, &lengths);
    // The first triangle of group 0 (below the diagonal of the left square), nothing else.
    EXPECT_EQ(kRed, Pixel(12, 2));
    // This pixel is in the left square but above its diagonal, so it belongs to the second
    // triangle, indices 0 2 3, which the length of 3 cuts off.
    EXPECT_EQ(kWhite, Pixel(2, 12));
    EXPECT_EQ(kWhite, Pixel(24, 16));
    const int vertexBuffer = mesh.GetVertexBuffer();
    const unsigned records = memory_->GetRecordCount();
    ASSERT_NE(-1, vertexBuffer);
    ASSERT_NE(-1, mesh.GetIndexBuffer());

    // Whole groups the second time, from the same memory.
    mesh.Show4MatMan(0, true, VAS_color, kNoSets, nullptr, nullptr);
    EXPECT_EQ(kRed, Pixel(2, 12));
    EXPECT_EQ(kBlue, Pixel(24, 16));
    EXPECT_EQ(vertexBuffer, mesh.GetVertexBuffer());
    EXPECT_EQ(records, memory_->GetRecordCount());
    // The colour array is switched off again, the position array stays.
    EXPECT_FALSE(glIsEnabled(GL_COLOR_ARRAY));
    EXPECT_TRUE(glIsEnabled(GL_VERTEX_ARRAY));
    EXPECT_EQ(GLenum(GL_NO_ERROR), glGetError());

    // Lengths that do not fit the groups are reported and the groups drawn whole.
    lengths.Insert(lengths.end(), 1, 3);
    // Without this clear, the blue left by the previous draw would satisfy the last check.
    glClear(GL_COLOR_BUFFER_BIT);
    mesh.Show4MatMan(0, true, VAS_color, kNoSets, nullptr, &lengths);
    EXPECT_EQ(1, kestle_test::CountRls(capture_, "gLengths == NULL || (signed int)gLengths->size() == ngroups"));
    // Blue shows that the lengths were ignored altogether: entry 1 is 0 and would have hidden the
    // right square.
    EXPECT_EQ(kBlue, Pixel(24, 16));
}

TEST_P(MeshDrawTest, PlainDrawingIsBlackAndRestoresLighting) {
    CMesh& mesh = Load(kTwoSquares);
    // Both states are switched on first, so that a draw which turned them off and forgot them
    // would be noticed.
    glEnable(GL_LIGHTING);
    glEnable(GL_TEXTURE_2D);
    mesh.Show4MatMan(0, false, VAS_color, kNoSets, nullptr, nullptr);
    EXPECT_EQ(kBlack, Pixel(2, 12));
    EXPECT_EQ(kBlack, Pixel(24, 16));
    EXPECT_TRUE(glIsEnabled(GL_LIGHTING));
    EXPECT_TRUE(glIsEnabled(GL_TEXTURE_2D));
    glDisable(GL_LIGHTING);
    glDisable(GL_TEXTURE_2D);
}

TEST_P(MeshDrawTest, SkippedMainPassStillDrawsTheOverlays) {
    // Without a colour attribute, flags 2 and 0x80 skip the main pass.
    CMesh& mesh = Load("\"m\" FIXED_VERTEX_ATTRIBS 7 3 0 0 0 0 0 0 VERTS 3 -0.9 -0.9 0 0.9 -0.9 0 0.9 0.9 0 "
                       "PRIMITIVE_GEOMETRY_GROUPS 1 GROUP 0 TYPE_LIST COUNT 3 0 1 2 END_OF_GROUP 0 END_OF_MESH \"m\"");
    glClearColor(0, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    // Red is the current colour, so a main pass that was not skipped would show up in the red
    // count.
    glColor4f(1, 0, 0, 1);
    mesh.Show4MatMan(0x82, true, 0, kNoSets, nullptr, nullptr);
    EXPECT_EQ(0, CountPixels(kRed));
    EXPECT_EQ(kBlack, Pixel(20, 10));
    // The wireframe draws white edges only, and leaves both faces filled afterwards.
    mesh.Show4MatMan(0x83, true, 0, kNoSets, nullptr, nullptr);
    EXPECT_GT(CountPixels(kWhite), 10);
    // The pixel is well inside the triangle, so black here means that only edges were drawn.
    EXPECT_EQ(kBlack, Pixel(20, 10));
    // GL returns two values for this query, the front mode and the back mode.
    GLint modes[2] = {0, 0};
    glGetIntegerv(GL_POLYGON_MODE, modes);
    EXPECT_EQ(GL_FILL, modes[0]);
    EXPECT_EQ(GL_FILL, modes[1]);
    // The bounding box: an orange frame.
    glClear(GL_COLOR_BUFFER_BIT);
    mesh.Show4MatMan(0x182, true, 0, kNoSets, nullptr, nullptr);
    // Orange in the byte order above: red 255, green 128, blue 0.
    EXPECT_GT(CountPixels(0xFF0080FFu), 10);
}

TEST_P(MeshDrawTest, GenericInputsFeedTheProgramsAttributes) {
    CMesh& mesh = Load(kTwoSquares);
    const int tint = programs_.GetParamId("tint");
    const int tangent = programs_.GetTangentParamId();
    ASSERT_NE(-1, tint);
    ASSERT_NE(-1, tangent);
    const float two[2] = {0.25f, 0.5f};
    mesh.AddVertexGenericAttrib(tint, true, two);
    CGenericAttribList inputs(2);
    inputs[0].paramId = tint;
    inputs[0].location = 3;
    inputs[1].paramId = tangent;
    inputs[1].location = 4;
    // The tangent input makes the first draw create the tangents; the state-only tint of two
    // floats is sent padded to four.
    kgl::glVertexAttrib4fvARB(3, std::vector<float>{9, 9, 9, 9}.data());
    // Location 3 holds four nines beforehand, so the 0 and 1 read back after 0.25 and 0.5 must
    // have been written by this draw.
    mesh.Show4MatMan(0, true, 0, kNoSets, &inputs, nullptr);
    ASSERT_NE(nullptr, mesh.FindGenericAttrib(tangent));
    EXPECT_NE(-1, mesh.GetGenericAttribBuffer());
    float value[4] = {0, 0, 0, 0};
    kgl::glGetVertexAttribfvARB(3, GL_CURRENT_VERTEX_ATTRIB_ARB, value);
    EXPECT_EQ((std::vector<float>{0.25f, 0.5f, 0.f, 1.f}), std::vector<float>(value, value + 4));
    // Starting at 1 means the 0 expected below has to come from GL: the draw must switch the array
    // at location 4 off again.
    GLint enabled = 1;
    kgl::glGetVertexAttribivARB(4, GL_VERTEX_ATTRIB_ARRAY_ENABLED_ARB, &enabled);
    EXPECT_EQ(0, enabled);

    // An input the mesh lacks is reported and the drawing goes on.
    CGenericAttribList missing(1);
    missing[0].paramId = programs_.GetParamId("tint");
    // Same text as the first mesh but without the added tint, so the program manager knows the
    // parameter while this mesh has no value for it.
    CMesh& bare = Load(kTwoSquares);
    glClear(GL_COLOR_BUFFER_BIT);
    bare.Show4MatMan(0, true, VAS_color, kNoSets, &missing, nullptr);
    EXPECT_EQ(1, kestle_test::CountRls(capture_, "attrib: tint not found!\n"));
    EXPECT_EQ(kBlue, Pixel(24, 16));
    EXPECT_EQ(GLenum(GL_NO_ERROR), glGetError());
}

TEST_P(MeshDrawTest, AnimatedMeshesFollowTheirBones) {
    skeleton_ = skeletons_.Create(CSkeleton::ST_skeleton);
    skeleton_->AddBone(nuk::CStr("shift"));
    CMat4 shift;
    // A shift of 1 in clip space is half the view: the square spans x from -1 to 0 at rest and
    // from 0 to 1 under the bone.
    shift.SetTranslation(1.0f, 0, 0);
    skeleton_->GetBone(0)->SetMatrix(shift, 0);
    // Each vertex is a position, a normal, a bone count of 1, then weight 1 and the bone name, so
    // it follows the bone in full.
    const std::string body =
        "FIXED_VERTEX_ATTRIBS 7 3 0 3 0 0 0 0 WVERTS 4 "
        "-1 -1 0 0 0 1 1 1 \"shift\"  0 -1 0 0 0 1 1 1 \"shift\"  0 1 0 0 0 1 1 1 \"shift\"  -1 1 0 0 0 1 1 1 \"shift\" "
        "PRIMITIVE_GEOMETRY_GROUPS 1 GROUP 0 TYPE_LIST COUNT 6 0 1 2 0 2 3 END_OF_GROUP 0 END_OF_MESH \"a\"";
    // A skin of two bones (re-skinned on the processor) and of one (drawn under its bone).
    for (const char* link : {"LINK_TYPE SKIN BONES 2 BONE \"shift\" PIVOT 1 0 0 0 0 1 0 0 0 0 1 0 0 0 0 1 END_OF_BONE "
                             "BONE \"other\" PIVOT 1 0 0 0 0 1 0 0 0 0 1 0 0 0 0 1 END_OF_BONE END_OF_BONES END_OF_LINKINFO",
                             "LINK_TYPE SKIN BONES 1 BONE \"shift\" PIVOT 1 0 0 0 0 1 0 0 0 0 1 0 0 0 0 1 END_OF_BONE "
                             "END_OF_BONES END_OF_LINKINFO"}) {
        SCOPED_TRACE(link);
        CMeshAnim& mesh = Load<CMeshAnim>(std::string("\"a\" LINKINFO ") + link + " " + body);
        // Binding alone moves nothing: the first draw still shows the square on the left, and it
        // moves only after SetAnimationTime.
        mesh.BindBones(skeleton_);
        glClear(GL_COLOR_BUFFER_BIT);
        mesh.Show4MatMan(0, false, 0, kNoSets, nullptr, nullptr);
        EXPECT_EQ(kBlack, Pixel(2, 16));
        EXPECT_EQ(kWhite, Pixel(24, 16));
        mesh.SetAnimationTime(0.5f);
        glClear(GL_COLOR_BUFFER_BIT);
        mesh.Show4MatMan(0, false, 0, kNoSets, nullptr, nullptr);
        EXPECT_EQ(kWhite, Pixel(2, 16));
        EXPECT_EQ(kBlack, Pixel(24, 16));
        // This tests the two-bone mesh only, whose draw must leave its link unchanged. The
        // one-bone skin becomes a normal link on loading, so the condition is false for it at
        // once.
        EXPECT_FALSE(mesh.GetLinkInfo()->GetLinkType() == CLinkInfo::LT_skin && mesh.GetLinkInfo()->IsChanged());
        GLint depth = 0;
        glGetIntegerv(GL_MODELVIEW_STACK_DEPTH, &depth);
        // The stack starts at depth 1, so a matrix pushed for the bone must have been popped
        // again.
        EXPECT_EQ(1, depth);
    }
}

INSTANTIATE_TEST_SUITE_P(Memory, MeshDrawTest, testing::Values(true, false),
                         [](const testing::TestParamInfo<bool>& info) { return info.param ? "BufferObjects" : "ClientArrays"; });

}  // namespace
