// Loaded into a converter through LD_PRELOAD: another program acts at the output's folder at
// the moments the converter is most exposed to it, or the system keeps the process from
// reading its own descriptor list, as a sandbox does. MORVANE_AT_THE_OUTPUT names what
// happens, at the converter's first temporary output (a name ending in ".<process id>.tmp"):
// - "link, then a fault": just before the open that would create it, another program makes
//   the name a second name (a hard link) of "held.txt", a file beside it that this library
//   holds open from then on, as the converter holds its own log or an input; right after that
//   open returns, and before it returns to the program, the opening thread is sent SIGSEGV, as
//   `kill -SEGV` would send it.
// - "no descriptor list, then a fault": no open of "/proc/self/fd" or "/proc/<pid>/fd" is
//   let through (EACCES); right after the open that created the temporary output, and before it
//   returns to the program, the opening thread is sent SIGSEGV.
// - "file at the rename": just before the rename that puts the temporary output in place,
//   another program puts a file of its own ("another program's file\n") at the temporary
//   name, in one step (made beside it, then renamed over it).
// - "pipe at the output": right after the temporary output was created, another program puts
//   a pipe (FIFO) at the output's name (the temporary name without ".<process id>.tmp"), in
//   place of what stood there. Nobody holds its other end.
//
// In a sanitized program the sanitizer's check that its runtime comes first among the loaded
// libraries must be off (verify_asan_link_order=0).

#include <dlfcn.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "support/OpenInterposer.h"
#include "support/TemporaryOutputName.h"

namespace {

using RenameFunction = int (*)(const char*, const char*);

constexpr const char kAnotherProgramsFile[] = "another program's file\n";

bool Is(const char* what) {
    const char* set = std::getenv("MORVANE_AT_THE_OUTPUT");
    return set != nullptr && std::strcmp(set, what) == 0;
}

// The length of the ".<process id>.tmp" that ends path, or 0.
size_t TemporarySuffixLength(const char* path) {
    return path != nullptr ? test_support::TemporaryOutputSuffix(path, std::strlen(path)) : 0;
}

// Whether path names this process's descriptor list.
bool NamesDescriptorList(const char* path) {
    if (path == nullptr) return false;
    const std::string own = "/proc/" + std::to_string(long(getpid())) + "/fd";
    for (const std::string& list : {std::string("/proc/self/fd"), own})
        if (std::strncmp(path, list.c_str(), list.size()) == 0 && (path[list.size()] == '\0' || path[list.size()] == '/'))
            return true;
    return false;
}

// The opening thread takes SIGSEGV before its open returns, as one sent by another program.
void SendFaultToThisThread() { syscall(SYS_tgkill, getpid(), syscall(SYS_gettid), SIGSEGV); }

// Puts node over path in one step, node made beside it by make (0 on success).
template <class Make>
void PutOver(const char* path, Make make) {
    static const RenameFunction systemRename = reinterpret_cast<RenameFunction>(dlsym(RTLD_NEXT, "rename"));
    const std::string beside = std::string(path) + ".another";
    if (systemRename == nullptr || make(beside.c_str()) != 0) return;
    if (systemRename(beside.c_str(), path) != 0) unlink(beside.c_str());
}

int MakeAnotherProgramsFile(const char* path) {
    const int fd = test_support::SystemOpen()(path, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (fd < 0) return -1;
    const ssize_t written = ::write(fd, kAnotherProgramsFile, sizeof kAnotherProgramsFile - 1);
    close(fd);
    return written == ssize_t(sizeof kAnotherProgramsFile - 1) ? 0 : -1;
}

int MakePipe(const char* path) { return mkfifo(path, 0600); }

std::atomic<bool> g_acted{false};

// Takes the one act at the temporary output: true the first time only.
bool TakeAct() { return !g_acted.load() && !g_acted.exchange(true); }

// The system's open of path, and what happens around it.
int OpenAtTheOutput(const char* path, int flags, mode_t mode) {
    const test_support::OpenFunction system = test_support::SystemOpen();
    if (system == nullptr) {
        errno = ENOSYS;
        return -1;
    }
    if (Is("no descriptor list, then a fault") && NamesDescriptorList(path)) {
        errno = EACCES;
        return -1;
    }
    const size_t suffix = (flags & O_CREAT) != 0 ? TemporarySuffixLength(path) : 0;
    if (suffix == 0 || g_acted.load()) return system(path, flags, mode);

    if (Is("link, then a fault") && TakeAct()) {
        // The file stays open, as the converter's own files do.
        if (system("held.txt", O_RDONLY | O_CLOEXEC) < 0 || link("held.txt", path) != 0)
            std::fprintf(stderr, "no link could be put at the temporary output's name\n");
        const int fd = system(path, flags, mode);
        const int savedErrno = errno;
        SendFaultToThisThread();
        errno = savedErrno;
        return fd;
    }
    const int fd = system(path, flags, mode);
    const int savedErrno = errno;
    if (fd >= 0 && Is("no descriptor list, then a fault") && TakeAct()) {
        SendFaultToThisThread();
    } else if (fd >= 0 && Is("pipe at the output") && TakeAct()) {
        const std::string output(path, std::strlen(path) - suffix);
        PutOver(output.c_str(), MakePipe);
    }
    errno = savedErrno;
    return fd;
}

}  // namespace

extern "C" int open(const char* path, int flags, ...) {
    va_list arguments;
    va_start(arguments, flags);
    const mode_t mode = test_support::OpenMode(flags, arguments);
    va_end(arguments);
    return OpenAtTheOutput(path, flags, mode);
}

extern "C" int rename(const char* from, const char* to) {
    static const RenameFunction system = reinterpret_cast<RenameFunction>(dlsym(RTLD_NEXT, "rename"));
    if (system == nullptr) {
        errno = ENOSYS;
        return -1;
    }
    if (Is("file at the rename") && TemporarySuffixLength(from) != 0 && TakeAct())
        PutOver(from, MakeAnotherProgramsFile);
    return system(from, to);
}
