// Fuzz target: DDS files through CDdsImage, loaded with and without mip levels; an image that
// loads is written again and must load again with the same pixels.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "ImageFuzzSupport.h"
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
