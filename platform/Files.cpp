#include "platform/Files.h"

#include "platform/FolderListings.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <new>

namespace platform {

namespace {

bool IsSeparator(char c) { return c == '/' || c == '\\'; }

// Calls move (a read or a write of the bytes from offset done on) until count bytes have gone,
// the file takes or gives no more, or an error other than EINTR stops it. The bytes moved, or
// -1 when the error came before any.
template <class Move>
int64_t MoveAll(size_t count, Move move) {
    size_t done = 0;
    while (done < count) {
        const ssize_t moved = move(done);
        if (moved < 0) {
            if (errno == EINTR) continue;
            return done > 0 ? static_cast<int64_t>(done) : -1;
        }
        if (moved == 0) break;
        done += static_cast<size_t>(moved);
    }
    return static_cast<int64_t>(done);
}

bool Exists(const char* path) {
    struct stat st;
    return lstat(path, &st) == 0;
}

// Copies path into out with '/' for every run of separators. False when it does not fit.
bool NormalizeSeparators(const char* path, char* out, size_t room) {
    size_t length = 0;
    bool afterSeparator = false;
    for (const char* p = path; *p != 0; ++p) {
        const bool separator = IsSeparator(*p);
        if (separator && afterSeparator) continue;
        if (length + 1 >= room) return false;
        out[length++] = separator ? '/' : *p;
        afterSeparator = separator;
    }
    out[length] = 0;
    return true;
}

int ToSystemFlags(unsigned flags) {
    const bool read = (flags & kOpenRead) != 0;
    const bool write = (flags & kOpenWrite) != 0;
    int system = read && write ? O_RDWR : write ? O_WRONLY : O_RDONLY;
    if (flags & kOpenCreate) system |= O_CREAT;
    if (flags & kOpenTruncate) system |= O_TRUNC;
    if (flags & kOpenAppend) system |= O_APPEND;
    return system | O_CLOEXEC;
}

void FillStatus(const struct stat& st, SFileStatus* status) {
    status->mode = static_cast<unsigned>(st.st_mode);
    status->isDirectory = S_ISDIR(st.st_mode);
    status->isRegular = S_ISREG(st.st_mode);
    status->isCharDevice = S_ISCHR(st.st_mode);
    status->isReadOnly = (st.st_mode & S_IWUSR) == 0;
    status->size = static_cast<int64_t>(st.st_size);
    status->device = static_cast<uint64_t>(st.st_dev);
    status->inode = static_cast<uint64_t>(st.st_ino);
    status->changeTime = static_cast<int64_t>(st.st_ctime);
    status->accessTime = static_cast<int64_t>(st.st_atime);
    status->modifyTime = static_cast<int64_t>(st.st_mtime);
}

// Opens path with flags (and mode for a file it creates), repeating an interrupted call.
int OpenRepeatingInterrupts(const char* path, int flags, mode_t mode) {
    int fd;
    do fd = open(path, flags, mode);
    while (fd < 0 && errno == EINTR);
    return fd;
}

// Closes fd and answers -1 with errno set to error.
int ClosedWithError(int fd, int error) {
    close(fd);
    errno = error;
    return -1;
}

// fd, opened not blocking, made to read and write as a plain open's descriptor does (waiting
// as it needs); -1 when that fails (fd closed).
int MadeBlocking(int fd) {
    const int status = fcntl(fd, F_GETFL);
    if (status < 0 || fcntl(fd, F_SETFL, status & ~O_NONBLOCK) != 0) return ClosedWithError(fd, errno);
    return fd;
}

// Where /proc is missing, how long an open waits before it looks again at a file under
// another program's lease: 10 ms.
constexpr long kLeaseLookAgainNanoseconds = 10L * 1000 * 1000;

int ToWhence(int origin) {
    switch (origin) {
        case kSeekSet: return SEEK_SET;
        case kSeekCurrent: return SEEK_CUR;
        case kSeekEnd: return SEEK_END;
        default: return -1;
    }
}

}  // namespace

// ============================================================================ ResolvePath

namespace {

// ResolvePath, or with findLast false ResolvePathForCreate: the last component (none when the
// path ends in a separator) is then kept as written.
bool ResolveComponents(const char* path, char* out, size_t room, bool findLast) {
    if (out == nullptr || room == 0) return false;
    out[0] = 0;
    if (path == nullptr) return false;
    if (!NormalizeSeparators(path, out, room)) {
        out[0] = 0;
        return false;
    }
    if (out[0] == 0 || Exists(out)) return true;

    // Walk the components: each one that exists as written is kept, a missing one is looked
    // up without regard to case; once one matches nothing, the rest cannot exist either.
    size_t start = out[0] == '/' ? 1 : 0;
    while (out[start] != 0) {
        size_t end = start;
        while (out[end] != 0 && out[end] != '/') ++end;
        if (out[end] == 0 && !findLast) break;
        const size_t length = end - start;
        const bool dotName = (length == 1 && out[start] == '.') ||
                             (length == 2 && out[start] == '.' && out[start + 1] == '.');
        if (!dotName) {
            const char saved = out[end];
            out[end] = 0;
            const bool present = Exists(out);
            out[end] = saved;
            if (!present) {
                // The directory part is out[0, start): cut it off at the separator.
                char directory[kMaxPath];
                const size_t dirLength = start == 0 ? 0 : (start == 1 ? 1 : start - 1);
                std::memcpy(directory, out, dirLength);
                directory[dirLength] = 0;
                if (!FindNameWithoutCase(directory, out + start, length)) return true;
            }
        }
        if (out[end] == 0) break;
        start = end + 1;
    }
    return true;
}

// Resolves path into out (room bytes) as ResolvePath does, or for creation as
// ResolvePathForCreate does; false with errno set when it cannot.
bool Resolve(const char* path, char* out, size_t room, bool forCreate = false) {
    if (!ResolveComponents(path, out, room, !forCreate)) {
        errno = path == nullptr ? EINVAL : ENAMETOOLONG;
        return false;
    }
    return true;
}

}  // namespace

bool ResolvePath(const char* path, char* out, size_t room) { return ResolveComponents(path, out, room, true); }

bool ResolvePathForCreate(const char* path, char* out, size_t room) {
    return ResolveComponents(path, out, room, false);
}

// ============================================================================ descriptors

int OpenSystemPath(const char* systemPath, int systemFlags, unsigned mode) {
    const int flags = systemFlags & ~O_NONBLOCK;
    for (;;) {
        // Not blocking: a pipe at the name (put there by another program, between a look at
        // it and the open) would hold the open until some program opened its other end.
        // Opened for writing with no reader, it is refused (ENXIO); opened for reading, a
        // reader of regular files refuses it.
        const int fd = OpenRepeatingInterrupts(systemPath, flags | O_NONBLOCK, mode);
        if (fd >= 0) return MadeBlocking(fd);
        if (errno != EWOULDBLOCK) return -1;

        // Another program holds a lease on the file (a file server's oplock or delegation),
        // and the system has begun to break it: a plain open waits until the holder lets it
        // go, or the system's lease-break time has passed. Only a regular file takes a lease,
        // so what the name holds is looked at without opening it for I/O, and that same file
        // is then opened through the descriptor that found it: nothing put at the name
        // meanwhile can take its place.
        const int found = OpenRepeatingInterrupts(systemPath, O_PATH | O_CLOEXEC | (flags & O_NOFOLLOW), 0);
        if (found < 0) {
            if (errno == ENOENT) continue;  // gone since: the name is opened (or made) anew
            return -1;
        }
        struct stat st;
        if (fstat(found, &st) != 0) return ClosedWithError(found, errno);
        const bool regular = S_ISREG(st.st_mode);
        char link[48];
        std::snprintf(link, sizeof link, "/proc/self/fd/%d", found);
        // The file exists: it is neither made nor looked up again (the link names it whatever
        // its name is now). A node that refused a non-blocking open is asked again without
        // waiting, as it is now.
        const int reopenFlags = flags & ~(O_CREAT | O_EXCL | O_NOFOLLOW);
        const int opened = OpenRepeatingInterrupts(link, regular ? reopenFlags : reopenFlags | O_NONBLOCK, 0);
        const int error = errno;
        close(found);
        if (opened >= 0) return regular ? opened : MadeBlocking(opened);
        if (error != ENOENT) {
            errno = error;
            return -1;
        }
        // No /proc to open the file through (not mounted here). A node other than a regular
        // file is refused as it answered; a leased file is looked at again after a short
        // while, each look not blocking, until its holder lets it go or the system breaks
        // the lease.
        if (!regular) {
            errno = EWOULDBLOCK;
            return -1;
        }
        const struct timespec pause = {0, kLeaseLookAgainNanoseconds};
        nanosleep(&pause, nullptr);
    }
}

std::FILE* CreateSystemFileStream(const char* systemPath) {
    const int fd = OpenSystemPath(systemPath, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (fd < 0) return nullptr;
    std::FILE* stream = fdopen(fd, "wb");
    if (stream == nullptr) {
        const int error = errno;
        close(fd);
        errno = error;
    }
    return stream;
}

int OpenFile(const char* path, unsigned flags) {
    if ((flags & (kOpenRead | kOpenWrite)) == 0) {
        errno = EINVAL;
        return -1;
    }
    // A file this open may make, or empties, is taken at its own name as written.
    char resolved[kMaxPath];
    if (!Resolve(path, resolved, sizeof resolved, (flags & (kOpenCreate | kOpenTruncate)) != 0)) return -1;
    if (flags & kOpenCreate) NoteEntryChanging(resolved);
    const int fd = OpenSystemPath(resolved, ToSystemFlags(flags), S_IRUSR | S_IWUSR);
    if (fd < 0) return -1;
    // The file may be new in its folder.
    if (flags & kOpenCreate) NoteEntryMade(resolved);
    // The original platform cannot open a directory as a file.
    struct stat st;
    if (fstat(fd, &st) != 0 || S_ISDIR(st.st_mode)) {
        close(fd);
        errno = EISDIR;
        return -1;
    }
    return fd;
}

int64_t SeekFile(int fd, int64_t offset, int origin) {
    const int whence = ToWhence(origin);
    if (whence < 0) {
        errno = EINVAL;
        return -1;
    }
    const off_t result = lseek(fd, static_cast<off_t>(offset), whence);
    return result < 0 ? -1 : static_cast<int64_t>(result);
}

int64_t ReadFile(int fd, void* buffer, size_t count) {
    return MoveAll(count, [&](size_t done) { return read(fd, static_cast<char*>(buffer) + done, count - done); });
}

int64_t WriteFile(int fd, const void* buffer, size_t count) {
    return MoveAll(count,
                   [&](size_t done) { return write(fd, static_cast<const char*>(buffer) + done, count - done); });
}

int CommitFile(int fd) {
    // Devices and pipes cannot be committed; that is not a failure of the write.
    if (fsync(fd) == 0 || errno == EINVAL || errno == EROFS) return 0;
    return -1;
}

int TruncateFile(int fd, int64_t length) {
    int result;
    do result = ftruncate(fd, static_cast<off_t>(length));
    while (result != 0 && errno == EINTR);
    return result == 0 ? 0 : -1;
}

int CloseFile(int fd) { return close(fd) == 0 ? 0 : -1; }

// ============================================================================ status

bool StatFile(int fd, SFileStatus* status) {
    struct stat st;
    if (status == nullptr || fstat(fd, &st) != 0) return false;
    FillStatus(st, status);
    return true;
}

bool StatPath(const char* path, SFileStatus* status) {
    char resolved[kMaxPath];
    struct stat st;
    if (status == nullptr || !Resolve(path, resolved, sizeof resolved) || stat(resolved, &st) != 0)
        return false;
    FillStatus(st, status);
    return true;
}

bool StatSystemPath(const char* systemPath, SFileStatus* status) {
    struct stat st;
    if (systemPath == nullptr || status == nullptr || stat(systemPath, &st) != 0) return false;
    FillStatus(st, status);
    return true;
}

// ============================================================================ names

int MakeDirectory(const char* path) {
    char resolved[kMaxPath];
    if (!Resolve(path, resolved, sizeof resolved)) return -1;
    NoteEntryChanging(resolved);
    if (mkdir(resolved, 0777) != 0) return -1;
    NoteEntryMade(resolved);
    return 0;
}

bool RenamePath(const char* from, const char* to) {
    char source[kMaxPath];
    char target[kMaxPath];
    if (!Resolve(from, source, sizeof source) || !Resolve(to, target, sizeof target, true)) return false;
    NoteEntryChanging(source);
    NoteEntryChanging(target);
    bool renamed = renameat2(AT_FDCWD, source, AT_FDCWD, target, RENAME_NOREPLACE) == 0;
    if (!renamed) {
        if (errno != EINVAL && errno != ENOSYS) return false;
        // File systems without the no-replace flag: test first, as the original platform does.
        if (Exists(target)) {
            errno = EEXIST;
            return false;
        }
        renamed = rename(source, target) == 0;
    }
    if (renamed) {
        NoteEntryGone(source);
        NoteEntryMade(target);
    }
    return renamed;
}

// ============================================================================ raw handles

struct RawFile {
    int fd;
};

RawFile* OpenRawFile(const char* path) {
    const int fd = OpenFile(path, kOpenRead);
    if (fd < 0) return nullptr;
    RawFile* file = new (std::nothrow) RawFile{fd};
    if (file == nullptr) CloseFile(fd);
    return file;
}

int64_t SeekRawFile(RawFile* file, int64_t offset, int origin) {
    if (file == nullptr) return -1;
    return SeekFile(file->fd, offset, origin);
}

int64_t ReadRawFile(RawFile* file, void* buffer, size_t count) {
    if (file == nullptr) return -1;
    return ReadFile(file->fd, buffer, count);
}

bool CloseRawFile(RawFile* file) {
    if (file == nullptr) return false;
    const bool closed = CloseFile(file->fd) == 0;
    delete file;
    return closed;
}

}  // namespace platform
