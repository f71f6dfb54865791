// Fuzz target: RAW_IMAGE blocks (".rawImage" files) in either stream form through
// CRawImage::Load. The reader must stop at the end of any input; a block that loads is
// written again and must load again with the same members and pixels.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "ImageFuzzSupport.h"
#include "fuzz/FuzzSupport.h"
#include "libkestle/core/streams/BinarySaveStream.h"
#include "libkestle/core/streams/TextSaveStream.h"
#include "libkestle/core/textures/DdsImage.h"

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

// Seeds: RAW_IMAGE blocks the engine writes, in both stream forms, for plain, grey, packed
// 16-bit, mipmapped and volume images, and for compressed blocks read from a DDS file.
void fuzz::WriteSeeds(fuzz::SeedSink& sink) {
    image_fuzz::EnsureFixture();
    const auto add = [&sink](CRawImage& image, const std::string& name) {
        {
            txtSaveStream text("seed.txt", nullptr);
            if (image.CRawImage::SaveToStream(&text) != 0 || text.Close() != 0) return;
        }
        {
            binSaveStream binary("seed.bin", nullptr);
            if (image.CRawImage::SaveToStream(&binary) != 0 || binary.Close() != 0) return;
        }
        sink.AddFile(name + "-text", "seed.txt");
        sink.AddFile(name + "-binary", "seed.bin");
    };
    const image_fuzz::SSeedLayout kLayouts[] = {
        {"rgba-4x4", 4, 4, 1, 4, 4, GL_RGBA, GL_RGBA8, false},
        {"rgb-mipmapped-5x3", 5, 3, 1, 3, 3, GL_RGB, GL_RGB8, true},
        {"alpha-16x2", 16, 2, 1, 1, 1, GL_ALPHA, GL_ALPHA8, false},
        {"luminance-volume-4x2x3", 4, 2, 3, 1, 1, GL_LUMINANCE, GL_LUMINANCE8, false},
    };
    for (const image_fuzz::SSeedLayout& l : kLayouts) {
        CRawImage image;
        if (image_fuzz::MakeImage(image, l))
            add(image, l.name);
    }
    CRawImage packed;
    if (packed.Create(4, 4, 1, 4, 2, true, GL_UNSIGNED_SHORT_4_4_4_4, 0, GL_RGBA, GL_RGBA4, false, true, false) == 0) {
        image_fuzz::FillRamp(packed);
        add(packed, "packed-4444-4x4");
    }
    const std::string dxt = image_fuzz::DdsHeader(8, 8, 4, image_fuzz::FourCC("DXT1"), 0) + image_fuzz::RampBytes(8 * 7);
    fuzz::WriteWholeFile("read.dds", dxt.data(), dxt.size());
    CDdsImage compressed;
    if (compressed.Load("read.dds", true, 0, false) == 0) add(compressed, "dxt1-mipmapped-8x8");
}
