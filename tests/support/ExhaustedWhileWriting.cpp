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
//   (the OpenGL driver's) takes a signal sent to the process.
// Only the first such write meets it: when the program goes on, the rest of its output is
// written as usual.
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
// For "memory", a sanitized program's allocator must answer null to the block
// (allocator_may_return_null=1); a plain program's malloc refuses it by itself. In a sanitized
// program the sanitizer's check that its runtime comes first among the loaded libraries must be
// off (verify_asan_link_order=0).

#include <dlfcn.h>
#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

using WriteFunction = ssize_t (*)(int, const void*, size_t);
using OpenFunction = int (*)(const char*, int, ...);
using NewFunction = void* (*)(std::size_t);
using RaiseFunction = int (*)(int);

// A block larger than any heap gives, and than any address space holds.
constexpr std::size_t kNoHeapGives = SIZE_MAX / 4;
// The stack limit the "stack" end runs under at most.
constexpr rlim_t kStackLimit = 8 * 1024 * 1024;

// How long a thread of this library waits for the run to end, or for another thread to take
// its signal: far beyond what a busy machine takes. Past it, the program goes on.
constexpr int kPatienceSeconds = 120;

std::atomic<bool> g_met{false};
std::atomic<bool> g_metAtCreation{false};

OpenFunction SystemOpen() {
    static const OpenFunction system = reinterpret_cast<OpenFunction>(dlsym(RTLD_NEXT, "open"));
    return system;
}

// Whether the name ends as the converter's temporary output does: ".<process id>.tmp" (other
// libraries write files of their own that end in ".tmp": the OpenGL driver's shader cache).
bool NamesTemporaryOutput(const char* path, size_t length) {
    char end[32];
    const int endLength = std::snprintf(end, sizeof end, ".%ld.tmp", long(getpid()));
    return endLength > 0 && length >= size_t(endLength) && std::memcmp(path + length - endLength, end, size_t(endLength)) == 0;
}

void Nap() {
    const timespec pause{0, 2 * 1000 * 1000};
    nanosleep(&pause, nullptr);
}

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

// A thread of this library's own that takes any signal: it holds none back (a thread inherits
// the mask of the one that starts it, which may hold the signal) and sleeps until the run ends.
std::atomic<pid_t> g_taker{0};

pid_t StartTaker() {
    pthread_t thread;
    const auto run = [](void*) -> void* {
        sigset_t none;
        sigemptyset(&none);
        pthread_sigmask(SIG_SETMASK, &none, nullptr);
        g_taker.store(pid_t(syscall(SYS_gettid)));
        for (;;) Nap();
        return nullptr;
    };
    if (pthread_create(&thread, nullptr, run, nullptr) != 0) return 0;
    pthread_detach(thread);
    for (int i = 0; i < kPatienceSeconds * 500 && g_taker.load() == 0; ++i) Nap();
    return g_taker.load();
}

// Waits for the run to end: the signal sent ends it on its way.
void AwaitTheEnd() {
    for (int i = 0; i < kPatienceSeconds * 500; ++i) Nap();
}

// What /proc says of thread: whether signal is pending for it, and its state letter.
bool ReadThread(pid_t thread, int signal, bool* pending, char* state) {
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
    if (stateLine == nullptr || pendingLine == nullptr) return false;
    *state = stateLine[8];
    const unsigned long long bits = std::strtoull(pendingLine + 9, nullptr, 16);
    *pending = ((bits >> (signal - 1)) & 1) != 0;
    return true;
}

// Sends signal to a thread of this library's own, and returns once that thread has taken it
// and sleeps again (in the handler, waiting), or the patience runs out.
void SignalTakerAndWait(int signal) {
    const pid_t taker = StartTaker();
    if (taker == 0) return;
    syscall(SYS_tgkill, getpid(), taker, signal);
    for (int i = 0; i < kPatienceSeconds * 500; ++i) {
        bool pending = true;
        char state = '?';
        if (!ReadThread(taker, signal, &pending, &state)) return;
        if (!pending && state == 'S') return;
        Nap();
    }
}

