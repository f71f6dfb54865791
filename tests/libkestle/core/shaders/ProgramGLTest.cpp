/*
 * Builds programs on a real GL context and reads the results back from GL itself. The fixture
 * writes an effect list and small shader sources, then creates a manager with the context's
 * extensions and loads the list. Tests ask FindProgram for a program, which is built on the spot
 * or, with delayed loading, by the first PrepareProgram; the parameter values travel between the
 * two calls in the togglables list. The manager owns GL objects, so it has to go before the
 * context does.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "libkestle/core/models/Mesh.h"
#include "libkestle/core/render/gl_extensions.h"
#include "libkestle/core/shaders/ProgramManager.h"
#include "libkestle/core/shaders/ShaderTestSupport.h"
#include "support/GlTestContext.h"

namespace {

// The first group can be built; the other three pair the same good vertex shader with a fragment
// file that fails in its own way. Parameter order matters: ids follow the declarations, so in
// "lighting" tangent is 0, lightColor 1, offsets 2 and unused 3, and the tests below index
// params[1] and params[3] directly.
const char* const kList =
    "EFFECT_LIST\n"
    "EFFECT NAME \"lighting\" PARAMETERS_BEGIN\n"
    "  PARAMETER NAME \"tangent\" SEMANTIC VERT_ATTRIB_TANGENT TYPE FLOAT SIZE 4 END_OF_PARAMETER\n"
    "  PARAMETER NAME \"lightColor\" SEMANTIC COLOR TYPE FLOAT_VEC3 SIZE 1 DATA 1 0.5 0.25 END_OF_PARAMETER\n"
    "  PARAMETER NAME \"offsets\" TYPE FLOAT_VEC3 SIZE 2 DATA 1 2 3 4 5 6 END_OF_PARAMETER\n"
    "  PARAMETER NAME \"unused\" TYPE FLOAT SIZE 1 DATA 7 END_OF_PARAMETER\n"
    "END_OF_PARAMETERS EFFECT_DESC_END\n"
    "EFFECT NAME \"wind\" PARAMETERS_BEGIN\n"
    "  PARAMETER NAME \"windPhase\" SEMANTIC TIME TYPE INT SIZE 1 DATA 1000 END_OF_PARAMETER\n"
    "  PARAMETER NAME \"clock\" SEMANTIC TIME TYPE INT SIZE 1 DATA 0 END_OF_PARAMETER\n"
    "END_OF_PARAMETERS EFFECT_DESC_END\n"
    "EFFECT NAME \"broken\" EFFECT_DESC_END\n"
    "EFFECT NAME \"nolink\" EFFECT_DESC_END\n"
    "EFFECT NAME \"nosource\" EFFECT_DESC_END\n"
    "EFFECT_LIST_END\n"
    "EFFECT_COMBINATIONS\n"
    "EFFECT_GROUP EFFECTS EFFECT \"lighting\" EFFECT \"wind\" EFFECTS_END\n"
    "  SHADERS VERTEX_SHADER \"shaders/lit.vert\" FRAGMENT_SHADER \"shaders/lit.frag\" SHADERS_END EFFECT_GROUP_END\n"
    "EFFECT_GROUP EFFECTS EFFECT \"broken\" EFFECTS_END\n"
    "  SHADERS VERTEX_SHADER \"shaders/lit.vert\" FRAGMENT_SHADER \"shaders/broken.frag\" SHADERS_END "
    "EFFECT_GROUP_END\n"
    "EFFECT_GROUP EFFECTS EFFECT \"nolink\" EFFECTS_END\n"
    "  SHADERS VERTEX_SHADER \"shaders/lit.vert\" FRAGMENT_SHADER \"shaders/nomain.frag\" SHADERS_END "
    "EFFECT_GROUP_END\n"
    "EFFECT_GROUP EFFECTS EFFECT \"nosource\" EFFECTS_END\n"
    "  SHADERS VERTEX_SHADER \"shaders/lit.vert\" FRAGMENT_SHADER \"shaders/missing.frag\" SHADERS_END "
    "EFFECT_GROUP_END\n"
    "EFFECT_COMBINATIONS_END\n";

// The tangent reaches the fragment only when the effect's define is present.
const char* const kVertex =
    "attribute vec4 tangent;\n"
    "varying vec4 vTangent;\n"
    "void main() {\n"
    "  gl_Position = gl_Vertex;\n"
    "#ifdef lighting\n"
    "  vTangent = tangent;\n"
    "#else\n"
    "  vTangent = vec4(0.0);\n"
    "#endif\n"
    "}\n";
// Each uniform feeds the output colour, since a GLSL compiler may drop one that has no effect and
// its location would then be -1. The parameter "unused" is not declared here, which gives the
// tests a name that cannot be found.
const char* const kFragment =
    "uniform vec3 lightColor;\n"
    "uniform vec3 offsets[2];\n"
    "uniform float windPhase;\n"
    "uniform float clock;\n"
    "varying vec4 vTangent;\n"
    "void main() {\n"
    "  gl_FragColor = vec4(lightColor + offsets[0] + offsets[1], windPhase + clock) + vTangent;\n"
    "}\n";

class ProgramGLTest : public shader_test::ShaderTest {
protected:
    // The context comes first because SetCaps takes its extension record, and the files must exist
    // before Load reads them.
    void SetUp() override {
        ShaderTest::SetUp();
        gl_ = std::make_unique<test_support::GlTestContext>(16, 16);
        ASSERT_TRUE(gl_->IsValid()) << gl_->Error();
        std::filesystem::create_directories("shaders/configs");
        // The index holds the quoted path of the real list; Load with null arguments starts from
        // this file.
        WriteTestFile("shaders/configs/configs.list", "\"shaders/configs/gl.list\"");
        WriteTestFile("shaders/configs/gl.list", kList);
        WriteTestFile("shaders/lit.vert", kVertex);
        WriteTestFile("shaders/lit.frag", kFragment);
        // `nonsense` is undeclared, so this source fails to compile.
        WriteTestFile("shaders/broken.frag", "void main() { gl_FragColor = nonsense; }\n");
        // Valid GLSL without a main function, so the failure comes when the program is linked.
        WriteTestFile("shaders/nomain.frag", "uniform float f;\n");
        CProgramManager& pm = NewManager();
        pm.SetCaps(&gl_->Extensions(), true, true);
        ASSERT_TRUE(pm.IsGLSLUsable());
        ASSERT_EQ(0, pm.Load(nullptr, nullptr));
        // Drops reports made while loading, so that tests can expect a total of 0.
        capture_->Clear();
    }
    void TearDown() override {
        manager_.reset();  // deletes GL objects while the context is current
        gl_.reset();
        ShaderTest::TearDown();
    }

    CProgramManager& Pm() { return *manager_; }

    // Reads a float uniform back from GL. `count` must cover all components of the uniform, as GL
    // writes them all: 3 for a vec3. Array elements are read one at a time under names such as
    // "offsets[1]".
    std::vector<float> Uniform(unsigned program, const char* name, int count) {
        // The fill of -1 differs from the values the tests expect, so a read that writes nothing
        // shows up as a mismatch.
        std::vector<float> values(size_t(count), -1.f);
        const GLint location = kgl::glGetUniformLocationARB(program, name);
        EXPECT_GE(location, 0) << name;
        kgl::glGetUniformfvARB(program, location, values.data());
        return values;
    }

    std::unique_ptr<test_support::GlTestContext> gl_;
};

TEST_F(ProgramGLTest, DelayedProgramsCompileAndLinkAtFirstUseAndSendValues) {
    CProgramManager& pm = Pm();
    const float color[3] = {0.1f, 0.2f, 0.3f};
    std::vector<SProgramParam> suggested(1);
    // Suggests a colour other than the list's default of 1, 0.5, 0.25, so the value read back
    // later shows which of the two was sent.
    suggested[0].Set(pm.GetParamId("lightColor"), CProgramManager::PPS_color, CProgramManager::PPT_floatVec3, 1, color);
    std::vector<STogglableEffect> togglables;
    const int program = pm.FindProgram({pm.GetEffectId("lighting"), pm.GetEffectId("wind")}, suggested, {}, togglables);
    ASSERT_TRUE(pm.IsProgramWorking(program));
    EXPECT_EQ(0u, pm.GetProgramObject(program)) << "delayed: nothing compiled yet";
    // Not even the source files have been read at this point.
    EXPECT_EQ(0, pm.GetSourceCacheSize());

    // Moves the clock before the first preparation, because the two time uniforms get their values
    // there.
    pm.AdvanceTime(2500);
    std::vector<SGenericAttrib> attribs;
    // Empties the output so that the search below sees only what the preparation prints.
    TakeStdout();
    ASSERT_TRUE(pm.PrepareProgram(program, &attribs, togglables, nullptr));
    const std::string out = TakeStdout();
    EXPECT_NE(std::string::npos,
              out.find("<INFO> loading shader from file: \"shaders/lit.vert\" with\n#define lighting\n#define wind\n"))
        << out;
    const unsigned object = pm.GetProgramObject(program);
    ASSERT_NE(0u, object);
    EXPECT_EQ(0, RlsTotal());
    // One entry for the vertex source and one for the fragment source.
    EXPECT_EQ(2, pm.GetSourceCacheSize());

    EXPECT_EQ((std::vector<float>{0.1f, 0.2f, 0.3f}), Uniform(object, "lightColor", 3));
    EXPECT_EQ((std::vector<float>{1, 2, 3}), Uniform(object, "offsets[0]", 3));
    EXPECT_EQ((std::vector<float>{4, 5, 6}), Uniform(object, "offsets[1]", 3)) << "count 2 of vec3";
    // 2500 modulo 1000 leaves 500, and 500 / 1000 gives the phase 0.5.
    EXPECT_EQ(0.5f, Uniform(object, "windPhase", 1)[0]) << "2500 ms in a 1000 ms period";
    EXPECT_EQ(2500.f, Uniform(object, "clock", 1)[0]) << "period 0 sends the counter";

    // The tangent becomes a binding at its attribute location; "unused" is absent for good.
    ASSERT_EQ(1u, attribs.size());
    EXPECT_EQ(pm.GetParamId("tangent"), attribs[0].paramId);
    EXPECT_EQ(GAK_generic, attribs[0].kind);
    EXPECT_EQ(kgl::glGetAttribLocationARB(object, "tangent"), attribs[0].location);
    EXPECT_EQ(4, attribs[0].size);
    // Index 3 is the fourth parameter of "lighting". Its location -2 means looked up and not
    // found, as opposed to -1, which means not looked up yet.
    const SProgramParam& unused = togglables[0].params[3];
    EXPECT_EQ(pm.GetParamId("unused"), unused.id);
    EXPECT_EQ(-2, unused.location);

    // A second preparation neither compiles nor links again; unchanged values stay as sent.
    GLint current = 0;
    glGetIntegerv(GL_CURRENT_PROGRAM, &current);
    EXPECT_EQ(GLint(object), current);
    EXPECT_TRUE(pm.UnPrepareProgram(program));
    glGetIntegerv(GL_CURRENT_PROGRAM, &current);
    EXPECT_EQ(0, current);
    // Emptied so that the single entry expected below must come from the second preparation.
    attribs.clear();
    ASSERT_TRUE(pm.PrepareProgram(program, &attribs, togglables, nullptr));
    EXPECT_EQ(object, pm.GetProgramObject(program));
    EXPECT_EQ(std::string::npos, TakeStdout().find("loading shader"));
    EXPECT_EQ(1u, attribs.size()) << "the mesh gets its bindings for every draw";

    // A changed value is sent again.
    const float other[3] = {1, 1, 1};
    // Different bytes mark the parameter as changed and drop its cached location, so the next
    // preparation looks it up again and sends it.
    togglables[0].params[1].Update(pm.GetParamId("lightColor"), CProgramManager::PPS_color,
                                   CProgramManager::PPT_floatVec3, 1, other);
    ASSERT_TRUE(pm.PrepareProgram(program, &attribs, togglables, nullptr));
    EXPECT_EQ((std::vector<float>{1, 1, 1}), Uniform(object, "lightColor", 3));
    EXPECT_EQ(0, RlsTotal());
    pm.UnPrepareProgram(program);
    // Gives back the one use from FindProgram; a program still held would be reported when the
    // manager is destroyed.
    pm.ReleaseProgram(program);
}

TEST_F(ProgramGLTest, WithoutDelayedLoadingProgramsAreBuiltAtOnce) {
    CProgramManager& pm = Pm();
    pm.SetDelayedLoading(false);
    std::vector<STogglableEffect> togglables;
    // With delayed loading off, FindProgram itself reads, compiles and links, so no PrepareProgram
    // is needed before the objects exist.
    const int program = pm.FindProgram({pm.GetEffectId("lighting")}, {}, {}, togglables);
    ASSERT_NE(0u, pm.GetProgramObject(program));
    for (int shader : *pm.GetProgramShaders(program)) EXPECT_NE(0u, pm.GetShaderObject(shader));

    // Reloading reads the sources again and rebuilds in place under the same ids.
    WriteTestFile("shaders/lit.frag", "uniform vec3 lightColor;\nvoid main() { gl_FragColor = vec4(lightColor, 1.0); }\n");
    pm.ReloadPrograms();
    // The GL object is asked for again, because a rebuild may give the program a different one
    // while its id stays the same.
    const unsigned object = pm.GetProgramObject(program);
    ASSERT_NE(0u, object);
    // The new source no longer declares `offsets`; with the old program still in place the
    // location would be 0 or more.
    EXPECT_EQ(-1, kgl::glGetUniformLocationARB(object, "offsets")) << "the new source is linked";
    // Reloading is not a new request, so the usage stays at 1.
    EXPECT_EQ(1, pm.GetProgramUsage(program));
    pm.ReleaseProgram(program);
}

TEST_F(ProgramGLTest, CompileLinkAndSourceFailuresAreReported) {
    CProgramManager& pm = Pm();
    pm.SetDelayedLoading(false);
    std::vector<STogglableEffect> togglables;

    const int broken = pm.FindProgram({pm.GetEffectId("broken")}, {}, {}, togglables);
    bool compileReported = false, linkReported = false;
    // Looks for the opening words anywhere in a report, since compile and link logs differ between
    // GL drivers.
    for (const std::string& text : capture_->Texts(nuk::LOG_LEVEL_RLS_ASSERT)) {
        compileReported = compileReported || text.find("fs compile error:\n") != std::string::npos;
        linkReported = linkReported || text.find("program link error:\n") != std::string::npos;
    }
    EXPECT_TRUE(compileReported);
    // Both reports are expected from one request: a failed compile does not stop the link from
    // being tried.
    EXPECT_TRUE(linkReported);
    EXPECT_EQ(0u, pm.GetProgramObject(broken)) << "a failed link leaves no object";
    // Index 1 is the fragment shader, as the list names the vertex shader first.
    EXPECT_NE(0u, pm.GetShaderObject((*pm.GetProgramShaders(broken))[1])) << "the failed shader is kept";
    // Making it current sends nothing and does not fail.
    std::vector<SGenericAttrib> attribs;
    // A program without a GL object still prepares with true, so callers cannot take the result as
    // proof that something will be drawn with it.
    EXPECT_TRUE(pm.PrepareProgram(broken, &attribs, togglables, nullptr));

    capture_->Clear();
    const int noLink = pm.FindProgram({pm.GetEffectId("nolink")}, {}, {}, togglables);
    EXPECT_EQ(0u, pm.GetProgramObject(noLink));

    capture_->Clear();
    const int noSource = pm.FindProgram({pm.GetEffectId("nosource")}, {}, {}, togglables);
    // The file was never written, so opening it fails; the shader keeps its id but gets no GL
    // object.
    EXPECT_EQ(1, Rls("Can't open file: \"shaders/missing.frag\"\n"));
    EXPECT_EQ(0u, pm.GetShaderObject((*pm.GetProgramShaders(noSource))[1])) << "no source, no GL object";

    // The file now exists but is empty, which leads to a different report: it opens, yet nothing
    // can be read from it.
    WriteTestFile("shaders/missing.frag", "");
    // Reloading goes through the broken programs as well, so only the one report of interest is
    // counted and not the total.
    pm.ReloadPrograms();
    EXPECT_EQ(1, Rls("Can't read from file: \"shaders/missing.frag\"\n"));
    for (int id : {broken, noLink, noSource}) pm.ReleaseProgram(id);
}

TEST_F(ProgramGLTest, ParameterLocationsAreLookedUpOnce) {
    CProgramManager& pm = Pm();
    pm.SetDelayedLoading(false);
    std::vector<STogglableEffect> togglables;
    const int program = pm.FindProgram({pm.GetEffectId("lighting")}, {}, {}, togglables);
    const unsigned object = pm.GetProgramObject(program);
    // Works on a copy, so the lookups and updates below leave the togglables list as it was.
    SProgramParam value = togglables[0].params[1];
    EXPECT_TRUE(pm.GetParamLocation(object, value));
    EXPECT_EQ(kgl::glGetUniformLocationARB(object, "lightColor"), value.location);
    SProgramParam missing = togglables[0].params[3];
    EXPECT_FALSE(pm.GetParamLocation(object, missing));
    EXPECT_EQ(-2, missing.location);
    EXPECT_FALSE(pm.GetParamLocation(object, missing)) << "absent stays absent";

    // An equal assignment keeps the cached location; a different one drops it.
    value.changed = false;
    // Passes the value its own contents: equal bytes count as no change, and the location found
    // above stays usable.
    value.Update(value.id, value.semantic, value.type, value.size, value.data);
    EXPECT_FALSE(value.changed);
    EXPECT_GE(value.location, 0);
    const float other[3] = {0, 0, 0};
    value.Update(value.id, value.semantic, value.type, value.size, other);
    EXPECT_TRUE(value.changed);
    EXPECT_EQ(-1, value.location);
    pm.ReleaseProgram(program);
}

TEST_F(ProgramGLTest, CapabilitiesFollowTheExtensionsAndTheSettings) {
    CProgramManager& pm = Pm();
    // The extensions are the ones that worked in SetUp; the false setting alone is enough to rule
    // GLSL out.
    pm.SetCaps(&gl_->Extensions(), false, true);
    EXPECT_FALSE(pm.IsGLSLUsable());
    pm.SetCaps(nullptr, true, true);
    EXPECT_FALSE(pm.IsGLSLUsable());
    CGLExtensions none;
    // Naming the extensions in the string is not enough; the record must also have them enabled.
    none.InitStrings("GL_ARB_vertex_shader GL_ARB_fragment_shader", nullptr);
    pm.SetCaps(&none, true, true);
    EXPECT_FALSE(pm.IsGLSLUsable()) << "nothing enabled in the record";

    // Without GLSL a combination still yields a program, one that does not work.
    pm.SetDelayedLoading(false);
    std::vector<STogglableEffect> togglables;
    const int program = pm.FindProgram({pm.GetEffectId("lighting")}, {}, {}, togglables);
    EXPECT_EQ(CProgramManager::PT_none, pm.GetProgramType(program));
    EXPECT_FALSE(pm.IsProgramWorking(program));
    // The shader has an id but no GL object, even though delayed loading is off.
    EXPECT_EQ(0u, pm.GetShaderObject((*pm.GetProgramShaders(program))[0]));
    pm.ReleaseProgram(program);
}

}  // namespace
