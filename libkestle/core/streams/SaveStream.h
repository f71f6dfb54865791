#pragma once
// SaveStream: writes one file as a keyword token stream, in the text form (txtSaveStream)
// or the binary form (binSaveStream); a writer does not know which form it produces.
//
// Calling order: construct (or CreateSaveStream); for wide text SetWideMode(true) and
// WriteBOM(); Begin(tag) for formats with a header; then per block: install the block's
// keyword table, write keywords and values, install it again after each child block.
// Finally Close() (to learn whether everything reached the file) and delete the stream.
//
// Output is staged in the stream and handed to its out-stream in large pieces, so writing
// a token never costs a call into the file system of its own. Failed opens, writes and
// closes are reported by the out-stream ("ErrorOpenFile: %s\n", "ErrorWriteFile: %s\n",
// "ErrorCloseFile: %s\n"); the stream remembers them, and Close() and HasFailed() tell the
// caller, GetFailureReason() why.

#include "NUK/Str.h"
#include "NUK/WChar.h"
#include "libkestle/core/streams/KeywordTable.h"

namespace nuk {
class CVirtualFileSystem;
}

class SaveStream {
public:
    virtual ~SaveStream();

    // ---- Primitive writes ------------------------------------------------------------------

    // Header, once per stream: text "#!TXT#" tag "#" CR LF (UTF-16 in wide mode), binary
    // "#!BIN#" tag "#" 0x00. Later calls write nothing. tag != 0, without white space.
    virtual void Begin(const char* tag) = 0;
    // The keyword of id in the installed table; an id missing from it writes nothing (text:
    // only the pending indentation or blank). A written keyword counts one use.
    virtual void WriteKey(int id) = 0;
    // WriteKey widened to UTF-16 for wide text (binary names mode: the word's units, no
    // terminator, which no reader reads back).
    virtual void WriteWKey(int id) = 0;
    virtual void WriteByte(unsigned char value) = 0;
    virtual void WriteShort(short value) = 0;
    virtual void WriteInt(int value) = 0;
    // Text: "%.7g"; binary: 4 bytes IEEE single.
    virtual void WriteFloat(float value) = 0;
    // Text: TRUE / FALSE; binary: '1' / '0'.
    virtual void WriteBool(bool value) = 0;
    // The string's text, or "" when it has none.
    virtual void WriteString(const nuk::CStr& text);
    // Text: always quoted, '"' and '\' escaped; binary: the bytes and 0x00. null writes "".
    virtual void WriteString(const char* text) = 0;
    // Text: bare unless it starts with ';' or holds '"', '\' or white space (then quoted);
    // "" writes nothing at all. Binary: as WriteString.
    virtual void WriteWord(const char* word) = 0;
    // Text: quoted in UTF-16; binary: the units and a zero unit. null writes "".
    virtual void WriteWString(const nuk::WChar* text) = 0;
    // Text: CR LF (EndLineW: as UTF-16); binary: nothing.
    virtual void EndLine() = 0;
    virtual void EndLineW() = 0;
    // 16 floats of a column-major matrix: text row by row (0, 4, 8, 12, 1, ...), binary in
    // storage order. m != 0.
    virtual void WriteMatrix(const float* m) = 0;
    // Arrays without their count (the format writes it before). n <= 0 writes nothing.
    virtual void WriteFloats(const float* values, int n) = 0;
    // rows rows of perRow floats from values, each written by WriteFloats and ended by
    // EndLine (so perRow <= 0 gives empty lines). rows <= 0 writes nothing.
    virtual void WriteFloatRows(const float* values, int rows, int perRow);
    // Text: two lower-case hex digits per byte, run together, with no indentation or blank.
    virtual void WriteBytes(const unsigned char* bytes, int n) = 0;
    virtual void WriteInts(const int* values, int n) = 0;
    virtual void WriteShorts(const short* values, int n) = 0;
    // Text: ';' and the text, then CR LF; binary: nothing.
    virtual void WriteComment(const char* text) = 0;

    // ---- Composite writes (the primitives in the order named) -------------------------------

