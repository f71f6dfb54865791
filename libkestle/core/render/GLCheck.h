#pragma once
// The GL check that GL code runs after each call whose failure matters: it reports a call
// made without the main window's context current and any pending GL error, naming the
// source file and line, and never stops the caller.

// When the application has a main window whose context is not current, an ERROR (level 1)
// "Wrong OpenGL context at <file>:<line>"; then a pending glGetError as an ERROR (level 1)
// "<file>:<line> ogl_err:<text of the error>". The GL error is cleared either way.
void CheckGL(const char* file, int line);

#define KGL_CHECK() CheckGL(__FILE__, __LINE__)
