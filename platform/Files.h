#pragma once
// Files and directories as the engine expects them of its original platform, over POSIX.
//
// Paths come from data written on that platform: both '\' and '/' separate components, and a
// component that does not exist as written is found without regard to ASCII letter case
// (ResolvePath). Every function here that takes a path resolves it first; a component that
// matches nothing is kept as written, so new files and directories get the caller's spelling.
// A file about to be created or replaced is the exception: only the folders of its path are
// found without regard to case, and the file is taken at its own name as written
// (ResolvePathForCreate), so that another file whose name differs only in case is never
// written in its place.
// Finding a component without regard to case reads its folder, once per task that shares its
// listings (FolderListingScope, FolderListings.h); a name that exists as written reads none.
//
// Failures answer -1, false or null; the cause is in errno (LastSystemError, Process.h).

#include <cstddef>
#include <cstdint>
#include <cstdio>

namespace platform {

// Longest path this layer hands to the system, terminator included.
constexpr size_t kMaxPath = 4096;

// Writes into out (room bytes) the system path for path: separators become '/', repeated
// separators collapse, and each component missing as written is replaced by the first entry
// of its directory (in byte order) that equals it without regard to case (FindNameWithoutCase,
// FolderListings.h). A trailing separator is kept. Returns false (out = "") when path is null
// or the result does not fit.
bool ResolvePath(const char* path, char* out, size_t room);

// As ResolvePath, for a file about to be created or replaced at path: only its folders are
// looked up without regard to case, and its last component is kept as written (a path that
// ends in a separator names a folder, and resolves whole). Another file whose name differs
// from it only in case is never taken for it, while one that exists as written is (a link
// there included).
bool ResolvePathForCreate(const char* path, char* out, size_t room);

// ---- Low-level descriptors -------------------------------------------------------------

// Open flags; kOpenRead and kOpenWrite together open for both. Files are never translated.
enum : unsigned {
    kOpenRead = 1u,
    kOpenWrite = 2u,
    kOpenCreate = 4u,    // create when missing, with owner read and write permission
    kOpenTruncate = 8u,  // cut to length 0
    kOpenAppend = 16u,   // every write goes to the end of the file
};

// Seek origins.
enum : int { kSeekSet = 0, kSeekCurrent = 1, kSeekEnd = 2 };

// Opens a file (not a directory), as OpenSystemPath opens. A file opened with kOpenCreate or
// kOpenTruncate, which the open may make or empties, is taken at its path as
// ResolvePathForCreate resolves it; any other open finds the file as ResolvePath does (reading,
// writing in place, appending to what is there). Returns the system descriptor, or -1 (also
// when neither kOpenRead nor kOpenWrite is given).
int OpenFile(const char* path, unsigned flags);

// Opens the system path systemPath as it stands (no lookup without regard to case) with the
// open(2) flags systemFlags (O_NONBLOCK aside) and, for a file it creates, the permission bits
// mode. Nothing at the name holds the open but what holds a plain open of a regular file:
// a pipe or another node that would wait for a peer opens or is refused at once (a pipe for
// writing with no reader: ENXIO), while a regular file under another program's lease (a file
// server's oplock or delegation) is waited for, until its holder lets it go or the system's
// lease-break time has passed. The descriptor then reads and writes as a plain open's does,
// waiting as it needs. Returns it, or -1 (errno).
int OpenSystemPath(const char* systemPath, int systemFlags, unsigned mode);

// Creates the file at the system path systemPath, or empties it, for writing (read and write
// for all, less the creation mask), as OpenSystemPath opens it: a pipe with no reader is
// refused at once (ENXIO) rather than waited on. Returns the stream (the caller closes it with
// fclose), or null (errno).
std::FILE* CreateSystemFileStream(const char* systemPath);

// Moves the descriptor's offset. Returns the new offset, or -1.
int64_t SeekFile(int fd, int64_t offset, int origin);

// Reads up to count bytes; returns the bytes read (0 at the end), or -1. Interrupted calls
// are repeated; a short count means the end of the file.
int64_t ReadFile(int fd, void* buffer, size_t count);

// Writes count bytes; returns the bytes written (fewer only when the device is full), or -1.
int64_t WriteFile(int fd, const void* buffer, size_t count);

// Commits written data to the device. Returns 0 or -1.
int CommitFile(int fd);

// Cuts (or extends with zeros) the file to length bytes; the offset stays. Returns 0 or -1.
int TruncateFile(int fd, int64_t length);

// Closes the descriptor. Returns 0 or -1.
int CloseFile(int fd);

// ---- Status ------------------------------------------------------------------------------

struct SFileStatus {
    unsigned mode = 0;       // system mode bits: 0x2000 character device, 0x8000 regular file
    bool isDirectory = false;
    bool isRegular = false;
    bool isCharDevice = false;
    bool isReadOnly = false;  // the owner may not write it
    int64_t size = 0;         // bytes
    uint64_t device = 0;      // device and inode together name the file, whatever its path
    uint64_t inode = 0;
    int64_t changeTime = 0;   // seconds since 1970
    int64_t accessTime = 0;
    int64_t modifyTime = 0;
};

// Status of an open descriptor, or of a path (following links). Return false on failure.
bool StatFile(int fd, SFileStatus* status);
bool StatPath(const char* path, SFileStatus* status);
// Status of the system path as it stands (no lookup without regard to case), following links.
bool StatSystemPath(const char* systemPath, SFileStatus* status);

// ---- Directories and names ---------------------------------------------------------------

// Creates one directory level (mode 0777 less the umask). A folder is found as ResolvePath
// finds it, as a path's folders are: one that exists in another case is there already (-1,
// EEXIST), and the files made below it go into it. Returns 0 or -1.
int MakeDirectory(const char* path);

// Moves a file or directory to a new path, its target taken as ResolvePathForCreate resolves
// it. Never replaces an existing target: answers false (errno EEXIST) when one exists.
bool RenamePath(const char* from, const char* to);

// ---- Raw read handles ----------------------------------------------------------------------

// A read-only handle on an existing file, independent of the descriptor table above.
struct RawFile;

// Opens an existing file for reading. Returns the handle (owned by the caller, released with
// CloseRawFile), or null.
RawFile* OpenRawFile(const char* path);

// Moves the handle's offset; returns the new offset, or -1.
int64_t SeekRawFile(RawFile* file, int64_t offset, int origin);

// Reads up to count bytes; returns the bytes read (0 at the end), or -1.
int64_t ReadRawFile(RawFile* file, void* buffer, size_t count);

// Closes and frees the handle. Returns true on success; null answers false.
bool CloseRawFile(RawFile* file);

}  // namespace platform
