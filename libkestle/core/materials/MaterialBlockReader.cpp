// The MATERIAL block keywords both material-list readers read alike.

#include "libkestle/core/materials/MaterialBlockReader.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

#include "NUK/Assert.h"
#include "libkestle/core/app/Console.h"
#include "libkestle/core/materials/MaterialConsole.h"
#include "libkestle/core/materials/MaterialDesc.h"
#include "libkestle/core/materials/MaterialListChoices.h"
#include "libkestle/core/materials/MaterialListFormat.h"
#include "libkestle/core/models/ModelConsole.h"
#include "libkestle/core/shaders/ProgramManager.h"
#include "libkestle/core/streams/Loader.h"
#include "libkestle/core/texanim/TexAnimDesc.h"

namespace {

int ReportEnd(LoadStream* ls) { return ReportMaterialListError(ls, "unexpected end of input"); }

// One blend factor, read with the blend-factor table in names mode. A word outside it reports
// "false" and keeps factor.
void ReadBlendFactor(LoadStream* ls, const SMaterialBlockReader& reader, int& factor, bool destination) {
    int factorCounts[kBlendFactorCount] = {};
    ls->SetKeywords(kBlendFactorWords, kBlendFactorIds, factorCounts, kBlendFactorCount);
    const int id = ls->GetKey();
    InstallMaterialListKeywords(ls, reader.useCounts);
    if (id < 1 || id > kBlendFactorCount) {
        NUK_ASSERT_RLS("false");
        return;
    }
    if (destination && id == kBlendFactorSrcAlphaSaturate && reader.grammar.reportSaturatedDestination)
        NUK_ASSERT_RLS("srcOp");
    factor = kBlendFactorValues[id - 1];
}

std::string BlendColorBytes(const CVec4& c) { return ValueBytes(c.x, c.y, c.z, c.w); }

// What a blend-parameter block sets, for telling a block given again alike.
std::string BlendParamsBytes(const SBlendParams* params) {
    if (params == nullptr) return {};
    return ValueBytes(params->equation, params->srcRGB, params->dstRGB, params->srcAlpha, params->dstAlpha) +
           BlendColorBytes(params->color);
}

// The value a keyword of the blend block set in params.
std::string BlendKeyValue(int key, const SBlendParams& params) {
    switch (key) {
    case ml_blendequation: return ValueBytes(params.equation);
    case ml_srcrgb: return ValueBytes(params.srcRGB);
    case ml_dstrgb: return ValueBytes(params.dstRGB);
    case ml_srcalpha: return ValueBytes(params.srcAlpha);
    case ml_dstalpha: return ValueBytes(params.dstAlpha);
    default: return BlendColorBytes(params.color);
    }
}

// The blend-parameter block after its opening keyword; the new parameters replace the
// description's at its end keyword. 0, or -1 when the input ended first.
int ReadBlendParams(LoadStream* ls, const SMaterialBlockReader& reader, SMaterialDesc& desc) {
    SBlendParams params;
    CMaterialKeyPlaces places;  // of this block's keywords, each setting one parameter
    for (;;) {
        const int key = ls->GetKey();
        const bool valued = key == ml_blendequation || (key >= ml_srcrgb && key <= ml_blendcolor);
        if (valued) places.Given(ls, key, kMaterialListWords[key - 1]);
        switch (key) {
        case ml_blend_params_end:
            places.Settle(ls);
            desc.SetBlendParams(new SBlendParams(params));
            return 0;
        case ml_blendequation:
            ReadMaterialChoice(ls, kMaterialBlendEquations, params.equation);
            break;
        case ml_srcrgb:
            ReadBlendFactor(ls, reader, params.srcRGB, false);
            break;
        case ml_dstrgb:
            ReadBlendFactor(ls, reader, params.dstRGB, true);
            break;
        case ml_srcalpha:
            ReadBlendFactor(ls, reader, params.srcAlpha, false);
            break;
        case ml_dstalpha:
            ReadBlendFactor(ls, reader, params.dstAlpha, true);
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
            ls->NoteDroppedInput(di_lost);
            NUK_ASSERT_RLS("unexpected keyword!\n");
            break;
        }
        if (valued) places.Read(ls, key, BlendKeyValue(key, params));
    }
}

// The value a keyword common to both grammars set in desc, as read.
std::string CommonKeyValue(int key, const SMaterialDesc& desc, int alphaTestRead) {
    switch (key) {
    case ml_blendmode: return ValueBytes(desc.blendMode);
    case ml_blend_params_begin: return BlendParamsBytes(desc.blendParams);
    case ml_alphatest: return ValueBytes(alphaTestRead);
    case ml_alphafunc: return ValueBytes(desc.alphaFunc);
    case ml_alpharef: return ValueBytes(desc.alphaRef);
    case ml_lightmap: return ValueBytes(desc.lightmap);
    default: {  // ml_required_texcoords: the whole list
        std::string bytes = ValueBytes(desc.reqTexCoords.Size());
        for (unsigned i = 0; i < desc.reqTexCoords.Size(); ++i) AppendValueBytes(bytes, desc.reqTexCoords[i]);
        return bytes;
    }
    }
}

// Whether two values read for one parameter are one value, so that registration, which keeps
// the first, uses what the second gave. Their inline descriptors may still be written
// otherwise (WrittenValueBytes).
bool SameReadValue(const SProgramParam& a, const SProgramParam& b) {
    if (a.semantic != b.semantic || a.type != b.type || a.size != b.size || a.byteSize != b.byteSize) return false;
    if ((a.data == nullptr) != (b.data == nullptr)) return false;
    if (a.data != nullptr && a.byteSize != 0 && std::memcmp(a.data, b.data, a.byteSize) != 0) return false;
    if (a.texDesc == nullptr || b.texDesc == nullptr) return a.texDesc == b.texDesc;
    return a.texDesc->IsEqual(*b.texDesc);
}

// What a value of one parameter, the same as another by SameReadValue, may still differ by in
// the list written: its inline descriptor as written (the embedded image, the spelling of the
// file name, a float's sign of zero).
std::string WrittenValueBytes(const SProgramParam& value) {
    std::string bytes = ValueBytes(value.texDesc != nullptr);
    if (value.texDesc != nullptr) bytes += value.texDesc->WrittenBytes();
    return bytes;
}

int ReadProgramSection(LoadStream* ls, const SMaterialBlockReader& reader, SMaterialDesc& desc) {
    if (reader.programs == nullptr) return ReportMaterialListError(ls, "PROGRAM without a program manager");
    const size_t before = desc.suggestedParams.size();
    const int result = reader.programs->LoadEffectSection(ls, desc.suggestedParams, desc.enabledEffects,
                                                          desc.disabledEffects, &desc.keptSection);
    InstallMaterialListKeywords(ls, reader.useCounts);
    // The places of the values are read beside them.
    const std::vector<long long>& places = desc.keptSection.valuePlaces;
    for (size_t i = before; i < desc.suggestedParams.size() && i < places.size(); ++i)
        if (desc.suggestedParams[i].texDesc != nullptr)
            desc.inlineSamplerPlaces.emplace_back(desc.suggestedParams[i].id, places[i]);
    return result != 0 ? -1 : 0;  // reported by the effect-section reader
}

int ReadRequiredTexCoords(LoadStream* ls, SMaterialDesc& desc) {
    desc.reqTexCoords.Clear();
    bool atEnd = false;
    const int count = ls->GetInt(nullptr, &atEnd);
    if (atEnd || count < 0 || !ReadIntList(ls, count, desc.reqTexCoords))
        return ReportMaterialListError(ls, count < 0 ? "negative REQUIRED_TEXCOORDS count" : "unexpected end of input");
    return 0;
}

// Reads the value of key into desc (see ReadCommonMaterialKey); *alphaTestRead gets the number
// an ALPHATEST gave.
int ReadCommonKeyValue(LoadStream* ls, int key, const SMaterialBlockReader& reader, SMaterialDesc& desc,
                       const CMaterialKeyPlaces& places, int* alphaTestRead) {
    switch (key) {
    case ml_ambient_color:
    case ml_diffuse_color:
    case ml_specular_color:
    case ml_self_illum_color:
    case ml_specular_level:
        // Their values have no place in a material any more: read past and left out.
        ls->NoteDroppedInput(di_obsolete);
        if (reader.grammar.reportObsolete) NUK_ASSERT_RLS("obsolete format: \"%s\"\n", ls->GetFileName());
        if (!SkipObsoleteFloats(ls, key == ml_specular_level ? 1 : 3)) return ReportEnd(ls);
        return 0;
    case ml_two_sided:
        desc.twoSided = 1;
        return 0;
    case ml_blendmode:
        ReadMaterialChoice(ls, kMaterialBlendModes, desc.blendMode);
        return 0;
    case ml_blend_params_begin:
        return ReadBlendParams(ls, reader, desc);
    case ml_alphatest: {
        const int test = ls->GetInt();
        *alphaTestRead = test;
        desc.alphaTest = test != 0 ? 1 : 0;
        // The test is on or off: another number than 1 is written as 1.
        if (test != 0 && test != 1) ls->NoteDroppedInput(di_replacedValue, kMaterialListWords[key - 1], places.Place(key));
        return 0;
    }
    case ml_alphafunc:
        ReadMaterialChoice(ls, kMaterialAlphaFuncs, desc.alphaFunc);
        return 0;
    case ml_alpharef:
        desc.alphaRef = ls->GetFloat();
        return 0;
    case ml_program:
        return ReadProgramSection(ls, reader, desc);
    case ml_required_texcoords:
        return ReadRequiredTexCoords(ls, desc);
    case ml_lightmap:
        desc.lightmap = ls->GetInt();
        return 0;
    default:
        // A keyword of the table out of its place is named at its place, as GetKey names a
        // word no entry holds.
        if (key != -1) ls->NoteDroppedInput(di_lost);
        NUK_ASSERT_RLS("unknown keyword in material \"%s\"\nModel: \"%s\"\n", ls->GetTokenBuffer(),
                       ls->GetFileName());
        return -1;
    }
}

}  // namespace

