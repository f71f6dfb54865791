/*
 * Counts nanoseconds on CLOCK_MONOTONIC, so setting the system time does not move it.
 */
#include "platform/Clock.h"

#include <ctime>

namespace platform {

int64_t PerformanceCounter() {
    timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    // Widened before multiplying, so a 32-bit time_t cannot overflow.
    return static_cast<int64_t>(now.tv_sec) * 1000000000 + now.tv_nsec;
}

int64_t PerformanceFrequency() { return 1000000000; }

}  // namespace platform
