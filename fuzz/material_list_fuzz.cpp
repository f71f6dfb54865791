// Fuzz target: the two material-list readers (the full list of CMaterialManager, the data-only
// list of CDummyMaterialManager) over a file in either stream form.
//
// The first byte picks the reader; the rest is the file. Invariants checked beyond crashes:
// every reader stops (the process would hang otherwise), a read answers 0 or -1, and a list
// that loads writes out in both forms and loads back, the binary form of materials read back
// giving the very same materials in the same order.

#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <vector>

#include "NUK/vfs_base.h"
#include "libkestle/core/materials/DummyMaterialManager.h"
#include "libkestle/core/materials/MaterialManager.h"
#include "libkestle/core/shaders/ProgramManager.h"
#include "libkestle/core/streams/Loader.h"
#include "libkestle/core/streams/SaveStream.h"
#include "libkestle/core/texanim/TexAnimManager.h"
#include "libkestle/core/textures/TextureManager.h"

namespace {

struct SFixture {
    SFixture() {
        char templ[] = "/tmp/material-fuzz-XXXXXX";
        if (mkdtemp(templ) == nullptr || chdir(templ) != 0) std::abort();
        g_vfs = new nuk::CVirtualFileSystem();
    }
};

void WriteInput(const uint8_t* data, size_t size) {
    std::FILE* f = std::fopen("input", "wb");
    if (size != 0) std::fwrite(data, 1, size, f);
    std::fclose(f);
}

std::vector<int> Ids(const nuk::CVector<int>& v) { return std::vector<int>(v.begin(), v.end()); }

// Writes the materials of ids in the given form and reads the file back; false when the
// written list does not load. Answers in back the ids of the materials read.
bool WriteAndRead(IMaterialManager& manager, const std::vector<int>& ids, bool binary, std::vector<int>& back) {
    nuk::CVector<int> positions;
    for (int id : ids) positions.Insert(positions.end(), 1, id);
    std::unique_ptr<SaveStream> out(CreateSaveStream(nullptr, "out", binary, false));
    out->Begin("FUZZ");
    if (manager.SaveMaterialList(out.get(), positions) != 0) std::abort();
    out->Close();
    out.reset();
    std::unique_ptr<LoadStream> in(OpenLoadStream(nullptr, "out"));
    if (!in || manager.LoadMaterialList(in.get()) != 0) return false;
    back = Ids(*manager.GetLoadedIds());
    return true;
}

// Loads "input" into manager; when it loads, what it wrote must load in both forms, and in the
// binary form a list written from materials read back must give back exactly those.
void RoundTrip(IMaterialManager& manager) {
    std::unique_ptr<LoadStream> in(OpenLoadStream(nullptr, "input"));
    if (!in) return;
    const int result = manager.LoadMaterialList(in.get());
    if (result != 0 && result != -1) std::abort();
    if (result != 0) return;
    const std::vector<int> loaded = Ids(*manager.GetLoadedIds());
    std::vector<int> text, first, second;
    if (!WriteAndRead(manager, loaded, false, text)) std::abort();
    // A texture left out of a material (an unknown kind of file) changes it once; from then on
    // it reads back as itself.
    if (!WriteAndRead(manager, loaded, true, first)) std::abort();
    if (!WriteAndRead(manager, first, true, second)) std::abort();
    if (second != first) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static SFixture fixture;
    if (size == 0) return 0;
    const bool dataOnly = data[0] & 1;
    WriteInput(data + 1, size - 1);
    CTextureManager texMan(false, false, 1);
    texMan.Init(nullptr, 0);
    if (dataOnly) {
        CDummyMaterialManager manager(&texMan);
        RoundTrip(manager);
        manager.DeleteUnusedMaterials();
        return 0;
    }
    CTexAnimManager texAnimMan(&texMan);
    CProgramManager progMan;
    progMan.AddEffect("general", false, {});
    {
        CMaterialManager manager(&texAnimMan, &progMan);
        RoundTrip(manager);
        manager.DeleteAllUnusedMaterials();
    }
    progMan.DeleteUnusedPrograms();
    return 0;
}
