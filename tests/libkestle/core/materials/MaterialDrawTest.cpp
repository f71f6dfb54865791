// Materials drawn on a real OpenGL context (Mesa without a display): the state a material
// sets around a mesh, the fixed-function and the shader paths, and the pixels that result.

#include <GL/gl.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "libkestle/core/materials/DummyMaterialManager.h"
#include "libkestle/core/materials/MaterialManager.h"
#include "libkestle/core/materials/MaterialTestSupport.h"
#include "libkestle/core/materials/UScene.h"
#include "libkestle/core/models/Mesh.h"
#include "libkestle/core/shaders/ProgramManager.h"
#include "libkestle/core/texanim/TexAnimManager.h"
#include "support/GlTestContext.h"

namespace {

// Renders one full-surface quad through material text into a square surface of this many pixels
// per side, then checks both the pixels and the GL state left behind. Each test turns a material
// body into an id, draws or prepares the shared quad with it, and reads back a few pixels: x = 16
// falls in the left texel column, x = 48 in the right. The surface is cleared to blue first, so
// blending, discarded texels and undrawn areas all show. A test that draws twice must clear in
// between, because the second draw would otherwise blend with the first.
constexpr int kSize = 64;

// Left texels red at half alpha, right texels green at an alpha below the tests' reference.
texture_test::Bytes TwoColumnTexels() {
    // Alpha 128/255 is about 0.502, so this texel passes a GREATER 0.1 test and blends at half
    // strength.
    const texture_test::Bytes left = {0, 0, 255, 128};  // BGRA
    // Alpha 13/255 is about 0.051: it fails GREATER 0.1, yet is large enough to leave a measurable
    // trace when blended.
    const texture_test::Bytes right = {0, 255, 0, 13};
    texture_test::Bytes texels;
    for (int row = 0; row < 2; ++row) {
        texels.insert(texels.end(), left.begin(), left.end());
        texels.insert(texels.end(), right.begin(), right.end());
    }
    return texels;
}

// NEAREST filters without mipmaps make a pixel take one texel's exact colour, so tests can compare
// numbers. The trailing space lets callers append the next keyword directly.
std::string Texture(const char* file) {
    return std::string("TEXTURE 0 FILE_NAME \"") + file +
           "\" MAG_FILTER NEAREST MIN_FILTER NEAREST MIPMAP_OFF MODE MODULATE END_OF_TEXTURE ";
}

// "inverted" is declared and also placed in a group with shaders; "orphan" is declared but belongs
// to no combination, so preparing a material that uses it takes the error path. The sampler's DATA
// 0 points it at texture unit 0.
const char* const kEffects =
    "EFFECT_LIST\n"
    "EFFECT NAME \"inverted\" PARAMETERS_BEGIN\n"
    "  PARAMETER NAME \"tex\" TYPE SAMPLER_2D SIZE 1 DATA 0 END_OF_PARAMETER\n"
    "END_OF_PARAMETERS EFFECT_DESC_END\n"
    "EFFECT NAME \"orphan\" EFFECT_DESC_END\n"
    "EFFECT_LIST_END\n"
    "EFFECT_COMBINATIONS\n"
    "EFFECT_GROUP EFFECTS EFFECT \"inverted\" EFFECTS_END\n"
    "  SHADERS VERTEX_SHADER \"shaders/pass.vert\" FRAGMENT_SHADER \"shaders/invert.frag\" SHADERS_END "
    "EFFECT_GROUP_END\n"
    "EFFECT_COMBINATIONS_END\n";

// Positions pass through untransformed, so the quad's corners at -1 and 1 cover the surface
// whatever the matrices hold.
const char* const kVertex =
    "void main() {\n"
    "  gl_Position = gl_Vertex;\n"
    "  gl_TexCoord[0] = gl_MultiTexCoord0;\n"
    "}\n";
// The inversion makes the shader path tell itself apart from the fixed one: a red texel gives cyan
// here and stays red there.
const char* const kFragment =
    "uniform sampler2D tex;\n"
    "void main() {\n"
    "  gl_FragColor = vec4(vec3(1.0) - texture2D(tex, gl_TexCoord[0].xy).rgb, 1.0);\n"
    "}\n";

// The fixture owns the context, the managers built on it and the quad. Tests rely on the rest
// state that SetUp leaves, and compare against it after each material is undone.
class MaterialDrawTest : public material_test::MaterialTest {
protected:
    void SetUp() override {
        MaterialTest::SetUp();
        gl_ = std::make_unique<test_support::GlTestContext>(kSize, kSize);
        // A fatal failure here leaves SetUp early and skips the test body, but TearDown still
        // runs, with the later managers null.
        ASSERT_TRUE(gl_->IsValid()) << gl_->Error();
        texMan_ = std::make_unique<CTextureManager>(false, false, 1);
        texMan_->Init(&gl_->Extensions(), 1);
        Write("cols.tga", texture_test::MakeTga(texture_test::STgaSpec(), TwoColumnTexels()));
        std::filesystem::create_directories("shaders/configs");
        // The shader files and both config lists have to be on disk before progMan_->Load reads
        // them.
        WriteTestFile("shaders/configs/configs.list", "\"shaders/configs/draw.list\"");
        WriteTestFile("shaders/configs/draw.list", kEffects);
        WriteTestFile("shaders/pass.vert", kVertex);
        WriteTestFile("shaders/invert.frag", kFragment);
        texAnimMan_ = std::make_unique<CTexAnimManager>(texMan_.get());
        progMan_ = std::make_unique<CProgramManager>();
        progMan_->SetCaps(&gl_->Extensions(), true, true);
        progMan_->Load(nullptr, nullptr);
        manager_ = std::make_unique<CMaterialManager>(texAnimMan_.get(), progMan_.get());
        manager_->SetExtensions(&gl_->Extensions());
        BuildQuad();
        // The context's rest state, as the window sets it up.
        glEnable(GL_TEXTURE_2D);
        glEnable(GL_CULL_FACE);
        glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
        glAlphaFunc(GL_GREATER, 0.5f);
        Clear();
    }
    void TearDown() override {
        // The mesh is a member by value and is destroyed only after the context has gone, so this
        // call comes first, while GL is still current.
        quad_.SetUsage(0);
        // Managers go in reverse order of construction, since each was given raw pointers to
        // earlier ones. The context goes last. texMan_ belongs to the base class and would outlive
        // gl_ if it were not reset here.
        manager_.reset();
        progMan_.reset();
        texAnimMan_.reset();
        texMan_.reset();
        gl_.reset();
        MaterialTest::TearDown();
    }

