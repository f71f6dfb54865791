/*
 * Follows sampler parameters from an effect list to OpenGL and back to a file. The fixture loads
 * one effect with three samplers and keeps three texture animations as the material's list;
 * Register builds the togglables and resolves each sampler's index to an animation in that list.
 * The tests then prepare a program and read the units back from GL, or save the section and load
 * it again. Usage counts run through all of it: the list holds one usage of each animation, a
 * resolved sampler another, and both must be given back before the managers go.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "libkestle/core/models/Mesh.h"
#include "libkestle/core/shaders/ProgramManager.h"
#include "libkestle/core/shaders/ShaderTestSupport.h"
#include "libkestle/core/streams/Loader.h"
#include "libkestle/core/streams/SaveStream.h"
#include "libkestle/core/texanim/TexAnimBasic.h"
#include "libkestle/core/texanim/TexAnimDesc.h"
#include "libkestle/core/texanim/TexAnimManager.h"
#include "libkestle/core/textures/TextureManager.h"
#include "support/GlTestContext.h"

namespace {

// The DATA numbers are positions in the material's texture list, not texture units. They match the
// order in which SetUp fills texs_: 0 is a.tga, 1 is b.tga, 2 is c.tga.
const char* const kSamplerList =
    "EFFECT_LIST\n"
    "EFFECT NAME \"texturing\" PARAMETERS_BEGIN\n"
    "  PARAMETER NAME \"diffuseMap\" TYPE SAMPLER_2D SIZE 1 DATA 0 END_OF_PARAMETER\n"
    "  PARAMETER NAME \"detailMap\" TYPE SAMPLER_2D SIZE 1 DATA 1 END_OF_PARAMETER\n"
    "  PARAMETER NAME \"glossMap\" TYPE SAMPLER_2D SIZE 1 DATA 2 END_OF_PARAMETER\n"
    "END_OF_PARAMETERS EFFECT_DESC_END\n"
    "EFFECT_LIST_END\n"
    "EFFECT_COMBINATIONS\n"
    "EFFECT_GROUP EFFECTS EFFECT \"texturing\" EFFECTS_END\n"
    "  SHADERS VERTEX_SHADER \"tex.vert\" FRAGMENT_SHADER \"tex.frag\" SHADERS_END EFFECT_GROUP_END\n"
    "EFFECT_COMBINATIONS_END\n";

// detailMap is declared but not used: it takes no texture unit.
const char* const kSamplerVertex = "void main() { gl_Position = gl_Vertex; }\n";
// Both samplers feed the output colour, so linking keeps both as active uniforms whose values can
// be queried.
const char* const kSamplerFragment =
    "uniform sampler2D diffuseMap;\n"
    "uniform sampler2D glossMap;\n"
    "void main() { gl_FragColor = texture2D(diffuseMap, vec2(0.5)) + texture2D(glossMap, vec2(0.5)); }\n";

class SamplerTest : public shader_test::ShaderTest {
protected:
    // The GL context comes first, then the texture manager, which the animation manager is built
    // on. The list files must be written before LoadConfig reads them.
    void SetUp() override {
        ShaderTest::SetUp();
        gl_ = std::make_unique<test_support::GlTestContext>(16, 16);
        ASSERT_TRUE(gl_->IsValid()) << gl_->Error();
        texMan_ = std::make_unique<CTextureManager>(false, false, 1);
        texMan_->Init(nullptr, 0);
        texAnims_ = std::make_unique<CTexAnimManager>(texMan_.get());
        WriteTestFile("tex.list", kSamplerList);
        WriteTestFile("tex.vert", kSamplerVertex);
        WriteTestFile("tex.frag", kSamplerFragment);
        CProgramManager& pm = NewManager();
        pm.SetCaps(&gl_->Extensions(), true, true);
        ASSERT_EQ(0, pm.LoadConfig("tex.list"));
        // The material's textures (their files need not exist).
        for (const char* name : {"a.tga", "b.tga", "c.tga"}) {
            TexAnimDesc desc(texMan_.get());
            desc.fileName = name;
            // The usage that Get hands out belongs to texs_ until TearDown releases it.
            texs_.push_back(texAnims_->Get(desc, true));
            ASSERT_NE(nullptr, texs_.back());
        }
        // Reports made during the set-up are dropped, so the counts in the tests cover only what
        // the tests cause.
        capture_->Clear();
    }
    // Goes from users to what they use: the samplers' usages, the list's usages, the program
    // manager, the animation manager, the texture manager it was given, and then the context. The
    // program manager is reset here and not left to the base class, because by then the GL context
    // would be gone.
    void TearDown() override {
        togglables_.clear();
        for (CTexAnimBasic*& anim : texs_) texAnims_->Release(anim);
        manager_.reset();
        texAnims_.reset();
        texMan_.reset();
        gl_.reset();
        ShaderTest::TearDown();
    }

    // The material's togglables with every sampler resolved against texs_, as a material's
    // registration does.
    void Register(const std::vector<SProgramParam>& suggested = {}) {
        // Effect 0 is "texturing", the only one in the list. Values in suggested, such as those
        // read from a saved section, can replace the list's defaults.
        manager_->BuildTogglables({0}, suggested, {}, togglables_);
        for (STogglableEffect& t : togglables_)
            for (SProgramParam& p : t.params)
                if (p.IsSampler()) p.ResolveTexAnimIndex(texs_);
    }

    // The inner block destroys the stream before the file is read. The file stays in the temporary
    // directory, so a test can load the same section again.
    std::string SaveText() {
        {
            std::unique_ptr<SaveStream> s(CreateSaveStream(nullptr, "section.txt", false, false));
            manager_->SaveEffectSection(s.get(), togglables_, &texs_);
            EXPECT_EQ(0, s->Close());
        }
        return ReadTestFile("section.txt");
    }

    std::unique_ptr<test_support::GlTestContext> gl_;
    std::unique_ptr<CTextureManager> texMan_;
    std::unique_ptr<CTexAnimManager> texAnims_;
    std::vector<CTexAnimBasic*> texs_;
    std::vector<STogglableEffect> togglables_;
};

TEST_F(SamplerTest, ResolvedSamplersHoldTheirAnimationsAndTakeUnitsByRank) {
    Register();
    ASSERT_EQ(3u, togglables_[0].params.Size());
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(texs_[size_t(i)], togglables_[0].params[unsigned(i)].texAnim);
        EXPECT_EQ(2, texs_[size_t(i)]->GetUsage()) << "the material's list and the sampler";
        EXPECT_EQ(i, togglables_[0].params[unsigned(i)].GetTexIndex()) << "the index is kept apart";
    }

    const int program = manager_->FindEffComb({0});
    // The vector goes in as the material's whole list and comes back as the textures to bind, in
    // unit order. Here a, b, c becomes a, c: glossMap has index 2 in the list but takes unit 1.
    std::vector<CTexAnimBasic*> toBind = texs_;
    std::vector<SGenericAttrib> attribs;
    ASSERT_TRUE(manager_->PrepareProgram(program, &attribs, togglables_, &toBind));
    const unsigned object = manager_->GetProgramObject(program);
    ASSERT_NE(0u, object);
    // Starts at a value that is no unit, so a query that writes nothing can't pass for unit 0.
    GLint unit = -1;
    kgl::glGetUniformivARB(object, kgl::glGetUniformLocationARB(object, "diffuseMap"), &unit);
    EXPECT_EQ(0, unit);
    kgl::glGetUniformivARB(object, kgl::glGetUniformLocationARB(object, "glossMap"), &unit);
    EXPECT_EQ(1, unit) << "the unused detail map takes no unit";
    EXPECT_EQ((std::vector<CTexAnimBasic*>{texs_[0], texs_[2]}), toBind);

    // A second preparation finds GL holding the units already.
    toBind = texs_;
    // Throws away what the first preparation printed, so the search below sees only the second
    // one.
    TakeStdout();
    ASSERT_TRUE(manager_->PrepareProgram(program, &attribs, togglables_, &toBind));
    EXPECT_EQ(0, RlsTotal());
    EXPECT_EQ(std::string::npos, TakeStdout().find("param change"));

    // A unit changed behind the manager's back is noticed and sent again.
    const GLint diffuse = kgl::glGetUniformLocationARB(object, "diffuseMap");
    // glUniform acts on the program in use, which is the one just prepared. Unit 5 differs from
    // the 0 the manager wants for diffuseMap.
    kgl::glUniform1iARB(diffuse, 5);
    ASSERT_TRUE(manager_->PrepareProgram(program, &attribs, togglables_, &toBind));
    EXPECT_NE(std::string::npos, TakeStdout().find("<WARNING> param change:diffuseMap curr:5 req:0\n"));
    kgl::glGetUniformivARB(object, diffuse, &unit);
    EXPECT_EQ(0, unit);
    manager_->UnPrepareProgram(program);
    // Gives back the usage taken by FindEffComb above.
    manager_->ReleaseProgram(program);

    // Comparing against the file's indices goes through the material's list.
    const int one = 1;
    SProgramParam indexed;
    // This parameter holds only the index 1 and no animation. Position 1 in texs_ is the animation
    // that params[1] holds, so they compare equal (1); params[0] holds the one at position 0, so
    // they differ.
    indexed.Set(togglables_[0].params[1].id, CProgramManager::PPS_value, CProgramManager::PPT_sampler2D, 1, &one);
    EXPECT_EQ(1, togglables_[0].params[1].CompareSampler(indexed, texs_));
    EXPECT_NE(1, togglables_[0].params[0].CompareSampler(indexed, texs_));

    // Destroying the samplers lowers each count from 2 to 1, which leaves the usage of texs_.
    togglables_.clear();
    for (CTexAnimBasic* anim : texs_) EXPECT_EQ(1, anim->GetUsage()) << "the samplers gave their usages back";
}

TEST_F(SamplerTest, WriterPutsPositionsOrTheTextureItself) {
    Register();
    std::string text = SaveText();
    // The sampler holds an animation, so the writer has to find it in texs_ to get the number:
    // glossMap holds the third entry, which gives 2.
    EXPECT_NE(std::string::npos, text.find("NAME \"glossMap\"\r\n    SEMANTIC VALUE\r\n    TYPE SAMPLER_2D\r\n"
                                           "    SIZE 1\r\n    DATA 2\r\n"))
        << text;

    // An animation the material's list does not hold is written with its descriptor, and
    // reads back into a sampler that resolves to an equal (shared) animation.
    TexAnimDesc other(texMan_.get());
    other.fileName = "other.tga";
    CTexAnimBasic* anim = texAnims_->Get(other, true);  // the test's usage
    // Get gave one usage and this adds a second, so the sampler can own one while the test keeps
    // the other.
    anim->AddRef();
    togglables_[0].params[2].ReplaceTexAnim(anim);  // takes over the second usage
    text = SaveText();
    // One report, because the other two samplers still hold animations from the list. The -1 in
    // DATA marks that a descriptor follows in place of a position.
    EXPECT_EQ(1, Rls("texAnim not found in material!\n"));
    EXPECT_NE(std::string::npos, text.find("DATA -1\r\n")) << text;
    EXPECT_NE(std::string::npos, text.find("\"other.tga\"")) << text;

    std::unique_ptr<LoadStream> s(OpenLoadStream(nullptr, "section.txt"));
    std::vector<SProgramParam> values;
    std::vector<int> enabled, disabled;
    ASSERT_EQ(0, manager_->LoadEffectSection(s.get(), values, enabled, disabled));
    // Drops the old samplers first, which takes the animation back to the test's single usage. The
    // 2 expected below is then the test's usage and the new sampler's, with none held by the
    // loaded values.
    togglables_.clear();
    Register(values);
    EXPECT_EQ(anim, togglables_[0].params[2].texAnim) << "the same value";
    EXPECT_EQ(2, anim->GetUsage());
    togglables_.clear();
    EXPECT_EQ(1, anim->GetUsage());
    // This animation is not in texs_, so TearDown would not release it.
    texAnims_->Release(anim);
}

// Without animations of its own, a material's inline sampler gets its animation from the
// window's texture-animation manager.
TEST_F(SamplerTest, InlineSamplerUsesTheWindowsManagerWhenTheMaterialHasNoTextures) {
    const std::string text =
        "EFFECT \"texturing\" PARAMETERS_BEGIN PARAMETER NAME \"diffuseMap\" TYPE SAMPLER_2D SIZE 1 DATA -1 "
        "FILE_NAME \"a.tga\" END_OF_TEXTURE END_OF_PARAMETER END_OF_PARAMETERS END_OF_PROGRAM";
    std::unique_ptr<LoadStream> s(CreateLoadStreamFromString(text.c_str()));
    std::vector<SProgramParam> values;
    std::vector<int> enabled, disabled;
    ASSERT_EQ(0, manager_->LoadEffectSection(s.get(), values, enabled, disabled));
    std::vector<CTexAnimBasic*> none;
    // Works on a copy, so values[0] stays unresolved for the second attempt below.
    SProgramParam alone = values[0];
    alone.ResolveTexAnimIndex(none);
    // With an empty list and no manager set there is nowhere to get an animation from: the pointer
    // stays null and the index is reported.
    EXPECT_EQ(nullptr, alone.texAnim);
    EXPECT_EQ(1, Rls("invalid texAnim index: -1!\n"));

    // ResolveTexAnimIndex takes no manager argument, so it depends on this call having been made
    // before.
    manager_->SetTexAnimManager(texAnims_.get());
    SProgramParam resolved = values[0];
    resolved.ResolveTexAnimIndex(none);
    EXPECT_EQ(texs_[0], resolved.texAnim) << "the shared animation of a.tga";
    // One usage is held by texs_ and one by resolved, which gives its own back when it goes out of
    // scope, before TearDown.
    EXPECT_EQ(2, texs_[0]->GetUsage());
}

}  // namespace
