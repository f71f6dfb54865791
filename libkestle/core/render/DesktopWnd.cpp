/*
 * Puts a GUI on an OpenGL window: creates the window or an off-screen pbuffer, brings GL to a rest
 * state, then feeds frames and input to a GUI window manager. The Create methods end in InitGL,
 * which needs a current context; Show or ShowWithAccelerators then runs InitGUI for text output
 * and default dialogs. From then on OnIdleBegin drains queued GUI messages and draws, while mouse
 * and key handlers run the base handler first and then send a message to m_gui. A desktop sharing
 * its parent's managers borrows the text output too and must not delete it.
 */
#include "libkestle/core/render/DesktopWnd.h"

#include <FreeImage.h>
#include <GL/gl.h>

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>

#include "NUK/Assert.h"
#include "libkestle/core/app/BasicApp.h"
#include "libkestle/core/app/ConfigFile.h"
#include "libkestle/core/localization/LocalizationPack.h"
#include "libkestle/core/materials/MaterialManager.h"
#include "libkestle/core/render/AppAccess.h"
#include "libkestle/core/render/GLCheck.h"
#include "libkestle/core/render/JpegFile.h"
#include "libkestle/core/render/TgaWriter.h"
#include "libkestle/core/render/VertexArrayManager.h"
#include "libkestle/core/textures/TextureManager.h"
#include "libkestle/core/render/gl_extensions.h"
#include "libkestle/core/shaders/ProgramManager.h"
#include "libkestle/core/stats/MemUsage.h"
#include "libkestle/gui/GUITextOut.h"
#include "libkestle/gui/WndManager.h"
#include "platform/Files.h"
#include "platform/Profiler.h"

