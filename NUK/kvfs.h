#pragma once
// nuk::CFatVirtualFileSystem: the file system over one container file (NUK/kvfs_format.h).
//
// A container holds a tree of files and directories in clusters chained through an
// allocation table, with optional zlib compression per file and an MD5 checksum over the
// whole file. Through this class any stream or loader reads and writes inside a container as
// in a directory; it adds what only a container offers: importing and exporting OS files and
// trees, links, checksums, patch containers and the position of a file inside the container.
//
// The container file is reached through the inherited directory file system, on one
// descriptor of its own. A container is outside input: its header, tables and directory tree
// are checked against the file's real size when it is opened, and a container that fails a
// check is refused with a report; it then opens nothing and lists nothing (IsOpen is false).
// Every walk over clusters and directories is bounded by the container's own size.
//
// Paths inside a container use '/' ('\' is accepted), are compared in lower case, and name
// the root directory with "", "/", "!", "./" or "!/". Names are at most 64 characters.
//
// Threads: opening, closing, every cluster transfer and every zlib call run under the file
// system's lock; one descriptor is used by one thread at a time.

#include "NUK/happystring.h"
#include "NUK/kvfs_format.h"
#include "NUK/vfs_base.h"

namespace nuk {

class CFatNameHash;
class CVFSPatchManager;

class CFatVirtualFileSystem : public CVirtualFileSystem {
    NUK_DECLARE_CLASS()

public:
    // Opens the container file name (an OS path) with the mode bits of NUK/vfs_base.h:
    // VFS_APPEND counts as VFS_WRITE, VFS_CREATE starts a new, empty container (the file is
    // truncated), VFS_NO_CHECKSUM skips the checksum test. An existing container is read and
    // checked; an empty file opened with VFS_WRITE becomes a new container with the default
    // geometry. Failures are reported and leave the container refused (IsOpen false).
    CFatVirtualFileSystem(const char* name, int mode);
    // The older build's members (legacy/ defines them; the current program has neither).
    // Opens or creates a container of the given geometry: an existing one keeps its own
    // ("%s: filesystem already exists\n" when opened for writing). VFS_APPEND is not turned
    // into VFS_WRITE; the name hash starts empty and its side file is deleted.
    CFatVirtualFileSystem(const char* name, int mode, long clusterCount, long clusterSize, int rootEntries);
    // Copies text and its zero into the id area, written back with the header. 0; -1 after a
    // report for a text that does not fit the area.
    int AddIdString(const char* text);
    // Bytes before the first cluster: the header with the id area, the table and the root.
    int GetHeaderLength() const { return dataOffset_; }
    // The id area as it stands (its length: GetIdentificationLength).
    const unsigned char* GetIdentification() const { return identification_; }
    int GetIdentificationLength() const { return identificationLength_; }
    // Closes every descriptor still open and, when opened with VFS_WRITE, writes the tables
    // and the new checksum back.
    ~CFatVirtualFileSystem() override;

    // True when the container was read or created and passed its checks.
    bool IsOpen() const { return valid_; }
    // The description: the container's name and geometry, then its patch list.
    const CStr& GetDescription() const { return description_; }

    // ---- Descriptors (the interface of NUK/vfs_base.h; differences noted) -------------------

    // Opens a file of the container, or of the patch container that overrides its path.
    // useHash allows the name hash for files in subdirectories. -1 for an empty or too long
    // name, a name ending in a separator, a write request on a read-only container, a
    // missing file without VFS_CREATE or VFS_COMPRESSED (with VFS_WRITE), a read-only file
    // opened for writing, a compressed file opened for writing without VFS_TRUNCATE, a
    // linked file opened for writing without VFS_TRUNCATE, or when 99 files are open.
    int Open(const char* name, int mode, bool useHash) override;
    // Writes the file's directory record back when it was open for writing: 0, or -1 when
    // that failed or the descriptor is bad.
    int Close(int fd) override;
    // Needs VFS_READ. Compressed files deliver inflated bytes. The bytes read, or -1.
    int Read(int fd, void* buffer, unsigned count) override;
    // Needs VFS_WRITE. Compressed files store one block per 50000 bytes of each request.
    // The bytes stored (fewer when the container is full), or -1 when none could be.
    int Write(int fd, const void* buffer, unsigned count) override;
    int Flush(int fd) override;  // 0: every write reaches the container file at once
    // In inflated terms for compressed files, in stored terms otherwise.
    int Eof(int fd) override;
    long Tell(int fd) override;
    int Length(int fd) override;
    // Answers 0 on success, not the position. Origin 2 counts back from the end (the
    // position becomes length - offset). Compressed files move forward only by reading, and
    // back only to the start (not while open for writing).
    long Seek(int fd, long offset, int origin) override;
    // One-byte Read: the byte 0-255, or -1 at the end or on error.
    int Getc(int fd) override;
    // One-byte Write: its result, 1 or -1.
    int Putc(int c, int fd) override;
    // A plain Read of size bytes: no line handling, no terminator.
    int Gets(char* buffer, unsigned size, int fd) override;
    int Puts(const char* text, int fd) override;
    // Not supported for the container's own files: reported, answers 0.
    int Ungetc(int fd) override;
    int Peek(int fd) override;

