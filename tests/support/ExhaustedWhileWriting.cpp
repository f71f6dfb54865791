// Loaded into a converter through LD_PRELOAD: the run meets its end while the converter writes
// its output. It stands in front of the system's write: once a write to a file whose name ends
// in ".<process id>.tmp" (the converter's temporary output) has gone through, so that the file
// holds part of the output, the thread that wrote meets what WHILE_WRITING names:
// - "memory" (or nothing): it asks the program's own operator new for a block no heap gives.
//   The program's allocator then fails as it would on a real shortage, from within the writer,
//   through its own report and failure handler;
// - "memory-in-a-thread": a thread it starts asks so, while the writer waits for it, as a
//   worker thread of the writer does;
// - "stack": it goes on calling itself until its stack runs out, under a stack limit of at most
//   8 MB (a limit above that, or none, is lowered to it first);
// - "fault": it writes through a null pointer;
// - "terminate": it sends the process SIGTERM, as a user or a system shutting down does;
// - "abort": it calls abort, as a broken invariant of a library does;
// - "signal N": the writing thread is sent signal N (a number), and takes it before its write
//   returns;
// - "signal N in a thread": a thread of this library's own, which holds no signal back, is sent
//   signal N while the writing thread waits for the run to end, as a thread of another library
//   (the OpenGL driver's) takes a signal sent to the process;
// - "signal N twice": the writing thread is sent signal N twice back to back (both sent while it
//   holds N back, then let through: a real-time signal is taken twice, one of the others once);
//   "signal N twice in a thread": a thread of this library's own is, while the writer waits.
// Only the first such write meets it: when the program goes on, the rest of its output is
// written as usual.
//
// Opens, removals and renames are those of a name alone (open, unlink, rename) and of a name in
// a folder (openat, unlinkat, renameat, renameat2) alike.
//
// It stands in front of the system's open as well, for the moment the temporary output comes
// into being: with "signal N at creation", right after the system created the file (an open
// that creates the temporary output), the opening thread is sent signal N, and
// takes it once it holds it back no longer; with "signal N at creation in a thread", a thread
// of this library's own is sent N, and the open returns only once that thread has taken it and
// waits (sleeps) in the program's handler, or the run has ended. A handler that ends the run at
// once, before the program knows of its file, leaves that file behind. That thread's handler,
// once it has removed the file, raises the signal again only when the program's main thread
// waits for the end under way (sleeps in pause), or the run has ended: a main thread that goes
// on to end the run by an exit code of its own meanwhile ends it otherwise than the signal
// would.
//
// It stands in front of the system's rename too: with "signal N at rename in a thread", as the
// temporary output is renamed into place (the first rename of its name: an exchange of its name
// and the output's, where the output exists), a thread of this library's own is sent N first,
// and the rename goes on once that thread has taken it and waits (sleeps) in the program's
// handler for the rename under way: an end that waits for a step on the file on another thread.
//
// ", again M" after the text of a first signal sent at a write or at the rename, or after
// "fault", sends M while the program handles the first one:
// - at a write, from within the removal of the temporary output (an unlink of its name once
//   the first signal was sent, which the program's handler makes): to the thread that removes
//   it; with ", again M in a thread", to another thread of this library's own, and the removal
//   goes on once that thread has taken M and waits in the program's handler, or the run has
//   ended;
// - at the rename, once the first signal's thread waits: to that waiting thread, and the rename
//   goes on once it has taken M, or holds it back; with ", again M in a thread", to another
//   thread of this library's own, as above; with ", again M on the renaming thread", to the
//   thread that renames; with ", again M on the renaming thread after the exchange", to the
//   thread that renames, once a rename that exchanged the temporary output's name and the
//   output's has gone through, before it returns.
// ", again fault" after the text of a first signal sent at a write makes the removal of the
// temporary output fault instead (a write through a null pointer on the thread that removes
// it): a fault of the handler's own code.
//
// "link at creation": right after the system created the temporary output, another program
// that may write its folder steps in: the file made is removed, and a symbolic link to
// "victim.txt" (a file beside it) put at its name. The program goes on as it will.
//
// "fifo": a pipe (FIFO) is made at the temporary output's name just before the open that
// creates it. An open that waits for the pipe's reader is let go (a reader opens it, and closes
// it once the open has returned), the line "the open of the temporary output waited for a
// reader" goes to the standard error, and the pipe is removed, so that the run goes on.
//
// For "memory", a sanitized program's allocator must answer null to the block
// (allocator_may_return_null=1); a plain program's malloc refuses it by itself. In a sanitized
// program the sanitizer's check that its runtime comes first among the loaded libraries must be
// off (verify_asan_link_order=0).

