/*
 * Checks how SParamDesc reads one parameter block and how it copies. LoadFromStream takes items up
 * to END_OF_PARAMETER and then checks the whole, correcting some values and reporting what is
 * wrong. The tests expect 0 for a usable description, even a corrected one, 1 for a block read to
 * its end but refused, and -1 when the input ends first. Reports are counted through the capture,
 * which is cleared before each new block whose reports are counted.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "libkestle/core/shaders/ProgramManager.h"
#include "libkestle/core/shaders/ShaderTestSupport.h"
#include "libkestle/core/streams/Loader.h"

namespace {

class ParamDescTest : public shader_test::ShaderTest {
protected:
    // The block starts after the word PARAMETER, with the first item. The caller keeps desc, so it
    // can be inspected after a failure too.
    int Read(const std::string& block, SParamDesc& desc) {
        std::unique_ptr<LoadStream> s(CreateLoadStreamFromString(block.c_str()));
        return desc.LoadFromStream(s.get());
    }
};

TEST_F(ParamDescTest, ReadsEveryItemInAnyOrder) {
    SParamDesc desc;
    ASSERT_EQ(0, Read("DATA 1 2 3 4 5 6 SIZE 2 TYPE INT_VEC3 NAME \"a\" NAME \"b\" SEMANTIC GAME_TIME "
                      "END_OF_PARAMETER",
                      desc));
    // DATA came before SIZE and TYPE: reported, nothing read, and the six numbers are words.
    EXPECT_EQ(1, Rls("size != 0 && arrayLen != 0 && genericType != CProgramManager::GT_none"));
    EXPECT_EQ(6, Rls("unexpected error near \"1\"\n") + Rls("unexpected error near \"2\"\n") +
                     Rls("unexpected error near \"3\"\n") + Rls("unexpected error near \"4\"\n") +
                     Rls("unexpected error near \"5\"\n") + Rls("unexpected error near \"6\"\n"));
    // NAME was given twice, and the later one wins.
    EXPECT_STREQ("b", desc.name.GetText());
    EXPECT_EQ(CProgramManager::PPS_gameTime, desc.semantic);
    EXPECT_EQ(CProgramManager::PPT_intVec3, desc.type);
    EXPECT_EQ(2u, desc.size);
    EXPECT_EQ(nullptr, desc.data);

    SParamDesc full;
    capture_->Clear();
    ASSERT_EQ(0, Read("NAME \"m\" TYPE BOOL_VEC2 SIZE 2 DATA 1 0 0 1 SEMANTIC GL_COLOR END_OF_PARAMETER", full));
    EXPECT_EQ(0, RlsTotal());
    EXPECT_EQ(CProgramManager::PPS_glColor, full.semantic);
    // Two BOOL_VEC2 make four values, each stored as a 4-byte int, hence 16 bytes; the last of
    // them is the final 1 of DATA.
    ASSERT_EQ(16u, full.byteSize);
    EXPECT_EQ(1, static_cast<const int*>(full.data)[3]);
}

TEST_F(ParamDescTest, ChecksAtTheEndAreReportedAndMended) {
    // The type and size are those expected after the closing checks, so they can differ from the
    // ones in the block.
    struct SCase {
        const char* block;
        std::vector<const char*> reports;
        int result;
        int type;
        unsigned size;
    };
    // The tangent case shows the correction: FLOAT_VEC3 with size 8 becomes FLOAT with size 4, and
    // the result is still 0. A block without DATA is reported but accepted, whereas a DATA item
    // that cannot be read gives 1. Sizes of 100000 and -3 end as 0, while 5000 is kept although
    // its DATA fails. In the "x" case FLOAT is no semantic, so GL_COLOR after it is a stray word
    // as well, and the second TYPE makes up for the refused TIME.
    const SCase cases[] = {
        {"NAME \"t\" SEMANTIC VERT_ATTRIB_TANGENT TYPE FLOAT_VEC3 SIZE 8 END_OF_PARAMETER",
         {"type must be float\n", "size must be <= 4\n"}, 0, CProgramManager::PPT_float, 4},
        {"NAME \"d\" TYPE FLOAT SIZE 1 DATA 1 DATA 2 END_OF_PARAMETER",
         {"program param data specified more than once!\n"}, 0, CProgramManager::PPT_float, 1},
        {"NAME \"n\" TYPE FLOAT SIZE 1 END_OF_PARAMETER",
         {"(semantic==CProgramManager::PPS_vertexAttribTangent || semantic==CProgramManager::PPS_vertexAttribBinormal "
          "|| semantic==CProgramManager::PPS_vertexAttribGeneric) || data != NULL"},
         0, CProgramManager::PPT_float, 1},
        {"SEMANTIC VERT_ATTRIB_GENERIC SIZE 1 END_OF_PARAMETER",
         {"false", "name != \"\" && size != 0 && typeSize*arrayLen != 0", "type must be float\n"}, 0,
         CProgramManager::PPT_float, 1},
        {"NAME \"s\" TYPE SAMPLER_CUBE SIZE 1 DATA 16 END_OF_PARAMETER", {"invalid texture index\n"}, 1,
         CProgramManager::PPT_samplerCube, 1},
        {"NAME \"x\" SEMANTIC FLOAT GL_COLOR TYPE TIME TYPE FLOAT SIZE 1 DATA 3 END_OF_PARAMETER",
         {"unexpected error near \"FLOAT\"\n", "unexpected error near \"GL_COLOR\"\n",
          "unexpected error near \"TIME\"\n"},
         0, CProgramManager::PPT_float, 1},
        {"NAME \"big\" TYPE FLOAT_MAT4 SIZE 100000 DATA END_OF_PARAMETER",
         {"size != 0 && arrayLen != 0 && genericType != CProgramManager::GT_none",
          "name != \"\" && size != 0 && typeSize*arrayLen != 0",
          "(semantic==CProgramManager::PPS_vertexAttribTangent || semantic==CProgramManager::PPS_vertexAttribBinormal "
          "|| semantic==CProgramManager::PPS_vertexAttribGeneric) || data != NULL"},
         1, CProgramManager::PPT_floatMat4, 0},
        {"NAME \"neg\" TYPE FLOAT SIZE -3 END_OF_PARAMETER",
         {"name != \"\" && size != 0 && typeSize*arrayLen != 0",
          "(semantic==CProgramManager::PPS_vertexAttribTangent || semantic==CProgramManager::PPS_vertexAttribBinormal "
          "|| semantic==CProgramManager::PPS_vertexAttribGeneric) || data != NULL"},
         1, CProgramManager::PPT_float, 0},
        {"NAME \"many\" TYPE FLOAT_MAT4 SIZE 5000 DATA END_OF_PARAMETER",
         {"(semantic==CProgramManager::PPS_vertexAttribTangent || semantic==CProgramManager::PPS_vertexAttribBinormal "
          "|| semantic==CProgramManager::PPS_vertexAttribGeneric) || data != NULL"},
         1, CProgramManager::PPT_floatMat4, 5000},
    };
    for (const SCase& c : cases) {
        capture_->Clear();
        SParamDesc desc;
        EXPECT_EQ(c.result, Read(c.block, desc)) << c.block;
        EXPECT_EQ(c.type, desc.type) << c.block;
        EXPECT_EQ(c.size, desc.size) << c.block;
        // The total and the single match of each text together mean that the listed reports appear
        // and no others. The texts within one case must therefore differ.
        EXPECT_EQ(int(c.reports.size()), RlsTotal()) << c.block;
        for (const char* report : c.reports) EXPECT_EQ(1, Rls(report)) << c.block << " / " << report;
    }
}

TEST_F(ParamDescTest, EndOfInputInsideTheBlockFails) {
    const std::string block = "NAME \"p\" SEMANTIC COLOR TYPE FLOAT_VEC4 SIZE 2 DATA 1 2 3 4 5 6 7 8 END_OF_PARAMETER";
    // The longest piece ends in "END_OF_PARAM", so the closing word is never complete. The
    // shortest is empty and has to fail in the same way.
    for (size_t cut = 0; cut < block.size() - 3; ++cut) {
        capture_->Clear();
        TakeStdout();
        SParamDesc desc;
        EXPECT_EQ(-1, Read(block.substr(0, cut), desc)) << cut;
        // A piece may end in half a word, which can be reported once as unexpected before the end
        // of input is found.
        EXPECT_LE(RlsTotal(), 1) << cut;
        EXPECT_NE(std::string::npos, TakeStdout().find("<LOAD_ERROR> unexpected end of file in PARAMETER")) << cut;
    }
}

TEST_F(ParamDescTest, DescriptionsCopyDeeply) {
    const float values[2] = {1.5f, 2.5f};
    SParamDesc a;
    a.Set("a", CProgramManager::PPS_value, CProgramManager::PPT_floatVec2, 1, values);
    SParamDesc b(a);
    // Changing a after the copy shows whether b has its own name and data: b must keep "a" and its
    // 8 bytes.
    a.Set("other", CProgramManager::PPS_value, CProgramManager::PPT_float, 1, values);
    EXPECT_STREQ("a", b.name.GetText());
    ASSERT_EQ(8u, b.byteSize);
    EXPECT_EQ(2.5f, static_cast<const float*>(b.data)[1]);
    // Assignment has to replace the data b already holds, so its size falls from two floats to
    // one.
    b = a;
    EXPECT_EQ(4u, b.byteSize);
}

}  // namespace
