/*
 * Answers a read in three stages: from a cached window if one holds the whole range, otherwise
 * after a seek either straight into the caller's buffer or by refilling the next window in
 * rotation.
 */
#include "libkestle/core/text/FontFileWindows.h"

#include <algorithm>
#include <cstring>

#include "NUK/vfs_base.h"

unsigned long CFontFileWindows::Read(nuk::CVirtualFileSystem* vfs, int fd, unsigned long offset,
                                     unsigned char* buffer, unsigned long count) {
    for (const SWindow& w : m_windows) {
        // A range must lie within one window: with 16384 bytes cached from 0, 8 bytes at 16380
        // miss, because 16380 exceeds 16376, and a new window starts at 16380.
        if (w.Holds(offset, count)) {  // a seek to a place the file has is answered without the file
            if (count > 0) std::memcpy(buffer, w.bytes.data() + (offset - w.start), count);
            return count;
        }
    }
    // Containers answer 0, directories the position.
    if (vfs->Seek(fd, static_cast<long>(offset), 0) < 0) return count == 0 ? 1 : 0;
    if (count == 0) return 0;
    if (count >= m_windowSize) {
        const int read = vfs->Read(fd, buffer, static_cast<unsigned>(count));
        return read > 0 ? static_cast<unsigned long>(read) : 0;
    }
    SWindow& w = m_windows[m_nextFill];
    m_nextFill = (m_nextFill + 1) % kWindowCount;
    w.bytes.resize(m_windowSize);
    const int read = vfs->Read(fd, w.bytes.data(), static_cast<unsigned>(m_windowSize));
    w.start = offset;
    w.length = read > 0 ? static_cast<unsigned long>(read) : 0;
    const unsigned long got = std::min(count, w.length);
    std::memcpy(buffer, w.bytes.data(), got);
    return got;
}
