// Fuzz target: TGA files through CTgaImage, loaded with each row order and with mip levels;
// an image that loads is written again and must load again with the same level 0.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "ImageFuzzSupport.h"
#include "fuzz/FuzzSupport.h"
#include "libkestle/core/textures/TgaImage.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    image_fuzz::EnsureFixture();
    image_fuzz::WriteInput("in.tga", data, size);
    for (int variant = 0; variant < 3; ++variant) {
        const bool flip = variant == 1;
        const bool mipmaps = variant == 2;
        CTgaImage image;
        if (image.Load("in.tga", mipmaps, variant == 0 ? 4 : 0, flip) != 0) continue;
        image_fuzz::CheckLoaded(image, size);
        if (image.Save("out.tga") != 0) std::abort();
        CTgaImage back;
        if (back.Load("out.tga", false, variant == 0 ? 4 : 0, flip) != 0) std::abort();
        const size_t level0 = size_t(image.GetRowPitch()) * size_t(image.GetHeight());
        if (size_t(back.GetDataSize()) != level0) std::abort();
        if (std::memcmp(back.GetImageData(), image.GetImageData(), level0) != 0) std::abort();
    }
    return 0;
}

// Seeds: what the engine's TGA writer writes for true colour with and without alpha and for
// grey, in both row orders.
void fuzz::WriteSeeds(fuzz::SeedSink& sink) {
    image_fuzz::EnsureFixture();
    const image_fuzz::SSeedLayout kLayouts[] = {
        {"rgb-4x4", 4, 4, 1, 3, 3, GL_RGB, GL_RGB8, false},
        {"rgba-8x2", 8, 2, 1, 4, 4, GL_RGBA, GL_RGBA8, false},
        {"grey-4x8", 4, 8, 1, 1, 1, GL_LUMINANCE, GL_LUMINANCE8, false},
        {"rgba-1x1", 1, 1, 1, 4, 4, GL_RGBA, GL_RGBA8, false},
    };
    for (const image_fuzz::SSeedLayout& l : kLayouts) {
        CTgaImage image;
        if (!image_fuzz::MakeImage(image, l) ||
            image.Save("seed.tga") != 0)
            continue;
        sink.AddFile(l.name, "seed.tga");
        // Read back flipped and written again: the writer marks the other row order.
        CTgaImage flipped;
        if (flipped.Load("seed.tga", false, 4, true) == 0 && flipped.Save("flipped.tga") == 0)
            sink.AddFile(std::string(l.name) + "-top-first", "flipped.tga");
    }
}
