/*
 * Turns the extension strings of a GL context into per-extension flags and callable function
 * pointers. Init or InitStrings must run first, because LoadExtension accepts only names found in
 * the stored strings. It then maps the name to a flag through kKnownExtensions, and
 * FetchEntryPoints resolves the rows of kEntryPoints that carry that flag. Strings and flags
 * belong to one record, but the kgl pointers are shared by the whole process, so a later load
 * through another record replaces them for everyone.
 */
#include "libkestle/core/render/gl_extensions.h"

#include <cstdlib>
#include <cstring>
#include <string>

#include "NUK/Assert.h"

namespace kgl {
#define KGL_DEFINE_ENTRY_POINT(flag, type, name) type name = nullptr;
KGL_ENTRY_POINTS(KGL_DEFINE_ENTRY_POINT)
#undef KGL_DEFINE_ENTRY_POINT
const char* (*wglGetExtensionsStringARB)(platform::GlSurface dc) = nullptr;
}  // namespace kgl

namespace {

struct SKnownExtension {
    const char* name;
    int flag;
};

// Looked up in this order.
const SKnownExtension kKnownExtensions[] = {
    {"GL_ARB_multitexture", 2},
    {"GL_EXT_compiled_vertex_array", 1},
    {"GL_ARB_texture_env_combine", 3},
    {"GL_EXT_bgra", 4},
    {"GL_ARB_texture_env_dot3", 5},
    {"GL_ARB_texture_compression", 6},
    {"GL_EXT_texture_compression_s3tc", 7},
    {"GL_ATI_vertex_array_object", 8},
    {"GL_ATI_element_array", 9},
    {"GL_NV_vertex_array_range", 10},
    {"GL_NV_vertex_array_range2", 11},
    {"GL_NV_fence", 12},
    {"GL_ARB_vertex_blend", 13},
    {"GL_ARB_vertex_program", 14},
    {"GL_ARB_texture_cube_map", 15},
    {"GL_ARB_fragment_program", 16},
    {"GL_ARB_vertex_buffer_object", 17},
    {"GL_EXT_multi_draw_arrays", 18},
    {"GL_EXT_stencil_wrap", 19},
    {"GL_EXT_stencil_two_side", 20},
    {"WGL_ARB_pbuffer", 21},
    {"WGL_ARB_pixel_format", 22},
    {"WGL_ARB_render_texture", 23},
    {"GL_EXT_blend_color", 24},
    {"GL_EXT_blend_func_separate", 25},
    {"GL_EXT_blend_minmax", 26},
    {"GL_EXT_blend_subtract", 27},
    {"GL_EXT_texture_filter_anisotropic", 28},
    {"GL_ARB_depth_texture", 29},
    {"GL_ARB_shadow", 30},
    {"WGL_NV_render_depth_texture", 31},
    {"GL_ARB_shader_objects", 32},
    {"GL_ARB_vertex_shader", 33},
    {"GL_ARB_fragment_shader", 34},
    {"GL_ARB_shading_language_100", 35},
    {"GL_ARB_texture_non_power_of_two", 36},
    {"GL_ARB_occlusion_query", 37},
    {"GL_EXT_texture3D", 38},
    {"GL_ARB_point_sprite", 39},
    {"WGL_ATI_pixel_format_float", 40},
    {"GL_ATI_texture_float", 41},
    {"GL_ARB_multisample", 42},
};

struct SEntryPoint {
    int flag;
    const char* name;
    void* slot;  // the address of the kgl pointer
};

// Built from the same list as the pointer definitions, so names and slots cannot drift apart. The
// row for glMultiDrawArraysEXT, for example, becomes 18, the text "glMultiDrawArraysEXT" and the
// address of kgl::glMultiDrawArraysEXT.
const SEntryPoint kEntryPoints[] = {
#define KGL_LIST_ENTRY_POINT(flag, type, name) {flag, #name, static_cast<void*>(&kgl::name)},
    KGL_ENTRY_POINTS(KGL_LIST_ENTRY_POINT)
#undef KGL_LIST_ENTRY_POINT
};

// Must be at least the row count of the largest extension, because FetchEntryPoints indexes its
// arrays by a running count. Flag 14 is the largest, with 61 rows.
constexpr int kMaxEntryPointsPerExtension = 64;
static_assert(sizeof(void*) == sizeof(void (*)()), "entry points are stored through data pointers");

void* PlatformResolver(const char* name) { return platform::GetGlProcAddress(name); }

// The copy comes from malloc and must be released with free. Null in gives null out, which keeps
// "no string" distinct from an empty one.
char* CopyText(const char* text) {
    if (text == nullptr) return nullptr;
    const size_t size = std::strlen(text) + 1;
    char* copy = static_cast<char*>(std::malloc(size));
    if (copy != nullptr) std::memcpy(copy, text, size);
    return copy;
}

// Whether name is one whole blank-separated word of list.
bool HasWord(const char* list, const char* name) {
    if (list == nullptr) return false;
    const size_t length = std::strlen(name);
    // After trailing blanks the loop below sees a word of length 0, which an empty name would
    // match.
    if (length == 0) return false;
    for (const char* word = list; *word != '\0';) {
        while (*word == ' ') ++word;
        const char* end = word;
        while (*end != '\0' && *end != ' ') ++end;
        // Comparing lengths first rules out prefixes: GL_NV_vertex_array_range (24 characters)
        // does not match GL_NV_vertex_array_range2 (25).
        if (static_cast<size_t>(end - word) == length && std::memcmp(word, name, length) == 0) return true;
        word = end;
    }
    return false;
}

}  // namespace

