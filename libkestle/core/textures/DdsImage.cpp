/*
 * Reads DDS files into one block of pixels with a table of mip entries, and writes such an image
 * back as DDS. Load takes the header apart, chooses the GL format, works out row pitch, cube
 * sides, slices and levels, lays out the mip table, and checks the sizes against the file before
 * it allocates and reads. SaveToStream goes the other way, deriving the header's flags and masks
 * from the image's state. Uncompressed mip rows are padded to four bytes in memory but tight in
 * the file, so both directions walk the table in offset order and move such levels row by row.
 */
#include "libkestle/core/textures/DdsImage.h"

#include <GL/glext.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "NUK/Assert.h"
#include "NUK/alloc_failure.h"
#include "NUK/vfs_base.h"
#include "libkestle/core/app/Console.h"
#include "libkestle/core/streams/SaveStream.h"
#include "libkestle/core/textures/TextureConsole.h"

namespace {

// Header flags (dwFlags).
constexpr unsigned DDSD_CAPS = 0x1;
constexpr unsigned DDSD_HEIGHT = 0x2;
constexpr unsigned DDSD_WIDTH = 0x4;
constexpr unsigned DDSD_PITCH = 0x8;
constexpr unsigned DDSD_PIXELFORMAT = 0x1000;
constexpr unsigned DDSD_MIPMAPCOUNT = 0x20000;
constexpr unsigned DDSD_LINEARSIZE = 0x80000;
constexpr unsigned DDSD_DEPTH = 0x800000;
// Pixel-format flags.
constexpr unsigned DDPF_ALPHAPIXELS = 0x1;
constexpr unsigned DDPF_ALPHA = 0x2;
constexpr unsigned DDPF_FOURCC = 0x4;
constexpr unsigned DDPF_RGB = 0x40;
constexpr unsigned DDPF_LUMINANCE = 0x20000;
// Capabilities.
constexpr unsigned DDSCAPS_COMPLEX = 0x8;
constexpr unsigned DDSCAPS_TEXTURE = 0x1000;
constexpr unsigned DDSCAPS_MIPMAP = 0x400000;
constexpr unsigned DDSCAPS2_CUBEMAP = 0x200;
constexpr unsigned DDSCAPS2_ALL_FACES = 0xFC00;
constexpr unsigned DDSCAPS2_VOLUME = 0x200000;

// The first character lands in the lowest byte, matching the order of the bytes in the file: 'D',
// 'X', 'T', '1' gives 0x31545844, which Le32 also yields for those four bytes.
constexpr unsigned FourCC(char a, char b, char c, char d) {
    return unsigned(a) | unsigned(b) << 8 | unsigned(c) << 16 | unsigned(d) << 24;
}
constexpr unsigned kDxt1 = FourCC('D', 'X', 'T', '1');
constexpr unsigned kDxt3 = FourCC('D', 'X', 'T', '3');
constexpr unsigned kDxt5 = FourCC('D', 'X', 'T', '5');

// The size of the header without the magic, which is read and written separately.
constexpr int kHeaderBytes = 124;

// The header fields the image uses, by their names in the published format.
struct SDdsHeader {
    unsigned dwFlags = 0;
    unsigned dwHeight = 0;
    unsigned dwWidth = 0;
    unsigned dwPitchOrLinearSize = 0;
    unsigned dwDepth = 0;
    unsigned dwMipMapCount = 0;
    unsigned pfFlags = 0;
    unsigned dwFourCC = 0;
    unsigned dwRGBBitCount = 0;
    unsigned dwRBitMask = 0, dwGBitMask = 0, dwBBitMask = 0, dwABitMask = 0;
    unsigned dwCaps = 0;
    unsigned dwCaps2 = 0;
};

// Putting the value together from single bytes makes it independent of the machine's byte order
// and of the alignment of p. Each byte is widened to unsigned before the shift, so a top byte of
// 0x80 or more does not shift into a sign bit.
unsigned Le32(const unsigned char* p) { return unsigned(p[0]) | unsigned(p[1]) << 8 | unsigned(p[2]) << 16 | unsigned(p[3]) << 24; }
void PutLe32(unsigned char* p, unsigned v) {
    for (int i = 0; i < 4; ++i) p[i] = static_cast<unsigned char>(v >> (8 * i));
}

// Offsets from the start of the file less the 4-byte magic.
SDdsHeader ParseHeader(const unsigned char* h) {
    SDdsHeader d;
    d.dwFlags = Le32(h + 4);
    d.dwHeight = Le32(h + 8);
    d.dwWidth = Le32(h + 12);
    d.dwPitchOrLinearSize = Le32(h + 16);
    d.dwDepth = Le32(h + 20);
    d.dwMipMapCount = Le32(h + 24);
    d.pfFlags = Le32(h + 76);
    d.dwFourCC = Le32(h + 80);
    d.dwRGBBitCount = Le32(h + 84);
    d.dwRBitMask = Le32(h + 88);
    d.dwGBitMask = Le32(h + 92);
    d.dwBBitMask = Le32(h + 96);
    d.dwABitMask = Le32(h + 100);
    d.dwCaps = Le32(h + 104);
    d.dwCaps2 = Le32(h + 108);
    return d;
}

void FormatHeader(const SDdsHeader& d, unsigned char* h) {
    // Clearing the whole block first leaves the reserved fields, which are not written below, at
    // zero. The buffer must hold kHeaderBytes.
    std::memset(h, 0, kHeaderBytes);
    PutLe32(h, kHeaderBytes);
    PutLe32(h + 4, d.dwFlags);
    PutLe32(h + 8, d.dwHeight);
    PutLe32(h + 12, d.dwWidth);
    PutLe32(h + 16, d.dwPitchOrLinearSize);
    PutLe32(h + 20, d.dwDepth);
    PutLe32(h + 24, d.dwMipMapCount);
    PutLe32(h + 72, 32);  // ddspf.dwSize
    PutLe32(h + 76, d.pfFlags);
    PutLe32(h + 80, d.dwFourCC);
    PutLe32(h + 84, d.dwRGBBitCount);
    PutLe32(h + 88, d.dwRBitMask);
    PutLe32(h + 92, d.dwGBitMask);
    PutLe32(h + 96, d.dwBBitMask);
    PutLe32(h + 100, d.dwABitMask);
    PutLe32(h + 104, d.dwCaps);
    PutLe32(h + 108, d.dwCaps2);
}

// The size of the next smaller level, rounded down but not below 1: 5 gives 2, then 1, then 1
// again. A 4 by 1 image therefore goes through 2 by 1 to 1 by 1.
int Half(int n) { return n > 1 ? n / 2 : 1; }

}  // namespace

