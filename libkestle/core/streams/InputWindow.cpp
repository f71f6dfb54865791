/*
 * Serves bytes from a fill callback through a small buffer, or through a wide one after FillAhead.
 * Both share the cursors m_cur and m_end, so the consuming calls work the same on either. Refill
 * overwrites m_bytes from its start, so it must run only once the cursors have met. The first fill
 * that answers 0 or less sets m_ended, which stops further calls of the source; bytes FillAhead
 * already holds can still be consumed.
 */
#include "libkestle/core/streams/InputWindow.h"

#include <cstring>

bool CInputWindow::Refill() {
    if (m_ended) return false;
    const int got = m_fill(m_context, m_bytes, kInputWindowSize);
    if (got <= 0) {
        m_ended = true;  // end or error: later reads answer the end without asking again
        m_cur = m_end = m_bytes;
        m_bytes[0] = 0;
        return false;
    }
    m_cur = m_bytes;
    m_end = m_bytes + (got < kInputWindowSize ? got : kInputWindowSize);
    m_bytes[m_end - m_bytes] = 0;  // ends every scan of the window
    return true;
}

bool CInputWindow::FillAhead() {
    if (!m_wideBytes) {
        // Only the padding is cleared: the rest is touched as it is filled.
        m_wideBytes = new unsigned char[kWideInputWindowSize + kInputWindowPadding];
        std::memset(m_wideBytes + kWideInputWindowSize, 0, kInputWindowPadding);
    }
    int held = int(m_end - m_cur);
    // After an earlier FillAhead m_cur may already point into m_wideBytes, so the ranges can
    // overlap and memcpy would not do.
    std::memmove(m_wideBytes, m_cur, size_t(held));
    while (held < kWideInputWindowSize && !m_ended) {
        const int got = m_fill(m_context, m_wideBytes + held, kWideInputWindowSize - held);
        if (got <= 0) {
            m_ended = true;
            break;
        }
        held += got < kWideInputWindowSize - held ? got : kWideInputWindowSize - held;
    }
    m_cur = m_wideBytes;
    m_end = m_wideBytes + held;
    m_wideBytes[held] = 0;  // ends every scan of the window
    return held > 0;
}

int CInputWindow::NextUnit() {
    if (m_end - m_cur >= 2) {
        // Bytes 0x34 0x12 give 0x34 | 0x1200 = 0x1234.
        const int unit = m_cur[0] | (m_cur[1] << 8);
        m_cur += 2;
        return unit;
    }
    // Fewer than two bytes are held: the unit may straddle two fills, and Next refills between its
    // halves.
    const int low = Next();
    if (low < 0) return -1;
    const int high = Next();
    if (high < 0) return -1;
    return low | (high << 8);
}

int CInputWindow::Read(void* to, int count) {
    unsigned char* out = static_cast<unsigned char*>(to);
    int done = 0;
    while (done < count) {
        // Held bytes go out first; a direct fill before the window is empty would put later bytes
        // ahead of them.
        if (m_cur == m_end) {
            // Large reads go straight to the caller's memory.
            if (count - done >= kInputWindowSize && !m_ended) {
                const int got = m_fill(m_context, out + done, count - done);
                if (got <= 0) {
                    m_ended = true;
                    break;
                }
                done += got;
                continue;
            }
            if (!Refill()) break;
        }
        int piece = int(m_end - m_cur);
        if (piece > count - done) piece = count - done;
        std::memcpy(out + done, m_cur, size_t(piece));
        m_cur += piece;
        done += piece;
    }
    return done;
}

int CInputWindow::Skip(int count) {
    int done = 0;
    while (done < count) {
        if (m_cur == m_end && !Refill()) break;
        int piece = int(m_end - m_cur);
        if (piece > count - done) piece = count - done;
        m_cur += piece;
        done += piece;
    }
    return done;
}
