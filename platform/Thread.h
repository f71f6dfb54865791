#pragma once
// Threads, events and sleeping.
//
// A worker thread is always stopped cooperatively: its owner raises the stop flag, the body
// polls it between steps and returns, and the owner joins it. Nothing here kills a thread,
// so a body never dies holding a lock or half way through a change.

#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <thread>

namespace platform {

// Process-unique number of a thread; 0 is never handed out.
using ThreadId = uint64_t;

// The calling thread's id (given on its first call, kept for the thread's life).
ThreadId CurrentThreadId();

// Suspends the calling thread for at least ms milliseconds; 0 gives up the time slice.
void SleepMilliseconds(unsigned ms);

// Gives up the rest of the calling thread's time slice.
void YieldThread();

// One worker thread running a body until it returns.
class Worker {
public:
    using Body = void (*)(Worker& self, void* userData);

    Worker() = default;
    // Raises the stop flag and joins: a worker never outlives its owner.
    ~Worker();
    Worker(const Worker&) = delete;
    Worker& operator=(const Worker&) = delete;

    // Starts body(*this, userData) on a new thread with the stop flag clear.
    // Returns false when a worker is already running here or no thread can be created.
    bool Start(Body body, void* userData);

    // Asks the body to return; it sees the flag at its next StopRequested().
    void RequestStop();
    // True once RequestStop was called (polled by the body).
    bool StopRequested() const;

    // Waits at most timeoutMs for the body to return; true once it has (the thread is then
    // joined). True at once when no worker was started.
    bool WaitForEnd(unsigned timeoutMs);
    // Waits for the body to return, however long it takes, and joins the thread.
    void Join();

    // True from Start until the body has returned.
    bool IsRunning() const;

private:
    static void Run(Worker* self, Body body, void* userData);

    std::thread thread_;
    mutable std::mutex mutex_;
    std::condition_variable ended_;
    bool running_ = false;      // body started and not yet returned
    bool stopRequested_ = false;
};

// A signal that threads wait for: manual-reset events stay set until Reset, auto-reset
// events let exactly one waiter through per Set.
class Event {
public:
    explicit Event(bool manualReset = false, bool initiallySet = false)
        : manualReset_(manualReset), set_(initiallySet) {}

    void Set();
    void Reset();
    // Waits at most timeoutMs for the event; true when it was set (an auto-reset event is
    // then cleared again). kWaitForever waits without limit.
    bool Wait(unsigned timeoutMs);
    bool IsSet() const;

    static constexpr unsigned kWaitForever = 0xFFFFFFFFu;

private:
    mutable std::mutex mutex_;
    std::condition_variable changed_;
    const bool manualReset_;
    bool set_;
};

}  // namespace platform
