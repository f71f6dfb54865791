// The full material manager's registry: registration with reuse of equal materials, usage
// counts, the free-id queue, deletion, queries and the shutdown report.

#include "libkestle/core/materials/MaterialManager.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <limits>
#include <string>

#include "NUK/Assert.h"
#include "libkestle/core/materials/MaterialConsole.h"
#include "libkestle/core/models/Mesh.h"
#include "libkestle/core/shaders/ProgramManager.h"
#include "libkestle/core/stats/MemUsage.h"
#include "libkestle/core/stats/ProfileScope.h"
#include "libkestle/core/texanim/TexAnimBasic.h"
#include "libkestle/core/texanim/TexAnimDesc.h"
#include "libkestle/core/texanim/TexAnimManager.h"

namespace {

// Sorts ascending and drops repeated ids.
void SortUnique(std::vector<int>& ids) {
    std::sort(ids.begin(), ids.end());
    ids.erase(std::unique(ids.begin(), ids.end()), ids.end());
}

bool Contains(const std::vector<int>& sorted, int id) { return std::binary_search(sorted.begin(), sorted.end(), id); }

// Registered materials compared with a new description by this thread (see
// MaterialComparisonWork).
thread_local long long t_materialsCompared = 0;

// FNV-1a over what material equality compares, value by value.
class CMaterialHash {
public:
    void AddBytes(const void* data, size_t size) {
        const unsigned char* bytes = static_cast<const unsigned char*>(data);
        for (size_t i = 0; i < size; ++i) m_hash = (m_hash ^ bytes[i]) * 16777619u;
    }
    void AddBytes(const std::string& bytes) { AddBytes(bytes.data(), bytes.size()); }
    void Add(int value) { AddBytes(&value, sizeof value); }
    void Add(unsigned value) { AddBytes(&value, sizeof value); }
    // A float as material equality compares it: -0 is 0, and every NaN is alike.
    void AddFloat(float value) {
        const float compared = value != value ? std::numeric_limits<float>::quiet_NaN() : value + 0.0f;
        AddBytes(&compared, sizeof compared);
    }
    void AddColor(const CVec4& color) {
        for (float channel : {color.x, color.y, color.z, color.w}) AddFloat(channel);
    }
    unsigned Value() const { return m_hash; }

private:
    uint32_t m_hash = 2166136261u;
};

// A sampler value of an enabled effect as equality compares it: by the texture it names (its
// inline descriptor, or the material's texture at its index; byPosition holds count), else by
// what it stores. An empty array compares equal to any.
void AddSamplerValue(CMaterialHash& hash, const SProgramParam& param, const TexAnimDesc* const* byPosition,
                     unsigned count) {
    if (param.size == 0) return;
    if (param.texDesc != nullptr) {
        hash.AddBytes(param.texDesc->EqualityBytes());
        return;
    }
    const int index = param.GetTexIndex();
    if (index >= 0 && unsigned(index) < count) hash.AddBytes(byPosition[index]->EqualityBytes());
    else hash.AddBytes(param.data, param.byteSize);
}

// Whether a description registered later may be found equal to rec: not when one of its
// textures, or a texture that a sampler of its enabled effects compares by, is equal to none
// (a script, a video, an embedded image, a descriptor holding a float that is not a number).
bool MayEqualLater(const SMaterialRecord& rec) {
    for (CTexAnimBasic* anim : rec.texs)
        if (anim != nullptr && !CTexAnimManager::MayEqualLater(anim, *anim->GetDesc())) return false;
    for (const STogglableEffect& togglable : rec.togglables) {
        if (!togglable.enabled) continue;
        for (const SProgramParam& param : togglable.params)
            if (param.IsSampler() && !param.SamplerMayEqualLater()) return false;
    }
    return true;
}

}  // namespace

long long MaterialComparisonWork() { return t_materialsCompared; }

// ---- Records ---------------------------------------------------------------------------------

SMaterialRecord::SMaterialRecord() = default;
SMaterialRecord::~SMaterialRecord() { delete blendParams; }

// ---- Construction and destruction ------------------------------------------------------------

