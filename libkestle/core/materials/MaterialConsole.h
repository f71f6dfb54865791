#pragma once
// Where the material managers print: the application's console, or nowhere before the
// application exists. Code that runs the managers without an application may name another.

#include "libkestle/core/app/Console.h"

// The console of the material code's messages, or null.
IConsole* MaterialConsole();

// Sends the material code's messages to console instead of the application's (null: back to
// the application's).
void SetMaterialConsole(IConsole* console);
