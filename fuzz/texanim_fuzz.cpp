// Fuzz target: the texture descriptor reader and the ".anim" script reader, over a file in
// either stream form.
//
// The first byte picks the reader; the rest is the file. Invariants checked beyond crashes:
// every reader stops (the process would hang otherwise); a descriptor that reads without
// error writes out in the binary form, reads back without error and writes the same bytes
// again; a script that loads has frames, shows a frame that exists, and writes out.

#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include "NUK/vfs_base.h"
#include "libkestle/core/streams/Loader.h"
#include "libkestle/core/streams/SaveStream.h"
#include "libkestle/core/texanim/TexAnimBasic.h"
#include "libkestle/core/texanim/TexAnimDesc.h"
#include "libkestle/core/texanim/TexAnimManager.h"
#include "libkestle/core/texanim/TexAnimScript.h"
#include "libkestle/core/textures/TextureManager.h"

namespace {

// A 2 x 2 TGA of 32-bit pixels that scripts of the seed corpus name as frames.
const unsigned char kTga[] = {0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 2, 0, 2, 0, 32, 0,
                              1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};

struct SFixture {
    SFixture() {
        char templ[] = "/tmp/texanim-fuzz-XXXXXX";
        if (mkdtemp(templ) == nullptr || chdir(templ) != 0) std::abort();
        g_vfs = new nuk::CVirtualFileSystem();
        std::FILE* f = std::fopen("a.tga", "wb");
        std::fwrite(kTga, 1, sizeof kTga, f);
        std::fclose(f);
        texMan = new CTextureManager(false, false, 1);
        texMan->Init(nullptr, 4);
        manager = new CTexAnimManager(texMan);
    }
    CTextureManager* texMan;
    CTexAnimManager* manager;
};

void WriteInput(const char* name, const uint8_t* data, size_t size) {
    std::FILE* f = std::fopen(name, "wb");
    if (size != 0) std::fwrite(data, 1, size, f);
    std::fclose(f);
}

std::string ReadWhole(const char* name) {
    std::string bytes;
    std::FILE* f = std::fopen(name, "rb");
    if (f == nullptr) return bytes;
    char buffer[4096];
    for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, f)) > 0;) bytes.append(buffer, n);
    std::fclose(f);
    return bytes;
}

// Writes d in the binary form to name and answers the bytes.
std::string WriteBinary(const TexAnimDesc& d, const char* name, int maxAniso) {
    {
        std::unique_ptr<SaveStream> s(CreateSaveStream(nullptr, name, true, false));
        s->Begin("T");
        d.SaveToStream(s.get(), -1, maxAniso);
        if (s->Close() != 0) std::abort();
    }
    return ReadWhole(name);
}

void FuzzDescriptor(SFixture& fx) {
    std::unique_ptr<LoadStream> s(OpenLoadStream(nullptr, "input"));
    if (!s) return;
    TexAnimDesc d(fx.texMan);
    if (d.LoadFromStream(s.get(), 4) != 0) return;
    const std::string once = WriteBinary(d, "once.bin", 4);
    std::unique_ptr<LoadStream> back(OpenLoadStream(nullptr, "once.bin"));
    if (!back) std::abort();
    TexAnimDesc again(fx.texMan);
    if (again.LoadFromStream(back.get(), 4) != 0) std::abort();
    if (WriteBinary(again, "twice.bin", 4) != once) std::abort();
}

void FuzzScript(SFixture& fx) {
    TexAnimDesc d(fx.texMan);
    d.fileName = "input.anim";
    CTexAnimBasic* anim = fx.manager->Create(d, false);
    if (anim == nullptr) return;
    if (anim->GetKind() != TAK_SCRIPT) std::abort();
    CTexAnimScript* script = static_cast<CTexAnimScript*>(anim);
    if (script->GetFrameCount() == 0) std::abort();
    if (script->GetCurrentFrame() < 0 || unsigned(script->GetCurrentFrame()) >= script->GetFrameCount()) std::abort();
    for (int i = 0; i < 20; ++i) script->Update(10.f);
    std::unique_ptr<SaveStream> out(CreateSaveStream(nullptr, "out.anim", true, false));
    out->Begin("TEX_ANIMATION");
    script->SaveToStream(out.get());
    out.reset();
    delete anim;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static SFixture fixture;
    if (size == 0) return 0;
    if (data[0] % 2 == 0) {
        WriteInput("input", data + 1, size - 1);
        FuzzDescriptor(fixture);
    } else {
        WriteInput("input.anim", data + 1, size - 1);
        FuzzScript(fixture);
    }
    if (fixture.manager->GetSharedCount() != 0 || fixture.manager->GetExclusiveCount() != 0) std::abort();
    return 0;
}