CMaterialManager::CMaterialManager(CTexAnimManager* texAnimMan, CProgramManager* progMan)
    : m_texAnimMan(texAnimMan), m_progMan(progMan), m_matlist(kInitialSlots) {
    m_buckets.Resize(kBucketCount, nullptr);
    for (unsigned id = 0; id < kInitialSlots; ++id) m_freeIds.push_back(static_cast<int>(id));
    m_requiredTexs.reserve(kMaterialTextureUnits);
    SMaterialDesc empty(GetTextureManager());
    empty.name = "empty material";
    AddMaterial(empty);
}

CMaterialManager::~CMaterialManager() {
    if (m_errorTexture != nullptr && m_texAnimMan != nullptr) m_texAnimMan->Release(m_errorTexture);
    DeleteAllUnusedMaterials();
    SMaterialRecord* empty = FindRecord(0);
    if (empty != nullptr && empty->usage != 0) NUK_ASSERT_RLS("material 0 usage should be 0 now!\n");
    bool anyLeft = false;
    for (unsigned id = 1; id < m_matlist.SlotCount(); ++id) {
        SMaterialRecord* rec = FindRecord(static_cast<int>(id));
        if (rec == nullptr) continue;
        CConsole::Printf(MaterialConsole(), MT_WARNING, 1, "material: \"%s\" still has usage %i\n",
                         rec->name.GetText(), rec->usage);
        anyLeft = true;
    }
    if (anyLeft) NUK_ASSERT_RLS("some materials are still used!\n");
    for (unsigned id = 0; id < m_matlist.SlotCount(); ++id) {
        SMaterialRecord* rec = m_matlist.IsSet(id) ? m_matlist.Detach(id) : nullptr;
        if (rec != nullptr) DestroyRecord(rec);
    }
    for (nuk::CVector<int>* bucket : m_buckets) delete bucket;
}

// ---- Registration ----------------------------------------------------------------------------

void CMaterialManager::NormaliseDesc(SMaterialDesc& desc) {
    // Screen and multiply blending set the first texture's environment; done before the hash
    // and the comparisons, so that a material read back as written finds itself.
    int first = 0;
    while (first < kMaterialTextureUnits && !desc.UsesUnit(first)) ++first;
    if (desc.blendMode == BM_screen && first < kMaterialTextureUnits) desc.texDescs[first].texEnvMode = TEM_MODULATE;
    if (desc.blendMode == BM_multiply && first < kMaterialTextureUnits) {
        desc.texDescs[first].texEnvMode = TEM_BLEND;
        desc.texDescs[first].texEnvColor.Set(1.f, 1.f, 1.f, 1.f);
    }
    if (!desc.enabledEffects.empty() || !desc.disabledEffects.empty()) {
        SortUnique(desc.enabledEffects);
        SortUnique(desc.disabledEffects);
        std::vector<int>& disabled = desc.disabledEffects;
        disabled.erase(std::remove_if(disabled.begin(), disabled.end(),
                                      [&](int id) { return Contains(desc.enabledEffects, id); }),
                       disabled.end());
    }
    if (!desc.keptSection.keep) desc.keptSection.Clear();
    if (!desc.suggestedParams.empty()) {
        // Stable, so that the first of equal ids is the one kept; the others go in one pass,
        // however many values repeat.
        std::vector<SProgramParam>& params = desc.suggestedParams;
        CountEffectValueMatchWork(params.size());
        std::stable_sort(params.begin(), params.end(),
                         [](const SProgramParam& a, const SProgramParam& b) { return a.id < b.id; });
        params.erase(std::unique(params.begin(), params.end(),
                                 [](const SProgramParam& a, const SProgramParam& b) { return a.id == b.id; }),
                     params.end());
    }
}

