#pragma once
// Shared by the image fuzz targets: a scratch folder made the current one with its file
// system as g_vfs, the input written there as a file, and the invariants every image that
// loads must keep.

#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "NUK/vfs_base.h"
#include "fuzz/FuzzSupport.h"
#include "libkestle/core/textures/RawImage.h"

namespace image_fuzz {

// Made once per process: the scratch folder as the current one, and the global file system.
inline void EnsureFixture() {
    static bool made = false;
    if (made) return;
    made = true;
    if (chdir(fuzz::Scratch().c_str()) != 0) std::abort();
    g_vfs = new nuk::CVirtualFileSystem();
}

inline void WriteInput(const char* name, const uint8_t* data, size_t size) {
    std::FILE* f = std::fopen(name, "wb");
    if (f == nullptr) std::abort();
    if (size > 0 && std::fwrite(data, 1, size, f) != size) std::abort();
    std::fclose(f);
}

// Every byte of the pixels is read (the sanitizer sees a block smaller than its data size),
// every level and side lies inside the data, and no size exceeds what a file of inputSize
// bytes can describe.
inline void CheckLoaded(const CRawImage& image, size_t inputSize) {
    if (image.GetDataSize() < 0 || image.GetDataSize() > kMaxImageBytes) std::abort();
    if (image.GetWidth() < 1 || image.GetWidth() > kMaxImageDimension) std::abort();
    if (image.GetHeight() < 1 || image.GetHeight() > kMaxImageDimension) std::abort();
    const unsigned char* pixels = image.GetImageData();
    if (pixels == nullptr) std::abort();
    volatile unsigned sum = 0;
    for (int i = 0; i < image.GetDataSize(); ++i) sum = sum + pixels[i];
    const SMipLevel* table = image.GetMipTable();
    for (int i = 0; table != nullptr && i < image.GetMipEntryCount(); ++i) {
        if (table[i].width == 0) continue;
        if (table[i].offset < 0 || table[i].offset > image.GetDataSize()) std::abort();
    }
    // Memory may pad rows and build mip levels, but never beyond a few times the input
    // (a one-byte-wide grey image pads each row to 4 bytes, and a chain adds a third).
    if (static_cast<size_t>(image.GetDataSize()) > 16 * inputSize + 64) std::abort();
}

// ---- Seeds -----------------------------------------------------------------------------

// Fills every pixel byte with a ramp, so that no two neighbours are alike.
inline void FillRamp(CRawImage& image) {
    unsigned char* pixels = image.GetImageData();
    for (int i = 0; pixels != nullptr && i < image.GetDataSize(); ++i) pixels[i] = static_cast<unsigned char>(i * 37 + 11);
}

// A layout the seeds of the image readers start from.
struct SSeedLayout {
    const char* name;
    int width, height, depth, components, bytesPerPixel;
    GLenum format, internalFormat;
    bool mipmaps;
};

// An image made in memory in layout l, its pixels a ramp; with mipmaps the engine builds the
// chain. Answers false when the engine refuses the layout.
inline bool MakeImage(CRawImage& image, const SSeedLayout& l) {
    if (image.Create(l.width, l.height, l.depth, l.components, l.bytesPerPixel, false, GL_UNSIGNED_BYTE, 0, l.format,
                     l.internalFormat, l.mipmaps, true, false) != 0)
        return false;
    FillRamp(image);
    return !l.mipmaps || image.BuildMipChain() == 0;
}

// A DDS header for what no image made in memory can be (a cube map, compressed blocks): the
// engine reads it and its writer writes the seed. fourCC 0: 32-bit BGRA; caps2 0xFE00: all
// six cube faces.
inline std::string DdsHeader(unsigned width, unsigned height, unsigned mipCount, unsigned fourCC, unsigned caps2) {
    std::string b = "DDS ";
    const auto put = [&b](unsigned v) {
        for (int i = 0; i < 4; ++i) b += static_cast<char>((v >> (8 * i)) & 0xFF);
    };
    put(124);
    put(0x1007 | (mipCount > 1 ? 0x20000 : 0));  // caps, height, width, pixel format, mip count
    put(height);
    put(width);
    put(0);
    put(0);
    put(mipCount);
    for (int i = 0; i < 11; ++i) put(0);
    put(32);
    put(fourCC != 0 ? 0x4 : 0x41);  // four-character code, or RGB with alpha
    put(fourCC);
    put(fourCC != 0 ? 0 : 32);
    for (unsigned mask : {0xFF0000u, 0xFF00u, 0xFFu, 0xFF000000u}) put(fourCC != 0 ? 0 : mask);
    put(0x1000 | (mipCount > 1 ? 0x400008 : 0) | (caps2 != 0 ? 0x8 : 0));
    put(caps2);
    put(0);
    put(0);
    put(0);
    return b;
}

// The four-character code of a compressed DDS format ("DXT1").
inline unsigned FourCC(const char* code) {
    return unsigned(uint8_t(code[0])) | unsigned(uint8_t(code[1])) << 8 | unsigned(uint8_t(code[2])) << 16 |
           unsigned(uint8_t(code[3])) << 24;
}

// The pixels that follow a header: count ramp bytes.
inline std::string RampBytes(size_t count) {
    std::string bytes(count, '\0');
    for (size_t i = 0; i < count; ++i) bytes[i] = static_cast<char>(i * 53 + 7);
    return bytes;
}

}  // namespace image_fuzz
