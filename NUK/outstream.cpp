/*
 * Writes typed values to a file as little-endian binary or as text, or discards them in the base
 * stream. The file streams' operators form the bytes and pass them to Append, which collects them
 * in the buffer; AppendSlow takes over when they do not fit, when there is no buffer or when the
 * file is not open. FlushBuffer then passes the collected bytes to the file system ahead of newer
 * ones, so the file keeps the order of the calls. A failure sets failed_ and the stream stays
 * usable, so a caller can write a whole series and ask Failed or Close afterwards.
 */
#include "NUK/outstream.h"

#include "NUK/Assert.h"
#include "NUK/TextUtil.h"
#include "NUK/vfs_base.h"

#include <cerrno>
#include <cstdint>
#include <cstring>

namespace nuk {

namespace {

CObject* CreateOutStream() { return new COutStream; }

int OpenMode(bool compressed, bool append) {
    // Append wins when both flags are set, so VFS_COMPRESSED is then left out. Only the last mode
    // carries VFS_CREATE and VFS_TRUNCATE.
    if (append) return VFS_WRITE | VFS_APPEND;              // 10
    if (compressed) return VFS_WRITE | VFS_COMPRESSED;      // 34
    return VFS_WRITE | VFS_CREATE | VFS_TRUNCATE;           // 22
}

// Little-endian bytes of a value, whatever the machine's order.
void PutLittleEndian(uint32_t value, unsigned char* out, unsigned bytes) {
    // Byte i takes bits 8i to 8i+7: 0x1234 with bytes 2 gives 34 12. bytes must not exceed 4, as a
    // shift by 32 or more is undefined.
    for (unsigned i = 0; i < bytes; ++i) out[i] = static_cast<unsigned char>(value >> (8 * i));
}

// Counts units, not bytes, before the zero unit. text must not be null; AppendUnits checks that
// first.
unsigned WideLength(const WChar* text) {
    unsigned length = 0;
    while (text[length] != 0) ++length;
    return length;
}

const char kHexDigits[] = "0123456789ABCDEF";

}  // namespace

// The file streams register no factory: CFileOutStream is abstract, and the two below it cannot be
// constructed without arguments.
NUK_IMPLEMENT_CLASS(COutStream, CObject, CreateOutStream)
NUK_IMPLEMENT_CLASS(CFileOutStream, COutStream, nullptr)
NUK_IMPLEMENT_CLASS(CBinOutStream, CFileOutStream, nullptr)
NUK_IMPLEMENT_CLASS(CStrOutStream, CFileOutStream, nullptr)

// A debugging stream of the same family has a record only: no object of it is ever made.
CClassRecord g_debugOutStreamRecord("CDebugOutStream", sizeof(COutStream), nullptr, &COutStream::s_classRecord);

// ============================================================================ COutStream

COutStream& COutStream::operator<<(const happystring&) { return *this; }
COutStream& COutStream::operator<<(const WChar*) { return *this; }
COutStream& COutStream::operator<<(const char*) { return *this; }
COutStream& COutStream::operator<<(char) { return *this; }
COutStream& COutStream::operator<<(float) { return *this; }
COutStream& COutStream::operator<<(unsigned int) { return *this; }
COutStream& COutStream::operator<<(int) { return *this; }
COutStream& COutStream::operator<<(short) { return *this; }
COutStream& COutStream::operator<<(unsigned char) { return *this; }
// Answers the full count, so a caller that checks the result sees success although the bytes are
// dropped.
int COutStream::Write(const void*, unsigned int count) { return static_cast<int>(count); }
int COutStream::Flush() { return 0; }
bool COutStream::Failed() const { return false; }

// ============================================================================ CFileOutStream

CFileOutStream::CFileOutStream(bool compressed, CVirtualFileSystem* fileSystem, const char* name, bool append)
    : fileSystem_(fileSystem), fd_(-1), fileName_(name != nullptr ? name : ""), buffer_(nullptr),
      capacity_(0), used_(0), failed_(false) {
    // A file system that fails on a limit of its own leaves errno as it was: no reason given.
    errno = 0;
    // With a null file system or name fd_ stays -1 and errno stays 0, so this counts as a failed
    // open without a reason.
    if (fileSystem_ != nullptr && name != nullptr) fd_ = fileSystem_->Open(name, OpenMode(compressed, append), true);
    if (fd_ < 0) {
        failed_ = true;
        NoteError(errno);
        NUK_ASSERT_FATAL("ErrorOpenFile: %s\n", fileName_.GetText());
        return;
    }
    // Without the buffer (memory short, already reported) every write goes straight through.
    buffer_ = new char[kBufferSize];
    // capacity_ stays 0 without a buffer, which sends each non-empty write through AppendSlow to
    // the file system.
    if (buffer_ != nullptr) capacity_ = kBufferSize;
}

CFileOutStream::~CFileOutStream() {
    if (!closed_) {
        // The bytes must go out while the descriptor is still open. After a failed open used_ is
        // 0, so this does nothing.
        FlushBuffer();
        if (fileSystem_ != nullptr && fileSystem_->Close(fd_) != 0) NUK_ASSERT_FATAL("ErrorCloseFile: %s\n", fileName_.GetText());
    }
    delete[] buffer_;
}

int CFileOutStream::Close() {
    if (!closed_) {
        closed_ = true;
        if (fd_ >= 0) FlushBuffer();
        errno = 0;
        if (fileSystem_ != nullptr && fileSystem_->Close(fd_) != 0) {
            failed_ = true;
            // A descriptor of -1 was not open, so errno says nothing about it and the reason noted
            // by the failed open stands.
            NoteError(fd_ >= 0 ? errno : 0);
            NUK_ASSERT_FATAL("ErrorCloseFile: %s\n", fileName_.GetText());
        }
        fd_ = -1;
        // used_ is 0 by now; otherwise the unsigned capacity_ - used_ in Append would wrap to a
        // huge room.
        capacity_ = 0;  // later writes go the slow way, which reports them
    }
    // failed_ also covers the open and earlier writes, so a clean close can still answer -1, and a
    // repeated call gives the same answer.
    return failed_ ? -1 : 0;
}

void CFileOutStream::ReportWriteError(int error) {
    failed_ = true;
    NoteError(error);
    NUK_ASSERT_FATAL("ErrorWriteFile: %s\n", fileName_.GetText());
}

bool CFileOutStream::FlushBuffer() {
    // Bytes are collected only after a successful open, so past this test fileSystem_ is not null.
    if (used_ == 0) return true;
    const unsigned int count = used_;
    used_ = 0;  // whatever happens, the stream goes on with the next write
    errno = 0;
    // A short write counts as a failure too. The bytes are not tried again, since used_ is already
    // 0.
    if (fileSystem_->Write(fd_, buffer_, count) == static_cast<int>(count)) return true;
    ReportWriteError(errno);
    return false;
}

bool CFileOutStream::AppendSlow(const void* data, unsigned int count) {
    if (count == 0) return true;
    if (fd_ < 0) {
        ReportWriteError(0);
        return false;
    }
    // Older bytes go first to keep the order. With 65000 bytes collected, a write of 1000 flushes
    // those and is then collected itself; one of 70000 goes straight to the file system after
    // them.
    bool written = FlushBuffer();
    if (buffer_ != nullptr && count < capacity_) {
        std::memcpy(buffer_, data, count);
        used_ = count;
        // False here means that the earlier bytes were lost; the new ones are collected all the
        // same.
        return written;
    }
    errno = 0;
    if (fileSystem_->Write(fd_, data, count) != static_cast<int>(count)) {
        ReportWriteError(errno);
        written = false;
    }
    return written;
}

bool CFileOutStream::AppendUnits(const WChar* text) {
    if (text == nullptr) return true;
    const unsigned length = WideLength(text);
    unsigned char bytes[256];
    // In pieces, so that any length goes out without an allocation.
    for (unsigned done = 0; done < length;) {
        unsigned piece = 0;
        // A piece holds up to 128 units: a text of 300 goes out as 128, 128 and 44 units, or 256,
        // 256 and 88 bytes.
        for (; piece < sizeof bytes / 2 && done < length; ++piece, ++done)
            PutLittleEndian(text[done], bytes + 2 * piece, 2);
        // The first failure ends the text; the units after it are not written.
        if (!Append(bytes, 2 * piece)) return false;
    }
    return true;
}

int CFileOutStream::Flush() {
    if (fd_ < 0) {
        ReportWriteError(0);
        return -1;
    }
    const bool handed = FlushBuffer();
    errno = 0;
    if (fileSystem_->Flush(fd_) != 0) {
        const int error = errno;
        // The commit is tried even when the buffer could not be handed over. That failure has been
        // reported already, so a second one only adds its reason if none is known yet.
        if (handed) ReportWriteError(error);
        else NoteError(error);
        return -1;
    }
    return handed ? 0 : -1;
}

// ============================================================================ CBinOutStream

CBinOutStream::CBinOutStream(CVirtualFileSystem* fileSystem, const char* name, bool append)
    : CFileOutStream(false, fileSystem, name, append) {}

CBinOutStream::CBinOutStream(bool compressed, CVirtualFileSystem* fileSystem, const char* name, bool append)
    : CFileOutStream(compressed, fileSystem, name, append) {}

COutStream& CBinOutStream::operator<<(const happystring& text) {
    Append(text.GetText(), text.Length());
    return *this;
}

COutStream& CBinOutStream::operator<<(const WChar* text) {
    AppendUnits(text);
    return *this;
}

COutStream& CBinOutStream::operator<<(const char* text) {
    // A null text writes as the empty one: its terminator alone.
    if (text == nullptr) text = "";
    // The added 1 takes in the terminator, which marks the end for a reader: "ab" writes 3 bytes.
    Append(text, static_cast<unsigned>(std::strlen(text)) + 1);
    return *this;
}

COutStream& CBinOutStream::operator<<(char c) {
    Append(&c, 1);
    return *this;
}

COutStream& CBinOutStream::operator<<(float value) {
    uint32_t bits;
    static_assert(sizeof bits == sizeof value, "IEEE single expected");
    // Copies the bit pattern, where a cast would convert the number: 1.0f is 0x3F800000 and goes
    // out as 00 00 80 3F.
    std::memcpy(&bits, &value, sizeof bits);
    unsigned char bytes[4];
    PutLittleEndian(bits, bytes, 4);
    Append(bytes, 4);
    return *this;
}

COutStream& CBinOutStream::operator<<(unsigned int value) {
    unsigned char bytes[4];
    PutLittleEndian(value, bytes, 4);
    Append(bytes, 4);
    return *this;
}

COutStream& CBinOutStream::operator<<(int value) {
    unsigned char bytes[4];
    // The conversion keeps two's complement: -2 becomes 0xFFFFFFFE and is written FE FF FF FF.
    PutLittleEndian(static_cast<uint32_t>(value), bytes, 4);
    Append(bytes, 4);
    return *this;
}

COutStream& CBinOutStream::operator<<(short value) {
    unsigned char bytes[2];
    PutLittleEndian(static_cast<uint16_t>(value), bytes, 2);
    Append(bytes, 2);
    return *this;
}

COutStream& CBinOutStream::operator<<(unsigned char value) {
    Append(&value, 1);
    return *this;
}

int CBinOutStream::Write(const void* data, unsigned int count) {
    // Tested before the null check, so null data with count 0 succeeds.
    if (count == 0) return 0;
    if (data == nullptr) return -1;
    return Append(data, count) ? static_cast<int>(count) : -1;
}

// ============================================================================ CStrOutStream

CStrOutStream::CStrOutStream(CVirtualFileSystem* fileSystem, const char* name, bool append)
    : CFileOutStream(false, fileSystem, name, append) {}

CStrOutStream::CStrOutStream(bool compressed, CVirtualFileSystem* fileSystem, const char* name, bool append)
    : CFileOutStream(compressed, fileSystem, name, append) {}

COutStream& CStrOutStream::operator<<(const happystring& text) {
    Append(text.GetText(), text.Length());
    return *this;
}

COutStream& CStrOutStream::operator<<(const WChar* text) {
    AppendUnits(text);
    return *this;
}

COutStream& CStrOutStream::operator<<(const char* text) {
    if (text != nullptr) Append(text, static_cast<unsigned>(std::strlen(text)));
    return *this;
}

COutStream& CStrOutStream::operator<<(char c) {
    if (c != 0) Append(&c, 1);
    return *this;
}

COutStream& CStrOutStream::operator<<(float value) {
    // Seven significant digits: 1234567 stays as it is, 12345678 becomes 1.234568e+07. Some floats
    // need nine digits to read back exactly.
    const char* text = FloatToText(value, 7);
    Append(text, static_cast<unsigned>(std::strlen(text)));
    return *this;
}

COutStream& CStrOutStream::operator<<(unsigned int value) {
    const char* text = UIntToText(value, 10);
    Append(text, static_cast<unsigned>(std::strlen(text)));
    return *this;
}

COutStream& CStrOutStream::operator<<(int value) {
    const char* text = IntToText(value, 10);
    Append(text, static_cast<unsigned>(std::strlen(text)));
    return *this;
}

COutStream& CStrOutStream::operator<<(short value) { return *this << static_cast<int>(value); }

// Written as a number: the value 65 gives "65", whereas the char operator would write the letter
// A.
COutStream& CStrOutStream::operator<<(unsigned char value) { return *this << static_cast<int>(value); }

int CStrOutStream::Write(const void* data, unsigned int count) {
    if (count == 0) return 0;
    if (data == nullptr) return -1;
    // Unsigned, so that the shift below gives an index from 0 to 15 for bytes above 127 as well.
    const unsigned char* bytes = static_cast<const unsigned char*>(data);
    // Five characters per byte, collected in pieces so that the dump costs one append each.
    char text[5 * 64];
    bool written = true;
    for (unsigned int done = 0; done < count;) {
        unsigned length = 0;
        // length grows in steps of five and text holds 64 such groups, so a group that starts
        // below the limit fits whole.
        for (; length < sizeof text && done < count; ++done) {
            // done counts through the whole call, so pieces do not disturb the rows. The bytes 0A
            // FF give a line feed, then "0x0A 0xFF".
            text[length++] = done % 16 == 0 ? '\n' : ' ';
            text[length++] = '0';
            text[length++] = 'x';
            text[length++] = kHexDigits[bytes[done] >> 4];
            text[length++] = kHexDigits[bytes[done] & 15];
        }
        // Unlike AppendUnits, the dump goes on after a failed piece and answers -1 at the end.
        if (!Append(text, length)) written = false;
    }
    // Counts the bytes of data, not the five times as many characters written for them.
    return written ? static_cast<int>(count) : -1;
}

}  // namespace nuk
