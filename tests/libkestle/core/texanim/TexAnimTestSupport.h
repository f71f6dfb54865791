#pragma once
// Test helpers of the texture-descriptor and texture-animation tests: a fresh current
// directory with its file system as the global one, an application whose console and
// assertion reports go to standard output (captured), and token streams over files.

#include "libkestle/core/app/BasicApp.h"
#include "libkestle/core/app/Console.h"
#include "libkestle/core/streams/Loader.h"
#include "libkestle/core/streams/SaveStream.h"
#include "libkestle/core/texanim/TexAnimDesc.h"
#include "libkestle/core/texanim/TexAnimManager.h"
#include "libkestle/core/textures/TextureManager.h"
#include "libkestle/core/textures/TextureTestSupport.h"
#include "tests/support/GlTestContext.h"
#include "tests/support/VfsTempDir.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <functional>
#include <iostream>
#include <memory>
#include <string>

namespace texanim_test {

const SMsgTypeSetting kAllToConsole[LAST_MSG] = {
    {1, 5, 0}, {1, 5, 0}, {1, 5, 0}, {1, 5, 0}, {1, 5, 0}, {1, 5, 0}, {1, 5, 0},
    {1, 5, 0}, {1, 5, 0}, {1, 5, 0}, {1, 5, 0}, {1, 5, 0}, {1, 5, 0}, {1, 5, 0},
};

class TexAnimTest : public test_support::VfsTempDirTest {
protected:
    void SetUp() override {
        VfsTempDirTest::SetUp();
        testing::internal::CaptureStdout();
        testing::internal::CaptureStderr();
        app_ = std::make_unique<CBasicApp>(nullptr, "");
        app_->Init(0, nullptr, LAST_MSG, kAllToConsole, 0, "1.0", "tester");
        TakeOutput();
    }
    void TearDown() override {
        app_.reset();
        log_ += testing::internal::GetCapturedStdout();
        testing::internal::GetCapturedStderr();
        // Failure messages of the test were captured with the console's output.
        if (HasFailure()) std::cout << log_;
        VfsTempDirTest::TearDown();
    }

    // What the console and the assertion reports printed since the last call.
    std::string TakeOutput() {
        std::string out = testing::internal::GetCapturedStdout();
        log_ += out;
        testing::internal::GetCapturedStderr();
        testing::internal::CaptureStdout();
        testing::internal::CaptureStderr();
        return out;
    }

    // Runs write on a save stream of the given form over a file and answers the file's bytes.
    std::string Written(bool binary, const std::function<void(SaveStream&)>& write) {
        const std::string name = binary ? "written.bin" : "written.txt";
        {
            std::unique_ptr<SaveStream> s(CreateSaveStream(nullptr, nuk::CStr(name.c_str()), binary, false));
            write(*s);
            EXPECT_EQ(0, s->Close());
        }
        return ReadTestFile(name);
    }

    // A load stream over bytes (text, or binary after a "#!BIN#...#" header).
    std::unique_ptr<LoadStream> Stream(const std::string& bytes, const char* name = "input.txt") {
        WriteTestFile(name, bytes);
        return std::unique_ptr<LoadStream>(OpenLoadStream(nullptr, name));
    }

    std::unique_ptr<CBasicApp> app_;
    std::string log_;  // everything captured from standard output
};

// The bytes of a small TGA file: the texture tests' default header over a ramp of pixels.
inline std::string SmallTga() {
    texture_test::STgaSpec spec;
    const texture_test::Bytes bytes = texture_test::MakeTga(spec, texture_test::Ramp(16));
    return std::string(bytes.begin(), bytes.end());
}

// A texture manager and a texture-animation manager over it.
class WithManagers : public TexAnimTest {
protected:
    void SetUp() override {
        TexAnimTest::SetUp();
        texMan_ = std::make_unique<CTextureManager>(false, false, 1);
        texMan_->Init(nullptr, 0);
        manager_ = std::make_unique<CTexAnimManager>(texMan_.get());
    }
    void TearDown() override {
        manager_.reset();
        texMan_.reset();
        TexAnimTest::TearDown();
    }

    void WriteTga(const std::string& name) { WriteTestFile(name, SmallTga()); }
    // A descriptor read from the text of a block.
    std::unique_ptr<TexAnimDesc> Desc(const std::string& block) {
        auto d = std::make_unique<TexAnimDesc>(texMan_.get());
        std::unique_ptr<LoadStream> s = Stream(block, "desc.txt");
        EXPECT_EQ(0, d->LoadFromStream(s.get(), texMan_->GetMaxAnisotropy())) << block;
        return d;
    }
    std::unique_ptr<TexAnimDesc> Named(const char* fileName) {
        auto d = std::make_unique<TexAnimDesc>(texMan_.get());
        d->fileName = fileName;
        return d;
    }

    std::unique_ptr<CTextureManager> texMan_;
    std::unique_ptr<CTexAnimManager> manager_;
};

// The managers, the texture manager working on a real GL context (Mesa, without a display).
class WithGlManagers : public WithManagers {
protected:
    void SetUp() override {
        gl_ = std::make_unique<test_support::GlTestContext>(16, 16);
        ASSERT_TRUE(gl_->IsValid()) << gl_->Error();
        WithManagers::SetUp();
        texMan_->Init(&gl_->Extensions(), 0);
    }
    void TearDown() override {
        WithManagers::TearDown();
        gl_.reset();
    }

    std::unique_ptr<test_support::GlTestContext> gl_;
};

inline bool Contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// Bytes of the binary form.
inline std::string Id(int id) { return std::string{char(id & 0xFF), char((id >> 8) & 0xFF)}; }
inline std::string Le32(uint32_t v) {
    std::string s;
    for (int i = 0; i < 4; ++i) s += char((v >> (8 * i)) & 0xFF);
    return s;
}
inline std::string Int(int v) { return Le32(static_cast<uint32_t>(v)); }
inline std::string Float(float f) {
    uint32_t bits;
    std::memcpy(&bits, &f, 4);
    return Le32(bits);
}
inline std::string Str(const std::string& s) { return s + std::string(1, '\0'); }

}  // namespace texanim_test
