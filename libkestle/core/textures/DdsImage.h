#pragma once
// CDdsImage: a CRawImage read from and written as a DirectDraw Surface file: the magic
// "DDS ", the 124-byte surface header with its pixel-format record, then the pixels.
//
// Accepted: 16-bit 1-5-5-5 and 4-4-4-4 BGRA, 24-bit BGR, 32-bit BGRA, 8-bit alpha or
// luminance, and DXT1, DXT3 and DXT5 blocks; cube maps with all six faces, volumes, and mip
// chains. Uncompressed mip levels are held with rows padded to 4 bytes and stored in the file
// without padding.

#include <vector>

#include "libkestle/core/textures/RawImage.h"

class CDdsImage : public CRawImage {
public:
    CDdsImage() = default;
    ~CDdsImage() override = default;

    // Reads the file through the global file system. With mipmaps the file's mip chain is
    // read; a file without a full chain is loaded from its top level (a 2D uncompressed image
    // builds its chain in memory, any other is loaded without mip levels) after a WARNING.
    // texFormat and flipRows are not used; the image does not take the name. 0, or -1 after
    // a LOAD_ERROR naming the file.
    int Load(const char* name, bool mipmaps, int texFormat, bool flipRows) override;
    // Writes the DDS file form as raw bytes (the binary stream adds nothing of its own).
    // Answers 0, -1 without pixels.
    int SaveToStream(SaveStream* s) override;

private:
    // Indexes of the used mip entries in the order of their offsets (the file's order).
    std::vector<int> EntriesInOffsetOrder() const;
};
