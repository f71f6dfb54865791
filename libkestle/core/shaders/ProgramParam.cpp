/*
 * Gives shader parameters their storage, copying and comparison, for descriptions as well as for
 * values. Block sizes come from one table of layouts by type number, so a change to the type
 * numbers must be matched there. A value's setters share one path: assignment goes through Update
 * or Set, Update falls through to Set when something differs, and Set sizes the block through
 * AllocData. A sampler starts with an index or a descriptor and becomes an animation pointer when
 * it is resolved; the comparison methods choose what to compare by which of these is present.
 */
#include "libkestle/core/shaders/ProgramParam.h"

#include <cstdlib>
#include <cstring>
#include <functional>

#include "NUK/Assert.h"
#include "NUK/alloc_failure.h"
#include "libkestle/core/shaders/SamplerTexAnim.h"

namespace {

struct STypeLayout {
    // Counted per array element: a FLOAT_MAT3 has 9, so an array of 2 takes 4 x 9 x 2 = 72 bytes.
    int genericType;
    int components;
};

// Indexed by type number.
const STypeLayout kTypeLayouts[SProgramEnums::PPT_last + 1] = {
    {SProgramEnums::GT_none, 0},                                         // none
    {SProgramEnums::GT_float, 1}, {SProgramEnums::GT_float, 2},          // FLOAT, FLOAT_VEC2
    {SProgramEnums::GT_float, 3}, {SProgramEnums::GT_float, 4},          // FLOAT_VEC3, FLOAT_VEC4
    {SProgramEnums::GT_int, 1},   {SProgramEnums::GT_int, 2},            // INT, INT_VEC2
    {SProgramEnums::GT_int, 3},   {SProgramEnums::GT_int, 4},            // INT_VEC3, INT_VEC4
    {SProgramEnums::GT_bool, 1},  {SProgramEnums::GT_bool, 2},           // BOOL, BOOL_VEC2
    {SProgramEnums::GT_bool, 3},  {SProgramEnums::GT_bool, 4},           // BOOL_VEC3, BOOL_VEC4
    {SProgramEnums::GT_float, 4}, {SProgramEnums::GT_float, 9},          // FLOAT_MAT2, FLOAT_MAT3
    {SProgramEnums::GT_float, 16},                                       // FLOAT_MAT4
    {SProgramEnums::GT_int, 1},   {SProgramEnums::GT_int, 1},            // SAMPLER_1D, _2D
    {SProgramEnums::GT_int, 1},   {SProgramEnums::GT_int, 1},            // SAMPLER_3D, _CUBE
    {SProgramEnums::GT_int, 1},   {SProgramEnums::GT_int, 1},            // 1D_SHADOW, 2D_SHADOW
    {SProgramEnums::GT_int, 1},   {SProgramEnums::GT_int, 1},            // 2D_RECT, 2D_RECT_SHADOW
};

// The caller owns the block and frees it with std::free. Null means either nothing to copy or a
// failed allocation, so callers set their byte count from the result rather than from the request.
void* CopyBlock(const void* source, unsigned bytes) {
    if (source == nullptr || bytes == 0) return nullptr;
    void* block = std::malloc(bytes);
    if (block == nullptr) {
        NUK_REPORT_ALLOC_FAILURE(bytes);
        return nullptr;
    }
    std::memcpy(block, source, bytes);
    return block;
}

}  // namespace

bool GetParamTypeLayout(int type, int* genericType, int* components) {
    const bool known = type >= SProgramEnums::PPT_float && type <= SProgramEnums::PPT_last;
    // A number outside 1..23 reads entry 0, which keeps the index inside the table and still gives
    // both outputs defined values. Type 0 itself also answers false.
    const STypeLayout& layout = kTypeLayouts[known ? type : 0];
    if (genericType) *genericType = layout.genericType;
    if (components) *components = layout.components;
    return known;
}

// Relies on the sampler types being consecutive, 16 to 23.
bool IsSamplerType(int type) {
    return type >= SProgramEnums::PPT_sampler1D && type <= SProgramEnums::PPT_sampler2DRectShadow;
}

