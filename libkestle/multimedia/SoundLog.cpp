/*
 * Routes the sound code's messages to a console and turns OpenAL's error state into reports.
 */
#include "libkestle/multimedia/SoundLog.h"

#include <AL/al.h>

#include <atomic>
#include <cstdarg>

#include "NUK/Assert.h"
#include "libkestle/core/app/BasicApp.h"

namespace {
std::atomic<IConsole*> g_soundConsole{nullptr};
}  // namespace

void SetSoundMessageConsole(IConsole* console) { g_soundConsole = console; }

IConsole* GetSoundMessageConsole() {
    // The pointer is loaded once, so the console tested is the one returned even if another thread
    // replaces it meanwhile.
    if (IConsole* console = g_soundConsole.load()) return console;
    CBasicApp* app = GetThisApp();
    return app != nullptr ? app->GetConsole() : nullptr;
}

void SoundPrintf(int msgType, const char* format, ...) {
    IConsole* console = GetSoundMessageConsole();
    if (console == nullptr) return;
    va_list args;
    va_start(args, format);
    console->PrintfList(msgType, 0, format, args);
    va_end(args);
}

// alGetError resets the error state as it reads it, so dropping the result is enough.
void ClearALError() { alGetError(); }

bool CheckALError() {
    const ALenum error = alGetError();
    if (error == AL_NO_ERROR) return true;
    const ALchar* text = alGetString(error);
    NUK_ASSERT_RLS("%s\n", text != nullptr ? text : "unknown OpenAL error");
    return false;
}
