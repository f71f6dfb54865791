#pragma once
// The base library's raw byte readers, on which the engine's load streams parse tokens:
// nuk::CFileInStream reads an open descriptor of a file system, nuk::CStringInStream a text
// held in memory. Both implement the four operations of nuk::CBasicInStream.
//
// The file stream reads ahead into its own buffer, so small reads cost a copy and no call
// into the file system; once a descriptor is handed to it, it is read only through the stream.

#include "NUK/object.h"

namespace nuk {

class CVirtualFileSystem;

class CBasicInStream : public CObject {
    NUK_DECLARE_CLASS()

public:
    ~CBasicInStream() override = default;

    // Copies up to count bytes into buffer: the bytes copied (fewer only at the end; 0 there),
    // or -1 when the source cannot be read.
    virtual int Read(void* buffer, int count) = 0;
    // Moves count bytes on (back for a negative count).
    virtual void Skip(int count) = 0;
    // 1 at the end, 0 before it, -1 when the source cannot be asked.
    virtual int Eof() = 0;
    // The bytes left.
    virtual int Remaining() = 0;
};

class CFileInStream : public CBasicInStream {
    NUK_DECLARE_CLASS()

public:
    // Takes over fd of fileSystem (not owned; it must outlive the stream) and allocates a
    // read buffer of bufferSize bytes. fd -1 reports "Error": the stream is still built and
    // every read fails with -1. A buffer that cannot be allocated reports "ErrorMemoryAlloc"
    // (NUK_REPORT_ALLOC_FAILURE) and the stream reads without one.
    CFileInStream(CVirtualFileSystem* fileSystem, int fd, int bufferSize);
    // Closes the descriptor and frees the buffer ("ErrorMemoryFree" when there is none).
    ~CFileInStream() override;
    CFileInStream(const CFileInStream&) = delete;
    CFileInStream& operator=(const CFileInStream&) = delete;

    int Read(void* buffer, int count) override;
    void Skip(int count) override;
    int Eof() override;  // the file system's Eof once the buffer is used up
    int Remaining() override;

private:
    int Buffered() const { return bufferEnd_ - bufferPos_; }

    CVirtualFileSystem* fileSystem_;  // not owned
    int fd_;                          // owned
    char* buffer_;                    // bufferSize_ bytes (runtime allocator), or null
    int bufferSize_;
    int bufferPos_;  // next byte to deliver from buffer_
    int bufferEnd_;  // end of the bytes read ahead
};

class CStringInStream : public CBasicInStream {
    NUK_DECLARE_CLASS()

public:
    // Reads text (not copied: the caller keeps it alive while the stream exists); null reads
    // as "".
    explicit CStringInStream(const char* text);

    int Read(void* buffer, int count) override;
    void Skip(int count) override;  // stops at either end
    int Eof() override;             // 1 when the position equals the length
    int Remaining() override;

private:
    const char* text_;
    int position_;
    int length_;  // without the terminator
};

}  // namespace nuk
