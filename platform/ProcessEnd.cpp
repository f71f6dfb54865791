#include "platform/ProcessEnd.h"

#include <pthread.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <ucontext.h>
#include <unistd.h>

#include <atomic>
#include <cstdint>

namespace platform {
namespace {

// The signals whose default action ends the process (with or without a core), but for the
// faults below and SIGKILL, which no handler meets: a terminal, a user, a pipe whose reader
// left, a limit, abort, a breakpoint or a system call refused, a timer or an I/O notice nobody
// asked for, a power failure, a signal of another program. The real-time signals follow at run
// time (SIGRTMIN to SIGRTMAX): the C library keeps the ones below SIGRTMIN for its threads,
// and refuses a handler for them.
constexpr int kEndSignals[] = {SIGHUP,  SIGINT,  SIGQUIT, SIGTERM, SIGPIPE,   SIGALRM, SIGUSR1, SIGUSR2,
                               SIGXCPU, SIGXFSZ, SIGABRT, SIGTRAP, SIGSYS,    SIGVTALRM, SIGPROF, SIGIO,
#ifdef SIGPWR
                               SIGPWR,
#endif
#ifdef SIGSTKFLT
                               SIGSTKFLT,
#endif
};
constexpr int kFaultSignals[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL};

// Calls act with each signal whose default action ends the process, but for the faults.
template <class Act>
void ForEachEndSignal(Act act) {
    for (int signal : kEndSignals) act(signal);
    for (int signal = SIGRTMIN; signal <= SIGRTMAX; ++signal) act(signal);
}

// The handlers' stack: what the cleanup and a program's report of the stack running out take
// (some 16 KB with a sanitizer's larger frames), with room to spare.
constexpr size_t kHandlerStackBytes = 64 * 1024;
// How far below the lowest place the main stack may reach (and how far from the interrupted
// stack pointer) a fault still counts as the stack's growth refused: the largest frame that
// one step of the stack can take.
constexpr uintptr_t kStackReach = 1024 * 1024;

EndCleanup g_cleanup = nullptr;
StackExhaustedHandler g_exhausted = nullptr;
// The fault handlers there before ours, by signal.
struct sigaction g_previousFault[sizeof kFaultSignals / sizeof kFaultSignals[0]];
// The main thread's stack: [lowest, top) is where it may grow to; its limit (0: none).
uintptr_t g_stackLowest = 0;
uintptr_t g_stackTop = 0;
size_t g_stackLimit = 0;

// The first signal taken of those that end the process, an end signal or a fault (0: none yet),
// with the thread that took it: the signal (low 32 bits) and the system's id of that thread
// (high 32 bits). The process ends by it, whichever thread ends it and whatever signals come
// after it; only a fault of the handling thread's own code while it ends the process (a bad
// access in the cleanup) ends it otherwise, as that fault.
std::atomic<uint64_t> g_first{0};
static_assert(std::atomic<uint64_t>::is_always_lock_free);

uint32_t ThisThread() { return uint32_t(syscall(SYS_gettid)); }

int SignalOf(uint64_t taken) { return int(taken & 0xFFFFFFFFu); }

bool TakenHere(uint64_t taken) { return uint32_t(taken >> 32) == ThisThread(); }

bool IsFault(int signal) {
    for (int fault : kFaultSignals)
        if (fault == signal) return true;
    return false;
}

// Records signal, taken on this thread, as the first unless one came before it: true when it
// is the first; else *first is the one before it.
bool TakeFirst(int signal, uint64_t* first) {
    *first = 0;
    return g_first.compare_exchange_strong(*first, uint64_t(ThisThread()) << 32 | uint32_t(signal));
}

void RunCleanup() {
    if (g_cleanup != nullptr) g_cleanup();
}

// Ends the process by signal, its default action back: the signal, unblocked on this thread
// alone, is taken as raise returns.
void EndBySignal(int signal) {
    struct sigaction fallback {};
    fallback.sa_handler = SIG_DFL;
    sigemptyset(&fallback.sa_mask);
    sigaction(signal, &fallback, nullptr);
    sigset_t only;
    sigemptyset(&only);
    sigaddset(&only, signal);
    pthread_sigmask(SIG_UNBLOCK, &only, nullptr);
    raise(signal);
}

// A fault came first, on another thread: its handler ends the process (through the handler
// there before it, which may take its time to report the fault). This thread, its own step on
// what the cleanup removes undone by the cleanup it ran, waits for that end; nothing returns to
// the interrupted code, which would go on past the end.
[[noreturn]] void AwaitTheFaultsEnd() {
    for (;;) pause();
}

// Ends the process by the first signal, an end signal, once the cleanup is done on this
// thread too.
[[noreturn]] void EndByFirst(int first) {
    EndBySignal(first);
    // Not reached: the first signal, raised, ended the process. Nothing returns to the
    // interrupted code, which would go on past the end.
    _exit(128 + first);
}

// Runs with every end signal held back on its thread (the handler's mask): the same signal or
// another one sent again meanwhile waits here, or goes to another thread, whose handler waits
// for this cleanup before it ends the process; neither meets a default action while the
// cleanup is under way. The process ends by the first signal taken, on whichever thread gets
// there first; a fault taken first ends it through its own handler.
void OnEndSignal(int signal) {
    uint64_t first = 0;
    const int firstSignal = TakeFirst(signal, &first) ? signal : SignalOf(first);
    RunCleanup();
    // A fault's handler holds the end signals back on its thread: a fault taken first was
    // taken on another one.
    if (IsFault(firstSignal)) AwaitTheFaultsEnd();
    EndByFirst(firstSignal);
}

bool OnMainThread() { return syscall(SYS_gettid) == getpid(); }

// The interrupted stack pointer, or 0 where the machine's context is not known here.
uintptr_t InterruptedStackPointer(const void* context) {
    const ucontext_t* machine = static_cast<const ucontext_t*>(context);
#if defined(__x86_64__)
    return uintptr_t(machine->uc_mcontext.gregs[REG_RSP]);
#elif defined(__aarch64__)
    return uintptr_t(machine->uc_mcontext.sp);
#else
    (void)machine;
    return 0;
#endif
}

uintptr_t Distance(uintptr_t a, uintptr_t b) { return a > b ? a - b : b - a; }

// A fault of the main thread at an address its stack would have grown to, near where the
// stack pointer stood: the stack found no room to grow.
bool IsStackExhausted(const siginfo_t* info, const void* context) {
    if (g_stackTop == 0 || !OnMainThread()) return false;
    const uintptr_t address = reinterpret_cast<uintptr_t>(info->si_addr);
    if (address >= g_stackTop || address + kStackReach < g_stackLowest) return false;
    const uintptr_t stackPointer = InterruptedStackPointer(context);
    return stackPointer == 0 || Distance(stackPointer, address) <= kStackReach;
}

const struct sigaction* PreviousFault(int signal) {
    for (size_t i = 0; i < sizeof kFaultSignals / sizeof kFaultSignals[0]; ++i)
        if (kFaultSignals[i] == signal) return &g_previousFault[i];
    return nullptr;
}

// Holds the end signals back on this thread from the return of its handler on: the fault that
// comes again there, its default action back, ends the process before any end signal's
// handler could run and wait for that end.
void HoldEndSignalsOnReturn(void* context) {
    ucontext_t* machine = static_cast<ucontext_t*>(context);
    ForEachEndSignal([machine](int signal) { sigaddset(&machine->uc_sigmask, signal); });
}

// Runs with every end signal held back on its thread (the handler's mask), the faults let
// through: one sent meanwhile comes in here again, and a fault of the cleanup's own code too.
void OnFault(int signal, siginfo_t* info, void* context) {
    // Sent by a program (kill, raise), or met by an instruction, which meets it again if the
    // handler returns.
    const bool sent = info->si_code <= 0;
    // The main stack running out is no signal's end but the program's: its handler ends the
    // process through the program's own means (its console, whose lock another thread may hold
    // as it takes an end signal), so no end signal waits for it.
    const bool stackExhausted = signal == SIGSEGV && g_exhausted != nullptr && IsStackExhausted(info, context);
    uint64_t first = 0;
    if (!stackExhausted && !TakeFirst(signal, &first)) {
        const int firstSignal = SignalOf(first);
        if (TakenHere(first)) {
            // Taken while this thread handles the first signal, which ends the process: one
            // sent changes nothing, and the handling goes on. A fault of the handling's own code
            // (the cleanup's) ends the process as that fault, below: the handling cannot go on.
            if (sent) return;
        } else {
            // The first signal was taken on another thread, whose end is under way: this
            // thread's own step on what the cleanup removes is undone (and what is left waited
            // for), and the process ends by the first.
            RunCleanup();
            if (IsFault(firstSignal)) AwaitTheFaultsEnd();
            EndByFirst(firstSignal);
        }
    }
    if (stackExhausted) {
        const uintptr_t address = reinterpret_cast<uintptr_t>(info->si_addr);
        g_exhausted(SStackExhausted{size_t(g_stackTop - address), g_stackLimit});
    }
    RunCleanup();
    // The handler there before: a sanitizer's reports the fault and ends the process.
    const struct sigaction* previous = PreviousFault(signal);
    if (previous != nullptr && (previous->sa_flags & SA_SIGINFO) != 0 && previous->sa_sigaction != nullptr) {
        previous->sa_sigaction(signal, info, context);
        return;
    }
    if (previous != nullptr && (previous->sa_flags & SA_SIGINFO) == 0 && previous->sa_handler != SIG_DFL &&
        previous->sa_handler != SIG_IGN) {
        previous->sa_handler(signal);
        return;
    }
    // The default action: a fault of an instruction comes again when the handler returns and
    // ends the process; one that was sent is sent again.
    struct sigaction fallback {};
    fallback.sa_handler = SIG_DFL;
    sigemptyset(&fallback.sa_mask);
    sigaction(signal, &fallback, nullptr);
    if (sent) raise(signal);
    else HoldEndSignalsOnReturn(context);
}

// The main thread's stack: its lowest place and its top, as the thread library finds them
// (the stack limit, or the mapping below when that comes first).
void FindMainStack() {
    pthread_attr_t attributes;
    if (pthread_getattr_np(pthread_self(), &attributes) != 0) return;
    void* lowest = nullptr;
    size_t size = 0;
    if (pthread_attr_getstack(&attributes, &lowest, &size) == 0 && lowest != nullptr) {
        g_stackLowest = reinterpret_cast<uintptr_t>(lowest);
        g_stackTop = g_stackLowest + size;
    }
    pthread_attr_destroy(&attributes);
    rlimit limit {};
    if (getrlimit(RLIMIT_STACK, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY) g_stackLimit = size_t(limit.rlim_cur);
}

// A stack of the handlers' own for this thread, unless it has one at least as large.
bool HoldHandlerStack() {
    stack_t current {};
    if (sigaltstack(nullptr, &current) == 0 && (current.ss_flags & SS_DISABLE) == 0 &&
        current.ss_size >= kHandlerStackBytes)
        return true;
    void* room = mmap(nullptr, kHandlerStackBytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (room == MAP_FAILED) return false;
    stack_t own {};
    own.ss_sp = room;
    own.ss_size = kHandlerStackBytes;
    if (sigaltstack(&own, nullptr) == 0) return true;
    munmap(room, kHandlerStackBytes);
    return false;
}

void EndSignalSet(sigset_t* set) {
    sigemptyset(set);
    ForEachEndSignal([set](int signal) { sigaddset(set, signal); });
}

}  // namespace

void InstallEndHandlers(EndCleanup cleanup, StackExhaustedHandler exhausted) {
    g_cleanup = cleanup;
    // A signal ignored stays ignored; one another part of the process handles already (a
    // sanitizer's handler, a profiler's timer) stays its.
    ForEachEndSignal([](int signal) {
        struct sigaction previous {};
        if (sigaction(signal, nullptr, &previous) != 0) return;
        const bool ignored = (previous.sa_flags & SA_SIGINFO) == 0 && previous.sa_handler == SIG_IGN;
        const bool otherHandler = (previous.sa_flags & SA_SIGINFO) != 0 || previous.sa_handler != SIG_DFL;
        if (ignored || otherHandler) return;
        struct sigaction action {};
        action.sa_handler = &OnEndSignal;
        EndSignalSet(&action.sa_mask);
        action.sa_flags = SA_ONSTACK;
        sigaction(signal, &action, nullptr);
    });

    if (exhausted != nullptr && HoldHandlerStack()) {
        FindMainStack();
        g_exhausted = exhausted;
    }
    for (size_t i = 0; i < sizeof kFaultSignals / sizeof kFaultSignals[0]; ++i) {
        struct sigaction action {};
        action.sa_sigaction = &OnFault;
        EndSignalSet(&action.sa_mask);
        action.sa_flags = SA_SIGINFO | SA_NODEFER | SA_ONSTACK;
        sigaction(kFaultSignals[i], &action, &g_previousFault[i]);
    }
}

CEndSignalsHeld::CEndSignalsHeld(bool faultsToo) {
    sigset_t held;
    EndSignalSet(&held);
    if (faultsToo)
        for (int fault : kFaultSignals) sigaddset(&held, fault);
    pthread_sigmask(SIG_BLOCK, &held, &before_);
}

CEndSignalsHeld::~CEndSignalsHeld() { pthread_sigmask(SIG_SETMASK, &before_, nullptr); }

}  // namespace platform
