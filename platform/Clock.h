#pragma once
// The high-resolution counter: a monotonic tick count and its frequency.

#include <cstdint>

namespace platform {

// Ticks of the monotonic clock (nanoseconds).
int64_t PerformanceCounter();

// Ticks per second of PerformanceCounter.
int64_t PerformanceFrequency();

}  // namespace platform