namespace {

// GUI message ids of the input events.
enum {
    kGuiIdle = 1,
    kGuiUserMessage = 3,
    kGuiSetFocus = 4,
    kGuiLButtonDown = 5,
    kGuiLButtonUp = 6,
    kGuiMouseMove = 7,
    kGuiRButtonDown = 9,
    kGuiRButtonUp = 10,
    kGuiMButtonDown = 11,
    kGuiMButtonUp = 12,
    kGuiMouseWheel = 13,
    kGuiKeyDown = 14,
    kGuiKeyUp = 15,
    kGuiChar = 16,
    kGuiSize = 21,
};

// The extensions the desktop asks for, in order, and how a missing one is reported.
struct SWantedExtension {
    const char* name;
    // Console severity of the report only: a missing extension marked MT_ERROR does not stop
    // InitGL either.
    int messageType;
    const char* message;
};

// InitGL walks this table from top to bottom and tries every entry, whether or not earlier ones
// were found.
const SWantedExtension kWantedExtensions[] = {
    {"WGL_ARB_pbuffer", MT_ERROR, "WGL_ARB_pbuffer not supported!\n"},
    {"WGL_ARB_pixel_format", MT_ERROR, "WGL_ARB_pixel_format not supported!\n"},
    {"WGL_ARB_render_texture", MT_ERROR, "WGL_ARB_render_texture not supported!\n"},
    {"GL_EXT_compiled_vertex_array", MT_ERROR, "GL_EXT_compiled_vertex_array not supported!\n"},
    {"GL_ARB_multitexture", MT_ERROR, "GL_ARB_multitexture not supported!\n"},
    {"GL_ARB_texture_env_combine", MT_ERROR, "GL_ARB_texture_env_combine not supported!\n"},
    {"GL_EXT_bgra", MT_ERROR, "GL_EXT_bgra not supported!\n"},
    {"GL_ARB_texture_env_dot3", MT_WARNING, "GL_ARB_texture_env_dot3 not supported!\n"},
    {"GL_ARB_texture_compression", MT_WARNING, "GL_ARB_texture_compression not supported!\n"},
    {"GL_EXT_texture_compression_s3tc", MT_WARNING, "GL_EXT_texture_compression_s3tc not supported!\n"},
    {"GL_ATI_vertex_array_object", MT_INFO, "GL_ATI_vertex_array_object not supported\n"},
    {"GL_ATI_element_array", MT_INFO, "GL_ATI_element_array not supported\n"},
    {"GL_NV_vertex_array_range", MT_INFO, "GL_NV_vertex_array_range not supported\n"},
    {"GL_NV_vertex_array_range2", MT_INFO, "GL_NV_vertex_array_range2 not supported\n"},
    {"GL_NV_fence", MT_INFO, "GL_NV_fence not supported\n"},
    {"GL_ARB_vertex_program", MT_WARNING, "GL_ARB_vertex_program not supported!\n"},
    {"GL_ARB_texture_cube_map", MT_WARNING, "GL_ARB_texture_cube_map not supported!\n"},
    {"GL_ARB_fragment_program", MT_WARNING, "GL_ARB_fragment_program not supported!\n"},
    {"GL_ARB_vertex_buffer_object", MT_WARNING, "GL_ARB_vertex_buffer_object not supported!\n"},
    {"GL_EXT_multi_draw_arrays", MT_WARNING, "GL_EXT_multi_draw_arrays not supported!\n"},
    {"GL_EXT_stencil_wrap", MT_WARNING, "GL_EXT_stencil_wrap not supported!\n"},
    {"GL_EXT_stencil_two_side", MT_WARNING, "GL_EXT_stencil_two_side not supported!\n"},
    {"GL_EXT_blend_color", MT_WARNING, "GL_EXT_blend_color not supported!\n"},
    {"GL_EXT_blend_func_separate", MT_WARNING, "GL_EXT_blend_func_separate not supported!\n"},
    {"GL_EXT_blend_minmax", MT_WARNING, "GL_EXT_blend_minmax not supported!\n"},
    {"GL_EXT_blend_subtract", MT_WARNING, "GL_EXT_blend_subtract not supported!\n"},
    {"GL_EXT_texture_filter_anisotropic", MT_WARNING, "GL_EXT_texture_filter_anisotropic not supported!\n"},
    {"GL_ARB_depth_texture", MT_WARNING, "GL_ARB_depth_texture not supported!\n"},
    {"GL_ARB_shadow", MT_WARNING, "GL_ARB_shadow not supported!\n"},
    {"WGL_NV_render_depth_texture", MT_WARNING, "WGL_NV_render_depth_texture not supported!\n"},
    {"GL_ARB_texture_non_power_of_two", MT_WARNING, "GL_ARB_texture_non_power_of_two not supported!\n"},
    {"GL_ARB_shader_objects", MT_WARNING, "GL_ARB_shader_objects not supported!\n"},
    {"GL_ARB_vertex_shader", MT_WARNING, "GL_ARB_vertex_shader not supported!\n"},
    {"GL_ARB_fragment_shader", MT_WARNING, "GL_ARB_fragment_shader not supported!\n"},
    {"GL_ARB_shading_language_100", MT_WARNING, "GL_ARB_shading_language_100 not supported!\n"},
    {"GL_ARB_occlusion_query", MT_WARNING, "GL_ARB_occlusion_query not supported!\n"},
    {"GL_EXT_texture3D", MT_WARNING, "GL_EXT_texture3D not supported!\n"},
    {"GL_ARB_point_sprite", MT_WARNING, "GL_ARB_point_sprite not supported!\n"},
    {"WGL_ATI_pixel_format_float", MT_WARNING, "WGL_ATI_pixel_format_float not supported!\n"},
    {"GL_ATI_texture_float", MT_WARNING, "GL_ATI_texture_float not supported!\n"},
    {"GL_ARB_multisample", MT_WARNING, "GL_ARB_multisample not supported!\n"},
};

// glGetString answers null on an error, and a null must not reach a %s, so it becomes an empty
// string.
const char* GLText(GLenum name) {
    const GLubyte* text = glGetString(name);
    return text != nullptr ? reinterpret_cast<const char*>(text) : "";
}

// For names with a single value only, as there is room for one integer. A name the driver rejects
// leaves the variable untouched, so the answer is then 0.
int GetGLInt(GLenum name) {
    GLint value = 0;
    glGetIntegerv(name, &value);
    return value;
}

// The seven program limits of target in one line.
void PrintProgramLimits(GLenum target, const char* format) {
    // The order here must match the order of the names in the format strings InitGL passes, or
    // numbers are printed under the wrong names.
    static const GLenum kLimits[7] = {GL_MAX_PROGRAM_LOCAL_PARAMETERS_ARB, GL_MAX_PROGRAM_ENV_PARAMETERS_ARB,
                                      GL_MAX_PROGRAM_INSTRUCTIONS_ARB,    GL_MAX_PROGRAM_TEMPORARIES_ARB,
                                      GL_MAX_PROGRAM_ATTRIBS_ARB,         GL_MAX_PROGRAM_ADDRESS_REGISTERS_ARB,
                                      GL_MAX_PROGRAM_PARAMETERS_ARB};
    GLint values[7] = {};
    for (int i = 0; i < 7; ++i) kgl::glGetProgramivARB(target, kLimits[i], &values[i]);
    // The format has to consume exactly seven integers.
    CConsole::Printf(AppConsole(), MT_INFO, 1, format, values[0], values[1], values[2], values[3], values[4],
                     values[5], values[6]);
}

// Compares the last three characters without regard to case and does not ask for a dot: "a.JPG"
// and "ajpg" both match, while "a.jpeg" ends in "peg" and does not.
bool EndsWithJpg(const char* name) {
    const size_t length = std::strlen(name);
    if (length < 3) return false;
    const char* tail = name + length - 3;
    // tolower is undefined for negative values other than EOF, so characters above 127 go through
    // unsigned char first.
    return std::tolower(static_cast<unsigned char>(tail[0])) == 'j' &&
           std::tolower(static_cast<unsigned char>(tail[1])) == 'p' &&
           std::tolower(static_cast<unsigned char>(tail[2])) == 'g';
}

}  // namespace

// The window takes ownership of the manager handed in: the destructor or Destroy deletes it, so
// the caller must neither delete it nor give it to a second window.
CDesktopWnd::CDesktopWnd(CGUIWndManager* gui, void* instance, int x, int y, int width, int height)
    : CBasicOglWnd(instance, x, y, width, height),
      // The checked operator new answers null after its report: the window then has no GUI.
      m_gui(gui != nullptr ? gui : new CGUIWndManager()),
      // This window is given no pack file: its pack holds no language.
      m_localizationPack(new CLocalizationPack(nuk::CStr())) {}

CDesktopWnd::CDesktopWnd(CGUIWndManager* gui, const nuk::CStr& localizationName, void* instance, int x, int y,
                         int width, int height)
    : CDesktopWnd(gui, instance, x, y, width, height) {
    // The pack loads its languages from the pack file named (or from a remote database).
    delete m_localizationPack;
    // The delegated constructor has already made an empty pack, which is why one is deleted before
    // this one takes its place.
    m_localizationPack = new CLocalizationPack(localizationName);
}

