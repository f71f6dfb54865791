// What the older build's materials leave out of their PROGRAM sections, noted where it stands:
// an effect line whose state another line replaces, a switched-off "diffuseMap" of a one-texture
// material that the material's default switches on (with its sampler set to the texture), a
// parameter setting a later one replaces (a sampler's inline descriptor among them), a value no
// effect of the material takes. The list written back is the list written without that input; a
// section kept as read loses nothing.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "legacy/LegacyMaterialTestSupport.h"
#include "support/InputNotes.h"

namespace {

class LegacyEffectSectionNotesTest : public legacy_material_test::LegacyMaterialTest {
protected:
    void SetUp() override {
        LegacyMaterialTest::SetUp();
        const int slot = 0;
        const float shine[4] = {1, 1, 1, 1};
        std::vector<SParamDesc> diffuse(1), gloss(1);
        diffuse[0].Set("diffuseTex", CProgramManager::PPS_value, CProgramManager::PPT_sampler2D, 1, &slot);
        gloss[0].Set("shine", CProgramManager::PPS_color, CProgramManager::PPT_floatVec4, 1, shine);
        progMan_->RegisterEffect("diffuseMap", diffuse);
        progMan_->RegisterEffect("glossMap", gloss);
    }
    // A list of one material with one texture whose PROGRAM section is section (from line 4 on).
    static std::string List(const std::string& section) {
        return "MATERIAL 0 \"m\"\n  PROGRAM\n" + section +
               "  END_OF_PROGRAM\n  TEXTURE 0\n    FILE_NAME \"a.tga\"\n  END_OF_TEXTURE\nEND_OF_MATERIAL\n"
               "END_OF_MATERIAL_LIST\n";
    }
    // Loads the list, answers its notes and sets *written to the list written back.
    std::string Load(const std::string& text, std::string* written) {
        std::unique_ptr<LoadStream> ls = OpenText(text);
        EXPECT_EQ(0, manager_->LoadMaterialList(ls.get())) << text << Messages();
        const std::string notes = input_notes::InputNotes(*ls, vfs_.get(), "list.mdl");
        nuk::CVector<int> ids = *manager_->GetLoadedIds();
        *written = SaveText([&](SaveStream* ss) { manager_->SaveMaterialList(ss, ids); });
        manager_->DeleteAllUnusedMaterials();
        return notes;
    }
};

// A sampler carrying its texture inline, once for each descriptor (one DATA a line, the first at
// line 12).
std::string InlineSampler(const std::vector<std::string>& descriptors) {
    std::string datas;
    for (const std::string& descriptor : descriptors) datas += "        DATA -1 " + descriptor + "END_OF_TEXTURE\n";
    return "    PARAMETERS_BEGIN\n      PARAMETER\n        NAME \"diffuseTex\"\n        SEMANTIC VALUE\n"
           "        TYPE SAMPLER_2D\n        SIZE 1\n" +
           datas + "      END_OF_PARAMETER\n    END_OF_PARAMETERS\n";
}

// An inline descriptor's embedded image of one pixel.
std::string ImageDescriptor(const std::string& pixels) {
    return "FILE_NAME \"a.tga\" RAW_IMAGE RAW_IMAGE BITS_PER_PIXEL 32 COMPONENTS 4 PACKED FALSE COMPRESSED FALSE "
           "BLOCK_SIZE 0 TEX_INTERNAL_FORMAT 32856 WIDTH 1 HEIGHT 1 ALGN_BYTE_WIDTH 4 TEX_FORMAT 6408 TEX_TYPE 5121 "
           "MIPMAPPED FALSE MAX_LEVEL 0 IMG_DATA 4 " +
           pixels + " IMG_DATA_END RAW_IMAGE_END ";
}

// The same sampler given again, one PARAMETER block for each inline descriptor (the NAME of the
// first at line 8, of the second at line 15).
std::string InlineSamplerValues(const std::vector<std::string>& descriptors) {
    std::string values;
    for (const std::string& descriptor : descriptors)
        values += "      PARAMETER\n        NAME \"diffuseTex\"\n        SEMANTIC VALUE\n        TYPE SAMPLER_2D\n"
                  "        SIZE 1\n        DATA -1 " +
                  descriptor + "END_OF_TEXTURE\n      END_OF_PARAMETER\n";
    return "    PARAMETERS_BEGIN\n" + values + "    END_OF_PARAMETERS\n";
}

std::string Sampler(int index) {
    return "    PARAMETERS_BEGIN\n      PARAMETER\n        NAME \"diffuseTex\"\n        SEMANTIC VALUE\n"
           "        TYPE SAMPLER_2D\n"
           "        SIZE 1\n        DATA " +
           std::to_string(index) + "\n      END_OF_PARAMETER\n    END_OF_PARAMETERS\n";
}

TEST_F(LegacyEffectSectionNotesTest, WhatTheMaterialDoesNotHoldIsNotedWhereItStands) {
    const std::string diffuse = "    EFFECT \"diffuseMap\"\n    ENABLED\n";
    const std::string off = "    EFFECT \"diffuseMap\"\n    DISABLED\n";
    const std::string gloss = "    EFFECT \"glossMap\"\n    DISABLED\n";
    const struct {
        const char* what;
        std::string with;     // the section, from line 4 on
        std::string without;  // the same section without what goes
        const char* notes;
    } cases[] = {
        {"ENABLED, then DISABLED", diffuse + off + Sampler(0), diffuse + Sampler(0), "first kept diffuseMap line 6\n"},
        {"DISABLED, then ENABLED", off + diffuse + Sampler(0), diffuse + Sampler(0), "repeated diffuseMap line 4\n"},
        // No effect switched on: the material's default effect replaces the line's state and
        // its sampler names the one texture.
        {"a switched-off default effect", off + Sampler(1), diffuse + Sampler(0),
         "replaced diffuseMap line 4\nreplaced diffuseTex line 8\n"},
        {"NAME twice",
         diffuse + "    PARAMETERS_BEGIN\n      PARAMETER\n        NAME \"shine\"\n        NAME \"diffuseTex\"\n"
                   "        TYPE SAMPLER_2D\n        SIZE 1\n        DATA 0\n      END_OF_PARAMETER\n"
                   "    END_OF_PARAMETERS\n",
         diffuse + Sampler(0), "repeated NAME line 8\n"},
        {"a value of an effect the material does not name",
         diffuse + gloss + "    PARAMETERS_BEGIN\n      PARAMETER\n        NAME \"shine\"\n        SEMANTIC COLOR\n"
                           "        TYPE FLOAT_VEC4\n        SIZE 1\n        DATA 0 0 0 1\n      END_OF_PARAMETER\n"
                           "    END_OF_PARAMETERS\n",
         diffuse + gloss + "    PARAMETERS_BEGIN\n      PARAMETER\n        NAME \"shine\"\n        SEMANTIC COLOR\n"
                           "        TYPE FLOAT_VEC4\n        SIZE 1\n        DATA 0 0 0 1\n      END_OF_PARAMETER\n"
                           "    END_OF_PARAMETERS\n",
         ""},
        {"a value of no effect of the material",
         diffuse + "    PARAMETERS_BEGIN\n      PARAMETER\n        NAME \"shine\"\n        SEMANTIC COLOR\n"
                   "        TYPE FLOAT_VEC4\n        SIZE 1\n        DATA 0 0 0 1\n      END_OF_PARAMETER\n"
                   "    END_OF_PARAMETERS\n",
         diffuse, "unused value shine line 8\n"},
        // DATA given again with an equal inline descriptor written otherwise: the last is kept.
        {"an inline descriptor's image given again",
         diffuse + InlineSampler({ImageDescriptor("0a0b0c0d"), ImageDescriptor("01020304")}),
         diffuse + InlineSampler({ImageDescriptor("01020304")}), "repeated DATA line 12\n"},
        // (The material's texture is spelt as the last: a sampler written as a texture of
        // another spelling is noted as replaced, see ASamplerSharingAnEqualTextureIsNotedAtItsName.)
        {"an inline descriptor's file name given again in another case",
         diffuse + InlineSampler({"FILE_NAME \"A.TGA\" ", "FILE_NAME \"a.tga\" "}),
         diffuse + InlineSampler({"FILE_NAME \"a.tga\" "}), "repeated DATA line 12\n"},
        {"an inline descriptor written as the material's texture of another spelling",
         diffuse + InlineSampler({"FILE_NAME \"A.TGA\" "}), diffuse + InlineSampler({"FILE_NAME \"a.tga\" "}),
         "replaced diffuseTex line 8\n"},
        {"an inline descriptor's image that comes back",
         diffuse +
             InlineSampler({ImageDescriptor("0a0b0c0d"), ImageDescriptor("01020304"), ImageDescriptor("0a0b0c0d")}),
         diffuse + InlineSampler({ImageDescriptor("0a0b0c0d")}), "repeated DATA line 13\n"},
        // A parameter given again with the same value written otherwise: the first is kept.
        {"a sampler's image given again",
         diffuse + InlineSamplerValues({ImageDescriptor("0a0b0c0d"), ImageDescriptor("01020304")}),
         diffuse + InlineSamplerValues({ImageDescriptor("0a0b0c0d")}), "first kept diffuseTex line 15\n"},
        {"a sampler's file name given again in another case",
         diffuse + InlineSamplerValues({"FILE_NAME \"a.tga\" ", "FILE_NAME \"A.TGA\" "}),
         diffuse + InlineSamplerValues({"FILE_NAME \"a.tga\" "}), "first kept diffuseTex line 15\n"},
        {"a sampler's colour given again with its zero's sign changed",
         diffuse + InlineSamplerValues({"FILE_NAME \"a.tga\" TEX_ENV_COLOR -0 0 0 1 ",
                                        "FILE_NAME \"a.tga\" TEX_ENV_COLOR 0 0 0 1 "}),
         diffuse + InlineSamplerValues({"FILE_NAME \"a.tga\" TEX_ENV_COLOR -0 0 0 1 "}),
         "first kept diffuseTex line 15\n"},
        {"a sampler given again alike",
         diffuse + InlineSamplerValues({ImageDescriptor("0a0b0c0d"), ImageDescriptor("0a0b0c0d")}),
         diffuse + InlineSamplerValues({ImageDescriptor("0a0b0c0d")}), ""},
    };
    for (const auto& c : cases) {
        std::string written, plain;
        EXPECT_EQ(c.notes, Load(List(c.with), &written)) << c.what;
        EXPECT_EQ("", Load(List(c.without), &plain)) << c.what;
        EXPECT_EQ(plain, written) << c.what;
    }

    // A sampler given again with another file still fails.
    {
        const std::string values =
            InlineSamplerValues({"FILE_NAME \"a.tga\" ", "FILE_NAME \"A.TGA\" ", "FILE_NAME \"b.tga\" "});
        console_.messages.clear();
        std::unique_ptr<LoadStream> ls = OpenText(List(diffuse + values));
        EXPECT_EQ(-1, manager_->LoadMaterialList(ls.get()));
        EXPECT_TRUE(Printed(MT_LOAD_ERROR, "parameter \"diffuseTex\" given twice with another value in material "
                                           "list\nModel: \"list.mdl\"\n"))
            << Messages();
        manager_->DeleteAllUnusedMaterials();
    }

    // An effect the older list does not declare keeps the section as read: the repeated lines and
    // the value stay, and nothing is noted as left out; the effect is noted as kept, at its line.
    {
        const std::string section = "    EFFECT \"diffuseMap\"\n    ENABLED\n    EFFECT \"diffuseMap\"\n    DISABLED\n"
                                    "    EFFECT \"bumpMap\"\n    ENABLED\n" +
                                    Sampler(3);
        std::string written;
        EXPECT_EQ("kept unknown effect bumpMap line 8\n", Load(List(section), &written));
        std::string expected;
        for (char c : section) expected += c == '\n' ? std::string("\r\n") : std::string(1, c);
        EXPECT_NE(std::string::npos, written.find("    PROGRAM\r\n" + expected + "    END_OF_PROGRAM\r\n")) << written;
    }
}

}  // namespace
