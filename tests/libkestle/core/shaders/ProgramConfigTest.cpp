/*
 * Drives the program manager through effect lists, from reading them to choosing, sharing and
 * deleting programs, with most shader work left pending. A case usually takes a manager from
 * NewManager or LoadTree, feeds it list files written to disk, then checks return values, the
 * reports counted by Rls and the text taken from stdout. The manager in use is held in the
 * fixture's manager_, so asking for another one replaces it. Counting a report does not use it up,
 * so cases that load repeatedly clear the capture between loads.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "libkestle/core/app/Timer.h"
#include "libkestle/core/shaders/ProgramManager.h"
#include "libkestle/core/streams/Loader.h"
#include "libkestle/core/shaders/ShaderTestSupport.h"


namespace {

using shader_test::ShaderTest;

class ProgramConfigTest : public ShaderTest {};

bool Contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

TEST_F(ProgramConfigTest, LoadsEffectsParametersAndCombinations) {
    CProgramManager& pm = LoadTree();
    EXPECT_TRUE(Contains(TakeStdout(), "<INFO> loading: \"shaders/configs/configs.list\"\n"));

    // Effects in order of registration; the second "lighting" declaration is ignored.
    ASSERT_EQ(4, pm.GetEffectCount());
    EXPECT_STREQ("lighting", pm.GetEffectName(0));
    EXPECT_STREQ("texturing", pm.GetEffectName(1));
    EXPECT_STREQ("wind", pm.GetEffectName(2));
    EXPECT_STREQ("fog", pm.GetEffectName(3));
    EXPECT_EQ(3, pm.GetEffectId("fog"));
    EXPECT_TRUE(pm.GetEffect(2)->dynamic);
    EXPECT_FALSE(pm.GetEffect(0)->dynamic);
    EXPECT_EQ(-1, pm.GetParamId("ambient"));  // the first declaration wins

    // Parameters, with their defaults in the effects sorted by id.
    const int tangent = pm.GetParamId("tangent");
    EXPECT_EQ(tangent, pm.GetTangentParamId());
    EXPECT_EQ(0, tangent);
    const SParamDesc* color = pm.GetParam(pm.GetParamId("lightColor"));
    ASSERT_NE(nullptr, color);
    EXPECT_EQ(CProgramManager::PPS_color, color->semantic);
    EXPECT_EQ(CProgramManager::PPT_floatVec3, color->type);
    // Twelve bytes are three 4-byte floats, so index 2 below is the last component.
    ASSERT_EQ(12u, color->byteSize);
    EXPECT_FLOAT_EQ(0.25f, static_cast<const float*>(color->data)[2]);
    const SEffect* lighting = pm.GetEffect(0);
    ASSERT_EQ(2u, lighting->params.Size());
    // Tangent has id 0, so it comes before lightColor whatever order the effect declares them in.
    EXPECT_EQ(tangent, lighting->params[0].id);
    EXPECT_EQ(nullptr, lighting->params[0].data);  // a vertex attribute has no data
    EXPECT_EQ(pm.GetParamId("lightColor"), lighting->params[1].id);
    EXPECT_EQ(5, pm.GetParamCount());

    // Combinations with sorted ids; the undeclared effect stays -1.
    const auto& combinations = pm.GetCombinations();
    ASSERT_EQ(5u, combinations.size());
    EXPECT_EQ((std::vector<int>{0, 1}), combinations[0].effectIds);
    // The -1 of the undeclared effect sorts ahead of fog's id 3. The group stays in the list, so
    // the positions of later groups do not shift.
    EXPECT_EQ((std::vector<int>{-1, 3}), combinations[3].effectIds);
    EXPECT_EQ(1, Rls("effect not found: \"missing\"\n"));
    const auto& files = pm.GetSourceFiles()[1];
    EXPECT_EQ((std::vector<std::string>{"shaders/lit.vert"}), files.vertexFiles);
    EXPECT_EQ((std::vector<std::string>{"shaders/lit.frag"}), files.fragmentFiles);
    // RlsTotal still includes the report that Rls has just counted, hence 1 and not 0.
    EXPECT_EQ(1, RlsTotal()) << "only the undeclared effect is reported";
}

TEST_F(ProgramConfigTest, FirstSupersetCombinationIsTaken) {
    CProgramManager& pm = LoadTree();
    const int lighting = pm.GetEffectId("lighting");
    const int fog = pm.GetEffectId("fog");

    // {lighting}: the first group holding it is {lighting, texturing}.
    const int program = pm.FindEffComb({lighting});
    ASSERT_TRUE(pm.IsProgramIdValid(program));
    EXPECT_FALSE(pm.IsBadEffectCombination(program));
    EXPECT_EQ(CProgramManager::PT_none, pm.GetProgramType(program));  // no GLSL without capabilities
    const std::vector<int>* shaders = pm.GetProgramShaders(program);
    ASSERT_EQ(2u, shaders->size());
    EXPECT_STREQ("shaders/lit.vert", pm.GetShaderFile((*shaders)[0]));
    EXPECT_STREQ("shaders/lit_tex.frag", pm.GetShaderFile((*shaders)[1]));
    EXPECT_TRUE(pm.IsShaderLoadPending((*shaders)[0]));  // delayed: nothing read or compiled

    // The same request shares the program.
    EXPECT_EQ(program, pm.FindEffComb({lighting}));
    // Two equal requests make two holders, and each of them needs its own release further down.
    EXPECT_EQ(2, pm.GetProgramUsage(program));

    // {fog} never takes the group that named an undeclared effect.
    const int fogProgram = pm.FindEffComb({fog});
    // The undeclared-effect group at index 3 also contains fog, yet a later group is chosen: its
    // -1 bars it from matching.
    ASSERT_EQ(2u, pm.GetProgramShaders(fogProgram)->size());
    EXPECT_STREQ("shaders/fog.frag", pm.GetShaderFile((*pm.GetProgramShaders(fogProgram))[1]));

    // The same source file for {lighting} and {fog, lighting}: two shaders (other defines).
    EXPECT_EQ("shaders/lit.vert", std::string(pm.GetShaderFile((*pm.GetProgramShaders(fogProgram))[0])));
    EXPECT_NE((*shaders)[0], (*pm.GetProgramShaders(fogProgram))[0]);

    // No group holds {texturing, fog}: a bad combination, not working.
    const int bad = pm.FindEffComb({1, fog});
    // The id 1 in the request is texturing. A failed match still returns a program id that has to
    // be released like a good one.
    EXPECT_TRUE(pm.IsBadEffectCombination(bad));
    EXPECT_FALSE(pm.IsProgramWorking(bad));

    // The shader id is copied out while the program exists, because `shaders` points into data the
    // manager keeps for that program.
    const int vertexShader = (*shaders)[0];
    // `program` appears twice because its usage is 2; the other two were requested once each.
    for (int id : {program, program, fogProgram, bad}) EXPECT_TRUE(pm.ReleaseProgram(id));
    // An id that was never handed out is refused with false.
    EXPECT_FALSE(pm.ReleaseProgram(99));
    pm.DeleteUnusedPrograms();
    EXPECT_FALSE(pm.IsProgramIdValid(program));
    EXPECT_FALSE(pm.IsShaderIdValid(vertexShader)) << "shaders go with their last program";
}

TEST_F(ProgramConfigTest, MissingIndexIsReportedAndNothingLoads) {
    CProgramManager& pm = NewManager();
    // Null arguments select the default index, shaders/configs/configs.list, as the report on the
    // next line shows.
    EXPECT_EQ(-1, pm.Load(nullptr, nullptr));
    EXPECT_EQ(1, Rls("can't open shaders/configs/configs.list\n"));
    EXPECT_EQ(0, pm.GetEffectCount());
    EXPECT_EQ(-1, pm.GetTangentParamId());
    // A material naming an effect then keeps none of it.
    const char* section = "EFFECT \"general\" ENABLED PARAMETERS_BEGIN END_OF_PARAMETERS END_OF_PROGRAM";
    std::unique_ptr<LoadStream> s(CreateLoadStreamFromString(section));
    std::vector<SProgramParam> values;
    std::vector<int> enabled, disabled;
    // An unknown effect is reported and skipped, but the section itself is well formed, so the
    // result is 0 and not -1.
    EXPECT_EQ(0, pm.LoadEffectSection(s.get(), values, enabled, disabled));
    EXPECT_TRUE(enabled.empty());
    EXPECT_EQ(1, Rls("unsupported effect: general\n"));
}

TEST_F(ProgramConfigTest, EmptyIndexStillLooksForTheTangent) {
    std::filesystem::create_directories("cfg");
    WriteTestFile("cfg/none.list", "");
    CProgramManager& pm = NewManager();
    // The path is joined from the directory, the name and the ending ".list", giving
    // cfg/none.list. An index without entries is no failure, so Load returns 0 and only the lookup
    // of the tangent parameter reports.
    EXPECT_EQ(0, pm.Load("cfg/", "none"));
    EXPECT_EQ(1, Rls("tangentParamId != -1"));
}

TEST_F(ProgramConfigTest, FatalListErrorsKeepWhatWasRegistered) {
    struct SCase {
        const char* text;
        const char* report;
    };
    // The first text starts with combinations where the effect list must come, the second has a
    // group where EFFECT_COMBINATIONS must open, and the third nests EFFECT_LIST inside the
    // combinations. The first two give "invalid key!", the third "load error".
    const SCase cases[] = {
        {"EFFECT_COMBINATIONS EFFECT_COMBINATIONS_END", "invalid key!\n"},
        {"EFFECT_LIST EFFECT NAME \"a\" EFFECT_DESC_END EFFECT_LIST_END EFFECT_GROUP", "invalid key!\n"},
        {"EFFECT_LIST EFFECT NAME \"a\" EFFECT_DESC_END EFFECT_LIST_END EFFECT_COMBINATIONS EFFECT_LIST",
         "load error\n"},
    };
    for (const SCase& c : cases) {
        WriteTestFile("bad.list", c.text);
        CProgramManager& pm = NewManager();
        // Reports add up over the loop, so without this the second "invalid key!" would be counted
        // as 2.
        capture_->Clear();
        EXPECT_EQ(-1, pm.LoadConfig("bad.list")) << c.text;
        EXPECT_EQ(1, Rls(c.report)) << c.text;
    }
    // manager_ is now the manager of the last case, whose effect list was complete before the
    // error. Its effect "a" keeps id 0, since a failed load does not undo registrations.
    EXPECT_EQ(0, manager_->GetEffectId("a")) << "declared before the error";
    EXPECT_TRUE(Contains(TakeStdout(), "<LOAD_ERROR> CProgramManager::LoadConfig Unexpected keyword: EFFECT_LIST\n"));
    EXPECT_EQ(-1, manager_->LoadConfig("absent.list"));
    EXPECT_EQ(1, Rls("can't open absent.list\n"));
}

TEST_F(ProgramConfigTest, ErrorsInsideBlocksAreReportedAndReadingGoesOn) {
    WriteTestFile("odd.list",
                  "EFFECT_LIST BOGUS EFFECT NAME \"a\" STRAY PARAMETERS_BEGIN STRAY2 END_OF_PARAMETERS "
                  "EFFECT_DESC_END EFFECT_LIST_END EFFECT_COMBINATIONS EFFECT_GROUP EFFECTS EFFECT \"a\" X "
                  "EFFECTS_END SHADERS Y SHADERS_END EFFECT_COMBINATION EFFECT_GROUP_END EFFECT_COMBINATIONS_END");
    CProgramManager& pm = NewManager();
    EXPECT_EQ(0, pm.LoadConfig("odd.list"));
    EXPECT_EQ(4, Rls("load error\n"));  // BOGUS, X, Y, EFFECT_COMBINATION
    // STRAY stands in an effect description and STRAY2 in a parameter block. Each place has its
    // own wording, so neither adds to the four load errors above.
    EXPECT_EQ(1, Rls("error before STRAY\n"));
    EXPECT_EQ(1, Rls("unexpected error near \"STRAY2\"\n"));
    // The group survives the stray words inside it and still holds effect "a" as id 0.
    ASSERT_EQ(1u, pm.GetCombinations().size());
    EXPECT_EQ((std::vector<int>{0}), pm.GetCombinations()[0].effectIds);
}

// Every cut of a valid effect list fails cleanly: a load error naming the file, no endless
// loop and no flood of reports.
TEST_F(ProgramConfigTest, TruncatedListsFailWithALoadError) {
    const std::string full = shader_test::kBaseList;
    // The loop stops at most 9 characters into this closing keyword, so no cut contains it whole
    // and each one has to fail.
    const size_t end = full.rfind("EFFECT_COMBINATIONS_END");
    for (size_t cut = 0; cut < end + 10; cut += 7) {
        WriteTestFile("cut.list", full.substr(0, cut));
        CProgramManager& pm = NewManager();
        capture_->Clear();
        EXPECT_EQ(-1, pm.LoadConfig("cut.list")) << cut;
        EXPECT_LE(RlsTotal(), 3) << cut;
        const std::string out = TakeStdout();
        // The cuts at 0, 7 and 14 characters are held only to the result and the report limit;
        // from 21 on, the output must also name the file.
        if (cut > 20) {
            EXPECT_TRUE(Contains(out, "\"cut.list\"")) << cut << out;
        }
    }
}

TEST_F(ProgramConfigTest, RegisteringAParameterTwice) {
    CProgramManager& pm = NewManager();
    SParamDesc tangent;
    tangent.Set("tangent", CProgramManager::PPS_vertexAttribTangent, CProgramManager::PPT_float, 4, nullptr);
    const int id = pm.RegisterParam(tangent);
    EXPECT_EQ(0, id);
    // Registering an identical descriptor again is no error and gives back the first id.
    EXPECT_EQ(id, pm.RegisterParam(tangent));
    // Same name, but size 3 in place of 4: a name can carry only one set of settings, so the
    // second registration gets -1.
    tangent.size = 3;
    EXPECT_EQ(-1, pm.RegisterParam(tangent));
    EXPECT_EQ(1, Rls("parameter \"tangent\" already exists with different settings!\n"));
    EXPECT_EQ(id, pm.FindParam("tangent", CProgramManager::PPS_vertexAttribTangent, CProgramManager::PPT_float, 4));
    // FindParam compares the size as well as the name, so 3 finds nothing although "tangent" is
    // registered with 4.
    EXPECT_EQ(-1, pm.FindParam("tangent", CProgramManager::PPS_vertexAttribTangent, CProgramManager::PPT_float, 3));

    // Ids stay with their descriptions as later names sort in before them.
    SParamDesc a;
    a.Set("a", CProgramManager::PPS_value, CProgramManager::PPT_int, 1, nullptr);
    // "a" sorts before "tangent" by name but gets the next free id, 1. Ids held elsewhere would
    // point to the wrong parameter if they followed the name order.
    EXPECT_EQ(1, pm.RegisterParam(a));
    EXPECT_STREQ("tangent", pm.GetParamName(0));
    EXPECT_STREQ("a", pm.GetParamName(1));
    EXPECT_EQ(nullptr, pm.GetParamName(2));
    EXPECT_EQ(1, Rls("parameter: 2 not found!\n"));

    SParamDesc wide;
    // Breaks both rules for a generic vertex attribute at once: the type is a vec2, not a float,
    // and 5 is more than 4. Both are reported, so the first failure does not end the checks.
    wide.Set("wide", CProgramManager::PPS_vertexAttribGeneric, CProgramManager::PPT_floatVec2, 5, nullptr);
    pm.RegisterParam(wide);
    EXPECT_EQ(1, Rls("type must be float\n"));
    EXPECT_EQ(1, Rls("size must be <= 4\n"));
}

TEST_F(ProgramConfigTest, TimeCounterFollowsTheFrameTimerAndWraps) {
    CProgramManager& pm = NewManager();
    app_->GetFrameTimer()->Update(35);
    // The timer update of 35 moves the counter to 30, so the counter does not simply copy the
    // value passed in.
    EXPECT_EQ(30u, pm.GetTime());
    // Starting from 30, this step brings the counter to exactly 10000000, the point where it
    // returns to 0.
    pm.AdvanceTime(10000000 - 30);
    EXPECT_EQ(0u, pm.GetTime());
    EXPECT_EQ(0u, pm.GetGameTime());
}

TEST_F(ProgramConfigTest, ProgramsStillHeldAreReportedAtDestruction) {
    CProgramManager& pm = LoadTree();
    // The returned id is dropped on purpose, so the program keeps a usage of 1 until the manager
    // is destroyed.
    pm.FindEffComb({0, 1});
    // Discards the output of loading, leaving only what the destructor prints for the check.
    TakeStdout();
    manager_.reset();
    const std::string out = TakeStdout();
    EXPECT_TRUE(Contains(out, "<WARNING> program: 0 still registered, usage: 1\n"
                              "<WARNING>     effect:\"lighting\"\n"
                              "<WARNING>     effect:\"texturing\"\n"))
        << out;
    EXPECT_EQ(1, Rls("some programs are still used!\n"));
}

}  // namespace

namespace {

// Keywords of the binary form are 16-bit ids, strings end with a zero byte.
std::string Ids(std::initializer_list<int> ids) {
    std::string bytes;
    // Low byte first: id 3 becomes the bytes 3 and 0.
    for (int id : ids) bytes += char(id & 0xFF), bytes += char(id >> 8);
    return bytes;
}
std::string Str(const char* text) { return std::string(text) + '\0'; }
// Copies the four bytes as they lie in memory, so the file has the byte order of the machine
// running the test.
std::string Int(int value) { return std::string(reinterpret_cast<const char*>(&value), 4); }

TEST_F(ProgramConfigTest, BinaryEffectListLoads) {
    // EFFECT_LIST EFFECT NAME "a" DYNAMIC PARAMETERS_BEGIN PARAMETER (NAME "p" TYPE INT SIZE 1 DATA 5
    // END_OF_PARAMETER) END_OF_PARAMETERS EFFECT_DESC_END EFFECT_LIST_END EFFECT_COMBINATIONS EFFECT_GROUP
    // EFFECTS EFFECT "a" EFFECTS_END SHADERS FRAGMENT_SHADER "f" SHADERS_END EFFECT_GROUP_END
    // EFFECT_COMBINATIONS_END
    const std::string file = std::string("#!BIN#LIST#") + '\0' + Ids({1, 2, 3}) + Str("a") + Ids({19, 4, 5, 1}) +
                             Str("p") + Ids({9, 14, 33}) + Int(1) + Ids({34}) + Int(5) + Ids({35, 6, 7, 8, 9, 20, 11, 2}) +
                             Str("a") + Ids({12, 13, 15}) + Str("f") + Ids({16, 21, 18});
    // The text begins with an 11-character mark and a zero byte, which select the binary reader.
    // The zeros are added as single characters because a C string literal would end at the first
    // one.
    WriteTestFile("bin.list", file);
    CProgramManager& pm = NewManager();
    ASSERT_EQ(0, pm.LoadConfig("bin.list"));
    EXPECT_EQ(0, RlsTotal());
    ASSERT_EQ(1, pm.GetEffectCount());
    EXPECT_TRUE(pm.GetEffect(0)->dynamic);
    const SParamDesc* p = pm.GetParam(pm.GetParamId("p"));
    ASSERT_NE(nullptr, p);
    EXPECT_EQ(5, *static_cast<const int*>(p->data));
    ASSERT_EQ(1u, pm.GetSourceFiles().size());
    EXPECT_EQ((std::vector<std::string>{"f"}), pm.GetSourceFiles()[0].fragmentFiles);
    // Tries each shorter length from 10 bytes up. Lengths 10 and 11 cut into the 12-byte header
    // itself, the others end somewhere in the data.
    for (size_t cut = 10; cut < file.size(); ++cut) {
        WriteTestFile("bin.list", file.substr(0, cut));
        // Each pass replaces the manager, so `pm` and `p` from above must not be used from here
        // on.
        EXPECT_EQ(-1, NewManager().LoadConfig("bin.list")) << cut;
    }
}

}  // namespace