// Also works after Destroy, which leaves these pointers null. A text output borrowed from the
// parent is left alone, since the parent still uses it.
CDesktopWnd::~CDesktopWnd() {
    delete m_gui;
    if (!SharesManagers()) delete m_textOut;
    delete m_localizationPack;
}

// ---- Creation -----------------------------------------------------------------------------

void CDesktopWnd::ReadDisplaySettings(int* colorBits, int* alphaBits, int* stencilBits,
                                      bool* completeTextureUpdate, bool* forceTexsMutable, int* textureScale) {
    AppConfigBool("use_safe_refresh", false);  // read for the configuration's sake; no effect here
    *completeTextureUpdate = AppConfigBool("complete_texture_update", false);
    *forceTexsMutable = AppConfigBool("force_texs_mutable", false);
    // A shift outside 0..30 would not give a scale: it is taken as 0 (scale 1).
    const int shift = AppConfigInt("system/scale_texs", 0);
    *textureScale = 1 << (shift >= 0 && shift <= 30 ? shift : 0);
    // Stored before the window is created; InitGL reads it back through GetSampleCount, and the
    // default of 1 leaves multisampling off.
    SetSampleCount(AppConfigInt("system/antialiasing", 1));
    // The setting can only impose 8 bits; when it is off, the caller's stencil depth stands.
    if (AppConfigBool("stencil", false)) *stencilBits = 8;

    platform::EnumDisplaySettings(platform::kCurrentDisplayMode, &m_desktopMode);
    if (m_fullscreen) {
        // Full screen takes its depth from the settings, 32 bits with 8 of alpha or 16 with none.
        // A windowed desktop follows the depth of the current display mode instead.
        const bool trueColor = AppConfigBool("system/true_color", true);
        *colorBits = trueColor ? 32 : 16;
        *alphaBits = trueColor ? 8 : 0;
    } else if (m_desktopMode.bitsPerPel == 16) {
        *colorBits = 16;
        *alphaBits = 0;
    } else if (m_desktopMode.bitsPerPel == 32) {
        *colorBits = 32;
        *alphaBits = 8;
    } else {
        // This branch writes neither output, so the colour and alpha depths the caller passed in
        // stay in force.
        NUK_ASSERT_RLS("Unsupported desktop color depth:%i\n", static_cast<int>(m_desktopMode.bitsPerPel));
    }
}

// Common end of both window-creating methods. The result is that of the base class's creation,
// where anything but 0 counts as failure; InitGL may only run after success because it calls GL at
// once.
int CDesktopWnd::FinishCreation(int result) {
    if (result != 0) {
        CConsole::Printf(AppConsole(), MT_ERROR, 1, "OpenGL window could not be created\n");
        return -1;
    }
    // Whether materials with errors are shown as such; kept by the full material manager.
    const bool errorize = AppConfigBool("errorize_mats", true);
    // Skipped with shared managers, so that a borrowing window does not change its parent's
    // material manager.
    if (m_materialManager != nullptr && !SharesManagers()) m_materialManager->SetErrorize(errorize);
    const float gamma = AppConfigFloat("system/gamma", 0.5f);
    // 0.5 is the neutral setting and is exact as a float, so the comparison is reliable. Destroy
    // puts the gamma back when the setting differs from 0.5.
    if (m_fullscreen && gamma != 0.5f) SetBrightness(gamma);
    return InitGL();
}

int CDesktopWnd::CreateGL(float modelParam, int colorBits, int alphaBits, int depthBits, int stencilBits,
                          bool noCursor, bool borderless, bool caption, bool resizable, const char* menuName) {
    bool completeTextureUpdate = false;
    bool forceTexsMutable = false;
    // Replaced by ReadDisplaySettings with 1 shifted left by "system/scale_texs": a setting of 2
    // gives 4, while -1 or 31 gives 1.
    int textureScale = 1;
    // The depths go in by address: the caller's colour and alpha bits are normally overwritten
    // from the settings or the display mode before the window is made.
    ReadDisplaySettings(&colorBits, &alphaBits, &stencilBits, &completeTextureUpdate, &forceTexsMutable,
                        &textureScale);
    // Read again here because ReadDisplaySettings drops the value it reads.
    const bool useSafeRefresh = AppConfigBool("use_safe_refresh", false);
    return FinishCreation(CreateWithWindow(modelParam, completeTextureUpdate, forceTexsMutable, textureScale,
                                           useSafeRefresh, colorBits, alphaBits, depthBits, stencilBits, noCursor,
                                           borderless, caption, resizable, menuName));
}

// Same sequence as CreateGL, but on a window and surface the caller already has, so there are no
// style arguments to pass on.
int CDesktopWnd::CreateGLOnWindowHandle(float modelParam, platform::WindowHandle window, platform::GlSurface dc,
                                        int colorBits, int alphaBits, int depthBits, int stencilBits) {
    bool completeTextureUpdate = false;
    bool forceTexsMutable = false;
    int textureScale = 1;
    ReadDisplaySettings(&colorBits, &alphaBits, &stencilBits, &completeTextureUpdate, &forceTexsMutable,
                        &textureScale);
    return FinishCreation(CreateOnWindowHandle(modelParam, completeTextureUpdate, forceTexsMutable, textureScale,
                                               window, dc, colorBits, alphaBits, depthBits, stencilBits));
}

