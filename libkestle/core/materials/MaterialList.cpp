// The full material list: reader and writer of CMaterialManager.

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <unordered_map>

#include "NUK/Assert.h"
#include "libkestle/core/materials/MaterialBlockReader.h"
#include "libkestle/core/materials/MaterialListChoices.h"
#include "libkestle/core/materials/MaterialListFormat.h"
#include "libkestle/core/materials/MaterialManager.h"
#include "libkestle/core/models/ModelConsole.h"
#include "libkestle/core/shaders/ProgramManager.h"
#include "libkestle/core/streams/Loader.h"
#include "libkestle/core/streams/SaveStream.h"
#include "libkestle/core/texanim/TexAnimBasic.h"
#include "libkestle/core/texanim/TexAnimDesc.h"
#include "libkestle/core/texanim/TexAnimImage.h"
#include "libkestle/core/texanim/TexAnimManager.h"

namespace {

void InstallTable(SaveStream* ss, int* useCounts) {
    ss->SetKeywordIds(kMaterialListWords, kMaterialListIds, useCounts, ml_count);
}

// The keyword of value from a sub-table, with the end of the line; "false" when it has none.
template <size_t N>
void WriteChoice(SaveStream* ss, const SMaterialKeyValue (&table)[N], int value) {
    const int key = MaterialKeyOfValue(table, value);
    if (key == -1) NUK_ASSERT_RLS("false");
    ss->WriteKeyLine(key);
}

void WriteBlendFactor(SaveStream* ss, int* useCounts, int factor) {
    int id = -1;
    for (int i = 0; i < kBlendFactorCount; ++i)
        if (kBlendFactorValues[i] == factor) id = kBlendFactorIds[i];
    if (id == -1) NUK_ASSERT_RLS("false");
    int factorCounts[kBlendFactorCount] = {};
    ss->SetKeywords(kBlendFactorWords, kBlendFactorIds, factorCounts, kBlendFactorCount);
    ss->WriteKeyLine(id);
    InstallTable(ss, useCounts);
}

// Loaded ids looked at by this thread to tell whether a list gave a material before (see
// LoadedMaterialLookWork).
thread_local long long t_loadedIdsLooked = 0;

// The current grammar among the keywords the older one reads too.
const SMaterialGrammar kGrammar = {
    .nameRequired = false, .reportObsolete = true, .reportSaturatedDestination = true};

}  // namespace

CMaterialManager::CKeptTexturesNamedHere::CKeptTexturesNamedHere(CTexAnimManager* manager) : m_manager(manager) {
    if (m_manager != nullptr) m_before = m_manager->SetKeptDescriptorsNamedByReader(true);
}

CMaterialManager::CKeptTexturesNamedHere::~CKeptTexturesNamedHere() {
    if (m_manager != nullptr) m_manager->SetKeptDescriptorsNamedByReader(m_before);
}

int CMaterialManager::GetMaxAniso() {
    return m_texAnimMan != nullptr ? m_texAnimMan->GetMaxAnisotropy() : 1;
}

// ---- Reader ----------------------------------------------------------------------------------

long long LoadedMaterialLookWork() { return t_loadedIdsLooked; }

int CMaterialManager::LoadMaterialList(LoadStream* ls) {
    CReadingBlock list(*ls, "MATERIAL_LIST");
    const CKeptTexturesNamedHere named(GetTexAnimManager());
    int useCounts[ml_count] = {};
    InstallMaterialListKeywords(ls, useCounts);
    const SMaterialBlockReader reader{kGrammar, useCounts, m_progMan};
    SMaterialDesc desc(GetTextureManager());
    m_loadedIds.Clear();
    m_loadedPlaces.clear();
    for (;;) {
        const char* name = nullptr;
        const int head = ReadMaterialEntryHead(ls, reader, m_loadedIds.Size(), &name);
        if (head != 0) return head > 0 ? 0 : -1;
        const long long place = ls->LastReadStart();  // of the entry's MATERIAL keyword
        desc.Reset();
        if (name != nullptr) desc.name = name;
        CReadingBlock material(*ls, "MATERIAL");
        material.Name(name);
        if (ReadMaterial(ls, desc, reader) != 0) return -1;
        // A one-texture material without effects draws with "general"; one that names
        // "general" itself (switched off) keeps it as written.
        if (desc.ntex == 1 && desc.enabledEffects.empty() && m_progMan != nullptr) {
            const int general = m_progMan->GetEffectId("general");
            const std::vector<int>& disabled = desc.disabledEffects;
            if (general != -1 && std::find(disabled.begin(), disabled.end(), general) == disabled.end())
                desc.enabledEffects.push_back(general);
        }
        if (m_progMan != nullptr)
            m_progMan->NoteEffectSectionLeftOut(ls, desc.keptSection, desc.enabledEffects, desc.disabledEffects,
                                                desc.suggestedParams);
        const int id = AddMaterial(desc);
        if (id == -1) {
            // The registry is full (reported): the material that finds no room is named.
            ls->NoteDroppedInput(di_lost, "MATERIAL", place);
            return -1;
        }
        KeepLoadedMaterial(ls, id, place, desc);
    }
}

