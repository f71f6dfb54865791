#pragma once
// Test helpers of the configuration tests: a console that records its messages, and a
// temporary directory with a file system made the global one for the test's life.

#include <gtest/gtest.h>

#include <cstdarg>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "libkestle/core/app/ConfigFile.h"
#include "libkestle/core/app/Console.h"
#include "support/VfsTempDir.h"

namespace config_test {

struct SMessage {
    int type;
    int level;
    std::string text;
};

class RecordingConsole : public IConsole {
public:
    void WriteStatus(const char*) override {}
    int Write(const char* text) override {
        messages.push_back({-1, 0, text != nullptr ? text : ""});
        return 0;
    }
    int PrintText(const char* format, ...) override {
        va_list args;
        va_start(args, format);
        const int result = PrintfList(-1, 0, format, args);
        va_end(args);
        return result;
    }
    int PrintfList(int msgType, int level, const char* format, va_list args) override {
        char buffer[4096];
        std::vsnprintf(buffer, sizeof buffer, format, args);
        messages.push_back({msgType, level, buffer});
        return 0;
    }
    void FlushLogFiles() override {}
    void SetTopmost(bool) override {}
    void SetTypeColour(int, unsigned short) override {}

    // Every message text run together, for searches.
    std::string AllText() const {
        std::string all;
        for (const SMessage& m : messages) all += m.text;
        return all;
    }

    std::vector<SMessage> messages;
};

// A temporary current directory, its file system as g_vfs, and a recording console as the
// configuration's message console.
class ConfigTest : public test_support::VfsTempDirTest {
protected:
    void SetUp() override {
        VfsTempDirTest::SetUp();
        CConfigFile::SetMessageConsole(&console_);
    }
    void TearDown() override {
        CConfigFile::SetMessageConsole(nullptr);
        VfsTempDirTest::TearDown();
    }

    RecordingConsole console_;
};

}  // namespace config_test
