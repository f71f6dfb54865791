#pragma once
// Test helper: standard output, where the console prints its messages and the reports of
// the assertion functions, captured for a test's life and read back piece by piece.

#include <gtest/gtest.h>

#include <iostream>
#include <string>

namespace kestle_test {

class ConsoleCapture {
public:
    void Start() {
        testing::internal::CaptureStdout();
        capturing_ = true;
    }
    // Ends the capture; with dump, everything printed goes to standard error (a failing
    // test shows its console, its failure messages among it).
    void Stop(bool dump) {
        if (!capturing_) return;
        printed_ += testing::internal::GetCapturedStdout();
        capturing_ = false;
        if (dump) std::cerr << printed_;
    }
    // What was printed since the last call of Fresh.
    std::string Fresh() {
        const std::string out = testing::internal::GetCapturedStdout();
        testing::internal::CaptureStdout();
        printed_ += out;
        return out;
    }
    // Everything printed since Start (or Forget).
    const std::string& Printed() {
        Fresh();
        return printed_;
    }
    void Forget() {
        Fresh();
        printed_.clear();
    }

private:
    bool capturing_ = false;
    std::string printed_;
};

}  // namespace kestle_test
