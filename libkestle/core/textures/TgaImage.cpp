/*
 * Loads uncompressed TGA files into the pixel block held by the base class and writes such a block
 * back out as TGA. Load takes the 18-byte header apart byte by byte, picks the GL formats from the
 * pixel depth, checks that the file is long enough, then reads the rows and puts them in the
 * wanted vertical order. SaveToStream goes the other way, from an adjusted copy of the header and
 * rows copied out one at a time. m_header and m_flipped link the two: what Load or Create leaves
 * there shapes the header that is written.
 */
#include "libkestle/core/textures/TgaImage.h"

#include <GL/glext.h>

#include <cstdlib>
#include <cstring>
#include <utility>
#include <vector>

#include "NUK/Assert.h"
#include "NUK/alloc_failure.h"
#include "NUK/vfs_base.h"
#include "libkestle/core/app/Console.h"
#include "libkestle/core/streams/SaveStream.h"
#include "libkestle/core/textures/TextureConsole.h"

namespace {

constexpr int kTexFormatLuminance = 4;  // the descriptor's LUMINANCE

// Built from single bytes, so neither the host's byte order nor the alignment of p matters: 0x00
// 0x01 gives 256.
unsigned short Le16(const unsigned char* p) { return static_cast<unsigned short>(p[0] | (p[1] << 8)); }
void PutLe16(unsigned char* p, unsigned short v) {
    p[0] = static_cast<unsigned char>(v & 0xFF);
    p[1] = static_cast<unsigned char>(v >> 8);
}

}  // namespace

// A power of two has a single bit set, and subtracting 1 clears it: 64 & 63 is 0, but 96 & 95 is
// 64. The lower bound is needed because 0 would pass the bit test too.
bool IsPowerOfTwo(int n) { return n >= 1 && n <= 4096 && (n & (n - 1)) == 0; }

int CTgaImage::Create(int width, int height, int, int components, int bytesPerPixel, bool packed, GLenum type,
                      unsigned char fill, GLenum format, GLenum internalFormat, bool mipmaps, bool noFill,
                      bool noAlloc) {
    // Starts from an empty header so that origins or descriptor bits of an earlier file do not
    // reach a later SaveToStream.
    m_header = SHeader{};
    m_header.width = static_cast<unsigned short>(width);
    m_header.height = static_cast<unsigned short>(height);
    m_header.pixelDepth = static_cast<unsigned char>(bytesPerPixel * 8);
    m_header.imageType = bytesPerPixel == 1 ? 3 : 2;
    m_header.descriptor = bytesPerPixel == 4 ? 8 : 0;
    return CRawImage::Create(width, height, 1, components, bytesPerPixel, packed, type, fill, format, internalFormat,
                             mipmaps, noFill, noAlloc);
}

