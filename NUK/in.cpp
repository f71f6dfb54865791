/*
 * Two byte readers share one interface: one pulls bytes from a file system descriptor through a
 * read-ahead buffer, the other walks a terminated text in memory. In the file reader, the bytes
 * between bufferPos_ and bufferEnd_ have been read from the descriptor but not yet delivered, so
 * the descriptor stands that many bytes ahead of the reader. Read, Skip, Eof and Remaining correct
 * for this gap, which holds only while nothing else moves the descriptor. The text reader just
 * keeps a position between 0 and the length.
 */
#include "NUK/in.h"

#include "NUK/Assert.h"
#include "NUK/alloc.h"
#include "NUK/alloc_failure.h"
#include "NUK/vfs_base.h"

#include <climits>
#include <cstdlib>
#include <cstring>

namespace nuk {

NUK_IMPLEMENT_CLASS(CBasicInStream, CObject, nullptr)
NUK_IMPLEMENT_CLASS(CFileInStream, CBasicInStream, nullptr)
NUK_IMPLEMENT_CLASS(CStringInStream, CBasicInStream, nullptr)

// Buffered readers of an older family keep their records; no object of theirs is made.
CClassRecord g_buffFileInStreamRecord("CBuffFileInStream", sizeof(CBasicInStream), nullptr, &CObject::s_classRecord);
CClassRecord g_strInStreamRecord("CStrInStream", sizeof(CBasicInStream), nullptr, &g_buffFileInStreamRecord);

// ============================================================================ CFileInStream

CFileInStream::CFileInStream(CVirtualFileSystem* fileSystem, int fd, int bufferSize)
    : fileSystem_(fileSystem), fd_(fd), buffer_(nullptr), bufferSize_(bufferSize > 0 ? bufferSize : 0),
      bufferPos_(0), bufferEnd_(0) {
    if (fd_ == -1) NUK_ASSERT_FATAL("Error");
    // With size 0 Buffered() stays 0 and every request counts as at least as large as the buffer,
    // so Read goes straight to the file system and leaves the null buffer_ alone.
    if (bufferSize_ > 0) {
        buffer_ = static_cast<char*>(std::malloc(static_cast<size_t>(bufferSize_)));
        if (buffer_ == nullptr) {
            NUK_REPORT_ALLOC_FAILURE(static_cast<size_t>(bufferSize_));
            bufferSize_ = 0;
        }
    }
}

CFileInStream::~CFileInStream() {
    if (fileSystem_ != nullptr) fileSystem_->Close(fd_);
    NUK_CHECKED_FREE(buffer_);
}

int CFileInStream::Read(void* buffer, int count) {
    if (fileSystem_ == nullptr || buffer == nullptr) return -1;
    if (count <= 0) return 0;
    char* out = static_cast<char*>(buffer);
    // Held bytes come first, as they precede the descriptor's position. With 10 held and 25 asked
    // for, done is 10 and 15 remain.
    const int done = Buffered() < count ? Buffered() : count;
    if (done > 0) {
        std::memcpy(out, buffer_ + bufferPos_, static_cast<size_t>(done));
        bufferPos_ += done;
    }
    if (done == count) return done;

    // The buffer is used up. A request at least as large as the buffer goes straight to the
    // caller; a smaller one refills the buffer first.
    const int rest = count - done;
    if (rest >= bufferSize_) {
        const int got = fileSystem_->Read(fd_, out + done, static_cast<unsigned>(rest));
        // Bytes already copied are reported before a failure; -1 means that nothing was delivered.
        if (got < 0) return done > 0 ? done : -1;
        return done + got;
    }
    const int got = fileSystem_->Read(fd_, buffer_, static_cast<unsigned>(bufferSize_));
    bufferPos_ = bufferEnd_ = 0;
    if (got < 0) return done > 0 ? done : -1;
    bufferEnd_ = got;
    const int take = got < rest ? got : rest;
    std::memcpy(out + done, buffer_, static_cast<size_t>(take));
    bufferPos_ = take;
    return done + take;
}

void CFileInStream::Skip(int count) {
    if (fileSystem_ == nullptr) return;
    if (count >= 0 && count <= Buffered()) {
        bufferPos_ += count;
        return;
    }
    // The file's position stands Buffered() bytes ahead of the reader's.
    const long offset = static_cast<long>(count) - Buffered();
    // The held bytes no longer fit the new position. With 10 held, Skip(25) seeks 15 on and
    // Skip(-5) seeks 15 back.
    bufferPos_ = bufferEnd_ = 0;
    fileSystem_->Seek(fd_, offset, 1);
}

int CFileInStream::Eof() {
    if (Buffered() > 0) return 0;
    return fileSystem_ != nullptr ? fileSystem_->Eof(fd_) : -1;
}

int CFileInStream::Remaining() {
    if (fileSystem_ == nullptr) return 0;
    // Held bytes are undelivered too: length 100, Tell 64 and 14 held give 50.
    return fileSystem_->Length(fd_) - static_cast<int>(fileSystem_->Tell(fd_)) + Buffered();
}

// ============================================================================ CStringInStream

CStringInStream::CStringInStream(const char* text) : text_(text != nullptr ? text : ""), position_(0), length_(0) {
    const size_t length = std::strlen(text_);
    length_ = length > INT_MAX ? INT_MAX : static_cast<int>(length);
}

int CStringInStream::Read(void* buffer, int count) {
    if (buffer == nullptr) return -1;
    if (count <= 0) return 0;
    // position_ stays within 0 and length_, so left is at least 0 and a read at the end takes
    // nothing.
    const int left = length_ - position_;
    const int take = count < left ? count : left;
    if (take > 0) std::memcpy(buffer, text_ + position_, static_cast<size_t>(take));
    position_ += take;
    return take;
}

void CStringInStream::Skip(int count) {
    const long target = static_cast<long>(position_) + count;
    position_ = target < 0 ? 0 : target > length_ ? length_ : static_cast<int>(target);
}

int CStringInStream::Eof() { return position_ == length_ ? 1 : 0; }

int CStringInStream::Remaining() { return length_ - position_; }

}  // namespace nuk
