#pragma once
// The effect list grammar that every build of the program manager reads. The builds share
// the words and the blocks; what differs between them is all in SEffectListGrammar.
//
//   EFFECT_LIST { EFFECT NAME "n" [DYNAMIC] PARAMETERS_BEGIN { PARAMETER ... } END_OF_PARAMETERS
//                 EFFECT_DESC_END } EFFECT_LIST_END
//   EFFECT_COMBINATIONS { <entry> EFFECTS { EFFECT "n" } EFFECTS_END
//                         SHADERS { <shader keyword> "file" } SHADERS_END <entry end> }
//   EFFECT_COMBINATIONS_END

#include <array>
#include <cstddef>
#include <functional>
#include <vector>

class LoadStream;
struct SParamDesc;

// The keyword ids both builds give alike. They are part of the binary form; each build's
// table goes on from kl_commonCount + 1 with ids of its own.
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
    kl_commonCount = kl_shaders
};

// The words of the common ids, in id order.
inline constexpr const char* kEffectListCommonWords[kl_commonCount] = {
    "EFFECT_LIST",     "EFFECT",          "NAME",          "PARAMETERS_BEGIN",    "PARAMETER",
    "END_OF_PARAMETERS", "EFFECT_DESC_END", "EFFECT_LIST_END", "EFFECT_COMBINATIONS", "EFFECT_COMBINATION",
    "EFFECTS",         "EFFECTS_END",     "SHADERS"};

// A build's word table: the common words, then its own (ids kl_commonCount + 1 on).
template <std::size_t N>
constexpr std::array<const char*, kl_commonCount + N> MakeEffectListWords(const char* const (&own)[N]) {
    std::array<const char*, kl_commonCount + N> words{};
    for (std::size_t i = 0; i < kl_commonCount; ++i) words[i] = kEffectListCommonWords[i];
    for (std::size_t i = 0; i < N; ++i) words[kl_commonCount + i] = own[i];
    return words;
}

// One build's effect list: its keyword table, the ids that differ between the builds, and the
// three points where its grammar parts from the other build's.
struct SEffectListGrammar {
    void (*installKeywords)(LoadStream* s);
    int shadersEnd, combinationsEnd;
    // The declaration's DYNAMIC keyword, or 0 where the grammar has none.
    int dynamic;
    // The block that joins effects to their shaders, its end keyword and its name in reports.
    int entry, entryEnd;
    const char* entryName;
    // The shader kind a keyword of the SHADERS block names, or 0 for a keyword that names none.
    int (*shaderKind)(int key);
};

// Where the reader hands what it read to its build.
struct SEffectListFrame {
    const SEffectListGrammar& grammar;
    // Each declaration at its EFFECT_DESC_END; params may be taken.
    std::function<void(const char* name, bool dynamic, std::vector<SParamDesc>& params)> addEffect;
    // Reads one entry block after its keyword: 0, or -1 after a report.
    std::function<int(LoadStream*)> readEntry;
};

// Opens fileName and reads it through frame: 0, or -1 after a report (a missing file, a
// wrong or unknown keyword, an early end, or a block its reader refused).
int ReadEffectListFile(const char* fileName, const SEffectListFrame& frame);

// Reads the body of one entry block (the stream stands after its keyword) up to its end
// keyword, handing over each effect name and each shader file with its kind in the order
// they stand (the texts are valid during the call only). 0 at the end keyword, or -1 after a
// report; the caller then drops what it was handed.
int ReadEffectListEntry(LoadStream* s, const SEffectListGrammar& grammar,
                        const std::function<void(const char* effectName)>& addEffect,
                        const std::function<void(int kind, const char* fileName)>& addShader);
