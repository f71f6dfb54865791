// The effect list grammar, read the same way by every build of the program manager.

#include "libkestle/core/shaders/EffectListReader.h"

#include <memory>

#include "NUK/Assert.h"
#include "NUK/Str.h"
#include "libkestle/core/app/Console.h"
#include "libkestle/core/shaders/ProgramParam.h"
#include "libkestle/core/shaders/ShaderStreams.h"
#include "libkestle/core/streams/Loader.h"

namespace {

// The first keyword must be key; otherwise -1 after a report.
int ExpectKey(LoadStream* s, int key, const char* block) {
    const int got = s->GetKey();
    if (got == key) return 0;
    // The result is not needed here, since a wrong keyword and the end of the input both fail.
    EndedIn(s, got, block);
    NUK_ASSERT_RLS("invalid key!\n");
    return -1;
}

// The PARAMETERS_BEGIN block of a declaration, after its keyword. 0, or -1 after a report.
int ReadDeclarationParams(LoadStream* s, const SEffectListGrammar& grammar, std::vector<SParamDesc>& params) {
    for (;;) {
        const int key = s->GetKey();
        if (key == kl_endOfParameters) return 0;
        if (key == kl_parameter) {
            SParamDesc desc;
            const int result = desc.LoadFromStream(s);
            // Installed again after each parameter, before the result is even tested, so the next
            // GetKey works with this grammar's keywords whatever set the parameter's own reader
            // used.
            grammar.installKeywords(s);
            if (result < 0) return -1;
            // A negative result stops the file, 0 keeps the parameter, and a positive one drops it
            // while reading goes on.
            if (result == 0) params.push_back(desc);
            continue;
        }
        // Tested before the report because an unexpected keyword is only reported and skipped;
        // without this test the loop would not stop at the end of the input.
        if (EndedIn(s, key, "PARAMETERS_BEGIN")) return -1;
        NUK_ASSERT_RLS("unexpected error near \"%s\"\n", s->GetTokenBuffer());
    }
}

// One EFFECT block, after its keyword, handed over at its end. 0, or -1 after a report.
int ReadDeclaration(LoadStream* s, const SEffectListFrame& frame) {
    const SEffectListGrammar& grammar = frame.grammar;
    // Collected over the whole block, so its lines may come in any order. A repeated name replaces
    // the earlier one, while a second parameter block adds to the first.
    nuk::CStr name;
    bool dynamic = false;
    std::vector<SParamDesc> params;
    for (;;) {
        const int key = s->GetKey();
        if (key == kl_name) {
            const char* text = s->GetString();
            if (text == nullptr) {
                ReportTruncated(s, "EFFECT");
                return -1;
            }
            name = text;
        } else if (grammar.dynamic != 0 && key == grammar.dynamic) {
            // A grammar whose dynamic is 0 has no such keyword; the nonzero test keeps a key of 0
            // from being taken for it.
            dynamic = true;
        } else if (key == kl_parametersBegin) {
            if (ReadDeclarationParams(s, grammar, params) != 0) return -1;
        } else if (key == kl_effectDescEnd) {
            // Reached only at the end keyword, so a block that fails midway hands over nothing,
            // though blocks before it have already been added.
            frame.addEffect(name.GetText(), dynamic, params);
            return 0;
        } else {
            if (EndedIn(s, key, "EFFECT")) return -1;
            NUK_ASSERT_RLS("error before %s\n", s->GetTokenBuffer());
        }
    }
}

int ReadEffects(LoadStream* s, const SEffectListFrame& frame) {
    for (;;) {
        const int key = s->GetKey();
        if (key == kl_effectListEnd) return 0;
        if (key == kl_effect) {
            if (ReadDeclaration(s, frame) != 0) return -1;
            continue;
        }
        // The end of the input ends the list with a load error, never an endless loop.
        if (EndedIn(s, key, "EFFECT_LIST")) return -1;
        NUK_ASSERT_RLS("load error\n");
    }
}

// Stricter than ReadEffects: an unexpected keyword ends the reading with -1 instead of being
// skipped. frame.readEntry has to consume its entry up to the end, or the rest would be read here
// as stray keywords.
int ReadEntries(LoadStream* s, const SEffectListFrame& frame) {
    for (;;) {
        const int key = s->GetKey();
        if (key == frame.grammar.combinationsEnd) return 0;
        if (key == frame.grammar.entry) {
            if (frame.readEntry(s) != 0) return -1;
            continue;
        }
        if (EndedIn(s, key, "EFFECT_COMBINATIONS")) return -1;
        CConsole::Printf(ShaderConsole(), MT_LOAD_ERROR, 1, "CProgramManager::LoadConfig Unexpected keyword: %s\n",
                         s->GetTokenBuffer());
        NUK_ASSERT_RLS("load error\n");
        return -1;
    }
}

// A block of keyword-and-string lines up to its end keyword; kindOf tells the keywords it
// takes (0: not one). 0, or -1 after a report.
template <typename KindOf, typename Add>
int ReadNamedLines(LoadStream* s, int end, const char* block, KindOf kindOf, Add add) {
    for (;;) {
        const int key = s->GetKey();
        if (key == end) return 0;
        // The end keyword is tested first, so kindOf never sees it. A nonzero kind both accepts
        // the line and is passed on to add.
        const int kind = kindOf(key);
        if (kind != 0) {
            const char* text = s->GetString();
            if (text == nullptr) {
                ReportTruncated(s, block);
                return -1;
            }
            add(kind, text);
            continue;
        }
        if (EndedIn(s, key, block)) return -1;
        NUK_ASSERT_RLS("load error\n");
    }
}

}  // namespace

