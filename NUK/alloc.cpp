// The global allocation operators: blocks from the process heap (malloc), failures reported
// through the fatal assertion instead of thrown. After an ignored report the program's
// failure handler runs (alloc_failure.h); without one, or when it returns, the caller receives
// null; the tree is compiled with -fcheck-new so that a new-expression then constructs nothing.
//
// Sanitizer runtimes define these operators too. Ours must win in every program that links
// the base library, so the library's link interface names nuk_alloc_linked as undefined,
// which makes the linker take this unit; blocks from new are then plain malloc blocks
// everywhere, and free, delete and the checked free may release each other's blocks.

#include <atomic>
#include <cstdlib>
#include <new>

#include "NUK/alloc.h"
#include "NUK/alloc_failure.h"
#include "NUK/Assert.h"

extern "C" {
// Referenced by the library's link options only (see above).
extern const int nuk_alloc_linked;
const int nuk_alloc_linked = 1;
}

namespace {

std::atomic<nuk::AllocFailureHandler> g_failureHandler{nullptr};

// Set while this thread reports a failed allocation or runs the handler. The report makes
// blocks of its own (its site's record): a failure there is not reported again, which would
// recur without end, and goes to the handler at once.
thread_local bool t_handlingFailure = false;

// Whether the failure about to be handled is the first on this thread: its report is made
// then. Each true answer is followed by Failed.
bool BeginFailure() {
    if (t_handlingFailure) return false;
    t_handlingFailure = true;
    return true;
}

// After the report of a failure (first: BeginFailure answered true): the handler of the
// program, when one is installed and mayEnd; then null.
void* Failed(std::size_t size, bool first, bool mayEnd) {
    if (mayEnd) {
        if (nuk::AllocFailureHandler handler = g_failureHandler.load()) handler(size);
    }
    if (first) t_handlingFailure = false;
    return nullptr;
}

// The block for size bytes, or null after the report. A zero size still gets its own block,
// as a new-expression promises distinct addresses. mayEnd: a caller that cannot take null,
// for which the program's handler runs.
void* AllocateScalar(std::size_t size, bool mayEnd) {
    void* block = std::malloc(size != 0 ? size : 1);
    if (block != nullptr) return block;
    const bool first = BeginFailure();
    if (first) {
        assert_set_location(__FILE__, __LINE__);
        if (assert_fatal("ErrorMemoryAlloc: %zu\n", size) == 1) nuk::DebugBreak();
    }
    return Failed(size, first, mayEnd);
}

void* AllocateArray(std::size_t size, bool mayEnd) {
    void* block = std::malloc(size != 0 ? size : 1);
    if (block != nullptr) return block;
    const bool first = BeginFailure();
    if (first) {
        assert_set_location(__FILE__, __LINE__);
        if (assert_fatal("ErrorMemoryAlloc") == 1) nuk::DebugBreak();
    }
    return Failed(size, first, mayEnd);
}

}  // namespace

nuk::AllocFailureHandler nuk::SetAllocFailureHandler(AllocFailureHandler handler) {
    return g_failureHandler.exchange(handler);
}

void nuk::RunAllocFailureHandler(std::size_t size) {
    const bool first = BeginFailure();
    Failed(size, first, true);
}

bool nuk::HandlingAllocFailure() { return t_handlingFailure; }

void nuk::ReportAllocFailure(const char* file, int line, std::size_t size) {
    const bool first = BeginFailure();
    if (first) {
        assert_set_location(file, line);
        if (assert_fatal("ErrorMemoryAlloc") == 1) nuk::DebugBreak();
    }
    Failed(size, first, true);
}

void* operator new(std::size_t size) { return AllocateScalar(size, true); }
void* operator new[](std::size_t size) { return AllocateArray(size, true); }
// Their callers check for null.
void* operator new(std::size_t size, const std::nothrow_t&) noexcept { return AllocateScalar(size, false); }
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept { return AllocateArray(size, false); }

// free ignores null, as delete must.
void operator delete(void* block) noexcept { std::free(block); }
void operator delete[](void* block) noexcept { std::free(block); }
void operator delete(void* block, std::size_t) noexcept { std::free(block); }
void operator delete[](void* block, std::size_t) noexcept { std::free(block); }
void operator delete(void* block, const std::nothrow_t&) noexcept { std::free(block); }
void operator delete[](void* block, const std::nothrow_t&) noexcept { std::free(block); }
