#pragma once
// Sampling parameters of a texture and the texture mutability values, shared by the texture
// manager (its defaults and every texture record) and the texture descriptors.

// Whether a texture keeps its pixels in system memory once OpenGL holds them.
enum {
    TEX_MUTABLE = 0,                 // pixels stay in memory
    TEX_IMMUTABLE = 1,               // pixels freed once the GL texture exists
    TEX_IMMUTABLE_AFTER_UPLOAD = 2,  // pixels freed after the next upload, then TEX_IMMUTABLE
};

// Filters, wraps and anisotropy: six ints in this order (the texture record and the
// descriptor both start with one).
struct STexParams {
    int min_filter;  // 0 NEAREST, 1 LINEAR, 2 NEAREST_MIPMAP_NEAREST, 3 LINEAR_MIPMAP_NEAREST,
                     // 4 NEAREST_MIPMAP_LINEAR, 5 LINEAR_MIPMAP_LINEAR
    int mag_filter;  // 0 NEAREST, 1 LINEAR
    int u_wrap;      // 1 repeat, 0 clamp
    int v_wrap;
    int w_wrap;
    int aniso;       // anisotropy level, 1 or more

    bool operator==(const STexParams& other) const {
        return min_filter == other.min_filter && mag_filter == other.mag_filter &&
               u_wrap == other.u_wrap && v_wrap == other.v_wrap && w_wrap == other.w_wrap &&
               aniso == other.aniso;
    }
    bool operator!=(const STexParams& other) const { return !(*this == other); }
};
static_assert(sizeof(STexParams) == 24, "six 32-bit ints");
