#pragma once
// Where the material managers print: the application's console, or nowhere before the
// application exists.

#include "libkestle/core/app/BasicApp.h"
#include "libkestle/core/app/Console.h"

inline IConsole* MaterialConsole() { return thisApp != nullptr ? thisApp->GetConsole() : nullptr; }
