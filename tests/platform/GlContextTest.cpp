/*
 * Checks the OpenGL layer from choosing a pixel format to reading back drawn pixels. A format
 * number feeds the creation of both the surface and the context, and those two handles must be
 * made current together before a GL call can work. Tests that need a live context use a small
 * struct that takes these steps in its constructor and undoes them in its destructor. Handles are
 * plain numbers with 0 for none, so released or invented ones can be passed in to see them
 * refused.
 */
#include "platform/GlContext.h"

#include <gtest/gtest.h>

#include <GL/gl.h>

#include <cstring>
#include <thread>

namespace {

int ChooseRgba8() {
    platform::GlPixelFormat wanted;
    wanted.colorBits = 32;
    wanted.alphaBits = 8;
    wanted.depthBits = 24;
    wanted.stencilBits = 8;
    return platform::ChooseGlPixelFormat(wanted);
}

// A surface and context made current for the test, released at its end.
struct CurrentContext {
    // Asserts nothing, since gtest's fatal checks cannot be used in a constructor. A test has to
    // check `current` itself before it makes GL calls. The 0 given as share context asks for a
    // context that shares with no other.
    explicit CurrentContext(int width, int height) {
        format = ChooseRgba8();
        surface = platform::CreateGlSurface(format, width, height);
        context = platform::CreateGlContext(format, 0);
        current = platform::MakeGlCurrent(surface, context);
    }
    // Runs on an early return from a failed assertion too. The release comes first so that neither
    // handle is still current when it is deleted, and it holds whichever context the test left
    // current.
    ~CurrentContext() {
        platform::MakeGlCurrent(0, 0);
        platform::DeleteGlContext(context);
        platform::DestroyGlSurface(surface);
    }
    // Kept so that a test can make further surfaces and contexts of the same format, as the
    // sharing test does.
    int format = 0;
    platform::GlSurface surface = 0;
    platform::GlContext context = 0;
    bool current = false;
};

TEST(GlContextTest, CompatibilityContextDrawsFixedFunctionAndReadsBack) {
    CurrentContext gl(16, 8);
    ASSERT_TRUE(gl.current) << platform::LastGlSystemError();
    EXPECT_EQ(gl.surface, platform::CurrentGlSurface());
    EXPECT_EQ(gl.context, platform::CurrentGlContext());
    // The fixed-function pipeline only exists in a compatibility context.
    EXPECT_NE(nullptr, std::strstr(reinterpret_cast<const char*>(glGetString(GL_VERSION)), "Compatibility"));

    glViewport(0, 0, 16, 8);
    // Blue background and red quad differ in both checked channels, so bytes 0 and 2 of a pixel
    // tell which half it belongs to.
    glClearColor(0.0f, 0.0f, 1.0f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    // One unit is one pixel: x runs from 0 to 16 over a viewport 16 wide, so a quad that ends at x
    // = 8 covers columns 0 to 7 and leaves 8 to 15 blue.
    glOrtho(0, 16, 0, 8, -1, 1);
    glColor3f(1.0f, 0.0f, 0.0f);
    glBegin(GL_QUADS);  // the left half
    glVertex2f(0, 0);
    glVertex2f(8, 0);
    glVertex2f(8, 8);
    glVertex2f(0, 8);
    glEnd();
    // The pixels are read after the swap, so the test also needs the drawn picture to be readable
    // still at that point.
    EXPECT_TRUE(platform::SwapGlBuffers(gl.surface));

    unsigned char pixels[8 * 16 * 4];
    // The offsets below count on rows without padding: 16 pixels of 4 bytes make 64 bytes a row,
    // and 8 rows fill the array exactly.
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, 16, 8, GL_RGBA, GL_UNSIGNED_BYTE, pixels);
    EXPECT_EQ(GLenum(GL_NO_ERROR), glGetError());
    // Row 4, column 2 starts at byte (4 * 16 + 2) * 4 = 264, and column 13 of that row at 308.
    // Both lie away from the edge at column 8, so rounding there cannot change the result.
    const unsigned char* left = pixels + (4 * 16 + 2) * 4;
    const unsigned char* right = pixels + (4 * 16 + 13) * 4;
    EXPECT_EQ(255, left[0]);
    EXPECT_EQ(0, left[2]);
    EXPECT_EQ(0, right[0]);
    EXPECT_EQ(255, right[2]);
}

TEST(GlContextTest, PixelFormatsMatchTheRequestOrReportNone) {
    platform::GlPixelFormat described;
    const int rgba = ChooseRgba8();
    ASSERT_NE(0, rgba);
    ASSERT_TRUE(platform::DescribeGlPixelFormat(rgba, &described));
    EXPECT_EQ(32, described.colorBits);
    EXPECT_EQ(8, described.alphaBits);
    // Depth may come out deeper than asked, while colour, alpha and stencil have to match exactly.
    EXPECT_GE(described.depthBits, 24);
    EXPECT_EQ(8, described.stencilBits);
    // Both 0 and 1 samples mean a format without multisampling.
    EXPECT_LE(described.samples, 1);

    platform::GlPixelFormat impossible;
    // A wish that cannot be met gives 0, not the nearest format.
    impossible.depthBits = 99;
    EXPECT_EQ(0, platform::ChooseGlPixelFormat(impossible));
    EXPECT_FALSE(platform::DescribeGlPixelFormat(0, &described));
    EXPECT_FALSE(platform::DescribeGlPixelFormat(100000, &described));
}

TEST(GlContextTest, SurfaceKeepsItsSizeAndFormat) {
    const int format = ChooseRgba8();
    // Odd and unequal sizes, so that rounding up or swapping width and height would show.
    const platform::GlSurface surface = platform::CreateGlSurface(format, 33, 17);
    ASSERT_NE(0u, surface);
    int width = 0;
    int height = 0;
    EXPECT_TRUE(platform::GetGlSurfaceSize(surface, &width, &height));
    EXPECT_EQ(33, width);
    EXPECT_EQ(17, height);
    EXPECT_EQ(format, platform::GetGlSurfaceFormat(surface));
    EXPECT_TRUE(platform::DestroyGlSurface(surface));
    // A surface freed once is no surface any more.
    EXPECT_FALSE(platform::DestroyGlSurface(surface));
    EXPECT_FALSE(platform::GetGlSurfaceSize(surface, &width, &height));
    EXPECT_EQ(0, platform::GetGlSurfaceFormat(surface));
}

TEST(GlContextTest, BadArgumentsFailWithAReason) {
    EXPECT_EQ(0u, platform::CreateGlSurface(0, 8, 8));
    // The failure has to leave a message behind; its wording is left open.
    EXPECT_STRNE("no error", platform::LastGlSystemError());
    EXPECT_EQ(0u, platform::CreateGlSurface(ChooseRgba8(), 0, 8));
    EXPECT_EQ(0u, platform::CreateGlContext(-1, 0));
    EXPECT_EQ(0u, platform::CreateGlContext(ChooseRgba8(), 12345));  // no such share context
    EXPECT_FALSE(platform::MakeGlCurrent(12345, 6789));
    EXPECT_FALSE(platform::DeleteGlContext(12345));
    EXPECT_FALSE(platform::SwapGlBuffers(0));
}

TEST(GlContextTest, SharedContextsSeeEachOthersTextures) {
    CurrentContext first(8, 8);
    ASSERT_TRUE(first.current);
    GLuint texture = 0;
    glGenTextures(1, &texture);
    glBindTexture(GL_TEXTURE_2D, texture);
    const unsigned char texel[4] = {1, 2, 3, 4};
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, 1, 1, 0, GL_RGBA, GL_UNSIGNED_BYTE, texel);
    // Completes the texture's creation in the first context before a second one looks for it.
    glFinish();

