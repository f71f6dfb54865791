/*
 * Drives HalveImage and HalveImageRegion with small images whose halved pixels can be worked out
 * by hand, covering plain bytes, packed 16-bit pixels, floats and 32-bit integers. Both functions
 * answer false when they have halved the image and true when they refuse it, so EXPECT_FALSE marks
 * a success here. Source and destination rows are padded to 4 bytes, and the tests build their
 * buffers to that pitch.
 */
#include <GL/gl.h>
#include <GL/glext.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "libkestle/core/textures/HalveImage.h"

namespace {

// Rows of one-byte units padded to 4 bytes, as the row pitch rule lays them out.
std::vector<unsigned char> Padded(const std::vector<std::vector<int>>& rows) {
    std::vector<unsigned char> out;
    for (const auto& row : rows) {
        // Padding is counted from the row's own start: {10, 20} becomes 10, 20, 0, 0 and the next
        // row begins at byte 4.
        size_t start = out.size();
        for (int v : row) out.push_back(static_cast<unsigned char>(v));
        while ((out.size() - start) % 4 != 0) out.push_back(0);
    }
    return out;
}

TEST(HalveImageTest, AveragesOneByteUnits) {
    const auto square = Padded({{10, 20}, {30, 41}});
    unsigned char dst[4] = {};
    EXPECT_FALSE(HalveImage(1, 1, false, 2, 2, square.data(), dst, GL_UNSIGNED_BYTE));
    EXPECT_EQ(25, dst[0]);  // (10 + 20 + 30 + 41 + 1) / 4

    // A source one pixel wide has no right neighbour, so two pixels are averaged, and without the
    // rounding 1: 31 / 2 gives 15, where 32 / 2 would give 16.
    const auto column = Padded({{10}, {21}});
    EXPECT_FALSE(HalveImage(1, 1, false, 1, 2, column.data(), dst, GL_UNSIGNED_BYTE));
    EXPECT_EQ(15, dst[0]);  // (10 + 21) / 2
}

TEST(HalveImageTest, RefusesWhatItCannotHalve) {
    unsigned char src[64] = {}, dst[64] = {};
    struct SCase {
        const char* what;
        int bytesPerPixel, components;
        bool packed;
        int width, height, x, y, rowLength;
    };
    const SCase cases[] = {
        {"1 x 1", 1, 1, false, 1, 1, 0, 0, 0},
        {"odd width", 3, 3, false, 3, 2, 0, 0, 0},
        {"3-byte units", 3, 1, false, 2, 2, 0, 0, 0},
        {"no components", 4, 0, false, 2, 2, 0, 0, 0},
        {"5 components", 5, 5, false, 2, 2, 0, 0, 0},
        {"odd x", 1, 1, false, 2, 2, 1, 0, 0},
        {"odd row length", 1, 1, false, 2, 2, 0, 0, 3},
        {"packed 3 components", 2, 3, true, 2, 2, 0, 0, 0},
        {"packed 4 bytes", 4, 4, true, 2, 2, 0, 0, 0},
    };
    for (const SCase& c : cases) {
        // The source is all zeros, so a refusal that had already written its first pixel would
        // turn this 0x5A into 0.
        std::memset(dst, 0x5A, sizeof dst);
        EXPECT_TRUE(HalveImageRegion(c.bytesPerPixel, c.components, c.packed, c.width, c.height, src, dst, c.x, c.y,
                                     c.rowLength, GL_UNSIGNED_BYTE))
            << c.what;
        EXPECT_EQ(0x5A, dst[0]) << c.what;
    }
}

TEST(HalveImageTest, SixByFourGivesThreeByTwo) {
    std::vector<unsigned char> src(8 * 4, 0), dst(4 * 2, 0);  // pitch 8 and 4
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 6; ++c) src[r * 8 + c] = static_cast<unsigned char>(r * 10 + c);
    EXPECT_FALSE(HalveImage(1, 1, false, 6, 4, src.data(), dst.data(), GL_UNSIGNED_BYTE));
    EXPECT_EQ((0 + 1 + 10 + 11 + 1) / 4, dst[0]);
    // Row 1, column 2 of the result comes from source rows 2 and 3, columns 4 and 5: 119 / 4 = 29.
    EXPECT_EQ((24 + 25 + 34 + 35 + 1) / 4, dst[4 + 2]);
    std::vector<unsigned char> next(4, 0);
    // The result is 3 pixels wide, and an odd width above 1 is refused, so the chain of halvings
    // ends here.
    EXPECT_TRUE(HalveImage(1, 1, false, 3, 2, dst.data(), next.data(), GL_UNSIGNED_BYTE));
}

