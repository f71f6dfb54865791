#pragma once
// Test helpers of the token-stream tests: a temporary directory with its own directory file
// system, whole-file reads and writes, and a report capture.

#include "NUK/vfs_base.h"
#include "tests/NUK/ReportCapture.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <memory>
#include <string>

namespace streams_test {

// The shared temporary directory (the current one during the test) with a directory file
// system of the test's own and absolute paths into it.
class TempDirTest : public test_support::TempDirTest {
protected:
    void SetUp() override {
        test_support::TempDirTest::SetUp();
        m_dir = root_.string();
        m_vfs = std::make_unique<nuk::CVirtualFileSystem>();
    }
    void TearDown() override {
        m_vfs.reset();
        test_support::TempDirTest::TearDown();
    }

    std::string PathOf(const std::string& name) const { return m_dir + "/" + name; }
    std::string ReadFile(const std::string& name) const { return ReadTestFile(PathOf(name)); }
    void WriteFile(const std::string& name, const std::string& bytes) const { WriteTestFile(PathOf(name), bytes); }

    std::string m_dir;
    std::unique_ptr<nuk::CVirtualFileSystem> m_vfs;
};

// UTF-16LE bytes of a 16-bit text.
inline std::string Utf16le(const std::u16string& text) {
    std::string bytes;
    for (char16_t unit : text) {
        bytes += char(unit & 0xFF);
        bytes += char(unit >> 8);
    }
    return bytes;
}

}  // namespace streams_test
