/*
 * Checks that a texture descriptor is written, read, compared, copied and hashed by fixed rules,
 * in the text form and in the binary one. The expected output is spelt out twice, as text and as a
 * chain of keyword ids, for a default descriptor and for one with many keywords set. The reader
 * tests feed short blocks to LoadFromStream, look at the fields, and then at what was printed or
 * at the notes of input left out. The word TEXTURE and the index after it stand outside the block:
 * a reader must consume them before LoadFromStream starts.
 */
#include "libkestle/core/texanim/TexAnimDesc.h"
#include "support/InputNotes.h"
#include "tests/libkestle/core/texanim/TexAnimTestSupport.h"

#include <GL/gl.h>

#include <cmath>
#include <functional>
#include <limits>
#include <string>

using namespace texanim_test;

namespace {

// Writing and reading back both set this pair on their stream, so that TEXTURE is id 1 on both
// sides.
const char* const kCallerWords[] = {"TEXTURE"};
const int kCallerIds[] = {1};

// Writes a material-list style TEXTURE line followed by the descriptor block.
std::function<void(SaveStream&)> WriteBlock(const TexAnimDesc& d, int index, int maxAniso) {
    // d is captured by reference, so the returned function must run before the descriptor goes
    // away; index and maxAniso are copied.
    return [&d, index, maxAniso](SaveStream& s) {
        s.SetKeywordIds(kCallerWords, kCallerIds, nullptr, 1);
        // -1 means no index: WriteKeyLine ends the line after the word, giving "TEXTURE" alone.
        // Otherwise WriteKey leaves the line open and SaveToStream puts the number there, as in
        // "TEXTURE 3".
        if (index == -1)
            s.WriteKeyLine(1);
        else
            s.WriteKey(1);
        d.SaveToStream(&s, index, maxAniso);
    };
}

// Every keyword the writer knows, in one descriptor.
void FillEveryKeyword(TexAnimDesc& d) {
    d.fileName = "tex/Stone.tga";
    // In order: minifying filter, magnifying filter, the wraps for U, V and W, and anisotropy. The
    // expected text shows them as NEAREST_MIPMAP_LINEAR, NEAREST, U_WRAP V_CLAMP W_WRAP and, with
    // a maximum of 8, a level of (5 - 1) / 8 = 0.5.
    d.texParams = {4, 0, 1, 0, 1, 5};
    d.texEnvColor.Set(0.25f, 0.5f, 0.75f, 1.f);
    d.mipmaps = true;
    d.SetMut(TEX_MUTABLE);
    d.texGenModeS = TGM_OBJECT_LINEAR;
    d.texGenModeT = TGM_EYE_LINEAR;
    d.texGenModeR = TGM_REFLECTION_MAP;
    d.texGenModeQ = TGM_NORMAL_MAP;
    // S and T have linear modes, which use plane coefficients. With a mode that uses none, such as
    // the reflection map on R, the reader would drop them and the descriptor would not read back
    // equal.
    const CVec4 s(1.f, 0.f, 0.f, 0.f), t(0.f, 1.f, 0.f, 0.5f);
    d.SetTexGenKoefs(0, &s);
    d.SetTexGenKoefs(1, &t);
    d.cubeMap = true;
    d.texFormat = TXF_LUMINANCE;
    d.texEnvMode = TEM_COMBINE;
    SCombineParams c;
    c.combineRGB = GL_INTERPOLATE;
    c.combineAlpha = GL_ADD_SIGNED;
    // A numbered unit is written as TEXTURE_N and its number, here 3. Further down GL_TEXTURE0
    // becomes TEXTURE_N 0, while GL_TEXTURE becomes the plain word TEXTURE, so the two must not be
    // confused.
    c.src0RGB = GL_TEXTURE0 + 3;
    c.src1RGB = GL_CONSTANT;
    c.src2RGB = GL_PRIMARY_COLOR;
    c.src0Alpha = GL_PREVIOUS;
    c.src1Alpha = GL_TEXTURE;
    c.src2Alpha = GL_TEXTURE0;
    c.op0RGB = GL_ONE_MINUS_SRC_COLOR;
    c.op1RGB = GL_SRC_ALPHA;
    c.op2RGB = GL_ONE_MINUS_SRC_ALPHA;
    c.op0Alpha = GL_ONE_MINUS_SRC_ALPHA;
    c.op1Alpha = GL_SRC_ALPHA;
    c.op2Alpha = GL_SRC_ALPHA;
    // The two scales differ to tell them apart, and both are among 1, 2 and 4, the values the
    // reader takes without a report.
    c.scaleRGB = 2.f;
    c.scaleAlpha = 4.f;
    d.SetCombineParams(&c);
    CMat4 m;
    // Element i holds i / 2, so the order of writing can be seen: the text form takes elements 0,
    // 4, 8, 12, then 1, 5, 9, 13 and so on, the binary form takes 0 to 15 in a row.
    for (int i = 0; i < 16; ++i) m.m[i] = 0.5f * float(i);
    d.SetTexMatrix(&m);
    d.dont_scale = true;
}

// What a fresh descriptor writes. File name, environment colour, coordinate generation, format and
// matrix have no line while they hold their defaults. The anisotropy of 1 is written as level 0.
const char kDefaultText[] =
    "TEXTURE 0\r\n"
    "  U_CLAMP V_CLAMP W_CLAMP\r\n"
    "  MAG_FILTER LINEAR\r\n"
    "  MIN_FILTER LINEAR_MIPMAP_LINEAR\r\n"
    "  ANISO_LEVEL 0\r\n"
    "  MIPMAP_ON\r\n"
    "  IMMUTABLE\r\n"
    "  MODE MODULATE\r\n"
    "END_OF_TEXTURE\r\n";

// The lines stand in the order the writer uses, which the byte comparison fixes. The combine block
// sits one step deeper than MODE, and its lines one step deeper again.
const char kEveryKeywordText[] =
    "TEXTURE 3\r\n"
    "  FILE_NAME \"tex/Stone.tga\"\r\n"
    "  U_WRAP V_CLAMP W_WRAP\r\n"
    "  MAG_FILTER NEAREST\r\n"
    "  MIN_FILTER NEAREST_MIPMAP_LINEAR\r\n"
    "  ANISO_LEVEL 0.5\r\n"
    "  TEX_ENV_COLOR 0.25 0.5 0.75 1\r\n"
    "  MIPMAP_ON\r\n"
    "  MUTABLE\r\n"
    "  TEX_GEN_S OBJECT_LINEAR\r\n"
    "  TEX_GEN_T EYE_LINEAR\r\n"
    "  TEX_GEN_R REFLECTION_MAP\r\n"
    "  TEX_GEN_Q NORMAL_MAP\r\n"
    "  TEX_GEN_S_KOEFS 1 0 0 0\r\n"
    "  TEX_GEN_T_KOEFS 0 1 0 0.5\r\n"
    "  CUBE_MAP\r\n"
    "  TEXFORMAT LUMINANCE\r\n"
    "  MODE COMBINE\r\n"
    "    COMBINE_PARAMS_BEGIN\r\n"
    "      COMBINE_RGB INTERPOLATE\r\n"
    "      COMBINE_ALPHA ADD_SIGNED\r\n"
    "      SRC0_RGB TEXTURE_N 3\r\n"
    "      SRC1_RGB CONSTANT\r\n"
    "      SRC2_RGB PRIMARY_COLOR\r\n"
    "      SRC0_ALPHA PREVIOUS\r\n"
    "      SRC1_ALPHA TEXTURE\r\n"
    "      SRC2_ALPHA TEXTURE_N 0\r\n"
    "      OP0_RGB ONE_MINUS_SRC_COLOR\r\n"
    "      OP1_RGB SRC_ALPHA\r\n"
    "      OP2_RGB ONE_MINUS_SRC_ALPHA\r\n"
    "      OP0_ALPHA ONE_MINUS_SRC_ALPHA\r\n"
    "      OP1_ALPHA SRC_ALPHA\r\n"
    "      OP2_ALPHA SRC_ALPHA\r\n"
    "      SCALE_RGB 2\r\n"
    "      SCALE_ALPHA 4\r\n"
    "    COMBINE_PARAMS_END\r\n"
    "  TEX_MATRIX 0 2 4 6 0.5 2.5 4.5 6.5 1 3 5 7 1.5 3.5 5.5 7.5\r\n"
    "  DONT_SCALE\r\n"
    "END_OF_TEXTURE\r\n";

// The binary form of the default block after a TEXTURE id and the index 0.
std::string DefaultBinary() {
    // An id has a meaning only within its table: the first 6 here is V_CLAMP from the main table,
    // the second, after MIN_FILTER, is LINEAR_MIPMAP_LINEAR from the filter table.
    return Id(1) + Int(0) + Id(5) + Id(6) + Id(70) + Id(14) + Id(2) + Id(13) + Id(6) + Id(15) +
           Float(0.f) + Id(43) + Id(52) + Id(17) + Id(18) + Id(50);
}

std::string EveryKeywordBinary() {
    // Follows kEveryKeywordText line by line, so the two must be changed together. Line ends and
    // indentation have no counterpart here; numbers are stored as such after their keyword.
    std::string b = Id(1) + Int(3);
    b += Id(2) + Str("tex/Stone.tga");
    b += Id(3) + Id(6) + Id(69);
    b += Id(14) + Id(1);        // MAG_FILTER, filter table NEAREST
    b += Id(13) + Id(5);        // MIN_FILTER, filter table NEAREST_MIPMAP_LINEAR
    b += Id(15) + Float(0.5f);
    b += Id(16) + Float(0.25f) + Float(0.5f) + Float(0.75f) + Float(1.f);
    b += Id(43) + Id(51);
    b += Id(44) + Id(61) + Id(45) + Id(48) + Id(56) + Id(54) + Id(59) + Id(55);
    b += Id(46) + Float(1.f) + Float(0.f) + Float(0.f) + Float(0.f);
    b += Id(47) + Float(0.f) + Float(1.f) + Float(0.f) + Float(0.5f);
    b += Id(53) + Id(62) + Id(66);
    b += Id(17) + Id(23) + Id(24);
    b += Id(25) + Id(5) + Id(26) + Id(4);                         // combine mode table
    b += Id(27) + Id(2) + Int(3) + Id(28) + Id(3) + Id(29) + Id(4);  // combine source table
    b += Id(30) + Id(5) + Id(31) + Id(1) + Id(32) + Id(2) + Int(0);
    b += Id(33) + Id(2) + Id(34) + Id(3) + Id(35) + Id(4);        // combine operand table
    b += Id(36) + Id(4) + Id(37) + Id(3) + Id(38) + Id(3);
    b += Id(39) + Float(2.f) + Id(40) + Float(4.f) + Id(41);
    b += Id(58);
    for (int i = 0; i < 16; ++i) b += Float(0.5f * float(i));
    b += Id(68) + Id(50);
    return b;
}

}  // namespace

