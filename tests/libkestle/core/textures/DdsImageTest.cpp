/*
 * Builds small DDS files from a header description and a run of pixel bytes, loads them with
 * CDdsImage and checks the GL formats, sizes, level tables, pixels and console messages that
 * result. A test fills an SDdsSpec, MakeDds turns it and the payload into file bytes, Write stores
 * them, and Load answers 0 or -1. The second argument of Load asks for the mip levels. Payloads
 * are mostly ramps or numbered levels, so a pixel value tells where in the file it came from. Two
 * tests also save an image and load it again to compare both sides.
 */
#include <GL/gl.h>
#include <GL/glext.h>

#include <cstring>
#include <string>

#include "libkestle/core/textures/DdsImage.h"
#include "libkestle/core/textures/TextureTestSupport.h"
#include "libkestle/ReportHelpers.h"

namespace {

using texture_test::Bytes;
using texture_test::FourCC;
using texture_test::MakeDds;
using texture_test::Ramp;
using texture_test::SDdsSpec;

// These bits are or-ed into the header's flags and announce that mipMapCount, pitchOrLinearSize or
// depth holds a value, so a test sets the bit and its field together.
constexpr unsigned kMipCount = 0x20000;
constexpr unsigned kPitch = 0x8;
constexpr unsigned kDepthFlag = 0x800000;

class DdsImageTest : public texture_test::ImageTest {
protected:
    // A mipmapped image keeps the pitch of each level in its table, a plain one has a single row
    // pitch. The round trip below compares one kind with the other and needs the right pitch for
    // each. Compressed levels have a pitch of 0, which is harmless there as only row 0 is read.
    static int Level0Pitch(const CRawImage& image) {
        return image.IsMipmapped() && image.GetMipTable() != nullptr ? image.GetMipTable()[0].pitch : image.GetRowPitch();
    }
    // A square image. The 0x4 in the pixel format flags says that the four-character code names
    // the format, not the bit count and masks.
    static SDdsSpec Compressed(const char* code, unsigned size) {
        SDdsSpec s;
        s.pfFlags = 0x4;
        s.fourCC = FourCC(code);
        s.width = s.height = size;
        return s;
    }
    // Width and height keep the SDdsSpec defaults, which the byte counts in these tests take to be
    // 4 x 4; a change of the defaults has to be followed there.
    static SDdsSpec Rgb(unsigned bits, unsigned r, unsigned g, unsigned b, unsigned a) {
        SDdsSpec s;
        s.bitCount = bits;
        s.rMask = r, s.gMask = g, s.bMask = b, s.aMask = a;
        return s;
    }
};

TEST_F(DdsImageTest, AcceptedFormats) {
    struct SCase {
        const char* what;
        SDdsSpec spec;
        GLenum internalFormat, format, type;
        int bitsPerPixel, components;
        bool packed, compressed;
        int blockSize;
    };
    SDdsSpec alpha;
    alpha.pfFlags = 0x3;
    alpha.bitCount = 8;
    alpha.aMask = 0xFF;
    const SDdsSpec luminance = texture_test::LuminanceDds();
    // The two 16-bit layouts differ only in their masks, while the 888 row loads with the
    // meaningless masks 1, 2, 3 and 4. A 32-bit file without alpha bits still becomes GL_RGBA8
    // with four components. DXT1 pairs an RGBA internal format with GL_RGB and three components.
    const SCase cases[] = {
        {"1555", Rgb(16, 0x7C00, 0x03E0, 0x001F, 0x8000), GL_RGB5_A1, GL_BGRA, GL_UNSIGNED_SHORT_1_5_5_5_REV, 16, 4, true,
         false, 0},
        {"4444", Rgb(16, 0x0F00, 0x00F0, 0x000F, 0xF000), GL_RGBA4, GL_BGRA, GL_UNSIGNED_SHORT_4_4_4_4_REV, 16, 4, true,
         false, 0},
        {"888", Rgb(24, 1, 2, 3, 4), GL_RGB8, GL_BGR, GL_UNSIGNED_BYTE, 24, 3, false, false, 0},
        {"x888", Rgb(32, 0xFF0000, 0xFF00, 0xFF, 0), GL_RGBA8, GL_BGRA, GL_UNSIGNED_BYTE, 32, 4, false, false, 0},
        {"alpha", alpha, GL_ALPHA8, GL_ALPHA, GL_UNSIGNED_BYTE, 8, 1, false, false, 0},
        {"luminance", luminance, GL_LUMINANCE8, GL_LUMINANCE, GL_UNSIGNED_BYTE, 8, 1, false, false, 0},
        {"DXT1", Compressed("DXT1", 4), GL_COMPRESSED_RGBA_S3TC_DXT1_EXT, GL_RGB, GL_UNSIGNED_BYTE, 4, 3, false, true, 8},
        {"DXT3", Compressed("DXT3", 4), GL_COMPRESSED_RGBA_S3TC_DXT3_EXT, GL_RGBA, GL_UNSIGNED_BYTE, 8, 4, false, true, 16},
        {"DXT5", Compressed("DXT5", 4), GL_COMPRESSED_RGBA_S3TC_DXT5_EXT, GL_RGBA, GL_UNSIGNED_BYTE, 8, 4, false, true, 16},
    };
    for (const SCase& c : cases) {
        // A 4 x 4 image is exactly one compressed block, so the block size is the payload.
        // Uncompressed it is 16 pixels: 32 bytes at 16 bits, 48 at 24 bits.
        const size_t bytes = c.compressed ? size_t(c.blockSize) : size_t(16 * c.bitsPerPixel / 8);
        Write("f.dds", MakeDds(c.spec, Ramp(bytes, 1)));
        CDdsImage image;
        ASSERT_EQ(0, image.Load("f.dds", false, 0, false)) << c.what << Messages();
        EXPECT_EQ(c.internalFormat, image.GetInternalFormat()) << c.what;
        EXPECT_EQ(c.format, image.GetFormat()) << c.what;
        EXPECT_EQ(c.type, image.GetType()) << c.what;
        EXPECT_EQ(c.bitsPerPixel, image.GetBitsPerPixel()) << c.what;
        EXPECT_EQ(c.components, image.GetComponents()) << c.what;
        EXPECT_EQ(c.packed, image.IsPacked()) << c.what;
        EXPECT_EQ(c.compressed, image.IsCompressed()) << c.what;
        EXPECT_EQ(c.blockSize, image.GetBlockSize()) << c.what;
        // Stops the test on a mismatch, since the comparison below reads this many bytes from the
        // image.
        ASSERT_EQ(int(bytes), image.GetDataSize()) << c.what;
        EXPECT_EQ(0, std::memcmp(Ramp(bytes, 1).data(), image.GetImageData(), bytes)) << c.what;
        // Loading by path does not give the image a name.
        EXPECT_TRUE(image.GetName().IsEmpty());
    }
}

TEST_F(DdsImageTest, RefusesWhatItCannotReadNamingTheFile) {
    struct SCase {
        const char* what;
        SDdsSpec spec;
        const char* message;
    };
    SDdsSpec la16;
    la16.pfFlags = 0x20001;
    la16.bitCount = 16;
    SDdsSpec la8;
    // Eight bits split into four of luminance and four of alpha. The plain 8-bit luminance
    // accepted above has the same bit count, so the refusal has to come from the alpha part.
    la8.pfFlags = 0x20000;
    la8.bitCount = 8;
    la8.rMask = 0xF0;
    la8.aMask = 0x0F;
    SDdsSpec la4;
    la4.pfFlags = 0x20000;
    la4.bitCount = 4;
    SDdsSpec huge = Rgb(32, 0, 0, 0, 0);
    huge.width = 100000;
    // The 64 bytes of payload are just one 4 x 4 slice at 32 bits, while the header claims 4096
    // slices.
    SDdsSpec deep = Rgb(32, 0, 0, 0, 0);
    deep.flags |= kDepthFlag;
    deep.depth = 4096;
    deep.caps2 = 0x200000;
    // This size passes the dimension check, unlike a width of 100000, and fails only because it
    // claims 1 GiB of pixels (16384 * 16384 * 4) that the file does not hold.
    SDdsSpec long_ = Rgb(32, 0, 0, 0, 0);
    long_.width = long_.height = 16384;
    SDdsSpec odd = Rgb(24, 0, 0, 0, 0);
    odd.flags |= kPitch;
    // A row of four 24-bit pixels needs 12 bytes, so a pitch of 7 would make rows overlap.
    odd.pitchOrLinearSize = 7;
    const SCase cases[] = {
        {"8 bit RGB", Rgb(8, 0, 0, 0, 0), "dds - unsupported 8 bit format: \"bad.dds\"\n"},
        {"565", Rgb(16, 0xF800, 0x07E0, 0x1F, 0), "dds - unsupported 16 bit format: \"bad.dds\"\n"},
        {"48 bits", Rgb(48, 0, 0, 0, 0), "dds - unsupported color depth: \"bad.dds\"\n"},
        {"16-bit luminance", la16, "dds - unsupported luminance-alpha format: \"bad.dds\"\n"},
        {"4-bit luminance", la4, "dds - unsupported luminance-alpha format: \"bad.dds\"\n"},
        {"4-4 luminance alpha", la8, "dds - unsupported 8 bit luminance-alpha format: \"bad.dds\"\n"},
        {"DXT2", Compressed("DXT2", 4), "dds - unsupported image format: \"bad.dds\"\n"},
        {"width", huge, "dds - wrong dimension: \"bad.dds\"\n"},
        {"pixels past the file", long_, "dds - bad image data: \"bad.dds\"\n"},
        {"slices past the file", deep, "dds - bad image data: \"bad.dds\"\n"},
        {"pitch below the row", odd, "dds - bad pitch: \"bad.dds\"\n"},
    };
    for (const SCase& c : cases) {
        // Several rows expect the same wording, so a message left from the row before could
        // otherwise satisfy the check.
        console_.messages.clear();
        Write("bad.dds", MakeDds(c.spec, Bytes(64, 0)));
        CDdsImage image;
        EXPECT_EQ(-1, image.Load("bad.dds", false, 0, false)) << c.what;
        EXPECT_TRUE(Printed(MT_LOAD_ERROR, c.message)) << c.what << ": " << Messages();
        // A refused file must leave neither pixels nor a level table behind.
        EXPECT_EQ(nullptr, image.GetImageData()) << c.what;
        EXPECT_EQ(nullptr, image.GetMipTable()) << c.what;
    }
    // Eight bytes are too few for a header, yet the message is about the wrong magic word, so that
    // is checked first.
    Write("bad.dds", Bytes{'D', 'D', 'X', ' ', 0, 0, 0, 0});
    CDdsImage image;
    EXPECT_EQ(-1, image.Load("bad.dds", false, 0, false));
    EXPECT_TRUE(Printed(MT_LOAD_ERROR, "dds - not a dds file: \"bad.dds\"\n"));
    // No such file was written. The same object is used again after its failed load.
    EXPECT_EQ(-1, image.Load("none.dds", false, 0, false));
    EXPECT_TRUE(Printed(MT_LOAD_ERROR, "Can't open file: \"none.dds\"\n"));
}

TEST_F(DdsImageTest, EveryTruncationFailsCleanly) {
    SDdsSpec spec = Rgb(24, 0, 0, 0, 0);
    spec.flags |= kMipCount;
    spec.mipMapCount = 3;
    // Three levels of 4 x 4, 2 x 2 and 1 x 1 pixels at 3 bytes each: 48 + 12 + 3 = 63 bytes, with
    // the rows packed tightly in the file.
    const Bytes whole = MakeDds(spec, Ramp(4 * 4 * 3 + 2 * 2 * 3 + 3));
    // Cuts at every length from an empty file to one byte short, so the end falls inside the
    // header and inside each level in turn.
    for (size_t cut = 0; cut < whole.size(); ++cut) {
        Write("cut.dds", Bytes(whole.begin(), whole.begin() + long(cut)));
        CDdsImage image;
        EXPECT_EQ(-1, image.Load("cut.dds", true, 0, false)) << cut;
    }
    // The uncut file loads, which shows that the failures above come from the cut and not from the
    // header.
    Write("cut.dds", whole);
    CDdsImage image;
    EXPECT_EQ(0, image.Load("cut.dds", true, 0, false)) << Messages();
}

TEST_F(DdsImageTest, Dxt1MipChainLevelSizes) {
    SDdsSpec spec = Compressed("DXT1", 256);
    spec.flags |= kMipCount;
    spec.mipMapCount = 9;
    Write("m.dds", MakeDds(spec, Ramp(43704)));
    CDdsImage image;
    ASSERT_EQ(0, image.Load("m.dds", true, 0, false)) << Messages();
    // The top level is the index of the smallest level, so nine levels give 8.
    EXPECT_EQ(8, image.GetTopLevel());
    EXPECT_EQ(43704, image.GetDataSize());
    // Level 0 has 64 x 64 blocks of 8 bytes, 32768 in all, and each level quarters that down to a
    // single block. The levels of 2 and 1 pixels still take a whole block, hence three times 8 at
    // the end. The sum is 43704, the payload written above.
    const int sizes[9] = {32768, 8192, 2048, 512, 128, 32, 8, 8, 8};
    int offset = 0;
    for (int l = 0; l < 9; ++l) {
        EXPECT_EQ(offset, image.GetMipTable()[l].offset) << l;
        EXPECT_EQ(0, image.GetMipTable()[l].pitch);
        offset += sizes[l];
    }

    // The same file without asking for mip levels gives level 0 alone.
    CDdsImage top;
    ASSERT_EQ(0, top.Load("m.dds", false, 0, false));
    EXPECT_EQ(32768, top.GetDataSize());
    EXPECT_FALSE(top.IsMipmapped());

    // Scaling drops whole levels of blocks; a single compressed level stays as it is.
    image.Scale(4);
    // Going from 256 to 64 pixels drops the two largest levels, so the top level goes from 8 to 6
    // and the remaining offsets start again at 0.
    EXPECT_EQ(6, image.GetTopLevel());
    EXPECT_EQ(64, image.GetWidth(0));
    EXPECT_EQ(43704 - 32768 - 8192, image.GetDataSize());
    EXPECT_EQ(0, image.GetMipTable()[0].offset);
    EXPECT_EQ((32768 + 8192 + 5) % 256, image.GetLevelPixels(0)[5]);  // a byte of the old level 2
    top.Scale(4);
    EXPECT_EQ(256, top.GetWidth());
    EXPECT_EQ(32768, top.GetDataSize());
}

TEST_F(DdsImageTest, MissingMipChainLoadsItsTopLevelWithAWarning) {
    // Compressed: loaded without mip levels.
    Write("c.dds", MakeDds(Compressed("DXT5", 64), Ramp(16 * 16 * 16)));
    CDdsImage compressed;
    // Missing levels are a warning, not an error: the load still answers 0. The data is 16 x 16
    // blocks of 16 bytes.
    ASSERT_EQ(0, compressed.Load("c.dds", true, 0, false));
    EXPECT_TRUE(Printed(MT_WARNING, "\"c.dds\" - mipmap requsted, but is not here!\n"));
    EXPECT_FALSE(compressed.IsMipmapped());
    EXPECT_EQ(4096, compressed.GetDataSize());

    // Uncompressed 2D: the chain is built in memory.
    Write("u.dds", MakeDds(Rgb(32, 0, 0, 0, 0), Bytes(4 * 4 * 4, 100)));
    CDdsImage plain;
    ASSERT_EQ(0, plain.Load("u.dds", true, 0, false));
    EXPECT_TRUE(plain.IsMipmapped());
    // A 4 x 4 image gives levels of 4, 2 and 1 pixels. All bytes are 100, so averaging them must
    // give 100 again at the last level.
    EXPECT_EQ(2, plain.GetTopLevel());
    EXPECT_EQ(100, plain.GetLevelPixels(2)[0]);
}

TEST_F(DdsImageTest, PitchFromTheFile) {
    SDdsSpec spec = Rgb(24, 0, 0, 0, 0);
    spec.width = 3;
    spec.height = 2;
    spec.flags |= kPitch;
    // Three 24-bit pixels take 9 bytes, rounded up to the next multiple of four: 12. Two such rows
    // make the 24 bytes of payload.
    spec.pitchOrLinearSize = 12;
    Write("p.dds", MakeDds(spec, Ramp(24)));
    CDdsImage padded;
    ASSERT_EQ(0, padded.Load("p.dds", false, 0, false));
    EXPECT_EQ(12, padded.GetRowPitch());
    EXPECT_EQ(0, kestle_test::RlsCount(reports_));

    // Unpadded rows are accepted and keep their pitch of 9, but are reported once: ((9 + 3) >> 2)
    // << 2 is 12, not 9.
    spec.pitchOrLinearSize = 9;
    Write("p.dds", MakeDds(spec, Ramp(18)));
    CDdsImage tight;
    ASSERT_EQ(0, tight.Load("p.dds", false, 0, false));
    EXPECT_EQ(9, tight.GetRowPitch());
    EXPECT_EQ(1, kestle_test::CountRls(reports_, "((width*bitsPerPixel/8+3)>>2)<<2 == algn_byte_width"));
}

TEST_F(DdsImageTest, CubeMapWithMipLevelsIsFaceMajor) {
    SDdsSpec spec = Rgb(32, 0, 0, 0, 0);
    spec.width = spec.height = 2;
    spec.flags |= kMipCount;
    spec.mipMapCount = 2;
    spec.caps |= 0x8 | 0x400000;
    // The cube map bit 0x200 together with the bits of all six faces, 0x400 to 0x8000.
    spec.caps2 = 0xFE00;
    const Bytes data = texture_test::CubeFaceLevels();
    Write("cube.dds", MakeDds(spec, data));
    CDdsImage image;
    ASSERT_EQ(0, image.Load("cube.dds", true, 0, false)) << Messages();
    EXPECT_TRUE(image.IsCubeMap());
    // Six faces with two levels each share one table.
    EXPECT_EQ(12, image.GetMipEntryCount());
    for (int face = 0; face < 6; ++face) {
        // The data holds one face after the other, each with both its levels. Level 0 of face f
        // starts with 10 * f and level 1 is filled from 10 * f + 1, so a level-major reading would
        // show wrong values. Byte 3 is the last one of the 1 x 1 level.
        EXPECT_EQ(10 * face, image.GetSidePixels(face, 0)[0]) << face;
        EXPECT_EQ(10 * face + 1, image.GetSidePixels(face, 1)[3]) << face;
    }
    EXPECT_EQ(nullptr, image.GetSidePixels(6, 0));

    // Only some faces: an ordinary image.
    spec.caps2 = 0x200 | 0x400 | 0x800;
    Write("two.dds", MakeDds(spec, data));
    CDdsImage partial;
    ASSERT_EQ(0, partial.Load("two.dds", true, 0, false));
    EXPECT_FALSE(partial.IsCubeMap());
    // One face's worth is kept: 16 bytes for 2 x 2 pixels and 4 for the single one. The rest of
    // the payload is ignored without an error.
    EXPECT_EQ(20, partial.GetDataSize());
}

TEST_F(DdsImageTest, VolumeLevelsHoldHalvedDepths) {
    // Level 0: 4 slices of 4 x 4; level 1: 2 slices of 2 x 2; level 2: 1 slice of 1 x 1.
    Write("v.dds", texture_test::MakeVolumeDds());
    CDdsImage image;
    ASSERT_EQ(0, image.Load("v.dds", true, 0, false)) << Messages();
    EXPECT_TRUE(image.IsVolume());
    EXPECT_EQ(4, image.GetDepth());
    // The values are 10 * level + slice: 3 for the last slice of level 0, 11 for slice 1 of level
    // 1, 20 for the only slice of level 2.
    EXPECT_EQ(3, image.GetSidePixels(3, 0)[15]);
    EXPECT_EQ(11, image.GetSidePixels(1, 1)[0]);
    EXPECT_EQ(11, image.GetSidePixels(1, 1)[5]);  // padded rows: 4 bytes apart
    // The valid slice numbers shrink with the level: level 1 has two slices, so slice 2 gives null
    // although level 0 has one.
    EXPECT_EQ(nullptr, image.GetSidePixels(2, 1));
    EXPECT_EQ(20, image.GetSidePixels(0, 2)[0]);

    // Written and read back unchanged.
    ASSERT_EQ(0, image.Save("v2.dds"));
    // Only the file lengths are compared here; the pixels are checked through the second load.
    EXPECT_EQ(Read("v.dds").size(), Read("v2.dds").size());
    CDdsImage back;
    ASSERT_EQ(0, back.Load("v2.dds", true, 0, false)) << Messages();
    ASSERT_EQ(image.GetDataSize(), back.GetDataSize());
    EXPECT_EQ(0, std::memcmp(image.GetImageData(), back.GetImageData(), size_t(image.GetDataSize())));
}

TEST_F(DdsImageTest, WrittenImagesReadBackTheSame) {
    struct SCase {
        const char* what;
        SDdsSpec spec;
        size_t bytes;
        bool mipmaps;
    };
    const SDdsSpec luminance = texture_test::LuminanceDds();
    SDdsSpec oddMips = Rgb(24, 0, 0, 0, 0);  // rows of 6 and 3 bytes: padded in memory only
    oddMips.width = oddMips.height = 2;
    oddMips.flags |= kMipCount;
    oddMips.mipMapCount = 2;
    SDdsSpec dxt = Compressed("DXT3", 8);
    dxt.flags |= kMipCount;
    dxt.mipMapCount = 4;
    // The byte counts are those in the file, all levels together. The 8 x 8 DXT3 image has four
    // blocks of 16 bytes, then one block for each of the levels of 4, 2 and 1 pixels.
    const SCase cases[] = {
        {"BGRA", Rgb(32, 0xFF0000, 0xFF00, 0xFF, 0xFF000000), 64, false},
        {"luminance", luminance, 16, false},
        {"1555", Rgb(16, 0x7C00, 0x03E0, 0x001F, 0x8000), 32, false},
        {"RGB mipmapped", oddMips, 12 + 3, true},
        {"DXT3 mipmapped", dxt, 64 + 16 + 16 + 16, true},
    };
    for (const SCase& c : cases) {
        Write("w.dds", MakeDds(c.spec, Ramp(c.bytes, 7)));
        CDdsImage image;
        ASSERT_EQ(0, image.Load("w.dds", c.mipmaps, 0, false)) << c.what << Messages();
        ASSERT_EQ(0, image.Save("w2.dds")) << c.what;
        // Reads the saved file first as the source was read, then without mip levels, so a saved
        // chain must also work as a single image. For sources without mip levels both passes are
        // the same.
        for (bool mipmaps : {c.mipmaps, false}) {
            CDdsImage back;
            ASSERT_EQ(0, back.Load("w2.dds", mipmaps, 0, false)) << c.what << Messages();
            EXPECT_EQ(image.GetInternalFormat(), back.GetInternalFormat()) << c.what;
            EXPECT_EQ(image.GetFormat(), back.GetFormat()) << c.what;
            if (mipmaps) {
                // With equal sizes the whole data can be compared at once, padding included, as
                // both sides were loaded the same way.
                ASSERT_EQ(image.GetDataSize(), back.GetDataSize()) << c.what;
                EXPECT_EQ(0, std::memcmp(image.GetImageData(), back.GetImageData(), size_t(image.GetDataSize()))) << c.what;
                continue;
            }
            // Level 0 alone: the same rows whatever pitch each side holds them with.
            const int rows = back.IsCompressed() ? 1 : back.GetHeight(0);
            // Blocks have no pixel rows, so a compressed level 0 is compared as one long row. The
            // size is taken from the side loaded without mip levels, where it covers level 0 only:
            // 64 bytes for the DXT3 case. An uncompressed row counts its pixels without padding, 6
            // bytes for two 24-bit pixels.
            const int rowBytes = back.IsCompressed() ? back.GetDataSize() : back.GetWidth(0) * back.GetBitsPerPixel() / 8;
            for (int r = 0; r < rows; ++r)
                EXPECT_EQ(0, std::memcmp(image.GetLevelPixels(0) + r * Level0Pitch(image),
                                         back.GetLevelPixels(0) + r * Level0Pitch(back), size_t(rowBytes)))
                    << c.what << " row " << r;
        }
    }
}

}  // namespace
