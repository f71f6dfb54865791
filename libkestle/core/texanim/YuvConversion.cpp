/*
 * Turns a rectangle of planar Y'CbCr picture data into rows of 8-bit BGR in two steps. PackYuy2
 * interleaves the planes into four bytes per pixel pair, and Yuy2ToBgr expands those pairs with
 * integer arithmetic. Each step reverses the row order, so running both gives rows in the order of
 * the source planes. Nothing is kept between calls, and the caller provides the buffers.
 */
#include "libkestle/core/texanim/YuvConversion.h"

namespace {

// Halved chroma coefficients of one standard, 14 fractional bits.
struct SYuvCoefficients {
    int32_t crToRed;
    int32_t cbToGreen;  // subtracted
    int32_t crToGreen;  // subtracted
    int32_t cbToBlue;
};

// 1.596, 0.391, 0.813 and 2.018, halved.
constexpr SYuvCoefficients kBt601 = {13074, 3203, 6660, 16531};
// 1.793, 0.213, 0.533 and 2.112, halved.
constexpr SYuvCoefficients kBt709 = {14688, 1745, 4366, 17302};

constexpr int32_t kLumaGain = 19077;  // 1.164
constexpr int32_t kHalf = 8192;

// The sum of products shifted down, saturated first to 16 bits and then to a byte.
inline uint8_t Saturate(int32_t sum) {
    // Adding half of 1 << 14 first rounds to nearest: luma 235 with neutral chroma gives 219 *
    // 19077 = 4177863, which becomes 255.
    int32_t v = (sum + kHalf) >> 14;
    if (v > 32767) v = 32767;
    if (v < -32768) v = -32768;
    if (v < 0) return 0;
    if (v > 255) return 255;
    return static_cast<uint8_t>(v);
}

// cb2 and cr2 are the doubled chroma differences.
inline void StorePixel(int32_t luma, int32_t cb2, int32_t cr2, const SYuvCoefficients& k, uint8_t* out) {
    const int32_t y = (luma - 16) * kLumaGain;
    out[0] = Saturate(y + cb2 * k.cbToBlue);
    out[1] = Saturate(y - cb2 * k.cbToGreen - cr2 * k.crToGreen);
    out[2] = Saturate(y + cr2 * k.crToRed);
}

void ConvertRow(const uint8_t* src, int width, uint8_t* dst, const SYuvCoefficients& k) {
    const int pairs = (width + 1) / 2;
    for (int pair = 0; pair < pairs; ++pair) {
        const uint8_t* p = src + 4 * pair;
        const int32_t cb = p[1];
        const int32_t cr = p[3];
        StorePixel(p[0], 2 * (cb - 128), 2 * (cr - 128), k, dst);
        dst += 3;
        // An odd width ends in half a pair: width 5 makes 3 pairs, and the last writes one pixel,
        // 15 bytes in all.
        if (2 * pair + 1 >= width) break;
        int32_t cbOdd = 2 * (cb - 128);
        int32_t crOdd = 2 * (cr - 128);
        if (pair + 1 < pairs) {
            // The odd pixel lies between two chroma samples and takes their average, which stays a
            // whole number because differences are doubled: 100 and 103 give 203 - 256 = -53, for
            // -26.5. The last pair has no right neighbour and keeps its own chroma.
            cbOdd = cb + p[5] - 256;
            crOdd = cr + p[7] - 256;
        }
        StorePixel(p[2], cbOdd, crOdd, k, dst);
        dst += 3;
    }
}

}  // namespace

void PackYuy2(const SYuvPlane& y, const SYuvPlane& cb, const SYuvPlane& cr, int chromaShiftX, int chromaShiftY,
              int originX, int originY, int width, int rows, uint8_t* dst, int dstPitch) {
    for (int r = 0; r < rows; ++r) {
        const int row = originY + rows - 1 - r;
        const uint8_t* luma = y.data + static_cast<intptr_t>(row) * y.stride;
        // Shifting the absolute row, not r, keeps chroma aligned with the picture for any originY.
        const int chromaRow = row >> chromaShiftY;
        const uint8_t* blue = cb.data + static_cast<intptr_t>(chromaRow) * cb.stride;
        const uint8_t* red = cr.data + static_cast<intptr_t>(chromaRow) * cr.stride;
        uint8_t* out = dst + static_cast<intptr_t>(r) * dstPitch;
        for (int x = originX; x < originX + width; x += 2) {
            // With an odd width the last luma is repeated, so dstPitch must hold 4 * ((width + 1)
            // / 2) bytes.
            const int second = x + 1 < originX + width ? x + 1 : x;
            out[0] = luma[x];
            out[1] = blue[x >> chromaShiftX];
            out[2] = luma[second];
            out[3] = red[x >> chromaShiftX];
            out += 4;
        }
    }
}

void Yuy2ToBgr(const uint8_t* src, int srcPitch, int width, int rows, uint8_t* dst, int dstPitch,
               unsigned selector) {
    if (width <= 0 || rows <= 0) return;
    const SYuvCoefficients& k = (selector & YUV_BT709) != 0 ? kBt709 : kBt601;
    for (int d = 0; d < rows; ++d)
        ConvertRow(src + static_cast<intptr_t>(rows - 1 - d) * srcPitch, width,
                   dst + static_cast<intptr_t>(d) * dstPitch, k);
}