    // ---- Directories ------------------------------------------------------------------------

    // With check set and the directory present, 0; otherwise CreateDir.
    int MakeDir(const char* name, bool check) override;
    // 1 for a file, 2 for a directory, 0 when absent, -1 for an empty name.
    int FileExists(const char* name) override;
    // Lists the root or a directory file. Free records are skipped.
    bool OpenDir(const char* path, const char* mask, SDirectory& dir) override;
    SFileInfo* ReadDir(SDirectory& dir) override;
    // Deletes the matchers and closes the directory file.
    void CloseDir(SDirectory& dir) override;
    bool DirectoryExists(const char* path) override;  // FileExists answers 2

    // ---- Import and export (kvfs_tree.cpp) ----------------------------------------------------

    // Exports the container directory's tree into the OS directory (created when missing).
    // Entries whose names could leave the target are refused and reported. 0 or -1.
    int GetDirectory(const char* containerDir, const char* osDir, bool overwrite) override;
    // Imports the OS directory osDir (+ "/" + containerDir when given) into containerDir
    // (the root when null or ""), files with the open mode given (22 plain, 54 compressed).
    // 0, or the last failure code.
    int AddDirectory(const char* osDir, int mode, const char* containerDir, bool overwrite) override;
    // Imports an OS directory (its contents at the root with atRoot, else under its own
    // name) or an OS file (at the root). 0 for a path that is neither.
    int Add(const char* osPath, int mode, bool atRoot, bool overwrite) override;
    // Exports a container file below osDir (default "./") under its container path, or a
    // directory's (the root's for null or "") contents into osDir. -1 when absent.
    int Extract(const char* containerPath, const char* osDir, bool overwrite) override;

    // ---- Checksum ---------------------------------------------------------------------------

    // MD5 of the container file from offset 44 into digest (16 bytes). With userData set,
    // start(userData, 0, n) is called once and chunk(userData, pieces done, n) after each
    // 256 KB piece, n = length / 262144 + 1; null callbacks are skipped.
    void ComputeChecksum(unsigned char* digest, void* userData, ChecksumCallback start,
                         ChecksumCallback chunk) override;
    void SetChecksum(const unsigned char* digest) override;   // the 16 bytes held in memory
    void GetChecksum(unsigned char* digest) override;
    bool CheckChecksum(const unsigned char* digest) override;  // equal to the held bytes

    // ---- Patches and identity ---------------------------------------------------------------

    // Replaces the patch manager with one over the patch containers in the current directory
    // that match mask (the container's own file first with includeSelf) and rebuilds the
    // description. 0, or -1 when a patch could not be opened or listed.
    int InitPatchManager(const char* mask, bool includeSelf) override;
    bool HasPatches() override;
    const char* GetContainerName() override;
    // The container file's own status, whatever the file: true.
    bool GetFileStat(int fd, SFileStat& stat) override;
    bool GetFileStat(const char* name, SFileStat& stat) override;
    // The file of this container (or of the patch container that serves its path) that Open
    // would open for reading: its container and first cluster, or, empty, its path.
    bool GetFileIdentity(const char* name, SFileIdentity& identity) override;

    // ---- Renames, links and raw access (kvfs_tree.cpp) --------------------------------------

    // Renames an existing directory or file within its directory. False when it is missing,
    // the new name is empty, holds a separator or is longer than 64 characters, the target
    // exists, or rewriting the record failed.
    bool RenameDir(const char* oldPath, const char* newLast) override;
    bool RenameFile(const char* oldPath, const char* newLast) override;
    // Moves a file or directory (creating the target's directories). False when the source
    // is missing, the target exists or is not a valid name, a directory would move into its
    // own tree, or a step failed; a failed move leaves the source as it was.
    bool Rename(const char* oldPath, const char* newPath) override;
    // A raw read handle on the container file placed at the data of a file stored
    // uncompressed in one piece (a patched file's handle comes from its patch container and
    // is not counted). Null on failure.
    WinHandle OpenWinHandle(const char* name, bool count) override;

    // ---- The container's own operations --------------------------------------------------------

