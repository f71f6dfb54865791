/*
 * Builds the composite writes of the token stream out of the primitive ones, so that both output
 * forms share one definition of each sequence. A composite call runs here and reaches the text or
 * binary class through virtual primitives such as WriteKey, WriteInt and EndLine, which do the
 * actual formatting and staging. The order of calls in a composite is therefore the order of
 * tokens in the file, and changing it changes the format for readers. The keyword table installed
 * here is the state WriteKey depends on, so it must be set before a block's keys are written.
 * CreateSaveStream picks the concrete class.
 */
#include "libkestle/core/streams/SaveStream.h"

#include "libkestle/core/streams/BinarySaveStream.h"
#include "libkestle/core/streams/TextSaveStream.h"

#include <cstdio>
#include <ctime>

// Virtual, so deleting through the SaveStream pointer that CreateSaveStream answers also runs the
// destructor of the concrete class.
SaveStream::~SaveStream() = default;

void SaveStream::WriteString(const nuk::CStr& text) { WriteString(text.GetText()); }

// Does nothing by default: a form without wide text can leave this and WriteBOM alone, and callers
// need not ask which form they hold.
void SaveStream::SetWideMode(bool) {}
void SaveStream::WriteBOM() {}

// Differs from SetKeywordIds only in the last argument of Install: false selects names mode, true
// ids mode. Both fill the same m_table, which is why a parent block has to install its own table
// again after a child block.
void SaveStream::SetKeywords(const char* const* words, const int* ids, int* useCounts, int count) {
    m_table.Install(words, ids, useCounts, count, false);
}

void SaveStream::SetKeywordIds(const char* const* words, const int* ids, int* useCounts, int count) {
    m_table.Install(words, ids, useCounts, count, true);
}

// ---- Composite writes ---------------------------------------------------------------------

void SaveStream::WriteFloatRows(const float* values, int rows, int perRow) {
    for (int row = 0; row < rows; ++row) {
        // The product is formed in size_t because a large array could overflow int: 50000 rows of
        // 50000 is 2500000000. A negative perRow counts as 0 here, since converted to size_t it
        // would become a huge offset. With perRow 4, row 2 starts at values + 8.
        WriteFloats(values + size_t(row) * size_t(perRow > 0 ? perRow : 0), perRow);
        EndLine();
    }
}

