#pragma once
// Assertion reports and the base library's log text.
//
// A reporting site sets its location, then reports; an answer of 1 (Retry) makes the site
// break into the debugger, any other answer lets it go on with a null or fallback result.
// Before the log facility exists (and after it is gone) every report is silent and answers -1.

// Stores file and line as the location of the report that follows on this thread (nothing
// without a facility). file must stay valid until that report is made.
void assert_set_location(const char* file, int line);

// Fatal report: callback level 2, box "assert_fatal" (Abort, Retry, Ignore).
// Answers 1 Retry, 0 Ignore, -1 without a facility or for any other answer;
// Abort ends the process with exit code 66, after the program's hook (nuk::SetAbortHook).
int assert_fatal(const char* format, ...) __attribute__((format(printf, 1, 2)));

// Release report: callback level 1, box "assert_rls". Answers 1 Retry, 0 Ignore or Abort
// (Abort silences the site for the rest of the run), -1 without a facility.
int assert_rls(const char* format, ...) __attribute__((format(printf, 1, 2)));

// Hands the formatted text (cut to 64 KB) to the facility's callback with level 3.
// Answers 1, or -1 without a facility.
int log_printf(const char* format, ...) __attribute__((format(printf, 1, 2)));

// Writes a call-stack dump from the caller's frame to out (at most room bytes, terminated),
// sending every line to the callback with level; always answers 0. The walk starts at the
// calling function; frame and address name where it stands and are not needed to walk here.
int dump_call_stack(void* frame, void* address, int level, char* out, unsigned room);

namespace nuk {
// The dump of dump_call_stack over a walk already made: frames[0..count) are the program
// counters, innermost first (a walk that went on past 1001 frames needs only 1002 of them).
// Lines: "SymInit search path: %s\n" (the executable's folder), one line per frame (the first
// 50 copied to out, every one sent to the callback; past 1000 frames the walk is cut with a
// callback-only line), "... not shown %i lines\n" (out only), "StackWalk:%i\n". A line is
// copied to out while the copied text stays below room; out is always terminated (room > 0).
int DumpCallStackFrames(void* const* frames, int count, int level, char* out, unsigned room);

// Breaks into the attached debugger; a no-op when none is attached.
void DebugBreak();

// Runs when a fatal report answered Abort is about to end the process (exit code 66), on the
// reporting thread, which may be any thread while the others go on: the program undoes there
// what must not outlive it. It must neither report nor wait for another thread.
typedef void (*AbortHook)();
// Installs hook (null: none) and answers the one it replaces.
AbortHook SetAbortHook(AbortHook hook);
}  // namespace nuk

// The reporting-site pattern: location, report, break on Retry.
#define NUK_ASSERT_FATAL(...)                                        \
    do {                                                             \
        assert_set_location(__FILE__, __LINE__);                     \
        if (assert_fatal(__VA_ARGS__) == 1) nuk::DebugBreak();       \
    } while (0)

#define NUK_ASSERT_RLS(...)                                          \
    do {                                                             \
        assert_set_location(__FILE__, __LINE__);                     \
        if (assert_rls(__VA_ARGS__) == 1) nuk::DebugBreak();         \
    } while (0)