void CMaterialManager::KeepLoadedMaterial(LoadStream* ls, int id, long long place, const SMaterialDesc& desc) {
    // Registration reuses an equal material: one the list gave before, or one registered
    // under another name (the empty material among them). The list is then written with that
    // one alone, under its own name.
    const nuk::CStr& name = desc.name;
    // The first material of a list begins its serial: ids marked with an earlier one were
    // given by earlier lists.
    if (m_loadedIds.Size() == 0 && ++m_loadedListSerial == 0) {
        m_listOfLoadedId.assign(m_listOfLoadedId.size(), 0);
        m_loadedListSerial = 1;
    }
    // Ids are slots of the registry, from 0 (AddMaterial's -1 never comes here).
    if (size_t(id) >= m_listOfLoadedId.size()) m_listOfLoadedId.resize(size_t(id) + 1, 0);
    ++t_loadedIdsLooked;
    bool equal = m_listOfLoadedId[size_t(id)] == m_loadedListSerial;
    m_listOfLoadedId[size_t(id)] = m_loadedListSerial;
    const SMaterialRecord* rec = FindRecord(id);
    const char* read = name.GetText() != nullptr ? name.GetText() : "";
    if (!equal && rec != nullptr) equal = std::strcmp(rec->name.GetText() != nullptr ? rec->name.GetText() : "", read) != 0;
    // The empty material is no material of the list: the model gives it to a mesh without a
    // row of its table, and is written so. Whether a mesh takes it is known at the end of the
    // model, which notes it then, as empty or as unused: one note for its place.
    const bool empty = equal && id == kEmptyMaterialId;
    if (equal && !empty) {
        char word[kDroppedWordSize];
        if (read[0] != 0) std::snprintf(word, sizeof word, "%s", read);
        else std::snprintf(word, sizeof word, "MATERIAL %u", m_loadedIds.Size());
        ls->NoteDroppedInput(di_equalMaterial, word, place);
    } else if (!equal && rec != nullptr) {
        NoteSharedTextures(ls, *rec, desc);
        NoteKeptTextures(ls, *rec, desc);
    }
    m_loadedIds.Insert(m_loadedIds.end(), 1, id);
    m_loadedPlaces.push_back({place, name, empty});
}

void CMaterialManager::NoteSharedTextures(LoadStream* ls, const SMaterialRecord& rec, const SMaterialDesc& desc) {
    // The texture-animation manager shares equal textures: a material's texture may be one an
    // earlier material gave, whose file name, embedded image and floats (a zero's sign) are
    // written for it.
    for (size_t i = 0; i < rec.texs.size() && i < rec.texUnits.size(); ++i) {
        const int unit = rec.texUnits[i];
        if (unit < 0 || unit >= kMaterialTextureUnits || rec.texs[i] == nullptr) continue;
        const TexAnimDesc& read = desc.texDescs[unit];
        const TexAnimDesc* held = rec.texs[i]->GetDesc();
        if (held == nullptr) continue;
        const TexAnimDesc::SReadPlaces& places = desc.texPlaces[size_t(unit)];
        const char* readName = read.fileName.GetText() != nullptr ? read.fileName.GetText() : "";
        const char* heldName = held->fileName.GetText() != nullptr ? held->fileName.GetText() : "";
        if (places.fileName >= 0 && std::strcmp(readName, heldName) != 0)
            ls->NoteDroppedInput(di_replacedValue, readName, places.fileName);
        if (places.rawImage >= 0 && read.GetRawImage() != nullptr && held->GetRawImage() == nullptr)
            ls->NoteDroppedInput(di_replacedValue, "RAW_IMAGE", places.rawImage);
        read.NoteFloatsWrittenOtherwise(*held, places, ls);
    }
    NoteSharedSamplers(ls, rec, desc);
}

