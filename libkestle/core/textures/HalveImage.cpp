/*
 * Computes a mip level by averaging blocks of source pixels, two by two, or pairs when one side is
 * 1. HalveImageRegion refuses arguments it cannot handle before it writes anything, derives both
 * row pitches, then gathers the source addresses of each destination pixel into an SSamples. One
 * of three averaging routines, picked by packing, unit size and type, turns these into the
 * destination pixel. Nothing is kept between calls.
 */
#include "libkestle/core/textures/HalveImage.h"

#include <GL/glext.h>

#include <cstdint>
#include <cstring>

#include "libkestle/core/textures/RawImage.h"

namespace {

// A packed 16-bit pixel as four bit fields: shift and width of each.
struct SBitField {
    int shift;
    int bits;
};
// Fields run from the lowest bit up. Their order does not affect the result, since each one is
// averaged and put back at its own shift.
constexpr SBitField kFields1555Rev[4] = {{0, 5}, {5, 5}, {10, 5}, {15, 1}};
constexpr SBitField kFields5551[4] = {{0, 1}, {1, 5}, {6, 5}, {11, 5}};
constexpr SBitField kFields4444[4] = {{0, 4}, {4, 4}, {8, 4}, {12, 4}};

const SBitField* FieldsOf(GLenum type) {
    if (type == GL_UNSIGNED_SHORT_5_5_5_1) return kFields5551;
    // Both 4-4-4-4 orders cut the pixel at the same bits, so one table serves them.
    if (type == GL_UNSIGNED_SHORT_4_4_4_4 || type == GL_UNSIGNED_SHORT_4_4_4_4_REV) return kFields4444;
    return kFields1555Rev;
}

// The average of count (2 or 4) integer samples as the filter rounds it.
uint64_t Average(uint64_t sum, int count) { return count == 4 ? (sum + 1) / 4 : sum / 2; }

// Copying through memcpy lets p have any alignment, as rows of small units may start where a wider
// unit could not be read directly.
template <typename Unit>
Unit Load(const unsigned char* p) {
    Unit value;
    std::memcpy(&value, p, sizeof value);
    return value;
}

template <typename Unit>
void Store(unsigned char* p, Unit value) {
    std::memcpy(p, &value, sizeof value);
}

// The samples of one destination pixel: up to four source pixel addresses.
struct SSamples {
    const unsigned char* at[4];
    int count;
};

template <typename Unit>
void AverageIntegerUnits(const SSamples& s, unsigned char* out, int units) {
    for (int u = 0; u < units; ++u) {
        // Four 32-bit units can exceed 32 bits when added, so the sum is 64-bit.
        uint64_t sum = 0;
        for (int k = 0; k < s.count; ++k) sum += Load<Unit>(s.at[k] + u * sizeof(Unit));
        // Four samples of 255 give (1020 + 1) / 4 = 255, so the rounding cannot push a full unit
        // past its range.
        Store<Unit>(out + u * sizeof(Unit), static_cast<Unit>(Average(sum, s.count)));
    }
}

void AverageFloatUnits(const SSamples& s, unsigned char* out, int units) {
    for (int u = 0; u < units; ++u) {
        float sum = 0.f;
        for (int k = 0; k < s.count; ++k) sum += Load<float>(s.at[k] + u * sizeof(float));
        Store<float>(out + u * sizeof(float), sum / float(s.count));
    }
}

void AveragePacked16(const SSamples& s, unsigned char* out, const SBitField* fields) {
    uint16_t result = 0;
    for (int f = 0; f < 4; ++f) {
        // A 5-bit field has mask 31. Isolating each field before adding keeps carries out of its
        // neighbour. For a 1-bit field, two set samples of four give (2 + 1) / 4 = 0, three give
        // 1.
        const unsigned mask = (1u << fields[f].bits) - 1;
        uint64_t sum = 0;
        for (int k = 0; k < s.count; ++k) sum += (Load<uint16_t>(s.at[k]) >> fields[f].shift) & mask;
        result = static_cast<uint16_t>(result | ((Average(sum, s.count) & mask) << fields[f].shift));
    }
    Store<uint16_t>(out, result);
}

}  // namespace

