#pragma once
// The address space that opening the OpenGL display and making the first context take, against
// the address-space limit the process runs under (RLIMIT_AS: `ulimit -v`, `prlimit --as`).
//
// The start loads Mesa's software renderer, the LLVM it compiles with and their libraries, and
// starts the renderer's threads. Under a limit too low for that, some of the driver's
// allocations fail where it does not check them, and it follows a null pointer. A program
// checks the room first, and refuses to start with a message that names memory.

#include <cstdint>

namespace platform {

struct SGlStartRoom {
    uint64_t limit = 0;   // the address-space limit in bytes; 0: none
    uint64_t mapped = 0;  // what the process has mapped now, in bytes
    uint64_t needed = 0;  // what the start maps on top of that, margin included, in bytes
};

// Fills room with the figures of now. False when a limit leaves less than the start needs.
bool GlStartFits(SGlStartRoom* room);

}  // namespace platform
