// Drawing of emitters on a real OpenGL context, checked by its pixels.

#include <GL/gl.h>

#include <cmath>

#include "libkestle/core/particles/ParticleTestSupport.h"
#include "libkestle/core/render/VertexArrayManager.h"
#include "support/GlTestContext.h"

namespace particles_test {
namespace {

using models_test::Contains;

constexpr uint32_t kBlack = 0xFF000000u;
// Pixels are packed with alpha in the top byte and red in the lowest, so opaque red has FF at both
// ends.
constexpr uint32_t kRed = 0xFF0000FFu;

// Pixel positions follow from the 64 by 64 window and the identity matrices: x from -1 to 1 spans
// the width, so a coordinate x lands at pixel 32 + 32 * x, and y likewise.
class ParticleDrawTest : public ParticleTest {
protected:
    void SetUp() override {
        ParticleTest::SetUp();
        gl_ = std::make_unique<test_support::GlTestContext>(64, 64);
        ASSERT_TRUE(gl_->IsValid()) << gl_->Error();
        // The context comes first because the vertex array manager is initialised from its
        // extensions. The particle manager is given a plain pointer, and the fixture keeps
        // ownership.
        va_ = std::make_unique<CVertexArrayManager>();
        va_->Init(&gl_->Extensions(), false);
        particles_->SetServices(nullptr, nullptr, va_.get());
        glMatrixMode(GL_PROJECTION);
        glLoadIdentity();
        glMatrixMode(GL_MODELVIEW);
        glLoadIdentity();
        glClearColor(0.f, 0.f, 0.f, 1.f);
        glClear(GL_COLOR_BUFFER_BIT);
    }
    void TearDown() override {
        // The order is the reverse of creation: the emitter goes before the vertex arrays it draws
        // with, and both go while the context still exists.
        emitter_.reset();
        va_.reset();
        gl_.reset();
        ParticleTest::TearDown();
    }
    // One red billboard of half-width 0.5 at the origin, created.
    CParticle& RedBillboard(int blendType = PBT_alpha) {
        emitter_ = std::make_unique<CParticle>(models_.get(), particles_.get());
        CParticle& p = *emitter_;
        p.SetUsage(0);
        p.NumOfParticles = 1;
        p.EndTimeMs = 100000;
        p.LifeTime = 100000;
        p.BlendType = blendType;
        const float red[3] = {1, 0, 0};
        // The minimum and maximum colours are equal, as are the sizes below, so the random choice
        // between them cannot change the expected pixels.
        p.AddColorKey(red, red, 1.f, 1.f, 0.f, 1.f);
        p.AddSizeKey(0.5f, 0.5f, 0.f, 1.f);
        p.AllocateParticles();
        // The particle does not exist until this step creates it.
        p.Step(1, false);
        return p;
    }
    uint32_t Pixel(int x, int y) { return gl_->ReadPixel(x, y); }

