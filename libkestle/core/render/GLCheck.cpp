/*
 * Reports pending GL errors and a wrong current context to the console. CheckGL either runs the
 * check at once or, while a CGLCheckBatch is open on the same thread, only notes the place in that
 * thread's t_batch, and the outermost batch's destructor runs the check later.
 */
#include "libkestle/core/render/GLCheck.h"

#include <GL/gl.h>
#include <GL/glu.h>

#include "libkestle/core/app/BasicApp.h"
#include "libkestle/core/render/BasicOglWnd.h"

namespace {

struct SBatchState {
    int depth = 0;
    const char* file = nullptr;  // the first place asked for a check, null while none was
    int line = 0;
};

thread_local SBatchState t_batch;

void RunCheck(const char* file, int line) {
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

}  // namespace

void CheckGL(const char* file, int line) {
    if (t_batch.depth > 0) {
        if (t_batch.file == nullptr) {
            t_batch.file = file;
            t_batch.line = line;
        }
        return;
    }
    RunCheck(file, line);
}

CGLCheckBatch::CGLCheckBatch() { ++t_batch.depth; }

CGLCheckBatch::~CGLCheckBatch() {
    // An inner batch only lowers the depth, and a batch in which no check was asked for ends
    // without reading the GL error.
    if (--t_batch.depth > 0 || t_batch.file == nullptr) return;
    const char* file = t_batch.file;
    // Cleared so that the next batch on this thread starts with no place noted.
    t_batch.file = nullptr;
    RunCheck(file, t_batch.line);
}
