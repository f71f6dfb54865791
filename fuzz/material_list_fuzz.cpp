// Fuzz target: the two material-list readers (the full list of CMaterialManager, the data-only
// list of CDummyMaterialManager) over a file in either stream form.
//
// The first byte picks the reader (even: full, odd: data-only); the rest is the file.
// Invariants checked beyond crashes: every reader stops (the process would hang otherwise), a
// read answers 0 or -1, and a list that loads writes out in both forms and loads back, the
// binary form of materials read back giving the very same materials in the same order.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "NUK/vfs_base.h"
#include "fuzz/FuzzSupport.h"
#include "fuzz/MaterialFuzzSupport.h"
#include "fuzz/ModelFuzzSupport.h"
#include "libkestle/core/materials/DummyMaterialManager.h"
#include "libkestle/core/materials/MaterialManager.h"
#include "libkestle/core/shaders/ProgramManager.h"
#include "libkestle/core/streams/Loader.h"
#include "libkestle/core/streams/SaveStream.h"
#include "libkestle/core/texanim/TexAnimDesc.h"
#include "libkestle/core/texanim/TexAnimManager.h"
#include "libkestle/core/textures/TextureManager.h"

namespace {

// The texture the seed materials name; it is never there, so its descriptor is kept as read
// (and the seeds do not depend on where the scratch folder is).
const char kTexture[] = "seed.tga";

using fuzz::FileSystem;
using fuzz::RoundTripMaterialList;
using fuzz::WorkPath;
using fuzz::WriteMaterialList;

// The managers of one input.
struct SManagers {
    SManagers() : texMan(false, false, 1), texAnimMan(&texMan) {
        texMan.Init(nullptr, 0);
        progMan.AddEffect("general", false, {});
    }
    CTextureManager texMan;
    CTexAnimManager texAnimMan;
    CProgramManager progMan;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0 || size > (1u << 20)) return 0;
    FileSystem();
    const std::string input = WorkPath("input");
    fuzz::WriteWholeFile(input, data + 1, size - 1);
    SManagers managers;
    if (data[0] & 1) {
        CDummyMaterialManager manager(&managers.texMan);
        RoundTripMaterialList(manager, input);
        manager.DeleteUnusedMaterials();
    } else {
        CMaterialManager manager(&managers.texAnimMan, &managers.progMan);
        RoundTripMaterialList(manager, input);
        manager.DeleteAllUnusedMaterials();
    }
    managers.progMan.DeleteUnusedPrograms();
    fuzz::ClearWork();
    return 0;
}

// Seeds: lists written by the managers themselves, in both forms.
void fuzz::WriteSeeds(fuzz::SeedSink& sink) {
    FileSystem();
    SManagers managers;
    const std::string file = WorkPath("seed");
    {
        CMaterialManager manager(&managers.texAnimMan, &managers.progMan);
        std::vector<int> ids;
        for (int kind = 0; kind < 4; ++kind) {
            SMaterialDesc desc(&managers.texMan);
            desc.name = "material";
            desc.texDescs[0].fileName = kTexture;
            desc.ntex = kind == 3 ? 0 : 1;
            desc.twoSided = kind == 0;
            desc.blendMode = kind == 1 ? BM_custom : kind == 2 ? BM_multiply : BM_none;
            if (kind == 1) desc.SetBlendParams(new SBlendParams);
            desc.alphaTest = kind == 2;
            desc.lightmap = kind == 3 ? 2 : -1;
            desc.flags |= kind == 0 ? MF_requiresColor : 0;
            if (desc.ntex == 1) desc.enabledEffects.push_back(managers.progMan.GetEffectId("general"));
            ids.push_back(manager.AddMaterial(desc));
        }
        for (bool binary : {false, true}) {
            WriteMaterialList(manager, ids, binary, file);
            sink.Add(binary ? "full-binary" : "full-text", std::string(1, '\0') + fuzz::ReadWholeFile(file));
        }
        manager.DeleteAllUnusedMaterials();
    }
    {
        CDummyMaterialManager manager(&managers.texMan);
        const std::vector<int> ids = {manager.AddDummyMaterial("textured", kTexture),
                                      manager.AddDummyMaterial("plain", ""), -2};
        for (bool binary : {false, true}) {
            WriteMaterialList(manager, ids, binary, file);
            sink.Add(binary ? "data-only-binary" : "data-only-text", std::string(1, '\1') + fuzz::ReadWholeFile(file));
        }
        manager.DeleteAllUnusedMaterials();
    }
    managers.progMan.DeleteUnusedPrograms();
}
