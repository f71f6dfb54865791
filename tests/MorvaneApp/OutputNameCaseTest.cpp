// An output takes its own name as written: in a folder that holds a file whose name differs
// from it only in case, the conversion writes a new file beside that one and leaves it as it
// was, while the folders of the output's path are still found without regard to case. Both
// converters, on the command line and in a batch.

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>

#include "MorvaneApp/ConverterTestSupport.h"

namespace {

using converter_test::ConversionBatch;
using test_support::SProgramResult;

constexpr const char kOther[] = "another file of the user's\n";

class OutputNameCaseTest : public converter_test::ConverterTest {
protected:
    // Every file below dir by its path relative to dir, with what it holds by name: one of
    // texts (by the bytes that are each text's key) or "something else"; folders as "/".
    static std::map<std::string, std::string> Tree(const std::filesystem::path& dir,
                                                   const std::map<std::string, std::string>& texts) {
        std::map<std::string, std::string> tree;
        for (const auto& entry : std::filesystem::recursive_directory_iterator(dir)) {
            const std::string relative = std::filesystem::relative(entry.path(), dir).string();
            if (entry.is_directory()) {
                tree[relative] = "/";
                continue;
            }
            const auto known = texts.find(ReadTestFile(entry.path().string()));
            tree[relative] = known != texts.end() ? known->second : "something else";
        }
        return tree;
    }
};

TEST_F(OutputNameCaseTest, AnOutputNeverReplacesAFileWhoseNameDiffersOnlyInCase) {
    CopyBothExamples();
    for (const converter_test::SExampleConverter& converter : converter_test::kExampleConverters) {
        SCOPED_TRACE(converter.name);
        const std::string model = converter.model;
        std::filesystem::remove_all("work");
        std::filesystem::create_directories("work/sub");
        for (const char* name : {"notes.txt", "work/notes.txt", "work/notes.bin", "work/sub/out.txt"})
            WriteTestFile(name, kOther);
        std::filesystem::remove("Notes.TXT");

        // The batch's outputs go to the folder "work"; the last names it and "sub" in another case.
        ConversionBatch batch;
        batch.Add("tt", model, "plain.txt");
        batch.Add("tb", model, "plain.bin");
        batch.Add("tt", model, "work/Notes.TXT");
        batch.Add("tb", model, "work/NOTES.BIN");
        batch.Add("tt", model, "WORK/SUB/Out.txt");
        const SProgramResult inBatch = batch.Run(converter.program, root_.string());
        ASSERT_EQ(0, inBatch.exitCode) << batch.StoppedAt(inBatch);
        const std::string text = ReadTestFile("plain.txt");
        const std::string binary = ReadTestFile("plain.bin");
        ASSERT_FALSE(text.empty());
        ASSERT_FALSE(binary.empty());
        const std::map<std::string, std::string> texts = {
            {kOther, "the other file"}, {text, "the text output"}, {binary, "the binary output"}};
        const std::map<std::string, std::string> expected = {
            {"notes.txt", "the other file"},   {"notes.bin", "the other file"}, {"Notes.TXT", "the text output"},
            {"NOTES.BIN", "the binary output"}, {"sub", "/"},                   {"sub/out.txt", "the other file"},
            {"sub/Out.txt", "the text output"},
        };
        EXPECT_EQ(expected, Tree("work", texts));

        // On the command line, in the current folder.
        const SProgramResult alone =
            test_support::RunProgram(converter.program, {"tt", model, "Notes.TXT"}, root_.string());
        ASSERT_EQ(0, alone.exitCode) << alone.out << alone.err;
        EXPECT_EQ(text, ReadTestFile("Notes.TXT"));
        EXPECT_EQ(kOther, ReadTestFile("notes.txt"));
        for (const auto& entry : std::filesystem::directory_iterator(root_))
            EXPECT_NE(".tmp", entry.path().extension().string()) << entry.path();
    }
}

}  // namespace