// Adds a one-call reader to the shared fixture; tests that need the stream afterwards, for its
// notes, open it themselves.
class TexAnimDescTest : public TexAnimTest {
protected:
    // Reads a block from text (the caller's TEXTURE and index already consumed when asked).
    int Read(TexAnimDesc& d, const std::string& text, int maxAniso = 1) {
        std::unique_ptr<LoadStream> s = Stream(text);
        return d.LoadFromStream(s.get(), maxAniso);
    }
};

// ---- Writer -----------------------------------------------------------------------------------

TEST_F(TexAnimDescTest, WritesTheDefaultBlockAndEveryKeywordByteForByte) {
    TexAnimDesc plain;
    TexAnimDesc every;
    FillEveryKeyword(every);
    const struct {
        const char* name;
        const TexAnimDesc& desc;
        int index;
        int maxAniso;
        std::string text;
        std::string binary;
    } cases[] = {
        {"default", plain, 0, 1, kDefaultText, DefaultBinary()},
        {"every keyword", every, 3, 8, kEveryKeywordText, EveryKeywordBinary()},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.text, Written(false, WriteBlock(c.desc, c.index, c.maxAniso))) << c.name;
        EXPECT_EQ(c.binary, Written(true, WriteBlock(c.desc, c.index, c.maxAniso))) << c.name;
    }
    EXPECT_EQ("", TakeOutput());
}

TEST_F(TexAnimDescTest, WithoutIndexTheBlockFollowsTheCallersLine) {
    TexAnimDesc d;
    d.texEnvMode = TEM_ADD;
    d.mipmaps = false;
    // Filter 1, LINEAR, needs no mipmaps, so it goes together with mipmaps off; the default filter
    // would not.
    d.texParams.min_filter = 1;
    d.texFormat = TXF_RGBA;
    EXPECT_EQ("TEXTURE\r\n"
              "  U_CLAMP V_CLAMP W_CLAMP\r\n"
              "  MAG_FILTER LINEAR\r\n"
              "  MIN_FILTER LINEAR\r\n"
              "  ANISO_LEVEL 0\r\n"
              "  MIPMAP_OFF\r\n"
              "  IMMUTABLE\r\n"
              "  TEXFORMAT RGBA\r\n"
              "  MODE ADD\r\n"
              "END_OF_TEXTURE\r\n",
              Written(false, WriteBlock(d, -1, 1)));
}

TEST_F(TexAnimDescTest, UnwritableValuesAreReportedAndSkipped) {
    TexAnimDesc d;
    // None of the three numbers set here has a word. The writer leaves out the keyword together
    // with the value, as a lone MIN_FILTER would make the reader take the next word for its
    // filter.
    d.texParams.min_filter = 9;
    d.texGenModeS = 7;
    d.texFormat = 5;
    const std::string text = Written(false, WriteBlock(d, -1, 1));
    // Changed after the text was written, so text still has its valid mode; the number 6 comes
    // into play in the last write of the test, which must then have no MODE line.
    d.texEnvMode = 6;
    EXPECT_FALSE(Contains(text, "MIN_FILTER")) << text;
    EXPECT_FALSE(Contains(text, "TEX_GEN_S")) << text;
    EXPECT_FALSE(Contains(text, "TEXFORMAT")) << text;
    const std::string out = TakeOutput();
    EXPECT_TRUE(Contains(out, "Invalid filter value!")) << out;

    // What is written stays readable.
    std::unique_ptr<LoadStream> s = Stream(text);
    // The block starts after TEXTURE, so the caller's word is read first; there is no index to
    // read, as the text was written with -1.
    s->SetKeywordIds(kCallerWords, kCallerIds, nullptr, 1);
    s->GetKey();
    TexAnimDesc back;
    EXPECT_EQ(0, back.LoadFromStream(s.get(), 1));
    EXPECT_FALSE(Contains(Written(false, WriteBlock(d, -1, 1)), "MODE"));
}

