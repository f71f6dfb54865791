// Loaded into a converter through LD_PRELOAD: changes a folder as another program would, at the
// moment a program that keeps listings of its folders is most likely to take them for its own,
// and can make the system give no folder watches.
//
// Right after the first rename the program makes (rename, renameat or renameat2, whether it
// succeeds), and before the program can look at the folder again:
// - MORVANE_LINK_AFTER_RENAME="source:target" makes target a second name of the file source
//   (a link: the file appears whole, at once);
// - MORVANE_REMOVE_AFTER_RENAME="path" removes path.
// MORVANE_REFUSE_WATCHES (set to anything) makes every inotify_add_watch fail with ENOSPC, as
// when the user's watches are used up.
//
// In a sanitized program the address sanitizer's check that its runtime comes first among the
// loaded libraries must be off (verify_asan_link_order=0).

#include <dlfcn.h>
#include <fcntl.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

using RenameFunction = int (*)(const char*, const char*);
using RenameAtFunction = int (*)(int, const char*, int, const char*);
using RenameAt2Function = int (*)(int, const char*, int, const char*, unsigned);
using AddWatchFunction = int (*)(int, const char*, uint32_t);

int g_renames = 0;

void ChangeAfterFirstRename() {
    if (__atomic_add_fetch(&g_renames, 1, __ATOMIC_RELAXED) != 1) return;
    const int savedErrno = errno;
    if (const char* link = std::getenv("MORVANE_LINK_AFTER_RENAME")) {
        char source[4096];
        std::snprintf(source, sizeof source, "%s", link);
        if (char* colon = std::strchr(source, ':')) {
            *colon = 0;
            if (::link(source, colon + 1) != 0) std::fprintf(stderr, "FolderChanges: link %s failed\n", link);
        }
    }
    if (const char* path = std::getenv("MORVANE_REMOVE_AFTER_RENAME"))
        if (unlink(path) != 0) std::fprintf(stderr, "FolderChanges: unlink %s failed\n", path);
    errno = savedErrno;
}

}  // namespace

extern "C" int rename(const char* from, const char* to) {
    static const RenameFunction system = reinterpret_cast<RenameFunction>(dlsym(RTLD_NEXT, "rename"));
    if (system == nullptr) {
        errno = ENOSYS;
        return -1;
    }
    const int result = system(from, to);
    ChangeAfterFirstRename();
    return result;
}

extern "C" int renameat(int fromDir, const char* from, int toDir, const char* to) {
    static const RenameAtFunction system = reinterpret_cast<RenameAtFunction>(dlsym(RTLD_NEXT, "renameat"));
    if (system == nullptr) {
        errno = ENOSYS;
        return -1;
    }
    const int result = system(fromDir, from, toDir, to);
    ChangeAfterFirstRename();
    return result;
}

extern "C" int renameat2(int fromDir, const char* from, int toDir, const char* to, unsigned flags) {
    static const RenameAt2Function system = reinterpret_cast<RenameAt2Function>(dlsym(RTLD_NEXT, "renameat2"));
    if (system == nullptr) {
        errno = ENOSYS;
        return -1;
    }
    const int result = system(fromDir, from, toDir, to, flags);
    ChangeAfterFirstRename();
    return result;
}

extern "C" int inotify_add_watch(int fd, const char* path, uint32_t mask) {
    static const AddWatchFunction system = reinterpret_cast<AddWatchFunction>(dlsym(RTLD_NEXT, "inotify_add_watch"));
    if (system == nullptr || std::getenv("MORVANE_REFUSE_WATCHES") != nullptr) {
        errno = system == nullptr ? ENOSYS : ENOSPC;
        return -1;
    }
    return system(fd, path, mask);
}
