/*
 * Keeps the registry of shader effects and their parameters, and the GLSL shaders and programs
 * built for sets of effects. A request for effect ids picks a group of source files, gets one
 * shader per file with the effects as #define lines, and then a program that holds those shaders.
 * Shaders and programs live in slot arrays, are counted by usage, and are found again through hash
 * indexes that must change together with the slots. A shader is freed with its last usage, while
 * an unused program stays for reuse until DeleteUnusedPrograms. With delayed loading, new entries
 * are stored marked as pending.
 */
#include "libkestle/core/shaders/ProgramManager.h"

#include <algorithm>
#include <cstring>

#include "NUK/Assert.h"
#include "NUK/vfs_base.h"
#include "libkestle/core/app/BasicApp.h"
#include "libkestle/core/app/Console.h"
#include "libkestle/core/app/Timer.h"
#include "libkestle/core/shaders/SamplerTexAnim.h"
#include "libkestle/core/shaders/ShaderStreams.h"
#include "libkestle/core/shaders/SlotIndex.h"
#include "libkestle/core/stats/ProfileScope.h"
#include "libkestle/core/streams/InputFile.h"

namespace {

constexpr unsigned kTimerPeriodMs = 10;
constexpr unsigned kTimeWrap = 10000000;     // the time counter wraps after 10,000 s
constexpr unsigned kSlotGrowth = 10;         // shader and program arrays grow by this
// Reaching this many cached sources is reported, but the next source is still cached.
constexpr size_t kSourceCacheWarning = 60;
// A shader source larger than this is taken for a broken file rather than read whole.
constexpr long kMaxSourceBytes = 16 * 1024 * 1024;

// Names order byte by byte as unsigned bytes; an unset name is "".
int CompareNames(const char* a, const char* b) {
    const int order = std::strcmp(a != nullptr ? a : "", b != nullptr ? b : "");
    // strcmp promises only the sign of its result, so it is brought down to -1, 0 or 1.
    return order < 0 ? -1 : order > 0 ? 1 : 0;
}

// Registered effects and descriptions looked at or moved by this thread (see
// EffectRegistrationWork).
thread_local long long t_registrationWork = 0;
// Parameters, values and lines looked at by this thread (see EffectValueMatchWork).
thread_local long long t_valueMatchWork = 0;

// The id registered under name (null reads as ""), or -1.
int FindIdByName(const std::unordered_map<std::string, int>& ids, const char* name) {
    // Counted once per lookup, found or not.
    ++t_registrationWork;
    const auto found = ids.find(name != nullptr ? name : "");
    return found != ids.end() ? found->second : -1;
}

// Stores item in a new slot (desiredId -1; the array grows when full) or in place of the live
// item at desiredId, whose usage it takes over. An item that cannot be stored, and the one it
// replaces, go to free. Answers the slot, or -1.
template <class T, class Free>
int StoreInSlot(nuk::CArrayPtr<T>& slots, T* item, int desiredId, Free free, const char* badIdMessage) {
    if (desiredId == -1) {
        // Grows only when no slot is free: with 10 live items in 10 slots the array becomes 20
        // slots before the add.
        if (slots.LiveCount() >= slots.SlotCount()) slots.Resize(slots.SlotCount() + kSlotGrowth);
        const auto it = slots.Add(item);
        if (it == slots.end()) {
            free(item);
            return -1;
        }
        return int(it.Index());
    }
    // A replacement needs a live item: a negative id other than -1, an id past the end and an
    // empty slot are all refused, and the new item is freed, so the caller must not touch it
    // afterwards.
    if (desiredId < 0 || unsigned(desiredId) >= slots.SlotCount() || !slots.IsSet(unsigned(desiredId))) {
        NUK_ASSERT_RLS("%s", badIdMessage);
        free(item);
        return -1;
    }
    // The old item leaves its slot before it is freed, and its usage moves to the new one, so
    // holders of the id can still release it as many times as they took it.
    T* old = slots.Detach(unsigned(desiredId));
    item->usage = old->usage;
    free(old);
    slots.Set(unsigned(desiredId), item);
    return desiredId;
}

// The fields a shader is found by (no defines and an empty set are alike).
size_t ShaderKey(int kind, int sfi, int fileIndex, const std::vector<int>& defines) {
    // The key is a hash, so different shaders may share it. A lookup must still compare the fields
    // themselves, as GetShader does.
    const size_t place = HashSlotFields(HashSlotFields(HashSlotFields(kSlotHashSeed, kind), sfi), fileIndex);
    return HashSlotFields(place, defines);
}

// BuildTogglables' working storage per parameter id: no suggested value, or value k taken by
// an effect (kTakenValue - k; k itself while none has taken it).
constexpr int kNoValue = -1;
// Starting at -2 keeps taken values apart from kNoValue: value 0 is stored as -2 and value 3 as
// -5, and subtracting the stored number from -2 gives the index back (-2 - -5 = 3).
constexpr int kTakenValue = -2;

// Inserts value after every value of a lower or equal id.
void InsertParamById(nuk::CVector<SProgramParam>& params, const SProgramParam& value) {
    // With ids 1, 3, 3, 7 a new 3 goes to position 3, before the 7. Equal ids therefore stay side
    // by side in the order they were declared, which BuildTogglables needs to spot repeats.
    SProgramParam* pos = std::upper_bound(params.begin(), params.end(), value.id,
                                          [](int key, const SProgramParam& p) { return key < p.id; });
    params.Insert(pos, 1, value);
}

}  // namespace

