#pragma once
// Text from outside (a remote server) as it may be shown on the console: a control byte
// would drive the terminal (an escape sequence) or fake a line of its own.

#include "NUK/Str.h"

// The length bytes of text with each control byte (below 32, and 127) written as "\xNN".
nuk::CStr PrintableText(const char* text, unsigned length);
inline nuk::CStr PrintableText(const nuk::CStr& text) { return PrintableText(text.GetText(), text.Length()); }
