#include "NUK/alloc.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "ReportCapture.h"

using nuk_test::ReportCapture;

// A failed allocation must answer null to the engine's operator new rather than end the test
// run, as it does outside the sanitizer.
extern "C" const char* __asan_default_options() { return "allocator_may_return_null=1"; }

namespace {

struct SCounted {
    static int live;
    int value;
    explicit SCounted(int v) : value(v) { ++live; }
    SCounted(const SCounted& other) : value(other.value) { ++live; }
    ~SCounted() { --live; }
};
int SCounted::live = 0;

struct SHuge {
    static int constructed;
    char bytes[std::size_t(1) << 62];
    SHuge() { ++constructed; }
};
int SHuge::constructed = 0;

}  // namespace

TEST(Alloc, FailedAllocationIsReportedAndAnswersNull) {
    ReportCapture capture;
    volatile std::size_t huge = std::size_t(1) << 62;
    void* scalar = ::operator new(huge);
    EXPECT_EQ(nullptr, scalar);
    EXPECT_EQ(1, capture.CountFatal("ErrorMemoryAlloc: " + std::to_string(huge) + "\n"));
    void* array = ::operator new[](huge);
    EXPECT_EQ(nullptr, array);
    EXPECT_EQ(1, capture.CountFatal("ErrorMemoryAlloc"));
    EXPECT_NE(std::string::npos, capture.Texts(nuk::LOG_LEVEL_FATAL_ASSERT)[0].find("file:NUK/alloc.cpp line:"));
    // A new-expression constructs nothing into a missing block.
    SHuge::constructed = 0;
    SHuge* object = new SHuge;
    EXPECT_EQ(nullptr, object);
    EXPECT_EQ(0, SHuge::constructed);
}

TEST(Alloc, NewAndMallocShareOneHeap) {
    // Blocks of operator new are plain heap blocks: the checked free releases them (a
    // sanitizer would stop the run on a mismatch if another operator new were linked).
    void* block = ::operator new(24);
    ASSERT_NE(nullptr, block);
    asm volatile("" : "+r"(block));  // the compiler need not see which allocator made it
    NUK_CHECKED_FREE(block);
    void* empty = ::operator new(0);
    EXPECT_NE(nullptr, empty);
    ::operator delete(empty);
}

TEST(Alloc, CheckedFreeOfNullIsReportedAtTheSite) {
    ReportCapture capture("1");
    const int line = __LINE__ + 1;
    NUK_CHECKED_FREE(nullptr);
    const std::vector<std::string> texts = capture.Texts(nuk::LOG_LEVEL_FATAL_ASSERT);
    ASSERT_EQ(1u, texts.size());
    EXPECT_EQ("ver: 1 file:tests/NUK/AllocTest.cpp line:" + std::to_string(line) + " ErrorMemoryFree\n", texts[0]);
}

TEST(Alloc, CheckedConstructIntoMissingStorageConstructsNothing) {
    ReportCapture capture;
    SCounted::live = 0;
    const SCounted value(5);
    EXPECT_EQ(nullptr, nuk::CheckedConstruct<SCounted>(nullptr, value));
    EXPECT_EQ(1, SCounted::live);
    EXPECT_EQ(1, capture.CountFatal("ErrorMemoryAlloc"));
    EXPECT_NE(std::string::npos, capture.Texts(nuk::LOG_LEVEL_FATAL_ASSERT)[0].find("file:NUK/alloc.h line:"));

    alignas(SCounted) unsigned char storage[sizeof(SCounted)];
    SCounted* built = nuk::CheckedConstruct(reinterpret_cast<SCounted*>(storage), value);
    ASSERT_NE(nullptr, built);
    EXPECT_EQ(5, built->value);
    EXPECT_EQ(2, SCounted::live);
    built->~SCounted();
}
