// The converters' messages as a user meets them: what is kept as read (a texture whose image
// cannot be loaded, an effect or a parameter the effect list lacks) is warned in the form of
// every other warning, at its word's line in text and its byte in the binary form; a material
// equal to the engine's empty material says so; an output that cannot be created is refused
// naming the output the user gave, with nothing written. Both converters.

#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "MorvaneApp/ConverterTestSupport.h"
#include "support/ModelTexts.h"

namespace {

using converter_test::Contains;
using converter_test::ConversionBatch;
using test_support::SProgramResult;
using test_support::TriangleMeshText;

std::string ReadFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Replaces the first occurrence of from in text (which must hold it).
std::string Replaced(std::string text, const std::string& from, const std::string& to) {
    const size_t at = text.find(from);
    EXPECT_NE(std::string::npos, at) << from;
    if (at != std::string::npos) text.replace(at, from.size(), to);
    return text;
}

// The line (from 1) of the first occurrence of part in text.
int LineOf(const std::string& text, const std::string& part) {
    const size_t at = text.find(part);
    EXPECT_NE(std::string::npos, at) << part;
    int line = 1;
    for (size_t i = 0; i < at && i < text.size(); ++i) line += text[i] == '\n';
    return line;
}

// In the binary form a keyword is its 2-byte id followed by its string: the byte where the
// keyword before word (a string of its own) stands.
long long KeywordByteBefore(const std::string& binary, const std::string& word) {
    const size_t at = binary.find(word + std::string(1, '\0'));
    EXPECT_NE(std::string::npos, at) << word;
    EXPECT_EQ(std::string::npos, binary.find(word + std::string(1, '\0'), at + 1)) << word << " stands once";
    return at == std::string::npos ? -1 : static_cast<long long>(at) - 2;
}

// Every "<WARNING> "input": ..." line of a conversion's report, in order.
std::vector<std::string> ConverterWarnings(const std::string& report, const std::string& input) {
    std::vector<std::string> lines;
    const std::string marker = "<WARNING> \"" + input + "\": ";
    for (size_t at = report.find(marker); at != std::string::npos; at = report.find(marker, at + 1))
        lines.push_back(report.substr(at, report.find('\n', at) - at));
    return lines;
}

// One converter's example: its folder, its model, and the edits that make the cases.
struct SBuildCase {
    const char* name;
    const char* program;
    const char* folder;      // relative to the test's folder
    const char* model;       // the example model in folder
    const char* fileName;    // a texture FILE_NAME line of the model, made to name a missing file
    const char* effectLine;  // an EFFECT line, made to name an effect the list lacks
    const char* paramName;   // a parameter NAME line, made to name a parameter the list lacks
                             // (null: a parameter is added, see WithUnknownParameter)
    const char* material;    // a whole material block, made one that equals the empty material
};

class ConverterMessagesTest : public converter_test::ConverterTest {
protected:
    void SetUp() override {
        ConverterTest::SetUp();
        CopyBothExamples();
        CopyShipsEffectList();
    }

    static std::vector<SBuildCase> Builds() {
        return {
            {"Morvane", MORVANE_PROGRAM, ".", "ship.txt", "FILE_NAME \"glass.tga\"", "EFFECT \"general\"", nullptr,
             "  MATERIAL 1 \"glass\""},
            {"Morvane-legacy", MORVANE_LEGACY_PROGRAM, ".", "boat.txt", "FILE_NAME \"deck_shine.tga\"",
             "EFFECT \"diffuseMap\"", "NAME \"shine\"", "  MATERIAL 1 \"deck\""},
        };
    }

    // The model of build b with the texture, effect and parameter cases (each written once).
    std::string KeptModel(const SBuildCase& b) {
        std::string text = ReadFile(root_ / b.folder / b.model);
        text = Replaced(text, b.fileName, "FILE_NAME \"nosuch.tga\"");
        text = Replaced(text, b.effectLine, "EFFECT \"nosuchFx\"");
        if (b.paramName != nullptr) text = Replaced(text, b.paramName, "NAME \"nosuchParam\"");
        return text;
    }

