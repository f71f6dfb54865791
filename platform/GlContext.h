#pragma once
// OpenGL without a display: pixel formats, drawing surfaces and rendering contexts over EGL
// on Mesa's surfaceless platform (software rendering, no window system, no GPU needed).
//
// A surface is an offscreen colour/depth/stencil buffer of a fixed size made with a pixel
// format; a context is an OpenGL compatibility-profile context (fixed function and the ARB
// extensions work) made for a pixel format and optionally sharing its objects with another
// context. Both are named by opaque numbers; 0 is none. A context is current on one thread
// with one surface at a time. Everything here may be called from any thread; the display
// is opened once per process, on first use.

#include <cstdint>

namespace platform {

using GlSurface = uintptr_t;
using GlContext = uintptr_t;

// What a pixel format offers, or what a caller asks of one. colorBits counts every channel
// of a pixel, alpha included (32 with 8 alpha bits, 16 with none).
struct GlPixelFormat {
    int colorBits = 0;
    int alphaBits = 0;
    int depthBits = 0;
    int stencilBits = 0;
    int samples = 0;  // multisample samples per pixel; 0 or 1: none
};

// Opens the process-wide display when it is not open yet. False when no EGL display can be
// opened or initialised (LastGlSystemError says why); every call below then fails too.
bool OpenGlDisplay();

// The first pixel format, numbered from 1, that has at least the asked colour, alpha,
// depth and stencil bits (0 asks for none) and exactly the asked multisampling (samples
// above 1 ask for at least that many samples), among those that can draw offscreen with
// OpenGL; the best match first. 0 when none matches.
int ChooseGlPixelFormat(const GlPixelFormat& wanted);
// The bits of pixel format number format into *out. False for a number that names none.
bool DescribeGlPixelFormat(int format, GlPixelFormat* out);

// A new offscreen surface of width x height pixels (each at least 1) in pixel format
// format; 0 on failure (LastGlSystemError says why).
GlSurface CreateGlSurface(int format, int width, int height);
// Frees a surface; it must not be current. False for a surface that is not live.
bool DestroyGlSurface(GlSurface surface);
// The size the surface was made with. False for a surface that is not live.
bool GetGlSurfaceSize(GlSurface surface, int* width, int* height);
// The pixel format a surface was made with, 0 for a surface that is not live.
int GetGlSurfaceFormat(GlSurface surface);

// A new compatibility-profile rendering context for pixel format format that shares
// textures, buffers and display lists with share (0: with none). 0 on failure.
GlContext CreateGlContext(int format, GlContext share);
// Frees a context; a context current on the calling thread is released first. False for a
// context that is not live.
bool DeleteGlContext(GlContext context);

// Makes context current on the calling thread, drawing into and reading from surface.
// Both 0 releases the current context. False on failure; the current context is then
// whatever it was.
bool MakeGlCurrent(GlSurface surface, GlContext context);
// The surface and context current on the calling thread; 0 when none.
GlSurface CurrentGlSurface();
GlContext CurrentGlContext();

// Presents what was drawn into the surface. Offscreen surfaces have one buffer, so this
// only finishes the drawing (what was drawn can be read back at once). False for a surface
// that is not current.
bool SwapGlBuffers(GlSurface surface);

// The entry point of an OpenGL function by name, or null. Names of the other platform's
// window-system layer (beginning with "wgl") have none here.
void* GetGlProcAddress(const char* name);

// A text for the last failure of a call above on the calling thread (the EGL error code
// and its name); "no error" when there was none.
const char* LastGlSystemError();

}  // namespace platform
