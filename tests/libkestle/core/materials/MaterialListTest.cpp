#include <memory>
#include <string>
#include <vector>

#include "libkestle/core/materials/MaterialManager.h"
#include "libkestle/core/materials/MaterialTestSupport.h"
#include "libkestle/core/shaders/ProgramManager.h"
#include "libkestle/core/texanim/TexAnimBasic.h"
#include "libkestle/core/texanim/TexAnimDesc.h"
#include "libkestle/core/texanim/TexAnimManager.h"
#include "support/InputNotes.h"
#include "support/ParameterText.h"

namespace {

using material_test::Bytes;
using material_test::Ids;
using material_test::Values;

class MaterialListTest : public material_test::FullMaterialTest {
protected:
    void SetUp() override {
        FullMaterialTest::SetUp();
        WriteTga("a.tga");
        WriteTga("b.tga");
        general_ = progMan_->AddEffect("general", false, {});
    }
    int Load(const std::string& text) {
        std::unique_ptr<LoadStream> ls = OpenText(text);
        return manager_->LoadMaterialList(ls.get());
    }
    std::vector<int> Loaded() const { return Values(*manager_->GetLoadedIds()); }
    SMaterialRecord* Record(int id) { return manager_->FindRecord(id); }
    // The text form of the list of ids (renumbered in place).
    std::string Write(nuk::CVector<int>& ids) {
        return SaveText([&](SaveStream* ss) { EXPECT_EQ(0, manager_->SaveMaterialList(ss, ids)); });
    }
    // The materials loaded last, written in the binary form and read back: the ids read.
    std::vector<int> ReloadBinary() {
        nuk::CVector<int> ids = *manager_->GetLoadedIds();
        const std::string binary = Save(true, [&](SaveStream* ss) { manager_->SaveMaterialList(ss, ids); });
        std::unique_ptr<LoadStream> ls = Open(binary, "list.bin");
        EXPECT_EQ(0, manager_->LoadMaterialList(ls.get()));
        return Loaded();
    }
    // The text form of every material loaded last, in order.
    std::string WriteLoaded() {
        nuk::CVector<int> ids = *manager_->GetLoadedIds();
        return Write(ids);
    }