// ---- Reader against writer --------------------------------------------------------------------

TEST_F(TexAnimDescTest, WhatIsWrittenReadsBackInBothForms) {
    TexAnimDesc every;
    FillEveryKeyword(every);
    TexAnimDesc modes[4];
    const int modeValues[] = {TEM_REPLACE, TEM_DECAL, TEM_BLEND, TEM_ADD};
    const int formats[] = {TXF_RGB, TXF_RGBA, TXF_ALPHA, TXF_DEFAULT};
    for (int i = 0; i < 4; ++i) {
        modes[i].texEnvMode = modeValues[i];
        modes[i].texFormat = formats[i];
        modes[i].fileName = "a.dds";
        modes[i].texParams = {i, i % 2, 1, 1, 0, 1};
        // Filters 2 and 3 use mipmaps and get them; with mipmaps off the reader would replace them
        // by LINEAR and the descriptors would differ. Filters 0 and 1 work without.
        modes[i].mipmaps = i >= 2;
    }
    const TexAnimDesc* all[] = {&every, &modes[0], &modes[1], &modes[2], &modes[3]};
    for (const TexAnimDesc* original : all) {
        const std::string text = Written(false, WriteBlock(*original, 7, 8));
        // A binary stream needs the header that Begin writes to be recognised; the text form is
        // read without one. The byte comparison above leaves Begin out, which is why its expected
        // bytes start with the TEXTURE id.
        const std::string binary = Written(true, [&](SaveStream& s) {
            s.Begin("TEST");
            WriteBlock(*original, 7, 8)(s);
        });
        for (const std::string& bytes : {text, binary}) {
            std::unique_ptr<LoadStream> s = Stream(bytes);
            ASSERT_TRUE(s);
            s->SetKeywordIds(kCallerWords, kCallerIds, nullptr, 1);
            ASSERT_EQ(1, s->GetKey());
            EXPECT_EQ(7, s->GetInt());
            TexAnimDesc back;
            // The same maximum of 8 as when writing: anisotropy is stored as a fraction of it, so
            // another maximum would give another number of steps.
            EXPECT_EQ(0, back.LoadFromStream(s.get(), 8)) << text;
            EXPECT_TRUE(back.IsEqual(*original)) << text;
            EXPECT_EQ(original->GetHash(), back.GetHash());
            // Writing the result again must give the same text, which also catches a difference
            // that IsEqual passes over, such as the case of the file name.
            EXPECT_EQ(text, Written(false, WriteBlock(back, 7, 8)));
        }
    }
    EXPECT_EQ("", TakeOutput());
}

// ---- Reader -----------------------------------------------------------------------------------