long long EffectRegistrationWork() { return t_registrationWork; }
long long EffectValueMatchWork() { return t_valueMatchWork; }
// The counters belong to the calling thread, so work done on one thread does not show in the
// numbers read on another.
void CountEffectValueMatchWork(size_t looked) { t_valueMatchWork += static_cast<long long>(looked); }

// Orders the effect's name against name as -1, 0 or 1. A null name is reported and then compared
// as "".
int SEffect::FindPred(const SEffect& a, const char* name) {
    if (name == nullptr) NUK_ASSERT_RLS("SEffect::FindPred:\"%s\" \"%s\"\n", a.name.GetText(), "(null)");
    return CompareNames(a.name.GetText(), name);
}

// =========================================================================================
// Construction
// =========================================================================================

CProgramManager::CProgramManager() {
    // Without an application or a frame timer no callback is set up, and the time moves only when
    // AdvanceTime is called. The timer is given this object's address, so the destructor has to
    // remove it.
    CTimer* timer = thisApp != nullptr ? thisApp->GetFrameTimer() : nullptr;
    if (timer != nullptr) m_timerId = timer->AddCountingTimer(kTimerPeriodMs, &CProgramManager::OnTimer, this);
}

CProgramManager::~CProgramManager() {
    // The global pointer is cleared only if it is still the one set here; a manager that someone
    // else has set since then stays in place.
    if (m_texAnimManager != nullptr && GetSamplerTexAnimManager() == m_texAnimManager) SetSamplerTexAnimManager(nullptr);
    CTimer* timer = thisApp != nullptr ? thisApp->GetFrameTimer() : nullptr;
    if (timer != nullptr && m_timerId >= 0) timer->RemoveTimer(m_timerId);
    m_timerId = -1;
    // Programs with no usage go first and quietly, so that the ones found below are really still
    // held by someone.
    DeleteUnusedPrograms();

    IConsole* console = ShaderConsole();
    bool programsLeft = false;
    for (unsigned i = 0; i < m_programs.SlotCount(); ++i) {
        SProgram* program = m_programs.IsSet(i) ? m_programs[i] : nullptr;
        if (program == nullptr) continue;
        programsLeft = true;
        CConsole::Printf(console, MT_WARNING, 1, "program: %i still registered, usage: %i\n", int(i),
                         program->usage);
        for (int effectId : program->effectIds) {
            // The range is checked here because EffectById, unlike GetEffect, does not report an
            // unknown id, and the line is to be printed either way.
            const SEffect* effect = effectId >= 0 && effectId < GetEffectCount() ? EffectById(effectId) : nullptr;
            CConsole::Printf(console, MT_WARNING, 1, "    effect:\"%s\"\n",
                             effect != nullptr ? effect->name.GetText() : "");
        }
    }
    if (programsLeft) NUK_ASSERT_RLS("some programs are still used!\n");
    // Programs are freed before shaders because FreeProgram releases its shaders through m_shaders
    // and m_shaderIndex, which must both still be in working order.
    m_programIndex.Clear();
    for (unsigned i = 0; i < m_programs.SlotCount(); ++i)
        if (m_programs.IsSet(i)) FreeProgram(m_programs.Detach(i));

    // The programs have given back their usages by now, so a shader that is still here has a usage
    // that was taken elsewhere and not released.
    bool shadersLeft = false;
    for (unsigned i = 0; i < m_shaders.SlotCount(); ++i) {
        SShader* shader = m_shaders.IsSet(i) ? m_shaders[i] : nullptr;
        if (shader == nullptr) continue;
        shadersLeft = true;
        const std::string* fileName = GetShaderFileName(*shader);
        CConsole::Printf(console, MT_WARNING, 1, "shader: %s still registered!\n",
                         fileName != nullptr ? fileName->c_str() : "");
    }
    if (shadersLeft) NUK_ASSERT_RLS("some shaders are still used!\n");
    // FreeShader leaves the index alone, so it is emptied before the shaders its ids stand for are
    // deleted.
    m_shaderIndex.Clear();
    for (unsigned i = 0; i < m_shaders.SlotCount(); ++i)
        if (m_shaders.IsSet(i)) FreeShader(m_shaders.Detach(i));
}

void CProgramManager::SetTexAnimManager(CTexAnimManager* texAnims) {
    // The pointer is kept here as well as in the global, so that the destructor can tell whether
    // the global one is its own.
    m_texAnimManager = texAnims;
    SetSamplerTexAnimManager(texAnims);
}

// Receives the number of periods that have passed, not milliseconds: 3 periods advance the time by
// 30 ms.
void CProgramManager::OnTimer(int, unsigned periods, void* userData) {
    static_cast<CProgramManager*>(userData)->AdvanceTime(periods * kTimerPeriodMs);
}

// The sum is made in 64 bits so that a large step cannot overflow before the wrap: 9,999,990 plus
// 30 gives 10,000,020, which wraps to 20.
void CProgramManager::AdvanceTime(unsigned ms) { m_time = unsigned((uint64_t(m_time) + ms) % kTimeWrap); }

