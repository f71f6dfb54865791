#include "libkestle/core/streams/Prefault.h"

#include <cstdint>
#include <sys/mman.h>
#include <unistd.h>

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
