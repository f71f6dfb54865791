#include "libkestle/core/texanim/YuvConversion.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <memory>
#include <vector>

namespace {

// A YUY2 row of pixels with one luma value each and chroma given per pair.
std::vector<uint8_t> Row(const std::vector<uint8_t>& luma, const std::vector<uint8_t>& cb,
                         const std::vector<uint8_t>& cr) {
    std::vector<uint8_t> row;
    for (size_t pair = 0; pair < cb.size(); ++pair) {
        row.push_back(luma[2 * pair]);
        row.push_back(cb[pair]);
        row.push_back(2 * pair + 1 < luma.size() ? luma[2 * pair + 1] : luma[2 * pair]);
        row.push_back(cr[pair]);
    }
    return row;
}

// Converts one row into an exactly sized heap block, so that a read or write past it is seen.
std::vector<uint8_t> Convert(const std::vector<uint8_t>& row, int width, unsigned selector = YUV_BT601) {
    std::unique_ptr<uint8_t[]> src(new uint8_t[row.size()]);
    std::copy(row.begin(), row.end(), src.get());
    std::unique_ptr<uint8_t[]> dst(new uint8_t[static_cast<size_t>(width) * 3]);
    Yuy2ToBgr(src.get(), static_cast<int>(row.size()), width, 1, dst.get(), width * 3, selector);
    return std::vector<uint8_t>(dst.get(), dst.get() + width * 3);
}

struct SPixelCase {
    const char* what;
    uint8_t y, cb, cr;
    uint8_t blue, green, red;
};

}  // namespace

// Whole rows of one colour: the table of the fixed-point BT.601 conversion.
TEST(YuvConversion, Bt601Table) {
    const SPixelCase kCases[] = {
        {"white", 235, 128, 128, 255, 255, 255},
        {"black", 16, 128, 128, 0, 0, 0},
        {"below black", 0, 128, 128, 0, 0, 0},
        {"above white", 255, 128, 128, 255, 255, 255},
        // 1.164 * 65 + 1.596 * 112 = 254.4; green and blue fall just below 0.
        {"red", 81, 90, 240, 0, 0, 254},
        // Mid grey: (112 * 19077 + 8192) >> 14 = 130.
        {"grey", 128, 128, 128, 130, 130, 130},
        // Blue: 1.164 * 25 + 2.018 * 112 = 255.1, saturated.
        {"blue", 41, 240, 110, 255, 0, 0},
    };
    for (const SPixelCase& c : kCases) {
        const std::vector<uint8_t> bgr = Convert(Row({c.y, c.y, c.y, c.y}, {c.cb, c.cb}, {c.cr, c.cr}), 4);
        for (int x = 0; x < 4; ++x) {
            EXPECT_EQ(c.blue, bgr[3 * x]) << c.what << " pixel " << x;
            EXPECT_EQ(c.green, bgr[3 * x + 1]) << c.what << " pixel " << x;
            EXPECT_EQ(c.red, bgr[3 * x + 2]) << c.what << " pixel " << x;
        }
    }
}

// The even pixel of a pair takes its own chroma, the odd one the mean of its pair's and the
// next pair's, and the last pair its own for both.
TEST(YuvConversion, ChromaPairs) {
    const uint8_t y = 128;
    const std::vector<uint8_t> bgr = Convert(Row({y, y, y, y}, {128, 128}, {128, 240}), 4);
    const int red[4] = {bgr[2], bgr[5], bgr[8], bgr[11]};
    // Pair 0: Cr 128 itself, then the mean of 128 and 240 (doubled: 128 + 240 - 256 = 112).
    EXPECT_EQ(130, red[0]);
    EXPECT_EQ((112 * 19077 + 112 * 13074 + 8192) >> 14, red[1]);
    // The last pair: Cr 240 for both pixels (doubled: 224).
    EXPECT_EQ(255, red[2]);
    EXPECT_EQ(255, red[3]);
    const std::vector<uint8_t> dim = Convert(Row({y, y, y, y}, {128, 128}, {128, 160}), 4);
    EXPECT_EQ((112 * 19077 + 64 * 13074 + 8192) >> 14, dim[11]);
    EXPECT_EQ(dim[8], dim[11]);
}

