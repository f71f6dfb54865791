#pragma once
// Facts about the running process and its user.

#include <cstddef>

namespace platform {

// Writes the full path of the running executable (NUL-terminated, cut to fit);
// returns its length, or 0 when it cannot be found.
size_t ExecutablePath(char* out, size_t room);

// The last error code of a system call on this thread (errno).
int LastSystemError();

// Writes the name of the user running the process (NUL-terminated, cut to fit);
// returns false and writes "" when it is not known.
bool UserName(char* out, size_t room);

}  // namespace platform
