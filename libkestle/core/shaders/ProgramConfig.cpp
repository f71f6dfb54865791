// The program manager's files: the effect-list index, the effect lists, and the effect
// section that materials carry after "PROGRAM".

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "NUK/Assert.h"
#include "libkestle/core/app/Console.h"
#include "libkestle/core/shaders/EffectListReader.h"
#include "libkestle/core/shaders/ProgramManager.h"
#include "libkestle/core/shaders/SamplerTexAnim.h"
#include "libkestle/core/shaders/ShaderStreams.h"
#include "libkestle/core/streams/KeywordPlaces.h"
#include "libkestle/core/streams/Loader.h"
#include "libkestle/core/streams/SaveStream.h"

namespace {

// Effect list keywords after the common ones.
enum {
    kl_vertexShader = kl_commonCount + 1,
    kl_fragmentShader,
    kl_shadersEnd,
    kl_effectCombinationEnd,  // in the table, accepted nowhere (so is kl_effectCombination)
    kl_effectCombinationsEnd,
    kl_dynamic,
    kl_effectGroup,
    kl_effectGroupEnd,
    kl_count = kl_effectGroupEnd
};
constexpr auto kListWords = MakeEffectListWords(
    {"VERTEX_SHADER", "FRAGMENT_SHADER", "SHADERS_END", "EFFECT_COMBINATION_END", "EFFECT_COMBINATIONS_END", "DYNAMIC",
     "EFFECT_GROUP", "EFFECT_GROUP_END"});
static_assert(kListWords.size() == kl_count);
const int kListIds[kl_count] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21};

// Effect section keywords; their ids differ from the effect list's.
enum {
    ks_effect = 1,
    ks_parametersBegin,
    ks_parameter,
    ks_endOfParameters,
    ks_endOfProgram,
    ks_enabled,
    ks_disabled,
    ks_count = ks_disabled
};
const char* const kSectionWords[ks_count] = {"EFFECT",         "PARAMETERS_BEGIN", "PARAMETER", "END_OF_PARAMETERS",
                                             "END_OF_PROGRAM", "ENABLED",          "DISABLED"};
const int kSectionIds[ks_count] = {1, 2, 3, 4, 5, 6, 7};

void InstallListKeywords(LoadStream* s) { s->SetKeywordIds(kListWords.data(), kListIds, nullptr, kl_count); }

// The shader kinds of a SHADERS block.
constexpr int kShaderVertex = 1;
constexpr int kShaderFragment = 2;

int ShaderKindOfKey(int key) {
    return key == kl_vertexShader ? kShaderVertex : key == kl_fragmentShader ? kShaderFragment : 0;
}

// This build's list: declarations may be DYNAMIC; EFFECT_GROUP joins effects to GLSL sources.
const SEffectListGrammar kListGrammar = {.installKeywords = &InstallListKeywords,
                                         .shadersEnd = kl_shadersEnd,
                                         .combinationsEnd = kl_effectCombinationsEnd,
                                         .dynamic = kl_dynamic,
                                         .entry = kl_effectGroup,
                                         .entryEnd = kl_effectGroupEnd,
                                         .entryName = "EFFECT_GROUP",
                                         .shaderKind = &ShaderKindOfKey};
void InstallSectionKeywords(LoadStream* s) { s->SetKeywordIds(kSectionWords, kSectionIds, nullptr, ks_count); }
void InstallSectionKeywords(SaveStream* s) { s->SetKeywordIds(kSectionWords, kSectionIds, nullptr, ks_count); }

// Whether value holds what read gave (settings, data bytes and inline descriptor).
bool HoldsReadValue(const SProgramParam& value, const SParamDesc& read) {
    if (value.semantic != read.semantic || value.type != read.type || value.size != int(read.size)) return false;
    const void* data = MatchingParamData(read);
    const unsigned bytes = data != nullptr ? read.byteSize : 0;
    if ((value.data != nullptr && value.byteSize != 0) != (bytes != 0)) return false;
    if (bytes != 0 && (value.byteSize != bytes || std::memcmp(value.data, data, bytes) != 0)) return false;
    return TexDescsEqual(value.texDesc, read.texDesc);
}

void SortUnique(std::vector<int>& ids) {
    std::sort(ids.begin(), ids.end());
    ids.erase(std::unique(ids.begin(), ids.end()), ids.end());
}

}  // namespace

// =========================================================================================
// Effect-list index
// =========================================================================================

