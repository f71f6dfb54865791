// End-to-end tests of both converters on example models whose materials give an entry twice: a
// texture unit (side by side, with the PROGRAM section between the two blocks, or inside that
// section), a parameter value, a keyword whose last value wins, a data-only material's name; and
// on one whose mesh gives a generic attribute of one parameter twice. A
// repeat that would replace or drop what the first one held fails the conversion with exit 3 and
// writes nothing; one that repeats the same value loses nothing and converts; a keyword whose
// last value wins, and a data-only material of a name given before (the engine knows it by its
// name), convert with a warning naming what goes; so does a custom blended material equal to
// one before it but for the parameter block it leaves to the defaults.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <iterator>
#include <string>
#include <vector>

#include "MorvaneApp/ConverterTestSupport.h"

namespace {

using converter_test::Contains;
using test_support::SProgramResult;

// The text of source from the first line starting with first up to the end of the first line
// after it that is last.
std::string Block(const std::string& source, const std::string& first, const std::string& last) {
    const size_t begin = source.find(first);
    const size_t end = begin == std::string::npos ? std::string::npos : source.find(last, begin);
    if (end == std::string::npos) return "";
    return source.substr(begin, end + last.size() - begin);
}

// source with piece put right after the first (or the last) marker.
std::string InsertAfter(const std::string& source, const std::string& marker, const std::string& piece,
                        bool lastMarker = false) {
    const size_t at = lastMarker ? source.rfind(marker) : source.find(marker);
    if (marker.empty() || piece.empty() || at == std::string::npos) return "";
    return source.substr(0, at + marker.size()) + piece + source.substr(at + marker.size());
}

std::string Replaced(std::string text, const std::string& from, const std::string& to) {
    const size_t at = text.find(from);
    return at == std::string::npos ? "" : text.replace(at, from.size(), to);
}

class MorvaneRepeatedEntryTest : public converter_test::ConverterTest {
protected:
    void SetUp() override {
        ConverterTest::SetUp();
        CopyBothExamples();
    }
    // Runs program; every warning or refusal it prints stands at the line of its word.
    SProgramResult RunProgram(const char* program, const std::vector<std::string>& args) {
        SProgramResult r = test_support::RunProgram(program, args, root_.string());
        EXPECT_EQ("", converter_test::WarningsAwayFromTheirWords(r.out, root_)) << program;
        return r;
    }
};

// The current converter's effect list declares "wind" for "general": two values of it.
std::string WindValue(const char* data) {
    return test_support::ParameterText("    ", "wind", "VERT_ATTRIB_GENERIC", "FLOAT", 4, data);
}

TEST_F(MorvaneRepeatedEntryTest, RepeatThatWouldLoseDataFailsInBothConverters) {
    const std::string ship = ReadTestFile("ship.txt");
    const std::string boat = ReadTestFile("boat.txt");
    const std::string shipHull = Block(ship, "    TEXTURE 0\r\n      FILE_NAME \"hull.tga\"", "    END_OF_TEXTURE\r\n");
    const std::string boatHull = Block(boat, "    TEXTURE 0\r\n      FILE_NAME \"boat.tga\"", "    END_OF_TEXTURE\r\n");
    const std::string deckShine = Block(boat, "    TEXTURE 1\r\n", "    END_OF_TEXTURE\r\n");
    const std::string shine = Block(boat, "      PARAMETER\r\n        NAME \"shine\"", "      END_OF_PARAMETER\r\n");
    const std::string otherShine = Replaced(shine, "DATA 0.5 0.5 0.5 1", "DATA 0.9 0.1 0.2 1");
    struct SCase {
        const char* what;
        const char* program;
        std::string model;
        const char* report;
    };
    const SCase kCases[] = {
        {"texture side by side", MORVANE_PROGRAM, InsertAfter(ship, shipHull, shipHull), "TEXTURE 0 given twice"},
        {"texture after PROGRAM", MORVANE_PROGRAM, InsertAfter(ship, "    END_OF_PROGRAM\r\n", shipHull),
         "TEXTURE 0 given twice"},
        {"parameter", MORVANE_PROGRAM,
         InsertAfter(ship, "    PARAMETERS_BEGIN\r\n", WindValue("0 0 0 1") + WindValue("1 0 0 1")),
         "parameter \"wind\" given twice with another value"},
        {"texture side by side", MORVANE_LEGACY_PROGRAM, InsertAfter(boat, boatHull, boatHull), "TEXTURE 0 given twice"},
        {"texture after PROGRAM", MORVANE_LEGACY_PROGRAM, InsertAfter(boat, "    END_OF_PROGRAM\r\n", deckShine, true),
         "TEXTURE 1 given twice"},
        {"texture after PROGRAM", MORVANE_LEGACY_PROGRAM, InsertAfter(ship, "    END_OF_PROGRAM\r\n", shipHull),
         "TEXTURE 0 given twice"},
        {"parameter", MORVANE_LEGACY_PROGRAM, InsertAfter(boat, shine, otherShine),
         "parameter \"shine\" given twice with another value"},
    };
    for (const SCase& c : kCases) {
        ASSERT_FALSE(c.model.empty()) << c.what;
        WriteTestFile("in.txt", c.model);
        for (const char* mode : {"tt", "tb"}) {
            const std::string out = std::string("out.") + mode;
            const SProgramResult r = RunProgram(c.program, {mode, "in.txt", out});
            EXPECT_EQ(3, r.exitCode) << c.program << " " << mode << ", " << c.what << "\n" << r.out;
            EXPECT_TRUE(Contains(r.out, std::string(c.report) + " in material list\nModel: \"in.txt\""))
                << c.program << " " << mode << ", " << c.what << "\n" << r.out;
            EXPECT_FALSE(Exists(out)) << c.program << " " << mode << ", " << c.what;
        }
    }
}

// A mesh feeds a parameter from one generic attribute: a section before VERTS giving "tangent"
// twice, without data, fails the conversion in both converters, in each its own form (the older
// one without SIZE), named at the second GENERIC_ATTRIB, and writes nothing.
TEST_F(MorvaneRepeatedEntryTest, GenericAttributeOfOneParameterGivenTwiceFailsInBothConverters) {
    const struct {
        const char* program;
        const char* model;
        const char* verts;  // the line of the first mesh's vertices
        const char* size;   // an attribute's SIZE line, in the form that has it
    } kCases[] = {{MORVANE_PROGRAM, "ship.txt", "VERTS 8\r\n", "    SIZE 4\r\n"},
                  {MORVANE_LEGACY_PROGRAM, "boat.txt", "VERTS 4\r\n", ""}};
    for (const auto& c : kCases) {
        const std::string attribute = "  GENERIC_ATTRIB\r\n    NAME \"tangent\"\r\n    SEMANTIC TANGENT\r\n"
                                      "    FULL_VERT_DATA\r\n" + std::string(c.size) + "  GENERIC_ATTRIB_END\r\n";
        std::string model = ReadTestFile(c.model);
        const size_t verts = model.find(c.verts);
        ASSERT_NE(std::string::npos, verts) << c.program;
        model.insert(verts, "GENERIC_ATTRIBS\r\n" + attribute + attribute + "GENERIC_ATTRIBS_END\r\n");
        WriteTestFile("in.txt", model);
        const size_t second = model.find("  GENERIC_ATTRIB\r\n", model.find("  GENERIC_ATTRIB\r\n", verts) + 1);
        const long long line = std::count(model.begin(), model.begin() + long(second), '\n') + 1;
        const SProgramResult r = RunProgram(c.program, {"tt", "in.txt", "out.txt"});
        EXPECT_EQ(3, r.exitCode) << c.program << "\n" << r.out;
        EXPECT_TRUE(Contains(r.out, "generic attribute given twice")) << c.program << "\n" << r.out;
        EXPECT_TRUE(Contains(r.out, "Unable to convert \"in.txt\": line " + std::to_string(line) +
                                        ", \"GENERIC_ATTRIB\", is not read into the model"))
            << c.program << "\n" << r.out;
        EXPECT_FALSE(Exists("out.txt")) << c.program;
    }
}

// A texture block inside the PROGRAM section is no part of it: the section's reader passes
// over its words, so the repeat is never read as a texture. Both converters refuse the model,
// naming the line of the block.
TEST_F(MorvaneRepeatedEntryTest, TextureBlockInsideTheProgramSectionFailsInBothConverters) {
    const std::string ship = ReadTestFile("ship.txt");
    const std::string shipHull = Block(ship, "    TEXTURE 0\r\n      FILE_NAME \"hull.tga\"", "    END_OF_TEXTURE\r\n");
    ASSERT_FALSE(shipHull.empty());
    const size_t at = ship.find("    END_OF_PARAMETERS\r\n");
    ASSERT_NE(std::string::npos, at);
    WriteTestFile("in.txt", ship.substr(0, at) + shipHull + ship.substr(at));
    for (const char* program : {MORVANE_PROGRAM, MORVANE_LEGACY_PROGRAM}) {
        for (const char* mode : {"tt", "tb"}) {
            const std::string out = std::string("out.") + mode;
            const SProgramResult r = RunProgram(program, {mode, "in.txt", out});
            EXPECT_EQ(3, r.exitCode) << program << " " << mode << "\n" << r.out;
            EXPECT_TRUE(Contains(r.out, "Unable to convert \"in.txt\": line 24, \"TEXTURE\", is not read into the model"))
                << program << " " << mode << "\n" << r.out;
            EXPECT_FALSE(Exists(out)) << program << " " << mode;
        }
    }
}

// A value given again as it was loses nothing: the model converts, written with it once.
TEST_F(MorvaneRepeatedEntryTest, ParameterRepeatedWithItsOwnValueConverts) {
    const std::string boat = ReadTestFile("boat.txt");
    const std::string shine = Block(boat, "      PARAMETER\r\n        NAME \"shine\"", "      END_OF_PARAMETER\r\n");
    ASSERT_FALSE(shine.empty());
    WriteTestFile("in.txt", InsertAfter(boat, shine, shine));
    const SProgramResult r = RunProgram(MORVANE_LEGACY_PROGRAM, {"tt", "in.txt", "out.txt"});
    ASSERT_EQ(0, r.exitCode) << r.out;
    EXPECT_EQ(boat, ReadTestFile("out.txt"));
}

// A keyword given again is read as its last value: the model converts, written with that value,
// and a warning names the line of the one left out.
TEST_F(MorvaneRepeatedEntryTest, KeywordWhoseLastValueWinsConvertsWithAWarning) {
    const std::string ship = ReadTestFile("ship.txt");
    const std::string boat = ReadTestFile("boat.txt");
    // In both examples the first material's TEXTURE 0 stands on line 8 and its block ends on line 17.
    const std::string twice = "    ALPHATEST 1\r\n    BLENDMODE BM_DEFAULT\r\n";
    const struct {
        const char* program;
        const std::string& model;  // unchanged
        std::string changed;
        std::vector<std::string> warnings;
    } kCases[] = {
        {MORVANE_PROGRAM, ship, InsertAfter(ship, "    END_OF_TEXTURE\r\n", twice),
         {"line 18, \"ALPHATEST\", is left out: given again: the last value is kept",
          "line 19, \"BLENDMODE\", is left out: given again: the last value is kept"}},
        {MORVANE_PROGRAM, ship, InsertAfter(ship, "    TEXTURE 0\r\n", "      FILE_NAME \"glass.tga\"\r\n"),
         {"line 9, \"FILE_NAME\", is left out: given again: the last value is kept"}},
        {MORVANE_LEGACY_PROGRAM, boat, InsertAfter(boat, "    END_OF_TEXTURE\r\n", twice),
         {"line 18, \"ALPHATEST\", is left out: given again: the last value is kept",
          "line 19, \"BLENDMODE\", is left out: given again: the last value is kept"}},
        {MORVANE_LEGACY_PROGRAM, boat, InsertAfter(boat, "    TEXTURE 0\r\n", "      FILE_NAME \"deck.tga\"\r\n"),
         {"line 9, \"FILE_NAME\", is left out: given again: the last value is kept"}},
    };
    // One batch per converter: per case k the model as the converter writes it unchanged, and
    // the changed one (in<k>.txt) to text and to binary.
    for (const char* program : {MORVANE_PROGRAM, MORVANE_LEGACY_PROGRAM}) {
        converter_test::ConversionBatch batch;
        for (size_t k = 0; k < std::size(kCases); ++k) {
            const auto& c = kCases[k];
            if (std::string(c.program) != program) continue;
            ASSERT_FALSE(c.changed.empty());
            const std::string n = std::to_string(k);
            WriteTestFile("unchanged" + n + ".txt", c.model);
            WriteTestFile("in" + n + ".txt", c.changed);
            batch.Add("tt", "unchanged" + n + ".txt", "written" + n + ".txt", program);
            std::vector<std::string> warnings;
            for (const std::string& warning : c.warnings) warnings.push_back("\"in" + n + ".txt\": " + warning);
            for (const char* mode : {"tt", "tb"})
                batch.Add(mode, "in" + n + ".txt", "out" + n + "." + mode, std::string(program) + " " + mode, warnings);
        }
        const SProgramResult r = batch.Run(program, root_.string());
        EXPECT_EQ("", converter_test::WarningsAwayFromTheirWords(r.out, root_)) << program;
        ASSERT_EQ(0, r.exitCode) << batch.StoppedAt(r);
        // Each conversion of a changed model warns of exactly what goes; the unchanged ones of nothing.
        EXPECT_TRUE(batch.EachWarned(r)) << program;
        for (size_t k = 0; k < std::size(kCases); ++k) {
            const auto& c = kCases[k];
            if (std::string(c.program) != program) continue;
            const std::string n = std::to_string(k);
            for (const char* mode : {"tt", "tb"}) {
                const std::string out = "out" + n + "." + mode;
                const std::string report = converter_test::ConversionReport(r.out, "in" + n + ".txt", out);
                for (const std::string& warning : c.warnings) {
                    EXPECT_TRUE(Contains(report, "<WARNING> \"in" + n + ".txt\": " + warning))
                        << program << " " << mode << "\n" << report;
                }
            }
            EXPECT_EQ(ReadTestFile("written" + n + ".txt"), ReadTestFile("out" + n + ".tt")) << program;
        }
    }
}

// Data-only materials are known by their name. A second one of a name with another texture is
// the first one, with its texture: the conversion ends 0 with a warning naming the texture
// that goes, its material and the one kept. With the same texture nothing but the entry is
// left out.
TEST_F(MorvaneRepeatedEntryTest, DataOnlyMaterialsOfOneNameAreTheFirstOneInBothConverters) {
    const auto model = [](const char* secondTexture) {
        std::string text = "#!TXT#DUMMY_MODEL#\r\nDUMMY_MODEL \"box\"\r\nEXPORT_VERSION 5\r\nSOURCE_FILE \"#kstsave#\"\r\n"
                           "MATERIAL_LIST\r\n"
                           "  MATERIAL 0 \"stone\"\r\n  TEXTURE 0\r\n    FILE_NAME \"hull.tga\"\r\n  END_OF_TEXTURE\r\n"
                           "  END_OF_MATERIAL\r\n";
        text += "  MATERIAL 1 \"stone\"\r\n  TEXTURE 0\r\n    FILE_NAME \"" + std::string(secondTexture) +
                "\"\r\n  END_OF_TEXTURE\r\n  END_OF_MATERIAL\r\n";  // line 11
        text += "END_OF_MATERIAL_LIST\r\nMATERIAL_TABLE\r\nMESH 0 USES 0\r\nMESH 1 USES 1\r\nEND_OF_MATERIAL_TABLE\r\n";
        for (const char* name : {"a", "b"})
            text += "MESH \"" + std::string(name) +
                    "\"\r\nFIXED_VERTEX_ATTRIBS 7 3 0 0 0 0 0 0\r\nVERTS 3\r\n0 0 0\r\n1 0 0\r\n0 1 0\r\n"
                    "GENERIC_ATTRIBS\r\nGENERIC_ATTRIBS_END\r\nPRIMITIVE_GEOMETRY_GROUPS 1\r\nGROUP 0 TYPE_LIST\r\n"
                    "COUNT 3\r\n0 1 2\r\nEND_OF_GROUP 0\r\nEND_OF_MESH \"" + name + "\"\r\n";
        return text + "END_OF_MODEL\r\n";
    };
    // One batch per converter: the model whose second material has another texture (in.txt)
    // to text and to binary, and the one whose second material has the same (same.txt) to text.
    WriteTestFile("in.txt", model("glass.tga"));
    WriteTestFile("same.txt", model("hull.tga"));
    converter_test::ConversionBatch batch;
    for (const char* mode : {"tt", "tb"})
        batch.Add(mode, "in.txt", std::string("out.") + mode, mode,
                  {"\"in.txt\": line 11, \"glass.tga of material 1 stone, as material 0\", is left out: a data-only "
                   "material is known by its name"});
    batch.Add("tt", "same.txt", "out.txt", "the same texture",
              {"\"same.txt\": line 11, \"stone\", is left out: equal to a material before it"});
    for (const char* program : {MORVANE_PROGRAM, MORVANE_LEGACY_PROGRAM}) {
        for (const char* out : {"out.tt", "out.tb", "out.txt"}) std::filesystem::remove(out);
        const SProgramResult r = batch.Run(program, root_.string());
        EXPECT_EQ("", converter_test::WarningsAwayFromTheirWords(r.out, root_)) << program;
        ASSERT_EQ(0, r.exitCode) << program << "\n" << batch.StoppedAt(r);
        EXPECT_TRUE(batch.EachWarned(r)) << program;
        for (const char* mode : {"tt", "tb"}) {
            const std::string out = std::string("out.") + mode;
            const std::string report = converter_test::ConversionReport(r.out, "in.txt", out);
            EXPECT_TRUE(Contains(report, "<WARNING> \"in.txt\": line 11, \"glass.tga of material 1 stone, as material 0\", "
                                         "is left out: a data-only material is known by its name"))
                << program << " " << mode << "\n" << report;
            EXPECT_FALSE(Contains(report, "both named")) << program << " " << mode << "\n" << report;
            EXPECT_TRUE(Exists(out)) << program << " " << mode;
        }
        const std::string first = ReadTestFile("out.tt");
        EXPECT_TRUE(Contains(first, "MESH 0 USES 0\r\nMESH 1 USES 0\r\n")) << program << "\n" << first;
        EXPECT_FALSE(Contains(first, "glass.tga")) << program << "\n" << first;
        const std::string report = converter_test::ConversionReport(r.out, "same.txt", "out.txt");
        EXPECT_TRUE(Contains(report, "<WARNING> \"same.txt\": line 11, \"stone\", is left out: equal to a material before it"))
            << program << "\n" << report;
        const std::string written = ReadTestFile("out.txt");
        EXPECT_TRUE(Contains(written, "MESH 0 USES 0\r\nMESH 1 USES 0\r\n")) << program << "\n" << written;
        EXPECT_FALSE(Contains(written, "MATERIAL 1")) << program << "\n" << written;
    }
}

// A custom blended material without its parameter block blends with the default parameters:
// it and one whose block gives them are one material, kept under the first name, the second
// left out with a warning and its meshes given the first. What is written converts to itself
// byte for byte, and no comparison reports anything.
TEST_F(MorvaneRepeatedEntryTest, CustomBlendingWithoutItsBlockIsTheDefaultBlockInBothConverters) {
    std::string text = "#!TXT#MODEL#\r\nMODEL \"glass\"\r\nEXPORT_VERSION 5\r\nSOURCE_FILE \"#kstsave#\"\r\n"
                       "MATERIAL_LIST\r\n"
                       "  MATERIAL 0 \"plain\"\r\n    BLENDMODE BM_CUSTOM\r\n    ALPHATEST 0\r\n  END_OF_MATERIAL\r\n"
                       "  MATERIAL 1 \"block\"\r\n    BLENDMODE BM_CUSTOM\r\n    BLEND_PARAMS_BEGIN\r\n"  // line 10
                       "      BLENDEQUATION FUNC_ADD\r\n      SRCRGB SRC_ALPHA\r\n      DSTRGB ONE_MINUS_SRC_ALPHA\r\n"
                       "      SRCALPHA SRC_ALPHA\r\n      DSTALPHA ONE_MINUS_SRC_ALPHA\r\n      BLENDCOLOR 0 0 0 0\r\n"
                       "    BLEND_PARAMS_END\r\n    ALPHATEST 0\r\n  END_OF_MATERIAL\r\n"
                       "END_OF_MATERIAL_LIST\r\nMATERIAL_TABLE\r\nMESH 0 USES 0\r\nMESH 1 USES 1\r\n"
                       "END_OF_MATERIAL_TABLE\r\n";
    for (const char* name : {"a", "b"})
        text += "MESH \"" + std::string(name) +
                "\"\r\nFIXED_VERTEX_ATTRIBS 7 3 0 0 0 0 0 0\r\nVERTS 3\r\n0 0 0\r\n1 0 0\r\n0 1 0\r\n"
                "GENERIC_ATTRIBS\r\nGENERIC_ATTRIBS_END\r\nPRIMITIVE_GEOMETRY_GROUPS 1\r\nGROUP 0 TYPE_LIST\r\n"
                "COUNT 3\r\n0 1 2\r\nEND_OF_GROUP 0\r\nEND_OF_MESH \"" + name + "\"\r\n";
    WriteTestFile("custom.txt", text + "END_OF_MODEL\r\n");
    converter_test::ConversionBatch batch;
    batch.Add("tt", "custom.txt", "first.txt", "the two materials",
              {"\"custom.txt\": line 10, \"block\", is left out: equal to a material before it"});
    batch.Add("tt", "first.txt", "second.txt", "what the first conversion wrote");
    for (const char* program : {MORVANE_PROGRAM, MORVANE_LEGACY_PROGRAM}) {
        for (const char* out : {"first.txt", "second.txt"}) std::filesystem::remove(out);
        const SProgramResult r = batch.Run(program, root_.string());
        EXPECT_EQ("", converter_test::WarningsAwayFromTheirWords(r.out, root_)) << program;
        ASSERT_EQ(0, r.exitCode) << program << "\n" << batch.StoppedAt(r);
        EXPECT_TRUE(batch.EachWarned(r)) << program;
        for (size_t line = 0; line < batch.Lines().size(); ++line)
            EXPECT_FALSE(Contains(batch.Report(r, line), "<RLS_ASSERT>")) << program << "\n" << batch.Report(r, line);
        const std::string first = ReadTestFile("first.txt");
        EXPECT_TRUE(Contains(first, "MESH 0 USES 0\r\nMESH 1 USES 0\r\n")) << program << "\n" << first;
        EXPECT_TRUE(Contains(first, "MATERIAL 0 \"plain\"\r\n    BLENDMODE BM_CUSTOM\r\n    BLEND_PARAMS_BEGIN\r\n"))
            << program << "\n" << first;
        EXPECT_FALSE(Contains(first, "\"block\"")) << program << "\n" << first;
        EXPECT_EQ(first, ReadTestFile("second.txt")) << program;
    }
}

}  // namespace