int CTgaImage::Load(const char* name, bool mipmaps, int texFormat, bool flipRows) {
    if (name == nullptr) name = "";
    const int fd = OpenImageFile(name);
    if (fd < 0) return -1;
    // The old image is dropped only once the file has opened; a failed open returns before this.
    Clear();

    unsigned char raw[kHeaderBytes];
    if (!ReadImageBytes(fd, raw, kHeaderBytes)) return RefuseImageFile(fd, "tga - bad image data: \"%s\"\n", name);
    m_header.idLength = raw[0];
    m_header.colourMapType = raw[1];
    m_header.imageType = raw[2];
    m_header.colourMapFirst = Le16(raw + 3);
    m_header.colourMapLength = Le16(raw + 5);
    m_header.colourMapEntrySize = raw[7];
    m_header.xOrigin = Le16(raw + 8);
    m_header.yOrigin = Le16(raw + 10);
    m_header.width = Le16(raw + 12);
    m_header.height = Le16(raw + 14);
    m_header.pixelDepth = raw[16];
    m_header.descriptor = raw[17];
    // The length is one byte, at most 255, so the ID always fits. It is read just to bring the
    // file position to the first pixel.
    unsigned char id[256];
    if (!ReadImageBytes(fd, id, m_header.idLength)) return RefuseImageFile(fd, "tga - bad image data: \"%s\"\n", name);

    if (m_header.colourMapType != 0 || (m_header.imageType != 2 && m_header.imageType != 3))
        return RefuseImageFile(fd, "tga - unsupported image type: \"%s\"\n", name);
    // True when the file's row order differs from the wanted one. Bit 5 set (top row first) with
    // flipRows false gives a reversal to bottom row first; bit 5 set with flipRows true leaves the
    // rows as they are.
    const bool reverse = ((m_header.descriptor & 0x20) != 0) != flipRows;
    const int width = m_header.width;
    const int height = m_header.height;
    if (m_checkPowerOfTwo && (!IsPowerOfTwo(width) || !IsPowerOfTwo(height)))
        return RefuseImageFile(fd, "tga - wrong dimension: \"%s\"\n", name);
    // Unchecked sides still have to be sides.
    if (width < 1 || height < 1) return RefuseImageFile(fd, "tga - wrong dimension: \"%s\"\n", name);

    switch (m_header.pixelDepth) {
    case 8:
        if (texFormat == kTexFormatLuminance) {
            m_internalFormat = GL_LUMINANCE8;
            m_format = GL_LUMINANCE;
        } else {
            m_internalFormat = GL_ALPHA8;
            m_format = GL_ALPHA;
        }
        m_type = GL_UNSIGNED_BYTE;
        m_components = 1;
        break;
    case 16:
    case 24:
    case 32: SetBlueFirstLayout(m_header.pixelDepth); break;
    default: return RefuseImageFile(fd, "tga - unsupported image depth: \"%s\"\n", name);
    }
    m_width = width;
    m_height = height;
    m_bitsPerPixel = m_header.pixelDepth;
    const int bytesPerPixel = m_bitsPerPixel / 8;
    // Needs m_components from the switch above. The pitch may be larger than the pixel bytes of a
    // row, so rows are addressed by pitch and read by rowBytes.
    m_rowPitch = RowPitchFor(width, bytesPerPixel, m_components, m_packed);

    // The pixels must be in the file before their block is made.
    const long long rowBytes = static_cast<long long>(width) * bytesPerPixel;
    const long long total = static_cast<long long>(m_rowPitch) * height;
    const long position = g_vfs->Tell(fd);
    const int length = g_vfs->Length(fd);
    // Bytes after the pixels are accepted, missing ones are not. A 64 x 64 image of 24 bits needs
    // 12288 bytes after the header and ID, so with no ID the file must have at least 12306.
    if (position < 0 || length < 0 || length - position < rowBytes * height)
        return RefuseImageFile(fd, "tga - bad image data: \"%s\"\n", name);
    m_pixels = static_cast<unsigned char*>(std::malloc(static_cast<size_t>(total)));
    if (m_pixels == nullptr) {
        NUK_ASSERT_RLS("Out of memory\n");
        // Memory that runs out is the program's to handle (it may end here), not the file's.
        NUK_REPORT_ALLOC_FAILURE(static_cast<size_t>(total));
        return RefuseImageFile(fd, "tga - no memory for its pixels: \"%s\"\n", name);
    }
    bool complete = true;
    // Without padding the block is read in one go. Otherwise the rows are read singly and their
    // tails zeroed: 9 pixel bytes in a pitch of 12 leave 3 bytes that malloc did not set.
    if (m_rowPitch == rowBytes) {
        complete = ReadImageBytes(fd, m_pixels, total);
    } else {
        for (int r = 0; r < height && complete; ++r) {
            unsigned char* row = m_pixels + static_cast<long long>(r) * m_rowPitch;
            complete = ReadImageBytes(fd, row, rowBytes);
            std::memset(row + rowBytes, 0, static_cast<size_t>(m_rowPitch - rowBytes));
        }
    }
    if (!complete) return RefuseImageFile(fd, "tga - bad image data: \"%s\"\n", name);

    if (reverse) {
        std::vector<unsigned char> row(static_cast<size_t>(m_rowPitch));
        // Swaps rows from both ends towards the middle. With five rows, 0 and 4 then 1 and 3
        // change places, and row 2 stays.
        for (int top = 0, bottom = height - 1; top < bottom; ++top, --bottom) {
            unsigned char* a = m_pixels + static_cast<long long>(top) * m_rowPitch;
            unsigned char* b = m_pixels + static_cast<long long>(bottom) * m_rowPitch;
            std::memcpy(row.data(), a, row.size());
            std::memcpy(a, b, row.size());
            std::memcpy(b, row.data(), row.size());
        }
    }
    g_vfs->Close(fd);

    m_topLevel = 0;
    m_mipmapped = mipmaps;
    // Set to the size of level 0 before BuildMipChain runs, so that it finds a finished top level.
    m_dataSize = static_cast<int>(total);
    if (mipmaps) BuildMipChain();
    m_flipped = flipRows;
    m_name = name;
    return 0;
}

