#pragma once
// CGLExtensions: which of the engine's known OpenGL extensions a rendering context offers,
// and the one place that fetches their entry points.
//
// A window makes one record per context, right after the context is first made current,
// and enables the extensions it wants one by one (LoadExtension). Other code asks the
// record by flag number whether an extension is enabled and calls the extension functions
// through the process-wide pointers below (kgl::glBindBufferARB(...)). A pointer is set by
// the last LoadExtension of its extension and never cleared; an extension is only enabled
// when every one of its entry points was found, so an enabled extension never leads to a
// null pointer.
//
// The other platform's window-system extensions (names beginning with WGL_) are listed
// with their flags, but this platform has no window-system extension string: they are
// never enabled.

#include <GL/gl.h>
#include <GL/glext.h>

#include "platform/GlContext.h"

// The type of an entry point of the other platform's window-system layer; always null.
using KglWglProc = void (*)();

// Every entry point that CGLExtensions fetches, in the order it fetches them:
// X(flag of its extension, pointer type, name).
#define KGL_ENTRY_POINTS(X) \
    X(1, PFNGLLOCKARRAYSEXTPROC, glLockArraysEXT) \
    X(1, PFNGLUNLOCKARRAYSEXTPROC, glUnlockArraysEXT) \
    X(2, PFNGLACTIVETEXTUREARBPROC, glActiveTextureARB) \
    X(2, PFNGLCLIENTACTIVETEXTUREARBPROC, glClientActiveTextureARB) \
    X(2, PFNGLMULTITEXCOORD1DARBPROC, glMultiTexCoord1dARB) \
    X(2, PFNGLMULTITEXCOORD1DVARBPROC, glMultiTexCoord1dvARB) \
    X(2, PFNGLMULTITEXCOORD1FARBPROC, glMultiTexCoord1fARB) \
    X(2, PFNGLMULTITEXCOORD1FVARBPROC, glMultiTexCoord1fvARB) \
    X(2, PFNGLMULTITEXCOORD1IARBPROC, glMultiTexCoord1iARB) \
    X(2, PFNGLMULTITEXCOORD1IVARBPROC, glMultiTexCoord1ivARB) \
    X(2, PFNGLMULTITEXCOORD1SARBPROC, glMultiTexCoord1sARB) \
    X(2, PFNGLMULTITEXCOORD1SVARBPROC, glMultiTexCoord1svARB) \
    X(2, PFNGLMULTITEXCOORD2DARBPROC, glMultiTexCoord2dARB) \
    X(2, PFNGLMULTITEXCOORD2DVARBPROC, glMultiTexCoord2dvARB) \
    X(2, PFNGLMULTITEXCOORD2FARBPROC, glMultiTexCoord2fARB) \
    X(2, PFNGLMULTITEXCOORD2FVARBPROC, glMultiTexCoord2fvARB) \
    X(2, PFNGLMULTITEXCOORD2IARBPROC, glMultiTexCoord2iARB) \
    X(2, PFNGLMULTITEXCOORD2IVARBPROC, glMultiTexCoord2ivARB) \
    X(2, PFNGLMULTITEXCOORD2SARBPROC, glMultiTexCoord2sARB) \
    X(2, PFNGLMULTITEXCOORD2SVARBPROC, glMultiTexCoord2svARB) \
    X(2, PFNGLMULTITEXCOORD3DARBPROC, glMultiTexCoord3dARB) \
    X(2, PFNGLMULTITEXCOORD3DVARBPROC, glMultiTexCoord3dvARB) \
    X(2, PFNGLMULTITEXCOORD3FARBPROC, glMultiTexCoord3fARB) \
    X(2, PFNGLMULTITEXCOORD3FVARBPROC, glMultiTexCoord3fvARB) \
    X(2, PFNGLMULTITEXCOORD3IARBPROC, glMultiTexCoord3iARB) \
    X(2, PFNGLMULTITEXCOORD3IVARBPROC, glMultiTexCoord3ivARB) \
    X(2, PFNGLMULTITEXCOORD3SARBPROC, glMultiTexCoord3sARB) \
    X(2, PFNGLMULTITEXCOORD3SVARBPROC, glMultiTexCoord3svARB) \
    X(2, PFNGLMULTITEXCOORD4DARBPROC, glMultiTexCoord4dARB) \
    X(2, PFNGLMULTITEXCOORD4DVARBPROC, glMultiTexCoord4dvARB) \
    X(2, PFNGLMULTITEXCOORD4FARBPROC, glMultiTexCoord4fARB) \
    X(2, PFNGLMULTITEXCOORD4FVARBPROC, glMultiTexCoord4fvARB) \
    X(2, PFNGLMULTITEXCOORD4IARBPROC, glMultiTexCoord4iARB) \
    X(2, PFNGLMULTITEXCOORD4IVARBPROC, glMultiTexCoord4ivARB) \
    X(2, PFNGLMULTITEXCOORD4SARBPROC, glMultiTexCoord4sARB) \
    X(2, PFNGLMULTITEXCOORD4SVARBPROC, glMultiTexCoord4svARB) \
    X(6, PFNGLCOMPRESSEDTEXIMAGE3DARBPROC, glCompressedTexImage3DARB) \
    X(6, PFNGLCOMPRESSEDTEXIMAGE2DARBPROC, glCompressedTexImage2DARB) \
    X(6, PFNGLCOMPRESSEDTEXIMAGE1DARBPROC, glCompressedTexImage1DARB) \
    X(6, PFNGLCOMPRESSEDTEXSUBIMAGE3DARBPROC, glCompressedTexSubImage3DARB) \
    X(6, PFNGLCOMPRESSEDTEXSUBIMAGE2DARBPROC, glCompressedTexSubImage2DARB) \
    X(6, PFNGLCOMPRESSEDTEXSUBIMAGE1DARBPROC, glCompressedTexSubImage1DARB) \
    X(6, PFNGLGETCOMPRESSEDTEXIMAGEARBPROC, glGetCompressedTexImageARB) \
    X(8, PFNGLNEWOBJECTBUFFERATIPROC, glNewObjectBufferATI) \
    X(8, PFNGLISOBJECTBUFFERATIPROC, glIsObjectBufferATI) \
    X(8, PFNGLUPDATEOBJECTBUFFERATIPROC, glUpdateObjectBufferATI) \
    X(8, PFNGLGETOBJECTBUFFERFVATIPROC, glGetObjectBufferfvATI) \
    X(8, PFNGLGETOBJECTBUFFERIVATIPROC, glGetObjectBufferivATI) \
    X(8, PFNGLFREEOBJECTBUFFERATIPROC, glFreeObjectBufferATI) \
    X(8, PFNGLARRAYOBJECTATIPROC, glArrayObjectATI) \
    X(8, PFNGLGETARRAYOBJECTFVATIPROC, glGetArrayObjectfvATI) \
    X(8, PFNGLGETARRAYOBJECTIVATIPROC, glGetArrayObjectivATI) \
    X(9, PFNGLELEMENTPOINTERATIPROC, glElementPointerATI) \
    X(9, PFNGLDRAWELEMENTARRAYATIPROC, glDrawElementArrayATI) \
    X(9, PFNGLDRAWRANGEELEMENTARRAYATIPROC, glDrawRangeElementArrayATI) \
    X(10, PFNGLFLUSHVERTEXARRAYRANGENVPROC, glFlushVertexArrayRangeNV) \
    X(10, PFNGLVERTEXARRAYRANGENVPROC, glVertexArrayRangeNV) \
    X(10, KglWglProc, wglAllocateMemoryNV) \
    X(10, KglWglProc, wglFreeMemoryNV) \
    X(12, PFNGLDELETEFENCESNVPROC, glDeleteFencesNV) \
    X(12, PFNGLGENFENCESNVPROC, glGenFencesNV) \
    X(12, PFNGLISFENCENVPROC, glIsFenceNV) \
    X(12, PFNGLTESTFENCENVPROC, glTestFenceNV) \
    X(12, PFNGLGETFENCEIVNVPROC, glGetFenceivNV) \
    X(12, PFNGLFINISHFENCENVPROC, glFinishFenceNV) \
    X(12, PFNGLSETFENCENVPROC, glSetFenceNV) \
    X(13, PFNGLWEIGHTBVARBPROC, glWeightbvARB) \
    X(13, PFNGLWEIGHTSVARBPROC, glWeightsvARB) \
    X(13, PFNGLWEIGHTIVARBPROC, glWeightivARB) \
    X(13, PFNGLWEIGHTFVARBPROC, glWeightfvARB) \
    X(13, PFNGLWEIGHTDVARBPROC, glWeightdvARB) \
    X(13, PFNGLWEIGHTUBVARBPROC, glWeightubvARB) \
    X(13, PFNGLWEIGHTUSVARBPROC, glWeightusvARB) \
    X(13, PFNGLWEIGHTUIVARBPROC, glWeightuivARB) \
    X(13, PFNGLWEIGHTPOINTERARBPROC, glWeightPointerARB) \
    X(13, PFNGLVERTEXBLENDARBPROC, glVertexBlendARB) \
    X(14, PFNGLVERTEXATTRIB1DARBPROC, glVertexAttrib1dARB) \
    X(14, PFNGLVERTEXATTRIB1DVARBPROC, glVertexAttrib1dvARB) \
    X(14, PFNGLVERTEXATTRIB1FARBPROC, glVertexAttrib1fARB) \
    X(14, PFNGLVERTEXATTRIB1FVARBPROC, glVertexAttrib1fvARB) \
    X(14, PFNGLVERTEXATTRIB1SARBPROC, glVertexAttrib1sARB) \
    X(14, PFNGLVERTEXATTRIB1SVARBPROC, glVertexAttrib1svARB) \
    X(14, PFNGLVERTEXATTRIB2DARBPROC, glVertexAttrib2dARB) \
    X(14, PFNGLVERTEXATTRIB2DVARBPROC, glVertexAttrib2dvARB) \
    X(14, PFNGLVERTEXATTRIB2FARBPROC, glVertexAttrib2fARB) \
    X(14, PFNGLVERTEXATTRIB2FVARBPROC, glVertexAttrib2fvARB) \
    X(14, PFNGLVERTEXATTRIB2SARBPROC, glVertexAttrib2sARB) \
    X(14, PFNGLVERTEXATTRIB2SVARBPROC, glVertexAttrib2svARB) \
    X(14, PFNGLVERTEXATTRIB3DARBPROC, glVertexAttrib3dARB) \
    X(14, PFNGLVERTEXATTRIB3DVARBPROC, glVertexAttrib3dvARB) \
    X(14, PFNGLVERTEXATTRIB3FARBPROC, glVertexAttrib3fARB) \
    X(14, PFNGLVERTEXATTRIB3FVARBPROC, glVertexAttrib3fvARB) \
    X(14, PFNGLVERTEXATTRIB3SARBPROC, glVertexAttrib3sARB) \
    X(14, PFNGLVERTEXATTRIB3SVARBPROC, glVertexAttrib3svARB) \
    X(14, PFNGLVERTEXATTRIB4NBVARBPROC, glVertexAttrib4NbvARB) \
    X(14, PFNGLVERTEXATTRIB4NIVARBPROC, glVertexAttrib4NivARB) \
    X(14, PFNGLVERTEXATTRIB4NSVARBPROC, glVertexAttrib4NsvARB) \
    X(14, PFNGLVERTEXATTRIB4NUBARBPROC, glVertexAttrib4NubARB) \
    X(14, PFNGLVERTEXATTRIB4NUBVARBPROC, glVertexAttrib4NubvARB) \
    X(14, PFNGLVERTEXATTRIB4NUIVARBPROC, glVertexAttrib4NuivARB) \
    X(14, PFNGLVERTEXATTRIB4NUSVARBPROC, glVertexAttrib4NusvARB) \
    X(14, PFNGLVERTEXATTRIB4BVARBPROC, glVertexAttrib4bvARB) \
    X(14, PFNGLVERTEXATTRIB4DARBPROC, glVertexAttrib4dARB) \
    X(14, PFNGLVERTEXATTRIB4DVARBPROC, glVertexAttrib4dvARB) \
    X(14, PFNGLVERTEXATTRIB4FARBPROC, glVertexAttrib4fARB) \
    X(14, PFNGLVERTEXATTRIB4FVARBPROC, glVertexAttrib4fvARB) \
    X(14, PFNGLVERTEXATTRIB4IVARBPROC, glVertexAttrib4ivARB) \
    X(14, PFNGLVERTEXATTRIB4SARBPROC, glVertexAttrib4sARB) \
    X(14, PFNGLVERTEXATTRIB4SVARBPROC, glVertexAttrib4svARB) \
    X(14, PFNGLVERTEXATTRIB4UBVARBPROC, glVertexAttrib4ubvARB) \
    X(14, PFNGLVERTEXATTRIB4UIVARBPROC, glVertexAttrib4uivARB) \
    X(14, PFNGLVERTEXATTRIB4USVARBPROC, glVertexAttrib4usvARB) \
    X(14, PFNGLVERTEXATTRIBPOINTERARBPROC, glVertexAttribPointerARB) \
    X(14, PFNGLENABLEVERTEXATTRIBARRAYARBPROC, glEnableVertexAttribArrayARB) \
    X(14, PFNGLDISABLEVERTEXATTRIBARRAYARBPROC, glDisableVertexAttribArrayARB) \
    X(14, PFNGLPROGRAMSTRINGARBPROC, glProgramStringARB) \
    X(14, PFNGLBINDPROGRAMARBPROC, glBindProgramARB) \
    X(14, PFNGLDELETEPROGRAMSARBPROC, glDeleteProgramsARB) \
    X(14, PFNGLGENPROGRAMSARBPROC, glGenProgramsARB) \
    X(14, PFNGLPROGRAMENVPARAMETER4DARBPROC, glProgramEnvParameter4dARB) \
    X(14, PFNGLPROGRAMENVPARAMETER4DVARBPROC, glProgramEnvParameter4dvARB) \
    X(14, PFNGLPROGRAMENVPARAMETER4FARBPROC, glProgramEnvParameter4fARB) \
    X(14, PFNGLPROGRAMENVPARAMETER4FVARBPROC, glProgramEnvParameter4fvARB) \
    X(14, PFNGLPROGRAMLOCALPARAMETER4DARBPROC, glProgramLocalParameter4dARB) \
    X(14, PFNGLPROGRAMLOCALPARAMETER4DVARBPROC, glProgramLocalParameter4dvARB) \
    X(14, PFNGLPROGRAMLOCALPARAMETER4FARBPROC, glProgramLocalParameter4fARB) \
    X(14, PFNGLPROGRAMLOCALPARAMETER4FVARBPROC, glProgramLocalParameter4fvARB) \
    X(14, PFNGLGETPROGRAMENVPARAMETERDVARBPROC, glGetProgramEnvParameterdvARB) \
    X(14, PFNGLGETPROGRAMENVPARAMETERFVARBPROC, glGetProgramEnvParameterfvARB) \
    X(14, PFNGLGETPROGRAMLOCALPARAMETERDVARBPROC, glGetProgramLocalParameterdvARB) \
    X(14, PFNGLGETPROGRAMLOCALPARAMETERFVARBPROC, glGetProgramLocalParameterfvARB) \
    X(14, PFNGLGETPROGRAMIVARBPROC, glGetProgramivARB) \
    X(14, PFNGLGETPROGRAMSTRINGARBPROC, glGetProgramStringARB) \
    X(14, PFNGLGETVERTEXATTRIBDVARBPROC, glGetVertexAttribdvARB) \
    X(14, PFNGLGETVERTEXATTRIBFVARBPROC, glGetVertexAttribfvARB) \
    X(14, PFNGLGETVERTEXATTRIBIVARBPROC, glGetVertexAttribivARB) \
    X(14, PFNGLGETVERTEXATTRIBPOINTERVARBPROC, glGetVertexAttribPointervARB) \
    X(17, PFNGLBINDBUFFERARBPROC, glBindBufferARB) \
    X(17, PFNGLDELETEBUFFERSARBPROC, glDeleteBuffersARB) \
    X(17, PFNGLGENBUFFERSARBPROC, glGenBuffersARB) \
    X(17, PFNGLISBUFFERARBPROC, glIsBufferARB) \
    X(17, PFNGLBUFFERDATAARBPROC, glBufferDataARB) \
    X(17, PFNGLBUFFERSUBDATAARBPROC, glBufferSubDataARB) \
    X(17, PFNGLGETBUFFERSUBDATAARBPROC, glGetBufferSubDataARB) \
    X(17, PFNGLMAPBUFFERARBPROC, glMapBufferARB) \
    X(17, PFNGLUNMAPBUFFERARBPROC, glUnmapBufferARB) \
    X(17, PFNGLGETBUFFERPARAMETERIVARBPROC, glGetBufferParameterivARB) \
    X(17, PFNGLGETBUFFERPOINTERVARBPROC, glGetBufferPointervARB) \
    X(18, PFNGLMULTIDRAWARRAYSEXTPROC, glMultiDrawArraysEXT) \
    X(18, PFNGLMULTIDRAWELEMENTSEXTPROC, glMultiDrawElementsEXT) \
    X(20, PFNGLACTIVESTENCILFACEEXTPROC, glActiveStencilFaceEXT) \
    X(21, KglWglProc, wglCreatePbufferARB) \
    X(21, KglWglProc, wglGetPbufferDCARB) \
    X(21, KglWglProc, wglReleasePbufferDCARB) \
    X(21, KglWglProc, wglDestroyPbufferARB) \
    X(21, KglWglProc, wglQueryPbufferARB) \
    X(22, KglWglProc, wglGetPixelFormatAttribivARB) \
    X(22, KglWglProc, wglGetPixelFormatAttribfvARB) \
    X(22, KglWglProc, wglChoosePixelFormatARB) \
    X(23, KglWglProc, wglBindTexImageARB) \
    X(23, KglWglProc, wglReleaseTexImageARB) \
    X(23, KglWglProc, wglSetPbufferAttribARB) \
    X(24, PFNGLBLENDCOLOREXTPROC, glBlendColorEXT) \
    X(25, PFNGLBLENDFUNCSEPARATEEXTPROC, glBlendFuncSeparateEXT) \
    X(26, PFNGLBLENDEQUATIONEXTPROC, glBlendEquationEXT) \
    X(32, PFNGLDELETEOBJECTARBPROC, glDeleteObjectARB) \
    X(32, PFNGLGETHANDLEARBPROC, glGetHandleARB) \
    X(32, PFNGLDETACHOBJECTARBPROC, glDetachObjectARB) \
    X(32, PFNGLCREATESHADEROBJECTARBPROC, glCreateShaderObjectARB) \
    X(32, PFNGLSHADERSOURCEARBPROC, glShaderSourceARB) \
    X(32, PFNGLCOMPILESHADERARBPROC, glCompileShaderARB) \
    X(32, PFNGLCREATEPROGRAMOBJECTARBPROC, glCreateProgramObjectARB) \
    X(32, PFNGLATTACHOBJECTARBPROC, glAttachObjectARB) \
    X(32, PFNGLLINKPROGRAMARBPROC, glLinkProgramARB) \
    X(32, PFNGLUSEPROGRAMOBJECTARBPROC, glUseProgramObjectARB) \
    X(32, PFNGLVALIDATEPROGRAMARBPROC, glValidateProgramARB) \
    X(32, PFNGLUNIFORM1FARBPROC, glUniform1fARB) \
    X(32, PFNGLUNIFORM2FARBPROC, glUniform2fARB) \
    X(32, PFNGLUNIFORM3FARBPROC, glUniform3fARB) \
    X(32, PFNGLUNIFORM4FARBPROC, glUniform4fARB) \
    X(32, PFNGLUNIFORM1IARBPROC, glUniform1iARB) \
    X(32, PFNGLUNIFORM2IARBPROC, glUniform2iARB) \
    X(32, PFNGLUNIFORM3IARBPROC, glUniform3iARB) \
    X(32, PFNGLUNIFORM4IARBPROC, glUniform4iARB) \
    X(32, PFNGLUNIFORM1FVARBPROC, glUniform1fvARB) \
    X(32, PFNGLUNIFORM2FVARBPROC, glUniform2fvARB) \
    X(32, PFNGLUNIFORM3FVARBPROC, glUniform3fvARB) \
    X(32, PFNGLUNIFORM4FVARBPROC, glUniform4fvARB) \
    X(32, PFNGLUNIFORM1IVARBPROC, glUniform1ivARB) \
    X(32, PFNGLUNIFORM2IVARBPROC, glUniform2ivARB) \
    X(32, PFNGLUNIFORM3IVARBPROC, glUniform3ivARB) \
    X(32, PFNGLUNIFORM4IVARBPROC, glUniform4ivARB) \
    X(32, PFNGLUNIFORMMATRIX2FVARBPROC, glUniformMatrix2fvARB) \
    X(32, PFNGLUNIFORMMATRIX3FVARBPROC, glUniformMatrix3fvARB) \
    X(32, PFNGLUNIFORMMATRIX4FVARBPROC, glUniformMatrix4fvARB) \
    X(32, PFNGLGETOBJECTPARAMETERFVARBPROC, glGetObjectParameterfvARB) \
    X(32, PFNGLGETOBJECTPARAMETERIVARBPROC, glGetObjectParameterivARB) \
    X(32, PFNGLGETINFOLOGARBPROC, glGetInfoLogARB) \
    X(32, PFNGLGETATTACHEDOBJECTSARBPROC, glGetAttachedObjectsARB) \
    X(32, PFNGLGETUNIFORMLOCATIONARBPROC, glGetUniformLocationARB) \
    X(32, PFNGLGETACTIVEUNIFORMARBPROC, glGetActiveUniformARB) \
    X(32, PFNGLGETUNIFORMFVARBPROC, glGetUniformfvARB) \
    X(32, PFNGLGETUNIFORMIVARBPROC, glGetUniformivARB) \
    X(32, PFNGLGETSHADERSOURCEARBPROC, glGetShaderSourceARB) \
    X(33, PFNGLBINDATTRIBLOCATIONARBPROC, glBindAttribLocationARB) \
    X(33, PFNGLGETACTIVEATTRIBARBPROC, glGetActiveAttribARB) \
    X(33, PFNGLGETATTRIBLOCATIONARBPROC, glGetAttribLocationARB) \
    X(37, PFNGLGENQUERIESARBPROC, glGenQueriesARB) \
    X(37, PFNGLDELETEQUERIESARBPROC, glDeleteQueriesARB) \
    X(37, PFNGLISQUERYARBPROC, glIsQueryARB) \
    X(37, PFNGLBEGINQUERYARBPROC, glBeginQueryARB) \
    X(37, PFNGLENDQUERYARBPROC, glEndQueryARB) \
    X(37, PFNGLGETQUERYIVARBPROC, glGetQueryivARB) \
    X(37, PFNGLGETQUERYOBJECTIVARBPROC, glGetQueryObjectivARB) \
    X(37, PFNGLGETQUERYOBJECTUIVARBPROC, glGetQueryObjectuivARB) \
    X(38, PFNGLTEXIMAGE3DEXTPROC, glTexImage3DEXT) \
    X(42, PFNGLSAMPLECOVERAGEARBPROC, glSampleCoverageARB)

