/*
 * Empties, compares and serialises a section kept as read. IsEqual and EqualityBytes must cover
 * the same fields, since a field added to the bytes alone would give equal sections different
 * bytes. Both leave out the input places and the ids of the values.
 */
#include "libkestle/core/shaders/KeptEffectSection.h"

#include <cstring>

#include "libkestle/core/shaders/SamplerTexAnim.h"
#include "libkestle/core/streams/KeywordPlaces.h"

namespace {

bool SameValue(const SParamDesc& a, const SParamDesc& b) {
    if (std::strcmp(a.name.GetText(), b.name.GetText()) != 0 || a.semantic != b.semantic || a.type != b.type ||
        a.size != b.size || a.byteSize != b.byteSize || !TexDescsEqual(a.texDesc, b.texDesc))
        return false;
    // A null buffer equals only another null one; below this, both hold the byteSize already found
    // equal.
    if (a.data == nullptr || b.data == nullptr) return a.data == b.data;
    // Compared bit for bit, so 0.0f and -0.0f differ here as they do in EqualityBytes.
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
    // Equal counts let the loop index both lists; order matters.
    if (keep != other.keep || effects != other.effects || values.size() != other.values.size()) return false;
    for (size_t i = 0; i < values.size(); ++i)
        if (!SameValue(values[i], other.values[i])) return false;
    return true;
}

std::string SKeptEffectSection::EqualityBytes() const {
    // Counts first, and every text with its end, so that no two sections run together alike.
    std::string bytes = ValueBytes(keep, effects.size(), values.size());
    for (const SEntry& entry : effects) {
        AppendValueBytes(bytes, std::string_view(entry.name));
        AppendValueBytes(bytes, entry.enabled);
    }
    for (const SParamDesc& value : values) {
        AppendValueBytes(bytes, value.name.GetText());
        // The two flags tell which of the optional parts follow.
        bytes += ValueBytes(value.semantic, value.type, value.size, value.byteSize, value.data != nullptr,
                            value.texDesc != nullptr);
        if (value.data != nullptr) bytes.append(static_cast<const char*>(value.data), value.byteSize);
        if (value.texDesc != nullptr) bytes += TexDescEqualityBytes(*value.texDesc);
    }
    return bytes;
}
