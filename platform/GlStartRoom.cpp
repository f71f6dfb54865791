#include "platform/GlStartRoom.h"

#include <pthread.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>

namespace platform {

namespace {

constexpr uint64_t kMegabyte = uint64_t(1) << 20;

// What the start maps without rendering threads (LP_NUM_THREADS=0): measured with Mesa 22.3's
// llvmpipe over LLVM 15, the start succeeds under every limit from 214 MB above what the
// process had mapped before it (below that, some limits end in the driver's fault); a fifth
// more, for other versions of the driver and its libraries.
constexpr uint64_t kStartWithoutThreads = 256 * kMegabyte;

// Each rendering thread of llvmpipe comes with a thread of its compute pool. Each of the two
// reserves a stack and, at its first allocation, a heap of its own (glibc's arena: 64 MB of
// address space). Measured: each rendering thread asked for raises the lowest limit under
// which every start succeeds by 110 to 140 MB.
constexpr uint64_t kThreadHeap = 64 * kMegabyte;
constexpr int kThreadsPerRenderingThread = 2;
// llvmpipe makes no more rendering threads than this, whatever it is asked.
constexpr long kMaxRenderingThreads = 32;

// The rendering threads llvmpipe will make: LP_NUM_THREADS when it holds a number, else one
// per processor (none on a single processor).
long RenderingThreads() {
    const long processors = sysconf(_SC_NPROCESSORS_ONLN);
    long threads = processors > 1 ? processors : 0;
    if (const char* given = std::getenv("LP_NUM_THREADS")) {
        char* end = nullptr;
        const long value = std::strtol(given, &end, 0);
        if (end != given) threads = value;
    }
    return std::clamp(threads, 0L, kMaxRenderingThreads);
}

// The stack a new thread gets when its maker does not choose one.
uint64_t DefaultThreadStack() {
    size_t size = 8 * kMegabyte;
    pthread_attr_t attributes;
    if (pthread_getattr_default_np(&attributes) == 0) {
        pthread_attr_getstacksize(&attributes, &size);
        pthread_attr_destroy(&attributes);
    }
    return size;
}

// The address space the process has mapped, as the limit counts it; 0 when it cannot be read.
uint64_t MappedNow() {
    std::FILE* statm = std::fopen("/proc/self/statm", "r");
    if (statm == nullptr) return 0;
    unsigned long long pages = 0;
    if (std::fscanf(statm, "%llu", &pages) != 1) pages = 0;
    std::fclose(statm);
    return pages * uint64_t(sysconf(_SC_PAGESIZE));
}

}  // namespace

bool GlStartFits(SGlStartRoom* room) {
    SGlStartRoom now;
    rlimit limit{};
    if (getrlimit(RLIMIT_AS, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY) now.limit = limit.rlim_cur;
    now.mapped = MappedNow();
    now.needed = kStartWithoutThreads + uint64_t(RenderingThreads()) * kThreadsPerRenderingThread *
                                            (DefaultThreadStack() + kThreadHeap);
    if (room != nullptr) *room = now;
    return now.limit == 0 || (now.mapped < now.limit && now.limit - now.mapped >= now.needed);
}

}  // namespace platform