unsigned CMaterialManager::HashDesc(const SMaterialDesc& desc, const std::vector<STogglableEffect>& togglables) {
    // Every field IsEqual compares, the way it compares it, so that equal materials always
    // share a bucket and others seldom do: the textures by what their descriptors compare (a
    // file name without regard to case), the floats with -0 as 0, the effects' values as the
    // togglables built from the description hold them.
    CMaterialHash hash;
    const TexAnimDesc* byPosition[kMaterialTextureUnits] = {};
    unsigned count = 0;
    for (int unit = 0; unit < kMaterialTextureUnits; ++unit) {
        if (!desc.UsesUnit(unit)) continue;
        hash.Add(unit);
        hash.AddBytes(desc.texDescs[unit].EqualityBytes());
        // A missing texture-coordinate entry is set 0.
        hash.Add(count < desc.reqTexCoords.Size() ? desc.reqTexCoords[count] : 0);
        byPosition[count++] = &desc.texDescs[unit];
    }
    hash.Add(count);
    hash.Add(desc.twoSided);
    hash.Add(desc.blendMode);
    if (desc.blendMode == BM_custom) {
        // Without a parameter block, as the record holds it: the defaults.
        const SBlendParams& bp = SBlendParams::OrDefaults(desc.blendParams);
        for (int value : {bp.equation, bp.srcRGB, bp.dstRGB, bp.srcAlpha, bp.dstAlpha}) hash.Add(value);
        hash.AddColor(bp.color);
    }
    // The function and reference count only with the test on.
    hash.Add(int(desc.alphaTest));
    if (desc.alphaTest) {
        hash.Add(desc.alphaFunc);
        hash.AddFloat(desc.alphaRef);
    }
    hash.AddColor(desc.color);
    hash.Add(desc.flags);
    hash.Add(desc.lightmap);
    hash.Add(desc.lightmap2);
    hash.Add(unsigned(desc.enabledEffects.size()));
    for (int id : desc.enabledEffects) hash.Add(id);
    for (int id : desc.disabledEffects) hash.Add(id);
    for (const STogglableEffect& togglable : togglables) {
        for (const SProgramParam& param : togglable.params) {
            if (togglable.enabled && param.IsSampler()) {
                AddSamplerValue(hash, param, byPosition, count);
                continue;
            }
            hash.AddBytes(param.data, param.byteSize);
            // A sampler of an effect switched off, kept with its descriptor as written.
            if (param.texDesc != nullptr) hash.AddBytes(param.texDesc->WrittenBytes());
        }
    }
    // A section kept as read is written in place of the effects: materials that differ there
    // alone are apart. Normalising clears every section that is not kept.
    if (desc.keptSection.keep) hash.AddBytes(desc.keptSection.EqualityBytes());
    return hash.Value();
}

void CMaterialManager::PrepareDesc(SMaterialDesc& desc, std::vector<STogglableEffect>& togglables) {
    NormaliseDesc(desc);
    if (m_progMan != nullptr)
        m_progMan->BuildTogglables(desc.enabledEffects, desc.suggestedParams, desc.disabledEffects, togglables);
}

int CMaterialManager::AddMaterial(SMaterialDesc& desc) {
    KESTLE_PROFILE_ZONE("MatMan_AddMaterial");
    // The effects with the description's values, built once: the hash reads them, each
    // candidate is compared with them, and a new material keeps them.
    std::vector<STogglableEffect> togglables;
    PrepareDesc(desc, togglables);
    const unsigned hash = HashDesc(desc, togglables);
    if (!desc.noReuse) {
        const nuk::CVector<int>* bucket = m_buckets[hash % kBucketCount];
        if (bucket != nullptr) {
            for (int id : *bucket) {
                SMaterialRecord* rec = FindRecord(id);
                if (rec == nullptr) continue;
                ++t_materialsCompared;
                if (IsEqual(*rec, desc, togglables)) return id;
            }
        }
    }
    if (m_matlist.LiveCount() == m_matlist.SlotCount() && m_matlist.SlotCount() >= kMaxMaterials) {
        CConsole::Printf(MaterialConsole(), MT_ERROR, 1, "too many materials!\n");
        return -1;
    }
    SMaterialRecord* rec = BuildRecord(desc, std::move(togglables), hash);
    const int id = Register(rec);
    if (id < 0) DestroyRecord(rec);
    return id;
}

bool CMaterialManager::MatchesMaterial(int id, SMaterialDesc& desc) {
    const SMaterialRecord* rec = FindRecord(id);
    if (rec == nullptr) return false;
    std::vector<STogglableEffect> togglables;
    PrepareDesc(desc, togglables);
    return IsEqual(*rec, desc, togglables);
}