#include <dlfcn.h>
#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <initializer_list>

#include "support/OpenInterposer.h"
#include "support/TemporaryOutputName.h"

namespace {

using test_support::NamesTemporaryOutput;
using test_support::OnTemporaryOutput;
using test_support::OpenFunction;
using test_support::SystemOpen;

using WriteFunction = ssize_t (*)(int, const void*, size_t);
using NewFunction = void* (*)(std::size_t);
using RaiseFunction = int (*)(int);
using UnlinkFunction = int (*)(const char*);
using UnlinkAtFunction = int (*)(int, const char*, int);
using RenameFunction = int (*)(const char*, const char*);
using RenameAtFunction = int (*)(int, const char*, int, const char*);
using RenameAt2Function = int (*)(int, const char*, int, const char*, unsigned);

template <class Function>
Function Next(const char* name) {
    return reinterpret_cast<Function>(dlsym(RTLD_NEXT, name));
}

// A block larger than any heap gives, and than any address space holds.
constexpr std::size_t kNoHeapGives = SIZE_MAX / 4;
// The stack limit the "stack" end runs under at most.
constexpr rlim_t kStackLimit = 8 * 1024 * 1024;

// How long a thread of this library waits for the run to end, or for another thread to take
// its signal: far beyond what a busy machine takes. Past it, the program goes on.
constexpr int kPatienceSeconds = 120;

std::atomic<bool> g_met{false};
std::atomic<bool> g_metAtCreation{false};
std::atomic<bool> g_metAtRename{false};
// The first end (a signal sent, or a fault) is met at a write: the removal of the temporary
// output sends a signal again.
std::atomic<bool> g_firstMetAtWrite{false};
std::atomic<bool> g_sentAgain{false};
std::atomic<bool> g_fifoMade{false};
std::atomic<bool> g_linkedAtCreation{false};

void Nap() {
    const timespec pause{0, 2 * 1000 * 1000};
    nanosleep(&pause, nullptr);
}

pid_t ThisThread() { return pid_t(syscall(SYS_gettid)); }

void SendTo(pid_t thread, int signal) { syscall(SYS_tgkill, getpid(), thread, signal); }

// The signal that text names ("signal N..." after the prefix), or 0.
int SignalAfter(const char* text, const char* prefix) {
    const size_t length = std::strlen(prefix);
    if (std::strncmp(text, prefix, length) != 0) return 0;
    return std::atoi(text + length);
}

bool EndsWith(const char* text, const char* end) {
    const size_t length = std::strlen(text), endLength = std::strlen(end);
    return length >= endLength && std::strcmp(text + length - endLength, end) == 0;
}

constexpr const char* kAgain = ", again ";

// What WHILE_WRITING names first: its text before ", again" (null: not set).
const char* FirstEnd() {
    static char first[128];
    static std::atomic<int> read{0};  // 0: not yet, 1: being read, 2: read
    int expected = 0;
    if (read.compare_exchange_strong(expected, 1)) {
        const char* what = std::getenv("WHILE_WRITING");
        if (what != nullptr) {
            const char* again = std::strstr(what, kAgain);
            const size_t length = std::min(again != nullptr ? size_t(again - what) : std::strlen(what), sizeof first - 1);
            std::memcpy(first, what, length);
            first[length] = '\0';
        }
        read.store(what != nullptr ? 2 : 3);
    }
    while (read.load() == 1) Nap();
    return read.load() == 2 ? first : nullptr;
}

// Where ", again M" sends M.
enum EAgainTo {
    at_handlingThread,  // the thread that handles the first signal
    at_anotherThread,   // a thread of this library's own
    at_renamingThread,  // the thread that renames the temporary output
    at_renamingThreadAfterTheExchange,  // that thread, once its exchange of names went through
};
struct SAgain {
    int signal = 0;      // 0: none
    bool fault = false;  // a fault of the calling thread's own in place of a signal
    EAgainTo to = at_handlingThread;
};

SAgain Again() {
    SAgain again;
    const char* what = std::getenv("WHILE_WRITING");
    const char* clause = what != nullptr ? std::strstr(what, kAgain) : nullptr;
    if (clause == nullptr) return again;
    const char* sent = clause + std::strlen(kAgain);
    if (std::strncmp(sent, "fault", 5) == 0) again.fault = true;
    else again.signal = std::atoi(sent);
    if (EndsWith(clause, " in a thread")) again.to = at_anotherThread;
    else if (EndsWith(clause, " on the renaming thread")) again.to = at_renamingThread;
    else if (EndsWith(clause, " on the renaming thread after the exchange")) again.to = at_renamingThreadAfterTheExchange;
    return again;
}

// A thread of this library's own that takes any signal: it holds none back (a thread inherits
// the mask of the one that starts it, which may hold the signal) and sleeps until the run ends.
// One that holds a signal back holds it until let through.
struct STaker {
    std::atomic<pid_t> id{0};
    int held = 0;  // 0: none
    std::atomic<bool> letThrough{false};
};
// The first signal's taker, and the one of the signal sent again.
STaker g_firstTaker;
STaker g_againTaker;

pid_t StartTaker(STaker& taker, int held = 0) {
    taker.held = held;
    pthread_t thread;
    const auto run = [](void* argument) -> void* {
        STaker& self = *static_cast<STaker*>(argument);
        sigset_t mask;
        sigemptyset(&mask);
        if (self.held > 0) sigaddset(&mask, self.held);
        pthread_sigmask(SIG_SETMASK, &mask, nullptr);
        self.id.store(ThisThread());
        if (self.held > 0) {
            while (!self.letThrough.load()) Nap();
            sigemptyset(&mask);
            pthread_sigmask(SIG_SETMASK, &mask, nullptr);
        }
        for (;;) Nap();
        return nullptr;
    };
    if (pthread_create(&thread, nullptr, run, &taker) != 0) return 0;
    pthread_detach(thread);
    for (int i = 0; i < kPatienceSeconds * 500 && taker.id.load() == 0; ++i) Nap();
    return taker.id.load();
}

// Waits for the run to end: the signal sent ends it on its way.
void AwaitTheEnd() {
    for (int i = 0; i < kPatienceSeconds * 500; ++i) Nap();
}

// What /proc says of thread: whether signal is pending for it, whether it holds it back, and its
// state letter.
bool ReadThread(pid_t thread, int signal, bool* pending, bool* held, char* state) {
    char path[64];
    char text[4096];
    std::snprintf(path, sizeof path, "/proc/self/task/%d/status", int(thread));
    const int fd = SystemOpen()(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    const ssize_t length = read(fd, text, sizeof text - 1);
    close(fd);
    if (length <= 0) return false;
    text[length] = '\0';
    const char* stateLine = std::strstr(text, "\nState:\t");
    const char* pendingLine = std::strstr(text, "\nSigPnd:\t");
    const char* heldLine = std::strstr(text, "\nSigBlk:\t");
    if (stateLine == nullptr || pendingLine == nullptr || heldLine == nullptr) return false;
    *state = stateLine[8];
    *pending = ((std::strtoull(pendingLine + 9, nullptr, 16) >> (signal - 1)) & 1) != 0;
    *held = ((std::strtoull(heldLine + 9, nullptr, 16) >> (signal - 1)) & 1) != 0;
    return true;
}

// Sends signal to thread (of this library's own), and returns once that thread has taken it
// and sleeps again (in the handler, waiting), or holds it back, or the patience runs out.
void SignalAndWait(pid_t thread, int signal) {
    if (thread == 0) return;
    SendTo(thread, signal);
    for (int i = 0; i < kPatienceSeconds * 500; ++i) {
        bool pending = true, held = false;
        char state = '?';
        if (!ReadThread(thread, signal, &pending, &held, &state)) return;
        if ((!pending && state == 'S') || (pending && held)) return;
        Nap();
    }
}

// Sends the signal of ", again M" while the first one is handled; handling: the thread that
// handles it (0: the calling one).
void SendAgain(pid_t handling) {
    const SAgain again = Again();
    if (again.fault) {
        volatile int* nowhere = nullptr;
        *nowhere = 1;
        return;
    }
    if (again.signal <= 0) return;
    switch (again.to) {
    case at_handlingThread:
        if (handling == 0) SendTo(ThisThread(), again.signal);
        else SignalAndWait(handling, again.signal);
        break;
    case at_anotherThread: SignalAndWait(g_againTaker.id.load(), again.signal); break;
    case at_renamingThread:
    case at_renamingThreadAfterTheExchange: SendTo(ThisThread(), again.signal); break;
    }
}

void RunOutOfMemory() {
    // The program's operator new (the first definition in the global lookup order: the
    // program's own when it replaces the standard one), not this library's reference, which
    // the compiler could drop along with the unused block.
    if (const auto programNew = reinterpret_cast<NewFunction>(dlsym(RTLD_DEFAULT, "_Znwm"))) {
        void* volatile block = programNew(kNoHeapGives);
        (void)block;
    }
}

void RunOutOfMemoryInAThread() {
    pthread_t thread;
    const auto run = [](void*) -> void* {
        RunOutOfMemory();
        return nullptr;
    };
    if (pthread_create(&thread, nullptr, run, nullptr) == 0) pthread_join(thread, nullptr);
}

// Each call takes a page of the stack, and uses it after the next call returns, so that no
// call can take the place of the one before. No stack holds the depth that ends it.
__attribute__((noinline)) int Deeper(int depth) {
    if (depth == INT32_MAX) return 0;
    volatile char page[4096];
    page[0] = char(depth);
    page[sizeof page - 1] = char(depth);
    return Deeper(depth + 1) + page[0] + page[sizeof page - 1];
}

void RunOutOfStack() {
    rlimit limit {};
    if (getrlimit(RLIMIT_STACK, &limit) == 0 && (limit.rlim_cur == RLIM_INFINITY || limit.rlim_cur > kStackLimit)) {
        limit.rlim_cur = kStackLimit;
        setrlimit(RLIMIT_STACK, &limit);
    }
    const int sum = Deeper(0);
    std::fprintf(stderr, "the stack held %d\n", sum);
}

// Sends signal at a write: to the writing thread, or to a thread of this library's own; twice
// back to back, both sent while the taking thread holds it back.
void SendAtWrite(int signal, bool inAThread, bool twice) {
    // The taker of the signal sent again waits from the start: none is started in a handler.
    if (Again().to == at_anotherThread) StartTaker(g_againTaker);
    g_firstMetAtWrite.store(true);
    if (inAThread) {
        const pid_t taker = StartTaker(g_firstTaker, twice ? signal : 0);
        if (taker != 0) {
            SendTo(taker, signal);
            if (twice) {
                SendTo(taker, signal);
                g_firstTaker.letThrough.store(true);
            }
        }
        AwaitTheEnd();
    } else if (twice) {
        sigset_t only, before;
        sigemptyset(&only);
        sigaddset(&only, signal);
        pthread_sigmask(SIG_BLOCK, &only, &before);
        SendTo(ThisThread(), signal);
        SendTo(ThisThread(), signal);
        pthread_sigmask(SIG_SETMASK, &before, nullptr);
    } else {
        raise(signal);
    }
}

void MeetTheEnd() {
    const char* what = FirstEnd();
    if (what == nullptr || std::strcmp(what, "memory") == 0) {
        RunOutOfMemory();
    } else if (std::strcmp(what, "memory-in-a-thread") == 0) {
        RunOutOfMemoryInAThread();
    } else if (std::strcmp(what, "stack") == 0) {
        RunOutOfStack();
    } else if (std::strcmp(what, "fault") == 0) {
        // A signal sent again from within the removal is taken by a thread that waits from now.
        if (Again().to == at_anotherThread) StartTaker(g_againTaker);
        g_firstMetAtWrite.store(true);
        volatile int* nowhere = nullptr;
        *nowhere = 1;
    } else if (std::strcmp(what, "terminate") == 0) {
        kill(getpid(), SIGTERM);
    } else if (std::strcmp(what, "abort") == 0) {
        std::abort();
    } else if (const int signal = SignalAfter(what, "signal "); signal > 0 && !std::strstr(what, " at ")) {
        SendAtWrite(signal, EndsWith(what, " in a thread"), std::strstr(what, " twice") != nullptr);
    }
}

// Whether the thread sleeps in a kernel function whose name holds one of names, as /proc tells
// it; false when that cannot be read.
bool ThreadSleepsIn(pid_t thread, std::initializer_list<const char*> names) {
    char path[64];
    char text[128];
    std::snprintf(path, sizeof path, "/proc/self/task/%d/wchan", int(thread));
    const int fd = SystemOpen()(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    const ssize_t length = read(fd, text, sizeof text - 1);
    close(fd);
    if (length <= 0) return false;
    text[length] = '\0';
    for (const char* name : names)
        if (std::strstr(text, name) != nullptr) return true;
    return false;
}

// Whether the main thread sleeps in pause().
bool MainThreadPauses() { return ThreadSleepsIn(getpid(), {"pause"}); }

// On the thread that took the signal sent at creation, the handler's raising of it again, once
// it removed the temporary output: it goes on once the main thread waits for the end, or the
// run has ended.
void AwaitMainThreadBeforeRaising() {
    const char* what = FirstEnd();
    if (what == nullptr || !EndsWith(what, " at creation in a thread") || ThisThread() != g_firstTaker.id.load())
        return;
    for (int i = 0; i < kPatienceSeconds * 500 && !MainThreadPauses(); ++i) Nap();
}

// After the system created path: the end at creation, for the first temporary output.
void MeetTheEndAtCreation(const char* path) {
    const char* what = FirstEnd();
    if (what == nullptr || !NamesTemporaryOutput(path) || std::strstr(what, " at creation") == nullptr) return;
    const int signal = SignalAfter(what, "signal ");
    if (signal <= 0 || g_metAtCreation.load() || g_metAtCreation.exchange(true)) return;
    if (EndsWith(what, " in a thread")) SignalAndWait(StartTaker(g_firstTaker), signal);
    else raise(signal);
}

// The system's removal of path in folder (AT_FDCWD: a name alone), not this library's.
int SystemUnlinkAt(int folder, const char* path) {
    static const UnlinkAtFunction system = Next<UnlinkAtFunction>("unlinkat");
    if (system == nullptr) {
        errno = ENOSYS;
        return -1;
    }
    return system(folder, path, 0);
}

// After the system created path in folder: another program's link in place of the first
// temporary output.
void LinkAtCreation(int folder, const char* path) {
    const char* what = FirstEnd();
    if (what == nullptr || std::strcmp(what, "link at creation") != 0 || !NamesTemporaryOutput(path) ||
        g_linkedAtCreation.exchange(true))
        return;
    if (SystemUnlinkAt(folder, path) == 0 && symlinkat("victim.txt", folder, path) != 0)
        std::fprintf(stderr, "no link could be put at the temporary output's name\n");
}

// Before the temporary output is renamed into place: the end at rename.
void MeetTheEndAtRename(const char* path) {
    const char* what = FirstEnd();
    if (what == nullptr || !NamesTemporaryOutput(path) || !EndsWith(what, " at rename in a thread")) return;
    const int signal = SignalAfter(what, "signal ");
    if (signal <= 0 || g_metAtRename.load() || g_metAtRename.exchange(true)) return;
    if (Again().to == at_anotherThread) StartTaker(g_againTaker);
    const pid_t taker = StartTaker(g_firstTaker);
    if (taker == 0) return;
    SignalAndWait(taker, signal);
    if (Again().to != at_renamingThreadAfterTheExchange) SendAgain(taker);
}

// After a rename that went through: the signal sent again once the exchange of the temporary
// output's name and the output's went through.
std::atomic<bool> g_sentAfterTheExchange{false};
void MeetTheEndAfterTheExchange(unsigned flags) {
    if ((flags & RENAME_EXCHANGE) == 0 || !g_metAtRename.load() || Again().to != at_renamingThreadAfterTheExchange ||
        g_sentAfterTheExchange.exchange(true))
        return;
    SendAgain(0);
}

// The pipe at the temporary output's name: the thread that opens it, and whether its open
// returned.
std::atomic<pid_t> g_fifoOpener{0};
std::atomic<bool> g_fifoOpenReturned{false};
std::atomic<bool> g_fifoOpenLetGo{false};
char g_fifoPath[4096];
int g_fifoFolder = AT_FDCWD;  // the folder g_fifoPath is in

// Lets an open of the pipe that waits for a reader go, and tells of it.
void* WatchTheFifoOpen(void*) {
    for (int i = 0; i < kPatienceSeconds * 500 && !g_fifoOpenReturned.load(); ++i) {
        if (ThreadSleepsIn(g_fifoOpener.load(), {"partner", "fifo"})) {
            std::fprintf(stderr, "the open of the temporary output waited for a reader\n");
            g_fifoOpenLetGo.store(true);
            const int reader = test_support::OpenAtThroughTheSystem(g_fifoFolder, g_fifoPath, O_RDONLY | O_NONBLOCK | O_CLOEXEC, 0);
            for (int j = 0; j < kPatienceSeconds * 500 && !g_fifoOpenReturned.load(); ++j) Nap();
            if (reader >= 0) close(reader);
            return nullptr;
        }
        Nap();
    }
    return nullptr;
}

// The open of path in folder (AT_FDCWD: a name alone) that open does, and what happens around
// it.
template <class Open>
int OpenAround(int folder, const char* path, int flags, Open open) {
    const char* what = FirstEnd();
    if ((flags & O_CREAT) != 0 && what != nullptr && std::strcmp(what, "fifo") == 0 && NamesTemporaryOutput(path) &&
        std::strlen(path) < sizeof g_fifoPath && !g_fifoMade.exchange(true)) {
        std::strcpy(g_fifoPath, path);
        g_fifoFolder = folder;
        mkfifoat(folder, path, 0600);
        g_fifoOpener.store(ThisThread());
        pthread_t watcher;
        const bool watched = pthread_create(&watcher, nullptr, &WatchTheFifoOpen, nullptr) == 0;
        const int fd = open();
        const int savedErrno = errno;
        g_fifoOpenReturned.store(true);
        if (watched) pthread_join(watcher, nullptr);
        // The pipe has done its part: a later open of the name (the writer's) finds no pipe
        // there to wait for, and the run goes on.
        if (g_fifoOpenLetGo.load()) SystemUnlinkAt(folder, path);
        errno = savedErrno;
        return fd;
    }
    const int fd = open();
    if (fd >= 0 && (flags & O_CREAT) != 0) {
        const int savedErrno = errno;
        LinkAtCreation(folder, path);
        MeetTheEndAtCreation(path);
        errno = savedErrno;
    }
    return fd;
}

// The removal of path that unlink does, once the first end was met at a write: a signal is sent
// again (or the removal faults) first.
template <class Unlink>
int UnlinkAround(const char* path, Unlink unlink) {
    if (g_firstMetAtWrite.load() && !g_sentAgain.load() && NamesTemporaryOutput(path) && !g_sentAgain.exchange(true)) {
        const int savedErrno = errno;
        SendAgain(0);
        errno = savedErrno;
    }
    return unlink();
}

// The rename of from (with flags) that rename does, with the end at rename before it, and the
// signal sent again after an exchange of names.
template <class Rename>
int RenameAround(const char* from, unsigned flags, Rename rename) {
    const int savedErrno = errno;
    MeetTheEndAtRename(from);
    errno = savedErrno;
    const int result = rename();
    if (result == 0) {
        const int renamedErrno = errno;
        MeetTheEndAfterTheExchange(flags);
        errno = renamedErrno;
    }
    return result;
}

}  // namespace

extern "C" ssize_t write(int fd, const void* buffer, size_t count) {
    static const WriteFunction system = reinterpret_cast<WriteFunction>(dlsym(RTLD_NEXT, "write"));
    if (system == nullptr) {
        errno = ENOSYS;
        return -1;
    }
    const ssize_t written = system(fd, buffer, count);
    if (written > 0 && !g_met.load() && OnTemporaryOutput(fd) && !g_met.exchange(true)) {
        const int savedErrno = errno;
        MeetTheEnd();
        errno = savedErrno;
    }
    return written;
}

extern "C" int open(const char* path, int flags, ...) {
    va_list arguments;
    va_start(arguments, flags);
    const mode_t mode = test_support::OpenMode(flags, arguments);
    va_end(arguments);
    return OpenAround(AT_FDCWD, path, flags, [&] { return test_support::OpenThroughTheSystem(path, flags, mode); });
}

extern "C" int openat(int folder, const char* path, int flags, ...) {
    va_list arguments;
    va_start(arguments, flags);
    const mode_t mode = test_support::OpenMode(flags, arguments);
    va_end(arguments);
    return OpenAround(folder, path, flags, [&] { return test_support::OpenAtThroughTheSystem(folder, path, flags, mode); });
}

extern "C" int raise(int signal) {
    static const RaiseFunction system = reinterpret_cast<RaiseFunction>(dlsym(RTLD_NEXT, "raise"));
    if (system == nullptr) {
        errno = ENOSYS;
        return -1;
    }
    AwaitMainThreadBeforeRaising();
    return system(signal);
}

extern "C" int unlink(const char* path) {
    static const UnlinkFunction system = Next<UnlinkFunction>("unlink");
    if (system == nullptr) {
        errno = ENOSYS;
        return -1;
    }
    return UnlinkAround(path, [&] { return system(path); });
}

extern "C" int unlinkat(int folder, const char* path, int flags) {
    static const UnlinkAtFunction system = Next<UnlinkAtFunction>("unlinkat");
    if (system == nullptr) {
        errno = ENOSYS;
        return -1;
    }
    return UnlinkAround(path, [&] { return system(folder, path, flags); });
}

extern "C" int rename(const char* from, const char* to) {
    static const RenameFunction system = Next<RenameFunction>("rename");
    if (system == nullptr) {
        errno = ENOSYS;
        return -1;
    }
    return RenameAround(from, 0, [&] { return system(from, to); });
}

extern "C" int renameat(int fromFolder, const char* from, int toFolder, const char* to) {
    static const RenameAtFunction system = Next<RenameAtFunction>("renameat");
    if (system == nullptr) {
        errno = ENOSYS;
        return -1;
    }
    return RenameAround(from, 0, [&] { return system(fromFolder, from, toFolder, to); });
}

extern "C" int renameat2(int fromFolder, const char* from, int toFolder, const char* to, unsigned flags) {
    static const RenameAt2Function system = Next<RenameAt2Function>("renameat2");
    if (system == nullptr) {
        errno = ENOSYS;
        return -1;
    }
    return RenameAround(from, flags, [&] { return system(fromFolder, from, toFolder, to, flags); });
}
