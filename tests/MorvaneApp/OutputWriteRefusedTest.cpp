// When the system refuses the output's bytes, its close or its rename into place (a folder
// that fills up, a quota, a disk that fails, a file-size limit, an output the system will not
// let be replaced), the conversion ends 3 and names the system's reason before "Unable to
// write", as a folder's refusal names its own: the earlier output stays as it was, and no
// temporary file stays beside it. A refused write or close is met first by the engine's
// writer, whose fatal report comes before those lines; answered Abort, it ends the run with 66.
// Both converters, on the command line and in a batch.

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "MorvaneApp/ConverterTestSupport.h"

namespace {

using converter_test::Contains;
using test_support::SProgramResult;

constexpr const char kOutputBefore[] = "an earlier output\n";

class OutputWriteRefusedTest : public converter_test::ConverterTest {
protected:
    void SetUp() override {
        ConverterTest::SetUp();
        CopyBothExamples();
        WriteTestFile("skin.tga", converter_test::TinyTga());
        // Its output, in either form, is written in many pieces (some 350 KB of binary and
        // 900 KB of text), so that a refusal meets the output in its midst.
        WriteTestFile("cloud.txt", converter_test::CloudModelText(8000, 8000));
    }

    // Runs program; in a batch of one line when inBatch.
    SProgramResult RunConversion(const char* program, const std::vector<std::string>& command, bool inBatch,
                                 const std::string& runner = "", const std::vector<std::string>& runnerArgs = {}) {
        std::vector<std::string> args = command;
        if (inBatch) {
            WriteTestFile("list.txt", command[0] + " " + command[1] + " " + command[2] + "\n");
            args = {"batchfile", "list.txt"};
        }
        std::string started = program;
        if (!runner.empty()) {
            args.insert(args.begin(), program);
            args.insert(args.begin(), runnerArgs.begin(), runnerArgs.end());
            started = runner;
        }
        SProgramResult r = test_support::RunProgram(started, args, root_.string());
        converter_test::DropStartUpReport(r.out);
        return r;
    }

    // Converts input into out.bin, an earlier output there, in a batch when inBatch, while
    // support/RefusedOutput.cpp refuses the step named with the errno value error.
    SProgramResult RunRefusing(const char* step, int error, const char* program, const char* mode, const char* input,
                               bool inBatch) {
        converter_test::EnvironmentScope refused("MORVANE_REFUSED_OUTPUT", std::string(step) + " " + std::to_string(error));
        WriteTestFile("out.bin", kOutputBefore);
        return RunConversion(program, {mode, input, "out.bin"}, inBatch);
    }

    // The earlier output as it was and no temporary file left.
    void ExpectNothingWritten(const std::string& output) {
        EXPECT_TRUE(ReadTestFile(output) == kOutputBefore) << "not the earlier output";
        for (const auto& entry : std::filesystem::directory_iterator(root_))
            EXPECT_NE(".tmp", entry.path().extension().string()) << entry.path();
    }

