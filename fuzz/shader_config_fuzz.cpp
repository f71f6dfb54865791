// Fuzz target: the shader configuration readers (effect list, effect-list index, effect
// section, parameter description) over a file in either stream form.
//
// The first byte picks the reader; the rest is the file. Invariants checked beyond crashes:
// every reader stops (the process would hang otherwise), an effect section that loads
// yields sorted, unique effect ids, and what it yields writes out and loads back.
//
// The harness works in a temporary folder of its own (it changes the current folder at the
// first input): give libFuzzer absolute corpus paths.

#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "NUK/vfs_base.h"
#include "libkestle/core/shaders/ProgramManager.h"
#include "libkestle/core/streams/Loader.h"
#include "libkestle/core/streams/SaveStream.h"
#include "fuzz/FuzzSupport.h"

namespace {

const char* const kConfig =
    "EFFECT_LIST EFFECT NAME \"a\" PARAMETERS_BEGIN PARAMETER NAME \"c\" SEMANTIC COLOR TYPE FLOAT_VEC3 SIZE 1 "
    "DATA 1 1 1 END_OF_PARAMETER PARAMETER NAME \"s\" TYPE SAMPLER_2D SIZE 1 DATA 0 END_OF_PARAMETER "
    "END_OF_PARAMETERS EFFECT_DESC_END EFFECT NAME \"b\" EFFECT_DESC_END EFFECT_LIST_END EFFECT_COMBINATIONS "
    "EFFECT_GROUP EFFECTS EFFECT \"a\" EFFECT \"b\" EFFECTS_END SHADERS VERTEX_SHADER \"v\" SHADERS_END "
    "EFFECT_GROUP_END EFFECT_COMBINATIONS_END";

struct SFixture {
    SFixture() {
        if (chdir(fuzz::Scratch().c_str()) != 0) std::abort();
        g_vfs = new nuk::CVirtualFileSystem();
        std::FILE* f = std::fopen("base.list", "wb");
        std::fputs(kConfig, f);
        std::fclose(f);
    }
};

// Made once per process, by the seeds or the first input.
void EnsureFixture() { static SFixture fixture; }

void WriteInput(const char* name, const uint8_t* data, size_t size) {
    std::FILE* f = std::fopen(name, "wb");
    if (size != 0) std::fwrite(data, 1, size, f);
    std::fclose(f);
}

void CheckSorted(const std::vector<int>& ids) {
    for (size_t i = 1; i < ids.size(); ++i)
        if (ids[i - 1] >= ids[i]) std::abort();
}

void FuzzSection(CProgramManager& pm) {
    std::unique_ptr<LoadStream> s(OpenLoadStream(nullptr, "input"));
    if (!s) return;
    std::vector<SProgramParam> values;
    std::vector<int> enabled, disabled;
    if (pm.LoadEffectSection(s.get(), values, enabled, disabled) != 0) return;
    CheckSorted(enabled);
    CheckSorted(disabled);
    std::vector<STogglableEffect> togglables;
    pm.BuildTogglables(enabled, values, disabled, togglables);
    for (bool binary : {false, true}) {
        std::unique_ptr<SaveStream> out(CreateSaveStream(nullptr, "out", binary, false));
        out->Begin("FUZZ");
        pm.SaveEffectSection(out.get(), togglables, nullptr);
        out->Close();
        out.reset();
        std::unique_ptr<LoadStream> back(OpenLoadStream(nullptr, "out"));
        std::vector<SProgramParam> backValues;
        std::vector<int> backEnabled, backDisabled;
        // What the writer wrote must load back whole.
        if (!back || pm.LoadEffectSection(back.get(), backValues, backEnabled, backDisabled) != 0) std::abort();
        std::vector<int> written;
        for (const STogglableEffect& t : togglables)
            if (t.enabled && !pm.GetEffect(t.effId)->dynamic) written.push_back(t.effId);
        if (backEnabled != written) std::abort();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    EnsureFixture();
    if (size == 0) return 0;
    const int reader = data[0] % 4;
    WriteInput(reader == 1 ? "input.list" : "input", data + 1, size - 1);
    CProgramManager pm;
    pm.LoadConfig("base.list");
    switch (reader) {
    case 0:
        pm.LoadConfig("input");
        break;
    case 1:
        pm.Load("", "input");  // reads "input.list"
        break;
    case 2:
        FuzzSection(pm);
        break;
    default: {
        std::unique_ptr<LoadStream> s(OpenLoadStream(nullptr, "input"));
        SParamDesc desc;
        if (s) desc.LoadFromStream(s.get());
        break;
    }
    }
    return 0;
}

// Seeds, one per reader (the first byte): the harness's effect list, an index naming it, effect
// sections the engine's writer writes in both forms (an effect with parameters switched on,
// one switched off), and the parameter descriptions of the effect list.
void fuzz::WriteSeeds(fuzz::SeedSink& sink) {
    EnsureFixture();
    const std::string config = kConfig;
    sink.Add("effect-list", '\0' + config);
    sink.Add("effect-list-index", std::string("\1\"base.list\"\r\n"));
    CProgramManager pm;
    pm.LoadConfig("base.list");
    const std::vector<int> enabled = {pm.GetEffectId("a")};
    const std::vector<int> disabled = {pm.GetEffectId("b")};
    std::vector<STogglableEffect> togglables;
    pm.BuildTogglables(enabled, {}, disabled, togglables);
    for (bool binary : {false, true}) {
        {
            std::unique_ptr<SaveStream> out(CreateSaveStream(nullptr, "seed", binary, false));
            out->Begin("FUZZ");
            pm.SaveEffectSection(out.get(), togglables, nullptr);
            out->Close();
        }
        std::string seed = fuzz::ReadWholeFile("seed");
        sink.Add(binary ? "effect-section-binary" : "effect-section-text", '\2' + seed);
    }
    size_t at = 0;
    for (int n = 0; (at = config.find("PARAMETER NAME", at)) != std::string::npos; ++n) {
        const size_t end = config.find("END_OF_PARAMETER", at);
        const size_t stop = end + std::char_traits<char>::length("END_OF_PARAMETER");
        sink.Add("parameter-" + std::to_string(n), '\3' + config.substr(at + 10, stop - at - 10));
        at = end;
    }
}
