// Loaded into a converter through LD_PRELOAD: counts the times the converter opens one folder
// to read it. It stands in front of the system's opendir; each opendir of the folder named by
// the environment variable MORVANE_COUNTED_FOLDER (any path to it: the folder is told by its
// device and inode) appends a line to the file named by MORVANE_FOLDER_READS. The count is
// written as it grows, so it stands however the converter ends.
//
// In a sanitized program the address sanitizer's check that its runtime comes first among the
// loaded libraries must be off (verify_asan_link_order=0).

#include <dirent.h>
#include <dlfcn.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

namespace {

using OpenDirFunction = DIR* (*)(const char*);

bool IsCountedFolder(const char* path) {
    const char* counted = std::getenv("MORVANE_COUNTED_FOLDER");
    struct stat folder;
    struct stat opened;
    return counted != nullptr && path != nullptr && stat(counted, &folder) == 0 && stat(path, &opened) == 0 &&
           folder.st_dev == opened.st_dev && folder.st_ino == opened.st_ino;
}

void CountRead() {
    const char* log = std::getenv("MORVANE_FOLDER_READS");
    if (log == nullptr) return;
    const int fd = open(log, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
    if (fd < 0) return;
    if (write(fd, "read\n", 5) != 5) {
        // A count short of a line fails the test that reads it.
    }
    close(fd);
}

}  // namespace

extern "C" DIR* opendir(const char* path) {
    static const OpenDirFunction system = reinterpret_cast<OpenDirFunction>(dlsym(RTLD_NEXT, "opendir"));
    if (system == nullptr) {
        errno = ENOSYS;
        return nullptr;
    }
    const int savedErrno = errno;
    if (IsCountedFolder(path)) CountRead();
    errno = savedErrno;
    return system(path);
}
