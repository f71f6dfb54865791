#pragma once
// The older load stream's reader of 4 x 4 matrix arrays.

class LoadStream;

// Reads count matrices into out (16 floats each, column-major): the text form holds each
// matrix row by row (elements 0, 4, 8, 12, 1, 5, ...), the binary form count x 64 bytes in
// storage order. 0 when every matrix was read whole; -1 when the input ends first or a text
// token is no number (the older reader answered 0 whatever it met).
int GetMatricesOlder(LoadStream& s, float* out, unsigned count);
