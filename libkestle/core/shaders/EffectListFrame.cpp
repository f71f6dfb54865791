// The frame of an effect list file, read the same way by every build of the program manager.

#include <memory>

#include "NUK/Assert.h"
#include "libkestle/core/app/Console.h"
#include "libkestle/core/shaders/ShaderStreams.h"
#include "libkestle/core/streams/Loader.h"

namespace {

// The first keyword must be key; otherwise -1 after a report.
int ExpectKey(LoadStream* s, int key, const char* block) {
    const int got = s->GetKey();
    if (got == key) return 0;
    EndedIn(s, got, block);
    NUK_ASSERT_RLS("invalid key!\n");
    return -1;
}

int ReadEffects(LoadStream* s, const SEffectListFrame& frame) {
    for (;;) {
        const int key = s->GetKey();
        if (key == frame.listEnd) return 0;
        if (key == frame.effect) {
            if (frame.readEffect(s) != 0) return -1;
            continue;
        }
        // The end of the input ends the list with a load error, never an endless loop.
        if (EndedIn(s, key, "EFFECT_LIST")) return -1;
        NUK_ASSERT_RLS("load error\n");
    }
}

int ReadEntries(LoadStream* s, const SEffectListFrame& frame) {
    for (;;) {
        const int key = s->GetKey();
        if (key == frame.combinationsEnd) return 0;
        if (key == frame.entry) {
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

}  // namespace

int ReadEffectListFile(const char* fileName, const SEffectListFrame& frame) {
    std::unique_ptr<LoadStream> s(OpenLoadStream(nullptr, fileName));
    if (!s) {
        NUK_ASSERT_RLS("can't open %s\n", fileName != nullptr ? fileName : "");
        return -1;
    }
    frame.installKeywords(s.get());
    if (ExpectKey(s.get(), frame.list, "EFFECT_LIST") != 0 || ReadEffects(s.get(), frame) != 0) return -1;
    if (ExpectKey(s.get(), frame.combinations, "EFFECT_COMBINATIONS") != 0) return -1;
    return ReadEntries(s.get(), frame);
}
