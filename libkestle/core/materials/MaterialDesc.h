#pragma once
// SMaterialDesc: the description from which CMaterialManager::AddMaterial registers a material
// (or finds an equal registered one), and which GetMaterialDesc fills back from a material.
// Callers construct it against the texture manager, fill it in place and destroy it after use.

#include <array>
#include <utility>
#include <vector>

#include "NUK/Str.h"
#include "NUK/Vector.h"
#include "libkestle/core/math/Vector.h"
#include "libkestle/core/materials/IMaterialManager.h"
#include "libkestle/core/shaders/KeptEffectSection.h"
#include "libkestle/core/shaders/ProgramParam.h"
#include "libkestle/core/texanim/TexAnimDesc.h"

class CTextureManager;

// OpenGL constants of the blend and alpha-test state, kept here so that the data side of the
// materials needs no GL header.
enum {
    MGL_NEVER = 0x0200,
    MGL_LESS = 0x0201,
    MGL_EQUAL = 0x0202,
    MGL_LEQUAL = 0x0203,
    MGL_GREATER = 0x0204,
    MGL_NOTEQUAL = 0x0205,
    MGL_GEQUAL = 0x0206,
    MGL_ALWAYS = 0x0207,

    MGL_ZERO = 0,
    MGL_ONE = 1,
    MGL_SRC_COLOR = 0x0300,
    MGL_ONE_MINUS_SRC_COLOR = 0x0301,
    MGL_SRC_ALPHA = 0x0302,
    MGL_ONE_MINUS_SRC_ALPHA = 0x0303,
    MGL_DST_ALPHA = 0x0304,
    MGL_ONE_MINUS_DST_ALPHA = 0x0305,
    MGL_DST_COLOR = 0x0306,
    MGL_ONE_MINUS_DST_COLOR = 0x0307,
    MGL_SRC_ALPHA_SATURATE = 0x0308,
    MGL_CONSTANT_COLOR = 0x8001,
    MGL_ONE_MINUS_CONSTANT_COLOR = 0x8002,
    MGL_CONSTANT_ALPHA = 0x8003,
    MGL_ONE_MINUS_CONSTANT_ALPHA = 0x8004,

    MGL_FUNC_ADD = 0x8006,
    MGL_MIN = 0x8007,
    MGL_MAX = 0x8008,
    MGL_FUNC_SUBTRACT = 0x800A,
    MGL_FUNC_REVERSE_SUBTRACT = 0x800B,
};

// Blend modes of a material (the material list's BM_* keywords).
enum {
    BM_none = 0,
    BM_default = 1,
    BM_custom = 2,
    BM_screen = 3,
    BM_multiply = 4,
};

// Material flag bits.
enum {
    MF_reset = 0x01,          // set by every reset of a description
    MF_requiresColor = 0x08,  // REQUIRES_COLOR: the meshes' vertex colours are drawn
};

// Material values compare exactly; a NaN read from a file equals itself, so that such a
// material still finds itself when it is read again.
inline bool SameMaterialFloat(float a, float b) { return a == b || (a != a && b != b); }
inline bool SameMaterialColor(const CVec4& a, const CVec4& b) {
    return SameMaterialFloat(a.x, b.x) && SameMaterialFloat(a.y, b.y) && SameMaterialFloat(a.z, b.z) &&
           SameMaterialFloat(a.w, b.w);
}

// Separate blend state of a custom blended material.
struct SBlendParams {
    int equation = MGL_FUNC_ADD;
    int srcRGB = MGL_SRC_ALPHA;
    int dstRGB = MGL_ONE_MINUS_SRC_ALPHA;
    int srcAlpha = MGL_SRC_ALPHA;
    int dstAlpha = MGL_ONE_MINUS_SRC_ALPHA;
    CVec4 color{0.f, 0.f, 0.f, 0.f};

