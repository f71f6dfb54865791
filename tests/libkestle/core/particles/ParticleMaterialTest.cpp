// Billboards with materials: the texture materials an emitter makes from its PART_TEXTURES,
// drawn on a real context with the full material manager, written back by texture name, and
// the textures its particles show.

#include <GL/gl.h>

#include <string>

#include "libkestle/core/materials/MaterialManager.h"
#include "libkestle/core/particles/ParticleTestSupport.h"
#include "libkestle/core/render/VertexArrayManager.h"
#include "libkestle/core/texanim/TexAnimManager.h"
#include "libkestle/core/textures/TextureManager.h"
#include "libkestle/core/textures/TextureTestSupport.h"
#include "support/GlTestContext.h"

namespace particles_test {
namespace {

using models_test::Contains;

// Emitters with textures are drawn into a 64 by 64 context and judged by reading single pixels.
// The fixture builds the texture, texture animation and material managers on top of each other and
// gives them to the particle manager, which must happen before a file with PART_TEXTURES is
// loaded. A test loads an emitter, steps it once so that particles exist, overrides matrix, age or
// material number by hand, and then draws. With identity matrices a particle at x appears at pixel
// (x + 1) * 32.
class ParticleMaterialTest : public ParticleTest {
protected:
    void SetUp() override {
        ParticleTest::SetUp();
        // The context comes before the managers, which are handed its extensions, and each later
        // manager receives a pointer to an earlier one. The base set-up has to run first because
        // particles_ is used further down.
        gl_ = std::make_unique<test_support::GlTestContext>(64, 64);
        ASSERT_TRUE(gl_->IsValid()) << gl_->Error();
        texMan_ = std::make_unique<CTextureManager>(false, false, 1);
        texMan_->Init(&gl_->Extensions(), 1);
        texAnimMan_ = std::make_unique<CTexAnimManager>(texMan_.get());
        materials_ = std::make_unique<CMaterialManager>(texAnimMan_.get(), nullptr);
        materials_->SetExtensions(&gl_->Extensions());
        va_ = std::make_unique<CVertexArrayManager>();
        va_->Init(&gl_->Extensions(), false);
        particles_->SetServices(materials_.get(), texMan_.get(), va_.get());
        WriteTga("white.tga", 255, 255, 255);
        WriteTga("green.tga", 0, 255, 0);
        glMatrixMode(GL_PROJECTION);
        glLoadIdentity();
        glMatrixMode(GL_MODELVIEW);
        glLoadIdentity();
        glEnable(GL_TEXTURE_2D);
        glClearColor(0.f, 0.f, 0.f, 1.f);
        glClear(GL_COLOR_BUFFER_BIT);
    }
    // Users go before what they use: the particle manager first, then the managers in reverse
    // order of creation. The context goes after them, since textures and buffers can only be
    // deleted while it exists.
    void TearDown() override {
        particles_.reset();
        va_.reset();
        materials_.reset();
        texAnimMan_.reset();
        texMan_.reset();
        gl_.reset();
        ParticleTest::TearDown();
    }
    static void WriteTga(const std::string& name, unsigned char r, unsigned char g, unsigned char b) {
        texture_test::Bytes texels;
        // TGA stores colours as blue, green, red, so the arguments are turned round here. The
        // image is four equal texels, which makes the sampled colour independent of the texture
        // coordinates.
        for (int i = 0; i < 4; ++i) texels.insert(texels.end(), {b, g, r, 255});
        const texture_test::Bytes tga = texture_test::MakeTga(texture_test::STgaSpec(), texels);
        WriteTestFile(name, std::string(tga.begin(), tga.end()));
    }
    // Red is in the lowest byte and alpha in the highest: opaque red reads as 0xFF0000FF and
    // opaque blue as 0xFFFF0000.
    uint32_t Pixel(int x, int y) { return gl_->ReadPixel(x, y); }
    // Moves a particle along the horizontal centre line and leaves z as the step set it.
    static void Place(CParticle& p, int i, float x) {
        p.Particles[size_t(i)].Matrix.m[12] = x;
        p.Particles[size_t(i)].Matrix.m[13] = 0.f;
    }

