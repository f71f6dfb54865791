// Fuzz target: DDS files through CDdsImage, loaded with and without mip levels; an image that
// loads is written again and must load again with the same pixels.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "ImageFuzzSupport.h"
#include "fuzz/FuzzSupport.h"
#include "libkestle/core/textures/DdsImage.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    image_fuzz::EnsureFixture();
    image_fuzz::WriteInput("in.dds", data, size);
    for (bool mipmaps : {false, true}) {
        CDdsImage image;
        if (image.Load("in.dds", mipmaps, 0, false) != 0) continue;
        image_fuzz::CheckLoaded(image, size);
        if (image.Save("out.dds") != 0) std::abort();
        CDdsImage back;
        if (back.Load("out.dds", image.IsMipmapped(), 0, false) != 0) std::abort();
        if (back.GetDataSize() != image.GetDataSize()) std::abort();
        if (!image.IsMipmapped() && !image.IsCompressed() && back.GetRowPitch() != image.GetRowPitch()) std::abort();
        if (std::memcmp(back.GetImageData(), image.GetImageData(), size_t(image.GetDataSize())) != 0) std::abort();
    }
    return 0;
}

// Seeds: what the engine's DDS writer writes for plain, grey, mipmapped and volume images made
// in memory, and for a cube map with mip levels and DXT1/DXT5 blocks read from headers.
void fuzz::WriteSeeds(fuzz::SeedSink& sink) {
    image_fuzz::EnsureFixture();
    const image_fuzz::SSeedLayout kLayouts[] = {
        {"bgra-4x4", 4, 4, 1, 4, 4, GL_BGRA, GL_RGBA8, false},
        {"bgr-mipmapped-8x4", 8, 4, 1, 3, 3, GL_BGR, GL_RGB8, true},
        {"bgra-mipmapped-8x8", 8, 8, 1, 4, 4, GL_BGRA, GL_RGBA8, true},
        {"luminance-4x4", 4, 4, 1, 1, 1, GL_LUMINANCE, GL_LUMINANCE8, false},
        {"bgra-volume-4x4x4", 4, 4, 4, 4, 4, GL_BGRA, GL_RGBA8, false},
    };
    for (const image_fuzz::SSeedLayout& l : kLayouts) {
        CDdsImage image;
        if (image_fuzz::MakeImage(image, l) &&
            image.Save("seed.dds") == 0)
            sink.AddFile(l.name, "seed.dds");
    }
    const struct {
        const char* name;
        std::string file;
    } kRead[] = {
        // Six faces of 2 x 2 and 1 x 1 pixels of four bytes.
        {"cube-mipmapped-2x2", image_fuzz::DdsHeader(2, 2, 2, 0, 0xFE00) + image_fuzz::RampBytes(6 * (16 + 4))},
        // Blocks of 8 and 16 bytes per 4 x 4 pixels: 8 x 8, 4 x 4, 2 x 2 and 1 x 1 levels.
        {"dxt1-mipmapped-8x8", image_fuzz::DdsHeader(8, 8, 4, image_fuzz::FourCC("DXT1"), 0) + image_fuzz::RampBytes(8 * (4 + 1 + 1 + 1))},
        {"dxt5-8x8", image_fuzz::DdsHeader(8, 8, 0, image_fuzz::FourCC("DXT5"), 0) + image_fuzz::RampBytes(16 * 4)},
    };
    for (const auto& r : kRead) {
        fuzz::WriteWholeFile("read.dds", r.file.data(), r.file.size());
        CDdsImage image;
        if (image.Load("read.dds", true, 0, false) == 0 && image.Save("seed.dds") == 0) sink.AddFile(r.name, "seed.dds");
    }
}