// Lists the used entries of the mip table by where their pixels start. For volumes this differs
// from the table's order: with 3 levels, slice 0 level 1 is entry 1 and slice 1 level 0 is entry
// 3, yet entry 3 comes first in the block. Slots with width 0 are left out, and entries with equal
// offsets keep their table order.
std::vector<int> CDdsImage::EntriesInOffsetOrder() const {
    std::vector<int> order;
    for (int i = 0; i < m_mipEntryCount; ++i)
        if (m_mipTable[i].width > 0) order.push_back(i);
    std::stable_sort(order.begin(), order.end(),
                     [&](int a, int b) { return m_mipTable[a].offset < m_mipTable[b].offset; });
    return order;
}

// =============================================================================================
// Reading
// =============================================================================================

int CDdsImage::Load(const char* name, bool mipmaps, int, bool) {
    if (name == nullptr) name = "";
    const int fd = OpenImageFile(name);
    if (fd < 0) return -1;
    // The old image is cleared after the open has succeeded, so a name that cannot be opened
    // returns before this.
    Clear();
    // From here to the closing of the file, each failure leaves through this helper, which hands
    // the open descriptor to RefuseImageFile.
    auto refuse = [&](const char* message) { return RefuseImageFile(fd, message, name); };

    unsigned char magic[4];
    if (!ReadImageBytes(fd, magic, 4) || std::memcmp(magic, "DDS ", 4) != 0)
        return refuse("dds - not a dds file: \"%s\"\n");
    unsigned char raw[kHeaderBytes];
    if (!ReadImageBytes(fd, raw, kHeaderBytes)) return refuse("dds - not a dds file: \"%s\"\n");
    const SDdsHeader d = ParseHeader(raw);
    // The limits are tested on the unsigned values, before the casts to int below, so a huge value
    // cannot turn into a negative size.
    if (d.dwWidth < 1 || d.dwWidth > unsigned(kMaxImageDimension) || d.dwHeight < 1 ||
        d.dwHeight > unsigned(kMaxImageDimension))
        return refuse("dds - wrong dimension: \"%s\"\n");
    const int width = int(d.dwWidth);
    const int height = int(d.dwHeight);

    // ---- Pixel format --------------------------------------------------------------------
    if (d.pfFlags & DDPF_RGB) {
        switch (d.dwRGBBitCount) {
        case 8: return refuse("dds - unsupported 8 bit format: \"%s\"\n");
        case 16:
            // Sixteen-bit pixels are accepted with exactly two sets of masks: five bits a colour
            // with one bit of alpha, or four bits for each channel. Any other set is refused.
            if (d.dwRBitMask == 0x7C00 && d.dwGBitMask == 0x03E0 && d.dwBBitMask == 0x001F && d.dwABitMask == 0x8000) {
                SetBlueFirstLayout(16);
            } else if (d.dwRBitMask == 0x0F00 && d.dwGBitMask == 0x00F0 && d.dwBBitMask == 0x000F &&
                       d.dwABitMask == 0xF000) {
                SetBlueFirstLayout(16);  // the same layout with four bits a channel
                // These two assignments must follow SetBlueFirstLayout, so that they win over
                // whatever format and type it chose for 16 bits.
                m_internalFormat = GL_RGBA4;
                m_type = GL_UNSIGNED_SHORT_4_4_4_4_REV;
            } else {
                return refuse("dds - unsupported 16 bit format: \"%s\"\n");
            }
            break;
        case 24:
        case 32: SetBlueFirstLayout(int(d.dwRGBBitCount)); break;
        default: return refuse("dds - unsupported color depth: \"%s\"\n");
        }
        m_bitsPerPixel = int(d.dwRGBBitCount);
    } else if (d.pfFlags & (DDPF_ALPHAPIXELS | DDPF_ALPHA | DDPF_LUMINANCE)) {
        if (d.dwRGBBitCount != 8) return refuse("dds - unsupported luminance-alpha format: \"%s\"\n");
        // The alpha mask is tested before the red one, so a file with both set to 0xFF is loaded
        // as alpha.
        if (d.dwABitMask == 0xFF) {
            m_internalFormat = GL_ALPHA8;
            m_format = GL_ALPHA;
        } else if (d.dwRBitMask == 0xFF) {
            m_internalFormat = GL_LUMINANCE8;
            m_format = GL_LUMINANCE;
        } else {
            return refuse("dds - unsupported 8 bit luminance-alpha format: \"%s\"\n");
        }
        m_type = GL_UNSIGNED_BYTE;
        m_bitsPerPixel = 8;
        m_components = 1;
    } else {
        // A missing flag is only reported; whether the file is accepted depends on the code in
        // dwFourCC.
        if (!(d.pfFlags & DDPF_FOURCC)) NUK_ASSERT_RLS("ddsd.ddpfPixelFormat.dwFlags & DDPF_FOURCC");
        if (d.dwFourCC == kDxt1) {
            m_internalFormat = GL_COMPRESSED_RGBA_S3TC_DXT1_EXT;
            m_format = GL_RGB;
            m_bitsPerPixel = 4;
            m_components = 3;
            // One block covers 4 by 4 pixels, so 8 bytes a block are 64 bits for 16 pixels, the 4
            // bits a pixel set above. The 16-byte blocks below give 8 in the same way.
            m_blockSize = 8;
        } else if (d.dwFourCC == kDxt3 || d.dwFourCC == kDxt5) {
            m_internalFormat =
                d.dwFourCC == kDxt3 ? GL_COMPRESSED_RGBA_S3TC_DXT3_EXT : GL_COMPRESSED_RGBA_S3TC_DXT5_EXT;
            m_format = GL_RGBA;
            m_bitsPerPixel = 8;
            m_components = 4;
            m_blockSize = 16;
        } else {
            return refuse("dds - unsupported image format: \"%s\"\n");
        }
        m_type = GL_UNSIGNED_BYTE;
        m_compressed = true;
    }
    // For DXT1 this is 4 / 8 = 0. The value is used in the uncompressed paths, where a pixel has
    // at least one whole byte.
    const int bytesPerPixel = m_bitsPerPixel / 8;

    // ---- Row pitch -------------------------------------------------------------------------
    if (!m_compressed) {
        // Rounds the row up to a multiple of four bytes: 5 pixels of 24 bits are 15 bytes, and
        // ((15 + 3) >> 2) << 2 is 16.
        const int padded = ((width * m_bitsPerPixel / 8 + 3) >> 2) << 2;
        if (d.dwFlags & DDSD_PITCH) {
            // The bound comes before the cast to int, so the pitch cannot become negative.
            if (d.dwPitchOrLinearSize > unsigned(kMaxImageBytes)) return refuse("dds - bad pitch: \"%s\"\n");
            m_rowPitch = int(d.dwPitchOrLinearSize);
            // A pitch other than the padded one is reported but still used if IsUsablePitch
            // accepts it.
            if (m_rowPitch != padded) NUK_ASSERT_RLS("((width*bitsPerPixel/8+3)>>2)<<2 == algn_byte_width");
            if (!IsUsablePitch(m_rowPitch, width, bytesPerPixel)) return refuse("dds - bad pitch: \"%s\"\n");
        } else {
            // Without a stated pitch the rows are taken as tight, with no padding: the 5 pixels
            // above stay at 15 bytes.
            m_rowPitch = width * m_bitsPerPixel / 8;
        }
    }

    // ---- Cube map, volume, mip levels ------------------------------------------------------
    bool cubeMap = (d.dwCaps & DDSCAPS_COMPLEX) && (d.dwCaps2 & DDSCAPS2_CUBEMAP) &&
                   (d.dwCaps2 & DDSCAPS2_ALL_FACES) == DDSCAPS2_ALL_FACES;
    // The depth flag, a depth above zero and the volume capability must all be there; otherwise
    // depth stays 1 and the file is read as a flat image or a cube map.
    const bool volume = (d.dwFlags & DDSD_DEPTH) && d.dwDepth != 0 && (d.dwCaps2 & DDSCAPS2_VOLUME);
    if (volume && cubeMap) {
        NUK_ASSERT_RLS("!tex3D || !cubemap");
        cubeMap = false;
    }
    // Checked for volumes alone, because dwDepth is ignored in other files. It has to precede the
    // cast to int.
    if (volume && d.dwDepth > unsigned(kMaxImageDimension)) return refuse("dds - wrong dimension: \"%s\"\n");
    if (volume && m_compressed) {
        NUK_ASSERT_RLS("tex3D bych prosil nekomprimovat, zatim neni implementovano\n");
        return refuse("dds - unsupported image format: \"%s\"\n");
    }
    const int depth = volume ? int(d.dwDepth) : 1;
    const int sides = cubeMap ? 6 : 1;

    int topLevel = 0;
    bool buildChain = false;
    bool withMips = false;
    if (mipmaps) {
        topLevel = TopLevelFor(width, height);
        // The count must match the full chain exactly. A file with a shorter or longer chain is
        // treated as having none, and its top level is used.
        if (!(d.dwFlags & DDSD_MIPMAPCOUNT) || int(d.dwMipMapCount) != topLevel + 1) {
            // Without its chain the file still gives its top level.
            CConsole::Printf(GetTextureConsole(), MT_WARNING, 1, "\"%s\" - mipmap requsted, but is not here!\n", name);
            // A chain is built later for plain uncompressed images; compressed ones, cube maps and
            // volumes keep just their top level.
            buildChain = !m_compressed && !cubeMap && !volume;
            topLevel = 0;
        } else {
            withMips = true;
        }
    }
    m_topLevel = topLevel;
    m_cubeMap = cubeMap;
    m_volume = volume;
    m_depth = depth;
    if (cubeMap && !withMips) NUK_ASSERT_RLS("cubemaps without mipmaps not supported!\n");

    // ---- Mip table, in the order of the file -------------------------------------------------
    if (!MakeMipTable((topLevel + 1) * depth * sides)) {
        // Memory that runs out is the program's to handle (it may end here), not the file's.
        NUK_REPORT_ALLOC_FAILURE(size_t((topLevel + 1) * depth * sides) * sizeof(SMipLevel));
        return refuse("dds - no memory for its mip table: \"%s\"\n");
    }
    // Both sums are long long and go on growing past kMaxImageBytes without overflowing an int;
    // the check before the allocation then refuses the file. They differ when mip rows are padded
    // in memory.
    long long total = 0;      // bytes in memory
    long long fileBytes = 0;  // bytes in the file
    // With a chain, each level's rows are padded by its own width: 2 pixels of 24 bits take 6
    // bytes in the file and 8 in memory. Without one there is a single level, which uses the pitch
    // found above.
    auto levelPitch = [&](int w) { return withMips ? ((m_bitsPerPixel * w / 8 + 3) & ~3) : m_rowPitch; };
    if (!volume) {
        for (int side = 0; side < sides; ++side) {
            for (int l = 0, w = width, h = height; l <= topLevel; ++l, w = Half(w), h = Half(h)) {
                SMipLevel& e = m_mipTable[(topLevel + 1) * side + l];
                if (m_compressed) {
                    const long long bytes = CompressedLevelBytes(w, h, m_blockSize);
                    // The offset is an int, so a total beyond the limit is stored as 0 instead of
                    // being cut off; the image is refused before such an offset is used.
                    e = {w, h, int(total > kMaxImageBytes ? 0 : total), 0};
                    total += bytes;
                    fileBytes += bytes;
                } else {
                    const int pitch = levelPitch(w);
                    e = {w, h, int(total > kMaxImageBytes ? 0 : total), pitch};
                    total += static_cast<long long>(pitch) * h;
                    fileBytes += withMips ? static_cast<long long>(w) * bytesPerPixel * h : static_cast<long long>(pitch) * h;
                }
            }
        }
    } else {
        // Levels in turn, and inside each level its slices; a level has half the slices of the
        // one above it.
        for (int l = 0, w = width, h = height, z = depth; l <= topLevel; ++l, w = Half(w), h = Half(h), z = Half(z)) {
            const int pitch = levelPitch(w);
            for (int s = 0; s < z; ++s) {
                // Entries are indexed by slice first and level second, while offsets are given out
                // level by level. That is why reading and writing sort them by offset.
                m_mipTable[(topLevel + 1) * s + l] = {w, h, int(total > kMaxImageBytes ? 0 : total), pitch};
                total += static_cast<long long>(pitch) * h;
                fileBytes += withMips ? static_cast<long long>(w) * bytesPerPixel * h : static_cast<long long>(pitch) * h;
            }
        }
    }

    // ---- Pixels: their size is checked against the file before the block is made -------------
    const long position = g_vfs->Tell(fd);
    // What remains of the file must cover fileBytes, so a false size in the header is found before
    // memory is taken. Extra bytes at the end are accepted.
    const int length = g_vfs->Length(fd);
    if (total > kMaxImageBytes || position < 0 || length < 0 || length - position < fileBytes)
        return refuse("dds - bad image data: \"%s\"\n");
    m_pixels = static_cast<unsigned char*>(std::calloc(static_cast<size_t>(total > 0 ? total : 1), 1));
    if (m_pixels == nullptr) {
        NUK_ASSERT_RLS("Out of memory\n");
        // Memory that runs out is the program's to handle (it may end here), not the file's.
        NUK_REPORT_ALLOC_FAILURE(static_cast<size_t>(total > 0 ? total : 1));
        return refuse("dds - no memory for its pixels: \"%s\"\n");
    }
    bool complete = true;
    if (!m_compressed && withMips) {
        // Rows are unpadded in the file and start padded rows in memory; entries are read in
        // the order of their offsets, which is the file's order.
        for (int i : EntriesInOffsetOrder()) {
            const SMipLevel& e = m_mipTable[i];
            // The tight row length is read, while the step between rows is e.pitch; the padding
            // keeps the zeros from calloc.
            const int lineLen = e.width * bytesPerPixel;
            for (int r = 0; r < e.height && complete; ++r)
                complete = ReadImageBytes(fd, m_pixels + e.offset + static_cast<long long>(r) * e.pitch, lineLen);
            if (!complete) break;
        }
    } else {
        // Here the layout in memory equals that of the file, including any row padding, so one
        // read takes the sides, slices and levels together.
        complete = ReadImageBytes(fd, m_pixels, total);
    }
    if (!complete) {
        NUK_ASSERT_RLS("error while loading file:\"%s\"\n", name);
        return refuse("dds - bad image data: \"%s\"\n");
    }
    g_vfs->Close(fd);

    // The size and m_mipmapped are set once the pixels are complete, and before BuildMipChain
    // runs.
    m_width = width;
    m_height = height;
    m_mipmapped = withMips;
    m_dataSize = static_cast<int>(total);
    // If building the chain fails, Load still succeeds with the top level alone, and m_mipmapped
    // stays false.
    if (buildChain && BuildMipChain() == 0) m_mipmapped = true;
    return 0;
}

