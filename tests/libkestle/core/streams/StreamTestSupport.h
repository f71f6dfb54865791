#pragma once
// Test helpers of the token-stream tests: a temporary directory with its own directory file
// system, whole-file reads and writes, and a report capture.

#include "NUK/vfs_base.h"
#include "tests/NUK/ReportCapture.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>

namespace streams_test {

class TempDirTest : public testing::Test {
protected:
    void SetUp() override {
        std::string pattern = (std::filesystem::temp_directory_path() / "tokstreamXXXXXX").string();
        ASSERT_NE(nullptr, mkdtemp(pattern.data()));
        m_dir = pattern;
        m_vfs = std::make_unique<nuk::CVirtualFileSystem>();
    }
    void TearDown() override {
        m_vfs.reset();
        std::filesystem::remove_all(m_dir);
    }

    std::string PathOf(const std::string& name) const { return m_dir + "/" + name; }

    std::string ReadFile(const std::string& name) const {
        std::ifstream in(PathOf(name), std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    void WriteFile(const std::string& name, const std::string& bytes) const {
        std::ofstream out(PathOf(name), std::ios::binary);
        out.write(bytes.data(), std::streamsize(bytes.size()));
    }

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
