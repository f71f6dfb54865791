// Texture descriptors and ".anim" texture-animation scripts: any file reads without harm.
//
// Input: [selector][file bytes]. An even selector reads the bytes as one descriptor block,
// an odd one as a script (whose frames may name the image "a.tga" of the work folder, or the
// script itself). Invariants beyond crashes: every read stops; a descriptor that reads
// without error writes in the binary form, reads back without error and writes the same
// bytes again; a script that loads has frames and shows one of them, steps and writes out; a
// second script made from its kept read (as a model's second material naming it) has the same
// frames and length; the manager holds nothing, and nothing is kept of the frames' lengths,
// once the scripts are gone.

#include <unistd.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <string>

#include "NUK/vfs_base.h"
#include "fuzz/FuzzSupport.h"
#include "fuzz/TexAnimFuzzSupport.h"
#include "libkestle/core/streams/Loader.h"
#include "libkestle/core/streams/SaveStream.h"
#include "libkestle/core/texanim/TexAnimBasic.h"
#include "libkestle/core/texanim/TexAnimDesc.h"
#include "libkestle/core/texanim/TexAnimManager.h"
#include "libkestle/core/texanim/TexAnimScript.h"
#include "libkestle/core/textures/TextureManager.h"

namespace {

// A 2 x 2 TGA of 32-bit pixels that scripts name as their frames.
const unsigned char kTga[] = {0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 2, 0, 2, 0, 32, 0,
                              1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
constexpr int kMaxAniso = 4;

using texanim_fuzz::SManagers;

SManagers& Managers() {
    static SManagers managers(kMaxAniso);
    return managers;
}

// d written in the binary form to name; the file's bytes.
std::string WriteBinary(const TexAnimDesc& d, const char* name) {
    {
        std::unique_ptr<SaveStream> s(CreateSaveStream(nullptr, name, true, false));
        s->Begin("T");
        d.SaveToStream(s.get(), -1, kMaxAniso);
        FUZZ_CHECK(s->Close() == 0, name);
    }
    return fuzz::ReadWholeFile(name);
}

void FuzzDescriptor(SManagers& m) {
    std::unique_ptr<LoadStream> s(OpenLoadStream(nullptr, "input"));
    if (!s) return;
    TexAnimDesc d(&m.texMan);
    if (d.LoadFromStream(s.get(), kMaxAniso) != 0) return;
    const std::string once = WriteBinary(d, "once.bin");
    std::unique_ptr<LoadStream> back(OpenLoadStream(nullptr, "once.bin"));
    FUZZ_CHECK(back != nullptr, "written descriptor cannot be opened");
    TexAnimDesc again(&m.texMan);
    FUZZ_CHECK(again.LoadFromStream(back.get(), kMaxAniso) == 0, "written descriptor does not read back");
    FUZZ_CHECK(WriteBinary(again, "twice.bin") == once, "descriptor read back writes other bytes");
}

// Two scripts of the file made while reads are kept: the second from the first's read.
void FuzzKeptScript(SManagers& m) {
    TexAnimDesc d(&m.texMan);
    d.fileName = "input.anim";
    CTexAnimBasic* first = nullptr;
    CTexAnimBasic* second = nullptr;
    {
        const CTexAnimScriptReads reads;
        // Each holder's own: a shared one would find a descriptor a failed frame left.
        first = m.anims.Get(d, false);
        second = m.anims.Get(d, false);
    }
    FUZZ_CHECK((first != nullptr) == (second != nullptr), "a script made from a kept read differs from its read");
    if (first != nullptr && first->GetKind() == TAK_SCRIPT) {
        FUZZ_CHECK(second->GetKind() == TAK_SCRIPT, "a script made from a kept read differs from its read");
        auto* a = static_cast<CTexAnimScript*>(first);
        auto* b = static_cast<CTexAnimScript*>(second);
        const float aLength = a->GetLength();
        const float bLength = b->GetLength();
        FUZZ_CHECK(a->GetFrameCount() == b->GetFrameCount() &&
                       std::memcmp(&aLength, &bLength, sizeof aLength) == 0,
                   "a script made from a kept read has other frames or another length");
    }
    m.anims.Release(first);
    m.anims.Release(second);
}

void FuzzScript(SManagers& m) {
    FuzzKeptScript(m);
    FUZZ_CHECK(m.anims.GetSharedCount() == 0 && m.anims.GetExclusiveCount() == 0, "animations left in the manager");
    TexAnimDesc d(&m.texMan);
    d.fileName = "input.anim";
    CTexAnimBasic* anim = m.anims.Create(d, false);
    if (anim != nullptr) {
        FUZZ_CHECK(anim->GetKind() == TAK_SCRIPT, "a script made another kind");
        CTexAnimScript* script = static_cast<CTexAnimScript*>(anim);
        FUZZ_CHECK(script->GetFrameCount() != 0, "a script loaded without frames");
        FUZZ_CHECK(script->GetCurrentFrame() >= 0 && unsigned(script->GetCurrentFrame()) < script->GetFrameCount(),
                   "current frame outside the script");
        for (int i = 0; i < 20; ++i) script->Update(10.f);
        std::unique_ptr<SaveStream> out(CreateSaveStream(nullptr, "out.anim", true, false));
        out->Begin("TEX_ANIMATION");
        script->SaveToStream(out.get());
        out.reset();
        delete anim;
    }
    FUZZ_CHECK(m.anims.GetSharedCount() == 0 && m.anims.GetExclusiveCount() == 0, "animations left in the manager");
    FUZZ_CHECK(TexAnimLengthGroups() == 0, "frame lengths kept of animations gone");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0 || size > (1u << 20)) return 0;
    SManagers& m = Managers();
    fuzz::InputReader in(data, size);
    const unsigned char selector = in.Byte();
    const std::string bytes = in.Rest();
    if (!fuzz::WriteWholeFile("a.tga", kTga, sizeof kTga)) return 0;
    if (selector % 2 == 0) {
        if (!fuzz::WriteWholeFile("input", bytes.data(), bytes.size())) return 0;
        FuzzDescriptor(m);
    } else {
        if (!fuzz::WriteWholeFile("input.anim", bytes.data(), bytes.size())) return 0;
        FuzzScript(m);
    }
    m.texMan.DeleteUnusedTextures();
    FUZZ_CHECK(m.files.GetOpenFileCount() == 0, "files left open");
    return 0;
}

// Descriptors and a script written by the engine's own writers, in both forms.
void fuzz::WriteSeeds(fuzz::SeedSink& sink) {
    SManagers& m = Managers();
    fuzz::WriteWholeFile("a.tga", kTga, sizeof kTga);

    TexAnimDesc every(&m.texMan);
    const char* const kEvery =
        "FILE_NAME \"a.tga\" U_WRAP V_CLAMP W_WRAP MAG_FILTER NEAREST MIN_FILTER NEAREST_MIPMAP_LINEAR "
        "ANISO_LEVEL 0.5 TEX_ENV_COLOR 0.25 0.5 0.75 1 MIPMAP_ON MUTABLE TEX_GEN_S OBJECT_LINEAR "
        "TEX_GEN_T EYE_LINEAR TEX_GEN_R REFLECTION_MAP TEX_GEN_Q NORMAL_MAP TEX_GEN_S_KOEFS 1 0 0 0 "
        "TEX_GEN_T_KOEFS 0 1 0 0.5 CUBE_MAP TEXFORMAT LUMINANCE MODE COMBINE COMBINE_PARAMS_BEGIN "
        "COMBINE_RGB INTERPOLATE COMBINE_ALPHA ADD_SIGNED SRC0_RGB TEXTURE_N 3 SRC1_RGB CONSTANT "
        "OP0_RGB ONE_MINUS_SRC_COLOR OP2_ALPHA SRC_ALPHA SCALE_RGB 2 SCALE_ALPHA 4 COMBINE_PARAMS_END "
        "TEX_MATRIX 1 0 0 0 0 1 0 0 0 0 1 0 0 0 0 1 DONT_SCALE RAW_IMAGE RAW_IMAGE BITS_PER_PIXEL 32 "
        "COMPONENTS 4 PACKED FALSE COMPRESSED FALSE BLOCK_SIZE 0 TEX_INTERNAL_FORMAT 32856 WIDTH 1 "
        "HEIGHT 1 ALGN_BYTE_WIDTH 4 TEX_FORMAT 6408 TEX_TYPE 5121 MIPMAPPED FALSE MAX_LEVEL 0 IMG_DATA 4 "
        "0a0b0c0d IMG_DATA_END RAW_IMAGE_END END_OF_TEXTURE";
    fuzz::WriteWholeFile("every.txt", kEvery, std::char_traits<char>::length(kEvery));
    {
        std::unique_ptr<LoadStream> s(OpenLoadStream(nullptr, "every.txt"));
        every.LoadFromStream(s.get(), kMaxAniso);
    }
    for (bool binary : {false, true}) {
        std::unique_ptr<SaveStream> s(CreateSaveStream(nullptr, "seed", binary, false));
        s->Begin("T");
        every.SaveToStream(s.get(), -1, kMaxAniso);
        s->Close();
        s.reset();
        sink.Add(binary ? "descriptor-binary" : "descriptor-text", std::string(1, '\0') + fuzz::ReadWholeFile("seed"));
    }

    const char* const kScript =
        "TEX_ANIMATION \"x\" LOOP 1 BIND_TO_REAL_TIME TEX_ANIMATION_DATA T_FRAME 20 TEXTURE FILE_NAME \"a.tga\" "
        "END_OF_TEXTURE T_FRAME 30 TEXTURE FILE_NAME \"a.tga\" MODE DECAL END_OF_TEXTURE "
        "END_OF_TEX_ANIMATION_DATA END_OF_TEX_ANIMATION";
    fuzz::WriteWholeFile("seed.anim", kScript, std::char_traits<char>::length(kScript));
    TexAnimDesc d(&m.texMan);
    d.fileName = "seed.anim";
    if (CTexAnimBasic* anim = m.anims.Create(d, false)) {
        CTexAnimScript* script = static_cast<CTexAnimScript*>(anim);
        for (bool binary : {false, true}) {
            std::unique_ptr<SaveStream> s(CreateSaveStream(nullptr, "seed", binary, false));
            s->Begin("TEX_ANIMATION");
            script->SaveToStream(s.get());
            s->Close();
            s.reset();
            sink.Add(binary ? "script-binary" : "script-text", std::string(1, '\1') + fuzz::ReadWholeFile("seed"));
        }
        delete anim;
    }
    // A script that names itself as a frame.
    sink.Add("script-self", std::string(1, '\1') +
                                "TEX_ANIMATION \"x\" TEX_ANIMATION_DATA FRAME TEXTURE FILE_NAME \"input.anim\" "
                                "END_OF_TEXTURE FRAME TEXTURE FILE_NAME \"a.tga\" END_OF_TEXTURE "
                                "END_OF_TEX_ANIMATION_DATA END_OF_TEX_ANIMATION");
}