    // Copies the container file into descriptor fd of target. 0 or -1.
    virtual int GetFile(const char* containerName, int fd, CVirtualFileSystem* target, bool flag);
    // Imports the OS file osDir/[containerDir/]fileName as [containerDir/]fileName. An
    // existing file is kept without overwrite (answers 0). 0 or -1.
    virtual int AddFile(const char* osDir, const char* fileName, int mode, const char* containerDir,
                        bool overwrite);
    // Creates one directory entry: 0, or -1 when the name exists or the entry cannot be made.
    virtual int CreateDir(const char* name);
    // Gives the data of file source the second name target (which must not exist). 0 or -1.
    virtual int Link(const char* source, const char* target);
    // Byte offset in the container file of the first cluster of a file, -1 when it is empty
    // or cannot be opened.
    virtual int GetFilePosInVFS(const char* name);
    virtual int GetFilePosInVFS(int fd);
    // 0 when the file's clusters are consecutive, 1 when they are not, -1 when it is empty or
    // cannot be opened.
    int IsFragmented(const char* name);
    // 1 when the file is stored compressed, 0 when not, -1 when it cannot be opened.
    int IsCompressed(const char* name);

    // One open descriptor.
    struct FileInfo {
        FileInfo() = default;
        ~FileInfo();
        FileInfo(const FileInfo&) = delete;
        FileInfo& operator=(const FileInfo&) = delete;

        unsigned char* clusterBuffer = nullptr;  // the current cluster (own files only)
        unsigned char* blockBuffer = nullptr;    // one compressed block (compressed files only)
        unsigned char* window = nullptr;         // its inflated bytes (compressed files only)
        int windowEnd = -1;       // inflated bytes in the window
        int windowPosition = -1;  // next of them to deliver
        int uncompressedSize = 0;
        int currentCluster = -1;  // the cluster in clusterBuffer; -1 before the first
        int clusterIndex = -1;    // its index in the chain: position lies in
                                  // [clusterIndex * cluster size, (clusterIndex + 1) * cluster size]
        int position = 0;         // in stored bytes
        int storedSize = 0;
        int mode = 0;
        int flags = 0;
        int firstCluster = -1;
        int rootIndex = -1;       // index of the record in the root directory, -1 elsewhere
        int logicalPosition = 0;  // inflated position of a compressed file
        happystring name;         // last path component, lower case
        happystring directory;    // directory part, lower case; "!" for the root
        int patchFd = -1;         // the descriptor in the patch container serving the file
        CFatVirtualFileSystem* patch = nullptr;  // not owned; null for own files
    };

private:
    static constexpr int kMaxFiles = 100;  // descriptors 1 to 99
    static constexpr int kKindFile = 1;
    static constexpr int kKindDirectory = 2;

    // Holds the file system's lock (recursive) for a scope.
    class CLockScope {
    public:
        explicit CLockScope(CLock* lock) : lock_(lock) { lock_->Enter(); }
        ~CLockScope() { lock_->Leave(); }
        CLockScope(const CLockScope&) = delete;
        CLockScope& operator=(const CLockScope&) = delete;

    private:
        CLock* lock_;
    };

    // Where a looked-up record lives.
    struct SRecordRef {
        SFatDirRecord record;
        int rootIndex;  // -1 for records of subdirectories
    };
    enum ELookup { kFound, kAbsent, kNoDirectory };

    // ---- Reading, creating and writing back the container (kvfs.cpp) ----
    bool ReadContainer(int length);
    // A container that failed to open or to be made: its file closed, its tables freed.
    void Abandon();
    bool CheckTables();
    bool ScanTree();
    bool CreateContainer(int clusterSize = fat::kDefaultClusterSize, int clusterCount = fat::kDefaultClusterCount,
                         int rootEntries = fat::kDefaultRootEntries);
    void WriteMetadata();
    // Reports "\"<container>\": bad filesystem: <reason>" and answers false.
    bool Refuse(const char* format, ...) __attribute__((format(printf, 2, 3)));
    void BuildDescription();
    // Writes the container file's pending bytes, so that other readers of the file see them.
    void SyncContainerFile();

    // ---- Clusters ----
    long long ClusterOffset(int cluster) const;
    bool SeekToCluster(int cluster);  // places the container file at the cluster (under the lock)
    bool ReadCluster(int cluster, unsigned char* buffer);
    bool WriteCluster(int cluster, const unsigned char* buffer);
    // The lowest free cluster, linked after previous (none when -1) as the end of its chain;
    // -1 when none is free.
    int AllocateCluster(int previous);
    // Drops one reference on every cluster of the chain from firstCluster, freeing those
    // left without one. A file's chain ends at a cluster of directory records, which no file
    // owns; a directory's own clusters lose their mark when freed.
    void FreeChain(int firstCluster, bool directory);
    // The cluster after cluster in its chain: -1 at the end, 0 for a broken chain.
    int NextCluster(int cluster) const;

