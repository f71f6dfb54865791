#pragma once
// The bytes the program holds allocated now, for tests that compare what a load keeps; and,
// in a build with the sanitizer's allocation hooks, the bytes a thread has asked for, for
// tests that compare what a load costs on its way (blocks it freed again included).

#include <cstddef>

#if defined(__SANITIZE_ADDRESS__)
// The address sanitizer's runtime has them; GCC's headers may lack their declarations.
extern "C" size_t __sanitizer_get_current_allocated_bytes();
extern "C" int __sanitizer_install_malloc_and_free_hooks(void (*onMalloc)(const volatile void*, size_t),
                                                         void (*onFree)(const volatile void*));
#else
#include <malloc.h>
#endif

namespace test_support {

inline long long HeldBytes() {
#if defined(__SANITIZE_ADDRESS__)
    return static_cast<long long>(__sanitizer_get_current_allocated_bytes());
#else
    // Large blocks are mapped on their own and counted apart from the heap's arena.
    const struct mallinfo2 info = mallinfo2();
    return static_cast<long long>(info.uordblks + info.hblkhd);
#endif
}

#if defined(__SANITIZE_ADDRESS__)
// Bytes asked for by this thread since the hook below was installed.
inline thread_local long long t_allocatedBytes = 0;
inline void CountAllocatedBytes(const volatile void*, size_t size) { t_allocatedBytes += static_cast<long long>(size); }
inline void IgnoreFreedBlock(const volatile void*) {}
#endif

// The bytes the calling thread has asked the heap for so far, counted from the first call:
// compare two answers. -1 in a build without allocation hooks, whose tests skip what it checks.
inline long long AllocatedBytes() {
#if defined(__SANITIZE_ADDRESS__)
    // Installed once for the process: a hook installed twice would count every block twice.
    static const bool installed = __sanitizer_install_malloc_and_free_hooks(CountAllocatedBytes, IgnoreFreedBlock) != 0;
    return installed ? t_allocatedBytes : -1;
#else
    return -1;
#endif
}

}  // namespace test_support
