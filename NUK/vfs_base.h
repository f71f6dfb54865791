#pragma once
// nuk::CVirtualFileSystem: the one interface through which the engine reads and writes files,
// and its implementation over the directories of the operating system.
//
// A file system hands out int descriptors 1 to 99 (0 is never used, -1 means failure). Each
// open file has a 2048-byte buffer that holds either read-ahead data or written data not yet
// on disk, never both; small reads and writes cost no system call. Open and Close run under
// the file system's lock; one descriptor is used by one thread at a time.
//
// The container file system derives from this class and replaces most operations; the
// operations marked "shared" reach files only through the others and serve both.
//
// Paths may use '/' or '\'; a name that does not exist as written is found without regard to
// letter case (platform/Files.h), except that a file opened with VFS_CREATE or VFS_TRUNCATE
// is taken at its own name as written: only its folders are found without regard to case, so
// that another file whose name differs only in case is never replaced.

#include "NUK/FileIdentity.h"
#include "NUK/Str.h"
#include "NUK/lock.h"
#include "NUK/object.h"

namespace platform {
struct RawFile;
class DirSearch;
}  // namespace platform

namespace nuk {

class CRegExpMask;

// Open mode bits (one set serves both file systems).
enum : int {
    VFS_READ = 1,
    VFS_WRITE = 2,
    VFS_CREATE = 4,       // create when missing (owner read and write permission)
    VFS_APPEND = 8,       // the position starts at the end of the file
    VFS_TRUNCATE = 16,    // cut to length 0
    VFS_COMPRESSED = 32,  // compressed file (containers only; ignored by directories)
    VFS_NO_CHECKSUM = 64, // open a container without its checksum test
};

// A raw read handle on a file, for code that reads it outside the descriptor table.
using WinHandle = platform::RawFile*;

// File status; all fields zero after construction.
struct SFileStat {
    unsigned char isCharDevice = 0;  // the file is a character device
    unsigned char isRegular = 0;     // the file is a regular file
    int changeTime = 0;              // seconds since 1970
    int accessTime = 0;
    int modifyTime = 0;
    int size = 0;                    // bytes
};

// Progress callbacks of ComputeChecksum: (user data, pieces done, pieces in all).
using ChecksumCallback = void (*)(void* userData, int done, int total);

class CVirtualFileSystem : public CObject {
    NUK_DECLARE_CLASS()

public:
    // One directory entry.
    struct SFileInfo {
        char name[256] = {};
        unsigned char isDir = 0;
        unsigned char isPlainFile = 0;
        unsigned char isReadOnly = 0;
        int size = 0;  // bytes
    };

    // A listing in progress, owned by the caller; reusable for another OpenDir. Its
    // destructor ends a listing still open and deletes the matchers.
    struct SDirectory {
        SDirectory() = default;
        ~SDirectory();
        SDirectory(const SDirectory&) = delete;
        SDirectory& operator=(const SDirectory&) = delete;

        platform::DirSearch* search = nullptr;  // the directory search of a directory listing
        int descriptor = -1;                    // a container's directory file, while listed
        int cursor = 0;                         // the next record of a container's root listing
        char path[512] = {};                    // the listed directory with a trailing '/'
        SFileInfo entry;                        // what ReadDir answers
        int firstPending = 0;                   // 1 between OpenDir and the first ReadDir
        unsigned char open = 0;
        CRegExpMask* lowerMatcher = nullptr;    // owned
        CRegExpMask* upperMatcher = nullptr;    // owned
    };

    // An empty table, the description "Virtual file system\n" and a new initialised lock.
    CVirtualFileSystem();
    // Reports and closes every descriptor left open ("not all filehandles are closed") and
    // reports raw handles left open ("there is some windows handle opened").
    ~CVirtualFileSystem() override;
    CVirtualFileSystem(const CVirtualFileSystem&) = delete;
    CVirtualFileSystem& operator=(const CVirtualFileSystem&) = delete;

    // ---- Descriptors ----------------------------------------------------------------------

