#include "libkestle/core/texanim/TexAnimRawImage.h"

#include "libkestle/core/streams/Loader.h"
#include "libkestle/core/textures/RawImage.h"

CRawImage* ReadTexAnimRawImage(LoadStream* s) {
    CRawImage* image = new CRawImage;
    if (image == nullptr) return nullptr;
    // A refused block has been reported by the image's reader; nothing of it is kept.
    if (image->LoadFromStream(s) != 0) {
        delete image;
        return nullptr;
    }
    return image;
}

bool CanWriteTexAnimRawImage(const CRawImage* image) { return image != nullptr && image->GetImageData() != nullptr; }

void WriteTexAnimRawImage(SaveStream* s, const CRawImage* image) {
    // Writing does not change the image.
    const_cast<CRawImage*>(image)->SaveToStream(s);
}

CRawImage* CopyTexAnimRawImage(const CRawImage* image) { return image != nullptr ? new CRawImage(*image) : nullptr; }

void DeleteTexAnimRawImage(CRawImage* image) { delete image; }