// Takes the pixel depths from the caller alone: ReadDisplaySettings is not run, and neither are
// the error report and brightness step of FinishCreation.
int CDesktopWnd::CreatePbufferDesktop(CDesktopWnd* parent, bool share, int redBits, int greenBits, int blueBits,
                                      int alphaBits, int depthBits, int stencilBits, bool floatPixels) {
    AppConfigBool("complete_texture_update", false);
    if (CreatePbuffer(parent, share, redBits, greenBits, blueBits, alphaBits, depthBits, stencilBits,
                      floatPixels) != 0)
        return -1;
    // Must be set before InitGL, which looks at the parent to decide whether the managers need
    // setting up. Without sharing the parent is not remembered, and the pbuffer behaves as a
    // desktop of its own.
    if (share) m_parentDesktop = parent;
    // Also keeps InitGUI from clipping the mouse on account of full screen.
    m_fullscreen = false;
    return InitGL();
}

// Needs a current context and answers 0 on every path. The order matters: extensions are loaded
// first, then limits are queried, then the rest state is set, and last the managers receive the
// results.
int CDesktopWnd::InitGL() {
    // One unit is the value that stands if there is no extension table and the method leaves
    // early.
    m_maxTextureUnits = 1;
    CConsole::Printf(AppConsole(), MT_INFO, 1, "GL_VENDOR: %s GL_RENDERER: %s GL_VERSION: %s GL_EXTENSIONS: %s\n",
                     GLText(GL_VENDOR), GLText(GL_RENDERER), GLText(GL_VERSION), GLText(GL_EXTENSIONS));
    // This platform has no window-system extension string: the entry point is never found.
    auto wglString = reinterpret_cast<const char* (*)(platform::GlSurface)>(
        platform::GetGlProcAddress("wglGetExtensionsStringARB"));
    if (wglString != nullptr)
        CConsole::Printf(AppConsole(), MT_INFO, 1, "wglGetExtensionsStringARB: %s\n", wglString(m_dc));

    CGLExtensions* ext = m_extensions;
    // Without the table the rest state is not set and the managers are not initialised either.
    if (ext == nullptr) return 0;
    // The whole list is loaded before the first IsEnabled test below. The message goes through
    // "%s" so that its text is not read as a format.
    for (const SWantedExtension& wanted : kWantedExtensions)
        if (!ext->LoadExtension(wanted.name))
            CConsole::Printf(AppConsole(), wanted.messageType, 1, "%s", wanted.message);
    // Makes GL generate texture coordinates across each point sprite instead of using one
    // coordinate for the whole point.
    if (ext->IsEnabled(gle_GL_ARB_point_sprite)) glTexEnvi(GL_POINT_SPRITE_ARB, GL_COORD_REPLACE_ARB, GL_TRUE);

    m_maxTextureSize = GetGLInt(GL_MAX_TEXTURE_SIZE);
    m_maxTextureUnits = GetGLInt(GL_MAX_TEXTURE_UNITS_ARB);
    CConsole::Printf(AppConsole(), MT_INFO, 1,
                     "GL_MAX_TEXTURE_SIZE = %i GL_MAX_TEXTURE_UNITS_ARB = %i GL_MAX_LIGHTS = %i\n", m_maxTextureSize,
                     m_maxTextureUnits, GetGLInt(GL_MAX_LIGHTS));
    // Without the extension m_maxAnisotropy keeps its earlier value, which is still used for the
    // texture manager further down.
    if (ext->IsEnabled(gle_GL_EXT_texture_filter_anisotropic)) {
        m_maxAnisotropy = GetGLInt(GL_MAX_TEXTURE_MAX_ANISOTROPY_EXT);
        CConsole::Printf(AppConsole(), MT_INFO, 1, "GL_MAX_TEXTURE_MAX_ANISOTROPY_EXT = %i\n", m_maxAnisotropy);
    }
    if (ext->IsEnabled(gle_GL_EXT_texture3D))
        CConsole::Printf(AppConsole(), MT_INFO, 1, "GL_MAX_3D_TEXTURE_SIZE_EXT = %i\n",
                         GetGLInt(GL_MAX_3D_TEXTURE_SIZE_EXT));
    if (ext->IsEnabled(gle_GL_ARB_vertex_program)) {
        CConsole::Printf(AppConsole(), MT_INFO, 1, "GL_MAX_VERTEX_ATTRIBS_ARB = %i GL_MAX_PROGRAM_MATRICES_ARB = %i\n",
                         GetGLInt(GL_MAX_VERTEX_ATTRIBS_ARB), GetGLInt(GL_MAX_PROGRAM_MATRICES_ARB));
        PrintProgramLimits(GL_VERTEX_PROGRAM_ARB,
                           "GL_VERTEX_PROGRAM_ARB: GL_MAX_PROGRAM_LOCAL_PARAMETERS_ARB = %i "
                           "GL_MAX_PROGRAM_ENV_PARAMETERS_ARB = %i GL_MAX_PROGRAM_INSTRUCTIONS_ARB = %i "
                           "GL_MAX_PROGRAM_TEMPORARIES_ARB = %i GL_MAX_PROGRAM_ATTRIBS_ARB = %i "
                           "GL_MAX_PROGRAM_ADDRESS_REGISTERS_ARB = %i GL_MAX_PROGRAM_PARAMETERS_ARB = %i\n");
        // Nested in the vertex program test: the fragment program limits are printed only when
        // both extensions are enabled.
        if (ext->IsEnabled(gle_GL_ARB_fragment_program)) {
            PrintProgramLimits(GL_FRAGMENT_PROGRAM_ARB,
                               "GL_FRAGMENT_PROGRAM_ARB: GL_MAX_PROGRAM_LOCAL_PARAMETERS_ARB = %i "
                               "GL_MAX_PROGRAM_ENV_PARAMETERS_ARB = %i GL_MAX_PROGRAM_INSTRUCTIONS_ARB = %i "
                               "GL_MAX_PROGRAM_TEMPORARIES_ARB = %i GL_MAX_PROGRAM_ATTRIBS_ARB = %i "
                               "GL_MAX_PROGRAM_ADDRESS_REGISTERS_ARB = %i GL_MAX_PROGRAM_PARAMETERS_ARB = %i\n");
            CConsole::Printf(AppConsole(), MT_INFO, 1,
                             "GL_MAX_TEXTURE_IMAGE_UNITS_ARB = %i GL_MAX_TEXTURE_COORDS_ARB = %i\n",
                             GetGLInt(GL_MAX_TEXTURE_IMAGE_UNITS_ARB), GetGLInt(GL_MAX_TEXTURE_COORDS_ARB));
        }
    }
    if (ext->IsEnabled(gle_GL_ARB_fragment_shader))
        CConsole::Printf(AppConsole(), MT_INFO, 1, "GL_MAX_COMBINED_TEXTURE_IMAGE_UNITS_ARB: %i\n",
                         GetGLInt(GL_MAX_COMBINED_TEXTURE_IMAGE_UNITS_ARB));
    if (ext->IsEnabled(gle_GL_ARB_shading_language_100))
        CConsole::Printf(AppConsole(), MT_INFO, 1, "GL_SHADING_LANGUAGE_VERSION_ARB: %s\n",
                         GLText(GL_SHADING_LANGUAGE_VERSION_ARB));

    // Needs both a request for more than one sample and the extension, since the enum is unknown
    // to GL without it.
    if (GetSampleCount() > 1 && ext->IsEnabled(gle_GL_ARB_multisample)) {
        glEnable(GL_MULTISAMPLE_ARB);
        KGL_CHECK();
        // Asks GL how many samples the surface really has, which can differ from the number
        // requested.
        const int samples = GetGLInt(GL_SAMPLES_ARB);
        KGL_CHECK();
        CConsole::Printf(AppConsole(), MT_INFO, 1, "samples: %i\n", samples);
    }

    // The rest state that drawing returns to.
    const GLfloat white[4] = {1.0f, 1.0f, 1.0f, 1.0f};
    glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
    glMaterialfv(GL_FRONT, GL_AMBIENT, white);
    glMaterialfv(GL_FRONT, GL_DIFFUSE, white);
    // Rescales normals to unit length after transformation; otherwise a scaled model matrix would
    // change the lighting.
    glEnable(GL_NORMALIZE);
    glHint(GL_PERSPECTIVE_CORRECTION_HINT, GL_NICEST);
    glEnable(GL_DEPTH_TEST);
    // Less-or-equal lets a later pass over the same geometry through at equal depth, which GL's
    // default of GL_LESS would reject.
    glDepthFunc(GL_LEQUAL);
    glFrontFace(GL_CCW);
    // With counter-clockwise as the front, polygons that appear clockwise on screen are not drawn,
    // so vertex order matters to everything drawn in this state.
    glEnable(GL_CULL_FACE);
    glEnable(GL_TEXTURE_2D);
    // Only the functions of the alpha test and of blending are chosen here; this method enables
    // neither, so drawing code has to do that itself.
    glAlphaFunc(GL_GREATER, 0.5f);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);

    const float anisotropicFilter = AppConfigFloat("system/anisotropic_filter", 0.0f);
    // The managers belong to the parent, so they are not initialised a second time from this
    // window. The GL state above is still set, as it belongs to this window's context.
    if (m_parentDesktop != nullptr && SharesManagers()) return 0;
    // The setting is a fraction of the driver's maximum, cut down to a whole number: a maximum of
    // 16 with 0.3 gives 4, and the default of 0 gives 0.
    if (m_textureManager != nullptr) m_textureManager->Init(ext, int(float(m_maxAnisotropy) * anisotropicFilter));
    if (m_vertexArrayManager != nullptr) m_vertexArrayManager->Init(ext, AppConfigBool("system/old_va_mode", false));
    if (m_programManager != nullptr) {
        const bool useShaders = AppConfigBool("system/use_shaders", true);
        // "system/use_shaders" overrules both finer settings: when it is off, neither vertex nor
        // fragment shaders are allowed, whatever the other two say.
        const bool vertex = useShaders && AppConfigBool("vert_shaders", true);
        const bool fragment = useShaders && AppConfigBool("fragm_shaders", true);
        m_programManager->SetCaps(ext, vertex, fragment);
    }
    return 0;
}