bool CMaterialManager::IsEqual(const SMaterialRecord& rec, const SMaterialDesc& desc,
                               const std::vector<STogglableEffect>& togglables) const {
    if (rec.twoSided != desc.twoSided || rec.texs.size() != static_cast<size_t>(desc.ntex)) return false;
    if (rec.alphaTest != desc.alphaTest) return false;
    if (rec.alphaTest && (rec.alphaFunc != desc.alphaFunc || !SameMaterialFloat(rec.alphaRef, desc.alphaRef)))
        return false;
    if (rec.blendMode != desc.blendMode || !SameMaterialColor(rec.color, desc.color) || rec.flags != desc.flags)
        return false;
    // A custom mode read without its parameter block blends with the defaults, and equals a
    // material whose block gives them.
    if (rec.blendMode == BM_custom &&
        !SBlendParams::OrDefaults(rec.blendParams).IsEqual(SBlendParams::OrDefaults(desc.blendParams)))
        return false;
    // Lightmap and texture-coordinate sets are written back as read, so materials that differ
    // in them stay apart.
    if (rec.lightmap != desc.lightmap || rec.lightmap2 != desc.lightmap2) return false;
    for (unsigned i = 0; i < rec.reqTexCoords.Size(); ++i) {
        const int wanted = i < desc.reqTexCoords.Size() ? desc.reqTexCoords[i] : 0;
        if (rec.reqTexCoords[i] != wanted) return false;
    }
    if (!EffectsEqual(rec, desc, togglables) || !rec.keptSection.IsEqual(desc.keptSection)) return false;
    // Every texture at the same unit: a material whose units leave a gap is not the one
    // without it.
    for (size_t i = 0; i < rec.texs.size(); ++i) {
        const int unit = rec.texUnits[i];
        if (!desc.UsesUnit(unit) || rec.texs[i] == nullptr || !rec.texs[i]->IsEqual(desc.texDescs[unit])) return false;
    }
    return true;
}

bool CMaterialManager::EffectsEqual(const SMaterialRecord& rec, const SMaterialDesc& desc,
                                    const std::vector<STogglableEffect>& built) const {
    if (rec.programId == -1) {
        if (!desc.enabledEffects.empty()) return false;
    } else {
        if (desc.enabledEffects.empty() || m_progMan == nullptr) return false;
        const std::vector<int>* effects = m_progMan->GetProgramEffects(rec.programId);
        if (effects == nullptr || *effects != desc.enabledEffects) return false;
    }
    if (m_progMan == nullptr) return rec.togglables.empty() && desc.disabledEffects.empty();
    if (built.size() != rec.togglables.size()) return false;
    for (size_t t = 0; t < built.size(); ++t) {
        const STogglableEffect& mine = rec.togglables[t];
        const STogglableEffect& theirs = built[t];
        if (mine.effId != theirs.effId) {
            NUK_ASSERT_RLS("togglables[t].effId == togglables2[t].effId");
            return false;
        }
        if (mine.params.Size() != theirs.params.Size()) {
            NUK_ASSERT_RLS("togglables[t].params.Size() == togglables2[t].params.Size()");
            return false;
        }
        for (unsigned p = 0; p < mine.params.Size(); ++p) {
            const SProgramParam& held = mine.params[p];
            const bool samplerByTexture = mine.enabled && held.IsSampler() && theirs.params[p].IsSampler();
            const int answer = samplerByTexture ? held.CompareSampler(theirs.params[p], rec.texs)
                                                : held.Compare(theirs.params[p]);
            if (answer != 1) return false;
        }
    }
    return true;
}

