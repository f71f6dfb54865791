#pragma once
// Where a read left part of its input out of what it built: the first such place of one load
// stream, kept beyond the stream for callers that must not pass a partial result off as whole.

namespace nuk {
class CVirtualFileSystem;
}

// Room of the word kept for messages, terminator included.
constexpr int kDroppedWordSize = 64;

struct SDroppedInput {
    bool dropped = false;
    // Bytes of the file before the place: in text the white space and comments before the
    // word start there (LineOfText finds the word's line).
    long long offset = 0;
    bool text = false;                   // the narrow text form, where lines can be counted
    char word[kDroppedWordSize] = {};    // the word found there, cut to fit; "" for bytes
};

// The line (from 1) of the first token at or after offset in the text file name, opened
// through vfs: white space and comments from offset on are passed over. 0 when the file
// cannot be read.
long long LineOfText(nuk::CVirtualFileSystem* vfs, const char* name, long long offset);
