#pragma once
// binSaveStream: the binary form of a token stream, written through a nuk::CBinOutStream.
//
// All numbers little-endian; no line ends, indentation, comments or separators. Keywords are
// 16-bit ids (ids mode) or their words and 0x00 (names mode); strings end with 0x00, wide
// strings with a zero unit; arrays are written raw, without their count.

#include "libkestle/core/streams/SaveStream.h"
#include "libkestle/core/streams/StagedOutput.h"

class binSaveStream : public SaveStream {
public:
    // Creates or truncates fileName through vfs (null: the global file system), in the file
    // system's compressed mode when compressed is set. A failed open is reported by the
    // out-stream; the stream is built anyway and HasFailed() answers true.
    binSaveStream(const nuk::CStr& fileName, nuk::CVirtualFileSystem* vfs);
    binSaveStream(bool compressed, const nuk::CStr& fileName, nuk::CVirtualFileSystem* vfs);
    // Closes the file.
    ~binSaveStream() override;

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
    void EndLine() override {}
    void EndLineW() override {}
    void WriteMatrix(const float* m) override;
    void WriteFloats(const float* values, int n) override;
    void WriteBytes(const unsigned char* bytes, int n) override;
    void WriteInts(const int* values, int n) override;
    void WriteShorts(const short* values, int n) override;
    void WriteComment(const char*) override {}

    const nuk::CStr& GetFileName() const override { return m_fileName; }
    int Close() override;
    bool HasFailed() const override;
    int GetFailureReason() const override;

private:
    void Put(const void* bytes, long long count) { m_output.Put(bytes, count); }
    template <typename Value>
    void PutValue(Value value) { m_output.PutValue(value); }

    nuk::CStr m_fileName;
    CBinaryStage m_output;  // the file
};
