#pragma once
// The ends of a process that its own code does not choose: a signal whose default action ends
// it (a user's Ctrl-C, a hangup, a termination, a broken pipe, a file-size or CPU-time limit,
// abort, a trap, a timer's or another program's signal, a real-time signal), a fault, and the
// main thread's stack running out. (SIGKILL ends it with no handler run.)
//
// A program that leaves something behind while it works (a temporary file) removes it through
// a cleanup it installs here; the process then ends as the signal would have ended it. A fault
// that is the main thread's stack running out is told apart from other faults on a stack of its
// own, held from the install on, and ends through a handler the program gives.

#include <signal.h>

#include <cstddef>

namespace platform {

// Runs before the process ends by a signal. Runs in a signal handler on any thread: it may
// only do what is async-signal-safe (remove a file named in static storage, for one; wait,
// sleeping, for another thread to finish creating it). Signals taken on several threads run
// it on each, and a fault within it runs it again there: each run returns once what it
// removes is gone, by its own hand or another's.
typedef void (*EndCleanup)();

// What the main thread's stack held when it could not grow further.
struct SStackExhausted {
    size_t used;   // bytes from its top to the place it could not reach
    size_t limit;  // its limit (RLIMIT_STACK), in bytes; 0: none
};

// Runs in a signal handler on a stack of its own, on the main thread, when its stack cannot
// grow: the address space or the stack limit gives no room. It must end the process (with
// _exit); when it returns, the fault ends the process as it would without it.
typedef void (*StackExhaustedHandler)(const SStackExhausted& exhausted);

// Installs the handlers: called once, on the main thread, early in main. cleanup (null: none)
// runs before every end below; exhausted (null: none) handles the main thread's stack running
// out.
// - A signal whose default action ends the process ends it so still, after cleanup. One the
//   process ignores already (as under nohup) stays ignored. Such a signal taken again, or
//   another one, at any moment before the cleanup is over, on any thread, waits for it, and
//   the process ends by the first of them.
// - A fault (SIGSEGV, SIGBUS, SIGFPE, SIGILL) that is not the main stack running out goes,
//   after cleanup, to the handler there before (a sanitizer's, which reports it), or ends the
//   process as the fault would.
// - Of those signals and faults, the first taken decides, whichever comes after it on any
//   thread: an end signal taken first ends the process by that signal, a fault by that fault
//   (its handler there before, or the fault's own end; an end signal taken meanwhile waits for
//   it). But a fault of the code that handles the first, on its thread (a bad access in the
//   cleanup), ends the process as that fault: the handling cannot go on. The main stack
//   running out is not among them: its handler ends the process, and nothing waits for it.
// Without room for the handlers' stack (an address-space limit that leaves none), the stack's
// running out is not told apart, and ends the process by its fault.
void InstallEndHandlers(EndCleanup cleanup, StackExhaustedHandler exhausted);

// Holds back the signals that end a process, for a scope on the calling thread: what the scope
// makes and the cleanup's record of it come into being together, as far as this thread's
// handlers go. Another thread may still take such a signal meanwhile; the cleanup has it wait
// for the scope's outcome.
// With faultsToo, the faults (SIGSEGV, SIGBUS, SIGFPE, SIGILL) are held back as well: one that
// another program sends to the thread meanwhile (kill, tgkill) is taken as the scope ends, once
// its outcome is recorded, and one sent to the process goes to another thread, as an end
// signal does. A fault met by the scope's own code would end the process at once by its
// default action, without the cleanup: such a scope makes system calls on memory it owns and
// little else (an open of a path held in static storage, say), which meet no fault (a bad
// address given to a system call fails the call instead).
class CEndSignalsHeld {
public:
    explicit CEndSignalsHeld(bool faultsToo = false);
    ~CEndSignalsHeld();
    CEndSignalsHeld(const CEndSignalsHeld&) = delete;
    CEndSignalsHeld& operator=(const CEndSignalsHeld&) = delete;

private:
    sigset_t before_;  // the thread's mask before the scope
};

}  // namespace platform