SMaterialRecord* CMaterialManager::BuildRecord(SMaterialDesc& desc, std::vector<STogglableEffect>&& togglables,
                                               unsigned hash) {
    SMaterialRecord* rec = new SMaterialRecord;
    rec->name = desc.name;
    rec->blendMode = desc.blendMode;
    switch (desc.blendMode) {
    case BM_none:
        break;
    case BM_default:
        rec->blendParams = new SBlendParams;
        break;
    case BM_custom:
        // A custom mode read without its parameter block blends with the defaults.
        rec->blendParams = new SBlendParams(SBlendParams::OrDefaults(desc.blendParams));
        break;
    case BM_screen:
        rec->blendParams = new SBlendParams;
        rec->blendParams->srcRGB = rec->blendParams->srcAlpha = MGL_ONE_MINUS_DST_COLOR;
        rec->blendParams->dstRGB = rec->blendParams->dstAlpha = MGL_ONE;
        break;
    case BM_multiply:
        if (desc.ntex < 1) NUK_ASSERT_RLS("desc->ntex >= 1");
        rec->blendParams = new SBlendParams;
        rec->blendParams->srcRGB = rec->blendParams->srcAlpha = MGL_DST_COLOR;
        rec->blendParams->dstRGB = rec->blendParams->dstAlpha = MGL_ZERO;
        break;
    default:
        NUK_ASSERT_RLS("false");
        break;
    }
    rec->twoSided = desc.twoSided;
    rec->alphaTest = desc.alphaTest;
    rec->alphaFunc = desc.alphaFunc;
    rec->alphaRef = desc.alphaRef;
    rec->lightmap = desc.lightmap;
    rec->lightmap2 = desc.lightmap2;
    rec->color = desc.color;
    rec->flags = desc.flags;
    // The texture-coordinate sets go with the textures in unit order, one each, as the list
    // writer writes them and equality compares them: across a gap between units too.
    unsigned entry = 0;
    for (int i = 0; i < kMaterialTextureUnits; ++i) {
        if (!desc.UsesUnit(i)) continue;
        const unsigned k = entry++;
        CTexAnimBasic* anim = m_texAnimMan != nullptr ? m_texAnimMan->Get(desc.texDescs[i], true) : nullptr;
        if (anim == nullptr) continue;  // reported by the texture-animation manager
        rec->texs.push_back(anim);
        rec->texUnits.push_back(i);
        const int set = k < desc.reqTexCoords.Size() ? desc.reqTexCoords[k] : 0;
        rec->reqTexCoords.Insert(rec->reqTexCoords.end(), 1, set);
    }
    // Effects all switched off give no program to draw with, but the material keeps what it
    // says of them, so that it is written back as given.
    if (m_progMan != nullptr) rec->togglables = std::move(togglables);
    if (!desc.enabledEffects.empty() && m_progMan != nullptr) {
        rec->programId = m_progMan->FindCombinationProgram(desc.enabledEffects);
        for (STogglableEffect& togglable : rec->togglables) {
            for (SProgramParam& param : togglable.params) {
                if (param.id == -1) NUK_ASSERT_RLS("ppIt->GetId() != -1");
                if (!togglable.enabled) continue;
                param.changed = true;
                param.location = -1;
                if (param.IsSampler()) param.ResolveTexAnimIndex(rec->texs);
            }
        }
    }
    rec->keptSection = desc.keptSection;
    rec->noReuse = desc.noReuse;
    rec->hash = hash;
    return rec;
}

int CMaterialManager::Register(SMaterialRecord* rec) {
    const unsigned slots = m_matlist.SlotCount();
    if (m_matlist.LiveCount() == slots) {
        if (slots >= kMaxMaterials) {
            CConsole::Printf(MaterialConsole(), MT_ERROR, 1, "too many materials!\n");
            return -1;
        }
        const unsigned grown = slots + kGrowthSlots <= kMaxMaterials ? slots + kGrowthSlots : kMaxMaterials;
        m_matlist.Resize(grown);
        if (m_matlist.SlotCount() != grown) return -1;  // reported by the array
        for (unsigned id = slots; id < grown; ++id) m_freeIds.push_back(static_cast<int>(id));
    }
    // The queue holds exactly the empty slots; a stale entry is skipped rather than trusted.
    while (!m_freeIds.empty() && (static_cast<unsigned>(m_freeIds.front()) >= m_matlist.SlotCount() ||
                                  m_matlist.IsSet(static_cast<unsigned>(m_freeIds.front()))))
        m_freeIds.pop_front();
    if (m_freeIds.empty()) return -1;
    const int id = m_freeIds.front();
    m_freeIds.pop_front();
    m_matlist.Set(static_cast<unsigned>(id), rec);
    // A material that no later one can equal is not searched: N such materials alike but for
    // their names would otherwise share a bucket, and each be compared with every one before.
    if (!rec->noReuse && MayEqualLater(*rec)) {
        nuk::CVector<int>*& bucket = m_buckets[rec->hash % kBucketCount];
        if (bucket == nullptr) bucket = new nuk::CVector<int>;
        bucket->Insert(bucket->end(), 1, id);
    }
    return id;
}

