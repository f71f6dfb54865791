// End-to-end tests of both converters on materials whose input the engine replaces with its
// own: a data-only material of a name given before (in the same list, with a texture of
// another spelling, or in a list before) is that material, with its texture; a texture's
// mipmap filter without mipmaps is written LINEAR. Each converts with 0 and one warning naming
// the input, the line and what goes; its output is the output of the model without it, and
// converts to itself without a warning. Each converter runs once, over a batch of all cases.

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "MorvaneApp/ConverterTestSupport.h"

namespace {

using converter_test::Contains;
using converter_test::CountOf;
using converter_test::LineOf;
using converter_test::WithCrLf;
using test_support::SProgramResult;

// A data-only model of two meshes. lists holds its material lists (each the lines between
// MATERIAL_LIST and END_OF_MATERIAL_LIST); the table and the first mesh follow the first list,
// the second mesh the last one, at position secondRow of it (the first mesh at 0).
std::string DataOnlyModel(const std::vector<std::string>& lists, int secondRow) {
    std::string text = "#!TXT#DUMMY_MODEL#\nDUMMY_MODEL \"box\"\nEXPORT_VERSION 5\nSOURCE_FILE \"#kstsave#\"\n";
    const auto mesh = [](const char* name) {
        return "MESH \"" + std::string(name) +
               "\"\nFIXED_VERTEX_ATTRIBS 7 3 0 0 0 0 0 0\nVERTS 3\n0 0 0\n1 0 0\n0 1 0\nGENERIC_ATTRIBS\n"
               "GENERIC_ATTRIBS_END\nPRIMITIVE_GEOMETRY_GROUPS 1\nGROUP 0 TYPE_LIST\nCOUNT 3\n0 1 2\nEND_OF_GROUP 0\n"
               "END_OF_MESH \"" + name + "\"\n";
    };
    text += "MATERIAL_LIST\n" + lists.front() + "END_OF_MATERIAL_LIST\n";
    text += "MATERIAL_TABLE\nMESH 0 USES 0\nMESH 1 USES " + std::to_string(secondRow) + "\nEND_OF_MATERIAL_TABLE\n";
    text += mesh("a");
    if (lists.size() > 1) text += "MATERIAL_LIST\n" + lists.back() + "END_OF_MATERIAL_LIST\n";
    text += mesh("b");
    return WithCrLf(text + "END_OF_MODEL\n");
}

std::string DataOnlyMaterial(int position, const char* name, const char* texture) {
    return "  MATERIAL " + std::to_string(position) + " \"" + name + "\"\n  TEXTURE 0\n    FILE_NAME \"" + texture +
           "\"\n  END_OF_TEXTURE\n  END_OF_MATERIAL\n";
}

struct SReplacedMaterialCase {
    std::string with;     // the model holding the input replaced
    std::string without;  // the same model without it
    std::string word;    // the warning names it, at the line where needle first stands in with
    std::string needle;
    std::string reason;   // the warning's reason begins so
    std::string message;  // printed as well, "" for none
};

class ReplacedMaterialValuesTest : public converter_test::ConverterTest {
protected:
    // Runs program once over a batch converting every case (in<i>.txt, and without<i>.txt as
    // the output expected), then every output again.
    void ExpectEach(const char* program, const std::vector<SReplacedMaterialCase>& cases) {
        converter_test::ConversionBatch batch;
        for (size_t i = 0; i < cases.size(); ++i) {
            const SReplacedMaterialCase& c = cases[i];
            const std::string n = std::to_string(i);
            WriteTestFile("in" + n + ".txt", c.with);
            WriteTestFile("without" + n + ".txt", c.without);
            // The input's conversions warn of what goes (after the engine's own message, when it
            // has one), and no other conversion warns at all.
            std::vector<std::string> warnings;
            if (!c.message.empty()) warnings.push_back(c.message.substr(std::strlen("<WARNING> "), c.message.size() - 11));
            warnings.push_back("\"in" + n + ".txt\": line " + std::to_string(LineOf(c.with, c.needle)) + ", \"" +
                               c.word + "\", is left out: " + c.reason);
            batch.Add("tt", "in" + n + ".txt", "out" + n + ".txt", c.word + ", tt", warnings);
            batch.Add("tb", "in" + n + ".txt", "out" + n + ".bin", c.word + ", tb", warnings);
            batch.Add("tt", "without" + n + ".txt", "plain" + n + ".txt", c.word + ", the model without it, tt");
            batch.Add("tb", "without" + n + ".txt", "plain" + n + ".bin", c.word + ", the model without it, tb");
        }
        for (size_t i = 0; i < cases.size(); ++i) {
            const std::string n = std::to_string(i);
            batch.Add("tt", "out" + n + ".txt", "again" + n + ".txt", cases[i].word + ", what tt wrote");
            batch.Add("bt", "out" + n + ".bin", "back" + n + ".txt", cases[i].word + ", what tb wrote");
        }
        const SProgramResult r = batch.Run(program, root_.string());
        EXPECT_EQ("", converter_test::WarningsAwayFromTheirWords(r.out, root_)) << program;
        ASSERT_EQ(0, r.exitCode) << program << "\n" << batch.StoppedAt(r);
        EXPECT_TRUE(batch.EachWarned(r)) << program;
        for (size_t i = 0; i < cases.size(); ++i) {
            const SReplacedMaterialCase& c = cases[i];
            const std::string n = std::to_string(i);
            const std::string warning = "<WARNING> \"in" + n + ".txt\": line " + std::to_string(LineOf(c.with, c.needle)) +
                                        ", \"" + c.word + "\", is left out: " + c.reason;
            // One warning, in each of the two modes.
            EXPECT_EQ(2u, CountOf(r.out, warning)) << program << " " << c.word << "\n" << warning << "\n" << r.out;
            for (const std::string& file : {"without" + n + ".txt", "out" + n + ".txt", "out" + n + ".bin"}) {
                EXPECT_FALSE(Contains(r.out, "<WARNING> \"" + file + "\"")) << program << " " << file << "\n" << r.out;
            }
            if (!c.message.empty()) {
                EXPECT_TRUE(Contains(r.out, c.message)) << program << "\n" << r.out;
            }
            const std::string plain = ReadTestFile("plain" + n + ".txt");
            EXPECT_EQ(plain, ReadTestFile("out" + n + ".txt")) << program << " " << c.word;
            EXPECT_EQ(ReadTestFile("plain" + n + ".bin"), ReadTestFile("out" + n + ".bin")) << program << " " << c.word;
            EXPECT_EQ(plain, ReadTestFile("again" + n + ".txt")) << program << " " << c.word;
            EXPECT_EQ(plain, ReadTestFile("back" + n + ".txt")) << program << " " << c.word;
        }
        EXPECT_FALSE(Contains(r.out, "both named")) << program << "\n" << r.out;
    }