bool HalveImageRegion(int bytesPerPixel, int components, bool packed, int width, int height,
                      const void* src, void* dst, int x, int y, int rowLength, GLenum type) {
    if (components < 1 || components > 4 || bytesPerPixel < 1) return true;
    const int unitBytes = packed ? bytesPerPixel : bytesPerPixel / components;
    if (unitBytes != 1 && unitBytes != 2 && unitBytes != 4) return true;
    // An odd height is accepted: 5 rows give 2, and the last source row is not read.
    if (width < 1 || height < 1 || (width % 2 != 0 && width != 1)) return true;
    if (width == 1 && height == 1) return true;
    if (x < 0 || y < 0 || x % 2 != 0 || y % 2 != 0) return true;
    if (rowLength < 0 || (rowLength % 2 != 0 && rowLength != 1)) return true;
    if (packed && !(unitBytes == 2 && components == 4)) return true;
    if (src == nullptr || dst == nullptr) return true;

    const int srcRowPixels = rowLength == 0 ? width : rowLength;
    // Both pitches come from the full row length, not the region's width, so a region lands in the
    // right rows of a larger level.
    const int dstRowPixels = srcRowPixels / 2 > 1 ? srcRowPixels / 2 : 1;
    const long srcPitch = RowPitchFor(srcRowPixels, bytesPerPixel, components, packed);
    const long dstPitch = RowPitchFor(dstRowPixels, bytesPerPixel, components, packed);
    // RowPitchFor answers -1 for a row wider than kMaxImageDimension or a pixel over 16 bytes.
    if (srcPitch < 0 || dstPitch < 0) return true;

    const auto* in = static_cast<const unsigned char*>(src);
    auto* out = static_cast<unsigned char*>(dst);
    const int dstWidth = width / 2 > 1 ? width / 2 : 1;
    const int dstHeight = height / 2 > 1 ? height / 2 : 1;
    const int units = packed ? 1 : components;
    const bool floats = type == GL_FLOAT && unitBytes == 4 && !packed;
    const SBitField* fields = FieldsOf(type);

    for (int j = 0; j < dstHeight; ++j) {
        const unsigned char* row0 = in + (y + 2L * j) * srcPitch;
        const unsigned char* row1 = height > 1 ? row0 + srcPitch : nullptr;
        // A region at (4, 2) starts at destination pixel (2, 1), which is why x and y must be
        // even.
        unsigned char* target = out + (y / 2 + long(j)) * dstPitch + long(x / 2) * bytesPerPixel;
        for (int i = 0; i < dstWidth; ++i, target += bytesPerPixel) {
            const long left = (x + 2L * i) * bytesPerPixel;
            // The count ends as 2 or 4, the only ones Average handles, because a 1 x 1 source was
            // refused above.
            SSamples s{{row0 + left}, 1};
            if (width > 1) s.at[s.count++] = row0 + left + bytesPerPixel;
            if (row1 != nullptr) s.at[s.count++] = row1 + left;
            if (row1 != nullptr && width > 1) s.at[s.count++] = row1 + left + bytesPerPixel;
            if (packed)
                AveragePacked16(s, target, fields);
            else if (floats)
                AverageFloatUnits(s, target, units);
            else if (unitBytes == 1)
                AverageIntegerUnits<uint8_t>(s, target, units);
            else if (unitBytes == 2)
                AverageIntegerUnits<uint16_t>(s, target, units);
            else
                AverageIntegerUnits<uint32_t>(s, target, units);
        }
    }
    return false;
}

bool HalveImage(int bytesPerPixel, int components, bool packed, int width, int height,
                const void* src, void* dst, GLenum type) {
    return HalveImageRegion(bytesPerPixel, components, packed, width, height, src, dst, 0, 0, 0, type);
}
