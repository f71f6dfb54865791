// Loaded into a converter through LD_PRELOAD: another program acts at the output's folder at
// the moments the converter is most exposed to it, or the system keeps the process from
// reading its own descriptor list, as a sandbox does, or the file system cannot exchange two
// names. MORVANE_AT_THE_OUTPUT names what happens, at the converter's first temporary output (a
// name ending in ".<process id>.tmp"):
// - "link, then a fault": just before the open that would create it, another program makes
//   the name a second name (a hard link) of "held.txt", a file beside it that this library
//   holds open from then on, as the converter holds its own log or an input; right after that
//   open returns, and before it returns to the program, the opening thread is sent SIGSEGV, as
//   `kill -SEGV` would send it.
// - "no descriptor list, then a fault": no open of "/proc/self/fd" or "/proc/<pid>/fd" is
//   let through (EACCES); right after the open that created the temporary output, and before it
//   returns to the program, the opening thread is sent SIGSEGV.
// - "<what> at the rename": just before the first rename of the temporary output's name (the
//   one that puts it in place), another program puts what is named at the temporary name:
//   "file", a file of its own ("another program's file\n"), in one step (made beside it, then
//   renamed over it); "folder", an empty folder, in place of the file (removed first);
//   "nothing", the file removed.
// - "<node> at the output": right after the temporary output was created, another program
//   puts a node at the output's name (the temporary name without ".<process id>.tmp"), in
//   place of what stood there, in one step. <node> is "pipe" (a FIFO nobody holds the other
//   end of), "link" (a symbolic link to "victim.txt" beside it), "device" (the character
//   device of /dev/null; only a privileged user makes one: else the line "no device could be
//   made" goes to the standard error) or "socket" (a socket of the local domain, which nobody
//   listens on any more).
// - "<node> at the output at the rename": the same node, put at the output's name (the
//   rename's target) just before the first rename of the temporary output's name. With <node>
//   "second name", the output's name is made a second name (a hard link) of the temporary
//   output itself.
// - "<node> at the temporary name after the exchange", "<node> at the output after the
//   exchange": right after the first rename of the temporary output's name by renameat2 went
//   through (an exchange with the output's name, or a rename that replaces nothing), and before
//   it returns to the program, another program puts the node (one of those above, "file" or
//   "folder") at that name, in place of what stood there.
// - "<node> made at the temporary name after the exchange": at that same moment another
//   program removes what the temporary name holds (the earlier output the exchange brought
//   there) and makes its node ("file", "pipe" or "folder") at that name. Where the file system
//   hands a freed inode number out again, it gets the number of the file it removed when
//   nothing holds that file any more: nodes are made (the ones that got another number moved
//   aside, then removed) until one gets it, or 64 were made. With ", then a termination" after
//   it, the renaming thread is then sent SIGTERM, taken before the rename returns.
// - "held after the exchange": at that same moment the run is held: this library makes the
//   file MORVANE_HELD names, then reads a byte from the pipe MORVANE_HOLD names (a FIFO the
//   test holds open to write), and lets the rename return once it has it. So too, at other
//   moments of putting the output in place: "held at the rename", just before the first rename
//   of the temporary output's name (after the converter's looks); "held at the lock", just
//   before the first lock the run takes on a file (flock, to put the output in place); "held at
//   the unlock", just before it lets that lock go.
// - "folder moved, <what> at its path": right after the temporary output was created, another
//   program moves the folder it was made in to the folder's path followed by ".moved", and puts
//   at its path <what>: "a folder", "a file" or "nothing".
// Any of them may follow "no exchange, ": every rename that exchanges two names, or that
// replaces nothing (renameat2 with RENAME_EXCHANGE or RENAME_NOREPLACE), is refused (EINVAL),
// as a file system that has neither refuses it; such a refused rename is no rename for the act
// above. With it, "<node> at the output at the refused rename": when the first of those
// renames of the temporary output's name is refused, another program puts the node at the
// output's name (its target) before the refusal returns. Any of them may follow "no lock, " as
// well (before or after "no exchange, "): every lock on a file (flock) is refused (ENOLCK), as
// a file system that has none refuses it.
//
// MORVANE_WAITING, set to a file's path: when a lock the program tries (flock) is held by
// another, that file is made (once), so that a test knows the run waits for it.
//
// MORVANE_MADE_AT, set to a file's path: each temporary output created (an open that makes a
// name ending so, or in ".<process id>.<n>.tmp") adds a line "<device> <inode> <name>" to that
// file: the device and inode of the folder it was made in, and its name there.
//
// In a sanitized program the sanitizer's check that its runtime comes first among the loaded
// libraries must be off (verify_asan_link_order=0).