int CProgramManager::Load(const char* directory, const char* name) {
    const std::string path = std::string(directory != nullptr ? directory : m_defaultDirectory.c_str()) +
                             (name != nullptr ? name : m_defaultListName.c_str()) + m_listExtension;
    std::unique_ptr<LoadStream> s(OpenLoadStream(nullptr, path.c_str()));
    if (!s) {
        NUK_ASSERT_RLS("can't open %s\n", path.c_str());
        return -1;
    }
    CConsole::Printf(ShaderConsole(), MT_INFO, 1, "loading: \"%s\"\n", path.c_str());
    // Each entry is a file name as it stands, not joined to the index's directory.
    for (const char* entry = s->GetString(); entry != nullptr; entry = s->GetString()) {
        const std::string fileName(entry);
        LoadConfig(fileName.c_str());
    }
    s.reset();

    m_tangentParamId = FindParam("tangent", PPS_vertexAttribTangent, PPT_float, 4);
    if (m_tangentParamId == -1) NUK_ASSERT_RLS("tangentParamId != -1");
    return 0;
}

// =========================================================================================
// Effect list
// =========================================================================================

int CProgramManager::LoadConfig(const char* fileName) {
    SEffectListFrame frame{kListGrammar,
                           [this](const char* name, bool dynamic, std::vector<SParamDesc>& params) {
                               AddEffect(name, dynamic, params);
                           },
                           [this](LoadStream* s) { return ReadEffectGroup(s); }};
    return ReadEffectListFile(fileName, frame);
}

int CProgramManager::ReadEffectGroup(LoadStream* s) {
    std::vector<int> effectIds;
    SSourceFiles files;
    const int result = ReadEffectListEntry(
        s, kListGrammar,
        // An undeclared name is kept as -1: the group can then never be selected.
        [&](const char* effectName) { effectIds.push_back(GetEffectId(effectName)); },
        [&](int kind, const char* fileName) {
            (kind == kShaderVertex ? files.vertexFiles : files.fragmentFiles).push_back(fileName);
        });
    if (result != 0) return -1;
    m_sourceFiles.push_back(files);
    std::sort(effectIds.begin(), effectIds.end());
    m_effectCombinations.push_back({effectIds, int(m_sourceFiles.size()) - 1});
    return 0;
}

// =========================================================================================
// Effect section
// =========================================================================================

int CProgramManager::LoadEffectSection(LoadStream* s, std::vector<SProgramParam>& values,
                                       std::vector<int>& enabledIds, std::vector<int>& disabledIds,
                                       SKeptEffectSection* kept) {
    InstallSectionKeywords(s);
    std::vector<std::string> enabledNames;
    std::vector<std::string> disabledNames;
    long long putBackPlace = -1;  // where a keyword put back after an effect's name stood
    for (;;) {
        const int key = s->GetKey();
        const long long place = putBackPlace >= 0 ? putBackPlace : s->LastReadStart();
        putBackPlace = -1;
        switch (key) {
        case ks_effect: {
            const char* text = s->GetString();
            if (text == nullptr) {
                ReportTruncated(s, "PROGRAM");
                return -1;
            }
            std::string name(text);
            const int state = s->GetKey();
            if (state == ks_disabled) {
                disabledNames.push_back(name);
            } else {
                if (state != ks_enabled) {
                    s->PutBack();
                    putBackPlace = s->LastReadStart();
                }
                enabledNames.push_back(name);
            }
            if (kept != nullptr) kept->effects.push_back({name, state != ks_disabled, place});
            break;
        }
        case ks_parametersBegin:
            if (ReadEffectSectionParams(s, values, kept) != 0) return -1;
            break;
        case ks_endOfProgram: {
            const std::string* unknown = AppendEffectIds(enabledNames, enabledIds);
            const std::string* unknownDisabled = AppendEffectIds(disabledNames, disabledIds);
            if (unknown == nullptr) unknown = unknownDisabled;
            if (unknown != nullptr && kept != nullptr) {
                // Like a texture whose image is missing: what the list cannot take is kept, and
                // each line naming an effect the list lacks is named where it stands.
                for (const SKeptEffectSection::SEntry& line : kept->effects)
                    if (FindEffectPosition(line.name.c_str()) < 0)
                        s->NoteDroppedInput(di_unknownEffect, line.name.c_str(), line.place);
                kept->keep = true;
            }
            return 0;
        }
        default:
            if (EndedIn(s, key, "PROGRAM")) return -1;
            s->NoteDroppedInput(di_lost);
            NUK_ASSERT_RLS("unexpected error near \"%s\"\n", s->GetTokenBuffer());
            break;
        }
    }
}