    virtual void WriteKeyLine(int id);
    virtual void WriteByteLine(unsigned char value);
    virtual void WriteShortLine(short value);
    virtual void WriteIntLine(int value);
    virtual void WriteFloatLine(float value);
    virtual void WriteBoolLine(bool value);
    virtual void WriteStringLine(const nuk::CStr& text);
    virtual void WriteStringLine(const char* text);
    virtual void WriteMatrixLine(const float* m);
    virtual void WriteKeyByte(int id, unsigned char value);
    virtual void WriteKeyShort(int id, short value);
    virtual void WriteKeyInt(int id, int value);
    virtual void WriteKeyFloat(int id, float value);
    virtual void WriteKeyBool(int id, bool value);
    virtual void WriteKeyString(int id, const nuk::CStr& text);
    virtual void WriteKeyString(int id, const char* text);
    virtual void WriteKeyByteLine(int id, unsigned char value);
    virtual void WriteKeyShortLine(int id, short value);
    virtual void WriteKeyIntLine(int id, int value);
    virtual void WriteKeyInt3Line(int id, int a, int b, int c);
    virtual void WriteKeyFloatLine(int id, float value);
    virtual void WriteKeyBoolLine(int id, bool value);
    virtual void WriteKeyStringLine(int id, const nuk::CStr& text);
    virtual void WriteKeyStringLine(int id, const char* text);
    virtual void WriteKeyInt2Line(int id, int a, int b);
    virtual void WriteKeyIntStringLine(int id, int n, const nuk::CStr& text);
    virtual void WriteKeyIntStringLine(int id, int n, const char* text);
    virtual void WriteKeyFloat2Line(int id, float x, float y);
    virtual void WriteKeyFloat3Line(int id, float x, float y, float z);
    virtual void WriteKeyFloat4Line(int id, float x, float y, float z, float w);
    virtual void WriteFloat3Line(float x, float y, float z);
    virtual void WriteFloat4Line(float x, float y, float z, float w);
    virtual void WriteFloat3(float x, float y, float z);
    virtual void WriteFloat4(float x, float y, float z, float w);
    virtual void WriteFloat2(float x, float y);
    virtual void WriteFloat2Line(float x, float y);
    // WriteString of the local time as "day-month-year hour:minute:second", no leading zeros.
    virtual void WriteTimestamp();

    // ---- Stream -----------------------------------------------------------------------------

    // The file name given at construction.
    virtual const nuk::CStr& GetFileName() const = 0;
    // Text: UTF-16 output for Begin, WriteWKey, WriteWString and EndLineW. Binary: ignored.
    virtual void SetWideMode(bool wide);
    // Text: the bytes FF FE. Binary: nothing.
    virtual void WriteBOM();

    // Hands everything staged to the out-stream and closes the file (once; later calls only
    // answer). Answers 0 when the file opened and every byte was written and the file closed,
    // else -1. Deleting the stream closes it too, without an answer.
    virtual int Close() = 0;
    // True once the open, a write or the close has failed, or from the first write after
    // Close on (those bytes never reach the file).
    virtual bool HasFailed() const = 0;
    // The system's reason (an errno value) for the first failure of the open, a write or the
    // close: 0 when none failed, or when none was given (bytes written after Close).
    virtual int GetFailureReason() const = 0;

    // Keyword tables of the block writers: names mode stores words in binary, ids mode
    // 16-bit ids. The arrays stay owned by the caller while installed.
    void SetKeywords(const char* const* words, const int* ids, int* useCounts, int count);
    void SetKeywordIds(const char* const* words, const int* ids, int* useCounts, int count);

    // Indentation of the text form, in columns: IncIndent adds 2, DecIndent subtracts 2,
    // AddIndent adds n (negative to reduce). The binary form shows none.
    void IncIndent() { m_indent += 2; }
    void DecIndent() { m_indent -= 2; }
    void AddIndent(int n) { m_indent += n; }
    int GetIndent() const { return m_indent; }

    bool IsBinary() const { return m_binary; }
    bool IsCompressed() const { return m_compressed; }
    nuk::CVirtualFileSystem* GetFileSystem() const { return m_vfs; }

protected:
    SaveStream() = default;
    SaveStream(const SaveStream&) = delete;
    SaveStream& operator=(const SaveStream&) = delete;

    friend SaveStream* CreateSaveStream(nuk::CVirtualFileSystem*, const nuk::CStr&, bool, bool);

    int m_indent = 0;               // columns
    SKeywordTable m_table;          // the installed table
    bool m_begun = false;           // Begin has written the header
    bool m_binary = false;          // recorded by CreateSaveStream
    bool m_compressed = false;      // recorded by CreateSaveStream
    nuk::CVirtualFileSystem* m_vfs = nullptr;  // recorded by CreateSaveStream
};

// Creates a binSaveStream (binary set) or a txtSaveStream on fileName through vfs (null: the
// global file system), in the file system's compressed mode when compressed is set, with wide
// mode off. The caller deletes the stream. Null only when the object cannot be allocated;
// a file that cannot be opened gives a stream whose HasFailed() is true.
SaveStream* CreateSaveStream(nuk::CVirtualFileSystem* vfs, const nuk::CStr& fileName, bool binary,
                             bool compressed);
