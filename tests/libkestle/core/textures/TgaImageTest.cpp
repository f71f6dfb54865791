/*
 * Checks that a TGA file becomes an image ready for OpenGL and can be written out again. Most
 * cases describe a file with an STgaSpec, turn it into bytes with MakeTga, store it with Write and
 * Load it into a CTgaImage, then compare format, row pitch, row order or mipmap sizes. Broken
 * files take the same path and must fail with -1. The writer cases go on to Save, and look at the
 * result through Read or a second Load.
 */
#include <GL/gl.h>
#include <GL/glext.h>

#include <cstring>
#include <string>

#include "libkestle/core/streams/BinarySaveStream.h"
#include "libkestle/core/textures/TextureTestSupport.h"
#include "libkestle/core/textures/TgaImage.h"

namespace {

using texture_test::Bytes;
using texture_test::MakeTga;
using texture_test::Ramp;
using texture_test::STgaSpec;

class TgaImageTest : public texture_test::ImageTest {};

TEST_F(TgaImageTest, PowerOfTwo) {
    for (int n : {1, 2, 4, 1024, 4096}) EXPECT_TRUE(IsPowerOfTwo(n)) << n;
    // 8192 is a power of two but lies above the accepted limit of 4096, so the function tests a
    // range as well as the bit pattern.
    for (int n : {0, -2, 3, 640, 8192}) EXPECT_FALSE(IsPowerOfTwo(n)) << n;
}

TEST_F(TgaImageTest, DepthsBecomeTheirFormats) {
    struct SCase {
        int depth, texFormat;
        GLenum internalFormat, format, type;
        int components;
        bool packed;
    };
    // At 8 bits the file alone does not settle the format: the requested texFormat does, 4 giving
    // luminance and 0 alpha. Only the 16-bit case is packed, its four components sharing one
    // short.
    const SCase cases[] = {
        {8, 4, GL_LUMINANCE8, GL_LUMINANCE, GL_UNSIGNED_BYTE, 1, false},
        {8, 0, GL_ALPHA8, GL_ALPHA, GL_UNSIGNED_BYTE, 1, false},
        {16, 0, GL_RGB5_A1, GL_BGRA, GL_UNSIGNED_SHORT_1_5_5_5_REV, 4, true},
        {24, 0, GL_RGB8, GL_BGR, GL_UNSIGNED_BYTE, 3, false},
        {32, 0, GL_RGBA8, GL_BGRA, GL_UNSIGNED_BYTE, 4, false},
    };
    for (const SCase& c : cases) {
        STgaSpec spec;
        // Image type 3 is uncompressed grey and 2 is uncompressed true colour, so the 8-bit rows
        // need the former.
        spec.imageType = c.depth == 8 ? 3 : 2;
        spec.depth = c.depth;
        spec.width = spec.height = 4;
        // The image has 16 pixels, so the pixel data is 16 * depth / 8 bytes: 48 at 24 bits, 64 at
        // 32.
        Write("d.tga", MakeTga(spec, Ramp(size_t(16 * c.depth / 8))));
        CTgaImage image;
        ASSERT_EQ(0, image.Load("d.tga", false, c.texFormat, false)) << c.depth << Messages();
        EXPECT_EQ(c.internalFormat, image.GetInternalFormat()) << c.depth;
        EXPECT_EQ(c.format, image.GetFormat()) << c.depth;
        EXPECT_EQ(c.type, image.GetType()) << c.depth;
        EXPECT_EQ(c.components, image.GetComponents()) << c.depth;
        EXPECT_EQ(c.packed, image.IsPacked()) << c.depth;
        EXPECT_EQ(c.depth, image.GetBitsPerPixel());
        EXPECT_STREQ("d.tga", image.GetName().GetText());
    }
}

TEST_F(TgaImageTest, PadsOddRowsWithZeros) {
    STgaSpec spec;
    spec.depth = 24;
    Write("rgb.tga", MakeTga(spec, Ramp(12, 1)));
    CTgaImage image;
    ASSERT_EQ(0, image.Load("rgb.tga", false, 0, false));
    // Rows are padded to a multiple of four bytes: two pixels of three bytes make 6, rounded up to
    // 8, and two rows make 16. The file itself holds the 12 bytes unpadded.
    EXPECT_EQ(8, image.GetRowPitch());
    EXPECT_EQ(16, image.GetDataSize());
    const unsigned char expected[16] = {1, 2, 3, 4, 5, 6, 0, 0, 7, 8, 9, 10, 11, 12, 0, 0};
    EXPECT_EQ(0, std::memcmp(expected, image.GetImageData(), 16));
}

TEST_F(TgaImageTest, RowOrderFollowsTheOriginBitAndTheFlipRequest) {
    struct SCase {
        int descriptor;
        bool flip;
        unsigned char firstRowInMemory;
    };
    // Rows in the file: 10 then 20 (one grey byte each, pitch 4 in memory).
    const SCase cases[] = {{0, false, 10}, {0x20, false, 20}, {0, true, 20}, {0x20, true, 10}};
    for (const SCase& c : cases) {
        STgaSpec spec;
        spec.imageType = 3;
        spec.depth = 8;
        spec.width = 1;
        spec.descriptor = c.descriptor;
        Write("o.tga", MakeTga(spec, {10, 20}));
        CTgaImage image;
        ASSERT_EQ(0, image.Load("o.tga", false, 4, c.flip));
        EXPECT_EQ(c.firstRowInMemory, image.GetImageData()[0]) << c.descriptor << " " << c.flip;
        EXPECT_EQ(c.flip, image.IsFlipped());
    }
}

TEST_F(TgaImageTest, SkipsTheImageIdField) {
    STgaSpec spec;
    spec.idLength = 5;
    spec.width = spec.height = 1;
    Write("id.tga", MakeTga(spec, {1, 2, 3, 4}));
    CTgaImage image;
    ASSERT_EQ(0, image.Load("id.tga", false, 0, false));
    // The five id bytes lie between the header and the pixels. A loader that did not step over
    // them would start five bytes early and take its first pixel from the id.
    EXPECT_EQ(1, image.GetImageData()[0]);
}

TEST_F(TgaImageTest, RefusesWhatItCannotReadNamingTheFile) {
    struct SCase {
        const char* what;
        STgaSpec spec;
        size_t pixelBytes;
        const char* message;
    };
    auto spec = [](int type, int map, int w, int h, int depth) {
        STgaSpec s;
        s.imageType = type;
        s.colourMapType = map;
        s.width = w;
        s.height = h;
        s.depth = depth;
        return s;
    };
    // The dimension cases carry no pixel bytes at all and still expect the dimension message, so
    // that check must come before the pixels are read. The last two pass every header check and
    // fail on length: 4096 * 4096 * 4 is 67108864 bytes against 100 present, and 2 * 2 * 3 is 12
    // against 11.
    const SCase cases[] = {
        {"run-length", spec(10, 0, 2, 2, 32), 16, "tga - unsupported image type: \"bad.tga\"\n"},
        {"colour map", spec(1, 1, 2, 2, 8), 4, "tga - unsupported image type: \"bad.tga\"\n"},
        {"640 x 480", spec(2, 0, 640, 480, 8), 0, "tga - wrong dimension: \"bad.tga\"\n"},
        {"8192", spec(2, 0, 8192, 8192, 8), 0, "tga - wrong dimension: \"bad.tga\"\n"},
        {"zero", spec(2, 0, 0, 4, 8), 0, "tga - wrong dimension: \"bad.tga\"\n"},
        {"15 bits", spec(2, 0, 2, 2, 15), 8, "tga - unsupported image depth: \"bad.tga\"\n"},
        {"short pixels", spec(2, 0, 4096, 4096, 32), 100, "tga - bad image data: \"bad.tga\"\n"},
        {"one byte short", spec(2, 0, 2, 2, 24), 11, "tga - bad image data: \"bad.tga\"\n"},
    };
    for (const SCase& c : cases) {
        // Several cases expect the same text, so a message left from the case before could satisfy
        // this one.
        console_.messages.clear();
        Write("bad.tga", MakeTga(c.spec, Bytes(c.pixelBytes, 0x33)));
        CTgaImage image;
        EXPECT_EQ(-1, image.Load("bad.tga", false, 0, false)) << c.what;
        EXPECT_TRUE(Printed(MT_LOAD_ERROR, c.message)) << c.what << ": " << Messages();
        // A failed load leaves no half-filled image: no pixels and a width of 0, even when the
        // header was good.
        EXPECT_EQ(nullptr, image.GetImageData()) << c.what;
        EXPECT_EQ(0, image.GetWidth()) << c.what;
    }
    CTgaImage image;
    EXPECT_EQ(-1, image.Load("absent.tga", false, 0, false));
    EXPECT_TRUE(Printed(MT_LOAD_ERROR, "Can't open file: \"absent.tga\"\n"));
    // Ten bytes end inside the 18-byte header.
    Write("short.tga", Bytes(10, 0));
    EXPECT_EQ(-1, image.Load("short.tga", false, 0, false));
}

TEST_F(TgaImageTest, EveryTruncationFailsCleanly) {
    STgaSpec spec;
    spec.depth = 24;
    spec.idLength = 3;
    const Bytes whole = MakeTga(spec, Ramp(12));
    // The whole file is 18 + 3 + 12 = 33 bytes, so the cuts from 0 to 32 end in the header, in the
    // id and in the pixels. The uncut file is left out because it would load.
    for (size_t cut = 0; cut < whole.size(); ++cut) {
        Write("cut.tga", Bytes(whole.begin(), whole.begin() + long(cut)));
        CTgaImage image;
        EXPECT_EQ(-1, image.Load("cut.tga", false, 0, false)) << cut;
    }
}

TEST_F(TgaImageTest, MipmapsAreBuiltByHalving) {
    STgaSpec spec;
    spec.width = 256;
    spec.height = 64;
    Write("big.tga", MakeTga(spec, Bytes(256 * 64 * 4, 200)));
    CTgaImage image;
    ASSERT_EQ(0, image.Load("big.tga", true, 0, false));
    EXPECT_TRUE(image.IsMipmapped());
    // 256 halves to 1 in eight steps, so the last level is 8. The height reaches 1 at level 6 and
    // stays there while the width goes on: level 7 is 2 x 1.
    EXPECT_EQ(8, image.GetTopLevel());
    EXPECT_EQ(256, image.GetWidth(0));
    EXPECT_EQ(2, image.GetWidth(7));
    EXPECT_EQ(1, image.GetHeight(7));
    EXPECT_EQ(1, image.GetWidth(8));
    // Averaging equal bytes gives the same byte, so 200 must survive down to the fourth byte of
    // the single last pixel.
    EXPECT_EQ(200, image.GetLevelPixels(8)[3]);
}

TEST_F(TgaImageTest, WriterLeavesTheImageAloneAndReadsBackTheSameWayUp) {
    for (int descriptor : {0, 0x20}) {
        for (bool flip : {false, true}) {
            STgaSpec spec;
            spec.depth = 24;
            spec.width = 2;
            spec.height = 2;
            spec.descriptor = descriptor;
            spec.idLength = 2;
            Write("src.tga", MakeTga(spec, Ramp(12, 1)));
            CTgaImage image;
            ASSERT_EQ(0, image.Load("src.tga", false, 0, flip));
            // Copied before saving, since the writer may have to reorder rows and must not do so
            // in the image itself.
            const Bytes before(image.GetImageData(), image.GetImageData() + image.GetDataSize());
            ASSERT_EQ(0, image.Save("copy.tga"));
            EXPECT_EQ(before, Bytes(image.GetImageData(), image.GetImageData() + image.GetDataSize()));
            CTgaImage back;
            ASSERT_EQ(0, back.Load("copy.tga", false, 0, flip)) << Messages();
            EXPECT_EQ(before, Bytes(back.GetImageData(), back.GetImageData() + back.GetDataSize()))
                << descriptor << " " << flip;
            // The file is the header plus 2 * 2 * 3 pixel bytes. Neither the source's two id bytes
            // nor the row padding, which makes 16 bytes in memory, is written.
            EXPECT_EQ(18u + 12u, Read("copy.tga").size());
        }
    }
}

TEST_F(TgaImageTest, WriterPutsBlueFirstForRgbImages) {
    CTgaImage image;
    // Loaded files keep blue first, so an image in GL_RGBA order has to be created by hand.
    ASSERT_EQ(0, image.Create(1, 1, 1, 4, 4, false, GL_UNSIGNED_BYTE, 0, GL_RGBA, GL_RGBA8, false, true, false));
    const unsigned char rgba[4] = {1, 2, 3, 4};
    std::memcpy(image.GetImageData(), rgba, 4);
    ASSERT_EQ(0, image.Save("rgba.tga"));
    const Bytes file = Read("rgba.tga");
    ASSERT_EQ(22u, file.size());
    EXPECT_EQ(2, file[2]);      // true colour
    EXPECT_EQ(32, file[16]);    // depth
    EXPECT_EQ(8, file[17]);     // eight alpha bits, bottom row first
    // Red and blue change places and alpha stays: 1 2 3 4 in memory is 3 2 1 4 in the file.
    EXPECT_EQ((Bytes{3, 2, 1, 4}), Bytes(file.begin() + 18, file.end()));
    EXPECT_EQ(0, std::memcmp(rgba, image.GetImageData(), 4));
}

}  // namespace
