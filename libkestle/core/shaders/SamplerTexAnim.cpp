#include "libkestle/core/shaders/SamplerTexAnim.h"

// Texture animations are not part of this build yet: no sampler can hold one, and the
// inline descriptor form is refused by the readers.

void AddSamplerTexAnimUsage(CTexAnimBasic*) {}
void ReleaseSamplerTexAnim(CTexAnimBasic*) {}
CTexAnimBasic* GetSamplerTexAnim(const TexAnimDesc&) { return nullptr; }
const TexAnimDesc* GetSamplerTexAnimDesc(CTexAnimBasic*) { return nullptr; }
TexAnimDesc* CopyTexDesc(const TexAnimDesc*) { return nullptr; }
void DeleteTexDesc(TexAnimDesc*) {}
bool TexDescsEqual(const TexAnimDesc* a, const TexAnimDesc* b) { return a == nullptr && b == nullptr; }
int ReadSamplerTexDesc(LoadStream*, TexAnimDesc** out) {
    *out = nullptr;
    return -1;
}
void WriteSamplerTexDesc(SaveStream*, const TexAnimDesc&) {}
bool SamplerTexDescsSupported() { return false; }
