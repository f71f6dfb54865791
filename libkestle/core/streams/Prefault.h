#pragma once
// Page faults paid once per array.
//
// A large array that a load stream fills is as a rule freshly allocated, and the first write
// to each of its pages costs a page fault of its own (several microseconds each on a virtual
// machine). Asking the kernel to map the whole array first, in huge pages where it can, pays
// them in one call; the contents do not change. Small arrays, and systems that cannot do it, are left alone.

#include <cstddef>

// Maps in the pages of count elements of size bytes at to, for writing, when they add up to
// at least kPrefaultBytes.
void PrefaultForWriting(void* to, long long count, size_t size);

constexpr long long kPrefaultBytes = 1 << 20;
