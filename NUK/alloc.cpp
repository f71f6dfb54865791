// The global allocation operators: blocks from the process heap (malloc), failures reported
// through the fatal assertion instead of thrown. After an ignored report the caller receives
// null; the tree is compiled with -fcheck-new so that a new-expression then constructs nothing.
//
// Sanitizer runtimes define these operators too. Ours must win in every program that links
// the base library, so the library's link interface names nuk_alloc_linked as undefined,
// which makes the linker take this unit; blocks from new are then plain malloc blocks
// everywhere, and free, delete and the checked free may release each other's blocks.

#include <cstdlib>
#include <new>

#include "NUK/alloc.h"
#include "NUK/Assert.h"

extern "C" {
// Referenced by the library's link options only (see above).
extern const int nuk_alloc_linked;
const int nuk_alloc_linked = 1;
}

namespace {

// The block for size bytes, or null after the report. A zero size still gets its own block,
// as a new-expression promises distinct addresses.
void* AllocateScalar(std::size_t size) {
    void* block = std::malloc(size != 0 ? size : 1);
    if (block != nullptr) return block;
    assert_set_location(__FILE__, __LINE__);
    if (assert_fatal("ErrorMemoryAlloc: %zu\n", size) == 1) nuk::DebugBreak();
    return nullptr;
}

void* AllocateArray(std::size_t size) {
    void* block = std::malloc(size != 0 ? size : 1);
    if (block != nullptr) return block;
    assert_set_location(__FILE__, __LINE__);
    if (assert_fatal("ErrorMemoryAlloc") == 1) nuk::DebugBreak();
    return nullptr;
}

}  // namespace

void* operator new(std::size_t size) { return AllocateScalar(size); }
void* operator new[](std::size_t size) { return AllocateArray(size); }
void* operator new(std::size_t size, const std::nothrow_t&) noexcept { return AllocateScalar(size); }
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept { return AllocateArray(size); }

// free ignores null, as delete must.
void operator delete(void* block) noexcept { std::free(block); }
void operator delete[](void* block) noexcept { std::free(block); }
void operator delete(void* block, std::size_t) noexcept { std::free(block); }
void operator delete[](void* block, std::size_t) noexcept { std::free(block); }
void operator delete(void* block, const std::nothrow_t&) noexcept { std::free(block); }
void operator delete[](void* block, const std::nothrow_t&) noexcept { std::free(block); }
