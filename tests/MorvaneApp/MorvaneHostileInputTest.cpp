// End-to-end tests of the converter on inputs that once lost data, hung or misled: textures
// whose images cannot be loaded or sit at units with gaps, texture files that are pipes,
// effects switched off by the file, list files with short or long lines, outputs that are
// dangling links or link loops, and floats that are not numbers.

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "MorvaneApp/ConverterTestSupport.h"
#include "support/ModelTexts.h"

namespace {

using converter_test::Contains;
using converter_test::ConversionBatch;
using converter_test::TinyTga;
using test_support::SProgramResult;


// A texture block as the writer writes it, at unit, for file (no FILE_NAME when empty), with
// the environment mode.
std::string TextureText(int unit, const std::string& file, const std::string& mode = "MODULATE") {
    return "    TEXTURE " + std::to_string(unit) + "\r\n" + (file.empty() ? "" : "      FILE_NAME \"" + file + "\"\r\n") +
           "      U_CLAMP V_CLAMP W_CLAMP\r\n"
           "      MAG_FILTER LINEAR\r\n"
           "      MIN_FILTER LINEAR_MIPMAP_LINEAR\r\n"
           "      ANISO_LEVEL 0\r\n"
           "      MIPMAP_ON\r\n"
           "      IMMUTABLE\r\n"
           "      MODE " + mode +
           "\r\n"
           "    END_OF_TEXTURE\r\n";
}

// The line (from 1) where word first stands in text.
int LineOfWord(const std::string& text, const std::string& word) {
    const size_t at = text.find(word);
    return at == std::string::npos ? 0 : 1 + int(std::count(text.begin(), text.begin() + long(at), '\n'));
}

// A model of one triangle mesh using one material whose body (between the MATERIAL line and
// END_OF_MATERIAL) is materialBody, in the writer's own form.
std::string ModelText(const std::string& materialBody) {
    return "#!TXT#MODEL#\r\n"
           "MODEL \"probe\"\r\n"
           "EXPORT_VERSION 5\r\n"
           "SOURCE_FILE \"#kstsave#\"\r\n"
           "MATERIAL_LIST\r\n"
           "  MATERIAL 0 \"skin\"\r\n" +
           materialBody +
           "  END_OF_MATERIAL\r\n"
           "END_OF_MATERIAL_LIST\r\n"
           "MATERIAL_TABLE\r\n"
           "MESH 0 USES 0\r\n"
           "END_OF_MATERIAL_TABLE\r\n"
           "MESH " +
           test_support::TriangleMeshText("tri") + "END_OF_MODEL\r\n";
}

// The effect section of a material naming only "general", switched on or off, as the writer
// writes it: with every parameter the effect declares.
std::string GeneralSection(const char* state) {
    return std::string("    PROGRAM\r\n"
                       "    EFFECT \"general\"\r\n"
                       "    ") + state +
           "\r\n"
           "    PARAMETERS_BEGIN\r\n" +
           converter_test::GeneralParameters("      ") +
           "    END_OF_PARAMETERS\r\n"
           "    END_OF_PROGRAM\r\n";
}

class MorvaneHostileInputTest : public converter_test::ConverterTest {
protected:
    static std::string Read(const std::string& name) { return ReadTestFile(name); }

    // Runs the converter, killed once the tests' patience has passed.
    SProgramResult RunBounded(const std::vector<std::string>& args) {
        return test_support::RunProgram(MORVANE_PROGRAM, args, root_.string());
    }

    struct SConversion {
        std::string mode, in, out;
    };

