#pragma once
// CStagedOutput: the file behind a save stream and the stage in front of it.
//
// Small writes are gathered in a fixed buffer inside the object and handed to the owned
// out-stream (nuk::CStrOutStream or nuk::CBinOutStream) when the stage is full, on Flush and
// at Close, so a token costs neither a virtual call nor an allocation. Bytes written after
// Close are dropped, and HasFailed() reports them from the first such write on.
//
// A text out-stream takes raw characters only as a C string (its Write is a hex dump), so a
// text stage keeps one byte for the terminator, must never hold a 0 byte, and passes even
// large writes through the stage. A binary stage hands large writes straight over.
//
// Only the two stages named at the end exist (StagedOutput.cpp builds them).

#include "NUK/WChar.h"

#include <cstring>
#include <type_traits>

namespace nuk {
class CBinOutStream;
class CStr;
class CStrOutStream;
class CVirtualFileSystem;
}  // namespace nuk

template <typename OutStream, int kStageSize>
class CStagedOutput {
public:
    // Creates or truncates fileName through vfs (null: the global file system), in the file
    // system's compressed mode when compressed is set. A failed open is reported by the
    // out-stream; the stage is built anyway and HasFailed() answers true.
    CStagedOutput(bool compressed, const nuk::CStr& fileName, nuk::CVirtualFileSystem* vfs);
    // Hands over what is staged and closes the file without committing it: a caller that
    // wants to know whether everything arrived calls Close first.
    ~CStagedOutput();
    CStagedOutput(const CStagedOutput&) = delete;
    CStagedOutput& operator=(const CStagedOutput&) = delete;

    // Stages one byte (text: never 0).
    void Put(char c) {
        if (m_staged == kRoom) MakeRoom();
        m_stage[m_staged++] = c;
    }
    // Stages count bytes of bytes (text: none of them 0). count <= 0 writes nothing.
    void Put(const void* bytes, long long count) {
        if (count > 0 && count < kLargeWrite && count <= kRoom - m_staged) {
            std::memcpy(m_stage + m_staged, bytes, size_t(count));
            m_staged += int(count);
            return;
        }
        PutSlow(bytes, count);
    }
    // Stages the bytes of value as the machine holds them.
    template <typename Value>
    void PutValue(Value value) {
        static_assert(std::is_trivially_copyable_v<Value>);
        if (m_staged + int(sizeof(Value)) > kRoom) MakeRoom();
        std::memcpy(m_stage + m_staged, &value, sizeof(Value));
        m_staged += int(sizeof(Value));
    }
    // Room for length bytes written in place (0 <= length <= kMaxReserve); Commit(n)
    // then stages the first n of them. The pointer is valid until the next write.
    static constexpr int kMaxReserve = kStageSize / 2;
    char* Reserve(int length) {
        if (m_staged + length > kRoom) MakeRoom();
        return m_stage + m_staged;
    }
    void Commit(int length) { m_staged += length; }
    // Writes length 16-bit units straight to the out-stream, after everything staged before.
    void PutUnits(const nuk::WChar* units, int length);

    // Hands the staged bytes to the out-stream; after Close there is nothing to hand over.
    void Flush();
    // Hands over what is staged and closes the file through the out-stream, which tells
    // whether its last bytes and the close went through. 0, or -1 when the open, a write,
    // the close failed or bytes were written after a Close. Later calls only answer again.
    int Close();
    // True once the open or a write failed, or bytes came after Close.
    bool HasFailed() const;
    // The system's reason (an errno value) for the first failure of the open, a write or the
    // close, as the out-stream kept it; 0 when none failed or none was given (bytes written
    // after Close among them).
    int GetFailureReason() const;
    // The out-stream after everything staged has been handed to it, for writes of the
    // caller's own; null after Close. Owned by the stage.
    OutStream* GetOutStream();

private:
    static constexpr bool kHandsOverText = std::is_same_v<OutStream, nuk::CStrOutStream>;
    static constexpr int kRoom = kHandsOverText ? kStageSize - 1 : kStageSize;  // stageable bytes
    // Writes of this many bytes or more bypass a binary stage; a text stage takes all.
    static constexpr long long kLargeWrite = kHandsOverText ? kRoom + 1LL : kStageSize / 2;

    void PutSlow(const void* bytes, long long count);  // what does not fit, or is large
    // Empties the stage for a write that does not fit behind what is staged: hands it over,
    // or after Close counts the write as lost. Close leaves the stage looking full, so the
    // first write after it, however small, comes here at once.
    void MakeRoom();

    bool m_closed = false;
    bool m_failed = false;      // the out-stream's Close failed (open, write or close)
    bool m_lostOutput = false;  // bytes written after Close
    int m_failureReason = 0;    // the out-stream's, kept from its Close
    OutStream* m_out;           // owned; null after Close
    int m_staged = 0;           // bytes in m_stage; kRoom after Close (see MakeRoom)
    char m_stage[kStageSize];   // text: terminated at the hand-over
};

using CTextStage = CStagedOutput<nuk::CStrOutStream, 16384>;
using CBinaryStage = CStagedOutput<nuk::CBinOutStream, 65536>;
extern template class CStagedOutput<nuk::CStrOutStream, 16384>;
extern template class CStagedOutput<nuk::CBinOutStream, 65536>;
