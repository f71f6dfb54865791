// End-to-end tests of what both converters leave out on purpose: obsolete keywords, a mesh's
// own material or colour, an animated mesh's parent, the word in COUNT's place, a whole number
// written with a zero fraction, unused and repeated materials, coefficients that a texture's
// mode does not use. Each converts with 0 and one warning naming the input, the line of the
// left-out word and the word; its output is the output of the same model without that input,
// in every mode, and the text written converts to itself. What would be lost still fails with
// 3 and writes nothing. The rows that convert go through one batch run per converter; a
// conversion that fails ends its run, so each failing row has a run of its own, in one mode
// (tt, tb or a batch, in turn across the rows).

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <iterator>
#include <string>
#include <vector>

#include "MorvaneApp/ConverterTestSupport.h"
#include "MorvaneApp/SkinnedModelText.h"

namespace {

using converter_test::Contains;
using converter_test::WithCrLf;
using test_support::SProgramResult;

enum EModel { m_ship, m_boat, m_walker, m_walkerLegacy };

struct SModelCase {
    std::string what;
    EModel model;
    std::string anchor;   // the first place of these lines in the model (LF ends lines here)
    std::string with;     // in its place: the model holding the input left out
    std::string without;  // in its place: the same model without it; "": the anchor as it was
    std::string word;     // the warning names it, at the line where it first stands in with
    std::string reason;   // the warning's reason begins so; "": the conversion fails with 3
    // The other warnings of the model with the input, before and after the row's own, and the
    // warnings of the model without it ("<in>" stands for the file's name): what else the
    // row's edit leaves out.
    std::vector<std::string> before = {};
    std::vector<std::string> after = {};
    std::vector<std::string> plain = {};
};

// list with every "<in>" replaced by file.
std::vector<std::string> Named(std::vector<std::string> list, const std::string& file) {
    for (std::string& entry : list)
        for (size_t at = entry.find("<in>"); at != std::string::npos; at = entry.find("<in>", at + file.size()))
            entry.replace(at, 4, file);
    return list;
}

class LeftOutOnPurposeTest : public converter_test::ConverterTest {
protected:
    // Both examples' folders in the current one: each converter finds its own effect lists.
    void SetUp() override {
        ConverterTest::SetUp();
        const std::filesystem::path examples(MORVANE_EXAMPLES);
        for (const std::filesystem::path& folder : {examples, examples / "legacy"})
            std::filesystem::copy(folder, root_, std::filesystem::copy_options::recursive |
                                                     std::filesystem::copy_options::overwrite_existing);
    }

    static bool Legacy(EModel model) { return model == m_boat || model == m_walkerLegacy; }

    std::string ModelText(EModel model) {
        if (model == m_ship) return ReadTestFile("ship.txt");
        if (model == m_boat) return ReadTestFile("boat.txt");
        return converter_test::kSkinnedModelText;
    }

    // The row's model with its anchor replaced by replacement.
    std::string Edited(const SModelCase& c, const std::string& replacement) {
        const std::string anchor = WithCrLf(c.anchor);
        std::string text = ModelText(c.model);
        const size_t at = text.find(anchor);
        EXPECT_NE(std::string::npos, at) << c.what;
        if (at == std::string::npos) return text;
        return text.replace(at, anchor.size(), WithCrLf(replacement));
    }

    // The line (from 1) where the row's word first stands at or after the anchor's place.
    long long LineOfWord(const SModelCase& c, const std::string& text) {
        const size_t anchor = ModelText(c.model).find(WithCrLf(c.anchor));
        const size_t at = text.find(c.word, anchor);
        return 1 + std::count(text.begin(), text.begin() + long(at), '\n');
    }

