// Fuzz target: TGA files through CTgaImage, loaded with each row order and with mip levels;
// an image that loads is written again and must load again with the same level 0.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "ImageFuzzSupport.h"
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