    // Opens name with the mode bits; useHash matters to containers only. Returns the lowest
    // free descriptor from 1, or -1 (99 files open, neither read nor write, the file missing
    // without VFS_CREATE, or larger than 2 GB - 1). With VFS_APPEND the position is the length.
    virtual int Open(const char* name, int mode, bool useHash);
    // Writes pending bytes and closes. 0, or -1 for a bad descriptor or when the pending
    // bytes or the close failed (the descriptor is released all the same; errno then holds
    // the system's reason for the first of them).
    virtual int Close(int fd);
    // Reads up to count bytes (needs VFS_READ): the bytes read (fewer only at the end), or -1.
    virtual int Read(int fd, void* buffer, unsigned count);
    // Writes count bytes (needs VFS_WRITE): count, fewer when the device took fewer, or -1.
    // When the system refused bytes, errno holds its reason.
    virtual int Write(int fd, const void* buffer, unsigned count);
    // Writes pending bytes and commits the file to the device. 0 or -1.
    virtual int Flush(int fd);
    // 1 when the position equals the length, 0 before (or after) it, -1 for a bad descriptor.
    virtual int Eof(int fd);
    // Moves the position (origin 0 start, 1 current, 2 end); pending bytes are written first.
    // Returns the new position, or -1. The recorded length does not change.
    virtual long Seek(int fd, long offset, int origin);
    virtual long Tell(int fd);   // the position, or -1
    virtual int Length(int fd);  // the length as this descriptor knows it, or -1
    // The next byte as a signed char widened to int (0xFF reads as -1), or -1.
    virtual int Getc(int fd);
    // Writes one byte; answers it as 0-255, or -1.
    virtual int Putc(int c, int fd);
    // Stores bytes up to and including the first line feed, or size bytes, or to the end,
    // then a terminator (buffer holds size + 1 bytes). The bytes stored, or -1.
    virtual int Gets(char* buffer, unsigned size, int fd);
    // Writes text without its terminator: the result of Write, or -1 for a null text.
    virtual int Puts(const char* text, int fd);
    // Moves back one byte and answers it (as Getc does), or -1 at position 0.
    virtual int Ungetc(int fd);
    // The next byte (as Getc does) without consuming it, or -1.
    virtual int Peek(int fd);

    // ---- Directories ------------------------------------------------------------------------

    // Creates one directory level: 0 or -1. With check set, an existing directory is logged
    // ("Directory \"%s\" already exists\n") and answers 0.
    virtual int MakeDir(const char* name, bool check);
    // 1 when name opens for reading, else 0.
    virtual int FileExists(const char* name);
    // Creates every missing level of path (up to 255 characters): 0 or -1.
    virtual int ForceDir(const char* path);
    // Starts a listing of path filtered by mask (null or "" is "*"). False when the path or
    // the mask's expression is too long, the expression does not compile, or the directory
    // cannot be listed. The first entry is returned unfiltered; directories always pass.
    virtual bool OpenDir(const char* path, const char* mask, SDirectory& dir);
    // Turns a file mask into the matcher's expression ('*' becomes ".*", '.' becomes "\.").
    // out holds size bytes with the terminator; false when the expression does not fit.
    // Shared.
    virtual bool MaskToRegExp(const char* mask, char* out, int size);
    // The next entry that passes the mask (owned by dir), or null at the end.
    virtual SFileInfo* ReadDir(SDirectory& dir);
    // Ends the listing; the matchers stay until dir is reused or destroyed.
    virtual void CloseDir(SDirectory& dir);

    // Shared accessors of listing entries; a null entry answers "", 0 or false.
    virtual const char* InfoName(SFileInfo* info);
    virtual int InfoSize(SFileInfo* info);
    virtual bool InfoIsPlainFile(SFileInfo* info);
    virtual bool InfoIsDir(SFileInfo* info);
    virtual bool InfoIsReadOnly(SFileInfo* info);

    // Kept free in the interface; answers 0 in both file systems.
    virtual int Reserved1(const char* a, const char* b, int c);

    // Container export and import (answers 0 here).
    virtual int GetDirectory(const char* containerDir, const char* osDir, bool overwrite);
    // Size of a file (count + 1) or the sum over a directory tree (count + files); else 0.
    virtual long long GetSize(const char* name, int& count);
    virtual int Reserved2(const char* a, const char* b, int c, int d);
    virtual int AddDirectory(const char* osDir, int mode, const char* containerDir, bool overwrite);
    virtual int Add(const char* osPath, int mode, bool atRoot, bool overwrite);
    virtual int Extract(const char* containerPath, const char* osDir, bool overwrite);

    // Container checksums (nothing to do here; CheckChecksum answers true).
    virtual void ComputeChecksum(unsigned char* digest, void* userData, ChecksumCallback start,
                                 ChecksumCallback chunk);
    virtual void SetChecksum(const unsigned char* digest);
    virtual void GetChecksum(unsigned char* digest);
    virtual bool CheckChecksum(const unsigned char* digest);

    // True when path can be listed (OpenDir with "*.*" succeeds); false for "".
    virtual bool DirectoryExists(const char* path);

    // Patch containers (none here).
    virtual int InitPatchManager(const char* mask, bool includeSelf);
    virtual bool HasPatches();
    virtual const char* GetContainerName();  // "" here