    // Both converters' cases: the data-only materials and program's own example model with a
    // texture whose mipmap filter needs the mipmaps it switches off.
    std::vector<SReplacedMaterialCase> Cases(bool legacy) {
        constexpr const char* kSameName = "a data-only material is known by its name";
        const std::string stone = DataOnlyMaterial(0, "stone", "hull.tga");
        const std::string kept = DataOnlyModel({stone}, 0);
        std::vector<SReplacedMaterialCase> cases = {
            {DataOnlyModel({stone + DataOnlyMaterial(1, "stone", "glass.tga")}, 1), kept,
             "glass.tga of material 1 stone, as material 0", "MATERIAL 1", kSameName, ""},
            {DataOnlyModel({stone + DataOnlyMaterial(1, "stone", "HULL.TGA")}, 1), kept,
             "HULL.TGA of material 1 stone, as material 0", "MATERIAL 1", kSameName, ""},
            {DataOnlyModel({stone, DataOnlyMaterial(0, "stone", "glass.tga")}, 0), kept,
             "glass.tga of material 0 stone, as that of a list before",
             WithCrLf(DataOnlyMaterial(0, "stone", "glass.tga")), kSameName, ""},
        };
        const std::string model = ReadTestFile(legacy ? "boat.txt" : "ship.txt");
        const std::string filter = WithCrLf("      MIN_FILTER LINEAR_MIPMAP_LINEAR\n      ANISO_LEVEL 0\n      MIPMAP_ON\n");
        const auto replaced = [&](const char* minFilter) {
            std::string text = model;
            const size_t at = text.find(filter);
            EXPECT_NE(std::string::npos, at);
            if (at == std::string::npos) return text;
            return text.replace(at, filter.size(),
                                WithCrLf("      MIN_FILTER " + std::string(minFilter) + "\n      ANISO_LEVEL 0\n      MIPMAP_OFF\n"));
        };
        cases.push_back({replaced("NEAREST_MIPMAP_LINEAR"), replaced("LINEAR"), "NEAREST_MIPMAP_LINEAR",
                         "NEAREST_MIPMAP_LINEAR", "the engine replaces this value with its own",
                         // The engine's own message stays, beside the warning.
                         "<WARNING> mipmaps off, but filtering requres them!\n"});
        return cases;
    }
};

TEST_F(ReplacedMaterialValuesTest, ConvertWithOneWarningInBothConverters) {
    CopyBothExamples();
    ExpectEach(MORVANE_PROGRAM, Cases(false));
    // The older converter with its own effect list and example.
    ExpectEach(MORVANE_LEGACY_PROGRAM, Cases(true));
}

}  // namespace
