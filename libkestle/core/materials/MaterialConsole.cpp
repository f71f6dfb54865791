/*
 * Resolves the message console afresh on each call, an override winning over the application's.
 */
#include "libkestle/core/materials/MaterialConsole.h"

#include "libkestle/core/app/BasicApp.h"

namespace {
// Never deleted here; null means no override.
IConsole* s_console = nullptr;
}

IConsole* MaterialConsole() {
    if (s_console != nullptr) return s_console;
    return thisApp != nullptr ? thisApp->GetConsole() : nullptr;
}

void SetMaterialConsole(IConsole* console) { s_console = console; }