TEST_F(TexAnimDescTest, ReaderRules) {
    // A case is the text of a block, the maximum anisotropy, the returned value (0, or -1 when
    // loading fails), a check of the fields and the expected message. The check runs after a
    // failure too, as values read before it can stay in the descriptor.
    const struct {
        const char* name;
        const char* text;
        int maxAniso;
        int result;
        void (*check)(const TexAnimDesc&);
        const char* message;  // printed or reported, or null for silence
    } cases[] = {
        {"only the end", "END_OF_TEXTURE", 1, 0,
         [](const TexAnimDesc& d) {
             TexAnimDesc reset;
             EXPECT_TRUE(d.IsEqual(reset));
             // The default filter uses mipmaps; with MIPMAP_OFF alone the next case gets 1,
             // LINEAR, without a warning, because the input never asked for the filter that was
             // dropped.
             EXPECT_EQ(5, d.texParams.min_filter);
         },
         nullptr},
        {"mipmaps off with the default filter", "MIPMAP_OFF END_OF_TEXTURE", 1, 0,
         [](const TexAnimDesc& d) { EXPECT_EQ(1, d.texParams.min_filter); }, nullptr},
        {"mipmaps off with a mipmap filter given", "MIN_FILTER NEAREST_MIPMAP_LINEAR MIPMAP_OFF END_OF_TEXTURE", 1,
         0, [](const TexAnimDesc& d) { EXPECT_EQ(1, d.texParams.min_filter); },
         "<WARNING> mipmaps off, but filtering requres them!\n"},
        {"sphere map drops its coefficients", "TEX_GEN_S SPHERE_MAP TEX_GEN_S_KOEFS 1 0 0 0 END_OF_TEXTURE", 1, 0,
         [](const TexAnimDesc& d) {
             EXPECT_EQ(TGM_SPHERE_MAP, d.texGenModeS);
             // Mode and coefficients are matched at the end of the block, and a sphere map uses no
             // planes.
             EXPECT_EQ(nullptr, d.GetTexGenModeSKoefs());
         },
         nullptr},
        {"eye linear keeps them", "TEX_GEN_S EYE_LINEAR TEX_GEN_S_KOEFS 1 0 0 0 END_OF_TEXTURE", 1, 0,
         [](const TexAnimDesc& d) {
             ASSERT_NE(nullptr, d.GetTexGenModeSKoefs());
             EXPECT_EQ(1.f, d.GetTexGenModeSKoefs()->x);
         },
         nullptr},
        {"reflection map on T", "TEX_GEN_T REFLECTION_MAP END_OF_TEXTURE", 1, 0,
         [](const TexAnimDesc& d) {
             EXPECT_EQ(TGM_REFLECTION_MAP, d.texGenModeT);
             EXPECT_EQ(TGM_OFF, d.texGenModeS);
         },
         nullptr},
        {"anisotropy scaled by the maximum", "ANISO_LEVEL 0.5 END_OF_TEXTURE", 8, 0,
         [](const TexAnimDesc& d) { EXPECT_EQ(5, d.texParams.aniso); }, nullptr},
        {"anisotropy truncated", "ANISO_LEVEL 0.3 END_OF_TEXTURE", 8, 0,
         [](const TexAnimDesc& d) { EXPECT_EQ(3, d.texParams.aniso); }, nullptr},
        {"anisotropy out of range", "ANISO_LEVEL 1e30 END_OF_TEXTURE", 8, 0,
         [](const TexAnimDesc& d) { EXPECT_EQ(2147483647, d.texParams.aniso); }, nullptr},
        {"anisotropy below the range", "ANISO_LEVEL -1e30 END_OF_TEXTURE", 8, 0,
         [](const TexAnimDesc& d) { EXPECT_EQ(-2147483647 - 1, d.texParams.aniso); }, nullptr},
        {"anisotropy not a number", "ANISO_LEVEL nan END_OF_TEXTURE", 8, 0,
         [](const TexAnimDesc& d) { EXPECT_EQ(1, d.texParams.aniso); }, nullptr},
        {"texture unit source", "MODE COMBINE COMBINE_PARAMS_BEGIN SRC1_RGB TEXTURE_N 3 COMBINE_PARAMS_END END_OF_TEXTURE",
         1, 0,
         [](const TexAnimDesc& d) {
             ASSERT_NE(nullptr, d.combineParams);
             EXPECT_EQ(GL_TEXTURE0 + 3, d.combineParams->src1RGB);
         },
         nullptr},
        {"texture unit outside 0..31 refused",
         "MODE COMBINE COMBINE_PARAMS_BEGIN SRC1_RGB TEXTURE_N 32 SRC2_RGB TEXTURE_N -1 COMBINE_PARAMS_END END_OF_TEXTURE",
         1, 0,
         [](const TexAnimDesc& d) {
             ASSERT_NE(nullptr, d.combineParams);
             // 32 and -1 lie just outside the range. The fields keep their defaults, reading goes
             // on after the number, and the load still returns 0.
             EXPECT_EQ(GL_PREVIOUS, d.combineParams->src1RGB);
             EXPECT_EQ(GL_CONSTANT, d.combineParams->src2RGB);
         },
         "texture unit number must be in range 0-31!"},
        {"combine end without begin gives the defaults", "MODE COMBINE COMBINE_PARAMS_END END_OF_TEXTURE", 1, 0,
         [](const TexAnimDesc& d) {
             ASSERT_NE(nullptr, d.combineParams);
             // The word found instead of BEGIN is handled as part of the block. Here it is the
             // END, so the block is empty and leaves default parameters, with a report.
             EXPECT_TRUE(d.combineParams->IsEqual(SCombineParams()));
             EXPECT_EQ(TEM_COMBINE, d.texEnvMode);
         },
         "COMBINE_PARAMS block expected!"},
        {"missing begin keeps the keyword read",
         "MODE COMBINE COMBINE_RGB SUBTRACT SCALE_RGB 2 COMBINE_PARAMS_END END_OF_TEXTURE", 1, 0,
         [](const TexAnimDesc& d) {
             ASSERT_NE(nullptr, d.combineParams);
             // COMBINE_RGB was read in the place of BEGIN. It is reported but not thrown away;
             // otherwise SUBTRACT would be read as a keyword and lost.
             EXPECT_EQ(GL_SUBTRACT, d.combineParams->combineRGB);
             EXPECT_EQ(2.f, d.combineParams->scaleRGB);
         },
         "COMBINE_PARAMS block expected!"},
        {"DOT3 in alpha is taken after a report",
         "MODE COMBINE COMBINE_PARAMS_BEGIN COMBINE_ALPHA DOT3_RGBA OP0_ALPHA SRC_COLOR COMBINE_PARAMS_END END_OF_TEXTURE",
         1, 0,
         [](const TexAnimDesc& d) {
             // The message is the text of a failed assertion, which only reports: the value is
             // stored and the load succeeds.
             EXPECT_EQ(GL_DOT3_RGBA, d.combineParams->combineAlpha);
             EXPECT_EQ(GL_SRC_COLOR, d.combineParams->op0Alpha);
         },
         "!alpha"},
        {"odd scale is taken after a report",
         "MODE COMBINE COMBINE_PARAMS_BEGIN SCALE_ALPHA 3 COMBINE_PARAMS_END END_OF_TEXTURE", 1, 0,
         [](const TexAnimDesc& d) { EXPECT_EQ(3.f, d.combineParams->scaleAlpha); },
         "tmpf == 1.0f || tmpf == 2.0f || tmpf == 4.0f"},
        {"unknown word in the combine block is skipped",
         "MODE COMBINE COMBINE_PARAMS_BEGIN MUTABLE COMBINE_RGB ADD COMBINE_PARAMS_END END_OF_TEXTURE", 1, 0,
         [](const TexAnimDesc& d) {
             EXPECT_EQ(GL_ADD, d.combineParams->combineRGB);
             // MUTABLE belongs to the main block. Inside the combine block it is passed over
             // without effect, and the keyword after it is still read.
             EXPECT_EQ(TEX_IMMUTABLE, d.GetMut());
         },
         "false"},
        {"end of input inside the combine block", "MODE COMBINE COMBINE_PARAMS_BEGIN COMBINE_RGB ADD", 1, -1,
         [](const TexAnimDesc& d) { EXPECT_EQ(nullptr, d.combineParams); },
         "<LOAD_ERROR> \"input.txt\" ends inside the combine block of a texture desc\n"},
        {"end of input in the block", "FILE_NAME \"x.tga\" U_WRAP", 1, -1,
         [](const TexAnimDesc& d) {
             // The values read before the input ended stay in the descriptor although the result
             // is -1. In the case before, the unfinished combine block leaves no parameters at
             // all.
             EXPECT_EQ(std::string("x.tga"), d.fileName.GetText());
             EXPECT_EQ(1, d.texParams.u_wrap);
         },
         "<LOAD_ERROR> \"input.txt\" ends inside the texture desc\n"},
        {"end of input after FILE_NAME", "FILE_NAME", 1, -1, [](const TexAnimDesc&) {},
         "<LOAD_ERROR> \"input.txt\" ends inside the texture desc\n"},
        {"filter word in the main loop", "U_WRAP LINEAR END_OF_TEXTURE", 1, -1,
         [](const TexAnimDesc& d) { EXPECT_EQ(1, d.texParams.u_wrap); },
         "<LOAD_ERROR> unknown keyword in texture desc \"LINEAR\"\n"},
        {"unknown filter gives NEAREST", "MIN_FILTER BILINEAR END_OF_TEXTURE", 1, 0,
         [](const TexAnimDesc& d) { EXPECT_EQ(0, d.texParams.min_filter); },
         "<LOAD_ERROR> unknown keyword in texture desc \"BILINEAR\"\n"},
        {"mag filter with mipmaps stays after a report", "MAG_FILTER LINEAR_MIPMAP_LINEAR END_OF_TEXTURE", 1, 0,
         [](const TexAnimDesc& d) { EXPECT_EQ(5, d.texParams.mag_filter); },
         "texParams.mag_filter == CTextureManager::tf_nearest || texParams.mag_filter == CTextureManager::tf_linear"},
        {"unknown mode", "MODE SCREEN END_OF_TEXTURE", 1, -1, [](const TexAnimDesc&) {},
         "<LOAD_ERROR> unknown keyword in texture mode desc \"SCREEN\"\n"},
        {"unknown texgen mode", "TEX_GEN_Q CUBE_MAP END_OF_TEXTURE", 1, -1,
         [](const TexAnimDesc& d) { EXPECT_EQ(TGM_OFF, d.texGenModeQ); },
         "unknown keyword in texgen mode desc \"CUBE_MAP\""},
        {"unknown format keeps the format", "TEXFORMAT RGB TEXFORMAT BGR END_OF_TEXTURE", 1, 0,
         [](const TexAnimDesc& d) { EXPECT_EQ(TXF_RGB, d.texFormat); }, "false"},
        {"repeated keywords: the last wins, a second matrix replaces the first",
         "MUTABLE IMMUTABLE TEX_MATRIX 1 0 0 0 0 1 0 0 0 0 1 0 0 0 0 1 TEX_MATRIX 2 0 0 0 0 2 0 0 0 0 2 0 0 0 0 2 "
         "TEXFORMAT DEFAULT END_OF_TEXTURE",
         1, 0,
         [](const TexAnimDesc& d) {
             EXPECT_EQ(TEX_IMMUTABLE, d.GetMut());
             // One unit matrix and one with 2 on its diagonal: element 0 tells which was kept. The
             // second replaces the first, with a report that one was already set.
             ASSERT_NE(nullptr, d.texMat);
             EXPECT_EQ(2.f, d.texMat->m[0]);
         },
         "texMat == NULL"},
    };
    for (const auto& c : cases) {
        TexAnimDesc d;
        // The anisotropy cases follow level * maximum + 1, cut towards zero: 0.5 * 8 + 1 = 5, and
        // 0.3 * 8 + 1 = 3.4 gives 3. Values no int holds go to the nearest int limit, and nan
        // counts as level 0, giving 1.
        EXPECT_EQ(c.result, Read(d, c.text, c.maxAniso)) << c.name;
        c.check(d);
        const std::string out = TakeOutput();
        // Null asks for complete silence; a message only has to be contained, so extra output
        // around it passes.
        if (c.message == nullptr)
            EXPECT_EQ("", out) << c.name;
        else
            EXPECT_TRUE(Contains(out, c.message)) << c.name << "\n" << out;
    }
}

