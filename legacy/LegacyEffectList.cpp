// The older effect lists: the index of list files and the list grammar with its effect
// descriptions and EFFECT_COMBINATION blocks. Its keyword ids differ from the current list's
// from 14 on, so a binary list of one build does not read in the other.

#include <memory>
#include <string>

#include "NUK/Assert.h"
#include "legacy/LegacyProgramManager.h"
#include "libkestle/core/app/Console.h"
#include "libkestle/core/shaders/ShaderStreams.h"
#include "libkestle/core/streams/Loader.h"

namespace {

enum {
    kl_effectList = 1,
    kl_effect,
    kl_name,
    kl_parametersBegin,
    kl_parameter,
    kl_endOfParameters,
    kl_effectDescEnd,
    kl_effectListEnd,
    kl_effectCombinations,
    kl_effectCombination,
    kl_effects,
    kl_effectsEnd,
    kl_shaders,
    kl_vertexProgram,
    kl_fragmentProgram,
    kl_vertexShader,
    kl_fragmentShader,
    kl_shadersEnd,
    kl_effectCombinationEnd,
    kl_effectCombinationsEnd,
    kl_count = kl_effectCombinationsEnd
};
const char* const kListWords[kl_count] = {
    "EFFECT_LIST",     "EFFECT",           "NAME",           "PARAMETERS_BEGIN",       "PARAMETER",
    "END_OF_PARAMETERS", "EFFECT_DESC_END", "EFFECT_LIST_END", "EFFECT_COMBINATIONS",   "EFFECT_COMBINATION",
    "EFFECTS",         "EFFECTS_END",      "SHADERS",        "VERTEX_PROGRAM",         "FRAGMENT_PROGRAM",
    "VERTEX_SHADER",   "FRAGMENT_SHADER",  "SHADERS_END",    "EFFECT_COMBINATION_END", "EFFECT_COMBINATIONS_END"};
const int kListIds[kl_count] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20};

void InstallListKeywords(LoadStream* s) { s->SetKeywordIds(kListWords, kListIds, nullptr, kl_count); }

// The shader kind of a kind keyword, or 0.
int KindOfKey(int key) {
    switch (key) {
    case kl_vertexProgram: return CLegacyProgramManager::SK_vertexProgram;
    case kl_fragmentProgram: return CLegacyProgramManager::SK_fragmentProgram;
    case kl_vertexShader: return CLegacyProgramManager::SK_vertexShader;
    case kl_fragmentShader: return CLegacyProgramManager::SK_fragmentShader;
    default: return 0;
    }
}

}  // namespace

int CLegacyProgramManager::Load(const char* directory, const char* name) {
    const std::string listName = name != nullptr ? name : "";
    if (listName == m_listName) return -1;
    const std::string path = std::string(directory != nullptr ? directory : m_listPrefix.c_str()) + listName + ".list";
    std::unique_ptr<LoadStream> s(OpenLoadStream(nullptr, path.c_str()));
    if (!s) {
        NUK_ASSERT_RLS("can't open %s\n", path.c_str());
        return -1;
    }
    if (directory != nullptr) m_listPrefix = directory;
    m_listName = listName;
    CConsole::Printf(ShaderConsole(), MT_INFO, 1, "loading: \"%s\"\n", path.c_str());
    for (const char* entry = s->GetString(); entry != nullptr; entry = s->GetString()) {
        const std::string fileName(entry);
        LoadConfig(fileName.c_str());
    }
    return 0;
}

int CLegacyProgramManager::LoadConfig(const char* fileName) {
    SEffectListFrame frame{&InstallListKeywords, kl_effectList, kl_effectListEnd, kl_effect, kl_effectCombinations,
                           kl_effectCombinationsEnd, kl_effectCombination,
                           [this](LoadStream* s) { return ReadEffectDescription(s); },
                           [this](LoadStream* s) { return ReadEffectCombination(s); }};
    return ReadEffectListFile(fileName, frame);
}

int CLegacyProgramManager::ReadEffectDescription(LoadStream* s) {
    nuk::CStr name;
    std::vector<SParamDesc> values;
    for (;;) {
        const int key = s->GetKey();
        switch (key) {
        case kl_name: {
            const char* text = s->GetString();
            if (text == nullptr) {
                ReportTruncated(s, "EFFECT");
                return -1;
            }
            name = text;
            break;
        }
        case kl_parametersBegin:
            for (;;) {
                const int inner = s->GetKey();
                if (inner == kl_endOfParameters) break;
                if (inner == kl_parameter) {
                    SParamDesc value;
                    const int result = value.LoadFromStream(s);
                    InstallListKeywords(s);
                    if (result < 0) return -1;
                    if (result == 0) values.push_back(value);
                    continue;
                }
                if (EndedIn(s, inner, "PARAMETERS_BEGIN")) return -1;
                NUK_ASSERT_RLS("unexpected error near \"%s\"\n", s->GetTokenBuffer());
            }
            break;
        case kl_effectDescEnd:
            RegisterEffect(name.GetText(), values);
            return 0;
        default:
            if (EndedIn(s, key, "EFFECT")) return -1;
            NUK_ASSERT_RLS("error before %s\n", s->GetTokenBuffer());
            break;
        }
    }
}

int CLegacyProgramManager::ReadEffectCombination(LoadStream* s) {
    std::vector<std::string> names;
    std::vector<int> shaderIds;
    // Shaders already fetched hold a usage each until the combination takes its own.
    const auto dropShaders = [&] {
        for (int shaderId : shaderIds) ReleaseLegacyShader(shaderId);
        return -1;
    };
    for (;;) {
        const int key = s->GetKey();
        switch (key) {
        case kl_effects:
            for (;;) {
                const int inner = s->GetKey();
                if (inner == kl_effectsEnd) break;
                if (inner == kl_effect) {
                    const char* text = s->GetString();
                    if (text == nullptr) {
                        ReportTruncated(s, "EFFECTS");
                        return dropShaders();
                    }
                    names.emplace_back(text);
                    continue;
                }
                if (EndedIn(s, inner, "EFFECTS")) return dropShaders();
                NUK_ASSERT_RLS("load error\n");
            }
            break;
        case kl_shaders:
            for (;;) {
                const int inner = s->GetKey();
                if (inner == kl_shadersEnd) break;
                const int kind = KindOfKey(inner);
                if (kind != 0) {
                    const char* text = s->GetString();
                    if (text == nullptr) {
                        ReportTruncated(s, "SHADERS");
                        return dropShaders();
                    }
                    const std::string fileName(text);
                    const int shaderId = GetShader(kind, fileName.c_str());
                    if (shaderId >= 0) shaderIds.push_back(shaderId);
                    continue;
                }
                if (EndedIn(s, inner, "SHADERS")) return dropShaders();
                NUK_ASSERT_RLS("load error\n");
            }
            break;
        case kl_effectCombinationEnd:
            CombineEffects(names, shaderIds);
            return 0;
        default:
            if (EndedIn(s, key, "EFFECT_COMBINATION")) return dropShaders();
            NUK_ASSERT_RLS("load error\n");
            break;
        }
    }
}
