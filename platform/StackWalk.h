#pragma once
// Call-stack walking and symbol lookup for the assertion reports.

#include <cstddef>

namespace platform {

// Fills frames with the return addresses of the calling thread, innermost first,
// skipping `skip` frames of the caller's own; returns how many were written (<= capacity).
int CaptureCallStack(void** frames, int capacity, int skip);

// Looks address up in the loaded modules' symbol tables. On success writes the
// NUL-terminated symbol name (demangled when possible, cut to fit) and returns true.
// Source lines are not known here: *line is set to 0 on success.
bool FindSymbol(const void* address, char* name, size_t nameRoom, int* line);

}  // namespace platform