namespace kgl {
#define KGL_DECLARE_ENTRY_POINT(flag, type, name) extern type name;
KGL_ENTRY_POINTS(KGL_DECLARE_ENTRY_POINT)
#undef KGL_DECLARE_ENTRY_POINT
// The window-system extension string's entry point: null on this platform.
extern const char* (*wglGetExtensionsStringARB)(platform::GlSurface dc);
}  // namespace kgl

// Flag numbers of the known extensions; flag 0 says whether the window-system extension
// string exists.
enum EGLExtension {
    gle_wglGetExtensionsStringARB = 0,
    gle_GL_EXT_compiled_vertex_array = 1,
    gle_GL_ARB_multitexture = 2,
    gle_GL_ARB_texture_env_combine = 3,
    gle_GL_EXT_bgra = 4,
    gle_GL_ARB_texture_env_dot3 = 5,
    gle_GL_ARB_texture_compression = 6,
    gle_GL_EXT_texture_compression_s3tc = 7,
    gle_GL_ATI_vertex_array_object = 8,
    gle_GL_ATI_element_array = 9,
    gle_GL_NV_vertex_array_range = 10,
    gle_GL_NV_vertex_array_range2 = 11,
    gle_GL_NV_fence = 12,
    gle_GL_ARB_vertex_blend = 13,
    gle_GL_ARB_vertex_program = 14,
    gle_GL_ARB_texture_cube_map = 15,
    gle_GL_ARB_fragment_program = 16,
    gle_GL_ARB_vertex_buffer_object = 17,
    gle_GL_EXT_multi_draw_arrays = 18,
    gle_GL_EXT_stencil_wrap = 19,
    gle_GL_EXT_stencil_two_side = 20,
    gle_WGL_ARB_pbuffer = 21,
    gle_WGL_ARB_pixel_format = 22,
    gle_WGL_ARB_render_texture = 23,
    gle_GL_EXT_blend_color = 24,
    gle_GL_EXT_blend_func_separate = 25,
    gle_GL_EXT_blend_minmax = 26,
    gle_GL_EXT_blend_subtract = 27,
    gle_GL_EXT_texture_filter_anisotropic = 28,
    gle_GL_ARB_depth_texture = 29,
    gle_GL_ARB_shadow = 30,
    gle_WGL_NV_render_depth_texture = 31,
    gle_GL_ARB_shader_objects = 32,
    gle_GL_ARB_vertex_shader = 33,
    gle_GL_ARB_fragment_shader = 34,
    gle_GL_ARB_shading_language_100 = 35,
    gle_GL_ARB_texture_non_power_of_two = 36,
    gle_GL_ARB_occlusion_query = 37,
    gle_GL_EXT_texture3D = 38,
    gle_GL_ARB_point_sprite = 39,
    gle_WGL_ATI_pixel_format_float = 40,
    gle_GL_ATI_texture_float = 41,
    gle_GL_ARB_multisample = 42,
    gle_count = 43
};

