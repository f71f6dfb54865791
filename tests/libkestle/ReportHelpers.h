#pragma once
// Test helper: counting the engine's reports in a ReportCapture.

#include <string>

#include "../NUK/ReportCapture.h"

namespace kestle_test {

// How many release reports carried message exactly (the text after the location; the
// report adds a line feed of its own).
inline int CountRls(const nuk_test::ReportCapture& capture, const std::string& message) {
    const std::string tail = " " + message + "\n";
    int count = 0;
    for (const std::string& text : capture.Texts(nuk::LOG_LEVEL_RLS_ASSERT))
        if (text.size() >= tail.size() && text.compare(text.size() - tail.size(), tail.size(), tail) == 0)
            ++count;
    return count;
}

inline int RlsCount(const nuk_test::ReportCapture& capture) {
    return static_cast<int>(capture.Texts(nuk::LOG_LEVEL_RLS_ASSERT).size());
}

}  // namespace kestle_test