// ---- Showing ------------------------------------------------------------------------------

void CDesktopWnd::ShowWithAccelerators(const char* resourceName) {
    // Shared by both ways of showing: whichever is called first starts the GUI, and later calls do
    // nothing.
    if (m_shown) return;
    // A desktop with a parent skips the base class's showing but still gets its GUI.
    if (m_parentDesktop == nullptr) CBasicOglWnd::ShowWithAccelerators(resourceName);
    m_shown = true;
    InitGUI();
}

void CDesktopWnd::Show() {
    if (m_shown) return;
    if (m_parentDesktop == nullptr) CBasicOglWnd::Show();
    // Set before InitGUI, so a nested call to show the window during the GUI's start returns at
    // once instead of starting it again.
    m_shown = true;
    InitGUI();
}

// The caller owns the result: InitGUI keeps it in m_textOut until the destructor or Destroy
// deletes it.
CGUITextOut* CDesktopWnd::CreateTextOutput() { return new CGUITextOut; }

// The text output is put in place before the window manager is started and the dialogs are
// created.
void CDesktopWnd::InitGUI() {
    // A desktop that borrows its parent's managers borrows its text output too.
    if (SharesManagers()) {
        if (m_parentDesktop == nullptr)
            NUK_ASSERT_RLS("parentDesktop");
        else
            m_textOut = m_parentDesktop->GetGUITextOut();
    } else if (m_textOut == nullptr) {
        m_textOut = CreateTextOutput();
        // A font table that cannot be read has been reported; the GUI goes on with font 0.
        m_textOut->LoadFontTable();
    }
    // Then the window manager (unless it was started already) and its default dialogs.
    if (m_gui != nullptr) {
        // A null desktop means the manager has not been started yet; OnSetFocus relies on the same
        // test.
        if (m_gui->GetDesktop() == nullptr) m_gui->Init(this);
        m_gui->CreateDialogs();
    }
    if (m_parentDesktop == nullptr && (m_fullscreen || AppConfigBool("clipMouse", false))) {
        // Records that this window clips the pointer: ReclipMouse does nothing without the flag,
        // and Destroy uses it to decide whether to release the pointer.
        m_mouseClipped = true;
        ClipMouse(true);
    }
}

