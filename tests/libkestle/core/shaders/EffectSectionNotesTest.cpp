// What a material's PROGRAM section gives that the material written back does not hold, noted on
// the stream where it stands: a parameter's NAME, SEMANTIC, TYPE or SIZE that a later one
// replaces, a sampler's DATA whose inline descriptor a later equal one replaces, an effect line
// whose state another line replaces, a dynamic effect and its values, a value no effect of the
// material takes. Each case is read as part of a material list, and the
// list written back is the list written for the same section without that input. A section the
// effect list cannot take is kept as read and loses nothing.

#include <memory>
#include <string>
#include <vector>

#include "libkestle/core/materials/MaterialTestSupport.h"
#include "libkestle/core/shaders/ProgramManager.h"
#include "support/InputNotes.h"

namespace {

class EffectSectionNotesTest : public material_test::FullMaterialTest {
protected:
    void SetUp() override {
        FullMaterialTest::SetUp();
        WriteTga("a.tga");
        const float tint[3] = {1, 1, 1};
        const float depth = 0.5f;
        const int period = 1000;
        std::vector<SParamDesc> general(1), bump(1), wind(1);
        general[0].Set("tint", CProgramManager::PPS_color, CProgramManager::PPT_floatVec3, 1, tint);
        bump[0].Set("depth", CProgramManager::PPS_value, CProgramManager::PPT_float, 1, &depth);
        wind[0].Set("windPeriod", CProgramManager::PPS_time, CProgramManager::PPT_int, 1, &period);
        progMan_->AddEffect("general", false, general);
        progMan_->AddEffect("bump", false, bump);
        progMan_->AddEffect("wind", true, wind);
    }

    // A list of one material whose PROGRAM section is section (from line 4 on; the material
    // holds texture first when given).
    static std::string List(const std::string& section, const std::string& texture = "") {
        return "MATERIAL 0 \"m\"\n  PROGRAM\n" + section + "  END_OF_PROGRAM\n" + texture +
               "END_OF_MATERIAL\nEND_OF_MATERIAL_LIST\n";
    }

    // Loads the list (text or binary bytes), answers its notes and sets *written to the list
    // written back; the materials are deleted again.
    std::string Load(const std::string& bytes, bool text, std::string* written) {
        std::unique_ptr<LoadStream> ls = text ? OpenText(bytes) : Open(bytes, "list.bin");
        EXPECT_EQ(0, manager_->LoadMaterialList(ls.get())) << bytes << Messages();
        const std::string notes = input_notes::InputNotes(*ls, vfs_.get(), text ? "list.mdl" : "list.bin");
        nuk::CVector<int> ids = *manager_->GetLoadedIds();
        *written = SaveText([&](SaveStream* ss) { manager_->SaveMaterialList(ss, ids); });
        manager_->DeleteAllUnusedMaterials();
        return notes;
    }

    // An effect "stone" of one sampler parameter, "stoneMap".
    void AddStoneEffect() {
        std::vector<SParamDesc> stone(1);
        const int unit = 0;
        stone[0].Set("stoneMap", CProgramManager::PPS_value, CProgramManager::PPT_sampler2D, 1, &unit);
        progMan_->AddEffect("stone", false, stone);
    }

