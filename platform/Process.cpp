/*
 * Asks the system for the running executable's path and the effective user's name, and copies each
 * into the caller's buffer, cut to fit and ended by a NUL.
 */
#include "platform/Process.h"

#include <pwd.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace platform {

size_t ExecutablePath(char* out, size_t room) {
    if (out == nullptr || room == 0) return 0;
    // readlink writes no NUL, so one byte of room is kept for it.
    const ssize_t length = readlink("/proc/self/exe", out, room - 1);
    if (length <= 0) {
        out[0] = 0;
        return 0;
    }
    out[length] = 0;
    return static_cast<size_t>(length);
}

int LastSystemError() { return errno; }

bool UserName(char* out, size_t room) {
    if (out == nullptr || room == 0) return false;
    out[0] = 0;
    const passwd* entry = getpwuid(geteuid());
    if (entry == nullptr || entry->pw_name == nullptr) return false;
    std::strncpy(out, entry->pw_name, room - 1);
    out[room - 1] = 0;
    return true;
}

}  // namespace platform