    // A quad over the whole surface: positions and texture-coordinate set 0, two triangles.
    void BuildQuad() {
        // Three floats of position and two of texture coordinates make the five floats per vertex
        // below.
        const int sizes[vfa_Count] = {3, 2, 0, 0, 0, 0, 0};
        quad_.SetVertexType(sizes, 1.f);
        quad_.AllocVertices(4);
        const float vertices[4][5] = {{-1, -1, 0, 0, 0}, {1, -1, 0, 1, 0}, {1, 1, 0, 1, 1}, {-1, 1, 0, 0, 1}};
        for (const auto& v : vertices) quad_.AddVertex(v);
        // Both triangles run counter-clockwise, so they survive the back-face culling of the rest
        // state. The first covers the lower right half and the second the upper left, which the
        // index-range test depends on.
        unsigned short indices[6] = {0, 1, 2, 0, 2, 3};
        SGeometryGroup group;
        group.type = PT_LIST;
        group.numIndices = 6;
        group.indices = indices;
        quad_.AllocGroups(1);
        quad_.SetGeometryGroup(group, 0);
        group.indices = nullptr;  // the mesh took a copy
    }
    void Clear() {
        glClearColor(0.f, 0.f, 1.f, 1.f);
        glClear(GL_COLOR_BUFFER_BIT);
    }
    // Wraps the body into a list of one material and returns its id, or -1 unless exactly one was
    // loaded. A failed load is recorded without stopping the test, so callers that need the id
    // must check it.
    int LoadOne(const std::string& body) {
        std::unique_ptr<LoadStream> ls = OpenText("MATERIAL 0 \"m\" " + body + " END_OF_MATERIAL END_OF_MATERIAL_LIST");
        EXPECT_EQ(0, manager_->LoadMaterialList(ls.get())) << Messages();
        return manager_->GetLoadedIds()->Size() == 1 ? (*manager_->GetLoadedIds())[0] : -1;
    }
    // The pixel at x, y as {r, g, b}.
    std::vector<int> Rgb(int x, int y) const {
        const uint32_t p = gl_->ReadPixel(x, y);
        // Red sits in the lowest byte; the top byte, alpha, is dropped.
        return {int(p & 0xFF), int((p >> 8) & 0xFF), int((p >> 16) & 0xFF)};
    }
    // Allows a difference of 2 per channel for rounding in blending. Both vectors must hold at
    // least three values.
    static bool Near(const std::vector<int>& a, const std::vector<int>& b) {
        for (size_t i = 0; i < 3; ++i)
            if (std::abs(a[i] - b[i]) > 2) return false;
        return true;
    }
    static std::string Text(const std::vector<int>& c) {
        return std::to_string(c[0]) + "," + std::to_string(c[1]) + "," + std::to_string(c[2]);
    }
    // Whether the rest state is back.
    void ExpectRestState() {
        EXPECT_FALSE(glIsEnabled(GL_BLEND));
        EXPECT_FALSE(glIsEnabled(GL_ALPHA_TEST));
        // GL keeps this switch per texture unit, so the check reads the active unit only. Callers
        // that changed units must select unit 0 first.
        EXPECT_TRUE(glIsEnabled(GL_TEXTURE_2D));
        EXPECT_TRUE(glIsEnabled(GL_CULL_FACE));
        // Starts at -1 so that a query that writes nothing cannot pass for program 0, the fixed
        // pipeline.
        GLint program = -1;
        glGetIntegerv(GL_CURRENT_PROGRAM, &program);
        EXPECT_EQ(0, program);
        // Comes last so that it also catches an error raised by the draw or by the queries above.
        EXPECT_EQ(GLenum(GL_NO_ERROR), glGetError());
    }

