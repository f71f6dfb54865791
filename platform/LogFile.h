#pragma once
// Console log files: opened afresh at start-up with the directories of their path created,
// optionally committed to disk after every message.
//
// Both '/' and '\' separate path components.

#include <cstddef>
#include <cstdio>

namespace platform {

// Longest path accepted (bytes, without the terminator); longer paths are refused.
constexpr size_t kMaxLogPath = 4095;

// Makes, in order, every prefix of path that ends at a separator: existing directories are
// passed over; a prefix that cannot be made because a part of it is missing ends the work.
// Returns false when path is null or too long, or when the creation ended early.
bool MakeParentDirectories(const char* path);

class LogFile {
public:
    LogFile() = default;
    ~LogFile() { Close(); }
    LogFile(const LogFile&) = delete;
    LogFile& operator=(const LogFile&) = delete;

    // Creates the directories of path, then creates or truncates the file for writing.
    // With commit set, every Write reaches the disk before it returns. Returns false (and the
    // file stays closed) when it cannot be opened. An open file is closed first.
    bool Open(const char* path, bool commit);

    // Appends length bytes; returns false when the file is closed or the write fails.
    bool Write(const char* text, size_t length);

    // Hands buffered text to the system (and to the disk in commit mode).
    void Flush();

    void Close();
    bool IsOpen() const { return file_ != nullptr; }
    bool Commits() const { return commit_; }

private:
    std::FILE* file_ = nullptr;
    bool commit_ = false;
};

}  // namespace platform
