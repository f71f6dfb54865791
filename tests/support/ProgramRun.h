#pragma once
// Test helper: runs a built program in a directory with the given arguments, standard input
// from /dev/null, and answers its exit code with what it wrote to standard output and error.
// Every run is bounded: a program still running after the tests' patience is killed, and the
// test fails naming it, instead of holding the whole suite.

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "support/WaitUntil.h"

namespace test_support {

struct SProgramResult {
    int exitCode = -1;  // -1 when the program did not end normally
    std::string out;
    std::string err;
    int signal = 0;  // the signal that ended the program, 0 when it ended by itself
};

inline std::string ReadWholeFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// In a child about to become a program: every signal at its default action and none held back,
// as from a user's shell, however the tests were started (the shell of a background job ignores
// SIGINT and SIGQUIT, nohup SIGHUP). Async-signal-safe.
inline void TakeDefaultSignals() {
    for (int number = 1; number <= SIGRTMAX; ++number) signal(number, SIG_DFL);
    sigset_t none;
    sigemptyset(&none);
    sigprocmask(SIG_SETMASK, &none, nullptr);
}

// Starts program in directory with its standard input read from inPath (a terminal works
// too), its standard output written to outPath and its standard error to errPath (one file
// when the two are the same path). The program starts with every signal's default action and
// none held back (TakeDefaultSignals). The child's process id, or -1 when it could not be made.
inline pid_t StartProgram(const std::string& program, const std::vector<std::string>& args,
                          const std::string& directory, const std::string& inPath, const std::string& outPath,
                          const std::string& errPath) {
    const pid_t pid = fork();
    if (pid == 0) {
        TakeDefaultSignals();
        if (chdir(directory.c_str()) != 0) _exit(127);
        const int in = open(inPath.c_str(), O_RDWR);
        const int out = open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        const int err = errPath == outPath ? out : open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        if (in < 0 || out < 0 || err < 0) _exit(127);
        dup2(in, 0);
        dup2(out, 1);
        dup2(err, 2);
        std::vector<char*> argv;
        argv.push_back(const_cast<char*>(program.c_str()));
        for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        execv(program.c_str(), argv.data());
        _exit(127);
    }
    return pid;
}

// The command line of a run, for its failures.
inline std::string CommandLine(const std::string& program, const std::vector<std::string>& args) {
    std::string line = program;
    for (const std::string& a : args) line += " " + a;
    return line;
}

// Waits for the end of the child pid, which runs command: true, with its status in *status.
// A child still running after the tests' patience is killed (SIGKILL) and reaped, and the test
// fails naming command: false.
inline bool AwaitProgram(pid_t pid, const std::string& command, int* status) {
    *status = 0;
    const bool ended = EndsInPatience(pid);
    if (!ended) kill(pid, SIGKILL);
    pid_t reaped;
    while ((reaped = waitpid(pid, status, 0)) < 0 && errno == EINTR) {
    }
    if (!ended) ADD_FAILURE() << command << ": still running after " << kPatience.count() / 1000 << " s, killed";
    return ended && reaped == pid;
}

inline SProgramResult RunProgram(const std::string& program, const std::vector<std::string>& args,
                                 const std::string& directory) {
    const std::string outPath = directory + "/.program-stdout";
    const std::string errPath = directory + "/.program-stderr";
    SProgramResult result;
    const pid_t pid = StartProgram(program, args, directory, "/dev/null", outPath, errPath);
    int status = 0;
    if (pid > 0 && AwaitProgram(pid, CommandLine(program, args), &status)) {
        if (WIFEXITED(status)) result.exitCode = WEXITSTATUS(status);
        if (WIFSIGNALED(status)) result.signal = WTERMSIG(status);
    }
    result.out = ReadWholeFile(outPath);
    result.err = ReadWholeFile(errPath);
    std::remove(outPath.c_str());
    std::remove(errPath.c_str());
    return result;
}

}  // namespace test_support