// =========================================================================================
// Effects
// =========================================================================================

int CProgramManager::FindEffectPosition(const char* name) const {
    // A null name is reported, and read as "".
    if (name == nullptr && m_effects.Size() != 0) SEffect::FindPred(m_effects[0], name);
    // The id is also the position in m_effects, since AddEffect appends each effect with the
    // current count as its id.
    return FindIdByName(m_effectIds, name);
}

// Answers null without a report for an id out of range; GetEffect is the variant that reports it.
SEffect* CProgramManager::EffectById(int id) {
    if (id < 0 || id >= GetEffectCount()) return nullptr;
    return &m_effects[unsigned(id)];
}

// Registers an effect once per name. If the name is known, its id is returned and the dynamic flag
// and descriptions passed in are ignored. An effect whose parameters partly fail to register is
// still added, without those parameters.
int CProgramManager::AddEffect(const char* name, bool dynamic, const std::vector<SParamDesc>& descs) {
    const int existing = FindEffectPosition(name);
    if (existing >= 0) return existing;

    SEffect effect;
    effect.name = name;
    effect.dynamic = dynamic;
    effect.id = GetEffectCount();
    for (const SParamDesc& desc : descs) {
        const int paramId = RegisterParam(desc);
        if (paramId < 0) continue;  // reported; a value without id could never be matched
        SProgramParam value;
        value.Set(paramId, desc.semantic, desc.type, int(desc.size), MatchingParamData(desc), nullptr,
                  desc.texDesc);
        // The values are kept in order of parameter id, whatever the order of the descriptions.
        InsertParamById(effect.params, value);
    }
    m_effects.Insert(m_effects.end(), 1, effect);
    if (int(m_effects.Size()) != effect.id + 1) return -1;  // no room (reported by the vector)
    // The name is entered only after the effect is in the vector, so a failed insert leaves no
    // name that leads to a missing effect.
    m_effectIds.emplace(effect.name.GetText(), effect.id);
    return effect.id;
}

int CProgramManager::FindEffect(const char* name) const { return FindEffectPosition(name); }

// For callers that expect the effect to exist: a miss is reported, whereas FindEffect returns -1
// silently.
int CProgramManager::GetEffectId(const char* name) {
    const int id = FindEffectPosition(name);
    if (id >= 0) return id;
    NUK_ASSERT_RLS("effect not found: \"%s\"\n", name != nullptr ? name : "");
    return -1;
}

const SEffect* CProgramManager::GetEffect(int id) {
    const SEffect* effect = EffectById(id);
    if (effect == nullptr) NUK_ASSERT_RLS("effect: %i not found!\n", id);
    return effect;
}

const char* CProgramManager::GetEffectName(int id) {
    const SEffect* effect = GetEffect(id);
    return effect != nullptr ? effect->name.GetText() : nullptr;
}

void CProgramManager::BuildTogglables(const std::vector<int>& enabledIds, const std::vector<SProgramParam>& suggested,
                                      const std::vector<int>& disabledIds, std::vector<STogglableEffect>& out) {
    // Entries the caller already had in out stay untouched: sorting and matching start at this
    // position.
    const size_t first = out.size();
    // The first pass adds the enabled effects and the second the disabled ones; unknown ids are
    // left out of the result.
    for (int pass = 0; pass < 2; ++pass) {
        const bool enabled = pass == 0;
        for (int effectId : enabled ? enabledIds : disabledIds) {
            const SEffect* effect = GetEffect(effectId);
            if (effect == nullptr) continue;  // reported
            STogglableEffect togglable;
            togglable.effId = effectId;
            togglable.params = effect->params;
            togglable.enabled = enabled;
            out.push_back(togglable);
        }
    }
    // Enabled {5, 2} with disabled {3} comes out as 2, 3, 5. The sort is stable, so an id present
    // in both lists keeps its enabled entry in front.
    std::stable_sort(out.begin() + long(first), out.end(),
                     [](const STogglableEffect& a, const STogglableEffect& b) { return a.effId < b.effId; });

    // This return and the one below come before the shared table is written, so they leave nothing
    // to reset.
    if (suggested.empty()) return;
    bool anyParams = false;
    for (size_t t = first; t < out.size(); ++t) anyParams = anyParams || out[t].params.Size() != 0;
    if (!anyParams) {
        NUK_ASSERT_RLS("material suggested params, but the effects has none!\n");
        return;
    }
    // Each value goes to every effect that has its parameter (to the first value of that id in
    // the effect): the values are found by parameter id, one look per parameter of the effects
    // however many values there are. Values with no id are reported when read and match nothing.
    std::vector<int>& valueOf = m_suggestedValueOf;
    // The table is a member kept between calls and indexed by parameter id. It only grows here,
    // and on entry every element must be kNoValue, which the last loop of this method restores.
    if (valueOf.size() < size_t(GetParamCount())) valueOf.resize(size_t(GetParamCount()), kNoValue);
    // Null for a negative id or one beyond the table, so such a value is simply not matched.
    const auto slotOf = [&valueOf](int id) {
        return id >= 0 && size_t(id) < valueOf.size() ? &valueOf[size_t(id)] : nullptr;
    };
    // The last value of an id, as applying each in turn would leave it.
    for (size_t k = 0; k < suggested.size(); ++k)
        if (int* slot = slotOf(suggested[k].id)) *slot = int(k);
    // The factor 3 stands for the three loops over suggested: filling the table, warning about
    // unmatched values and resetting.
    CountEffectValueMatchWork(3 * suggested.size());
    for (size_t t = first; t < out.size(); ++t) {
        nuk::CVector<SProgramParam>& params = out[t].params;
        CountEffectValueMatchWork(params.Size());
        for (unsigned p = 0; p < params.Size(); ++p) {
            int* slot = slotOf(params[p].id);
            // Skips a parameter with no suggested value, and each repeat of an id within one
            // effect. The repeat test looks only at the previous entry, so it relies on params
            // being sorted by id.
            if (slot == nullptr || *slot == kNoValue || (p > 0 && params[p - 1].id == params[p].id)) continue;
            // A value can serve several effects. Value 2 is read as 2 by the first one and then
            // stored as -4; the next effect finds -4 and gets -2 - -4 = 2 again.
            const int k = *slot >= 0 ? *slot : kTakenValue - *slot;
            const SProgramParam& value = suggested[size_t(k)];
            params[p].Update(value.id, value.semantic, value.type, value.size, value.data, value.texAnim,
                             value.texDesc);
            *slot = kTakenValue - k;
        }
    }
    for (const SProgramParam& value : suggested) {
        if (value.id < 0) continue;
        // The mark is kept per id, not per value: if two suggested values share an id and an
        // effect has it, neither is reported, although only the later one was applied.
        const int* slot = slotOf(value.id);
        if (slot != nullptr && *slot <= kTakenValue) continue;
        const char* paramName = GetParamName(value.id);
        CConsole::Printf(ShaderConsole(), MT_WARNING, 0,
                         "material suggested a param: \"%s\" which is not in any of given effects!\n",
                         paramName != nullptr ? paramName : "");
    }
    // Only the entries touched by this call are cleared, so the cost follows the number of
    // suggested values and not the size of the table. An early return added above this loop would
    // leak marks into the next call.
    for (const SProgramParam& value : suggested)
        if (int* slot = slotOf(value.id)) *slot = kNoValue;
}

