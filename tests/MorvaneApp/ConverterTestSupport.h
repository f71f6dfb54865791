#pragma once
// Test helpers of the converter's end-to-end tests: binary token streams built value by value,
// and a temporary folder holding the shader-effect configuration the converter loads at
// start-up, in which the built program runs.

#include <gtest/gtest.h>

#include <filesystem>
#include <initializer_list>
#include <string>
#include <vector>

#include "support/ProgramRun.h"
#include "support/TempDir.h"

namespace converter_test {

using test_support::SProgramResult;

inline bool Contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// The bytes of a binary token stream, built value by value as the binary form stores them.
class Bin {
public:
    Bin& Id(int id) { return Raw(&id, 2); }
    Bin& Int(int value) { return Raw(&value, 4); }
    Bin& Float(float value) { return Raw(&value, 4); }
    Bin& Short(int value) { return Raw(&value, 2); }
    Bin& Str(const std::string& text) {
        bytes_ += text;
        bytes_ += '\0';
        return *this;
    }
    Bin& Ints(std::initializer_list<int> values) {
        for (int v : values) Int(v);
        return *this;
    }
    Bin& Floats(std::initializer_list<float> values) {
        for (float v : values) Float(v);
        return *this;
    }
    const std::string& Bytes() const { return bytes_; }

private:
    Bin& Raw(const void* p, size_t n) {
        bytes_.append(static_cast<const char*>(p), n);  // little-endian host
        return *this;
    }
    std::string bytes_;
};

// A temporary current folder whose shaders/configs hold one effect list (effectList, the
// text of shaders/configs/general.list).
class ConverterTest : public test_support::TempDirTest {
protected:
    explicit ConverterTest(const char* effectList) : effectList_(effectList) {}

    void SetUp() override {
        TempDirTest::SetUp();
        std::filesystem::create_directories("shaders/configs");
        WriteTestFile("shaders/configs/configs.list", "\"shaders/configs/general.list\"\r\n");
        WriteTestFile("shaders/configs/general.list", effectList_);
    }
    // Runs the converter; its standard output keeps what follows the start-up's driver report.
    SProgramResult Run(const std::vector<std::string>& args) {
        SProgramResult r = test_support::RunProgram(MORVANE_PROGRAM, args, root_.string());
        const size_t driver = r.out.find("<INFO> vertex array manager mode");
        if (driver != std::string::npos) r.out.erase(0, r.out.find('\n', driver) + 1);
        return r;
    }
    // No manager reported anything left over, and no report box was raised.
    static void ExpectCleanShutdown(const SProgramResult& r) {
        EXPECT_FALSE(Contains(r.out, "non-dealocated")) << r.out;
        EXPECT_FALSE(Contains(r.out, "still registered")) << r.out;
        EXPECT_FALSE(Contains(r.out, "still used")) << r.out;
        EXPECT_FALSE(Contains(r.out, "<RLS_ASSERT>")) << r.out;
        EXPECT_FALSE(Contains(r.out, "<FATAL_ASSERT>")) << r.out;
    }

private:
    const char* effectList_;
};

}  // namespace converter_test