int ReadEffectListFile(const char* fileName, const SEffectListFrame& frame) {
    std::unique_ptr<LoadStream> s(OpenLoadStream(nullptr, fileName));
    if (!s) {
        NUK_ASSERT_RLS("can't open %s\n", fileName != nullptr ? fileName : "");
        return -1;
    }
    const SEffectListGrammar& grammar = frame.grammar;
    // Has to come before the first GetKey, which the checks below depend on.
    grammar.installKeywords(s.get());
    // The two blocks must appear in this order, and the first failure skips the rest. Effects
    // handed over before a failure are not taken back.
    if (ExpectKey(s.get(), kl_effectList, "EFFECT_LIST") != 0 || ReadEffects(s.get(), frame) != 0) return -1;
    if (ExpectKey(s.get(), kl_effectCombinations, "EFFECT_COMBINATIONS") != 0) return -1;
    return ReadEntries(s.get(), frame);
}

// Starts after the entry's opening keyword. The two sections may come in any order, repeat or be
// absent, and names go to the callbacks as they are read, so a caller that gets -1 may already
// have received some.
int ReadEffectListEntry(LoadStream* s, const SEffectListGrammar& grammar,
                        const std::function<void(const char* effectName)>& addEffect,
                        const std::function<void(int kind, const char* fileName)>& addShader) {
    const auto isEffect = [](int key) { return key == kl_effect ? 1 : 0; };
    // ReadNamedLines passes a kind with each name; effects have just the one kind, 1, so it is
    // dropped here.
    const auto takeEffect = [&addEffect](int, const char* text) { addEffect(text); };
    for (;;) {
        const int key = s->GetKey();
        if (key == kl_effects) {
            if (ReadNamedLines(s, kl_effectsEnd, "EFFECTS", isEffect, takeEffect) != 0) return -1;
        } else if (key == kl_shaders) {
            // The end keyword and the accepted shader keywords both come from the grammar, which
            // lets builds with different shader kinds share this loop.
            if (ReadNamedLines(s, grammar.shadersEnd, "SHADERS", grammar.shaderKind, addShader) != 0) return -1;
        } else if (key == grammar.entryEnd) {
            return 0;
        } else {
            if (EndedIn(s, key, grammar.entryName)) return -1;
            NUK_ASSERT_RLS("load error\n");
        }
    }
}
