#pragma once
// Work on a long array split into pieces: worker threads do the pieces, the calling thread
// takes their results strictly in order.
//
// The text streams use it for large number arrays, whose formatting and parsing cost far
// more than moving the bytes: each piece is done on its own, while the caller hands the
// finished pieces to the file (or checks them) one after another. A piece's result lives in
// a buffer of the caller's choosing; a few pieces are under way at a time, so memory stays
// a small fixed multiple of one piece whatever the length of the array.

#include <functional>

// Number arrays this long and longer are read and written in pieces: below that, starting
// the threads costs more than they save.
constexpr int kNumbersInPieces = 65536;

// Threads that large arrays are worked on with, the calling thread included: the
// processors the process may run on, at most 4; 1 where there is a single one.
int OrderedPieceThreads();

// Runs work(piece, slot) for every piece of [0, pieces) on worker threads and the calling
// thread (on the calling thread alone when there is one piece or one hardware thread), and
// take(piece, slot) on the calling thread for piece 0, 1, 2, ... in turn, each once its work
// is done. slot (0 to
// SlotCount(pieces) - 1) names the buffer a piece's work fills and take reads: no two pieces
// under way share one. take answers false to stop: no piece after it is taken, and pieces
// not yet begun are not worked on. Answers the number of pieces taken.
int RunOrderedPieces(int pieces, const std::function<void(int piece, int slot)>& work,
                     const std::function<bool(int piece, int slot)>& take);

// Buffers RunOrderedPieces uses for a run of the given number of pieces.
int OrderedPieceSlots(int pieces);