bool IsVertexAttribSemantic(int semantic) {
    return semantic == SProgramEnums::PPS_vertexAttribTangent ||
           semantic == SProgramEnums::PPS_vertexAttribBinormal ||
           semantic == SProgramEnums::PPS_vertexAttribGeneric;
}

// =========================================================================================
// SParamDesc
// =========================================================================================

SParamDesc::SParamDesc(const SParamDesc& other)
    : id(other.id), name(other.name), semantic(other.semantic), type(other.type), size(other.size),
      data(CopyBlock(other.data, other.byteSize)), byteSize(data ? other.byteSize : 0),
      texDesc(CopyTexDesc(other.texDesc)) {}

SParamDesc& SParamDesc::operator=(const SParamDesc& other) {
    if (this == &other) return *this;
    // The old block and descriptor go first, which the self-assignment test above makes possible:
    // without it the source would be freed before it was copied.
    FreeData();
    id = other.id;
    name = other.name;
    semantic = other.semantic;
    type = other.type;
    size = other.size;
    data = CopyBlock(other.data, other.byteSize);
    byteSize = data ? other.byteSize : 0;
    texDesc = CopyTexDesc(other.texDesc);
    return *this;
}

SParamDesc::~SParamDesc() { FreeData(); }

void SParamDesc::FreeData() {
    std::free(data);
    data = nullptr;
    byteSize = 0;
    DeleteTexDesc(texDesc);
    texDesc = nullptr;
}

void SParamDesc::Set(const char* newName, int newSemantic, int newType, unsigned newSize, const void* source) {
    // Frees the held data before source is read, so source must not point into this description's
    // own block.
    FreeData();
    id = -1;
    name = newName;
    semantic = newSemantic;
    type = newType;
    size = newSize;
    int components = 0;
    GetParamTypeLayout(newType, nullptr, &components);
    const unsigned bytes = 4u * unsigned(components) * newSize;
    data = CopyBlock(source, bytes);
    // Stays 0 without a source, for an unknown type or after a failed allocation, while size keeps
    // the requested array length. Test data or byteSize, not size, before reading the block.
    byteSize = data ? bytes : 0;
}

// =========================================================================================
// SProgramParam
// =========================================================================================

SProgramParam::SProgramParam(const SProgramParam& other) {
    // The member initialisers have already made the pointers null, so Set finds nothing to
    // release. The copy takes its own usage of the animation and its own descriptor, and its
    // location starts at -1.
    Set(other.id, other.semantic, other.type, other.size, other.data, other.texAnim, other.texDesc);
    changed = other.changed;
}

// Assigning an equal value through Update leaves location and changed as they were. The source's
// changed flag is not copied; when Set runs, the flag becomes true.
SProgramParam& SProgramParam::operator=(const SProgramParam& other) {
    if (this == &other) return *this;
    if (other.id == -1)
        Set(other.id, other.semantic, other.type, other.size, other.data, other.texAnim, other.texDesc);
    else
        Update(other.id, other.semantic, other.type, other.size, other.data, other.texAnim, other.texDesc);
    return *this;
}

SProgramParam::~SProgramParam() {
    ReleaseTexAnim();
    FreeData();
}

void SProgramParam::FreeData() {
    std::free(data);
    data = nullptr;
    byteSize = 0;
    DeleteTexDesc(texDesc);
    texDesc = nullptr;
}

void SProgramParam::ReleaseTexAnim() {
    if (texAnim != nullptr) ReleaseSamplerTexAnim(texAnim);
    texAnim = nullptr;
}

void SProgramParam::AllocData(void*& block, unsigned& bytes, int type, int size, const void* source) {
    int components = 0;
    if (!GetParamTypeLayout(type, nullptr, &components)) NUK_ASSERT_RLS("unexpected type!\n");
    // Without a source there is nothing to hold: a vertex attribute keeps no data, and its
    // description is written back without a DATA item.
    const unsigned newBytes = size > 0 && source != nullptr ? 4u * unsigned(components) * unsigned(size) : 0u;
    // A block of the right size is reused. For example, going from FLOAT_VEC4 to INT_VEC4 with
    // size 1 keeps the same 16 bytes, while a null source gives 0 bytes and frees the block.
    if (newBytes != bytes || block == nullptr) {
        std::free(block);
        block = newBytes != 0 ? std::malloc(newBytes) : nullptr;
        if (newBytes != 0 && block == nullptr) NUK_REPORT_ALLOC_FAILURE(newBytes);
        bytes = block != nullptr ? newBytes : 0;
    }
    // memmove, because source may be this very block when a value is set from its own data. That
    // holds only while the byte count is unchanged; otherwise the block has been freed above.
    if (source != nullptr && bytes != 0) std::memmove(block, source, bytes);
}

