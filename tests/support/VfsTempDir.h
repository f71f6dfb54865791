#pragma once
// Test helper: a temporary current directory (TempDirTest) whose file system is g_vfs for
// the test's life.

#include <memory>

#include "NUK/vfs_base.h"
#include "support/TempDir.h"

namespace test_support {

class VfsTempDirTest : public TempDirTest {
protected:
    void SetUp() override {
        TempDirTest::SetUp();
        vfs_ = std::make_unique<nuk::CVirtualFileSystem>();
        g_vfs = vfs_.get();
    }
    void TearDown() override {
        g_vfs = nullptr;
        vfs_.reset();
        TempDirTest::TearDown();
    }

    std::unique_ptr<nuk::CVirtualFileSystem> vfs_;
};

}  // namespace test_support
