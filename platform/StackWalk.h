#pragma once
// Call-stack walking and symbol lookup for the assertion reports.

#include <cstddef>

namespace platform {

// Fills frames with the return addresses of the calling thread, innermost first,
// skipping `skip` frames of the caller's own; returns how many were written. Makes no block
// (once PrepareCallStackCapture ran) and uses frames as its only room, so the walk covers at
// most `capacity` frames, those skipped (the caller's own, and any of the capture's) included.
int CaptureCallStack(void** frames, int capacity, int skip);

// Loads what the first walk of the process would load (it takes blocks): called at start by
// a program that walks its stack when memory runs out.
void PrepareCallStackCapture();

// As FindSymbol, without making any block (so without the kept names, and without demangling:
// the name is the module's own): for reports made when the heap has none to give.
bool FindSymbolInPlace(const void* address, char* name, size_t nameRoom);

// Looks address up in the loaded modules' symbol tables. On success writes the
// NUL-terminated symbol name (demangled when possible, cut to fit) and returns true.
// Source lines are not known here: *line is set to 0 on success.
bool FindSymbol(const void* address, char* name, size_t nameRoom, int* line);

// FindSymbol keeps the names it found by address until a module is loaded or unloaded, and
// at most this many of them: a lookup that finds this many kept drops them all first.
constexpr size_t kMostCachedSymbols = 1 << 16;

// What the name cache has done: the lookups made in the modules' symbol tables since the
// process started, and the names kept now.
struct SSymbolCacheCounts {
    unsigned long long lookups = 0;
    size_t kept = 0;
};
SSymbolCacheCounts GetSymbolCacheCounts();

}  // namespace platform
