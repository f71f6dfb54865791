// The older material-list reader, its default effect and the naming checks of its maps.

#include "legacy/LegacyMaterialManager.h"

#include <strings.h>

#include <algorithm>
#include <iterator>
#include <cstring>
#include <string>

#include "NUK/Assert.h"
#include "legacy/LegacyProgramManager.h"
#include "libkestle/core/materials/MaterialBlockReader.h"
#include "libkestle/core/materials/MaterialListFormat.h"
#include "libkestle/core/models/ModelConsole.h"
#include "libkestle/core/streams/Loader.h"
#include "libkestle/core/texanim/TexAnimDesc.h"
#include "libkestle/core/texanim/TexAnimManager.h"

namespace {

// The older grammar among the keywords the current one reads too: an entry needs its name;
// obsolete colours and a saturated destination factor are taken silently.
const SMaterialGrammar kGrammar = {
    .nameRequired = true, .reportObsolete = false, .reportSaturatedDestination = false};

// The text of name after its last separator, or null when it has none.
const char* AfterLast(const std::string& name, char separator) {
    // The pointer leads into name's own buffer, so it holds only while that string lives
    // unchanged. A separator at the very end gives an empty text, not null: "wall_" yields "",
    // "wall" yields null.
    const size_t at = name.rfind(separator);
    return at == std::string::npos ? nullptr : name.c_str() + at + 1;
}

// The sampler value of parameter name that desc uses for effectId: its own suggestion, else
// the effect's default. Null when neither holds one.
const SProgramParam* FindSampler(CProgramManager& programs, const SMaterialDesc& desc, int effectId, const char* name) {
    // A parameter name the programs do not know has the id -1 and can match no value.
    const int paramId = programs.GetParamId(name);
    if (paramId == -1) return nullptr;
    // The material's own values are searched first, so a suggestion hides the effect's default of
    // the same id.
    for (const SProgramParam& value : desc.suggestedParams)
        if (value.id == paramId) return &value;
    // The range check comes before GetEffect, so that an id of -1 or one past the effect count
    // ends as null.
    const SEffect* effect = effectId >= 0 && effectId < programs.GetEffectCount() ? programs.GetEffect(effectId) : nullptr;
    if (effect == nullptr) return nullptr;
    for (const SProgramParam& value : effect->params)
        if (value.id == paramId) return &value;
    return nullptr;
}

}  // namespace

// =========================================================================================
// Description helpers
// =========================================================================================

void AddMaterialEffectId(SMaterialDesc& desc, int effectId) {
    // The linear search keeps the list free of duplicates without needing it sorted; ids stay in
    // the order they were added until ResolveMaterialEffects sorts them.
    if (std::find(desc.enabledEffects.begin(), desc.enabledEffects.end(), effectId) == desc.enabledEffects.end())
        desc.enabledEffects.push_back(effectId);
}

// An effect name that is not found leaves desc as it was and tells the caller nothing. A caller
// that must know asks FindEffect itself, as AddParticleEffects does.
void AddMaterialEffectByName(CProgramManager& programs, SMaterialDesc& desc, const char* effectName) {
    const int id = programs.FindEffect(effectName);
    if (id != -1) AddMaterialEffectId(desc, id);
}

// Gives desc one value for the parameter called name: a suggestion already held under that name is
// updated in place, otherwise the parameter is registered with the programs and a new value is
// appended.
void SetMaterialProgramParam(CLegacyProgramManager& programs, SMaterialDesc& desc, const char* name, int semantic,
                             int type, int count, const void* data) {
    for (SProgramParam& value : desc.suggestedParams) {
        const char* valueName = value.id >= 0 ? programs.GetParamName(value.id) : nullptr;
        // Values are matched by name, not by id; one with a negative id has no name and is passed
        // over.
        if (valueName == nullptr || std::strcmp(valueName, name) != 0) continue;
        value.Update(value.id, semantic, type, count, data);
        return;
    }
    // The registration carries name and type but null data, so the material's value does not
    // become the registered one. A negative count is taken as 0, since the size is unsigned.
    SParamDesc registration;
    registration.Set(name, semantic, type, unsigned(std::max(count, 0)), nullptr);
    programs.RegisterParamValue(registration);
    SProgramParam value;
    // The id is known only after RegisterParamValue, so the value is built from the registration
    // and not from the arguments.
    value.Set(registration.id, registration.semantic, registration.type, int(registration.size), data);
    desc.suggestedParams.push_back(value);
}

