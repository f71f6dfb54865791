#pragma once
// Page faults paid once per array.
//
// A large array that a load stream fills is as a rule freshly allocated, and the first write
// to each of its pages costs a page fault of its own (several microseconds each on a virtual
// machine, where the host pays one more for each small page at its first touch). Asking the
// kernel to map the whole array first, in huge pages where it can, pays them in one call; the
// contents do not change. Small arrays, and systems that cannot do it, are left alone.

#include <cstddef>

// Maps in the pages of count elements of size bytes at to, for writing, when they add up to
// at least kPrefaultBytes.
void PrefaultForWriting(void* to, long long count, size_t size);

// Memory for an array that a stream fills, freed with std::free; null when there is none
// (after the report "ErrorMemoryAlloc" and the program's allocation failure handler,
// NUK/alloc_failure.h, when the heap refused it).
// From kHugePageBytes up it starts on a huge page and, where that adds at most a quarter,
// runs over whole huge pages, which are asked for: so every page of the array can be a huge
// one, where with malloc's memory the pages at either end of the array (a huge page's worth
// on average) stay small.
void* AllocateStreamArray(size_t bytes);

constexpr long long kPrefaultBytes = 1 << 20;
constexpr size_t kHugePageBytes = size_t(2) << 20;