// Rows are written from the last source row back to the first; any width converts whole,
// reading nothing past its row.
TEST(YuvConversion, RowOrderAndWidthsNotMultipleOfFour) {
    for (int width : {1, 2, 3, 5, 6, 7, 10}) {
        const int pairs = (width + 1) / 2;
        const int pitch = pairs * 4;
        std::unique_ptr<uint8_t[]> src(new uint8_t[static_cast<size_t>(pitch * 2)]);
        for (int i = 0; i < pitch; ++i) {
            src[i] = i % 2 == 0 ? 235 : 128;            // row 0: white
            src[pitch + i] = i % 2 == 0 ? 16 : 128;     // row 1: black
        }
        std::unique_ptr<uint8_t[]> dst(new uint8_t[static_cast<size_t>(width * 3 * 2)]);
        Yuy2ToBgr(src.get(), pitch, width, 2, dst.get(), width * 3, YUV_BT601);
        for (int x = 0; x < width * 3; ++x) {
            EXPECT_EQ(0, dst[x]) << "width " << width << ": the last source row comes first";
            EXPECT_EQ(255, dst[width * 3 + x]) << "width " << width;
        }
    }
}

TEST(YuvConversion, SelectorBitZeroChoosesBt709) {
    const std::vector<uint8_t> row = Row({81, 81, 81, 81}, {90, 90}, {240, 240});
    const std::vector<uint8_t> bt601 = Convert(row, 4, YUV_BT601);
    const std::vector<uint8_t> bt709 = Convert(row, 4, YUV_BT709);
    // 1.164 * 65 - 0.213 * -38 - 0.533 * 112 = 23.9 under BT.709; below 0 under BT.601.
    EXPECT_EQ(0, bt601[1]);
    EXPECT_EQ(24, bt709[1]);
    // Only bit 0 counts.
    EXPECT_EQ(bt601, Convert(row, 4, 0x100));
}

// Each output row takes luma from its own picture row and chroma from that row's chroma row;
// the bottom row comes first.
TEST(YuvConversion, PackingTakesEachRowFromItsOwnRow) {
    const int width = 4, height = 4;
    uint8_t luma[height][width], cb[height / 2][width / 2], cr[height / 2][width / 2];
    for (int r = 0; r < height; ++r)
        for (int x = 0; x < width; ++x) luma[r][x] = static_cast<uint8_t>(10 * r + x);
    for (int r = 0; r < height / 2; ++r)
        for (int x = 0; x < width / 2; ++x) {
            cb[r][x] = static_cast<uint8_t>(100 + 10 * r + x);
            cr[r][x] = static_cast<uint8_t>(200 + 10 * r + x);
        }
    uint8_t out[height][8];
    PackYuy2({&luma[0][0], width}, {&cb[0][0], width / 2}, {&cr[0][0], width / 2}, 1, 1, 0, 0, width, height,
             &out[0][0], 8);
    for (int r = 0; r < height; ++r) {
        const int row = height - 1 - r;
        EXPECT_EQ(10 * row, out[r][0]) << "output row " << r;
        EXPECT_EQ(10 * row + 1, out[r][2]);
        EXPECT_EQ(100 + 10 * (row / 2), out[r][1]);
        EXPECT_EQ(200 + 10 * (row / 2) + 1, out[r][7]);
    }
}

// A picture inside the frame: offsets select the rectangle; chroma follows the frame position.
TEST(YuvConversion, PackingHonoursPictureOffsets) {
    const int frameWidth = 8, frameHeight = 4;
    uint8_t luma[frameHeight][frameWidth], chroma[frameHeight / 2][frameWidth / 2];
    for (int r = 0; r < frameHeight; ++r)
        for (int x = 0; x < frameWidth; ++x) luma[r][x] = static_cast<uint8_t>(10 * r + x);
    for (int r = 0; r < frameHeight / 2; ++r)
        for (int x = 0; x < frameWidth / 2; ++x) chroma[r][x] = static_cast<uint8_t>(100 + 10 * r + x);
    uint8_t out[2][8];
    // A 3 x 2 picture at (3, 1): its pairs are cut by the odd width.
    PackYuy2({&luma[0][0], frameWidth}, {&chroma[0][0], frameWidth / 2}, {&chroma[0][0], frameWidth / 2}, 1, 1, 3,
             1, 3, 2, &out[0][0], 8);
    const uint8_t bottom[8] = {23, 111, 24, 111, 25, 112, 25, 112};
    const uint8_t top[8] = {13, 101, 14, 101, 15, 102, 15, 102};
    for (int i = 0; i < 8; ++i) {
        EXPECT_EQ(bottom[i], out[0][i]) << i;
        EXPECT_EQ(top[i], out[1][i]) << i;
    }
}