// Brings the effect lists and the suggested values into a settled form: sorted, without
// duplicates, and with no effect both enabled and disabled. Enabled wins: enabled {5, 2, 5} with
// disabled {2, 7} becomes {2, 5} and {7}.
void ResolveMaterialEffects(CProgramManager& programs, SMaterialDesc& desc) {
    // A material without effects keeps its suggested values untouched, unsorted and with any
    // repeated names.
    if (desc.enabledEffects.empty() && desc.disabledEffects.empty()) return;
    for (std::vector<int>* ids : {&desc.enabledEffects, &desc.disabledEffects}) {
        std::sort(ids->begin(), ids->end());
        ids->erase(std::unique(ids->begin(), ids->end()), ids->end());
    }
    std::vector<int>& disabled = desc.disabledEffects;
    // The binary search relies on the enabled list having been sorted in the loop above.
    disabled.erase(std::remove_if(disabled.begin(), disabled.end(),
                                  [&](int id) {
                                      return std::binary_search(desc.enabledEffects.begin(), desc.enabledEffects.end(),
                                                                id);
                                  }),
                   disabled.end());
    // An id outside the known parameters counts as the empty name, so such values sort first and
    // are taken as equal to each other.
    const auto nameOf = [&programs](const SProgramParam& value) {
        const char* name = value.id >= 0 && value.id < programs.GetParamCount() ? programs.GetParamName(value.id) : "";
        return std::string(name != nullptr ? name : "");
    };
    // The sort has to be stable: the erase below keeps the first value of each name, which is then
    // the one added earliest.
    std::stable_sort(desc.suggestedParams.begin(), desc.suggestedParams.end(),
                     [&](const SProgramParam& a, const SProgramParam& b) { return nameOf(a) < nameOf(b); });
    desc.suggestedParams.erase(
        std::unique(desc.suggestedParams.begin(), desc.suggestedParams.end(),
                    [&](const SProgramParam& a, const SProgramParam& b) { return nameOf(a) == nameOf(b); }),
        desc.suggestedParams.end());
}

// Tells whether a map's file name ends as its effect expects, ignoring case and the extension. For
// glossMap, "wall_Specular.tga" is cut to "wall_Specular", its tail is "Specular", and it passes.
// A null or empty file name has no tail and fails for the three map effects.
bool MapNameFollowsRule(const char* effectName, const char* fileName) {
    std::string name = fileName != nullptr ? fileName : "";
    const size_t dot = name.rfind('.');
    if (dot != std::string::npos) name.resize(dot);
    if (std::strcmp(effectName, "glossMap") == 0 || std::strcmp(effectName, "normalMap") == 0) {
        const char* tail = AfterLast(name, '_');
        // Only glossMap and normalMap get here, so the first letter is enough to tell them apart.
        const char* wanted = effectName[0] == 'g' ? "specular" : "normal";
        return tail != nullptr && strcasecmp(tail, wanted) == 0;
    }
    if (std::strcmp(effectName, "selfIllumMap") == 0) {
        const char* tail = AfterLast(name, '_');
        // The hyphen counts only when the name has no underscore at all: "lamp-si.tga" passes,
        // while "big_lamp-si.tga" has the tail "lamp-si" and does not.
        if (tail == nullptr) tail = AfterLast(name, '-');
        return tail != nullptr &&
               (strcasecmp(tail, "selfilum") == 0 || strcasecmp(tail, "si") == 0 || strcasecmp(tail, "selfiluminate") == 0);
    }
    // Every other effect has no naming rule.
    return true;
}

// =========================================================================================
// Reader
// =========================================================================================

CLegacyMaterialManager::CLegacyMaterialManager(CTexAnimManager* texAnimMan, CLegacyProgramManager* progMan)
    : CMaterialManager(texAnimMan, progMan), m_legacyPrograms(progMan) {}

