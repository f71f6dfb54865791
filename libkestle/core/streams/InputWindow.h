#pragma once
// A read-ahead window over a byte source.
//
// The load streams take their bytes from here: one call of the source fills up to
// kInputWindowSize bytes, so reading a token or a value is never a call into the file
// system of its own, and memory stays the same whatever the size of the file.
//
// The text reader also scans the bytes where they lie (Cursor() to End()): a 0 byte always
// follows the last byte read ahead, and kInputWindowPadding readable bytes follow that, so a
// scan may stop at the 0 and may read whole 16-byte pieces without a bounds test.

#include <cstring>

constexpr int kInputWindowSize = 65536;
constexpr int kInputWindowPadding = 16;
// What FillAhead reads ahead at most, for readers that work on large stretches at once.
constexpr int kWideInputWindowSize = 2 << 20;

// Fills to with at most room bytes; answers the count (0 at the end, -1 on error).
using InputFillFunction = int (*)(void* context, unsigned char* to, int room);

class CInputWindow {
public:
    // fill and context stay owned by the caller; the window allocates nothing. Only the 0
    // that ends the empty window and the padding are cleared: the rest is touched as it is
    // filled (a stream opened for a file of a few bytes clears no 64 KB).
    CInputWindow(InputFillFunction fill, void* context) : m_fill(fill), m_context(context) {
        m_bytes[0] = 0;
        std::memset(m_bytes + kInputWindowSize, 0, kInputWindowPadding);
    }
    ~CInputWindow() { delete[] m_wideBytes; }
    CInputWindow(const CInputWindow&) = delete;
    CInputWindow& operator=(const CInputWindow&) = delete;

    // Next byte (0..255), or -1 at the end of the input.
    int Next() {
        if (m_cur != m_end) return *m_cur++;
        return Refill() ? *m_cur++ : -1;
    }

    // Next 16-bit little-endian unit, or -1 at the end; a lone last byte is consumed and
    // answers -1.
    int NextUnit();

    // Copies up to count bytes into to; answers the count copied (less only at the end).
    int Read(void* to, int count);

    // Skips up to count bytes; answers the count skipped.
    int Skip(int count);

    // Bytes read ahead and not yet consumed.
    int Buffered() const { return int(m_end - m_cur); }

    // True once the source has answered its end (or an error).
    bool SourceEnded() const { return m_ended; }

    // The bytes read ahead and not yet consumed: [Cursor(), End()), with *End() == 0.
    const unsigned char* Cursor() const { return m_cur; }
    const unsigned char* End() const { return m_end; }
    // Consumes the bytes before to (Cursor() <= to <= End()).
    void ConsumeTo(const unsigned char* to) { m_cur = to; }
    // Once everything read ahead is consumed: reads the next piece of the source. False at
    // the end of the source (the window then stays empty).
    bool Refill();
    // Reads ahead as far as kWideInputWindowSize bytes (or to the end of the source), the
    // bytes not yet consumed first; they move, so pointers into the window are stale after
    // it. The wide buffer is made at the first call and kept; once it is consumed, Refill
    // goes back to the small one. False when nothing is left to read.
    bool FillAhead();
    // Ends the input here: what is read ahead is dropped and the source is not asked again,
    // so that every later read answers the end.
    void Close() {
        m_ended = true;
        m_cur = m_end = m_bytes;
        m_bytes[0] = 0;
    }

    InputFillFunction m_fill;
    void* m_context;
    const unsigned char* m_cur = m_bytes;
    const unsigned char* m_end = m_bytes;
    bool m_ended = false;
    unsigned char m_bytes[kInputWindowSize + kInputWindowPadding];
    unsigned char* m_wideBytes = nullptr;  // kWideInputWindowSize bytes and the padding
};