    // Declared first, so it is destroyed after the other members of this class.
    std::unique_ptr<test_support::GlTestContext> gl_;
    std::unique_ptr<CTexAnimManager> texAnimMan_;
    std::unique_ptr<CProgramManager> progMan_;
    std::unique_ptr<CMaterialManager> manager_;
    CMesh quad_;
};

TEST_F(MaterialDrawTest, ATexturedBlendedAlphaTestedQuadBlendsWhereTheTestPasses) {
    const int id = LoadOne(Texture("cols.tga") + "BLENDMODE BM_DEFAULT ALPHATEST 1 ALPHAFUNC GREATER ALPHAREF 0.1");
    // Id 0 is the empty material and -1 a failed load; neither would test anything here.
    ASSERT_GT(id, 0);
    manager_->Show4MatMan(&quad_, 0, id, nullptr, 0);
    // Half red over blue where the texel passes; the faint green texel is tested away.
    EXPECT_TRUE(Near({128, 0, 127}, Rgb(16, 32))) << Text(Rgb(16, 32));
    EXPECT_TRUE(Near({0, 0, 255}, Rgb(48, 32))) << Text(Rgb(48, 32));
    ExpectRestState();

    // Without the test the green texel blends in faintly.
    const int untested = LoadOne(Texture("cols.tga") + "BLENDMODE BM_DEFAULT");
    Clear();
    manager_->Show4MatMan(&quad_, 0, untested, nullptr, 0);
    // Green is 255 * 13/255 = 13, and the blue behind keeps 255 * 242/255 = 242.
    EXPECT_TRUE(Near({0, 13, 242}, Rgb(48, 32))) << Text(Rgb(48, 32));
    ExpectRestState();
}

TEST_F(MaterialDrawTest, PrepareReportsArraysAndSetsAndCustomBlendingReachesGL) {
    const int id = LoadOne(Texture("cols.tga") +
                           "TWO_SIDED BLENDMODE BM_CUSTOM BLEND_PARAMS_BEGIN BLENDEQUATION FUNC_ADD SRCRGB ONE "
                           "DSTRGB ONE SRCALPHA ZERO DSTALPHA ONE BLENDCOLOR 0 0 0 0 BLEND_PARAMS_END");
    // The mask is read and rewritten: colour is requested here but removed by MDF_noVertexColor,
    // while normals and texture set 0 are added.
    unsigned state = VAS_position | VAS_color;
    int sets[kMaterialTextureUnits];
    // Filling with -1 makes units the material does not use recognisable, as sets[1] shows below.
    for (int& s : sets) s = -1;
    CGenericAttribList attributes;
    EXPECT_EQ(0, manager_->PrepareMaterial(id, MDF_noVertexColor, &state, sets, &attributes));
    EXPECT_EQ(unsigned(VAS_position | VAS_normal | VAS_texcoord0), state);
    EXPECT_EQ(0, sets[0]);
    EXPECT_EQ(-1, sets[1]);
    EXPECT_TRUE(glIsEnabled(GL_BLEND));
    EXPECT_FALSE(glIsEnabled(GL_CULL_FACE));
    GLint src = 0, dstAlpha = 0;
    glGetIntegerv(GL_BLEND_SRC_RGB, &src);
    glGetIntegerv(GL_BLEND_DST_ALPHA, &dstAlpha);
    EXPECT_EQ(GL_ONE, src);
    EXPECT_EQ(GL_ONE, dstAlpha);
    EXPECT_EQ(0, manager_->UnPrepareMaterial(id, MDF_noVertexColor));
    glGetIntegerv(GL_BLEND_SRC_RGB, &src);
    // ExpectRestState does not look at the blend function, so its return to the value from SetUp
    // is checked here.
    EXPECT_EQ(GL_SRC_ALPHA, src);
    ExpectRestState();

    // Drawn additively over blue: red plus blue on the left.
    manager_->Show4MatMan(&quad_, 0, id, nullptr, 0);
    // With both factors ONE, the texel's half alpha does not weaken the red: 255 red is added to
    // 255 blue.
    EXPECT_TRUE(Near({255, 0, 255}, Rgb(16, 32))) << Text(Rgb(16, 32));
}

TEST_F(MaterialDrawTest, AnUntexturedMaterialLeavesTexturingOnForTheNext) {
    // TWO_SIDED gives the material something of its own; an entry with nothing set is registered
    // as the empty material, id 0.
    const int plain = LoadOne("TWO_SIDED");
    manager_->SetColor(plain, 0.f, 1.f, 0.f, 1.f);
    manager_->Show4MatMan(&quad_, 0, plain, nullptr, 0);
    EXPECT_TRUE(Near({0, 255, 0}, Rgb(16, 32))) << Text(Rgb(16, 32));
    ExpectRestState();
    const int textured = LoadOne(Texture("cols.tga") + "ALPHATEST 1 ALPHAFUNC GREATER ALPHAREF 0.1");
    Clear();
    manager_->Show4MatMan(&quad_, 0, textured, nullptr, 0);
    // Without a blend mode the red arrives at full strength. The texture modulates the current
    // colour, so green left over from the first material would turn this black.
    EXPECT_TRUE(Near({255, 0, 0}, Rgb(16, 32))) << Text(Rgb(16, 32));
    ExpectRestState();
}

TEST_F(MaterialDrawTest, TheShaderPathBindsTheSamplersTextureAndUsesTheProgram) {
    const int id = LoadOne(Texture("cols.tga") +
                           "PROGRAM EFFECT \"inverted\" ENABLED PARAMETERS_BEGIN END_OF_PARAMETERS END_OF_PROGRAM");
    // An id of -1 would mean no program was found, and the draw below would then not exercise the
    // shader.
    ASSERT_NE(-1, manager_->FindRecord(id)->programId);
    manager_->Show4MatMan(&quad_, 0, id, nullptr, 0);
    EXPECT_TRUE(Near({0, 255, 255}, Rgb(16, 32))) << Text(Rgb(16, 32));
    EXPECT_TRUE(Near({255, 0, 255}, Rgb(48, 32))) << Text(Rgb(48, 32));
    ExpectRestState();

    // Drawn without the program, the same material is textured the fixed way.
    Clear();
    manager_->Show4MatMan(&quad_, MDF_noProgram, id, nullptr, 0);
    EXPECT_TRUE(Near({255, 0, 0}, Rgb(16, 32))) << Text(Rgb(16, 32));
    ExpectRestState();
}

TEST_F(MaterialDrawTest, AnErrorizedMaterialIsSavedWithItsOwnTextures) {
    const int id = LoadOne(Texture("cols.tga") +
                           "PROGRAM EFFECT \"orphan\" ENABLED PARAMETERS_BEGIN END_OF_PARAMETERS END_OF_PROGRAM");
    unsigned state = VAS_position;
    int sets[kMaterialTextureUnits];
    for (int& s : sets) s = -1;
    manager_->PrepareMaterial(id, 0, &state, sets, nullptr);
    EXPECT_TRUE(Printed(MT_WARNING, "bad effect combination reached PrepareProgram():\n"));
    EXPECT_TRUE(Printed(MT_WARNING, "orphan\n"));
    EXPECT_EQ(0, sets[0]);
    // The material names no texture for unit 1, so a coordinate set here shows that preparing it
    // added one.
    EXPECT_EQ(0, sets[1]);  // the error texture on unit 1
    manager_->UnPrepareMaterial(id, 0);
    ExpectRestState();
    // The error texture is in use while drawing but does not count as the material's own, which is
    // why the saved text below must not contain it.
    EXPECT_EQ(1, manager_->GetTextureCount(id));

    nuk::CVector<int> ids;
    ids.Insert(ids.end(), 1, id);
    const std::string text = SaveText([&](SaveStream* ss) { manager_->SaveMaterialList(ss, ids); });
    EXPECT_EQ(std::string::npos, text.find("error.dds")) << text;
    EXPECT_EQ(std::string::npos, text.find("TEXTURE 1")) << text;
}

TEST_F(MaterialDrawTest, GroundBlendAndLightmapTakeTheNextUnitsOnTheFixedPath) {
    // Programs that cannot run here (no GLSL allowed) leave the material on the fixed path.
    WriteTestFile("shaders/configs/fixed.list",
                  "EFFECT_LIST EFFECT NAME \"groundBlend3\" EFFECT_DESC_END "
                  "EFFECT NAME \"lightMapRGB\" PARAMETERS_BEGIN "
                  "PARAMETER NAME \"lmTex\" TYPE SAMPLER_2D SIZE 1 DATA 2 END_OF_PARAMETER "
                  "END_OF_PARAMETERS EFFECT_DESC_END EFFECT_LIST_END EFFECT_COMBINATIONS "
                  "EFFECT_GROUP EFFECTS EFFECT \"groundBlend3\" EFFECT \"lightMapRGB\" EFFECTS_END "
                  "SHADERS VERTEX_SHADER \"shaders/pass.vert\" SHADERS_END EFFECT_GROUP_END "
                  "EFFECT_COMBINATIONS_END");
    for (const char* name : {"a.tga", "b.tga"}) Write(name, texture_test::MakeTga(texture_test::STgaSpec(), TwoColumnTexels()));
    CProgramManager fixedPrograms;
    fixedPrograms.SetCaps(&gl_->Extensions(), false, false);
    ASSERT_EQ(0, fixedPrograms.LoadConfig("shaders/configs/fixed.list"));
    // Holds a pointer to fixedPrograms, so it is declared after it and destroyed before it.
    CMaterialManager fixed(texAnimMan_.get(), &fixedPrograms);
    fixed.SetExtensions(&gl_->Extensions());
    std::unique_ptr<LoadStream> ls = OpenText(
        "MATERIAL 0 \"ground\" LIGHTMAP 0 REQUIRED_TEXCOORDS 3 0 0 1 " + Texture("cols.tga") +
        "TEXTURE 1 FILE_NAME \"a.tga\" END_OF_TEXTURE TEXTURE 2 FILE_NAME \"b.tga\" END_OF_TEXTURE "
        "PROGRAM EFFECT \"groundBlend3\" ENABLED PARAMETERS_BEGIN END_OF_PARAMETERS "
        "EFFECT \"lightMapRGB\" ENABLED PARAMETERS_BEGIN END_OF_PARAMETERS END_OF_PROGRAM "
        "END_OF_MATERIAL END_OF_MATERIAL_LIST");
    ASSERT_EQ(0, fixed.LoadMaterialList(ls.get())) << Messages();
    const int id = (*fixed.GetLoadedIds())[0];
    ASSERT_EQ(3, fixed.GetTextureCount(id));

    unsigned state = VAS_position;
    int sets[kMaterialTextureUnits];
    for (int& s : sets) s = -1;
    fixed.PrepareMaterial(id, MDF_lightmapUntextured, &state, sets, nullptr);
    // These are the sets from REQUIRED_TEXCOORDS 3 0 0 1: a count of three, then sets 0, 0 and 1
    // for units 0, 1 and 2. Unit 3 keeps its -1.
    EXPECT_EQ((std::vector<int>{0, 0, 1, -1}), std::vector<int>(sets, sets + 4));
    EXPECT_EQ(unsigned(VAS_position | VAS_normal | VAS_texcoord0 | VAS_texcoord1), state);
    EXPECT_FALSE(glIsEnabled(GL_TEXTURE_2D));  // lightmapped and asked to stay untextured
    for (int unit = 1; unit <= 2; ++unit) {
        // Both the binding and the enable switch are per unit, so each unit must be active while
        // it is queried.
        kgl::glActiveTextureARB(GL_TEXTURE0_ARB + unit);
        GLint bound = 0;
        glGetIntegerv(GL_TEXTURE_BINDING_2D, &bound);
        EXPECT_NE(0, bound) << unit;
        EXPECT_TRUE(glIsEnabled(GL_TEXTURE_2D)) << unit;
    }
    kgl::glActiveTextureARB(GL_TEXTURE0_ARB);
    fixed.UnPrepareMaterial(id, MDF_lightmapUntextured);
    for (int unit = 1; unit <= 2; ++unit) {
        kgl::glActiveTextureARB(GL_TEXTURE0_ARB + unit);
        EXPECT_FALSE(glIsEnabled(GL_TEXTURE_2D)) << unit;
    }
    // Unit 2 is still active and was just found switched off, so ExpectRestState would fail on it
    // without this.
    kgl::glActiveTextureARB(GL_TEXTURE0_ARB);
    ExpectRestState();
    fixed.DeleteAllUnusedMaterials();
}

TEST_F(MaterialDrawTest, ASceneItemDrawsOnlyItsIndexRanges) {
    CDummyMaterialManager dummy(texMan_.get());
    const int id = dummy.AddDummyMaterial("cols", "cols.tga");
    SUSceneItem item;
    item.mesh = &quad_;
    item.materialId = id;
    nuk::CVector<SIndexRange> ranges;
    ranges.Insert(ranges.end(), 1, SIndexRange{0, 3});  // the lower right triangle only
    ranges.Insert(ranges.end(), 1, SIndexRange{3, 99});  // past the group: drawn nowhere
    // The quad has a single geometry group, so the item gets one list of ranges.
    item.groupRanges.Insert(item.groupRanges.end(), 1, ranges);
    // The material comes from the item, not from the 0 passed here. The qualified name picks the
    // interface's own scene-item form and bypasses virtual dispatch.
    dummy.IMaterialManager::Show4MatMan(&item, 0, 0, nullptr);
    // Textured below the diagonal (filtered texels, no blending), untouched above it.
    const std::vector<int> left = Rgb(16, 4), right = Rgb(60, 4);
    // Filtering mixes the two columns, so only the dominant channel is checked, along with blue
    // being almost absent.
    EXPECT_TRUE(left[0] > 128 && left[1] < left[0] && left[2] < 8) << Text(left);
    EXPECT_TRUE(right[1] > 128 && right[0] < right[1] && right[2] < 8) << Text(right);
    // This pixel lies in the upper left triangle, whose indices 3 to 5 only the oversized range
    // reaches.
    EXPECT_TRUE(Near({0, 0, 255}, Rgb(4, 60))) << Text(Rgb(4, 60));
    EXPECT_EQ(GLenum(GL_NO_ERROR), glGetError());

    // The empty material draws nothing through a scene item, and the mesh alone in black.
    Clear();
    item.materialId = 0;
    dummy.IMaterialManager::Show4MatMan(&item, 0, 0, nullptr);
    EXPECT_TRUE(Near({0, 0, 255}, Rgb(60, 4)));
    dummy.Show4MatMan(&quad_, 0, 0, nullptr, 0);
    EXPECT_TRUE(Near({0, 0, 0}, Rgb(16, 32))) << Text(Rgb(16, 32));
    EXPECT_TRUE(glIsEnabled(GL_TEXTURE_2D));
}

}  // namespace