// =========================================================================================
// Parameters
// =========================================================================================

int CProgramManager::FindParamPosition(const char* name) const { return FindIdByName(m_paramIds, name); }

// Registers a parameter once per name. The same name with equal semantic, type and size gives the
// known id; if one of these differs, the result is -1 and the first registration stands.
int CProgramManager::RegisterParam(const SParamDesc& desc) {
    const int existing = FindParamPosition(desc.name.GetText());
    if (existing >= 0) {
        const SParamDesc& known = m_params[unsigned(existing)];
        if (known.semantic == desc.semantic && known.type == desc.type && known.size == desc.size) return known.id;
        NUK_ASSERT_RLS("parameter \"%s\" already exists with different settings!\n", desc.name.GetText());
        return -1;
    }
    // A vertex attribute with a wrong type or size is reported but still registered.
    if (IsVertexAttribSemantic(desc.semantic)) {
        if (desc.type != PPT_float) NUK_ASSERT_RLS("type must be float\n");
        if (desc.size > 4) NUK_ASSERT_RLS("size must be <= 4\n");
    }
    SParamDesc copy(desc);
    // The id equals the position in m_params, so GetParam can index with it directly.
    copy.id = GetParamCount();
    m_params.Insert(m_params.end(), 1, copy);
    if (int(m_params.Size()) != copy.id + 1) return -1;  // no room (reported by the vector)
    m_paramIds.emplace(copy.name.GetText(), copy.id);
    return copy.id;
}

int CProgramManager::FindParam(const char* name, int semantic, int type, int size) {
    const int position = FindParamPosition(name);
    if (position < 0) return -1;
    const SParamDesc& desc = m_params[unsigned(position)];
    // A negative size is ruled out before the cast, which would turn -1 into a huge unsigned
    // number. A mismatch is not reported here, unlike in RegisterParam.
    if (desc.semantic != semantic || desc.type != type || size < 0 || desc.size != unsigned(size)) return -1;
    return desc.id;
}

int CProgramManager::GetParamId(const char* name) { return FindParamPosition(name); }

const SParamDesc* CProgramManager::GetParam(int id) {
    if (id < 0 || id >= GetParamCount()) {
        NUK_ASSERT_RLS("parameter: %i not found!\n", id);
        return nullptr;
    }
    return &m_params[unsigned(id)];
}

const char* CProgramManager::GetParamName(int id) {
    const SParamDesc* desc = GetParam(id);
    return desc != nullptr ? desc->name.GetText() : nullptr;
}

// =========================================================================================
// Combinations, shaders and programs
// =========================================================================================

int CProgramManager::FindProgram(const std::vector<int>& enabledIds, const std::vector<SProgramParam>& suggested,
                                 const std::vector<int>& disabledIds, std::vector<STogglableEffect>& out) {
    // The disabled effects appear in out for the caller, but the program is chosen from the
    // enabled ids alone.
    BuildTogglables(enabledIds, suggested, disabledIds, out);
    return FindCombinationProgram(enabledIds);
}

