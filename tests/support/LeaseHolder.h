#pragma once
// Test helper: another process holds a lease on a file, as a file server holds an oplock or a
// delegation for a client that has the file open. The holder, a child process, opens the file
// and takes a write lease on it (fcntl F_SETLEASE, F_WRLCK), which an open of the file by any
// other process breaks: the system tells the holder (SIGIO), and a plain open waits until the
// holder lets the lease go (here as soon as it is told, or once the test says so: the opener
// that waits for it is told apart from one that is refused at once by the break itself, not by
// a time) or the system's lease-break time has passed.
//
// A write lease needs the holder to own the file (or CAP_LEASE), a file system that takes
// leases (/proc/sys/fs/leases-enable), and no other descriptor open on the file: write the file
// and close it before the holder starts. Every wait here is for the holder's word or its end,
// with the tests' patience.

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/signalfd.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "support/WaitUntil.h"

namespace test_support {

class LeaseHolder {
public:
    // How the holder ended.
    enum EOutcome {
        lh_letGo = 0,        // an open broke the lease, and the holder let it go
        lh_neverBroken = 1,  // nothing broke the lease before Finish (or the tests' patience)
        lh_noLease = 2,      // the holder could not take the lease
        lh_lost = 3,         // the holder ended otherwise, or not within the tests' patience
    };

    // Starts the holder of a lease on path, which lets it go once a break began: at once, or,
    // given letGoWhenTold (a descriptor the holder inherits), once a byte comes there or its
    // last writer closes it (within the tests' patience, far below the system's lease-break
    // time, 45 s by default).
    explicit LeaseHolder(const std::string& path, int letGoWhenTold = -1) {
        int report[2], stop[2];
        if (pipe2(report, O_CLOEXEC) != 0) return;
        // A socket, so that the word to stop goes without SIGPIPE to a holder that has ended.
        if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, stop) != 0) {
            close(report[0]);
            close(report[1]);
            return;
        }
        pid_ = fork();
        if (pid_ == 0) {
            close(report[0]);
            close(stop[1]);
            _exit(Hold(path.c_str(), letGoWhenTold, report[1], stop[0]));
        }
        close(report[1]);
        close(stop[0]);
        report_ = report[0];
        stop_ = stop[1];
        if (pid_ < 0) Finish();
    }
    ~LeaseHolder() { Finish(); }
    LeaseHolder(const LeaseHolder&) = delete;
    LeaseHolder& operator=(const LeaseHolder&) = delete;

    // Whether the holder has the lease; waits for its word. error(), when it has not, is why.
    bool Held() {
        if (heldAnswer_ < 0 && report_ >= 0) {
            int word = -1;
            heldAnswer_ = ReadWord(&word) && word == 0 ? 1 : 0;
            error_ = word;
        }
        return heldAnswer_ == 1;
    }
    int error() const { return error_; }
    // Whether error, why a holder took no lease, says that the file system takes none here
    // (leases switched off in /proc/sys/fs/leases-enable, or a file system without them): a
    // test of what a lease does has nothing to test then.
    static bool NoLeasesHere(int error) { return error == EINVAL || error == ENOSYS; }

    // The test is done with the file: a holder that no open reached lets the lease go and
    // ends. Waits for its end and answers how it ended (the same answer when asked again).
    EOutcome Finish() {
        if (stop_ >= 0) {
            // A word, not the pipe's end alone: holders started later hold copies of this end.
            const char word = 's';
            while (send(stop_, &word, 1, MSG_NOSIGNAL) < 0 && errno == EINTR) {
            }
            close(stop_);
            stop_ = -1;
        }
        if (report_ >= 0) {
            close(report_);
            report_ = -1;
        }
        if (pid_ < 0) return outcome_;
        const int ended = static_cast<int>(syscall(SYS_pidfd_open, pid_, 0));
        pollfd watch{ended, POLLIN, 0};
        int polled;
        do polled = ended >= 0 ? poll(&watch, 1, kPatienceMs) : -1;
        while (polled < 0 && errno == EINTR);
        if (ended >= 0) close(ended);
        if (polled <= 0) kill(pid_, SIGKILL);  // not ended in time, or its end cannot be watched
        int status = 0;
        const bool reaped = waitpid(pid_, &status, 0) == pid_;
        pid_ = -1;
        if (polled > 0 && reaped && WIFEXITED(status) && WEXITSTATUS(status) <= lh_noLease)
            outcome_ = static_cast<EOutcome>(WEXITSTATUS(status));
        return outcome_;
    }

private:
    // The holder's life in the child: answers its exit code (an EOutcome). Only calls that
    // are safe in a child of a process with threads.
    static int Hold(const char* path, int letGoWhenTold, int report, int stop) {
        // The break's signal is taken from a descriptor, never delivered (its default action
        // ends the process).
        sigset_t breakSignal;
        sigemptyset(&breakSignal);
        sigaddset(&breakSignal, SIGIO);
        int word = 0;
        const int told = sigprocmask(SIG_BLOCK, &breakSignal, nullptr) == 0 ? signalfd(-1, &breakSignal, SFD_CLOEXEC) : -1;
        const int fd = told >= 0 ? open(path, O_RDONLY | O_CLOEXEC) : -1;
        if (fd < 0 || fcntl(fd, F_SETLEASE, F_WRLCK) != 0) word = errno != 0 ? errno : -1;
        if (write(report, &word, sizeof word) != static_cast<ssize_t>(sizeof word) || word != 0) return lh_noLease;
        pollfd watch[2] = {{told, POLLIN, 0}, {stop, POLLIN, 0}};
        int polled;
        do polled = poll(watch, 2, kPatienceMs);
        while (polled < 0 && errno == EINTR);
        // A break told before the test's word to stop counts: the test stops after its open.
        if (polled <= 0 || (watch[0].revents & POLLIN) == 0) return lh_neverBroken;
        // Told of the break: the open that began it has been refused already, or waits. Refused
        // only when the system has broken the lease itself meanwhile (its lease-break time
        // passed): let go all the same. Held on, when asked, until the test's word (or the
        // test's end of the file).
        if (letGoWhenTold >= 0) {
            pollfd letGo[2] = {{letGoWhenTold, POLLIN, 0}, {stop, POLLIN, 0}};
            do polled = poll(letGo, 2, kPatienceMs);
            while (polled < 0 && errno == EINTR);
        }
        fcntl(fd, F_SETLEASE, F_UNLCK);
        return lh_letGo;
    }

    // Reads the holder's word (an int): false when it ends or stays silent for the patience.
    bool ReadWord(int* word) {
        char* to = reinterpret_cast<char*>(word);
        size_t got = 0;
        while (got < sizeof *word) {
            pollfd watch{report_, POLLIN, 0};
            const int polled = poll(&watch, 1, kPatienceMs);
            if (polled < 0 && errno == EINTR) continue;
            if (polled <= 0) return false;
            const ssize_t n = read(report_, to + got, sizeof *word - got);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) return false;
            got += static_cast<size_t>(n);
        }
        return true;
    }

    pid_t pid_ = -1;   // -1 once it has ended (or when it could not be started)
    int report_ = -1;  // the holder's word: 0 when it took the lease, else why not (errno)
    int stop_ = -1;    // written to when the test is done with the file
    int heldAnswer_ = -1;
    int error_ = 0;
    EOutcome outcome_ = lh_lost;  // how it ended, once it has
};

}  // namespace test_support
