// The older effect lists: the index of list files and the list grammar with its effect
// descriptions and EFFECT_COMBINATION blocks. Its keyword ids differ from the current list's
// from 14 on, so a binary list of one build does not read in the other.

#include <memory>
#include <string>

#include "NUK/Assert.h"
#include "legacy/LegacyProgramManager.h"
#include "libkestle/core/app/Console.h"
#include "libkestle/core/shaders/EffectListReader.h"
#include "libkestle/core/shaders/ShaderStreams.h"
#include "libkestle/core/streams/Loader.h"

namespace {

// Effect list keywords after the common ones.
enum {
    kl_vertexProgram = kl_commonCount + 1,
    kl_fragmentProgram,
    kl_vertexShader,
    kl_fragmentShader,
    kl_shadersEnd,
    kl_effectCombinationEnd,
    kl_effectCombinationsEnd,
    kl_count = kl_effectCombinationsEnd
};
constexpr auto kListWords = MakeEffectListWords(
    {"VERTEX_PROGRAM", "FRAGMENT_PROGRAM", "VERTEX_SHADER", "FRAGMENT_SHADER", "SHADERS_END", "EFFECT_COMBINATION_END",
     "EFFECT_COMBINATIONS_END"});
static_assert(kListWords.size() == kl_count);
const int kListIds[kl_count] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20};

void InstallListKeywords(LoadStream* s) { s->SetKeywordIds(kListWords.data(), kListIds, nullptr, kl_count); }

// The shader kind of a kind keyword, or 0.
int ShaderKindOfKey(int key) {
    switch (key) {
    case kl_vertexProgram: return CLegacyProgramManager::SK_vertexProgram;
    case kl_fragmentProgram: return CLegacyProgramManager::SK_fragmentProgram;
    case kl_vertexShader: return CLegacyProgramManager::SK_vertexShader;
    case kl_fragmentShader: return CLegacyProgramManager::SK_fragmentShader;
    default: return 0;
    }
}

// The older list: no DYNAMIC declarations; EFFECT_COMBINATION joins effects to shaders of four
// kinds (assembly programs and GLSL shaders).
const SEffectListGrammar kListGrammar = {.installKeywords = &InstallListKeywords,
                                         .shadersEnd = kl_shadersEnd,
                                         .combinationsEnd = kl_effectCombinationsEnd,
                                         .dynamic = 0,
                                         .entry = kl_effectCombination,
                                         .entryEnd = kl_effectCombinationEnd,
                                         .entryName = "EFFECT_COMBINATION",
                                         .shaderKind = &ShaderKindOfKey};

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
    SEffectListFrame frame{kListGrammar,
                           [this](const char* name, bool, std::vector<SParamDesc>& params) {
                               RegisterEffect(name, params);
                           },
                           [this](LoadStream* s) { return ReadEffectCombination(s); }};
    return ReadEffectListFile(fileName, frame);
}

int CLegacyProgramManager::ReadEffectCombination(LoadStream* s) {
    std::vector<std::string> names;
    std::vector<int> shaderIds;
    const int result = ReadEffectListEntry(
        s, kListGrammar, [&](const char* effectName) { names.emplace_back(effectName); },
        [&](int kind, const char* text) {
            const std::string fileName(text);
            const int shaderId = GetShader(kind, fileName.c_str());
            if (shaderId >= 0) shaderIds.push_back(shaderId);
        });
    if (result != 0) {
        // Shaders already fetched hold a usage each until the combination takes its own.
        for (int shaderId : shaderIds) ReleaseLegacyShader(shaderId);
        return -1;
    }
    CombineEffects(names, shaderIds);
    return 0;
}