// Takes the first group that contains every requested effect, so the order of the groups matters:
// with {1, 2, 5} before {2, 5, 7}, a request for {2, 5} selects the first. The ids must be sorted
// ascending, because std::includes requires it of both ranges. The returned program carries one
// usage for the caller to release.
int CProgramManager::FindEffComb(const std::vector<int>& effectIds) {
    KESTLE_PROFILE_ZONE("ProgMan_FindEffComb");
    const SEffectCombination* found = nullptr;
    for (const SEffectCombination& combination : m_effectCombinations) {
        // A group that named an undeclared effect (id -1, sorted first) is never selected.
        if (!combination.effectIds.empty() && combination.effectIds.front() < 0) continue;
        if (std::includes(combination.effectIds.begin(), combination.effectIds.end(), effectIds.begin(),
                          effectIds.end())) {
            found = &combination;
            break;
        }
    }
    // The failure is stored as a program without shaders under these effect ids, so asking again
    // finds that entry instead of adding another.
    if (found == nullptr) return GetProgram(std::vector<int>(), effectIds, -1, true);

    const int sfi = found->sourceFilesIndex;
    if (sfi < 0 || size_t(sfi) >= m_sourceFiles.size()) {
        NUK_ASSERT_RLS("sfi < sourceFiles.size()");
        return GetProgram(std::vector<int>(), effectIds, -1, true);
    }
    std::vector<int> shaderIds;
    const SSourceFiles& files = m_sourceFiles[size_t(sfi)];
    // The defines are the effects asked for, not the whole group, so one file can give many
    // shaders that differ only in their defines.
    for (size_t f = 0; f < files.vertexFiles.size(); ++f) shaderIds.push_back(GetShader(1, sfi, int(f), effectIds));
    for (size_t f = 0; f < files.fragmentFiles.size(); ++f)
        shaderIds.push_back(GetShader(2, sfi, int(f), effectIds));
    // GetShader answers -1 for a shader that could not be stored; the program is built from the
    // rest.
    shaderIds.erase(std::remove(shaderIds.begin(), shaderIds.end(), -1), shaderIds.end());

    // For a new program a fresh shader goes from usage 1 (GetShader) to 2 here, and back to 1 with
    // the release below. If no program could be stored, that same release drops the shader to 0
    // and frees it.
    const int programId = GetProgram(shaderIds, effectIds, -1, false);
    // The program holds its own usage of each shader.
    for (int shaderId : shaderIds) ReleaseShader(shaderId);
    return programId;
}

// Returns a shader with one usage added for the caller, who must give it back with ReleaseShader.
// Defines are compared in order, so {1, 2} and {2, 1} are different shaders.
int CProgramManager::GetShader(int kind, int sfi, int fileIndex, const std::vector<int>& effectIds) {
    KESTLE_PROFILE_ZONE("ProgMan_GetShader_sfif");
    const int found = m_shaderIndex.FindLowest(ShaderKey(kind, sfi, fileIndex, effectIds), [&](int id) {
        const SShader* shader = IsShaderIdValid(id) ? m_shaders[unsigned(id)] : nullptr;
        if (shader == nullptr) return false;
        // LoadShader stores an empty set as null, so a null here has to match an empty request.
        const bool sameDefines = shader->defines == nullptr ? effectIds.empty() : *shader->defines == effectIds;
        return shader->usage >= 1 && shader->sfi == sfi && shader->fileIndex == fileIndex && shader->kind == kind &&
               sameDefines;
    });
    if (found >= 0) {
        ++m_shaders[unsigned(found)]->usage;
        return found;
    }
    return LoadShader(kind, sfi, fileIndex, -1, &effectIds);
}

const std::string* CProgramManager::GetShaderFileName(const SShader& shader) const {
    if (shader.sfi < 0 || size_t(shader.sfi) >= m_sourceFiles.size()) return nullptr;
    const SSourceFiles& files = m_sourceFiles[size_t(shader.sfi)];
    // Every kind other than 1 reads the fragment list, so a caller that cares about the kind has
    // to check it first, as LoadShader does.
    const std::vector<std::string>& list = shader.kind == 1 ? files.vertexFiles : files.fragmentFiles;
    if (shader.fileIndex < 0 || size_t(shader.fileIndex) >= list.size()) return nullptr;
    return &list[size_t(shader.fileIndex)];
}

// Each effect's name becomes a macro, in the order of the ids: effects named fog and glow give
// "#define fog" and "#define glow" on lines of their own.
std::string CProgramManager::BuildPrologue(const std::vector<int>* effectIds) {
    std::string prologue;
    if (m_atiElementArray) prologue += "#define ati\n";
    if (effectIds == nullptr) return prologue;
    for (int effectId : *effectIds) {
        const char* name = GetEffectName(effectId);
        if (name == nullptr) continue;  // reported
        prologue += "#define ";
        prologue += name;
        prologue += "\n";
    }
    return prologue;
}

