#pragma once
// Test helper: the one way a test waits for what another thread, a process, a server or a
// clock brings about. A machine busy with other work can take many times longer than a quiet
// one, so a wait ends when its condition holds, and gives up only after minutes: a broken
// component fails the test instead of hanging the suite, a slow machine never does.

#include <poll.h>
#include <signal.h>
#include <sys/syscall.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <thread>

namespace test_support {

// How long any wait of a test may last before it counts as a fault of the code under test.
constexpr std::chrono::milliseconds kPatience = std::chrono::minutes(3);

// The patience in whole milliseconds, for calls that take a timeout as a number (poll).
constexpr int kPatienceMs = static_cast<int>(kPatience.count());

// Polls condition until it holds (true) or patience has passed (false, after a last look).
template <class Condition>
bool WaitUntil(Condition&& condition, std::chrono::milliseconds patience = kPatience) {
    const auto deadline = std::chrono::steady_clock::now() + patience;
    while (!condition()) {
        if (std::chrono::steady_clock::now() >= deadline) return condition();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

// Whether the child pid ended within the tests' patience, told by its process descriptor (no
// look while it runs), or, where the system gives none, by looking every millisecond. The
// child is not reaped.
inline bool EndsInPatience(pid_t pid) {
    const auto ended = [pid] {
        siginfo_t info{};
        return waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOHANG | WNOWAIT) != 0 || info.si_pid == pid;
    };
    const int descriptor = static_cast<int>(syscall(SYS_pidfd_open, pid, 0));
    if (descriptor < 0) return WaitUntil(ended);
    pollfd watch{descriptor, POLLIN, 0};
    int polled;
    do polled = poll(&watch, 1, kPatienceMs);
    while (polled < 0 && errno == EINTR);
    close(descriptor);
    return polled > 0 || (polled < 0 && WaitUntil(ended));
}

// Runs body in a child process: its answer (0 to 255), or -1 when it was still running after
// the tests' patience (the child is then ended), -2 when no child could be made or reaped,
// -3 when it ended otherwise. The wait is for the child's end itself, told by its process
// descriptor.
template <class Body>
int AnswerOfChild(Body body) {
    const pid_t child = fork();
    if (child == 0) _exit(body());
    if (child < 0) return -2;
    int status = 0;
    if (!EndsInPatience(child)) {
        kill(child, SIGKILL);
        waitpid(child, &status, 0);
        return -1;
    }
    if (waitpid(child, &status, 0) != child) return -2;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -3;
}

}  // namespace test_support