TEST_F(TexAnimDescTest, FilterValuesUseTheFilterTableInTheBinaryForm) {
    // MIN_FILTER is id 13, its value LINEAR the filter table's id 2 (the main table's would be 8).
    std::unique_ptr<LoadStream> s = Stream("#!BIN#T#" + std::string(1, '\0') + Id(13) + Id(2) + Id(50));
    TexAnimDesc d;
    EXPECT_EQ(0, d.LoadFromStream(s.get(), 1));
    EXPECT_EQ(1, d.texParams.min_filter);
}

// A keyword given again replaces what the earlier one set: the earlier one is left out on
// purpose, noted at its own place under its own word; keywords of one value share their note.
TEST_F(TexAnimDescTest, KeywordGivenAgainIsLeftOutWhereItStoodAndTheLastValueWins) {
    // The notes are compared whole, so a case also proves that nothing else was noted. Line
    // numbers count from 1 and name the place of the earlier keyword, not of the one that replaced
    // it.
    const struct {
        const char* text;
        const char* notes;
        void (*check)(const TexAnimDesc&);
    } cases[] = {
        {"FILE_NAME \"a.tga\"\nU_WRAP\nFILE_NAME \"b.tga\"\nEND_OF_TEXTURE", "repeated FILE_NAME line 1\n",
         [](const TexAnimDesc& d) { EXPECT_STREQ("b.tga", d.fileName.GetText()); }},
        {"U_WRAP V_WRAP\nU_CLAMP\nEND_OF_TEXTURE", "repeated U_WRAP line 1\n",
         [](const TexAnimDesc& d) {
             EXPECT_EQ(0, d.texParams.u_wrap);
             // V_WRAP stood on the same line as the replaced U_WRAP but sets another value, so it
             // is kept and not noted.
             EXPECT_EQ(1, d.texParams.v_wrap);
         }},
        {"MIN_FILTER NEAREST\nMAG_FILTER NEAREST\nMIN_FILTER LINEAR\nEND_OF_TEXTURE", "repeated MIN_FILTER line 1\n",
         [](const TexAnimDesc& d) { EXPECT_EQ(1, d.texParams.min_filter); }},
        {"MODE DECAL\nMODE ADD\nEND_OF_TEXTURE", "repeated MODE line 1\n",
         [](const TexAnimDesc& d) { EXPECT_EQ(TEM_ADD, d.texEnvMode); }},
        {"MIPMAP_OFF\nMUTABLE\nMIPMAP_ON\nIMMUTABLE\nEND_OF_TEXTURE",
         "repeated MIPMAP_OFF line 1\nrepeated MUTABLE line 2\n",
         [](const TexAnimDesc& d) {
             // Mipmaps and mutability are separate values, so each pair gets its own note, under
             // the word that lost.
             EXPECT_TRUE(d.mipmaps);
             EXPECT_EQ(TEX_IMMUTABLE, d.GetMut());
         }},
        {"TEX_GEN_T EYE_LINEAR\nTEX_GEN_T_KOEFS 1 0 0 0\nTEX_GEN_T_KOEFS 0 1 0 0\nEND_OF_TEXTURE",
         "repeated TEX_GEN_T_KOEFS line 2\n",
         [](const TexAnimDesc& d) {
             ASSERT_NE(nullptr, d.GetTexGenModeTKoefs());
             EXPECT_EQ(1.f, d.GetTexGenModeTKoefs()->y);
         }},
        {"MODE COMBINE COMBINE_PARAMS_BEGIN\nSCALE_RGB 2\nSCALE_ALPHA 2\nSCALE_RGB 4\nCOMBINE_PARAMS_END\n"
         "END_OF_TEXTURE",
         "repeated SCALE_RGB line 2\n",
         [](const TexAnimDesc& d) {
             ASSERT_NE(nullptr, d.combineParams);
             EXPECT_EQ(4.f, d.combineParams->scaleRGB);
         }},
        // Each coordinate and each wrap is a value of its own; a keyword without a value loses
        // nothing when given again.
        {"U_WRAP V_WRAP W_CLAMP TEX_GEN_S EYE_LINEAR TEX_GEN_T EYE_LINEAR CUBE_MAP CUBE_MAP DONT_SCALE DONT_SCALE\n"
         "END_OF_TEXTURE",
         "", [](const TexAnimDesc& d) { EXPECT_TRUE(d.cubeMap); }},
    };
    for (const auto& c : cases) {
        TexAnimDesc d;
        std::unique_ptr<LoadStream> s = Stream(c.text);
        EXPECT_EQ(0, d.LoadFromStream(s.get(), 1)) << c.text;
        EXPECT_EQ(c.notes, input_notes::InputNotes(*s, nullptr, "input.txt")) << c.text;
        c.check(d);
    }
    // The binary form notes the byte where the earlier keyword's id stands.
    const std::string header = "#!BIN#T#" + std::string(1, '\0');
    std::unique_ptr<LoadStream> s =
        Stream(header + Id(2) + Str("a.tga") + Id(3) + Id(2) + Str("b.tga") + Id(50), "input.bin");
    TexAnimDesc d;
    EXPECT_EQ(0, d.LoadFromStream(s.get(), 1));
    // The header is 9 bytes long and offsets count from 0, so the first FILE_NAME id stands at
    // byte 9.
    EXPECT_EQ("repeated FILE_NAME byte " + std::to_string(header.size()) + "\n",
              input_notes::InputNotes(*s, nullptr, "input.bin"));
    EXPECT_STREQ("b.tga", d.fileName.GetText());
}

