#include "NUK/vfs_base.h"

#include "NUK/Assert.h"
#include "NUK/RegExpMask.h"
#include "NUK/RegularFile.h"
#include "NUK/md5.h"
#include "NUK/vfs_path.h"
#include "platform/DirSearch.h"
#include "platform/Files.h"
#include "platform/FolderListings.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>

nuk::CVirtualFileSystem* g_vfs = nullptr;

namespace nuk {

namespace {

// Longest listing pattern and mask expression (without terminator) the listings accept.
constexpr int kMaxPattern = 255;
// Longest path ForceDir accepts.
constexpr int kMaxForcePath = 255;
// Piece size of GetFileMD5.
constexpr unsigned kMd5Chunk = 262144;
// How far before the position Ungetc refills the buffer when the byte is no longer in it.
constexpr int kUngetBack = 1024;

CObject* CreateVirtualFileSystem() { return new CVirtualFileSystem; }

unsigned ToPlatformFlags(int mode) {
    unsigned flags = 0;
    if (mode & VFS_READ) flags |= platform::kOpenRead;
    if (mode & VFS_WRITE) flags |= platform::kOpenWrite;
    if (mode & VFS_CREATE) flags |= platform::kOpenCreate;
    if (mode & VFS_TRUNCATE) flags |= platform::kOpenTruncate;
    if (mode & VFS_APPEND) flags |= platform::kOpenAppend;
    return flags;
}

int ClampToInt(int64_t value) { return value > INT_MAX ? INT_MAX : static_cast<int>(value); }

// Copies text into out (room bytes) in the given case; false when it does not fit.
bool CopyCased(const char* text, char* out, size_t room, bool upper) {
    const size_t length = std::strlen(text);
    if (length + 1 > room) return false;
    for (size_t i = 0; i <= length; ++i) {
        char c = text[i];
        if (upper && c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
        if (!upper && c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
        out[i] = c;
    }
    return true;
}

void FillInfo(const platform::SFindEntry& found, CVirtualFileSystem::SFileInfo* info) {
    std::memcpy(info->name, found.name, sizeof info->name);
    info->name[sizeof info->name - 1] = 0;
    info->isDir = found.isDirectory ? 1 : 0;
    info->isReadOnly = found.isReadOnly ? 1 : 0;
    info->size = ClampToInt(found.size);
}

void DeleteMatchers(CVirtualFileSystem::SDirectory& dir) {
    delete dir.lowerMatcher;
    delete dir.upperMatcher;
    dir.lowerMatcher = nullptr;
    dir.upperMatcher = nullptr;
}

bool IsDotName(const char* name) {
    return std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0;
}

// "%s/%s" of path and name, or name alone for an empty path. False when it does not fit.
bool JoinChild(const char* path, const char* name, char* out, size_t room) {
    const int length = path[0] != 0 ? std::snprintf(out, room, "%s/%s", path, name)
                                    : std::snprintf(out, room, "%s", name);
    return length >= 0 && static_cast<size_t>(length) < room;
}

// Renames oldPath to newLast within its own directory when exists(oldPath) holds and
// exists(target) does not. False when the target would not fit or the system refuses.
template <typename Exists>
bool RenameWithinDir(const char* oldPath, const char* newLast, Exists exists) {
    platform::FolderListingScope listings;  // one read of the folder for every look at both names
    if (oldPath == nullptr || !exists(oldPath)) return false;
    char target[kMaxVfsPath + 1];
    if (!ReplaceFileName(oldPath, newLast, target, kMaxVfsPath)) return false;
    if (exists(target)) return false;
    return platform::RenamePath(oldPath, target);
}

}  // namespace

NUK_IMPLEMENT_CLASS(CVirtualFileSystem, CObject, CreateVirtualFileSystem)

CVirtualFileSystem::SDirectory::~SDirectory() {
    platform::FindClose(search);
    DeleteMatchers(*this);
}

// ============================================================================ lifecycle

CVirtualFileSystem::CVirtualFileSystem()
    : lock_(new CCriticalSection), winHandleCount_(0), description_("Virtual file system\n"),
      files_{}, openCount_(0) {
    if (lock_ != nullptr) lock_->Init();
}

CVirtualFileSystem::~CVirtualFileSystem() {
    for (int fd = 1; fd < kMaxFiles; ++fd) {
        if (files_[fd] == nullptr) continue;
        NUK_ASSERT_FATAL("not all filehandles are closed");
        Close(fd);
    }
    if (winHandleCount_ != 0) NUK_ASSERT_FATAL("there is some windows handle opened");
    if (lock_ != nullptr) {
        lock_->Delete();
        delete lock_;
    }
}

// ============================================================================ buffer helpers
//
// Invariants of an open file: with dirty set, buffer[0, end) is data not yet written, current
// equals end and the system offset stands at position - end. Otherwise buffer[current, end) is
// read-ahead and the system offset stands at position + (end - current).

CVirtualFileSystem::SOpenFile* CVirtualFileSystem::FindFile(int fd) const {
    if (fd < 0 || fd >= kMaxFiles) return nullptr;
    return files_[fd];
}

int CVirtualFileSystem::WritePending(SOpenFile* file) {
    if (!file->dirty) return 0;
    const int64_t written = platform::WriteFile(file->osFd, file->buffer, static_cast<size_t>(file->end));
    file->dirty = 0;
    const bool complete = written == file->end;
    file->current = file->end = 0;
    if (complete) return 0;
    // The unwritten bytes are lost: the position follows what reached the file. errno keeps
    // the write's reason.
    const int error = errno;
    const int64_t offset = platform::SeekFile(file->osFd, 0, platform::kSeekCurrent);
    if (offset >= 0 && offset <= INT_MAX) file->position = static_cast<int>(offset);
    errno = error;
    return -1;
}

int CVirtualFileSystem::DropReadAhead(SOpenFile* file) {
    const bool ahead = file->end > file->current;
    file->current = file->end = 0;
    if (ahead && platform::SeekFile(file->osFd, file->position, platform::kSeekSet) < 0) return -1;
    return 0;
}

int CVirtualFileSystem::Refill(SOpenFile* file) {
    if (WritePending(file) < 0) return -1;
    const int64_t got = platform::ReadFile(file->osFd, file->buffer, kBufferSize);
    file->current = 0;
    file->end = got > 0 ? static_cast<int>(got) : 0;
    return got < 0 ? -1 : file->end;
}

int CVirtualFileSystem::ReadByte(SOpenFile* file, unsigned char* byte, bool consume) {
    if (file->position == INT_MAX) return -1;
    if ((file->dirty || file->current >= file->end) && Refill(file) <= 0) return -1;
    *byte = static_cast<unsigned char>(file->buffer[file->current]);
    if (consume) {
        ++file->current;
        ++file->position;
    }
    return 0;
}


// ============================================================================ descriptors

int CVirtualFileSystem::Open(const char* name, int mode, bool /*useHash*/) {
    if (name == nullptr || (mode & (VFS_READ | VFS_WRITE)) == 0) return -1;
    lock_->Enter();
    const int fd = openCount_ < kMaxFiles - 1 ? OpenLocked(name, mode) : -1;
    lock_->Leave();
    return fd;
}

int CVirtualFileSystem::OpenLocked(const char* name, int mode) {
    const int osFd = platform::OpenFile(name, ToPlatformFlags(mode));
    if (osFd < 0) return -1;
    return TakeLocked(osFd, mode);
}

int CVirtualFileSystem::OpenSystemFile(int osFd, int mode) {
    if (osFd < 0) return -1;
    if ((mode & (VFS_READ | VFS_WRITE)) == 0 || ((mode & VFS_TRUNCATE) && platform::TruncateFile(osFd, 0) != 0)) {
        platform::CloseFile(osFd);
        return -1;
    }
    lock_->Enter();
    int fd = -1;
    if (openCount_ < kMaxFiles - 1) fd = TakeLocked(osFd, mode);
    else platform::CloseFile(osFd);
    lock_->Leave();
    return fd;
}

int CVirtualFileSystem::TakeLocked(int osFd, int mode) {
    // Positions are ints: a file they cannot describe is refused.
    const int64_t length = platform::SeekFile(osFd, 0, platform::kSeekEnd);
    const bool usable = length >= 0 && length <= INT_MAX &&
                        ((mode & VFS_APPEND) || platform::SeekFile(osFd, 0, platform::kSeekSet) == 0);
    SOpenFile* file = usable ? new SOpenFile : nullptr;  // the allocation reports its own failure
    if (file == nullptr) {
        platform::CloseFile(osFd);
        return -1;
    }
    file->osFd = osFd;
    file->mode = static_cast<unsigned char>(mode & 0xFF);
    file->length = static_cast<int>(length);
    file->position = (mode & VFS_APPEND) ? file->length : 0;
    int fd = 1;
    while (files_[fd] != nullptr) ++fd;  // a free one exists: fewer than 99 are open
    files_[fd] = file;
    ++openCount_;
    return fd;
}

int CVirtualFileSystem::Close(int fd) {
    lock_->Enter();
    int result = -1;
    int error = 0;  // errno of the first failure: the pending bytes', else the close's
    SOpenFile* file = FindFile(fd);
    if (file != nullptr) {
        // The descriptor is released even when its pending bytes or the system close fail:
        // the bytes are gone either way, and the system releases its descriptor whatever
        // close answers (keeping the record would close a reused one later).
        const int written = WritePending(file);
        if (written != 0) error = errno;
        const int closed = platform::CloseFile(file->osFd);
        if (closed != 0 && error == 0) error = errno;
        result = written == 0 && closed == 0 ? 0 : -1;
        delete file;
        files_[fd] = nullptr;
        --openCount_;
    }
    lock_->Leave();
    if (error != 0) errno = error;
    return result;
}

int CVirtualFileSystem::Read(int fd, void* buffer, unsigned count) {
    SOpenFile* file = FindFile(fd);
    if (file == nullptr || !(file->mode & VFS_READ) || buffer == nullptr) return -1;
    const unsigned limit = static_cast<unsigned>(INT_MAX - file->position);
    if (count > limit) count = limit;
    char* out = static_cast<char*>(buffer);

    // Read-ahead first; when it covers the request, no system call.
    unsigned done = 0;
    if (!file->dirty && file->end > file->current) {
        const unsigned ahead = static_cast<unsigned>(file->end - file->current);
        done = ahead < count ? ahead : count;
        std::memcpy(out, file->buffer + file->current, done);
        file->current += static_cast<int>(done);
    }
    int result = static_cast<int>(done);
    if (done < count) {
        if (WritePending(file) < 0) {
            result = -1;
        } else {
            file->current = file->end = 0;
            unsigned rest = count - done;
            // Whole blocks while more than one block remains go straight to the caller.
            const unsigned direct = rest > kBufferSize ? (rest - 1) / kBufferSize * kBufferSize : 0;
            int64_t got = direct > 0 ? platform::ReadFile(file->osFd, out + done, direct) : 0;
            if (got >= 0) {
                done += static_cast<unsigned>(got);
                rest -= static_cast<unsigned>(got);
                if (static_cast<unsigned>(got) == direct) {
                    got = platform::ReadFile(file->osFd, file->buffer, kBufferSize);
                    if (got >= 0) {
                        file->end = static_cast<int>(got);
                        const unsigned take = static_cast<unsigned>(got) < rest ? static_cast<unsigned>(got) : rest;
                        std::memcpy(out + done, file->buffer, take);
                        file->current = static_cast<int>(take);
                        done += take;
                    }
                }
            }
            result = got < 0 ? -1 : static_cast<int>(done);
        }
    }
    file->position += static_cast<int>(done);
    return result;
}

int CVirtualFileSystem::Write(int fd, const void* buffer, unsigned count) {
    SOpenFile* file = FindFile(fd);
    if (file == nullptr || !(file->mode & VFS_WRITE) || buffer == nullptr) return -1;
    if (count > static_cast<unsigned>(INT_MAX - file->position)) return -1;
    if (!file->dirty && DropReadAhead(file) < 0) return -1;
    const char* in = static_cast<const char*>(buffer);

    const unsigned room = static_cast<unsigned>(kBufferSize - file->current);
    if (count < room) {
        std::memcpy(file->buffer + file->current, in, count);
        file->current += static_cast<int>(count);
        file->end = file->current;
        if (count > 0) file->dirty = 1;
    } else {
        // Fill the buffer and write it whole, then whole blocks straight from the caller;
        // the remainder waits in the buffer.
        const unsigned pending = static_cast<unsigned>(file->current);
        std::memcpy(file->buffer + file->current, in, room);
        unsigned done = room;
        int64_t written = platform::WriteFile(file->osFd, file->buffer, kBufferSize);
        unsigned stored = written > pending ? static_cast<unsigned>(written) - pending : 0;
        bool complete = written == kBufferSize;
        const unsigned direct = (count - done) / kBufferSize * kBufferSize;
        if (complete && direct > 0) {
            written = platform::WriteFile(file->osFd, in + done, direct);
            if (written > 0) stored += static_cast<unsigned>(written);
            complete = written == static_cast<int64_t>(direct);
            done += direct;
        }
        file->current = file->end = 0;
        file->dirty = 0;
        if (!complete) {
            // The position follows what reached the file; nothing at all is a failure. errno
            // keeps the write's reason.
            const int error = errno;
            const int64_t offset = platform::SeekFile(file->osFd, 0, platform::kSeekCurrent);
            if (offset >= 0 && offset <= INT_MAX) file->position = static_cast<int>(offset);
            errno = error;
            if (file->position > file->length) file->length = file->position;
            return stored > 0 ? static_cast<int>(stored) : -1;
        }
        const unsigned rest = count - done;
        std::memcpy(file->buffer, in + done, rest);
        file->current = file->end = static_cast<int>(rest);
        if (rest > 0) file->dirty = 1;
    }
    file->position += static_cast<int>(count);
    if (file->position > file->length) file->length = file->position;
    return static_cast<int>(count);
}

int CVirtualFileSystem::Flush(int fd) {
    SOpenFile* file = FindFile(fd);
    if (file == nullptr || WritePending(file) < 0) return -1;
    return platform::CommitFile(file->osFd);
}

int CVirtualFileSystem::WriteThrough(int fd) {
    SOpenFile* file = FindFile(fd);
    return file != nullptr ? WritePending(file) : -1;
}

int CVirtualFileSystem::TruncateTo(int fd, int length) {
    SOpenFile* file = FindFile(fd);
    if (file == nullptr || length < 0) return -1;
    const int written = WritePending(file);
    if (DropReadAhead(file) < 0 || platform::TruncateFile(file->osFd, length) != 0) return -1;
    file->length = length;
    if (file->position > length) {
        if (platform::SeekFile(file->osFd, length, platform::kSeekSet) != length) return -1;
        file->position = length;
    }
    return written;
}

int CVirtualFileSystem::Eof(int fd) {
    const SOpenFile* file = FindFile(fd);
    if (file == nullptr) return -1;
    return file->position == file->length ? 1 : 0;
}

long CVirtualFileSystem::Seek(int fd, long offset, int origin) {
    SOpenFile* file = FindFile(fd);
    if (file == nullptr || WritePending(file) < 0) return -1;
    if (DropReadAhead(file) < 0) return -1;  // the system offset is the position again
    int64_t result = -1;
    if (origin == platform::kSeekCurrent)
        result = platform::SeekFile(file->osFd, static_cast<int64_t>(file->position) + offset, platform::kSeekSet);
    else if (origin == platform::kSeekSet || origin == platform::kSeekEnd)
        result = platform::SeekFile(file->osFd, offset, origin);
    if (result < 0 || result > INT_MAX) {
        platform::SeekFile(file->osFd, file->position, platform::kSeekSet);
        return -1;
    }
    file->position = static_cast<int>(result);
    return static_cast<long>(result);
}

long CVirtualFileSystem::Tell(int fd) {
    const SOpenFile* file = FindFile(fd);
    return file != nullptr ? file->position : -1;
}

int CVirtualFileSystem::Length(int fd) {
    const SOpenFile* file = FindFile(fd);
    return file != nullptr ? file->length : -1;
}

int CVirtualFileSystem::Getc(int fd) {
    SOpenFile* file = FindFile(fd);
    unsigned char byte;
    if (file == nullptr || !(file->mode & VFS_READ) || ReadByte(file, &byte, true) < 0) return -1;
    return static_cast<signed char>(byte);
}

int CVirtualFileSystem::Putc(int c, int fd) {
    const unsigned char byte = static_cast<unsigned char>(c);
    return Write(fd, &byte, 1) == 1 ? byte : -1;
}

int CVirtualFileSystem::Gets(char* buffer, unsigned size, int fd) {
    SOpenFile* file = FindFile(fd);
    if (file == nullptr || !(file->mode & VFS_READ) || buffer == nullptr) return -1;
    unsigned stored = 0;
    unsigned char byte;
    while (stored < size && ReadByte(file, &byte, true) == 0) {
        buffer[stored++] = static_cast<char>(byte);
        if (byte == '\n') break;
    }
    buffer[stored] = 0;
    return static_cast<int>(stored);
}

int CVirtualFileSystem::Puts(const char* text, int fd) {
    if (text == nullptr) return -1;
    return Write(fd, text, static_cast<unsigned>(std::strlen(text)));
}

int CVirtualFileSystem::Ungetc(int fd) {
    SOpenFile* file = FindFile(fd);
    if (file == nullptr || !(file->mode & VFS_READ) || file->position == 0) return -1;
    if (!file->dirty && file->current > 0) {
        --file->current;
        --file->position;
        return static_cast<signed char>(file->buffer[file->current]);
    }
    // The byte is no longer buffered: read again from a little before it.
    if (WritePending(file) < 0) return -1;
    const int from = file->position > kUngetBack ? file->position - kUngetBack : 0;
    const int wanted = file->position - 1 - from;
    int64_t got = -1;
    if (platform::SeekFile(file->osFd, from, platform::kSeekSet) == from)
        got = platform::ReadFile(file->osFd, file->buffer, kBufferSize);
    if (got <= wanted) {
        file->current = file->end = 0;
        platform::SeekFile(file->osFd, file->position, platform::kSeekSet);
        return -1;
    }
    file->end = static_cast<int>(got);
    file->current = wanted;
    --file->position;
    return static_cast<signed char>(file->buffer[file->current]);
}

int CVirtualFileSystem::Peek(int fd) {
    SOpenFile* file = FindFile(fd);
    unsigned char byte;
    if (file == nullptr || !(file->mode & VFS_READ) || ReadByte(file, &byte, false) < 0) return -1;
    return static_cast<signed char>(byte);
}

// ============================================================================ directories

int CVirtualFileSystem::MakeDir(const char* name, bool check) {
    if (name == nullptr) return -1;
    platform::FolderListingScope listings;  // one read of the folder for both looks at name
    if (check && DirectoryExists(name)) {
        log_printf("Directory \"%s\" already exists\n", name);
        return 0;
    }
    return platform::MakeDirectory(name);
}

int CVirtualFileSystem::FileExists(const char* name) {
    if (name == nullptr || name[0] == 0) return 0;
    // Only a regular file is opened to see it: opening a pipe would wait for a writer.
    const int fd = OpenRegularFile(this, name, true);
    if (fd < 0) return 0;
    Close(fd);
    return 1;
}

int CVirtualFileSystem::ForceDir(const char* path) {
    char full[kMaxForcePath + 1];
    if (path == nullptr || !ConvertSeparators(path, full, '/', kMaxForcePath)) return -1;
    if (std::strcmp(full, "/") == 0) return -1;
    platform::FolderListingScope listings;  // one read of each folder for every look at its levels
    size_t length = std::strlen(full);
    if (length > 0 && full[length - 1] == '/') full[--length] = 0;
    char* firstSlash = std::strchr(full, '/');
    if (firstSlash == nullptr) return MakeDir(full, true);

    // The first level to create lies after a leading '/' and after a drive prefix ("C:/").
    char* level = full[0] == '/' ? full + 1 : full;
    if (firstSlash > full && firstSlash[-1] == ':') level = firstSlash + 1;
    for (char* slash = std::strchr(level, '/'); slash != nullptr; slash = std::strchr(slash + 1, '/')) {
        *slash = 0;
        const bool failed = !DirectoryExists(full) && MakeDir(full, true) != 0;
        *slash = '/';
        if (failed) return -1;
    }
    if (!DirectoryExists(full) && MakeDir(full, true) != 0) return -1;
    return 0;
}

bool CVirtualFileSystem::OpenDir(const char* path, const char* mask, SDirectory& dir) {
    if (path == nullptr) return false;
    // The listed directory, with a trailing separator; "" is the root.
    const size_t pathLength = std::strlen(path);
    const bool hasSeparator = pathLength > 0 && (path[pathLength - 1] == '/' || path[pathLength - 1] == '\\');
    char listed[kMaxPattern + 1];
    const int listedLength = pathLength == 0 ? std::snprintf(listed, sizeof listed, "/")
                                             : std::snprintf(listed, sizeof listed, "%s%s", path, hasSeparator ? "" : "/");
    if (listedLength < 0 || listedLength + 3 > kMaxPattern) return false;
    char pattern[kMaxPattern + 1];
    std::memcpy(pattern, listed, static_cast<size_t>(listedLength));
    std::memcpy(pattern + listedLength, "*.*", 4);

    if (mask == nullptr || mask[0] == 0) mask = "*";
    char expression[kMaxPattern + 1];
    if (!MaskToRegExp(mask, expression, kMaxPattern)) return false;
    const size_t expressionLength = std::strlen(expression);
    if (expressionLength + 1 > kMaxPattern) return false;
    std::memcpy(expression + expressionLength, "$", 2);

    if (dir.open) CloseDir(dir);
    DeleteMatchers(dir);
    dir.lowerMatcher = new CRegExpMask;
    dir.upperMatcher = new CRegExpMask;
    if (dir.lowerMatcher == nullptr || dir.upperMatcher == nullptr ||
        !CopyCased(expression, dir.lowerMatcher->GetPattern(), CRegExpMask::kPatternBytes, false) ||
        !CopyCased(expression, dir.upperMatcher->GetPattern(), CRegExpMask::kPatternBytes, true) ||
        !dir.lowerMatcher->Compile() || !dir.upperMatcher->Compile()) {
        DeleteMatchers(dir);
        return false;
    }

    platform::SFindEntry found;
    dir.search = platform::FindFirst(pattern, &found);
    if (dir.search == nullptr) {
        DeleteMatchers(dir);
        return false;
    }
    std::memcpy(dir.path, listed, static_cast<size_t>(listedLength) + 1);
    FillInfo(found, &dir.entry);
    // The first entry is a plain file only with no attribute but the ordinary ones.
    dir.entry.isPlainFile = found.isRegular && !found.isReadOnly ? 1 : 0;
    dir.firstPending = 1;
    dir.open = 1;
    return true;
}

bool CVirtualFileSystem::MaskToRegExp(const char* mask, char* out, int size) {
    if (out == nullptr || size <= 0) return false;
    if (mask == nullptr) mask = "";
    int length = 0;
    for (const char* p = mask; *p != 0; ++p) {
        const char* piece = *p == '*' ? ".*" : *p == '.' ? "\\." : nullptr;
        const int pieceLength = piece != nullptr ? 2 : 1;
        if (length + pieceLength > size - 1) {
            out[length] = 0;
            return false;
        }
        if (piece != nullptr) {
            out[length] = piece[0];
            out[length + 1] = piece[1];
        } else {
            out[length] = *p;
        }
        length += pieceLength;
    }
    out[length] = 0;
    return true;
}

CVirtualFileSystem::SFileInfo* CVirtualFileSystem::ReadDir(SDirectory& dir) {
    if (!dir.open || dir.search == nullptr) return nullptr;
    if (dir.firstPending) {
        dir.firstPending = 0;
        return &dir.entry;
    }
    platform::SFindEntry found;
    while (platform::FindNext(dir.search, &found)) {
        FillInfo(found, &dir.entry);
        dir.entry.isPlainFile = found.isDirectory ? 0 : 1;
        if (found.isDirectory) return &dir.entry;
        if ((dir.lowerMatcher != nullptr && dir.lowerMatcher->Match(found.name)) ||
            (dir.upperMatcher != nullptr && dir.upperMatcher->Match(found.name)))
            return &dir.entry;
    }
    return nullptr;
}

void CVirtualFileSystem::CloseDir(SDirectory& dir) {
    platform::FindClose(dir.search);
    dir.search = nullptr;
    dir.open = 0;
    dir.firstPending = 0;
}

const char* CVirtualFileSystem::InfoName(SFileInfo* info) { return info != nullptr ? info->name : ""; }
int CVirtualFileSystem::InfoSize(SFileInfo* info) { return info != nullptr ? info->size : 0; }
bool CVirtualFileSystem::InfoIsPlainFile(SFileInfo* info) { return info != nullptr && info->isPlainFile; }
bool CVirtualFileSystem::InfoIsDir(SFileInfo* info) { return info != nullptr && info->isDir; }
bool CVirtualFileSystem::InfoIsReadOnly(SFileInfo* info) { return info != nullptr && info->isReadOnly; }

int CVirtualFileSystem::Reserved1(const char*, const char*, int) { return 0; }
int CVirtualFileSystem::GetDirectory(const char*, const char*, bool) { return 0; }

long long CVirtualFileSystem::GetSize(const char* name, int& count) {
    if (name == nullptr) return 0;
    platform::FolderListingScope listings;  // one read of a folder for every look at name and below it
    if (DirectoryExists(name)) {
        SDirectory dir;
        if (!OpenDir(name, "*", dir)) return 0;
        const long long total = GetDirectorySize(name, dir, count);
        CloseDir(dir);
        return total;
    }
    if (FileExists(name)) {
        const int fd = OpenRegularFile(this, name, true);
        if (fd < 0) return 0;
        const int length = Length(fd);
        Close(fd);
        ++count;
        return length;
    }
    return 0;
}

int CVirtualFileSystem::Reserved2(const char*, const char*, int, int) { return 0; }
int CVirtualFileSystem::AddDirectory(const char*, int, const char*, bool) { return 0; }
int CVirtualFileSystem::Add(const char*, int, bool, bool) { return 0; }
int CVirtualFileSystem::Extract(const char*, const char*, bool) { return 0; }

void CVirtualFileSystem::ComputeChecksum(unsigned char*, void*, ChecksumCallback, ChecksumCallback) {}
void CVirtualFileSystem::SetChecksum(const unsigned char*) {}
void CVirtualFileSystem::GetChecksum(unsigned char*) {}
bool CVirtualFileSystem::CheckChecksum(const unsigned char*) { return true; }

bool CVirtualFileSystem::DirectoryExists(const char* path) {
    if (path == nullptr || path[0] == 0) return false;
    SDirectory dir;
    if (!OpenDir(path, "*.*", dir)) return false;
    CloseDir(dir);
    return true;
}

int CVirtualFileSystem::InitPatchManager(const char*, bool) { return 0; }
bool CVirtualFileSystem::HasPatches() { return false; }
const char* CVirtualFileSystem::GetContainerName() { return ""; }

// ============================================================================ whole files

bool CVirtualFileSystem::GetFileMD5(const CStr& name, unsigned char* digest) {
    if (digest == nullptr) return false;
    const int fd = OpenRegularFile(this, name.GetText());
    if (fd < 0) return false;
    unsigned char* chunk = new unsigned char[kMd5Chunk];
    bool complete = chunk != nullptr;
    Cmd5sum md5;
    while (complete && Eof(fd) == 0) {
        const int got = Read(fd, chunk, kMd5Chunk);
        if (got <= 0) complete = false;
        else md5.Update(chunk, static_cast<unsigned>(got));
    }
    delete[] chunk;
    Close(fd);
    if (complete) md5.Final(digest);
    return complete;
}

namespace {

void CopyStatus(const platform::SFileStatus& status, SFileStat& stat) {
    stat.isCharDevice = status.isCharDevice ? 1 : 0;
    stat.isRegular = status.isRegular ? 1 : 0;
    stat.changeTime = static_cast<int>(status.changeTime);
    stat.accessTime = static_cast<int>(status.accessTime);
    stat.modifyTime = static_cast<int>(status.modifyTime);
    stat.size = ClampToInt(status.size);
}

}  // namespace

bool CVirtualFileSystem::GetFileStat(int fd, SFileStat& stat) {
    const SOpenFile* file = FindFile(fd);
    platform::SFileStatus status;
    if (file == nullptr || !platform::StatFile(file->osFd, &status)) return false;
    CopyStatus(status, stat);
    return true;
}

bool CVirtualFileSystem::GetFileStat(const char* name, SFileStat& stat) {
    platform::SFileStatus status;
    if (name == nullptr || !platform::StatPath(name, &status)) return false;
    CopyStatus(status, stat);
    return true;
}

bool CVirtualFileSystem::GetFileIdentity(const char* name, SFileIdentity& identity) {
    platform::SFileStatus status;
    // The path is found as the open finds it, and its links followed as the open follows them.
    if (name == nullptr || !platform::StatPath(name, &status) || !status.isRegular) return false;
    identity = SFileIdentity();
    identity.device = status.device;
    identity.inode = status.inode;
    return true;
}

bool CVirtualFileSystem::RenameDir(const char* oldPath, const char* newLast) {
    return RenameWithinDir(oldPath, newLast, [this](const char* path) { return DirectoryExists(path); });
}

bool CVirtualFileSystem::RenameFile(const char* oldPath, const char* newLast) {
    return RenameWithinDir(oldPath, newLast, [this](const char* path) { return FileExists(path) != 0; });
}

bool CVirtualFileSystem::Rename(const char* oldPath, const char* newPath) {
    if (oldPath == nullptr || newPath == nullptr || std::strlen(newPath) > kMaxVfsPath) return false;
    platform::FolderListingScope listings;  // one read of a folder for every look at both paths
    if (FileExists(oldPath)) {
        char directory[kMaxVfsPath + 1];
        SplitPath(newPath, directory, nullptr, nullptr, sizeof directory, 0, 0);
        if (directory[0] != 0) ForceDir(directory);
    } else if (!DirectoryExists(oldPath)) {
        return false;
    }
    if (FileExists(newPath) || DirectoryExists(newPath)) return false;
    return platform::RenamePath(oldPath, newPath);
}

bool CVirtualFileSystem::IsCopyOntoItself(int fd, const char* source, const char* destination) {
    if (source == nullptr || destination == nullptr) return false;
    // Only the directory file system's descriptors are files of the operating system: there
    // one file may go by several names (links), and the device and inode tell it. The
    // destination is the file its open for writing takes, at its own name as written: another
    // whose name differs only in case is not it.
    if (GetContainerName()[0] == 0) {
        const SOpenFile* file = FindFile(fd);
        char target[platform::kMaxPath];
        platform::SFileStatus sourceStatus;
        platform::SFileStatus targetStatus;
        return file != nullptr && platform::StatFile(file->osFd, &sourceStatus) &&
               platform::ResolvePathForCreate(destination, target, sizeof target) &&
               platform::StatSystemPath(target, &targetStatus) && sourceStatus.device == targetStatus.device &&
               sourceStatus.inode == targetStatus.inode;
    }
    // A container names each entry by one path: separators of either kind, no leading '/',
    // letters in any case.
    char sourcePath[kMaxVfsPath + 1];
    char targetPath[kMaxVfsPath + 1];
    if (!NormalizePath(source, sourcePath, kMaxVfsPath) || !NormalizePath(destination, targetPath, kMaxVfsPath))
        return false;
    const char* a = sourcePath[0] == '/' ? sourcePath + 1 : sourcePath;
    const char* b = targetPath[0] == '/' ? targetPath + 1 : targetPath;
    for (; *a != 0 && *b != 0; ++a, ++b) {
        const char ca = *a >= 'A' && *a <= 'Z' ? static_cast<char>(*a + 32) : *a;
        const char cb = *b >= 'A' && *b <= 'Z' ? static_cast<char>(*b + 32) : *b;
        if (ca != cb) return false;
    }
    return *a == *b;
}

bool CVirtualFileSystem::CopyFile(const char* source, const char* destination) {
    platform::FolderListingScope listings;  // one read of a folder for every look at both names
    const int from = OpenRegularFile(this, source);
    if (from < 0) {
        NUK_ASSERT_FATAL("\"%s\": can't open source file\n", source != nullptr ? source : "");
        return false;
    }
    // A copy onto the source itself is already complete; opening it with truncation would
    // destroy it.
    if (IsCopyOntoItself(from, source, destination)) {
        Close(from);
        return true;
    }
    // Truncated, so that a longer old destination keeps no tail beyond the copy.
    const int to = Open(destination, VFS_READ | VFS_WRITE | VFS_CREATE | VFS_TRUNCATE, true);
    if (to < 0) {
        NUK_ASSERT_FATAL("\"%s\": can't open destination file\n", destination != nullptr ? destination : "");
        Close(from);
        return false;
    }
    char block[kBufferSize];
    bool complete = true;
    while (complete && Eof(from) == 0) {
        const int got = Read(from, block, sizeof block);
        complete = got > 0 && Write(to, block, static_cast<unsigned>(got)) == got;
    }
    Close(from);
    if (Close(to) != 0) complete = false;
    return complete;
}

WinHandle CVirtualFileSystem::OpenWinHandle(const char* name, bool count) {
    if (name == nullptr) return nullptr;
    platform::FolderListingScope listings;  // one read of the folder for the look at name and the open
    // The raw handle is for reading: only a regular file is opened.
    SFileStat status;
    if (GetFileStat(name, status) && !status.isRegular) return nullptr;
    WinHandle handle = platform::OpenRawFile(name);
    if (handle != nullptr && count) {
        lock_->Enter();
        ++winHandleCount_;
        lock_->Leave();
    }
    return handle;
}

bool CVirtualFileSystem::CloseWinHandle(WinHandle handle) {
    if (handle == nullptr) return false;
    lock_->Enter();
    --winHandleCount_;
    lock_->Leave();
    return platform::CloseRawFile(handle);
}

long long CVirtualFileSystem::GetDirectorySize(const char* path, SDirectory& dir, int& count) {
    if (path == nullptr) return 0;
    platform::FolderListingScope listings;  // one read of a folder for every file below path
    long long total = 0;
    char child[kMaxVfsPath + 1];
    while (SFileInfo* info = ReadDir(dir)) {
        if (InfoIsDir(info)) {
            // Children whose path does not fit are not reachable by name: left out.
            if (IsDotName(info->name) || !JoinChild(path, info->name, child, sizeof child)) continue;
            SDirectory sub;
            if (OpenDir(child, "*", sub)) {
                total += GetDirectorySize(child, sub, count);
                CloseDir(sub);
            }
        } else if (InfoIsPlainFile(info)) {
            if (!JoinChild(path, info->name, child, sizeof child)) continue;
            const int fd = OpenRegularFile(this, child, true);
            if (fd < 0) continue;  // listed but unreadable, or no regular file: adds nothing
            total += Length(fd);
            Close(fd);
            ++count;
        }
    }
    return total;
}

}  // namespace nuk
