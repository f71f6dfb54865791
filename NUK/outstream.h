#pragma once
// The base library's typed writers. A file stream owns a file opened through a file system
// at construction and closed at destruction, and turns values into bytes:
// nuk::CBinOutStream in their in-memory form (little-endian), nuk::CStrOutStream as text
// (decimal integers, floats as "%.*g" with precision 7). nuk::COutStream is the common base,
// a stream that accepts everything and writes nothing.
//
// Writes are collected in a 64 KB buffer and handed to the file system when it is full, on
// Flush and at destruction: a value costs no system call and no allocation. Numbers are
// never separated: the caller writes its own spaces and line ends.
//
// Failures are reported through the assertion report and the stream goes on:
// "ErrorOpenFile: %s\n" (the open failed; every later write fails), "ErrorWriteFile: %s\n"
// (bytes did not reach the file; found when they are handed over), "ErrorCloseFile: %s\n".
// Failed() tells a caller afterwards that something was not written, and GetError() why, as
// the system gave it.

#include "NUK/WChar.h"
#include "NUK/happystring.h"
#include "NUK/object.h"

#include <cstring>

namespace nuk {

class CVirtualFileSystem;

class COutStream : public CObject {
    NUK_DECLARE_CLASS()

public:
    COutStream() = default;
    ~COutStream() override = default;

    // Each operator writes one value (nothing in the base) and answers the stream.
    virtual COutStream& operator<<(const happystring& text);
    // 16-bit units up to the terminating zero unit.
    virtual COutStream& operator<<(const WChar* text);
    virtual COutStream& operator<<(const char* text);
    virtual COutStream& operator<<(char c);
    virtual COutStream& operator<<(float value);
    virtual COutStream& operator<<(unsigned int value);
    virtual COutStream& operator<<(int value);
    virtual COutStream& operator<<(short value);
    virtual COutStream& operator<<(unsigned char value);
    // Writes count bytes of data. Answers count, or -1 when they (or earlier bytes handed
    // over during the call) could not be written. The base accepts everything.
    virtual int Write(const void* data, unsigned int count);

    // Hands every collected byte to the file system and commits the file. 0, or -1 after an
    // "ErrorWriteFile" report. The base has nothing to flush.
    virtual int Flush();
    // True once an open or a write of the stream failed.
    virtual bool Failed() const;
};

// The file-backed streams: the file system, the descriptor, the name and the write buffer.
// Never made on its own.
class CFileOutStream : public COutStream {
    NUK_DECLARE_CLASS()

public:
    // Flushes what is collected, then closes the file when a file system is set.
    ~CFileOutStream() override;
    CFileOutStream(const CFileOutStream&) = delete;
    CFileOutStream& operator=(const CFileOutStream&) = delete;

    int Write(const void* data, unsigned int count) override = 0;
    int Flush() override;
    bool Failed() const override { return failed_; }
    // Hands what is collected to the file system and closes the file now, without committing
    // it to the device (failures reported as at destruction). 0, or -1 when the open, a write
    // or the close failed. Later writes fail; the destructor has nothing left to close.
    int Close();
    // The system's reason (an errno value) for the first failure of the open, a write or the
    // close: 0 when none failed, or when the file system gave no reason (its own limit of open
    // files, say).
    int GetError() const { return error_; }

    // The descriptor in the file system (-1 when the open failed) and the name given.
    int GetDescriptor() const { return fd_; }
    const char* GetFileName() const { return fileName_.GetText(); }

protected:
    // Opens name on fileSystem (not owned) with mode 10 (write, append) when appending,
    // else 34 (write, compressed) when compressed, else 22 (write, create, truncate).
    CFileOutStream(bool compressed, CVirtualFileSystem* fileSystem, const char* name, bool append);

    // Collects count bytes. False after an "ErrorWriteFile" report.
    bool Append(const void* data, unsigned int count) {
        if (count <= capacity_ - used_ && buffer_ != nullptr) {
            std::memcpy(buffer_ + used_, data, count);
            used_ += count;
            return true;
        }
        return AppendSlow(data, count);
    }
    // Collects the 16-bit units of text up to its zero unit, little-endian. Null writes
    // nothing.
    bool AppendUnits(const WChar* text);

private:
    static constexpr unsigned int kBufferSize = 65536;

    bool AppendSlow(const void* data, unsigned int count);
    // Hands the buffer to the file system; false after an "ErrorWriteFile" report.
    bool FlushBuffer();
    // Reports a write that failed for the system's reason error (0: none given).
    void ReportWriteError(int error);
    // Keeps error (0: none given) as the reason, unless an earlier failure gave one.
    void NoteError(int error) {
        if (error_ == 0) error_ = error;
    }

    CVirtualFileSystem* fileSystem_;  // not owned
    int fd_;
    happystring fileName_;
    char* buffer_;           // kBufferSize bytes, null when the open failed or memory was short
    unsigned int capacity_;  // bytes of buffer_
    unsigned int used_;      // bytes collected
    bool failed_;
    int error_ = 0;          // errno of the first failure that gave one
    bool closed_ = false;    // Close has run
};

class CBinOutStream : public CFileOutStream {
    NUK_DECLARE_CLASS()

public:
    CBinOutStream(CVirtualFileSystem* fileSystem, const char* name, bool append);
    CBinOutStream(bool compressed, CVirtualFileSystem* fileSystem, const char* name, bool append);

    COutStream& operator<<(const happystring& text) override;  // characters, no length
    COutStream& operator<<(const WChar* text) override;        // units, no terminator
    COutStream& operator<<(const char* text) override;         // characters and one zero byte
    COutStream& operator<<(char c) override;                   // one byte
    COutStream& operator<<(float value) override;              // 4 bytes, IEEE single
    COutStream& operator<<(unsigned int value) override;       // 4 bytes
    COutStream& operator<<(int value) override;                // 4 bytes
    COutStream& operator<<(short value) override;              // 2 bytes
    COutStream& operator<<(unsigned char value) override;      // 1 byte
    int Write(const void* data, unsigned int count) override;  // the bytes as they are
};

class CStrOutStream : public CFileOutStream {
    NUK_DECLARE_CLASS()

public:
    CStrOutStream(CVirtualFileSystem* fileSystem, const char* name, bool append);
    CStrOutStream(bool compressed, CVirtualFileSystem* fileSystem, const char* name, bool append);

    COutStream& operator<<(const happystring& text) override;  // characters
    COutStream& operator<<(const WChar* text) override;        // the raw units, not converted
    COutStream& operator<<(const char* text) override;         // characters, no terminator
    COutStream& operator<<(char c) override;                   // one byte; zero writes nothing
    COutStream& operator<<(float value) override;              // "%.*g", precision 7
    COutStream& operator<<(unsigned int value) override;       // decimal
    COutStream& operator<<(int value) override;                // decimal, '-' for negatives
    COutStream& operator<<(short value) override;              // decimal
    COutStream& operator<<(unsigned char value) override;      // decimal, 0-255
    // A hex dump: per byte a separator (a line feed before bytes 0, 16, 32... of the call, a
    // space otherwise), then "0x" and two upper-case digits.
    int Write(const void* data, unsigned int count) override;
};

}  // namespace nuk