// Reads entries until the list ends (0) or one fails (-1). Each entry is read into desc, completed
// with default effects, resolved, added to the registry, and only then checked for its map names.
// Materials added before a failure are not taken back here.
int CLegacyMaterialManager::LoadMaterialList(LoadStream* ls) {
    CReadingBlock list(*ls, "MATERIAL_LIST");
    const CKeptTexturesNamedHere named(GetTexAnimManager());
    // The use counts run over the whole list: they are cleared once here, and ReadMaterial hands
    // on the same array without clearing it.
    std::fill(std::begin(m_useCounts), std::end(m_useCounts), 0);
    InstallMaterialListKeywords(ls, m_useCounts);
    const SMaterialBlockReader reader{kGrammar, m_useCounts, GetProgramManager()};
    SLegacyMaterialDesc desc(GetTextureManager());
    // The loaded ids, their places and the fixed passes describe one list, so what an earlier load
    // left is dropped before the first entry.
    GetLoadedIds()->Clear();
    m_loadedPlaces.clear();
    m_fixedPasses = 0;
    m_passStarts.clear();
    for (;;) {
        const char* name = nullptr;
        const int head = ReadMaterialEntryHead(ls, reader, GetLoadedIds()->Size(), &name);
        // A positive head is the regular end of the list, a negative one an error; 0 means that an
        // entry follows.
        if (head != 0) return head > 0 ? 0 : -1;
        const long long place = ls->LastReadStart();  // of the entry's MATERIAL keyword
        desc.Reset();
        desc.name = name;
        CReadingBlock material(*ls, "MATERIAL");
        material.Name(name);
        if (ReadMaterial(ls, desc) != 0) return -1;
        // Derived after the whole block is read, since any key in it may have set requiredColor.
        if (desc.requiredColor != 0) desc.flags |= MF_requiresColor;

        if (m_legacyPrograms != nullptr) {
            // One texture and no effect: the plain diffuse map of slot 0.
            const int diffuseMap = m_legacyPrograms->FindEffect("diffuseMap");
            if (desc.ntex == 1 && desc.enabledEffects.empty() && diffuseMap != -1) {
                AddMaterialEffectId(desc, diffuseMap);
                const int slot = 0;
                SetMaterialProgramParam(*m_legacyPrograms, desc, "diffuseTex", CProgramManager::PPS_value,
                                        CProgramManager::PPT_sampler2D, 1, &slot);
            }
            // Must follow the diffuse default, so that its effect and sampler are sorted in too,
            // and precede the note and AddMaterial, which take the settled lists.
            ResolveMaterialEffects(*m_legacyPrograms, desc);
            m_legacyPrograms->NoteEffectSectionLeftOut(ls, desc.keptSection, desc.enabledEffects,
                                                       desc.disabledEffects, desc.suggestedParams);
        }
        const int id = AddMaterial(desc);
        if (id == -1) {
            // The registry is full (reported): the material that finds no room is named.
            ls->NoteDroppedInput(di_lost, "MATERIAL", place);
            return -1;
        }
        KeepLoadedMaterial(ls, id, place, desc);
        // The name check only reports; the material stays in the registry whatever its result.
        CheckMapNames(desc);
    }
}

// Handles the keys particular to this list and passes the rest to ReadCommonMaterialKey. The block
// ends only at its end keyword, where the result of CheckMaterialParameters becomes that of the
// material; any failing key ends it with -1.
int CLegacyMaterialManager::ReadMaterial(LoadStream* ls, SLegacyMaterialDesc& desc) {
    InstallMaterialListKeywords(ls, m_useCounts);
    const SMaterialBlockReader reader{kGrammar, m_useCounts, GetProgramManager()};
    CMaterialKeyPlaces places;
    for (;;) {
        const int key = ls->GetKey();
        switch (key) {
        case ml_end_of_material:
            NoteUnusedMaterialValues(ls, desc, places);
            NoteReplacedMaterialValues(ls, desc);
            return CheckMaterialParameters(ls, reader, desc);
        case ml_texture:
            if (ReadTexture(ls, desc, reader) != 0) return -1;
            break;
        case ml_fixed_pass:
            if (ReadFixedPass(ls) != 0) return -1;
            break;
        case ml_requires_color:
            // Sets the two low bits and keeps the others; LoadMaterialList turns any nonzero value
            // into MF_requiresColor.
            desc.requiredColor |= 3;
            break;
        default:
            if (ReadCommonMaterialKey(ls, key, reader, desc, places) != 0) return -1;
            break;
        }
    }
}

int CLegacyMaterialManager::ReadTexture(LoadStream* ls, SLegacyMaterialDesc& desc,
                                        const SMaterialBlockReader& reader) {
    // Taken before the slot number is read, because that read moves the stream's last start.
    const long long texturePlace = ls->LastReadStart();
    bool atEnd = false;
    const int slot = ls->GetInt(nullptr, &atEnd);
    if (atEnd) return ReportMaterialListError(ls, "unexpected end of input");
    // Nothing is stored outside the 16 slots: the material fails with its report, named at
    // TEXTURE by its slot as written (the token after the keyword).
    if (slot < 0 || slot >= kMaterialTextureUnits || desc.ntex >= kMaterialTextureUnits) {
        // A valid slot is refused as well once the material already holds its full number of
        // textures.
        NUK_ASSERT_RLS("invalid texture index!\n");
        NoteNumberRefused(*ls, texturePlace, 1, slot);
        return ReportMaterialListError(ls, "texture index refused");
    }
    // Without a texture animation manager the anisotropy limit is 1.
    const int maxAniso = GetTexAnimManager() != nullptr ? GetTexAnimManager()->GetMaxAnisotropy() : 1;
    return ReadMaterialTexture(ls, reader, slot, maxAniso, desc);
}

