// End-to-end tests of the converter on skinned models: helpers that follow bones, animated
// meshes of one and of several bones; exact bytes in both directions, and refused bone links.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "MorvaneApp/ConverterTestSupport.h"
#include "MorvaneApp/SkinnedModelText.h"

namespace {

using converter_test::Bin;
using converter_test::Contains;
using converter_test::ConversionBatch;
using test_support::SProgramResult;

// cos(pi/2) as the pivot's scale removal leaves it: the rounding of a quarter turn.
constexpr float kQuarterCos = -0x1.777a5cp-25f;

// A model as an exporter writes it: a helper on bone "hand" whose pivot turns a quarter and
// scales by 2, a leg blending two bones (one pivot scaled), a hat of one bone.
const char kAuthored[] =
    "MODEL \"walker\"\r\n"
    "MATERIAL_LIST END_OF_MATERIAL_LIST\r\n"
    "HELPER \"muzzle\" TYPE 1 PIVOT 1 0 0 5 0 1 0 6 0 0 1 7 0 0 0 1\r\n"
    "LINKINFO LINK_TYPE NORMAL PARENT \"hand\" PIVOT 0 -2 0 1 2 0 0 2 0 0 2 3 0 0 0 1 END_OF_PARENT END_OF_LINKINFO\r\n"
    "END_OF_HELPER \"muzzle\"\r\n"
    "ANIMATED_MESH \"leg\"\r\n"
    "LINKINFO LINK_TYPE SKIN BONES 2\r\n"
    "BONE \"hip\" PIVOT 1 0 0 0 0 1 0 0 0 0 1 0 0 0 0 1 END_OF_BONE\r\n"
    "BONE \"knee\" PIVOT 2 0 0 0 0 3 0 1 0 0 4 0 0 0 0 1 END_OF_BONE\r\n"
    "END_OF_BONES END_OF_LINKINFO\r\n"
    "FIXED_VERTEX_ATTRIBS 7 3 0 3 0 0 0 0\r\n"
    "WVERTS 3\r\n"
    "0 0 0 0 0 1 1 1 \"hip\"\r\n"
    "1 0 0 0 0 1 2 0.5 \"hip\" 0.5 \"knee\"\r\n"
    "0 1 0 0 0 1 2 0.5 \"hip\" 0.5 \"knee\"\r\n"
    "PRIMITIVE_GEOMETRY_GROUPS 1 GROUP 0 TYPE_LIST COUNT 3 0 1 2 END_OF_GROUP 0\r\n"
    "END_OF_MESH \"leg\"\r\n"
    "ANIMATED_MESH \"hat\"\r\n"
    "LINKINFO LINK_TYPE SKIN BONES 1 BONE \"head\" PIVOT 1 0 0 0 0 1 0 2 0 0 1 0 0 0 0 1 END_OF_BONE END_OF_BONES "
    "END_OF_LINKINFO\r\n"
    "FIXED_VERTEX_ATTRIBS 7 3 0 0 0 0 0 0\r\n"
    "WVERTS 3 0 0 0 1 1 \"head\" 1 0 0 1 1 \"head\" 0 1 0 1 1 \"head\"\r\n"
    "PRIMITIVE_GEOMETRY_GROUPS 1 GROUP 0 TYPE_FAN COUNT 3 2 1 0 END_OF_GROUP 0\r\n"
    "END_OF_MESH \"hat\"\r\n"
    "END_OF_MODEL\r\n";

// The same model as the converter writes it in text: converter_test::kSkinnedModelText.
using converter_test::kSkinnedModelText;

// The binary form, from the keyword ids of each block: matrices in storage (column) order,
// the animated meshes' indices as 4-byte ints.
std::string CanonicalBinary() {
    Bin b;
    b.Str("#!BIN#MODEL#").Str("MODEL").Str("walker");
    b.Id(1).Int(5).Id(3).Str("#kstsave#").Id(4).Id(2).Id(5).Id(7);
    // HELPER: TYPE 1, PIVOT 4, LINKINFO 3, END_OF_HELPER 5; LINKINFO: NORMAL 2, PARENT 4,
    // PIVOT 6, END_OF_PARENT 5, LINK_TYPE 11, END_OF_LINKINFO 12.
    b.Id(10).Str("muzzle").Id(1).Int(1).Id(4).Floats({1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 5, 6, 7, 1});
    b.Id(3).Id(11).Id(2).Id(4).Str("hand").Id(6);
    b.Floats({kQuarterCos, 1, 0, 0, -1, kQuarterCos, 0, 0, 0, 0, 1, 0, 1, 2, 3, 1});
    b.Id(5).Id(12).Id(5).Str("muzzle");
    // ANIMATED_MESH: FIXED_VERTEX_ATTRIBS 2, VERTS 3, WVERTS 4, LINKINFO 5, groups 6, GROUP 7,
    // END_OF_GROUP 8, COUNT 9, TYPE_LIST 10, TYPE_FAN 12, END_OF_MESH 14, GENERIC_ATTRIBS 21,
    // GENERIC_ATTRIBS_END 33; LINKINFO: SKIN 3, BONES 7, BONE 8, END_OF_BONE 9, END_OF_BONES 10.
    b.Id(9).Str("leg").Id(5).Id(11).Id(3).Id(7).Int(2);
    b.Id(8).Str("hip").Id(6).Floats({1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}).Id(9);
    b.Id(8).Str("knee").Id(6).Floats({1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 1, 0, 1}).Id(9);
    b.Id(10).Id(12);
    b.Id(2).Int(7).Ints({3, 0, 3, 0, 0, 0, 0});
    b.Id(4).Int(3);
    b.Floats({0, 0, 0, 0, 0, 1}).Int(1).Floats({1}).Str("hip");
    b.Floats({1, 0, 0, 0, 0, 1}).Int(2).Floats({0.5f}).Str("hip").Floats({0.5f}).Str("knee");
    b.Floats({0, 1, 0, 0, 0, 1}).Int(2).Floats({0.5f}).Str("hip").Floats({0.5f}).Str("knee");
    b.Id(21).Id(33);
    b.Id(6).Int(1).Id(7).Int(0).Id(10).Id(9).Int(3).Ints({0, 1, 2}).Id(8).Int(0);
    b.Id(14).Str("leg");
    b.Id(9).Str("hat").Id(5).Id(11).Id(2).Id(4).Str("head").Id(6);
    b.Floats({1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 2, 0, 1}).Id(5).Id(12);
    b.Id(2).Int(7).Ints({3, 0, 0, 0, 0, 0, 0});
    b.Id(3).Int(3).Floats({0, 0, 0, 1, 0, 0, 0, 1, 0});
    b.Id(21).Id(33);
    b.Id(6).Int(1).Id(7).Int(0).Id(12).Id(9).Int(3).Ints({2, 1, 0}).Id(8).Int(0);
    b.Id(14).Str("hat");
    b.Id(12);
    return b.Bytes();
}

class MorvaneSkinnedTest : public converter_test::ConverterTest {};

TEST_F(MorvaneSkinnedTest, SkinnedModelConvertsToTheExpectedBytesAndBack) {
    WriteTestFile("walker.txt", kSkinnedModelText);
    ConversionBatch batch;
    batch.Add("tb", "walker.txt", "walker.bin");
    batch.Add("bt", "walker.bin", "back.txt");
    batch.Add("tt", "walker.txt", "same.txt");
    const SProgramResult r = batch.Run(MORVANE_PROGRAM, root_.string());
    ASSERT_EQ(0, r.exitCode) << batch.StoppedAt(r) << r.err;
    EXPECT_TRUE(batch.EachWarned(r));
    EXPECT_EQ(CanonicalBinary(), ReadTestFile("walker.bin"));
    EXPECT_EQ(kSkinnedModelText, ReadTestFile("back.txt"));
    EXPECT_EQ(kSkinnedModelText, ReadTestFile("same.txt"));
    ExpectCleanShutdown(r);
}

TEST_F(MorvaneSkinnedTest, AuthoredModelLosesItsPivotScaleAndItsOneBoneWeights) {
    WriteTestFile("walker.txt", kAuthored);
    ConversionBatch batch;
    batch.Add("tt", "walker.txt", "out.txt");
    batch.Add("tb", "walker.txt", "out.bin");
    const SProgramResult r = batch.Run(MORVANE_PROGRAM, root_.string());
    ASSERT_EQ(0, r.exitCode) << batch.StoppedAt(r);
    // Both conversions name what goes: the pivots' scale, the one-bone mesh's link and weights.
    for (size_t i = 0; i < batch.Lines().size(); ++i)
        EXPECT_TRUE(ConversionBatch::WarningsAre(
            batch.Report(r, i),
            {"\"walker.txt\": line 4, \"PIVOT\", is left out: the engine replaces this value with its own, which is "
             "written in its place (2 places in all)",
             "\"walker.txt\": line 19, \"SKIN\", is left out: the engine replaces this value with its own, which is "
             "written in its place",
             "\"walker.txt\": line 21, \"WVERTS\", is left out: a value the engine does not use"}))
            << batch.Lines()[i].what;
    EXPECT_EQ(kSkinnedModelText, ReadTestFile("out.txt"));
    EXPECT_EQ(CanonicalBinary(), ReadTestFile("out.bin"));
    ExpectCleanShutdown(r);
}

TEST_F(MorvaneSkinnedTest, RefusedBoneLinksAreNotWritten) {
    struct Case {
        const char* what;
        std::string from, to;
        const char* message;
    };
    const Case cases[] = {
        {"five bones", "2 0.5 \"hip\" 0.5 \"knee\"\r\n0 1", "5 0.2 \"hip\" 0.2 \"hip\" 0.2 \"hip\" 0.2 \"hip\" 0.2 \"hip\"\r\n0 1",
         "vertex 1 blends 5 bones, more than 4"},
        {"unknown bone", "1 1 \"hip\"", "1 1 \"thigh\"", "names bone \"thigh\", which its LINKINFO lacks"},
        {"negative BONES", "BONES 2", "BONES -2", "BONES -2 is not a count"},
        {"long name", "\"hip\" PIVOT", "\"" + std::string(1100, 'h') + "\" PIVOT", "longer than 1023 characters"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::string text = kAuthored;
        const size_t at = text.find(c.from);
        ASSERT_NE(std::string::npos, at);
        text.replace(at, c.from.size(), c.to);
        WriteTestFile("bad.txt", text);
        const SProgramResult r = Run({"tb", "bad.txt", "out.bin"});
        EXPECT_EQ(3, r.exitCode) << r.out;
        EXPECT_TRUE(Contains(r.out, c.message)) << r.out;
        EXPECT_TRUE(Contains(r.out, "bad.txt")) << r.out;
        EXPECT_FALSE(Exists("out.bin"));
    }
}

}  // namespace