// A keyword given again with the value it held loses nothing: no note, and the descriptor of
// the keyword given once. Keywords of one slot compare the value they set; with another value
// between, only the places whose value goes are noted.
TEST_F(TexAnimDescTest, KeywordGivenAgainAlikeLosesNothing) {
    // A case loads one block with the repeats and one without, both closed by END_OF_TEXTURE, and
    // wants equal descriptors. The notes belong to the first; the second is the reference.
    const struct {
        const char* twice;
        const char* once;
        const char* notes;
    } cases[] = {
        {"FILE_NAME \"a.tga\"\nFILE_NAME \"a.tga\"\n", "FILE_NAME \"a.tga\"\n", ""},
        {"U_WRAP\nU_WRAP\nV_CLAMP V_CLAMP W_WRAP W_WRAP\n", "U_WRAP V_CLAMP W_WRAP\n", ""},
        {"MIN_FILTER NEAREST\nMAG_FILTER NEAREST\nMIN_FILTER NEAREST\nMAG_FILTER NEAREST\n",
         "MIN_FILTER NEAREST\nMAG_FILTER NEAREST\n", ""},
        {"ANISO_LEVEL 0.5\nANISO_LEVEL 0.5\n", "ANISO_LEVEL 0.5\n", ""},
        {"TEX_ENV_COLOR 1 0 0 1\nTEX_ENV_COLOR 1 0 0 1\n", "TEX_ENV_COLOR 1 0 0 1\n", ""},
        {"MODE MODULATE\nMODE MODULATE\n", "MODE MODULATE\n", ""},
        {"MODE COMBINE COMBINE_PARAMS_BEGIN SCALE_RGB 2 SCALE_RGB 2 SRC0_RGB PREVIOUS SRC0_RGB PREVIOUS "
         "COMBINE_PARAMS_END\nMODE COMBINE COMBINE_PARAMS_BEGIN SCALE_RGB 2 SRC0_RGB PREVIOUS COMBINE_PARAMS_END\n",
         "MODE COMBINE COMBINE_PARAMS_BEGIN SCALE_RGB 2 SRC0_RGB PREVIOUS COMBINE_PARAMS_END\n", ""},
        {"MIPMAP_OFF\nMIPMAP_OFF\nMUTABLE\nMUTABLE\n", "MIPMAP_OFF\nMUTABLE\n", ""},
        {"TEXFORMAT RGBA\nTEXFORMAT RGBA\n", "TEXFORMAT RGBA\n", ""},
        {"TEX_GEN_S EYE_LINEAR\nTEX_GEN_S EYE_LINEAR\nTEX_GEN_S_KOEFS 1 0 0 0\nTEX_GEN_S_KOEFS 1 0 0 0\n",
         "TEX_GEN_S EYE_LINEAR\nTEX_GEN_S_KOEFS 1 0 0 0\n", ""},
        // Another value between: it goes, the first place holds the value kept.
        {"MODE DECAL\nMODE ADD\nMODE DECAL\n", "MODE DECAL\n", "repeated MODE line 2\n"},
        // The same value twice before another: both places go.
        {"U_WRAP\nU_WRAP\nU_CLAMP\n", "U_CLAMP\n", "repeated U_WRAP line 1 +1\n"},
    };
    for (const auto& c : cases) {
        TexAnimDesc twice, once;
        std::unique_ptr<LoadStream> s = Stream(std::string(c.twice) + "END_OF_TEXTURE");
        // With a maximum of 4 the level 0.5 gives 0.5 * 4 + 1 = 3, a whole step, so no note about
        // a rounded level disturbs the anisotropy case.
        EXPECT_EQ(0, twice.LoadFromStream(s.get(), 4)) << c.twice;
        EXPECT_EQ(c.notes, input_notes::InputNotes(*s, nullptr, "input.txt")) << c.twice;
        std::unique_ptr<LoadStream> plain = Stream(std::string(c.once) + "END_OF_TEXTURE");
        EXPECT_EQ(0, once.LoadFromStream(plain.get(), 4)) << c.once;
        EXPECT_TRUE(twice.IsEqual(once)) << c.twice;
        // IsEqual ignores the case of the file name, so the name is compared again letter by
        // letter.
        EXPECT_STREQ(once.fileName.GetText(), twice.fileName.GetText()) << c.twice;
    }
}

// Plane coefficients of a coordinate whose mode uses none are dropped at the block's end, and
// noted where they were given.
TEST_F(TexAnimDescTest, CoefficientsNoModeUsesAreLeftOutWhereTheyWereGiven) {
    // In the second case the coefficients of R come before the mode that uses them and are kept,
    // which shows that the decision waits for the end of the block. Those of Q have no mode at all
    // and are noted.
    const struct {
        const char* text;
        const char* notes;
    } cases[] = {
        {"TEX_GEN_S SPHERE_MAP\nTEX_GEN_S_KOEFS 1 0 0 0\nEND_OF_TEXTURE", "unused value TEX_GEN_S_KOEFS line 2\n"},
        {"TEX_GEN_R_KOEFS 1 0 0 0\nTEX_GEN_R OBJECT_LINEAR\nTEX_GEN_Q_KOEFS 0 0 0 1\nEND_OF_TEXTURE",
         "unused value TEX_GEN_Q_KOEFS line 3\n"},
        {"TEX_GEN_S EYE_LINEAR\nTEX_GEN_S_KOEFS 1 0 0 0\nEND_OF_TEXTURE", ""},
    };
    for (const auto& c : cases) {
        TexAnimDesc d;
        std::unique_ptr<LoadStream> s = Stream(c.text);
        EXPECT_EQ(0, d.LoadFromStream(s.get(), 1)) << c.text;
        EXPECT_EQ(c.notes, input_notes::InputNotes(*s, nullptr, "input.txt")) << c.text;
    }
    // TEX_GEN_T REFLECTION_MAP (two ids), then its coefficients.
    const std::string header = "#!BIN#T#" + std::string(1, '\0');
    // An id takes two bytes, so after the two ids of TEX_GEN_T and its mode the coefficients'
    // keyword begins four bytes behind the header, at byte 13.
    std::unique_ptr<LoadStream> s = Stream(header + Id(45) + Id(54) + Id(47) + Float(1.f) + Float(0.f) + Float(0.f) +
                                               Float(0.f) + Id(50),
                                           "input.bin");
    TexAnimDesc d;
    EXPECT_EQ(0, d.LoadFromStream(s.get(), 1));
    EXPECT_EQ(nullptr, d.GetTexGenModeTKoefs());
    EXPECT_EQ("unused value TEX_GEN_T_KOEFS byte " + std::to_string(header.size() + 4) + "\n",
              input_notes::InputNotes(*s, nullptr, "input.bin"));
}

