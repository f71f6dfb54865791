// A model whose arrays are long enough to be read and written in pieces on several threads
// goes through every conversion unchanged: the text the converter writes reads back to the
// same text and the same binary.
#include <gtest/gtest.h>

#include <cstdio>
#include <random>
#include <string>

#include "MorvaneApp/ConverterTestSupport.h"

namespace {

using converter_test::TinyTga;

// A textured model of one mesh: vertices on a random cloud (position, texture coordinates,
// normal), triangles over random vertices.
std::string CloudModelText(int vertices, int triangles) {
    std::mt19937 random(3);
    std::uniform_real_distribution<float> position(-100.f, 100.f), unit(-1.f, 1.f), coord(0.f, 1.f);
    std::uniform_int_distribution<int> index(0, vertices - 1);
    std::string text =
        "#!TXT#MODEL#\r\nMODEL \"cloud\"\r\nEXPORT_VERSION 5\r\nSOURCE_FILE \"#kstsave#\"\r\n"
        "MATERIAL_LIST\r\n  MATERIAL 0 \"skin\"\r\n    REQUIRED_TEXCOORDS 1 0\r\n    TEXTURE 0\r\n"
        "      FILE_NAME \"skin.tga\"\r\n    END_OF_TEXTURE\r\n  END_OF_MATERIAL\r\nEND_OF_MATERIAL_LIST\r\n"
        "MATERIAL_TABLE\r\nMESH 0 USES 0\r\nEND_OF_MATERIAL_TABLE\r\n"
        "MESH \"cloud\"\r\nFIXED_VERTEX_ATTRIBS 7 3 2 3 0 0 0 0\r\nVERTS " +
        std::to_string(vertices) + "\r\n";
    char row[256];
    for (int v = 0; v < vertices; ++v) {
        std::snprintf(row, sizeof row, "%.7g %.7g %.7g %.7g %.7g %.7g %.7g %.7g\r\n", position(random),
                      position(random), position(random), coord(random), coord(random), unit(random), unit(random),
                      unit(random));
        text += row;
    }
    text += "GENERIC_ATTRIBS\r\nGENERIC_ATTRIBS_END\r\nPRIMITIVE_GEOMETRY_GROUPS 1\r\nGROUP 0 TYPE_LIST\r\nCOUNT " +
            std::to_string(triangles * 3) + "\r\n";
    for (int t = 0; t < 3 * triangles; ++t) text += std::to_string(index(random)) + " ";
    return text + "\r\nEND_OF_GROUP 0\r\nEND_OF_MESH \"cloud\"\r\nEND_OF_MODEL\r\n";
}

class MorvaneLargeModelTest : public converter_test::ConverterTest {};

TEST_F(MorvaneLargeModelTest, ArraysInPiecesComeBackUnchanged) {
    // 160,000 floats and 150,000 indices: both arrays go through the pieces.
    WriteTestFile("cloud.txt", CloudModelText(20000, 50000));
    WriteTestFile("skin.tga", TinyTga());
    converter_test::ConversionBatch batch;
    batch.Add("tt", "cloud.txt", "written.txt");
    batch.Add("tt", "written.txt", "again.txt");
    batch.Add("tb", "written.txt", "cloud.bin");
    batch.Add("bt", "cloud.bin", "back.txt");
    batch.Add("tb", "cloud.txt", "direct.bin");
    const test_support::SProgramResult r = batch.Run(MORVANE_PROGRAM, root_.string());
    ASSERT_EQ(0, r.exitCode) << batch.StoppedAt(r);
    ExpectCleanShutdown(r);
    for (size_t i = 0; i < batch.Lines().size(); ++i)
        EXPECT_TRUE(converter_test::ConversionBatch::WarningsAre(batch.Report(r, i), {})) << batch.Lines()[i].what;
    const std::string written = ReadTestFile("written.txt");
    ASSERT_GT(written.size(), 2000000u);
    EXPECT_EQ(written, ReadTestFile("again.txt"));
    EXPECT_EQ(written, ReadTestFile("back.txt"));
    EXPECT_EQ(ReadTestFile("cloud.bin"), ReadTestFile("direct.bin"));
}

}  // namespace
