// Fuzz target: the model loader (model manager, both model bodies, the material table, mesh
// blocks, helpers) over a file in either stream form. Both model kinds take their materials
// from a data-only material manager, so that no GL context is needed.
//
// Invariants checked beyond crashes: the loader stops, a model that loads without a refusal
// writes out in both forms and loads back whole to the same text, and releasing every model
// leaves no mesh registered.

#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include "NUK/vfs_base.h"
#include "libkestle/core/materials/DummyMaterialManager.h"
#include "libkestle/core/models/BasicModel.h"
#include "libkestle/core/models/MeshManager.h"
#include "libkestle/core/models/MeshParams.h"
#include "libkestle/core/models/ModelManager.h"
#include "libkestle/core/shaders/ProgramManager.h"
#include "libkestle/core/streams/SaveStream.h"

namespace {

struct SFixture {
    SFixture() {
        char templ[] = "/tmp/model-fuzz-XXXXXX";
        if (mkdtemp(templ) == nullptr || chdir(templ) != 0) std::abort();
        g_vfs = new nuk::CVirtualFileSystem();
        SParamDesc desc;
        desc.Set("wind", CProgramManager::PPS_vertexAttribGeneric, CProgramManager::PPT_float, 4, nullptr);
        programs.RegisterParam(desc);
        SetMeshProgramManager(&programs);
    }
    CProgramManager programs;
};

void WriteFile(const char* name, const uint8_t* data, size_t size) {
    std::FILE* f = std::fopen(name, "wb");
    if (size != 0) std::fwrite(data, 1, size, f);
    std::fclose(f);
}

std::string ReadFile(const char* name) {
    std::string bytes;
    std::FILE* f = std::fopen(name, "rb");
    if (f == nullptr) return bytes;
    char buffer[65536];
    for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, f)) > 0;) bytes.append(buffer, n);
    std::fclose(f);
    return bytes;
}

void Save(CModelManager& models, CBasicModelBase* model, const char* name, bool binary) {
    std::unique_ptr<SaveStream> out(CreateSaveStream(nullptr, name, binary, false));
    models.SaveModel(model, *out);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static SFixture fixture;
    WriteFile("input", data, size);
    CDummyMaterialManager materials(nullptr);
    CMeshManager meshes;
    {
        CModelManager models(&materials, &materials, &meshes);
        CBasicModelBase* model = models.Load("input", false, true);
        if (model != nullptr && model->GetLoadResult() == 0) {
            Save(models, model, "text", false);
            Save(models, model, "binary", true);
            const std::string text = ReadFile("text");
            for (const char* name : {"text", "binary"}) {
                CBasicModelBase* back = models.Load(name, false, true);
                if (back == nullptr || back->GetLoadResult() != 0) std::abort();
                Save(models, back, "again", false);
                if (ReadFile("again") != text) std::abort();
                models.ReleaseModel(back, true);
            }
        }
        models.ReleaseModel(model, true);
    }
    if (meshes.GetRecordCount() != 0) std::abort();
    materials.DeleteAllUnusedMaterials();
    return 0;
}
