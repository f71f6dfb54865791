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
#include "libkestle/core/textures/RawImage.h"

namespace image_fuzz {

// Made once per process: the scratch folder and the global file system.
inline void EnsureFixture() {
    static bool made = false;
    if (made) return;
    made = true;
    char templ[] = "/tmp/image-fuzz-XXXXXX";
    if (mkdtemp(templ) == nullptr || chdir(templ) != 0) std::abort();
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

}  // namespace image_fuzz
