#pragma once
// Colour conversion of the video textures: decoded Y'CbCr planes are packed into YUY2 rows
// (Y0 Cb Y1 Cr for each pair of pixels), and YUY2 rows become 24-bit pixels in the order
// blue, green, red.
//
// The YUY2-to-BGR step is fixed point with 14 fractional bits: luma is Y' - 16 with the gain
// 1.164 (19077 / 16384); chroma is carried doubled (2 (C - 128), or C + C' - 256 for the mean
// of two neighbouring pairs) against halved coefficients; each sum of products gets 8192 (one
// half) before an arithmetic shift right by 14 and is saturated to 0..255. Studio-range input
// (Y' 16-235, Cb and Cr 16-240) gives full-range output.

#include <cstdint>

// Selector bit 0 of Yuy2ToBgr: ITU-R BT.709 when set, ITU-R BT.601 when clear.
enum { YUV_BT601 = 0, YUV_BT709 = 1 };

// One plane of a decoded frame: data points at the top-left sample of its first row; stride is
// the distance from one row to the next below (it may be negative).
struct SYuvPlane {
    const uint8_t* data;
    int stride;
};

// Packs rows x width pixels of a picture into YUY2. The planes' data point at the top-left
// sample of the whole frame; the picture starts at luma column originX of luma row originY.
// Output row r takes picture row (rows - 1 - r), so the bottom row comes first. Pixel
// (x, row) of the frame has the chroma sample (x >> chromaShiftX, row >> chromaShiftY):
// shifts are 1 for halved resolution and 0 for full resolution, and a pair takes the chroma
// of its even pixel. A pair cut by an odd width repeats its luma. dst holds rows rows of
// dstPitch bytes, dstPitch >= ((width + 1) / 2) * 4.
void PackYuy2(const SYuvPlane& y, const SYuvPlane& cb, const SYuvPlane& cr, int chromaShiftX, int chromaShiftY,
              int originX, int originY, int width, int rows, uint8_t* dst, int dstPitch);

// Converts rows YUY2 rows of width pixels (source row r at src + r * srcPitch) into BGR.
// The last source row is written first: destination row d (dstPitch bytes apart, 3 bytes a
// pixel) takes source row rows - 1 - d. Within a row the even pixel of a pair uses its own
// chroma and the odd pixel the mean of its pair's and the next pair's; the last pair of a row
// uses its own chroma for both. Any width of 1 or more is converted whole, reading no byte
// past a row's ((width + 1) / 2) * 4 bytes.
void Yuy2ToBgr(const uint8_t* src, int srcPitch, int width, int rows, uint8_t* dst, int dstPitch,
               unsigned selector);
