// The temporary file the output is written through is one the converter makes itself, at a name
// another program can know in advance (the output's name and the converter's process id):
// whatever that program put there (a link to its file or to nothing, a device, a pipe it reads,
// a file) is left as it is, nothing is written through it, and the next name of the pattern is
// taken; when every name is taken the conversion fails naming them. What is written goes into
// the file made, and only that file takes the output's name, which it takes only from a regular
// file: what another program puts at either name, up to the very moment of the rename and after
// it, is neither replaced nor moved back nor removed, and the run fails naming it; nor does the
// output take its name in a folder moved meanwhile. A name too long for the pattern is cut short
// to fit, the file made in the output's own folder however long that folder's path. Both
// converters.
//
// The names hold the converter's process id, so each converter is started held back before it
// becomes the program: its id is known, and the names are prepared before it can look at them.

#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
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
// How the run's error begins when a name held something else once the output took its name.
constexpr const char kTookItsName[] = "as the output took its name, another program ";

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

// A row of a table of another program's change at the output's names as the output is put in
// place: what it does (support/AnotherProgramAtTheOutput.cpp), in which converter, over an
// earlier output or none, and what the run leaves.
struct SChangeAtTheOutput {
    const char* what;
    const SExampleConverter& converter;
    bool earlierOutput;       // out.bin holds an earlier output when the run starts
    const char* error;        // the run's error before "Unable to write", after `<ERROR> "out.bin": `
                              // (its start); null: the run ends 0
    mode_t outputType;        // what stands at out.bin after the run
    const char* outputHolds;  // the regular file there: kOutputBefore, kAnotherProgramsFile, or
                              // null for the model converted
    mode_t leftType;          // what stays at a temporary name (0: nothing stays at any)
    const char* leftHolds = kAnotherProgramsFile;  // the regular file there: the other program's
                                                   // file, or kOutputBefore
    int endSignal = 0;  // the signal that ends the run (error then null), or 0
};

class TemporaryOutputTest : public converter_test::ConverterTest {
protected:
    // Converts the converter's model into out.bin, an earlier output there unless not
    // earlierOutput, while another program acts at the output's names as what says
    // (support/AnotherProgramAtTheOutput.cpp).
    SProgramResult ConvertWhileAnotherProgramActs(const char* what, const SExampleConverter& converter,
                                                  bool earlierOutput = true) {
        converter_test::PreloadScope preload(ANOTHER_PROGRAM_AT_THE_OUTPUT, "verify_asan_link_order=0");
        converter_test::EnvironmentScope acting("MORVANE_AT_THE_OUTPUT", what);
        if (earlierOutput) WriteTestFile("out.bin", kOutputBefore);
        SProgramResult r = test_support::RunProgram(converter.program, {"tb", converter.model, "out.bin"}, root_.string());
        converter_test::DropStartUpReport(r.out);
        return r;
    }

