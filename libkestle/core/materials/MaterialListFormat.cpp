/*
 * Keyword tables for the material lists and the blend factors, with helpers that number the
 * materials to write and read runs of numbers. A word and its id share an index in parallel
 * arrays, so an entry is added or moved in both at once. SaveMaterialList numbers its ids first,
 * then writes the entries in the resulting order.
 */
#include "libkestle/core/materials/MaterialListFormat.h"

#include <unordered_map>

#include "libkestle/core/materials/MaterialDesc.h"
#include "libkestle/core/streams/Loader.h"

const char* const kMaterialListWords[ml_count] = {
    "MATERIAL",      "END_OF_MATERIAL_LIST", "END_OF_MATERIAL",    "AMBIENT_COLOR",
    "DIFFUSE_COLOR", "SPECULAR_COLOR",       "SELF_ILLUM_COLOR",   "SPECULAR_LEVEL",
    "TWO_SIDED",     "TEXTURE",              "BLENDMODE",          "BM_NONE",
    "BM_DEFAULT",    "BM_CUSTOM",            "BM_SCREEN",          "BM_MULTIPLY",
    "BLEND_PARAMS_BEGIN", "BLENDEQUATION",   "FUNC_ADD",           "FUNC_SUBTRACT",
    "FUNC_REVERSE_SUBTRACT", "MIN",          "MAX",                "SRCRGB",
    "DSTRGB",        "SRCALPHA",             "DSTALPHA",           "BLENDCOLOR",
    "BLEND_PARAMS_END", "ALPHATEST",         "ALPHAFUNC",          "NEVER",
    "ALWAYS",        "LESS",                 "LEQUAL",             "EQUAL",
    "GEQUAL",        "GREATER",              "NOTEQUAL",           "ALPHAREF",
    "PROGRAM",       "FIXED_PASS",           "STARTS_AT",          "REQUIRES_COLOR",
    "REQUIRED_TEXCOORDS", "LIGHTMAP",
};

// Each id is its word's index plus one: TEXTURE at index 9 has id 10.
const int kMaterialListIds[ml_count] = {
    1,  2,  3,  4,  5,  6,  7,  8,  9,  10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21, 22, 23,
    24, 25, 26, 27, 28, 29, 30, 31, 32, 33, 34, 35, 36, 37, 38, 39, 40, 41, 42, 43, 44, 45, 46,
};

const char* const kBlendFactorWords[kBlendFactorCount] = {
    "ZERO",           "ONE",
    "SRC_COLOR",      "ONE_MINUS_SRC_COLOR",
    "DST_COLOR",      "ONE_MINUS_DST_COLOR",
    "SRC_ALPHA",      "ONE_MINUS_SRC_ALPHA",
    "DST_ALPHA",      "ONE_MINUS_DST_ALPHA",
    "CONSTANT_COLOR", "ONE_MINUS_CONSTANT_COLOR",
    "CONSTANT_ALPHA", "ONE_MINUS_CONSTANT_ALPHA",
    "SRC_ALPHA_SATURATE",
};

const int kBlendFactorIds[kBlendFactorCount] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15};

// Shares its order with the words and ids above, not the numeric order of the constants:
// WriteBlendFactor finds MGL_SRC_ALPHA at index 6, takes id 7 and so writes SRC_ALPHA.
const int kBlendFactorValues[kBlendFactorCount] = {
    MGL_ZERO,           MGL_ONE,
    MGL_SRC_COLOR,      MGL_ONE_MINUS_SRC_COLOR,
    MGL_DST_COLOR,      MGL_ONE_MINUS_DST_COLOR,
    MGL_SRC_ALPHA,      MGL_ONE_MINUS_SRC_ALPHA,
    MGL_DST_ALPHA,      MGL_ONE_MINUS_DST_ALPHA,
    MGL_CONSTANT_COLOR, MGL_ONE_MINUS_CONSTANT_COLOR,
    MGL_CONSTANT_ALPHA, MGL_ONE_MINUS_CONSTANT_ALPHA,
    MGL_SRC_ALPHA_SATURATE,
};

const char* const kDummyMaterialListWords[dml_count] = {
    "MATERIAL",       "END_OF_MATERIAL_LIST", "END_OF_MATERIAL", "TEXTURE",
    "FILE_NAME",      "U_WRAP",               "V_WRAP",          "END_OF_TEXTURE",
    "AMBIENT_COLOR",  "DIFFUSE_COLOR",        "SPECULAR_COLOR",  "SELF_ILLUM_COLOR",
    "SPECULAR_LEVEL",
};

// Separate numbering from the full list's: TEXTURE is 4 here and 10 there.
const int kDummyMaterialListIds[dml_count] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13};

namespace {

// Written materials looked at by this thread (see MaterialNumberingWork).
thread_local long long t_writtenLooked = 0;

}  // namespace

long long MaterialNumberingWork() { return t_writtenLooked; }

// Rewrites matIds in place from ids to positions in written, so a second call on the same vector
// would take positions for ids. With skipEmpty, {7, 0, 7, -1, 9} becomes {0, -1, 0, -1, 1} and
// written is {7, 9}.
void NumberMaterialList(nuk::CVector<int>& matIds, bool skipEmpty, nuk::CVector<int>& written) {
    written.Clear();
    // The position of each id written so far: one look per entry, however many came before.
    std::unordered_map<int, unsigned> positions;
    for (int& entry : matIds) {
        if (entry == -1) continue;  // no material: nothing to write
        if (skipEmpty && entry == 0) {
            entry = -1;
            continue;
        }
        ++t_writtenLooked;
        // The size before the insertion is the position a new id gets; a repeated id keeps its
        // first one.
        const auto [at, added] = positions.try_emplace(entry, written.Size());
        if (added) written.Insert(written.end(), 1, entry);
        entry = static_cast<int>(at->second);
    }
}

bool SkipObsoleteFloats(LoadStream* ls, int n) {
    for (int i = 0; i < n; ++i) {
        bool atEnd = false;
        ls->GetFloat(nullptr, &atEnd);
        if (atEnd) return false;
    }
    return true;
}

// Appends to out without clearing it, in pieces of up to 64: 150 numbers are read as 64, 64 and
// 22. Storage grows with the numbers really read, not with the count asked for.
bool ReadIntList(LoadStream* ls, int n, nuk::CVector<int>& out) {
    int piece[64];
    while (n > 0) {
        const int wanted = n < 64 ? n : 64;
        const int got = ls->GetInts(piece, wanted);
        for (int i = 0; i < got; ++i) out.Insert(out.end(), 1, piece[i]);
        // The numbers of a short piece are already in out when this fails.
        if (got < wanted) return false;
        n -= wanted;
    }
    return true;
}
