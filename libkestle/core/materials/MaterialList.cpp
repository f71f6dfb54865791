// The full material list: reader and writer of CMaterialManager.

#include <algorithm>
#include <cstdio>

#include "NUK/Assert.h"
#include "libkestle/core/materials/MaterialConsole.h"
#include "libkestle/core/materials/MaterialListChoices.h"
#include "libkestle/core/materials/MaterialListFormat.h"
#include "libkestle/core/materials/MaterialManager.h"
#include "libkestle/core/shaders/ProgramManager.h"
#include "libkestle/core/streams/Loader.h"
#include "libkestle/core/streams/SaveStream.h"
#include "libkestle/core/texanim/TexAnimBasic.h"
#include "libkestle/core/texanim/TexAnimDesc.h"
#include "libkestle/core/texanim/TexAnimManager.h"

namespace {

void InstallTable(LoadStream* ls, int* useCounts) {
    ls->SetKeywordIds(kMaterialListWords, kMaterialListIds, useCounts, ml_count);
}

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

// One blend factor, read with the blend-factor table in names mode. A word outside it reports
// "false" and keeps factor.
void ReadBlendFactor(LoadStream* ls, int* useCounts, int& factor, bool destination) {
    int factorCounts[kBlendFactorCount] = {};
    ls->SetKeywords(kBlendFactorWords, kBlendFactorIds, factorCounts, kBlendFactorCount);
    const int id = ls->GetKey();
    InstallTable(ls, useCounts);
    if (id < 1 || id > kBlendFactorCount) {
        NUK_ASSERT_RLS("false");
        return;
    }
    if (destination && id == kBlendFactorSrcAlphaSaturate) NUK_ASSERT_RLS("srcOp");
    factor = kBlendFactorValues[id - 1];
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

// A load error of the list that the grammar's own reports do not cover. Answers false.
bool LoadError(LoadStream* ls, const char* what) {
    CConsole::Printf(MaterialConsole(), MT_LOAD_ERROR, 1, "%s in material list\nModel: \"%s\"\n", what,
                     ls->GetFileName());
    return false;
}

bool ReportEnd(LoadStream* ls) { return LoadError(ls, "unexpected end of input"); }

// The blend-parameter block after its opening keyword; the new parameters replace the
// description's at its end keyword. False when the input ended first.
bool ReadBlendParams(LoadStream* ls, int* useCounts, SMaterialDesc& desc) {
    SBlendParams params;
    for (;;) {
        const int key = ls->GetKey();
        switch (key) {
        case ml_blend_params_end:
            desc.SetBlendParams(new SBlendParams(params));
            return true;
        case ml_blendequation:
            ReadMaterialChoice(ls, kMaterialBlendEquations, params.equation);
            break;
        case ml_srcrgb:
            ReadBlendFactor(ls, useCounts, params.srcRGB, false);
            break;
        case ml_dstrgb:
            ReadBlendFactor(ls, useCounts, params.dstRGB, true);
            break;
        case ml_srcalpha:
            ReadBlendFactor(ls, useCounts, params.srcAlpha, false);
            break;
        case ml_dstalpha:
            ReadBlendFactor(ls, useCounts, params.dstAlpha, true);
            break;
        case ml_blendcolor: {
            float rgba[4] = {0.f, 0.f, 0.f, 0.f};
            if (ls->GetFloats(rgba, 4) != 4) return ReportEnd(ls);
            params.color.Set(rgba[0], rgba[1], rgba[2], rgba[3]);
            break;
        }
        default:
            // Unexpected keywords are skipped; the end of the input ends the block.
            if (key == -1 && (ls->Eof() || ls->Remaining() == 0)) return ReportEnd(ls);
            NUK_ASSERT_RLS("unexpected keyword!\n");
            break;
        }
    }
}

}  // namespace

int CMaterialManager::GetMaxAniso() {
    return m_texAnimMan != nullptr ? m_texAnimMan->GetMaxAnisotropy() : 1;
}

// ---- Reader ----------------------------------------------------------------------------------

int CMaterialManager::LoadMaterialList(LoadStream* ls) {
    int useCounts[ml_count] = {};
    InstallTable(ls, useCounts);
    SMaterialDesc desc(GetTextureManager());
    m_loadedIds.Clear();
    for (;;) {
        const int key = ls->GetKey();
        if (key == ml_end_of_material_list) return 0;
        if (key != ml_material) {
            NUK_ASSERT_RLS("unknown keyword in material list \"%s\"\nModel: \"%s\"\n", ls->GetTokenBuffer(),
                           ls->GetFileName());
            return -1;
        }
        desc.Reset();
        bool atEnd = false;
        ls->GetInt(nullptr, &atEnd);  // the written position; materials are counted here
        const char* name = atEnd ? nullptr : ls->GetString();
        if (name != nullptr) desc.name = name;
        if (ReadMaterial(ls, desc, useCounts) != 0) return -1;
        // A one-texture material without effects draws with "general"; one that names
        // "general" itself (switched off) keeps it as written.
        if (desc.ntex == 1 && desc.enabledEffects.empty() && m_progMan != nullptr) {
            const int general = m_progMan->GetEffectId("general");
            const std::vector<int>& disabled = desc.disabledEffects;
            if (general != -1 && std::find(disabled.begin(), disabled.end(), general) == disabled.end())
                desc.enabledEffects.push_back(general);
        }
        const int id = AddMaterial(desc);
        if (id == -1) return -1;  // the registry is full, reported
        m_loadedIds.Insert(m_loadedIds.end(), 1, id);
    }
}

int CMaterialManager::ReadMaterial(LoadStream* ls, SMaterialDesc& desc, int* useCounts) {
    for (;;) {
        const int key = ls->GetKey();
        bool atEnd = false;
        switch (key) {
        case ml_end_of_material:
            return 0;
        case ml_ambient_color:
        case ml_diffuse_color:
        case ml_specular_color:
        case ml_self_illum_color:
        case ml_specular_level:
            NUK_ASSERT_RLS("obsolete format: \"%s\"\n", ls->GetFileName());
            if (!SkipObsoleteFloats(ls, key == ml_specular_level ? 1 : 3)) return ReportEnd(ls), -1;
            break;
        case ml_fixed_pass:
            NUK_ASSERT_RLS("obsolete format: \"%s\"\n", ls->GetFileName());
            ls->GetInt();
            if (ls->GetKey() != ml_starts_at) NUK_ASSERT_RLS("unexpected keyword!\n");
            ls->GetInt(nullptr, &atEnd);
            if (atEnd) return ReportEnd(ls), -1;
            break;
        case ml_two_sided:
            desc.twoSided = 1;
            break;
        case ml_texture: {
            const int unit = ls->GetInt(nullptr, &atEnd);
            // Descriptors exist for units 0..15 only; the texture count is bounded the same way.
            if (atEnd || unit < 0 || unit >= kMaterialTextureUnits || desc.ntex >= kMaterialTextureUnits) {
                NUK_ASSERT_RLS("invalid texture index!\n");
                return LoadError(ls, atEnd ? "unexpected end of input" : "texture unit refused"), -1;
            }
            // Each texture stays at its unit, gaps included; a unit given twice would lose one.
            if ((desc.usedUnits >> unit) & 1u) {
                char what[64];
                std::snprintf(what, sizeof what, "TEXTURE %i given twice", unit);
                return LoadError(ls, what), -1;
            }
            const int result = desc.texDescs[unit].LoadFromStream(ls, GetMaxAniso());
            InstallTable(ls, useCounts);
            if (result != 0) return LoadError(ls, "texture block refused"), -1;
            desc.usedUnits |= 1u << unit;
            ++desc.ntex;
            break;
        }
        case ml_blendmode:
            ReadMaterialChoice(ls, kMaterialBlendModes, desc.blendMode);
            break;
        case ml_blend_params_begin:
            if (!ReadBlendParams(ls, useCounts, desc)) return -1;
            break;
        case ml_alphatest:
            desc.alphaTest = ls->GetInt() != 0 ? 1 : 0;
            break;
        case ml_alphafunc:
            ReadMaterialChoice(ls, kMaterialAlphaFuncs, desc.alphaFunc);
            break;
        case ml_alpharef:
            desc.alphaRef = ls->GetFloat();
            break;
        case ml_program: {
            if (m_progMan == nullptr) return LoadError(ls, "PROGRAM without a program manager"), -1;
            const int result = m_progMan->LoadEffectSection(ls, desc.suggestedParams, desc.enabledEffects,
                                                            desc.disabledEffects, &desc.keptSection);
            InstallTable(ls, useCounts);
            if (result != 0) return -1;  // reported by the effect-section reader
            break;
        }
        case ml_requires_color:
            desc.flags |= MF_requiresColor;
            break;
        case ml_required_texcoords: {
            desc.reqTexCoords.Clear();
            const int count = ls->GetInt(nullptr, &atEnd);
            if (atEnd || count < 0 || !ReadIntList(ls, count, desc.reqTexCoords))
                return LoadError(ls, count < 0 ? "negative REQUIRED_TEXCOORDS count" : "unexpected end of input"), -1;
            break;
        }
        case ml_lightmap:
            desc.lightmap = ls->GetInt();
            break;
        default:
            NUK_ASSERT_RLS("unknown keyword in material \"%s\"\nModel: \"%s\"\n", ls->GetTokenBuffer(),
                           ls->GetFileName());
            return -1;
        }
    }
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
        const SBlendParams params = rec.blendParams != nullptr ? *rec.blendParams : SBlendParams();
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
