#pragma once
// CFontFileWindows: the reads FreeType makes of a font file, answered through a few windows of
// the file. FreeType reads a glyph in a few small pieces from two places of the file (its
// outline and its metrics), each piece after a seek: through the windows, a face's glyphs cost
// a system call per window filled rather than two per piece.
//
// A window is filled from the offset of the read that missed every window, the windows in
// turn; a read of a window's size or more goes to the file directly and is not kept. Fonts
// are read through windows of kWindowSize bytes; other sizes let tests put the windows' edges
// at many places of a face.

#include <vector>

namespace nuk {
class CVirtualFileSystem;
}

class CFontFileWindows {
public:
    static constexpr unsigned long kWindowSize = 16 * 1024;
    static constexpr int kWindowCount = 4;

    // No window filled yet; windows of kWindowSize, or of windowSize > 0 bytes.
    CFontFileWindows() = default;
    explicit CFontFileWindows(unsigned long windowSize) : m_windowSize(windowSize) {}

    // Answers FreeType's stream read over the open file fd of vfs (both valid). count > 0: copies
    // the count bytes at offset into buffer (room for count) and returns how many of them the
    // file has there (fewer at its end, 0 past it or when the file cannot be read). count 0 is a
    // seek to offset: 0 on success, non-zero when the file refuses it.
    unsigned long Read(nuk::CVirtualFileSystem* vfs, int fd, unsigned long offset, unsigned char* buffer,
                       unsigned long count);

private:
    struct SWindow {
        std::vector<unsigned char> bytes;  // the file's bytes from start, length of them
        unsigned long start = 0;
        unsigned long length = 0;
        bool Holds(unsigned long offset, unsigned long count) const {
            return offset >= start && count <= length && offset - start <= length - count;
        }
    };

    unsigned long m_windowSize = kWindowSize;
    SWindow m_windows[kWindowCount];
    int m_nextFill = 0;  // the window the next miss fills
};
