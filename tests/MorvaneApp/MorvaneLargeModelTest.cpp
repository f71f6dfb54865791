// A model whose arrays are long enough to be read and written in pieces on several threads
// goes through every conversion unchanged: the text the converter writes reads back to the
// same text and the same binary.
#include <gtest/gtest.h>

#include <string>

#include "MorvaneApp/ConverterTestSupport.h"

namespace {

using converter_test::CloudModelText;

using converter_test::TinyTga;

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