void SProgramParam::Set(int newId, int newSemantic, int newType, int newSize, const void* source,
                        CTexAnimBasic* anim, const TexAnimDesc* desc) {
    // The new animation gains its usage before the old one is given up: they may be the same.
    if (anim != nullptr && IsSamplerType(newType)) AddSamplerTexAnimUsage(anim);
    else anim = nullptr;
    ReleaseTexAnim();
    // Copied before the old descriptor is deleted, since desc may be the one this value already
    // owns. A type that is no sampler drops both descriptor and animation.
    TexAnimDesc* newDesc = IsSamplerType(newType) ? CopyTexDesc(desc) : nullptr;
    DeleteTexDesc(texDesc);
    texDesc = newDesc;

    id = newId;
    semantic = newSemantic;
    type = newType;
    size = newSize;
    AllocData(data, byteSize, newType, newSize, source);
    texAnim = anim;
    // The cached location belonged to the previous id, so it has to be looked up again.
    location = -1;
    changed = true;
}

void SProgramParam::Update(int newId, int newSemantic, int newType, int newSize, const void* source,
                           CTexAnimBasic* anim, const TexAnimDesc* desc) {
    if (newId == -1) {
        NUK_ASSERT_RLS("invalid param id!\n");
        return;
    }
    // Type and size are tested before memcmp, so byteSize describes the incoming data too. A value
    // without data fails this test and goes through Set each time.
    if (newId == id && newSemantic == semantic && newType == type && newSize == size && data != nullptr &&
        source != nullptr && std::memcmp(data, source, byteSize) == 0 && anim == texAnim &&
        TexDescsEqual(desc, texDesc))
        return;
    Set(newId, newSemantic, newType, newSize, source, anim, desc);
}

int SProgramParam::GetTexIndex() const {
    // The -1 lies outside the valid range, so callers reject it with their ordinary range test.
    if (data == nullptr || byteSize < 4) return -1;
    int index;
    std::memcpy(&index, data, sizeof index);
    return index;
}

int SProgramParam::Compare(const SProgramParam& other) const {
    if (id == -1 || other.id == -1) NUK_ASSERT_RLS("id != -1 && pp.id != -1");
    if (id != other.id) return 0;
    // Ordering by size here also keeps the memcmp below from reading past the shorter block.
    if (byteSize != other.byteSize) {
        NUK_ASSERT_RLS("byteSize == pp.byteSize");
        return byteSize > other.byteSize ? 2 : 3;
    }
    // A resolved sampler's value is its animation.
    if (texAnim != other.texAnim) return std::less<const void*>()(other.texAnim, texAnim) ? 2 : 3;
    // One kept with its descriptor (an effect switched off resolves none) is that descriptor
    // as it is written: two written otherwise are two values, or one would be lost.
    if (texDesc != nullptr || other.texDesc != nullptr) {
        if (texDesc == nullptr || other.texDesc == nullptr) return texDesc != nullptr ? 2 : 3;
        const int order = TexDescWrittenBytes(*texDesc).compare(TexDescWrittenBytes(*other.texDesc));
        if (order != 0) return order > 0 ? 2 : 3;
    }
    // This is byte order, not numeric order: on a little-endian machine the int 256 starts with
    // byte 0 and so compares smaller than 1, giving 3.
    const int order = byteSize != 0 ? std::memcmp(data, other.data, byteSize) : 0;
    return order == 0 ? 1 : order > 0 ? 2 : 3;
}

