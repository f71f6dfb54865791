#pragma once
// Box-filter halving: one mip level computed from the level above it. Used by every image
// that builds its mip chain in memory and by the upload of modified mipmapped textures.
//
// Units are components (1, 2 or 4 bytes each) or, for packed pixels, whole 16-bit pixels
// whose bit fields are averaged one by one: 1-5-5-5 reversed (GL_UNSIGNED_SHORT_1_5_5_5_REV
// and any other packed type), 5-5-5-1 (GL_UNSIGNED_SHORT_5_5_5_1) and 4-4-4-4 (both orders).
// Four-byte units are averaged as floats when type is GL_FLOAT, else as unsigned 32-bit
// integers. Rows follow the row pitch rule of RawImage.h.

#include <GL/gl.h>

// Computes the region of width x height source pixels starting at pixel (x, y) of src (rows
// rowLength pixels apart; 0 means width) into dst at (x / 2, y / 2) (rows max(1, rowLength /
// 2) pixels apart). A destination pixel is (a + b + c + d + 1) / 4 of its four sources, or
// (a + b) / 2 when the width or the height is 1. Answers true (refused, nothing written) for
// unit sizes other than 1, 2 or 4 bytes, components outside 1..4, an odd width other than 1,
// a 1 x 1 source, an odd x or y, an odd rowLength other than 1, and packed pixels other than
// 16-bit ones with 4 components; false when the level was computed.
bool HalveImageRegion(int bytesPerPixel, int components, bool packed, int width, int height,
                      const void* src, void* dst, int x, int y, int rowLength, GLenum type);

// HalveImageRegion of the whole level: x 0, y 0, rowLength 0.
bool HalveImage(int bytesPerPixel, int components, bool packed, int width, int height,
                const void* src, void* dst, GLenum type);
