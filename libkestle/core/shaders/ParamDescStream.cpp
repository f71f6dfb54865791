// The parameter description block ("NAME" .. "END_OF_PARAMETER"), read into an SParamDesc
// and written from an SProgramParam, and the helpers the shader streams share.

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "NUK/Assert.h"
#include "NUK/alloc_failure.h"
#include "libkestle/core/app/BasicApp.h"
#include "libkestle/core/app/Console.h"
#include "libkestle/core/shaders/ProgramManager.h"
#include "libkestle/core/shaders/ProgramParam.h"
#include "libkestle/core/shaders/SamplerTexAnim.h"
#include "libkestle/core/shaders/ShaderStreams.h"
#include "libkestle/core/streams/KeywordPlaces.h"
#include "libkestle/core/streams/Loader.h"
#include "libkestle/core/streams/SaveStream.h"
#include "libkestle/core/texanim/TexAnimDesc.h"

namespace {

enum {
    kw_name = 1,
    kw_semantic,
    kw_value,
    kw_time,
    kw_color,
    kw_vertAttribTangent,
    kw_vertAttribBinormal,
    kw_vertAttribGeneric,
    kw_type,
    kw_float,  // the type keywords are type number + 9
    kw_samplerRectShadow = kw_float + SProgramEnums::PPT_last - 1,
    kw_size,
    kw_data,
    kw_endOfParameter,
    kw_glColor,
    kw_gameTime,
    kw_count = kw_gameTime
};
static_assert(kw_samplerRectShadow == 32 && kw_count == 37);

const char* const kWords[kw_count] = {
    "NAME", "SEMANTIC", "VALUE", "TIME", "COLOR", "VERT_ATTRIB_TANGENT", "VERT_ATTRIB_BINORMAL",
    "VERT_ATTRIB_GENERIC", "TYPE", "FLOAT", "FLOAT_VEC2", "FLOAT_VEC3", "FLOAT_VEC4", "INT", "INT_VEC2",
    "INT_VEC3", "INT_VEC4", "BOOL", "BOOL_VEC2", "BOOL_VEC3", "BOOL_VEC4", "FLOAT_MAT2", "FLOAT_MAT3",
    "FLOAT_MAT4", "SAMPLER_1D", "SAMPLER_2D", "SAMPLER_3D", "SAMPLER_CUBE", "SAMPLER_1D_SHADOW",
    "SAMPLER_2D_SHADOW", "SAMPLER_2D_RECT", "SAMPLER_2D_RECT_SHADOW", "SIZE", "DATA", "END_OF_PARAMETER",
    "GL_COLOR", "GAME_TIME"};
const int kIds[kw_count] = {1,  2,  3,  4,  5,  6,  7,  8,  9,  10, 11, 12, 13, 14, 15, 16, 17, 18, 19,
                            20, 21, 22, 23, 24, 25, 26, 27, 28, 29, 30, 31, 32, 33, 34, 35, 36, 37};

// Semantic number -> keyword id (0: none).
const int kSemanticKeys[SProgramEnums::PPS_vertexAttribGeneric + 1] = {
    kw_time, kw_gameTime, kw_color, kw_value, 0, kw_glColor, kw_vertAttribTangent, kw_vertAttribBinormal,
    kw_vertAttribGeneric};

int SemanticOfKey(int key) {
    for (int semantic = 0; semantic <= SProgramEnums::PPS_vertexAttribGeneric; ++semantic)
        if (kSemanticKeys[semantic] != 0 && kSemanticKeys[semantic] == key) return semantic;
    return -1;
}

// The most values one description may hold: far beyond any uniform array GL offers, and small
// enough that a file cannot make us allocate without bound.
constexpr unsigned kMaxParamValues = 65536;

// The values a DATA gave: whether it held any, their bytes, and its sampler's inline
// descriptor, as descriptors compare (written false) or as the parameter written holds it
// (written: with its embedded image, its file name as written and its floats bit for bit).
std::string DataBytes(const SParamDesc& desc, bool written) {
    std::string bytes = ValueBytes(desc.data != nullptr);
    if (desc.data != nullptr) bytes.append(static_cast<const char*>(desc.data), desc.byteSize);
    AppendValueBytes(bytes, desc.texDesc != nullptr);
    if (desc.texDesc != nullptr) bytes += written ? desc.texDesc->WrittenBytes() : desc.texDesc->EqualityBytes();
    return bytes;
}

}  // namespace

// =========================================================================================
// Shared helpers
// =========================================================================================

IConsole* ShaderConsole() { return thisApp != nullptr ? thisApp->GetConsole() : nullptr; }

