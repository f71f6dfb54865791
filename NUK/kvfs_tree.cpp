// The operations of the container file system that work on whole files and trees: renames
// and moves, links, import of OS files and directories, export into the OS tree or another
// file system, and the raw position of a file inside the container.

#include "NUK/Assert.h"
#include "NUK/RegularFile.h"
#include "NUK/VFSPatchManager.h"
#include "NUK/kvfs.h"
#include "NUK/kvfs_hash.h"
#include "NUK/vfs_path.h"
#include "platform/Files.h"
#include "platform/FolderListings.h"

#include <climits>
#include <cstdio>
#include <cstring>

namespace nuk {

namespace {

// Piece size of imports and exports.
constexpr int kCopyPiece = 100000;
// Room for OS paths built by imports and exports.
constexpr int kOsPathRoom = 1024;

// printf into out; false when the text does not fit.
bool Join(char* out, int room, const char* format, const char* a, const char* b) {
    // snprintf answers the length the whole text needs, without its terminator, so a length equal
    // to room already means a cut text: a room of 8 holds at most 7 characters.
    const int length = std::snprintf(out, static_cast<size_t>(room), format, a, b);
    return length >= 0 && length < room;
}

bool IsEmpty(const char* text) { return text == nullptr || text[0] == 0; }

// Both the empty name and "!" stand for the root, which has no record of its own to look up or
// create.
bool IsRoot(const char* directory) { return directory[0] == 0 || std::strcmp(directory, "!") == 0; }

bool IsDotName(const char* name) { return std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0; }

// A container path without its leading "!/", which names the root as "" does.
const char* FromRoot(const char* path) { return path[0] == '!' && path[1] == '/' ? path + 2 : path; }

// A valid last component: not empty, at most 64 characters, no separator.
bool IsValidLast(const char* name) {
    const size_t length = std::strlen(name);
    return length > 0 && length <= fat::kMaxNameLength && std::strchr(name, '/') == nullptr &&
           std::strchr(name, '\\') == nullptr;
}

// Copies from one descriptor to another in pieces; answers the bytes copied, -1 when a write
// took fewer bytes than it was given, or kReadFailed when a read failed (the file system has
// reported why): a copy cut short is never a complete one.
constexpr long long kReadFailed = -2;
// The piece must have room for kCopyPiece bytes. A source of 250000 bytes takes reads of 100000,
// 100000 and 50000, and the next read of 0 ends the loop. An empty source answers 0, so callers
// must test for negative values and not for zero.
long long CopyData(CVirtualFileSystem& from, int fromFd, CVirtualFileSystem& to, int toFd, unsigned char* piece) {
    long long total = 0;
    for (;;) {
        const int got = from.Read(fromFd, piece, kCopyPiece);
        if (got < 0) return kReadFailed;
        if (got == 0) return total;
        if (to.Write(toFd, piece, static_cast<unsigned>(got)) != got) return -1;
        total += got;
    }
}

}  // namespace

// ============================================================================ renames and moves

bool CFatVirtualFileSystem::RenameDir(const char* oldPath, const char* newLast) {
    return RenameEntry(oldPath, newLast, kKindDirectory);
}

bool CFatVirtualFileSystem::RenameFile(const char* oldPath, const char* newLast) {
    return RenameEntry(oldPath, newLast, kKindFile);
}

// Renames in place: the record stays in its directory with its cluster chain, and just the name in
// it changes. newLast is therefore a single component and not a path.
bool CFatVirtualFileSystem::RenameEntry(const char* oldPath, const char* newLast, int kind) {
    CLockScope lock(lock_);
    if (oldPath == nullptr || newLast == nullptr) {
        NUK_ASSERT_FATAL("\"%s\": null file name (%s)\n", name_, kind == kKindFile ? "RenameFile" : "RenameDir");
        return false;
    }
    // FileExists answers the kind of entry it finds, so this one comparison refuses a missing
    // entry as well as a file given to RenameDir or a directory given to RenameFile.
    if (!IsValidLast(newLast) || FileExists(oldPath) != kind) return false;
    char target[kMaxVfsPath + 1];
    // The new name is tried as a full path in the old directory, because a second record of that
    // name would make lookups ambiguous. Renaming an entry to the name it already has fails here
    // too.
    if (!ReplaceFileName(oldPath, newLast, target, kMaxVfsPath) || FileExists(target) != 0) return false;

    char path[kMaxVfsPath + 1];
    if (!MakeContainerPath(oldPath, path)) return false;
    const char* directory;
    const char* name;
    SplitContainerPath(path, &directory, &name);
    SRecordRef ref;
    if (LookupRecord(directory, name, kind == kKindFile, &ref) != kFound) return false;
    // The change is made on a copy: ref.record keeps the old state, which NoteHash needs below.
    SFatDirRecord renamed = ref.record;
    char lowered[kMaxVfsPath + 1];
    // The new name goes through the same conversion as the paths used for lookups, so the stored
    // name has the form that later lookups compare with.
    MakeContainerPath(newLast, lowered);
    SetRecordName(renamed, lowered);
    // The rewrite is the rename: when it fails, so does the rename.
    if (!RewriteRecord(directory, name, ref.rootIndex, renamed, false)) return false;
    // Renaming a file touches one path, but renaming a directory changes the path of everything
    // below it, so the whole name table is emptied instead of one entry being adjusted.
    if (kind == kKindFile) NoteHash(directory, name, ref.record, false);
    else if (nameHash_ != nullptr) nameHash_->Clear();
    return true;
}

// Moves an entry by making a second record for the same chain under the new path and then dropping
// the old one. No file data is copied, so the cost does not depend on the size of the file.
bool CFatVirtualFileSystem::Rename(const char* oldPath, const char* newPath) {
    // Records and the table change in several steps: no other thread may see them halfway.
    CLockScope lock(lock_);
    if (oldPath == nullptr || newPath == nullptr) {
        NUK_ASSERT_FATAL("\"%s\": null file name (Rename)\n", name_);
        return false;
    }
    const int kind = FileExists(oldPath);
    if (kind != kKindFile && kind != kKindDirectory) return false;
    char source[kMaxVfsPath + 1];
    char target[kMaxVfsPath + 1];
    if (!MakeContainerPath(oldPath, source) || !MakeContainerPath(newPath, target)) return false;
    size_t length = std::strlen(target);
    // A closing slash would leave the split below with an empty last component: "maps/old/" is
    // handled as "maps/old".
    if (length > 0 && target[length - 1] == '/') target[--length] = 0;
    // An existing target is refused, not replaced; a caller who wants to overwrite has to delete
    // it first.
    if (IsRootName(target) || FileExists(target) != 0) return false;
    length = std::strlen(source);
    if (length > 0 && source[length - 1] == '/') source[--length] = 0;
    // A directory moved into its own tree would be reachable from nowhere, however the root
    // is spelt in either path.
    const char* sourceFromRoot = FromRoot(source);
    const char* targetFromRoot = FromRoot(target);
    // The slash test keeps mere name prefixes apart. Moving "data" to "data/old" finds '/' at
    // index 4 and is refused, while "data2/old" has '2' there and may go on.
    const size_t sourceLength = std::strlen(sourceFromRoot);
    if (kind == kKindDirectory && std::strncmp(targetFromRoot, sourceFromRoot, sourceLength) == 0 &&
        targetFromRoot[sourceLength] == '/')
        return false;

    const char* oldDirectory;
    const char* oldName;
    SplitContainerPath(source, &oldDirectory, &oldName);
    SRecordRef from;
    if (LookupRecord(oldDirectory, oldName, kind == kKindFile, &from) != kFound) return false;
    char targetDirectory[kMaxVfsPath + 1];
    std::memcpy(targetDirectory, target, std::strlen(target) + 1);
    const char* newDirectory;
    const char* newName;
    SplitContainerPath(targetDirectory, &newDirectory, &newName);
    if (!IsValidLast(newName)) return false;
    // Missing parent directories are made after the source lookup, so a move with a missing source
    // creates none. Directories made here stay even when a later step fails.
    if (!IsRoot(newDirectory) && !DirectoryExists(newDirectory) && ForceDir(newDirectory) != 0) return false;

    // The target receives the data before the source record goes, and the source stays when
    // the target cannot be made: at every step some record holds the chain.
    SFatDirRecord moved = from.record;
    SetRecordName(moved, newName);
    SRecordRef to;
    // Up to this point the source record is untouched, so a failure here needs no undoing.
    if (CreateRecord(newDirectory, moved, &to) != 0) return false;
    // The last argument set to true drops the record. When the old one cannot be dropped, the new
    // one is taken back: a move does not raise the reference counts, so two records left on one
    // chain would hold it with a count meant for one.
    if (!RewriteRecord(oldDirectory, oldName, from.rootIndex, moved, true)) {
        RewriteRecord(newDirectory, newName, to.rootIndex, moved, true);
        return false;
    }
    if (kind == kKindFile) {
        // The old path leaves the name table and the new one enters it. Without both steps a
        // lookup by name could still find the file at its old place.
        NoteHash(oldDirectory, oldName, from.record, false);
        NoteHash(newDirectory, newName, moved, true);
    } else if (nameHash_ != nullptr) {
        nameHash_->Clear();
    }
    return true;
}

// ============================================================================ links

int CFatVirtualFileSystem::Link(const char* source, const char* target) {
    // Makes target a second name for the data of source. Both records start at the same first
    // cluster, and the reference counts of the chain tell how many hold it, so that freeing one
    // name leaves the data to the other.
    CLockScope lock(lock_);
    if (source == nullptr || target == nullptr) {
        NUK_ASSERT_FATAL("\"%s\": null file name (Link)\n", name_);
        return -1;
    }
    const int from = Open(source, VFS_READ, true);
    if (from < 0) return -1;
    FileInfo* original = files_[from];
    if (original->patch != nullptr) {  // another container's data cannot be shared
        Close(from);
        return -1;
    }
    // A file without stored bytes has no chain, so there is nothing whose references could be
    // counted.
    if (original->storedSize == 0 || original->firstCluster == fat::kNoCluster) {
        log_printf("Nelze linkovat soubor s nulovou velikosti\n");
        Close(from);
        return -1;
    }
    // The target must be a new name: an existing file would have a chain of its own, which the
    // assignments below would drop without freeing it.
    const int to = FileExists(target) == 0 ? Open(target, VFS_READ | VFS_WRITE | VFS_CREATE, true) : -1;
    if (to < 0 || files_[to]->patch != nullptr) {
        if (to >= 0) Close(to);
        Close(from);
        return -1;
    }
    FileInfo* copy = files_[to];
    // The new descriptor takes over the description of the data, flags included, since the shared
    // bytes can be read correctly only with the same compression flag and sizes.
    copy->flags = original->flags;
    copy->firstCluster = original->firstCluster;
    copy->storedSize = original->storedSize;
    copy->uncompressedSize = original->uncompressedSize;
    // One more reference on every cluster of the chain (a chain never has more clusters
    // than the table). A count read from the file may already stand at the top of its range,
    // where it stays: such a cluster is never freed, which is safe.
    int steps = 0;
    for (int cluster = original->firstCluster; cluster >= 1 && steps < clusterCount_;
         cluster = NextCluster(cluster), ++steps)
        if (table_[cluster].refCount < INT_MAX) ++table_[cluster].refCount;
    // The counts go up before the new file is closed, so its record does not come to refer to
    // clusters that are still counted for the source alone.
    const bool closed = Close(to) == 0;
    // The link did not come about, so its references are given back by the same walk. The source
    // descriptor is still open here, because original supplies the start of the chain.
    if (!closed) {
        steps = 0;
        for (int cluster = original->firstCluster; cluster >= 1 && steps < clusterCount_;
             cluster = NextCluster(cluster), ++steps)
            if (table_[cluster].refCount > 0) --table_[cluster].refCount;
    }
    // Close(from) stands first in the condition so that it runs in either case; the other way
    // round, a failed target would leave the source descriptor open.
    if (Close(from) != 0 || !closed) {
        log_printf("Chyba pri linkovani, closing file\n");
        return -1;
    }
    return 0;
}

// ============================================================================ import

int CFatVirtualFileSystem::AddFile(const char* osDir, const char* fileName, int mode, const char* containerDir,
                                   bool overwrite) {
    // containerDir serves on both sides: with "data", "maps" and "a.txt" the OS file
    // data/maps/a.txt becomes maps/a.txt in the container. Without it the file is taken from osDir
    // itself and put at the root.
    if (osDir == nullptr || fileName == nullptr) {
        NUK_ASSERT_FATAL("\"%s\": null file name (AddFile)\n", name_);
        return -1;
    }
    const bool inDirectory = !IsEmpty(containerDir);
    char osPath[kOsPathRoom];
    char osFolder[kOsPathRoom];
    bool fits = !inDirectory || Join(osFolder, sizeof osFolder, "%s/%s", osDir, containerDir);
    if (!inDirectory) std::snprintf(osFolder, sizeof osFolder, "%s", osDir);
    // With an empty folder the name stands alone, since joining it with a slash would give
    // "/a.txt", a file in the OS root. The format "%s%s" with an empty part lets Join check a
    // single text for length.
    fits = fits && (osFolder[0] != 0 ? Join(osPath, sizeof osPath, "%s/%s", osFolder, fileName)
                                     : Join(osPath, sizeof osPath, "%s%s", "", fileName));
    char containerName[kMaxVfsPath + 1];
    fits = fits && (inDirectory ? Join(containerName, sizeof containerName, "%s/%s", containerDir, fileName)
                                : Join(containerName, sizeof containerName, "%s%s", "", fileName));
    if (!fits) {
        log_printf("Can't open file '%s' (AddFile)\n", fileName);
        return -1;
    }
    CVirtualFileSystem files;
    const int from = OpenRegularFile(&files, osPath);
    if (from < 0) {
        log_printf("Can't open file '%s' (AddFile)\n", osPath);
        return -1;
    }
    if (inDirectory && !DirectoryExists(containerDir)) ForceDir(containerDir);
    // Without overwrite an existing name is skipped and counts as success, so importing a tree a
    // second time adds what is new and does not report the rest as failures.
    if (FileExists(containerName) != 0) {
        if (!overwrite) {
            log_printf("File \"%s\" already exists\n", containerName);
            files.Close(from);
            return 0;
        }
        log_printf("File \"%s\" already exists and will be overwriten...\n", containerName);
    }
    // The mode goes to Open unchanged, so it is up to the caller to ask for writing and creation,
    // and for truncation when a longer old file may be replaced by a shorter one.
    const int to = Open(containerName, mode, false);
    if (to < 0) {
        log_printf("Can't create VFS file '%s' (AddFile)\n", containerName);
        files.Close(from);
        return -1;
    }
    if (inDirectory) log_printf("Adding file %s/%s\n", containerDir, fileName);
    else log_printf("Adding file %s\n", fileName);
    unsigned char* piece = new unsigned char[kCopyPiece];
    const bool copied = piece != nullptr && CopyData(files, from, *this, to, piece) >= 0;
    delete[] piece;
    files.Close(from);
    // The target is closed after a failed copy too, and a failing Close makes the import fail even
    // when every piece was written.
    const bool closed = Close(to) == 0;
    return copied && closed ? 0 : -1;
}

// Imports the folder osDir/containerDir into containerDir. The recursion keeps osDir and lengthens
// containerDir: with "data" and "maps", a subfolder "old" is handled as "data" and "maps/old",
// which lists data/maps/old.
int CFatVirtualFileSystem::AddDirectory(const char* osDir, int mode, const char* containerDir, bool overwrite) {
    if (osDir == nullptr) {
        NUK_ASSERT_FATAL("\"%s\": null dir name (AddDirectory)\n", name_);
        return -1;
    }
    platform::FolderListingScope listings;  // one read of an OS folder for every file taken from it
    const bool inDirectory = !IsEmpty(containerDir);
    char listed[kOsPathRoom];
    if (inDirectory ? !Join(listed, sizeof listed, "%s/%s", osDir, containerDir)
                    : !Join(listed, sizeof listed, "%s%s", osDir, "")) {
        log_printf("Can't open directory '%s' (AddDirectory)\n", osDir);
        return -1;
    }
    CVirtualFileSystem files;
    SDirectory dir;
    if (!files.OpenDir(listed, "*", dir)) {
        log_printf("Can't open directory '%s' (AddDirectory)\n", listed);
        return -1;
    }
    if (inDirectory) {
        // An existing directory is no error: the imported files are merged into it, and overwrite
        // decides about each name that is already taken.
        if (DirectoryExists(containerDir)) {
            log_printf("VFS directory '%s' already exists (AddDirectory)\n", containerDir);
        } else if (ForceDir(containerDir) != 0) {
            log_printf("Can't create VFS directory '%s' (AddDirectory)\n", containerDir);
            files.CloseDir(dir);
            return -1;
        }
    }
    // A failed entry does not end the loop. The remaining entries are still imported, and the
    // result keeps the code of the last failure.
    int result = 0;
    char child[kMaxVfsPath + 1];
    while (SFileInfo* info = files.ReadDir(dir)) {
        const char* name = files.InfoName(info);
        if (files.InfoIsDir(info)) {
            // Following "." would list the same folder over and over, and ".." would climb out of
            // the imported tree.
            if (IsDotName(name)) continue;
            // A tree deeper than a container path can hold ends here.
            const bool fits = inDirectory ? Join(child, sizeof child, "%s/%s", containerDir, name)
                                          : Join(child, sizeof child, "%s%s", name, "");
            const int added = fits ? AddDirectory(osDir, mode, child, overwrite) : -1;
            if (added != 0) result = added;
        } else if (files.InfoIsPlainFile(info)) {
            const int added = AddFile(osDir, name, mode, inDirectory ? containerDir : nullptr, overwrite);
            if (added != 0) result = added;
        }
    }
    files.CloseDir(dir);
    return result;
}

int CFatVirtualFileSystem::Add(const char* osPath, int mode, bool atRoot, bool overwrite) {
    if (osPath == nullptr) {
        NUK_ASSERT_FATAL("\"%s\": null file name (Add)\n", name_);
        return -1;
    }
    platform::FolderListingScope listings;  // one read of an OS folder for every look at osPath
    char path[kOsPathRoom];
    if (!NormalizePath(osPath, path, sizeof path - 1)) return -1;
    CVirtualFileSystem files;
    char folder[kOsPathRoom];
    char last[kOsPathRoom];
    const char* slash = std::strrchr(path, '/');
    // Cuts the path at its last slash: "data/maps/a.txt" gives the folder "data/maps" and the last
    // part "a.txt". Without a slash the folder is empty and the whole path is the last part.
    std::snprintf(folder, sizeof folder, "%.*s", slash != nullptr ? static_cast<int>(slash - path) : 0, path);
    // For "/a.txt" the cut leaves an empty folder, which would mean the current one, so the OS
    // root is put back.
    if (slash == path) std::snprintf(folder, sizeof folder, "/");
    std::snprintf(last, sizeof last, "%s", slash != nullptr ? slash + 1 : path);
    if (files.DirectoryExists(path)) {
        log_printf("Adding directory \"%s\"\n", osPath);
        // With atRoot the contents of the folder land directly at the container root; otherwise
        // they land in a directory named after its last component. An empty folder becomes "."
        // there because AddDirectory joins its two parts with a slash.
        if (atRoot) return AddDirectory(path, mode, nullptr, overwrite);
        return AddDirectory(folder[0] != 0 ? folder : ".", mode, last, overwrite);
    }
    if (files.FileExists(path)) {
        log_printf("Adding file \"%s\"\n", osPath);
        // A single file goes to the container root under its last component, whatever folder it
        // came from.
        return AddFile(folder, last, mode, nullptr, overwrite);
    }
    return 0;
}

// ============================================================================ export

int CFatVirtualFileSystem::GetFile(const char* containerName, int fd, CVirtualFileSystem* target, bool /*flag*/) {
    // Writes the contents to fd, which the caller has opened on target and must close; here the
    // container side alone is opened and closed.
    if (target == nullptr) {
        NUK_ASSERT_FATAL("null file system(GetFile)\n");
        return -1;
    }
    if (containerName == nullptr) {
        NUK_ASSERT_FATAL("\"%s\": null file name (GetFile)\n", name_);
        return -1;
    }
    const int from = Open(containerName, VFS_READ, true);
    if (from < 0) {
        log_printf("Can't open VFS file '%s' (GetFile)\n", containerName);
        return -1;
    }
    log_printf("Extracting %s\n", containerName);
    unsigned char* piece = new unsigned char[kCopyPiece];
    const long long copied = piece != nullptr ? CopyData(*this, from, *target, fd, piece) : kReadFailed;
    delete[] piece;
    Close(from);
    // Only a short write is reported here: the file system has already reported a failed read, and
    // both make the method fail.
    if (copied == -1) NUK_ASSERT_FATAL("\"%s\": error while writing to file (GetFile)\n", containerName);
    return copied >= 0 ? 0 : -1;
}

bool CFatVirtualFileSystem::IsSafeName(const char* name, const char* operation) const {
    // A name from the container becomes part of an OS path: it must stay one component.
    if (name[0] != 0 && !IsDotName(name) && std::strchr(name, '/') == nullptr && std::strchr(name, '\\') == nullptr)
        return true;
    NUK_ASSERT_FATAL("\"%s\": unsafe name \"%s\" refused (%s)\n", name_, name, operation);
    return false;
}

int CFatVirtualFileSystem::GetDirectory(const char* containerDir, const char* osDir, bool overwrite) {
    if (osDir == nullptr) {
        NUK_ASSERT_FATAL("\"%s\": null dir name (GetDirectory)\n", name_);
        return -1;
    }
    return ExportDirectory(containerDir != nullptr ? containerDir : "", osDir, overwrite);
}

// Exports one directory and calls itself for those below it, lengthening the container path and
// the OS path by the same name at each level.
int CFatVirtualFileSystem::ExportDirectory(const char* containerDir, const char* osDir, bool overwrite) {
    platform::FolderListingScope listings;  // one read of an OS folder for every file written there
    SDirectory dir;
    if (!OpenDir(containerDir, "*", dir)) {
        log_printf("Can't open VFS directory '%s' (GetDirectory)\n", containerDir);
        return -1;
    }
    CVirtualFileSystem files;
    if (!files.DirectoryExists(osDir) && files.ForceDir(osDir) != 0) {
        log_printf("Can't create directory '%s' (GetDirectory)\n", osDir);
        CloseDir(dir);
        return -1;
    }
    // For each spelling of the root the children are addressed by their bare names; otherwise "!/"
    // and "maps" would be joined to "!//maps".
    const bool root = IsEmpty(containerDir) || std::strcmp(containerDir, "/") == 0 ||
                      std::strcmp(containerDir, "!") == 0 || std::strcmp(containerDir, "./") == 0 ||
                      std::strcmp(containerDir, "!/") == 0;
    int result = 0;
    char containerPath[kMaxVfsPath + 1];
    char osPath[kOsPathRoom];
    while (SFileInfo* info = ReadDir(dir)) {
        const char* name = info->name;
        // A refused name is left out and makes the result -1, but the other entries of the
        // directory are still exported.
        if (!IsSafeName(name, "GetDirectory")) {
            result = -1;
            continue;
        }
        const bool fits = (root ? Join(containerPath, sizeof containerPath, "%s%s", name, "")
                                : Join(containerPath, sizeof containerPath, "%s/%s", containerDir, name)) &&
                          Join(osPath, sizeof osPath, "%s/%s", osDir, name);
        if (!fits) {
            result = -1;
            continue;
        }
        if (info->isDir) {
            if (ExportDirectory(containerPath, osPath, overwrite) != 0) result = -1;
        } else if (info->isPlainFile) {
            // Truncation matters when a file is overwritten: without it, the tail of a longer old
            // file would remain behind the new contents.
            const int exported = ExportFile(containerPath, osPath, overwrite, VFS_WRITE | VFS_CREATE | VFS_TRUNCATE);
            if (exported == 1) {  // an existing file without overwrite ends the export
                CloseDir(dir);
                return -1;
            }
            if (exported != 0) result = -1;
        } else {
            log_printf("error: file \"%s\" is not a file or directory\n", containerPath);
        }
    }
    CloseDir(dir);
    return result;
}

// Writes the container file to the OS file osFile opened with osMode. 0, -1 on failure, or 1
// when the file exists and may not be overwritten.
int CFatVirtualFileSystem::ExportFile(const char* containerPath, const char* osFile, bool overwrite, int osMode) {
    CVirtualFileSystem files;
    // The open that creates the file takes it at its own name as written: only a file there is
    // the one it replaces, not another whose name differs only in case.
    char target[platform::kMaxPath];
    platform::SFileStatus existing;
    if (platform::ResolvePathForCreate(osFile, target, sizeof target) && platform::StatSystemPath(target, &existing) &&
        existing.isRegular) {
        if (!overwrite) {
            log_printf("File \"%s\" already exists.\n", osFile);
            return 1;
        }
        log_printf("File \"%s\" already exists and will be overwriten\n", osFile);
    }
    const int to = files.Open(osFile, osMode, false);
    if (to < 0) {
        log_printf("Can't create file \"%s\"\n", osFile);
        return -1;
    }
    const int result = GetFile(containerPath, to, &files, false);
    // The file counts as exported only once it has been closed without error, so a failing Close
    // overrides a successful copy.
    if (files.Close(to) != 0) return -1;
    return result;
}

int CFatVirtualFileSystem::Extract(const char* containerPath, const char* osDir, bool overwrite) {
    // A file keeps its container path below osDir, while a directory does not: with "out" as
    // osDir, the file "maps/a.txt" becomes out/maps/a.txt, but the contents of the directory
    // "maps" land directly in out.
    platform::FolderListingScope listings;  // one read of an OS folder for every look at the file's path
    if (IsEmpty(osDir)) osDir = "./";
    if (IsEmpty(containerPath)) return ExportDirectory("", osDir, overwrite);
    const int kind = FileExists(containerPath);
    if (kind == 2) return ExportDirectory(containerPath, osDir, overwrite);
    if (kind != 1) return -1;

    // The file lands below osDir under its container path: every component must stay inside.
    char path[kMaxVfsPath + 1];
    if (!MakeContainerPath(containerPath, path)) return -1;
    char component[kMaxVfsPath + 1];
    // Checks the path piece by piece: for "maps/a.txt" first "maps", then "a.txt". The slash is
    // stepped over only where there was one, so start stops on the terminator at the end.
    for (const char* start = path; *start != 0;) {
        const char* end = std::strchr(start, '/');
        const size_t length = end != nullptr ? static_cast<size_t>(end - start) : std::strlen(start);
        std::memcpy(component, start, length);
        component[length] = 0;
        if (!IsSafeName(component, "Extract")) return -1;
        start += length + (end != nullptr ? 1 : 0);
    }
    char osFile[kOsPathRoom];
    const size_t dirLength = std::strlen(osDir);
    // osDir cannot be empty here because an empty one was replaced by "./" above, so indexing its
    // last character is valid.
    const bool separated = osDir[dirLength - 1] == '/' || osDir[dirLength - 1] == '\\';
    if (!Join(osFile, sizeof osFile, separated ? "%s%s" : "%s/%s", osDir, path)) return -1;
    char folder[kOsPathRoom];
    // The folders of the container path may not exist in the OS yet, and opening the file creates
    // the file but not its folders.
    SplitPath(osFile, folder, nullptr, nullptr, sizeof folder, 0, 0);
    CVirtualFileSystem files;
    if (folder[0] != 0 && !files.DirectoryExists(folder) && files.ForceDir(folder) != 0) {
        log_printf("Can't create file \"%s\"\n", osFile);
        return -1;
    }
    const int exported = ExportFile(path, osFile, overwrite, VFS_READ | VFS_WRITE | VFS_CREATE | VFS_TRUNCATE);
    // The 1 that ExportFile answers for an existing file becomes -1, so callers see a refused
    // overwrite as a failure.
    return exported == 0 ? 0 : -1;
}

// ============================================================================ positions and raw access

int CFatVirtualFileSystem::GetFilePosInVFS(int fd) {
    // Answers the byte offset of the first cluster in the container file, or -1 when there is
    // none. It gives the start alone: whether the rest follows without gaps has to be asked of
    // IsFragmented.
    FileInfo* file = FindFile(fd);
    if (file == nullptr) return -1;
    // A file taken from a patch lies in the container of the patch, so the offset answered here
    // counts from the start of that file and not of this one.
    if (file->patch != nullptr) return file->patch->GetFilePosInVFS(file->patchFd);
    if (file->storedSize == 0 || file->firstCluster == fat::kNoCluster) return -1;
    // Valid cluster numbers run from 1 to allocatedClusters_; an offset computed from another
    // number would point outside the stored data.
    if (file->firstCluster < 1 || file->firstCluster > allocatedClusters_) {
        NUK_ASSERT_FATAL("\"%s\": bad number of cluster", name_);
        return -1;
    }
    return static_cast<int>(ClusterOffset(file->firstCluster));
}

int CFatVirtualFileSystem::GetFilePosInVFS(const char* name) {
    if (name == nullptr) {
        NUK_ASSERT_FATAL("\"%s\": null file name (GetFilePosInVFS)\n", name_);
        return -1;
    }
    const int fd = Open(name, VFS_READ, true);
    if (fd < 0) return -1;
    const int position = GetFilePosInVFS(fd);
    Close(fd);
    return position;
}

// Answers 0 for one unbroken run of clusters, 1 for a broken one and -1 when the file cannot be
// opened or is empty. A patch that holds the name answers in place of this container.
int CFatVirtualFileSystem::IsFragmented(const char* name) {
    if (name != nullptr && patchManager_ != nullptr) {
        if (CFatVirtualFileSystem* patch = patchManager_->Lookup(name)) return patch->IsFragmented(name);
    }
    const int fd = name != nullptr ? Open(name, VFS_READ, true) : -1;
    if (fd < 0) {
        log_printf("Can't open file %s (IsFragmented)\n", name != nullptr ? name : "");
        return -1;
    }
    const FileInfo* file = files_[fd];
    int result = 0;
    if (file->storedSize == 0 || file->firstCluster == fat::kNoCluster) {
        log_printf("File %s has zero size (IsFragmented)\n", name);
        result = -1;
    } else {
        // Every cluster of the stored bytes must follow the one before it.
        const int clusters = (file->storedSize - 1) / clusterSize_ + 1;
        int cluster = file->firstCluster;
        // A chain 5, 6, 9 passes the first comparison and fails the second, where 7 was expected.
        // A file of one cluster skips the loop and counts as unbroken.
        for (int i = 1; i < clusters && result == 0; ++i) {
            const int next = NextCluster(cluster);
            if (next != cluster + 1) result = 1;
            cluster = next;
        }
    }
    Close(fd);
    return result;
}

int CFatVirtualFileSystem::IsCompressed(const char* name) {
    if (name != nullptr && patchManager_ != nullptr) {
        if (CFatVirtualFileSystem* patch = patchManager_->Lookup(name)) return patch->IsCompressed(name);
    }
    const int fd = name != nullptr ? Open(name, VFS_READ, true) : -1;
    if (fd < 0) {
        log_printf("Can't open file %s (IsCompressed)\n", name != nullptr ? name : "");
        return -1;
    }
    const int result = (files_[fd]->flags & fat::FAT_COMPRESSED) ? 1 : 0;
    Close(fd);
    return result;
}

// Opens the container file itself and places the handle on the first byte of the named file. The
// handle knows nothing of where that file ends, so its user must stop at the file size, and the
// user also has to close it.
WinHandle CFatVirtualFileSystem::OpenWinHandle(const char* name, bool count) {
    if (name == nullptr) {
        NUK_ASSERT_FATAL("\"%s\": null file name (OpenWinHandle)\n", name_);
        return nullptr;
    }
    if (patchManager_ != nullptr) {
        if (CFatVirtualFileSystem* patch = patchManager_->Lookup(name)) return patch->OpenWinHandle(name, false);
    }
    if (FileExists(name) != 1) {
        log_printf("File %s doesn't exist (OpenWinHandle)\n", name);
        return nullptr;
    }
    // Plain reads through the handle run straight on, so the clusters must lie in order and the
    // bytes must be stored uncompressed. The answer -1 is refused as well, which rules out empty
    // files.
    if (IsFragmented(name) != 0) {
        log_printf("File %s is fragmented (OpenWinHandle)\n", name);
        return nullptr;
    }
    if (IsCompressed(name) != 0) {
        log_printf("File %s is compressed (OpenWinHandle)\n", name);
        return nullptr;
    }
    const int position = GetFilePosInVFS(name);
    if (position < 0) {
        log_printf("Can't identify position of the file \"%s\" in VFS (OpenWinHandle)\n", name);
        return nullptr;
    }
    // The new handle reads the container file directly, past the state kept in this object, so
    // pending changes have to reach the file first.
    SyncContainerFile();
    WinHandle handle = platform::OpenRawFile(name_);
    if (handle == nullptr) {
        log_printf("Can't open file %s in VFS (OpenWinHandle)\n", name);
        return nullptr;
    }
    // A handle at the wrong place would deliver bytes of some other file, so it is closed and not
    // handed out.
    if (platform::SeekRawFile(handle, position, platform::kSeekSet) != position) {
        log_printf("Can't move pointer to the start of the file \"%s\" in VFS (OpenWinHandle)\n", name);
        platform::CloseRawFile(handle);
        return nullptr;
    }
    if (count) {
        lock_->Enter();
        ++winHandleCount_;
        lock_->Leave();
    }
    return handle;
}

}  // namespace nuk
