// A stand-in for the system's monotonic clock, loaded into a program through LD_PRELOAD:
// every read moves it on by STEPPED_CLOCK_NS nanoseconds (0 or unset: it stands still),
// whatever time really passes. Running a program under a clock that moves a little per read
// and under one that moves a lot is running it on a fast and on a very slow machine, without
// waiting for either. The other clocks are the system's.

#include <dlfcn.h>

#include <cstdlib>
#include <ctime>

namespace {

long long g_nowNs = 1000000000LL;
long long g_stepNs = -1;

}  // namespace

extern "C" int clock_gettime(clockid_t id, struct timespec* out) {
    using Function = int (*)(clockid_t, struct timespec*);
    static Function system = reinterpret_cast<Function>(dlsym(RTLD_NEXT, "clock_gettime"));
    if (id != CLOCK_MONOTONIC) return system != nullptr ? system(id, out) : -1;
    if (g_stepNs < 0) {
        const char* step = std::getenv("STEPPED_CLOCK_NS");
        g_stepNs = step != nullptr ? std::atoll(step) : 0;
        if (g_stepNs < 0) g_stepNs = 0;
    }
    g_nowNs += g_stepNs;
    out->tv_sec = static_cast<time_t>(g_nowNs / 1000000000LL);
    out->tv_nsec = static_cast<long>(g_nowNs % 1000000000LL);
    return 0;
}
