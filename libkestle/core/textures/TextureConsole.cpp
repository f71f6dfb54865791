/*
 * Holds one console override and answers it before the running application's console, or null
 * without either.
 */
#include "libkestle/core/textures/TextureConsole.h"

#include "libkestle/core/app/BasicApp.h"

namespace {
IConsole* s_console = nullptr;
}

IConsole* GetTextureConsole() {
    if (s_console != nullptr) return s_console;
    return thisApp != nullptr ? thisApp->GetConsole() : nullptr;
}

void SetTextureConsole(IConsole* console) { s_console = console; }
