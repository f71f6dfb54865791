// End-to-end tests of both converters on helpers whose bone links carry pivots the reader has
// to take the scale out of (sheared, scaled, mirrored, singular), or that already are
// rotations down to rounding residues of a few 1e-08: a text output converted again is the
// same file, and the binary form written back as text is the text output.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "MorvaneApp/ConverterTestSupport.h"

namespace {

using test_support::SProgramResult;

// A model of one helper whose bone link is links (LINKINFO's body after LINK_TYPE).
std::string HelperModel(const std::string& links) {
    return "#!TXT#MODEL#\n"
           "MODEL \"m\"\n"
           "EXPORT_VERSION 5\n"
           "SOURCE_FILE \"#kstsave#\"\n"
           "MATERIAL_LIST\n"
           "END_OF_MATERIAL_LIST\n"
           "HELPER \"h\"\n"
           "  TYPE 1\n"
           "  LINKINFO LINK_TYPE " +
           links +
           " END_OF_LINKINFO\n"
           "  PIVOT 1 0 0 0 0 1 0 0 0 0 1 0 0 0 0 1\n"
           "END_OF_HELPER \"h\"\n"
           "END_OF_MODEL\n";
}

std::string NormalLink(const std::string& pivot) {
    return "NORMAL PARENT \"p\" PIVOT " + pivot + " END_OF_PARENT";
}

class MorvanePivotRoundTripTest : public converter_test::ConverterTest {
protected:
    void SetUp() override {
        ConverterTest::SetUp();
        // The older converter's effect list and shaders.
        std::filesystem::copy(std::filesystem::path(MORVANE_EXAMPLES) / "legacy" / "share", root_ / "share",
                              std::filesystem::copy_options::recursive);
    }
};

TEST_F(MorvanePivotRoundTripTest, TextOutputIsAFixpointAndTheBinaryFormGivesItBack) {
    const std::string kModels[] = {
        ReadTestFile(std::string(MORVANE_TEST_DATA) + "/fuzz/model/sheared-bone-pivot.txt"),
        HelperModel(NormalLink("1 0.5 0 0 0 1 0 0 0 0.25 1 0 5 6 7 1")),
        HelperModel(NormalLink("0 2 0 0 -2 0 0 0 0 0 2 0 0 0 0 1")),
        HelperModel(NormalLink("-1 0 0 0 0 1 0 0 0 0 1 0 0 0 0 1")),
        HelperModel(NormalLink("0 0 0 0 0 0 0 0 0 0 0 0 1 2 3 1")),
        HelperModel(NormalLink("0.8660254 0.5 0 0 -0.5 0.8660254 0 0 0 0 1 0 1 2 3 1")),
        HelperModel(NormalLink("1 2.808639e-08 -3e-08 0 -2.80864e-08 1 1e-07 0 3e-08 -1e-07 1 0 0 0 0 1")),
        HelperModel(NormalLink("nan 0 0 0 0 1 0 0 0 0 1 0 0 0 0 1")),
        HelperModel("SKIN BONES 2 BONE \"a\" PIVOT 0.3 1.7 -0.2 0 -1.1 0.4 0.9 0 0.6 -0.8 2.1 0 1 1 1 1 END_OF_BONE "
                    "BONE \"b\" PIVOT 3 0 0 0 0 3 0 0 0 0 -3 0 0 0 0 1 END_OF_BONE END_OF_BONES"),
    };
    // Every model warns once, at its first PIVOT, that the engine writes the pivot in its own
    // form, but the one that is a rotation down to residues and the NaN's.
    const bool kScaled[] = {true, true, true, true, true, true, false, false, true};
    ASSERT_EQ(std::size(kModels), std::size(kScaled));
    // One batch per converter: every model through tt twice, and through tb then bt.
    converter_test::ConversionBatch batch;
    for (size_t i = 0; i < std::size(kModels); ++i) {
        const std::string n = std::to_string(i);
        WriteTestFile("in" + n + ".txt", kModels[i]);
        const std::string& text = kModels[i];
        const std::string line =
            std::to_string(1 + std::count(text.begin(), text.begin() + long(text.find("PIVOT")), '\n'));
        std::vector<std::string> warnings;
        if (kScaled[i])
            warnings.push_back("\"in" + n + ".txt\": line " + line +
                               ", \"PIVOT\", is left out: the engine replaces this value with its own");
        batch.Add("tt", "in" + n + ".txt", "once" + n + ".txt", "model " + n + ", tt", warnings);
        batch.Add("tt", "once" + n + ".txt", "twice" + n + ".txt", "model " + n + ", tt of what tt wrote");
        batch.Add("tb", "in" + n + ".txt", "bin" + n + ".bin", "model " + n + ", tb", warnings);
        batch.Add("bt", "bin" + n + ".bin", "back" + n + ".txt", "model " + n + ", bt of what tb wrote");
    }
    for (const char* program : {MORVANE_PROGRAM, MORVANE_LEGACY_PROGRAM}) {
        for (size_t i = 0; i < std::size(kModels); ++i) {
            const std::string n = std::to_string(i);
            for (const std::string& output : {"once" + n + ".txt", "twice" + n + ".txt", "bin" + n + ".bin",
                                              "back" + n + ".txt"})
                std::filesystem::remove(output);
        }
        const SProgramResult r = batch.Run(program, root_.string());
        ASSERT_EQ(0, r.exitCode) << program << "\n" << batch.StoppedAt(r);
        // What the first conversions wrote converts without a warning.
        EXPECT_TRUE(batch.EachWarned(r)) << program;
        for (size_t i = 0; i < std::size(kModels); ++i) {
            const std::string n = std::to_string(i);
            const std::string once = ReadTestFile("once" + n + ".txt");
            EXPECT_NE(std::string::npos, once.find("PIVOT")) << program << " " << kModels[i];
            EXPECT_EQ(once, ReadTestFile("twice" + n + ".txt")) << program << " " << kModels[i];
            EXPECT_EQ(once, ReadTestFile("back" + n + ".txt")) << program << " " << kModels[i];
        }
    }
}

}  // namespace