int CProgramManager::ReadEffectSectionParams(LoadStream* s, std::vector<SProgramParam>& values,
                                             SKeptEffectSection* kept) {
    for (;;) {
        const int key = s->GetKey();
        if (key == ks_endOfParameters) return 0;
        if (key == ks_parameter) {
            // A value is named by its name: its place is that of the NAME giving it.
            long long place = s->LastReadStart();
            SParamDesc desc;
            long long namePlace = -1;
            const int result = desc.LoadFromStream(s, &namePlace);
            if (namePlace >= 0) place = namePlace;
            InstallSectionKeywords(s);
            if (result < 0) return -1;
            if (result > 0) continue;  // refused value (noted): the effect's default stays
            const int id = FindParam(desc.name.GetText(), desc.semantic, desc.type, int(desc.size));
            if (id == -1) NUK_ASSERT_RLS("program param not found: \"%s\"\n", desc.name.GetText());
            if (kept != nullptr) {
                kept->values.push_back(desc);
                kept->values.back().id = id;
                kept->valuePlaces.push_back(place);
                if (id == -1) {
                    s->NoteDroppedInput(di_unknownParameter, desc.name.GetText(), place);
                    kept->keep = true;
                }
            }
            values.emplace_back();
            values.back().Set(id, desc.semantic, desc.type, int(desc.size), MatchingParamData(desc), nullptr,
                              desc.texDesc);
            continue;
        }
        if (EndedIn(s, key, "PROGRAM")) return -1;
        s->NoteDroppedInput(di_lost);
        NUK_ASSERT_RLS("unexpected error near \"%s\"\n", s->GetTokenBuffer());
    }
}

const std::string* CProgramManager::AppendEffectIds(const std::vector<std::string>& names, std::vector<int>& ids) {
    const std::string* firstUnknown = nullptr;
    for (const std::string& name : names) {
        const int id = FindEffectPosition(name.c_str());
        if (id < 0) {
            NUK_ASSERT_RLS("unsupported effect: %s\n", name.c_str());
            if (firstUnknown == nullptr) firstUnknown = &name;
            continue;
        }
        ids.push_back(id);
    }
    SortUnique(ids);
    return firstUnknown;
}

void CProgramManager::NoteEffectSectionLeftOut(LoadStream* s, const SKeptEffectSection& section,
                                               const std::vector<int>& enabledIds,
                                               const std::vector<int>& disabledIds,
                                               const std::vector<SProgramParam>& values) {
    // A section kept as read goes back line for line.
    if (section.keep) return;
    const auto dynamicEffect = [this](int id) {
        const SEffect* effect = EffectById(id);
        return effect != nullptr && effect->dynamic;
    };

    // An effect is written once, switched on when any line (or the material's default
    // effect) switches it on, else off; a dynamic one not at all. So when an effect is on,
    // each line that switches it off goes: one before the effect's first line that switches
    // it on as a keyword given again whose last value is kept, one after it as one whose
    // first value is kept; with no such line, as a value the material's default replaces.
    const std::vector<SKeptEffectSection::SEntry>& lines = section.effects;
    struct SEffectLines {
        bool on = false;                             // the material switches the effect on
        bool onLine = false;                         // a line switches the effect on
        bool onRead = false;                         // such a line was read
        CGivenKeyword untilOn;                       // the lines up to the first on
        CGivenKeyword fromOn{EKeptValue::first};     // the lines from the first on
    };
    std::unordered_map<int, SEffectLines> effects;
    std::vector<int> ids(lines.size(), -1);
    CountEffectValueMatchWork(2 * lines.size() + enabledIds.size());
    for (size_t i = 0; i < lines.size(); ++i) {
        ids[i] = FindEffect(lines[i].name.c_str());
        if (ids[i] >= 0) effects[ids[i]].onLine |= lines[i].enabled;
    }
    // Each effect in one look, however many effects the lines and the material name.
    for (int id : enabledIds) {
        const auto named = effects.find(id);
        if (named != effects.end()) named->second.on = true;
    }
    std::vector<SGivenAgainPlace> replaced;
    for (size_t i = 0; i < lines.size(); ++i) {
        const int id = ids[i];
        if (id < 0) continue;
        const SKeptEffectSection::SEntry& line = lines[i];
        if (dynamicEffect(id)) {
            s->NoteDroppedInput(di_runTimeOnly, line.name.c_str(), line.place);
            continue;
        }
        SEffectLines& effect = effects[id];
        if (!effect.on) continue;  // off: no line switched it on, and none goes
        if (!effect.onLine) {
            if (!line.enabled) s->NoteDroppedInput(di_replacedValue, line.name.c_str(), line.place);
            continue;
        }
        CGivenKeyword& keyword = effect.onRead ? effect.fromOn : effect.untilOn;
        keyword.Given(line.place, line.name.c_str());
        keyword.Read(s, ValueBytes(line.enabled));
        if (line.enabled && !effect.onRead) {
            // The first line that switches it on ends the earlier lines and starts the later.
            effect.onRead = true;
            effect.untilOn.TakeReplaced(replaced);
            NoteGivenAgainPlaces(s, replaced);
            effect.fromOn.Given(line.place, line.name.c_str());
            effect.fromOn.Read(s, ValueBytes(line.enabled));
        }
    }

    // A value is written with each effect of the material that has its parameter, as the
    // material holds it (its first value of that parameter). What each parameter read is to
    // the material is found once, by its id: one look per value and per parameter of the
    // material's effects, however many of either.
    struct SParamUse {
        bool written = false;                        // an effect written with the material has it
        bool runTime = false;                        // a dynamic effect has it
        const SProgramParam* held = nullptr;
    };
    std::unordered_map<int, SParamUse> uses;
    CountEffectValueMatchWork(2 * section.values.size() + values.size());
    for (const SParamDesc& read : section.values)
        if (read.id >= 0) uses.try_emplace(read.id);
    if (uses.empty()) return;
    for (const std::vector<int>* list : {&enabledIds, &disabledIds}) {
        for (int effectId : *list) {
            const SEffect* effect = EffectById(effectId);
            if (effect == nullptr) continue;
            CountEffectValueMatchWork(effect->params.Size());
            for (const SProgramParam& param : effect->params) {
                const auto use = uses.find(param.id);
                if (use != uses.end()) (effect->dynamic ? use->second.runTime : use->second.written) = true;
            }
        }
    }
    for (const SProgramParam& value : values) {
        const auto use = uses.find(value.id);
        if (use != uses.end() && use->second.held == nullptr) use->second.held = &value;
    }
    for (size_t k = 0; k < section.values.size(); ++k) {
        const SParamDesc& read = section.values[k];
        const long long place = k < section.valuePlaces.size() ? section.valuePlaces[k] : -1;
        if (read.id < 0) continue;
        const SParamUse& use = uses[read.id];
        if (!use.written) {
            s->NoteDroppedInput(use.runTime ? di_runTimeOnly : di_unusedValue, read.name.GetText(), place);
            continue;
        }
        if (use.held != nullptr && !HoldsReadValue(*use.held, read))
            s->NoteDroppedInput(di_replacedValue, read.name.GetText(), place);
    }
}