// Goes from the strongest identity to the weakest: id, then stored form if unresolved, then
// descriptor, then the animation pointer found through the index. With index 2, the answer is 1
// exactly when texs[2] is the animation held here.
int SProgramParam::CompareSampler(const SProgramParam& indexed, const std::vector<CTexAnimBasic*>& texs) const {
    if (!IsSampler()) NUK_ASSERT_RLS("IsSampler()");
    if (id == -1 || indexed.id == -1) NUK_ASSERT_RLS("id != -1 && pp.id != -1");
    if (id != indexed.id) return 0;
    if (byteSize != indexed.byteSize) {
        NUK_ASSERT_RLS("byteSize == pp.byteSize");
        return byteSize > indexed.byteSize ? 2 : 3;
    }
    if (size == 0) return 1;
    if (texAnim == nullptr) {
        // Never resolved (its index names no texture of the material, or its descriptor made
        // no animation): what it stores is its value, so that the material still finds itself.
        if (!TexDescsEqual(texDesc, indexed.texDesc)) return texDesc != nullptr ? 2 : 3;
        const int order = byteSize != 0 ? std::memcmp(data, indexed.data, byteSize) : 0;
        return order == 0 ? 1 : order > 0 ? 2 : 3;
    }
    // Differing descriptors give 2 whichever side is passed first, so this branch tells equal from
    // different but gives no order.
    if (indexed.texDesc != nullptr) {
        // The inline form names its texture by descriptor, not by index.
        return TexDescsEqual(GetSamplerTexAnimDesc(texAnim), indexed.texDesc) ? 1 : 2;
    }
    const int index = indexed.GetTexIndex();
    if (index < 0 || index >= int(texs.size())) {
        NUK_ASSERT_RLS("((int *)pp.data)[i] >= 0 && ((int *)pp.data)[i] < texs.Size()");
        return 0;
    }
    const CTexAnimBasic* other = texs[size_t(index)];
    if (texAnim == other) return 1;
    return std::less<const void*>()(other, texAnim) ? 2 : 3;
}

bool SProgramParam::SamplerMayEqualLater() const {
    if (size == 0) return true;
    // The descriptor CompareSampler compares by: the animation's, else the one stored. One
    // that is not equal to itself is equal to none.
    const TexAnimDesc* desc = texAnim != nullptr ? GetSamplerTexAnimDesc(texAnim) : texDesc;
    // Without a descriptor the comparison goes by pointer or bytes, which do equal themselves.
    // With one, comparing it to itself exposes a NaN, since NaN != NaN.
    return desc == nullptr || TexDescsEqual(desc, desc);
}

void SProgramParam::ResolveTexAnimIndex(const std::vector<CTexAnimBasic*>& texs) {
    if (!IsSampler()) {
        NUK_ASSERT_RLS("must be a sampler!\n");
        return;
    }
    if (texAnim != nullptr) return;  // resolved already
    if (texDesc != nullptr) {
        // The inline form: the animation comes from the descriptor the file carried.
        CTexAnimBasic* anim = GetSamplerTexAnim(*texDesc, texs);
        if (anim == nullptr) {
            NUK_ASSERT_RLS("invalid texAnim index: %i!\n", -1);
            return;
        }
        // Dropped only after success. On failure the descriptor stays, so the value can still be
        // compared by it and resolved by a later call.
        DeleteTexDesc(texDesc);
        texDesc = nullptr;
        texAnim = anim;
        changed = true;
        return;
    }
    const int index = GetTexIndex();
    if (index < 0 || index >= int(texs.size()) || texs[size_t(index)] == nullptr) {
        NUK_ASSERT_RLS("invalid texAnim index: %i!\n", index);
        return;
    }
    texAnim = texs[size_t(index)];
    // Balances the later ReleaseTexAnim; without it the value would give up a usage it had not
    // taken.
    AddSamplerTexAnimUsage(texAnim);
    changed = true;
}

void SProgramParam::ReplaceTexAnim(CTexAnimBasic* anim) {
    if (!IsSampler()) {
        NUK_ASSERT_RLS("IsSampler()");
        return;
    }
    if (texAnim == nullptr) {
        NUK_ASSERT_RLS("*(unsigned int *)this->data > MAX_TEXTURE_COUNT");
        return;
    }
    // Works even when anim is the animation already held, because the caller's usage keeps it
    // counted across the release. No usage is added afterwards, as that one passes to this value.
    ReleaseTexAnim();
    texAnim = anim;
    changed = true;
}
