#include "platform/Thread.h"

#include <gtest/gtest.h>

#include <atomic>

namespace {

// Spins until asked to stop, counting its steps.
void CountUntilStopped(platform::Worker& self, void* userData) {
    auto* steps = static_cast<std::atomic<int>*>(userData);
    while (!self.StopRequested()) {
        ++*steps;
        platform::YieldThread();
    }
}

// Waits for an event, however long, then returns.
void WaitForEvent(platform::Worker&, void* userData) {
    static_cast<platform::Event*>(userData)->Wait(platform::Event::kWaitForever);
}

}  // namespace

TEST(Worker, StopsCooperativelyAndJoins) {
    std::atomic<int> steps{0};
    platform::Worker worker;
    ASSERT_TRUE(worker.Start(&CountUntilStopped, &steps));
    EXPECT_FALSE(worker.Start(&CountUntilStopped, &steps));  // one body at a time
    while (steps.load() == 0) platform::YieldThread();
    worker.RequestStop();
    worker.Join();
    EXPECT_FALSE(worker.IsRunning());
    EXPECT_TRUE(worker.StopRequested());
    // The same object runs a new body with the flag clear again.
    ASSERT_TRUE(worker.Start(&CountUntilStopped, &steps));
    EXPECT_FALSE(worker.StopRequested());
}  // the destructor stops and joins the second body

TEST(Worker, WaitForEndAnswersFalseWhileTheBodyRuns) {
    platform::Event release;
    platform::Worker worker;
    ASSERT_TRUE(worker.Start(&WaitForEvent, &release));
    worker.RequestStop();                  // this body does not poll the flag...
    EXPECT_FALSE(worker.WaitForEnd(0));    // ...so it is still running
    EXPECT_TRUE(worker.IsRunning());
    release.Set();
    worker.Join();
    EXPECT_FALSE(worker.IsRunning());
    EXPECT_TRUE(worker.WaitForEnd(0));
}

TEST(Worker, RefusesNullBodyAndWaitsForNothing) {
    platform::Worker worker;
    EXPECT_FALSE(worker.Start(nullptr, nullptr));
    EXPECT_TRUE(worker.WaitForEnd(0));
    worker.Join();
}

TEST(Event, AutoResetLetsOneWaitThroughPerSet) {
    platform::Event event;
    EXPECT_FALSE(event.Wait(0));
    event.Set();
    event.Set();  // setting twice is still one signal
    EXPECT_TRUE(event.Wait(0));
    EXPECT_FALSE(event.Wait(0));
}

TEST(Event, ManualResetStaysSetUntilReset) {
    platform::Event event(true, true);
    EXPECT_TRUE(event.Wait(0));
    EXPECT_TRUE(event.Wait(0));
    event.Reset();
    EXPECT_FALSE(event.IsSet());
    EXPECT_FALSE(event.Wait(0));
}

TEST(Event, WakesAWaiterOnAnotherThread) {
    platform::Event event;
    platform::Worker worker;
    ASSERT_TRUE(worker.Start(&WaitForEvent, &event));
    event.Set();
    worker.Join();
    EXPECT_FALSE(event.IsSet());  // the waiter consumed the signal
}

namespace {
void StoreThreadId(platform::Worker&, void* userData) {
    *static_cast<platform::ThreadId*>(userData) = platform::CurrentThreadId();
}
}  // namespace

TEST(Thread, IdsAreStableAndDistinct) {
    const platform::ThreadId mine = platform::CurrentThreadId();
    EXPECT_NE(0u, mine);
    EXPECT_EQ(mine, platform::CurrentThreadId());
    platform::ThreadId other = 0;
    platform::Worker worker;
    ASSERT_TRUE(worker.Start(&StoreThreadId, &other));
    worker.Join();
    EXPECT_NE(0u, other);
    EXPECT_NE(mine, other);
}