    // Runs each row and checks what it leaves; then clears the folder of it. A device is made
    // by a privileged user only: a row of one is left out for the others.
    void ExpectEachChangeLeavesWhatItSays(const std::vector<SChangeAtTheOutput>& rows) {
        for (const SChangeAtTheOutput& row : rows) {
            SCOPED_TRACE(std::string(row.what) + " " + row.converter.name + (row.earlierOutput ? "" : ", no earlier output"));
            if ((row.outputType == S_IFCHR || row.leftType == S_IFCHR) && geteuid() != 0) continue;
            WriteTestFile("victim.txt", kAnotherProgramsFile);
            const SProgramResult r = ConvertWhileAnotherProgramActs(row.what, row.converter, row.earlierOutput);
            EXPECT_FALSE(Contains(r.err, "could be put")) << r.err;
            EXPECT_FALSE(Contains(r.err, "could be made")) << r.err;
            EXPECT_EQ(row.endSignal, r.signal) << r.out << r.err;
            if (row.endSignal != 0) {
                EXPECT_FALSE(Contains(r.out, "<ERROR>")) << r.out;
            } else if (row.error == nullptr) {
                EXPECT_EQ(0, r.exitCode) << r.out << r.err;
                EXPECT_FALSE(Contains(r.out, "<ERROR> \"out.bin\"")) << r.out;
            } else {
                EXPECT_EQ(3, r.exitCode) << r.out << r.err;
                EXPECT_TRUE(Contains(r.out, std::string("<ERROR> \"out.bin\": ") + row.error)) << r.out;
                EXPECT_TRUE(Contains(r.out, "\n<ERROR> Unable to write \"out.bin\"\n")) << r.out;
                // Once the names were exchanged, or the output's taken, the run says that it
                // leaves both as they stand, and so it does.
                const bool left = std::string(row.error).rfind(kTookItsName, 0) == 0;
                EXPECT_EQ(left, Contains(r.out, ".tmp\" are left as they stand\n<ERROR> Unable to write")) << r.out;
                if (std::string(row.error).rfind("its temporary file", 0) == 0) {
                    EXPECT_TRUE(Contains(r.out, ".tmp\" was removed or replaced by another program\n<ERROR> Unable to write"))
                        << r.out;
                }
            }
            // Only a regular file is read: a pipe would hold the test.
            EXPECT_EQ(row.outputType, FileTypeAt("out.bin"));
            if (row.outputType == S_IFREG && FileTypeAt("out.bin") == S_IFREG) {
                const std::string output = ReadTestFile("out.bin");
                if (row.outputHolds != nullptr) {
                    EXPECT_TRUE(output == row.outputHolds) << output.substr(0, 32);
                } else {
                    EXPECT_EQ("#!BIN#MODEL#", output.substr(0, 12));
                    EXPECT_GT(output.size(), 12u);
                }
            }
            EXPECT_TRUE(ReadTestFile("victim.txt") == kAnotherProgramsFile) << "written through a link";
            // Only what another program put at the temporary name stays there.
            const std::set<std::string> names = NamesEndingInTmp(".");
            EXPECT_EQ(row.leftType != 0 ? 1u : 0u, names.size());
            for (const std::string& name : names) {
                EXPECT_EQ(row.leftType, FileTypeAt(name)) << name;
                if (row.leftType == S_IFREG && FileTypeAt(name) == S_IFREG) {
                    EXPECT_TRUE(ReadTestFile(name) == row.leftHolds) << "not the file expected: " << name;
                }
                std::filesystem::remove_all(name);
            }
            std::filesystem::remove("out.bin");
        }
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
// - it puts a file of its own at the temporary name just before the rename, after the
//   converter's last look at that name: the rename takes it to the output's name (what no look
//   can keep from happening), where the converter finds it; the run fails naming it, and leaves
//   both names as they stand, the earlier output at the temporary name (or nothing, where none
//   stood);
// - it puts a pipe, a link, a device or a socket at the output's name after the converter
//   checked that name at the start: the node is not replaced, and the run fails as for one
//   found there at the start; so too where the file system cannot exchange two names, and the
//   node is found by the look just before the rename.
// No temporary file stays but the other program's.
TEST_F(TemporaryOutputTest, ANameChangedAsTheOutputIsPutInPlaceFailsTheConversion) {
    CopyBothExamples();
    const SExampleConverter& current = kExampleConverters[0];
    const SExampleConverter& legacy = kExampleConverters[1];
    const std::string fileThere = std::string(kTookItsName) + "put a file there\n";
    const char* notRegular = "not a regular file\n";
    ExpectEachChangeLeavesWhatItSays({
        {"file at the rename", legacy, true, fileThere.c_str(), S_IFREG, kAnotherProgramsFile, S_IFREG, kOutputBefore},
        {"file at the rename", current, false, fileThere.c_str(), S_IFREG, kAnotherProgramsFile, 0},
        {"pipe at the output", current, true, notRegular, S_IFIFO, nullptr, 0},
        {"link at the output", legacy, true, notRegular, S_IFLNK, nullptr, 0},
        {"no exchange, device at the output", current, true, notRegular, S_IFCHR, nullptr, 0},
        {"no exchange, socket at the output", legacy, true, notRegular, S_IFSOCK, nullptr, 0},
    });
}

// Another program puts a node at the output's name at the very moment of the rename, after the
// converter's last look at it (support/AnotherProgramAtTheOutput.cpp): the names are exchanged,
// and what came back to the temporary name is not the file the look found there. The converter
// cannot tell it from a node put at the temporary name after the exchange, another program's
// that no run may move: it leaves both names as they stand, the node at the temporary name,
// and the run fails naming it. Where the output's name held nothing before, the rename that
// replaces nothing finds the node there, which stays, and no temporary file stays. Where the
// file system cannot exchange two names, a node put there before the look that comes just
// before the rename stays too; one put after it is replaced as a file, and the run ends 0.
TEST_F(TemporaryOutputTest, ANodePutAtTheOutputAsItIsPutInPlaceIsNeitherReplacedNorMovedBack) {
    CopyBothExamples();
    const SExampleConverter& current = kExampleConverters[0];
    const SExampleConverter& legacy = kExampleConverters[1];
    const char* notRegular = "not a regular file\n";
    auto atTheTemporaryName = [](const char* kind) {
        return std::string(kTookItsName) + "put " + kind + " at its temporary name \"out.bin.";
    };
    const std::string pipe = atTheTemporaryName("a pipe"), device = atTheTemporaryName("a device"),
                      socket = atTheTemporaryName("a socket"), link = atTheTemporaryName("a link");
    ExpectEachChangeLeavesWhatItSays({
        {"pipe at the output at the rename", current, true, pipe.c_str(), S_IFREG, nullptr, S_IFIFO},
        {"device at the output at the rename", legacy, true, device.c_str(), S_IFREG, nullptr, S_IFCHR},
        {"socket at the output at the rename", current, true, socket.c_str(), S_IFREG, nullptr, S_IFSOCK},
        {"link at the output at the rename", legacy, true, link.c_str(), S_IFREG, nullptr, S_IFLNK},
        {"pipe at the output at the rename", legacy, false, notRegular, S_IFIFO, nullptr, 0},
        {"no exchange, pipe at the output at the refused rename", current, true, notRegular, S_IFIFO, nullptr, 0},
        {"no exchange, link at the output at the refused rename", legacy, false, notRegular, S_IFLNK, nullptr, 0},
        {"no exchange, pipe at the output at the rename", current, true, nullptr, S_IFREG, nullptr, 0},
    });
}

// Another program removes the temporary file at the very moment of the rename: the run fails
// with the error of a temporary file removed or replaced, and the earlier output stays. One that
// puts a folder in its place then has it exchanged with the earlier output, the converter finds
// it at the output's name, and leaves both names as they stand, the earlier output at the
// temporary name. Another program that makes the
// output's name a second name of the temporary file just before the rename leaves the rename
// nothing to do: the output holds the file made, and its temporary name goes. The same where the
// file system cannot exchange two names; there, what another program puts at the temporary name
// at the moment of the rename, or a folder, takes the output's name or is refused.
TEST_F(TemporaryOutputTest, TheTemporaryFileGoneOrGivenASecondNameAtTheRename) {
    CopyBothExamples();
    const SExampleConverter& current = kExampleConverters[0];
    const SExampleConverter& legacy = kExampleConverters[1];
    const char* replaced = "its temporary file \"out.bin.";
    const std::string folderThere = std::string(kTookItsName) + "put a folder there\n";
    const std::string fileThere = std::string(kTookItsName) + "put a file there\n";
    ExpectEachChangeLeavesWhatItSays({
        {"nothing at the rename", current, true, replaced, S_IFREG, kOutputBefore, 0},
        {"folder at the rename", legacy, true, folderThere.c_str(), S_IFDIR, nullptr, S_IFREG, kOutputBefore},
        {"second name at the output at the rename", current, true, nullptr, S_IFREG, nullptr, 0},
        {"second name at the output at the rename", legacy, false, nullptr, S_IFREG, nullptr, 0},
        {"no exchange, nothing at the rename", legacy, true, replaced, S_IFREG, kOutputBefore, 0},
        {"no exchange, folder at the rename", current, true, replaced, S_IFREG, kOutputBefore, S_IFDIR},
        {"no exchange, second name at the output at the rename", legacy, true, nullptr, S_IFREG, nullptr, 0},
        {"no exchange, file at the rename", current, true, fileThere.c_str(), S_IFREG, kAnotherProgramsFile, 0},
    });
}

// Another program puts a node at either name between the exchange of the two names and the
// converter's look at what each holds (support/AnotherProgramAtTheOutput.cpp): a name is moved
// back or removed only while it holds what the exchange put there, the output's name the file
// made and the temporary name the earlier output (or nothing, where the output's name held
// nothing and a rename took it). What the other program put is neither removed nor moved to
// the other name: both names stay as they stand, and the run fails naming what it found.
TEST_F(TemporaryOutputTest, ANodePutAtEitherNameBetweenTheExchangeAndItsSettlingStaysWhereItWasPut) {
    CopyBothExamples();
    const SExampleConverter& current = kExampleConverters[0];
    const SExampleConverter& legacy = kExampleConverters[1];
    auto atTheTemporaryName = [](const char* kind) {
        return std::string(kTookItsName) + "put " + kind + " at its temporary name \"out.bin.";
    };
    auto atTheOutput = [](const char* kind) { return std::string(kTookItsName) + "put " + kind + " there\n"; };
    const std::string fileLeft = atTheTemporaryName("a file"), pipeLeft = atTheTemporaryName("a pipe"),
                      linkLeft = atTheTemporaryName("a link"), socketLeft = atTheTemporaryName("a socket"),
                      folderLeft = atTheTemporaryName("a folder"), deviceLeft = atTheTemporaryName("a device");
    const std::string fileThere = atTheOutput("a file"), pipeThere = atTheOutput("a pipe"),
                      folderThere = atTheOutput("a folder"), linkThere = atTheOutput("a link");
    const char* model = nullptr;
    ExpectEachChangeLeavesWhatItSays({
        {"file at the temporary name after the exchange", current, true, fileLeft.c_str(), S_IFREG, model, S_IFREG},
        {"file at the temporary name after the exchange", legacy, false, fileLeft.c_str(), S_IFREG, model, S_IFREG},
        {"pipe at the temporary name after the exchange", legacy, true, pipeLeft.c_str(), S_IFREG, model, S_IFIFO},
        {"link at the temporary name after the exchange", current, false, linkLeft.c_str(), S_IFREG, model, S_IFLNK},
        {"socket at the temporary name after the exchange", legacy, true, socketLeft.c_str(), S_IFREG, model, S_IFSOCK},
        {"folder at the temporary name after the exchange", current, true, folderLeft.c_str(), S_IFREG, model, S_IFDIR},
        {"device at the temporary name after the exchange", legacy, true, deviceLeft.c_str(), S_IFREG, model, S_IFCHR},
        {"file at the output after the exchange", legacy, true, fileThere.c_str(), S_IFREG, kAnotherProgramsFile, S_IFREG,
         kOutputBefore},
        {"pipe at the output after the exchange", current, false, pipeThere.c_str(), S_IFIFO, nullptr, 0},
        {"folder at the output after the exchange", legacy, true, folderThere.c_str(), S_IFDIR, nullptr, S_IFREG,
         kOutputBefore},
        {"link at the output after the exchange", current, true, linkThere.c_str(), S_IFLNK, nullptr, S_IFREG,
         kOutputBefore},
    });
}

// Another program removes the earlier output from the temporary name right after the exchange
// brought it there, and makes a node of its own at that name (a file, a pipe, a folder), where
// a file system that hands a freed inode number out again gives it the removed file's number
// when nothing holds that file (support/AnotherProgramAtTheOutput.cpp): the converter, which
// holds the earlier output from its look before the exchange, never takes that node for it. The
// node stays where it was made, the model at the output's name: the run fails naming the node,
// or, when a termination comes at that moment, ends by it and puts back nothing.
TEST_F(TemporaryOutputTest, ANodeMadeWhereTheEarlierOutputWasRemovedIsNeverTakenForIt) {
    CopyBothExamples();
    const SExampleConverter& current = kExampleConverters[0];
    const SExampleConverter& legacy = kExampleConverters[1];
    auto atTheTemporaryName = [](const char* kind) {
        return std::string(kTookItsName) + "put " + kind + " at its temporary name \"out.bin.";
    };
    const std::string fileLeft = atTheTemporaryName("a file"), pipeLeft = atTheTemporaryName("a pipe"),
                      folderLeft = atTheTemporaryName("a folder");
    const char* model = nullptr;
    const char* signalled = nullptr;
    ExpectEachChangeLeavesWhatItSays({
        {"file made at the temporary name after the exchange", current, true, fileLeft.c_str(), S_IFREG, model, S_IFREG},
        {"pipe made at the temporary name after the exchange", legacy, true, pipeLeft.c_str(), S_IFREG, model, S_IFIFO},
        {"folder made at the temporary name after the exchange", current, true, folderLeft.c_str(), S_IFREG, model,
         S_IFDIR},
        {"file made at the temporary name after the exchange, then a termination", legacy, true, signalled, S_IFREG,
         model, S_IFREG, kAnotherProgramsFile, SIGTERM},
        {"pipe made at the temporary name after the exchange, then a termination", current, true, signalled, S_IFREG,
         model, S_IFIFO, kAnotherProgramsFile, SIGTERM},
        {"folder made at the temporary name after the exchange, then a termination", legacy, true, signalled, S_IFREG,
         model, S_IFDIR, kAnotherProgramsFile, SIGTERM},
    });
}

// Two conversions into one output at once, on a file system that has no lock (support/
// AnotherProgramAtTheOutput.cpp, "no lock, "): the first is held between its exchange of the two
// names (or its rename, where the output's name held nothing) and its look at what they hold
// ("held after the exchange"), while the second converts into the same output. The second ends
// 0, its output at the output's name; the first finds the output's name taken and fails naming
// that, both names left as they stand (the earlier output, which its exchange brought back, at
// its temporary name). Never does the earlier output go back to the output's name, nor the
// second's output to a temporary name. Each converter is held once.
TEST_F(TemporaryOutputTest, TwoConversionsIntoOneOutputWithoutALockLeaveTheLastOutputInPlace) {
    CopyBothExamples();
    const struct {
        const SExampleConverter& held;
        const SExampleConverter& second;
        bool earlierOutput;
    } kRows[] = {{kExampleConverters[0], kExampleConverters[1], true},
                 {kExampleConverters[1], kExampleConverters[0], false}};
    const std::string held = (root_ / "held").string();
    const std::string hold = (root_ / "hold").string();
    ASSERT_EQ(0, mkfifo(hold.c_str(), 0600));
    // The test holds the pipe open for writing throughout: the held run's open of it never waits.
    const int word = open(hold.c_str(), O_RDWR | O_CLOEXEC);
    ASSERT_GE(word, 0);
    for (const auto& row : kRows) {
        SCOPED_TRACE(std::string(row.held.name) + " held" + (row.earlierOutput ? "" : ", no earlier output"));
        if (row.earlierOutput) WriteTestFile("out.bin", kOutputBefore);
        const std::vector<std::string> heldArgs = {"tb", row.held.model, "out.bin"};
        pid_t first;
        {
            converter_test::PreloadScope preload(ANOTHER_PROGRAM_AT_THE_OUTPUT, "verify_asan_link_order=0");
            converter_test::EnvironmentScope acting("MORVANE_AT_THE_OUTPUT", "no lock, held after the exchange");
            converter_test::EnvironmentScope told("MORVANE_HELD", held);
            converter_test::EnvironmentScope waiting("MORVANE_HOLD", hold);
            first = test_support::StartProgram(row.held.program, heldArgs, root_.string(), "/dev/null",
                                               (root_ / ".first-stdout").string(), (root_ / ".first-stderr").string());
        }
        ASSERT_GT(first, 0);
        const bool wasHeld = test_support::WaitUntil([&] { return std::filesystem::exists(held); });
        EXPECT_TRUE(wasHeld) << "the first run was never held";
        SProgramResult second;
        {
            converter_test::PreloadScope preload(ANOTHER_PROGRAM_AT_THE_OUTPUT, "verify_asan_link_order=0");
            converter_test::EnvironmentScope acting("MORVANE_AT_THE_OUTPUT", "no lock, ");
            second = test_support::RunProgram(row.second.program, {"tt", row.second.model, "out.bin"}, root_.string());
        }
        // Let go, held or not: the first run ends either way.
        EXPECT_EQ(1, write(word, "g", 1));
        int status = 0;
        SProgramResult r;
        if (test_support::AwaitProgram(first, test_support::CommandLine(row.held.program, heldArgs), &status) &&
            WIFEXITED(status))
            r.exitCode = WEXITSTATUS(status);
        r.out = ReadTestFile(".first-stdout");
        r.err = ReadTestFile(".first-stderr");
        std::filesystem::remove(held);
        if (!wasHeld) continue;

        EXPECT_EQ(0, second.exitCode) << second.out << second.err;
        EXPECT_EQ(3, r.exitCode) << r.out << r.err;
        EXPECT_TRUE(Contains(r.out, "<ERROR> \"out.bin\": " + std::string(kTookItsName) + "put a file there\n")) << r.out;
        EXPECT_TRUE(Contains(r.out, ".tmp\" are left as they stand\n<ERROR> Unable to write \"out.bin\"\n")) << r.out;
        const std::string output = ReadTestFile("out.bin");
        EXPECT_EQ("#!TXT#MODEL#", output.substr(0, 12)) << "not the second run's output";
        const std::set<std::string> names = NamesEndingInTmp(".");
        EXPECT_EQ(row.earlierOutput ? 1u : 0u, names.size());
        for (const std::string& name : names) {
            EXPECT_EQ("out.bin." + std::to_string(first) + ".tmp", name) << "not the held run's temporary name";
            EXPECT_TRUE(ReadTestFile(name) == kOutputBefore) << "not the earlier output: " << name;
            std::filesystem::remove(name);
        }
        std::filesystem::remove("out.bin");
    }
    close(word);
}

// Whether the child pid has ended, left to be reaped.
bool HasEnded(pid_t pid) {
    siginfo_t info {};
    return waitid(P_PID, id_t(pid), &info, WEXITED | WNOHANG | WNOWAIT) == 0 && info.si_pid == pid;
}

// The end of the child pid, which runs program with args, with what it wrote to outPath and
// errPath (removed then).
SProgramResult AwaitStarted(pid_t pid, const std::string& program, const std::vector<std::string>& args,
                            const std::string& outPath, const std::string& errPath) {
    SProgramResult r;
    int status = 0;
    if (pid > 0 && test_support::AwaitProgram(pid, test_support::CommandLine(program, args), &status)) {
        if (WIFEXITED(status)) r.exitCode = WEXITSTATUS(status);
        if (WIFSIGNALED(status)) r.signal = WTERMSIG(status);
    }
    r.out = test_support::ReadWholeFile(outPath);
    r.err = test_support::ReadWholeFile(errPath);
    std::remove(outPath.c_str());
    std::remove(errPath.c_str());
    return r;
}

// Two conversions into one output at once, one held at a moment of putting its output in place
// (support/AnotherProgramAtTheOutput.cpp, "held ..."), while the other converts into the same
// output: held before it takes the lock on the output's folder, the other puts its output in
// place first; held once it holds that lock (just before its exchange of the two names, right
// after it, or once it is settled), the other waits for it and puts its output in place last.
// Both end 0, the output that was put last at the output's name, whole, and no temporary name
// left. Each moment in both orders of the converters.
TEST_F(TemporaryOutputTest, ARunHeldAtAnyMomentOfPuttingItsOutputInPlaceLetsAnotherRunPutItsOwn) {
    CopyBothExamples();
    const SExampleConverter& current = kExampleConverters[0];
    const SExampleConverter& legacy = kExampleConverters[1];
    const struct {
        const char* moment;
        const SExampleConverter& held;
        const SExampleConverter& other;
        bool earlierOutput;
        bool heldPutsLast;  // the held run puts its output in place after the other's
    } kRows[] = {
        {"held at the lock", current, legacy, true, true},          {"held at the lock", legacy, current, false, true},
        {"held at the rename", legacy, current, true, false},       {"held at the rename", current, legacy, true, false},
        {"held after the exchange", current, legacy, true, false},  {"held after the exchange", legacy, current, false, false},
        {"held at the unlock", legacy, current, true, false},       {"held at the unlock", current, legacy, false, false},
    };
    const std::string held = (root_ / "held").string();
    const std::string hold = (root_ / "hold").string();
    const std::string waited = (root_ / "waited").string();
    ASSERT_EQ(0, mkfifo(hold.c_str(), 0600));
    // The test holds the pipe open for writing throughout: the held run's open of it never waits.
    const int word = open(hold.c_str(), O_RDWR | O_CLOEXEC);
    ASSERT_GE(word, 0);
    converter_test::PreloadScope preload(ANOTHER_PROGRAM_AT_THE_OUTPUT, "verify_asan_link_order=0");
    for (const auto& row : kRows) {
        SCOPED_TRACE(std::string(row.held.name) + " " + row.moment + (row.earlierOutput ? "" : ", no earlier output"));
        if (row.earlierOutput) WriteTestFile("out.bin", kOutputBefore);
        // The held run writes binary, the other text: the output tells whose it is.
        const std::vector<std::string> heldArgs = {"tb", row.held.model, "out.bin"};
        const std::vector<std::string> otherArgs = {"tt", row.other.model, "out.bin"};
        const std::string heldOut = (root_ / ".held-stdout").string(), heldErr = (root_ / ".held-stderr").string();
        const std::string otherOut = (root_ / ".other-stdout").string(), otherErr = (root_ / ".other-stderr").string();
        pid_t first;
        {
            converter_test::EnvironmentScope acting("MORVANE_AT_THE_OUTPUT", row.moment);
            converter_test::EnvironmentScope told("MORVANE_HELD", held);
            converter_test::EnvironmentScope waiting("MORVANE_HOLD", hold);
            first = test_support::StartProgram(row.held.program, heldArgs, root_.string(), "/dev/null", heldOut, heldErr);
        }
        ASSERT_GT(first, 0);
        test_support::WaitUntil([&] { return std::filesystem::exists(held) || HasEnded(first); });
        const bool wasHeld = std::filesystem::exists(held);
        EXPECT_TRUE(wasHeld) << "the held run was never held";
        pid_t second;
        {
            converter_test::EnvironmentScope telling("MORVANE_WAITING", waited);
            second = test_support::StartProgram(row.other.program, otherArgs, root_.string(), "/dev/null", otherOut,
                                                otherErr);
        }
        // The other run ends, or waits for the held one's lock.
        EXPECT_TRUE(test_support::WaitUntil([&] { return std::filesystem::exists(waited) || HasEnded(second); }));
        // Let go (a run never held would leave the byte to the next one).
        if (wasHeld) {
            EXPECT_EQ(1, write(word, "g", 1));
        }
        const SProgramResult r = AwaitStarted(first, row.held.program, heldArgs, heldOut, heldErr);
        const SProgramResult other = AwaitStarted(second, row.other.program, otherArgs, otherOut, otherErr);
        const bool otherWaited = std::filesystem::exists(waited);
        std::filesystem::remove(held);
        std::filesystem::remove(waited);
        if (!wasHeld) continue;

        EXPECT_EQ(0, r.signal) << r.out << r.err;
        EXPECT_EQ(0, r.exitCode) << r.out << r.err;
        EXPECT_EQ(0, other.signal) << other.out << other.err;
        EXPECT_EQ(0, other.exitCode) << other.out << other.err;
        EXPECT_EQ(!row.heldPutsLast, otherWaited) << "the other run waited: " << otherWaited;
        const std::string output = ReadTestFile("out.bin");
        EXPECT_EQ(row.heldPutsLast ? "#!BIN#MODEL#" : "#!TXT#MODEL#", output.substr(0, 12)) << "not the last output";
        EXPECT_GT(output.size(), 12u);
        const std::set<std::string> left = NamesEndingInTmp(".");
        EXPECT_EQ(std::set<std::string>(), left);
        for (const std::string& name : left) std::filesystem::remove_all(name);
        std::filesystem::remove("out.bin");
    }
    close(word);
}

// The current folder locked (flock) for the scope, as another program that locks it for its own
// ends holds it.
class CFolderLocked {
public:
    CFolderLocked() : folder_(open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC)) {
        held_ = folder_ >= 0 && flock(folder_, LOCK_EX) == 0;
    }
    ~CFolderLocked() {
        if (folder_ >= 0) close(folder_);
    }
    CFolderLocked(const CFolderLocked&) = delete;
    CFolderLocked& operator=(const CFolderLocked&) = delete;
    bool Held() const { return held_; }

private:
    int folder_;
    bool held_ = false;
};

// Another program holds the lock on the output's folder and never lets it go: a run waits for
// it two minutes by its clock (one that moves a second at each read, support/SteppedClock.cpp),
// then fails saying so, its output not put in place and its temporary file removed. Both
// converters.
TEST_F(TemporaryOutputTest, ALockHeldPastTheLimitFailsTheConversionSayingSo) {
    CopyBothExamples();
    const CFolderLocked locked;
    ASSERT_TRUE(locked.Held());
    converter_test::PreloadScope preload(STEPPED_CLOCK, "verify_asan_link_order=0");
    converter_test::EnvironmentScope stepped("STEPPED_CLOCK_NS", "1000000000");
    for (const SExampleConverter& converter : kExampleConverters) {
        SCOPED_TRACE(converter.name);
        WriteTestFile("out.bin", kOutputBefore);
        SProgramResult r = test_support::RunProgram(converter.program, {"tb", converter.model, "out.bin"}, root_.string());
        EXPECT_EQ(0, r.signal) << r.out << r.err;
        EXPECT_EQ(3, r.exitCode) << r.out << r.err;
        EXPECT_TRUE(Contains(r.out, "<ERROR> \"out.bin\": its folder stayed locked by another program for 2 minutes\n"
                                    "<ERROR> Unable to write \"out.bin\"\n"))
            << r.out;
        EXPECT_TRUE(ReadTestFile("out.bin") == kOutputBefore) << "not the earlier output";
        EXPECT_EQ(std::set<std::string>(), NamesEndingInTmp("."));
    }
}

// An end signal taken while the run waits for the lock on the output's folder, which another
// program holds: the run ends by it, its temporary file removed, the earlier output as it was
// and nothing else left in the folder. Both converters.
TEST_F(TemporaryOutputTest, AnEndSignalWhileTheRunWaitsForTheLockLeavesNothing) {
    CopyBothExamples();
    const CFolderLocked locked;
    ASSERT_TRUE(locked.Held());
    const std::string waited = (root_ / "waited").string();
    const std::string outPath = (root_ / ".waiting-stdout").string(), errPath = (root_ / ".waiting-stderr").string();
    converter_test::PreloadScope preload(ANOTHER_PROGRAM_AT_THE_OUTPUT, "verify_asan_link_order=0");
    converter_test::EnvironmentScope telling("MORVANE_WAITING", waited);
    const struct {
        const SExampleConverter& converter;
        int signal;
    } kRows[] = {{kExampleConverters[0], SIGTERM}, {kExampleConverters[1], SIGHUP}};
    for (const auto& row : kRows) {
        SCOPED_TRACE(row.converter.name);
        WriteTestFile("out.bin", kOutputBefore);
        const std::vector<std::string> args = {"tb", row.converter.model, "out.bin"};
        const pid_t run = test_support::StartProgram(row.converter.program, args, root_.string(), "/dev/null", outPath, errPath);
        ASSERT_GT(run, 0);
        EXPECT_TRUE(test_support::WaitUntil([&] { return std::filesystem::exists(waited) || HasEnded(run); }));
        kill(run, row.signal);
        const SProgramResult r = AwaitStarted(run, row.converter.program, args, outPath, errPath);
        EXPECT_EQ(row.signal, r.signal) << r.out << r.err;
        EXPECT_TRUE(ReadTestFile("out.bin") == kOutputBefore) << "not the earlier output";
        EXPECT_EQ(std::set<std::string>(), NamesEndingInTmp("."));
        std::filesystem::remove(waited);
    }
}

// Runs of both converters into one output started together, each a batch list of hundreds of
// conversions into it (and first one into an output of its own, the model as one run alone
// writes it): over an earlier output or none, two runs and then three. Every run ends 0, having
// converted every line; the output is a whole model, one of the runs' own, and no temporary name
// is left.
TEST_F(TemporaryOutputTest, RunsIntoOneOutputStartedTogetherAllEndZero) {
    CopyBothExamples();
    constexpr int kLines = 300;
    const SExampleConverter& current = kExampleConverters[0];
    const SExampleConverter& legacy = kExampleConverters[1];
    const struct {
        bool earlierOutput;
        std::vector<const SExampleConverter*> runs;
    } kTries[] = {{true, {&current, &legacy}}, {false, {&legacy, &current}}, {true, {&current, &legacy, &current}}};
    for (const auto& tried : kTries) {
        SCOPED_TRACE(std::to_string(tried.runs.size()) + " runs" + (tried.earlierOutput ? "" : ", no earlier output"));
        if (tried.earlierOutput) WriteTestFile("o.txt", kOutputBefore);
        std::vector<pid_t> pids;
        std::vector<std::string> alone;
        for (size_t run = 0; run < tried.runs.size(); ++run) {
            const SExampleConverter& converter = *tried.runs[run];
            const std::string number = std::to_string(run);
            alone.push_back("alone" + number + ".txt");
            std::string list = std::string("tt ") + converter.model + " " + alone.back() + "\n";
            for (int line = 0; line < kLines; ++line) list += std::string("tt ") + converter.model + " o.txt\n";
            WriteTestFile("list" + number + ".txt", list);
            pids.push_back(test_support::StartProgram(converter.program, {"batchfile", "list" + number + ".txt"},
                                                      root_.string(), "/dev/null", (root_ / (".out" + number)).string(),
                                                      (root_ / (".err" + number)).string()));
            ASSERT_GT(pids.back(), 0);
        }
        std::set<std::string> wholeModels;
        for (size_t run = 0; run < tried.runs.size(); ++run) {
            const SExampleConverter& converter = *tried.runs[run];
            const std::string number = std::to_string(run);
            SProgramResult r = AwaitStarted(pids[run], converter.program, {"batchfile", "list" + number + ".txt"},
                                            (root_ / (".out" + number)).string(), (root_ / (".err" + number)).string());
            converter_test::DropStartUpReport(r.out);
            SCOPED_TRACE(converter.name + std::string(" run ") + number);
            EXPECT_EQ(0, r.signal) << r.out << r.err;
            EXPECT_EQ(0, r.exitCode) << r.out.substr(r.out.size() > 2000 ? r.out.size() - 2000 : 0) << r.err;
            EXPECT_EQ(size_t(kLines), converter_test::CountOf(r.out, std::string("Converting \"") + converter.model +
                                                                         "\" to \"o.txt\""));
            EXPECT_FALSE(Contains(r.out, "<ERROR>")) << r.out.substr(0, 2000);
            wholeModels.insert(ReadTestFile(alone[run]));
            std::filesystem::remove(alone[run]);
        }
        const std::string output = ReadTestFile("o.txt");
        EXPECT_EQ("#!TXT#MODEL#", output.substr(0, 12));
        EXPECT_EQ(1u, wholeModels.count(output)) << "not a whole model of a run's";
        const std::set<std::string> left = NamesEndingInTmp(".");
        EXPECT_EQ(std::set<std::string>(), left);
        for (const std::string& name : left) std::filesystem::remove_all(name);
        std::filesystem::remove("o.txt");
    }
}

// Another program moves the output's folder while the model is converted, and puts a folder or
// a file at its path, or nothing (support/AnotherProgramAtTheOutput.cpp): the path the user named
// no longer names the folder the run opened, and the output would take its name where the user
// does not look for it. The run fails saying so; the moved folder keeps the earlier output and no
// temporary file, and nothing is written at the path named.
TEST_F(TemporaryOutputTest, AnOutputWhoseFolderIsMovedMeanwhileIsNotPutInPlace) {
    CopyBothExamples();
    const struct {
        const char* what;
        const SExampleConverter& converter;
        mode_t atThePath;  // what stands at the folder's path after the run (0: nothing)
    } kRows[] = {{"folder moved, a folder at its path", kExampleConverters[0], S_IFDIR},
                 {"folder moved, a file at its path", kExampleConverters[1], S_IFREG},
                 {"folder moved, nothing at its path", kExampleConverters[0], 0}};
    converter_test::PreloadScope preload(ANOTHER_PROGRAM_AT_THE_OUTPUT, "verify_asan_link_order=0");
    for (const auto& row : kRows) {
        SCOPED_TRACE(std::string(row.what) + " " + row.converter.name);
        std::filesystem::create_directory("sub");
        WriteTestFile("sub/out.bin", kOutputBefore);
        converter_test::EnvironmentScope acting("MORVANE_AT_THE_OUTPUT", row.what);
        SProgramResult r = test_support::RunProgram(row.converter.program, {"tb", row.converter.model, "sub/out.bin"},
                                                    root_.string());
        EXPECT_FALSE(Contains(r.err, "could not be moved")) << r.err;
        EXPECT_EQ(0, r.signal) << r.out << r.err;
        EXPECT_EQ(3, r.exitCode) << r.out << r.err;
        EXPECT_TRUE(Contains(r.out, "<ERROR> \"sub/out.bin\": its folder was moved or replaced by another program while "
                                    "it was converted\n<ERROR> Unable to write \"sub/out.bin\"\n"))
            << r.out;
        EXPECT_TRUE(ReadTestFile("sub.moved/out.bin") == kOutputBefore) << "not the earlier output";
        EXPECT_EQ(std::set<std::string>(), NamesEndingInTmp("sub.moved"));
        EXPECT_EQ(row.atThePath, FileTypeAt("sub"));
        if (row.atThePath == S_IFDIR) {
            EXPECT_TRUE(std::filesystem::is_empty("sub")) << "written at the path named";
        }
        std::filesystem::remove_all("sub");
        std::filesystem::remove_all("sub.moved");
    }
}

// The line support/AnotherProgramAtTheOutput.cpp tells for a temporary output made in folder
// under name.
std::string MadeAtLine(const std::string& folder, const std::string& name) {
    struct stat status {};
    if (stat(folder.c_str(), &status) != 0) return "no folder " + folder;
    return std::to_string(static_cast<unsigned long long>(status.st_dev)) + " " +
           std::to_string(static_cast<unsigned long long>(status.st_ino)) + " " + name + "\n";
}

// An output of any name its folder allows is written, of up to 255 bytes here, and in a folder
// whose path leaves the name less room than that, up to a path of 4095 bytes: where the
// temporary name would be longer than the folder allows, the output's name is cut short before
// the suffix, at the start of a character; the temporary file is made in the output's own
// folder, its name cut for no path's length. Each converter runs one batch: a short name, a name
// whose first temporary name is 255 bytes to the byte, one a byte longer, one of 255 bytes, one
// in a folder whose path leaves the temporary name less room,
// one whose path is 4095 bytes and whose name is shorter than the suffix, and one of 255 bytes
// named as its own temporary name cut short (which would make the output under its own name
// while it is written, with the temporary file's mode: that name is passed over), and last one
// of 255 bytes whose every temporary name, cut short, is taken (the batch stops there): the
// refusal names the first and the last of them. Each expected temporary name is written out
// from what the test made, its suffix the converter's process id.
TEST_F(TemporaryOutputTest, EveryNameTheFolderAllowsIsWritten) {
    CopyBothExamples();
    const long nameMax = pathconf(".", _PC_NAME_MAX);
    ASSERT_EQ(255, nameMax) << "a folder whose names hold 255 bytes";
    // A folder path of 16 names of 250 bytes: an output of a 70-byte name in it has a path of
    // 4088 bytes (the system takes 4095), its temporary name some 12 bytes more.
    std::string deep = ".";
    for (int level = 0; level < 16; ++level) deep += "/" + std::string(250, 'd');
    // One more folder, and the output's path is 4095 bytes long.
    const std::string deeper = deep + "/" + std::string(71, 'e');
    std::filesystem::create_directories(deeper);
    const std::string deepOutput = deep + "/" + std::string(66, 'p') + ".bin";
    const std::string deeperOutput = deeper + "/o.bin";
    ASSERT_LT(deepOutput.size(), size_t(PATH_MAX));
    ASSERT_GT(deepOutput.size() + 12, size_t(PATH_MAX - 1));
    ASSERT_EQ(size_t(PATH_MAX - 1), deeperOutput.size());
    const std::string madeAt = (root_ / "made.txt").string();
    converter_test::PreloadScope preload(ANOTHER_PROGRAM_AT_THE_OUTPUT, "verify_asan_link_order=0");
    converter_test::EnvironmentScope tellingWhereMade("MORVANE_MADE_AT", madeAt);
    const mode_t mask = umask(0);
    umask(mask);
    for (const SExampleConverter& converter : kExampleConverters) {
        SCOPED_TRACE(converter.name);
        CHeldConverter run(converter.program, {"batchfile", "list.txt"}, root_.string());
        ASSERT_GT(run.Pid(), 0);
        const std::string pid = std::to_string(run.Pid());
        const std::string suffix0 = "." + pid + ".tmp";
        const size_t room = 255 - suffix0.size();  // the bytes a name keeps before suffix0
        // Its own first temporary name, cut short.
        const std::string ownTemporary = std::string(room, 'o') + suffix0;
        // Each output and the name of its temporary file, in its folder.
        const struct {
            std::string output;
            std::string temporary;
        } kOutputs[] = {
            {"plain.bin", "plain.bin" + suffix0},
            // Whole, the temporary name of 255 bytes.
            {std::string(room - 4, 'n') + ".bin", std::string(room - 4, 'n') + ".bin" + suffix0},
            // A byte longer: the name loses its last byte.
            {std::string(room - 3, 'n') + ".bin", std::string(room - 3, 'n') + ".bi" + suffix0},
            // 255 bytes: what is kept is all n.
            {std::string(251, 'n') + ".bin", std::string(room, 'n') + suffix0},
            {deepOutput, std::string(66, 'p') + ".bin" + suffix0},
            {deeperOutput, "o.bin" + suffix0},
            // Its first temporary name is its own name: passed over for the second, whose
            // suffix is two bytes longer.
            {ownTemporary, std::string(room - 2, 'o') + "." + pid + ".1.tmp"},
        };
        std::string list;
        for (const auto& output : kOutputs) list += std::string("tb ") + converter.model + " " + output.output + "\n";

        // The last output's name: a few letters, 62 characters of four bytes, letters again,
        // 255 bytes; the letters before them put the first temporary name's cut two bytes into
        // a character, which the name loses (the later names' cuts fall elsewhere in theirs).
        const size_t letters = (255 - suffix0.size() + 2) % 4;
        const std::string fourBytes = "\xF0\x9F\x98\x80";
        std::string full = std::string(letters, 'a');
        for (int i = 0; i < 62; ++i) full += fourBytes;
        full += std::string(255 - full.size(), 'z');
        ASSERT_EQ(255u, full.size());
        // Its temporary names. The first nine after the first have a suffix two bytes longer,
        // which takes the two bytes the first one's name lost: their names keep the same
        // characters. The suffixes of the rest are a byte longer again, which falls on the last
        // byte of a character: their names keep a character fewer.
        const std::string keptByTheFirstTen = full.substr(0, room - 2);
        const std::string keptByTheRest = full.substr(0, room - 6);
        ASSERT_EQ(std::string(letters, 'a') + fourBytes, keptByTheFirstTen.substr(0, letters + 4));
        ASSERT_EQ(fourBytes, keptByTheFirstTen.substr(keptByTheFirstTen.size() - 4));
        ASSERT_EQ(fourBytes, keptByTheRest.substr(keptByTheRest.size() - 4));
        std::vector<std::string> taken;
        for (int attempt = 0; attempt < kTemporaryNamesTried; ++attempt) {
            const std::string suffix = "." + pid + (attempt == 0 ? "" : "." + std::to_string(attempt)) + ".tmp";
            taken.push_back((attempt < 10 ? keptByTheFirstTen : keptByTheRest) + suffix);
            WriteTestFile(taken.back(), kAnotherProgramsFile);
        }
        WriteTestFile("list.txt", list + "tb " + converter.model + " " + full + "\n");

        const SProgramResult r = run.Finish();
        EXPECT_EQ(0, r.signal) << r.out << r.err;
        EXPECT_EQ(3, r.exitCode) << r.out << r.err;
        const std::string converted = ReadTestFile("plain.bin");
        EXPECT_EQ("#!BIN#MODEL#", converted.substr(0, 12));
        // Each output's temporary file was made in the output's own folder, under the name of
        // its first try (the next one for the output named as its own first one).
        std::string madeLines;
        for (const auto& row : kOutputs) {
            const std::string& output = row.output;
            SCOPED_TRACE(output.size());
            const std::string report = ConversionReport(r.out, converter.model, output);
            EXPECT_TRUE(Contains(report, "Converting")) << r.out;
            EXPECT_FALSE(Contains(report, "<ERROR>")) << report;
            EXPECT_TRUE(ReadTestFile(output) == converted) << "not the model converted";
            struct stat written {};
            EXPECT_EQ(0, stat(output.c_str(), &written));
            EXPECT_EQ(0666u & ~mask, written.st_mode & 07777u) << "not the mode of a new file";
            const size_t slash = output.rfind('/');
            const std::string folder = slash == std::string::npos ? "." : output.substr(0, slash);
            madeLines += MadeAtLine(folder, row.temporary);
            std::filesystem::remove(output);
        }
        EXPECT_EQ(madeLines, ReadTestFile(madeAt));
        std::filesystem::remove(madeAt);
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
        EXPECT_EQ(std::set<std::string>(), NamesEndingInTmp(deeper));
    }
}

}  // namespace
