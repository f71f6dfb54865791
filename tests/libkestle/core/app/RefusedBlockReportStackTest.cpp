// The report of a block the heap refused is made where memory ran out, on whatever stack the
// allocation had: under an address-space limit that stack may find no room to grow. The whole
// way from the refusal to the program's handler (the fatal report, the console's message, the
// call-stack dump, the box) must fit in a small stack that never grows.

#include <gtest/gtest.h>
#include <pthread.h>

#include <atomic>
#include <memory>
#include <string>

#include "NUK/LogFacility.h"
#include "NUK/alloc_failure.h"
#include "libkestle/core/app/Console.h"

namespace {

// Less than one message a report may hold (64 KB), and than the report's own text room: a
// step that composed either on the stack would run past it.
constexpr size_t kSmallStack = 48 * 1024;
// Below the stack, a guard larger than any such frame: a step that ran past the stack's end
// faults there instead of writing into whatever lies below.
constexpr size_t kGuardBelow = 1024 * 1024;
constexpr std::size_t kRefusedBytes = 123456;

std::atomic<std::size_t> g_handledBytes{0};

void RecordHandled(std::size_t size) { g_handledBytes.store(size); }

void* ReportRefusedBlock(void*) {
    NUK_REPORT_ALLOC_FAILURE(kRefusedBytes);
    return nullptr;
}

}  // namespace

TEST(RefusedBlockReport, FitsInASmallStackThatNeverGrows) {
    SMsgTypeSetting types[LAST_MSG];
    for (SMsgTypeSetting& t : types) t = {1, 0, 0};
    std::unique_ptr<CConsole> console(CConsole::Create(0, nullptr, LAST_MSG, types, 0));
    ASSERT_NE(nullptr, console);
    g_handledBytes.store(0);

    testing::internal::CaptureStderr();  // the report's box text
    testing::internal::CaptureStdout();
    {
        nuk::LogFacility facility(console.get(), &CConsole::ReportCallback, "1.2", "user");
        const nuk::AllocFailureHandler previous = nuk::SetAllocFailureHandler(&RecordHandled);
        pthread_attr_t attributes;
        pthread_attr_init(&attributes);
        pthread_attr_setstacksize(&attributes, kSmallStack);
        pthread_attr_setguardsize(&attributes, kGuardBelow);
        pthread_t thread;
        const int started = pthread_create(&thread, &attributes, &ReportRefusedBlock, nullptr);
        pthread_attr_destroy(&attributes);
        if (started == 0) pthread_join(thread, nullptr);
        nuk::SetAllocFailureHandler(previous);
        EXPECT_EQ(0, started);
    }
    const std::string box = testing::internal::GetCapturedStderr();
    const std::string out = testing::internal::GetCapturedStdout();

    // The report, its call stack, then the handler.
    EXPECT_NE(std::string::npos, out.find("<FATAL_ASSERT> ver: 1.2 file:")) << out;
    EXPECT_NE(std::string::npos, out.find("ErrorMemoryAlloc")) << out;
    EXPECT_NE(std::string::npos, out.find("StackWalk:")) << out;
    EXPECT_NE(std::string::npos, box.find("[assert_fatal]")) << box;
    EXPECT_EQ(kRefusedBytes, g_handledBytes.load());
}
