#pragma once
// IGUIConsoleLines: what the window manager needs of the window set as its console: the
// command line last entered there, and a place to write its answers. The terminal control
// serves it; the manager sees only this side, so the framework does not depend on a control.

#include "NUK/Str.h"

class CMLString;

class IGUIConsoleLines {
public:
    // The command last entered in the console window.
    virtual const nuk::CStr& GetConsoleLastCommand() const = 0;
    // Shows text as a line of the console window's output.
    virtual void AddConsoleLine(const CMLString& text) = 0;

protected:
    ~IGUIConsoleLines() = default;
};