// =============================================================================================
// Writing
// =============================================================================================

int CDdsImage::SaveToStream(SaveStream* s) {
    if (!HasPixelsToWrite()) return -1;
    SDdsHeader d;
    d.dwWidth = unsigned(m_width);
    d.dwHeight = unsigned(m_height);
    d.dwCaps = DDSCAPS_TEXTURE;
    const int bytesPerPixel = m_bitsPerPixel / 8;
    if (m_compressed) {
        d.dwFlags = DDSD_CAPS | DDSD_HEIGHT | DDSD_WIDTH | DDSD_PIXELFORMAT | DDSD_LINEARSIZE;
        // For compressed images this is the size of the whole block, with its mip levels and cube
        // sides.
        d.dwPitchOrLinearSize = unsigned(m_dataSize);
        d.pfFlags = DDPF_FOURCC;
        if (m_internalFormat == GL_COMPRESSED_RGBA_S3TC_DXT1_EXT || m_internalFormat == GL_COMPRESSED_RGB_S3TC_DXT1_EXT)
            d.dwFourCC = kDxt1;
        else if (m_internalFormat == GL_COMPRESSED_RGBA_S3TC_DXT3_EXT)
            d.dwFourCC = kDxt3;
        else if (m_internalFormat == GL_COMPRESSED_RGBA_S3TC_DXT5_EXT)
            d.dwFourCC = kDxt5;
        else
            NUK_ASSERT_RLS("unexpected texInternalFormat: 0x%08x\n", m_internalFormat);
    } else {
        // The pixel format is described by masks here instead of a four-character code, and the
        // size field holds a row's pitch.
        d.dwFlags = DDSD_CAPS | DDSD_HEIGHT | DDSD_WIDTH | DDSD_PITCH | DDSD_PIXELFORMAT;
        // Mip levels go out with unpadded rows, and so does the pitch the header states.
        d.dwPitchOrLinearSize = unsigned(m_mipmapped ? m_width * bytesPerPixel : m_rowPitch);
        d.dwRGBBitCount = unsigned(m_bitsPerPixel);
        switch (m_format) {
        case GL_BGR: case GL_BGRA: case GL_RGB: case GL_RGBA:
            d.pfFlags = DDPF_RGB;
            if (m_bitsPerPixel == 16) {
                if (m_format != GL_BGRA) NUK_ASSERT_RLS("unexpected texture format: 0x%08x\n", m_format);
                // Both 16-bit layouts carry alpha, so the flag is set for either. The masks are
                // the same two sets that Load accepts.
                d.pfFlags |= DDPF_ALPHAPIXELS;
                if (m_internalFormat == GL_RGB5_A1) {
                    d.dwRBitMask = 0x7C00, d.dwGBitMask = 0x03E0, d.dwBBitMask = 0x001F, d.dwABitMask = 0x8000;
                } else if (m_internalFormat == GL_RGBA4) {
                    d.dwRBitMask = 0x0F00, d.dwGBitMask = 0x00F0, d.dwBBitMask = 0x000F, d.dwABitMask = 0xF000;
                } else {
                    NUK_ASSERT_RLS("unexpected texInternalFormat: 0x%08x\n", m_internalFormat);
                }
            } else if (m_bitsPerPixel == 24 || m_bitsPerPixel == 32) {
                const bool bgr = m_format == GL_BGR || m_format == GL_BGRA;
                const bool fits = m_bitsPerPixel == 24 ? (m_format == GL_BGR || m_format == GL_RGB)
                                                       : (m_format == GL_BGRA || m_format == GL_RGBA);
                if (!fits) NUK_ASSERT_RLS("unexpected texture format: 0x%08x\n", m_format);
                // The masks describe the pixel as a little-endian number: with blue first in
                // memory, blue is the lowest byte and red sits at 0xFF0000.
                d.dwRBitMask = bgr ? 0xFF0000 : 0x0000FF;
                d.dwGBitMask = 0x00FF00;
                d.dwBBitMask = bgr ? 0x0000FF : 0xFF0000;
                if (m_bitsPerPixel == 32) {
                    d.pfFlags |= DDPF_ALPHAPIXELS;
                    d.dwABitMask = 0xFF000000;
                }
            } else {
                NUK_ASSERT_RLS("unexpected bitsPerPixel: %i\n", m_bitsPerPixel);
            }
            break;
        case GL_ALPHA:
            // Load finds this format again by its 8 bits and the alpha mask of 0xFF, and luminance
            // by the red mask.
            d.pfFlags = DDPF_ALPHAPIXELS | DDPF_ALPHA;
            d.dwABitMask = 0xFF;
            break;
        case GL_LUMINANCE:
            d.pfFlags = DDPF_LUMINANCE;
            d.dwRBitMask = 0xFF;
            break;
        default: NUK_ASSERT_RLS("unexpected texture format: 0x%08x\n", m_format);
        }
    }
    if (m_volume) {
        d.dwDepth = unsigned(m_depth);
        // Load needs this flag together with the volume capability to see the file as a volume.
        d.dwFlags |= DDSD_DEPTH;
        d.dwCaps |= DDSCAPS_COMPLEX;
        d.dwCaps2 |= DDSCAPS2_VOLUME;
    }
    if (m_mipmapped) {
        // The count includes the top level: m_topLevel 8 is written as 9, the number Load compares
        // with its own topLevel + 1.
        d.dwMipMapCount = unsigned(m_topLevel + 1);
        d.dwFlags |= DDSD_MIPMAPCOUNT;
        d.dwCaps |= DDSCAPS_COMPLEX | DDSCAPS_MIPMAP;
    }
    if (m_cubeMap) {
        d.dwCaps |= DDSCAPS_COMPLEX;
        // 0xFE00 is DDSCAPS2_CUBEMAP (0x200) together with DDSCAPS2_ALL_FACES (0xFC00), both of
        // which Load asks for.
        d.dwCaps2 |= 0xFE00;
    }

    unsigned char raw[kHeaderBytes];
    FormatHeader(d, raw);
    s->WriteBytes(reinterpret_cast<const unsigned char*>("DDS "), 4);
    s->WriteBytes(raw, kHeaderBytes);
    // Compressed levels have no row padding and a single level is written with the pitch its
    // header states, so in both cases the block goes out as it lies in memory.
    if (m_compressed || !m_mipmapped || m_mipTable == nullptr) {
        s->WriteBytes(m_pixels, m_dataSize);
        return 0;
    }
    // Uncompressed mip levels: entry by entry in offset order (which is the file's order),
    // each row without its padding.
    for (int i : EntriesInOffsetOrder()) {
        const SMipLevel& e = m_mipTable[i];
        const int lineLen = e.width * bytesPerPixel;
        for (int r = 0; r < e.height; ++r) {
            const long long from = e.offset + static_cast<long long>(r) * e.pitch;
            // A row that would reach past the pixel block is not written, and the rest of that
            // entry is left out. The offset is computed in long long so that it cannot overflow.
            if (from + lineLen > m_dataSize) break;
            s->WriteBytes(m_pixels + from, lineLen);
        }
    }
    return 0;
}