    // The rows that convert, of one converter, in one batch: per row n the model without the
    // input (without<n>.txt) to text and binary, the model with it (in<n>.txt) to text and
    // binary, the text written to text again and the binary written back to text.
    void ExpectLeftOut(const char* program, const std::vector<SModelCase>& cases, const std::vector<size_t>& rows) {
        if (rows.empty()) return;
        converter_test::ConversionBatch batch;
        for (const size_t row : rows) {
            const SModelCase& c = cases[row];
            const std::string n = std::to_string(row);
            const std::string with = Edited(c, c.with);
            WriteTestFile("without" + n + ".txt", Edited(c, c.without.empty() ? c.anchor : c.without));
            WriteTestFile("in" + n + ".txt", with);
            // The input's conversions warn of what is left out, and of nothing else; no other
            // conversion warns at all.
            std::vector<std::string> warnings = Named(c.before, "in" + n + ".txt");
            warnings.push_back("\"in" + n + ".txt\": line " + std::to_string(LineOfWord(c, with)) + ", \"" + c.word +
                               "\", is left out: " + c.reason);
            for (const std::string& after : Named(c.after, "in" + n + ".txt")) warnings.push_back(after);
            const std::vector<std::string> plain = Named(c.plain, "without" + n + ".txt");
            batch.Add("tt", "without" + n + ".txt", "plain" + n + ".txt", c.what + ", the model without it", plain);
            batch.Add("tb", "without" + n + ".txt", "plain" + n + ".bin", c.what + ", the model without it", plain);
            batch.Add("tt", "in" + n + ".txt", "out" + n + ".txt", c.what + ", tt", warnings);
            batch.Add("tb", "in" + n + ".txt", "out" + n + ".bin", c.what + ", tb", warnings);
            batch.Add("tt", "out" + n + ".txt", "again" + n + ".txt", c.what + ", tt of what tt wrote");
            batch.Add("bt", "out" + n + ".bin", "back" + n + ".txt", c.what + ", bt of what tb wrote");
        }
        const SProgramResult run = batch.Run(program, root_.string());
        ASSERT_EQ(0, run.exitCode) << batch.StoppedAt(run);
        // Every warning stands at the line of its word.
        EXPECT_EQ("", converter_test::WarningsAwayFromTheirWords(run.out, root_)) << program;
        EXPECT_TRUE(batch.EachWarned(run)) << program;
        for (const size_t row : rows) {
            const SModelCase& c = cases[row];
            const std::string n = std::to_string(row);
            const std::string in = "in" + n + ".txt";
            const std::string warning = "<WARNING> \"" + in + "\": line " + std::to_string(LineOfWord(c, ReadTestFile(in))) +
                                        ", \"" + c.word + "\", is left out: ";
            const std::string plainText = ReadTestFile("plain" + n + ".txt");
            const std::string plainBinary = ReadTestFile("plain" + n + ".bin");
            const struct {
                const char* mode;
                std::string output;
                const std::string& expected;
            } kModes[] = {{"tt", "out" + n + ".txt", plainText}, {"tb", "out" + n + ".bin", plainBinary}};
            for (const auto& mode : kModes) {
                const std::string report = converter_test::ConversionReport(run.out, in, mode.output);
                const std::string context = c.what + ", " + mode.mode;
                EXPECT_TRUE(Contains(report, warning + c.reason)) << context << "\n" << warning << "\n" << report;
                // One warning per kind and word.
                EXPECT_EQ(1u, converter_test::CountOf(report, warning)) << context << "\n" << report;
                EXPECT_EQ(mode.expected, ReadTestFile(mode.output)) << context;
            }
            // What was written holds nothing left out: it converts to itself without a warning,
            // and its binary form back to it.
            const std::string again = converter_test::ConversionReport(run.out, "out" + n + ".txt", "again" + n + ".txt");
            EXPECT_FALSE(again.empty()) << c.what << "\n" << run.out;
            EXPECT_FALSE(Contains(again, "is left out")) << c.what << "\n" << again;
            EXPECT_EQ(plainText, ReadTestFile("again" + n + ".txt")) << c.what;
            EXPECT_EQ(plainText, ReadTestFile("back" + n + ".txt")) << c.what;
        }
    }

