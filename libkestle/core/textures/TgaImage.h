#pragma once
// CTgaImage: a CRawImage read from an uncompressed Truevision TGA file (true colour or grey,
// 8, 16, 24 or 32 bits, power-of-two sides up to 4096) and written as one through a save
// stream. Memory holds the bottom row first unless the loader was asked to flip the rows.

#include "libkestle/core/textures/RawImage.h"

// True exactly for 1, 2, 4, ..., 2048, 4096.
bool IsPowerOfTwo(int n);

class CTgaImage : public CRawImage {
public:
    // The 18-byte file header, field by field as in the file (little-endian).
    struct SHeader {
        unsigned char idLength = 0;
        unsigned char colourMapType = 0;
        unsigned char imageType = 0;         // 2 true colour, 3 grey
        unsigned short colourMapFirst = 0;
        unsigned short colourMapLength = 0;
        unsigned char colourMapEntrySize = 0;
        unsigned short xOrigin = 0;
        unsigned short yOrigin = 0;
        unsigned short width = 0;
        unsigned short height = 0;
        unsigned char pixelDepth = 0;
        unsigned char descriptor = 0;        // bits 0-3 alpha bits; bit 5 set: top row first
    };
    static constexpr int kHeaderBytes = 18;

    CTgaImage() = default;
    ~CTgaImage() override = default;

    // Fills the header for the layout (type 3 for one byte per pixel, else 2; descriptor 8
    // for four bytes per pixel), then CRawImage::Create with depth 1.
    int Create(int width, int height, int depth, int components, int bytesPerPixel, bool packed,
               GLenum type, unsigned char fill, GLenum format, GLenum internalFormat, bool mipmaps,
               bool noFill, bool noAlloc) override;
    // Reads the file through the global file system. texFormat 4 (LUMINANCE) makes 8-bit
    // pixels luminance, any other alpha; flipRows inverts the row order the file states.
    // 0, or -1 after a LOAD_ERROR naming the file.
    int Load(const char* name, bool mipmaps, int texFormat, bool flipRows) override;
    // Writes the TGA file form of level 0 (raw bytes, no header of the stream's own): blue
    // before red, the rows in memory order with the origin bit that reads them back the same
    // way up. The image in memory is not changed. Answers 0, -1 without pixels.
    int SaveToStream(SaveStream* s) override;
    bool IsFlipped() const override { return m_flipped; }

    const SHeader& GetHeader() const { return m_header; }

private:
    SHeader m_header;
    bool m_checkPowerOfTwo = true;
    bool m_flipped = false;
};
