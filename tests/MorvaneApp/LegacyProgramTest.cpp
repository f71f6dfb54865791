// End-to-end tests of the older converter, Morvane-legacy: the built program runs in a folder
// holding the example's older effect list and shader files, on models the tests write.

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "MorvaneApp/ConverterTestSupport.h"

namespace {

using converter_test::Contains;
using converter_test::ConversionBatch;
using test_support::SProgramResult;

std::string CommandOutput(const std::string& command) {
    std::string out;
    if (FILE* pipe = popen(command.c_str(), "r")) {
        char buffer[4096];
        for (size_t n; (n = fread(buffer, 1, sizeof buffer, pipe)) > 0;) out.append(buffer, n);
        pclose(pipe);
    }
    return out;
}

// A material list of the older reader's form; body goes between the list's start and end.
std::string ModelWithMaterials(const std::string& materials) {
    return "#!TXT#MODEL#\n"
           "MODEL \"m\"\n"
           "EXPORT_VERSION 5\n"
           "SOURCE_FILE \"#kstsave#\"\n"
           "MATERIAL_LIST\n" +
           materials +
           "END_OF_MATERIAL_LIST\n"
           "MATERIAL_TABLE\n"
           "MESH 0 USES 0\n"
           "END_OF_MATERIAL_TABLE\n"
           "MESH \"quad\"\n"
           "FIXED_VERTEX_ATTRIBS 7 3 2 3 0 0 0 0\n"
           "VERTS 3\n"
           "0 0 0 0 0 0 0 1\n"
           "1 0 0 1 0 0 0 1\n"
           "0 1 0 0 1 0 0 1\n"
           "GENERIC_ATTRIBS\n"
           "GENERIC_ATTRIBS_END\n"
           "PRIMITIVE_GEOMETRY_GROUPS 1\n"
           "GROUP 0 TYPE_LIST\n"
           "COUNT 3\n"
           "0 1 2\n"
           "END_OF_GROUP 0\n"
           "END_OF_MESH \"quad\"\n"
           "END_OF_MODEL\n";
}

std::string Texture(int slot, const std::string& file) {
    return "    TEXTURE " + std::to_string(slot) + "\n      FILE_NAME \"" + file + "\"\n    END_OF_TEXTURE\n";
}

class LegacyProgramTest : public converter_test::ConverterTest {
protected:
    void SetUp() override {
        ConverterTest::SetUp();
        // The example's older effect list, shader files and textures.
        const std::filesystem::path example = std::filesystem::path(MORVANE_EXAMPLES) / "legacy";
        std::filesystem::copy(example, root_, std::filesystem::copy_options::recursive |
                                                  std::filesystem::copy_options::overwrite_existing);
    }
    SProgramResult RunLegacy(const std::vector<std::string>& args) {
        SProgramResult r = test_support::RunProgram(MORVANE_LEGACY_PROGRAM, args, root_.string());
        converter_test::DropStartUpReport(r.out);
        return r;
    }
    // The older converter's 1 x 1 fullscreen desktop finds no display mode of its size and
    // says so at start-up; nothing else may be reported.
    static void ExpectCleanLegacyRun(const std::string& out) {
        EXPECT_FALSE(Contains(out, "still registered")) << out;
        EXPECT_FALSE(Contains(out, "still used")) << out;
        EXPECT_FALSE(Contains(out, "<RLS_ASSERT>")) << out;
        EXPECT_FALSE(Contains(out, "<FATAL_ASSERT>")) << out;
    }
};

TEST_F(LegacyProgramTest, ExampleConvertsInAllThreeDirectionsAndTheBinaryRoundTripsByteForByte) {
    ConversionBatch batch;
    batch.Add("tb", "boat.txt", "boat.bin");
    batch.Add("bt", "boat.bin", "back.txt");
    batch.Add("tb", "back.txt", "again.bin");
    batch.Add("tt", "boat.txt", "same.txt");
    const SProgramResult r = batch.Run(MORVANE_LEGACY_PROGRAM, root_.string());
    ASSERT_EQ(0, r.exitCode) << batch.StoppedAt(r);
    ExpectCleanLegacyRun(r.out);
    EXPECT_TRUE(batch.EachWarned(r));
    // No music engine, and a sound engine that opens no device.
    EXPECT_FALSE(Contains(r.out, "MusicEngine")) << r.out;
    EXPECT_FALSE(Contains(r.out, "sound device")) << r.out;
    EXPECT_EQ(ReadTestFile("boat.txt"), ReadTestFile("back.txt"));
    EXPECT_EQ(ReadTestFile("boat.bin"), ReadTestFile("again.bin"));
    EXPECT_EQ(ReadTestFile("boat.txt"), ReadTestFile("same.txt"));
    // The mesh block carries no SIZE and its generic data in four-float slots per attribute.
    const std::string text = ReadTestFile("same.txt");
    EXPECT_FALSE(Contains(text, "SIZE 4")) << text;
    EXPECT_TRUE(Contains(text, "GEN_ATTR_VERT_DATA 1 16")) << text;
    EXPECT_TRUE(Contains(text, "BASIC_HELPER \"mast_top\"")) << text;
}

TEST_F(LegacyProgramTest, BatchRunsEveryCommand) {
    ConversionBatch batch;
    batch.Add("tb", "boat.txt", "one.bin");
    batch.Add("bt", "one.bin", "two.txt");
    const SProgramResult r = batch.Run(MORVANE_LEGACY_PROGRAM, root_.string());
    ASSERT_EQ(0, r.exitCode) << batch.StoppedAt(r);
    EXPECT_TRUE(batch.EachWarned(r));
    EXPECT_EQ(ReadTestFile("boat.txt"), ReadTestFile("two.txt"));
}

TEST_F(LegacyProgramTest, SingleTextureMaterialGetsTheDiffuseMapOnSlotZero) {
    WriteTestFile("one.txt", ModelWithMaterials("  MATERIAL 0 \"plain\"\n" + Texture(0, "boat.tga") +
                                                "  END_OF_MATERIAL\n"));
    const SProgramResult r = RunLegacy({"tt", "one.txt", "out.txt"});
    ASSERT_EQ(0, r.exitCode) << r.out;
    ExpectCleanLegacyRun(r.out);
    const std::string out = ReadTestFile("out.txt");
    EXPECT_TRUE(Contains(out, "EFFECT \"diffuseMap\"\r\n    ENABLED\r\n")) << out;
    EXPECT_TRUE(Contains(out, "NAME \"diffuseTex\"\r\n        SEMANTIC VALUE\r\n        TYPE SAMPLER_2D\r\n"
                              "        SIZE 1\r\n        DATA 0\r\n"))
        << out;
}

TEST_F(LegacyProgramTest, MapNamesAreCheckedAndOnlyReported) {
    struct SCase {
        const char* effect;
        const char* file;
        const char* report;  // null: none
    } cases[] = {
        {"glossMap", "wall_spec.tga", "huh? glossMapa nekonci na \"_specular\"? \"wall_spec.tga\""},
        {"glossMap", "wallspecular.tga", "huh? glossMapa nekonci na \"_specular\"? \"wallspecular.tga\""},
        {"glossMap", "wall_SPECULAR.tga", nullptr},
    };
    // One batch over the cases; each case's report is looked for in what its conversion wrote.
    // The case without a report goes last: its part of the output holds the shutdown's too.
    ConversionBatch batch;
    for (size_t i = 0; i < std::size(cases); ++i) {
        const SCase& c = cases[i];
        const std::string n = std::to_string(i);
        std::filesystem::copy_file("boat.tga", c.file, std::filesystem::copy_options::overwrite_existing);
        WriteTestFile("gloss" + n + ".txt",
                      ModelWithMaterials("  MATERIAL 0 \"wall\"\n" + Texture(0, "boat.tga") + Texture(1, c.file) +
                                         "    PROGRAM\n    EFFECT \"diffuseMap\"\n    EFFECT \"" + c.effect +
                                         "\"\n    END_OF_PROGRAM\n  END_OF_MATERIAL\n"));
        batch.Add("tt", "gloss" + n + ".txt", "out" + n + ".txt", c.file);
    }
    const SProgramResult r = batch.Run(MORVANE_LEGACY_PROGRAM, root_.string());
    EXPECT_EQ(0, r.exitCode) << batch.StoppedAt(r);
    for (size_t i = 0; i < std::size(cases); ++i) {
        const SCase& c = cases[i];
        const std::string out = batch.Report(r, i);
        EXPECT_TRUE(ConversionBatch::WarningsAre(out, {})) << c.file;
        EXPECT_TRUE(Exists("out" + std::to_string(i) + ".txt")) << c.file;
        if (c.report == nullptr) {
            EXPECT_FALSE(Contains(out, "glossMapa")) << c.file << out;
            ExpectCleanLegacyRun(out);
        } else {
            EXPECT_TRUE(Contains(out, c.report)) << c.file << out;
        }
    }
}

TEST_F(LegacyProgramTest, EffectListsAreResolvedAndFixedPassesCountedOverTheList) {
    const std::string second = "  MATERIAL 1 \"b\"\n    FIXED_PASS 1 STARTS_AT 0\n  END_OF_MATERIAL\n";
    // A gloss map's name must end in "_specular"; the example's deck texture serves as one.
    std::filesystem::copy_file("deck_shine.tga", "deck_specular.tga", std::filesystem::copy_options::overwrite_existing);
    const std::string first = "  MATERIAL 0 \"a\"\n" + Texture(0, "boat.tga") + Texture(1, "deck_specular.tga") +
                              "    PROGRAM\n    EFFECT \"diffuseMap\"\n    EFFECT \"diffuseMap\"\n"
                              "    EFFECT \"glossMap\"\n    DISABLED\n    EFFECT \"glossMap\"\n    ENABLED\n"
                              "    END_OF_PROGRAM\n  END_OF_MATERIAL\n";
    WriteTestFile("fx.txt", ModelWithMaterials(first));
    // Passes are counted over the whole list. No material writes its pass back: obsolete,
    // the passes are left out with a warning, and the list converts as it would without them.
    const std::string passFirst = first.substr(0, first.find("    PROGRAM"));
    WriteTestFile("passes.txt", ModelWithMaterials(passFirst + "    FIXED_PASS 0 STARTS_AT 3\n  END_OF_MATERIAL\n" + second));
    WriteTestFile("nopasses.txt", ModelWithMaterials(passFirst + "  END_OF_MATERIAL\n  MATERIAL 1 \"b\"\n  END_OF_MATERIAL\n"));
    // The first FIXED_PASS of a list must be pass 0: reported, and reading goes on.
    WriteTestFile("pass.txt", ModelWithMaterials(second));
    // What converts goes through one batch.
    ConversionBatch batch;
    batch.Add("tt", "fx.txt", "out.txt");
    batch.Add("tt", "passes.txt", "out2.txt");
    batch.Add("tt", "nopasses.txt", "out2b.txt");
    batch.Add("tt", "pass.txt", "out3.txt");
    const SProgramResult run = batch.Run(MORVANE_LEGACY_PROGRAM, root_.string());
    ASSERT_EQ(0, run.exitCode) << batch.StoppedAt(run);
    // Each conversion's warnings: the effect given again, the passes, and what the lists'
    // plain materials leave out.
    EXPECT_TRUE(ConversionBatch::WarningsAre(
        batch.Report(run, 0), {"\"fx.txt\": line 16, \"glossMap\", is left out: given again: the last value is kept"}));
    EXPECT_TRUE(ConversionBatch::WarningsAre(
        batch.Report(run, 1),
        {"Model \"passes.txt\": material 1 of its list is used by no mesh",
         "\"passes.txt\": line 13, \"FIXED_PASS\", is left out: an obsolete keyword, whose values the engine no longer "
         "uses (2 places in all)",
         "\"passes.txt\": line 15, \"b\", is left out: no mesh uses"}));
    EXPECT_TRUE(ConversionBatch::WarningsAre(
        batch.Report(run, 2), {"Model \"nopasses.txt\": material 1 of its list is used by no mesh",
                               "\"nopasses.txt\": line 14, \"b\", is left out: no mesh uses"}));
    EXPECT_TRUE(ConversionBatch::WarningsAre(
        batch.Report(run, 3),
        {"\"pass.txt\": line 6, \"MATERIAL\", is left out: it restates a value of the model",
         "\"pass.txt\": line 6, \"b\", is left out: ", "\"pass.txt\": line 7, \"FIXED_PASS\", is left out: an obsolete keyword"}));

    const std::string out = ReadTestFile("out.txt");
    EXPECT_TRUE(Contains(out, "EFFECT \"diffuseMap\"\r\n    ENABLED\r\n    EFFECT \"glossMap\"\r\n    ENABLED\r\n"))
        << out;
    EXPECT_FALSE(Contains(out, "DISABLED")) << out;

    const std::string passes = batch.Report(run, 1);
    EXPECT_FALSE(Contains(passes, "pass == fixedPass")) << passes;
    EXPECT_TRUE(Contains(passes, "\"FIXED_PASS\", is left out: an obsolete keyword")) << passes;
    EXPECT_TRUE(Contains(passes, "(2 places in all)")) << passes;
    EXPECT_EQ(ReadTestFile("out2b.txt"), ReadTestFile("out2.txt"));

    EXPECT_TRUE(Contains(batch.Report(run, 3), "pass == fixedPass")) << batch.Report(run, 3);
    EXPECT_TRUE(Exists("out3.txt"));

    // Another keyword in STARTS_AT's place is consumed: what it began is lost.
    WriteTestFile("badpass.txt", ModelWithMaterials("  MATERIAL 0 \"b\"\n    FIXED_PASS 0 TWO_SIDED 0\n  END_OF_MATERIAL\n"));
    const SProgramResult r = RunLegacy({"tt", "badpass.txt", "out4.txt"});
    EXPECT_EQ(3, r.exitCode) << r.out;
    EXPECT_TRUE(Contains(r.out, "\"TWO_SIDED\", is not read into the model")) << r.out;
    EXPECT_FALSE(Exists("out4.txt"));
}

TEST_F(LegacyProgramTest, TextureIndexOutsideTheSlotsFailsTheModel) {
    WriteTestFile("bad.txt", ModelWithMaterials("  MATERIAL 0 \"bad\"\n" + Texture(16, "boat.tga") +
                                                "  END_OF_MATERIAL\n"));
    const SProgramResult r = RunLegacy({"tb", "bad.txt", "out.bin"});
    EXPECT_EQ(3, r.exitCode) << r.out;
    EXPECT_TRUE(Contains(r.out, "invalid texture index!")) << r.out;
    EXPECT_FALSE(Exists("out.bin"));
}

TEST_F(LegacyProgramTest, ProgramSectionCutShortEndsWithALoadError) {
    WriteTestFile("cut.txt", "#!TXT#MODEL#\nMODEL \"m\"\nMATERIAL_LIST\n  MATERIAL 0 \"a\"\n    PROGRAM\n"
                             "    EFFECT \"diffuseMap\"\n    PARAMETERS_BEGIN\n");
    const SProgramResult r = RunLegacy({"tb", "cut.txt", "out.bin"});
    EXPECT_EQ(3, r.exitCode) << r.out;
    EXPECT_TRUE(Contains(r.out, "unexpected end of file in PROGRAM: \"cut.txt\"")) << r.out;
    EXPECT_FALSE(Exists("out.bin"));
}

TEST_F(LegacyProgramTest, EachBuildRefusesTheOtherBuildsEffectList) {
    // The current converter's list in the older converter's place.
    WriteTestFile("share/configs/shaders/effects.list",
                  converter_test::EffectList()
                      .insert(converter_test::EffectList().find("EFFECT_COMBINATIONS_END"),
                              "EFFECT_GROUP\r\nEFFECT_GROUP_END\r\n"));
    SProgramResult r = RunLegacy({"tt", "boat.txt", "out.txt"});
    EXPECT_TRUE(Contains(r.out, "<LOAD_ERROR> CProgramManager::LoadConfig Unexpected keyword: EFFECT_GROUP")) << r.out;

    // The older list in the current converter's place.
    std::filesystem::copy_file(std::filesystem::path(MORVANE_EXAMPLES) / "legacy/share/configs/shaders/effects.list",
                               "shaders/configs/general.list", std::filesystem::copy_options::overwrite_existing);
    r = Run({"tt", "boat.txt", "out.txt"});
    EXPECT_TRUE(Contains(r.out, "<LOAD_ERROR> CProgramManager::LoadConfig Unexpected keyword: EFFECT_COMBINATION"))
        << r.out;
}

// Under the other build's effect list (refused after what it declared first) neither
// converter knows the example's effects: each keeps the PROGRAM sections as read, says so, and
// the example comes back unchanged in both forms.
TEST_F(LegacyProgramTest, EachBuildKeepsTheEffectsItsEffectListDoesNotKnow) {
    WriteTestFile("share/configs/shaders/effects.list",
                  converter_test::EffectList()
                      .insert(converter_test::EffectList().find("EFFECT_COMBINATIONS_END"),
                              "EFFECT_GROUP\r\nEFFECT_GROUP_END\r\n"));
    // Each converter runs once: text to text, then to binary and back.
    // Every conversion warns of each effect of the example that the list does not know.
    const auto convert = [&](const char* program, const std::string& model,
                             const std::vector<std::string>& warnings) {
        ConversionBatch batch;
        batch.Add("tt", model, "out.txt");
        batch.Add("tb", model, "out.bin");
        batch.Add("bt", "out.bin", "back.txt");
        const SProgramResult r = batch.Run(program, root_.string());
        EXPECT_EQ(0, r.exitCode) << batch.StoppedAt(r);
        std::vector<std::string> reports;
        for (size_t i = 0; i < batch.Lines().size(); ++i) {
            reports.push_back(batch.Report(r, i));
            EXPECT_TRUE(ConversionBatch::WarningsAre(reports.back(), warnings)) << program << " " << batch.Lines()[i].what;
        }
        return reports;
    };
    // The example's two materials: the hull's and the deck's.
    std::vector<std::string> reports =
        convert(MORVANE_LEGACY_PROGRAM, "boat.txt",
                {"\"<in>\": <place>, \"diffuseMap\", is an effect not in the effect list: the PROGRAM section is kept "
                 "as read (2 places in all)",
                 "\"<in>\": <place>, \"diffuseTex\", is a parameter not in the effect list: the PROGRAM section is kept "
                 "as read (2 places in all)",
                 "\"<in>\": <place>, \"shineMap\", is an effect not in the effect list",
                 "\"<in>\": <place>, \"shine\", is a parameter not in the effect list",
                 "\"<in>\": <place>, \"shineTex\", is a parameter not in the effect list"});
    ASSERT_FALSE(HasFailure());
    EXPECT_TRUE(Contains(reports[0], "<WARNING> \"boat.txt\": line 21, \"diffuseMap\", is an effect not in the "
                                     "effect list: the PROGRAM section is kept as read")) << reports[0];
    EXPECT_EQ(ReadTestFile("boat.txt"), ReadTestFile("out.txt"));
    EXPECT_EQ(ReadTestFile("boat.txt"), ReadTestFile("back.txt"));

    const std::filesystem::path examples(MORVANE_EXAMPLES);
    for (const char* file : {"ship.txt", "hull.tga", "glass.tga"})
        std::filesystem::copy_file(examples / file, file, std::filesystem::copy_options::overwrite_existing);
    std::filesystem::copy_file(examples / "legacy/share/configs/shaders/effects.list", "shaders/configs/general.list",
                               std::filesystem::copy_options::overwrite_existing);
    std::filesystem::remove("out.txt");
    std::filesystem::remove("out.bin");
    std::filesystem::remove("back.txt");
    // The example's two materials, each with "general".
    reports = convert(MORVANE_PROGRAM, "ship.txt",
                      {"\"<in>\": <place>, \"general\", is an effect not in the effect list: the PROGRAM section is "
                       "kept as read (2 places in all)"});
    ASSERT_FALSE(HasFailure());
    EXPECT_TRUE(Contains(reports[0], "<WARNING> \"ship.txt\": line 21, \"general\", is an effect not in the effect list"))
        << reports[0];
    EXPECT_EQ(ReadTestFile("ship.txt"), ReadTestFile("out.txt"));
    EXPECT_EQ(ReadTestFile("ship.txt"), ReadTestFile("back.txt"));
}

TEST_F(LegacyProgramTest, ProgramLinksNoFlacAndExportsTheContainer) {
    EXPECT_FALSE(Contains(CommandOutput("ldd " MORVANE_LEGACY_PROGRAM), "libFLAC"));
    EXPECT_TRUE(Contains(CommandOutput("ldd " MORVANE_PROGRAM), "libFLAC"));
    const std::string exported = CommandOutput("nm -D --defined-only -C " MORVANE_LEGACY_PROGRAM);
    for (const char* member : {"nuk::CFatVirtualFileSystem::AddIdString(char const*)",
                               "nuk::CFatVirtualFileSystem::CFatVirtualFileSystem(char const*, int, long, long, int)",
                               "nuk::CFatVirtualFileSystem::CFatVirtualFileSystem(char const*, int)",
                               "nuk::CFatVirtualFileSystem::ReadContainer(int)"})
        EXPECT_TRUE(Contains(exported, member)) << member;
}

}  // namespace
