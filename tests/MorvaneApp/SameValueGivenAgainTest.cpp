// End-to-end tests of both converters on material, texture and data-only list keywords given
// again with the value they held: nothing is lost, so each converts with 0 and no warning, and
// its output is the output of the model that gives the keyword once. Each converter runs once,
// over a batch of all cases.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "MorvaneApp/ConverterTestSupport.h"

namespace {

using converter_test::Contains;
using converter_test::WithCrLf;
using test_support::SProgramResult;

// A data-only model of one mesh whose material is material, a list entry's lines.
std::string DataOnlyModel(const std::string& material) {
    return WithCrLf("#!TXT#DUMMY_MODEL#\nDUMMY_MODEL \"box\"\nEXPORT_VERSION 5\nSOURCE_FILE \"#kstsave#\"\n"
                    "MATERIAL_LIST\n" + material + "END_OF_MATERIAL_LIST\nMATERIAL_TABLE\nMESH 0 USES 0\n"
                    "END_OF_MATERIAL_TABLE\nMESH \"a\"\nFIXED_VERTEX_ATTRIBS 7 3 0 0 0 0 0 0\nVERTS 3\n0 0 0\n"
                    "1 0 0\n0 1 0\nGENERIC_ATTRIBS\nGENERIC_ATTRIBS_END\nPRIMITIVE_GEOMETRY_GROUPS 1\n"
                    "GROUP 0 TYPE_LIST\nCOUNT 3\n0 1 2\nEND_OF_GROUP 0\nEND_OF_MESH \"a\"\nEND_OF_MODEL\n");
}

struct SSameValueCase {
    std::string twice;  // the model with a keyword given again alike
    std::string once;   // the same model with it once
};

class SameValueGivenAgainTest : public converter_test::ConverterTest {
protected:
    // Runs program once over a batch converting every case, both given twice and once, to
    // text and binary.
    void ExpectEach(const char* program, const std::vector<SSameValueCase>& cases) {
        converter_test::ConversionBatch batch;
        for (size_t i = 0; i < cases.size(); ++i) {
            const std::string n = std::to_string(i);
            WriteTestFile("twice" + n + ".txt", cases[i].twice);
            WriteTestFile("once" + n + ".txt", cases[i].once);
            batch.Add("tt", "twice" + n + ".txt", "out" + n + ".txt", "case " + n + ", given twice, tt");
            batch.Add("tb", "twice" + n + ".txt", "out" + n + ".bin", "case " + n + ", given twice, tb");
            batch.Add("tt", "once" + n + ".txt", "plain" + n + ".txt", "case " + n + ", given once, tt");
            batch.Add("tb", "once" + n + ".txt", "plain" + n + ".bin", "case " + n + ", given once, tb");
        }
        const SProgramResult r = batch.Run(program, root_.string());
        ASSERT_EQ(0, r.exitCode) << program << "\n" << batch.StoppedAt(r);
        for (size_t i = 0; i < batch.Lines().size(); ++i)
            EXPECT_TRUE(converter_test::ConversionBatch::WarningsAre(batch.Report(r, i), {}))
                << program << ": " << batch.Lines()[i].what;
        EXPECT_FALSE(Contains(r.out, "is left out")) << program << "\n" << r.out;
        EXPECT_FALSE(Contains(r.out, "given again")) << program << "\n" << r.out;
        for (size_t i = 0; i < cases.size(); ++i) {
            const std::string n = std::to_string(i);
            EXPECT_EQ(ReadTestFile("plain" + n + ".txt"), ReadTestFile("out" + n + ".txt")) << program << "\n"
                                                                                          << cases[i].twice;
            EXPECT_EQ(ReadTestFile("plain" + n + ".bin"), ReadTestFile("out" + n + ".bin")) << program << "\n"
                                                                                          << cases[i].twice;
        }
    }

    // The example model with each of its material and texture lines given twice, one case
    // each, and data-only materials with a FILE_NAME or a TEXTURE block given twice.
    std::vector<SSameValueCase> Cases(bool legacy) {
        const std::string model = ReadTestFile(legacy ? "boat.txt" : "ship.txt");
        std::vector<SSameValueCase> cases;
        const std::string fileName = std::string("      FILE_NAME \"") + (legacy ? "boat" : "hull") + ".tga\"\n";
        for (const std::string& line :
             {std::string("    BLENDMODE BM_NONE\n"), std::string("    ALPHATEST 0\n"),
              std::string("    REQUIRED_TEXCOORDS 1 0\n"), fileName, std::string("      U_CLAMP V_CLAMP W_CLAMP\n"),
              std::string("      MAG_FILTER LINEAR\n"), std::string("      MIN_FILTER LINEAR_MIPMAP_LINEAR\n"),
              std::string("      ANISO_LEVEL 0\n"), std::string("      MIPMAP_ON\n"), std::string("      IMMUTABLE\n"),
              std::string("      MODE MODULATE\n")}) {
            const std::string once = WithCrLf(line);
            const size_t at = model.find(once);
            EXPECT_NE(std::string::npos, at) << line;
            if (at == std::string::npos) continue;
            std::string twice = model;
            cases.push_back({twice.insert(at, once), model});
        }
        const std::string texture = "  TEXTURE 0\n    FILE_NAME \"hull.tga\"\n  END_OF_TEXTURE\n";
        cases.push_back({DataOnlyModel("  MATERIAL 0 \"stone\"\n  TEXTURE 0\n    FILE_NAME \"hull.tga\"\n"
                                       "    FILE_NAME \"hull.tga\"\n  END_OF_TEXTURE\n  END_OF_MATERIAL\n"),
                         DataOnlyModel("  MATERIAL 0 \"stone\"\n" + texture + "  END_OF_MATERIAL\n")});
        cases.push_back({DataOnlyModel("  MATERIAL 0 \"stone\"\n" + texture + texture + "  END_OF_MATERIAL\n"),
                         DataOnlyModel("  MATERIAL 0 \"stone\"\n" + texture + "  END_OF_MATERIAL\n")});
        return cases;
    }
};

TEST_F(SameValueGivenAgainTest, ConvertWithoutWarningAsTheModelGivenOnce) {
    CopyBothExamples();
    ExpectEach(MORVANE_PROGRAM, Cases(false));
    // The older converter with its own effect list and example.
    ExpectEach(MORVANE_LEGACY_PROGRAM, Cases(true));
}

}  // namespace
