// Fuzz target: the model loader (the model manager, both model bodies with their material
// tables, material lists, helpers and mesh blocks) over a file in either stream form, with
// the full and the data-only material manager as the converter has them (without GL).
//
// Invariants checked beyond crashes: the loader stops; a model is registered whatever its
// body held and its load result is 0 or -1; a model read whole (load result 0, nothing of
// its file lost) writes back at least as many blocks of each kind as its text held, less the
// materials it left out on purpose, the text it writes is written again unchanged once read,
// and read through the binary form too; both forms load back whole with nothing left out, and
// the binary form read back writes the very same bytes again;
// once every model is released no mesh stays registered.

#include <cstdint>
#include <memory>
#include <string>

#include "NUK/vfs_base.h"
#include "fuzz/FuzzSupport.h"
#include "fuzz/ModelFuzzSupport.h"
#include "libkestle/core/materials/DummyMaterialManager.h"
#include "libkestle/core/materials/MaterialDesc.h"
#include "libkestle/core/materials/MaterialManager.h"
#include "libkestle/core/models/DummyModel.h"
#include "libkestle/core/models/Helper.h"
#include "libkestle/core/models/Mesh.h"
#include "libkestle/core/models/MeshManager.h"
#include "libkestle/core/models/MeshParams.h"
#include "libkestle/core/models/Model.h"
#include "libkestle/core/models/ModelManager.h"
#include "libkestle/core/shaders/ProgramManager.h"
#include "libkestle/core/streams/SaveStream.h"
#include "libkestle/core/texanim/TexAnimDesc.h"
#include "libkestle/core/texanim/TexAnimManager.h"
#include "libkestle/core/textures/TextureManager.h"

namespace {

// The texture the seed materials name; it is never there, so its descriptor is kept as read.
const char kTexture[] = "seed.tga";

using fuzz::FileSystem;
using fuzz::WorkPath;

// The managers of one input, as the OpenGL window makes them.
struct SManagers {
    SManagers()
        : texMan(false, false, 1),
          texAnimMan(&texMan),
          materials(&texAnimMan, &progMan),
          dummyMaterials(&texMan),
          models(&materials, &dummyMaterials, &meshes) {
        texMan.Init(nullptr, 0);
        progMan.AddEffect("general", false, {});
        SParamDesc wind;
        wind.Set("wind", CProgramManager::PPS_vertexAttribGeneric, CProgramManager::PPT_float, 4, nullptr);
        progMan.RegisterParam(wind);
        SetMeshProgramManager(&progMan);
    }
    ~SManagers() { SetMeshProgramManager(nullptr); }
    // Deletes what the models left unused, as the converter does after each conversion.
    void Sweep() {
        models.DeleteUnusedModels();
        meshes.DeleteUnusedMeshes();
        dummyMaterials.DeleteAllUnusedMaterials();
        materials.DeleteAllUnusedMaterials();
        progMan.DeleteUnusedPrograms();
    }

