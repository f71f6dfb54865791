/*
 * Checks that preparing a texture animation writes its script's settings into OpenGL's
 * fixed-function texture state, and that unpreparing takes the colour, matrix and coordinate
 * generation back out. Each test hands a few script words to the fixture, which completes them
 * into a texture block and gets an animation from the manager. The test then prepares the
 * animation and compares what glGet calls return with the script's values. GL state outlives a
 * single call, so the order of prepare, query, unprepare and release matters.
 */
#include "libkestle/core/texanim/TexAnimBasic.h"
#include "tests/libkestle/core/texanim/TexAnimTestSupport.h"

#include <GL/gl.h>
#include <GL/glext.h>

#include <memory>
#include <string>

using namespace texanim_test;

// The texture-unit state that the manager sets, read back from a real context.
class TexAnimPrepareTest : public WithGlManagers {
protected:
    void SetUp() override {
        WithGlManagers::SetUp();
        WriteTga("t.tga");
    }
    // Each body becomes a full block around t.tga, so a test spells out just the settings it
    // checks. The caller owns one use of the result and gives it back with Release. A null is
    // recorded here but still returned, since gtest's ASSERT macros can't be used in a function
    // that returns a value.
    CTexAnimBasic* Anim(const std::string& body) {
        auto d = Desc("FILE_NAME \"t.tga\" " + body + " END_OF_TEXTURE");
        CTexAnimBasic* anim = manager_->Get(*d, false);
        EXPECT_NE(nullptr, anim);
        return anim;
    }
    static GLint EnvInt(GLenum name) {
        // A failed query leaves value untouched, and no expected value is -1, so a rejected name
        // shows up as a mismatch.
        GLint value = -1;
        glGetTexEnviv(GL_TEXTURE_ENV, name, &value);
        return value;
    }
};

TEST_F(TexAnimPrepareTest, CombineStateIsSetInFull) {
    CTexAnimBasic* anim = Anim(
        "MODE COMBINE COMBINE_PARAMS_BEGIN COMBINE_RGB INTERPOLATE COMBINE_ALPHA ADD SRC0_RGB TEXTURE_N 1 "
        "SRC1_RGB PRIMARY_COLOR SRC2_RGB CONSTANT SRC0_ALPHA PREVIOUS SRC1_ALPHA TEXTURE SRC2_ALPHA CONSTANT "
        "OP0_RGB ONE_MINUS_SRC_COLOR OP1_RGB SRC_ALPHA OP2_RGB ONE_MINUS_SRC_ALPHA OP0_ALPHA ONE_MINUS_SRC_ALPHA "
        "OP1_ALPHA SRC_ALPHA OP2_ALPHA SRC_ALPHA SCALE_RGB 2 SCALE_ALPHA 4 COMBINE_PARAMS_END");
    ASSERT_NE(nullptr, anim);
    manager_->PrepareTexAnimEnv(anim);
    // The scales 2 and 4 differ from GL's initial 1, so those rows pass only if the script's
    // values arrive. TEXTURE_N 1 has to become GL_TEXTURE1, a named unit rather than the current
    // one.
    const struct {
        GLenum name;
        GLint value;
    } expected[] = {
        {GL_TEXTURE_ENV_MODE, GL_COMBINE},
        {GL_COMBINE_RGB, GL_INTERPOLATE},
        {GL_COMBINE_ALPHA, GL_ADD},
        {GL_SOURCE0_RGB, GL_TEXTURE1},
        {GL_SOURCE1_RGB, GL_PRIMARY_COLOR},
        {GL_SOURCE2_RGB, GL_CONSTANT},
        {GL_SOURCE0_ALPHA, GL_PREVIOUS},
        {GL_SOURCE1_ALPHA, GL_TEXTURE},
        {GL_SOURCE2_ALPHA, GL_CONSTANT},
        {GL_OPERAND0_RGB, GL_ONE_MINUS_SRC_COLOR},
        {GL_OPERAND1_RGB, GL_SRC_ALPHA},
        {GL_OPERAND2_RGB, GL_ONE_MINUS_SRC_ALPHA},
        {GL_OPERAND0_ALPHA, GL_ONE_MINUS_SRC_ALPHA},
        {GL_OPERAND1_ALPHA, GL_SRC_ALPHA},
        {GL_OPERAND2_ALPHA, GL_SRC_ALPHA},
        {GL_RGB_SCALE, 2},
        {GL_ALPHA_SCALE, 4},
    };
    for (const auto& e : expected) EXPECT_EQ(e.value, EnvInt(e.name)) << std::hex << e.name;
    GLint bound = 0;
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &bound);
    EXPECT_NE(0, bound);
    // GL holds an error until it is read, so this also covers the queries above.
    EXPECT_EQ(GLenum(GL_NO_ERROR), glGetError());
    manager_->Release(anim);
}