    // Whether every field equals the rest state of the context (GL_FUNC_ADD, SRC_ALPHA /
    // ONE_MINUS_SRC_ALPHA for colour and alpha, blend colour zero).
    bool HasDefaultEquation() const { return equation == MGL_FUNC_ADD; }
    bool HasDefaultFactors() const {
        return srcRGB == MGL_SRC_ALPHA && dstRGB == MGL_ONE_MINUS_SRC_ALPHA &&
               srcAlpha == MGL_SRC_ALPHA && dstAlpha == MGL_ONE_MINUS_SRC_ALPHA;
    }
    bool HasZeroColor() const {
        return color.x == 0.f && color.y == 0.f && color.z == 0.f && color.w == 0.f;
    }
    bool IsEqual(const SBlendParams& o) const {
        return equation == o.equation && SameMaterialColor(color, o.color) && srcRGB == o.srcRGB &&
               dstRGB == o.dstRGB && srcAlpha == o.srcAlpha && dstAlpha == o.dstAlpha;
    }
    // What a custom blended material blends with: params, or the defaults when it was given
    // no parameter block (null). The answer lives as long as params (or the program).
    static const SBlendParams& OrDefaults(const SBlendParams* params) {
        static const SBlendParams defaults;
        return params != nullptr ? *params : defaults;
    }
};

struct SMaterialDesc {
    // Descriptors take their defaults from texMan (may be null: the texture manager's
    // construction defaults).
    explicit SMaterialDesc(CTextureManager* texMan);
    ~SMaterialDesc();
    SMaterialDesc(const SMaterialDesc&) = delete;
    SMaterialDesc& operator=(const SMaterialDesc&) = delete;

    // Back to the defaults: empty name, no textures (the 16 descriptors reset), no texture-
    // coordinate entries, one-sided, blend mode 0 without parameters, alpha test off with
    // GL_GREATER and 0.5, lightmap -1, colour (1, 1, 1, 1), flags exactly MF_reset, no
    // effects or parameters, reuse allowed.
    void Reset();

    // Replaces the blend parameters (owned; null frees them).
    void SetBlendParams(SBlendParams* params);

    // Whether texDescs[unit] holds a texture: a unit marked in usedUnits, or, when none is
    // marked, a unit below ntex. unit in [0, kMaterialTextureUnits).
    bool UsesUnit(int unit) const { return usedUnits != 0 ? ((usedUnits >> unit) & 1u) != 0 : unit < ntex; }

    nuk::CStr name;
    TexAnimDesc* texDescs = nullptr;          // owned array of kMaterialTextureUnits, unit i in slot i
    nuk::CVector<int> reqTexCoords;           // texture-coordinate set per texture unit
    int ntex = 0;                             // number of textures: descriptors 0 .. ntex-1, or those of usedUnits
    unsigned usedUnits = 0;                   // bit i: texDescs[i] holds a texture; 0: units 0 .. ntex-1
    int twoSided = 0;                         // 1: no back-face culling
    int blendMode = BM_none;
    SBlendParams* blendParams = nullptr;      // owned, may be null
    unsigned char alphaTest = 0;
    int alphaFunc = MGL_GREATER;
    float alphaRef = 0.5f;
    int lightmap = -1;
    int lightmap2 = -1;                       // carried and copied, read by nothing here
    CVec4 color{1.f, 1.f, 1.f, 1.f};
    unsigned flags = MF_reset;
    std::vector<int> enabledEffects;          // effect ids of the program manager
    std::vector<int> disabledEffects;
    std::vector<SProgramParam> suggestedParams;  // samplers hold a texture unit index
    // The PROGRAM sections as read; registration keeps them only when their keep flag is set
    // (the effect list could not take them whole), and the material is then written with them.
    SKeptEffectSection keptSection;
    unsigned char noReuse = 0;                // never reuse, never be reused
    // Where a list read gave the values of each unit's texture that registration may replace
    // (its environment under BM_SCREEN and BM_MULTIPLY, its file name's spelling and embedded
    // image when it shares an equal texture); reset with the description.
    std::array<TexAnimDesc::SReadPlaces, kMaterialTextureUnits> texPlaces;
    // The same for a sampler given with its descriptor (DATA -1), which may share an equal
    // texture too: its parameter id and where its NAME stood, in the order read (registration
    // sorts the values and forgets their places).
    std::vector<std::pair<int, long long>> inlineSamplerPlaces;

    CTextureManager* texMan = nullptr;        // not owned
};
