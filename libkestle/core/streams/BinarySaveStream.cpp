/*
 * Turns each token call into raw bytes and hands them to the staged output, which also answers for
 * closing and failure. Nothing in the bytes marks a value's type or an array's length, so a reader
 * has to ask for the same kinds in the same order. Keywords go through the key table, whose mode
 * selects ids or words and which counts each keyword written.
 */
#include "libkestle/core/streams/BinarySaveStream.h"

#include <bit>
#include <cstdint>
#include <cstring>

// The binary form is little-endian; values and arrays are copied as the machine holds them.
static_assert(std::endian::native == std::endian::little, "binary token streams need a little-endian host");

binSaveStream::binSaveStream(const nuk::CStr& fileName, nuk::CVirtualFileSystem* vfs)
    : binSaveStream(false, fileName, vfs) {}

binSaveStream::binSaveStream(bool compressed, const nuk::CStr& fileName, nuk::CVirtualFileSystem* vfs)
    : m_fileName(fileName), m_output(compressed, fileName, vfs) {}

// Closing without committing: a caller that wants to know calls Close first.
binSaveStream::~binSaveStream() = default;

int binSaveStream::Close() { return m_output.Close(); }

bool binSaveStream::HasFailed() const { return m_output.HasFailed(); }

int binSaveStream::GetFailureReason() const { return m_output.GetFailureReason(); }

void binSaveStream::Begin(const char* tag) {
    // Only the first call writes a header; later ones are ignored, whatever their tag.
    if (m_begun) return;
    m_begun = true;
    if (!tag) tag = "";
    // Six characters without their terminator: the tag "abc" gives #!BIN#abc# and then one 0x00.
    Put("#!BIN#", 6);
    Put(tag, int(std::strlen(tag)));
    Put("#", 2);  // with its 0x00
}

void binSaveStream::WriteKey(int id) {
    const int entry = m_table.FindId(id);
    // An id that is not in the table writes nothing and counts no use.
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
    // An id has no narrow or wide form, so ids mode shares the plain path.
    if (m_table.idsMode) {
        WriteKey(id);
        return;
    }
    const int entry = m_table.FindId(id);
    if (entry < 0) return;
    // The cast to unsigned char stops sign extension: byte 0xE9 becomes 0x00E9, not 0xFFE9.
    for (const char* p = m_table.words[entry]; *p; ++p) PutValue(uint16_t(static_cast<unsigned char>(*p)));
    m_table.CountUse(entry);
}

void binSaveStream::WriteByte(unsigned char value) { PutValue(value); }
void binSaveStream::WriteShort(short value) { PutValue(int16_t(value)); }
void binSaveStream::WriteInt(int value) { PutValue(int32_t(value)); }
void binSaveStream::WriteFloat(float value) { PutValue(value); }
// One byte holding the character '1' or '0' (0x31 or 0x30), not the number 1 or 0.
void binSaveStream::WriteBool(bool value) { PutValue(value ? '1' : '0'); }

void binSaveStream::WriteString(const char* text) {
    if (!text) text = "";
    Put(text, int(std::strlen(text)) + 1);
}

void binSaveStream::WriteWord(const char* word) { WriteString(word); }

void binSaveStream::WriteWString(const nuk::WChar* text) {
    // Null text writes the closing zero unit alone, just as empty text does.
    if (text)
        for (const nuk::WChar* p = text; *p; ++p) PutValue(uint16_t(*p));
    PutValue(uint16_t(0));
}

// Sixteen floats of 4 bytes; m must point to all of them.
void binSaveStream::WriteMatrix(const float* m) { Put(m, 64); }

void binSaveStream::WriteFloats(const float* values, int n) {
    // The long long factor keeps the byte count from overflowing int: 600,000,000 floats are
    // 2,400,000,000 bytes.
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
