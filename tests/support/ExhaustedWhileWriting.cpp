// Loaded into a converter through LD_PRELOAD: the run meets its end while the converter writes
// its output. It stands in front of the system's write: once a write to a file whose name ends
// in ".tmp" (the converter's temporary output) has gone through, so that the file holds part of
// the output, the thread that wrote meets what WHILE_WRITING names:
// - "memory" (or nothing): it asks the program's own operator new for a block no heap gives.
//   The program's allocator then fails as it would on a real shortage, from within the writer,
//   through its own report and failure handler;
// - "memory-in-a-thread": a thread it starts asks so, while the writer waits for it, as a
//   worker thread of the writer does;
// - "stack": it goes on calling itself until its stack runs out, under a stack limit of at most
//   8 MB (a limit above that, or none, is lowered to it first);
// - "fault": it writes through a null pointer;
// - "terminate": it sends the process SIGTERM, as a user or a system shutting down does;
// - "abort": it calls abort, as a broken invariant of a library does.
// Only the first such write meets it: when the program goes on, the rest of its output is
// written as usual.
//
// For "memory", a sanitized program's allocator must answer null to the block
// (allocator_may_return_null=1); a plain program's malloc refuses it by itself. In a sanitized
// program the sanitizer's check that its runtime comes first among the loaded libraries must be
// off (verify_asan_link_order=0).

#include <dlfcn.h>
#include <pthread.h>
#include <signal.h>
#include <sys/resource.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

using WriteFunction = ssize_t (*)(int, const void*, size_t);
using NewFunction = void* (*)(std::size_t);

// A block larger than any heap gives, and than any address space holds.
constexpr std::size_t kNoHeapGives = SIZE_MAX / 4;
// The stack limit the "stack" end runs under at most.
constexpr rlim_t kStackLimit = 8 * 1024 * 1024;

std::atomic<bool> g_met{false};

bool WritesTemporaryFile(int fd) {
    char link[64];
    std::snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
    char target[4096];
    const ssize_t length = readlink(link, target, sizeof target);
    return length >= 4 && size_t(length) < sizeof target && std::memcmp(target + length - 4, ".tmp", 4) == 0;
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
    }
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
