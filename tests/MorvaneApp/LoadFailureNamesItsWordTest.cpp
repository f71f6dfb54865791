// End-to-end: a model that a reader refuses at a word (a keyword out of its place, a count, a
// group or a table row it cannot take) fails its conversion with 3, writes nothing, and names the input,
// the line (the byte offset in the binary form) and the word, in both converters:
//   Unable to convert "in.txt": line 15, "PIVOT", is not read into the model
// A file that ends before its model does is named where it ends (its last line, or its size in
// bytes) and by the block the reading was inside there:
//   Unable to convert "in.txt": line 63, the file ends inside ANIMATED_MESH "hat"
// (a file that ends inside what a count announces is named at that count's keyword).

#include <gtest/gtest.h>

#include <iterator>
#include <string>
#include <utility>
#include <vector>

#include "MorvaneApp/ConverterTestSupport.h"
#include "MorvaneApp/SkinnedModelText.h"

namespace {

using converter_test::Contains;
using converter_test::ConversionBatch;

using SDamage = converter_test::SSkinnedDamage;

class LoadFailureNamesItsWordTest : public converter_test::ConverterTest {
protected:
    // Each line of the batch from line from on failed with 3, wrote nothing and printed its own
    // error line whole (expected[i], after "<LOAD_ERROR> "), never the unnamed "could not be read".
    void ExpectEachRefused(const ConversionBatch& batch, const std::vector<ConversionBatch::SOutcome>& outcomes,
                           const std::vector<std::string>& expected, size_t from = 0) {
        ASSERT_EQ(batch.Lines().size(), outcomes.size());
        ASSERT_EQ(expected.size(), outcomes.size());
        for (size_t i = from; i < outcomes.size(); ++i) {
            const ConversionBatch::SLine& line = batch.Lines()[i];
            ASSERT_TRUE(outcomes[i].ran) << line.what;
            EXPECT_EQ(3, outcomes[i].exitCode) << line.what << "\n" << outcomes[i].report;
            EXPECT_TRUE(Contains(outcomes[i].report, "<LOAD_ERROR> " + expected[i] + "\n"))
                << line.what << "\n" << expected[i] << "\n" << outcomes[i].report;
            EXPECT_FALSE(Contains(outcomes[i].report, "could not be read")) << line.what << "\n" << outcomes[i].report;
            EXPECT_FALSE(Exists(line.out)) << line.what;
        }
    }
};

// The message's wiring for each kind of refusal, in both converters: a keyword out of its
// place, a count, a material's keyword (each build has its own material reader), in text, and
// a keyword at its byte in binary. Each refused conversion ends its run; the place and word of
// every other damage the readers refuse are checked in the process (DamagedModelPlaceTest).
TEST_F(LoadFailureNamesItsWordTest, InTextAndBinaryInBothConverters) {
    const SDamage kDamages[] = {
        // A keyword of the helper where the link's END_OF_PARENT stands.
        {"END_OF_HELPER inside a LINKINFO", "    END_OF_PARENT", "    END_OF_HELPER", 0, "END_OF_HELPER"},
        // A count that no skeleton or file holds, named at its keyword.
        {"BONES past a skeleton's bones", "  BONES 2", "  BONES 200", 0, "BONES"},
        // A material's texture unit given twice: named at the second, by its unit as written.
        {"a TEXTURE unit given twice", "END_OF_MATERIAL_LIST",
         "  MATERIAL 0 \"skin\"\n    TEXTURE 0\n      FILE_NAME \"skin.tga\"\n    END_OF_TEXTURE\n    TEXTURE 00\n"
         "      FILE_NAME \"skin.tga\"\n    END_OF_TEXTURE\n  END_OF_MATERIAL\nEND_OF_MATERIAL_LIST",
         4, "00"},
    };
    for (const bool legacy : {false, true}) {
        SCOPED_TRACE(legacy ? "Morvane-legacy" : "Morvane");
        const std::string program = legacy ? MORVANE_LEGACY_PROGRAM : MORVANE_PROGRAM;
        // Each damaged text in one form, tt and tb in turn across the rows and the converters:
        // both writers' paths fail before writing.
        std::vector<std::pair<std::string, std::string>> texts;  // the file and its expected error
        for (size_t k = 0; k < std::size(kDamages); ++k) {
            long long line = 0;
            const std::string in = "in" + std::to_string(k) + ".txt";
            WriteTestFile(in, converter_test::DamagedSkinnedModel(kDamages[k], &line));
            texts.emplace_back(in, "Unable to convert \"" + in + "\": line " + std::to_string(line) + ", \"" +
                                       kDamages[k].word + "\", is not read into the model");
        }
        const auto textMode = [&](size_t k) { return (k + (legacy ? 1 : 0)) % 2 == 0 ? "tt" : "tb"; };
        const auto addText = [&](ConversionBatch& batch, std::vector<std::string>& expected, size_t k) {
            const std::string mode = textMode(k);
            batch.Add(mode, texts[k].first, "out" + std::to_string(k) + (mode == "tt" ? ".txt" : ".bin"),
                      std::string(kDamages[k].what) + ", " + mode);
            expected.push_back(texts[k].second);
        };

        // The binary form, written by tb in the run that the first damaged text ends.
        WriteTestFile("walker.txt", converter_test::kSkinnedModelText);
        ConversionBatch first;
        first.Add("tb", "walker.txt", "walker.bin");
        std::vector<std::string> firstExpected;
        addText(first, firstExpected, 0);
        const std::vector<ConversionBatch::SOutcome> firstOutcomes = first.RunEach(program, root_.string());
        ASSERT_EQ(2u, firstOutcomes.size());
        ASSERT_TRUE(firstOutcomes[0].ran);
        ASSERT_EQ(0, firstOutcomes[0].exitCode) << firstOutcomes[0].report;
        ASSERT_TRUE(first.EachWarned(firstOutcomes));
        ExpectEachRefused(first, firstOutcomes, {"", firstExpected[0]}, 1);

        // The helper's link pivot given twice: its id (6) and 16 floats, then END_OF_PARENT's id (5).
        std::string binary = ReadTestFile("walker.bin");
        const size_t pivotBytes = converter_test::kSkinnedPivotBytes;
        const size_t pivot = converter_test::SkinnedHelperPivot(binary);
        ASSERT_NE(std::string::npos, pivot);
        binary.insert(pivot + pivotBytes, binary.substr(pivot, pivotBytes));
        WriteTestFile("pivots.bin", binary);

        ConversionBatch batch;
        std::vector<std::string> expected;
        for (size_t k = 1; k < std::size(kDamages); ++k) addText(batch, expected, k);
        batch.Add("bt", "pivots.bin", "pivots.txt", "a second PIVOT of a helper's bone, bt");
        expected.push_back("Unable to convert \"pivots.bin\": byte " + std::to_string(pivot + pivotBytes) +
                           ", \"PIVOT\", is not read into the model");
        ExpectEachRefused(batch, batch.RunEach(program, root_.string()), expected);
    }
}

// A file cut before its model ends, named where it ends and by the block the reading was
// inside there, in both converters: inside a mesh's vertices and inside a material (each
// build has its own material reader), in text (tt and tb in turn) and in binary, and after a
// mesh's end, before END_OF_MODEL, in binary. DamagedModelPlaceTest checks every cut's block
// in the process.
TEST_F(LoadFailureNamesItsWordTest, FileEndingBeforeItsModelNamesItsEndAndBlock) {
    const std::string model = converter_test::kSkinnedModelText;
    // The skinned model with one material in its list, written whole, and cut after the
    // material's TEXTURE.
    const converter_test::SSkinnedWithMaterial withMaterial = converter_test::SkinnedModelWithMaterial();
    ASSERT_FALSE(withMaterial.whole.empty());
    const std::string& cutInMaterial = withMaterial.cutInMaterial;
    // Inside the hat's third vertex, its "0 1" read and its last number not.
    const size_t third = model.find("0 1 0\r\nGENERIC_ATTRIBS", model.find("ANIMATED_MESH \"hat\""));
    ASSERT_NE(std::string::npos, third);
    const std::string cutInVertices = model.substr(0, third + 3);
    struct SCut {
        const char* in;
        std::string text;
        const char* block;
        std::string named = "";  // what the error names instead of the file's end, if anything
    };
    // A text cut inside the vertices is named at the VERTS whose vertices it cuts short.
    const size_t verts = model.find("VERTS 3\r\n", model.find("ANIMATED_MESH \"hat\""));
    ASSERT_NE(std::string::npos, verts);
    const SCut kTextCuts[] = {
        {"vertices.txt", cutInVertices, "",
         "line " + std::to_string(converter_test::CountOf(model.substr(0, verts), "\n") + 1) +
             ", \"VERTS\", is not read into the model"},
        {"material.txt", cutInMaterial, "MATERIAL \"skin\""},
    };
    for (const bool legacy : {false, true}) {
        SCOPED_TRACE(legacy ? "Morvane-legacy" : "Morvane");
        const std::string program = legacy ? MORVANE_LEGACY_PROGRAM : MORVANE_PROGRAM;
        // Each text cut in one form, tt and tb in turn across the cuts and the converters.
        ConversionBatch texts;
        std::vector<std::string> expected;
        for (size_t k = 0; k < std::size(kTextCuts); ++k) {
            const SCut& cut = kTextCuts[k];
            WriteTestFile(cut.in, cut.text);
            // The file's last line: the cut text ends with its line end, or inside its last line.
            const size_t lines = converter_test::CountOf(cut.text, "\n") + (cut.text.back() == '\n' ? 0 : 1);
            const std::string mode = (k + (legacy ? 1 : 0)) % 2 == 0 ? "tt" : "tb";
            texts.Add(mode, cut.in, "out." + mode + "." + cut.in, std::string(cut.in) + ", " + mode);
            expected.push_back("Unable to convert \"" + std::string(cut.in) + "\": " +
                               (cut.named.empty() ? "line " + std::to_string(lines) + ", the file ends inside " + cut.block
                                                  : cut.named));
        }
        // The binary forms, written by tb in the run that the first text cut ends.
        WriteTestFile("walker.txt", model);
        WriteTestFile("skin.txt", withMaterial.whole);
        ConversionBatch whole;
        whole.Add("tb", "walker.txt", "walker.bin");
        whole.Add("tb", "skin.txt", "skin.bin");
        const ConversionBatch::SLine& firstCut = texts.Lines()[0];
        whole.Add(firstCut.mode, firstCut.in, firstCut.out, firstCut.what);
        const std::vector<ConversionBatch::SOutcome> written = whole.RunEach(program, root_.string());
        ASSERT_EQ(3u, written.size());
        for (size_t i = 0; i < 2; ++i) {
            ASSERT_TRUE(written[i].ran);
            ASSERT_EQ(0, written[i].exitCode) << written[i].report;
        }
        ExpectEachRefused(whole, written, {"", "", expected[0]}, 2);
        const std::string walker = ReadTestFile("walker.bin");
        const std::string skin = ReadTestFile("skin.bin");
        // Binary cuts: inside the material after its name, and before END_OF_MODEL's id.
        const size_t skinName = skin.find(std::string("skin\0", 5));
        ASSERT_NE(std::string::npos, skinName);
        const SCut kBinaryCuts[] = {
            {"material.bin", skin.substr(0, skinName + 5), "MATERIAL \"skin\""},
            {"model.bin", walker.substr(0, walker.size() - 2), "MODEL \"walker\""},
        };

        ConversionBatch batch;
        std::vector<std::string> batchExpected;
        for (size_t k = 1; k < texts.Lines().size(); ++k) {
            const ConversionBatch::SLine& line = texts.Lines()[k];
            batch.Add(line.mode, line.in, line.out, line.what);
            batchExpected.push_back(expected[k]);
        }
        for (const SCut& cut : kBinaryCuts) {
            WriteTestFile(cut.in, cut.text);
            batch.Add("bt", cut.in, std::string("out.") + cut.in + ".txt", std::string(cut.in) + ", bt");
            batchExpected.push_back("Unable to convert \"" + std::string(cut.in) + "\": byte " +
                                    std::to_string(cut.text.size()) + ", the file ends inside " + cut.block);
        }
        ExpectEachRefused(batch, batch.RunEach(program, root_.string()), batchExpected);
    }
}

// A string longer than a read takes is named where it starts and said to be too long, in text
// and in binary, while one of the longest length converts; a list of more distinct materials
// than the engine holds is named at the MATERIAL that finds no room. Both converters, one run
// for each refusal: the longest name converts in the run that the text refusal ends.
TEST_F(LoadFailureNamesItsWordTest, LongStringsAndMaterialsPastTheLimitAreNamed) {
    const std::string model = converter_test::kSkinnedModelText;
    const std::string name = "ANIMATED_MESH \"leg\"";
    const size_t at = model.find(name);
    ASSERT_NE(std::string::npos, at);
    const std::string line = std::to_string(converter_test::CountOf(model.substr(0, at), "\n") + 1);
    auto named = [&](const std::string& mesh) {
        std::string text = model;
        return text.replace(at, name.size(), "ANIMATED_MESH \"" + mesh + "\"");
    };
    WriteTestFile("longest.txt", named(std::string(65535, 'w')));
    WriteTestFile("long.txt", named(std::string(65536, 'w')));
    const std::string tooLong = "\"" + std::string(20, 'w') + "...\", is too long: a word or a string holds at most 65,535 bytes";

    // Materials of alpha references of their own, one more than the engine holds beside its
    // empty material: material i on line list + 4 i.
    const size_t list = model.find("END_OF_MATERIAL_LIST");
    ASSERT_NE(std::string::npos, list);
    std::string materials;
    for (unsigned i = 0; i < 10000; ++i)
        materials += "  MATERIAL " + std::to_string(i) + " \"m" + std::to_string(i) + "\"\r\n    ALPHATEST 1\r\n    ALPHAREF " +
                     std::to_string(i) + "e-5\r\n  END_OF_MATERIAL\r\n";
    WriteTestFile("materials.txt", model.substr(0, list) + materials + model.substr(list));
    const long long listLine = converter_test::CountOf(model.substr(0, list), "\n") + 1;

    for (const bool legacy : {false, true}) {
        SCOPED_TRACE(legacy ? "Morvane-legacy" : "Morvane");
        const std::string program = legacy ? MORVANE_LEGACY_PROGRAM : MORVANE_PROGRAM;
        const std::string textMode = legacy ? "tb" : "tt";
        const std::string out = legacy ? ".bin" : ".txt";
        // The name of the longest length converts; its binary form, made one byte longer, is
        // refused as the text is.
        ConversionBatch first;
        first.Add("tb", "longest.txt", "longest.bin", "a name of the longest length, tb");
        first.Add(textMode, "long.txt", "out.long" + out, "a name too long, " + textMode);
        const std::vector<ConversionBatch::SOutcome> firstOutcomes = first.RunEach(program, root_.string());
        ASSERT_EQ(2u, firstOutcomes.size());
        ASSERT_TRUE(firstOutcomes[0].ran);
        ASSERT_EQ(0, firstOutcomes[0].exitCode) << firstOutcomes[0].report;
        ExpectEachRefused(first, firstOutcomes, {"", "Unable to convert \"long.txt\": line " + line + ", " + tooLong}, 1);
        std::string binary = ReadTestFile("longest.bin");
        const size_t string = binary.find(std::string(65535, 'w') + std::string(1, '\0'));
        ASSERT_NE(std::string::npos, string);
        binary.insert(string, "w");
        WriteTestFile("long.bin", binary);

        ConversionBatch refused;
        refused.Add("bt", "long.bin", "long.bin.txt", "a name too long, bt");
        refused.Add(textMode, "materials.txt", "out.materials" + out, "10,000 materials, " + textMode);
        ExpectEachRefused(refused, refused.RunEach(program, root_.string()),
                          {"Unable to convert \"long.bin\": byte " + std::to_string(string) + ", " + tooLong,
                           "Unable to convert \"materials.txt\": line " + std::to_string(listLine + 4 * 9999) +
                               ", \"MATERIAL\", is not read into the model"});
    }
}

}  // namespace
