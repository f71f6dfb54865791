/*
 * Each test runs inside its own new directory, so relative paths land there and are deleted with
 * it. The current directory belongs to the whole process, so it is saved first and restored before
 * the deletion. A fixture that overrides SetUp or TearDown has to call these as well.
 */
#pragma once
// Test helper: a fresh temporary directory made the current one for the test's life, with
// small file helpers.

#include <gtest/gtest.h>

#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

namespace test_support {

class TempDirTest : public testing::Test {
protected:
    void SetUp() override {
        oldCwd_ = std::filesystem::current_path();
        // mkdtemp replaces the X's in place, so templ then holds the real name.
        std::string templ = (std::filesystem::temp_directory_path() / "morvane-test-XXXXXX").string();
        ASSERT_NE(nullptr, mkdtemp(templ.data()));
        root_ = templ;
        std::filesystem::current_path(root_);
    }
    void TearDown() override {
        std::filesystem::current_path(oldCwd_);
        std::error_code ignored;
        // A test may have taken rights from the directory, which would keep remove_all from
        // emptying it.
        std::filesystem::permissions(root_, std::filesystem::perms::owner_all, ignored);
        std::filesystem::remove_all(root_, ignored);
    }

    static void WriteTestFile(const std::string& path, const std::string& bytes) {
        std::ofstream(path, std::ios::binary) << bytes;
    }
    static std::string ReadTestFile(const std::string& path) {
        std::ifstream in(path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
    static bool Exists(const std::string& path) { return std::filesystem::exists(path); }

    std::filesystem::path oldCwd_;
    std::filesystem::path root_;
};

}  // namespace test_support
