// The windows a font file is read through: every read answers the file's own bytes, whether a
// window holds it, it crosses a window's edge, it runs past the file's end or it goes back to
// a place read long before; a window is reused only for what it holds; the file is read once
// per window filled. And a real face read through the windows is the face read from memory.

#include <ft2build.h>
#include FT_FREETYPE_H

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "NUK/vfs_base.h"
#include "libkestle/core/streams/InputFile.h"
#include "libkestle/core/text/FontFileWindows.h"
#include "support/TempDir.h"

namespace {

constexpr unsigned long kWindow = CFontFileWindows::kWindowSize;

// Byte i of a test file: every shift of a run of them gives other bytes, so a read answered
// from the wrong place of a window or of the file shows.
unsigned char PatternByte(unsigned long i) { return static_cast<unsigned char>((i * 2654435761u) >> 24); }

// The engine's file system over the OS files, counting the reads made of it.
class CCountingFileSystem : public nuk::CVirtualFileSystem {
public:
    int Read(int fd, void* buffer, unsigned count) override {
        ++reads;
        return CVirtualFileSystem::Read(fd, buffer, count);
    }
    int reads = 0;
};

// One read asked of the windows, in order. count 0 is a seek, answered 0 when it succeeds.
struct SWindowRead {
    unsigned long offset;
    unsigned long count;
    unsigned long got;  // the answer: the bytes the file has there
    int fileReads;      // reads of the file it costs
};

class FontFileWindowsTest : public test_support::TempDirTest {
protected:
    void TearDown() override {
        if (fd_ >= 0) vfs_.Close(fd_);
        TempDirTest::TearDown();
    }

    // Writes a file of size pattern bytes and opens it.
    void OpenPatternFile(unsigned long size) {
        std::string bytes(size, '\0');
        for (unsigned long i = 0; i < size; ++i) bytes[i] = static_cast<char>(PatternByte(i));
        WriteTestFile("face.bin", bytes);
        fd_ = OpenInputFile(&vfs_, "face.bin");
        ASSERT_GE(fd_, 0);
    }

    // Runs the reads in order through one set of windows. Each read goes into a buffer of
    // exactly its count (so that a write past it is caught under the sanitizers) filled with a
    // mark: what it answers must be the file's bytes, the rest of the buffer untouched.
    void RunReads(const std::vector<SWindowRead>& reads) {
        CFontFileWindows windows;
        for (size_t step = 0; step < reads.size(); ++step) {
            const SWindowRead& r = reads[step];
            const int readsBefore = vfs_.reads;
            std::vector<unsigned char> buffer(r.count, 0xA5);
            const unsigned long got =
                windows.Read(&vfs_, fd_, r.offset, r.count > 0 ? buffer.data() : nullptr, r.count);
            const std::string where = "read " + std::to_string(step) + " of " + std::to_string(r.count) +
                                      " bytes at " + std::to_string(r.offset);
            EXPECT_EQ(r.got, got) << where;
            EXPECT_EQ(r.fileReads, vfs_.reads - readsBefore) << where;
            if (r.count == 0) continue;
            int wrong = 0;
            for (unsigned long i = 0; i < r.count; ++i)
                if (buffer[i] != (i < got ? PatternByte(r.offset + i) : 0xA5)) ++wrong;
            EXPECT_EQ(0, wrong) << where;
        }
    }