    // The run ended 3 with the reason's line and "Unable to write" right after it (and the
    // batch's own line after them), after the engine's report named report ("ErrorWriteFile",
    // "ErrorCloseFile"; null: none), the earlier output as it was and no temporary file left.
    void ExpectRefusedNaming(const SProgramResult& r, const std::string& output, const std::string& reason,
                             bool inBatch, const char* report) {
        EXPECT_EQ(0, r.signal) << r.out << r.err;
        EXPECT_EQ(3, r.exitCode) << r.out << r.err;
        std::string lines = "<ERROR> \"" + output + "\": cannot be written (" + reason + ")\n<ERROR> Unable to write \"" +
                            output + "\"\n";
        if (inBatch) lines += "<LOAD_ERROR> Parse error in \"list.txt\"\n";
        const size_t at = r.out.find(lines);
        EXPECT_NE(std::string::npos, at) << r.out;
        // The report names the temporary file the output is written through.
        const size_t reported = report != nullptr ? r.out.find(std::string(report) + ": " + output + ".") : std::string::npos;
        if (report != nullptr) {
            EXPECT_LT(reported, at) << r.out;
        } else {
            EXPECT_FALSE(Contains(r.out, "<FATAL_ASSERT>")) << r.out;
        }
        ExpectNothingWritten(output);
    }
};

// support/RefusedOutput.cpp refuses one step with the errno value given, as the system would.
// A look refused before the rename, at the temporary name (is it still the file made?) or at the
// output's name (what would the exchange replace?), is named as a refused rename is.
TEST_F(OutputWriteRefusedTest, RefusedWriteCloseOrRenameIsNamed) {
    const struct {
        const char* step;
        int error;
        const char* program;
        const char* mode;
        const char* input;
        bool inBatch;
        const char* report;  // the engine's report before the error (null: none)
    } kRows[] = {
        {"write", ENOSPC, MORVANE_PROGRAM, "tb", "cloud.txt", false, "ErrorWriteFile"},
        {"write", EDQUOT, MORVANE_LEGACY_PROGRAM, "tt", "cloud.txt", true, "ErrorWriteFile"},
        {"write", EIO, MORVANE_PROGRAM, "tt", "ship.txt", true, "ErrorWriteFile"},
        {"close", EIO, MORVANE_LEGACY_PROGRAM, "tb", "boat.txt", false, "ErrorCloseFile"},
        {"rename", EPERM, MORVANE_PROGRAM, "tb", "ship.txt", false, nullptr},
        {"rename", ENOSPC, MORVANE_LEGACY_PROGRAM, "tt", "boat.txt", true, nullptr},
        {"look", EIO, MORVANE_PROGRAM, "tb", "ship.txt", false, nullptr},
        {"output look", ENOMEM, MORVANE_LEGACY_PROGRAM, "tt", "boat.txt", true, nullptr},
    };
    converter_test::PreloadScope preload(REFUSED_OUTPUT, "verify_asan_link_order=0");
    for (const auto& row : kRows) {
        SCOPED_TRACE(std::string(row.step) + " " + std::strerror(row.error) + " " + row.program +
                     (row.inBatch ? " in a batch" : ""));
        const SProgramResult r = RunRefusing(row.step, row.error, row.program, row.mode, row.input, row.inBatch);
        ExpectRefusedNaming(r, "out.bin", std::strerror(row.error), row.inBatch, row.report);
    }
    // The engine's report answered Abort ends the run there, the temporary file removed.
    converter_test::EnvironmentScope refused("MORVANE_REFUSED_OUTPUT", "write " + std::to_string(ENOSPC));
    converter_test::EnvironmentScope abort("MORVANE_ASSERT", "abort");
    WriteTestFile("out.bin", kOutputBefore);
    const SProgramResult r = RunConversion(MORVANE_LEGACY_PROGRAM, {"tb", "cloud.txt", "out.bin"}, false);
    EXPECT_EQ(66, r.exitCode) << r.out << r.err;
    EXPECT_TRUE(Contains(r.out, "ErrorWriteFile: out.bin.")) << r.out;
    EXPECT_FALSE(Contains(r.out, "Unable to write")) << r.out;
    ExpectNothingWritten("out.bin");
}

// support/RefusedOutput.cpp refuses one look at a name once the output's name and its
// temporary name were exchanged, as a disk that fails, memory the system lacks or a permission
// taken away would: what each name holds cannot be known, so neither is moved back nor
// removed. The run fails naming the reason and saying that it leaves both names as they stand:
// the output at its name, the earlier output at the temporary name.
TEST_F(OutputWriteRefusedTest, RefusedLookAfterTheExchangeLeavesBothNames) {
    const struct {
        const char* step;
        int error;
        const char* program;
        bool inBatch;
    } kRows[] = {
        {"look after the exchange", EIO, MORVANE_LEGACY_PROGRAM, false},
        {"look after the exchange", EACCES, MORVANE_PROGRAM, true},
        {"output look after the exchange", ENOMEM, MORVANE_PROGRAM, false},
    };
    converter_test::PreloadScope preload(REFUSED_OUTPUT, "verify_asan_link_order=0");
    for (const auto& row : kRows) {
        const std::string reason = std::strerror(row.error);
        SCOPED_TRACE(std::string(row.step) + " " + reason + " " + row.program + (row.inBatch ? " in a batch" : ""));
        const SProgramResult r = RunRefusing(row.step, row.error, row.program, "tb", "ship.txt", row.inBatch);
        EXPECT_EQ(0, r.signal) << r.out << r.err;
        EXPECT_EQ(3, r.exitCode) << r.out << r.err;
        // The one temporary name left, the run's own.
        std::string temporary;
        for (const auto& entry : std::filesystem::directory_iterator(root_))
            if (entry.path().extension() == ".tmp") {
                EXPECT_TRUE(temporary.empty()) << "another temporary name: " << entry.path();
                temporary = entry.path().filename().string();
            }
        ASSERT_EQ("out.bin.", temporary.substr(0, 8));
        EXPECT_TRUE(Contains(r.out, "<ERROR> \"out.bin\": cannot be written (" + reason +
                                        ")\n<ERROR> \"out.bin\": its name and its temporary name \"" + temporary +
                                        "\" are left as they stand\n<ERROR> Unable to write \"out.bin\"\n"))
            << r.out;
        EXPECT_EQ("#!BIN#MODEL#", ReadTestFile("out.bin").substr(0, 12)) << "not the output";
        EXPECT_TRUE(ReadTestFile(temporary) == kOutputBefore) << "not the earlier output";
        std::filesystem::remove(temporary);
    }
}

// A real refusal: under a file-size limit (prlimit --fsize) above what the run prints and below
// its output, with SIGXFSZ ignored (as the shell's `trap '' XFSZ` leaves it, which the converter
// keeps), the system refuses the write that passes the limit with EFBIG.
TEST_F(OutputWriteRefusedTest, FileSizeLimitIsNamedWhenItsSignalIsIgnored) {
    constexpr const char* kPrlimit = "/usr/bin/prlimit";
    ASSERT_TRUE(std::filesystem::exists(kPrlimit));
    const struct {
        const char* program;
        bool inBatch;
    } kRows[] = {{MORVANE_PROGRAM, false}, {MORVANE_LEGACY_PROGRAM, true}};
    for (const auto& row : kRows) {
        SCOPED_TRACE(std::string(row.program) + (row.inBatch ? " in a batch" : ""));
        WriteTestFile("out.bin", kOutputBefore);
        const SProgramResult r = RunConversion(row.program, {"tb", "cloud.txt", "out.bin"}, row.inBatch, "/bin/sh",
                                               {"-c", "trap '' XFSZ; exec \"$0\" \"$@\"", kPrlimit, "--fsize=131072"});
        ExpectRefusedNaming(r, "out.bin", std::strerror(EFBIG), row.inBatch, "ErrorWriteFile");
    }
}

}  // namespace
