// Names missing as written, which the converters look up without regard to case: a model that
// names many of them in a folder of many files costs one read of that folder, and so does a
// batch whose outputs go to one folder, however many lines it has; a later line finds what an
// earlier one wrote. The reads are counted by support/FolderReads.cpp, loaded into the
// converter.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "MorvaneApp/ConverterTestSupport.h"

namespace {

using converter_test::ConversionBatch;
using converter_test::Contains;
using converter_test::CountOf;
using converter_test::EnvironmentScope;
using test_support::SProgramResult;

constexpr int kMissing = 200;  // textures missing in every case
constexpr int kOthers = 200;   // other files in their folder
constexpr int kFound = 2;      // textures found in another case

// One material per texture, each with a one-triangle mesh of its own.
std::string TexturedModel() {
    std::string materials, table, meshes;
    auto add = [&](int index, const std::string& texture) {
        const std::string i = std::to_string(index);
        materials += "MATERIAL " + i + " \"m" + i + "\"\nTEXTURE 0\nFILE_NAME \"" + texture +
                     "\"\nEND_OF_TEXTURE\nEND_OF_MATERIAL\n";
        table += "MESH " + i + " USES " + i + "\n";
        meshes += "MESH \"m" + i + "\"\nFIXED_VERTEX_ATTRIBS 7 3 0 0 0 0 0 0\nVERTS 3\n0 0 0\n1 0 0\n0 1 0\n"
                  "GENERIC_ATTRIBS\nGENERIC_ATTRIBS_END\nPRIMITIVE_GEOMETRY_GROUPS 1\n"
                  "GROUP 0 TYPE_LIST\nCOUNT 3\n0 1 2\nEND_OF_GROUP 0\nEND_OF_MESH \"m" + i + "\"\n";
    };
    for (int i = 0; i < kFound; ++i) add(i, "textures/FOUND_" + std::to_string(i) + ".TGA");
    for (int i = 0; i < kMissing; ++i) add(kFound + i, "textures/Missing_" + std::to_string(i) + ".TGA");
    return "#!TXT#MODEL#\nMODEL \"missing\"\nMATERIAL_LIST\n" + materials + "END_OF_MATERIAL_LIST\nMATERIAL_TABLE\n" +
           table + "END_OF_MATERIAL_TABLE\n" + meshes + "END_OF_MODEL\n";
}

class MissingNamesTest : public converter_test::ConverterTest {};

TEST_F(MissingNamesTest, OneReadOfAFolderForABatchALaterLineFindsWhatAnEarlierWrote) {
    CopyBothExamples();
    std::filesystem::create_directory("textures");
    for (int i = 0; i < kOthers; ++i) WriteTestFile("textures/other_" + std::to_string(i) + ".dat", "");
    for (int i = 0; i < kFound; ++i) WriteTestFile("textures/found_" + std::to_string(i) + ".tga", converter_test::TinyTga());
    WriteTestFile("many.txt", TexturedModel());

    // The first conversion writes first.txt: its name was looked for in the folder before the
    // file was there. The second reads it under another case.
    ConversionBatch batch;
    batch.Add("tt", "many.txt", "first.txt");
    batch.Add("tt", "FIRST.TXT", "second.txt");
    const std::string reads = (root_ / "reads.log").string();
    converter_test::PreloadScope preload(FOLDER_READS, "verify_asan_link_order=0");
    EnvironmentScope counted("MORVANE_COUNTED_FOLDER", (root_ / "textures").string());
    EnvironmentScope log("MORVANE_FOLDER_READS", reads);
    for (const char* program : {MORVANE_PROGRAM, MORVANE_LEGACY_PROGRAM}) {
        SCOPED_TRACE(program);
        std::filesystem::remove(reads);
        std::filesystem::remove("first.txt");
        std::filesystem::remove("second.txt");
        const SProgramResult r = batch.Run(program, root_.string());
        ASSERT_EQ(0, r.exitCode) << batch.StoppedAt(r);
        for (size_t line = 0; line < 2; ++line) {
            // Every missing texture is named (the first 32 alone, the rest in one warning);
            // those found in another case are not.
            std::string warnings;
            for (const std::string& warning : ConversionBatch::Warnings(batch.Report(r, line))) warnings += warning + "\n";
            EXPECT_EQ(33u, CountOf(warnings, "can't be loaded")) << warnings;
            EXPECT_TRUE(Contains(warnings, "\"textures/Missing_32.TGA\", and 167 more places of its kind")) << warnings;
            EXPECT_FALSE(Contains(warnings, "FOUND_")) << warnings;
        }
        EXPECT_EQ(ReadTestFile("first.txt"), ReadTestFile("second.txt"));
        // Unchanged between the lines: read by the first alone.
        EXPECT_EQ(1u, CountOf(ReadTestFile(reads), "read\n"));
    }
}

// A batch of L lines whose outputs go to one folder, each line reading the output of the line
// before it under another spelling: the folder is read once, not once a line (each such read
// holding every earlier line's output), whatever L is.
TEST_F(MissingNamesTest, ABatchIntoOneFolderReadsItOnce) {
    const std::string mesh = "MESH \"m\"\nFIXED_VERTEX_ATTRIBS 7 3 0 0 0 0 0 0\nVERTS 3\n0 0 0\n1 0 0\n0 1 0\n"
                             "GENERIC_ATTRIBS\nGENERIC_ATTRIBS_END\nPRIMITIVE_GEOMETRY_GROUPS 1\n"
                             "GROUP 0 TYPE_LIST\nCOUNT 3\n0 1 2\nEND_OF_GROUP 0\nEND_OF_MESH \"m\"\n";
    WriteTestFile("tiny.txt", "#!TXT#MODEL#\nMODEL \"tiny\"\nMATERIAL_LIST\nMATERIAL 0 \"m\"\nEND_OF_MATERIAL\n"
                              "END_OF_MATERIAL_LIST\nMATERIAL_TABLE\nMESH 0 USES 0\nEND_OF_MATERIAL_TABLE\n" +
                                  mesh + "END_OF_MODEL\n");
    std::filesystem::create_directory("out");
    const std::string reads = (root_ / "reads.log").string();
    converter_test::PreloadScope preload(FOLDER_READS, "verify_asan_link_order=0");
    EnvironmentScope counted("MORVANE_COUNTED_FOLDER", (root_ / "out").string());
    EnvironmentScope log("MORVANE_FOLDER_READS", reads);
    const struct {
        const char* program;
        int lines;
    } kRuns[] = {{MORVANE_PROGRAM, 40}, {MORVANE_PROGRAM, 160}, {MORVANE_LEGACY_PROGRAM, 160}};
    for (const auto& run : kRuns) {
        SCOPED_TRACE(std::string(run.program) + ", " + std::to_string(run.lines) + " lines");
        std::filesystem::remove_all("out");
        std::filesystem::create_directory("out");
        std::filesystem::remove(reads);
        ConversionBatch batch;
        batch.Add("tt", "tiny.txt", "out/Out_0.txt");
        for (int i = 1; i < run.lines; ++i)
            batch.Add("tt", "OUT/OUT_" + std::to_string(i - 1) + ".TXT", "out/Out_" + std::to_string(i) + ".txt");
        const SProgramResult r = batch.Run(run.program, root_.string());
        ASSERT_EQ(0, r.exitCode) << batch.StoppedAt(r);
        EXPECT_EQ(1u, CountOf(ReadTestFile(reads), "read\n"));
        // Each line wrote its output under its own name, and left nothing else.
        size_t files = 0;
        for (const auto& entry : std::filesystem::directory_iterator("out")) {
            EXPECT_EQ(0u, entry.path().filename().string().rfind("Out_", 0)) << entry.path();
            ++files;
        }
        EXPECT_EQ(size_t(run.lines), files);
        EXPECT_EQ(ReadTestFile("out/Out_0.txt"), ReadTestFile("out/Out_" + std::to_string(run.lines - 1) + ".txt"));
    }
}

// Another program changes the batch's output folder right after the first line's output is
// renamed into place, before the converter looks at the folder again (support/FolderChanges.cpp
// makes the change then, each time): it gives a model a second name in another case, and takes
// away the case twin that came first of a texture's two spellings. The lines after find what
// stands there: the model under its new name, and the texture's other spelling. So they do
// where the system gives no folder watch.
TEST_F(MissingNamesTest, AnotherProgramsChangeRightAfterALinesRenameIsSeen) {
    const std::string mesh = "MESH \"m\"\nFIXED_VERTEX_ATTRIBS 7 3 0 0 0 0 0 0\nVERTS 3\n0 0 0\n1 0 0\n0 1 0\n"
                             "GENERIC_ATTRIBS\nGENERIC_ATTRIBS_END\nPRIMITIVE_GEOMETRY_GROUPS 1\n"
                             "GROUP 0 TYPE_LIST\nCOUNT 3\n0 1 2\nEND_OF_GROUP 0\nEND_OF_MESH \"m\"\n";
    auto model = [&](const std::string& material) {
        return "#!TXT#MODEL#\nMODEL \"tiny\"\nMATERIAL_LIST\nMATERIAL 0 \"m\"\n" + material +
               "END_OF_MATERIAL\nEND_OF_MATERIAL_LIST\nMATERIAL_TABLE\nMESH 0 USES 0\nEND_OF_MATERIAL_TABLE\n" + mesh +
               "END_OF_MODEL\n";
    };
    WriteTestFile("tiny.txt", model(""));
    WriteTestFile("textured.txt", model("TEXTURE 0\nFILE_NAME \"CAND.TGA\"\nEND_OF_TEXTURE\n"));
    ConversionBatch batch;
    batch.Add("tt", "tiny.txt", "o1.txt");  // reads the folder for o1.txt, then renames into it
    batch.Add("tt", "textured.txt", "o2.txt");
    batch.Add("tt", "TWIN.TXT", "o3.txt");
    converter_test::PreloadScope preload(FOLDER_CHANGES, "verify_asan_link_order=0");
    EnvironmentScope link("MORVANE_LINK_AFTER_RENAME", (root_ / "tiny.txt").string() + ":" + (root_ / "twin.txt").string());
    EnvironmentScope remove("MORVANE_REMOVE_AFTER_RENAME", (root_ / "Cand.tga").string());
    for (const char* refused : {static_cast<const char*>(nullptr), "1"}) {
        EnvironmentScope watches("MORVANE_REFUSE_WATCHES", refused);
        for (const char* program : {MORVANE_PROGRAM, MORVANE_LEGACY_PROGRAM}) {
            SCOPED_TRACE(std::string(program) + (refused != nullptr ? ", no folder watches" : ""));
            for (const char* stale : {"twin.txt", "o1.txt", "o2.txt", "o3.txt"}) std::filesystem::remove(stale);
            // "Cand.tga" comes before "cand.tga" in byte order: it wins while it is there.
            WriteTestFile("Cand.tga", converter_test::TinyTga());
            WriteTestFile("cand.tga", converter_test::TinyTga());
            const SProgramResult r = batch.Run(program, root_.string());
            EXPECT_FALSE(Exists("Cand.tga"));
            EXPECT_EQ(0, r.exitCode) << batch.StoppedAt(r);
            EXPECT_TRUE(ConversionBatch::Warnings(batch.Report(r, 1)).empty()) << batch.Report(r, 1);
            EXPECT_EQ(ReadTestFile("o1.txt"), ReadTestFile("o3.txt"));
        }
    }
}

}  // namespace