int CTgaImage::SaveToStream(SaveStream* s) {
    if (!HasPixelsToWrite()) return -1;
    const int bytesPerPixel = m_bitsPerPixel / 8;
    // The file holds blue before red; RGB and RGBA pixels are swapped on their way out.
    const bool swapRedBlue = (m_format == GL_RGB && bytesPerPixel == 3) || (m_format == GL_RGBA && bytesPerPixel == 4);
    if ((m_format == GL_RGB || m_format == GL_RGBA) && !swapRedBlue) NUK_ASSERT_RLS("not implemented yet!\n");

    // Works on a copy, so m_header stays as it was. The origins and the low descriptor bits are
    // carried over, while the size and depth come from the image itself.
    SHeader header = m_header;
    header.idLength = 0;  // no image ID field is written
    header.colourMapType = 0;
    header.colourMapFirst = header.colourMapLength = 0;
    header.colourMapEntrySize = 0;
    if (header.imageType != 2 && header.imageType != 3) header.imageType = bytesPerPixel == 1 ? 3 : 2;
    header.pixelDepth = static_cast<unsigned char>(m_bitsPerPixel);
    header.width = static_cast<unsigned short>(m_width);
    header.height = static_cast<unsigned short>(m_height);
    // Rows go out in memory order: bottom row first, or top row first for a flipped image.
    header.descriptor = static_cast<unsigned char>((header.descriptor & ~0x20) | (m_flipped ? 0x20 : 0));

    unsigned char raw[kHeaderBytes] = {};
    raw[0] = header.idLength;
    raw[1] = header.colourMapType;
    raw[2] = header.imageType;
    PutLe16(raw + 3, header.colourMapFirst);
    PutLe16(raw + 5, header.colourMapLength);
    raw[7] = header.colourMapEntrySize;
    PutLe16(raw + 8, header.xOrigin);
    PutLe16(raw + 10, header.yOrigin);
    PutLe16(raw + 12, header.width);
    PutLe16(raw + 14, header.height);
    raw[16] = header.pixelDepth;
    raw[17] = header.descriptor;
    s->WriteBytes(raw, kHeaderBytes);

    // Rows in the file are packed: the padding between rowBytes and m_rowPitch is not written.
    const int rowBytes = m_width * m_bitsPerPixel / 8;
    std::vector<unsigned char> row(static_cast<size_t>(rowBytes > 0 ? rowBytes : 1));
    for (int r = 0; r < m_height; ++r) {
        const long long from = static_cast<long long>(r) * m_rowPitch;
        if (from + rowBytes > m_dataSize) break;
        // The swap is done in this copy, never in m_pixels. For four-byte pixels it exchanges
        // bytes 0 and 2 and leaves byte 3, the alpha, in place.
        std::memcpy(row.data(), m_pixels + from, static_cast<size_t>(rowBytes));
        if (swapRedBlue)
            for (int p = 0; p + 2 < rowBytes; p += bytesPerPixel) std::swap(row[p], row[p + 2]);
        s->WriteBytes(row.data(), rowBytes);
    }
    return 0;
}