void CMaterialManager::NoteSharedSamplers(LoadStream* ls, const SMaterialRecord& rec, const SMaterialDesc& desc) {
    // A sampler given with its descriptor (DATA -1) shares an equal texture the same way. Its
    // block keeps no places of its own: a texture written otherwise (another spelling of its
    // file name, a zero's sign) is named at its parameter's NAME, as a value given again is.
    if (desc.inlineSamplerPlaces.empty() || rec.keptSection.keep) return;
    // Registration keeps the first value of each id, sorted by id; the record's samplers hold
    // the textures they were given.
    std::unordered_map<int, CTexAnimBasic*> held;
    for (const STogglableEffect& effect : rec.togglables)
        for (const SProgramParam& param : effect.params)
            if (param.texAnim != nullptr) held.emplace(param.id, param.texAnim);
    const std::vector<SProgramParam>& values = desc.suggestedParams;
    for (const auto& [id, place] : desc.inlineSamplerPlaces) {
        const auto it = held.find(id);
        if (it == held.end() || it->second == nullptr || place < 0) continue;
        // Each id once: later values of it are noted as given again if written otherwise.
        const TexAnimDesc* written = it->second->GetDesc();
        it->second = nullptr;
        const auto value = std::lower_bound(values.begin(), values.end(), id,
                                            [](const SProgramParam& v, int wanted) { return v.id < wanted; });
        if (value == values.end() || value->id != id || value->texDesc == nullptr || written == nullptr) continue;
        if (written->WrittenBytes() == value->texDesc->WrittenBytes()) continue;
        const char* name = m_progMan != nullptr ? m_progMan->GetParamName(id) : nullptr;
        ls->NoteDroppedInput(di_replacedValue, name != nullptr ? name : "NAME", place);
    }
}

void CMaterialManager::NoteKeptTextures(LoadStream* ls, const SMaterialRecord& rec, const SMaterialDesc& desc) {
    // A texture whose image cannot be loaded keeps its descriptor, written back as read: it is
    // named by its file name where that stood (an embedded image, or a block without either,
    // where they stood).
    for (size_t i = 0; i < rec.texs.size() && i < rec.texUnits.size(); ++i) {
        const int unit = rec.texUnits[i];
        if (unit < 0 || unit >= kMaterialTextureUnits) continue;
        const auto* image = dynamic_cast<const CTexAnimImage*>(rec.texs[i]);
        if (image == nullptr || !image->IsDescriptorOnly()) continue;
        const TexAnimDesc& read = desc.texDescs[unit];
        const TexAnimDesc::SReadPlaces& places = desc.texPlaces[size_t(unit)];
        if (places.fileName >= 0) {
            ls->NoteDroppedInput(di_textureNotLoaded, read.fileName.GetText() != nullptr ? read.fileName.GetText() : "",
                                 places.fileName);
        } else if (places.rawImage >= 0) {
            ls->NoteDroppedInput(di_textureNotLoaded, "RAW_IMAGE", places.rawImage);
        } else {
            char word[16];
            std::snprintf(word, sizeof word, "%i", unit);
            ls->NoteDroppedInput(di_textureNotLoaded, word, places.unit);
        }
    }
}

int CMaterialManager::ReadMaterial(LoadStream* ls, SMaterialDesc& desc, const SMaterialBlockReader& reader) {
    CMaterialKeyPlaces places;
    for (;;) {
        const int key = ls->GetKey();
        switch (key) {
        case ml_end_of_material:
            NoteUnusedMaterialValues(ls, desc, places);
            NoteReplacedMaterialValues(ls, desc);
            return CheckMaterialParameters(ls, reader, desc);
        case ml_fixed_pass: {
            ls->NoteDroppedInput(di_obsolete);
            NUK_ASSERT_RLS("obsolete format: \"%s\"\n", ls->GetFileName());
            ls->GetInt();
            if (ls->GetKey() != ml_starts_at) {
                // Another keyword is consumed in STARTS_AT's place: what it begins is lost.
                ls->NoteDroppedInput(di_lost);
                NUK_ASSERT_RLS("unexpected keyword!\n");
            }
            bool atEnd = false;
            ls->GetInt(nullptr, &atEnd);
            if (atEnd) return ReportMaterialListError(ls, "unexpected end of input");
            break;
        }
        case ml_texture:
            if (ReadTexture(ls, desc, reader) != 0) return -1;
            break;
        case ml_requires_color:
            desc.flags |= MF_requiresColor;
            break;
        default:
            if (ReadCommonMaterialKey(ls, key, reader, desc, places) != 0) return -1;
            break;
        }
    }
}

int CMaterialManager::ReadTexture(LoadStream* ls, SMaterialDesc& desc, const SMaterialBlockReader& reader) {
    const long long texturePlace = ls->LastReadStart();
    bool atEnd = false;
    const int unit = ls->GetInt(nullptr, &atEnd);
    // Descriptors exist for units 0..15 only; the texture count is bounded the same way.
    if (atEnd || unit < 0 || unit >= kMaterialTextureUnits || desc.ntex >= kMaterialTextureUnits) {
        NUK_ASSERT_RLS("invalid texture index!\n");
        // Named at TEXTURE by its unit as written (the token after the keyword).
        if (!atEnd) NoteNumberRefused(*ls, texturePlace, 1, unit);
        return ReportMaterialListError(ls, atEnd ? "unexpected end of input" : "texture unit refused");
    }
    return ReadMaterialTexture(ls, reader, unit, GetMaxAniso(), desc);
}