    // The model of build b whose material 1 holds nothing: no texture, no PROGRAM section.
    std::string EmptyMaterialModel(const SBuildCase& b) {
        const std::string text = ReadFile(root_ / b.folder / b.model);
        const size_t start = text.find(b.material);
        const size_t end = text.find("END_OF_MATERIAL\r\n", start);
        EXPECT_NE(std::string::npos, end);
        return text.substr(0, start) + "  MATERIAL 1 \"plain\"\r\n    BLENDMODE BM_NONE\r\n    ALPHATEST 0\r\n" +
               text.substr(end);
    }
};

// The current build's PROGRAM section of ship.txt has no parameter: one is added to the
// section of material 0 for the parameter case.
std::string WithUnknownParameter(const std::string& text) {
    return Replaced(text, "    PARAMETERS_BEGIN\r\n",
                    "    PARAMETERS_BEGIN\r\n      PARAMETER\r\n        NAME \"nosuchParam\"\r\n        SEMANTIC VALUE\r\n"
                    "        TYPE FLOAT\r\n        SIZE 1\r\n        DATA 1\r\n      END_OF_PARAMETER\r\n");
}

TEST_F(ConverterMessagesTest, WhatIsKeptAsReadIsWarnedAtItsWordInTheConvertersForm) {
    for (const SBuildCase& b : Builds()) {
        SCOPED_TRACE(b.name);
        std::string kept = KeptModel(b);
        if (b.paramName == nullptr) kept = WithUnknownParameter(kept);
        WriteTestFile("kept.txt", kept);
        WriteTestFile("empty.txt", EmptyMaterialModel(b));

        ConversionBatch batch;
        batch.Add("tb", "kept.txt", "kept.bin", "kept as read, text");
        batch.Add("bt", "kept.bin", "back.txt", "kept as read, binary");
        batch.Add("tt", "empty.txt", "empty.out.txt", "empty material");
        const std::vector<ConversionBatch::SOutcome> outcomes = batch.RunEach(b.program, root_.string());
        ASSERT_EQ(3u, outcomes.size());
        for (const auto& outcome : outcomes) {
            EXPECT_TRUE(outcome.ran);
            EXPECT_EQ(0, outcome.exitCode) << outcome.report;
        }

        // Text: each at its word's line, named as written, in the form of every warning.
        const auto text = [&](const std::string& word, const std::string& what) {
            return "<WARNING> \"kept.txt\": line " + std::to_string(LineOf(kept, "\"" + word + "\"")) + ", \"" + word +
                   "\", " + what;
        };
        const std::string texture = "is a texture that can't be loaded: its descriptor is kept as read";
        const std::string effect = "is an effect not in the effect list: the PROGRAM section is kept as read";
        const std::string parameter = "is a parameter not in the effect list: the PROGRAM section is kept as read";
        const std::vector<std::string> inText = ConverterWarnings(outcomes[0].report, "kept.txt");
        EXPECT_EQ(3u, inText.size()) << outcomes[0].report;
        for (const std::string& expected :
             {text("nosuch.tga", texture), text("nosuchFx", effect), text("nosuchParam", parameter)})
            EXPECT_NE(inText.end(), std::find(inText.begin(), inText.end(), expected))
                << expected << "\n" << outcomes[0].report;
        // The engine's own lines without the input or a line are no longer printed.
        EXPECT_FALSE(Contains(outcomes[0].report, "Model: \"")) << outcomes[0].report;
        EXPECT_FALSE(Contains(outcomes[0].report, "<WARNING> texture \"")) << outcomes[0].report;

        // Binary: at the byte of the keyword before the word.
        const std::string binary = ReadFile(root_ / "kept.bin");
        const auto bytes = [&](const std::string& word, const std::string& what) {
            return "<WARNING> \"kept.bin\": byte " + std::to_string(KeywordByteBefore(binary, word)) + ", \"" + word +
                   "\", " + what;
        };
        const std::vector<std::string> inBinary = ConverterWarnings(outcomes[1].report, "kept.bin");
        EXPECT_EQ(3u, inBinary.size()) << outcomes[1].report;
        for (const std::string& expected :
             {bytes("nosuch.tga", texture), bytes("nosuchFx", effect), bytes("nosuchParam", parameter)})
            EXPECT_NE(inBinary.end(), std::find(inBinary.begin(), inBinary.end(), expected))
                << expected << "\n" << outcomes[1].report;
        // Kept as read: the text comes back as it was.
        EXPECT_EQ(kept, ReadFile(root_ / "back.txt"));

        // A material that holds nothing is the engine's empty material, no material before it.
        const std::string empty = ReadFile(root_ / "empty.txt");
        EXPECT_EQ(std::vector<std::string>{"<WARNING> \"empty.txt\": line " +
                                           std::to_string(LineOf(empty, "MATERIAL 1 \"plain\"")) +
                                           ", \"plain\", is left out: equal to the engine's empty material, which "
                                           "its meshes take without a row of the material table"},
                  ConverterWarnings(outcomes[2].report, "empty.txt"))
            << outcomes[2].report;
        const std::string written = ReadFile(root_ / "empty.out.txt");
        EXPECT_FALSE(Contains(written, "plain")) << written;
        EXPECT_FALSE(Contains(written, "MESH 1 USES")) << written;
    }
}


// A data-only model whose material's texture cannot be loaded, given by two entries of one
// name (the second is the first material again).
std::string DataOnlyMissingTexture() {
    const std::string entry = "  TEXTURE 0\r\n"
                              "    FILE_NAME \"nosuch.tga\"\r\n"
                              "  END_OF_TEXTURE\r\n"
                              "  END_OF_MATERIAL\r\n";
    return "#!TXT#DUMMY_MODEL#\r\n"
           "DUMMY_MODEL \"sign\"\r\n"
           "EXPORT_VERSION 5\r\n"
           "SOURCE_FILE \"#kstsave#\"\r\n"
           "MATERIAL_LIST\r\n"
           "  MATERIAL 0 \"board\"\r\n" +
           entry + "  MATERIAL 1 \"board\"\r\n" + entry +
           "END_OF_MATERIAL_LIST\r\n"
           "MATERIAL_TABLE\r\n"
           "MESH 0 USES 0\r\n"
           "MESH 1 USES 1\r\n"
           "END_OF_MATERIAL_TABLE\r\n"
           "MESH " + TriangleMeshText("front") + "MESH " + TriangleMeshText("back") + "END_OF_MODEL\r\n";
}

// A texture a data-only material keeps without its image is warned as the full model's is, at
// its FILE_NAME (an entry that is the material before it is named as that alone), in text and
// binary; a material of the list that equals the engine's empty material and that no mesh
// uses is warned once, as unused. Both converters, one run each.
TEST_F(ConverterMessagesTest, EachPlaceKeptAsReadOrLeftOutIsWarnedOnce) {
    const std::string texture = "is a texture that can't be loaded: its descriptor is kept as read";
    const std::string data = DataOnlyMissingTexture();
    WriteTestFile("data.txt", data);
    const std::string textTexture = "\"data.txt\": line " + std::to_string(LineOf(data, "nosuch.tga")) +
                                    ", \"nosuch.tga\", " + texture;
    const std::string equal = "\"data.txt\": line " + std::to_string(LineOf(data, "MATERIAL 1")) +
                              ", \"board\", is left out: equal to a material before it";
    for (const SBuildCase& b : Builds()) {
        SCOPED_TRACE(b.name);
        // A spare material of the list that holds nothing: the engine's empty material.
        const std::string model = ReadFile(root_ / b.folder / b.model);
        const std::string spare =
            Replaced(model, "END_OF_MATERIAL_LIST\r\n",
                     "  MATERIAL 2 \"spare\"\r\n    BLENDMODE BM_NONE\r\n    ALPHATEST 0\r\n  END_OF_MATERIAL\r\n"
                     "END_OF_MATERIAL_LIST\r\n");
        WriteTestFile("spare.txt", spare);

        ConversionBatch batch;
        batch.Add("tt", "data.txt", "data.out.txt", "data-only texture, text", {textTexture, equal});
        batch.Add("tb", "data.txt", "data.bin", "data-only texture, text to binary", {textTexture, equal});
        batch.Add("bt", "data.bin", "data.back.txt", "data-only texture, binary",
                  {"\"data.bin\": <place>, \"nosuch.tga\", " + texture});
        batch.Add("tt", "spare.txt", "spare.out.txt", "unused empty material",
                  {"Model \"spare.txt\": material 2 of its list is used by no mesh",
                   "\"spare.txt\": line " + std::to_string(LineOf(spare, "MATERIAL 2 \"spare\"")) +
                       ", \"spare\", is left out: no mesh uses this material"});
        const SProgramResult r = batch.Run(b.program, root_.string());
        ASSERT_EQ(0, r.exitCode) << batch.StoppedAt(r);
        EXPECT_TRUE(batch.EachWarned(r));

        // Binary: at the byte of the FILE_NAME keyword.
        const std::string binary = ReadFile(root_ / "data.bin");
        EXPECT_TRUE(Contains(batch.Report(r, 2), "<WARNING> \"data.bin\": byte " +
                                                     std::to_string(KeywordByteBefore(binary, "nosuch.tga")) +
                                                     ", \"nosuch.tga\", " + texture))
            << batch.Report(r, 2);
        // Kept as read: the texture is written back, the same from either form.
        const std::string written = ReadFile(root_ / "data.out.txt");
        EXPECT_TRUE(Contains(written, "FILE_NAME \"nosuch.tga\"")) << written;
        EXPECT_EQ(written, ReadFile(root_ / "data.back.txt"));
        EXPECT_FALSE(Contains(ReadFile(root_ / "spare.out.txt"), "spare"));
    }
}

// An output whose folder is missing (or is a file), or whose name is longer than its folder
// allows, ends 3 naming the output the user gave and why, writes nothing, and raises no report
// about a temporary file: on the command line and in a batch, whose earlier conversion is
// written. (Once, a name of 256 bytes was written whole into a temporary file of a name cut
// short, and refused only at the rename.)
TEST_F(ConverterMessagesTest, AnOutputThatCannotBeCreatedIsNamedAsGiven) {
    // A name of 256 bytes, in a folder whose names hold 255.
    ASSERT_EQ(255, pathconf(root_.c_str(), _PC_NAME_MAX));
    const std::string nameTooLong = std::string(252, 'l') + ".bin";
    struct SCase {
        const char* program;
        std::vector<std::string> args;
        std::string list;    // for batchfile
        std::string output;  // the output refused
        std::string why;
    };
    const std::vector<SCase> cases = {
        {MORVANE_PROGRAM, {"tb", "ship.txt", "nodir/o.bin"}, "", "nodir/o.bin", "its folder does not exist"},
        {MORVANE_PROGRAM, {"batchfile", "list.txt"}, "tb ship.txt first.bin\ntt ship.txt nodir/deeper/o.txt\n",
         "nodir/deeper/o.txt", "its folder does not exist"},
        {MORVANE_LEGACY_PROGRAM, {"batchfile", "list.txt"}, "tb boat.txt first.bin\ntb boat.txt nodir/o.bin\n",
         "nodir/o.bin", "its folder does not exist"},
        {MORVANE_LEGACY_PROGRAM, {"tt", "boat.txt", "ship.txt/o.txt"}, "", "ship.txt/o.txt",
         "a part of its folder's path is a file, not a folder"},
        {MORVANE_LEGACY_PROGRAM, {"tb", "boat.txt", nameTooLong}, "", nameTooLong,
         "cannot be created there (File name too long)"},
        {MORVANE_PROGRAM, {"batchfile", "list.txt"}, "tb ship.txt first.bin\ntt ship.txt " + nameTooLong + "\n",
         nameTooLong, "cannot be created there (File name too long)"},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.output + (c.list.empty() ? "" : " (batch)"));
        std::filesystem::remove(root_ / "first.bin");
        if (!c.list.empty()) WriteTestFile("list.txt", c.list);
        const SProgramResult r = test_support::RunProgram(c.program, c.args, root_.string());
        EXPECT_EQ(3, r.exitCode) << r.out;
        EXPECT_TRUE(Contains(r.out, "<ERROR> \"" + c.output + "\": " + c.why + "\n")) << r.out;
        EXPECT_TRUE(Contains(r.out, "<ERROR> Unable to write \"" + c.output + "\"\n")) << r.out;
        EXPECT_FALSE(Contains(r.out, ".tmp")) << r.out;
        EXPECT_FALSE(Contains(r.out, "<FATAL_ASSERT>")) << r.out;
        EXPECT_FALSE(std::filesystem::exists(root_ / "nodir"));
        EXPECT_TRUE(std::filesystem::is_regular_file(root_ / "ship.txt"));
        if (!c.list.empty()) {
            EXPECT_TRUE(std::filesystem::is_regular_file(root_ / "first.bin")) << "the line before it ran";
            EXPECT_TRUE(Contains(r.out, "Parse error in \"list.txt\"")) << r.out;
        }
        for (const auto& entry : std::filesystem::directory_iterator(root_))
            EXPECT_EQ(std::string::npos, entry.path().filename().string().find(".tmp")) << entry.path();
    }
}

}  // namespace
