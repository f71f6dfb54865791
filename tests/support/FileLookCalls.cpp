// Stands in front of the system's open for the program it is linked into (see FileLookCalls.h):
// the program's own definition comes before the C library's, for the program and the libraries
// it loads alike.

#include "support/FileLookCalls.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "support/OpenInterposer.h"

namespace {

char g_name[4096];
std::atomic<bool> g_watching{false};
bool g_pipeAfterLook = false;
std::atomic<bool> g_piped{false};
std::atomic<long> g_looks{0};
int g_told = -1;
long g_tellAt = 0;

// Puts a pipe over path (made beside it, then renamed over it) and holds both its ends, the
// pipe's bytes in it. The ends are never closed: they go with the process.
void PutPipeOver(const char* path) {
    char beside[sizeof g_name + 8];
    const int length = std::snprintf(beside, sizeof beside, "%s.pipe", path);
    if (length < 0 || length >= static_cast<int>(sizeof beside)) return;
    if (mkfifo(beside, 0600) != 0) return;
    if (rename(beside, path) != 0) {
        unlink(beside);
        return;
    }
    const test_support::OpenFunction system = test_support::SystemOpen();
    const int reader = system(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    const int writer = reader >= 0 ? system(path, O_WRONLY | O_NONBLOCK | O_CLOEXEC) : -1;
    if (writer >= 0 && write(writer, test_support::kPipeText, sizeof test_support::kPipeText - 1) < 0)
        std::fprintf(stderr, "nothing could be written into the pipe at %s\n", path);
}

}  // namespace

namespace test_support {

void WatchLooksAt(const char* name, bool pipeAfterLook, int told, long tellAt) {
    g_watching.store(false);
    if (name == nullptr || std::strlen(name) >= sizeof g_name) return;
    std::strcpy(g_name, name);
    g_pipeAfterLook = pipeAfterLook;
    g_told = told;
    g_tellAt = tellAt;
    g_piped.store(false);
    g_looks.store(0);
    g_watching.store(true);
}

long LooksAtWatchedName() { return g_looks.load(); }

}  // namespace test_support

extern "C" int open(const char* path, int flags, ...) {
    va_list arguments;
    va_start(arguments, flags);
    const int fd = test_support::OpenAsTheSystem(path, flags, arguments);
    va_end(arguments);
    if (fd < 0 || (flags & O_PATH) == 0 || !g_watching.load() || std::strcmp(path, g_name) != 0)
        return fd;
    const int savedErrno = errno;
    const long look = g_looks.fetch_add(1) + 1;
    if (g_pipeAfterLook && !g_piped.exchange(true)) PutPipeOver(path);
    if (g_told >= 0 && look == g_tellAt && write(g_told, "l", 1) != 1)
        std::fprintf(stderr, "look %ld at %s could not be told\n", look, path);
    errno = savedErrno;
    return fd;
}
