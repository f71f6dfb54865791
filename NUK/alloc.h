#pragma once
// Checked allocation of the base library.
//
// Every object and buffer comes from the process heap through the global operator new of
// alloc.cpp, which reports a failed allocation ("ErrorMemoryAlloc") and answers null after
// Ignore instead of throwing. The helpers below are the checked forms the containers and the
// owners of raw blocks use: construct into storage that may be missing, and release a block
// that must exist.

#include <cstdlib>
#include <new>

#include "NUK/Assert.h"

namespace nuk {

// Copy-constructs value at address. A null address (storage that could not be had) is
// reported as "ErrorMemoryAlloc" and nothing is constructed. Answers address.
template <class T>
T* CheckedConstruct(T* address, const T& value) {
    if (address == nullptr) {
        NUK_ASSERT_FATAL("ErrorMemoryAlloc");
        return nullptr;
    }
    return ::new (static_cast<void*>(address)) T(value);
}

// Releases a heap block (malloc or operator new) that the calling site owns. A null block is
// reported as "ErrorMemoryFree" with the site's file and line, and nothing is released.
inline void CheckedFree(void* block, const char* file, int line) {
    if (block == nullptr) {
        assert_set_location(file, line);
        if (assert_fatal("ErrorMemoryFree") == 1) DebugBreak();
        return;
    }
    std::free(block);
}

}  // namespace nuk

// The checked release with the calling statement's own location.
#define NUK_CHECKED_FREE(block) nuk::CheckedFree((block), __FILE__, __LINE__)
