#pragma once
// Sampling parameters of one texture and the texture mutability values. The texture
// descriptor carries them, every texture record of the texture manager starts with them, and
// the texture manager keeps one record as the defaults of new descriptors.

// Texture mutability: what happens to a texture's pixels once the GL texture holds them.
enum {
    TEX_MUTABLE = 0,                 // the pixels stay in memory
    TEX_IMMUTABLE = 1,               // the pixels are freed once the GL texture exists
    TEX_IMMUTABLE_AFTER_UPLOAD = 2,  // the pixels stay until the next upload, then are freed
};

// Six 32-bit ints, in this order.
struct STexParams {
    int min_filter;  // 0 NEAREST, 1 LINEAR, 2 NEAREST_MIPMAP_NEAREST, 3 LINEAR_MIPMAP_NEAREST,
                     // 4 NEAREST_MIPMAP_LINEAR, 5 LINEAR_MIPMAP_LINEAR
    int mag_filter;  // 0 NEAREST, 1 LINEAR
    int u_wrap;      // 1 repeat, 0 clamp
    int v_wrap;
    int w_wrap;
    int aniso;       // anisotropy level, 1 or more

    // Equal when all six ints are equal.
    bool operator==(const STexParams& other) const {
        return min_filter == other.min_filter && mag_filter == other.mag_filter &&
               u_wrap == other.u_wrap && v_wrap == other.v_wrap && w_wrap == other.w_wrap &&
               aniso == other.aniso;
    }
    bool operator!=(const STexParams& other) const { return !(*this == other); }

    // Filter 2 to 5: the filter samples mipmaps.
    static bool IsMipmapFilter(int filter) { return filter >= 2 && filter <= 5; }
};

static_assert(sizeof(STexParams) == 24, "STexParams is six 32-bit ints");

// The parameters of a texture manager after construction: trilinear minification, linear
// magnification, every coordinate clamped, no anisotropy.
constexpr STexParams kDefaultTexParams = {5, 1, 0, 0, 0, 1};
