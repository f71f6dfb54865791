#pragma once
// Opening a file for reading only when it is a regular file. A device never ends, so a reader
// that loops to the end reads forever, and opening a named pipe blocks until someone writes
// into it: every file the system reads, through any file system, is opened here.

namespace nuk {

class CVirtualFileSystem;

// Opens name for reading through fs. Answers the descriptor, or -1 when fs or name is null,
// the name cannot be opened or it names something other than a regular file. That last case
// is reported as an error "\"name\": not a regular file" unless quiet is set (an existence
// query, a listing), and such a file is never opened: it is checked by name before the open
// and again on the descriptor after it.
int OpenRegularFile(CVirtualFileSystem* fs, const char* name, bool quiet = false);

}  // namespace nuk