    std::unique_ptr<test_support::GlTestContext> gl_;
    std::unique_ptr<CVertexArrayManager> va_;
    std::unique_ptr<CParticle> emitter_;
};

TEST_F(ParticleDrawTest, BillboardCoversItsSquareInItsColour) {
    CParticle& p = RedBillboard();
    EXPECT_EQ(0, p.ShowFlags(0));
    EXPECT_EQ(kRed, Pixel(32, 32));
    // Half-width 0.5 is 16 pixels, so the square covers 16 to 48 both ways. (20, 44) lies just
    // inside a corner, and (52, 32) is 4 pixels past the right edge.
    EXPECT_EQ(kRed, Pixel(20, 44));
    EXPECT_EQ(kBlack, Pixel(4, 4));
    EXPECT_EQ(kBlack, Pixel(52, 32));
    GLboolean depthWrite = GL_FALSE;
    glGetBooleanv(GL_DEPTH_WRITEMASK, &depthWrite);
    // Drawing must leave depth writes on, or whatever is drawn afterwards would no longer reach
    // the depth buffer.
    EXPECT_EQ(GL_TRUE, depthWrite);
    EXPECT_EQ(GLenum(GL_NO_ERROR), glGetError());
}

TEST_F(ParticleDrawTest, AngleTurnsTheBillboard) {
    CParticle& p = RedBillboard();
    // The half diagonal, 0.707, is about 22.6 pixels. (52, 32) is 20 from the centre and inside
    // the diamond; (46, 46) is 14 + 14 = 28 away along the axes and outside it, though the
    // unturned square would cover it.
    p.Particles[0].Angle = float(M_PI / 4);
    p.ShowFlags(0);
    EXPECT_EQ(kRed, Pixel(52, 32));   // the corner of the diamond reaches out to 0.707
    EXPECT_EQ(kBlack, Pixel(46, 46)); // the square's corner is cut off
}

TEST_F(ParticleDrawTest, NothingIsDrawnWithoutParticlesOrWhenFinished) {
    CParticle& p = RedBillboard();
    p.LiveCount = 0;
    // Lighting serves as a probe: with no live particles the draw must return with this state
    // untouched.
    glEnable(GL_LIGHTING);
    p.ShowFlags(0);
    EXPECT_EQ(kBlack, Pixel(32, 32));
    EXPECT_TRUE(glIsEnabled(GL_LIGHTING));
    glDisable(GL_LIGHTING);
    // The live count is restored so that only the finished state can keep the billboard from being
    // drawn. A Time equal to EndTimeMs already counts as finished.
    p.LiveCount = 1;
    p.Time = p.EndTimeMs;
    EXPECT_TRUE(p.IsFinished());
    p.ShowFlags(0);
    EXPECT_EQ(kBlack, Pixel(32, 32));
}

TEST_F(ParticleDrawTest, UnknownBlendIsReportedAndDrawsWithThePreviousFunction) {
    CParticle& p = RedBillboard(3);
    // ONE, ZERO replaces the background with the source. The unknown type 3 sets no function of
    // its own, so this one stays in force and the pixel must come out plain red.
    glBlendFunc(GL_ONE, GL_ZERO);
    p.ShowFlags(0);
    EXPECT_EQ(1, kestle_test::CountRls(capture_, "Invalid billboard blend (3)"));
    EXPECT_EQ(kRed, Pixel(32, 32));
}

TEST_F(ParticleDrawTest, MultiplyBlendDarkensWhatIsBehind) {
    glClearColor(1.f, 1.f, 1.f, 1.f);
    glClear(GL_COLOR_BUFFER_BIT);
    emitter_ = std::make_unique<CParticle>(models_.get(), particles_.get());
    CParticle& p = *emitter_;
    p.SetUsage(0);
    p.NumOfParticles = 1;
    p.EndTimeMs = p.LifeTime = 100000;
    p.BlendType = PBT_multiply;
    const float white[3] = {1, 1, 1};
    p.AddColorKey(white, white, 0.5f, 0.5f, 0.f, 1.f);  // premultiplied to half grey
    p.AllocateParticles();
    p.Step(1, false);
    p.ShowFlags(0);
    const uint32_t pixel = Pixel(32, 32);
    // The white background is multiplied by 0.5, giving about 128 in the red byte; the tolerance
    // allows for rounding.
    EXPECT_NEAR(128, int(pixel & 0xFF), 2);
}

TEST_F(ParticleDrawTest, WorldMatrixMovesTheBillboardsAndOutlinesFrameThem) {
    CParticle& p = RedBillboard();
    CMat4 world;
    world.SetTranslation(0.5f, 0.f, 0.f);
    p.SetWorldTransform(&world);
    p.ShowFlags(0x01);
    // The shift of 0.5 is 16 pixels, so the square now covers 32 to 64. Pixel 20 was inside the
    // unmoved square and must be black now.
    EXPECT_EQ(kRed, Pixel(40, 32));
    EXPECT_EQ(kBlack, Pixel(20, 32));
    // The outline runs along the quad's edges (x = 0 and x = 1 in the window: pixels 32, 63).
    bool white = false;
    // A line on a pixel boundary may be rasterised into either neighbouring column, so a few
    // columns around 32 are searched.
    for (int x = 30; x <= 34; ++x) white = white || Pixel(x, 40) == 0xFFFFFFFFu;
    EXPECT_TRUE(white);
    EXPECT_EQ(GLenum(GL_NO_ERROR), glGetError());
}

TEST_F(ParticleDrawTest, PartModelsThatFailedAndModelNumbersOutsideTheListDrawNothing) {
    WriteText("m.ptc", "PARTICLE \"\" PART_MODELS PNAME \"missing.mdl\" END_OF_PART_MODELS NUM_OF_PARTICLES 2 "
                       "END_TIME_MS 1000 LIFE_TIME 1000 END_OF_PARTICLE");
    CParticle* p = LoadEmitter("m.ptc");
    ASSERT_NE(nullptr, p);
    EXPECT_TRUE(Contains(MessagesOf(MT_LOAD_ERROR), "Can't load particle model \"missing.mdl\"!"));
    // A model that fails to load keeps its place as a null entry, so the other entries' numbers
    // would not shift. Having a model list also turns billboards off.
    ASSERT_EQ(1u, p->PartModels.size());
    EXPECT_EQ(nullptr, p->PartModels[0]);
    EXPECT_FALSE(p->Billboards);
    p->Step(10, true);
    // Number 7 is past the end of a list whose single entry is null, so both ways of having no
    // model are covered. Counting, drawing, bounding and texture collection below each have to
    // cope with them.
    p->Particles[1].ModelNum = 7;
    EXPECT_EQ(0, p->GetTriangleCount());
    p->ShowFlags(0x100);
    float box[6] = {0, 0, 0, 0, 0, 0};
    p->ExtendBoundingBox(box);
    std::vector<int> ids;
    EXPECT_EQ(0, p->CollectTextures(ids));
    // Written back with the name it was asked for.
    EXPECT_TRUE(Contains(SaveParticle(p, false), "PNAME \"missing.mdl\""));
    Release(p);
}

}  // namespace
}  // namespace particles_test
