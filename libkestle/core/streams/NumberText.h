#pragma once
// Number text of the token streams.
//
// Reading: a token gives exactly what the C library's atoi and atof give for it (leading
// white space, an optional sign, digits; reading stops at the first other character, and
// a token without digits gives 0); a float is atof's double converted to float. Common
// decimal forms take a fast exact path; everything else goes through strtod.
//
// Writing: a float is written exactly as printf's "%.7g" writes it (the C locale), except
// that every NaN is "nan" whatever its sign bit; an int as plain decimal. Neither allocates; the caller supplies the room.

// Room a written number needs, terminator included.
constexpr int kNumberTextCapacity = 32;

// Answers what atoi(text) answers (strtol's saturated long cut to int). text != 0.
int ParseTokenInt(const char* text);

// Answers (float)atof(text). text != 0.
float ParseTokenFloat(const char* text);

// Writes value as "%.7g" (a NaN as "nan") into out (at least kNumberTextCapacity bytes), terminated.
// Answers the number of characters written, terminator excluded.
int FormatTokenFloat(char* out, float value);

// Writes value in decimal ('-' for negatives, no leading zeros) into out (at least
// kNumberTextCapacity bytes), terminated. Answers the number of characters written.
int FormatTokenInt(char* out, int value);
