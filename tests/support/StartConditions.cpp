// Loaded into a converter through LD_PRELOAD: sets what the converter's start meets, as the
// environment variables below say (each one unset: the system's own answer).
//
//   ANSWERED_RLIMIT_AS, ANSWERED_RLIMIT_DATA (bytes): getrlimit answers that soft limit for
//     the resource, so that the program's own checks meet a limit that the system does not
//     hold it to. A sanitized program cannot run under a real address-space or data limit
//     (its shadow memory takes terabytes of both). "+N": a limit N bytes beyond what the
//     process holds of the resource when it asks (its mapped address space, or its data as
//     /proc/self/status counts them), so that a test says what the limit leaves whatever the
//     process holds (a sanitized one, terabytes).
//   ANSWERED_PROCESSORS: sysconf answers that many processors, online and configured, and
//     sched_getaffinity that the process may run on that many.
//   THREADS_MADE_TO (a file name): when the process ends, the number of threads it started
//     is written there, in decimal.
//   EXHAUSTED_AT_OPEN (a name's end, such as ".list"): once a file whose name ends so has been
//     opened, the program's own operator new is asked for a block no heap gives, so that
//     memory runs out there through the program's own report and failure handler.
//
// In a sanitized program the address sanitizer's allocator must answer null to the block
// (allocator_may_return_null=1), and its check that its runtime comes first among the loaded
// libraries must be off (verify_asan_link_order=0).

#include <dlfcn.h>
#include <fcntl.h>
#include <pthread.h>
#include <sched.h>
#include <sys/resource.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "support/OpenInterposer.h"

namespace {

using GetLimitFunction = int (*)(__rlimit_resource_t, struct rlimit*);
using SysconfFunction = long (*)(int);
using NewFunction = void* (*)(std::size_t);
using AffinityFunction = int (*)(pid_t, size_t, cpu_set_t*);
using ThreadStartFunction = void* (*)(void*);
using CreateThreadFunction = int (*)(pthread_t*, const pthread_attr_t*, ThreadStartFunction, void*);

// A block larger than any heap gives, and than any address space holds.
constexpr std::size_t kNoHeapGives = SIZE_MAX / 4;

std::atomic<bool> g_exhausted{false};
std::atomic<unsigned long> g_threadsMade{0};

// What the process holds of resource now, in bytes, as the converter's start reads it: the
// first figure of /proc/self/statm in pages for the address space, the status line VmData in
// KB for data. 0 when it cannot be read.
unsigned long long HeldNow(__rlimit_resource_t resource) {
    char text[4096];
    const int fd = open(resource == RLIMIT_AS ? "/proc/self/statm" : "/proc/self/status", O_RDONLY);
    if (fd < 0) return 0;
    const ssize_t length = read(fd, text, sizeof text - 1);
    close(fd);
    if (length <= 0) return 0;
    text[length] = '\0';
    if (resource == RLIMIT_AS) return std::strtoull(text, nullptr, 10) * static_cast<unsigned long long>(getpagesize());
    const char* line = std::strstr(text, "\nVmData:");
    return line != nullptr ? std::strtoull(line + 8, nullptr, 10) * 1024 : 0;
}

// The number in the environment variable name; false when it is unset or holds none.
bool AnsweredNumber(const char* name, unsigned long long* value) {
    const char* text = std::getenv(name);
    if (text == nullptr || *text == '\0') return false;
    char* end = nullptr;
    *value = std::strtoull(text, &end, 10);
    return end != text;
}

// After the system opened path: memory runs out if path is the first file of the name's end
// asked for.
void ExhaustAfterOpening(const char* path) {
    const char* end = std::getenv("EXHAUSTED_AT_OPEN");
    if (end == nullptr || *end == '\0' || path == nullptr || g_exhausted.load()) return;
    const size_t length = std::strlen(path), endLength = std::strlen(end);
    if (length < endLength || std::strcmp(path + length - endLength, end) != 0 || g_exhausted.exchange(true)) return;
    // The program's operator new (the first definition in the global lookup order: the
    // program's own when it replaces the standard one), not this library's reference, which
    // the compiler could drop along with the unused block.
    const int savedErrno = errno;
    if (const auto programNew = reinterpret_cast<NewFunction>(dlsym(RTLD_DEFAULT, "_Znwm"))) {
        void* volatile block = programNew(kNoHeapGives);
        (void)block;
    }
    errno = savedErrno;
}

}  // namespace

extern "C" int getrlimit(__rlimit_resource_t resource, struct rlimit* limit) {
    static const auto system = reinterpret_cast<GetLimitFunction>(dlsym(RTLD_NEXT, "getrlimit"));
    if (system == nullptr) {
        errno = ENOSYS;
        return -1;
    }
    const int result = system(resource, limit);
    const char* name = resource == RLIMIT_AS ? "ANSWERED_RLIMIT_AS" : resource == RLIMIT_DATA ? "ANSWERED_RLIMIT_DATA" : nullptr;
    unsigned long long value = 0;
    if (result == 0 && name != nullptr && AnsweredNumber(name, &value)) {
        if (std::getenv(name)[0] == '+') value += HeldNow(resource);
        limit->rlim_cur = value;
    }
    return result;
}

extern "C" int sched_getaffinity(pid_t pid, size_t size, cpu_set_t* set) {
    static const auto system = reinterpret_cast<AffinityFunction>(dlsym(RTLD_NEXT, "sched_getaffinity"));
    unsigned long long processors = 0;
    if (set != nullptr && AnsweredNumber("ANSWERED_PROCESSORS", &processors)) {
        CPU_ZERO_S(size, set);
        for (unsigned long long i = 0; i < processors && i < size * 8; ++i) CPU_SET_S(i, size, set);
        return 0;
    }
    if (system == nullptr) {
        errno = ENOSYS;
        return -1;
    }
    return system(pid, size, set);
}

extern "C" int pthread_create(pthread_t* thread, const pthread_attr_t* attributes, ThreadStartFunction start,
                              void* argument) {
    static const auto system = reinterpret_cast<CreateThreadFunction>(dlsym(RTLD_NEXT, "pthread_create"));
    if (system == nullptr) return ENOSYS;
    const int result = system(thread, attributes, start, argument);
    if (result == 0) g_threadsMade.fetch_add(1);
    return result;
}

namespace {

__attribute__((destructor)) void WriteThreadsMade() {
    const char* path = std::getenv("THREADS_MADE_TO");
    if (path == nullptr || *path == '\0') return;
    char text[32];
    const int length = std::snprintf(text, sizeof text, "%lu\n", g_threadsMade.load());
    const int fd = open(path, O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (fd < 0) return;
    const ssize_t written = write(fd, text, size_t(length));
    (void)written;
    close(fd);
}

}  // namespace

extern "C" long sysconf(int name) {
    static const auto system = reinterpret_cast<SysconfFunction>(dlsym(RTLD_NEXT, "sysconf"));
    unsigned long long processors = 0;
    if ((name == _SC_NPROCESSORS_ONLN || name == _SC_NPROCESSORS_CONF) && AnsweredNumber("ANSWERED_PROCESSORS", &processors))
        return long(processors);
    if (system == nullptr) {
        errno = ENOSYS;
        return -1;
    }
    return system(name);
}

extern "C" int open(const char* path, int flags, ...) {
    va_list arguments;
    va_start(arguments, flags);
    const int fd = test_support::OpenAsTheSystem(path, flags, arguments);
    va_end(arguments);
    if (fd >= 0) ExhaustAfterOpening(path);
    return fd;
}
