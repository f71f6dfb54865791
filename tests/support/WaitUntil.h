#pragma once
// Test helper: the one way a test waits for what another thread, a process, a server or a
// clock brings about. A machine busy with other work can take many times longer than a quiet
// one, so a wait ends when its condition holds, and gives up only after minutes: a broken
// component fails the test instead of hanging the suite, a slow machine never does.

#include <chrono>
#include <thread>

namespace test_support {

// How long any wait of a test may last before it counts as a fault of the code under test.
constexpr std::chrono::milliseconds kPatience = std::chrono::minutes(3);

// The patience in whole milliseconds, for calls that take a timeout as a number (poll).
constexpr int kPatienceMs = static_cast<int>(kPatience.count());

// Polls condition until it holds (true) or patience has passed (false, after a last look).
template <class Condition>
bool WaitUntil(Condition&& condition, std::chrono::milliseconds patience = kPatience) {
    const auto deadline = std::chrono::steady_clock::now() + patience;
    while (!condition()) {
        if (std::chrono::steady_clock::now() >= deadline) return condition();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

}  // namespace test_support