void InstallMaterialListKeywords(LoadStream* ls, int* useCounts) {
    ls->SetKeywordIds(kMaterialListWords, kMaterialListIds, useCounts, ml_count);
}

int ReportMaterialListError(LoadStream* ls, const char* what) {
    CConsole::Printf(MaterialConsole(), MT_LOAD_ERROR, 1, "%s in material list\nModel: \"%s\"\n", what,
                     ls->GetFileName());
    return -1;
}

void NoteWrittenPosition(LoadStream* ls, int written, unsigned position, long long entryPlace) {
    if (written < 0 || unsigned(written) != position) ls->NoteDroppedInput(di_restatedValue, "MATERIAL", entryPlace);
}

int ReadMaterialEntryHead(LoadStream* ls, const SMaterialBlockReader& reader, unsigned position, const char** name) {
    const int key = ls->GetKey();
    if (key == ml_end_of_material_list) return 1;
    if (key != ml_material) {
        if (key != -1) ls->NoteDroppedInput(di_lost);
        NUK_ASSERT_RLS("unknown keyword in material list \"%s\"\nModel: \"%s\"\n", ls->GetTokenBuffer(),
                       ls->GetFileName());
        return -1;
    }
    const long long entryPlace = ls->LastReadStart();
    bool atEnd = false;
    const int written = ls->GetInt(nullptr, &atEnd);
    if (!atEnd) NoteWrittenPosition(ls, written, position, entryPlace);
    *name = atEnd ? nullptr : ls->GetString();
    if (*name == nullptr && reader.grammar.nameRequired) return ReportEnd(ls);
    return 0;
}