// Creates a shader with usage 1, or replaces the one at desiredId. A bad index, an unknown kind or
// an unreadable file still yields a stored shader, just without a compiled object, so a valid id
// does not mean that the shader compiled.
int CProgramManager::LoadShader(int kind, int sfi, int fileIndex, int desiredId, const std::vector<int>* effectIds) {
    SShader* shader = new SShader;
    if (shader == nullptr) return -1;
    shader->usage = 1;
    shader->sfi = sfi;
    shader->fileIndex = fileIndex;
    shader->kind = kind;
    // The shader owns this copy, and FreeShader deletes it.
    if (effectIds != nullptr && !effectIds->empty()) shader->defines = new std::vector<int>(*effectIds);

    // Only a new shader is put off; one loaded in place of another is read and compiled at once,
    // even with delayed loading on.
    if (m_delayedLoading && desiredId == -1) {
        shader->loadPending = true;
    } else {
        // Stays null when one of the checks below fails, which skips reading and compiling.
        const std::string* fileName = nullptr;
        if (sfi < 0 || size_t(sfi) >= m_sourceFiles.size()) {
            NUK_ASSERT_RLS("sfi < sourceFiles.size()");
        } else if (kind == 1 && (fileIndex < 0 || size_t(fileIndex) >= m_sourceFiles[size_t(sfi)].vertexFiles.size())) {
            NUK_ASSERT_RLS("f < sourceFiles[sfi].vertexFiles.size()");
        } else if (kind == 2 &&
                   (fileIndex < 0 || size_t(fileIndex) >= m_sourceFiles[size_t(sfi)].fragmentFiles.size())) {
            NUK_ASSERT_RLS("f < sourceFiles[sfi].fragmentFiles.size()");
        } else if (kind != 1 && kind != 2) {
            NUK_ASSERT_RLS("unknown shader type:%i\n", kind);
        } else {
            fileName = GetShaderFileName(*shader);
        }
        if (fileName != nullptr) {
            const std::string* source = GetSource(*fileName);
            const std::string prologue = BuildPrologue(shader->defines);
            CConsole::Printf(ShaderConsole(), MT_INFO, 1, "loading shader from file: \"%s\" with\n%s",
                             fileName->c_str(), prologue.c_str());
            // A source that cannot be read gets no GL object.
            if (source != nullptr) CompileShader(*shader, prologue, *source);
        }
    }
    return StoreShader(shader, desiredId);
}

// Null defines get the key of an empty list, the same key GetShader computes for a request without
// effects.
size_t CProgramManager::ShaderKeyOf(const SShader& shader) {
    static const std::vector<int> none;
    return ShaderKey(shader.kind, shader.sfi, shader.fileIndex, shader.defines != nullptr ? *shader.defines : none);
}

int CProgramManager::StoreShader(SShader* shader, int desiredId) {
    // The old entry has to go first: its key is computed from the old shader, which StoreInSlot
    // deletes. With desiredId -1 there is nothing to remove.
    if (IsShaderIdValid(desiredId)) m_shaderIndex.Remove(ShaderKeyOf(*m_shaders[unsigned(desiredId)]), desiredId);
    const int id = StoreInSlot(m_shaders, shader, desiredId, [this](SShader* s) { FreeShader(s); },
                               "desiredId >= 0 && desiredId < shaders.Size()");
    if (id >= 0) m_shaderIndex.Add(ShaderKeyOf(*m_shaders[unsigned(id)]), id);
    return id;
}

// Reads a file once and answers from the cache afterwards. The text belongs to the cache, which
// ReloadPrograms empties, so the pointer must not be kept. A failed read is not cached and is
// tried again on the next request.
const std::string* CProgramManager::GetSource(const std::string& fileName) {
    for (const SCachedSource& cached : m_sourceCache)
        if (cached.fileName == fileName) return &cached.text;

    nuk::CVirtualFileSystem* vfs = g_vfs;
    const int fd = vfs != nullptr ? OpenInputFile(vfs, fileName.c_str()) : -1;
    if (fd < 0) {
        NUK_ASSERT_RLS("Can't open file: \"%s\"\n", fileName.c_str());
        return nullptr;
    }
    const long length = vfs->Length(fd);
    std::string text;
    int read = 0;
    // An empty, unmeasurable or oversized file skips the read, leaves read at 0 and ends in the
    // same report as a failed read.
    if (length > 0 && length <= kMaxSourceBytes) {
        text.resize(size_t(length));
        read = vfs->Read(fd, text.data(), unsigned(length));
        // After a short read only the bytes that arrived are kept, without the zeros that resize
        // put in.
        text.resize(read > 0 ? size_t(read) : 0);
    }
    // Closed before the result is judged, so the failure path gives the descriptor back too.
    vfs->Close(fd);
    if (read < 1) {
        NUK_ASSERT_RLS("Can't read from file: \"%s\"\n", fileName.c_str());
        return nullptr;
    }
    if (m_sourceCache.size() >= kSourceCacheWarning) NUK_ASSERT_RLS("sourceCache.size() < 60");
    m_sourceCache.push_back({fileName, std::move(text)});
    return &m_sourceCache.back().text;
}