// ---- Writer ----------------------------------------------------------------------------------

int CMaterialManager::SaveMaterialList(SaveStream* ss, nuk::CVector<int>& matIds) {
    int useCounts[ml_count] = {};
    InstallTable(ss, useCounts);
    nuk::CVector<int> written;
    NumberMaterialList(matIds, true, written);
    ss->IncIndent();
    for (unsigned position = 0; position < written.Size(); ++position) {
        const SMaterialRecord* rec = FindRecord(written[position]);
        if (rec == nullptr) {
            // An id this manager never issued: an empty entry keeps the others' positions.
            NUK_ASSERT_RLS("IsMatIdValid(matid)");
            SMaterialRecord blank;
            WriteMaterial(ss, blank, static_cast<int>(position), useCounts);
            continue;
        }
        WriteMaterial(ss, *rec, static_cast<int>(position), useCounts);
    }
    ss->DecIndent();
    ss->WriteKeyLine(ml_end_of_material_list);
    return 0;
}

void CMaterialManager::WriteMaterial(SaveStream* ss, const SMaterialRecord& rec, int position, int* useCounts) {
    ss->WriteKeyIntStringLine(ml_material, position, rec.name);
    ss->IncIndent();
    if (rec.twoSided) ss->WriteKeyLine(ml_two_sided);
    if (rec.flags & MF_requiresColor) ss->WriteKeyLine(ml_requires_color);
    const int coordCount = static_cast<int>(rec.reqTexCoords.Size());
    if (coordCount != 0) {
        ss->WriteKey(ml_required_texcoords);
        ss->WriteInt(coordCount);
        ss->WriteInts(rec.reqTexCoords.begin(), coordCount);
        ss->EndLine();
    }
    if (rec.lightmap != -1) ss->WriteKeyIntLine(ml_lightmap, rec.lightmap);
    const int maxAniso = GetMaxAniso();
    for (size_t i = 0; i < rec.texs.size(); ++i) {
        ss->WriteKey(ml_texture);
        rec.texs[i]->GetDesc()->SaveToStream(ss, rec.texUnits[i], maxAniso);
        InstallTable(ss, useCounts);
    }
    ss->WriteKey(ml_blendmode);
    WriteChoice(ss, kMaterialBlendModes, rec.blendMode);
    if (rec.blendMode == BM_custom) {
        if (rec.blendParams == nullptr) NUK_ASSERT_RLS("mat->blendParams");
        const SBlendParams& params = SBlendParams::OrDefaults(rec.blendParams);
        ss->WriteKeyLine(ml_blend_params_begin);
        ss->IncIndent();
        ss->WriteKey(ml_blendequation);
        WriteChoice(ss, kMaterialBlendEquations, params.equation);
        ss->WriteKey(ml_srcrgb);
        WriteBlendFactor(ss, useCounts, params.srcRGB);
        ss->WriteKey(ml_dstrgb);
        WriteBlendFactor(ss, useCounts, params.dstRGB);
        ss->WriteKey(ml_srcalpha);
        WriteBlendFactor(ss, useCounts, params.srcAlpha);
        ss->WriteKey(ml_dstalpha);
        WriteBlendFactor(ss, useCounts, params.dstAlpha);
        ss->WriteKey(ml_blendcolor);
        ss->WriteFloat4(params.color.x, params.color.y, params.color.z, params.color.w);
        ss->DecIndent();
        ss->WriteKeyLine(ml_blend_params_end);
    }
    ss->WriteKeyIntLine(ml_alphatest, rec.alphaTest ? 1 : 0);
    if (rec.alphaTest) {
        ss->WriteKey(ml_alphafunc);
        WriteChoice(ss, kMaterialAlphaFuncs, rec.alphaFunc);
        ss->WriteKeyFloatLine(ml_alpharef, rec.alphaRef);
    }
    if (rec.keptSection.keep && m_progMan != nullptr) {
        // The effect list could not take the section whole: it goes back as it was read.
        ss->WriteKeyLine(ml_program);
        m_progMan->SaveKeptEffectSection(ss, rec.keptSection);
        InstallTable(ss, useCounts);
    } else if ((rec.programId != -1 || !rec.togglables.empty()) && m_progMan != nullptr) {
        // A material whose effects are all switched off has no program, but keeps them.
        ss->WriteKeyLine(ml_program);
        m_progMan->SaveEffectSection(ss, rec.togglables, &rec.texs);
        InstallTable(ss, useCounts);
    }
    ss->DecIndent();
    ss->WriteKeyLine(ml_end_of_material);
}
