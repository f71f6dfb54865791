// Fuzz target: RAW_IMAGE blocks (".rawImage" files) in either stream form through
// CRawImage::Load. The reader must stop at the end of any input; a block that loads is
// written again and must load again with the same members and pixels.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "ImageFuzzSupport.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    image_fuzz::EnsureFixture();
    image_fuzz::WriteInput("in.rawImage", data, size);
    CRawImage image;
    if (image.Load("in.rawImage", false, 0, false) != 0) return 0;
    image_fuzz::CheckLoaded(image, size);
    if (image.Save("out.rawImage") != 0) std::abort();
    CRawImage back;
    if (back.Load("out.rawImage", false, 0, false) != 0) std::abort();
    if (back.GetDataSize() != image.GetDataSize() || back.GetTopLevel() != image.GetTopLevel() ||
        back.GetWidth() != image.GetWidth() || back.GetRowPitch() != image.GetRowPitch())
        std::abort();
    if (std::memcmp(back.GetImageData(), image.GetImageData(), size_t(image.GetDataSize())) != 0) std::abort();
    return 0;
}
