#pragma once
// Processor feature bits, as the maths routines choose their code by them.

namespace platform {

// True when the processor reports SSE (function 1, EDX bit 25).
bool CpuHasSse();

// True when the processor reports 3DNow! (extended function 0x80000001, EDX bit 31, only
// when the highest extended function is above 0x80000000).
bool CpuHas3DNow();

}  // namespace platform