bool ReachedEnd(LoadStream* s) { return s->Eof(); }

void ReportTruncated(LoadStream* s, const char* block) {
    CConsole::Printf(ShaderConsole(), MT_LOAD_ERROR, 1, "unexpected end of file in %s: \"%s\"\n", block,
                     s->GetFileName());
}

bool EndedIn(LoadStream* s, int key, const char* block) {
    if (key >= 0 || !ReachedEnd(s)) return false;
    ReportTruncated(s, block);
    return true;
}

const void* MatchingParamData(const SParamDesc& desc) {
    int components = 0;
    GetParamTypeLayout(desc.type, nullptr, &components);
    const unsigned long long bytes = 4ull * unsigned(components) * desc.size;
    return desc.data != nullptr && bytes == desc.byteSize ? desc.data : nullptr;
}

void InstallParamKeywords(LoadStream* s) { s->SetKeywordIds(kWords, kIds, nullptr, kw_count); }
void InstallParamKeywords(SaveStream* s) { s->SetKeywordIds(kWords, kIds, nullptr, kw_count); }

// =========================================================================================
// Reading
// =========================================================================================

int SParamDesc::LoadFromStream(LoadStream* s, long long* namePlace) {
    InstallParamKeywords(s);
    semantic = SProgramEnums::PPS_value;
    size = 0;
    type = SProgramEnums::PPT_none;
    int genericType = SProgramEnums::GT_none;
    int components = 0;
    bool refused = false;
    // Each of NAME, SEMANTIC, TYPE and SIZE given again replaces the earlier value; DATA
    // given again with other values than the ones before is refused there (datas). A DATA
    // of the same values whose inline descriptor is written otherwise (its embedded image, the
    // spelling of its file name) gives way to the last like any keyword given again
    // (writtenDatas).
    CGivenKeyword names, semantics, types, sizes, datas, writtenDatas;
    bool dataRefused = false;

    for (;;) {
        const int key = s->GetKey();
        const long long place = s->LastReadStart();
        switch (key) {
        case kw_name: {
            const char* text = s->GetString();
            if (text == nullptr) {
                ReportTruncated(s, "PARAMETER");
                return -1;
            }
            names.Given(place, kWords[kw_name - 1]);
            name = text;
            names.Read(s, ValueBytes(text));
            break;
        }
        case kw_semantic: {
            const int valueKey = s->GetKey();
            const int newSemantic = SemanticOfKey(valueKey);
            if (newSemantic >= 0) {
                semantics.Given(place, kWords[kw_semantic - 1]);
                semantic = newSemantic;
                semantics.Read(s, ValueBytes(semantic));
            } else if (EndedIn(s, valueKey, "PARAMETER")) {
                return -1;
            } else {
                s->NoteDroppedInput(di_lost);
                NUK_ASSERT_RLS("unexpected error near \"%s\"\n", s->GetTokenBuffer());
            }
            break;
        }
        case kw_type: {
            const int valueKey = s->GetKey();
            if (valueKey >= kw_float && valueKey <= kw_samplerRectShadow) {
                type = valueKey - kw_float + SProgramEnums::PPT_float;
                GetParamTypeLayout(type, &genericType, &components);
                types.Given(place, kWords[kw_type - 1]);
                types.Read(s, ValueBytes(type));
            } else if (EndedIn(s, valueKey, "PARAMETER")) {
                return -1;
            } else {
                s->NoteDroppedInput(di_lost);
                NUK_ASSERT_RLS("unexpected error near \"%s\"\n", s->GetTokenBuffer());
            }
            break;
        }
        case kw_size: {
            bool atEnd = false;
            const int value = s->GetInt(nullptr, &atEnd);
            if (atEnd) {
                ReportTruncated(s, "PARAMETER");
                return -1;
            }
            if (value < 0 || unsigned(value) > kMaxParamValues) {
                s->NoteDroppedInput(di_lost);
                CConsole::Printf(ShaderConsole(), MT_LOAD_ERROR, 1, "invalid parameter size %i in \"%s\"\n",
                                 value, s->GetFileName());
                refused = true;
                break;
            }
            size = unsigned(value);
            sizes.Given(place, kWords[kw_size - 1]);
            sizes.Read(s, ValueBytes(size));
            break;
        }
        case kw_data: {
            if (size == 0 || components == 0 || genericType == SProgramEnums::GT_none)
                NUK_ASSERT_RLS("size != 0 && arrayLen != 0 && genericType != CProgramManager::GT_none");
            // Values given again replace the earlier ones; the same values again lose nothing.
            if (data != nullptr) NUK_ASSERT_RLS("program param data specified more than once!\n");
            std::free(data);
            DeleteTexDesc(texDesc);
            data = nullptr;
            byteSize = 0;
            texDesc = nullptr;
            const int result = ReadData(s, genericType, components, &refused);
            if (result < 0) return -1;
            // A DATA that held no values before any that did held nothing to lose.
            if (data == nullptr && !datas.Valued()) break;
            datas.Given(place, kWords[kw_data - 1]);
            datas.Read(s, DataBytes(*this, false));
            writtenDatas.Given(place, kWords[kw_data - 1]);
            writtenDatas.Read(s, DataBytes(*this, true));
            // Other values than the ones before: those give way, and they are lost.
            std::vector<SGivenAgainPlace> replaced;
            datas.TakeReplaced(replaced);
            if (!replaced.empty()) {
                s->NoteDroppedInput(di_lost, kWords[kw_data - 1], place);
                dataRefused = true;
            }
            break;
        }
        case kw_endOfParameter: {
            names.Settle(s);
            semantics.Settle(s);
            types.Settle(s);
            sizes.Settle(s);
            // Once DATA is refused, the values that went are named by that refusal alone.
            if (!dataRefused) writtenDatas.Settle(s);
            if (name.IsEmpty() || size == 0 || unsigned(components) * size == 0) {
                if (type == SProgramEnums::PPT_none) NUK_ASSERT_RLS("false");
                NUK_ASSERT_RLS("name != \"\" && size != 0 && typeSize*arrayLen != 0");
            }
            const bool attrib = IsVertexAttribSemantic(semantic);
            if (!attrib && data == nullptr)
                NUK_ASSERT_RLS(
                    "(semantic==CProgramManager::PPS_vertexAttribTangent || "
                    "semantic==CProgramManager::PPS_vertexAttribBinormal || "
                    "semantic==CProgramManager::PPS_vertexAttribGeneric) || data != NULL");
            if (attrib) {
                if (type != SProgramEnums::PPT_float) {
                    s->NoteDroppedInput(di_lost);
                    NUK_ASSERT_RLS("type must be float\n");
                    type = SProgramEnums::PPT_float;
                }
                if (size > 4) {
                    s->NoteDroppedInput(di_lost);
                    NUK_ASSERT_RLS("size must be <= 4\n");
                    size = 4;
                }
            }
            if (IsSamplerType(type) && data != nullptr) {
                const int* values = static_cast<const int*>(data);
                for (unsigned i = 0; i < byteSize / 4; ++i) {
                    const bool inline_form = i == 0 && values[0] == -1 && texDesc != nullptr;
                    if (!inline_form && (values[i] < 0 || values[i] >= MAX_TEXTURE_COUNT)) {
                        s->NoteDroppedInput(di_lost);
                        NUK_ASSERT_RLS("invalid texture index\n");
                        refused = true;
                        break;
                    }
                }
            }
            if (namePlace != nullptr) *namePlace = names.KeptPlace();
            // Data that no longer fits the final type and size is dropped, never read past.
            if (data != nullptr && MatchingParamData(*this) == nullptr) {
                s->NoteDroppedInput(di_lost);
                std::free(data);
                data = nullptr;
                byteSize = 0;
            }
            return refused ? 1 : 0;
        }
        default:
            if (key < 0 && ReachedEnd(s)) {
                if (s->GetTokenBuffer()[0] != 0)
                    NUK_ASSERT_RLS("unexpected error near \"%s\"\n", s->GetTokenBuffer());
                ReportTruncated(s, "PARAMETER");
                return -1;
            }
            s->NoteDroppedInput(di_lost);
            NUK_ASSERT_RLS("unexpected error near \"%s\"\n", s->GetTokenBuffer());
            break;
        }
    }
}

