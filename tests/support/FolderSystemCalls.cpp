// Stands in front of the system's inotify_add_watch, stat and fstat for the program it is
// linked into (see FolderSystemCalls.h): the program's own definitions come before the C
// library's, for the program and the libraries it loads alike.

#include "support/FolderSystemCalls.h"

#include <dlfcn.h>
#include <sys/inotify.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstdint>

namespace {

// Both flags may be set by a test while other threads are inside the calls below, so every access
// is atomic. Relaxed order is enough, as no other data is published through them.
bool g_refuseWatches = false;
bool g_hideTimes = false;

// RTLD_NEXT searches only the libraries after this program, so the lookup skips the definitions
// below; finding those instead would make each call itself without end.
template <class Function>
Function Next(const char* name) {
    return reinterpret_cast<Function>(dlsym(RTLD_NEXT, name));
}

// A template because struct stat and struct stat64 are separate types. A failed call passes
// through with errno untouched.
template <class Status>
int Hidden(int result, Status* status) {
    // The result is tested first, since a failed call leaves no mode to read. Files keep their
    // times.
    if (result == 0 && __atomic_load_n(&g_hideTimes, __ATOMIC_RELAXED) && S_ISDIR(status->st_mode)) {
        // Seconds and nanoseconds both become 0, so two looks at a changed folder show equal
        // times.
        status->st_mtim = {};
        status->st_ctim = {};
    }
    return result;
}

}  // namespace

namespace test_support {

void RefuseFolderWatches(bool refuse) { __atomic_store_n(&g_refuseWatches, refuse, __ATOMIC_RELAXED); }

void HideFolderTimes(bool hide) { __atomic_store_n(&g_hideTimes, hide, __ATOMIC_RELAXED); }

}  // namespace test_support

extern "C" int inotify_add_watch(int fd, const char* path, uint32_t mask) noexcept {
    static const auto system = Next<int (*)(int, const char*, uint32_t)>("inotify_add_watch");
    if (system == nullptr || __atomic_load_n(&g_refuseWatches, __ATOMIC_RELAXED)) {
        errno = system == nullptr ? ENOSYS : ENOSPC;
        return -1;
    }
    return system(fd, path, mask);
}

extern "C" int stat(const char* path, struct stat* status) noexcept {
    static const auto system = Next<int (*)(const char*, struct stat*)>("stat");
    return Hidden(system(path, status), status);
}

extern "C" int stat64(const char* path, struct stat64* status) noexcept {
    // Code built with the 64-bit file names calls this symbol, which the stat above would not
    // catch.
    static const auto system = Next<int (*)(const char*, struct stat64*)>("stat64");
    return Hidden(system(path, status), status);
}

extern "C" int fstat(int fd, struct stat* status) noexcept {
    static const auto system = Next<int (*)(int, struct stat*)>("fstat");
    return Hidden(system(fd, status), status);
}

extern "C" int fstat64(int fd, struct stat64* status) noexcept {
    static const auto system = Next<int (*)(int, struct stat64*)>("fstat64");
    return Hidden(system(fd, status), status);
}
