// The older program manager: effect lists, the effect registry and its combination tree,
// description files and assembly programs on the real Mesa context.

#include <gtest/gtest.h>

#include <GL/gl.h>
#include <sys/stat.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "legacy/LegacyProgramManager.h"
#include "libkestle/core/render/gl_extensions.h"
#include "libkestle/core/shaders/ShaderTestSupport.h"
#include "support/GlTestContext.h"

namespace {

using Manager = CLegacyProgramManager;

// The index 3 is repeated in "p/scale.vp.desc" and in the test that reads the value back from GL,
// so the three must change together.
const char* const kVertexProgram =
    "!!ARBvp1.0\n"
    "PARAM scale = program.local[3];\n"
    "MUL result.position, vertex.position, scale;\n"
    "END\n";
// The indices 0 to 2 match "p/tint.fp.desc". "clock" takes no part in the result; it is there so
// that a time parameter of period 0 has a location to be sent to.
const char* const kFragmentProgram =
    "!!ARBfp1.0\n"
    "PARAM tint = program.local[0];\n"
    "PARAM pulse = program.local[1];\n"
    "PARAM clock = program.local[2];\n"
    "ADD result.color, tint, pulse;\n"
    "END\n";

// Effects a, b, c, d; combinations {a, b} (assembly), {a, c} (GLSL) and {a, d} (mixed).
const char* const kList =
    "EFFECT_LIST\n"
    "EFFECT NAME \"b\" PARAMETERS_BEGIN\n"
    "  PARAMETER NAME \"tint\" SEMANTIC COLOR TYPE FLOAT_VEC3 SIZE 1 DATA 0.25 0.5 0.75 END_OF_PARAMETER\n"
    "  PARAMETER NAME \"pulse\" SEMANTIC TIME TYPE INT SIZE 1 DATA 1000 END_OF_PARAMETER\n"
    "  PARAMETER NAME \"clock\" SEMANTIC TIME TYPE INT SIZE 1 DATA 0 END_OF_PARAMETER\n"
    "  PARAMETER NAME \"scale\" SEMANTIC VALUE TYPE FLOAT_VEC4 SIZE 1 DATA 1 1 1 1 END_OF_PARAMETER\n"
    "  PARAMETER NAME \"nowhere\" SEMANTIC VALUE TYPE FLOAT SIZE 1 DATA 1 END_OF_PARAMETER\n"
    "END_OF_PARAMETERS EFFECT_DESC_END\n"
    "EFFECT NAME \"a\" EFFECT_DESC_END\n"
    "EFFECT NAME \"c\" PARAMETERS_BEGIN\n"
    "  PARAMETER NAME \"tangent\" SEMANTIC VERT_ATTRIB_TANGENT TYPE FLOAT SIZE 3 END_OF_PARAMETER\n"
    "END_OF_PARAMETERS EFFECT_DESC_END\n"
    "EFFECT NAME \"d\" EFFECT_DESC_END\n"
    "EFFECT_LIST_END\n"
    "EFFECT_COMBINATIONS\n"
    "EFFECT_COMBINATION EFFECTS EFFECT \"a\" EFFECT \"b\" EFFECTS_END\n"
    "  SHADERS VERTEX_PROGRAM \"p/scale.vp\" FRAGMENT_PROGRAM \"p/tint.fp\" SHADERS_END EFFECT_COMBINATION_END\n"
    "EFFECT_COMBINATION SHADERS VERTEX_SHADER \"p/plain.vs\" FRAGMENT_SHADER \"p/plain.fs\" SHADERS_END\n"
    "  EFFECTS EFFECT \"c\" EFFECT \"a\" EFFECTS_END EFFECT_COMBINATION_END\n"
    "EFFECT_COMBINATION EFFECTS EFFECT \"a\" EFFECT \"d\" EFFECTS_END\n"
    "  SHADERS VERTEX_PROGRAM \"p/scale.vp\" FRAGMENT_SHADER \"p/plain.fs\" SHADERS_END EFFECT_COMBINATION_END\n"
    "EFFECT_COMBINATIONS_END\n";

// Lays out a small shader tree on disk and loads it through the manager by the set name "high":
// configs_high.list names one.list, which names the files in "p". Tests replace or add files
// before the manager reads them.
class LegacyProgramManagerTest : public shader_test::ShaderTest {
protected:
    void SetUp() override {
        ShaderTest::SetUp();
        std::filesystem::create_directories("share/configs/shaders");
        std::filesystem::create_directories("p");
        WriteTestFile("share/configs/shaders/configs_high.list", "\"share/configs/shaders/one.list\"\n");
        WriteTestFile("share/configs/shaders/one.list", kList);
        WriteTestFile("p/scale.vp", kVertexProgram);
        // The description's name is the program's with ".desc" added. It ties a parameter name to
        // the local index used in the assembly text. The two GLSL files below have none, as only
        // assembly programs need it.
        WriteTestFile("p/scale.vp.desc", "PARAMETERS_BEGIN PARAMETER \"scale\" 3 END_OF_PARAMETERS\n");
        WriteTestFile("p/tint.fp", kFragmentProgram);
        WriteTestFile("p/tint.fp.desc",
                      "PARAMETERS_BEGIN\nPARAMETER \"tint\" 0\nPARAMETER \"pulse\" 1\nPARAMETER \"clock\" 2\n"
                      "END_OF_PARAMETERS\n");
        WriteTestFile("p/plain.vs", "void main() { gl_Position = gl_Vertex; }\n");
        WriteTestFile("p/plain.fs", "void main() { gl_FragColor = vec4(1.0); }\n");
    }
    // The manager goes first, while the context in which it made its GL objects still exists.
    void TearDown() override {
        legacy_.reset();
        gl_.reset();
        ShaderTest::TearDown();
    }
    // A manager with the switches given and the list loaded (delayed loading as asked).
    Manager& Load(bool programs = false, bool shaders = false, bool delayed = true) {
        // Any manager of an earlier call is replaced, so references to it end here.
        legacy_ = std::make_unique<Manager>();
        // With no switch set there is no context, and the manager keeps its records without making
        // GL objects.
        if (programs || shaders) {
            gl_ = std::make_unique<test_support::GlTestContext>(8, 8);
            EXPECT_TRUE(gl_->IsValid()) << gl_->Error();
            // One switch covers the vertex and the fragment side of each kind, hence each is
            // passed twice.
            legacy_->SetCaps(&gl_->Extensions(), programs, programs, shaders, shaders);
        }
        // Set before the list is read, since loading is what it governs.
        legacy_->SetDelayedLoading(delayed);
        EXPECT_EQ(0, legacy_->Load(nullptr, "high"));
        return *legacy_;
    }
    // Turns names into ids and asks for their program. The ids are sorted first, so the order of
    // the names does not matter: "b" is 0 and "a" is 1, and both {"b", "a"} and {"a", "b"} ask for
    // {0, 1}. Pass out to get the effects' parameter values that PrepareProgram needs. The caller
    // releases the program once for each call.
    int Find(Manager& m, const std::vector<const char*>& names, std::vector<STogglableEffect>* out = nullptr) {
        std::vector<int> ids;
        for (const char* name : names) ids.push_back(m.FindEffect(name));
        std::sort(ids.begin(), ids.end());
        std::vector<STogglableEffect> togglables;
        return m.FindProgram(ids, {}, {}, out != nullptr ? *out : togglables);
    }

