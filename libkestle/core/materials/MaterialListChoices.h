#pragma once
// The material lists' keyword sub-tables that name one value each (blend modes, blend
// equations, alpha functions), shared by every reader and writer of the full grammar.

#include <cstddef>

#include "NUK/Assert.h"
#include "libkestle/core/materials/MaterialDesc.h"
#include "libkestle/core/materials/MaterialListFormat.h"
#include "libkestle/core/streams/Loader.h"

struct SMaterialKeyValue {
    int key;
    int value;
};

inline constexpr SMaterialKeyValue kMaterialBlendModes[] = {{ml_bm_none, BM_none},
                                                            {ml_bm_default, BM_default},
                                                            {ml_bm_custom, BM_custom},
                                                            {ml_bm_screen, BM_screen},
                                                            {ml_bm_multiply, BM_multiply}};
inline constexpr SMaterialKeyValue kMaterialBlendEquations[] = {{ml_func_add, MGL_FUNC_ADD},
                                                                {ml_func_subtract, MGL_FUNC_SUBTRACT},
                                                                {ml_func_reverse_subtract, MGL_FUNC_REVERSE_SUBTRACT},
                                                                {ml_min, MGL_MIN},
                                                                {ml_max, MGL_MAX}};
inline constexpr SMaterialKeyValue kMaterialAlphaFuncs[] = {
    {ml_never, MGL_NEVER}, {ml_always, MGL_ALWAYS},   {ml_less, MGL_LESS},       {ml_lequal, MGL_LEQUAL},
    {ml_equal, MGL_EQUAL}, {ml_gequal, MGL_GEQUAL}, {ml_greater, MGL_GREATER}, {ml_notequal, MGL_NOTEQUAL}};

template <size_t N>
bool MaterialValueOfKey(const SMaterialKeyValue (&table)[N], int key, int& value) {
    for (const SMaterialKeyValue& entry : table) {
        if (entry.key != key) continue;
        value = entry.value;
        return true;
    }
    return false;
}

template <size_t N>
int MaterialKeyOfValue(const SMaterialKeyValue (&table)[N], int value) {
    for (const SMaterialKeyValue& entry : table)
        if (entry.value == value) return entry.key;
    return -1;
}

// A keyword of a sub-table into value; another keyword reports "false", keeps value and is
// noted as input left out.
template <size_t N>
void ReadMaterialChoice(LoadStream* ls, const SMaterialKeyValue (&table)[N], int& value) {
    if (MaterialValueOfKey(table, ls->GetKey(), value)) return;
    ls->NoteDroppedInput(di_lost);
    NUK_ASSERT_RLS("false");
}
