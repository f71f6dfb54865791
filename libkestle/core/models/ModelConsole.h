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

// Right after a GetKey that answered key, where the reader has no place for that keyword and
// fails: a keyword of the installed table (key not -1) is noted as input lost at its place, so
// that the failure names its line (or byte) and its word. A word that no entry holds was noted
// by GetKey itself, and the end of the input has no word to name.
void NoteKeywordOutOfPlace(LoadStream& s, int key);

// Notes a whole number the reader refuses (value, read as the token index of those from the
// byte place on, a NextReadStart or LastReadStart kept before them) as input lost at place,
// named as written: the text is read again for its token (see LoadStream::LookAgain); where it
// cannot be (the binary form), the value's decimal text names it.
void NoteNumberRefused(LoadStream& s, long long place, int index, int value);