// Ors each field in at its shift without masking it, so a field value must fit its bits or it
// would spill into the next field.
uint16_t Pack(const int (&fields)[4], const int (&shifts)[4]) {
    uint16_t v = 0;
    for (int i = 0; i < 4; ++i) v = static_cast<uint16_t>(v | (fields[i] << shifts[i]));
    return v;
}

TEST(HalveImageTest, SplitsPackedPixelsByTheirLayout) {
    struct SCase {
        GLenum type;
        int shifts[4];
        int pixels[4][4];  // per source pixel the four fields
        int expected[4];
    };
    const SCase cases[] = {
        // 1-5-5-5 reversed: the alpha bits 1, 1, 0, 0 average to (1 + 1 + 0 + 0 + 1) / 4 = 0.
        {GL_UNSIGNED_SHORT_1_5_5_5_REV, {0, 5, 10, 15}, {{31, 0, 4, 1}, {31, 0, 4, 1}, {0, 31, 4, 0}, {0, 31, 4, 0}},
         {15, 15, 4, 0}},
        // 5-5-5-1: the single bit first.
        {GL_UNSIGNED_SHORT_5_5_5_1, {0, 1, 6, 11}, {{1, 31, 0, 2}, {1, 31, 0, 2}, {1, 0, 31, 2}, {0, 0, 31, 3}},
         {1, 15, 15, 2}},
        // 4-4-4-4: four 4-bit fields; a 5-5-5-1 split would mix the fields' bits.
        {GL_UNSIGNED_SHORT_4_4_4_4_REV, {0, 4, 8, 12}, {{15, 0, 8, 1}, {15, 0, 8, 3}, {15, 15, 8, 5}, {15, 15, 8, 7}},
         {15, 7, 8, 4}},
        {GL_UNSIGNED_SHORT_4_4_4_4, {0, 4, 8, 12}, {{1, 2, 3, 15}, {1, 2, 3, 15}, {1, 2, 3, 15}, {1, 2, 3, 15}},
         {1, 2, 3, 15}},
    };
    for (const SCase& c : cases) {
        uint16_t src[4] = {};  // 2 x 2, pitch 4 bytes
        for (int p = 0; p < 4; ++p) src[p] = Pack(c.pixels[p], c.shifts);
        // One 2-byte pixel and 2 bytes of row padding.
        uint16_t dst[2] = {};
        ASSERT_FALSE(HalveImage(2, 4, true, 2, 2, src, dst, c.type)) << c.type;
        EXPECT_EQ(Pack(c.expected, c.shifts), dst[0]) << std::hex << c.type << " got " << dst[0];
    }
}

TEST(HalveImageTest, AveragesFloatsAsFloatsAndIntegersWithoutOverflow) {
    // The sum is 10.5 and a quarter of it 2.625; the rounding 1 of the integer formats would give
    // 2.875 here.
    const float floats[4] = {1.0f, 2.0f, 3.0f, 4.5f};
    float halfFloat = 0.f;
    ASSERT_FALSE(HalveImage(4, 1, false, 2, 2, floats, &halfFloat, GL_FLOAT));
    EXPECT_FLOAT_EQ(2.625f, halfFloat);

    // The sum of four such values needs more than 32 bits. Wrapped at 32 bits it would be
    // 0xFFFFFFC0, and the average would come out as 0x3FFFFFF0.
    const uint32_t big[4] = {0xFFFFFFF0u, 0xFFFFFFF0u, 0xFFFFFFF0u, 0xFFFFFFF0u};
    uint32_t halfBig = 0;
    ASSERT_FALSE(HalveImage(4, 1, false, 2, 2, big, &halfBig, GL_UNSIGNED_INT));
    EXPECT_EQ(0xFFFFFFF0u, halfBig);
}

TEST(HalveImageTest, HalvesARegionIntoItsPlace) {
    // A 4 x 4 one-byte image whose right half is halved into the right of a 2 x 2 level.
    std::vector<unsigned char> src(16), dst(8, 0);  // pitches 4 and 4
    for (int i = 0; i < 16; ++i) src[i] = static_cast<unsigned char>(4 * i);
    // The x of 2 counts source pixels, so the result lands at column 1 of the destination and
    // dst[0] must stay untouched. The row length of 4 makes the source step over whole image rows
    // instead of the region's 2 pixels.
    ASSERT_FALSE(HalveImageRegion(1, 1, false, 2, 4, src.data(), dst.data(), 2, 0, 4, GL_UNSIGNED_BYTE));
    EXPECT_EQ(0, dst[0]);
    EXPECT_EQ((8 + 12 + 24 + 28 + 1) / 4, dst[1]);
    EXPECT_EQ((40 + 44 + 56 + 60 + 1) / 4, dst[4 + 1]);
}

}  // namespace