// The values after DATA (and a sampler's inline descriptor) into data and texDesc, which are
// empty. 0 (*refused set when the values are refused), or -1 when the input ended.
int SParamDesc::ReadData(LoadStream* s, int genericType, int components, bool* refused) {
    const unsigned count = size * unsigned(components);
    if (count > kMaxParamValues) {
        s->NoteDroppedInput(di_lost);
        CConsole::Printf(ShaderConsole(), MT_LOAD_ERROR, 1, "invalid parameter size %u in \"%s\"\n",
                         size, s->GetFileName());
        *refused = true;
        return 0;
    }
    if (genericType == SProgramEnums::GT_none) {
        s->NoteDroppedInput(di_lost);  // values of no known type are not read
        NUK_ASSERT_RLS("false");
        return 0;
    }
    if (count == 0) return 0;
    data = std::malloc(4u * count);
    if (data == nullptr) {
        NUK_REPORT_ALLOC_FAILURE(4u * size_t(count));
        return -1;
    }
    byteSize = 4u * count;
    const int read = genericType == SProgramEnums::GT_float
                         ? s->GetFloats(static_cast<float*>(data), int(count))
                         : s->GetInts(static_cast<int*>(data), int(count));
    if (read != int(count)) {
        ReportTruncated(s, "PARAMETER");
        return -1;
    }
    // A sampler written as -1 carries its texture's descriptor right after the value.
    if (IsSamplerType(type) && static_cast<const int*>(data)[0] == -1 && SamplerTexDescsSupported()) {
        const int result = ReadSamplerTexDesc(s, &texDesc);
        InstallParamKeywords(s);
        if (result != 0) {
            CConsole::Printf(ShaderConsole(), MT_LOAD_ERROR, 1,
                             "invalid texture of parameter \"%s\" in \"%s\"\n", name.GetText(),
                             s->GetFileName());
            return -1;
        }
    }
    return 0;
}