// EndLine writes nothing in the binary form, so there a Line variant gives the same bytes as the
// plain one.
void SaveStream::WriteKeyLine(int id) {
    WriteKey(id);
    EndLine();
}
void SaveStream::WriteByteLine(unsigned char value) {
    WriteByte(value);
    EndLine();
}
void SaveStream::WriteShortLine(short value) {
    WriteShort(value);
    EndLine();
}
void SaveStream::WriteIntLine(int value) {
    WriteInt(value);
    EndLine();
}
void SaveStream::WriteFloatLine(float value) {
    WriteFloat(value);
    EndLine();
}
void SaveStream::WriteBoolLine(bool value) {
    WriteBool(value);
    EndLine();
}
void SaveStream::WriteStringLine(const nuk::CStr& text) {
    WriteString(text);
    EndLine();
}
void SaveStream::WriteStringLine(const char* text) {
    WriteString(text);
    EndLine();
}
void SaveStream::WriteMatrixLine(const float* m) {
    WriteMatrix(m);
    EndLine();
}
void SaveStream::WriteKeyByte(int id, unsigned char value) {
    WriteKey(id);
    WriteByte(value);
}
void SaveStream::WriteKeyShort(int id, short value) {
    WriteKey(id);
    WriteShort(value);
}
void SaveStream::WriteKeyInt(int id, int value) {
    WriteKey(id);
    WriteInt(value);
}
void SaveStream::WriteKeyFloat(int id, float value) {
    WriteKey(id);
    WriteFloat(value);
}
void SaveStream::WriteKeyBool(int id, bool value) {
    WriteKey(id);
    WriteBool(value);
}
void SaveStream::WriteKeyString(int id, const nuk::CStr& text) {
    WriteKey(id);
    WriteString(text);
}
void SaveStream::WriteKeyString(int id, const char* text) {
    WriteKey(id);
    WriteString(text);
}
void SaveStream::WriteKeyByteLine(int id, unsigned char value) {
    WriteKey(id);
    WriteByte(value);
    EndLine();
}
void SaveStream::WriteKeyShortLine(int id, short value) {
    WriteKey(id);
    WriteShort(value);
    EndLine();
}
void SaveStream::WriteKeyIntLine(int id, int value) {
    WriteKey(id);
    WriteInt(value);
    EndLine();
}
void SaveStream::WriteKeyInt3Line(int id, int a, int b, int c) {
    WriteKey(id);
    WriteInt(a);
    WriteInt(b);
    WriteInt(c);
    EndLine();
}
void SaveStream::WriteKeyFloatLine(int id, float value) {
    WriteKey(id);
    WriteFloat(value);
    EndLine();
}
void SaveStream::WriteKeyBoolLine(int id, bool value) {
    WriteKey(id);
    WriteBool(value);
    EndLine();
}
// The line end comes from WriteStringLine; an EndLine added here would leave an empty line in the
// text form.
void SaveStream::WriteKeyStringLine(int id, const nuk::CStr& text) {
    WriteKey(id);
    WriteStringLine(text);
}
void SaveStream::WriteKeyStringLine(int id, const char* text) {
    WriteKey(id);
    WriteStringLine(text);
}
void SaveStream::WriteKeyInt2Line(int id, int a, int b) {
    WriteKey(id);
    WriteInt(a);
    WriteInt(b);
    EndLine();
}
void SaveStream::WriteKeyIntStringLine(int id, int n, const nuk::CStr& text) {
    WriteKey(id);
    WriteInt(n);
    WriteStringLine(text);
}
void SaveStream::WriteKeyIntStringLine(int id, int n, const char* text) {
    WriteKey(id);
    WriteInt(n);
    WriteStringLine(text);
}
void SaveStream::WriteKeyFloat2Line(int id, float x, float y) {
    WriteKey(id);
    WriteFloat(x);
    WriteFloat(y);
    EndLine();
}
void SaveStream::WriteKeyFloat3Line(int id, float x, float y, float z) {
    WriteKey(id);
    WriteFloat(x);
    WriteFloat(y);
    WriteFloat(z);
    EndLine();
}
void SaveStream::WriteKeyFloat4Line(int id, float x, float y, float z, float w) {
    WriteKey(id);
    WriteFloat(x);
    WriteFloat(y);
    WriteFloat(z);
    WriteFloat(w);
    EndLine();
}
void SaveStream::WriteFloat3Line(float x, float y, float z) {
    WriteFloat3(x, y, z);
    EndLine();
}
void SaveStream::WriteFloat4Line(float x, float y, float z, float w) {
    WriteFloat4(x, y, z, w);
    EndLine();
}
void SaveStream::WriteFloat3(float x, float y, float z) {
    WriteFloat(x);
    WriteFloat(y);
    WriteFloat(z);
}
void SaveStream::WriteFloat4(float x, float y, float z, float w) {
    WriteFloat(x);
    WriteFloat(y);
    WriteFloat(z);
    WriteFloat(w);
}
void SaveStream::WriteFloat2(float x, float y) {
    WriteFloat(x);
    WriteFloat(y);
}
void SaveStream::WriteFloat2Line(float x, float y) {
    WriteFloat2(x, y);
    EndLine();
}

// localtime_r fills the caller's own struct, not a static one shared between threads. tm_mon
// counts from 0 and tm_year from 1900, so mday 5, mon 2, year 124 at 9:07:03 gives "5-3-2024
// 9:7:3". It goes out as a single string token.
void SaveStream::WriteTimestamp() {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    char text[96];
    std::snprintf(text, sizeof text, "%d-%d-%d %d:%d:%d", local.tm_mday, local.tm_mon + 1,
                  local.tm_year + 1900, local.tm_hour, local.tm_min, local.tm_sec);
    WriteString(text);
}

SaveStream* CreateSaveStream(nuk::CVirtualFileSystem* vfs, const nuk::CStr& fileName, bool binary,
                             bool compressed) {
    SaveStream* stream;
    if (binary) stream = new binSaveStream(compressed, fileName, vfs);
    else stream = new txtSaveStream(compressed, fileName, vfs);
    if (!stream) return nullptr;
    // Set after the constructor has run, so constructors get what they need as arguments instead.
    // A null vfs is recorded as null: GetFileSystem then answers null, not the global file system.
    stream->m_vfs = vfs;
    stream->m_binary = binary;
    stream->m_compressed = compressed;
    stream->SetWideMode(false);
    return stream;
}
