// A sanitizer's report made while a test captures the console (standard output and error,
// as the console and report tests do) reaches the test binary's standard error: a binary that
// ends by the report says why. Each case runs in a fresh start of this binary (a death test in
// the threadsafe style), whose standard error the death test reads: the report must be there,
// not in the case's own capture.

#include <gtest/gtest.h>

#if defined(__SANITIZE_ADDRESS__)

#include <sys/wait.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <string>

#include "ReportCapture.h"

namespace sanitizer_report_test {

void CaptureTheConsole() {
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
}

__attribute__((noinline)) int ReadAfterFree() {
    int* block = new int[4];
    delete[] block;
    return static_cast<volatile int*>(block)[1];
}

__attribute__((noinline)) int Overflow(int by) {
    volatile int most = INT_MAX;
    return most + by;
}

// A block no pointer reaches at exit (the leak checker looks at no stack and no register in
// these runs, where a copy of the pointer may linger).
__attribute__((noinline)) void Leak() {
    void* volatile block = std::malloc(77);
    block = nullptr;
    (void)block;
}

// The child of a fork reads after a free while it captures the console; the caller ends as
// the child did.
[[noreturn]] void ReadAfterFreeInAForkedChild() {
    const pid_t child = fork();
    if (child == 0) {
        CaptureTheConsole();
        ReadAfterFree();
        _exit(0);
    }
    int status = 0;
    if (child < 0 || waitpid(child, &status, 0) != child) std::exit(2);
    std::exit(WIFEXITED(status) ? WEXITSTATUS(status) : 3);
}

bool EndedWithAnError(int status) { return WIFEXITED(status) && WEXITSTATUS(status) != 0; }

TEST(SanitizerReportDeathTest, ReachesTheStandardErrorWhileTheConsoleIsCaptured) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            CaptureTheConsole();
            ReadAfterFree();
        },
        EndedWithAnError, "ERROR: AddressSanitizer: heap-use-after-free");
    // The undefined-behaviour sanitizer's runtime is a library of its own, with a report file
    // of its own.
    EXPECT_EXIT(
        {
            CaptureTheConsole();
            Overflow(1);
        },
        EndedWithAnError, "runtime error: signed integer overflow");
    // In a child made by fork, which the runtime would otherwise take for its parent.
    EXPECT_EXIT(ReadAfterFreeInAForkedChild(), EndedWithAnError, "ERROR: AddressSanitizer: heap-use-after-free");
    // The leak checker reports at exit.
    const char* leakOptions = std::getenv("LSAN_OPTIONS");
    const std::string options =
        (leakOptions != nullptr && *leakOptions != '\0' ? std::string(leakOptions) + ":" : std::string()) +
        "use_stacks=0:use_registers=0";
    nuk_test::ScopedEnv leakChecker("LSAN_OPTIONS", options.c_str());
    EXPECT_EXIT(
        {
            CaptureTheConsole();
            Leak();
            std::exit(0);
        },
        EndedWithAnError, "ERROR: LeakSanitizer: detected memory leaks");
}

}  // namespace sanitizer_report_test

#endif
