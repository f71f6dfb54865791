#include "libkestle/core/shaders/SamplerTexAnim.h"

#include "libkestle/core/texanim/TexAnimDesc.h"

namespace {

// The anisotropy level that descriptors scale by: the texture manager's maximum.
int SamplerMaxAnisotropy() { return 1; }

}  // namespace

// Texture animations are not part of this build yet: no sampler holds one.
void AddSamplerTexAnimUsage(CTexAnimBasic*) {}
void ReleaseSamplerTexAnim(CTexAnimBasic*) {}
CTexAnimBasic* GetSamplerTexAnim(const TexAnimDesc&) { return nullptr; }
const TexAnimDesc* GetSamplerTexAnimDesc(CTexAnimBasic*) { return nullptr; }

TexAnimDesc* CopyTexDesc(const TexAnimDesc* desc) {
    if (desc == nullptr) return nullptr;
    TexAnimDesc* copy = new TexAnimDesc();
    if (copy != nullptr) copy->CopyWithCombine(*desc);
    return copy;
}

void DeleteTexDesc(TexAnimDesc* desc) { delete desc; }

bool TexDescsEqual(const TexAnimDesc* a, const TexAnimDesc* b) {
    if (a == nullptr || b == nullptr) return a == b;
    return a->IsEqual(*b);
}

int ReadSamplerTexDesc(LoadStream* s, TexAnimDesc** out) {
    *out = nullptr;
    TexAnimDesc* desc = new TexAnimDesc();
    if (desc == nullptr) return -1;
    if (desc->LoadFromStream(s, SamplerMaxAnisotropy()) != 0) {
        delete desc;
        return -1;
    }
    *out = desc;
    return 0;
}

void WriteSamplerTexDesc(SaveStream* s, const TexAnimDesc& desc) { desc.SaveToStream(s, -1, SamplerMaxAnisotropy()); }

bool SamplerTexDescsSupported() { return true; }