    // A row that fails: its mode (tt, tb, or tb in a batch) ends 3 naming the input and the
    // word, and writes nothing. A refusal ends the run it is in, and every mode reads the row
    // with one reader: so each row fails in one mode, the modes in turn across the rows.
    void ExpectLost(const char* program, const SModelCase& c, size_t row, size_t failing) {
        const std::string n = std::to_string(row);
        const std::string in = "in" + n + ".txt";
        WriteTestFile(in, Edited(c, c.with));
        converter_test::ConversionBatch batch;
        batch.Add("tb", in, "batch" + n + ".bin", c.what + ", tb in a batch");
        const struct {
            std::vector<std::string> command;  // empty: the batch
            std::string output;
        } kModes[] = {{{"tt", in, "out" + n + ".txt"}, "out" + n + ".txt"},
                      {{"tb", in, "out" + n + ".bin"}, "out" + n + ".bin"},
                      {{}, "batch" + n + ".bin"}};
        const auto& mode = kModes[failing % std::size(kModes)];
        const SProgramResult r = mode.command.empty() ? batch.Run(program, root_.string())
                                                      : test_support::RunProgram(program, mode.command, root_.string());
        const std::string context = c.what + ", " + (mode.command.empty() ? "batchfile" : mode.command[0]);
        EXPECT_EQ(3, r.exitCode) << context << "\n" << r.out;
        EXPECT_EQ("", converter_test::WarningsAwayFromTheirWords(r.out, root_)) << context;
        EXPECT_TRUE(Contains(r.out, "Unable to convert \"" + in + "\"")) << context << "\n" << r.out;
        EXPECT_TRUE(Contains(r.out, "\"" + c.word + "\"")) << context << "\n" << r.out;
        EXPECT_FALSE(Contains(r.out, "is left out")) << context << "\n" << r.out;
        EXPECT_FALSE(Exists(mode.output)) << context;
    }