// =========================================================================================
// Writing
// =========================================================================================

void SProgramParam::SaveToStream(SaveStream* s, int texIndex, CProgramManager* manager) const {
    const char* paramName = manager != nullptr ? manager->GetParamName(id) : nullptr;
    SaveToStreamAs(s, paramName != nullptr ? paramName : "", texIndex);
}

void SProgramParam::SaveToStreamAs(SaveStream* s, const char* paramName, int texIndex) const {
    InstallParamKeywords(s);
    s->IncIndent();
    s->WriteKeyStringLine(kw_name, paramName);

    if (semantic >= 0 && semantic <= SProgramEnums::PPS_vertexAttribGeneric && kSemanticKeys[semantic] != 0) {
        s->WriteKey(kw_semantic);
        s->WriteKey(kSemanticKeys[semantic]);
        s->EndLine();
    } else {
        NUK_ASSERT_RLS("invalit prog param semantic!\n");
    }

    int genericType = SProgramEnums::GT_none;
    int components = 0;
    if (GetParamTypeLayout(type, &genericType, &components)) {
        s->WriteKey(kw_type);
        s->WriteKey(kw_float + type - SProgramEnums::PPT_float);
        s->EndLine();
    } else {
        NUK_ASSERT_RLS("invalid prog param type!\n");
    }

    s->WriteKeyIntLine(kw_size, size);

    // A value without data (a vertex attribute) has no DATA item.
    const unsigned count = size > 0 ? unsigned(size) * unsigned(components) : 0u;
    if (data != nullptr && count != 0 && 4u * count <= byteSize) {
        s->WriteKey(kw_data);
        bool lineOpen = true;
        if (IsSampler()) {
            if (texIndex != -1 && (texIndex < 0 || texIndex >= MAX_TEXTURE_COUNT))
                NUK_ASSERT_RLS("texIndex == -1 || (texIndex >= 0 && texIndex < MAX_TEXTURE_COUNT)");
            const TexAnimDesc* desc = nullptr;
            if (texIndex == -1) {
                desc = texAnim != nullptr ? GetSamplerTexAnimDesc(texAnim) : texDesc;
                if (desc == nullptr || !SamplerTexDescsSupported()) {
                    NUK_ASSERT_RLS("sampler \"%s\" has no texture to write\n", paramName ? paramName : "");
                    desc = nullptr;
                    texIndex = 0;
                }
            }
            s->WriteInt(texIndex);
            // Further elements of a sampler array keep their stored values, so that the reader
            // finds as many values as SIZE announces.
            if (count > 1) s->WriteInts(static_cast<const int*>(data) + 1, int(count - 1));
            if (desc != nullptr) {
                s->EndLine();
                WriteSamplerTexDesc(s, *desc);
                InstallParamKeywords(s);
                lineOpen = false;  // the descriptor ends its own last line
            }
        } else if (genericType == SProgramEnums::GT_float) {
            s->WriteFloats(static_cast<const float*>(data), int(count));
        } else if (genericType == SProgramEnums::GT_int || genericType == SProgramEnums::GT_bool) {
            s->WriteInts(static_cast<const int*>(data), int(count));
        } else {
            NUK_ASSERT_RLS("invalid data type\n");
        }
        if (lineOpen) s->EndLine();
    }

    s->DecIndent();
    s->WriteKeyLine(kw_endOfParameter);
}
