/*
 * Checks how the effect section of a material is written, read and rebuilt. Effect ids and
 * suggested values go through BuildTogglables into togglables, SaveEffectSection writes those, and
 * LoadEffectSection returns enabled ids, disabled ids and values from which BuildTogglables can
 * start again. Most checks compare the bytes of a first save with those of a save made after
 * loading. Problems appear in two places, captured reports and text on stdout, so a test that
 * counts or searches them first discards what earlier steps left there.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "libkestle/core/shaders/ProgramManager.h"
#include "libkestle/core/shaders/ShaderTestSupport.h"
#include "libkestle/core/streams/Loader.h"
#include "libkestle/core/streams/SaveStream.h"
#include "libkestle/core/texanim/TexAnimDesc.h"

namespace {

class EffectSectionTest : public shader_test::ShaderTest {
protected:
    // The togglables of a material with lighting and wind enabled, texturing disabled, and its
    // own light colour.
    std::vector<STogglableEffect> MaterialTogglables(CProgramManager& pm) {
        const float color[3] = {0.1f, 0.2f, 0.3f};
        std::vector<SProgramParam> suggested(1);
        suggested[0].Set(pm.GetParamId("lightColor"), CProgramManager::PPS_color, CProgramManager::PPT_floatVec3, 1,
                         color);
        std::vector<STogglableEffect> togglables;
        // The ids before the suggested values are the enabled effects and those after them the
        // disabled ones. Wind is included so that the tests can see a dynamic effect being left
        // out of the written section.
        pm.BuildTogglables({pm.GetEffectId("lighting"), pm.GetEffectId("wind")}, suggested,
                           {pm.GetEffectId("texturing")}, togglables);
        return togglables;
    }

    void Save(CProgramManager& pm, const std::vector<STogglableEffect>& togglables, const std::string& name,
              bool binary) {
        std::unique_ptr<SaveStream> s(CreateSaveStream(nullptr, name.c_str(), binary, false));
        // Begin writes the header, which is "#!TXT#SECTION#" and a line end in text form, so it
        // has to come before the section's own content.
        s->Begin("SECTION");
        pm.SaveEffectSection(s.get(), togglables, nullptr);
        EXPECT_EQ(0, s->Close());
    }

    // Loads the section of name and builds the material's togglables from it again.
    int Load(CProgramManager& pm, const std::string& name, std::vector<STogglableEffect>* togglables,
             std::vector<int>* enabledOut = nullptr, std::vector<int>* disabledOut = nullptr) {
        std::unique_ptr<LoadStream> s(OpenLoadStream(nullptr, name.c_str()));
        // -2 keeps a stream that did not open apart from the -1 of a section that failed to load.
        if (!s) return -2;
        std::vector<SProgramParam> values;
        std::vector<int> enabled, disabled;
        const int result = pm.LoadEffectSection(s.get(), values, enabled, disabled);
        // Togglables are built only from a section that loaded completely; after a failure the
        // caller's vector stays as it was. The id lists below are copied out whatever the result.
        if (result == 0 && togglables != nullptr) pm.BuildTogglables(enabled, values, disabled, *togglables);
        if (enabledOut) *enabledOut = enabled;
        if (disabledOut) *disabledOut = disabled;
        return result;
    }

    int LoadText(CProgramManager& pm, const std::string& text, std::vector<SProgramParam>& values,
                 std::vector<int>& enabled, std::vector<int>& disabled) {
        // The text starts directly with the section's content, without the header that Save
        // writes.
        std::unique_ptr<LoadStream> s(CreateLoadStreamFromString(text.c_str()));
        return pm.LoadEffectSection(s.get(), values, enabled, disabled);
    }
};

// What Save must write for MaterialTogglables: enabled effects before disabled ones, then the
// parameters of both in one block. Wind is absent because it is dynamic. The tangent has no DATA
// line, being a vertex attribute; lightColor shows the material's 0.1 0.2 0.3, and diffuseMap,
// which the disabled texturing effect brings in, is written with its index 0.
const char* const kExpectedText =
    "#!TXT#SECTION#\r\n"
    "EFFECT \"lighting\"\r\n"
    "ENABLED\r\n"
    "EFFECT \"texturing\"\r\n"
    "DISABLED\r\n"
    "PARAMETERS_BEGIN\r\n"
    "  PARAMETER\r\n"
    "    NAME \"tangent\"\r\n"
    "    SEMANTIC VERT_ATTRIB_TANGENT\r\n"
    "    TYPE FLOAT\r\n"
    "    SIZE 4\r\n"
    "  END_OF_PARAMETER\r\n"
    "  PARAMETER\r\n"
    "    NAME \"lightColor\"\r\n"
    "    SEMANTIC COLOR\r\n"
    "    TYPE FLOAT_VEC3\r\n"
    "    SIZE 1\r\n"
    "    DATA 0.1 0.2 0.3\r\n"
    "  END_OF_PARAMETER\r\n"
    "  PARAMETER\r\n"
    "    NAME \"diffuseMap\"\r\n"
    "    SEMANTIC VALUE\r\n"
    "    TYPE SAMPLER_2D\r\n"
    "    SIZE 1\r\n"
    "    DATA 0\r\n"
    "  END_OF_PARAMETER\r\n"
    "END_OF_PARAMETERS\r\n"
    "END_OF_PROGRAM\r\n";

TEST_F(EffectSectionTest, TextFormIsWrittenAsExpectedWithoutDynamicEffects) {
    CProgramManager& pm = LoadTree();
    Save(pm, MaterialTogglables(pm), "a.txt", false);
    EXPECT_EQ(kExpectedText, ReadTestFile("a.txt"));
    // Exactly one report is allowed, the one LoadTree causes, so saving must add none.
    EXPECT_EQ(0, RlsTotal() - 1) << "only the tree's undeclared effect";
}

TEST_F(EffectSectionTest, RoundTripsByteForByteInBothForms) {
    CProgramManager& pm = LoadTree();
    // Text runs first and binary second; the load after the loop depends on this order.
    for (bool binary : {false, true}) {
        Save(pm, MaterialTogglables(pm), "first", binary);
        std::vector<STogglableEffect> loaded;
        std::vector<int> enabled, disabled;
        ASSERT_EQ(0, Load(pm, "first", &loaded, &enabled, &disabled)) << binary;
        EXPECT_EQ((std::vector<int>{pm.GetEffectId("lighting")}), enabled) << "the dynamic effect is lost";
        EXPECT_EQ((std::vector<int>{pm.GetEffectId("texturing")}), disabled);
        ASSERT_EQ(2u, loaded.size());
        // Index 1 is lightColor, because the tangent comes first in lighting, and element 1 of its
        // data is the green part, 0.2.
        EXPECT_FLOAT_EQ(0.2f, static_cast<const float*>(loaded[0].params[1].data)[1]) << "the material's value";
        Save(pm, loaded, "second", binary);
        EXPECT_EQ(ReadTestFile("first"), ReadTestFile("second")) << binary;
    }
    // Text to binary and back.
    std::vector<STogglableEffect> fromBinary;
    // The last pass of the loop was the binary one, so "second" holds the binary form here. Saving
    // it as text must give the same bytes as a direct text save.
    ASSERT_EQ(0, Load(pm, "second", &fromBinary));
    Save(pm, fromBinary, "third", false);
    EXPECT_EQ(kExpectedText, ReadTestFile("third"));
}

TEST_F(EffectSectionTest, ReaderAcceptsMixedAndRepeatedEntries) {
    CProgramManager& pm = LoadTree();
    const int lighting = pm.GetEffectId("lighting");
    const int texturing = pm.GetEffectId("texturing");
    const int fog = pm.GetEffectId("fog");
    // One section text with the ids, the number of values and the report expected from it. Every
    // case must load with result 0, since none of these oddities makes the section fail.
    struct SCase {
        std::string text;
        std::vector<int> enabled;
        std::vector<int> disabled;
        size_t values;
        const char* report;  // one release report expected, or null
    };
    const std::string colorBlock =
        "PARAMETERS_BEGIN PARAMETER NAME \"lightColor\" SEMANTIC COLOR TYPE FLOAT_VEC3 SIZE 1 DATA 0 0 0 "
        "END_OF_PARAMETER END_OF_PARAMETERS ";
    // An EFFECT without a state word counts as enabled. Fog named twice as enabled gives one
    // entry, placed after lighting, while fog named once with each state ends up in both lists. A
    // parameter block may stand between effects. An unsupported effect or a stray word is reported
    // and skipped. The last case omits the SEMANTIC COLOR that colorBlock has: the parameter is
    // reported as not found, yet its value is still returned.
    const SCase cases[] = {
        {"EFFECT \"fog\" ENABLED EFFECT \"lighting\" EFFECT \"fog\" ENABLED END_OF_PROGRAM", {lighting, fog}, {}, 0,
         nullptr},
        {"EFFECT \"fog\" ENABLED EFFECT \"fog\" DISABLED END_OF_PROGRAM", {fog}, {fog}, 0, nullptr},
        {"EFFECT \"lighting\" " + colorBlock + "EFFECT \"texturing\" DISABLED END_OF_PROGRAM", {lighting},
         {texturing}, 1, nullptr},
        {"EFFECT \"general\" ENABLED END_OF_PROGRAM", {}, {}, 0, "unsupported effect: general\n"},
        {"STRAY EFFECT \"fog\" END_OF_PROGRAM", {fog}, {}, 0, "unexpected error near \"STRAY\"\n"},
        {"PARAMETERS_BEGIN STRAY END_OF_PARAMETERS END_OF_PROGRAM", {}, {}, 0, "unexpected error near \"STRAY\"\n"},
        {"PARAMETERS_BEGIN PARAMETER NAME \"lightColor\" TYPE FLOAT_VEC3 SIZE 1 DATA 0 0 0 END_OF_PARAMETER "
         "END_OF_PARAMETERS END_OF_PROGRAM",
         {}, {}, 1, "program param not found: \"lightColor\"\n"},
    };
    for (const SCase& c : cases) {
        // Reports add up until cleared, so without this a case would also count those of the cases
        // before it.
        capture_->Clear();
        std::vector<SProgramParam> values;
        std::vector<int> enabled, disabled;
        EXPECT_EQ(0, LoadText(pm, c.text, values, enabled, disabled)) << c.text;
        EXPECT_EQ(c.enabled, enabled) << c.text;
        EXPECT_EQ(c.disabled, disabled) << c.text;
        EXPECT_EQ(c.values, values.size()) << c.text;
        EXPECT_EQ(c.report ? 1 : 0, RlsTotal()) << c.text;
        // With the total already held to one, finding this text once proves that it is the only
        // report.
        if (c.report) {
            EXPECT_EQ(1, Rls(c.report)) << c.text;
        }
    }
}

TEST_F(EffectSectionTest, SamplerIndexOutsideTheTexturesIsRefused) {
    CProgramManager& pm = LoadTree();
    std::vector<SProgramParam> values;
    std::vector<int> enabled, disabled;
    // 16 is the first index past the end, as 15 is accepted further down. -2 and -7 are refused
    // like any index out of range, because only -1 has a meaning of its own.
    for (const char* index : {"16", "-2", "-7", "1000000"}) {
        capture_->Clear();
        values.clear();
        const std::string text = std::string("EFFECT \"texturing\" PARAMETERS_BEGIN PARAMETER NAME \"diffuseMap\" "
                                             "TYPE SAMPLER_2D SIZE 1 DATA ") +
                                 index + " END_OF_PARAMETER END_OF_PARAMETERS END_OF_PROGRAM";
        // A bad index costs only the parameter's value; the section itself still loads with 0.
        EXPECT_EQ(0, LoadText(pm, text, values, enabled, disabled)) << index;
        EXPECT_TRUE(values.empty()) << index;
        EXPECT_EQ(1, Rls("invalid texture index\n")) << index;
    }
    // -1 announces a texture descriptor: without one the section fails.
    values.clear();
    // Drops earlier output so that the search below can only match the error of this load.
    TakeStdout();
    EXPECT_EQ(-1, LoadText(pm,
                           "PARAMETERS_BEGIN PARAMETER NAME \"diffuseMap\" TYPE SAMPLER_2D SIZE 1 DATA -1 "
                           "END_OF_PARAMETER END_OF_PARAMETERS END_OF_PROGRAM",
                           values, enabled, disabled));
    EXPECT_NE(std::string::npos, TakeStdout().find("<LOAD_ERROR> invalid texture of parameter \"diffuseMap\""));
    // A valid index is kept as an index.
    values.clear();
    EXPECT_EQ(0, LoadText(pm,
                          "PARAMETERS_BEGIN PARAMETER NAME \"diffuseMap\" TYPE SAMPLER_2D SIZE 1 DATA 15 "
                          "END_OF_PARAMETER END_OF_PARAMETERS END_OF_PROGRAM",
                          values, enabled, disabled));
    ASSERT_EQ(1u, values.size());
    EXPECT_EQ(15, values[0].GetTexIndex());
    EXPECT_EQ(nullptr, values[0].texAnim);
}

// Every cut of a written section, in both forms, fails with a load error naming the file.
TEST_F(EffectSectionTest, TruncatedSectionsFailCleanly) {
    CProgramManager& pm = LoadTree();
    for (bool binary : {false, true}) {
        Save(pm, MaterialTogglables(pm), "full", binary);
        const std::string full = ReadTestFile("full");
        // The length 2 is passed because a string built from the literal alone would end at its
        // zero byte. The search for the header's end below does the same.
        const std::string tail = binary ? std::string("\x05\x00", 2) : std::string("END_OF_PROGRAM\r\n");
        const size_t end = full.size() - tail.size();
        // The cuts begin once the header's closing mark is there, so that Load gets past opening
        // the stream and fails with -1, not -2. In text form this is after the carriage return and
        // before the line feed.
        const size_t header = full.find(binary ? std::string("#\0", 2) : std::string("#\r\n")) + 2;
        // The cuts stop short of the end mark, because a text that ends right after END_OF_PROGRAM
        // is complete and loads, as the LoadText cases show.
        for (size_t cut = header; cut < end; ++cut) {
            WriteTestFile("cut", full.substr(0, cut));
            capture_->Clear();
            TakeStdout();
            std::vector<STogglableEffect> togglables;
            EXPECT_EQ(-1, Load(pm, "cut", &togglables)) << binary << " " << cut;
            // A cut can fall inside a word or a number, and the remainder may be reported before
            // the end of input is noticed, so a few reports are tolerated.
            EXPECT_LE(RlsTotal(), 2) << binary << " " << cut;
            EXPECT_NE(std::string::npos, TakeStdout().find("<LOAD_ERROR> unexpected end of file in")) << cut;
        }
    }
}

TEST_F(EffectSectionTest, SuggestedValuesOutsideTheEffectsAreReported) {
    CProgramManager& pm = LoadTree();
    const float range[2] = {1, 2};
    std::vector<SProgramParam> suggested(1);
    suggested[0].Set(pm.GetParamId("fogRange"), CProgramManager::PPS_value, CProgramManager::PPT_floatVec2, 1, range);
    std::vector<STogglableEffect> togglables;
    TakeStdout();
    // Lighting does not declare fogRange, so the value has nowhere to go. This case prints a
    // warning on stdout, whereas the call below, with no effects at all, makes a captured report.
    pm.BuildTogglables({pm.GetEffectId("lighting")}, suggested, {}, togglables);
    EXPECT_NE(std::string::npos,
              TakeStdout().find("<WARNING> material suggested a param: \"fogRange\" which is not in any of given "
                                "effects!\n"));
    togglables.clear();
    pm.BuildTogglables({}, suggested, {}, togglables);
    EXPECT_EQ(1, Rls("material suggested params, but the effects has none!\n"));
}

// A material's value goes to every effect that declares its parameter, in each to the first
// declaration of it: one declared again in an effect keeps its own default there.
TEST_F(EffectSectionTest, ASuggestedValueGoesToTheFirstDeclarationOfItsParameterInEachEffect) {
    // A new manager is used, and the two effects added below supply the declarations of "strength"
    // that the test needs.
    CProgramManager& pm = NewManager();
    // The address passed to Set is that of the lambda's own argument, which is gone after the
    // return, so the description has to keep its own copy of the number.
    const auto declared = [](float value) {
        SParamDesc param;
        param.Set("strength", CProgramManager::PPS_value, CProgramManager::PPT_float, 1, &value);
        return param;
    };
    const int twice = pm.AddEffect("twice", false, {declared(1.f), declared(2.f)});
    const int once = pm.AddEffect("once", false, {declared(3.f)});
    ASSERT_GE(twice, 0);
    ASSERT_GE(once, 0);
    const float given = 9.f;
    std::vector<SProgramParam> suggested(1);
    suggested[0].Set(pm.GetParamId("strength"), CProgramManager::PPS_value, CProgramManager::PPT_float, 1, &given);
    std::vector<STogglableEffect> togglables;
    // The effect "once" is passed as disabled to show that a suggested value reaches disabled
    // effects too.
    pm.BuildTogglables({twice}, suggested, {once}, togglables);
    // Collects an effect's values in parameter order. The cast to float holds because both effects
    // declare only PPT_float parameters.
    const auto valuesOf = [&togglables](int effectId) {
        std::vector<float> values;
        for (const STogglableEffect& togglable : togglables)
            if (togglable.effId == effectId)
                for (const SProgramParam& param : togglable.params) values.push_back(*static_cast<const float*>(param.data));
        return values;
    };
    // The defaults were 1 and 2: the given 9 replaces the first, and the second declaration keeps
    // its 2.
    EXPECT_EQ((std::vector<float>{9.f, 2.f}), valuesOf(twice));
    EXPECT_EQ((std::vector<float>{9.f}), valuesOf(once));
    EXPECT_EQ(0, RlsTotal());
}

}  // namespace

namespace {

// A sampler written as -1 carries its texture descriptor; it reads back into the same value
// and writes out the same bytes again, in both forms.
TEST_F(EffectSectionTest, InlineSamplerTextureRoundTrips) {
    CProgramManager& pm = LoadTree();
    // The descriptor follows DATA -1 directly and ends with END_OF_TEXTURE, after which the
    // parameter block must still be closed.
    const std::string text =
        "EFFECT \"texturing\" ENABLED PARAMETERS_BEGIN PARAMETER NAME \"diffuseMap\" TYPE SAMPLER_2D SIZE 1 "
        "DATA -1 FILE_NAME \"stone.tga\" END_OF_TEXTURE END_OF_PARAMETER END_OF_PARAMETERS END_OF_PROGRAM";
    std::vector<SProgramParam> values;
    std::vector<int> enabled, disabled;
    ASSERT_EQ(0, LoadText(pm, text, values, enabled, disabled));
    ASSERT_EQ(1u, values.size());
    ASSERT_NE(nullptr, values[0].texDesc);
    std::vector<STogglableEffect> togglables;
    pm.BuildTogglables(enabled, values, disabled, togglables);
    // The default of diffuseMap is a plain index, so a descriptor found here can only have come
    // from the loaded value.
    ASSERT_NE(nullptr, togglables[0].params[0].texDesc) << "the material's value replaces the default";

    for (bool binary : {false, true}) {
        Save(pm, togglables, "first", binary);
        std::vector<STogglableEffect> loaded;
        ASSERT_EQ(0, Load(pm, "first", &loaded)) << binary;
        ASSERT_NE(nullptr, loaded[0].params[0].texDesc);
        // The descriptors are compared by content, since the loaded one was read from the file.
        EXPECT_TRUE(loaded[0].params[0].texDesc->IsEqual(*togglables[0].params[0].texDesc));
        Save(pm, loaded, "second", binary);
        EXPECT_EQ(ReadTestFile("first"), ReadTestFile("second")) << binary;
    }
    // The loop ended with binary files, so the text searched below needs a save of its own.
    Save(pm, togglables, "text", false);
    const std::string written = ReadTestFile("text");
    EXPECT_NE(std::string::npos, written.find("    DATA -1\r\n")) << written;
    EXPECT_NE(std::string::npos, written.find("\"stone.tga\"")) << written;
    // The two end marks must be adjacent and indented differently, which shows that the descriptor
    // is nested in its parameter.
    EXPECT_NE(std::string::npos, written.find("    END_OF_TEXTURE\r\n  END_OF_PARAMETER\r\n")) << written;
}

}  // namespace