void CMaterialManager::Delete(int id) {
    SMaterialRecord* rec = m_matlist.Detach(static_cast<unsigned>(id));
    if (rec == nullptr) return;
    nuk::CVector<int>* bucket = m_buckets[rec->hash % kBucketCount];
    if (bucket != nullptr) {
        int* found = std::find(bucket->begin(), bucket->end(), id);
        if (found != bucket->end()) bucket->Erase(found);
    }
    if (rec->programId != -1 && m_progMan != nullptr) m_progMan->InvalidateProgramParams(rec->programId);
    DestroyRecord(rec);
    m_freeIds.push_back(id);
}

void CMaterialManager::DestroyRecord(SMaterialRecord* rec) {
    if (rec->programId != -1 && m_progMan != nullptr) m_progMan->ReleaseProgram(rec->programId);
    if (m_texAnimMan != nullptr) {
        for (CTexAnimBasic*& anim : rec->texs) m_texAnimMan->Release(anim);
    }
    rec->togglables.clear();  // each sampler gives back its texture animation
    delete rec;
}

// ---- Uses and deletes ------------------------------------------------------------------------

bool CMaterialManager::IsMatIdValid(int id) const {
    return id >= 0 && static_cast<unsigned>(id) < m_matlist.SlotCount() && m_matlist.IsSet(static_cast<unsigned>(id));
}

SMaterialRecord* CMaterialManager::FindRecord(int id) const {
    return IsMatIdValid(id) ? m_matlist[static_cast<unsigned>(id)] : nullptr;
}

void* CMaterialManager::GetMaterial(int id) {
    if (id < 0 || static_cast<unsigned>(id) >= m_matlist.SlotCount()) {
        NUK_ASSERT_FATAL("ErrorArrayPtr");
        return nullptr;
    }
    return m_matlist[static_cast<unsigned>(id)];
}

bool CMaterialManager::ReleaseMaterial(int id, bool) {
    if (id == -1) return false;
    if (id < 0 || static_cast<unsigned>(id) >= m_matlist.SlotCount()) {
        NUK_ASSERT_FATAL("ErrorArrayPtr");
        return false;
    }
    SMaterialRecord* rec = FindRecord(id);
    if (rec == nullptr) return false;
    --rec->usage;
    if (rec->usage == 0 && id != 0) Delete(id);
    return true;
}

bool CMaterialManager::AddRefMaterial(int id) {
    if (!IsMatIdValid(id)) NUK_ASSERT_RLS("IsMatIdValid(matId)");
    SMaterialRecord* rec = FindRecord(id);
    if (rec == nullptr) return false;
    ++rec->usage;
    return true;
}

bool CMaterialManager::DeleteUnusedMaterials() {
    bool any = false;
    for (int id : m_loadedIds) {
        SMaterialRecord* rec = id != 0 ? FindRecord(id) : nullptr;  // a repeated id is gone already
        if (rec == nullptr || rec->usage != 0) continue;
        Delete(id);
        any = true;
    }
    m_loadedIds.Clear();
    m_loadedPlaces.clear();
    return any;
}

void CMaterialManager::DeleteAllUnusedMaterials() {
    for (unsigned id = 1; id < m_matlist.SlotCount(); ++id) {
        SMaterialRecord* rec = FindRecord(static_cast<int>(id));
        if (rec != nullptr && rec->usage == 0) Delete(static_cast<int>(id));
    }
}

// ---- Queries ---------------------------------------------------------------------------------

CTextureManager* CMaterialManager::GetTextureManager() {
    return m_texAnimMan != nullptr ? m_texAnimMan->GetTextureManager() : nullptr;
}

void CMaterialManager::PlayTexAnims(int id) {
    if (SMaterialRecord* rec = FindRecord(id))
        for (CTexAnimBasic* anim : rec->texs) anim->Play();
}

