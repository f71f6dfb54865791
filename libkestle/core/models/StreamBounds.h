#pragma once
// Counts read from a model file are checked against what the rest of the file can hold
// before anything is sized from them: each record is taken at the smallest size it can have
// in the stream's form, so that memory sized from a count stays in proportion to the file.

class LoadStream;

// A number in the text form takes at least one character and the blank that ends it.
constexpr int kTextNumberBytes = 2;

// Whether the rest of s can hold count records of at least textBytes characters each in the
// text form (the blank after the last one may be missing) or binaryBytes bytes each in the
// binary form. False for a negative count.
bool StreamCanHoldRecords(LoadStream& s, long long count, int textBytes, int binaryBytes);

// The most records of at least textBytes characters each (text form) or binaryBytes bytes each
// (binary form) that the rest of s can hold.
long long StreamRecordsHeld(LoadStream& s, int textBytes, int binaryBytes);

// Whether the rest of s can hold count numbers of bytes bytes each in the binary form.
inline bool StreamCanHoldNumbers(LoadStream& s, long long count, int bytes) {
    return StreamCanHoldRecords(s, count, kTextNumberBytes, bytes);
}
