#include "libkestle/core/shaders/KeptEffectSection.h"

#include <cstring>

#include "libkestle/core/shaders/SamplerTexAnim.h"

namespace {

bool SameValue(const SParamDesc& a, const SParamDesc& b) {
    if (std::strcmp(a.name.GetText(), b.name.GetText()) != 0 || a.semantic != b.semantic || a.type != b.type ||
        a.size != b.size || a.byteSize != b.byteSize || !TexDescsEqual(a.texDesc, b.texDesc))
        return false;
    if (a.data == nullptr || b.data == nullptr) return a.data == b.data;
    return std::memcmp(a.data, b.data, a.byteSize) == 0;
}

}  // namespace

void SKeptEffectSection::Clear() {
    effects.clear();
    values.clear();
    valuePlaces.clear();
    keep = false;
}

bool SKeptEffectSection::IsEqual(const SKeptEffectSection& other) const {
    if (keep != other.keep || effects != other.effects || values.size() != other.values.size()) return false;
    for (size_t i = 0; i < values.size(); ++i)
        if (!SameValue(values[i], other.values[i])) return false;
    return true;
}