bool WritesTemporaryFile(int fd) {
    char link[64];
    std::snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
    char target[4096];
    const ssize_t length = readlink(link, target, sizeof target);
    return length > 0 && size_t(length) < sizeof target && NamesTemporaryOutput(target, size_t(length));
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

void MeetTheEnd() {
    const char* what = std::getenv("WHILE_WRITING");
    if (what == nullptr || std::strcmp(what, "memory") == 0) {
        RunOutOfMemory();
    } else if (std::strcmp(what, "memory-in-a-thread") == 0) {
        RunOutOfMemoryInAThread();
    } else if (std::strcmp(what, "stack") == 0) {
        RunOutOfStack();
    } else if (std::strcmp(what, "fault") == 0) {
        volatile int* nowhere = nullptr;
        *nowhere = 1;
    } else if (std::strcmp(what, "terminate") == 0) {
        kill(getpid(), SIGTERM);
    } else if (std::strcmp(what, "abort") == 0) {
        std::abort();
    } else if (const int signal = SignalAfter(what, "signal "); signal > 0 && !std::strstr(what, "at creation")) {
        if (EndsWith(what, " in a thread")) {
            const pid_t taker = StartTaker();
            if (taker != 0) syscall(SYS_tgkill, getpid(), taker, signal);
            AwaitTheEnd();
        } else {
            raise(signal);
        }
    }
}

// Whether the main thread sleeps in pause(), as /proc tells its kernel function; false when that
// cannot be read.
bool MainThreadPauses() {
    char path[64];
    char text[128];
    std::snprintf(path, sizeof path, "/proc/self/task/%d/wchan", int(getpid()));
    const int fd = SystemOpen()(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    const ssize_t length = read(fd, text, sizeof text - 1);
    close(fd);
    if (length <= 0) return false;
    text[length] = '\0';
    return std::strstr(text, "pause") != nullptr;
}

// On the thread that took the signal sent at creation, the handler's raising of it again, once
// it removed the temporary output: it goes on once the main thread waits for the end, or the
// run has ended.
void AwaitMainThreadBeforeRaising() {
    const char* what = std::getenv("WHILE_WRITING");
    if (what == nullptr || !EndsWith(what, " at creation in a thread") || pid_t(syscall(SYS_gettid)) != g_taker.load())
        return;
    for (int i = 0; i < kPatienceSeconds * 500 && !MainThreadPauses(); ++i) Nap();
}

// After the system created path: the end at creation, for the first temporary output.
void MeetTheEndAtCreation(const char* path) {
    const char* what = std::getenv("WHILE_WRITING");
    if (what == nullptr || path == nullptr || !NamesTemporaryOutput(path, std::strlen(path)) ||
        std::strstr(what, " at creation") == nullptr)
        return;
    const int signal = SignalAfter(what, "signal ");
    if (signal <= 0 || g_metAtCreation.load() || g_metAtCreation.exchange(true)) return;
    if (EndsWith(what, " in a thread")) SignalTakerAndWait(signal);
    else raise(signal);
}

}  // namespace

extern "C" ssize_t write(int fd, const void* buffer, size_t count) {
    static const WriteFunction system = reinterpret_cast<WriteFunction>(dlsym(RTLD_NEXT, "write"));
    if (system == nullptr) {
        errno = ENOSYS;
        return -1;
    }
    const ssize_t written = system(fd, buffer, count);
    if (written > 0 && !g_met.load() && WritesTemporaryFile(fd) && !g_met.exchange(true)) {
        const int savedErrno = errno;
        MeetTheEnd();
        errno = savedErrno;
    }
    return written;
}

extern "C" int open(const char* path, int flags, ...) {
    const OpenFunction system = SystemOpen();
    if (system == nullptr) {
        errno = ENOSYS;
        return -1;
    }
    // The mode comes only with the flags that create a file.
    mode_t mode = 0;
    if ((flags & O_CREAT) != 0 || (flags & O_TMPFILE) == O_TMPFILE) {
        va_list arguments;
        va_start(arguments, flags);
        mode = mode_t(va_arg(arguments, int));
        va_end(arguments);
    }
    const int fd = system(path, flags, mode);
    if (fd >= 0 && (flags & O_CREAT) != 0) {
        const int savedErrno = errno;
        MeetTheEndAtCreation(path);
        errno = savedErrno;
    }
    return fd;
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