    int general_ = -1;
};

// A texture block as the descriptor writer writes it for a tga of the defaults.
std::string TextureBlock(int unit, const char* file, const char* indent) {
    const std::string in = indent;
    return in + "TEXTURE " + std::to_string(unit) + "\r\n" + in + "  FILE_NAME \"" + file + "\"\r\n" + in +
           "  U_CLAMP V_CLAMP W_CLAMP\r\n" + in + "  MAG_FILTER LINEAR\r\n" + in +
           "  MIN_FILTER LINEAR_MIPMAP_LINEAR\r\n" + in + "  ANISO_LEVEL 0\r\n" + in + "  MIPMAP_ON\r\n" + in +
           "  IMMUTABLE\r\n" + in + "  MODE MODULATE\r\n" + in + "END_OF_TEXTURE\r\n";
}

// A hand-written list that uses every keyword the reader takes, and what the writer makes of it.
std::string EveryKeywordList() {
    return "MATERIAL 0 \"first\"\r\n"
           "  DIFFUSE_COLOR 1 1 1 AMBIENT_COLOR 0 0 0 SPECULAR_COLOR 1 1 1 SELF_ILLUM_COLOR 0 0 0\r\n"
           "  SPECULAR_LEVEL 0.5\r\n"
           "  FIXED_PASS 1 STARTS_AT 0\r\n"
           "  TWO_SIDED\r\n"
           "  REQUIRES_COLOR\r\n"
           "  LIGHTMAP 1\r\n"
           "  REQUIRED_TEXCOORDS 2 0 1\r\n" +
           TextureBlock(0, "a.tga", "  ") + TextureBlock(1, "b.tga", "  ") +
           "  BLENDMODE BM_CUSTOM\r\n"
           "  BLEND_PARAMS_BEGIN\r\n"
           "    BLENDEQUATION FUNC_SUBTRACT\r\n"
           "    SRCRGB ONE DSTRGB SRC_ALPHA_SATURATE SRCALPHA CONSTANT_COLOR DSTALPHA ZERO\r\n"
           "    BLENDCOLOR 0.25 0.5 0.75 1\r\n"
           "  BLEND_PARAMS_END\r\n"
           "  ALPHATEST 1 ALPHAFUNC GEQUAL ALPHAREF 0.75\r\n"
           "END_OF_MATERIAL\r\n"
           "MATERIAL 1 \"second\"\r\n" +
           TextureBlock(0, "a.tga", "  ") +
           "  BLENDMODE BM_SCREEN\r\n"
           "END_OF_MATERIAL\r\n"
           "MATERIAL 2 \"third\"\r\n"
           "  BLENDMODE BM_DEFAULT\r\n"
           "  ALPHATEST 0 ALPHAFUNC NEVER ALPHAREF 0.1\r\n"
           "  PROGRAM\r\n"
           "  EFFECT \"general\"\r\n"
           "  DISABLED\r\n"
           "  PARAMETERS_BEGIN\r\n"
           "  END_OF_PARAMETERS\r\n"
           "  END_OF_PROGRAM\r\n"
           "END_OF_MATERIAL\r\n"
           "END_OF_MATERIAL_LIST\r\n";
}

const char kWrittenEveryKeyword[] =
    "  MATERIAL 0 \"first\"\r\n"
    "    TWO_SIDED\r\n"
    "    REQUIRES_COLOR\r\n"
    "    REQUIRED_TEXCOORDS 2 0 1\r\n"
    "    LIGHTMAP 1\r\n";
const char kWrittenBlend[] =
    "    BLENDMODE BM_CUSTOM\r\n"
    "    BLEND_PARAMS_BEGIN\r\n"
    "      BLENDEQUATION FUNC_SUBTRACT\r\n"
    "      SRCRGB ONE\r\n"
    "      DSTRGB SRC_ALPHA_SATURATE\r\n"
    "      SRCALPHA CONSTANT_COLOR\r\n"
    "      DSTALPHA ZERO\r\n"
    "      BLENDCOLOR 0.25 0.5 0.75 1 BLEND_PARAMS_END\r\n"
    "    ALPHATEST 1\r\n"
    "    ALPHAFUNC GEQUAL\r\n"
    "    ALPHAREF 0.75\r\n"
    "  END_OF_MATERIAL\r\n"
    "  MATERIAL 1 \"second\"\r\n"
    "    REQUIRED_TEXCOORDS 1 0\r\n";
const char kWrittenTail[] =
    "    BLENDMODE BM_SCREEN\r\n"
    "    ALPHATEST 0\r\n"
    "    PROGRAM\r\n"
    "    EFFECT \"general\"\r\n"
    "    ENABLED\r\n"
    "    PARAMETERS_BEGIN\r\n"
    "    END_OF_PARAMETERS\r\n"
    "    END_OF_PROGRAM\r\n"
    "  END_OF_MATERIAL\r\n"
    "  MATERIAL 2 \"third\"\r\n"
    "    BLENDMODE BM_DEFAULT\r\n"
    "    ALPHATEST 0\r\n"
    "    PROGRAM\r\n"
    "    EFFECT \"general\"\r\n"
    "    DISABLED\r\n"
    "    PARAMETERS_BEGIN\r\n"
    "    END_OF_PARAMETERS\r\n"
    "    END_OF_PROGRAM\r\n"
    "  END_OF_MATERIAL\r\n"
    "END_OF_MATERIAL_LIST\r\n";

std::string ScreenTexture() {
    // Screen blending turns the first texture's environment to MODULATE (already so here).
    return TextureBlock(0, "a.tga", "    ");
}

TEST_F(MaterialListTest, EveryKeywordIsReadAndWrittenBackByteForByteInBothForms) {
    ASSERT_EQ(0, Load(EveryKeywordList())) << Messages();
    EXPECT_EQ((std::vector<int>{1, 2, 3}), Loaded());
    EXPECT_EQ(6, RlsCount("obsolete format: \"list.mdl\"\n"));
    EXPECT_EQ(1, RlsCount("srcOp"));

    const std::string expected = kWrittenEveryKeyword + TextureBlock(0, "a.tga", "    ") +
                                 TextureBlock(1, "b.tga", "    ") + kWrittenBlend + ScreenTexture() + kWrittenTail;
    EXPECT_EQ(expected, WriteLoaded());

    // What was read is what the material holds.
    const SMaterialRecord* first = Record(1);
    ASSERT_NE(nullptr, first);
    EXPECT_EQ(1, first->twoSided);
    EXPECT_EQ(unsigned(MF_reset | MF_requiresColor), first->flags);
    EXPECT_EQ(MGL_FUNC_SUBTRACT, first->blendParams->equation);
    EXPECT_EQ(MGL_SRC_ALPHA_SATURATE, first->blendParams->dstRGB);
    EXPECT_EQ(MGL_CONSTANT_COLOR, first->blendParams->srcAlpha);
    EXPECT_EQ(0.5f, first->blendParams->color.y);
    EXPECT_EQ(MGL_GEQUAL, first->alphaFunc);
    EXPECT_EQ(-1, first->programId);  // two textures: no "general"
    EXPECT_NE(-1, Record(2)->programId);
    // The alpha function read while the test is off takes part in nothing, and effects that
    // are all disabled give no program (but are kept, and written back).
    EXPECT_EQ(0, Record(3)->alphaTest);
    EXPECT_EQ(-1, Record(3)->programId);

    // Binary: written, read back into the same materials, written as text again.
    nuk::CVector<int> ids = *manager_->GetLoadedIds();
    const std::string binary = Save(true, [&](SaveStream* ss) { manager_->SaveMaterialList(ss, ids); });
    EXPECT_NE(std::string::npos, binary.find(Bytes("\x18\x00" "ONE\0" "\x19\x00" "SRC_ALPHA_SATURATE\0")));
    EXPECT_NE(std::string::npos, binary.find(Bytes("\x2d\x00" "\x02\x00\x00\x00" "\x00\x00\x00\x00" "\x01\x00\x00\x00")));
    std::unique_ptr<LoadStream> ls = Open(binary, "list.bin");
    ASSERT_EQ(0, manager_->LoadMaterialList(ls.get())) << Messages();
    EXPECT_EQ((std::vector<int>{1, 2, 3}), Loaded());
    EXPECT_EQ(expected, WriteLoaded());
}

TEST_F(MaterialListTest, MaterialsAreNumberedByFirstUseAndTheEmptyMaterialIsNotWritten) {
    ASSERT_EQ(0, Load("MATERIAL 0 \"a\" TWO_SIDED END_OF_MATERIAL MATERIAL 1 \"b\" ALPHATEST 1 END_OF_MATERIAL "
                      "END_OF_MATERIAL_LIST"));
    const std::vector<int> loaded = Loaded();
    nuk::CVector<int> ids = Ids({loaded[1], loaded[0], loaded[1], 0, loaded[0]});
    const std::string text = Write(ids);
    EXPECT_EQ((std::vector<int>{0, 1, 0, -1, 1}), Values(ids));
    EXPECT_EQ(0u, text.find("  MATERIAL 0 \"b\"\r\n"));
    EXPECT_NE(std::string::npos, text.find("  MATERIAL 1 \"a\"\r\n"));

    nuk::CVector<int> empty = Ids({0, 0});
    EXPECT_EQ("END_OF_MATERIAL_LIST\r\n", Write(empty));
    EXPECT_EQ((std::vector<int>{-1, -1}), Values(empty));
}

TEST_F(MaterialListTest, OneTextureWithoutProgramGetsTheGeneralEffect) {
    const std::string list = "MATERIAL 0 \"one\"\r\n" + TextureBlock(0, "a.tga", "") +
                             "END_OF_MATERIAL\r\n"
                             "MATERIAL 1 \"two\"\r\n" +
                             TextureBlock(0, "a.tga", "") + TextureBlock(1, "b.tga", "") +
                             "END_OF_MATERIAL\r\n"
                             "MATERIAL 2 \"none\" END_OF_MATERIAL\r\n"
                             "END_OF_MATERIAL_LIST\r\n";
    ASSERT_EQ(0, Load(list)) << Messages();
    const std::vector<int> ids = Loaded();
    ASSERT_EQ(3u, ids.size());
    ASSERT_EQ(1u, Record(ids[0])->togglables.size());
    EXPECT_EQ(general_, Record(ids[0])->togglables[0].effId);
    EXPECT_TRUE(Record(ids[1])->togglables.empty());
    EXPECT_EQ(0, ids[2]);  // nothing set: the empty material itself
}

TEST_F(MaterialListTest, RequiresColorBelongsToItsOwnMaterial) {
    ASSERT_EQ(0, Load("MATERIAL 0 \"coloured\" REQUIRES_COLOR TWO_SIDED END_OF_MATERIAL "
                      "MATERIAL 1 \"plain\" TWO_SIDED END_OF_MATERIAL END_OF_MATERIAL_LIST"));
    const std::vector<int> ids = Loaded();
    EXPECT_NE(ids[0], ids[1]);
    EXPECT_EQ(unsigned(MF_reset), Record(ids[1])->flags);
    nuk::CVector<int> written = Ids({ids[1]});
    EXPECT_EQ(std::string::npos, Write(written).find("REQUIRES_COLOR"));
}

TEST_F(MaterialListTest, LightmapAndTexcoordSetsAreWrittenBackAsRead) {
    const std::string list = "MATERIAL 0 \"a\"\r\n" + TextureBlock(0, "a.tga", "") +
                             "END_OF_MATERIAL\r\n"
                             "MATERIAL 1 \"b\" LIGHTMAP 4\r\n" +
                             TextureBlock(0, "a.tga", "") +
                             "END_OF_MATERIAL\r\n"
                             "MATERIAL 2 \"c\" REQUIRED_TEXCOORDS 1 2\r\n" +
                             TextureBlock(0, "a.tga", "") +
                             "END_OF_MATERIAL\r\n"
                             "MATERIAL 3 \"d\" REQUIRED_TEXCOORDS 1 0\r\n" +
                             TextureBlock(0, "a.tga", "") +
                             "END_OF_MATERIAL\r\n"
                             "END_OF_MATERIAL_LIST\r\n";
    ASSERT_EQ(0, Load(list)) << Messages();
    const std::vector<int> ids = Loaded();
    EXPECT_NE(ids[0], ids[1]);
    EXPECT_NE(ids[0], ids[2]);
    EXPECT_NE(ids[1], ids[2]);
    EXPECT_EQ(ids[0], ids[3]);  // an explicit set 0 is what no entry means: merged, as before
    nuk::CVector<int> written = Ids({ids[1], ids[2]});
    const std::string text = Write(written);
    EXPECT_NE(std::string::npos, text.find("    LIGHTMAP 4\r\n"));
    EXPECT_NE(std::string::npos, text.find("    REQUIRED_TEXCOORDS 1 2\r\n"));
}

// The k-th texture in unit order takes the k-th set, as the writer writes them: a material
// whose units leave a gap is written back and read again as itself.
TEST_F(MaterialListTest, TexcoordSetsFollowTheTexturesInUnitOrderAcrossAGap) {
    const std::string list = "MATERIAL 0 \"gap\" REQUIRED_TEXCOORDS 2 0 1\r\n" + TextureBlock(0, "a.tga", "") +
                             TextureBlock(2, "b.tga", "") + "END_OF_MATERIAL\r\nEND_OF_MATERIAL_LIST\r\n";
    ASSERT_EQ(0, Load(list)) << Messages();
    const std::vector<int> ids = Loaded();
    ASSERT_EQ(1u, ids.size());
    ASSERT_NE(nullptr, Record(ids[0]));
    EXPECT_EQ((std::vector<int>{0, 2}), Record(ids[0])->texUnits);
    EXPECT_EQ((std::vector<int>{0, 1}), Values(Record(ids[0])->reqTexCoords));
    const std::string text = WriteLoaded();
    EXPECT_NE(std::string::npos, text.find("    REQUIRED_TEXCOORDS 2 0 1\r\n")) << text;
    EXPECT_NE(std::string::npos, text.find("    TEXTURE 2\r\n")) << text;
    EXPECT_EQ(ids, ReloadBinary());
}

TEST_F(MaterialListTest, CustomBlendingWithoutItsBlockIsWrittenWithTheDefaults) {
    ASSERT_EQ(0, Load("MATERIAL 0 \"c\" BLENDMODE BM_CUSTOM END_OF_MATERIAL "
                      "MATERIAL 1 \"d\" BLENDMODE BM_DEFAULT BLEND_PARAMS_BEGIN SRCRGB ONE BLEND_PARAMS_END "
                      "END_OF_MATERIAL END_OF_MATERIAL_LIST"));
    const std::vector<int> ids = Loaded();
    const std::string text = WriteLoaded();
    EXPECT_NE(std::string::npos, text.find("      BLENDEQUATION FUNC_ADD\r\n"
                                           "      SRCRGB SRC_ALPHA\r\n"
                                           "      DSTRGB ONE_MINUS_SRC_ALPHA\r\n"));
    // A block under the default mode is read and changes nothing.
    EXPECT_TRUE(Record(ids[1])->blendParams->IsEqual(SBlendParams()));
}

TEST_F(MaterialListTest, ValuesOutsideTheirTablesAreReportedAndKeepTheEarlierValue) {
    ASSERT_EQ(0, Load("MATERIAL 0 \"v\" BLENDMODE BM_DEFAULT BLENDMODE TWO_SIDED ALPHATEST 1 ALPHAFUNC LESS "
                      "ALPHAFUNC BM_NONE BLEND_PARAMS_BEGIN BLENDEQUATION NEVER SRCRGB BOGUS BLEND_PARAMS_END "
                      "END_OF_MATERIAL END_OF_MATERIAL_LIST"));
    const SMaterialRecord* rec = Record(Loaded()[0]);
    EXPECT_EQ(BM_default, rec->blendMode);
    EXPECT_EQ(MGL_LESS, rec->alphaFunc);
    EXPECT_EQ(4, RlsCount("false"));
}

TEST_F(MaterialListTest, GrammarErrorsFailTheLoadNamingTheFile) {
    struct SCase {
        std::string text;
        const char* report;  // a release report, or a console load error when it starts with '!'
    };
    const SCase kCases[] = {
        {"MATERIAL 0 \"ok\" TWO_SIDED END_OF_MATERIAL BOGUS", "unknown keyword in material list \"BOGUS\"\nModel: \"list.mdl\"\n"},
        {"MATERIAL 0 \"ok\" TWO_SIDED END_OF_MATERIAL MATERIAL 1 \"x\" MATERIAL",
         "unknown keyword in material \"MATERIAL\"\nModel: \"list.mdl\"\n"},
        {"MATERIAL 0 \"ok\" TWO_SIDED END_OF_MATERIAL MATERIAL 1 \"x\" STARTS_AT 0",
         "unknown keyword in material \"STARTS_AT\"\nModel: \"list.mdl\"\n"},
        {"MATERIAL 0 \"ok\" TWO_SIDED END_OF_MATERIAL MATERIAL 1 \"x\" ALPHATEST 1",
         "unknown keyword in material \"\"\nModel: \"list.mdl\"\n"},
        {"MATERIAL 0 \"ok\" TWO_SIDED END_OF_MATERIAL", "unknown keyword in material list \"\"\nModel: \"list.mdl\"\n"},
        // Units outside the 16 descriptor slots, a 17th texture, and a unit given twice.
        {"MATERIAL 0 \"ok\" TWO_SIDED END_OF_MATERIAL MATERIAL 1 \"x\" TEXTURE 16 END_OF_TEXTURE", "invalid texture index!\n"},
        {"MATERIAL 0 \"ok\" TWO_SIDED END_OF_MATERIAL MATERIAL 1 \"x\" TEXTURE -1 END_OF_TEXTURE", "invalid texture index!\n"},
        {"MATERIAL 0 \"ok\" TWO_SIDED END_OF_MATERIAL MATERIAL 1 \"x\"" + [] {
             std::string many;
             for (int i = 0; i < 17; ++i) many += " TEXTURE " + std::to_string(i % 16) + " FILE_NAME \"a.tga\" END_OF_TEXTURE";
             return many;
         }(),
         "invalid texture index!\n"},
        {"MATERIAL 0 \"ok\" TWO_SIDED END_OF_MATERIAL MATERIAL 1 \"x\" TEXTURE 2 FILE_NAME \"a.tga\" END_OF_TEXTURE "
         "TEXTURE 2 FILE_NAME \"b.tga\" END_OF_TEXTURE",
         "!TEXTURE 2 given twice in material list\nModel: \"list.mdl\"\n"},
        {"MATERIAL 0 \"ok\" TWO_SIDED END_OF_MATERIAL MATERIAL 1 \"x\" TEXTURE 2 FILE_NAME \"a.tga\" END_OF_TEXTURE "
         "PROGRAM EFFECT \"general\" ENABLED END_OF_PROGRAM TEXTURE 2 FILE_NAME \"b.tga\" END_OF_TEXTURE",
         "!TEXTURE 2 given twice in material list\nModel: \"list.mdl\"\n"},
        {"MATERIAL 0 \"ok\" TWO_SIDED END_OF_MATERIAL MATERIAL 1 \"x\" TEXTURE 0 FILE_NAME \"a.tga\"",
         "!texture block refused in material list\nModel: \"list.mdl\"\n"},
        // Counts larger than the input, and blocks that never end.
        {"MATERIAL 0 \"ok\" TWO_SIDED END_OF_MATERIAL MATERIAL 1 \"x\" REQUIRED_TEXCOORDS 2000000000 1 2 3",
         "!unexpected end of input in material list\nModel: \"list.mdl\"\n"},
        {"MATERIAL 0 \"ok\" TWO_SIDED END_OF_MATERIAL MATERIAL 1 \"x\" REQUIRED_TEXCOORDS -4",
         "!negative REQUIRED_TEXCOORDS count in material list\nModel: \"list.mdl\"\n"},
        {"MATERIAL 0 \"ok\" TWO_SIDED END_OF_MATERIAL MATERIAL 1 \"x\" BLEND_PARAMS_BEGIN SRCRGB ONE STRAY",
         "!unexpected end of input in material list\nModel: \"list.mdl\"\n"},
        {"MATERIAL 0 \"ok\" TWO_SIDED END_OF_MATERIAL MATERIAL 1 \"x\" BLEND_PARAMS_BEGIN BLENDCOLOR 1 2",
         "!unexpected end of input in material list\nModel: \"list.mdl\"\n"},
        {"MATERIAL 0 \"ok\" TWO_SIDED END_OF_MATERIAL MATERIAL 1 \"x\" FIXED_PASS 1 STARTS_AT",
         "!unexpected end of input in material list\nModel: \"list.mdl\"\n"},
        {"MATERIAL 0 \"ok\" TWO_SIDED END_OF_MATERIAL MATERIAL 1 \"x\" DIFFUSE_COLOR 1",
         "!unexpected end of input in material list\nModel: \"list.mdl\"\n"},
    };
    for (const SCase& c : kCases) {
        manager_ = std::make_unique<CMaterialManager>(texAnimMan_.get(), progMan_.get());
        reports_.Clear();
        console_.messages.clear();
        EXPECT_EQ(-1, Load(c.text)) << c.text;
        if (c.report[0] == '!')
            EXPECT_TRUE(Printed(MT_LOAD_ERROR, c.report + 1)) << c.text << "\n" << Messages();
        else
            EXPECT_EQ(1, RlsCount(c.report)) << c.text;
        // The material completed before the error stays registered and listed.
        EXPECT_EQ((std::vector<int>{1}), Loaded()) << c.text;
        EXPECT_TRUE(manager_->DeleteUnusedMaterials());
    }
}

TEST_F(MaterialListTest, ListsReadAgainFindTheirOwnMaterials) {
    // Multiply blending changes the first texture's environment, a colour may be NaN, the
    // alpha function of a material without the test may be anything: each list read again
    // (as read, and as written) gives the materials of the first read.
    const std::string list = "MATERIAL 0 \"multiply\" BLENDMODE BM_MULTIPLY\r\n" + TextureBlock(0, "a.tga", "") +
                             "END_OF_MATERIAL\r\n"
                             "MATERIAL 1 \"nan\" BLENDMODE BM_CUSTOM BLEND_PARAMS_BEGIN BLENDCOLOR nan 0 0 1 "
                             "BLEND_PARAMS_END END_OF_MATERIAL\r\n"
                             "MATERIAL 2 \"off\" TWO_SIDED ALPHAFUNC LESS ALPHAREF 0.2 END_OF_MATERIAL\r\n"
                             "END_OF_MATERIAL_LIST\r\n";
    ASSERT_EQ(0, Load(list)) << Messages();
    const std::vector<int> first = Loaded();
    EXPECT_EQ(3u, first.size());
    ASSERT_EQ(0, Load(list));
    EXPECT_EQ(first, Loaded());
    EXPECT_EQ(first, ReloadBinary());
    ASSERT_EQ(0, Load("MATERIAL 0 \"off\" TWO_SIDED END_OF_MATERIAL END_OF_MATERIAL_LIST"));
    EXPECT_EQ(first[2], Loaded()[0]);
}

// A sampler naming a texture its material does not have, and one carrying its texture inline:
// each material is found again when the list is read again, as read and as written.
TEST_F(MaterialListTest, MaterialsWithSamplersFindThemselvesWhenReadAgain) {
    std::vector<SParamDesc> descs(1);
    const int second = 1;
    descs[0].Set("stoneMap", CProgramManager::PPS_value, CProgramManager::PPT_sampler2D, 1, &second);
    progMan_->AddEffect("stone", false, descs);
    const std::string list = "MATERIAL 0 \"lost\"\r\n" + TextureBlock(0, "a.tga", "") +
                             "PROGRAM EFFECT \"stone\" ENABLED END_OF_PROGRAM END_OF_MATERIAL\r\n"
                             "MATERIAL 1 \"inline\" PROGRAM EFFECT \"stone\" ENABLED PARAMETERS_BEGIN\r\n"
                             "PARAMETER NAME \"stoneMap\" TYPE SAMPLER_2D SIZE 1 DATA -1 FILE_NAME \"b.tga\" "
                             "END_OF_TEXTURE END_OF_PARAMETER END_OF_PARAMETERS END_OF_PROGRAM END_OF_MATERIAL\r\n"
                             "END_OF_MATERIAL_LIST\r\n";
    ASSERT_EQ(0, Load(list)) << Messages();
    const std::vector<int> first = Loaded();
    ASSERT_EQ(2u, first.size());
    const unsigned count = manager_->GetMaterialCount();
    ASSERT_EQ(0, Load(list));
    EXPECT_EQ(first, Loaded());
    EXPECT_EQ(first, ReloadBinary());
    ASSERT_EQ(0, Load(WriteLoaded()));
    EXPECT_EQ(first, Loaded());
    EXPECT_EQ(count, manager_->GetMaterialCount());
}

// A PROGRAM section as the writer writes it inside a material, naming an effect the effect
// list does not declare, "general" switched off and a value of a parameter nobody declares.
std::string SectionOutsideTheEffectList(const char* unknownEffect, const char* data) {
    return std::string("    PROGRAM\r\n"
                       "    EFFECT \"") + unknownEffect + "\"\r\n"
           "    ENABLED\r\n"
           "    EFFECT \"general\"\r\n"
           "    DISABLED\r\n"
           "    PARAMETERS_BEGIN\r\n" +
           test_support::ParameterText("      ", "rustiness", "COLOR", "FLOAT_VEC2", 1, data) +
           test_support::ParameterText("      ", "rustMap", "VALUE", "SAMPLER_2D", 1, "0") +
           "    END_OF_PARAMETERS\r\n"
           "    END_OF_PROGRAM\r\n";
}

// What the effect list cannot take of a PROGRAM section (an effect it does not declare, a
// value no parameter matches) is not dropped: the section is written back as read, and the
// material read again in either form is the same material.
TEST_F(MaterialListTest, SectionTheEffectListCannotTakeIsWrittenBackAsRead) {
    const std::string materials[] = {
        "  MATERIAL 0 \"rusty\"\r\n    REQUIRED_TEXCOORDS 1 0\r\n" + TextureBlock(0, "a.tga", "    ") +
            "    BLENDMODE BM_NONE\r\n    ALPHATEST 0\r\n" + SectionOutsideTheEffectList("rust", "0.5 1") +
            "  END_OF_MATERIAL\r\n",
        "  MATERIAL 1 \"rustier\"\r\n    REQUIRED_TEXCOORDS 1 0\r\n" + TextureBlock(0, "a.tga", "    ") +
            "    BLENDMODE BM_NONE\r\n    ALPHATEST 0\r\n" + SectionOutsideTheEffectList("rust", "0.75 1") +
            "  END_OF_MATERIAL\r\n",
        "  MATERIAL 2 \"bare\"\r\n    BLENDMODE BM_NONE\r\n    ALPHATEST 0\r\n" +
            SectionOutsideTheEffectList("patina", "0 0") + "  END_OF_MATERIAL\r\n",
    };
    const std::string list = materials[0] + materials[1] + materials[2] + "END_OF_MATERIAL_LIST\r\n";
    ASSERT_EQ(0, Load(list)) << Messages();
    EXPECT_EQ(2, RlsCount("unsupported effect: rust\n"));  // one material each
    const std::vector<int> first = Loaded();
    ASSERT_EQ(3u, first.size());
    EXPECT_NE(first[0], first[1]);  // the kept values tell them apart
    EXPECT_EQ(list, WriteLoaded());

    ASSERT_EQ(0, Load(list));
    EXPECT_EQ(first, Loaded());
    EXPECT_EQ(first, ReloadBinary());
}

// A material holds one value per parameter. A value given again, in the same PROGRAM section
// or in a later one, loses nothing when it repeats the first and fails the load when it
// differs: the second could be neither used nor written back.
TEST_F(MaterialListTest, ParameterGivenTwiceWithAnotherValueFailsTheLoad) {
    std::vector<SParamDesc> descs(1);
    const float white[4] = {1, 1, 1, 1};
    descs[0].Set("tint", CProgramManager::PPS_color, CProgramManager::PPT_floatVec4, 1, white);
    progMan_->AddEffect("tinted", false, descs);
    const auto section = [](const std::string& values) {
        return "PROGRAM EFFECT \"tinted\" ENABLED PARAMETERS_BEGIN " + values + "END_OF_PARAMETERS END_OF_PROGRAM ";
    };
    const auto tint = [](const char* data) {
        return test_support::ParameterText("", "tint", "COLOR", "FLOAT_VEC4", 1, data);
    };
    struct SCase {
        std::string sections;
        bool refused;
    };
    const SCase kCases[] = {
        {section(tint("0.5 0.5 0.5 1") + tint("0.5 0.5 0.5 1")), false},
        {section(tint("0.5 0.5 0.5 1") + tint("0.9 0.1 0.2 1")), true},
        {section(tint("0.5 0.5 0.5 1")) + section(tint("0.9 0.1 0.2 1")), true},
    };
    for (const SCase& c : kCases) {
        manager_ = std::make_unique<CMaterialManager>(texAnimMan_.get(), progMan_.get());
        console_.messages.clear();
        const std::string list = "MATERIAL 0 \"m\" " + c.sections + "END_OF_MATERIAL END_OF_MATERIAL_LIST";
        if (c.refused) {
            EXPECT_EQ(-1, Load(list)) << list;
            EXPECT_TRUE(Printed(MT_LOAD_ERROR, "parameter \"tint\" given twice with another value in material "
                                               "list\nModel: \"list.mdl\"\n"))
                << list << "\n" << Messages();
        } else {
            ASSERT_EQ(0, Load(list)) << Messages();
            const std::string written = WriteLoaded();
            EXPECT_NE(std::string::npos, written.find("DATA 0.5 0.5 0.5 1")) << written;
            EXPECT_EQ(written.find("NAME \"tint\""), written.rfind("NAME \"tint\"")) << written;
            EXPECT_TRUE(manager_->DeleteUnusedMaterials());
        }
        EXPECT_TRUE(Loaded().empty());
    }
}

TEST_F(MaterialListTest, EveryTruncationOfAWrittenListFailsCleanly) {
    ASSERT_EQ(0, Load(EveryKeywordList())) << Messages();
    const std::vector<int> loaded = Loaded();
    for (bool binary : {false, true}) {
        nuk::CVector<int> ids = Ids(loaded);
        const std::string whole = Save(binary, [&](SaveStream* ss) { manager_->SaveMaterialList(ss, ids); });
        const size_t header = whole.find(binary ? std::string("#\0", 2) : std::string("\r\n")) + (binary ? 2 : 2);
        // The text form's last line end is not needed to read the list whole.
        const size_t complete = binary ? whole.size() : whole.size() - 2;
        // Every cut of the binary form; the text form's tokens are longer, every fifth will do.
        for (size_t n = header; n < complete; n += binary ? 1 : 5) {
            std::unique_ptr<LoadStream> ls = Open(whole.substr(0, n), "cut.mdl");
            ASSERT_NE(nullptr, ls);
            EXPECT_EQ(-1, manager_->LoadMaterialList(ls.get())) << (binary ? "binary " : "text ") << n;
        }
        std::unique_ptr<LoadStream> ls = Open(whole, "whole.mdl");
        EXPECT_EQ(0, manager_->LoadMaterialList(ls.get()));
        EXPECT_EQ(loaded, Loaded());
    }
}

TEST_F(MaterialListTest, UnusedLoadedMaterialsAreDeletedAfterALoad) {
    ASSERT_EQ(0, Load("MATERIAL 0 \"a\" TWO_SIDED END_OF_MATERIAL MATERIAL 1 \"b\" ALPHATEST 1 END_OF_MATERIAL "
                      "MATERIAL 2 \"empty\" END_OF_MATERIAL MATERIAL 3 \"a again\" TWO_SIDED END_OF_MATERIAL "
                      "END_OF_MATERIAL_LIST"));
    EXPECT_EQ((std::vector<int>{1, 2, 0, 1}), Loaded());
    manager_->AddRefMaterial(2);
    EXPECT_TRUE(manager_->DeleteUnusedMaterials());
    EXPECT_EQ(nullptr, Record(1));
    EXPECT_NE(nullptr, Record(2));
    EXPECT_NE(nullptr, Record(0));
    EXPECT_TRUE(Loaded().empty());
    manager_->ReleaseMaterial(2, false);
}

// Whether the list gave a material before is one look, however long the list: n equal
// materials look about n times in all, not n * n / 2, and each is the first one again. A
// second list starts anew: its first material was given by no list before it.
TEST_F(MaterialListTest, AMaterialGivenAgainIsFoundWithoutPassingOverTheList) {
    const auto looksPerMaterial = [&](int count) {
        std::string list;
        for (int i = 0; i < count; ++i) list += "MATERIAL " + std::to_string(i) + " \"same\" TWO_SIDED END_OF_MATERIAL\r\n";
        list += "END_OF_MATERIAL_LIST\r\n";
        const long long before = LoadedMaterialLookWork();
        std::unique_ptr<LoadStream> ls = OpenText(list);
        EXPECT_EQ(0, manager_->LoadMaterialList(ls.get()));
        const std::string notes = input_notes::InputNotes(*ls, vfs_.get(), "list.mdl");
        EXPECT_EQ("equal material same line 3 +" + std::to_string(count - 2) + "\n", notes);
        const std::vector<int> ids = Loaded();
        EXPECT_EQ(size_t(count), ids.size());
        for (int id : ids) EXPECT_EQ(ids[0], id);
        return double(LoadedMaterialLookWork() - before) / count;
    };
    for (int count : {1000, 8000}) EXPECT_LE(looksPerMaterial(count), 2.0) << count << " materials";
    std::unique_ptr<LoadStream> ls = OpenText("MATERIAL 0 \"same\" TWO_SIDED END_OF_MATERIAL END_OF_MATERIAL_LIST");
    ASSERT_EQ(0, manager_->LoadMaterialList(ls.get()));
    EXPECT_EQ("", input_notes::InputNotes(*ls, vfs_.get(), "list.mdl"));
}

}  // namespace