TEST_F(TexAnimPrepareTest, EnvironmentModes) {
    const struct {
        const char* word;
        GLint mode;
    } cases[] = {{"REPLACE", GL_REPLACE}, {"MODULATE", GL_MODULATE}, {"DECAL", GL_DECAL}, {"BLEND", GL_BLEND}, {"ADD", GL_ADD}};
    for (const auto& c : cases) {
        CTexAnimBasic* anim = Anim(std::string("MODE ") + c.word);
        manager_->PrepareTexAnimEnv(anim);
        EXPECT_EQ(c.mode, EnvInt(GL_TEXTURE_ENV_MODE)) << c.word;
        manager_->UnPrepareTexAnim(anim);
        manager_->Release(anim);
    }
}

TEST_F(TexAnimPrepareTest, ColourMatrixAndTextureGenerationComeAndGo) {
    CTexAnimBasic* anim = Anim(
        "TEX_ENV_COLOR 0.25 0.5 0.75 1 TEX_MATRIX 2 0 0 0 0 3 0 0 0 0 4 0 5 6 7 1 "
        "TEX_GEN_T EYE_LINEAR TEX_GEN_T_KOEFS 1 2 3 4 TEX_GEN_R REFLECTION_MAP");
    ASSERT_NE(nullptr, anim);
    manager_->PrepareTexAnim(anim);

    GLfloat colour[4] = {};
    glGetTexEnvfv(GL_TEXTURE_ENV, GL_TEXTURE_ENV_COLOR, colour);
    EXPECT_EQ(0.25f, colour[0]);
    EXPECT_EQ(1.f, colour[3]);
    GLfloat matrix[16] = {};
    glGetFloatv(GL_TEXTURE_MATRIX, matrix);
    // GL stores matrices by column, so the script's 5 6 7 are elements 12 to 14, the translation.
    // Equal indexes on both sides show that nothing was transposed.
    for (int i = 0; i < 16; ++i) EXPECT_EQ(anim->GetDesc()->texMat->m[i], matrix[i]) << i;
    GLint matrixMode = 0;
    glGetIntegerv(GL_MATRIX_MODE, &matrixMode);
    // Loading a texture matrix means switching the matrix mode; left there, later modelview calls
    // would change the texture matrix instead.
    EXPECT_EQ(GL_MODELVIEW, matrixMode);

    EXPECT_FALSE(glIsEnabled(GL_TEXTURE_GEN_S));
    EXPECT_TRUE(glIsEnabled(GL_TEXTURE_GEN_T));
    EXPECT_TRUE(glIsEnabled(GL_TEXTURE_GEN_R));
    GLint mode = 0;
    glGetTexGeniv(GL_T, GL_TEXTURE_GEN_MODE, &mode);
    EXPECT_EQ(GL_EYE_LINEAR, mode);
    glGetTexGeniv(GL_R, GL_TEXTURE_GEN_MODE, &mode);
    EXPECT_EQ(GL_REFLECTION_MAP, mode);
    // Exactly one plane: T's eye plane (the modelview is the identity); S and the object
    // planes keep their defaults.
    GLfloat plane[4] = {};
    glGetTexGenfv(GL_T, GL_EYE_PLANE, plane);
    EXPECT_EQ(1.f, plane[0]);
    EXPECT_EQ(4.f, plane[3]);
    // S's initial plane is 1 0 0 0, so its first value matches T's 1 2 3 4 anyway; the fourth, 0
    // and not 4, tells them apart.
    glGetTexGenfv(GL_S, GL_EYE_PLANE, plane);
    EXPECT_EQ(1.f, plane[0]);
    EXPECT_EQ(0.f, plane[3]);
    glGetTexGenfv(GL_T, GL_OBJECT_PLANE, plane);
    EXPECT_EQ(0.f, plane[0]);
    EXPECT_EQ(1.f, plane[1]);

    manager_->UnPrepareTexAnim(anim);
    glGetTexEnvfv(GL_TEXTURE_ENV, GL_TEXTURE_ENV_COLOR, colour);
    EXPECT_EQ(0.f, colour[0]);
    glGetFloatv(GL_TEXTURE_MATRIX, matrix);
    EXPECT_EQ(1.f, matrix[0]);
    // Element 12 held the translation 5, and the identity has 0 there.
    EXPECT_EQ(0.f, matrix[12]);
    EXPECT_FALSE(glIsEnabled(GL_TEXTURE_GEN_T));
    EXPECT_FALSE(glIsEnabled(GL_TEXTURE_GEN_R));
    EXPECT_EQ(GLenum(GL_NO_ERROR), glGetError());
    manager_->Release(anim);
}

TEST_F(TexAnimPrepareTest, MissingPlanesAreReportedAndTheTextureStillBound) {
    // OBJECT_LINEAR computes the coordinate from a plane, and this script gives Q no coefficients.
    CTexAnimBasic* anim = Anim("TEX_GEN_Q OBJECT_LINEAR");
    ASSERT_NE(nullptr, anim);
    manager_->PrepareTexAnim(anim);
    EXPECT_TRUE(Contains(TakeOutput(), "texAnimDesc->GetTexGenModeQKoefs()->vector"));
    GLint bound = 0;
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &bound);
    EXPECT_NE(0, bound);
    manager_->UnPrepareTexAnim(anim);
    manager_->Release(anim);
}