class CGLExtensions {
public:
    // Finds an entry point by name; null when there is none.
    using ProcResolver = void* (*)(const char* name);

    // Nothing enabled, no strings. resolver null: the platform's (platform::GetGlProcAddress).
    explicit CGLExtensions(ProcResolver resolver = nullptr);
    ~CGLExtensions();
    CGLExtensions(const CGLExtensions&) = delete;
    CGLExtensions& operator=(const CGLExtensions&) = delete;

    // Copies the current context's extension string (call it with the new context current)
    // and, when the window-system extension-string entry point exists, sets flag 0 and
    // copies that string for dc.
    void Init(platform::GlSurface dc);
    // As Init with the given strings (either may be null) instead of the context's: what a
    // driver offers, for a record that is to answer as on another driver. Enables nothing;
    // flag 0 is set when wglExtensions is not null.
    void InitStrings(const char* glExtensions, const char* wglExtensions);

    // True when name is one of the known extensions, a whole word of the extension string
    // (or of the window-system string) and every one of its entry points was found: its
    // flag is then set and its entry points stored. Missing entry points are reported once,
    // all in one release report that names them, and leave the extension disabled (false).
    // Otherwise false and nothing changes. May be called again; every call fetches anew.
    bool LoadExtension(const char* name);

    // Whether the extension of flag number flag (0..42) is enabled.
    bool IsEnabled(int flag) const { return flag >= 0 && flag < gle_count && m_flags[flag]; }
    bool operator[](int flag) const { return IsEnabled(flag); }

    // The copies made by Init; null before, or when there is none.
    const char* GetExtensionsString() const { return m_glExtensions; }
    const char* GetWglExtensionsString() const { return m_wglExtensions; }

    // The flag number of a known extension name, 0 for any other name.
    static int FindKnown(const char* name);
    // The name of the known extension of flag number flag (1..42), or null.
    static const char* GetKnownName(int flag);

private:
    void* Resolve(const char* name) const;
    bool FetchEntryPoints(int flag);

    bool m_flags[gle_count] = {};
    char* m_glExtensions = nullptr;   // C allocator
    char* m_wglExtensions = nullptr;  // C allocator
    ProcResolver m_resolver;
};
