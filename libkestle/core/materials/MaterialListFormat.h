#pragma once
// The two material-list grammars' keyword tables and what their readers and writers share.
// Both tables are installed in ids mode: their ids are part of the file format.

#include "NUK/Vector.h"

class LoadStream;

// Full material list (CMaterialManager).
enum {
    ml_material = 1,
    ml_end_of_material_list,
    ml_end_of_material,
    ml_ambient_color,
    ml_diffuse_color,
    ml_specular_color,
    ml_self_illum_color,
    ml_specular_level,
    ml_two_sided,
    ml_texture,
    ml_blendmode,
    ml_bm_none,
    ml_bm_default,
    ml_bm_custom,
    ml_bm_screen,
    ml_bm_multiply,
    ml_blend_params_begin,
    ml_blendequation,
    ml_func_add,
    ml_func_subtract,
    ml_func_reverse_subtract,
    ml_min,
    ml_max,
    ml_srcrgb,
    ml_dstrgb,
    ml_srcalpha,
    ml_dstalpha,
    ml_blendcolor,
    ml_blend_params_end,
    ml_alphatest,
    ml_alphafunc,
    ml_never,
    ml_always,
    ml_less,
    ml_lequal,
    ml_equal,
    ml_gequal,
    ml_greater,
    ml_notequal,
    ml_alpharef,
    ml_program,
    ml_fixed_pass,
    ml_starts_at,
    ml_requires_color,
    ml_required_texcoords,
    ml_lightmap,
    ml_count = ml_lightmap
};
extern const char* const kMaterialListWords[ml_count];
extern const int kMaterialListIds[ml_count];

// Blend factors: installed in names mode for the single factor that follows SRCRGB, DSTRGB,
// SRCALPHA or DSTALPHA, so the binary form stores the word itself.
constexpr int kBlendFactorCount = 15;
extern const char* const kBlendFactorWords[kBlendFactorCount];
extern const int kBlendFactorIds[kBlendFactorCount];     // 1..15, not part of the format
extern const int kBlendFactorValues[kBlendFactorCount];  // the GL constants
constexpr int kBlendFactorSrcAlphaSaturate = 15;          // id of "SRC_ALPHA_SATURATE"

// Data-only material list (CDummyMaterialManager).
enum {
    dml_material = 1,
    dml_end_of_material_list,
    dml_end_of_material,
    dml_texture,
    dml_file_name,
    dml_u_wrap,
    dml_v_wrap,
    dml_end_of_texture,
    dml_ambient_color,
    dml_diffuse_color,
    dml_specular_color,
    dml_self_illum_color,
    dml_specular_level,
    dml_count = dml_specular_level
};
extern const char* const kDummyMaterialListWords[dml_count];
extern const int kDummyMaterialListIds[dml_count];

// Numbers the materials of a list in order of first use: every entry of matIds becomes the
// position of its material in written, to which each new id is appended. With skipEmpty the
// empty material (id 0) is not written and its entries become -1. Entries of -1 (no
// material) stay -1.
void NumberMaterialList(nuk::CVector<int>& matIds, bool skipEmpty, nuk::CVector<int>& written);
// Written materials this thread's NumberMaterialList calls looked at to find an entry's
// position: a count of the work it does, for tests.
long long MaterialNumberingWork();

// Reads n floats of an obsolete keyword and drops them. False when the input ended first.
bool SkipObsoleteFloats(LoadStream* ls, int n);

// Reads n ints into out (appended), in bounded pieces so that a count larger than the input
// allocates no more than the input holds. False when the input ended first.
bool ReadIntList(LoadStream* ls, int n, nuk::CVector<int>& out);
