/*
 * Brings a path into native form, creates its parent directories and keeps one stdio stream for
 * the log text. Write refuses text until Open has succeeded, and in commit mode follows each
 * completed write with a flush. Open closes the previous stream first, so one object can serve
 * several files in turn.
 */
#include "platform/LogFile.h"

#include "platform/Files.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace platform {

namespace {

bool IsSeparator(char c) { return c == '/' || c == '\\'; }

// Copies path with '\' turned into '/'; false when it does not fit.
bool NativePath(const char* path, char (&out)[kMaxLogPath + 1]) {
    const size_t length = std::strlen(path);
    if (length > kMaxLogPath) return false;
    // Running up to i == length copies the terminator too, hence the buffer of kMaxLogPath + 1
    // bytes.
    for (size_t i = 0; i <= length; ++i) out[i] = IsSeparator(path[i]) ? '/' : path[i];
    return true;
}

}  // namespace

bool MakeParentDirectories(const char* path) {
    if (path == nullptr) return false;
    char native[kMaxLogPath + 1];
    if (!NativePath(path, native)) return false;
    for (size_t i = 0; native[i] != 0; ++i) {
        if (native[i] != '/' || i == 0) continue;  // a leading '/' is the root itself
        // Ends the string here so that mkdir sees only the prefix: "a/b/c.txt" gives "a", then
        // "a/b". The last part has no separator after it and is not made.
        native[i] = 0;
        const bool made = mkdir(native, 0777) == 0 || errno == EEXIST;
        const bool partMissing = !made && errno == ENOENT;
        native[i] = '/';
        if (partMissing) return false;
    }
    return true;
}

bool LogFile::Open(const char* path, bool commit) {
    Close();
    if (path == nullptr) return false;
    char native[kMaxLogPath + 1];
    if (!NativePath(path, native)) return false;
    MakeParentDirectories(native);
    // A pipe put at the name is refused, not waited on for a reader.
    file_ = CreateSystemFileStream(native);
    commit_ = commit;
    return file_ != nullptr;
}

bool LogFile::Write(const char* text, size_t length) {
    if (file_ == nullptr) return false;
    if (length > 0 && std::fwrite(text, 1, length, file_) != length) return false;
    if (commit_) Flush();
    return true;
}

void LogFile::Flush() {
    if (file_ == nullptr) return;
    // The order matters: fsync commits only what the system already holds, not text still in the
    // stream's buffer.
    std::fflush(file_);
    if (commit_) fsync(fileno(file_));
}

void LogFile::Close() {
    if (file_ == nullptr) return;
    std::fclose(file_);
    file_ = nullptr;
}

}  // namespace platform