CGLExtensions::CGLExtensions(ProcResolver resolver)
    : m_resolver(resolver != nullptr ? resolver : &PlatformResolver) {}

CGLExtensions::~CGLExtensions() {
    std::free(m_glExtensions);
    std::free(m_wglExtensions);
}

void* CGLExtensions::Resolve(const char* name) const { return m_resolver(name); }

void CGLExtensions::Init(platform::GlSurface dc) {
    const char* gl = reinterpret_cast<const char*>(glGetString(GL_EXTENSIONS));
    void* wglString = Resolve("wglGetExtensionsStringARB");
    // Copied as bytes because the resolver returns a data pointer; it has to be stored before the
    // next line calls through it.
    std::memcpy(&kgl::wglGetExtensionsStringARB, &wglString, sizeof wglString);
    InitStrings(gl, wglString != nullptr ? kgl::wglGetExtensionsStringARB(dc) : nullptr);
    // Set again because InitStrings judges by the string: an entry point that exists but returns
    // null still counts here.
    m_flags[gle_wglGetExtensionsStringARB] = wglString != nullptr;
}

void CGLExtensions::InitStrings(const char* glExtensions, const char* wglExtensions) {
    // Copied before the old copies go: the new strings may be the old ones.
    char* gl = CopyText(glExtensions);
    char* wgl = CopyText(wglExtensions);
    std::free(m_glExtensions);
    std::free(m_wglExtensions);
    m_glExtensions = gl;
    m_wglExtensions = wgl;
    m_flags[gle_wglGetExtensionsStringARB] = wglExtensions != nullptr;
}

int CGLExtensions::FindKnown(const char* name) {
    if (name == nullptr) return 0;
    for (const SKnownExtension& known : kKnownExtensions)
        if (std::strcmp(known.name, name) == 0) return known.flag;
    // 0 can mean "unknown" because no row of the table uses it; flag 0 belongs to the
    // window-system string.
    return 0;
}

const char* CGLExtensions::GetKnownName(int flag) {
    for (const SKnownExtension& known : kKnownExtensions)
        if (known.flag == flag) return known.name;
    return nullptr;
}

bool CGLExtensions::LoadExtension(const char* name) {
    if (name == nullptr) return false;
    if (!HasWord(m_glExtensions, name) && !HasWord(m_wglExtensions, name)) return false;
    const int flag = FindKnown(name);
    if (flag == 0) return false;
    return FetchEntryPoints(flag);
}

// All or nothing: the pointers are only stored, and the flag only set, when every entry
// point of the extension was found, so no caller that trusts the flag reaches a null one.
bool CGLExtensions::FetchEntryPoints(int flag) {
    const SEntryPoint* wanted[kMaxEntryPointsPerExtension];
    void* found[kMaxEntryPointsPerExtension];
    int count = 0;
    std::string missing;
    for (const SEntryPoint& entry : kEntryPoints) {
        // An extension without rows, such as GL_EXT_bgra (4), leaves count at 0 and is enabled
        // without any lookup.
        if (entry.flag != flag) continue;
        void* proc = Resolve(entry.name);
        if (proc == nullptr) {
            // The loop goes on after a miss so that the one report lists every missing name,
            // separated by blanks.
            if (!missing.empty()) missing += ' ';
            missing += entry.name;
        }
        wanted[count] = &entry;
        found[count] = proc;
        ++count;
    }
    if (!missing.empty()) {
        NUK_ASSERT_RLS("%s", missing.c_str());
        // Also disables an extension that an earlier call had enabled; the pointers stored then
        // keep their values.
        m_flags[flag] = false;
        return false;
    }
    for (int i = 0; i < count; ++i) std::memcpy(wanted[i]->slot, &found[i], sizeof found[i]);
    m_flags[flag] = true;
    return true;
}
