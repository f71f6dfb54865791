#pragma once
// Test helper: a real OpenGL context (Mesa's software renderer through EGL, no display
// needed) made current for the life of the object, with every known extension that the
// driver offers enabled, so that the kgl:: entry points of those extensions are set.
//
//   TEST(MyGlTest, Draws) {
//       test_support::GlTestContext gl(64, 64);
//       ASSERT_TRUE(gl.IsValid()) << gl.Error();
//       glClear(GL_COLOR_BUFFER_BIT);
//       EXPECT_EQ(0xFF000000u, gl.ReadPixel(3, 3));
//   }
//
// or derive a fixture from test_support::GlTest, whose SetUp fails the test when no
// context can be made. A context is never skipped: a test that needs one fails without it.

#include <gtest/gtest.h>

#include <GL/gl.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "libkestle/core/render/gl_extensions.h"
#include "platform/GlContext.h"

namespace test_support {

class GlTestContext {
public:
    // A surface of width x height with 8 bits per channel, 24 depth and 8 stencil bits,
    // and a compatibility-profile context current on it.
    explicit GlTestContext(int width = 64, int height = 64) : width_(width), height_(height) {
        platform::GlPixelFormat wanted;
        wanted.colorBits = 32;
        wanted.alphaBits = 8;
        wanted.depthBits = 24;
        wanted.stencilBits = 8;
        const int format = platform::ChooseGlPixelFormat(wanted);
        if (format == 0) { Failed("no pixel format"); return; }
        surface_ = platform::CreateGlSurface(format, width, height);
        if (surface_ == 0) { Failed("no surface"); return; }
        context_ = platform::CreateGlContext(format, 0);
        if (context_ == 0) { Failed("no context"); return; }
        if (!platform::MakeGlCurrent(surface_, context_)) { Failed("cannot make current"); return; }
        extensions_ = std::make_unique<CGLExtensions>();
        extensions_->Init(surface_);
        for (int flag = 1; flag < gle_count; ++flag) {
            const char* name = CGLExtensions::GetKnownName(flag);
            if (name != nullptr) extensions_->LoadExtension(name);
        }
        glViewport(0, 0, width, height);
    }
    ~GlTestContext() {
        if (context_ != 0) {
            platform::MakeGlCurrent(0, 0);
            platform::DeleteGlContext(context_);
        }
        if (surface_ != 0) platform::DestroyGlSurface(surface_);
    }
    GlTestContext(const GlTestContext&) = delete;
    GlTestContext& operator=(const GlTestContext&) = delete;

    bool IsValid() const { return context_ != 0 && error_.empty(); }
    const std::string& Error() const { return error_; }
    platform::GlSurface Surface() const { return surface_; }
    platform::GlContext Context() const { return context_; }
    int Width() const { return width_; }
    int Height() const { return height_; }
    // The record of this context, with every offered known extension enabled.
    CGLExtensions& Extensions() { return *extensions_; }

    // The pixel at x, y (GL's bottom-left origin) as 0xAABBGGRR.
    uint32_t ReadPixel(int x, int y) const {
        unsigned char rgba[4] = {0, 0, 0, 0};
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        glReadPixels(x, y, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, rgba);
        return uint32_t(rgba[0]) | uint32_t(rgba[1]) << 8 | uint32_t(rgba[2]) << 16 | uint32_t(rgba[3]) << 24;
    }

private:
    void Failed(const char* what) {
        error_ = std::string(what) + ": " + platform::LastGlSystemError();
    }

    int width_;
    int height_;
    platform::GlSurface surface_ = 0;
    platform::GlContext context_ = 0;
    std::unique_ptr<CGLExtensions> extensions_;
    std::string error_;
};

// A fixture with a 64 x 64 context current during each test.
class GlTest : public testing::Test {
protected:
    void SetUp() override {
        gl_ = std::make_unique<GlTestContext>(64, 64);
        ASSERT_TRUE(gl_->IsValid()) << gl_->Error();
    }
    void TearDown() override { gl_.reset(); }

    GlTestContext& Gl() { return *gl_; }

private:
    std::unique_ptr<GlTestContext> gl_;
};

}  // namespace test_support