#include <dlfcn.h>
#include <fcntl.h>
#include <signal.h>
#include <stdio.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "support/OpenInterposer.h"
#include "support/TemporaryOutputName.h"

namespace {

using RenameFunction = int (*)(const char*, const char*);
using RenameAtFunction = int (*)(int, const char*, int, const char*);
using RenameAt2Function = int (*)(int, const char*, int, const char*, unsigned);

template <class Function>
Function Next(const char* name) {
    return reinterpret_cast<Function>(dlsym(RTLD_NEXT, name));
}

constexpr const char kAnotherProgramsFile[] = "another program's file\n";
constexpr const char kNoExchange[] = "no exchange, ";
constexpr const char kNoLock[] = "no lock, ";
constexpr const char kThenATermination[] = ", then a termination";

// What MORVANE_AT_THE_OUTPUT names, past "no exchange, " and "no lock, " ("" when unset).
const char* What() {
    const char* set = std::getenv("MORVANE_AT_THE_OUTPUT");
    if (set == nullptr) return "";
    for (bool skipped = true; skipped;) {
        skipped = false;
        for (const char* prefix : {kNoExchange, kNoLock}) {
            if (std::strncmp(set, prefix, std::strlen(prefix)) != 0) continue;
            set += std::strlen(prefix);
            skipped = true;
        }
    }
    return set;
}

// Whether MORVANE_AT_THE_OUTPUT begins with prefix, before or after the other one.
bool Begins(const char* prefix) {
    const char* set = std::getenv("MORVANE_AT_THE_OUTPUT");
    return set != nullptr && std::string(set, What()).find(prefix) != std::string::npos;
}

bool Is(const char* what) { return std::strcmp(What(), what) == 0; }

bool NoExchange() { return Begins(kNoExchange); }

bool NoLock() { return Begins(kNoLock); }

// Whether what is named ends with ", then a termination".
bool ThenATermination() {
    const std::string what = What();
    const size_t length = sizeof kThenATermination - 1;
    return what.size() > length && what.compare(what.size() - length, length, kThenATermination) == 0;
}

// The node that what names before end ("pipe" of "pipe at the output"), or "" when what does
// not end so (past ", then a termination").
std::string NodeBefore(const char* end) {
    std::string what = What();
    if (ThenATermination()) what.resize(what.size() - (sizeof kThenATermination - 1));
    const size_t length = std::strlen(end);
    if (what.size() <= length || what.compare(what.size() - length, length, end) != 0) return std::string();
    return what.substr(0, what.size() - length);
}

// The length of the ".<process id>.tmp" that ends path, or 0.
size_t TemporarySuffixLength(const char* path) {
    return path != nullptr ? test_support::TemporaryOutputSuffix(path, std::strlen(path)) : 0;
}

// Whether path ends in ".<process id>.tmp" or ".<process id>.<n>.tmp", a temporary name of any
// try.
bool NamesAnyTemporaryOutput(const char* path) {
    if (TemporarySuffixLength(path) != 0) return true;
    char pid[32];
    const int pidLength = std::snprintf(pid, sizeof pid, ".%ld.", long(getpid()));
    const std::string name = path;
    if (pidLength <= 0 || name.size() < size_t(pidLength) + 5 || name.compare(name.size() - 4, 4, ".tmp") != 0)
        return false;
    size_t digits = name.size() - 4;
    while (digits > 0 && name[digits - 1] >= '0' && name[digits - 1] <= '9') --digits;
    return digits < name.size() - 4 && digits >= size_t(pidLength) &&
           name.compare(digits - size_t(pidLength), size_t(pidLength), pid) == 0;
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

// The system's rename of from to to in the folder folder, whatever this library stands in
// front of.
int SystemRenameAt(int folder, const char* from, const char* to) {
    static const RenameAtFunction system = Next<RenameAtFunction>("renameat");
    if (system == nullptr) {
        errno = ENOSYS;
        return -1;
    }
    return system(folder, from, folder, to);
}

// A path that names name in folder (a descriptor, or AT_FDCWD) for a call that takes no
// folder: through the process's descriptor list.
std::string PathIn(int folder, const std::string& name) {
    if (folder == AT_FDCWD || name.front() == '/') return name;
    return "/proc/self/fd/" + std::to_string(folder) + "/" + name;
}

// Makes node at name in folder: 0, or -1.
int MakeNode(const std::string& node, int folder, const std::string& name) {
    if (node == "pipe") return mkfifoat(folder, name.c_str(), 0600);
    if (node == "link") return symlinkat("victim.txt", folder, name.c_str());
    if (node == "device") {
        if (mknodat(folder, name.c_str(), S_IFCHR | 0666, makedev(1, 3)) == 0) return 0;
        std::fprintf(stderr, "no device could be made: %s\n", std::strerror(errno));
        return -1;
    }
    if (node == "socket") {
        const int listener = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (listener < 0) return -1;
        sockaddr_un address {};
        address.sun_family = AF_UNIX;
        const std::string path = PathIn(folder, name);
        if (path.size() >= sizeof address.sun_path) {
            close(listener);
            return -1;
        }
        std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
        const int bound = bind(listener, reinterpret_cast<const sockaddr*>(&address), sizeof address);
        close(listener);
        return bound;
    }
    if (node == "folder") return mkdirat(folder, name.c_str(), 0700);
    if (node == "file") {
        const int fd = test_support::OpenAtThroughTheSystem(folder, name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
        if (fd < 0) return -1;
        const ssize_t written = ::write(fd, kAnotherProgramsFile, sizeof kAnotherProgramsFile - 1);
        close(fd);
        return written == ssize_t(sizeof kAnotherProgramsFile - 1) ? 0 : -1;
    }
    errno = EINVAL;
    return -1;
}

// Puts node over name in folder in one step, made beside it first.
void PutOver(const std::string& node, int folder, const std::string& name) {
    const std::string beside = name + ".another";
    if (MakeNode(node, folder, beside) != 0) {
        std::fprintf(stderr, "no %s could be put at %s\n", node.c_str(), name.c_str());
        return;
    }
    // A folder takes the place of a file once the file is gone.
    if (SystemRenameAt(folder, beside.c_str(), name.c_str()) == 0) return;
    if ((errno == ENOTDIR || errno == EISDIR) && unlinkat(folder, name.c_str(), 0) == 0 &&
        SystemRenameAt(folder, beside.c_str(), name.c_str()) == 0)
        return;
    std::fprintf(stderr, "no %s could be put at %s\n", node.c_str(), name.c_str());
    unlinkat(folder, beside.c_str(), node == "folder" ? AT_REMOVEDIR : 0);
}

// Another program removes what stands at name in folder and makes node there. Where the file
// system hands a freed inode number out again, its node gets the number of the file removed
// once nothing holds that file: nodes are made until one gets it (the others moved aside, and
// removed once it has), at most kNodesMade.
void RemoveAndMake(const std::string& node, int folder, const std::string& name) {
    constexpr int kNodesMade = 64;
    struct stat removed {};
    if (fstatat(folder, name.c_str(), &removed, AT_SYMLINK_NOFOLLOW) != 0 || unlinkat(folder, name.c_str(), 0) != 0) {
        std::fprintf(stderr, "no %s could be put at %s\n", node.c_str(), name.c_str());
        return;
    }
    std::vector<std::string> aside;
    for (int made = 1;; ++made) {
        struct stat status {};
        if (MakeNode(node, folder, name) != 0 || fstatat(folder, name.c_str(), &status, AT_SYMLINK_NOFOLLOW) != 0) {
            std::fprintf(stderr, "no %s could be put at %s\n", node.c_str(), name.c_str());
            break;
        }
        if (status.st_ino == removed.st_ino || made == kNodesMade) break;
        const std::string beside = name + ".another" + std::to_string(made);
        if (SystemRenameAt(folder, name.c_str(), beside.c_str()) != 0) break;
        aside.push_back(beside);
    }
    for (const std::string& made : aside) unlinkat(folder, made.c_str(), node == "folder" ? AT_REMOVEDIR : 0);
}

std::atomic<bool> g_acted{false};

// Another program moves the folder open as folder to its path followed by ".moved", and puts
// what ("a folder", "a file" or "nothing") at its path.
void MoveTheFolder(int folder, const std::string& what) {
    char link[48];
    std::snprintf(link, sizeof link, "/proc/self/fd/%d", folder);
    char path[4096];
    const ssize_t length = readlink(link, path, sizeof path - 1);
    if (length <= 0) {
        std::fprintf(stderr, "the folder could not be moved: its path is not known\n");
        return;
    }
    path[length] = 0;
    const std::string moved = std::string(path) + ".moved";
    if (SystemRenameAt(AT_FDCWD, path, moved.c_str()) != 0 ||
        (what == "a folder" && MakeNode("folder", AT_FDCWD, path) != 0) ||
        (what == "a file" && MakeNode("file", AT_FDCWD, path) != 0))
        std::fprintf(stderr, "the folder could not be moved: %s\n", std::strerror(errno));
}

// The run is held until the test lets it go (see "held after the exchange").
void Hold() {
    const char* held = std::getenv("MORVANE_HELD");
    const char* hold = std::getenv("MORVANE_HOLD");
    const int word = hold != nullptr ? test_support::OpenThroughTheSystem(hold, O_RDONLY | O_CLOEXEC, 0) : -1;
    const int told = held != nullptr ? test_support::OpenThroughTheSystem(held, O_WRONLY | O_CREAT | O_CLOEXEC, 0600) : -1;
    if (word < 0 || told < 0) std::fprintf(stderr, "the run could not be held\n");
    if (told >= 0) close(told);
    if (word < 0) return;
    char byte = 0;
    while (read(word, &byte, 1) < 0 && errno == EINTR) {
    }
    close(word);
}

// Takes the one act at the temporary output: true the first time only.
bool TakeAct() { return !g_acted.load() && !g_acted.exchange(true); }

// Adds the line of the temporary output path, made in folder, to the file MORVANE_MADE_AT names.
void TellWhereMade(int folder, const char* path) {
    const char* record = std::getenv("MORVANE_MADE_AT");
    if (record == nullptr) return;
    const char* slash = std::strrchr(path, '/');
    const std::string folderPath = slash == nullptr ? "." : slash == path ? "/" : std::string(path, size_t(slash - path));
    struct stat status {};
    if (fstatat(folder, folderPath.c_str(), &status, 0) != 0) return;
    const std::string line = std::to_string(static_cast<unsigned long long>(status.st_dev)) + " " +
                             std::to_string(static_cast<unsigned long long>(status.st_ino)) + " " +
                             (slash == nullptr ? path : slash + 1) + "\n";
    const int fd = test_support::OpenThroughTheSystem(record, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
    if (fd < 0) return;
    if (::write(fd, line.data(), line.size()) != ssize_t(line.size()))
        std::fprintf(stderr, "the temporary output's place could not be told\n");
    close(fd);
}

// The open of path in folder (AT_FDCWD: an open without a folder) that open does, and what
// happens around it.
template <class Open>
int OpenAtTheOutput(int folder, const char* path, int flags, Open open) {
    if (Is("no descriptor list, then a fault") && NamesDescriptorList(path)) {
        errno = EACCES;
        return -1;
    }
    if ((flags & O_CREAT) != 0 && TemporarySuffixLength(path) == 0 && NamesAnyTemporaryOutput(path)) {
        const int fd = open();
        const int savedErrno = errno;
        if (fd >= 0) TellWhereMade(folder, path);
        errno = savedErrno;
        return fd;
    }
    const size_t suffix = (flags & O_CREAT) != 0 ? TemporarySuffixLength(path) : 0;
    if (suffix == 0) return open();

    if (!g_acted.load() && Is("link, then a fault") && TakeAct()) {
        // The file stays open, as the converter's own files do.
        if (test_support::OpenThroughTheSystem("held.txt", O_RDONLY | O_CLOEXEC, 0) < 0 ||
            linkat(AT_FDCWD, "held.txt", folder, path, 0) != 0)
            std::fprintf(stderr, "no link could be put at the temporary output's name\n");
        const int fd = open();
        const int savedErrno = errno;
        SendFaultToThisThread();
        errno = savedErrno;
        return fd;
    }
    const int fd = open();
    const int savedErrno = errno;
    if (fd >= 0) TellWhereMade(folder, path);
    if (fd >= 0 && !g_acted.load()) {
        const std::string node = NodeBefore(" at the output");
        constexpr const char kFolderMoved[] = "folder moved, ";
        const std::string atTheFolder = NodeBefore(" at its path");
        if (Is("no descriptor list, then a fault") && TakeAct()) {
            SendFaultToThisThread();
        } else if (atTheFolder.rfind(kFolderMoved, 0) == 0) {
            if (TakeAct()) MoveTheFolder(folder, atTheFolder.substr(sizeof kFolderMoved - 1));
        } else if (!node.empty() && TakeAct()) {
            PutOver(node, folder, std::string(path, std::strlen(path) - suffix));
        }
    }
    errno = savedErrno;
    return fd;
}

// Before a rename of from to to in their folder (AT_FDCWD: a rename without one): the act at
// the rename.
void ActAtTheRename(int folder, const char* from, const char* to) {
    if (g_acted.load() || TemporarySuffixLength(from) == 0) return;
    const std::string atTheTemporaryName = NodeBefore(" at the rename");
    const std::string atTheOutput = NodeBefore(" at the output at the rename");
    if (!atTheOutput.empty()) {
        if (!TakeAct()) return;
        if (atTheOutput == "second name") {
            if (linkat(folder, from, folder, to, 0) != 0 &&
                (errno != EEXIST || unlinkat(folder, to, 0) != 0 || linkat(folder, from, folder, to, 0) != 0))
                std::fprintf(stderr, "no second name could be put at the output's name\n");
        } else {
            PutOver(atTheOutput, folder, to);
        }
    } else if (atTheTemporaryName == "file") {
        if (TakeAct()) PutOver("file", folder, from);
    } else if (atTheTemporaryName == "folder") {
        if (TakeAct() && (unlinkat(folder, from, 0) != 0 || mkdirat(folder, from, 0700) != 0))
            std::fprintf(stderr, "no folder could be put at the temporary output's name\n");
    } else if (atTheTemporaryName == "nothing") {
        if (TakeAct() && unlinkat(folder, from, 0) != 0)
            std::fprintf(stderr, "the temporary output could not be removed\n");
    } else if (Is("held at the rename")) {
        if (TakeAct()) Hold();
    }
}

// After a rename of from to to in their folder by renameat2 went through: the act after the
// exchange.
void ActAfterTheExchange(int folder, const char* from, const char* to) {
    if (g_acted.load() || TemporarySuffixLength(from) == 0) return;
    const std::string atTheTemporaryName = NodeBefore(" at the temporary name after the exchange");
    const std::string atTheOutput = NodeBefore(" at the output after the exchange");
    const std::string madeAtTheTemporaryName = NodeBefore(" made at the temporary name after the exchange");
    if (!madeAtTheTemporaryName.empty()) {
        if (!TakeAct()) return;
        RemoveAndMake(madeAtTheTemporaryName, folder, from);
        if (ThenATermination()) syscall(SYS_tgkill, getpid(), syscall(SYS_gettid), SIGTERM);
    } else if (!atTheTemporaryName.empty()) {
        if (TakeAct()) PutOver(atTheTemporaryName, folder, from);
    } else if (!atTheOutput.empty()) {
        if (TakeAct()) PutOver(atTheOutput, folder, to);
    } else if (Is("held after the exchange")) {
        if (TakeAct()) Hold();
    }
}

}  // namespace

extern "C" int open(const char* path, int flags, ...) {
    va_list arguments;
    va_start(arguments, flags);
    const mode_t mode = test_support::OpenMode(flags, arguments);
    va_end(arguments);
    return OpenAtTheOutput(AT_FDCWD, path, flags, [&] { return test_support::OpenThroughTheSystem(path, flags, mode); });
}

extern "C" int openat(int folder, const char* path, int flags, ...) {
    va_list arguments;
    va_start(arguments, flags);
    const mode_t mode = test_support::OpenMode(flags, arguments);
    va_end(arguments);
    return OpenAtTheOutput(folder, path, flags,
                           [&] { return test_support::OpenAtThroughTheSystem(folder, path, flags, mode); });
}

extern "C" int rename(const char* from, const char* to) {
    static const RenameFunction system = Next<RenameFunction>("rename");
    if (system == nullptr) {
        errno = ENOSYS;
        return -1;
    }
    ActAtTheRename(AT_FDCWD, from, to);
    return system(from, to);
}

extern "C" int renameat(int fromFolder, const char* from, int toFolder, const char* to) {
    static const RenameAtFunction system = Next<RenameAtFunction>("renameat");
    if (system == nullptr) {
        errno = ENOSYS;
        return -1;
    }
    if (fromFolder == toFolder) ActAtTheRename(fromFolder, from, to);
    return system(fromFolder, from, toFolder, to);
}

extern "C" int renameat2(int fromFolder, const char* from, int toFolder, const char* to, unsigned flags) {
    static const RenameAt2Function system = Next<RenameAt2Function>("renameat2");
    if (system == nullptr) {
        errno = ENOSYS;
        return -1;
    }
    if (NoExchange() && (flags & (RENAME_EXCHANGE | RENAME_NOREPLACE)) != 0) {
        const std::string node = NodeBefore(" at the output at the refused rename");
        if (!node.empty() && fromFolder == toFolder && TemporarySuffixLength(from) != 0 && TakeAct())
            PutOver(node, toFolder, to);
        errno = EINVAL;
        return -1;
    }
    if (fromFolder == toFolder) ActAtTheRename(fromFolder, from, to);
    const int result = system(fromFolder, from, toFolder, to, flags);
    const int savedErrno = errno;
    if (result == 0 && fromFolder == toFolder) ActAfterTheExchange(fromFolder, from, to);
    errno = savedErrno;
    return result;
}

extern "C" int flock(int fd, int operation) {
    using FlockFunction = int (*)(int, int);
    static const FlockFunction system = Next<FlockFunction>("flock");
    if (system == nullptr) {
        errno = ENOSYS;
        return -1;
    }
    if (NoLock()) {
        errno = ENOLCK;
        return -1;
    }
    const bool unlock = (operation & LOCK_UN) != 0;
    if (!g_acted.load() && Is(unlock ? "held at the unlock" : "held at the lock") && TakeAct()) Hold();
    const int result = system(fd, operation);
    const int savedErrno = errno;
    static std::atomic<bool> told{false};
    const char* waiting = std::getenv("MORVANE_WAITING");
    if (result != 0 && savedErrno == EWOULDBLOCK && waiting != nullptr && !told.exchange(true)) {
        const int made = test_support::OpenThroughTheSystem(waiting, O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
        if (made >= 0) close(made);
    }
    errno = savedErrno;
    return result;
}
