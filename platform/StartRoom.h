#pragma once
// The room the engine's start needs, against the limits the process runs under.
//
// Opening the OpenGL display and making the first context load Mesa's software renderer, the
// LLVM it compiles with and their libraries, and start the renderer's threads: they take
// address space (RLIMIT_AS: `ulimit -v`, `prlimit --as`) and data (RLIMIT_DATA: `ulimit -d`,
// `prlimit --data`: the heap, thread stacks and any other private memory that may be
// written). Under a limit too low for that, some of the driver's allocations fail where it
// does not check them, and it follows a null pointer. The main thread's stack grows as it is
// used, up to the stack limit (RLIMIT_STACK: `ulimit -s`, `prlimit --stack`); a step that
// would grow it beyond faults. A program checks the room first, and refuses to start with a
// message that names memory.

#include <cstdint>

namespace platform {

// One limit of the process against what a step takes of it.
struct SStartRoom {
    uint64_t limit = 0;   // the limit in bytes; 0: none
    uint64_t used = 0;    // what the process holds of it now, in bytes
    uint64_t needed = 0;  // what the step takes on top of that, margin included, in bytes

    // What the limit leaves beside what is held.
    uint64_t Left() const { return used < limit ? limit - used : 0; }
    bool Fits() const { return limit == 0 || Left() >= needed; }
};

struct SGlStartRoom {
    SStartRoom addressSpace;  // mapped address space against RLIMIT_AS
    SStartRoom data;          // private writable memory against RLIMIT_DATA
};

// Fills room with the figures of now. False when a limit leaves less than the GL start needs.
bool GlStartFits(SGlStartRoom* room);

// The main thread's stack against the stack limit, seen from the caller's frame: used is what
// the stack holds from its top to there (the program's arguments and environment, the frames
// of the callers). needed is 0: what the caller goes on to need is the caller's to say. Call
// it on the main thread. Without a limit, or when the stack cannot be found, limit is 0.
SStartRoom MainStackRoom();

}  // namespace platform
