#pragma once
// Test helper: a log facility that records every report, with the boxes' stderr text kept
// out of the test output.

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "NUK/LogFacility.h"

namespace nuk_test {

struct SReport {
    int level;
    std::string text;
};

class ReportCapture {
public:
    explicit ReportCapture(const char* version = "9.9", const char* userName = "tester")
        : facility_(this, &ReportCapture::Record, version, userName) {
        testing::internal::CaptureStderr();
    }
    ~ReportCapture() { testing::internal::GetCapturedStderr(); }
    ReportCapture(const ReportCapture&) = delete;
    ReportCapture& operator=(const ReportCapture&) = delete;

    nuk::LogFacility& Facility() { return facility_; }
    const std::vector<SReport>& Reports() const { return reports_; }
    void Clear() { reports_.clear(); }

    // The report texts themselves (not their dump lines) at level: fatal texts start with
    // "ver:", release texts with "file:".
    std::vector<std::string> Texts(int level) const {
        std::vector<std::string> texts;
        const char* head = level == nuk::LOG_LEVEL_FATAL_ASSERT ? "ver:" : "file:";
        for (const SReport& r : reports_)
            if (r.level == level && r.text.rfind(head, 0) == 0) texts.push_back(r.text);
        return texts;
    }
    // How many fatal reports carried message (the text after the location, without "\n").
    int CountFatal(const std::string& message) const {
        int count = 0;
        for (const std::string& text : Texts(nuk::LOG_LEVEL_FATAL_ASSERT)) {
            const std::string tail = " " + message + "\n";
            if (text.size() >= tail.size() && text.compare(text.size() - tail.size(), tail.size(), tail) == 0)
                ++count;
        }
        return count;
    }
    int FatalCount() const { return static_cast<int>(Texts(nuk::LOG_LEVEL_FATAL_ASSERT).size()); }

    // What the boxes wrote to stderr since the last call.
    std::string TakeStderr() {
        std::string text = testing::internal::GetCapturedStderr();
        testing::internal::CaptureStderr();
        return text;
    }

private:
    static int Record(int level, const char* text, void* userData) {
        static_cast<ReportCapture*>(userData)->reports_.push_back({level, text});
        return 0;
    }

    std::vector<SReport> reports_;
    nuk::LogFacility facility_;
};

// Sets an environment variable for a scope (null unsets it).
class ScopedEnv {
public:
    ScopedEnv(const char* name, const char* value) : name_(name) {
        const char* old = std::getenv(name);
        if (old != nullptr) saved_ = old, hadOld_ = true;
        if (value != nullptr)
            setenv(name, value, 1);
        else
            unsetenv(name);
    }
    ~ScopedEnv() {
        if (hadOld_)
            setenv(name_, saved_.c_str(), 1);
        else
            unsetenv(name_);
    }
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;

private:
    const char* name_;
    std::string saved_;
    bool hadOld_ = false;
};

}  // namespace nuk_test