int ReadCommonMaterialKey(LoadStream* ls, int key, const SMaterialBlockReader& reader, SMaterialDesc& desc,
                          CMaterialKeyPlaces& places) {
    // Each of these sets one value of the material, which a later one replaces (a second blend
    // block replaces the first whole).
    const bool valued = key == ml_blendmode || key == ml_blend_params_begin || key == ml_alphatest ||
                        key == ml_alphafunc || key == ml_alpharef || key == ml_required_texcoords ||
                        key == ml_lightmap;
    if (valued) places.Given(ls, key, kMaterialListWords[key - 1]);
    int alphaTestRead = 0;
    const int result = ReadCommonKeyValue(ls, key, reader, desc, places, &alphaTestRead);
    if (valued && result == 0) places.Read(ls, key, CommonKeyValue(key, desc, alphaTestRead));
    return result;
}

void NoteUnusedMaterialValues(LoadStream* ls, const SMaterialDesc& desc, CMaterialKeyPlaces& places) {
    places.Settle(ls);
    const auto noteUnused = [&](int key) {
        if (places.Place(key) >= 0) ls->NoteDroppedInput(di_unusedValue, kMaterialListWords[key - 1], places.Place(key));
    };
    if (!desc.alphaTest) {
        noteUnused(ml_alphafunc);
        noteUnused(ml_alpharef);
    }
    if (desc.blendMode != BM_custom) noteUnused(ml_blend_params_begin);
    // One texture-coordinate set per texture: more go with no texture.
    if (desc.reqTexCoords.Size() > static_cast<unsigned>(desc.ntex)) noteUnused(ml_required_texcoords);
}

