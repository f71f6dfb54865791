/*
 * Gives each calling thread a number, runs one body at a time per Worker on a std::thread, and
 * lets threads wait on an Event's flag. Start, the body's thread and the owner share running_ and
 * stopRequested_ under the worker's mutex; Run clears running_ when the body returns, which wakes
 * WaitForEnd and Join.
 */
#include "platform/Thread.h"

#include <atomic>
#include <chrono>
#include <system_error>

namespace platform {

namespace {

std::atomic<ThreadId> g_nextThreadId{1};

}  // namespace

ThreadId CurrentThreadId() {
    // Initialised once per thread, on its first call; the atomic add gives two threads different
    // numbers without a lock.
    thread_local const ThreadId id = g_nextThreadId.fetch_add(1);
    return id;
}

void SleepMilliseconds(unsigned ms) {
    if (ms == 0) {
        std::this_thread::yield();
        return;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

void YieldThread() { std::this_thread::yield(); }

// ---------------------------------------------------------------- Worker

Worker::~Worker() {
    // The flag goes up before the join, or Join would wait for a body that was never told to
    // return.
    RequestStop();
    Join();
}

bool Worker::Start(Body body, void* userData) {
    if (body == nullptr) return false;
    std::unique_lock<std::mutex> lock(mutex_);
    if (running_) return false;
    // A body that returned on its own is joined before its slot is reused.
    if (thread_.joinable()) {
        lock.unlock();
        // Assigning to a std::thread that is still joinable calls std::terminate. running_ is
        // already false here, so the body has returned and the join is short.
        thread_.join();
        lock.lock();
    }
    // Set before the thread exists and under the lock, so a body that returns at once clears
    // running_ after this line, not before it.
    running_ = true;
    stopRequested_ = false;
    try {
        thread_ = std::thread(&Worker::Run, this, body, userData);
    } catch (const std::system_error&) {
        // Without this, Join and the destructor would wait for a body that never started.
        running_ = false;
        return false;
    }
    return true;
}

void Worker::Run(Worker* self, Body body, void* userData) {
    body(*self, userData);
    // Locked only after the body, which takes the same non-recursive mutex through StopRequested.
    std::lock_guard<std::mutex> lock(self->mutex_);
    self->running_ = false;
    self->ended_.notify_all();
}

void Worker::RequestStop() {
    std::lock_guard<std::mutex> lock(mutex_);
    stopRequested_ = true;
}

bool Worker::StopRequested() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return stopRequested_;
}

bool Worker::WaitForEnd(unsigned timeoutMs) {
    {
        std::unique_lock<std::mutex> lock(mutex_);
        if (!ended_.wait_for(lock, std::chrono::milliseconds(timeoutMs), [this] { return !running_; }))
            return false;
    }
    if (thread_.joinable()) thread_.join();
    return true;
}

void Worker::Join() {
    {
        std::unique_lock<std::mutex> lock(mutex_);
        // Must not be called from the body itself: running_ falls only after the body returns.
        ended_.wait(lock, [this] { return !running_; });
    }
    if (thread_.joinable()) thread_.join();
}

bool Worker::IsRunning() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return running_;
}

// ---------------------------------------------------------------- Event

void Event::Set() {
    std::lock_guard<std::mutex> lock(mutex_);
    // A flag, not a count: two Sets before a Wait let one auto-reset waiter through.
    set_ = true;
    if (manualReset_) changed_.notify_all(); else changed_.notify_one();
}

void Event::Reset() {
    std::lock_guard<std::mutex> lock(mutex_);
    set_ = false;
}

bool Event::Wait(unsigned timeoutMs) {
    std::unique_lock<std::mutex> lock(mutex_);
    // Kept apart because as a timeout the value would end after about 49.7 days. Both waits test
    // set_ first, so an earlier Set is not lost.
    if (timeoutMs == kWaitForever) {
        changed_.wait(lock, [this] { return set_; });
    } else if (!changed_.wait_for(lock, std::chrono::milliseconds(timeoutMs), [this] { return set_; })) {
        return false;
    }
    // Cleared under the lock that saw it set, so no second waiter takes the same signal.
    if (!manualReset_) set_ = false;
    return true;
}

bool Event::IsSet() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return set_;
}

}  // namespace platform
