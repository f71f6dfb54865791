/*
 * Asks the processor for its feature bits through CPUID on x86 and answers false on other
 * processors.
 */
#include "platform/CpuFeatures.h"

#if defined(__x86_64__) || defined(__i386__)
#include <cpuid.h>
#endif

namespace platform {

#if defined(__x86_64__) || defined(__i386__)

bool CpuHasSse() {
    unsigned eax, ebx, ecx, edx;
    // __get_cpuid returns 0 when function 1 is not supported.
    if (__get_cpuid(1, &eax, &ebx, &ecx, &edx) == 0) return false;
    return (edx & (1u << 25)) != 0;
}

bool CpuHas3DNow() {
    // The plain __cpuid below checks nothing, so the highest extended function must be tested
    // first.
    const unsigned highest = __get_cpuid_max(0x80000000u, nullptr);
    if (highest <= 0x80000000u) return false;
    unsigned eax, ebx, ecx, edx;
    __cpuid(0x80000001u, eax, ebx, ecx, edx);
    return (edx & (1u << 31)) != 0;
}

#else

// Other processors have neither instruction set.
bool CpuHasSse() { return false; }
bool CpuHas3DNow() { return false; }

#endif

}  // namespace platform