    const platform::GlSurface surface = platform::CreateGlSurface(first.format, 8, 8);
    const platform::GlContext shared = platform::CreateGlContext(first.format, first.context);
    ASSERT_NE(0u, shared);
    ASSERT_TRUE(platform::MakeGlCurrent(surface, shared));
    // Asks the second context, which has replaced the first as current. glIsTexture only accepts a
    // name that has been bound once, so the bind above is needed as well as glGenTextures.
    EXPECT_EQ(GL_TRUE, glIsTexture(texture));
    // Deleting the current context releases it first.
    EXPECT_TRUE(platform::DeleteGlContext(shared));
    EXPECT_EQ(0u, platform::CurrentGlContext());
    EXPECT_TRUE(platform::DestroyGlSurface(surface));
}

TEST(GlContextTest, ContextIsCurrentOnItsOwnThreadOnly) {
    CurrentContext gl(8, 8);
    ASSERT_TRUE(gl.current);
    // Starts at a value other than 0, so the 0 expected below can only have been written by the
    // thread.
    platform::GlContext seenByOtherThread = 1;
    std::thread other([&] { seenByOtherThread = platform::CurrentGlContext(); });
    other.join();
    EXPECT_EQ(0u, seenByOtherThread);
    EXPECT_TRUE(platform::MakeGlCurrent(0, 0));
    EXPECT_EQ(0u, platform::CurrentGlContext());
    EXPECT_EQ(0u, platform::CurrentGlSurface());
}

TEST(GlContextTest, EntryPointsComeFromTheDriverAndNoneForTheOtherPlatform) {
    EXPECT_NE(nullptr, platform::GetGlProcAddress("glBindBufferARB"));
    // The wgl names belong to the Windows binding of OpenGL, so the lookup has to answer null for
    // them, not hand out a stub pointer.
    EXPECT_EQ(nullptr, platform::GetGlProcAddress("wglGetExtensionsStringARB"));
    EXPECT_EQ(nullptr, platform::GetGlProcAddress("wglAllocateMemoryNV"));
    EXPECT_EQ(nullptr, platform::GetGlProcAddress(nullptr));
}

}  // namespace