    // An embedded image of one pixel (four bytes as written) for an inline texture descriptor.
    static std::string InlineImage(const std::string& pixels) {
        return "RAW_IMAGE RAW_IMAGE BITS_PER_PIXEL 32 COMPONENTS 4 PACKED FALSE COMPRESSED FALSE BLOCK_SIZE 0 "
               "TEX_INTERNAL_FORMAT 32856 WIDTH 1 HEIGHT 1 ALGN_BYTE_WIDTH 4 TEX_FORMAT 6408 TEX_TYPE 5121 "
               "MIPMAPPED FALSE MAX_LEVEL 0 IMG_DATA 4 " +
               pixels + " IMG_DATA_END RAW_IMAGE_END ";
    }
};

// A PARAMETER block of lines, laid out as the writer lays it out.
std::string Parameter(const std::string& lines) { return "      PARAMETER\n" + lines + "      END_OF_PARAMETER\n"; }

const std::string kTint = "        NAME \"tint\"\n        SEMANTIC COLOR\n        TYPE FLOAT_VEC3\n        SIZE 1\n"
                          "        DATA 0 1 0\n";

// Each row converts: the notes name the line of what goes, and the list written is the list
// written without it.
TEST_F(EffectSectionNotesTest, WhatTheMaterialDoesNotHoldIsNotedWhereItStands) {
    const std::string general = "    EFFECT \"general\"\n    ENABLED\n";
    const std::string tintBlock = "    PARAMETERS_BEGIN\n" + Parameter(kTint) + "    END_OF_PARAMETERS\n";
    const struct {
        const char* what;
        std::string with;     // the section, from line 4 on
        std::string without;  // the same section without what goes
        const char* notes;
        std::string texture = "";
    } cases[] = {
        // A parameter's settings: the last of each keyword is the value's.
        {"NAME twice", general + "    PARAMETERS_BEGIN\n" + Parameter("      NAME \"other\"\n" + kTint) +
                           "    END_OF_PARAMETERS\n",
         general + tintBlock, "repeated NAME line 8\n"},
        {"SEMANTIC twice", general + "    PARAMETERS_BEGIN\n" +
                               Parameter("      NAME \"tint\"\n      SEMANTIC VALUE\n      SEMANTIC COLOR\n"
                                         "      TYPE FLOAT_VEC3\n      SIZE 1\n      DATA 0 1 0\n") +
                               "    END_OF_PARAMETERS\n",
         general + tintBlock, "repeated SEMANTIC line 9\n"},
        {"TYPE twice", general + "    PARAMETERS_BEGIN\n" +
                           Parameter("      NAME \"tint\"\n      SEMANTIC COLOR\n      TYPE INT_VEC2\n"
                                     "      TYPE FLOAT_VEC3\n      SIZE 1\n      DATA 0 1 0\n") +
                           "    END_OF_PARAMETERS\n",
         general + tintBlock, "repeated TYPE line 10\n"},
        {"SIZE twice", general + "    PARAMETERS_BEGIN\n" +
                           Parameter("      NAME \"tint\"\n      SEMANTIC COLOR\n      TYPE FLOAT_VEC3\n"
                                     "      SIZE 3\n      SIZE 1\n      DATA 0 1 0\n") +
                           "    END_OF_PARAMETERS\n",
         general + tintBlock, "repeated SIZE line 11\n"},
        {"a name given again after another", general + "    PARAMETERS_BEGIN\n" +
                                                 Parameter("      NAME \"tint\"\n      NAME \"other\"\n" + kTint) +
                                                 "    END_OF_PARAMETERS\n",
         general + tintBlock, "repeated NAME line 9\n"},
        {"every setting twice with the same value",
         general + "    PARAMETERS_BEGIN\n" +
             Parameter("      NAME \"tint\"\n      SEMANTIC COLOR\n      TYPE FLOAT_VEC3\n      SIZE 1\n" + kTint +
                       "      DATA 0 1 0\n") +
             "    END_OF_PARAMETERS\n",
         general + tintBlock, ""},
        // Effect lines: an effect is written once, switched on when any line switches it on.
        {"ENABLED, then DISABLED", general + "    EFFECT \"general\"\n    DISABLED\n" + tintBlock, general + tintBlock,
         "first kept general line 6\n"},
        {"DISABLED, then ENABLED", "    EFFECT \"general\"\n    DISABLED\n" + general + tintBlock, general + tintBlock,
         "repeated general line 4\n"},
        {"DISABLED, then the effect named without a state",
         "    EFFECT \"general\"\n    DISABLED\n    EFFECT \"general\"\n",
         "    EFFECT \"general\"\n", "repeated general line 4\n"},
        // A state that comes back: the lines of the state that goes.
        {"ENABLED, DISABLED, ENABLED", general + "    EFFECT \"general\"\n    DISABLED\n" + general + tintBlock,
         general + tintBlock, "first kept general line 6\n"},
        {"DISABLED, ENABLED, DISABLED",
         "    EFFECT \"general\"\n    DISABLED\n" + general + "    EFFECT \"general\"\n    DISABLED\n" + tintBlock,
         general + tintBlock, "repeated general line 4\nfirst kept general line 8\n"},
        {"the same state twice",
         general + general + "    EFFECT \"bump\"\n    DISABLED\n    EFFECT \"bump\"\n    DISABLED\n",
         general + "    EFFECT \"bump\"\n    DISABLED\n", ""},
        // What the written list does not carry.
        {"a dynamic effect and its value",
         general + "    EFFECT \"wind\"\n    ENABLED\n    PARAMETERS_BEGIN\n" +
             Parameter("      NAME \"windPeriod\"\n      SEMANTIC TIME\n      TYPE INT\n      SIZE 1\n"
                       "      DATA 250\n") +
             "    END_OF_PARAMETERS\n",
         general, "run time wind line 6\nrun time windPeriod line 10\n"},
        {"a value of an effect the material does not name",
         general + "    PARAMETERS_BEGIN\n" +
             Parameter("      NAME \"depth\"\n      SEMANTIC VALUE\n      TYPE FLOAT\n      SIZE 1\n      DATA 2\n") +
             "    END_OF_PARAMETERS\n",
         general, "unused value depth line 8\n"},
        {"a value of an effect the material does not name, its NAME given last and again",
         general + "    PARAMETERS_BEGIN\n" +
             Parameter("      SEMANTIC VALUE\n      TYPE FLOAT\n      SIZE 1\n      DATA 2\n      NAME \"depth\"\n"
                       "      NAME \"depth\"\n") +
             "    END_OF_PARAMETERS\n",
         general, "unused value depth line 12\n"},
        {"a value of a switched-off effect", "    EFFECT \"bump\"\n    DISABLED\n    PARAMETERS_BEGIN\n" +
                                                 Parameter("      NAME \"depth\"\n      TYPE FLOAT\n      SIZE 1\n"
                                                           "      DATA 2\n") +
                                                 "    END_OF_PARAMETERS\n",
         "    EFFECT \"bump\"\n    DISABLED\n    PARAMETERS_BEGIN\n" +
             Parameter("      NAME \"depth\"\n      SEMANTIC VALUE\n      TYPE FLOAT\n      SIZE 1\n      DATA 2\n") +
             "    END_OF_PARAMETERS\n",
         ""},
        // A one-texture material without an effect draws with "general", which takes the value.
        {"a value of the default effect", tintBlock, general + tintBlock, "",
         "  TEXTURE 0\n    FILE_NAME \"a.tga\"\n  END_OF_TEXTURE\n"},
    };
    for (const auto& c : cases) {
        std::string written, plain;
        EXPECT_EQ(c.notes, Load(List(c.with, c.texture), true, &written)) << c.what;
        EXPECT_EQ("", Load(List(c.without, c.texture), true, &plain)) << c.what;
        EXPECT_EQ(plain, written) << c.what;
    }

    // A section naming an effect the list does not declare goes back line for line: its repeats
    // and switched-off twins stay, and nothing is noted as left out; the effect the list lacks
    // is noted as kept as read, at its line.
    {
        const std::string section =
            "    EFFECT \"general\"\n    ENABLED\n    EFFECT \"general\"\n    DISABLED\n"
            "    EFFECT \"wind\"\n    ENABLED\n"
            "    EFFECT \"unknown\"\n    ENABLED\n    PARAMETERS_BEGIN\n" +
            Parameter(kTint) + Parameter(kTint) +
            Parameter("        NAME \"depth\"\n        SEMANTIC VALUE\n        TYPE FLOAT\n        SIZE 1\n"
                      "        DATA 2\n") +
            "    END_OF_PARAMETERS\n";
        std::string written;
        EXPECT_EQ("kept unknown effect unknown line 10\n", Load(List(section), true, &written));
        // The section's lines as they were.
        std::string expected;
        for (char c : section) expected += c == '\n' ? std::string("\r\n") : std::string(1, c);
        EXPECT_NE(std::string::npos, written.find("    PROGRAM\r\n" + expected + "    END_OF_PROGRAM\r\n")) << written;
    }
}

// Values given twice: the same DATA again loses nothing; other DATA would lose the first.
TEST_F(EffectSectionNotesTest, DataGivenTwice) {
    const std::string general = "    EFFECT \"general\"\n    ENABLED\n    PARAMETERS_BEGIN\n";
    std::string written, plain;
    EXPECT_EQ("", Load(List(general + Parameter(kTint + "      DATA 0 1 0\n") + "    END_OF_PARAMETERS\n"), true,
                       &written));
    EXPECT_EQ("", Load(List(general + Parameter(kTint) + "    END_OF_PARAMETERS\n"), true, &plain));
    EXPECT_EQ(plain, written);
    EXPECT_EQ("lost DATA line 13\n",
              Load(List(general + Parameter(kTint + "      DATA 0 1 1\n") + "    END_OF_PARAMETERS\n"), true,
                   &written));
    // Values that come back lose the ones between.
    EXPECT_EQ("lost DATA line 13\n",
              Load(List(general + Parameter(kTint + "      DATA 0 1 1\n      DATA 0 1 0\n") + "    END_OF_PARAMETERS\n"),
                   true, &written));
}

// A sampler's DATA given again with an inline descriptor equal to the one before but for what
// the descriptor written holds (its embedded image, the spelling of its file name): the last
// is kept, and each place of another one is noted as given again, at its DATA; a descriptor
// of another value is lost there.
TEST_F(EffectSectionNotesTest, SamplerDataOfEqualDescriptorsWrittenOtherwise) {
    AddStoneEffect();
    const auto image = InlineImage;
    // One DATA a line, the first at line 12.
    const auto data = [](const std::string& descriptor) { return "      DATA -1 " + descriptor + "END_OF_TEXTURE\n"; };
    const auto section = [](const std::string& datas) {
        return "    EFFECT \"stone\"\n    ENABLED\n    PARAMETERS_BEGIN\n" +
               Parameter("      NAME \"stoneMap\"\n      SEMANTIC VALUE\n      TYPE SAMPLER_2D\n      SIZE 1\n" +
                         datas) +
               "    END_OF_PARAMETERS\n";
    };
    const std::string a = data("FILE_NAME \"a.tga\" " + image("0a0b0c0d"));
    const std::string b = data("FILE_NAME \"a.tga\" " + image("01020304"));
    const std::string upper = data("FILE_NAME \"A.TGA\" ");
    const std::string lower = data("FILE_NAME \"a.tga\" ");
    const std::string negativeZero = data("FILE_NAME \"a.tga\" TEX_ENV_COLOR -0 0 0 1 ");
    const std::string zero = data("FILE_NAME \"a.tga\" TEX_ENV_COLOR 0 0 0 1 ");
    const struct {
        const char* what;
        std::string datas;
        std::string kept;  // the DATA the list written holds
        const char* notes;
    } cases[] = {
        {"the embedded image differs", a + b, b, "repeated DATA line 12\n"},
        {"the case of the file name differs", lower + upper, upper, "repeated DATA line 12\n"},
        {"a colour's zero differs in its sign", negativeZero + zero, zero, "repeated DATA line 12\n"},
        {"an image that comes back", a + b + a, a, "repeated DATA line 13\n"},
        // The places of one value are noted at the first, with their count.
        {"the image of each twice, in turn", a + a + b + b + a, a, "repeated DATA line 14 +1\n"},
        {"the same descriptor again", a + a, a, ""},
        {"another file after two spellings of one", lower + upper + data("FILE_NAME \"b.tga\" "), "",
         "lost DATA line 14\n"},
    };
    for (const auto& c : cases) {
        std::string written, plain;
        EXPECT_EQ(c.notes, Load(List(section(c.datas)), true, &written)) << c.what;
        if (c.kept.empty()) continue;
        EXPECT_EQ("", Load(List(section(c.kept)), true, &plain)) << c.what;
        EXPECT_EQ(plain, written) << c.what;
    }

    // The binary form: the byte of the first DATA keyword's id.
    const auto id = [](int value) { return std::string{char(value), '\0'}; };
    const auto str = [](const std::string& text) { return text + std::string(1, '\0'); };
    const std::string minusOne(4, '\xff');
    // MATERIAL 0 "m" PROGRAM EFFECT "stone" ENABLED PARAMETERS_BEGIN PARAMETER NAME "stoneMap"
    // TYPE SAMPLER_2D SIZE 1, then DATA -1 FILE_NAME "..." END_OF_TEXTURE twice.
    const std::string head = "#!BIN#LIST#" + std::string(1, '\0') + id(1) + std::string(4, '\0') + str("m") + id(41) +
                             id(1) + str("stone") + id(6) + id(2) + id(3) + id(1) + str("stoneMap") + id(9) + id(26) +
                             id(33) + "\x01" + std::string(3, '\0');
    const std::string bytes = head + id(34) + minusOne + id(2) + str("a.tga") + id(50) + id(34) + minusOne + id(2) +
                              str("A.TGA") + id(50) + id(35) + id(4) + id(5) + id(3) + id(2);
    std::string written, plain;
    EXPECT_EQ("repeated DATA byte " + std::to_string(head.size()) + "\n", Load(bytes, false, &written));
    Load(List(section(upper)), true, &plain);
    EXPECT_EQ(plain, written);
}

// A parameter given again, in its PROGRAM section or a later one, with the same value written
// otherwise (its inline descriptor's embedded image, the case of its file name, a float's sign
// of zero): the material keeps the first, and each later place of another written value is
// noted at its NAME. The same value written alike again is no note; another value still fails.
TEST_F(EffectSectionNotesTest, ParameterGivenAgainWithTheSameValueWrittenOtherwise) {
    AddStoneEffect();
    const auto image = InlineImage;
    // A PARAMETER block of seven lines: in a section, the NAME of the first at line 8, of the
    // second at line 15, of the third at line 22.
    const auto value = [](const std::string& descriptor) {
        return Parameter("      NAME \"stoneMap\"\n      SEMANTIC VALUE\n      TYPE SAMPLER_2D\n      SIZE 1\n"
                         "      DATA -1 " +
                         descriptor + "END_OF_TEXTURE\n");
    };
    const auto section = [](const std::string& values) {
        return "    EFFECT \"stone\"\n    ENABLED\n    PARAMETERS_BEGIN\n" + values + "    END_OF_PARAMETERS\n";
    };
    const std::string a = value("FILE_NAME \"a.tga\" " + image("0a0b0c0d"));
    const std::string b = value("FILE_NAME \"a.tga\" " + image("01020304"));
    const std::string lower = value("FILE_NAME \"a.tga\" ");
    const std::string upper = value("FILE_NAME \"A.TGA\" ");
    const std::string negativeZero = value("FILE_NAME \"a.tga\" TEX_ENV_COLOR -0 0 0 1 ");
    const std::string zero = value("FILE_NAME \"a.tga\" TEX_ENV_COLOR 0 0 0 1 ");
    // A second PROGRAM section after the first one's eleven lines: its NAME at line 21.
    const std::string nextSection = "  END_OF_PROGRAM\n  PROGRAM\n";
    const struct {
        const char* what;
        std::string sections;
        std::string kept;  // the section the list written holds
        const char* notes;
    } cases[] = {
        {"the embedded image differs", section(a + b), section(a), "first kept stoneMap line 15\n"},
        {"the case of the file name differs", section(lower + upper), section(lower), "first kept stoneMap line 15\n"},
        {"a colour's zero differs in its sign", section(negativeZero + zero), section(negativeZero),
         "first kept stoneMap line 15\n"},
        {"in a later section", section(a) + nextSection + section(b), section(a), "first kept stoneMap line 21\n"},
        // A value that comes back is noted where another stood only.
        {"an image that comes back", section(a + b + a), section(a), "first kept stoneMap line 15\n"},
        {"the same value again", section(a + a), section(a), ""},
        {"the same value again, in another case", section(upper + upper), section(upper), ""},
    };
    for (const auto& c : cases) {
        std::string written, plain;
        EXPECT_EQ(c.notes, Load(List(c.sections), true, &written)) << c.what;
        EXPECT_EQ("", Load(List(c.kept), true, &plain)) << c.what;
        EXPECT_EQ(plain, written) << c.what;
    }

    // Another value (another file) still fails, after two spellings of one as well.
    for (const std::string& values : {lower + value("FILE_NAME \"b.tga\" "),
                                      lower + upper + value("FILE_NAME \"b.tga\" ")}) {
        console_.messages.clear();
        std::unique_ptr<LoadStream> ls = OpenText(List(section(values)));
        EXPECT_EQ(-1, manager_->LoadMaterialList(ls.get())) << values;
        EXPECT_TRUE(Printed(MT_LOAD_ERROR, "parameter \"stoneMap\" given twice with another value in material "
                                           "list\nModel: \"list.mdl\"\n"))
            << Messages();
        manager_->DeleteAllUnusedMaterials();
    }

    // The binary form: the byte of the second NAME keyword's id.
    const auto id = [](int number) { return std::string{char(number), '\0'}; };
    const auto str = [](const std::string& text) { return text + std::string(1, '\0'); };
    // PARAMETER NAME "stoneMap" TYPE SAMPLER_2D SIZE 1 DATA -1 FILE_NAME "..." END_OF_TEXTURE
    // END_OF_PARAMETER.
    const auto binaryValue = [&](const std::string& fileName) {
        return id(3) + id(1) + str("stoneMap") + id(9) + id(26) + id(33) + "\x01" + std::string(3, '\0') + id(34) +
               std::string(4, '\xff') + id(2) + str(fileName) + id(50) + id(35);
    };
    // MATERIAL 0 "m" PROGRAM EFFECT "stone" ENABLED PARAMETERS_BEGIN.
    const std::string head = "#!BIN#LIST#" + std::string(1, '\0') + id(1) + std::string(4, '\0') + str("m") + id(41) +
                             id(1) + str("stone") + id(6) + id(2);
    const std::string first = binaryValue("a.tga");
    const std::string bytes = head + first + binaryValue("A.TGA") + id(4) + id(5) + id(3) + id(2);
    std::string written, plain;
    EXPECT_EQ("first kept stoneMap byte " + std::to_string(head.size() + first.size() + 2) + "\n",
              Load(bytes, false, &written));
    Load(List(section(lower)), true, &plain);
    EXPECT_EQ(plain, written);
}

// The binary form notes the byte of the EFFECT keyword's id, or of the NAME keyword's id.
TEST_F(EffectSectionNotesTest, BinaryPlacesAreTheBytesOfTheKeywordIds) {
    using material_test::Bytes;
    const auto id = [](int value) { return std::string{char(value), '\0'}; };
    const auto str = [](const std::string& s) { return s + std::string(1, '\0'); };
    const auto int32 = [](int v) { return std::string{char(v), char(v >> 8), char(v >> 16), char(v >> 24)}; };
    const std::string header = "#!BIN#LIST#" + std::string(1, '\0');
    // MATERIAL 0 "m" PROGRAM, then the section's keywords (EFFECT 1, PARAMETERS_BEGIN 2, PARAMETER 3,
    // END_OF_PARAMETERS 4, END_OF_PROGRAM 5, ENABLED 6, DISABLED 7), END_OF_MATERIAL, END_OF_MATERIAL_LIST.
    const std::string head = id(1) + int32(0) + str("m") + id(41);
    const std::string first = id(1) + str("general") + id(6);
    const std::string second = id(1) + str("general") + id(7);
    const std::string paramHead = id(2) + id(3);
    const std::string name = id(1) + str("x");
    // NAME "x" NAME "tint" SEMANTIC COLOR TYPE FLOAT_VEC3 SIZE 1 DATA 0 1 0 END_OF_PARAMETER.
    const std::string rest = id(1) + str("tint") + id(2) + id(5) + id(9) + id(12) + id(33) + int32(1) + id(34) +
                             std::string(4, '\0') + Bytes("\0\0\x80\x3f") + std::string(4, '\0') + id(35);
    const std::string bytes = header + head + first + second + paramHead + name + rest + id(4) + id(5) + id(3) + id(2);
    std::string written;
    const size_t secondAt = header.size() + head.size() + first.size();
    const size_t nameAt = secondAt + second.size() + paramHead.size();
    EXPECT_EQ("repeated NAME byte " + std::to_string(nameAt) + "\nfirst kept general byte " + std::to_string(secondAt) +
                  "\n",
              Load(bytes, false, &written));
    std::string plain;
    Load(List("    EFFECT \"general\"\n    ENABLED\n    PARAMETERS_BEGIN\n" + Parameter(kTint) +
              "    END_OF_PARAMETERS\n"),
         true, &plain);
    EXPECT_EQ(plain, written);
}

}  // namespace