void CMaterialManager::StopTexAnims(int id) {
    if (SMaterialRecord* rec = FindRecord(id))
        for (CTexAnimBasic* anim : rec->texs) anim->Stop();
}

void CMaterialManager::PauseTexAnims(int id) {
    if (SMaterialRecord* rec = FindRecord(id))
        for (CTexAnimBasic* anim : rec->texs) anim->Pause();
}

bool CMaterialManager::IsTexAnimPlaying(int id) {
    if (SMaterialRecord* rec = FindRecord(id))
        for (CTexAnimBasic* anim : rec->texs)
            if (anim->IsPlaying()) return true;
    return false;
}

namespace {

// The texture animation of a set-time/length/loop call, or null (false answered).
CTexAnimBasic* TexAnimAt(SMaterialRecord* rec, int index) {
    if (rec == nullptr || rec->texs.empty()) return nullptr;
    if (index < 0 || static_cast<size_t>(index) >= rec->texs.size()) {
        NUK_ASSERT_RLS("index >= 0 && index < (*matlist)[matid].texs.Size()");
        return nullptr;
    }
    return rec->texs[static_cast<size_t>(index)];
}

}  // namespace

bool CMaterialManager::SetTexAnimTime(int id, int index, float time) {
    CTexAnimBasic* anim = TexAnimAt(FindRecord(id), index);
    if (anim == nullptr) return false;
    anim->SetTime(time);
    return true;
}

bool CMaterialManager::SetTexAnimLength(int id, int index, float length) {
    CTexAnimBasic* anim = TexAnimAt(FindRecord(id), index);
    if (anim == nullptr) return false;
    anim->SetLength(length);
    return true;
}

bool CMaterialManager::SetTexAnimLoop(int id, int index, bool loop) {
    CTexAnimBasic* anim = TexAnimAt(FindRecord(id), index);
    if (anim == nullptr) return false;
    anim->SetLoop(loop);
    return true;
}

int CMaterialManager::GetTextureCount(int id) {
    SMaterialRecord* rec = FindRecord(id);
    return rec != nullptr ? static_cast<int>(rec->texs.size()) : 0;
}

int CMaterialManager::GetTextureId(int id, int index) {
    SMaterialRecord* rec = FindRecord(id);
    if (rec == nullptr) {
        NUK_ASSERT_RLS("IsMatIdValid(matid)");
        return -1;
    }
    if (index < 0 || static_cast<size_t>(index) >= rec->texs.size()) {
        NUK_ASSERT_RLS("index >=0 && index < (*matlist)[matid].texs.Size()");
        return -1;
    }
    CTexAnimBasic* anim = rec->texs[static_cast<size_t>(index)];
    return anim != nullptr ? anim->GetTextureId() : -1;
}

int CMaterialManager::GetTransparency(int id) {
    SMaterialRecord* rec = FindRecord(id);
    if (rec == nullptr) return 0;
    if (rec->blendMode != BM_none) return 2;
    return rec->alphaTest ? 1 : 0;
}

int CMaterialManager::GetTextureUWrap(int id, int index) {
    SMaterialRecord* rec = FindRecord(id);
    if (rec == nullptr || index < 0 || static_cast<size_t>(index) >= rec->texs.size()) return 0;
    return rec->texs[static_cast<size_t>(index)]->GetDesc()->texParams.u_wrap;
}

int CMaterialManager::IsBlended(int id) {
    SMaterialRecord* rec = FindRecord(id);
    return rec != nullptr ? rec->blendMode : 0;
}

bool CMaterialManager::HasAlphaTest(int id) {
    SMaterialRecord* rec = FindRecord(id);
    return rec != nullptr && rec->alphaTest != 0;
}

int CMaterialManager::GetAlphaFunc(int id) {
    SMaterialRecord* rec = FindRecord(id);
    return rec != nullptr ? rec->alphaFunc : MGL_GREATER;
}

float CMaterialManager::GetAlphaRef(int id) {
    SMaterialRecord* rec = FindRecord(id);
    return rec != nullptr ? rec->alphaRef : 0.5f;
}

