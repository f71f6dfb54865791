#pragma once
// Opening a file the engine reads as outside input (token streams, images, sounds, videos,
// shader sources): only a regular file is opened. A device never ends, so a reader that loops
// to the end reads forever, and opening a named pipe blocks until someone writes into it.

namespace nuk {
class CVirtualFileSystem;
}

// Opens name for reading through vfs (g_vfs when vfs is null). Answers the descriptor, or -1
// when the name cannot be opened or names something other than a regular file; the second
// case is reported as an error "\"name\": not a regular file" and the file is never opened
// (it is checked by name before the open and again on the descriptor after it).
int OpenInputFile(nuk::CVirtualFileSystem* vfs, const char* name);