// ---- Frame --------------------------------------------------------------------------------

void CDesktopWnd::OnIdleBegin() {
    CBasicOglWnd::OnIdleBegin();
    if (m_gui == nullptr) return;
    // A message that queues another each time it is handled would hold the frame for
    // ever: the step gives up after kMaxQueuedMessagesPerFrame of them.
    int passes = 0;
    while (m_gui->HasQueuedMessages()) {
        // Tested before the message is processed, so exactly the limit's number of passes is
        // allowed without a report. With a limit of 3, three passes run, and the report comes only
        // if something is still queued afterwards; it then waits for a later frame.
        if (passes == kMaxQueuedMessagesPerFrame) {
            NUK_ASSERT_RLS("Possible endless cycle in CDesktopWnd::OnIdleBegin()\n");
            break;
        }
        m_gui->ProcessMessage(kGuiIdle, 0, 0, 0, 1, 0);
        ++passes;
    }
    m_gui->OnFrameBegin();
    platform::ProfilerUpdateFrame();
    m_gui->OnFrame();
    // Only Draw runs between the two context calls; OnFrame comes before them and OnFrameEnd after
    // them.
    SetContext(true);
    m_gui->Draw();
    ReSetContext(true);
    m_gui->OnFrameEnd();
}

void CDesktopWnd::OnIdlePaused() {
    if (m_gui != nullptr) m_gui->OnIdlePaused();
}

// ---- Input --------------------------------------------------------------------------------

void CDesktopWnd::OnMouseMove(int dx, int dy, unsigned keyFlags) {
    CBasicOglWnd::OnMouseMove(dx, dy, keyFlags);
    // Passes on the handler's own two numbers, whereas button messages carry m_mouseX and
    // m_mouseY.
    if (m_gui != nullptr) m_gui->ProcessMessage(kGuiMouseMove, dx, dy, GetButtonMask(), 0, 1);
}

// The six button handlers keep one order: base handler first, then ForwardButton, so the position
// and button mask sent to the GUI are those that hold after the base class has dealt with the
// event.
void CDesktopWnd::OnLButtonUp(unsigned keyFlags) {
    CBasicOglWnd::OnLButtonUp(keyFlags);
    ForwardButton(kGuiLButtonUp);
}

void CDesktopWnd::OnLButtonDown(unsigned keyFlags) {
    CBasicOglWnd::OnLButtonDown(keyFlags);
    ForwardButton(kGuiLButtonDown);
}

void CDesktopWnd::OnMButtonUp(unsigned keyFlags) {
    CBasicOglWnd::OnMButtonUp(keyFlags);
    ForwardButton(kGuiMButtonUp);
}

void CDesktopWnd::OnMButtonDown(unsigned keyFlags) {
    CBasicOglWnd::OnMButtonDown(keyFlags);
    ForwardButton(kGuiMButtonDown);
}

void CDesktopWnd::OnRButtonUp(unsigned keyFlags) {
    CBasicOglWnd::OnRButtonUp(keyFlags);
    ForwardButton(kGuiRButtonUp);
}

void CDesktopWnd::OnRButtonDown(unsigned keyFlags) {
    CBasicOglWnd::OnRButtonDown(keyFlags);
    ForwardButton(kGuiRButtonDown);
}

void CDesktopWnd::OnMouseWheel(int notches, unsigned keyFlags) {
    CBasicOglWnd::OnMouseWheel(notches, keyFlags);
    // The cast keeps the low 16 bits as a signed number, so a count that arrives as 65535 is sent
    // as -1.
    if (m_gui != nullptr) m_gui->ProcessMessage(kGuiMouseWheel, static_cast<short>(notches), 0, 0, 0, 1);
}

// A button message carries where the pointer is and which buttons are held.
void CDesktopWnd::ForwardButton(int id) {
    if (m_gui != nullptr) m_gui->ProcessMessage(id, m_mouseX, m_mouseY, GetButtonMask(), 0, 1);
}

// The meaning of b and c depends on the message: repeat count and low flag bits for a key press,
// zeros for a release.
void CDesktopWnd::ForwardKey(int id, int key, int b, int c) {
    if (m_gui != nullptr) m_gui->ProcessMessage(id, key, b, c, 0, 1);
}

