/*
 * Checks CRawImage from creation to release: the layout of rows, mip levels and slices, the
 * RAW_IMAGE block in its text and binary forms, and copying, scaling and memory accounting. The
 * block tests pass text through a real file, so the loader that picks the stream form is exercised
 * too. Calls that can fail answer 0 for success and -1 for failure, and the reader's complaints
 * are looked up in the console messages the fixture collects. Expected sizes follow from one rule:
 * rows padded to 4 bytes, levels stored one after another.
 */
#include <GL/gl.h>
#include <GL/glext.h>

#include <cstring>
#include <memory>
#include <string>

#include "libkestle/core/stats/MemUsage.h"
#include "libkestle/core/streams/BinarySaveStream.h"
#include "libkestle/core/streams/Loader.h"
#include "libkestle/core/streams/TextSaveStream.h"
#include "libkestle/core/textures/RawImage.h"
#include "libkestle/core/textures/TextureTestSupport.h"
#include "libkestle/ReportHelpers.h"

namespace {

using texture_test::Bytes;

// Adds the way from an image to block text and back. ReadText puts the stream header before the
// text, WriteText takes it off again, so the tests deal with the block alone.
class RawImageTest : public texture_test::ImageTest {
protected:
    // Writes image as a text stream file and answers its text after the header line.
    std::string WriteText(CRawImage& image, const std::string& name = "image.txt") {
        {
            // The stream is closed and gone before the file is read back, so nothing of the text
            // can still be waiting in it.
            txtSaveStream stream(name.c_str(), nullptr);
            EXPECT_EQ(0, image.SaveToStream(&stream));
            EXPECT_EQ(0, stream.Close());
        }
        const std::string text = ReadTestFile(name);
        const size_t header = text.find("\r\n");
        // Without a line end the whole text is returned, so a comparison fails and shows what was
        // written.
        return header == std::string::npos ? text : text.substr(header + 2);
    }
    // Reads name's RAW_IMAGE block into image.
    int ReadBlock(CRawImage& image, const std::string& name) {
        std::unique_ptr<LoadStream> s(OpenLoadStream(nullptr, name.c_str()));
        // A value of its own, so that a file which did not open is not mistaken for a block
        // refused with -1.
        if (!s) return -2;
        return image.LoadFromStream(s.get());
    }
    int ReadText(CRawImage& image, const std::string& text) {
        // The fixed name matters: the refusal tests look for "block.txt" in the messages.
        WriteTestFile("block.txt", "#!TXT##\r\n" + text);
        return ReadBlock(image, "block.txt");
    }
};

// ---- Create ---------------------------------------------------------------------------------

TEST_F(RawImageTest, CreatePadsRowsAndFillsEveryByte) {
    CRawImage image;
    // A row takes 5 * 3 = 15 bytes and is padded to 16, and three rows make 48. The fill value
    // goes into the padding bytes as well. A single level gets no mip table, so asking for level 1
    // gives -1 or null.
    ASSERT_EQ(0, image.Create(5, 3, 1, 3, 3, false, GL_UNSIGNED_BYTE, 0x7F, GL_RGB, GL_RGB8, false, false, false));
    EXPECT_EQ(16, image.GetRowPitch());
    EXPECT_EQ(48, image.GetDataSize());
    EXPECT_EQ(nullptr, image.GetMipTable());
    for (int i = 0; i < 48; ++i) ASSERT_EQ(0x7F, image.GetImageData()[i]) << i;
    EXPECT_EQ(5, image.GetWidth(0));
    EXPECT_EQ(-1, image.GetWidth(1));
    EXPECT_EQ(nullptr, image.GetLevelPixels(1));
}

TEST_F(RawImageTest, CreateWithMipmapsLaysOutEveryLevel) {
    CRawImage image;
    ASSERT_EQ(0, image.Create(5, 3, 1, 3, 3, false, GL_UNSIGNED_BYTE, 0, GL_RGB, GL_RGB8, true, false, false));
    EXPECT_EQ(2, image.GetTopLevel());
    ASSERT_EQ(3, image.GetMipEntryCount());
    // Width, height, offset and pitch. Each side is halved rounding down and never below 1: 5 x 3,
    // 2 x 1, 1 x 1. Level 0 takes 3 * 16 = 48 bytes, level 1 has 6 bytes padded to 8 and level 2
    // has 3 padded to 4, which gives the offsets 48 and 56 and the total of 60.
    const SMipLevel expected[3] = {{5, 3, 0, 16}, {2, 1, 48, 8}, {1, 1, 56, 4}};
    for (int l = 0; l < 3; ++l) {
        EXPECT_EQ(expected[l].width, image.GetMipTable()[l].width) << l;
        EXPECT_EQ(expected[l].height, image.GetMipTable()[l].height) << l;
        EXPECT_EQ(expected[l].offset, image.GetMipTable()[l].offset) << l;
        EXPECT_EQ(expected[l].pitch, image.GetMipTable()[l].pitch) << l;
    }
    EXPECT_EQ(60, image.GetDataSize());
    EXPECT_EQ(image.GetImageData() + 56, image.GetLevelPixels(2));
    EXPECT_EQ(-1, image.GetWidth(3));
}

TEST_F(RawImageTest, CreateWithoutAllocationKeepsTheSize) {
    CRawImage image;
    // The last argument asks for no pixel memory. The size is still worked out as 64 * 64 * 4 =
    // 16384, so a caller must test the pixel pointer and not the size.
    ASSERT_EQ(0, image.Create(64, 64, 1, 4, 4, false, GL_UNSIGNED_BYTE, 0, GL_RGBA, GL_RGBA8, false, false, true));
    EXPECT_EQ(nullptr, image.GetImageData());
    EXPECT_EQ(16384, image.GetDataSize());
}

TEST_F(RawImageTest, CreateOfAVolumeGivesOneEntryPerSlice) {
    CRawImage image;
    ASSERT_EQ(0, image.Create(4, 2, 3, 1, 1, false, GL_UNSIGNED_BYTE, 1, GL_LUMINANCE, GL_LUMINANCE8, false, false, false));
    EXPECT_TRUE(image.IsVolume());
    EXPECT_EQ(24, image.GetDataSize());
    // A slice is two rows of 4 bytes, so slice 2 starts at byte 16. There is no slice 3, and it
    // gives null.
    EXPECT_EQ(image.GetImageData() + 16, image.GetSidePixels(2, 0));
    EXPECT_EQ(nullptr, image.GetSidePixels(3, 0));
}

TEST_F(RawImageTest, CreateRefusesSizesNoImageCanHave) {
    // A zero width, a negative height, a width one past the limit, no depth, and a volume of 16384
    // * 16384 * 16 * 4 = 2^34 bytes, more than a 32-bit size can count.
    const int cases[][3] = {{0, 4, 1}, {4, -1, 1}, {kMaxImageDimension + 1, 1, 1}, {4, 4, 0}, {16384, 16384, 16}};
    for (const auto& c : cases) {
        CRawImage image;
        EXPECT_EQ(-1, image.Create(c[0], c[1], c[2], 4, 4, false, GL_UNSIGNED_BYTE, 0, GL_RGBA, GL_RGBA8, false, true, false))
            << c[0] << "x" << c[1] << "x" << c[2];
        EXPECT_EQ(nullptr, image.GetImageData());
    }
}

// The arguments are width, bytes per pixel, components and the packed flag. Of the four, 15 is
// raised to 16 and 6 to 8, while 12 and 48 are multiples of 4 as they stand.
TEST_F(RawImageTest, RowPitchRule) {
    EXPECT_EQ(16, RowPitchFor(5, 3, 3, false));    // bytes: padded
    EXPECT_EQ(12, RowPitchFor(3, 4, 1, false));    // one 4-byte float: not padded
    EXPECT_EQ(8, RowPitchFor(3, 2, 4, true));      // packed 16-bit: padded
    EXPECT_EQ(48, RowPitchFor(3, 16, 4, false));   // RGBA float32
}

// ---- RAW_IMAGE block ------------------------------------------------------------------------

const char* const kTwoByOne =
    "RAW_IMAGE\r\n"
    "  BITS_PER_PIXEL 32\r\n"
    "  COMPONENTS 4\r\n"
    "  PACKED FALSE\r\n"
    "  COMPRESSED FALSE\r\n"
    "  BLOCK_SIZE 0\r\n"
    "  TEX_INTERNAL_FORMAT 32856\r\n"
    "  WIDTH 2\r\n"
    "  HEIGHT 1\r\n"
    "  ALGN_BYTE_WIDTH 8\r\n"
    "  TEX_FORMAT 32993\r\n"
    "  TEX_TYPE 5121\r\n"
    "  MIPMAPPED FALSE\r\n"
    "  MAX_LEVEL 0\r\n"
    "  IMG_DATA 8\r\n"
    "ff000080ff0000ff\r\n"
    "  IMG_DATA_END\r\n"
    "RAW_IMAGE_END\r\n";

TEST_F(RawImageTest, WritesTheBlockByteForByte) {
    CRawImage image;
    ASSERT_EQ(0, image.Create(2, 1, 1, 4, 4, false, GL_UNSIGNED_BYTE, 0, GL_BGRA, GL_RGBA8, false, true, false));
    const unsigned char pixels[8] = {0xff, 0x00, 0x00, 0x80, 0xff, 0x00, 0x00, 0xff};
    std::memcpy(image.GetImageData(), pixels, 8);
    // The comparison covers indentation, keyword order and the CRLF line ends. The GL constants
    // are written as decimal numbers, for example 32993 for GL_BGRA.
    EXPECT_EQ(kTwoByOne, WriteText(image));
}

TEST_F(RawImageTest, ReadsTheBlockItWrites) {
    CRawImage image;
    ASSERT_EQ(0, ReadText(image, kTwoByOne));
    EXPECT_EQ(32, image.GetBitsPerPixel());
    EXPECT_EQ(GLenum(GL_RGBA8), image.GetInternalFormat());
    EXPECT_EQ(GLenum(GL_BGRA), image.GetFormat());
    EXPECT_EQ(2, image.GetWidth());
    EXPECT_EQ(8, image.GetRowPitch());
    ASSERT_NE(nullptr, image.GetImageData());
    // Hex digits are read in memory order, so bytes 3 and 7 are the fourth bytes of the two
    // pixels.
    EXPECT_EQ(0x80, image.GetImageData()[3]);
    EXPECT_EQ(0xff, image.GetImageData()[7]);
    EXPECT_FALSE(image.IsVolume());
}

TEST_F(RawImageTest, MipmappedImageRoundTripsInBothForms) {
    CRawImage image;
    ASSERT_EQ(0, image.Create(5, 3, 1, 3, 3, false, GL_UNSIGNED_BYTE, 0, GL_RGB, GL_RGB8, true, false, false));
    // Multiplying by the odd number 7 gives 60 different byte values modulo 256, so a level or row
    // read back to the wrong place shows up.
    for (int i = 0; i < image.GetDataSize(); ++i) image.GetImageData()[i] = static_cast<unsigned char>(i * 7);
    // The name is not part of the block: the loaded image must carry the file's name instead, as
    // checked at the end of the loop.
    image.SetName("not-written");
    // Both forms go to the same file name and are loaded by the same call, so Load has to tell
    // them apart by the content of the file.
    for (bool binary : {false, true}) {
        if (binary) {
            ASSERT_EQ(0, image.Save("image.rawImage"));
        } else {
            WriteText(image, "image.rawImage");
        }
        CRawImage back;
        ASSERT_EQ(0, back.Load("image.rawImage", false, 0, false)) << Messages();
        EXPECT_EQ(image.GetTopLevel(), back.GetTopLevel());
        EXPECT_TRUE(back.IsMipmapped());
        ASSERT_EQ(image.GetDataSize(), back.GetDataSize());
        EXPECT_EQ(0, std::memcmp(image.GetImageData(), back.GetImageData(), size_t(image.GetDataSize())));
        ASSERT_EQ(3, back.GetMipEntryCount());
        EXPECT_EQ(0, std::memcmp(image.GetMipTable(), back.GetMipTable(), 3 * sizeof(SMipLevel)));
        EXPECT_STREQ("image.rawImage", back.GetName().GetText());
    }
}

// A text block with the given lines in place of the mip table and data.
std::string Block(const std::string& body, const std::string& tail = "RAW_IMAGE_END\n") {
    // The body follows a complete set of basic lines, and a keyword given again replaces the
    // earlier value. That is how a case below changes WIDTH or TEX_TYPE by adding a line. These
    // lines describe a 2 x 2 one-byte image with a pitch of 4, so its data is 8 bytes. An empty
    // tail leaves the block without its end.
    return "RAW_IMAGE\n BITS_PER_PIXEL 8\n COMPONENTS 1\n TEX_INTERNAL_FORMAT 32828\n WIDTH 2\n HEIGHT 2\n"
           " ALGN_BYTE_WIDTH 4\n TEX_FORMAT 6409\n TEX_TYPE 5121\n" + body + tail;
}
// Level 0 fills two rows of 4 bytes, so level 1 starts at 8 and the data must reach 12 bytes.
const std::string kMipTable =
    " MIPMAPPED TRUE\n MAX_LEVEL 1\n MIPMAPS\n"
    "  MM_LEVEL 0 MM_WIDTH 2 MM_HEIGHT 2 MM_OFFSET 0 MM_ALGN_BYTE_WIDTH 4 MM_LEVEL_END 0\n"
    "  MM_LEVEL 1 MM_WIDTH 1 MM_HEIGHT 1 MM_OFFSET 8 MM_ALGN_BYTE_WIDTH 4 MM_LEVEL_END 1\n"
    " MIPMAPS_END\n";

TEST_F(RawImageTest, AcceptsAHandWrittenMipTable) {
    CRawImage image;
    ASSERT_EQ(0, ReadText(image, Block(kMipTable + " IMG_DATA 12\n000102030405060708090a0b\n IMG_DATA_END\n")))
        << Messages();
    EXPECT_EQ(1, image.GetTopLevel());
    EXPECT_EQ(image.GetImageData() + 8, image.GetLevelPixels(1));
}

TEST_F(RawImageTest, RefusesBadBlocksNamingTheFile) {
    struct SCase {
        const char* what;
        std::string text;
        const char* message;
    };
    // Each case breaks one rule of an otherwise plausible block. For instance, 6 data bytes are
    // fewer than the 2 * 4 the size needs, 9 bytes end before level 1's row at 8 to 12, and
    // TEX_TYPE 5126 (GL_FLOAT) needs 4 bytes where the pixel has 1.
    const SCase cases[] = {
        {"no RAW_IMAGE", "WIDTH 2\n", "in RAW IMAGE begin"},
        {"MIPMAPS first", Block(" MIPMAPS\n MIPMAPS_END\n IMG_DATA 8\n0001020304050607\n IMG_DATA_END\n"),
         "MIPMAPS before MAX_LEVEL"},
        {"level outside", Block(" MAX_LEVEL 0\n MIPMAPS\n MM_LEVEL 5\n MM_LEVEL_END 5\n MIPMAPS_END\n"),
         "MM_LEVEL outside the mipmap table"},
        {"negative level", Block(" MAX_LEVEL 1\n MIPMAPS\n MM_LEVEL -1\n MM_LEVEL_END -1\n MIPMAPS_END\n"),
         "MM_LEVEL outside the mipmap table"},
        {"data too short for the size", Block(" IMG_DATA 6\n000102030405\n IMG_DATA_END\n"),
         "IMG_DATA size does not match the image"},
        {"data size larger than the file", Block(" IMG_DATA 1000000\n0001\n IMG_DATA_END\n"),
         "IMG_DATA size does not fit the file"},
        {"negative data size", Block(" IMG_DATA -8\n"), "IMG_DATA size does not fit the file"},
        {"no data", Block(""), "no IMG_DATA"},
        {"offset past the data", Block(kMipTable + " IMG_DATA 9\n000102030405060708\n IMG_DATA_END\n"),
         "MM_OFFSET outside IMG_DATA"},
        {"pitch below the row", Block(" ALGN_BYTE_WIDTH 1\n IMG_DATA 2\n0001\n IMG_DATA_END\n"), "bad ALGN_BYTE_WIDTH"},
        {"format wider than the pixel", Block(" TEX_TYPE 5126\n IMG_DATA 8\n0001020304050607\n IMG_DATA_END\n"),
         "TEX_FORMAT and TEX_TYPE do not match"},
        {"huge width", Block(" WIDTH 100000\n IMG_DATA 8\n0001020304050607\n IMG_DATA_END\n"), "bad WIDTH"},
        {"no end", Block(" IMG_DATA 8\n0001020304050607\n IMG_DATA_END\n", ""), "ends before RAW_IMAGE_END"},
        {"end inside an entry", Block(" MAX_LEVEL 1\n MIPMAPS\n MM_LEVEL 1\n MM_WIDTH 1\n", ""), "ends inside MM_LEVEL"},
        {"end inside the table", Block(" MAX_LEVEL 1\n MIPMAPS\n", ""), "ends inside MIPMAPS"},
    };
    for (const SCase& c : cases) {
        // Otherwise a message left by the case before could satisfy the checks of this one.
        console_.messages.clear();
        CRawImage image;
        EXPECT_EQ(-1, ReadText(image, c.text)) << c.what;
        EXPECT_TRUE(Printed(MT_LOAD_ERROR, c.message)) << c.what << ": " << Messages();
        EXPECT_TRUE(Printed(MT_LOAD_ERROR, "block.txt")) << c.what << ": " << Messages();
        // A refused block leaves nothing behind, even where the mip table had been read before the
        // failure, as in the case with the offset past the data.
        EXPECT_EQ(nullptr, image.GetImageData()) << c.what;
        EXPECT_EQ(nullptr, image.GetMipTable()) << c.what;
    }
}

TEST_F(RawImageTest, ReportsMismatchedLevelEndsAndUnknownKeywordsAndReadsOn) {
    CRawImage image;
    // Holds four slips the reader reports but survives: WIDTH inside an entry, MM_LEVEL_END 2
    // closing level 1, HEIGHT between the entries and an unknown FOO. A fifth, HEIGHT standing
    // where IMG_DATA_END belongs, is added with the data below.
    const std::string table =
        " MIPMAPPED TRUE\n MAX_LEVEL 1\n MIPMAPS\n"
        "  MM_LEVEL 0 MM_WIDTH 2 MM_HEIGHT 2 MM_OFFSET 0 MM_ALGN_BYTE_WIDTH 4 MM_LEVEL_END 0\n"
        "  MM_LEVEL 1 MM_WIDTH 1 MM_HEIGHT 1 WIDTH MM_OFFSET 8 MM_ALGN_BYTE_WIDTH 4 MM_LEVEL_END 2\n"
        "  HEIGHT\n MIPMAPS_END\n FOO\n";
    ASSERT_EQ(0, ReadText(image, Block(table + " IMG_DATA 12\n000102030405060708090a0b\n HEIGHT\n")))
        << Messages();
    EXPECT_TRUE(Printed(MT_LOAD_ERROR, "fucked up mipmap levels!"));
    EXPECT_TRUE(Printed(MT_LOAD_ERROR, "unexpected keyword in RAW IMAGE:WIDTH"));
    EXPECT_TRUE(Printed(MT_LOAD_ERROR, "unexpected keyword in RAW IMAGE:HEIGHT"));
    EXPECT_TRUE(Printed(MT_LOAD_ERROR, "unknow keyword in RAW IMAGE:FOO"));
    EXPECT_TRUE(Printed(MT_LOAD_ERROR, "in RAW IMAGE expected IMG_DATA_END, found:HEIGHT"));
    EXPECT_EQ(8, image.GetMipTable()[1].offset);  // the entry is kept
}

TEST_F(RawImageTest, EveryTruncationOfABinaryBlockFailsCleanly) {
    CRawImage image;
    ASSERT_EQ(0, image.Create(4, 4, 1, 4, 4, false, GL_UNSIGNED_BYTE, 9, GL_RGBA, GL_RGBA8, true, false, false));
    ASSERT_EQ(0, image.Save("whole.rawImage"));
    const Bytes whole = Read("whole.rawImage");
    // Runs from the empty file to the one lacking just its last byte, so a cut falls inside each
    // value of the block, the mip table and the pixels.
    for (size_t cut = 0; cut < whole.size(); ++cut) {
        Write("cut.rawImage", Bytes(whole.begin(), whole.begin() + long(cut)));
        CRawImage back;
        EXPECT_EQ(-1, back.Load("cut.rawImage", false, 0, false)) << cut;
    }
    // The uncut file must load, or the failures above would prove nothing about the cuts.
    CRawImage back;
    EXPECT_EQ(0, back.Load("whole.rawImage", false, 0, false));
}

TEST_F(RawImageTest, LoadOfAMissingFileIsReported) {
    CRawImage image;
    EXPECT_EQ(-1, image.Load("missing.rawImage", false, 0, false));
    EXPECT_EQ(1, kestle_test::CountRls(reports_, "can't open missing.rawImage\n"));
}

// ---- Copy, scale, memory ---------------------------------------------------------------------

TEST_F(RawImageTest, CopyHasItsOwnPixelsAndNoName) {
    CRawImage image;
    ASSERT_EQ(0, image.Create(8, 8, 1, 4, 4, false, GL_UNSIGNED_BYTE, 3, GL_RGBA, GL_RGBA8, true, false, false));
    image.SetName("a");
    CRawImage copy(image);
    EXPECT_TRUE(copy.GetName().IsEmpty());
    ASSERT_NE(image.GetImageData(), copy.GetImageData());
    EXPECT_EQ(0, std::memcmp(image.GetImageData(), copy.GetImageData(), size_t(image.GetDataSize())));
    // Sides 8, 4, 2 and 1 make four levels, so the copied table answers a width of 1 for level 3.
    EXPECT_EQ(4, copy.GetMipEntryCount());
    EXPECT_EQ(1, copy.GetWidth(3));
}

TEST_F(RawImageTest, ScaleDropsTheLargestLevels) {
    CRawImage plain;
    ASSERT_EQ(0, plain.Create(256, 256, 1, 4, 4, false, GL_UNSIGNED_BYTE, 5, GL_RGBA, GL_RGBA8, false, false, false));
    // A factor of 4 is two halvings, 256 to 128 to 64, leaving 64 * 64 * 4 = 16384 bytes.
    // Averaging equal pixels keeps their value 5 down to the last byte. An image without mipmaps
    // has no table afterwards either.
    plain.Scale(4);
    EXPECT_EQ(64, plain.GetWidth());
    EXPECT_EQ(16384, plain.GetDataSize());
    EXPECT_EQ(nullptr, plain.GetMipTable());
    EXPECT_EQ(0, plain.GetTopLevel());
    EXPECT_EQ(5, plain.GetImageData()[16383]);

    CRawImage mipmapped;
    ASSERT_EQ(0, mipmapped.Create(256, 256, 1, 4, 4, false, GL_UNSIGNED_BYTE, 5, GL_RGBA, GL_RGBA8, true, false, false));
    mipmapped.Scale(4);
    // Levels 0 to 8 lose their first two and become 0 to 6. The offsets are counted anew, so the
    // 64-wide level now starts at 0.
    EXPECT_EQ(6, mipmapped.GetTopLevel());
    EXPECT_EQ(64, mipmapped.GetWidth(0));
    EXPECT_EQ(1, mipmapped.GetWidth(6));
    EXPECT_EQ(0, mipmapped.GetMipTable()[0].offset);

    CRawImage tiny;
    ASSERT_EQ(0, tiny.Create(2, 2, 1, 4, 4, false, GL_UNSIGNED_BYTE, 5, GL_RGBA, GL_RGBA8, false, false, false));
    // The first halving reaches 1 x 1, which cannot be halved, so scaling stops there instead of
    // failing.
    tiny.Scale(4);
    EXPECT_EQ(1, tiny.GetWidth());
    EXPECT_EQ(4, tiny.GetDataSize());
}

TEST_F(RawImageTest, ScaleByAnInvalidFactorIsReportedAndHalves) {
    CRawImage image;
    ASSERT_EQ(0, image.Create(16, 16, 1, 1, 1, false, GL_UNSIGNED_BYTE, 5, GL_ALPHA, GL_ALPHA8, false, false, false));
    // A factor of 3 is reported once and then treated as a single halving, 16 to 8.
    image.Scale(3);
    EXPECT_EQ(1, kestle_test::RlsCount(reports_));
    EXPECT_EQ(8, image.GetWidth());
}

TEST_F(RawImageTest, MemoryUsageCountsPixelsAndTable) {
    CRawImage image;
    ASSERT_EQ(0, image.Create(4, 4, 1, 4, 4, false, GL_UNSIGNED_BYTE, 0, GL_RGBA, GL_RGBA8, true, false, false));
    CMemUsageList list;
    image.GetMemUsage(list);
    ASSERT_NE(nullptr, list.Find("RawImageAlloc"));
    // The pixels take 64 + 16 + 4 = 84 bytes and the three table entries 16 bytes each, 132 in
    // all.
    EXPECT_EQ(image.GetDataSize() + 3 * 16, list.Find("RawImageAlloc")->byteCount);
    // Frees the pixels alone: the 48 bytes of table remain, and GetDataSize still answers 84, so
    // the size says nothing about whether pixels are held.
    image.FreePixels();
    CMemUsageList after;
    image.GetMemUsage(after);
    EXPECT_EQ(3 * 16, after.Find("RawImageAlloc")->byteCount);
    EXPECT_EQ(84, image.GetDataSize());
}

}  // namespace