    CTextureManager texMan;
    CTexAnimManager texAnimMan;
    CProgramManager progMan;
    CMaterialManager materials;
    CDummyMaterialManager dummyMaterials;
    CMeshManager meshes;
    CModelManager models;
};

// Writes model as a model file and answers its bytes.
std::string Save(CModelManager& models, CBasicModelBase* model, bool binary, const std::string& file) {
    std::unique_ptr<SaveStream> out(CreateSaveStream(&FileSystem(), file.c_str(), binary, false));
    FUZZ_CHECK(models.SaveModel(model, *out) == 0, "the writer answers 0");
    FUZZ_CHECK(out->Close() == 0, "the model reaches its file");
    out.reset();
    return fuzz::ReadWholeFile(file);
}

// Loads file, checks that it was read whole (load result 0, nothing of it left out), and
// answers the model.
CBasicModelBase* LoadWhole(CModelManager& models, const std::string& file) {
    CBasicModelBase* back = models.Load(file.c_str(), false, true);
    FUZZ_CHECK(back != nullptr && back->GetLoadResult() == 0, "a model written loads back whole: " + file);
    FUZZ_CHECK(!back->GetDroppedInput().dropped, "a model written loads back without input lost: " + file +
                                                     " at \"" + back->GetDroppedInput().word + "\"");
    // A texture whose image is missing is kept as read again, and named again: nothing goes.
    const SDroppedInput* leftOut = nullptr;
    for (const SDroppedInput& note : back->GetLeftOutInput())
        if (leftOut == nullptr && !IsKeptAsRead(note.kind)) leftOut = &note;
    FUZZ_CHECK(leftOut == nullptr, "a model written loads back with nothing to leave out: " + file + " at \"" +
                                       (leftOut == nullptr ? "" : leftOut->word) + "\"");
    return back;
}

void RoundTrip(CModelManager& models, CBasicModelBase* model) {
    Save(models, model, false, WorkPath("text"));
    CBasicModelBase* fromText = LoadWhole(models, WorkPath("text"));
    models.ReleaseModel(fromText, true);
    const std::string first = Save(models, model, true, WorkPath("binary"));
    CBasicModelBase* back = LoadWhole(models, WorkPath("binary"));
    const std::string again = Save(models, back, true, WorkPath("again"));
    models.ReleaseModel(back, true);
    FUZZ_CHECK(again == first, "the binary form read back writes the same bytes");
}

// A model read whole writes back every block of its input; the text it writes is a fixpoint
// of text to text, and text to binary to text gives that text again.
void CheckReadWhole(CModelManager& models, CBasicModelBase* model, const std::string& input) {
    const std::string text = Save(models, model, false, WorkPath("text"));
    if (test_support::IsNarrowText(input)) fuzz::CheckKeepsBlocks(input, text, fuzz::LeftOutBlocks(model->GetLeftOutInput(), input));
    CBasicModelBase* fromText = LoadWhole(models, WorkPath("text"));
    FUZZ_CHECK(Save(models, fromText, false, WorkPath("text-again")) == text, "the text written is a fixpoint of tt");
    Save(models, fromText, true, WorkPath("text-binary"));
    models.ReleaseModel(fromText, true);
    CBasicModelBase* viaBinary = LoadWhole(models, WorkPath("text-binary"));
    FUZZ_CHECK(Save(models, viaBinary, false, WorkPath("binary-text")) == text, "bt of tb gives the text tt gives");
    models.ReleaseModel(viaBinary, true);
}

// A mesh of one triangle with a per-vertex generic attribute.
CMesh* Triangle(SManagers& m, const char* name) {
    CMesh* mesh = fuzz::NewTriangle(m.meshes, name);
    const float wind[4] = {1, 2, 3, 4};
    mesh->AddVertexGenericAttrib(m.progMan.GetParamId("wind"), false, wind);
    return mesh;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > (1u << 20)) return 0;
    FileSystem();
    const std::string input = WorkPath("input");
    fuzz::WriteWholeFile(input, data, size);
    {
        SManagers m;
        CBasicModelBase* model = m.models.Load(input.c_str(), false, true);
        if (model != nullptr) {
            const int result = model->GetLoadResult();
            FUZZ_CHECK(result == 0 || result == -1, "a load answers 0 or -1: " + std::to_string(result));
            if (result == 0) RoundTrip(m.models, model);
            if (result == 0 && !model->GetDroppedInput().dropped)
                CheckReadWhole(m.models, model, std::string(reinterpret_cast<const char*>(data), size));
            m.models.ReleaseModel(model, true);
        }
        m.Sweep();
        FUZZ_CHECK(m.meshes.GetRecordCount() == 0, "no mesh stays registered");
    }
    fuzz::ClearWork();
    return 0;
}

// Seeds: a MODEL with a textured, a blended and the empty material and a helper, and a
// DUMMY_MODEL, each written by the model manager in both forms.
void fuzz::WriteSeeds(fuzz::SeedSink& sink) {
    FileSystem();
    SManagers m;
    {
        auto* model = static_cast<CModel*>(m.models.CreateModel(MK_model, false, true));
        model->SetName("ship");
        int ids[2];
        for (int i = 0; i < 2; ++i) {
            SMaterialDesc desc(&m.texMan);
            desc.name = i == 0 ? "hull" : "glass";
            desc.texDescs[0].fileName = kTexture;
            desc.ntex = 1;
            desc.blendMode = i == 0 ? BM_none : BM_default;
            desc.enabledEffects.push_back(m.progMan.GetEffectId("general"));
            ids[i] = m.materials.AddMaterial(desc);
        }
        model->AddMesh(Triangle(m, "hull"), ids[0]);
        model->AddMesh(Triangle(m, "bare"), 0);
        model->AddMesh(Triangle(m, "window"), ids[1]);
        auto* helper = new CBasicHelper;
        helper->SetName("mast_top");
        model->AddHelper(helper);
        for (bool binary : {false, true})
            sink.Add(binary ? "model-binary" : "model-text", Save(m.models, model, binary, WorkPath("seed")));
        CBasicModelBase* release = model;
        m.models.ReleaseModel(release, true);
    }
    {
        auto* model = static_cast<CDummyModel*>(m.models.CreateModel(MK_dummyModel, false, true));
        model->SetName("crate");
        model->AddMesh(Triangle(m, "lid"), m.dummyMaterials.AddDummyMaterial("wood", kTexture));
        model->AddMesh(Triangle(m, "box"), m.dummyMaterials.AddDummyMaterial("metal", ""));
        for (bool binary : {false, true})
            sink.Add(binary ? "dummy-binary" : "dummy-text", Save(m.models, model, binary, WorkPath("seed")));
        CBasicModelBase* release = model;
        m.models.ReleaseModel(release, true);
    }
    m.Sweep();
    fuzz::ClearWork();
}