    // Members are destroyed in reverse order, which would end gl_ before legacy_; TearDown
    // therefore resets them by hand.
    std::unique_ptr<Manager> legacy_;
    std::unique_ptr<test_support::GlTestContext> gl_;
};

// A description is a PARAMETERS_BEGIN section of name and index pairs. Each way of breaking it is
// tried on its own, and each must give -1.
TEST_F(LegacyProgramManagerTest, DescriptionFilesListTheirEntriesInOrderAndRefuseOtherKeys) {
    Manager& m = Load(false, false, false);
    std::vector<Manager::SLocation> locations;
    ASSERT_EQ(0, m.LoadShaderDesc("p/tint.fp.desc", locations));
    ASSERT_EQ(3u, locations.size());
    EXPECT_STREQ("pulse", locations[1].name.GetText());
    // The index is the number written in the file, here equal to the entry's position.
    EXPECT_EQ(1, locations[1].index);

    WriteTestFile("bad.desc", "PARAMETER \"x\" 0\nEND_OF_PARAMETERS\n");
    locations.clear();
    EXPECT_EQ(-1, m.LoadShaderDesc("bad.desc", locations));
    EXPECT_EQ(1, Rls("invalid key!\n"));
    // The program text is a good one, so the refusal can come only from the description, which
    // lacks its PARAMETERS_BEGIN.
    WriteTestFile("p/bad.vp", kVertexProgram);
    WriteTestFile("p/bad.vp.desc", "PARAMETER \"x\" 0\n");
    EXPECT_EQ(-1, m.LoadShader(Manager::SK_vertexProgram, "p/bad.vp", -1)) << "no shader without its description";
    // The file ends after a name, before its index. The message names the section that was open.
    WriteTestFile("cut.desc", "PARAMETERS_BEGIN PARAMETER \"x\"");
    EXPECT_EQ(-1, m.LoadShaderDesc("cut.desc", locations));
    EXPECT_NE(std::string::npos, TakeStdout().find("unexpected end of file in PARAMETERS_BEGIN: \"cut.desc\""));
}

// A shader source of any kind, and the description beside an assembly program, are read only
// when they are regular files: a named pipe would block the open for good.
TEST_F(LegacyProgramManagerTest, ShaderFilesThatAreNotRegularFilesAreRefused) {
    Manager& m = Load(false, false, false);
    ASSERT_EQ(0, mkfifo("p/pipe", 0600));
    // The description is a valid one, so the refusal in the loop is due to the source alone.
    WriteTestFile("p/pipe.desc", "PARAMETERS_BEGIN END_OF_PARAMETERS\n");
    for (int kind : {Manager::SK_vertexProgram, Manager::SK_fragmentProgram, Manager::SK_vertexShader,
                     Manager::SK_fragmentShader}) {
        // Makes the count of one hold for each kind, and the first report the one of this round.
        capture_->Clear();
        EXPECT_EQ(-1, m.LoadShader(kind, "p/pipe", -1)) << kind;
        EXPECT_EQ(1, Rls("Can't open file: \"p/pipe\"\n")) << kind;
        ASSERT_FALSE(capture_->Reports().empty()) << kind;
        EXPECT_NE(std::string::npos, capture_->Reports()[0].text.find("\"p/pipe\": not a regular file")) << kind;
    }
    // The other way round: a regular source whose description is the pipe.
    WriteTestFile("p/piped.fp", kFragmentProgram);
    ASSERT_EQ(0, mkfifo("p/piped.fp.desc", 0600));
    EXPECT_EQ(-1, m.LoadShader(Manager::SK_fragmentProgram, "p/piped.fp", -1));
    EXPECT_EQ(1, Rls("can't open p/piped.fp.desc\n"));
}

// Only a set that the list combined has a working program; a subset or a superset of it does not
// count as a match.
TEST_F(LegacyProgramManagerTest, CombinationTreeAnswersExactlyTheCombinedSets) {
    Manager& m = Load();
    const int ab = Find(m, {"b", "a"});
    ASSERT_TRUE(m.IsProgramWorking(ab));
    // The assembly program counts as working although no GL is there, while the GLSL one below
    // gets no kind.
    EXPECT_EQ(Manager::PT_asm, m.GetLegacyProgram(ab)->kind);
    EXPECT_EQ(ab, Find(m, {"a", "b"}));
    EXPECT_EQ(m.GetLegacyProgram(Find(m, {"a", "c"}))->kind, Manager::PT_none) << "GLSL not usable: kind 0";

    // "a" belongs to three combinations but was never combined alone. The answer is still a proper
    // id, marked bad, which a second search finds again and which must be released like any other.
    const int a = Find(m, {"a"});
    EXPECT_TRUE(m.IsBadEffectCombination(a));
    EXPECT_EQ(a, Find(m, {"a"})) << "the bad combination is kept in the tree";
    const int abc = Find(m, {"a", "b", "c"});
    EXPECT_TRUE(m.IsBadEffectCombination(abc));
    EXPECT_NE(a, abc);

    // Assembly beside GLSL: not working, reported while the list loaded.
    const int ad = Find(m, {"a", "d"});
    EXPECT_EQ(Manager::PT_none, m.GetLegacyProgram(ad)->kind);
    // Released as often as found: ab and a were each asked for twice.
    for (int id : {ab, ab, a, a, abc, ad}) m.ReleaseProgram(id);
    m.ReleaseProgram(Find(m, {"a", "c"}));
    m.ReleaseProgram(Find(m, {"a", "c"}));
}

// Works on one manager from start to end, so effects, ids and report counts carry over from each
// list to the next. The order of the steps matters.
TEST_F(LegacyProgramManagerTest, ListLoadingReportsWhatTheOlderGrammarRefuses) {
    legacy_ = std::make_unique<Manager>();
    WriteTestFile("share/configs/shaders/one.list", kList);
    EXPECT_EQ(0, legacy_->Load(nullptr, "high"));
    EXPECT_EQ(1, Rls("combining asm and GLSL shaders not allowed!\n"));
    // A set name is taken once per manager; further lists go in through LoadConfig.
    EXPECT_EQ(-1, legacy_->Load(nullptr, "high")) << "the same set is read once";

    // Combining one set twice: the second program takes the set.
    WriteTestFile("twice.list",
                  "EFFECT_LIST EFFECT_LIST_END EFFECT_COMBINATIONS\n"
                  "EFFECT_COMBINATION EFFECTS EFFECT \"a\" EFFECT \"b\" EFFECTS_END\n"
                  "  SHADERS FRAGMENT_PROGRAM \"p/tint.fp\" SHADERS_END EFFECT_COMBINATION_END\n"
                  "EFFECT_COMBINATIONS_END\n");
    // Throws away what the first list printed, so that out holds only the output of the next load.
    TakeStdout();
    EXPECT_EQ(0, legacy_->LoadConfig("twice.list"));
    const std::string out = TakeStdout();
    EXPECT_NE(std::string::npos, out.find("<WARNING> overriding programId 0 with")) << out;
    EXPECT_NE(std::string::npos, out.find("effect combination is:\n<WARNING> a\n<WARNING> b\n")) << out;
    const int ab = Find(*legacy_, {"a", "b"});
    // The combination had two shaders from the first list. The one that is left shows that the new
    // program took its place.
    EXPECT_EQ(1u, legacy_->GetLegacyProgram(ab)->shaderIds.size());
    legacy_->ReleaseProgram(ab);

    // An effect that sorts first keeps the ids in registration order.
    WriteTestFile("more.list", "EFFECT_LIST EFFECT NAME \"0first\" EFFECT_DESC_END EFFECT_LIST_END\n"
                               "EFFECT_COMBINATIONS EFFECT_COMBINATIONS_END\n");
    EXPECT_EQ(0, legacy_->LoadConfig("more.list"));
    // The first list registered b, a, c and d as 0 to 3, so the new effect gets 4 although its
    // name sorts before them.
    EXPECT_EQ(4, legacy_->FindEffect("0first"));
    EXPECT_EQ(0, legacy_->FindEffect("b"));
    EXPECT_EQ(1, legacy_->FindEffect("a"));

    // The vertex attributes of the older build are floats of size 1.
    EXPECT_EQ(1, Rls("size must be 1\n"));
    // The first list declares "tangent" with SIZE 3. That is reported, and the parameter is kept
    // with size 1 instead of being dropped.
    const SParamDesc* tangent = legacy_->GetParam(legacy_->GetParamId("tangent"));
    ASSERT_NE(nullptr, tangent);
    EXPECT_EQ(1u, tangent->size);

    // A parameter declared again with other settings.
    WriteTestFile("clash.list", "EFFECT_LIST EFFECT NAME \"e\" PARAMETERS_BEGIN\n"
                                "  PARAMETER NAME \"tint\" SEMANTIC COLOR TYPE FLOAT_VEC4 SIZE 1 END_OF_PARAMETER\n"
                                "END_OF_PARAMETERS EFFECT_DESC_END EFFECT_LIST_END\n"
                                "EFFECT_COMBINATIONS EFFECT_COMBINATIONS_END\n");
    // "tint" was a FLOAT_VEC3 and is declared here as a FLOAT_VEC4. The clash is reported, but the
    // list as a whole still loads.
    EXPECT_EQ(0, legacy_->LoadConfig("clash.list"));
    EXPECT_EQ(1, Rls("parameter \"tint\" already exists with different settings!\n"));

    // A list whose combinations do not follow its effects, and lists cut anywhere.
    WriteTestFile("nocomb.list", "EFFECT_LIST EFFECT NAME \"late\" EFFECT_DESC_END EFFECT_LIST_END EFFECTS\n");
    EXPECT_EQ(-1, legacy_->LoadConfig("nocomb.list"));
    // A failed list is not undone: effects read before the error stay registered.
    EXPECT_NE(-1, legacy_->FindEffect("late"));
    const std::string list(kList);
    // The cuts fall right after the EFFECT_LIST line, one letter into the first PARAMETER, one
    // letter into the first VERTEX_PROGRAM, and just before the last closing word, where every
    // combination is complete.
    for (size_t cut : {size_t(12), list.find("PARAMETERS_BEGIN") + 20, list.find("SHADERS VERTEX") + 9,
                       list.find("EFFECT_COMBINATIONS_END")}) {
        WriteTestFile("cut.list", list.substr(0, cut));
        TakeStdout();
        EXPECT_EQ(-1, legacy_->LoadConfig("cut.list")) << cut;
        EXPECT_NE(std::string::npos, TakeStdout().find("<LOAD_ERROR> unexpected end of file in")) << cut;
    }
}

// Without usable programs the files and descriptions are still read: the shader has its one
// location, and only its GL object stays 0.
TEST_F(LegacyProgramManagerTest, SwitchedOffProgramsAreRecordedWithoutGLObjects) {
    Manager& m = Load(false, false, false);
    const int ab = Find(m, {"a", "b"});
    const Manager::SProgram* program = m.GetLegacyProgram(ab);
    ASSERT_NE(nullptr, program);
    ASSERT_EQ(2u, program->shaderIds.size());
    const Manager::SShader* vertex = m.GetLegacyShader(program->shaderIds[0]);
    ASSERT_NE(nullptr, vertex->locations);
    EXPECT_EQ(1u, vertex->locations->size());
    EXPECT_EQ(0u, vertex->object);
    // GetShader finds a loaded file whatever its letter case and kind.
    const int again = m.GetShader(Manager::SK_fragmentProgram, "P/SCALE.VP");
    // The file was loaded as a vertex program and is asked for as a fragment program; the existing
    // record is returned, not a second one.
    EXPECT_EQ(program->shaderIds[0], again);
    // The shader found by GetShader is released on its own, apart from the program that also holds
    // it.
    m.ReleaseLegacyShader(again);
    m.ReleaseProgram(ab);
}

TEST_F(LegacyProgramManagerTest, AssemblyProgramsSendTheirLocalParametersOnMesa) {
    // Both switches are on, as the last part of the test needs a GLSL program too.
    Manager& m = Load(true, true);
    ASSERT_TRUE(m.AreVertexProgramsUsable());
    ASSERT_TRUE(m.AreFragmentProgramsUsable());
    std::vector<STogglableEffect> togglables;
    const int ab = Find(m, {"a", "b"}, &togglables);
    ASSERT_TRUE(m.IsProgramWorking(ab));
    const Manager::SShader* fragment = m.GetLegacyShader(m.GetLegacyProgram(ab)->shaderIds[1]);
    // Loading is delayed, so the list alone makes no GL object; the search above did.
    ASSERT_NE(0u, fragment->object) << "loaded when the material first asked for it";

    m.AdvanceTime(12345);
    // Binds the programs and sends their values. The queries below read from whatever program is
    // bound, so they must stand between this call and UnPrepareProgram.
    ASSERT_TRUE(m.PrepareProgram(ab, nullptr, togglables, nullptr));
    EXPECT_TRUE(glIsEnabled(GL_FRAGMENT_PROGRAM_ARB));
    // Starts from values that no parameter has, so a query that wrote nothing would show.
    float value[4] = {-1, -1, -1, -1};
    kgl::glGetProgramLocalParameterfvARB(GL_FRAGMENT_PROGRAM_ARB, 1, value);
    // A time parameter is sent as the fraction of its period that has passed: 12345 leaves 345 of
    // 1000, which is 0.345.
    EXPECT_FLOAT_EQ(0.345f, value[0]) << "12345 in a period of 1000";
    kgl::glGetProgramLocalParameterfvARB(GL_FRAGMENT_PROGRAM_ARB, 2, value);
    EXPECT_FLOAT_EQ(12345.f, value[0]) << "period 0 sends the counter";
    // A colour of three floats is sent padded.
    kgl::glGetProgramLocalParameterfvARB(GL_FRAGMENT_PROGRAM_ARB, 0, value);
    EXPECT_EQ((std::vector<float>{0.25f, 0.5f, 0.75f, 0.f}), std::vector<float>(value, value + 4));
    kgl::glGetProgramLocalParameterfvARB(GL_VERTEX_PROGRAM_ARB, 3, value);
    EXPECT_EQ((std::vector<float>{1, 1, 1, 1}), std::vector<float>(value, value + 4));
    // Effect b declares "nowhere", but neither description lists it. The program is prepared all
    // the same, without that parameter.
    EXPECT_EQ(1, Rls("param \"nowhere\" not found!\n"));
    EXPECT_EQ(1, Rls("invalid param loc: nowhere\n"));
    ASSERT_TRUE(m.PrepareProgram(ab, nullptr, togglables, nullptr));
    EXPECT_EQ(1, Rls("invalid param loc: nowhere\n")) << "a missing location is looked up once";
    ASSERT_TRUE(m.UnPrepareProgram(ab));
    EXPECT_FALSE(glIsEnabled(GL_FRAGMENT_PROGRAM_ARB));
    EXPECT_FALSE(glIsEnabled(GL_VERTEX_PROGRAM_ARB));
    m.ReleaseProgram(ab);

    // The same combination has no kind in the tests without GL. With shaders switched on it
    // becomes a GLSL program with an object of its own.
    const int ac = Find(m, {"a", "c"});
    EXPECT_EQ(Manager::PT_GLSL, m.GetLegacyProgram(ac)->kind);
    EXPECT_NE(0u, m.GetLegacyProgram(ac)->object);
    m.ReleaseProgram(ac);
}

TEST_F(LegacyProgramManagerTest, RefusedProgramTextLeavesTheProgramNotWorking) {
    // Replaces the good file from SetUp, and must do so before the manager reads it.
    WriteTestFile("p/tint.fp", "!!ARBfp1.0\nNONSENSE result.color;\nEND\n");
    Manager& m = Load(true, true);
    TakeStdout();
    // The text reaches GL only in this search, as loading is delayed, so the error position is
    // printed here. An id comes back even for the failed program and has to be released.
    const int ab = Find(m, {"a", "b"});
    EXPECT_NE(std::string::npos, TakeStdout().find("err_pos:"));
    EXPECT_FALSE(m.IsProgramWorking(ab));
    m.ReleaseProgram(ab);
}

// A desired id may only name a record that already exists. The list has four shader files and
// three combinations, so 40 and 7 lie outside; the other tests pass -1 to ask for no particular
// place.
TEST_F(LegacyProgramManagerTest, DesiredIdOutsideTheRecordsIsRefused) {
    Manager& m = Load();
    EXPECT_EQ(-1, m.LoadShader(Manager::SK_vertexProgram, "p/scale.vp", 40));
    EXPECT_EQ(1, Rls("desiredId >= 0 && desiredId < shaders.Size()"));
    EXPECT_EQ(-1, m.GetProgram({}, {}, 7, true));
    EXPECT_EQ(1, Rls("desiredId >= 0 && desiredId < programs.Size()"));
}

// The counter is in milliseconds and wraps at 10000000: 9999990 is kept, and 10 more gives 0. A
// time parameter of period 0 is sent this counter as it is, so it jumps back at the wrap.
TEST_F(LegacyProgramManagerTest, TimeCounterWrapsAfterTenThousandSeconds) {
    Manager& m = Load();
    m.AdvanceTime(9999990);
    EXPECT_EQ(9999990u, m.GetTime());
    m.AdvanceTime(10);
    EXPECT_EQ(0u, m.GetTime());
}

}  // namespace