void CProgramManager::SaveEffectSection(SaveStream* s, const std::vector<STogglableEffect>& togglables,
                                        const std::vector<CTexAnimBasic*>* texs) {
    InstallSectionKeywords(s);
    std::vector<const STogglableEffect*> written;
    for (const STogglableEffect& togglable : togglables) {
        const SEffect* effect = GetEffect(togglable.effId);
        if (effect == nullptr || effect->dynamic) continue;  // dynamic effects leave no trace
        written.push_back(&togglable);
        s->WriteKeyStringLine(ks_effect, effect->name);
        s->WriteKeyLine(togglable.enabled ? ks_enabled : ks_disabled);
    }

    s->WriteKeyLine(ks_parametersBegin);
    s->IncIndent();
    for (const STogglableEffect* togglable : written) {
        for (const SProgramParam& param : togglable->params) {
            s->WriteKeyLine(ks_parameter);
            int texIndex = -1;
            if (param.IsSampler()) {
                if (param.texAnim != nullptr) {
                    // A resolved sampler is written as the position of its animation in the
                    // material's list; one missing from it is written whole (inline form).
                    if (texs == nullptr) {
                        NUK_ASSERT_RLS("texs");
                    } else {
                        const auto found = std::find(texs->begin(), texs->end(), param.texAnim);
                        if (found == texs->end())
                            NUK_ASSERT_RLS("texAnim not found in material!\n");
                        else
                            texIndex = int(found - texs->begin());
                    }
                } else if (param.texDesc == nullptr) {
                    texIndex = param.GetTexIndex();
                }
            }
            param.SaveToStream(s, texIndex, this);
            InstallSectionKeywords(s);
        }
    }
    s->DecIndent();
    s->WriteKeyLine(ks_endOfParameters);
    s->WriteKeyLine(ks_endOfProgram);
}

void CProgramManager::SaveKeptEffectSection(SaveStream* s, const SKeptEffectSection& kept) {
    InstallSectionKeywords(s);
    for (const SKeptEffectSection::SEntry& entry : kept.effects) {
        s->WriteKeyStringLine(ks_effect, entry.name.c_str());
        s->WriteKeyLine(entry.enabled ? ks_enabled : ks_disabled);
    }
    s->WriteKeyLine(ks_parametersBegin);
    s->IncIndent();
    for (const SParamDesc& desc : kept.values) {
        s->WriteKeyLine(ks_parameter);
        SProgramParam value;
        value.Set(desc.id, desc.semantic, desc.type, int(desc.size), desc.data, nullptr, desc.texDesc);
        // A sampler read with an inline descriptor is written so again; any other as its index.
        const int texIndex = value.IsSampler() && value.texDesc == nullptr ? value.GetTexIndex() : -1;
        value.SaveToStreamAs(s, desc.name.GetText(), texIndex);
        InstallSectionKeywords(s);
    }
    s->DecIndent();
    s->WriteKeyLine(ks_endOfParameters);
    s->WriteKeyLine(ks_endOfProgram);
}
