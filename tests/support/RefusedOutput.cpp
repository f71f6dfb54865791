// Loaded into a converter through LD_PRELOAD: the system refuses a step of writing the output,
// as a folder that fills up, a quota, a disk that fails or a file the system will not let be
// replaced would. MORVANE_REFUSED_OUTPUT names the step and the errno value it fails with:
// - "write N": the first write to the converter's temporary output (a descriptor of a file
//   whose name ends in ".<process id>.tmp") writes nothing and fails with N;
// - "close N": the first close of such a descriptor closes it and fails with N, as a file
//   system that writes back at the close reports what it could not write;
// - "rename N": the first rename of such a name (rename, renameat or renameat2, whichever the
//   program calls) renames nothing and fails with N.
// - "look N", "output look N": the first look at such a name in a folder (fstatat, a link there
//   not followed, or an open of it as a path alone, O_PATH), or at the output's name (such a
//   name without ".<process id>.tmp"), made before any rename of such a name went through,
//   fails with N;
// - "look after the exchange N", "output look after the exchange N": the same, of the first look
//   made once a rename of such a name by renameat2 (an exchange of the two names, or a rename
//   that replaces nothing) went through.
// Every other call goes through as the system answers it.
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
#include <cstdlib>
#include <cstring>
#include <string>

#include "support/OpenInterposer.h"
#include "support/TemporaryOutputName.h"

namespace {

using test_support::NamesTemporaryOutput;
using test_support::OnTemporaryOutput;
using test_support::TemporaryOutputSuffix;

using WriteFunction = ssize_t (*)(int, const void*, size_t);
using CloseFunction = int (*)(int);
using RenameFunction = int (*)(const char*, const char*);
using RenameAtFunction = int (*)(int, const char*, int, const char*);
using RenameAt2Function = int (*)(int, const char*, int, const char*, unsigned);
using FstatatFunction = int (*)(int, const char*, struct stat*, int);

template <class Function>
Function Next(const char* name) {
    return reinterpret_cast<Function>(dlsym(RTLD_NEXT, name));
}

// The errno value the step named step fails with, or 0 when MORVANE_REFUSED_OUTPUT names
// another one.
int RefusalOf(const char* step) {
    const char* what = std::getenv("MORVANE_REFUSED_OUTPUT");
    const size_t length = std::strlen(step);
    if (what == nullptr || std::strncmp(what, step, length) != 0 || what[length] != ' ') return 0;
    return std::atoi(what + length + 1);
}

// Takes the one refusal of its kind: true the first time only.
bool TakeRefusal(std::atomic<bool>& taken) { return !taken.load() && !taken.exchange(true); }

std::atomic<bool> g_writeRefused{false};
std::atomic<bool> g_closeRefused{false};
std::atomic<bool> g_renameRefused{false};
std::atomic<bool> g_lookRefused{false};
// A rename of the temporary output by renameat2 went through.
std::atomic<bool> g_renamed{false};
// The output's name, known from the first look at or rename of the temporary output (its name
// without ".<process id>.tmp").
std::atomic<bool> g_outputKnown{false};
char g_outputName[4096];

// Notes the output's name from path, a temporary output's name, the first time.
void NoteOutputName(const char* path) {
    const size_t length = std::strlen(path) - TemporaryOutputSuffix(path, std::strlen(path));
    if (g_outputKnown.load() || length >= sizeof g_outputName) return;
    std::memcpy(g_outputName, path, length);
    g_outputName[length] = 0;
    g_outputKnown.store(true);
}

// The errno value the look at name in a folder (flags: fstatat's) is refused with, or 0.
int LookRefusal(const char* name, int flags) {
    if (name == nullptr || (flags & AT_SYMLINK_NOFOLLOW) == 0 || g_lookRefused.load()) return 0;
    const bool temporary = NamesTemporaryOutput(name);
    if (temporary) NoteOutputName(name);
    const bool output = !temporary && g_outputKnown.load() && std::strcmp(name, g_outputName) == 0;
    if (!temporary && !output) return 0;
    std::string step = output ? "output look" : "look";
    if (g_renamed.load()) step += " after the exchange";
    const int refusal = RefusalOf(step.c_str());
    return refusal != 0 && TakeRefusal(g_lookRefused) ? refusal : 0;
}

// The rename of from that rename does, unless it is the one refused.
template <class Rename>
int RenameUnlessRefused(const char* from, Rename rename) {
    const int refusal = RefusalOf("rename");
    if (refusal != 0 && NamesTemporaryOutput(from) && TakeRefusal(g_renameRefused)) {
        errno = refusal;
        return -1;
    }
    return rename();
}

}  // namespace

extern "C" ssize_t write(int fd, const void* buffer, size_t count) {
    static const WriteFunction system = Next<WriteFunction>("write");
    const int refusal = RefusalOf("write");
    if (refusal != 0 && !g_writeRefused.load() && OnTemporaryOutput(fd) && TakeRefusal(g_writeRefused)) {
        errno = refusal;
        return -1;
    }
    if (system == nullptr) {
        errno = ENOSYS;
        return -1;
    }
    return system(fd, buffer, count);
}

extern "C" int close(int fd) {
    static const CloseFunction system = Next<CloseFunction>("close");
    const int refusal = RefusalOf("close");
    const bool refused = refusal != 0 && !g_closeRefused.load() && OnTemporaryOutput(fd) && TakeRefusal(g_closeRefused);
    if (system == nullptr) {
        errno = ENOSYS;
        return -1;
    }
    const int result = system(fd);
    if (!refused) return result;
    errno = refusal;
    return -1;
}

extern "C" int rename(const char* from, const char* to) {
    static const RenameFunction system = Next<RenameFunction>("rename");
    if (system == nullptr) {
        errno = ENOSYS;
        return -1;
    }
    return RenameUnlessRefused(from, [&] { return system(from, to); });
}

extern "C" int renameat(int fromFolder, const char* from, int toFolder, const char* to) {
    static const RenameAtFunction system = Next<RenameAtFunction>("renameat");
    if (system == nullptr) {
        errno = ENOSYS;
        return -1;
    }
    return RenameUnlessRefused(from, [&] { return system(fromFolder, from, toFolder, to); });
}

extern "C" int renameat2(int fromFolder, const char* from, int toFolder, const char* to, unsigned flags) {
    static const RenameAt2Function system = Next<RenameAt2Function>("renameat2");
    if (system == nullptr) {
        errno = ENOSYS;
        return -1;
    }
    const int result = RenameUnlessRefused(from, [&] { return system(fromFolder, from, toFolder, to, flags); });
    if (result == 0 && NamesTemporaryOutput(from)) {
        NoteOutputName(from);
        g_renamed.store(true);
    }
    return result;
}

extern "C" int fstatat(int folder, const char* name, struct stat* status, int flags) {
    static const FstatatFunction system = Next<FstatatFunction>("fstatat");
    if (const int refusal = LookRefusal(name, flags)) {
        errno = refusal;
        return -1;
    }
    if (system == nullptr) {
        errno = ENOSYS;
        return -1;
    }
    return system(folder, name, status, flags);
}

extern "C" int openat(int folder, const char* path, int flags, ...) {
    va_list arguments;
    va_start(arguments, flags);
    const mode_t mode = test_support::OpenMode(flags, arguments);
    va_end(arguments);
    if ((flags & O_PATH) != 0) {
        if (const int refusal = LookRefusal(path, AT_SYMLINK_NOFOLLOW)) {
            errno = refusal;
            return -1;
        }
    }
    return test_support::OpenAtThroughTheSystem(folder, path, flags, mode);
}