void NoteReplacedMaterialValues(LoadStream* ls, const SMaterialDesc& desc) {
    // Registration gives the first texture the environment of screen and multiply blending.
    int first = 0;
    while (first < kMaterialTextureUnits && !desc.UsesUnit(first)) ++first;
    if (first == kMaterialTextureUnits) return;
    const TexAnimDesc& texture = desc.texDescs[first];
    const long long mode = desc.texPlaces[size_t(first)].modeValue;
    const long long color = desc.texPlaces[size_t(first)].envColor;
    if (desc.blendMode == BM_screen && mode >= 0 && texture.texEnvMode != TEM_MODULATE)
        ls->NoteDroppedInput(di_replacedValue, TexAnimDesc::EnvModeWord(texture.texEnvMode), mode);
    if (desc.blendMode == BM_multiply) {
        if (mode >= 0 && texture.texEnvMode != TEM_BLEND)
            ls->NoteDroppedInput(di_replacedValue, TexAnimDesc::EnvModeWord(texture.texEnvMode), mode);
        const CVec4& c = texture.texEnvColor;
        if (color >= 0 && !(c.x == 1.f && c.y == 1.f && c.z == 1.f && c.w == 1.f))
            ls->NoteDroppedInput(di_replacedValue, "TEX_ENV_COLOR", color);
    }
}

int CheckMaterialParameters(LoadStream* ls, const SMaterialBlockReader& reader, const SMaterialDesc& desc) {
    // A section kept as read goes back whole, repeats included, and so do values of
    // parameters the effect list does not know (id -1).
    if (desc.keptSection.keep || reader.programs == nullptr) return 0;
    const std::vector<SProgramParam>& values = desc.suggestedParams;
    // Where each value's NAME stood, read beside it.
    const std::vector<long long>& places = desc.keptSection.valuePlaces;
    // Sorted by id, first read first; each value compared with the first of its id.
    std::vector<size_t> order;
    order.reserve(values.size());
    for (size_t i = 0; i < values.size(); ++i)
        if (values[i].id >= 0) order.push_back(i);
    std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) { return values[a].id < values[b].id; });
    // The same value written otherwise: the first is kept, and each later place of another
    // written value is noted at its parameter's name.
    CGivenKeyword written(EKeptValue::first);
    for (size_t k = 0, first = 0; k < order.size(); ++k) {
        const SProgramParam& value = values[order[k]];
        const char* name = reader.programs->GetParamName(value.id);
        if (value.id != values[order[first]].id || k == 0) {
            first = k;
            written = CGivenKeyword(EKeptValue::first);
        } else if (!SameReadValue(values[order[first]], value)) {
            char what[160];
            std::snprintf(what, sizeof what, "parameter \"%.100s\" given twice with another value",
                          name != nullptr ? name : "");
            // Named by the parameter at the later value's NAME.
            if (order[k] < places.size() && places[order[k]] >= 0)
                ls->NoteDroppedInput(di_lost, name != nullptr ? name : "NAME", places[order[k]]);
            return ReportMaterialListError(ls, what);
        }
        written.Given(order[k] < places.size() ? places[order[k]] : -1, name != nullptr ? name : "");
        written.Read(ls, WrittenValueBytes(value));
    }
    return 0;
}

int ReadMaterialTexture(LoadStream* ls, const SMaterialBlockReader& reader, int unit, int maxAniso,
                        SMaterialDesc& desc) {
    // Each texture stays at its unit, gaps included; a unit given twice would lose one.
    const long long unitPlace = ls->LastReadStart();
    if ((desc.usedUnits >> unit) & 1u) {
        char what[64];
        std::snprintf(what, sizeof what, "TEXTURE %i given twice", unit);
        // Named at the second TEXTURE by its unit as written (the token after the keyword).
        NoteNumberRefused(*ls, unitPlace, 1, unit);
        return ReportMaterialListError(ls, what);
    }
    const int result = desc.texDescs[unit].LoadFromStream(ls, maxAniso, &desc.texPlaces[size_t(unit)]);
    desc.texPlaces[size_t(unit)].unit = unitPlace;
    InstallMaterialListKeywords(ls, reader.useCounts);
    if (result != 0) return ReportMaterialListError(ls, "texture block refused");
    ++desc.ntex;
    desc.usedUnits |= 1u << unit;
    return 0;
}
