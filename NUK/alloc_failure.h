#pragma once
// What a program does when the heap cannot give a block that operator new was asked for.
//
// The global operator new of alloc.cpp reports a failed allocation ("ErrorMemoryAlloc") and,
// when the report lets the program go on (Ignore, Retry, or no facility to report through),
// hands out null. Code written for a heap that never fails cannot go on from there: the next
// use of the block is a null pointer. A program that would rather end cleanly installs a
// handler here; it runs at that point, before null is handed out.
//
// The nothrow forms of operator new answer null to callers that check it, and call no handler.
// Allocators of other blocks that their callers cannot do without call it too: after the same
// report (NUK_REPORT_ALLOC_FAILURE), or after a report of their own (RunAllocFailureHandler).

#include <cstddef>

namespace nuk {

// Called with the size asked for, on the thread whose allocation failed, after the report of
// the failure. Whatever the allocation was for is lost, so a handler normally ends the
// process; when it returns, the allocation answers null as without a handler. The heap may
// not give it a block either: another failure while the handler (or the report) runs on that
// thread calls the handler again, without a report of its own.
typedef void (*AllocFailureHandler)(std::size_t size);

// Installs handler for every thread (null: none) and answers the one it replaces.
AllocFailureHandler SetAllocFailureHandler(AllocFailureHandler handler);

// Runs the installed handler (if any) for a block of size bytes that the heap refused to an
// allocator other than operator new (malloc's own, aligned or mapped memory), whose caller has
// no use for a null answer but refusing its work and has reported the failure itself.
// Returns when the handler does. Most such allocators want ReportAllocFailure instead.
void RunAllocFailureHandler(std::size_t size);

// Whether this thread is reporting or handling a failed allocation. What it does meanwhile
// makes no block it can do without: the heap has none to give.
bool HandlingAllocFailure();

// What operator new does when the heap refuses it a block, for a block of size bytes that
// malloc, calloc or realloc refused (or that no size_t can count): the fatal report
// "ErrorMemoryAlloc" at file and line (none on a thread that is handling a failure already),
// then the installed handler. Returns when the report and the handler let the program go on;
// the caller then goes on without the block. See NUK_REPORT_ALLOC_FAILURE.
void ReportAllocFailure(const char* file, int line, std::size_t size);

}  // namespace nuk

// ReportAllocFailure at the place of the call.
#define NUK_REPORT_ALLOC_FAILURE(size) ::nuk::ReportAllocFailure(__FILE__, __LINE__, (size))
