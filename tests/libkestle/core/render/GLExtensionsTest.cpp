/*
 * Checks the record that reads a driver's extension strings, enables known extensions by name and
 * stores their entry points in the kgl function pointers. A record is filled by Init from a live
 * surface or by InitStrings from strings the test chooses, and LoadExtension must come after one
 * of them. An extension is enabled when its name is in the known table, stands as a whole word in
 * a string and has all its entry points; if some are missing, one report names them and the flag
 * stays off.
 */
#include "libkestle/core/render/gl_extensions.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "NUK/ReportCapture.h"
#include "libkestle/ReportHelpers.h"
#include "support/GlTestContext.h"

namespace {

using test_support::GlTestContext;

class GLExtensionsTest : public test_support::GlTest {};

TEST_F(GLExtensionsTest, RecordStartsEmptyAndCopiesTheContextsString) {
    CGLExtensions record;
    // Flag 0 is included although it names no extension.
    for (int flag = 0; flag < gle_count; ++flag) EXPECT_FALSE(record[flag]) << flag;
    EXPECT_EQ(nullptr, record.GetExtensionsString());

    record.Init(Gl().Surface());
    ASSERT_NE(nullptr, record.GetExtensionsString());
    // Compared by content, so the record may keep its own copy of the driver's string.
    EXPECT_STREQ(reinterpret_cast<const char*>(glGetString(GL_EXTENSIONS)), record.GetExtensionsString());
    // This platform has no window-system extension string.
    EXPECT_FALSE(record[gle_wglGetExtensionsStringARB]);
    EXPECT_EQ(nullptr, record.GetWglExtensionsString());
    EXPECT_EQ(nullptr, kgl::wglGetExtensionsStringARB);
}

TEST_F(GLExtensionsTest, PresentExtensionIsEnabledAndItsEntryPointsWork) {
    nuk_test::ReportCapture capture;
    CGLExtensions record;
    record.Init(Gl().Surface());
    ASSERT_TRUE(record.LoadExtension("GL_ARB_multitexture"));
    EXPECT_TRUE(record[gle_GL_ARB_multitexture]);
    ASSERT_NE(nullptr, kgl::glActiveTextureARB);
    ASSERT_NE(nullptr, kgl::glMultiTexCoord4svARB);
    // Selecting unit 1 and reading it back shows that the pointer reaches the driver, which a
    // non-null check alone would not.
    kgl::glActiveTextureARB(GL_TEXTURE1_ARB);
    GLint active = 0;
    glGetIntegerv(GL_ACTIVE_TEXTURE_ARB, &active);
    EXPECT_EQ(GL_TEXTURE1_ARB, active);
    // Unit 0 is the GL default, so later calls in this context act on the usual unit again.
    kgl::glActiveTextureARB(GL_TEXTURE0_ARB);

    ASSERT_TRUE(record.LoadExtension("GL_ARB_vertex_buffer_object"));
    GLuint buffer = 0;
    kgl::glGenBuffersARB(1, &buffer);
    kgl::glBindBufferARB(GL_ARRAY_BUFFER_ARB, buffer);
    const float data[3] = {1.0f, 2.0f, 3.0f};
    kgl::glBufferDataARB(GL_ARRAY_BUFFER_ARB, sizeof data, data, GL_STATIC_DRAW_ARB);
    float back[3] = {};
    // The three floats go into the buffer and come back through another entry point, so both
    // directions are exercised.
    kgl::glGetBufferSubDataARB(GL_ARRAY_BUFFER_ARB, 0, sizeof back, back);
    EXPECT_EQ(0, std::memcmp(data, back, sizeof data));
    kgl::glDeleteBuffersARB(1, &buffer);

    // An extension may be loaded again.
    EXPECT_TRUE(record.LoadExtension("GL_ARB_multitexture"));
    EXPECT_EQ(0, kestle_test::RlsCount(capture));
}

TEST_F(GLExtensionsTest, OnlyKnownWholeWordsOfTheStringsAreFound) {
    nuk_test::ReportCapture capture;
    CGLExtensions record;
    record.Init(Gl().Surface());
    // Not offered by the driver.
    EXPECT_FALSE(record.LoadExtension("GL_ATI_vertex_array_object"));
    EXPECT_FALSE(record[gle_GL_ATI_vertex_array_object]);
    // Offered, but not one the engine knows.
    ASSERT_NE(nullptr, std::strstr(record.GetExtensionsString(), "GL_EXT_abgr"));
    // Being offered by the driver is not enough: the name must be in the known table too.
    EXPECT_FALSE(record.LoadExtension("GL_EXT_abgr"));
    // Names of the other platform's window system are never offered here.
    EXPECT_FALSE(record.LoadExtension("WGL_ARB_pbuffer"));
    EXPECT_FALSE(record[gle_WGL_ARB_pbuffer]);
    // An empty or null name is refused quietly, and the report count at the end stays 0.
    EXPECT_FALSE(record.LoadExtension(""));
    EXPECT_FALSE(record.LoadExtension(nullptr));

    // A name that only begins a listed word is not present; one listed in the
    // window-system string is.
    CGLExtensions other;
    other.InitStrings("GL_ARB_shadow_ambient GL_EXT_bgra", "WGL_ARB_multisample WGL_NV_render_depth_texture");
    // The flag is set because a window-system string was given, even though that string does not
    // list the function's name.
    EXPECT_TRUE(other[gle_wglGetExtensionsStringARB]);
    // A plain substring search would find this name inside GL_ARB_shadow_ambient.
    EXPECT_FALSE(other.LoadExtension("GL_ARB_shadow"));
    EXPECT_FALSE(other.LoadExtension("GL_EXT_bgr"));
    // The last word of the string has no space after it and must still be found.
    EXPECT_TRUE(other.LoadExtension("GL_EXT_bgra"));
    EXPECT_TRUE(other.LoadExtension("WGL_NV_render_depth_texture"));
    EXPECT_TRUE(other[gle_WGL_NV_render_depth_texture]);
    EXPECT_EQ(0, kestle_test::RlsCount(capture));
}

TEST_F(GLExtensionsTest, ExtensionWithMissingEntryPointsIsReportedOnceAndStaysDisabled) {
    nuk_test::ReportCapture capture;
    CGLExtensions record;
    // A driver that offered the NV range extension: its two window-system entry points do
    // not exist on this platform.
    const std::string offered = std::string(reinterpret_cast<const char*>(glGetString(GL_EXTENSIONS))) +
                                " GL_NV_vertex_array_range";
    // The space before the added name keeps it a word apart from the driver's last one.
    record.InitStrings(offered.c_str(), "WGL_ARB_pbuffer");
    EXPECT_FALSE(record.LoadExtension("GL_NV_vertex_array_range"));
    EXPECT_FALSE(record[gle_GL_NV_vertex_array_range]);
    EXPECT_EQ(1, kestle_test::RlsCount(capture));
    // Both missing names stand in a single report, separated by a space.
    EXPECT_EQ(1, kestle_test::CountRls(capture, "wglAllocateMemoryNV wglFreeMemoryNV"));
    // The entry points that were found are not stored either.
    EXPECT_EQ(nullptr, kgl::glVertexArrayRangeNV);

    // Starts the count afresh, since the second extension is expected to give a report of its own.
    capture.Clear();
    EXPECT_FALSE(record.LoadExtension("WGL_ARB_pbuffer"));
    EXPECT_EQ(1, kestle_test::CountRls(capture,
                                       "wglCreatePbufferARB wglGetPbufferDCARB wglReleasePbufferDCARB "
                                       "wglDestroyPbufferARB wglQueryPbufferARB"));
}

// Stands for a driver whose shader-object extension lacks one function.
void* ResolveWithoutGetHandle(const char* name) {
    // Every other name goes to the platform's lookup, so exactly one entry point of the extension
    // is missing.
    if (std::strcmp(name, "glGetHandleARB") == 0) return nullptr;
    return platform::GetGlProcAddress(name);
}

TEST_F(GLExtensionsTest, EnabledExtensionIsDisabledAgainWhenAnEntryPointGoesMissing) {
    nuk_test::ReportCapture capture;
    CGLExtensions record(&ResolveWithoutGetHandle);
    record.Init(Gl().Surface());
    // The string handed in is the record's own, so InitStrings must cope with an argument that
    // points at what it is about to replace.
    record.InitStrings(record.GetExtensionsString(), nullptr);
    EXPECT_FALSE(record.LoadExtension("GL_ARB_shader_objects"));
    EXPECT_FALSE(record[gle_GL_ARB_shader_objects]);
    EXPECT_EQ(1, kestle_test::CountRls(capture, "glGetHandleARB"));
    EXPECT_EQ(1, kestle_test::RlsCount(capture));
}

TEST(GLExtensionsNames, KnownTableNumbersTheExtensions) {
    // The positions are fixed numbers that must match the gle_ flags, so inserting a name in the
    // middle of the table breaks these checks. 0 is the answer for an unknown name.
    EXPECT_EQ(1, CGLExtensions::FindKnown("GL_EXT_compiled_vertex_array"));
    EXPECT_EQ(2, CGLExtensions::FindKnown("GL_ARB_multitexture"));
    EXPECT_EQ(21, CGLExtensions::FindKnown("WGL_ARB_pbuffer"));
    EXPECT_EQ(42, CGLExtensions::FindKnown("GL_ARB_multisample"));
    EXPECT_EQ(0, CGLExtensions::FindKnown("GL_EXT_abgr"));
    // Number to name and back again must give the same number, which also rules out a name listed
    // twice.
    for (int flag = 1; flag < gle_count; ++flag) {
        ASSERT_NE(nullptr, CGLExtensions::GetKnownName(flag)) << flag;
        EXPECT_EQ(flag, CGLExtensions::FindKnown(CGLExtensions::GetKnownName(flag)));
    }
    EXPECT_EQ(nullptr, CGLExtensions::GetKnownName(0));
    // Each flag below gle_count needs a name and 43 has none, so 42 is the last entry.
    EXPECT_EQ(nullptr, CGLExtensions::GetKnownName(43));
}

}  // namespace
