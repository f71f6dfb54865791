// Memory for the arrays that streams fill: every byte asked for is there at every size
// around the huge-page bounds (the sanitizer catches a short allocation), large arrays start
// on a huge page, and std::free takes all of it back.

#include "libkestle/core/streams/Prefault.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>

TEST(AllocateStreamArray, HoldsEveryByteAskedForAndStartsLargeArraysOnAHugePage) {
    const size_t huge = kHugePageBytes;
    const size_t sizes[] = {1, 4096, huge - 1, huge, huge + 1, huge + huge / 2, 4 * huge - 1, 4 * huge + 4096};
    for (size_t bytes : sizes) {
        unsigned char* array = static_cast<unsigned char*>(AllocateStreamArray(bytes));
        ASSERT_NE(nullptr, array) << bytes;
        if (bytes >= huge) {
            EXPECT_EQ(0u, reinterpret_cast<uintptr_t>(array) % huge) << bytes;
        }
        PrefaultForWriting(array, (long long)bytes, 1);
        std::memset(array, 0xA5, bytes);
        EXPECT_EQ(0xA5, array[0]);
        EXPECT_EQ(0xA5, array[bytes - 1]);
        std::free(array);
    }
}
