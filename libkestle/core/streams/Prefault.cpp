#include "libkestle/core/streams/Prefault.h"

#include <cstdint>
#include <cstdlib>
#include <sys/mman.h>
#include <unistd.h>

#include "NUK/alloc_failure.h"

void PrefaultForWriting(void* to, long long count, size_t size) {
#ifdef MADV_POPULATE_WRITE
    if (!to || count <= 0 || count * (long long)size < kPrefaultBytes) return;
    static const uintptr_t page = uintptr_t(sysconf(_SC_PAGESIZE));
    const uintptr_t start = (reinterpret_cast<uintptr_t>(to) + page - 1) & ~(page - 1);
    const uintptr_t end = (reinterpret_cast<uintptr_t>(to) + uintptr_t(count) * size) & ~(page - 1);
    if (end <= start) return;
    // Only whole pages inside the array. Huge pages where whole ones fit make the faults and
    // the first touches fewer still. A kernel without these requests answers an error, and
    // the writes then fault page by page as before.
    void* pages = reinterpret_cast<void*>(start);
    madvise(pages, end - start, MADV_HUGEPAGE);
    madvise(pages, end - start, MADV_POPULATE_WRITE);
#else
    (void)to;
    (void)count;
    (void)size;
#endif
}

void* AllocateStreamArray(size_t bytes) {
    if (bytes < kHugePageBytes) {
        void* memory = std::malloc(bytes);
        if (memory == nullptr && bytes != 0) NUK_REPORT_ALLOC_FAILURE(bytes);
        return memory;
    }
    size_t whole = (bytes + kHugePageBytes - 1) & ~(kHugePageBytes - 1);
    if (whole < bytes) return nullptr;  // no such size
    // Memory stays in proportion to the array: where the last huge page would add more than
    // a quarter, the array ends inside it and its tail is mapped in small pages.
    if (whole - bytes > bytes / 4) whole = bytes;
    void* memory = nullptr;
    if (posix_memalign(&memory, kHugePageBytes, whole) != 0) {
        // The readers refuse their block without the array; a program may rather end.
        NUK_REPORT_ALLOC_FAILURE(bytes);
        return nullptr;
    }
#ifdef MADV_HUGEPAGE
    // The whole allocation, so that the request covers the last huge page too (the prefault
    // only asks for the pages inside the array). Only how the memory is mapped changes.
    madvise(memory, whole, MADV_HUGEPAGE);
#endif
    return memory;
}