void CMaterialManager::SetColor(int id, float r, float g, float b, float a) {
    SMaterialRecord* rec = FindRecord(id);
    if (rec == nullptr) {
        NUK_ASSERT_RLS("IsMatIdValid(matId)");
        return;
    }
    if (id == 0) {
        NUK_ASSERT_RLS("Do not set color to material 0!");
        return;
    }
    rec->color.Set(r, g, b, a);
}

float* CMaterialManager::GetColorPtr(int id) {
    SMaterialRecord* rec = FindRecord(id);
    return rec != nullptr ? &rec->color.x : nullptr;
}

void CMaterialManager::GetColor(int id, float out[4]) {
    SMaterialRecord* rec = FindRecord(id);
    if (rec == nullptr) return;
    out[0] = rec->color.x;
    out[1] = rec->color.y;
    out[2] = rec->color.z;
    out[3] = rec->color.w;
}

void CMaterialManager::SetMaterialName(int id, const nuk::CStr& name) {
    SMaterialRecord* rec = FindRecord(id);
    if (rec == nullptr) {
        NUK_ASSERT_RLS("Unknown material id: %d", id);
        return;
    }
    rec->name = name;
}

bool CMaterialManager::GetMaterialDesc(SMaterialDesc& out, int id) {
    SMaterialRecord* rec = FindRecord(id);
    if (rec == nullptr) return false;
    out.Reset();
    out.name = rec->name;
    out.ntex = static_cast<int>(rec->texs.size());
    for (size_t i = 0; i < rec->texs.size(); ++i) {
        const int unit = rec->texUnits[i];
        rec->texs[i]->GetDescCopy(&out.texDescs[unit]);
        out.usedUnits |= 1u << unit;
    }
    out.reqTexCoords = rec->reqTexCoords;
    out.twoSided = rec->twoSided;
    out.blendMode = rec->blendMode;
    out.SetBlendParams(rec->blendParams != nullptr ? new SBlendParams(*rec->blendParams) : nullptr);
    out.alphaTest = rec->alphaTest;
    out.alphaFunc = rec->alphaFunc;
    out.alphaRef = rec->alphaRef;
    out.lightmap = rec->lightmap;
    out.lightmap2 = rec->lightmap2;
    out.color = rec->color;
    out.flags = rec->flags;
    out.noReuse = 0;
    out.keptSection = rec->keptSection;
    for (const STogglableEffect& togglable : rec->togglables) {
        std::vector<int>& list = togglable.enabled ? out.enabledEffects : out.disabledEffects;
        list.push_back(togglable.effId);
        for (const SProgramParam& param : togglable.params) {
            out.suggestedParams.push_back(param);
            SProgramParam& copy = out.suggestedParams.back();
            if (!togglable.enabled || !copy.IsSampler() || copy.texAnim == nullptr) continue;
            // Back from the animation to its unit in the material, as a list holds it.
            const auto found = std::find(rec->texs.begin(), rec->texs.end(), copy.texAnim);
            const int unit = found != rec->texs.end() ? static_cast<int>(found - rec->texs.begin()) : 0;
            copy.Set(copy.id, copy.semantic, copy.type, copy.size, &unit);
        }
    }
    return true;
}

void CMaterialManager::ReloadPrograms() {
    for (unsigned id = 0; id < m_matlist.SlotCount(); ++id) {
        SMaterialRecord* rec = FindRecord(static_cast<int>(id));
        if (rec == nullptr || rec->usage <= 0) continue;
        for (STogglableEffect& togglable : rec->togglables) {
            if (!togglable.enabled) continue;
            for (SProgramParam& param : togglable.params) {
                param.changed = true;
                param.location = -1;
            }
        }
    }
    if (m_progMan != nullptr) m_progMan->ReloadPrograms();
}

CMemUsageList& CMaterialManager::GetMemUsage(CMemUsageList& list) {
    unsigned bytes = sizeof(CMaterialManager) + m_matlist.SlotCount() * sizeof(SMaterialRecord);
    for (unsigned id = 0; id < m_matlist.SlotCount(); ++id)
        if (SMaterialRecord* rec = FindRecord(static_cast<int>(id))) bytes += rec->name.Length();
    list.AddEntry(static_cast<int>(bytes), "MaterialManager", false);
    return list;
}
