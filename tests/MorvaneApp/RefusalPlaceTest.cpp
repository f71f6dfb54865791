// End-to-end: the converters name a refusal where it stands, in both forms, from the notes the
// engine's readers keep (the library's own tests check every place; these few runs prove the
// converters' wiring): a texture unit out of range at its TEXTURE by the unit as written, a
// count whose values the file does not hold at its keyword, and a file that ends anywhere else
// at its last line (its size in bytes) by the innermost block it ends inside, a data-only
// model's MATERIAL among them. Each failing conversion ends its run: one failure a run, two
// runs per form and converter.

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "MorvaneApp/ConverterTestSupport.h"
#include "support/ModelTexts.h"

namespace {

using converter_test::Contains;
using converter_test::ConversionBatch;
using converter_test::WithCrLf;

// A data-only model whose material's texture is the ship's.
const std::string kSign = test_support::SignModelText("hull.tga");

// The first lines of text, each with its line end.
std::string FirstLines(const std::string& text, int lines) {
    size_t at = 0;
    for (int i = 0; i < lines && at != std::string::npos; ++i) at = text.find('\n', at) + 1;
    return text.substr(0, at);
}

std::string WithInt(std::string bytes, size_t at, int value) {
    std::memcpy(&bytes[at], &value, sizeof value);
    return bytes;
}

class RefusalPlaceTest : public converter_test::ConverterTest {
protected:
    // Runs one failing conversion (after the whole ones before it in batch): it ends 3, writes
    // nothing and prints expected whole after "<LOAD_ERROR> ".
    void ExpectRefused(const std::string& program, const ConversionBatch& batch, const std::string& expected) {
        const std::vector<ConversionBatch::SOutcome> outcomes = batch.RunEach(program, root_.string());
        ASSERT_EQ(batch.Lines().size(), outcomes.size());
        for (size_t i = 0; i + 1 < outcomes.size(); ++i)
            EXPECT_EQ(0, outcomes[i].exitCode) << batch.Lines()[i].what << "\n" << outcomes[i].report;
        const ConversionBatch::SOutcome& last = outcomes.back();
        const ConversionBatch::SLine& line = batch.Lines().back();
        EXPECT_EQ(3, last.exitCode) << line.what << "\n" << last.report;
        EXPECT_TRUE(Contains(last.report, "<LOAD_ERROR> " + expected + "\n")) << line.what << "\n" << expected << "\n"
                                                                              << last.report;
        EXPECT_FALSE(Contains(last.report, "could not be read")) << line.what << "\n" << last.report;
        EXPECT_FALSE(Exists(line.out)) << line.what;
    }
};

TEST_F(RefusalPlaceTest, BothConvertersNameTheRefusalWhereItStandsInBothForms) {
    CopyBothExamples();
    const std::string ship = ReadTestFile("ship.txt");
    WriteTestFile("sign.txt", WithCrLf(kSign));
    // Line 8: "    TEXTURE 0" of the hull's material.
    const size_t texture = ship.find("    TEXTURE 0\r\n");
    ASSERT_EQ(FirstLines(ship, 7).size(), texture);
    for (const bool legacy : {false, true}) {
        SCOPED_TRACE(legacy ? "Morvane-legacy" : "Morvane");
        const std::string program = legacy ? MORVANE_LEGACY_PROGRAM : MORVANE_PROGRAM;
        const std::string unit = legacy ? "-1" : "16";
        std::string outOfRange = ship;
        outOfRange.replace(texture, 13, "    TEXTURE " + unit);
        WriteTestFile("unit.txt", outOfRange);
        // The binary forms are written in the first run, before its failing line.
        ConversionBatch first;
        first.Add("tb", "ship.txt", "ship.bin");
        first.Add("tb", "sign.txt", "sign.bin");
        first.Add("tt", "unit.txt", "unit.out.txt", "TEXTURE " + unit);
        ExpectRefused(program, first,
                      "Unable to convert \"unit.txt\": line 8, \"" + unit + "\", is not read into the model");

        // Cut after the last index line of the hull's first group, or inside the hull's
        // vertices (4 of its 8 read, room left for all 8 at their smallest).
        const std::string cut = legacy ? FirstLines(ship, 63) : FirstLines(ship, 73);
        WriteTestFile("cut.txt", cut);
        ConversionBatch second;
        second.Add("tb", "cut.txt", "cut.bin", "cut text");
        ExpectRefused(program, second,
                      legacy ? "Unable to convert \"cut.txt\": line 59, \"VERTS\", is not read into the model"
                             : "Unable to convert \"cut.txt\": line 73, the file ends inside MESH \"hull\"");

        const std::string shipBin = ReadTestFile("ship.bin");
        const std::string signBin = ReadTestFile("sign.bin");
        ASSERT_FALSE(shipBin.empty());
        ASSERT_FALSE(signBin.empty());
        // TEXTURE's id, its unit and FILE_NAME's id stand before the file name.
        const size_t hullTga = shipBin.find(std::string("hull.tga\0", 9));
        ASSERT_NE(std::string::npos, hullTga);
        ASSERT_EQ(std::string(4, '\0'), shipBin.substr(hullTga - 6, 4));
        WriteTestFile("unit.bin", WithInt(shipBin, hullTga - 6, 16));
        ConversionBatch third;
        third.Add("bt", "unit.bin", "unit.out.bin.txt", "TEXTURE 16, binary");
        ExpectRefused(program, third,
                      "Unable to convert \"unit.bin\": byte " + std::to_string(hullTga - 8) +
                          ", \"16\", is not read into the model");

        ConversionBatch fourth;
        if (legacy) {
            // The hull's first group: COUNT's id and its count stand before its six indices.
            const std::string indices("\x00\x00\x02\x00\x01\x00\x00\x00\x03\x00\x02\x00", 12);
            const size_t group = shipBin.find(indices);
            ASSERT_NE(std::string::npos, group);
            ASSERT_EQ(6, shipBin[group - 4]);
            WriteTestFile("count.bin", WithInt(shipBin, group - 4, 4000));
            fourth.Add("bt", "count.bin", "count.out.txt", "COUNT 4000, binary");
            ExpectRefused(program, fourth,
                          "Unable to convert \"count.bin\": byte " + std::to_string(group - 6) +
                              ", \"COUNT\", is not read into the model");
        } else {
            // Cut inside the data-only model's material, after its texture's file name.
            const size_t signTga = signBin.find(std::string("hull.tga\0", 9));
            ASSERT_NE(std::string::npos, signTga);
            WriteTestFile("sign.cut.bin", signBin.substr(0, signTga + 9));
            fourth.Add("bt", "sign.cut.bin", "sign.cut.txt", "data-only model cut in its material, binary");
            ExpectRefused(program, fourth,
                          "Unable to convert \"sign.cut.bin\": byte " + std::to_string(signTga + 9) +
                              ", the file ends inside MATERIAL \"board\"");
        }
    }
}

}  // namespace