// What a block gives and the descriptor keeps otherwise than the writer writes it back is left
// out on purpose, noted where it stood: a mipmap filter with the mipmaps off (written LINEAR,
// at the filter's word), a level of anisotropy between two whole steps of the maximum, an
// IMMUTABLE or MUTABLE that an embedded image after it replaces, a TEXFORMAT word that is no
// format. What the writer writes of it reads back with nothing left out.
TEST_F(TexAnimDescTest, ValuesWrittenOtherwiseAreLeftOutWhereTheyStood) {
    const std::string image =
        "RAW_IMAGE RAW_IMAGE BITS_PER_PIXEL 32 COMPONENTS 4 PACKED FALSE COMPRESSED FALSE BLOCK_SIZE 0 "
        "TEX_INTERNAL_FORMAT 32856 WIDTH 1 HEIGHT 1 ALGN_BYTE_WIDTH 4 TEX_FORMAT 6408 TEX_TYPE 5121 MIPMAPPED FALSE "
        "MAX_LEVEL 0 IMG_DATA 4 0a0b0c0d IMG_DATA_END RAW_IMAGE_END\n";
    const struct {
        std::string text;
        int maxAniso;
        const char* notes;
        void (*check)(const TexAnimDesc&);
    } cases[] = {
        {"MAG_FILTER NEAREST\nMIN_FILTER NEAREST_MIPMAP_LINEAR\nMIPMAP_OFF\nEND_OF_TEXTURE", 1,
         "replaced NEAREST_MIPMAP_LINEAR line 2\n", [](const TexAnimDesc& d) { EXPECT_EQ(1, d.texParams.min_filter); }},
        {"MIPMAP_OFF MIN_FILTER\nLINEAR_MIPMAP_NEAREST\nEND_OF_TEXTURE", 1, "replaced LINEAR_MIPMAP_NEAREST line 2\n",
         [](const TexAnimDesc& d) { EXPECT_EQ(1, d.texParams.min_filter); }},
        {"MIN_FILTER LINEAR_MIPMAP_LINEAR\nMIN_FILTER NEAREST_MIPMAP_NEAREST\nMIPMAP_OFF\nEND_OF_TEXTURE", 1,
         "repeated MIN_FILTER line 1\nreplaced NEAREST_MIPMAP_NEAREST line 2\n",
         [](const TexAnimDesc& d) { EXPECT_EQ(1, d.texParams.min_filter); }},
        // The default filter is no input; a filter without mipmaps stays.
        {"MIPMAP_OFF\nEND_OF_TEXTURE", 1, "", [](const TexAnimDesc& d) { EXPECT_EQ(1, d.texParams.min_filter); }},
        {"MIN_FILTER NEAREST\nMIPMAP_OFF\nEND_OF_TEXTURE", 1, "",
         [](const TexAnimDesc& d) { EXPECT_EQ(0, d.texParams.min_filter); }},
        {"MIN_FILTER NEAREST_MIPMAP_LINEAR\nMIPMAP_ON\nEND_OF_TEXTURE", 1, "",
         [](const TexAnimDesc& d) { EXPECT_EQ(4, d.texParams.min_filter); }},
        {"U_WRAP\nANISO_LEVEL 0.5\nEND_OF_TEXTURE", 1, "replaced ANISO_LEVEL line 2\n",
         [](const TexAnimDesc& d) { EXPECT_EQ(1, d.texParams.aniso); }},
        {"ANISO_LEVEL 0.3\nEND_OF_TEXTURE", 8, "replaced ANISO_LEVEL line 1\n",
         [](const TexAnimDesc& d) { EXPECT_EQ(3, d.texParams.aniso); }},
        {"ANISO_LEVEL 3e9\nEND_OF_TEXTURE", 1, "replaced ANISO_LEVEL line 1\n",
         [](const TexAnimDesc& d) { EXPECT_EQ(2147483647, d.texParams.aniso); }},
        {"ANISO_LEVEL 0.5\nEND_OF_TEXTURE", 8, "", [](const TexAnimDesc& d) { EXPECT_EQ(5, d.texParams.aniso); }},
        {"ANISO_LEVEL 3\nEND_OF_TEXTURE", 1, "", [](const TexAnimDesc& d) { EXPECT_EQ(4, d.texParams.aniso); }},
        {"ANISO_LEVEL -2\nEND_OF_TEXTURE", 1, "", [](const TexAnimDesc& d) { EXPECT_EQ(-1, d.texParams.aniso); }},
        {"MUTABLE\n" + image + "END_OF_TEXTURE", 1, "repeated MUTABLE line 1\n",
         [](const TexAnimDesc& d) { EXPECT_EQ(TEX_IMMUTABLE_AFTER_UPLOAD, d.GetMut()); }},
        {image + "MUTABLE\nEND_OF_TEXTURE", 1, "", [](const TexAnimDesc& d) { EXPECT_EQ(TEX_MUTABLE, d.GetMut()); }},
        // The image's mutability is one value of MUTABLE and IMMUTABLE: one that comes back
        // after it is kept where it stood first, the others go, in the order they stand.
        {"MUTABLE\n" + image + "MUTABLE\nEND_OF_TEXTURE", 1, "",
         [](const TexAnimDesc& d) { EXPECT_EQ(TEX_MUTABLE, d.GetMut()); }},
        {"MUTABLE\n" + image + "IMMUTABLE\nEND_OF_TEXTURE", 1, "repeated MUTABLE line 1\n",
         [](const TexAnimDesc& d) { EXPECT_EQ(TEX_IMMUTABLE, d.GetMut()); }},
        {"IMMUTABLE\nMUTABLE\n" + image + "END_OF_TEXTURE", 1, "repeated IMMUTABLE line 1\nrepeated MUTABLE line 2\n",
         [](const TexAnimDesc& d) { EXPECT_EQ(TEX_IMMUTABLE_AFTER_UPLOAD, d.GetMut()); }},
        {image + "MUTABLE\n" + image + "END_OF_TEXTURE", 1, "repeated MUTABLE line 2\n",
         [](const TexAnimDesc& d) { EXPECT_EQ(TEX_IMMUTABLE_AFTER_UPLOAD, d.GetMut()); }},
        {"U_WRAP\nTEXFORMAT\nMODULATE\nEND_OF_TEXTURE", 1, "unused value MODULATE line 3\n",
         [](const TexAnimDesc& d) { EXPECT_EQ(TXF_DEFAULT, d.texFormat); }},
    };
    for (const auto& c : cases) {
        TexAnimDesc d;
        std::unique_ptr<LoadStream> s = Stream(c.text);
        // A level is kept whole only if level * maximum + 1 is a whole number an int holds. 0.5 of
        // 1 gives 1.5, kept as 1 and noted; 0.5 of 8 gives 5 and -2 of 1 gives -1, both without a
        // note. 3e9 exceeds an int and is held at its limit.
        EXPECT_EQ(0, d.LoadFromStream(s.get(), c.maxAniso)) << c.text;
        EXPECT_EQ(c.notes, input_notes::InputNotes(*s, nullptr, "input.txt")) << c.text;
        c.check(d);
        // The second half writes the loaded descriptor in both forms and reads it back: since the
        // writer puts out the values kept, nothing may be noted this time.
        for (bool binary : {false, true}) {
            const std::string written = Written(binary, [&](SaveStream& out) {
                out.Begin("TEST");
                WriteBlock(d, -1, c.maxAniso)(out);
            });
            std::unique_ptr<LoadStream> back = Stream(written, binary ? "back.bin" : "back.txt");
            back->SetKeywordIds(kCallerWords, kCallerIds, nullptr, 1);
            back->GetKey();
            TexAnimDesc again;
            EXPECT_EQ(0, again.LoadFromStream(back.get(), c.maxAniso)) << written;
            EXPECT_EQ("", input_notes::InputNotes(*back, nullptr, binary ? "back.bin" : "back.txt")) << written;
            EXPECT_TRUE(again.IsEqual(d)) << written;
        }
    }
    // The binary form notes the byte of the filter's id: MIN_FILTER NEAREST_MIPMAP_LINEAR
    // MIPMAP_OFF END_OF_TEXTURE.
    const std::string header = "#!BIN#T#" + std::string(1, '\0');
    // MIN_FILTER takes bytes 9 and 10, so its filter word starts at byte 11. The note points
    // there, and not at MIPMAP_OFF, which made the filter useless.
    std::unique_ptr<LoadStream> s = Stream(header + Id(13) + Id(5) + Id(42) + Id(50), "input.bin");
    TexAnimDesc d;
    EXPECT_EQ(0, d.LoadFromStream(s.get(), 1));
    EXPECT_EQ("replaced NEAREST_MIPMAP_LINEAR byte " + std::to_string(header.size() + 2) + "\n",
              input_notes::InputNotes(*s, nullptr, "input.bin"));
}

