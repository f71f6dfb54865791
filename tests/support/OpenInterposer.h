#pragma once
// For the test modules loaded into a program through LD_PRELOAD that stand in front of the
// system's open (of a name alone, or of a name in a folder): the open they stand in front of,
// and the mode an open's arguments carry.

#include <dlfcn.h>
#include <fcntl.h>
#include <sys/types.h>

#include <cerrno>
#include <cstdarg>

namespace test_support {

using OpenFunction = int (*)(const char*, int, ...);

// The next open after the module's own (the system's), or null when none is found.
inline OpenFunction SystemOpen() {
    static const OpenFunction system = reinterpret_cast<OpenFunction>(dlsym(RTLD_NEXT, "open"));
    return system;
}

// The mode of an open whose flags are flags, from its further arguments (begun with va_start
// by the caller): it comes only with the flags that create a file, else 0.
inline mode_t OpenMode(int flags, va_list arguments) {
    if ((flags & O_CREAT) == 0 && (flags & O_TMPFILE) != O_TMPFILE) return 0;
    return mode_t(va_arg(arguments, int));
}

// The system's open of path with flags and mode: what it answers, or -1 (ENOSYS) when no system
// open is found.
inline int OpenThroughTheSystem(const char* path, int flags, mode_t mode) {
    const OpenFunction system = SystemOpen();
    if (system == nullptr) {
        errno = ENOSYS;
        return -1;
    }
    return system(path, flags, mode);
}

using OpenAtFunction = int (*)(int, const char*, int, ...);

// The system's open of path in the folder folder (a descriptor, or AT_FDCWD) with flags and
// mode: what it answers, or -1 (ENOSYS) when no system openat is found.
inline int OpenAtThroughTheSystem(int folder, const char* path, int flags, mode_t mode) {
    static const OpenAtFunction system = reinterpret_cast<OpenAtFunction>(dlsym(RTLD_NEXT, "openat"));
    if (system == nullptr) {
        errno = ENOSYS;
        return -1;
    }
    return system(folder, path, flags, mode);
}

// The system's open of path with flags, and the mode that its further arguments carry (begun
// with va_start by the caller): what it answers, or -1 (ENOSYS) when no system open is found.
inline int OpenAsTheSystem(const char* path, int flags, va_list arguments) {
    return OpenThroughTheSystem(path, flags, OpenMode(flags, arguments));
}

}  // namespace test_support
