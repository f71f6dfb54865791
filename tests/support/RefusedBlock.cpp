// Loaded into a converter through LD_PRELOAD: the heap refuses one block, as it would on a real
// shortage, to whichever allocator of the program asks for it. REFUSED_BLOCK="size" or
// "size:n" names it: the n-th request (1 when not given) for exactly size bytes, counted over
// malloc, calloc, realloc, posix_memalign, aligned_alloc and memalign, answers null (ENOMEM)
// without reaching the heap. Every other request goes to the heap behind this library (the
// system's, or the address sanitizer's). Tests pick a size that only the block under test asks
// for, so the refusal comes at that allocation, on whichever thread makes it.
//
// In a sanitized program the sanitizer's check that its runtime comes first among the loaded
// libraries must be off (verify_asan_link_order=0).
//
// The dynamic loader calls these functions before the program, or the sanitizer behind them,
// is ready: they call no function of the C++ library (which the program's own copies would
// answer), use no thread-local storage, and read the environment only once the C library is.

#include <dlfcn.h>

#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace {

using MallocFunction = void* (*)(size_t);
using CallocFunction = void* (*)(size_t, size_t);
using ReallocFunction = void* (*)(void*, size_t);
using FreeFunction = void (*)(void*);
using PosixMemalignFunction = int (*)(void**, size_t, size_t);
using AlignedFunction = void* (*)(size_t, size_t);

// The heap's functions, found behind this library at the first request.
struct SHeap {
    MallocFunction malloc;
    CallocFunction calloc;
    ReallocFunction realloc;
    FreeFunction free;
    PosixMemalignFunction posixMemalign;
    AlignedFunction alignedAlloc;
    AlignedFunction memalign;
};

// Requests made while the heap's functions are looked up (the lookup may allocate) are served
// from here; they are few and small, and never freed.
alignas(std::max_align_t) char g_early[16384];
size_t g_earlyUsed = 0;

bool IsEarly(const void* block) {
    const char* p = static_cast<const char*>(block);
    return p >= g_early && p < g_early + sizeof g_early;
}

void* EarlyBlock(size_t size) {
    const size_t rounded = (size + alignof(std::max_align_t) - 1) & ~(alignof(std::max_align_t) - 1);
    const size_t at = __atomic_fetch_add(&g_earlyUsed, rounded, __ATOMIC_RELAXED);
    if (at + rounded > sizeof g_early) return nullptr;
    return g_early + at;
}

// Set while the heap's functions are looked up (by whichever thread first asks).
bool g_lookingUp = false;

const SHeap* Heap() {
    static const SHeap* found = nullptr;
    if (const SHeap* heap = __atomic_load_n(&found, __ATOMIC_ACQUIRE)) return heap;
    if (__atomic_exchange_n(&g_lookingUp, true, __ATOMIC_ACQ_REL)) return nullptr;
    static SHeap heap;
    heap.malloc = reinterpret_cast<MallocFunction>(dlsym(RTLD_NEXT, "malloc"));
    heap.calloc = reinterpret_cast<CallocFunction>(dlsym(RTLD_NEXT, "calloc"));
    heap.realloc = reinterpret_cast<ReallocFunction>(dlsym(RTLD_NEXT, "realloc"));
    heap.free = reinterpret_cast<FreeFunction>(dlsym(RTLD_NEXT, "free"));
    heap.posixMemalign = reinterpret_cast<PosixMemalignFunction>(dlsym(RTLD_NEXT, "posix_memalign"));
    heap.alignedAlloc = reinterpret_cast<AlignedFunction>(dlsym(RTLD_NEXT, "aligned_alloc"));
    heap.memalign = reinterpret_cast<AlignedFunction>(dlsym(RTLD_NEXT, "memalign"));
    __atomic_store_n(&found, &heap, __ATOMIC_RELEASE);
    return &heap;
}

// The refused request: its size and its number among the requests of that size (0: none).
struct SRefusal {
    size_t size = 0;
    long long nth = 0;
};

SRefusal ReadRefusal() {
    SRefusal refusal;
    const char* text = std::getenv("REFUSED_BLOCK");
    if (text == nullptr) return refusal;
    char* end = nullptr;
    const unsigned long long size = std::strtoull(text, &end, 10);
    long long nth = 1;
    if (end != nullptr && *end == ':') nth = std::strtoll(end + 1, &end, 10);
    if (end == text || *end != 0 || size == 0 || nth <= 0) return refusal;
    refusal.size = size_t(size);
    refusal.nth = nth;
    return refusal;
}

// Read by the library's constructor; requests before it are never refused.
SRefusal g_refusal;
bool g_refusalRead = false;
long long g_seen = 0;

__attribute__((constructor)) void ReadRefusalAtStart() {
    g_refusal = ReadRefusal();
    __atomic_store_n(&g_refusalRead, true, __ATOMIC_RELEASE);
}

// Whether this request is the one to refuse.
bool Refuses(size_t size) {
    if (!__atomic_load_n(&g_refusalRead, __ATOMIC_ACQUIRE)) return false;
    if (g_refusal.nth == 0 || size != g_refusal.size) return false;
    if (__atomic_add_fetch(&g_seen, 1, __ATOMIC_RELAXED) != g_refusal.nth) return false;
    errno = ENOMEM;
    return true;
}

}  // namespace

extern "C" {

void* malloc(size_t size) {
    const SHeap* heap = Heap();
    if (heap == nullptr) return EarlyBlock(size);
    return Refuses(size) ? nullptr : heap->malloc(size);
}

void* calloc(size_t count, size_t size) {
    const SHeap* heap = Heap();
    if (heap == nullptr) return count != 0 && size > SIZE_MAX / count ? nullptr : EarlyBlock(count * size);
    if (count != 0 && size <= SIZE_MAX / count && Refuses(count * size)) return nullptr;
    return heap->calloc(count, size);
}

void* realloc(void* block, size_t size) {
    const SHeap* heap = Heap();
    if (heap == nullptr || IsEarly(block)) {
        // Early blocks are never grown in place: a copy from the heap holds them.
        void* grown = heap != nullptr ? heap->malloc(size) : EarlyBlock(size);
        if (grown != nullptr && block != nullptr) {
            const size_t held = size_t(g_early + sizeof g_early - static_cast<char*>(block));
            std::memcpy(grown, block, size < held ? size : held);
        }
        return grown;
    }
    return Refuses(size) ? nullptr : heap->realloc(block, size);
}

void free(void* block) {
    if (block == nullptr || IsEarly(block)) return;
    if (const SHeap* heap = Heap()) heap->free(block);
}

int posix_memalign(void** block, size_t alignment, size_t size) {
    const SHeap* heap = Heap();
    if (heap == nullptr) return ENOMEM;
    return Refuses(size) ? ENOMEM : heap->posixMemalign(block, alignment, size);
}

void* aligned_alloc(size_t alignment, size_t size) {
    const SHeap* heap = Heap();
    if (heap == nullptr) return nullptr;
    return Refuses(size) ? nullptr : heap->alignedAlloc(alignment, size);
}

void* memalign(size_t alignment, size_t size) {
    const SHeap* heap = Heap();
    if (heap == nullptr) return nullptr;
    return Refuses(size) ? nullptr : heap->memalign(alignment, size);
}

}  // extern "C"
