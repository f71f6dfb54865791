// Fuzz target: the older build's material-list reader over a file in either stream form.
//
// Invariants checked beyond crashes: the reader stops (an input cut anywhere ends it), a read
// answers 0 or -1, nothing lands outside the 16 texture slots (the sanitizers see that), and
// a list that loads writes out in both forms and loads back, the binary form giving the very
// same materials in the same order.

#include <cstdint>
#include <string>

#include "fuzz/FuzzSupport.h"
#include "fuzz/MaterialFuzzSupport.h"
#include "fuzz/ModelFuzzSupport.h"
#include "legacy/LegacyMaterialManager.h"
#include "legacy/LegacyProgramManager.h"
#include "libkestle/core/texanim/TexAnimManager.h"
#include "libkestle/core/textures/TextureManager.h"

namespace {

using fuzz::FileSystem;
using fuzz::WorkPath;

const char kEffects[] =
    "EFFECT_LIST\n"
    "EFFECT NAME \"diffuseMap\" PARAMETERS_BEGIN\n"
    "  PARAMETER NAME \"diffuseTex\" TYPE SAMPLER_2D SIZE 1 DATA 0 END_OF_PARAMETER\n"
    "END_OF_PARAMETERS EFFECT_DESC_END\n"
    "EFFECT NAME \"glossMap\" PARAMETERS_BEGIN\n"
    "  PARAMETER NAME \"glossTex\" TYPE SAMPLER_2D SIZE 1 DATA 1 END_OF_PARAMETER\n"
    "  PARAMETER NAME \"shine\" SEMANTIC COLOR TYPE FLOAT_VEC4 SIZE 1 DATA 1 1 1 1 END_OF_PARAMETER\n"
    "END_OF_PARAMETERS EFFECT_DESC_END\n"
    "EFFECT_LIST_END EFFECT_COMBINATIONS\n"
    "EFFECT_COMBINATION EFFECTS EFFECT \"diffuseMap\" EFFECTS_END EFFECT_COMBINATION_END\n"
    "EFFECT_COMBINATIONS_END\n";

const char kList[] =
    "MATERIAL 0 \"plain\"\n"
    "  TEXTURE 0 FILE_NAME \"seed.tga\" END_OF_TEXTURE\n"
    "  SPECULAR_COLOR 1 0 0\n"
    "  REQUIRED_TEXCOORDS 1 0\n"
    "  FIXED_PASS 0 STARTS_AT 2\n"
    "END_OF_MATERIAL\n"
    "MATERIAL 1 \"glossy\"\n"
    "  TEXTURE 0 FILE_NAME \"seed.tga\" END_OF_TEXTURE\n"
    "  TEXTURE 1 FILE_NAME \"seed_specular.tga\" END_OF_TEXTURE\n"
    "  BLENDMODE BM_CUSTOM\n"
    "  BLEND_PARAMS_BEGIN BLENDEQUATION FUNC_ADD SRCRGB ONE DSTRGB ZERO BLENDCOLOR 0 0 0 1 BLEND_PARAMS_END\n"
    "  ALPHATEST 1 ALPHAFUNC GREATER ALPHAREF 0.5\n"
    "  PROGRAM EFFECT \"diffuseMap\" EFFECT \"glossMap\" ENABLED PARAMETERS_BEGIN\n"
    "    PARAMETER NAME \"shine\" SEMANTIC COLOR TYPE FLOAT_VEC4 SIZE 1 DATA 0.5 0.5 0.5 1 END_OF_PARAMETER\n"
    "  END_OF_PARAMETERS END_OF_PROGRAM\n"
    "END_OF_MATERIAL\n"
    "END_OF_MATERIAL_LIST\n";

struct SManagers {
    SManagers() : texMan(false, false, 1), texAnimMan(&texMan) {
        texMan.Init(nullptr, 0);
        const std::string effects = WorkPath("effects.list");
        fuzz::WriteWholeFile(effects, kEffects, sizeof kEffects - 1);
        progMan.LoadConfig(effects.c_str());
    }
    CTextureManager texMan;
    CTexAnimManager texAnimMan;
    CLegacyProgramManager progMan;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > (1u << 20)) return 0;
    FileSystem();
    const std::string input = WorkPath("input");
    fuzz::WriteWholeFile(input, data, size);
    {
        SManagers managers;
        CLegacyMaterialManager manager(&managers.texAnimMan, &managers.progMan);
        fuzz::RoundTripMaterialList(manager, input);
        manager.DeleteAllUnusedMaterials();
    }
    fuzz::ClearWork();
    return 0;
}

void fuzz::WriteSeeds(fuzz::SeedSink& sink) { sink.Add("list", kList); }
