#pragma once
// Messages of the sound and music code: console lines and OpenAL error checks.

#include "libkestle/core/app/Console.h"

// Where the sound code's console lines go: the console set here, else the application's
// console (none: the line is dropped). Tests route the lines into a console of their own.
void SetSoundMessageConsole(IConsole* console);
IConsole* GetSoundMessageConsole();

// A console line of the sound code (message type, level 0).
void SoundPrintf(int msgType, const char* format, ...) __attribute__((format(printf, 2, 3)));

// Clears OpenAL's error state before a call whose error is checked with CheckALError.
void ClearALError();
// Reads OpenAL's error state; an error is reported as a release assertion with OpenAL's
// text for it. True when there was none.
bool CheckALError();
