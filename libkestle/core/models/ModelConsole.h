#pragma once
// Console messages of the model code: they go to the application's console, and are dropped
// while there is no application or console.

class IConsole;

// A typed console message (the message types of Console.h).
void ModelPrintf(int msgType, int level, const char* format, ...) __attribute__((format(printf, 3, 4)));

// Sends the model code's messages to console instead of the application's (null: back to the
// application's). For code that runs the model classes without an application.
void SetModelConsole(IConsole* console);

class LoadStream;

// True when the keyword just read (GetKey answered no id) was the end of the input, or a word
// that the end of the input cut off: a body cut short there is missing its end, not holding an
// unknown keyword.
bool ReachedEndOfInput(LoadStream& s);
