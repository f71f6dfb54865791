// The temporary file the output is written through is one the converter makes itself, at a name
// another program can know in advance (the output's name and the converter's process id):
// whatever that program put there (a link to its file or to nothing, a device, a pipe it reads,
// a file) is left as it is, nothing is written through it, and the next name of the pattern is
// taken; when every name is taken the conversion fails naming them. What is written goes into
// the file made, and only that file takes the output's name: a run whose output's name holds
// anything else when it ends fails. A name too long for the pattern is cut short to fit. Both
// converters.
//
// The names hold the converter's process id, so each converter is started held back before it
// becomes the program: its id is known, and the names are prepared before it can look at them.

#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstring>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "MorvaneApp/ConverterTestSupport.h"
#include "support/WaitUntil.h"

namespace {

using converter_test::Contains;
using converter_test::ConversionReport;
using converter_test::kExampleConverters;
using converter_test::SExampleConverter;
using test_support::SProgramResult;

constexpr const char kOutputBefore[] = "an earlier output\n";
constexpr const char kAnotherProgramsFile[] = "another program's file\n";

// Temporary names the converter tries for one output.
constexpr int kTemporaryNamesTried = 100;

// A converter started in a folder, held back before it becomes the program (its process id is
// the program's) until Finish lets it go; its standard input is /dev/null.
class CHeldConverter {
public:
    CHeldConverter(const std::string& program, const std::vector<std::string>& args, const std::string& directory)
        : directory_(directory), outPath_(directory + "/.program-stdout"), errPath_(directory + "/.program-stderr") {
        // Everything the child needs is made before it exists: it makes system calls alone.
        std::vector<std::string> words = {program};
        words.insert(words.end(), args.begin(), args.end());
        words_ = words;
        for (std::string& word : words_) argv_.push_back(word.data());
        argv_.push_back(nullptr);
        int gate[2];
        if (pipe2(gate, O_CLOEXEC) != 0) return;
        pid_ = fork();
        if (pid_ == 0) {
            close(gate[1]);
            char go = 0;
            ssize_t got;
            do got = read(gate[0], &go, 1);
            while (got < 0 && errno == EINTR);
            if (got != 1 || chdir(directory_.c_str()) != 0) _exit(127);
            test_support::TakeDefaultSignals();
            const int in = open("/dev/null", O_RDONLY);
            const int out = open(outPath_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
            const int err = open(errPath_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
            if (in < 0 || out < 0 || err < 0) _exit(127);
            dup2(in, 0);
            dup2(out, 1);
            dup2(err, 2);
            execv(argv_[0], argv_.data());
            _exit(127);
        }
        close(gate[0]);
        if (pid_ > 0) gate_ = gate[1];
        else close(gate[1]);
    }
    ~CHeldConverter() {
        // Never let go: the child ends without becoming the program.
        if (gate_ >= 0) {
            close(gate_);
            int status = 0;
            waitpid(pid_, &status, 0);
        }
    }
    CHeldConverter(const CHeldConverter&) = delete;
    CHeldConverter& operator=(const CHeldConverter&) = delete;

    // The process id the program will have, or -1 when it could not be started.
    pid_t Pid() const { return gate_ >= 0 ? pid_ : -1; }

    // Lets the program run and waits for its end; its standard output keeps what follows the
    // start-up's driver report.
    SProgramResult Finish() {
        SProgramResult result;
        if (gate_ < 0) return result;
        const bool sent = write(gate_, "g", 1) == 1;
        close(gate_);
        gate_ = -1;
        int status = 0;
        const std::vector<std::string> args(words_.begin() + 1, words_.end());
        if (sent && !test_support::AwaitProgram(pid_, test_support::CommandLine(words_.front(), args), &status))
            return result;
        if (!sent) waitpid(pid_, &status, 0);
        if (WIFEXITED(status)) result.exitCode = WEXITSTATUS(status);
        if (WIFSIGNALED(status)) result.signal = WTERMSIG(status);
        result.out = test_support::ReadWholeFile(outPath_);
        result.err = test_support::ReadWholeFile(errPath_);
        std::remove(outPath_.c_str());
        std::remove(errPath_.c_str());
        converter_test::DropStartUpReport(result.out);
        return result;
    }

private:
    std::string directory_;
    std::string outPath_;
    std::string errPath_;
    std::vector<std::string> words_;
    std::vector<char*> argv_;
    pid_t pid_ = -1;
    int gate_ = -1;  // the parent's end of the pipe the child waits on
};

// The names in folder that end in ".tmp".
std::set<std::string> NamesEndingInTmp(const std::string& folder) {
    std::set<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        const std::string name = entry.path().filename().string();
        if (name.size() > 4 && name.compare(name.size() - 4, 4, ".tmp") == 0) names.insert(name);
    }
    return names;
}

// The file type bits of what stands at path, not followed if a link; 0 when nothing does.
mode_t FileTypeAt(const std::string& path) {
    struct stat status {};
    return lstat(path.c_str(), &status) == 0 ? status.st_mode & S_IFMT : 0;
}

class TemporaryOutputTest : public converter_test::ConverterTest {
protected:
    // Converts the converter's model into out.bin, an earlier output there, while another
    // program acts at the output's names as what says (support/AnotherProgramAtTheOutput.cpp).
    SProgramResult ConvertWhileAnotherProgramActs(const char* what, const SExampleConverter& converter) {
        converter_test::PreloadScope preload(ANOTHER_PROGRAM_AT_THE_OUTPUT, "verify_asan_link_order=0");
        converter_test::EnvironmentScope acting("MORVANE_AT_THE_OUTPUT", what);
        WriteTestFile("out.bin", kOutputBefore);
        SProgramResult r = test_support::RunProgram(converter.program, {"tb", converter.model, "out.bin"}, root_.string());
        converter_test::DropStartUpReport(r.out);
        return r;
    }
};

// One batch per converter: an output of each kind of node another program put at its first
// temporary name, each with an earlier output, and last one whose every temporary name is taken
// (the batch stops there). A conversion with nothing in its way gives the bytes expected of all.
TEST_F(TemporaryOutputTest, WhatAnotherProgramPutAtItsNameIsLeftAsItIsAndTheNextNameTaken) {
    CopyBothExamples();
    const std::vector<std::string> outputs = {"plain.bin", "linked.bin", "dangling.bin", "device.bin",
                                              "piped.bin", "taken.bin",  "full.bin"};
    for (const SExampleConverter& converter : kExampleConverters) {
        SCOPED_TRACE(converter.name);
        const std::string folder = std::string("out-") + converter.name;
        std::filesystem::create_directory(folder);
        WriteTestFile(folder + "/victim.txt", kAnotherProgramsFile);
        std::string list;
        for (const std::string& output : outputs) {
            WriteTestFile(folder + "/" + output, kOutputBefore);
            list += std::string("tb ") + converter.model + " " + folder + "/" + output + "\n";
        }
        WriteTestFile("list.txt", list);

        CHeldConverter run(converter.program, {"batchfile", "list.txt"}, root_.string());
        ASSERT_GT(run.Pid(), 0);
        const std::string pid = std::to_string(run.Pid());
        // The temporary name of output, the first (0) or a later one, within the folder.
        auto name = [&](const std::string& output, int attempt) {
            return output + "." + pid + (attempt == 0 ? "" : "." + std::to_string(attempt)) + ".tmp";
        };
        auto at = [&](const std::string& output, int attempt) { return folder + "/" + name(output, attempt); };
        std::set<std::string> planted;
        ASSERT_EQ(0, symlink("victim.txt", at("linked.bin", 0).c_str()));
        ASSERT_EQ(0, symlink("nowhere.txt", at("dangling.bin", 0).c_str()));
        // Only a privileged user makes a device: the others leave that row out.
        const bool device = mknod(at("device.bin", 0).c_str(), S_IFCHR | 0666, makedev(1, 3)) == 0;
        if (!device) {
            EXPECT_NE(0u, geteuid()) << "no device made: " << std::strerror(errno);
        }
        ASSERT_EQ(0, mkfifo(at("piped.bin", 0).c_str(), 0600));
        // The pipe's reader: another program waiting for what comes through it.
        const int reader = open(at("piped.bin", 0).c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
        ASSERT_GE(reader, 0);
        WriteTestFile(at("taken.bin", 0), kAnotherProgramsFile);
        for (int attempt = 0; attempt < kTemporaryNamesTried; ++attempt) WriteTestFile(at("full.bin", attempt), kAnotherProgramsFile);
        for (const std::string& output : outputs)
            if (output != "plain.bin" && (output != "device.bin" || device)) planted.insert(name(output, 0));
        for (int attempt = 1; attempt < kTemporaryNamesTried; ++attempt) planted.insert(name("full.bin", attempt));

        const SProgramResult r = run.Finish();
        char byte = 0;
        const ssize_t readerGot = read(reader, &byte, 1);
        close(reader);

        EXPECT_EQ(0, r.signal) << r.out << r.err;
        EXPECT_EQ(3, r.exitCode) << r.out << r.err;
        ExpectCleanShutdown(r);
        const std::string converted = ReadTestFile(folder + "/plain.bin");
        EXPECT_EQ("#!BIN#MODEL#", converted.substr(0, 12));
        for (const std::string& output : outputs) {
            if (output == "plain.bin" || output == "full.bin") continue;
            SCOPED_TRACE(output);
            const std::string report = ConversionReport(r.out, converter.model, folder + "/" + output);
            EXPECT_TRUE(Contains(report, "Converting")) << r.out;
            EXPECT_FALSE(Contains(report, "<ERROR>")) << report;
            EXPECT_EQ(mode_t(S_IFREG), FileTypeAt(folder + "/" + output));
            EXPECT_TRUE(ReadTestFile(folder + "/" + output) == converted) << "not the model converted";
        }
        // Every name taken: refused, naming the first and the last.
        EXPECT_TRUE(Contains(r.out, "<ERROR> \"" + folder + "/full.bin\": cannot be created there (its temporary names, \"" +
                                        at("full.bin", 0) + "\" to \"" + at("full.bin", kTemporaryNamesTried - 1) +
                                        "\", are all taken)\n<ERROR> Unable to write \"" + folder + "/full.bin\"\n"))
            << r.out;
        EXPECT_TRUE(ReadTestFile(folder + "/full.bin") == kOutputBefore) << "not the earlier output";

        // The other program's nodes stand as they were, and nothing went through them.
        EXPECT_EQ(mode_t(S_IFLNK), FileTypeAt(at("linked.bin", 0)));
        EXPECT_TRUE(ReadTestFile(folder + "/victim.txt") == kAnotherProgramsFile) << "written through the link";
        EXPECT_EQ(mode_t(S_IFLNK), FileTypeAt(at("dangling.bin", 0)));
        EXPECT_EQ(0u, FileTypeAt(folder + "/nowhere.txt")) << "a file was made where the link points";
        if (device) {
            struct stat status {};
            ASSERT_EQ(0, lstat(at("device.bin", 0).c_str(), &status));
            EXPECT_TRUE(S_ISCHR(status.st_mode));
            EXPECT_EQ(makedev(1, 3), status.st_rdev);
        }
        EXPECT_EQ(mode_t(S_IFIFO), FileTypeAt(at("piped.bin", 0)));
        EXPECT_EQ(0, readerGot) << "the pipe's reader got what was written";
        EXPECT_TRUE(ReadTestFile(at("taken.bin", 0)) == kAnotherProgramsFile) << "written into";
        for (int attempt = 0; attempt < kTemporaryNamesTried; ++attempt)
            EXPECT_TRUE(ReadTestFile(at("full.bin", attempt)) == kAnotherProgramsFile) << "written into: " << attempt;
        // No temporary file of the converter's is left beside them.
        EXPECT_EQ(planted, NamesEndingInTmp(folder));
    }
}

// Another program replaces the temporary file, right after the converter made it, by a link to
// a file of its own (support/ExhaustedWhileWriting.cpp, "link at creation"): the output is
// written into the file made, not through the link (nor are its permissions given through it),
// and the link is neither removed nor put in the output's place; the conversion fails, and the
// output stays as it was.
TEST_F(TemporaryOutputTest, FileReplacedByALinkAfterItsCreationIsNotWrittenThroughNorPutInPlace) {
    CopyBothExamples();
    converter_test::PreloadScope preload(EXHAUSTED_WHILE_WRITING, "verify_asan_link_order=0");
    converter_test::EnvironmentScope what("WHILE_WRITING", "link at creation");
    for (const SExampleConverter& converter : kExampleConverters) {
        SCOPED_TRACE(converter.name);
        WriteTestFile("victim.txt", kAnotherProgramsFile);
        chmod("victim.txt", 0600);  // not what the output would be given
        WriteTestFile("out.bin", kOutputBefore);
        SProgramResult r = test_support::RunProgram(converter.program, {"tb", converter.model, "out.bin"}, root_.string());
        converter_test::DropStartUpReport(r.out);
        EXPECT_EQ(0, r.signal) << r.out << r.err;
        EXPECT_EQ(3, r.exitCode) << r.out << r.err;
        EXPECT_FALSE(Contains(r.err, "no link could be put")) << r.err;
        EXPECT_TRUE(Contains(r.out, "<ERROR> \"out.bin\": its temporary file \"out.bin.")) << r.out;
        EXPECT_TRUE(Contains(r.out, ".tmp\" was removed or replaced by another program\n<ERROR> Unable to write \"out.bin\"\n"))
            << r.out;
        EXPECT_EQ(mode_t(S_IFREG), FileTypeAt("out.bin"));
        EXPECT_TRUE(ReadTestFile("out.bin") == kOutputBefore) << "not the earlier output";
        EXPECT_TRUE(ReadTestFile("victim.txt") == kAnotherProgramsFile) << "written through the link";
        struct stat victim {};
        ASSERT_EQ(0, stat("victim.txt", &victim));
        EXPECT_EQ(0600u, victim.st_mode & 07777u) << "its permissions changed through the link";
        // The link is the other program's: it stays, the one name of its kind.
        const std::set<std::string> names = NamesEndingInTmp(".");
        ASSERT_EQ(1u, names.size());
        EXPECT_EQ(mode_t(S_IFLNK), FileTypeAt(*names.begin()));
        std::filesystem::remove(*names.begin());
    }
}

// How a run ended by SIGSEGV ends: in the test build, with the address sanitizer's report of it.
void ExpectEndedByTheFault(const SProgramResult& r) {
#ifdef __SANITIZE_ADDRESS__
    EXPECT_EQ(1, r.exitCode) << r.out << r.err;
    EXPECT_TRUE(Contains(r.err, "ERROR: AddressSanitizer: SEGV")) << r.err;
#else
    EXPECT_EQ(SIGSEGV, r.signal) << r.exitCode << r.out << r.err;
#endif
}

// A fault another program sends (support/AnotherProgramAtTheOutput.cpp) while the converter's
// thread is in the open that creates the temporary output, before it knows what the open made:
// - another program has made the first temporary name a second name of a file the converter
//   holds open: the open makes nothing, and that name is the other program's, which stays;
// - the system does not let the process read its own descriptor list (a sandbox): the open
//   made the file, which goes.
// Either way the run ends by the fault, the earlier output as it was.
TEST_F(TemporaryOutputTest, FaultSentAsTheTemporaryOutputIsCreatedRemovesOnlyTheFileMade) {
    CopyBothExamples();
    const struct {
        const char* what;
        const SExampleConverter& converter;
        bool linked;  // another program's link stands at the first temporary name
    } kRows[] = {{"link, then a fault", kExampleConverters[0], true},
                 {"no descriptor list, then a fault", kExampleConverters[1], false}};
    for (const auto& row : kRows) {
        SCOPED_TRACE(std::string(row.what) + " " + row.converter.name);
        WriteTestFile("held.txt", kAnotherProgramsFile);
        const SProgramResult r = ConvertWhileAnotherProgramActs(row.what, row.converter);
        ExpectEndedByTheFault(r);
        EXPECT_FALSE(Contains(r.err, "no link could be put")) << r.err;
        EXPECT_TRUE(ReadTestFile("out.bin") == kOutputBefore) << "not the earlier output";
        const std::set<std::string> names = NamesEndingInTmp(".");
        if (!row.linked) {
            EXPECT_EQ(std::set<std::string>(), names);
            continue;
        }
        // The other program's name of its file, still that file.
        EXPECT_EQ(1u, names.size());
        struct stat held {}, linked {};
        EXPECT_EQ(0, stat("held.txt", &held));
        EXPECT_EQ(2u, held.st_nlink);
        for (const std::string& name : names) {
            EXPECT_EQ(0, lstat(name.c_str(), &linked)) << name;
            EXPECT_EQ(held.st_ino, linked.st_ino) << "not the other program's link: " << name;
            std::filesystem::remove(name);
        }
    }
}

// Another program changes a name as the output is put in place (support/
// AnotherProgramAtTheOutput.cpp):
// - it puts a file of its own at the temporary name just before the rename, which puts that
//   file at the output's name: the run fails with the error of a temporary file replaced, and
//   the other program's file is left where the rename put it;
// - it puts a pipe at the output's name after the converter checked that name: the pipe is not
//   replaced, and the run fails as for a pipe found there at the start.
// No temporary file stays.
TEST_F(TemporaryOutputTest, ANameChangedAsTheOutputIsPutInPlaceFailsTheConversion) {
    CopyBothExamples();
    const struct {
        const char* what;
        const SExampleConverter& converter;
        const char* error;  // the line before "Unable to write", after <ERROR> and the output's name
        mode_t outputType;  // what stands at the output's name after the run
    } kRows[] = {{"file at the rename", kExampleConverters[1], "its temporary file \"out.bin.", S_IFREG},
                 {"pipe at the output", kExampleConverters[0], "not a regular file\n", S_IFIFO}};
    for (const auto& row : kRows) {
        SCOPED_TRACE(std::string(row.what) + " " + row.converter.name);
        const SProgramResult r = ConvertWhileAnotherProgramActs(row.what, row.converter);
        EXPECT_EQ(0, r.signal) << r.out << r.err;
        EXPECT_EQ(3, r.exitCode) << r.out << r.err;
        EXPECT_TRUE(Contains(r.out, std::string("<ERROR> \"out.bin\": ") + row.error)) << r.out;
        EXPECT_TRUE(Contains(r.out, "\n<ERROR> Unable to write \"out.bin\"\n")) << r.out;
        if (row.outputType == S_IFREG) {
            EXPECT_TRUE(Contains(r.out, ".tmp\" was removed or replaced by another program\n<ERROR> Unable to write")) << r.out;
            EXPECT_TRUE(ReadTestFile("out.bin") == kAnotherProgramsFile) << "not the other program's file";
        }
        EXPECT_EQ(row.outputType, FileTypeAt("out.bin"));
        EXPECT_EQ(std::set<std::string>(), NamesEndingInTmp("."));
        std::filesystem::remove("out.bin");
    }
}

// An output of any name its folder allows is written, of up to 255 bytes here, and in a folder
// whose path leaves the name less room than that: where the temporary name would be longer
// than the folder allows, the output's name is cut short before the suffix, at the start of a
// character. Each converter runs one batch: a short name, names of 246, 250 and 255 bytes, one
// in a folder whose path leaves the temporary name less room, and last one of 255 bytes whose
// every temporary name, cut short, is taken (the batch stops there): the refusal names the
// first and the last of them.
TEST_F(TemporaryOutputTest, EveryNameTheFolderAllowsIsWritten) {
    CopyBothExamples();
    const long nameMax = pathconf(".", _PC_NAME_MAX);
    ASSERT_EQ(255, nameMax) << "a folder whose names hold 255 bytes";
    // A folder path of 16 names of 250 bytes: an output of a 70-byte name in it has a path of
    // 4086 bytes (the system takes 4095), its temporary name some 12 bytes more.
    std::string deep = ".";
    for (int level = 0; level < 16; ++level) deep += "/" + std::string(250, 'd');
    std::filesystem::create_directories(deep);
    const std::string deepOutput = deep + "/" + std::string(66, 'p') + ".bin";
    ASSERT_LT(deepOutput.size(), size_t(PATH_MAX));
    ASSERT_GT(deepOutput.size() + 12, size_t(PATH_MAX - 1));
    for (const SExampleConverter& converter : kExampleConverters) {
        SCOPED_TRACE(converter.name);
        std::vector<std::string> outputs = {"plain.bin"};
        for (size_t length : {246, 250, 255}) outputs.push_back(std::string(length - 4, 'n') + ".bin");
        outputs.push_back(deepOutput);
        std::string list;
        for (const std::string& output : outputs) list += std::string("tb ") + converter.model + " " + output + "\n";

        CHeldConverter run(converter.program, {"batchfile", "list.txt"}, root_.string());
        ASSERT_GT(run.Pid(), 0);
        const std::string pid = std::to_string(run.Pid());
        // The last output's name: a few letters, 62 characters of four bytes, letters again,
        // 255 bytes; the letters before them put the first temporary name's cut two bytes into
        // a character, which the name loses (the later names' cuts fall elsewhere in theirs).
        const std::string suffix0 = "." + pid + ".tmp";
        const size_t letters = (255 - suffix0.size() + 2) % 4;
        const std::string fourBytes = "\xF0\x9F\x98\x80";
        std::string full = std::string(letters, 'a');
        for (int i = 0; i < 62; ++i) full += fourBytes;
        full += std::string(255 - full.size(), 'z');
        ASSERT_EQ(255u, full.size());
        // Its temporary names: the name cut where the suffix fits, back to a character's start.
        std::vector<std::string> taken;
        for (int attempt = 0; attempt < kTemporaryNamesTried; ++attempt) {
            const std::string suffix = "." + pid + (attempt == 0 ? "" : "." + std::to_string(attempt)) + ".tmp";
            size_t cut = 255 - suffix.size();
            while ((static_cast<unsigned char>(full[cut]) & 0xC0) == 0x80) --cut;
            taken.push_back(full.substr(0, cut) + suffix);
            WriteTestFile(taken.back(), kAnotherProgramsFile);
        }
        ASSERT_EQ(full.substr(0, 255 - suffix0.size() - 2) + suffix0, taken.front());
        WriteTestFile("list.txt", list + "tb " + converter.model + " " + full + "\n");

        const SProgramResult r = run.Finish();
        EXPECT_EQ(0, r.signal) << r.out << r.err;
        EXPECT_EQ(3, r.exitCode) << r.out << r.err;
        const std::string converted = ReadTestFile("plain.bin");
        EXPECT_EQ("#!BIN#MODEL#", converted.substr(0, 12));
        for (const std::string& output : outputs) {
            SCOPED_TRACE(output.size());
            const std::string report = ConversionReport(r.out, converter.model, output);
            EXPECT_TRUE(Contains(report, "Converting")) << r.out;
            EXPECT_FALSE(Contains(report, "<ERROR>")) << report;
            EXPECT_TRUE(ReadTestFile(output) == converted) << "not the model converted";
            std::filesystem::remove(output);
        }
        EXPECT_TRUE(Contains(r.out, "<ERROR> \"" + full + "\": cannot be created there (its temporary names, \"" +
                                        taken.front() + "\" to \"" + taken.back() + "\", are all taken)\n<ERROR> Unable to write \"" +
                                        full + "\"\n"))
            << r.out;
        EXPECT_EQ(0u, FileTypeAt(full));
        for (const std::string& name : taken) {
            EXPECT_TRUE(ReadTestFile(name) == kAnotherProgramsFile) << "written into: " << name;
            std::filesystem::remove(name);
        }
        EXPECT_EQ(std::set<std::string>(), NamesEndingInTmp("."));
        EXPECT_EQ(std::set<std::string>(), NamesEndingInTmp(deep));
    }
}

}  // namespace
