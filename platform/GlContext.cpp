/*
 * Runs desktop OpenGL offscreen on EGL: it opens one display for the process, numbers its pixel
 * formats from 1, and hands out pbuffer surfaces and contexts as integer handles. Callers pick a
 * format, create a surface and a context with it, make the pair current on a thread, draw, and
 * then swap. The display opens by itself at the first call that needs it, and its outcome, good or
 * bad, is kept. One mutex guards the display, the format lists and the maps of live handles, while
 * the last error belongs to the calling thread. Handles are looked up in those maps before EGL
 * sees them, so an unknown one fails with an error code.
 */
#include "platform/GlContext.h"

#include <EGL/egl.h>
#include <EGL/eglext.h>

#include <climits>
#include <cstdio>
#include <cstring>
#include <map>
#include <mutex>
#include <vector>

namespace platform {

namespace {

// The state shared by all threads. Code that reads or changes the fields below holds lock while it
// does so.
struct SDisplay {
    std::mutex lock;
    // Set before the first attempt to open, so a failed attempt is not repeated.
    bool tried = false;
    // Stays EGL_NO_DISPLAY until initialization and the choice of API have both succeeded, so any
    // other value means the display is ready for use.
    EGLDisplay display = EGL_NO_DISPLAY;
    std::vector<EGLConfig> configs;       // pixel format n is configs[n - 1]
    std::vector<GlPixelFormat> formats;   // their bits, same order
    // A handle is the EGL pointer as an integer. Zero is never a key, because a creation that
    // yields no object returns before it is stored.
    std::map<GlSurface, int> surfaces;    // live surfaces and their formats
    std::map<GlContext, int> contexts;    // live contexts and their formats
};

// A local static is built at the first call, and the language makes that hold when several threads
// arrive together.
SDisplay& Display() {
    static SDisplay display;
    return display;
}

thread_local EGLint t_lastError = EGL_SUCCESS;
// Holds the text LastGlSystemError returns. Being per thread, it is not overwritten by an error
// another thread formats.
thread_local char t_errorText[96];

const char* EglErrorName(EGLint code) {
    switch (code) {
    case EGL_SUCCESS: return "no error";
    case EGL_NOT_INITIALIZED: return "EGL_NOT_INITIALIZED";
    case EGL_BAD_ACCESS: return "EGL_BAD_ACCESS";
    case EGL_BAD_ALLOC: return "EGL_BAD_ALLOC";
    case EGL_BAD_ATTRIBUTE: return "EGL_BAD_ATTRIBUTE";
    case EGL_BAD_CONFIG: return "EGL_BAD_CONFIG";
    case EGL_BAD_CONTEXT: return "EGL_BAD_CONTEXT";
    case EGL_BAD_CURRENT_SURFACE: return "EGL_BAD_CURRENT_SURFACE";
    case EGL_BAD_DISPLAY: return "EGL_BAD_DISPLAY";
    case EGL_BAD_MATCH: return "EGL_BAD_MATCH";
    case EGL_BAD_NATIVE_PIXMAP: return "EGL_BAD_NATIVE_PIXMAP";
    case EGL_BAD_NATIVE_WINDOW: return "EGL_BAD_NATIVE_WINDOW";
    case EGL_BAD_PARAMETER: return "EGL_BAD_PARAMETER";
    case EGL_BAD_SURFACE: return "EGL_BAD_SURFACE";
    case EGL_CONTEXT_LOST: return "EGL_CONTEXT_LOST";
    default: return "unknown EGL error";
    }
}

// Records the failure of the EGL call just made (or code) for LastGlSystemError.
bool Fail(EGLint code = 0) {
    // eglGetError also resets EGL's own error, so this must run before any further EGL call on the
    // thread, and only once for each failure.
    t_lastError = code != 0 ? code : eglGetError();
    // A failure must not read as "no error" later, so it gets a general code when EGL reports
    // none.
    if (t_lastError == EGL_SUCCESS) t_lastError = EGL_BAD_PARAMETER;
    return false;
}

bool Succeed() {
    t_lastError = EGL_SUCCESS;
    return true;
}

// The value stays 0 when EGL cannot answer, so an attribute that cannot be read counts as having
// no bits.
EGLint ConfigValue(EGLDisplay display, EGLConfig config, EGLint attribute) {
    EGLint value = 0;
    eglGetConfigAttrib(display, config, attribute, &value);
    return value;
}

// Lists every configuration that can back an offscreen OpenGL surface.
void ReadConfigs(SDisplay& d) {
    const EGLint wanted[] = {EGL_SURFACE_TYPE, EGL_PBUFFER_BIT, EGL_RENDERABLE_TYPE, EGL_OPENGL_BIT,
                             EGL_COLOR_BUFFER_TYPE, EGL_RGB_BUFFER, EGL_NONE};
    EGLint count = 0;
    // With no array given, this call only counts the matches. If there are none, both lists stay
    // empty: the display still opens, but no format number is valid.
    if (!eglChooseConfig(d.display, wanted, nullptr, 0, &count) || count <= 0) return;
    d.configs.resize(static_cast<size_t>(count));
    if (!eglChooseConfig(d.display, wanted, d.configs.data(), count, &count)) count = 0;
    // The second call may fill fewer entries than the first one counted. Trimming to the new count
    // keeps empty slots out of configs, and the loop then adds one format for each, so both lists
    // have equal length.
    d.configs.resize(static_cast<size_t>(count));
    for (EGLConfig config : d.configs) {
        GlPixelFormat f;
        // EGL's buffer size is the sum of red, green, blue and alpha, so a configuration with 8
        // bits of each gives colorBits 32 and alphaBits 8.
        f.colorBits = ConfigValue(d.display, config, EGL_BUFFER_SIZE);
        f.alphaBits = ConfigValue(d.display, config, EGL_ALPHA_SIZE);
        f.depthBits = ConfigValue(d.display, config, EGL_DEPTH_SIZE);
        f.stencilBits = ConfigValue(d.display, config, EGL_STENCIL_SIZE);
        f.samples = ConfigValue(d.display, config, EGL_SAMPLES);
        d.formats.push_back(f);
    }
}

// The caller must hold d.lock. Later calls only repeat the first outcome: true for an open
// display, otherwise false with EGL_NOT_INITIALIZED, whatever the first error was.
bool OpenLocked(SDisplay& d) {
    if (d.tried) return d.display != EGL_NO_DISPLAY || Fail(EGL_NOT_INITIALIZED);
    d.tried = true;
    // The surfaceless platform needs neither a window system nor a device node.
    auto getPlatformDisplay = reinterpret_cast<PFNEGLGETPLATFORMDISPLAYEXTPROC>(
        eglGetProcAddress("eglGetPlatformDisplayEXT"));
    EGLDisplay display = EGL_NO_DISPLAY;
    if (getPlatformDisplay != nullptr)
        display = getPlatformDisplay(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr);
    if (display == EGL_NO_DISPLAY) return Fail(EGL_BAD_DISPLAY);
    EGLint major = 0;
    EGLint minor = 0;
    if (!eglInitialize(display, &major, &minor)) return Fail();
    if (!eglBindAPI(EGL_OPENGL_API)) {
        // The error is taken before eglTerminate, which would replace it with its own result.
        Fail();
        eglTerminate(display);
        return false;
    }
    d.display = display;
    ReadConfigs(d);
    return Succeed();
}

// Answers 0 for a handle that is not live, which cannot be mistaken for a format since those start
// at 1.
int FormatOf(const std::map<uintptr_t, int>& live, uintptr_t handle) {
    auto it = live.find(handle);
    return it != live.end() ? it->second : 0;
}

// How far format f is from the request: the sum of the bits it has beyond those asked.
// UINT_MAX when it lacks any asked bits or does not match the multisampling.
unsigned Distance(const GlPixelFormat& f, const GlPixelFormat& wanted) {
    if (f.colorBits < wanted.colorBits || f.alphaBits < wanted.alphaBits ||
        f.depthBits < wanted.depthBits || f.stencilBits < wanted.stencilBits)
        return UINT_MAX;
    const bool wantsSamples = wanted.samples > 1;
    // A request for 0 or 1 samples accepts only formats without multisampling; a request for 4
    // accepts 4 or more.
    if (wantsSamples ? f.samples < wanted.samples : f.samples > 1) return UINT_MAX;
    // Asked for color 24, alpha 0, depth 24 and stencil 8, a format of 32, 8, 24 and 8 is 8 + 8 =
    // 16 away, and an exact one is 0. No term is negative, because the checks above turned away
    // smaller values.
    return static_cast<unsigned>((f.colorBits - wanted.colorBits) + (f.alphaBits - wanted.alphaBits) +
                                 (f.depthBits - wanted.depthBits) +
                                 (f.stencilBits - wanted.stencilBits) +
                                 (wantsSamples ? f.samples - wanted.samples : 0));
}

}  // namespace

bool OpenGlDisplay() {
    SDisplay& d = Display();
    std::lock_guard<std::mutex> guard(d.lock);
    return OpenLocked(d);
}

int ChooseGlPixelFormat(const GlPixelFormat& wanted) {
    SDisplay& d = Display();
    std::lock_guard<std::mutex> guard(d.lock);
    if (!OpenLocked(d)) return 0;
    int best = 0;
    unsigned bestDistance = UINT_MAX;
    for (size_t i = 0; i < d.formats.size(); ++i) {
        const unsigned distance = Distance(d.formats[i], wanted);
        // The strict comparison lets the lowest number win a tie and keeps an unsuitable format,
        // at UINT_MAX, from ever being chosen.
        if (distance < bestDistance) {
            bestDistance = distance;
            best = static_cast<int>(i) + 1;
        }
    }
    if (best == 0) Fail(EGL_BAD_MATCH);
    return best;
}

bool DescribeGlPixelFormat(int format, GlPixelFormat* out) {
    SDisplay& d = Display();
    std::lock_guard<std::mutex> guard(d.lock);
    if (!OpenLocked(d)) return false;
    if (format < 1 || static_cast<size_t>(format) > d.formats.size() || out == nullptr)
        return Fail(EGL_BAD_CONFIG);
    *out = d.formats[static_cast<size_t>(format) - 1];
    return Succeed();
}

GlSurface CreateGlSurface(int format, int width, int height) {
    SDisplay& d = Display();
    std::lock_guard<std::mutex> guard(d.lock);
    if (!OpenLocked(d)) return 0;
    if (format < 1 || static_cast<size_t>(format) > d.configs.size() || width < 1 || height < 1) {
        Fail(format < 1 || static_cast<size_t>(format) > d.configs.size() ? EGL_BAD_CONFIG
                                                                         : EGL_BAD_PARAMETER);
        return 0;
    }
    const EGLint size[] = {EGL_WIDTH, width, EGL_HEIGHT, height, EGL_NONE};
    EGLSurface surface = eglCreatePbufferSurface(d.display, d.configs[static_cast<size_t>(format) - 1], size);
    if (surface == EGL_NO_SURFACE) {
        Fail();
        return 0;
    }
    const GlSurface handle = reinterpret_cast<GlSurface>(surface);
    d.surfaces[handle] = format;
    Succeed();
    return handle;
}

bool DestroyGlSurface(GlSurface surface) {
    SDisplay& d = Display();
    std::lock_guard<std::mutex> guard(d.lock);
    // The handle is forgotten before EGL destroys the surface, so it is refused afterwards even if
    // that call fails. Before the display is open the map is empty, so this line also keeps EGL
    // from being called without one.
    if (d.surfaces.erase(surface) == 0) return Fail(EGL_BAD_SURFACE);
    if (!eglDestroySurface(d.display, reinterpret_cast<EGLSurface>(surface))) return Fail();
    return Succeed();
}

bool GetGlSurfaceSize(GlSurface surface, int* width, int* height) {
    SDisplay& d = Display();
    std::lock_guard<std::mutex> guard(d.lock);
    if (FormatOf(d.surfaces, surface) == 0) return Fail(EGL_BAD_SURFACE);
    EGLint w = 0;
    EGLint h = 0;
    EGLSurface s = reinterpret_cast<EGLSurface>(surface);
    // Both sizes are read before either is handed out, so a failure leaves the caller's values
    // untouched. Either pointer may be null.
    if (!eglQuerySurface(d.display, s, EGL_WIDTH, &w) || !eglQuerySurface(d.display, s, EGL_HEIGHT, &h))
        return Fail();
    if (width != nullptr) *width = w;
    if (height != nullptr) *height = h;
    return Succeed();
}

// Answers 0 for an unknown surface and leaves the last error as it was.
int GetGlSurfaceFormat(GlSurface surface) {
    SDisplay& d = Display();
    std::lock_guard<std::mutex> guard(d.lock);
    return FormatOf(d.surfaces, surface);
}

GlContext CreateGlContext(int format, GlContext share) {
    SDisplay& d = Display();
    std::lock_guard<std::mutex> guard(d.lock);
    if (!OpenLocked(d)) return 0;
    if (format < 1 || static_cast<size_t>(format) > d.configs.size()) {
        Fail(EGL_BAD_CONFIG);
        return 0;
    }
    // Zero means sharing with no other context; any other value must be a live context.
    if (share != 0 && FormatOf(d.contexts, share) == 0) {
        Fail(EGL_BAD_CONTEXT);
        return 0;
    }
    // The compatibility profile keeps the older fixed-function calls available beside the newer
    // ones.
    const EGLint attributes[] = {EGL_CONTEXT_OPENGL_PROFILE_MASK,
                                 EGL_CONTEXT_OPENGL_COMPATIBILITY_PROFILE_BIT, EGL_NONE};
    // The API is per thread: a thread other than the one that opened the display starts
    // with OpenGL ES.
    eglBindAPI(EGL_OPENGL_API);
    EGLContext context = eglCreateContext(d.display, d.configs[static_cast<size_t>(format) - 1],
                                          share != 0 ? reinterpret_cast<EGLContext>(share) : EGL_NO_CONTEXT,
                                          attributes);
    if (context == EGL_NO_CONTEXT) {
        Fail();
        return 0;
    }
    const GlContext handle = reinterpret_cast<GlContext>(context);
    d.contexts[handle] = format;
    Succeed();
    return handle;
}

bool DeleteGlContext(GlContext context) {
    SDisplay& d = Display();
    std::lock_guard<std::mutex> guard(d.lock);
    if (d.contexts.erase(context) == 0) return Fail(EGL_BAD_CONTEXT);
    EGLContext c = reinterpret_cast<EGLContext>(context);
    // EGL puts off destroying a context while it is current, so the calling thread lets go of it
    // first. One that is current on another thread lives on until that thread releases it.
    if (eglGetCurrentContext() == c)
        eglMakeCurrent(d.display, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
    if (!eglDestroyContext(d.display, c)) return Fail();
    return Succeed();
}

bool MakeGlCurrent(GlSurface surface, GlContext context) {
    SDisplay& d = Display();
    std::lock_guard<std::mutex> guard(d.lock);
    if (!OpenLocked(d)) return false;
    // Two zeros release whatever the thread has current. A single zero goes on to the checks below
    // and fails there, as zero is never a live handle.
    if (surface == 0 && context == 0) {
        if (!eglMakeCurrent(d.display, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT)) return Fail();
        return Succeed();
    }
    if (FormatOf(d.surfaces, surface) == 0) return Fail(EGL_BAD_SURFACE);
    if (FormatOf(d.contexts, context) == 0) return Fail(EGL_BAD_CONTEXT);
    eglBindAPI(EGL_OPENGL_API);
    EGLSurface s = reinterpret_cast<EGLSurface>(surface);
    // The same surface serves for drawing and reading.
    if (!eglMakeCurrent(d.display, s, s, reinterpret_cast<EGLContext>(context))) return Fail();
    return Succeed();
}

GlSurface CurrentGlSurface() {
    // What is current is the thread's own state in EGL, so no lock is needed.
    EGLSurface surface = eglGetCurrentSurface(EGL_DRAW);
    return surface == EGL_NO_SURFACE ? 0 : reinterpret_cast<GlSurface>(surface);
}

GlContext CurrentGlContext() {
    EGLContext context = eglGetCurrentContext();
    return context == EGL_NO_CONTEXT ? 0 : reinterpret_cast<GlContext>(context);
}

bool SwapGlBuffers(GlSurface surface) {
    // eglWaitClient acts on the thread's current context and takes no surface, so the one named
    // must be the current one.
    if (surface == 0 || surface != CurrentGlSurface()) return Fail(EGL_BAD_SURFACE);
    // An offscreen surface has no back buffer: finishing the drawing is all a swap does.
    if (!eglWaitClient()) return Fail();
    return Succeed();
}

void* GetGlProcAddress(const char* name) {
    // Names starting with wgl are answered here because eglGetProcAddress may return a non-null
    // pointer even for a function that does not exist.
    if (name == nullptr || std::strncmp(name, "wgl", 3) == 0) return nullptr;
    // This takes the lock itself and the mutex is not recursive, so it must not be called with the
    // lock held.
    if (!OpenGlDisplay()) return nullptr;
    return reinterpret_cast<void*>(eglGetProcAddress(name));
}

const char* LastGlSystemError() {
    if (t_lastError == EGL_SUCCESS) return "no error";
    // EGL_BAD_MATCH, for example, gives "EGL error 0x3009 (EGL_BAD_MATCH)". The text lasts until
    // the same thread formats another error here.
    std::snprintf(t_errorText, sizeof t_errorText, "EGL error 0x%04x (%s)", static_cast<unsigned>(t_lastError),
                  EglErrorName(t_lastError));
    return t_errorText;
}

}  // namespace platform