// Returns a program with one usage for the caller. With desiredId -1 an equal program is shared;
// with another id a new one is always built to take that slot. Shader and effect lists are
// compared in order.
int CProgramManager::GetProgram(const std::vector<int>& shaderIds, const std::vector<int>& effectIds, int desiredId,
                                bool badCombination) {
    KESTLE_PROFILE_ZONE("ProgMan_GetProgram_sh_eff_des_bc");
    if (desiredId == -1) {
        const int found = m_programIndex.FindLowest(HashProgramFields(shaderIds, effectIds), [&](int id) {
            const SProgram* program = HoldsProgram(id) ? m_programs[unsigned(id)] : nullptr;
            return program != nullptr && program->shaderIds == shaderIds && program->effectIds == effectIds;
        });
        if (found >= 0) {
            ++m_programs[unsigned(found)]->usage;
            return found;
        }
    }

    SProgram* program = new SProgram;
    if (program == nullptr) return -1;
    program->linkPending = m_delayedLoading;
    bool hasShader = false;
    for (int shaderId : shaderIds) {
        const SShader* shader = IsShaderIdValid(shaderId) ? m_shaders[unsigned(shaderId)] : nullptr;
        hasShader = hasShader || (shader != nullptr && (shader->kind == 1 || shader->kind == 2));
    }
    // A bad combination takes no shader usages, even if shader ids are passed.
    if (badCombination) {
        program->progType = PT_badEffectCombination;
    } else if (!hasShader) {
        program->progType = PT_none;
    } else {
        // Without usable GLSL the program still holds its shaders but counts as PT_none, so
        // IsProgramWorking answers false.
        program->progType = m_glslUsable ? PT_GLSL : PT_none;
        for (int shaderId : shaderIds)
            if (IsShaderIdValid(shaderId)) {
                // The usage is taken before StoreProgram can free an old program with the same
                // shaders; otherwise they could drop to 0 and be deleted in between.
                ++m_shaders[unsigned(shaderId)]->usage;
                // Ids that are not live are dropped: a request for {3, 9} where 9 is gone is
                // stored and indexed as {3}.
                program->shaderIds.push_back(shaderId);
            }
        // A replacement is linked at once even with delayed loading, which holds back new programs
        // only.
        if (m_glslUsable && !(m_delayedLoading && desiredId == -1)) {
            LinkProgram(*program);
            program->linkPending = false;
        }
    }
    program->effectIds = effectIds;
    // This counts for a new program; in a replacement StoreInSlot overwrites it with the old
    // usage.
    program->usage = 1;
    return StoreProgram(program, desiredId);
}

int CProgramManager::StoreProgram(SProgram* program, int desiredId) {
    // A program is found by what it holds, which may be less than it was asked for with.
    if (HoldsProgram(desiredId)) {
        const SProgram& old = *m_programs[unsigned(desiredId)];
        // Must come before StoreInSlot, which frees the old program and with it the lists that
        // make up the key.
        m_programIndex.Remove(HashProgramFields(old.shaderIds, old.effectIds), desiredId);
    }
    const int id = StoreInSlot(m_programs, program, desiredId, [this](SProgram* p) { FreeProgram(p); },
                               "desiredId >= 0 && desiredId < programs.Size()");
    if (id >= 0) {
        const SProgram& stored = *m_programs[unsigned(id)];
        m_programIndex.Add(HashProgramFields(stored.shaderIds, stored.effectIds), id);
    }
    return id;
}

// Gives back the program's shader usages, which may delete shaders. It changes neither the slots
// nor the index, so the caller must have taken the program out of both.
void CProgramManager::FreeProgram(SProgram* program) {
    if (program == nullptr) return;
    DeleteProgramObject(*program);
    for (int shaderId : program->shaderIds) ReleaseShader(shaderId);
    delete program;
}

void CProgramManager::FreeShader(SShader* shader) {
    if (shader == nullptr) return;
    DeleteShaderObject(*shader);
    delete shader->defines;
    delete shader;
}

// Valid means that the slot is live now. Slots are reused, so an id kept after its last release
// may come to name another shader.
bool CProgramManager::IsShaderIdValid(int id) const {
    return id >= 0 && unsigned(id) < m_shaders.SlotCount() && m_shaders.IsSet(unsigned(id));
}

bool CProgramManager::HoldsProgram(int id) const {
    return id >= 0 && unsigned(id) < m_programs.SlotCount() && m_programs.IsSet(unsigned(id));
}

bool CProgramManager::IsProgramIdValid(int id) const { return HoldsProgram(id); }

// Judges by type alone: a GLSL program whose link is still pending counts as working.
bool CProgramManager::IsProgramWorking(int id) const {
    if (!IsProgramIdValid(id)) {
        NUK_ASSERT_RLS("invalid id:%i\n", id);
        return false;
    }
    const int type = m_programs[unsigned(id)]->progType;
    return type != PT_none && type != PT_badEffectCombination;
}

bool CProgramManager::IsBadEffectCombination(int id) const {
    if (!IsProgramIdValid(id)) {
        NUK_ASSERT_RLS("invalid id:%i\n", id);
        return false;
    }
    return m_programs[unsigned(id)]->progType == PT_badEffectCombination;
}

// The list lives inside the program, so the pointer dies when the program is deleted or replaced
// by a reload.
const std::vector<int>* CProgramManager::GetProgramEffects(int id) const {
    return IsProgramIdValid(id) ? &m_programs[unsigned(id)]->effectIds : nullptr;
}

unsigned CProgramManager::GetProgramObject(int id) const {
    return IsProgramIdValid(id) ? m_programs[unsigned(id)]->object : 0;
}