    // Writes text to in.txt and converts it text to text twice, then the further conversions,
    // all in one batch that must end 0: the first output must be the input, the second the
    // first. Every conversion (all of the same model) prints warnings and nothing else. Answers
    // each conversion's report: the further conversions' follow the first two.
    std::vector<std::string> ExpectTextComesBackUnchanged(const std::string& text,
                                                          const std::vector<SConversion>& further = {},
                                                          const std::vector<std::string>& warnings = {}) {
        WriteTestFile("in.txt", text);
        ConversionBatch batch;
        batch.Add("tt", "in.txt", "once.txt");
        batch.Add("tt", "once.txt", "twice.txt");
        for (const SConversion& c : further) batch.Add(c.mode, c.in, c.out);
        const SProgramResult r = batch.Run(MORVANE_PROGRAM, root_.string());
        EXPECT_EQ(0, r.exitCode) << batch.StoppedAt(r);
        EXPECT_EQ(text, Read("once.txt"));
        EXPECT_EQ(Read("once.txt"), Read("twice.txt"));
        std::vector<std::string> reports;
        for (size_t i = 0; i < batch.Lines().size(); ++i) {
            reports.push_back(batch.Report(r, i));
            EXPECT_TRUE(ConversionBatch::WarningsAre(reports.back(), warnings)) << batch.Lines()[i].what;
        }
        return reports;
    }
};

// ---- Textures --------------------------------------------------------------------------------

// Images the engine cannot read (an unknown extension, none, no name) keep their descriptors
// at their units like a missing image, and the others stay at theirs, gaps included.
TEST_F(MorvaneHostileInputTest, EveryTextureComesBackAtItsUnit) {
    WriteTestFile("wood.tga", TinyTga());
    const std::string material = "    REQUIRED_TEXCOORDS 5 0 0 0 0 0\r\n" + TextureText(0, "hull.png") +
                                 TextureText(1, "wood.tga", "DECAL") + TextureText(3, "noextension") +
                                 TextureText(5, "") + TextureText(7, "missing.tga", "REPLACE") +
                                 "    BLENDMODE BM_NONE\r\n"
                                 "    ALPHATEST 0\r\n";
    const std::vector<std::string> reports = ExpectTextComesBackUnchanged(
        ModelText(material), {{"tb", "in.txt", "out.bin"}, {"bt", "out.bin", "back.txt"}},
        {"\"<in>\": <place>, \"hull.png\", is a texture that can't be loaded: its descriptor is kept as read",
         "\"<in>\": <place>, \"noextension\", is a texture that can't be loaded",
         // A texture without a file name is named by its unit.
         "\"<in>\": <place>, \"5\", is a texture that can't be loaded",
         "\"<in>\": <place>, \"missing.tga\", is a texture that can't be loaded"});
    const std::string& toBinary = reports[2];
    EXPECT_TRUE(Contains(toBinary, "\"in.txt\": line " + std::to_string(LineOfWord(ModelText(material), "\"hull.png\"")) +
                                   ", \"hull.png\", is a texture that can't be loaded: its descriptor is "
                                   "kept as read\n")) << toBinary;
    EXPECT_TRUE(Contains(toBinary, "\"in.txt\": line " + std::to_string(LineOfWord(ModelText(material), "\"noextension\"")) +
                                   ", \"noextension\", is a texture that can't be loaded")) << toBinary;
    EXPECT_TRUE(Contains(toBinary, "\"in.txt\": line " + std::to_string(LineOfWord(ModelText(material), "TEXTURE 5")) +
                                   ", \"5\", is a texture that can't be loaded")) << toBinary;
    EXPECT_EQ(ModelText(material), Read("back.txt"));
}

// A lone texture at a later unit keeps it (and, being the only one, gets "general").
TEST_F(MorvaneHostileInputTest, LoneTextureAtALaterUnitStaysThere) {
    WriteTestFile("wood.tga", TinyTga());
    ExpectTextComesBackUnchanged(ModelText("    REQUIRED_TEXCOORDS 1 0\r\n" + TextureText(3, "wood.tga") +
                                           "    BLENDMODE BM_NONE\r\n"
                                           "    ALPHATEST 0\r\n" +
                                           GeneralSection("ENABLED")));
}

TEST_F(MorvaneHostileInputTest, UnitGivenTwiceIsALoadError) {
    WriteTestFile("wood.tga", TinyTga());
    WriteTestFile("in.txt", ModelText(TextureText(2, "wood.tga") + TextureText(2, "wood.tga", "DECAL") +
                                      "    BLENDMODE BM_NONE\r\n"));
    const SProgramResult r = Run({"tt", "in.txt", "out.txt"});
    EXPECT_EQ(3, r.exitCode) << r.out;
    EXPECT_TRUE(Contains(r.out, "TEXTURE 2 given twice in material list\nModel: \"in.txt\"")) << r.out;
    EXPECT_FALSE(Exists("out.txt"));
}

// A texture file that is a named pipe is refused without opening it (an open would wait for
// a writer for good); the conversion goes on as for a missing image.
TEST_F(MorvaneHostileInputTest, TextureFilesThatArePipesAreRefused) {
    ASSERT_EQ(0, mkfifo("hull.tga", 0600));
    ASSERT_EQ(0, mkfifo("hull.dds", 0600));
    const std::string material = "    REQUIRED_TEXCOORDS 2 0 0\r\n" + TextureText(0, "hull.tga") +
                                 TextureText(1, "hull.dds") +
                                 "    BLENDMODE BM_NONE\r\n"
                                 "    ALPHATEST 0\r\n";
    WriteTestFile("in.txt", ModelText(material));
    const SProgramResult r = RunBounded({"tt", "in.txt", "out.txt"});
    ASSERT_EQ(0, r.exitCode) << r.out;
    EXPECT_TRUE(Contains(r.out, "\"hull.tga\": not a regular file")) << r.out;
    EXPECT_TRUE(Contains(r.out, "\"hull.dds\": not a regular file")) << r.out;
    EXPECT_EQ(ModelText(material), Read("out.txt"));
}

// ---- Effects ---------------------------------------------------------------------------------

// A one-texture material that switches "general" off keeps it off; without effects it would
// get "general" switched on.
TEST_F(MorvaneHostileInputTest, EffectSwitchedOffStaysOff) {
    WriteTestFile("wood.tga", TinyTga());
    ExpectTextComesBackUnchanged(ModelText("    REQUIRED_TEXCOORDS 1 0\r\n" + TextureText(0, "wood.tga") +
                                           "    BLENDMODE BM_NONE\r\n"
                                           "    ALPHATEST 0\r\n" +
                                           GeneralSection("DISABLED")));
}

// A section naming an effect the effect list does not declare, beside "general", with a value
// of a parameter nobody declares and one of "general": the effect list takes what it knows
// and the section is written back whole, as it was read.
TEST_F(MorvaneHostileInputTest, EffectTheEffectListDoesNotKnowIsWrittenBackAsRead) {
    WriteTestFile("wood.tga", TinyTga());
    const std::string material = "    REQUIRED_TEXCOORDS 1 0\r\n" + TextureText(0, "wood.tga") +
                                 "    BLENDMODE BM_NONE\r\n"
                                 "    ALPHATEST 0\r\n"
                                 "    PROGRAM\r\n"
                                 "    EFFECT \"rust\"\r\n"
                                 "    ENABLED\r\n"
                                 "    EFFECT \"general\"\r\n"
                                 "    ENABLED\r\n"
                                 "    PARAMETERS_BEGIN\r\n" +
                                 test_support::ParameterText("      ", "rustMap", "VALUE", "SAMPLER_2D", 1, "0") +
                                 test_support::ParameterText("      ", "binormal", "VERT_ATTRIB_BINORMAL", "FLOAT", 3) +
                                 "    END_OF_PARAMETERS\r\n"
                                 "    END_OF_PROGRAM\r\n";
    const std::vector<std::string> reports = ExpectTextComesBackUnchanged(
        ModelText(material), {{"tb", "in.txt", "out.bin"}, {"bt", "out.bin", "back.txt"}},
        {"\"<in>\": <place>, \"rust\", is an effect not in the effect list: the PROGRAM section is kept as read",
         "\"<in>\": <place>, \"rustMap\", is a parameter not in the effect list: the PROGRAM section is kept as read"});
    const std::string& toBinary = reports[2];
    EXPECT_TRUE(Contains(toBinary, "<WARNING> \"in.txt\": line " + std::to_string(LineOfWord(ModelText(material), "\"rust\"")) +
                                   ", \"rust\", is an effect not in the effect list: the PROGRAM section is kept as read\n"))
        << toBinary;
    EXPECT_TRUE(Contains(toBinary, "<WARNING> \"in.txt\": line " + std::to_string(LineOfWord(ModelText(material), "\"rustMap\"")) +
                                   ", \"rustMap\", is a parameter not in the effect list: the PROGRAM section is kept as "
                                   "read\n"))
        << toBinary;
    EXPECT_EQ(ModelText(material), Read("back.txt"));
}

// ---- Batches ---------------------------------------------------------------------------------

// Each line is one command: a line of other than three words is a parse error naming it,
// found before its command runs; the lines before it have run, the ones after it do not.
TEST_F(MorvaneHostileInputTest, BatchLineOfOtherThanThreeWordsIsAParseError) {
    WriteTestFile("wood.tga", TinyTga());
    WriteTestFile("ship.txt", ModelText(TextureText(0, "wood.tga") + "    BLENDMODE BM_NONE\r\n"));
    struct SCase {
        std::string list;
        std::string report;
    };
    const SCase kCases[] = {
        {"tb ship.txt\ntt ship.txt b2.txt\n", "\"list.txt\", line 1: 2 words"},
        {"; converts\r\n\r\ntt ship.txt a.txt\r\ntt ship.txt b.txt tt\r\ntt ship.txt c.txt\r\n", "\"list.txt\", line 4: 4 words"},
        {"tt ship.txt a.txt\n   \nbt\n", "\"list.txt\", line 3: 1 words"},
    };
    for (const SCase& c : kCases) {
        for (const char* name : {"a.txt", "b.txt", "b2.txt", "c.txt", "tt", "tb"}) std::filesystem::remove(name);
        WriteTestFile("list.txt", c.list);
        const SProgramResult r = Run({"batchfile", "list.txt"});
        EXPECT_EQ(1, r.exitCode) << c.list << r.out;
        EXPECT_TRUE(Contains(r.out, c.report)) << c.list << r.out;
        EXPECT_TRUE(Contains(r.out, "Parse error in \"list.txt\"")) << r.out;
        EXPECT_EQ(Contains(c.list, "a.txt"), Exists("a.txt")) << c.list;
        for (const char* name : {"b.txt", "b2.txt", "c.txt", "tt", "tb"}) EXPECT_FALSE(Exists(name)) << c.list << name;
    }
}

// ---- Outputs ---------------------------------------------------------------------------------

// An output link to nothing is written through: the file it names is created and the link
// stays. Links that lead back to themselves are refused and stay as they are.
TEST_F(MorvaneHostileInputTest, OutputLinkToNothingIsWrittenThroughAndALoopIsRefused) {
    WriteTestFile("wood.tga", TinyTga());
    const std::string model = ModelText(TextureText(0, "wood.tga") + "    BLENDMODE BM_NONE\r\n");
    WriteTestFile("in.txt", model);
    std::filesystem::create_directory("made");
    std::filesystem::create_symlink("made/target.txt", "dangling.txt");
    std::filesystem::create_symlink("second.txt", "first.txt");
    std::filesystem::create_symlink("first.txt", "second.txt");

    SProgramResult r = Run({"tt", "in.txt", "dangling.txt"});
    ASSERT_EQ(0, r.exitCode) << r.out;
    EXPECT_TRUE(std::filesystem::is_symlink("dangling.txt"));
    ASSERT_TRUE(Exists("made/target.txt"));
    const std::string written = Read("made/target.txt");
    EXPECT_TRUE(Contains(written, "MODEL \"probe\"")) << written;

    r = Run({"tt", "in.txt", "first.txt"});
    EXPECT_EQ(3, r.exitCode) << r.out;
    EXPECT_TRUE(Contains(r.out, "\"first.txt\": its links lead back to themselves")) << r.out;
    EXPECT_TRUE(std::filesystem::is_symlink("first.txt"));
    EXPECT_TRUE(std::filesystem::is_symlink("second.txt"));
    for (const auto& entry : std::filesystem::directory_iterator("."))
        EXPECT_FALSE(Contains(entry.path().filename().string(), ".tmp")) << entry.path();
}

// ---- Numbers ---------------------------------------------------------------------------------

// A NaN is written "nan" whatever its sign, so that converting the output again gives the
// same bytes in every build.
TEST_F(MorvaneHostileInputTest, NaNIsWrittenTheSameWayEveryTime) {
    WriteTestFile("wood.tga", TinyTga());
    const std::string model = ModelText(TextureText(0, "wood.tga") + "    BLENDMODE BM_NONE\r\n    ALPHATEST 1\r\n"
                                        "    ALPHAFUNC GREATER\r\n    ALPHAREF -nan\r\n");
    WriteTestFile("in.txt", model);
    ConversionBatch batch;
    batch.Add("tt", "in.txt", "once.txt");
    batch.Add("tb", "once.txt", "once.bin");
    batch.Add("bt", "once.bin", "twice.txt");
    const SProgramResult r = batch.Run(MORVANE_PROGRAM, root_.string());
    ASSERT_EQ(0, r.exitCode) << batch.StoppedAt(r);
    EXPECT_TRUE(batch.EachWarned(r));
    const std::string once = Read("once.txt");
    EXPECT_TRUE(Contains(once, "ALPHAREF nan\r\n")) << once;
    EXPECT_EQ(once, Read("twice.txt"));
}

}  // namespace
