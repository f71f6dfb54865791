#pragma once
// The bytes the program holds allocated now, for tests that compare what a load keeps.

#include <cstddef>

#if defined(__SANITIZE_ADDRESS__)
// The address sanitizer's runtime has it; GCC's headers may lack its declaration.
extern "C" size_t __sanitizer_get_current_allocated_bytes();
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

}  // namespace test_support
