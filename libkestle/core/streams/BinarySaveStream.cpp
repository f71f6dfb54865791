#include "libkestle/core/streams/BinarySaveStream.h"

#include "NUK/outstream.h"
#include "NUK/vfs_base.h"

#include <bit>
#include <cstdint>
#include <cstring>

// The binary form is little-endian; values and arrays are copied as the machine holds them.
static_assert(std::endian::native == std::endian::little, "binary token streams need a little-endian host");

namespace {

nuk::CBinOutStream* OpenBinary(bool compressed, const nuk::CStr& fileName, nuk::CVirtualFileSystem* vfs) {
    return new nuk::CBinOutStream(compressed, vfs ? vfs : g_vfs, fileName.GetText(), false);
}

}  // namespace

binSaveStream::binSaveStream(const nuk::CStr& fileName, nuk::CVirtualFileSystem* vfs)
    : binSaveStream(false, fileName, vfs) {}

binSaveStream::binSaveStream(bool compressed, const nuk::CStr& fileName, nuk::CVirtualFileSystem* vfs)
    : m_out(OpenBinary(compressed, fileName, vfs)), m_fileName(fileName) {}

binSaveStream::~binSaveStream() {
    // Closing without committing: a caller that wants to know calls Close first.
    Flush();
    m_closed = true;
    delete m_out;
}

int binSaveStream::Close() {
    if (!m_closed) {
        Flush();
        m_closed = true;
        if (m_out) {
            // Closing through the out-stream tells whether its last bytes and the close
            // went through, which its destructor would only report.
            if (m_out->Close() != 0) m_failed = true;
            delete m_out;
            m_out = nullptr;
        }
    }
    return HasFailed() ? -1 : 0;
}

bool binSaveStream::HasFailed() const { return m_failed || m_lostOutput || (m_out && m_out->Failed()); }

void binSaveStream::Flush() {
    if (m_staged == 0) return;
    if (m_closed || !m_out) m_lostOutput = true;
    else m_out->Write(m_stage, unsigned(m_staged));
    m_staged = 0;
}

void binSaveStream::Put(const void* bytes, long long count) {
    if (count <= 0) return;
    if (count >= kStageSize / 2) {  // large arrays go straight through, in order
        Flush();
        const unsigned char* from = static_cast<const unsigned char*>(bytes);
        while (count > 0) {
            const unsigned piece = count < (1 << 30) ? unsigned(count) : (1u << 30);
            if (m_closed || !m_out) m_lostOutput = true;
            else m_out->Write(from, piece);
            from += piece;
            count -= piece;
        }
        return;
    }
    if (m_staged + count > kStageSize) Flush();
    std::memcpy(m_stage + m_staged, bytes, size_t(count));
    m_staged += int(count);
}

void binSaveStream::Begin(const char* tag) {
    if (m_begun) return;
    m_begun = true;
    if (!tag) tag = "";
    Put("#!BIN#", 6);
    Put(tag, int(std::strlen(tag)));
    Put("#", 2);  // with its 0x00
}

void binSaveStream::WriteKey(int id) {
    const int entry = m_table.FindId(id);
    if (entry < 0) return;
    if (m_table.idsMode) {
        PutValue(int16_t(id));
    } else {
        const char* word = m_table.words[entry];
        Put(word, int(std::strlen(word)) + 1);
    }
    m_table.CountUse(entry);
}

void binSaveStream::WriteWKey(int id) {
    if (m_table.idsMode) {
        WriteKey(id);
        return;
    }
    const int entry = m_table.FindId(id);
    if (entry < 0) return;
    for (const char* p = m_table.words[entry]; *p; ++p) PutValue(uint16_t(static_cast<unsigned char>(*p)));
    m_table.CountUse(entry);
}

void binSaveStream::WriteByte(unsigned char value) { PutValue(value); }
void binSaveStream::WriteShort(short value) { PutValue(int16_t(value)); }
void binSaveStream::WriteInt(int value) { PutValue(int32_t(value)); }
void binSaveStream::WriteFloat(float value) { PutValue(value); }
void binSaveStream::WriteBool(bool value) { PutValue(value ? '1' : '0'); }

void binSaveStream::WriteString(const char* text) {
    if (!text) text = "";
    Put(text, int(std::strlen(text)) + 1);
}

void binSaveStream::WriteWord(const char* word) { WriteString(word); }

void binSaveStream::WriteWString(const nuk::WChar* text) {
    if (text)
        for (const nuk::WChar* p = text; *p; ++p) PutValue(uint16_t(*p));
    PutValue(uint16_t(0));
}

void binSaveStream::WriteMatrix(const float* m) { Put(m, 64); }

void binSaveStream::WriteFloats(const float* values, int n) {
    if (n > 0) Put(values, n * 4LL);
}
void binSaveStream::WriteBytes(const unsigned char* bytes, int n) {
    if (n > 0) Put(bytes, n);
}
void binSaveStream::WriteInts(const int* values, int n) {
    if (n > 0) Put(values, n * 4LL);
}
void binSaveStream::WriteShorts(const short* values, int n) {
    if (n > 0) Put(values, n * 2LL);
}
