#pragma once
// The console as a terminal: standard output carries the messages exactly as given, in
// colour only when it is a terminal; the status line goes to standard error and only when
// that is a terminal, so neither escape sequences nor status text mix into output that a
// script reads.

#include <cstddef>

namespace platform {

// Console text attributes: foreground bits, then background bits.
constexpr unsigned short kTextBlue           = 0x01;
constexpr unsigned short kTextGreen          = 0x02;
constexpr unsigned short kTextRed            = 0x04;
constexpr unsigned short kTextIntense        = 0x08;
constexpr unsigned short kBackgroundBlue     = 0x10;
constexpr unsigned short kBackgroundGreen    = 0x20;
constexpr unsigned short kBackgroundRed      = 0x40;
constexpr unsigned short kBackgroundIntense  = 0x80;
// Grey on black: the terminal's own colours.
constexpr unsigned short kTextDefault        = kTextRed | kTextGreen | kTextBlue;

bool StandardOutputIsTerminal();
bool StandardErrorIsTerminal();
bool StandardInputIsTerminal();

// Waits for one key press on standard input without echo and discards it; returns at once
// when standard input is not a terminal, so that nothing headless waits for a key.
void WaitForKeyPress();

// Writes length bytes of text to standard output unchanged (no line end added) and flushes;
// returns the number of bytes written. text may be null only when length is 0.
size_t WriteStandardOutput(const char* text, size_t length);

// Switches the colour of what follows on standard output to attribute; kTextDefault
// restores the terminal's own colours. Writes nothing when standard output is not a terminal.
void SetOutputColour(unsigned short attribute);

// Writes the escape sequence for attribute into out (terminated, cut to fit room) and
// returns its length: "\x1b[0m" for kTextDefault, else "\x1b[0;<fg>m" or "\x1b[0;<fg>;<bg>m"
// (the background only when one of its bits is set).
size_t FormatColourSequence(unsigned short attribute, char* out, size_t room);

// Shows the first line of text (up to its first line end) at the top-left corner of the
// terminal on standard error, clearing the rest of that row, and puts the cursor back where
// it was. Writes nothing when standard error is not a terminal or text is null.
void WriteStatusLine(const char* text);

}  // namespace platform
