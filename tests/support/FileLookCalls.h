#pragma once
// Linked into a test program: stands in front of the system's open, so that a test can watch
// the looks at one name (opens with O_PATH, which open nothing for I/O, only find what the name
// holds), and have another program step in right after such a look (support/FileLookCalls.cpp).
// Off unless set: every call is then the system's own.

namespace test_support {

// From now on the looks at name (as the open is given it) are counted. With pipeAfterLook,
// right after the first of them another program puts a pipe (FIFO) over the file at name, in
// one step, and holds both its ends with a few bytes in it: whatever opens name from then on
// gets the pipe at once, and reads those bytes. The file looked at lives on, nameless, while
// something holds it open. Null stops watching (a pipe put stays).
// With told (a descriptor), one byte is written there as the look numbered tellAt is made.
void WatchLooksAt(const char* name, bool pipeAfterLook, int told = -1, long tellAt = 0);

// The looks at the name watched since WatchLooksAt.
long LooksAtWatchedName();

// The bytes the pipe holds.
constexpr const char kPipeText[] = "a pipe's bytes";

}  // namespace test_support
