#include "libkestle/core/render/GLCheck.h"

#include <GL/gl.h>
#include <GL/glu.h>

#include "libkestle/core/app/BasicApp.h"
#include "libkestle/core/render/BasicOglWnd.h"

void CheckGL(const char* file, int line) {
    CBasicApp* app = GetThisApp();
    CConsole* console = app != nullptr ? app->GetConsole() : nullptr;
    CBasicOglWnd* mainWnd = app != nullptr ? app->GetMainWnd() : nullptr;
    if (mainWnd != nullptr && !mainWnd->IsContextCurrent())
        CConsole::Printf(console, MT_ERROR, 1, "Wrong OpenGL context at %s:%i\n", file, line);
    const GLenum error = glGetError();
    if (error != GL_NO_ERROR) {
        const GLubyte* text = gluErrorString(error);
        CConsole::Printf(console, MT_ERROR, 1, "%s:%i ogl_err:%s\n", file, line,
                         text != nullptr ? reinterpret_cast<const char*>(text) : "unknown error");
    }
}
