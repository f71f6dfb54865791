// Loaded into a converter through LD_PRELOAD: stands in front of the system's open. With
// MORVANE_PIPE_AFTER_REFUSED_OPEN set to a name as the program opens it: once an open of that
// name has been refused as one that would wait (EWOULDBLOCK: another program holds a lease on
// the file, whose break has begun), the next open of the name finds a pipe (FIFO) there, put
// over the file just before it, as another program could put one between the two. Nobody
// holds the pipe's other end; it stays at the name.
//
// In a sanitized program the sanitizer's check that its runtime comes first among the loaded
// libraries must be off (verify_asan_link_order=0).

#include <dlfcn.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "support/OpenInterposer.h"

namespace {

enum EPipeState { ps_waiting, ps_refused, ps_put };
std::atomic<int> g_state{ps_waiting};

bool NamesTheFile(const char* path) {
    const char* name = std::getenv("MORVANE_PIPE_AFTER_REFUSED_OPEN");
    return name != nullptr && *name != '\0' && path != nullptr && std::strcmp(name, path) == 0;
}

// Puts a pipe over path: made beside it, then renamed over it in one step.
void PutPipeOver(const char* path) {
    char beside[4096];
    const int length = std::snprintf(beside, sizeof beside, "%s.pipe", path);
    if (length < 0 || length >= static_cast<int>(sizeof beside)) return;
    if (mkfifo(beside, 0600) == 0 && rename(beside, path) != 0) unlink(beside);
}

}  // namespace

extern "C" int open(const char* path, int flags, ...) {
    const test_support::OpenFunction system = test_support::SystemOpen();
    if (system == nullptr) {
        errno = ENOSYS;
        return -1;
    }
    va_list arguments;
    va_start(arguments, flags);
    const mode_t mode = test_support::OpenMode(flags, arguments);
    va_end(arguments);
    if (!NamesTheFile(path)) return system(path, flags, mode);
    int refused = ps_refused;
    if (g_state.compare_exchange_strong(refused, ps_put)) PutPipeOver(path);
    const int fd = system(path, flags, mode);
    const int savedErrno = errno;
    int waiting = ps_waiting;
    if (fd < 0 && savedErrno == EWOULDBLOCK) g_state.compare_exchange_strong(waiting, ps_refused);
    errno = savedErrno;
    return fd;
}
