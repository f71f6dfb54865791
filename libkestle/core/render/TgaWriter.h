#pragma once
// CTgaWriter: an uncompressed true-colour TGA file written from a pixel buffer that the
// caller fills (glReadPixels with GL_BGR or GL_BGRA, rows bottom-up as GL returns them).

#include <cstddef>
#include <cstdint>

class CTgaWriter {
public:
    // A buffer of width x height pixels of bitsPerPixel bits. 24 and 32 bits are filled with
    // the colour (blue, green, red; a 32-bit pixel's fourth byte 255); 8 bits with 0; other
    // depths are left unfilled. An allocation that fails leaves no buffer (Save then fails).
    CTgaWriter(uint16_t width, uint16_t height, int bitsPerPixel, unsigned char red, unsigned char green,
               unsigned char blue);
    ~CTgaWriter();
    CTgaWriter(const CTgaWriter&) = delete;
    CTgaWriter& operator=(const CTgaWriter&) = delete;

    // The pixel buffer, GetSize() bytes; null when it could not be allocated.
    unsigned char* GetPixels() { return m_pixels; }
    size_t GetSize() const { return m_size; }
    uint16_t GetWidth() const { return m_width; }
    uint16_t GetHeight() const { return m_height; }

    // Writes the 18-byte header and every pixel byte to name, made at its own name as written
    // in folders found without regard to case (platform::ResolvePathForCreate). 0; -1 when the
    // file cannot be opened for writing; -2 when any byte could not be written or the file not
    // closed (a broken plain file is removed), or when the buffer could not be allocated. On a
    // failure errno holds its reason (ENOMEM for the buffer, EINVAL for a null name).
    int Save(const char* name) const;

private:
    uint16_t m_width;
    uint16_t m_height;
    unsigned char m_bitsPerPixel;
    size_t m_size;                  // width x height x bits / 8
    unsigned char* m_pixels;        // owned
    bool m_broken = false;          // the buffer could not be allocated
};
