// End-to-end: an image embedded in a material's texture, through both converters. An image
// kept converts with 0, and a MAX_LEVEL the image replaces (one level, MIPMAPPED FALSE) gets
// its warning; an image whose header its reader refuses refuses the model (3) at the keyword,
// after the reader's own message, and nothing is written. A data-only material whose texture
// file is such an image keeps its file name, with its warning: the file is no part of the
// model. The library's tests read every header of the table (EmbeddedImageReading.h); these
// few conversions prove the converters' wiring, one run per converter.

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "MorvaneApp/ConverterTestSupport.h"
#include "support/EmbeddedImageRows.h"
#include "support/ModelTexts.h"

namespace {

using converter_test::Contains;
using converter_test::ConversionBatch;
using converter_test::WithCrLf;

class EmbeddedImageConversionTest : public converter_test::ConverterTest {
protected:
    // The example model with row's image embedded in its first texture, after its FILE_NAME
    // line; *line receives the line (from 1) of the block's first line.
    std::string WithImage(const std::string& model, const embedded_image::SImage& image, long long* line) {
        const size_t fileName = model.find("      FILE_NAME ");
        EXPECT_NE(std::string::npos, fileName);
        const size_t next = model.find('\n', fileName) + 1;
        *line = 1 + std::count(model.begin(), model.begin() + long(next), '\n');
        return model.substr(0, next) + WithCrLf("      RAW_IMAGE " + embedded_image::Text(image, "      ")) +
               model.substr(next);
    }

    void ExpectConversions(const char* program, const std::string& model, const char* refusedMode) {
        const std::vector<embedded_image::SRow> rows = embedded_image::Rows();
        const embedded_image::SRow& kept = embedded_image::Row(rows, "as written");
        const embedded_image::SRow& replaced = embedded_image::Row(rows, "MAX_LEVEL 5");
        const embedded_image::SRow& refused = embedded_image::Row(rows, "ALGN_BYTE_WIDTH 4");
        long long line = 0;
        embedded_image::SPlaces places;
        embedded_image::Text(replaced.image, "", &places);
        WriteTestFile("kept.txt", WithImage(model, kept.image, &line));
        WriteTestFile("max.txt", WithImage(model, replaced.image, &line));
        WriteTestFile("refused.txt", WithImage(model, refused.image, &line));
        // The image of the refused row as a file of its own, a data-only material's texture.
        WriteTestFile("bad.rawImage", "#!TXT##\n" + embedded_image::Text(refused.image, ""));
        WriteTestFile("sign.txt", test_support::SignModelText("bad.rawImage"));

        const std::string maxLevel = "\"max.txt\": line " + std::to_string(line + (long long)places.Of("MAX_LEVEL")) +
                                     ", \"MAX_LEVEL\", is left out: the engine replaces this value with its own";
        ConversionBatch batch;
        batch.Add("tt", "kept.txt", "kept.out.txt", "the image as written");
        batch.Add("tt", "max.txt", "max.out.txt", "MAX_LEVEL 5, tt", {maxLevel});
        batch.Add("tb", "max.txt", "max.bin", "MAX_LEVEL 5, tb", {maxLevel});
        batch.Add("bt", "max.bin", "max.back.txt", "what tb wrote of MAX_LEVEL 5");
        batch.Add("tt", "sign.txt", "sign.out.txt", "a data-only material's texture file refused",
                  {"\"sign.txt\": line 6, \"bad.rawImage\", is a texture that can't be loaded"});
        batch.Add(refusedMode, "refused.txt", "refused.out", "ALGN_BYTE_WIDTH 4");
        const std::vector<ConversionBatch::SOutcome> outcomes = batch.RunEach(program, root_.string());
        ASSERT_EQ(batch.Lines().size(), outcomes.size());
        for (size_t i = 0; i + 1 < outcomes.size(); ++i)
            EXPECT_EQ(0, outcomes[i].exitCode) << batch.Lines()[i].what << "\n" << outcomes[i].report;
        EXPECT_TRUE(batch.EachWarned(outcomes)) << program;

        // The image is written whole; MAX_LEVEL as the image has it.
        const std::string written = ReadTestFile("kept.out.txt");
        EXPECT_TRUE(Contains(written, "IMG_DATA 16")) << written;
        EXPECT_EQ(written, ReadTestFile("max.out.txt"));
        EXPECT_EQ(written, ReadTestFile("max.back.txt"));
        EXPECT_TRUE(Contains(ReadTestFile("sign.out.txt"), "FILE_NAME \"bad.rawImage\""));

        const ConversionBatch::SOutcome& last = outcomes.back();
        EXPECT_EQ(3, last.exitCode) << last.report;
        EXPECT_TRUE(Contains(last.report, "<LOAD_ERROR> in RAW IMAGE bad ALGN_BYTE_WIDTH: \"refused.txt\"\n"))
            << last.report;
        embedded_image::Text(refused.image, "", &places);
        EXPECT_TRUE(Contains(last.report, "<LOAD_ERROR> Unable to convert \"refused.txt\": line " +
                                              std::to_string(line + (long long)places.Of("ALGN_BYTE_WIDTH")) +
                                              ", \"ALGN_BYTE_WIDTH\", is not read into the model\n"))
            << last.report;
        EXPECT_FALSE(Exists("refused.out"));
    }
};

TEST_F(EmbeddedImageConversionTest, KeptOrRefusedWithTheModelInBothConverters) {
    CopyBothExamples();
    ExpectConversions(MORVANE_PROGRAM, ReadTestFile("ship.txt"), "tt");
    ExpectConversions(MORVANE_LEGACY_PROGRAM, ReadTestFile("boat.txt"), "tb");
}

}  // namespace
