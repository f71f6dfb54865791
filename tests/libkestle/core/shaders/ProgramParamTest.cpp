/*
 * Checks the parameter values that programs carry: how they compare, copy, size their data and
 * handle sampler indices, and then how the source cache behaves past its limit. Values are built
 * with Set, changed through Update or assignment, and judged by `changed`, `location` and their
 * bytes. Bad input is reported and the call still returns, so the tests go on to check what state
 * is left.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "libkestle/core/shaders/ProgramManager.h"
#include "libkestle/core/shaders/ShaderTestSupport.h"

namespace {

class ProgramParamTest : public shader_test::ShaderTest {};

// `data` must hold `size` elements of `type`: two ints for one intVec2.
SProgramParam Value(int id, int type, int size, const void* data) {
    SProgramParam value;
    value.Set(id, CProgramManager::PPS_value, type, size, data);
    return value;
}

TEST_F(ProgramParamTest, CompareOrdersByIdThenBytes) {
    const int one[2] = {1, 2};
    const int other[2] = {1, 3};
    const SProgramParam a = Value(4, CProgramManager::PPT_intVec2, 1, one);
    const SProgramParam b = Value(4, CProgramManager::PPT_intVec2, 1, other);
    const SProgramParam c = Value(5, CProgramManager::PPT_intVec2, 1, one);
    // Result codes: 1 for equal, 2 for greater, 3 for less and 0 for different ids. With {1, 2}
    // against {1, 3} the second int decides, giving 3 one way and 2 the other.
    EXPECT_EQ(1, a.Compare(a));
    EXPECT_EQ(3, a.Compare(b));
    EXPECT_EQ(2, b.Compare(a));
    EXPECT_EQ(0, a.Compare(c));
    EXPECT_EQ(0, RlsTotal());
    const SProgramParam unset = Value(-1, CProgramManager::PPT_int, 1, one);
    a.Compare(unset);
    EXPECT_EQ(1, Rls("id != -1 && pp.id != -1"));
    const int two[4] = {1, 2, 3, 4};
    const SProgramParam longer = Value(4, CProgramManager::PPT_intVec2, 2, two);
    // The first 8 bytes agree, but 8 against 16 bytes must never count as equal.
    EXPECT_NE(1, a.Compare(longer));
    EXPECT_EQ(1, Rls("byteSize == pp.byteSize"));
}

TEST_F(ProgramParamTest, AssignmentKeepsEqualValuesAndCopiesDeeply) {
    const float data[4] = {1, 2, 3, 4};
    SProgramParam a = Value(2, CProgramManager::PPT_floatVec4, 1, data);
    EXPECT_EQ(16u, a.byteSize);
    SProgramParam copy(a);
    EXPECT_NE(a.data, copy.data);
    EXPECT_EQ(1, copy.Compare(a));

    // Sets both fields by hand, so that any reset by the assignment becomes visible.
    a.changed = false;
    a.location = 7;
    a = copy;  // equal in every byte
    EXPECT_FALSE(a.changed);
    EXPECT_EQ(7, a.location);
    const float other[4] = {1, 2, 3, 5};
    copy.Update(2, CProgramManager::PPS_value, CProgramManager::PPT_floatVec4, 1, other);
    a = copy;
    EXPECT_TRUE(a.changed);
    // New bytes drop the location 7, which forces a fresh lookup before the value is sent.
    EXPECT_EQ(-1, a.location);
    EXPECT_EQ(5.f, static_cast<const float*>(a.data)[3]);

    // An update without an id is refused after its report.
    a.Update(-1, CProgramManager::PPS_value, CProgramManager::PPT_float, 1, other);
    EXPECT_EQ(1, Rls("invalid param id!\n"));
    EXPECT_EQ(2, a.id);
    EXPECT_EQ(16u, a.byteSize);

    // Types decide the size; a number that is no type counts nothing.
    void* block = nullptr;
    unsigned bytes = 0;
    SProgramParam::AllocData(block, bytes, CProgramManager::PPT_floatMat3, 2, nullptr);
    EXPECT_EQ(0u, bytes) << "nothing to hold without a source";
    float mats[18] = {};
    SProgramParam::AllocData(block, bytes, CProgramManager::PPT_floatMat3, 2, mats);
    // Two matrices of 9 floats at 4 bytes each make 72.
    EXPECT_EQ(72u, bytes);
    SProgramParam::AllocData(block, bytes, 24, 1, mats);
    EXPECT_EQ(1, Rls("unexpected type!\n"));
    EXPECT_EQ(0u, bytes);
    // The block belongs to the caller; free also accepts null if the last call left none.
    std::free(block);
}

TEST_F(ProgramParamTest, SamplerIndicesAreCheckedWhenResolved) {
    const int index = 3;
    SProgramParam sampler = Value(1, CProgramManager::PPT_sampler2D, 1, &index);
    EXPECT_TRUE(sampler.IsSampler());
    EXPECT_EQ(3, sampler.GetTexIndex());
    std::vector<CTexAnimBasic*> none;
    sampler.ResolveTexAnimIndex(none);
    // Index 3 lies outside the empty list, so texAnim stays null.
    EXPECT_EQ(1, Rls("invalid texAnim index: 3!\n"));
    EXPECT_EQ(nullptr, sampler.texAnim);
    SProgramParam plain = Value(1, CProgramManager::PPT_int, 1, &index);
    plain.ResolveTexAnimIndex(none);
    EXPECT_EQ(1, Rls("must be a sampler!\n"));
    plain.ReplaceTexAnim(nullptr);
    EXPECT_EQ(1, Rls("IsSampler()"));
    sampler.ReplaceTexAnim(nullptr);
    // The report quotes the condition that did not hold: the stored index 3 is not above
    // MAX_TEXTURE_COUNT.
    EXPECT_EQ(1, Rls("*(unsigned int *)this->data > MAX_TEXTURE_COUNT"));
}

TEST_F(ProgramParamTest, SixtyOneSourcesAreReportedAndStillCached) {
    std::string list = "EFFECT_LIST EFFECT NAME \"many\" EFFECT_DESC_END EFFECT_LIST_END EFFECT_COMBINATIONS "
                       "EFFECT_GROUP EFFECTS EFFECT \"many\" EFFECTS_END SHADERS";
    for (int i = 0; i < 61; ++i) {
        const std::string name = "s" + std::to_string(i) + ".vert";
        // All files have the same text, so 61 cache entries show that sources are kept by file and
        // not by content.
        WriteTestFile(name, "void main() {}\n");
        list += " VERTEX_SHADER \"" + name + "\"";
    }
    list += " SHADERS_END EFFECT_GROUP_END EFFECT_COMBINATIONS_END";
    WriteTestFile("many.list", list);
    CProgramManager& pm = NewManager();
    ASSERT_EQ(0, pm.LoadConfig("many.list"));
    pm.SetDelayedLoading(false);
    const int program = pm.FindEffComb({0});
    EXPECT_EQ(61, pm.GetSourceCacheSize());
    // Reported once because the size is checked before adding: the 60th source still sees 59, the
    // 61st sees 60 and is added all the same.
    EXPECT_EQ(1, Rls("sourceCache.size() < 60"));
    EXPECT_EQ(61u, pm.GetProgramShaders(program)->size());
    pm.ReleaseProgram(program);
}

}  // namespace