// Shift, Control and Menu arrive as one key whichever side was pressed. The GUI gets that general
// key first, followed by a message for each side that is held.
void CDesktopWnd::OnKeyDown(int key, intptr_t keyData, int flags) {
    CBasicOglWnd::OnKeyDown(key, keyData, flags);
    // As in Windows key messages, the low 16 bits of the key data are the repeat count: 0x001E0003
    // gives 3.
    const int repeat = static_cast<int>(keyData & 0xFFFF);
    const int lowFlags = flags & 0xFF;
    ForwardKey(kGuiKeyDown, key, repeat, lowFlags);
    int left = 0;
    int right = 0;
    if (key == platform::kKeyShift) {
        left = platform::kKeyLeftShift;
        right = platform::kKeyRightShift;
    } else if (key == platform::kKeyControl) {
        left = platform::kKeyLeftControl;
        right = platform::kKeyRightControl;
    } else if (key == platform::kKeyMenu) {
        left = platform::kKeyLeftMenu;
        right = platform::kKeyRightMenu;
    } else {
        return;
    }
    // The two sides are tested separately: with both Shift keys held, one event sends three
    // messages, for the general key, the left one and the right one.
    if (IsKeyDown(left)) ForwardKey(kGuiKeyDown, left, repeat, lowFlags);
    if (IsKeyDown(right)) ForwardKey(kGuiKeyDown, right, repeat, lowFlags);
}

void CDesktopWnd::OnKeyUp(int key) {
    CBasicOglWnd::OnKeyUp(key);
    ForwardKey(kGuiKeyUp, key, 0, 0);
    int left = 0;
    int right = 0;
    if (key == platform::kKeyShift) {
        left = platform::kKeyLeftShift;
        right = platform::kKeyRightShift;
    } else if (key == platform::kKeyControl) {
        left = platform::kKeyLeftControl;
        right = platform::kKeyRightControl;
    } else if (key == platform::kKeyMenu) {
        left = platform::kKeyLeftMenu;
        right = platform::kKeyRightMenu;
    } else {
        return;
    }
    // Asks the GUI's key state, not the window's as OnKeyDown does: the key-up goes to the sides
    // the GUI still holds as down, so none stays pressed there after the release.
    if (m_gui != nullptr && m_gui->IsKeyDown(left)) ForwardKey(kGuiKeyUp, left, 0, 0);
    if (m_gui != nullptr && m_gui->IsKeyDown(right)) ForwardKey(kGuiKeyUp, right, 0, 0);
}

void CDesktopWnd::OnUserMessage() {
    CBasicOglWnd::OnUserMessage();
    if (m_gui != nullptr) m_gui->ProcessMessage(kGuiUserMessage, 0, 0, 0, 1, 1);
}

void CDesktopWnd::OnChar(int character, intptr_t keyData) {
    CBasicOglWnd::OnChar(character, keyData);
    // The character and the repeat count are both cut to their low 16 bits.
    if (m_gui != nullptr) m_gui->ProcessMessage(kGuiChar, character & 0xFFFF, static_cast<int>(keyData & 0xFFFF), 0, 0, 1);
}

int CDesktopWnd::OnCommand(int code, int id, platform::WindowHandle control) {
    CBasicApp* app = GetThisApp();
    CBasicWnd* commandWnd = app != nullptr ? app->GetCommandWnd() : nullptr;
    // Leaves out this window itself, which would otherwise send the command back to its own
    // handler. The code goes in the high word and the id in the low word: code 1 with id 5 becomes
    // 0x00010005.
    if (commandWnd != nullptr && commandWnd != this && commandWnd->GetHWnd() != 0)
        platform::SendToWindow(commandWnd->GetHWnd(), platform::kMsgCommand,
                               (static_cast<uintptr_t>(code & 0xFFFF) << 16) | static_cast<uintptr_t>(id & 0xFFFF),
                               static_cast<intptr_t>(control));
    // The answer is 0 whether or not the command was passed on.
    return 0;
}

void CDesktopWnd::OnSize(int width, int height, int sizeType) {
    CBasicOglWnd::OnSize(width, height, sizeType);
    if (m_gui != nullptr) m_gui->ProcessMessage(kGuiSize, width, height, sizeType, 0, 1);
}

int CDesktopWnd::OnSetFocus() {
    // Focus can arrive before InitGUI has started the manager, hence the extra test. Unlike the
    // mouse and key handlers, this one tells the GUI first, because the base class supplies the
    // return value.
    if (m_gui != nullptr && m_gui->GetDesktop() != nullptr) m_gui->ProcessMessage(kGuiSetFocus, 0, 0, 0, 0, 1);
    return CBasicOglWnd::OnSetFocus();
}

// ---- Window -------------------------------------------------------------------------------

int CDesktopWnd::SetClientSize(int width, int height, bool force) {
    // An unchanged size answers the current width, not 1, so callers should not compare the result
    // with 1. Passing force skips this shortcut.
    if (!force && width == m_width && height == m_height) return m_width;
    platform::Rect windowRect;
    platform::Rect clientRect;
    if (!platform::GetWindowInfo(m_hWnd, &windowRect, &clientRect)) return 0;
    // The frame is measured from the present window, taking the right and bottom borders to be as
    // wide as the left one. With side 4 and top 23, a client area of 640 x 480 needs a window of
    // 648 x 507.
    const int side = clientRect.left - windowRect.left;
    const int top = clientRect.top - windowRect.top;
    return platform::SetWindowPos(m_hWnd, windowRect.left, windowRect.top, width + 2 * side, height + top + side)
               ? 1
               : 0;
}