int CProgramManager::GetProgramUsage(int id) const { return IsProgramIdValid(id) ? m_programs[unsigned(id)]->usage : 0; }

// Answers -1 for an unknown id, which sets it apart from a program of type PT_none.
int CProgramManager::GetProgramType(int id) const {
    return IsProgramIdValid(id) ? m_programs[unsigned(id)]->progType : -1;
}

const std::vector<int>* CProgramManager::GetProgramShaders(int id) const {
    return IsProgramIdValid(id) ? &m_programs[unsigned(id)]->shaderIds : nullptr;
}

const char* CProgramManager::GetShaderFile(int id) const {
    const std::string* fileName = IsShaderIdValid(id) ? GetShaderFileName(*m_shaders[unsigned(id)]) : nullptr;
    return fileName != nullptr ? fileName->c_str() : nullptr;
}

bool CProgramManager::IsShaderLoadPending(int id) const {
    return IsShaderIdValid(id) && m_shaders[unsigned(id)]->loadPending;
}

unsigned CProgramManager::GetShaderObject(int id) const { return IsShaderIdValid(id) ? m_shaders[unsigned(id)]->object : 0; }

int CProgramManager::GetShaderUsage(int id) const { return IsShaderIdValid(id) ? m_shaders[unsigned(id)]->usage : 0; }

// Forgets the last applied values without touching the usage, unlike ReleaseProgram.
void CProgramManager::InvalidateProgramParams(int progId) {
    if (IsProgramIdValid(progId)) m_programs[unsigned(progId)]->lastApplied = nullptr;
}

bool CProgramManager::ReleaseProgram(int progId) {
    if (!IsProgramIdValid(progId)) return false;
    SProgram* program = m_programs[unsigned(progId)];
    // Usage stops at 0 and the program is not deleted here: GetProgram can still find it and raise
    // the usage again until DeleteUnusedPrograms runs.
    if (program->usage > 0) --program->usage;
    // The last applied values may belong to the holder that lets go: forget them, so that
    // the program never reads a vector that is gone.
    program->lastApplied = nullptr;
    return true;
}

// Unlike a program, a shader is deleted as soon as its last usage goes, and its id is invalid from
// then on.
bool CProgramManager::ReleaseShader(int shaderId) {
    if (!IsShaderIdValid(shaderId)) return false;
    SShader* shader = m_shaders[unsigned(shaderId)];
    if (--shader->usage > 0) return true;
    // The key is read from the shader's fields, so the index entry is removed while the shader
    // still exists.
    m_shaderIndex.Remove(ShaderKeyOf(*shader), shaderId);
    m_shaders.Detach(unsigned(shaderId));
    // A wrong kind is only reported; the shader is freed all the same.
    if (shader->kind != 1 && shader->kind != 2) NUK_ASSERT_RLS("wrong shader type!\n");
    FreeShader(shader);
    return true;
}

void CProgramManager::DeleteUnusedPrograms() {
    for (unsigned i = 0; i < m_programs.SlotCount(); ++i) {
        SProgram* program = m_programs.IsSet(i) ? m_programs[i] : nullptr;
        if (program == nullptr || program->usage > 0) continue;
        // The index entry goes first, since FreeProgram deletes the lists its key is made from.
        // Freeing a program may empty shader slots but not other program slots, so the walk can go
        // on.
        m_programIndex.Remove(HashProgramFields(program->shaderIds, program->effectIds), int(i));
        FreeProgram(m_programs.Detach(i));
    }
}

// Rebuilds shaders and programs in their own slots, so the ids and usages that callers hold stay
// good. Entries that are still pending are skipped, as they have not been built yet.
void CProgramManager::ReloadPrograms() {
    // Without this the shaders would be compiled again from the old cached text instead of the
    // files.
    m_sourceCache.clear();
    for (unsigned i = 0; i < m_shaders.SlotCount(); ++i) {
        SShader* shader = m_shaders.IsSet(i) ? m_shaders[i] : nullptr;
        if (shader == nullptr || shader->loadPending) continue;
        if (m_delayedLoading) {
            shader->loadPending = true;
        } else {
            // LoadShader deletes the old shader together with its defines, so it is handed a copy.
            const std::vector<int> defines = shader->defines != nullptr ? *shader->defines : std::vector<int>();
            LoadShader(shader->kind, shader->sfi, shader->fileIndex, int(i), &defines);
        }
    }
    // Programs come after the shaders so that they link against the newly compiled ones. Only GLSL
    // programs have something to link.
    for (unsigned i = 0; i < m_programs.SlotCount(); ++i) {
        SProgram* program = m_programs.IsSet(i) ? m_programs[i] : nullptr;
        if (program == nullptr || program->progType != PT_GLSL || program->linkPending) continue;
        if (m_delayedLoading) {
            program->linkPending = true;
        } else {
            // The old program is deleted inside GetProgram, which takes these lists by reference,
            // so they are copied first.
            const std::vector<int> shaderIds = program->shaderIds;
            const std::vector<int> effectIds = program->effectIds;
            // A shader used by this program alone goes from usage 1 to 2 when the new program
            // takes it, and back to 1 when the old one is freed.
            GetProgram(shaderIds, effectIds, int(i), false);
        }
    }
}