    std::unique_ptr<test_support::GlTestContext> gl_;
    std::unique_ptr<CTextureManager> texMan_;
    std::unique_ptr<CTexAnimManager> texAnimMan_;
    std::unique_ptr<CMaterialManager> materials_;
    std::unique_ptr<CVertexArrayManager> va_;
};

TEST_F(ParticleMaterialTest, OneStillTextureDrawsEveryQuadModulatedByItsColour) {
    WriteText("t.ptc", "PARTICLE \"\" BLEND_TYPE 0 PART_TEXTURES PNAME \"white.tga\" END_OF_PART_TEXTURES "
                       "NUM_OF_PARTICLES 1 END_TIME_MS 10000 LIFE_TIME 10000 "
                       "COLOR MIN_START_COLORA 1 0 0 1 MIN_END_COLORA 1 0 0 1 END_OF_COLOR "
                       "SIZE MIN_START_SIZE 0.25 MIN_END_SIZE 0.25 END_OF_SIZE END_OF_PARTICLE");
    CParticle* p = LoadEmitter("t.ptc");
    ASSERT_NE(nullptr, p);
    ASSERT_EQ(1u, p->PartMaterials.size());
    EXPECT_EQ(BM_default, materials_->FindRecord(p->PartMaterials[0])->blendMode);
    p->Step(1, true);
    p->ShowFlags(0);
    // White texture times the red particle colour gives red at the centre. Pixel (4, 4) lies
    // outside the quad and keeps the clear colour.
    EXPECT_EQ(0xFF0000FFu, Pixel(32, 32));
    EXPECT_EQ(0xFF000000u, Pixel(4, 4));
    // Without this the red quad of the first draw would still be there, and the check of the
    // suppressed draw would mean nothing.
    glClear(GL_COLOR_BUFFER_BIT);
    p->ShowFlags(0x02);  // billboards with materials suppressed
    EXPECT_EQ(0xFF000000u, Pixel(32, 32));
    std::vector<int> ids;
    // The result is the number of ids newly added to the list, so the same list gives 1 at first
    // and 0 on the second call.
    EXPECT_EQ(1, p->CollectTextures(ids));
    EXPECT_EQ(0, p->CollectTextures(ids));  // already held
    EXPECT_TRUE(Contains(SaveParticle(p, false), "PART_TEXTURES\r\n  PNAME \"white.tga\"\r\nEND_OF_PART_TEXTURES"));
    Release(p);
}

TEST_F(ParticleMaterialTest, SeveralMaterialsDrawOnlyLivingParticlesEachWithItsOwn) {
    WriteText("t.ptc", "PARTICLE \"\" PART_TEXTURES PNAME \"white.tga\" PNAME \"green.tga\" END_OF_PART_TEXTURES "
                       "NUM_OF_PARTICLES 3 END_TIME_MS 10000 LIFE_TIME 10000 "
                       "SIZE MIN_START_SIZE 0.2 MIN_END_SIZE 0.2 END_OF_SIZE END_OF_PARTICLE");
    CParticle* p = LoadEmitter("t.ptc");
    ASSERT_NE(nullptr, p);
    ASSERT_EQ(2u, p->PartMaterials.size());
    p->Step(1, true);
    // ModelNum chooses the entry in PartMaterials: the middle particle gets the green texture, the
    // outer two the white one.
    for (int i = 0; i < 3; ++i) p->Particles[size_t(i)].ModelNum = i == 1 ? 1 : 0;
    Place(*p, 0, -0.6f);
    Place(*p, 1, 0.f);
    Place(*p, 2, 0.6f);
    p->Particles[2].Age = p->Particles[2].LifeTime + 1;  // dead: not drawn
    p->ShowFlags(0);
    // The places -0.6, 0 and 0.6 map to 0.4 * 32 = 12.8, 32 and 1.6 * 32 = 51.2, hence the columns
    // 13, 32 and 51.
    EXPECT_EQ(0xFFFFFFFFu, Pixel(13, 32));
    EXPECT_EQ(0xFF00FF00u, Pixel(32, 32));
    EXPECT_EQ(0xFF000000u, Pixel(51, 32));
    std::vector<int> ids;
    EXPECT_EQ(2, p->CollectTextures(ids));
    Release(p);
    // The emitter's two materials must have been given back when it was released.
    EXPECT_EQ(0u, materials_->GetMaterialCount() - 1);  // only the empty material is left
}

TEST_F(ParticleMaterialTest, FrameScriptShowsTheFrameOfEachParticlesAge) {
    // Frames 1 and 3 are black like the background, so a choice that is off by one frame shows as
    // a missing quad and not as a similar colour.
    const unsigned char colours[5][3] = {{255, 0, 0}, {0, 0, 0}, {0, 255, 0}, {0, 0, 0}, {0, 0, 255}};
    std::string frames;
    for (int f = 0; f < 5; ++f) {
        const std::string name = "f" + std::to_string(f) + ".tga";
        WriteTga(name, colours[f][0], colours[f][1], colours[f][2]);
        frames += "FRAME TEXTURE FILE_NAME \"" + name + "\" END_OF_TEXTURE\n";
    }
    WriteTestFile("fire.anim", "TEX_ANIMATION \"fire\"\nTEX_ANIMATION_DATA\n" + frames +
                                   "END_OF_TEX_ANIMATION_DATA\nEND_OF_TEX_ANIMATION\n");
    WriteText("t.ptc", "PARTICLE \"\" PART_TEXTURES PNAME \"fire.anim\" END_OF_PART_TEXTURES "
                       "NUM_OF_PARTICLES 3 END_TIME_MS 10000 LIFE_TIME 1000 "
                       "SIZE MIN_START_SIZE 0.2 MIN_END_SIZE 0.2 END_OF_SIZE END_OF_PARTICLE");
    CParticle* p = LoadEmitter("t.ptc");
    ASSERT_NE(nullptr, p);
    ASSERT_EQ(1u, p->PartMaterials.size());
    p->Step(1, true);
    const int ages[3] = {0, 500, 1000};
    for (int i = 0; i < 3; ++i) {
        Place(*p, i, -0.6f + 0.6f * float(i));
        // Ages are set after the step, which would otherwise change them. With a life time of 1000
        // and frames 0 to 4, age 500 is halfway and shows frame 2, while age 1000 shows the last
        // frame and does not run past it.
        p->Particles[size_t(i)].Age = ages[i];
    }
    p->ShowFlags(0);
    EXPECT_EQ(0xFF0000FFu, Pixel(13, 32));  // age 0: frame 0
    EXPECT_EQ(0xFF00FF00u, Pixel(32, 32));  // half its life: frame 2
    EXPECT_EQ(0xFFFF0000u, Pixel(51, 32));  // at its life time: frame 4
    // The animation's own name is written back, not that of one of its frames.
    EXPECT_TRUE(Contains(SaveParticle(p, false), "PNAME \"fire.anim\""));
    Release(p);
}

}  // namespace
}  // namespace particles_test
