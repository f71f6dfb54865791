#pragma once
// For the test modules loaded into a converter through LD_PRELOAD: how they know the
// converter's temporary output, by its name (".<process id>.tmp" at its end) or by a descriptor
// on it. Other libraries write files of their own that end in ".tmp" (the OpenGL driver's
// shader cache), never with the process id before it.

#include <unistd.h>

#include <cstdio>
#include <cstring>

namespace test_support {

// The length of the ".<process id>.tmp" that ends the length bytes of path, or 0 when they do
// not end so.
inline size_t TemporaryOutputSuffix(const char* path, size_t length) {
    char end[32];
    const int endLength = std::snprintf(end, sizeof end, ".%ld.tmp", long(getpid()));
    if (path == nullptr || endLength <= 0 || length < size_t(endLength) ||
        std::memcmp(path + length - endLength, end, size_t(endLength)) != 0)
        return 0;
    return size_t(endLength);
}

inline bool NamesTemporaryOutput(const char* path, size_t length) { return TemporaryOutputSuffix(path, length) != 0; }

inline bool NamesTemporaryOutput(const char* path) {
    return path != nullptr && NamesTemporaryOutput(path, std::strlen(path));
}

// Whether the descriptor stands on a file whose name, as the system lists it, is the
// converter's temporary output.
inline bool OnTemporaryOutput(int fd) {
    char link[64];
    std::snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
    char target[4096];
    const ssize_t length = readlink(link, target, sizeof target);
    return length > 0 && size_t(length) < sizeof target && NamesTemporaryOutput(target, size_t(length));
}

}  // namespace test_support
