#pragma once
// txtSaveStream: the text form of a token stream, written through a nuk::CStrOutStream.
//
// Tokens on a line are separated by one blank, lines end with CR LF, and the first token of
// a line is preceded by the indentation (n blanks up to 8 columns, above that (n - 1) / 8
// TABs and the remaining 1 to 8 blanks; blanks only in wide mode). Wide mode writes UTF-16
// for Begin, WriteWKey, WriteWString and EndLineW; every other write stays narrow.
//
// Quoting and indentation are written piece by piece, so no string or indentation is too
// long for the stream.

#include "libkestle/core/streams/SaveStream.h"
#include "libkestle/core/streams/StagedOutput.h"

class txtSaveStream : public SaveStream {
public:
    // Creates or truncates fileName through vfs (null: the global file system), in the file
    // system's compressed mode when compressed is set. A failed open is reported by the
    // out-stream; the stream is built anyway and HasFailed() answers true.
    txtSaveStream(const nuk::CStr& fileName, nuk::CVirtualFileSystem* vfs);
    txtSaveStream(bool compressed, const nuk::CStr& fileName, nuk::CVirtualFileSystem* vfs);
    // Closes the file.
    ~txtSaveStream() override;

    using SaveStream::WriteString;
    void Begin(const char* tag) override;
    void WriteKey(int id) override;
    void WriteWKey(int id) override;
    void WriteByte(unsigned char value) override;
    void WriteShort(short value) override;
    void WriteInt(int value) override;
    void WriteFloat(float value) override;
    void WriteBool(bool value) override;
    void WriteString(const char* text) override;
    void WriteWord(const char* word) override;
    void WriteWString(const nuk::WChar* text) override;
    void EndLine() override;
    void EndLineW() override;
    void WriteMatrix(const float* m) override;
    void WriteFloats(const float* values, int n) override;
    void WriteFloatRows(const float* values, int rows, int perRow) override;
    void WriteBytes(const unsigned char* bytes, int n) override;
    void WriteInts(const int* values, int n) override;
    void WriteShorts(const short* values, int n) override;
    void WriteComment(const char* text) override;

    const nuk::CStr& GetFileName() const override { return m_fileName; }
    void SetWideMode(bool wide) override { m_wide = wide; }
    void WriteBOM() override;
    int Close() override;
    bool HasFailed() const override;
    int GetFailureReason() const override;

    // The out-stream, for raw text. Everything written before is handed to it first, so raw
    // text written through it right away lands in order; call it again before raw text that
    // follows later token writes. Null after Close.
    nuk::CStrOutStream* GetOutStream();

private:
    void Prefix();                              // indentation and pending blank, narrow
    void WidePrefix();                          // the same as UTF-16, blanks only
    void PutIndentation(int columns);
    void PutQuoted(const char* text);
    // The number writes without a virtual call per element.
    void PutInt(int value);
    void PutFloat(float value);
    // values[0, n) as number tokens, each written by format(out, value) (which answers its
    // length): the rest after the first, each after its blank, straight into the stage in
    // pieces as large as the stage lends.
    template <typename Value, typename Format>
    void PutNumbers(const Value* values, int n, Format format);
    // The same for a large array, formatted in pieces on worker threads; n > 1.
    template <typename Value, typename Format>
    void PutNumbersInPieces(const Value* values, int n, Format format);
    // Puts count pieces of text in order, each made by format(piece, out), which writes at
    // most room bytes and answers its length; on worker threads when there are several.
    template <typename Format>
    void PutPieces(int count, long long room, Format format);
    void Put(char c) { m_output.Put(c); }
    void Put(const char* text, int length) { m_output.Put(text, length); }
    void PutWide(const nuk::WChar* units, int length) { m_output.PutUnits(units, length); }
    void PutWide(nuk::WChar unit) { PutWide(&unit, 1); }

    bool m_wide = false;          // UTF-16 for the four wide writes
    bool m_pendingBlank = false;  // a blank goes before the next token
    bool m_lineStart = true;      // the indentation goes before the next token
    nuk::CStr m_fileName;
    CTextStage m_output;          // the file; its stage never holds a 0 byte
};