    // The rows that convert go through one batch per converter; each row that fails through
    // the runs of its own.
    void ExpectEach(const std::vector<SModelCase>& cases) {
        for (const bool legacy : {false, true}) {
            const char* program = legacy ? MORVANE_LEGACY_PROGRAM : MORVANE_PROGRAM;
            std::vector<size_t> converting;
            size_t failing = legacy ? 1 : 0;  // the modes in turn across both converters' rows
            for (size_t row = 0; row < cases.size(); ++row) {
                if (Legacy(cases[row].model) != legacy) continue;
                if (!cases[row].reason.empty()) converting.push_back(row);
                else ExpectLost(program, cases[row], row, failing++);
            }
            ExpectLeftOut(program, cases, converting);
        }
    }
};

constexpr const char* kObsolete = "an obsolete keyword";
constexpr const char* kTable = "the model's material table gives the mesh its material";
constexpr const char* kUnused = "a value the engine does not use";
constexpr const char* kWhole = "a whole number written with a fraction";

// Obsolete material keywords, in both builds' material lists.
TEST_F(LeftOutOnPurposeTest, ObsoleteMaterialKeywords) {
    std::vector<SModelCase> cases;
    const struct {
        const char* entry;
        const char* word;
    } kEntries[] = {{"SPECULAR_COLOR 1 0 0", "SPECULAR_COLOR"}, {"AMBIENT_COLOR 0.2 0.2 0.2", "AMBIENT_COLOR"},
                    {"DIFFUSE_COLOR 1 1 1", "DIFFUSE_COLOR"},    {"SELF_ILLUM_COLOR 0 0 0", "SELF_ILLUM_COLOR"},
                    {"SPECULAR_LEVEL 0.5", "SPECULAR_LEVEL"},    {"FIXED_PASS 0 STARTS_AT 0", "FIXED_PASS"}};
    for (const auto& e : kEntries) {
        for (const EModel model : {m_ship, m_boat})
            cases.push_back({e.entry, model, "    BLENDMODE BM_NONE\n    ALPHATEST 0\n",
                             std::string("    BLENDMODE BM_NONE\n    ") + e.entry + "\n    ALPHATEST 0\n", "", e.word,
                             kObsolete});
    }
    ExpectEach(cases);
}

// A mesh's own MATERIAL and DEFAULT_COLOR, an animated mesh's PARENT, the word in COUNT's place
// and a whole number written with a zero fraction, in plain and animated meshes of both builds.
TEST_F(LeftOutOnPurposeTest, MeshEntries) {
    std::vector<SModelCase> cases;
    for (const EModel model : {m_ship, m_boat}) {
        const char* mesh = "MESH \"hull\"\n";
        cases.push_back({"MATERIAL in a mesh", model, mesh, "MESH \"hull\"\nMATERIAL 0 \"red\"\n", "", "MATERIAL", kTable});
        cases.push_back({"DEFAULT_COLOR in a mesh", model, mesh, "MESH \"hull\"\nDEFAULT_COLOR 1 0 0\n", "",
                         "DEFAULT_COLOR", kTable});
        cases.push_back({"an unknown word in COUNT's place", model, "COUNT ", "NUMBER ", "", "NUMBER", kUnused});
        cases.push_back({"a keyword in COUNT's place", model, "COUNT ", "VERTS ", "", "VERTS", kUnused});
    }
    cases.push_back({"a whole number with a zero fraction", m_ship, "COUNT 6\n", "COUNT 6.0\n", "", "6.0", kWhole});
    cases.push_back({"a whole number with a zero fraction", m_ship, "VERTS 8\n", "VERTS 8.000\n", "", "8.000", kWhole});
    cases.push_back({"a negative zero with a zero fraction", m_ship, "GROUP 0 TYPE_LIST\nCOUNT 6\n0 2",
                     "GROUP 0 TYPE_LIST\nCOUNT 6\n-0.0 2", "GROUP 0 TYPE_LIST\nCOUNT 6\n0 2", "-0.0", kWhole});
    for (const EModel model : {m_walker, m_walkerLegacy}) {
        cases.push_back({"PARENT of an animated mesh", model, "FIXED_VERTEX_ATTRIBS",
                         "PARENT \"root\"\nFIXED_VERTEX_ATTRIBS", "", "PARENT", kUnused});
        cases.push_back({"MATERIAL in an animated mesh", model, "FIXED_VERTEX_ATTRIBS",
                         "MATERIAL 0 \"red\"\nFIXED_VERTEX_ATTRIBS", "", "MATERIAL", kTable});
        cases.push_back({"DEFAULT_COLOR in an animated mesh", model, "FIXED_VERTEX_ATTRIBS",
                         "DEFAULT_COLOR 0 1 0\nFIXED_VERTEX_ATTRIBS", "", "DEFAULT_COLOR", kTable});
    }
    ExpectEach(cases);
}

// The material of a model's list itself: one no mesh uses, one equal to another under another
// name, a keyword whose last value is kept, coefficients the texture's mode does not use.
TEST_F(LeftOutOnPurposeTest, MaterialsAndTheirEntries) {
    std::vector<SModelCase> cases;
    for (const EModel model : {m_ship, m_boat}) {
        const std::string text = ModelText(model);
        // The first material of the list again, under another name, for the second mesh; the
        // second material is then used by no mesh, with and without the twin.
        std::string first = text.substr(text.find("  MATERIAL 0"));
        first = first.substr(0, first.find("  END_OF_MATERIAL\r\n") + std::strlen("  END_OF_MATERIAL\r\n"));
        first.erase(std::remove(first.begin(), first.end(), '\r'), first.end());
        std::string twin = first;
        twin.replace(twin.find("MATERIAL 0 \""), std::strlen("MATERIAL 0 \""), "MATERIAL 2 \"twin_");
        const std::string tableEnd = "END_OF_MATERIAL_LIST\nMATERIAL_TABLE\nMESH 0 USES 0\nMESH 1 USES ";
        // The second material, which the twin leaves to no mesh.
        const size_t second = text.find("  MATERIAL 1 \"") + std::strlen("  MATERIAL 1 \"");
        const std::string unused = "\"<in>\": line " +
                                   std::to_string(1 + std::count(text.begin(), text.begin() + long(second), '\n')) + ", \"" +
                                   text.substr(second, text.find('"', second) - second) +
                                   "\", is left out: no mesh uses this material";
        cases.push_back({"a material equal to one before it", model, tableEnd + "1\n",
                         twin + tableEnd + "2\n", tableEnd + "0\n", "twin_hull", "equal to a material before it",
                         {"Model \"<in>\": material 1 of its list is used by no mesh", unused}, {},
                         {"Model \"<in>\": material 1 of its list is used by no mesh", unused}});
        cases.push_back({"a material no mesh uses", model, "END_OF_MATERIAL_LIST\n",
                         "  MATERIAL 2 \"spare\"\n    BLENDMODE BM_DEFAULT\n    ALPHATEST 1\n  END_OF_MATERIAL\n"
                         "END_OF_MATERIAL_LIST\n",
                         "", "spare", "no mesh uses this material",
                         {"Model \"<in>\": material 2 of its list is used by no mesh"}});
        cases.push_back({"BLENDMODE given twice", model, "    BLENDMODE BM_NONE\n",
                         "    BLENDMODE BM_DEFAULT\n    BLENDMODE BM_NONE\n", "", "BLENDMODE", "given again"});
        cases.push_back({"ALPHATEST given twice", model, "    ALPHATEST 0\n", "    ALPHATEST 1\n    ALPHATEST 0\n", "",
                         "ALPHATEST", "given again"});
        cases.push_back({"coefficients a sphere map does not use", model, "      MODE MODULATE\n",
                         "      MODE MODULATE\n      TEX_GEN_S SPHERE_MAP\n      TEX_GEN_S_KOEFS 1 0 0 0\n",
                         "      MODE MODULATE\n      TEX_GEN_S SPHERE_MAP\n", "TEX_GEN_S_KOEFS", kUnused});
    }
    ExpectEach(cases);
}

// Values that restate what the model holds (a block's closing name or number, a written list
// position, a helper's type) and table rows of no mesh: written as the model holds them.
TEST_F(LeftOutOnPurposeTest, RestatedValuesAndRowsOfNoMesh) {
    constexpr const char* kRestated = "it restates a value of the model";
    std::vector<SModelCase> cases;
    for (const EModel model : {m_ship, m_boat}) {
        cases.push_back({"another name after END_OF_MESH", model, "END_OF_MESH \"hull\"\n", "END_OF_MESH \"other\"\n", "",
                         "END_OF_MESH", kRestated});
        cases.push_back({"another number after END_OF_GROUP", model, "END_OF_GROUP 0\n", "END_OF_GROUP 3\n", "",
                         "END_OF_GROUP", kRestated});
        cases.push_back({"another written list position", model, "  MATERIAL 1 \"", "  MATERIAL 7 \"", "", "MATERIAL",
                         kRestated});
        cases.push_back({"another name after END_OF_HELPER", model, "END_OF_HELPER \"mast_top\"\n",
                         "END_OF_HELPER \"mast\"\n", "", "END_OF_HELPER", kRestated});
        cases.push_back({"another type of a basic helper", model, "  TYPE 0\n", "  TYPE 3\n", "", "TYPE", kUnused});
        cases.push_back({"MATERIAL_REF in a mesh", model, "MESH \"hull\"\n", "MESH \"hull\"\nMATERIAL_REF 1\n", "",
                         "MATERIAL_REF", kTable});
        cases.push_back({"NO_MATERIAL_REF in a mesh", model, "MESH \"hull\"\n", "MESH \"hull\"\nNO_MATERIAL_REF\n", "",
                         "NO_MATERIAL_REF", kTable});
        cases.push_back({"a table row of no mesh", model, "END_OF_MATERIAL_TABLE\n",
                         "MESH 5 USES 0\nEND_OF_MATERIAL_TABLE\n", "", "MESH", kUnused});
    }
    cases.push_back({"another type of a bone helper", m_walker, "  TYPE 1\n", "  TYPE 0\n", "", "TYPE", kUnused});
    cases.push_back({"another name after END_OF_HELPER of a bone helper", m_walkerLegacy, "END_OF_HELPER \"muzzle\"\n",
                     "END_OF_HELPER \"gun\"\n", "", "END_OF_HELPER", kRestated});
    ExpectEach(cases);
}

// The same kind and word twice is one warning, at its first place, counting the places.
TEST_F(LeftOutOnPurposeTest, OneWarningPerKindAndWordCountsItsPlaces) {
    const std::string ship = ModelText(m_ship);
    std::string text = ship;
    for (const char* anchor : {"    BLENDMODE BM_NONE\r\n", "    BLENDMODE BM_DEFAULT\r\n"}) {
        const size_t at = text.find(anchor);
        ASSERT_NE(std::string::npos, at);
        text.insert(at + std::strlen(anchor), "    SPECULAR_COLOR 1 0 0\r\n");
    }
    text.insert(text.find("END_OF_MATERIAL\r\n"), "    DIFFUSE_COLOR 1 1 1\r\n");
    WriteTestFile("in.txt", text);
    const SProgramResult r = test_support::RunProgram(MORVANE_PROGRAM, {"tt", "in.txt", "out.txt"}, root_.string());
    ASSERT_EQ(0, r.exitCode) << r.out;
    EXPECT_EQ("", converter_test::WarningsAwayFromTheirWords(r.out, root_));
    EXPECT_TRUE(Contains(r.out, "<WARNING> \"in.txt\": line 19, \"SPECULAR_COLOR\", is left out: an obsolete keyword, "
                                "whose values the engine no longer uses (2 places in all)\n"))
        << r.out;
    EXPECT_TRUE(Contains(r.out, "<WARNING> \"in.txt\": line 27, \"DIFFUSE_COLOR\", is left out: an obsolete keyword, "
                                "whose values the engine no longer uses\n"))
        << r.out;
    EXPECT_EQ(ship, ReadTestFile("out.txt"));
}

// What would be lost still fails: a word where a number stands that is not the number read, a
// vertex type the mesh has no place for, a texture unit given twice, a stray word. Each row
// fails, a run of its own each, so the table is split by model.
std::vector<SModelCase> WhatWouldBeLost(EModel model) {
    return {{"a fraction where a whole number stands", model, "COUNT 6\n", "COUNT 6.5\n", "", "6.5", ""},
            {"an exponent where a whole number stands", model, "COUNT 6\n", "COUNT 6e0\n", "", "6e0", ""},
            {"a cut exponent", model, "COUNT 6\n", "COUNT 1e\n", "", "1e", ""},
            {"a word where a whole number stands", model, "COUNT 6\n", "COUNT NAN1\n", "", "NAN1", ""},
            {"a fraction of digits", model, "COUNT 6\n", "COUNT 6.01\n", "", "6.01", ""},
            {"another vertex type", model, "MESH \"hull\"\n", "MESH \"hull\"\nVERTEX_TYPE 2\n", "", "VERTEX_TYPE", ""},
            {"a stray word in a material", model, "    BLENDMODE BM_NONE\n", "    BLENDMODE BM_NONE\n    STRAY_WORD\n", "",
             "STRAY_WORD", ""}};
}

TEST_F(LeftOutOnPurposeTest, WhatWouldBeLostStillFailsInShip) { ExpectEach(WhatWouldBeLost(m_ship)); }
TEST_F(LeftOutOnPurposeTest, WhatWouldBeLostStillFailsInBoat) { ExpectEach(WhatWouldBeLost(m_boat)); }

}  // namespace
