#include "platform/StartRoom.h"

#include <pthread.h>
#include <sched.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace platform {

namespace {

constexpr uint64_t kMegabyte = uint64_t(1) << 20;

// Sums and products of figures that a limit or a setting can make as large as it likes (a
// thread's stack is as large as the stack limit): one that does not fit in 64 bits is the
// largest figure, which no limit leaves, rather than what is left of it after wrapping around.
constexpr uint64_t SaturatingSum(uint64_t a, uint64_t b) {
    uint64_t sum = 0;
    return __builtin_add_overflow(a, b, &sum) ? UINT64_MAX : sum;
}
constexpr uint64_t SaturatingProduct(uint64_t a, uint64_t b) {
    uint64_t product = 0;
    return __builtin_mul_overflow(a, b, &product) ? UINT64_MAX : product;
}

// What the start maps without rendering threads (LP_NUM_THREADS=0), measured with Mesa 22.3's
// llvmpipe over LLVM 15: 214 MB above what the process had mapped before it.
constexpr uint64_t kStartMapped = 214 * kMegabyte;
// What the same start takes of the data limit: measured, 15 MB above what the process held
// before it (the driver's and LLVM's heap); it succeeds under every limit from 16.5 MB above
// that (below, some limits end in the driver's fault). About half as much again, for other
// versions.
constexpr uint64_t kStartDataWithoutThreads = 24 * kMegabyte;

// Each thread reserves a stack and, at its first allocation, a heap of its own (glibc's arena:
// 64 MB of address space, of which it makes writable what it gives out: 132 KB at first). A
// thread's stack counts as data in full. To place a heap at a multiple of its size, glibc maps
// twice the size for a moment and gives back what lies outside it, so that the start's
// address space peaks a heap above what it keeps once the driver's threads make their heaps
// (the start makes one thread even without rendering threads). Each rendering thread of
// llvmpipe comes with a thread of its compute pool.
//
// Measured: without rendering threads, limits up to 274 MB above what the process had mapped
// before the start may end in the driver's fault (up to 211 MB in most runs; a heap more in
// the few whose last heap is placed at the start's peak); each rendering thread asked for
// raises that by 144 MB (two stacks and two heaps), and the data the start takes by its two
// stacks and 272 KB. Asked for: that, a fifth more, for other versions of the driver and its
// libraries.
constexpr uint64_t kThreadHeap = 64 * kMegabyte;
constexpr uint64_t kThreadHeapData = 1 * kMegabyte;
constexpr uint64_t kThreadsPerRenderingThread = 2;
constexpr uint64_t WithMargin(uint64_t bytes) { return SaturatingSum(bytes, bytes / 5); }
// llvmpipe makes no more rendering threads than this, whatever it is asked.
constexpr uint32_t kMaxRenderingThreads = 32;

// The processors the driver counts: those this process may run on, else those online.
long ProcessorsToRunOn() {
    cpu_set_t processors;
    if (sched_getaffinity(0, sizeof processors, &processors) == 0 && CPU_COUNT(&processors) > 0)
        return CPU_COUNT(&processors);
    const long online = sysconf(_SC_NPROCESSORS_ONLN);
    return online > 0 ? online : 1;
}

// The rendering threads llvmpipe will make, read from LP_NUM_THREADS as the driver reads it:
// the number its text begins with, in C's notation (blanks first, a sign, 0x for hexadecimal,
// a leading 0 for octal; what follows ignored), held by the driver in an unsigned 32-bit
// count, so that a negative number or one beyond 32 bits wraps around (-1 asks for the most,
// 4294967296 for none), then capped. A text that begins with no number, an empty one, or none
// at all: one thread per processor, none on a single processor.
uint64_t RenderingThreads() {
    const long processors = ProcessorsToRunOn();
    long asked = processors > 1 ? processors : 0;
    if (const char* given = std::getenv("LP_NUM_THREADS")) {
        char* end = nullptr;
        const long value = std::strtol(given, &end, 0);
        if (end != given) asked = value;
    }
    return std::min(static_cast<uint32_t>(asked), kMaxRenderingThreads);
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

// The soft limit of resource in bytes; 0 when there is none.
uint64_t LimitOf(int resource) {
    rlimit limit{};
    if (getrlimit(resource, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY) return 0;
    return limit.rlim_cur;
}

// The address space the process has mapped, as the limit counts it; 0 when it cannot be read.
uint64_t MappedNow() {
    std::FILE* statm = std::fopen("/proc/self/statm", "r");
    if (statm == nullptr) return 0;
    unsigned long long pages = 0;
    if (std::fscanf(statm, "%llu", &pages) != 1) pages = 0;
    std::fclose(statm);
    return SaturatingProduct(pages, uint64_t(sysconf(_SC_PAGESIZE)));
}

// The private writable memory the process holds, as the data limit counts it (the status
// line VmData, in KB); 0 when it cannot be read.
uint64_t DataNow() {
    std::FILE* status = std::fopen("/proc/self/status", "r");
    if (status == nullptr) return 0;
    char line[256];
    unsigned long long kilobytes = 0;
    while (std::fgets(line, sizeof line, status) != nullptr) {
        if (std::strncmp(line, "VmData:", 7) == 0) {
            if (std::sscanf(line + 7, "%llu", &kilobytes) != 1) kilobytes = 0;
            break;
        }
    }
    std::fclose(status);
    return SaturatingProduct(kilobytes, 1024);
}

// The end (the top) of the mapping that holds address; 0 when it cannot be found.
uint64_t EndOfMappingHolding(uint64_t address) {
    std::FILE* maps = std::fopen("/proc/self/maps", "r");
    if (maps == nullptr) return 0;
    char line[256];
    uint64_t end = 0;
    // A line longer than the buffer comes in parts: only a line's first part gives a range.
    bool lineStart = true;
    while (end == 0 && std::fgets(line, sizeof line, maps) != nullptr) {
        // "low-high ...", in hexadecimal.
        char* after = nullptr;
        const uint64_t low = lineStart ? std::strtoull(line, &after, 16) : 0;
        if (after != nullptr && after != line && *after == '-' && low <= address) {
            const uint64_t high = std::strtoull(after + 1, nullptr, 16);
            if (address < high) end = high;
        }
        lineStart = std::strchr(line, '\n') != nullptr;
    }
    std::fclose(maps);
    return end;
}

}  // namespace

bool GlStartFits(SGlStartRoom* room) {
    const uint64_t threads = RenderingThreads() * kThreadsPerRenderingThread;
    const uint64_t threadStack = DefaultThreadStack();
    SGlStartRoom now;
    now.addressSpace.limit = LimitOf(RLIMIT_AS);
    now.addressSpace.used = MappedNow();
    // The heap being placed: mapped twice for a moment.
    now.addressSpace.needed = WithMargin(
        SaturatingSum(kStartMapped + kThreadHeap, SaturatingProduct(threads, SaturatingSum(threadStack, kThreadHeap))));
    now.data.limit = LimitOf(RLIMIT_DATA);
    now.data.used = DataNow();
    now.data.needed = SaturatingSum(kStartDataWithoutThreads,
                                    WithMargin(SaturatingProduct(threads, SaturatingSum(threadStack, kThreadHeapData))));
    if (room != nullptr) *room = now;
    return now.addressSpace.Fits() && now.data.Fits();
}

__attribute__((noinline)) SStartRoom MainStackRoom() {
    SStartRoom room;
    const uint64_t frame = reinterpret_cast<uintptr_t>(__builtin_frame_address(0));
    const uint64_t top = EndOfMappingHolding(frame);
    const uint64_t limit = LimitOf(RLIMIT_STACK);
    if (top == 0 || limit == 0) return room;
    room.limit = limit;
    room.used = top - frame;
    return room;
}

}  // namespace platform