// Rectangles are x, y, width, height. Flipping measures y from the opposite edge: in a window 600
// high, y 10 with height 50 becomes 540, and flipping again gives 10. The two arrays may be the
// same one.
void CDesktopWnd::VirtualToScreenRect(const int in[4], int out[4], bool flip) const {
    out[0] = in[0];
    out[1] = flip ? m_height - in[3] - in[1] : in[1];
    out[2] = in[2];
    out[3] = in[3];
}

void CDesktopWnd::RequestClose() {
    // Only a request: nothing is destroyed here, and without a GUI the call has no effect.
    if (m_gui != nullptr) m_gui->ProcessMessage(CGUIWndManager::kMsgQuitRequest, 0, 0, 0, 1, 1);
}

void CDesktopWnd::ReclipMouse(bool clip) {
    // The flag itself is not changed, so clipping can be lifted and restored any number of times.
    if (m_mouseClipped) ClipMouse(clip);
}

// ---- Screenshots --------------------------------------------------------------------------

int CDesktopWnd::TakeScreenshot(int format) {
    // The result is not looked at: if the directory cannot be used, saving the file fails and is
    // reported there.
    platform::MakeDirectory("screenshots");
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    char name[128];
    // tm_year counts from 1900 and tm_mon from 0, hence the additions. The extension written here
    // decides the file type, because SaveScreenshot goes by the name.
    std::snprintf(name, sizeof name, "screenshots/sshot_%i-%02i-%02i_%02i-%02i-%02i.%s", local.tm_year + 1900,
                  local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec,
                  format == 1 ? "tga" : "jpg");
    return SaveScreenshot(name);
}

// Reads the pixels of the current GL context, so this window's context must be current. Names
// ending in jpg are written as JPEG, all others as TGA; the answer is 0 or -1.
int CDesktopWnd::SaveScreenshot(const char* name) {
    if (name == nullptr) return -1;
    const int width = m_width > 0 ? m_width : 0;
    const int height = m_height > 0 ? m_height : 0;
    if (EndsWithJpg(name)) {
        FIBITMAP* bitmap = FreeImage_Allocate(width, height, 24);
        if (bitmap == nullptr) {
            NUK_ASSERT_RLS("FreeImage_Save");
            return -1;
        }
        // FreeImage rows are padded to 4 bytes, as GL packs them by default.
        glPixelStorei(GL_PACK_ALIGNMENT, 4);
        // GL and FreeImage both start with the bottom row, so the picture needs no flipping.
        glReadPixels(0, 0, width, height, GL_BGR_EXT, GL_UNSIGNED_BYTE, FreeImage_GetBits(bitmap));
        KGL_CHECK();
        const bool saved = SaveJpegFile(bitmap, name, JPEG_QUALITYGOOD);
        // Freed before the result is examined, so that the failure path does not leak the bitmap.
        FreeImage_Unload(bitmap);
        if (!saved) {
            NUK_ASSERT_RLS("FreeImage_Save");
            return -1;
        }
        return 0;
    }
    CTgaWriter writer(static_cast<uint16_t>(width), static_cast<uint16_t>(height), 24, 0, 0, 0);
    // Without a pixel buffer the reading is skipped, and the outcome is left to Save.
    if (writer.GetPixels() != nullptr) {
        // The writer's rows are packed: no padding at their ends.
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        // At a width of 5 a packed row takes 15 bytes; with an alignment of 4, GL would step 16
        // bytes per row, skewing the picture and running past the buffer.
        glReadPixels(0, 0, width, height, GL_BGR_EXT, GL_UNSIGNED_BYTE, writer.GetPixels());
        KGL_CHECK();
        // Back to GL's default, which other code reading pixels may count on.
        glPixelStorei(GL_PACK_ALIGNMENT, 4);
    }
    const int result = writer.Save(name);
    if (result != 0) {
        // Copied at once, because the console call may itself change errno.
        const int error = errno;
        CConsole::Printf(AppConsole(), MT_ERROR, 1, "screenshot \"%s\" could not be written (%s)\n", name,
                         std::strerror(error));
        return -1;
    }
    return 0;
}

// ---- Clean-up -----------------------------------------------------------------------------

void CDesktopWnd::Destroy() {
    // Undoes the brightness set at creation. The gamma is left alone for a pbuffer and when the
    // setting is neutral.
    if (m_pbufferSettings == nullptr && AppConfigFloat("system/gamma", 0.5f) != 0.5f) SetGamma(1.0f, 1.0f, 1.0f);
    delete m_gui;
    // Cleared so that the handlers, which test m_gui, do nothing if an event still arrives while
    // the base class tears the window down.
    m_gui = nullptr;
    // Fonts give their materials and arrays back to the managers, which go next.
    if (!SharesManagers()) delete m_textOut;
    // Cleared even when the output is borrowed, so the destructor has nothing left to delete.
    m_textOut = nullptr;
    delete m_localizationPack;
    m_localizationPack = nullptr;
    if (m_mouseClipped) platform::ClipCursor(nullptr);
    // Last, because the objects deleted above still need the managers while they are being freed.
    CBasicOglWnd::Destroy();
}

CMemUsageList& CDesktopWnd::GetMemUsage(CMemUsageList& list) {
    CBasicOglWnd::GetMemUsage(list);
    // The base class has already listed its own part, so only the difference in size is added,
    // plus the window name with its terminating zero: "Main" adds 5 bytes. The GUI, text output
    // and localization pack are not part of this entry.
    const int bytes = static_cast<int>(sizeof(CDesktopWnd) - sizeof(CBasicOglWnd) + std::strlen(m_name) + 1);
    list.AddEntry(bytes, "DesktopWnd", false);
    return list;
}
