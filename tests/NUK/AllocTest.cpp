#include "NUK/alloc.h"

#include <gtest/gtest.h>

#include "NUK/Vector.h"
#include "NUK/alloc_failure.h"

#include <climits>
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

// What the failure handler saw: its calls, the size of the last one, and the fatal reports
// made by then.
struct SHandlerCalls {
    int calls = 0;
    std::size_t size = 0;
    int reportsBefore = 0;
};
SHandlerCalls g_handled;
ReportCapture* g_capture = nullptr;

void RecordFailure(std::size_t size) {
    ++g_handled.calls;
    g_handled.size = size;
    g_handled.reportsBefore = g_capture->FatalCount();
}

// Fails an allocation of its own the first time: the heap may fail the handler too.
void FailAgainOnce(std::size_t size) {
    RecordFailure(size);
    if (g_handled.calls == 1) {
        volatile std::size_t again = std::size_t(1) << 61;
        EXPECT_EQ(nullptr, ::operator new(again));
        EXPECT_EQ(std::size_t(1) << 61, g_handled.size);
    }
}

// Installs a failure handler for a test's scope.
class HandlerScope {
public:
    HandlerScope(ReportCapture& capture, nuk::AllocFailureHandler handler) {
        g_handled = SHandlerCalls();
        g_capture = &capture;
        previous_ = nuk::SetAllocFailureHandler(handler);
    }
    ~HandlerScope() {
        nuk::SetAllocFailureHandler(previous_);
        g_capture = nullptr;
    }

private:
    nuk::AllocFailureHandler previous_;
};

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

TEST(Alloc, FailureHandlerRunsAfterTheReport) {
    ReportCapture capture;
    HandlerScope scope(capture, &RecordFailure);
    volatile std::size_t huge = std::size_t(1) << 62;
    // A handler that returns leaves the allocation's answer as it was.
    EXPECT_EQ(nullptr, ::operator new(huge));
    EXPECT_EQ(1, g_handled.calls);
    EXPECT_EQ(huge, g_handled.size);
    EXPECT_EQ(1, g_handled.reportsBefore);
    EXPECT_EQ(nullptr, ::operator new[](huge + 1));
    EXPECT_EQ(2, g_handled.calls);
    EXPECT_EQ(huge + 1, g_handled.size);
    EXPECT_EQ(2, g_handled.reportsBefore);
    // A new-expression runs it before it would construct into the missing block.
    SHuge::constructed = 0;
    EXPECT_EQ(nullptr, new SHuge);
    EXPECT_EQ(3, g_handled.calls);
    EXPECT_EQ(sizeof(SHuge), g_handled.size);
    EXPECT_EQ(0, SHuge::constructed);
    // Blocks the heap gives call nothing.
    delete new SCounted(1);
    EXPECT_EQ(3, g_handled.calls);
}

TEST(Alloc, NothrowAllocationLeavesTheFailureToItsCaller) {
    ReportCapture capture;
    HandlerScope scope(capture, &RecordFailure);
    volatile std::size_t huge = std::size_t(1) << 62;
    EXPECT_EQ(nullptr, ::operator new(huge, std::nothrow));
    EXPECT_EQ(nullptr, ::operator new[](huge, std::nothrow));
    EXPECT_EQ(0, g_handled.calls);
    EXPECT_EQ(2, capture.FatalCount());
}

TEST(Alloc, FailureInsideTheHandlerCallsItAgainUnreported) {
    ReportCapture capture;
    HandlerScope scope(capture, &FailAgainOnce);
    volatile std::size_t huge = std::size_t(1) << 62;
    EXPECT_EQ(nullptr, ::operator new(huge));
    EXPECT_EQ(2, g_handled.calls);
    EXPECT_EQ(1, capture.FatalCount());
    // The next failure is a first one again: reported.
    EXPECT_EQ(nullptr, ::operator new(huge));
    EXPECT_EQ(3, g_handled.calls);
    EXPECT_EQ(2, capture.FatalCount());
}

TEST(Alloc, FailureOfAnotherAllocatorIsReportedThenHandledAsOperatorNewsIs) {
    ReportCapture capture;
    HandlerScope scope(capture, &RecordFailure);
    NUK_REPORT_ALLOC_FAILURE(123);
    EXPECT_EQ(1, g_handled.calls);
    EXPECT_EQ(123u, g_handled.size);
    EXPECT_EQ(1, g_handled.reportsBefore);
    // The engine's containers report so: a vector asked to outgrow what it can count.
    nuk::CVector<int> values;
    values.Insert(values.end(), 1, 7);
    values.Insert(values.end(), UINT_MAX, 8);
    EXPECT_EQ(2, g_handled.calls);
    EXPECT_EQ(2, g_handled.reportsBefore);
    EXPECT_EQ(1u, values.Size());
}

TEST(Alloc, InstallingAHandlerAnswersTheOneBefore) {
    EXPECT_EQ(nullptr, nuk::SetAllocFailureHandler(&RecordFailure));
    EXPECT_EQ(&RecordFailure, nuk::SetAllocFailureHandler(&FailAgainOnce));
    EXPECT_EQ(&FailAgainOnce, nuk::SetAllocFailureHandler(nullptr));
}
