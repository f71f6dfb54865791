/*
 * Gathers small writes in a fixed buffer and passes them, in the order written, to an out-stream
 * the object owns. The inline writers in the header fill the buffer and come here when a write
 * does not fit or is large. Flush does the hand-over, and whatever bypasses the buffer calls it
 * first so that order holds. Close ends the hand-over, after which later bytes are only recorded
 * as lost.
 */
#include "libkestle/core/streams/StagedOutput.h"

#include "NUK/Str.h"
#include "NUK/outstream.h"
#include "NUK/vfs_base.h"

template <typename OutStream, int kStageSize>
CStagedOutput<OutStream, kStageSize>::CStagedOutput(bool compressed, const nuk::CStr& fileName,
                                                    nuk::CVirtualFileSystem* vfs)
    : m_out(new OutStream(compressed, vfs ? vfs : g_vfs, fileName.GetText(), false)) {}

template <typename OutStream, int kStageSize>
CStagedOutput<OutStream, kStageSize>::~CStagedOutput() {
    // This must run before m_closed is set, because Flush discards the stage of a closed object.
    // After an earlier Close, m_out is null and the delete does nothing.
    Flush();
    m_closed = true;
    delete m_out;
}

template <typename OutStream, int kStageSize>
int CStagedOutput<OutStream, kStageSize>::Close() {
    if (!m_closed) {
        Flush();
        m_closed = true;
        if (m_out) {
            // Closing through the out-stream tells whether its last bytes and the close
            // went through, which its destructor would only report.
            if (m_out->Close() != 0) m_failed = true;
            // Read before the delete, since GetFailureReason has only this copy once m_out is
            // null.
            m_failureReason = m_out->GetError();
            delete m_out;
            m_out = nullptr;
        }
        m_staged = kRoom;
    }
    return HasFailed() ? -1 : 0;
}

template <typename OutStream, int kStageSize>
bool CStagedOutput<OutStream, kStageSize>::HasFailed() const {
    return m_failed || m_lostOutput || (m_out && m_out->Failed());
}

template <typename OutStream, int kStageSize>
int CStagedOutput<OutStream, kStageSize>::GetFailureReason() const {
    return m_out ? m_out->GetError() : m_failureReason;
}

template <typename OutStream, int kStageSize>
OutStream* CStagedOutput<OutStream, kStageSize>::GetOutStream() {
    Flush();
    return m_closed ? nullptr : m_out;
}

template <typename OutStream, int kStageSize>
void CStagedOutput<OutStream, kStageSize>::Flush() {
    if (m_closed) {
        m_staged = kRoom;  // whatever came after Close has been counted as lost already
        return;
    }
    if (m_staged == 0) return;
    if constexpr (kHandsOverText) {
        // m_staged is at most kRoom, one less than the array size, so the terminator fits even
        // behind a full stage.
        m_stage[m_staged] = 0;
        *m_out << static_cast<const char*>(m_stage);
    } else {
        m_out->Write(m_stage, unsigned(m_staged));
    }
    m_staged = 0;
}

template <typename OutStream, int kStageSize>
void CStagedOutput<OutStream, kStageSize>::MakeRoom() {
    if (m_closed) {
        m_lostOutput = true;
        // The write that called still copies its bytes into the stage, so it needs the room; the
        // next MakeRoom or Flush drops them.
        m_staged = 0;
        return;
    }
    Flush();
}

template <typename OutStream, int kStageSize>
void CStagedOutput<OutStream, kStageSize>::PutSlow(const void* bytes, long long count) {
    if (count <= 0) return;
    const char* from = static_cast<const char*>(bytes);
    if constexpr (kHandsOverText) {
        // Fill the stage, hand it over whenever it is full.
        while (count > 0) {
            // Checked before the copy, so a stage filled exactly waits for the next write. From an
            // empty text stage, 20000 bytes go as 16383 handed over and 3617 left staged.
            if (m_staged == kRoom) MakeRoom();
            int piece = kRoom - m_staged;
            if (piece > count) piece = int(count);
            std::memcpy(m_stage + m_staged, from, size_t(piece));
            m_staged += piece;
            from += piece;
            count -= piece;
        }
    } else if (count < kLargeWrite) {
        // It does not fit behind what is staged.
        MakeRoom();
        // This fits the emptied stage: count is below kLargeWrite, half the stage size.
        std::memcpy(m_stage, from, size_t(count));
        m_staged = int(count);
    } else if (m_closed) {
        m_lostOutput = true;
    } else {
        // Large arrays go straight through, after what is staged.
        Flush();
        while (count > 0) {
            // Write is given an unsigned length while count is 64-bit, so 2.5 GiB goes out as 1, 1
            // and 0.5 GiB.
            const unsigned piece = count < (1 << 30) ? unsigned(count) : (1u << 30);
            m_out->Write(from, piece);
            from += piece;
            count -= piece;
        }
    }
}

template <typename OutStream, int kStageSize>
void CStagedOutput<OutStream, kStageSize>::PutUnits(const nuk::WChar* units, int length) {
    if (length <= 0) return;
    if (m_closed) {
        m_lostOutput = true;
        return;
    }
    Flush();  // narrow bytes staged before go first
    nuk::WChar piece[256];
    while (length > 0) {
        // One unit of piece is kept for the terminator: 600 units go as 255, 255 and 90.
        const int count = length < 255 ? length : 255;
        std::memcpy(piece, units, size_t(count) * sizeof(nuk::WChar));
        piece[count] = 0;
        *m_out << static_cast<const nuk::WChar*>(piece);
        units += count;
        length -= count;
    }
}

template class CStagedOutput<nuk::CStrOutStream, 16384>;
template class CStagedOutput<nuk::CBinOutStream, 65536>;
