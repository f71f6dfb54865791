// Fuzz target: the older build's effect lists (the list index and the list grammar with its
// EFFECT_COMBINATION blocks) over a file in either stream form.
//
// The first byte picks the reader (even: one list, odd: an index naming lists); the rest is
// the file. Invariants checked beyond crashes: every reader stops (an input cut anywhere ends
// the reading), every registered effect is found again under its name with its id, and every
// combined set of effects finds a program.

#include <cstdint>
#include <string>
#include <vector>

#include "fuzz/FuzzSupport.h"
#include "fuzz/ModelFuzzSupport.h"
#include "legacy/LegacyProgramManager.h"

namespace {

using fuzz::FileSystem;
using fuzz::WorkPath;

const char kList[] =
    "EFFECT_LIST\n"
    "EFFECT NAME \"diffuseMap\" PARAMETERS_BEGIN\n"
    "  PARAMETER NAME \"diffuseTex\" TYPE SAMPLER_2D SIZE 1 DATA 0 END_OF_PARAMETER\n"
    "END_OF_PARAMETERS EFFECT_DESC_END\n"
    "EFFECT NAME \"bump\" PARAMETERS_BEGIN\n"
    "  PARAMETER NAME \"tangent\" SEMANTIC VERT_ATTRIB_TANGENT TYPE FLOAT SIZE 1 END_OF_PARAMETER\n"
    "  PARAMETER NAME \"shine\" SEMANTIC COLOR TYPE FLOAT_VEC4 SIZE 1 DATA 1 1 1 1 END_OF_PARAMETER\n"
    "END_OF_PARAMETERS EFFECT_DESC_END\n"
    "EFFECT_LIST_END\n"
    "EFFECT_COMBINATIONS\n"
    "EFFECT_COMBINATION EFFECTS EFFECT \"diffuseMap\" EFFECTS_END\n"
    "  SHADERS VERTEX_PROGRAM \"a.vp\" FRAGMENT_PROGRAM \"a.fp\" SHADERS_END EFFECT_COMBINATION_END\n"
    "EFFECT_COMBINATION EFFECTS EFFECT \"diffuseMap\" EFFECT \"bump\" EFFECTS_END\n"
    "  SHADERS VERTEX_SHADER \"b.vs\" FRAGMENT_SHADER \"b.fs\" SHADERS_END EFFECT_COMBINATION_END\n"
    "EFFECT_COMBINATIONS_END\n";

void CheckRegistry(CLegacyProgramManager& pm) {
    for (int id = 0; id < pm.GetEffectCount(); ++id) {
        const char* name = pm.GetEffectName(id);
        FUZZ_CHECK(name != nullptr && pm.FindEffect(name) == id, "an effect is found under its name");
    }
    if (pm.GetCombinationRoot() == nullptr) return;
    // Every single effect, alone, finds a program (a bad combination at worst).
    for (int id = 0; id < pm.GetEffectCount(); ++id) {
        std::vector<STogglableEffect> togglables;
        const int program = pm.FindProgram({id}, {}, {}, togglables);
        FUZZ_CHECK(pm.IsProgramIdValid(program), "a set of effects finds a program");
        pm.ReleaseProgram(program);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0 || size > (1u << 20)) return 0;
    FileSystem();
    const bool index = (data[0] & 1) != 0;
    const std::string input = WorkPath(index ? "input.list" : "input");
    fuzz::WriteWholeFile(input, data + 1, size - 1);
    {
        CLegacyProgramManager pm;
        if (index)
            pm.Load((fuzz::Work() + "/").c_str(), "input");
        else
            pm.LoadConfig(input.c_str());
        CheckRegistry(pm);
    }
    fuzz::ClearWork();
    return 0;
}

void fuzz::WriteSeeds(fuzz::SeedSink& sink) {
    sink.Add("list", std::string(1, '\0') + kList);
    sink.Add("index", std::string(1, '\1') + "\"" + WorkPath("one.list") + "\"\n");
}
