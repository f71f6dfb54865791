#pragma once
// The GL check that GL code runs after each call whose failure matters: it reports a call
// made without the main window's context current and any pending GL error, naming the
// source file and line, and never stops the caller.

// When the application has a main window whose context is not current, an ERROR (level 1)
// "Wrong OpenGL context at <file>:<line>"; then a pending glGetError as an ERROR (level 1)
// "<file>:<line> ogl_err:<text of the error>". The GL error is cleared either way.
void CheckGL(const char* file, int line);

#define KGL_CHECK() CheckGL(__FILE__, __LINE__)

// CGLCheckBatch: GL work of many small steps (the allocations and uploads of a frame's
// preparation) checked once. While a batch is open on the thread, the GL check only notes
// the first place it was asked at; when the outermost batch closes, the check runs once,
// naming that place. GL errors stay pending until read, so none is lost; only the place
// named is the first of the batch rather than the call that failed.
class CGLCheckBatch {
public:
    CGLCheckBatch();
    ~CGLCheckBatch();
    CGLCheckBatch(const CGLCheckBatch&) = delete;
    CGLCheckBatch& operator=(const CGLCheckBatch&) = delete;
};