TEST_F(TexAnimDescTest, AnisotropyIsAFractionOfTheMaximumBothWays) {
    TexAnimDesc d;
    d.texParams.aniso = 5;
    const std::string text = Written(false, WriteBlock(d, -1, 8));
    EXPECT_TRUE(Contains(text, "  ANISO_LEVEL 0.5\r\n")) << text;
    TexAnimDesc back;
    std::unique_ptr<LoadStream> s = Stream(text);
    s->SetKeywordIds(kCallerWords, kCallerIds, nullptr, 1);
    s->GetKey();
    EXPECT_EQ(0, back.LoadFromStream(s.get(), 8));
    EXPECT_EQ(5, back.texParams.aniso);
    // The lowest level an int holds is written without overflow.
    d.texParams.aniso = -2147483647 - 1;
    // Subtracting 1 from this level within int would overflow, so the step has to be done in a
    // wider type. The expected text shows seven significant digits.
    EXPECT_TRUE(Contains(Written(false, WriteBlock(d, -1, 1)), "  ANISO_LEVEL -2.147484e+09\r\n"));
    // Another maximum gives another level.
    std::unique_ptr<LoadStream> again = Stream("ANISO_LEVEL 0.5 END_OF_TEXTURE");
    EXPECT_EQ(0, back.LoadFromStream(again.get(), 4));
    EXPECT_EQ(3, back.texParams.aniso);
}

// ---- Equality, copies and hash -----------------------------------------------------------------

TEST_F(TexAnimDescTest, EqualityIgnoresTheCaseOfTheFileNameAndNothingElse) {
    TexAnimDesc base;
    FillEveryKeyword(base);
    // A change touches one property of the full descriptor, so a property that IsEqual leaves out
    // fails under its number. The changes that write through a pointer also rely on Copy being
    // deep: with a shared record, base would change as well and stay equal.
    void (*const changes[])(TexAnimDesc&) = {
        [](TexAnimDesc& d) { d.fileName = "tex/Stone.dds"; },
        [](TexAnimDesc& d) { d.texParams.w_wrap = 0; },
        [](TexAnimDesc& d) { d.SetMut(TEX_IMMUTABLE); },
        [](TexAnimDesc& d) { d.mipmaps = false; },
        [](TexAnimDesc& d) { d.texEnvMode = TEM_MODULATE; },
        [](TexAnimDesc& d) { d.combineParams->scaleAlpha = 2.f; },
        [](TexAnimDesc& d) { d.texGenModeR = TGM_SPHERE_MAP; },
        [](TexAnimDesc& d) { d.SetTexGenKoefs(1, nullptr); },
        [](TexAnimDesc& d) { d.texGenModeSKoefs->w = 1.f; },
        [](TexAnimDesc& d) { d.cubeMap = false; },
        [](TexAnimDesc& d) { d.texEnvColor.y = 0.f; },
        [](TexAnimDesc& d) { d.texFormat = TXF_RGB; },
        [](TexAnimDesc& d) { d.dont_scale = false; },
        [](TexAnimDesc& d) { d.SetTexMatrix(nullptr); },
        [](TexAnimDesc& d) { d.texMat->m[15] = 1.f; },
    };
    int i = 0;
    for (const auto& change : changes) {
        TexAnimDesc d;
        d.Copy(base);
        EXPECT_TRUE(d.IsEqual(base));
        change(d);
        EXPECT_FALSE(d.IsEqual(base)) << "change " << i;
        // Asked from both sides, as a missing matrix or record could be noticed from one side
        // alone.
        EXPECT_FALSE(base.IsEqual(d)) << "change " << i;
        ++i;
    }
    TexAnimDesc upper;
    upper.Copy(base);
    upper.fileName = "TEX/STONE.TGA";
    EXPECT_TRUE(upper.IsEqual(base));
    EXPECT_EQ("", TakeOutput());
}

TEST_F(TexAnimDescTest, CopiesAreDeepAndCombineParametersFollowTheMode) {
    TexAnimDesc src;
    FillEveryKeyword(src);
    TexAnimDesc copy;
    copy.Copy(src);
    // Different addresses and equal contents: the copy has its own records, so changing or freeing
    // one descriptor leaves the other alone.
    EXPECT_NE(src.combineParams, copy.combineParams);
    EXPECT_NE(src.texMat, copy.texMat);
    EXPECT_NE(src.GetTexGenModeSKoefs(), copy.GetTexGenModeSKoefs());
    EXPECT_TRUE(copy.IsEqual(src));

    src.texEnvMode = TEM_MODULATE;  // the record stays, unused
    TexAnimDesc plain;
    // Copy looks at the mode and leaves an unused combine record behind; CopyWithCombine takes it
    // along in the same situation.
    plain.Copy(src);
    EXPECT_EQ(nullptr, plain.combineParams);
    TexAnimDesc withCombine;
    withCombine.CopyWithCombine(src);
    ASSERT_NE(nullptr, withCombine.combineParams);
    EXPECT_TRUE(withCombine.combineParams->IsEqual(*src.combineParams));

    TexAnimDesc broken;
    // COMBINE without a record breaks the rule that the mode comes with its parameters. Copy
    // reports it and returns.
    broken.texEnvMode = TEM_COMBINE;
    TexAnimDesc fromBroken;
    fromBroken.Copy(broken);
    EXPECT_TRUE(Contains(TakeOutput(), "src.combineParams"));

    copy.Reset(nullptr);
    EXPECT_TRUE(copy.IsEqual(TexAnimDesc()));
    EXPECT_EQ(nullptr, copy.texMat);
    EXPECT_EQ(nullptr, copy.combineParams);
}

TEST_F(TexAnimDescTest, HashFollowsItsFormulaAndClampsWhatNoIntegerHolds) {
    TexAnimDesc d;
    // Mutability 1, filters 5 and 1, anisotropy 1, twenty blanks, MODULATE with mipmaps.
    EXPECT_EQ(3051180u + 273100800u, d.GetHash());

    d.fileName = "a";
    // The letter takes the place of one of the twenty blanks, so the hash grows by 'a' minus a
    // blank, 97 - 32 = 65.
    EXPECT_EQ(3051180u + 273100800u + ('a' - 32), d.GetHash());
    d.fileName = "";

    const uint32_t base = d.GetHash();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    d.texEnvColor.Set(nan, 0.f, 0.f, 0.f);
    EXPECT_EQ(base - 3051180u, d.GetHash());  // the colour step gives 0
    d.texEnvColor.Set(0.f, 0.f, 0.f, inf);
    // The low 32 bits of the largest value are all ones, which fits a signed 64-bit integer and
    // not a 32-bit one, where the top bit would be 0. Adding them to an unsigned value wraps round
    // and lowers it by 1.
    EXPECT_EQ(base - 3051180u + 0xFFFFFFFFu, d.GetHash());  // clamped to the largest integer
    d.texEnvColor.Set(0.f, 0.f, 0.f, -1e30f);
    EXPECT_EQ(base - 3051180u + 0u, d.GetHash());  // the smallest integer keeps low bits 0

    TexAnimDesc m;
    CMat4 huge;
    for (float& v : huge.m) v = nan;
    m.SetTexMatrix(&huge);
    // The matrix step takes in the whole hash so far, so its 0 wipes out the parts of the earlier
    // steps as well.
    EXPECT_EQ(0u, m.GetHash());

    TexAnimDesc a, b;
    a.fileName = "Tree.TGA";
    b.fileName = "Tree.TGA";
    EXPECT_EQ(a.GetHash(), b.GetHash());
}
