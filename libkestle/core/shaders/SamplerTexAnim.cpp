/*
 * Forwards the texture-animation work of samplers to a manager, an animation or a descriptor. The
 * shared state is one manager pointer, which gives the anisotropy level for both reading and
 * writing descriptors and is the fallback for making animations, so it has to be set before those
 * calls matter. Without it the level is 1.
 */
#include "libkestle/core/shaders/SamplerTexAnim.h"

#include "libkestle/core/texanim/TexAnimBasic.h"
#include "libkestle/core/texanim/TexAnimDesc.h"
#include "libkestle/core/texanim/TexAnimManager.h"

namespace {

// Borrowed: setting another manager replaces the pointer and deletes nothing.
CTexAnimManager* g_samplerTexAnims = nullptr;

// The anisotropy level that descriptors scale by: the texture manager's maximum.
int SamplerMaxAnisotropy() { return g_samplerTexAnims != nullptr ? g_samplerTexAnims->GetMaxAnisotropy() : 1; }

}  // namespace

void SetSamplerTexAnimManager(CTexAnimManager* manager) { g_samplerTexAnims = manager; }
CTexAnimManager* GetSamplerTexAnimManager() { return g_samplerTexAnims; }

void AddSamplerTexAnimUsage(CTexAnimBasic* anim) { anim->AddRef(); }

void ReleaseSamplerTexAnim(CTexAnimBasic* anim) {
    CTexAnimManager* manager = anim->GetManager();
    if (manager != nullptr) manager->Release(anim);
}

CTexAnimBasic* GetSamplerTexAnim(const TexAnimDesc& desc, const std::vector<CTexAnimBasic*>& texs) {
    // The material's own animations come from the manager that must make this one too; the
    // main window's serves when the material has none.
    CTexAnimManager* manager = g_samplerTexAnims;
    // The first animation that has a manager decides: for {null, A, B} with A managed, B is not
    // looked at.
    for (CTexAnimBasic* anim : texs)
        if (anim != nullptr && anim->GetManager() != nullptr) {
            manager = anim->GetManager();
            break;
        }
    return manager != nullptr ? manager->Get(desc, true) : nullptr;
}

const TexAnimDesc* GetSamplerTexAnimDesc(CTexAnimBasic* anim) { return anim->GetDesc(); }

TexAnimDesc* CopyTexDesc(const TexAnimDesc* desc) {
    if (desc == nullptr) return nullptr;
    TexAnimDesc* copy = new TexAnimDesc();
    if (copy != nullptr) copy->CopyWithCombine(*desc);
    return copy;
}

void DeleteTexDesc(TexAnimDesc* desc) { delete desc; }

bool TexDescsEqual(const TexAnimDesc* a, const TexAnimDesc* b) {
    // With one null the pointers differ, which answers false; past this line both can be
    // dereferenced.
    if (a == nullptr || b == nullptr) return a == b;
    return a->IsEqual(*b);
}

std::string TexDescEqualityBytes(const TexAnimDesc& desc) { return desc.EqualityBytes(); }

std::string TexDescWrittenBytes(const TexAnimDesc& desc) { return desc.WrittenBytes(); }

int ReadSamplerTexDesc(LoadStream* s, TexAnimDesc** out) {
    *out = nullptr;
    TexAnimDesc* desc = new TexAnimDesc();
    if (desc == nullptr) return -1;
    // A failed load frees the descriptor here, and *out stays null from the start of the call.
    if (desc->LoadFromStream(s, SamplerMaxAnisotropy()) != 0) {
        delete desc;
        return -1;
    }
    *out = desc;
    return 0;
}

// Takes the level from the same helper as the reader, so both scale alike while the manager stays
// the same.
void WriteSamplerTexDesc(SaveStream* s, const TexAnimDesc& desc) { desc.SaveToStream(s, -1, SamplerMaxAnisotropy()); }

bool SamplerTexDescsSupported() { return true; }