    CCountingFileSystem vfs_;
    int fd_ = -1;
};

TEST_F(FontFileWindowsTest, ReadsAtAndAcrossTheEdgesOfWindows) {
    OpenPatternFile(3 * kWindow + 1000);
    const unsigned long end = 3 * kWindow + 1000;
    RunReads({
        {0, 100, 100, 1},                        // fills a window from 0
        {kWindow - 100, 100, 100, 0},            // ends at its edge
        {kWindow - 1, 1, 1, 0},                  // its last byte
        {kWindow - 100, 101, 101, 1},            // one byte past its edge: a window from there
        {kWindow, 1, 1, 0},                      // inside that one
        {2 * kWindow - 100, 1, 1, 1},            // the first byte past the second window
        {kWindow / 2, 0, 0, 0},                  // a seek into a window
        {2 * kWindow - 102, 1, 1, 0},            // the second window's last byte
        {3 * kWindow, 1000, 1000, 1},            // the file's last bytes: a window shorter than the others
        {end - 10, 10, 10, 0},                   // up to the end
        {end - 10, 11, 10, 1},                   // one past the end: what there is
        {end, 1, 0, 1},                          // at the end: nothing
        {end, 0, 0, 0},                          // a seek to the end is held
        {end + 5000, 7, 0, 1},                   // past the end: nothing
        {0, 100, 100, 1},                        // back to the start: its window was given up
        {5, kWindow, kWindow, 1},                // a window's size goes to the file directly
        {5, 1, 1, 0},                            // and kept the window there was
        {kWindow - 100, 2 * kWindow, 2 * kWindow, 1},  // larger, across windows: from the file
    });
}

TEST_F(FontFileWindowsTest, FileSmallerThanAWindow) {
    OpenPatternFile(1000);
    RunReads({
        {0, 1000, 1000, 1},
        {500, 10, 10, 0},
        {990, 20, 10, 1},
        {0, 1000, 1000, 0},
        {999, 1, 1, 0},
        {1000, 1, 0, 1},
        {1000, 0, 0, 0},
        {2000, 20, 0, 1},
        {3, 997, 997, 0},
    });
}

// Four windows, filled in turn: a window is given up for a new place only after the three
// filled since, and a place it held is read from the file again after that.
TEST_F(FontFileWindowsTest, WindowsFilledInTurnAndReadAgain) {
    OpenPatternFile(8 * kWindow);
    auto at = [](int window, unsigned long offset) { return window * kWindow + offset; };
    RunReads({
        {at(0, 0), 50, 50, 1},   {at(1, 0), 50, 50, 1},   {at(2, 0), 50, 50, 1},   {at(3, 0), 50, 50, 1},
        {at(3, 9), 50, 50, 0},   {at(2, 9), 50, 50, 0},   {at(1, 9), 50, 50, 0},   {at(0, 9), 50, 50, 0},
        {at(4, 0), 50, 50, 1},   // gives up the window of 0
        {at(1, 70), 50, 50, 0},  {at(2, 70), 50, 50, 0},  {at(3, 70), 50, 50, 0},
        {at(0, 70), 50, 50, 1},  // gives up the window of 1
        {at(5, 0), 50, 50, 1},   // of 2
        {at(3, 90), 50, 50, 0},  {at(4, 90), 50, 50, 0},  {at(0, 90), 50, 50, 0},
        {at(1, 90), 50, 50, 1},  // of 3
        {at(2, 90), 50, 50, 1},  // of 4
        {at(5, 90), 50, 50, 0},  {at(0, 80), 50, 50, 0},  {at(1, 10), 50, 50, 0},
        {at(7, 0), 0, 0, 0},     // a seek alone reads nothing
        {at(7, kWindow - 1), 1, 1, 1},
    });
}

// ---- A face read through the windows ------------------------------------------------------

struct SWindowedStream : FT_StreamRec {
    CFontFileWindows windows;
    CCountingFileSystem* vfs = nullptr;
    int fd = -1;
};

unsigned long ReadWindowed(FT_Stream stream, unsigned long offset, unsigned char* buffer, unsigned long count) {
    SWindowedStream* s = static_cast<SWindowedStream*>(stream);
    return s->windows.Read(s->vfs, s->fd, offset, buffer, count);
}

void CloseWindowed(FT_Stream) {}

// What FreeType made of a glyph: its metrics and its outline or bitmap.
std::string GlyphSummary(FT_Face face, unsigned index, FT_Int32 flags) {
    const FT_Error error = FT_Load_Glyph(face, index, flags);
    if (error != 0) return "error " + std::to_string(error);
    const FT_GlyphSlot g = face->glyph;
    const FT_Glyph_Metrics& m = g->metrics;
    std::string out = std::to_string(m.width) + " " + std::to_string(m.height) + " " +
                      std::to_string(m.horiBearingX) + " " + std::to_string(m.horiBearingY) + " " +
                      std::to_string(m.horiAdvance) + " " + std::to_string(m.vertAdvance) + " " +
                      std::to_string(g->outline.n_points) + " " + std::to_string(g->outline.n_contours);
    uint64_t sum = 0;
    for (int i = 0; i < g->outline.n_points; ++i)
        sum = sum * 31 + static_cast<uint64_t>(g->outline.points[i].x * 65537 + g->outline.points[i].y);
    for (unsigned row = 0; row < g->bitmap.rows; ++row)
        for (unsigned x = 0; x < g->bitmap.width; ++x)
            sum = sum * 31 + g->bitmap.buffer[static_cast<long>(row) * g->bitmap.pitch + x];
    return out + " " + std::to_string(sum);
}

// Windows of the fonts' size, and of sizes that put their edges at many more places of the
// face's tables and glyphs.
TEST_F(FontFileWindowsTest, FaceReadThroughWindowsIsTheFaceInMemory) {
    const std::string path = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
    const std::string bytes = ReadTestFile(path);
    ASSERT_GT(bytes.size(), 8 * kWindow) << path;
    FT_Library library = nullptr;
    ASSERT_EQ(0, FT_Init_FreeType(&library));
    FT_Face inMemory = nullptr;
    ASSERT_EQ(0, FT_New_Memory_Face(library, reinterpret_cast<const FT_Byte*>(bytes.data()),
                                    static_cast<FT_Long>(bytes.size()), 0, &inMemory));
    ASSERT_EQ(0, FT_Set_Pixel_Sizes(inMemory, 0, 13));
    const unsigned count = static_cast<unsigned>(inMemory->num_glyphs);

    for (const unsigned long windowSize : {kWindow, 1021ul, 253ul}) {
        SCOPED_TRACE("windows of " + std::to_string(windowSize) + " bytes");
        fd_ = OpenInputFile(&vfs_, path.c_str());
        ASSERT_GE(fd_, 0);
        SWindowedStream stream{};
        stream.windows = CFontFileWindows(windowSize);
        stream.size = bytes.size();
        stream.read = &ReadWindowed;
        stream.close = &CloseWindowed;
        stream.vfs = &vfs_;
        stream.fd = fd_;
        FT_Open_Args args = {};
        args.flags = FT_OPEN_STREAM;
        args.stream = &stream;
        FT_Face windowed = nullptr;
        ASSERT_EQ(0, FT_Open_Face(library, &args, 0, &windowed));
        EXPECT_EQ(inMemory->num_glyphs, windowed->num_glyphs);
        EXPECT_EQ(std::string(inMemory->family_name), windowed->family_name);
        ASSERT_EQ(0, FT_Set_Pixel_Sizes(windowed, 0, 13));
        // The glyphs in an order that jumps back and forth through the file, as text does:
        // every glyph in font units, and every seventh hinted and rendered at a small size.
        int different = 0;
        for (unsigned k = 0; k < count; ++k) {
            const unsigned index = static_cast<unsigned>((static_cast<unsigned long>(k) * 7919) % count);
            const FT_Int32 flags = k % 7 == 0 ? FT_LOAD_RENDER : FT_LOAD_NO_SCALE;
            const std::string expected = GlyphSummary(inMemory, index, flags);
            const std::string got = GlyphSummary(windowed, index, flags);
            if (got != expected && ++different <= 5)
                ADD_FAILURE() << "glyph " << index << ": " << got << " != " << expected;
        }
        EXPECT_EQ(0, different);
        FT_Done_Face(windowed);
        vfs_.Close(fd_);
        fd_ = -1;
    }
    FT_Done_Face(inMemory);
    FT_Done_FreeType(library);
}

}  // namespace