int CLegacyMaterialManager::ReadFixedPass(LoadStream* ls) {
    // The pass is read and kept with the list, but no material writes it back: obsolete,
    // left out.
    ls->NoteDroppedInput(di_obsolete);
    bool atEnd = false;
    const int pass = ls->GetInt(nullptr, &atEnd);
    if (atEnd) return ReportMaterialListError(ls, "unexpected end of input");
    // Passes are numbered from 0 through the whole list, not within a material: two materials with
    // one pass each carry 0 and 1. A wrong number is only reported, and the count goes on by one
    // regardless.
    if (pass != m_fixedPasses) NUK_ASSERT_RLS("pass == fixedPass");
    ++m_fixedPasses;
    if (ls->GetKey() != ml_starts_at) {
        // Another keyword is consumed in STARTS_AT's place: what it begins is lost.
        ls->NoteDroppedInput(di_lost);
        NUK_ASSERT_RLS("unexpected keyword!\n");
    }
    // Read even after a wrong keyword, so the number that follows it is still taken as the start.
    const int start = ls->GetInt(nullptr, &atEnd);
    if (atEnd) return ReportMaterialListError(ls, "unexpected end of input");
    m_passStarts.push_back(start);
    return 0;
}

void CLegacyMaterialManager::AddParticleEffects(SMaterialDesc& desc) {
    if (m_legacyPrograms == nullptr) return;
    // Returns nothing about success, hence the separate FindEffect below before the sampler is
    // set.
    AddMaterialEffectByName(*m_legacyPrograms, desc, "prtGeneric");
    // Without the effect the sampler would match nothing and be reported at every comparison.
    if (m_legacyPrograms->FindEffect("prtGeneric") == -1) return;
    const int slot = 0;
    SetMaterialProgramParam(*m_legacyPrograms, desc, "prtGenericTex0", CProgramManager::PPS_value,
                            CProgramManager::PPT_sampler2D, 1, &slot);
}

// For each map effect the material names, follows the sampler to its texture slot and tests that
// slot's file name. With glossTex at slot 2 and "wall_gloss.tga" there, the tail "gloss" is not
// "specular" and the name is reported.
void CLegacyMaterialManager::CheckMapNames(const SMaterialDesc& desc) {
    if (m_legacyPrograms == nullptr) return;
    static const struct {
        const char* effect;
        const char* sampler;
        const char* message;
    } kMaps[] = {
        {"glossMap", "glossTex", "huh? glossMapa nekonci na \"_specular\"? \"%s\"\n"},
        {"normalMap", "normalTex", "huh? normalMapa nekonci na \"_normal\"? \"%s\"\n"},
        {"selfIllumMap", "selfIllumTex",
         "huh? selfIllumMapa nekonci na \"selfilum\" ani na \"si\" ani na \"selfiluminate\"? \"%s\"\n"},
    };
    for (const auto& map : kMaps) {
        const int effectId = m_legacyPrograms->FindEffect(map.effect);
        if (effectId == -1) continue;
        // A disabled effect counts too: its map is checked as that of an enabled one.
        const bool held = std::count(desc.enabledEffects.begin(), desc.enabledEffects.end(), effectId) != 0 ||
                          std::count(desc.disabledEffects.begin(), desc.disabledEffects.end(), effectId) != 0;
        if (!held) continue;
        const SProgramParam* sampler = FindSampler(*m_legacyPrograms, desc, effectId, map.sampler);
        const int slot = sampler != nullptr ? sampler->GetTexIndex() : -1;
        // A missing sampler or a slot out of range gives the empty name, which fails the rule and
        // so is reported as "".
        const char* fileName = slot >= 0 && slot < kMaterialTextureUnits ? desc.texDescs[slot].fileName.GetText() : "";
        if (!MapNameFollowsRule(map.effect, fileName)) NUK_ASSERT_RLS(map.message, fileName);
    }
}