    // ---- Records and paths ----
    // '\' to '/', repeated separators collapsed, lower case, a leading '/' dropped; false
    // when the path is longer than kMaxVfsPath. out holds kMaxVfsPath + 1 bytes.
    static bool MakeContainerPath(const char* raw, char* out);
    // Splits path in place at its last '/': the directory ("" for the root) and the name.
    static void SplitContainerPath(char* path, const char** directory, const char** name);
    static bool NameEquals(const SFatDirRecord& record, const char* name);
    static void SetRecordName(SFatDirRecord& record, const char* name);  // zero-padded, cut at 64
    static bool IsRootName(const char* path);  // a container path naming the root
    bool CheckRecord(const SFatDirRecord& record) const;
    ELookup LookupRecord(const char* directory, const char* name, bool useHash, SRecordRef* out);
    int FindRoot(const char* name) const;
    // Adds record (its name set) to directory: 0 or -1.
    int CreateRecord(const char* directory, const SFatDirRecord& record, SRecordRef* out);
    // Writes record over the one named name in directory; erase writes a free record instead.
    bool RewriteRecord(const char* directory, const char* name, int rootIndex, const SFatDirRecord& record,
                       bool erase);
    void NoteHash(const char* directory, const char* name, const SFatDirRecord& record, bool unique);

    // ---- Descriptors ----
    int OpenKind(const char* path, int mode, int kind, bool useHash);  // path as MakeContainerPath makes it
    int OpenLocked(const char* path, int mode, int kind, bool useHash);
    int TakeDescriptor(FileInfo* file);  // the lowest free descriptor, or -1 (file deleted)
    FileInfo* FindFile(int fd) const;
    int ReadPlain(FileInfo* file, unsigned char* buffer, int count);
    int WritePlain(FileInfo* file, const unsigned char* buffer, int count);
    bool MoveToNextCluster(FileInfo* file, bool forWriting, int bytesToWrite);
    bool SeekPlain(FileInfo* file, int target);
    // Takes back what a failed append stored past size (size <= the stored size): the stored
    // size returns to size, clusters it no longer needs return to the table, and the position
    // moves to size.
    void ForgetGrowth(FileInfo* file, int size);
    int ReadCompressed(FileInfo* file, unsigned char* buffer, int count);
    bool InflateNextBlock(FileInfo* file);
    // Whether inflated or stored bytes follow the record's uncompressed size.
    bool HoldsMoreThanStated(FileInfo* file);
    // Reports a compressed file whose blocks disagree with its record ("holds more data
    // than" or "ends before" its uncompressed size).
    void ReportCompressedMismatch(FileInfo* file, const char* what);
    int WriteCompressed(FileInfo* file, const unsigned char* buffer, int count);
    int SkipCompressed(FileInfo* file, long count);
    void RewindCompressed(FileInfo* file);

    // ---- Whole files and trees (kvfs_tree.cpp) ----
    bool RenameEntry(const char* oldPath, const char* newLast, int kind);
    int ExportDirectory(const char* containerDir, const char* osDir, bool overwrite);
    int ExportFile(const char* containerPath, const char* osFile, bool overwrite, int osMode);
    bool IsSafeName(const char* name, const char* operation) const;

    char name_[256];                // the container's OS path
    CVFSPatchManager* patchManager_;  // owned, or null
    CFatNameHash* nameHash_;        // owned
    int clusterSize_;
    int clusterCount_;
    int allocatedClusters_;
    int rootEntries_;
    int usedRootEntries_;           // one more than the index of the last used root record
    unsigned char checksum_[fat::kChecksumSize];
    int identificationLength_;
    unsigned char identification_[fat::kMaxIdentificationLength];  // written back as read
    SFatEntry* table_;              // clusterCount_ + 1 entries; entry n for cluster n
    SFatDirRecord* root_;           // rootEntries_ records
    int dataOffset_;                // where cluster 1 starts
    int lastCluster_;               // the cluster last transferred, -1 when the offset moved
    int freeHint_;                  // no cluster below it is free
    unsigned char* directoryClusters_;  // clusterCount_ + 1 marks: 1 for a cluster of directory
                                        // records, which no file may write or free
    FileInfo* files_[kMaxFiles];
    int openFiles_;
    int containerFd_;               // in the inherited directory file system
    int mode_;
    unsigned char* workBuffer_;     // one cluster
    SFileStat status_;              // of the container file, taken when it opened
    bool valid_;
};

}  // namespace nuk