    // MD5 of the file's contents into digest (16 bytes). False when the file cannot be opened
    // or read. Shared.
    virtual bool GetFileMD5(const CStr& name, unsigned char* digest);
    // Status of an open file, or of a path. False on failure.
    virtual bool GetFileStat(int fd, SFileStat& stat);
    virtual bool GetFileStat(const char* name, SFileStat& stat);
    // The identity of the regular file that Open(name, VFS_READ) would open, found as Open
    // finds it (one look, no open). False when name finds no regular file.
    virtual bool GetFileIdentity(const char* name, SFileIdentity& identity);

    // Renames an existing directory or file to newLast within its own directory. False when
    // it is missing, the target exists or is longer than 260 characters, or the system refuses.
    virtual bool RenameDir(const char* oldPath, const char* newLast);
    virtual bool RenameFile(const char* oldPath, const char* newLast);
    // Moves a file (creating the target's directory) or a directory. False when the source is
    // missing, the target exists, or the system refuses.
    virtual bool Rename(const char* oldPath, const char* newPath);
    // Copies source over destination, which ends up equal to it. False, after a report, when
    // either cannot be opened; false when a read or write fails. Shared.
    virtual bool CopyFile(const char* source, const char* destination);

    // A raw read handle on an existing file, or null; with count set it is counted as open
    // until CloseWinHandle. Release it with CloseWinHandle.
    virtual WinHandle OpenWinHandle(const char* name, bool count);
    // Lowers the count and closes the handle; true on success. Shared.
    virtual bool CloseWinHandle(WinHandle handle);

    // Reads dir (opened on path) to its end and answers the total size of its plain files
    // and of every subdirectory below it; count rises by the files added. Files that cannot
    // be opened add nothing.
    virtual long long GetDirectorySize(const char* path, SDirectory& dir, int& count);

    // The number of descriptors open now.
    int GetOpenFileCount() const { return openCount_; }

protected:
    // Takes osFd, a system descriptor of a file the caller opened itself (for reading, writing
    // or both, as mode's VFS_READ and VFS_WRITE say), into the table as Open takes a file it
    // opens: the position at its start (its end with VFS_APPEND), the file cut to length 0
    // with VFS_TRUNCATE. The descriptor, or -1 (99 files open, neither read nor write, a file
    // larger than 2 GB - 1, or the cut failed). osFd is the table's from the call on: Close
    // closes it, and a failure closes it at once.
    int OpenSystemFile(int osFd, int mode);
    // Writes the bytes fd holds staged to the system file now, without committing them to
    // the device: 0, or -1 when not all of them reached it (the position then follows what
    // did).
    int WriteThrough(int fd);
    // Cuts the system file of fd to length bytes after writing what is staged; a position
    // beyond it moves to length. 0 or -1.
    int TruncateTo(int fd, int length);

    CLock* lock_;           // owned; a CCriticalSection
    int winHandleCount_;    // raw handles counted open
    CStr description_;      // "Virtual file system\n" here

private:
    static constexpr int kMaxFiles = 100;  // descriptors 1 to 99
    static constexpr int kBufferSize = 2048;

    struct SOpenFile {
        char buffer[kBufferSize];
        int current = 0;    // next byte to read or write, as an index into buffer
        int end = 0;        // end of the valid bytes in buffer
        int osFd = -1;
        unsigned char dirty = 0;  // buffer[0, end) is written data not yet on disk
        unsigned char mode = 0;   // low eight bits of the open mode
        int position = 0;   // the caller's byte position
        int length = 0;     // the file length as this descriptor knows it
    };

    // Open's work under the lock, with room in the table.
    int OpenLocked(const char* name, int mode);
    // Enters the open system descriptor osFd in the table, under the lock, with room in it:
    // the descriptor, or -1 with osFd closed.
    int TakeLocked(int osFd, int mode);
    SOpenFile* FindFile(int fd) const;
    static int WritePending(SOpenFile* file);
    static int DropReadAhead(SOpenFile* file);
    static int Refill(SOpenFile* file);
    static int ReadByte(SOpenFile* file, unsigned char* byte, bool consume);
    // True when destination names the file open as fd (opened from source), so that CopyFile
    // must not truncate it.
    bool IsCopyOntoItself(int fd, const char* source, const char* destination);

    SOpenFile* files_[kMaxFiles];
    int openCount_;
};

}  // namespace nuk

// The process-wide file system over the current directory: created first at start-up and
// deleted last; code that is given no file system uses it. Null until then.
extern nuk::CVirtualFileSystem* g_vfs;
