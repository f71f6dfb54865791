/*
 * Tests the generic vertex attributes of CMesh and CMeshAnim: adding them through calls, reading
 * them from mesh text, and writing them back as text or binary. The fixture registers its
 * parameters with its own program manager and hands that manager to the mesh code, so a test can
 * name a parameter in text and find the same attribute by the id kept at registration. Most tests
 * load a two-vertex mesh, then compare the float blocks, the saved text or the captured reports.
 * Each mesh is released with SetUsage(0) when a test is done with it, also after a refused load.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "libkestle/core/app/BuildProfile.h"
#include "libkestle/core/models/Mesh.h"
#include "libkestle/core/models/MeshAnim.h"
#include "libkestle/core/models/MeshParams.h"
#include "libkestle/core/models/ModelTestSupport.h"
#include "libkestle/core/shaders/ProgramManager.h"

namespace {

using models_test::Contains;

// Generic vertex attributes bound by name through a program manager holding three
// parameters: "tangent" (3 floats), "wind" (4) and "tint" (2), the last two generic.
class MeshGenericAttribTest : public models_test::ModelTest {
protected:
    // The base fixture is set up first and torn down last, so the mesh code is hooked to programs_
    // only while the rest of the fixture stands.
    void SetUp() override {
        ModelTest::SetUp();
        tangent_ = Register("tangent", CProgramManager::PPS_vertexAttribTangent, 3);
        wind_ = Register("wind", CProgramManager::PPS_vertexAttribGeneric, 4);
        tint_ = Register("tint", CProgramManager::PPS_vertexAttribGeneric, 2);
        SetMeshProgramManager(&programs_);
    }
    void TearDown() override {
        // The mesh code was given the address of programs_, a member that dies with this fixture,
        // so the pointer is taken back before the next test builds its own.
        SetMeshProgramManager(nullptr);
        ModelTest::TearDown();
    }
    // The size counts floats, as the type is PPT_float. The id returned is what the tests pass to
    // AddVertexGenericAttrib and FindGenericAttrib, while mesh text refers to the same parameter
    // by name.
    int Register(const char* name, int semantic, unsigned size) {
        SParamDesc desc;
        desc.Set(name, semantic, CProgramManager::PPT_float, size, nullptr);
        return programs_.RegisterParam(desc);
    }
    // Two vertices of position only.
    static void TwoVertices(CMesh& mesh) {
        // Of the seven layout sizes only the first is set, three floats of position, so VERTS 2 is
        // followed by 2 x 3 = 6 floats. A failed ASSERT_EQ leaves only this helper; the calling
        // test would go on.
        ASSERT_EQ(0, LoadMeshText(mesh, "\"g\" FIXED_VERTEX_ATTRIBS 7 3 0 0 0 0 0 0 VERTS 2 0 0 0 1 1 1 END_OF_MESH \"g\""));
    }

    CProgramManager programs_;
    int tangent_ = -1, wind_ = -1, tint_ = -1;
};

// Data is given for one vertex and repeated for both; null data gives zeros. Tangent takes floats
// 0 to 2 of a vertex and wind 3 to 6, so a vertex has 3 + 4 = 7 floats and the whole block 14.
TEST_F(MeshGenericAttribTest, PerVertexAttributesGetTheirDataAndPlaces) {
    CMesh mesh;
    TwoVertices(mesh);
    const float data[3] = {1, 2, 3};
    mesh.AddVertexGenericAttrib(tangent_, false, data);
    mesh.AddVertexGenericAttrib(wind_, false, nullptr);
    ASSERT_EQ(7, mesh.GetGenericFloatsPerVertex());
    EXPECT_EQ(3, mesh.FindGenericAttrib(wind_)->offset);
    const std::vector<float> block(mesh.GetGenericVertexData(), mesh.GetGenericVertexData() + 14);
    EXPECT_EQ((std::vector<float>{1, 2, 3, 0, 0, 0, 0, 1, 2, 3, 0, 0, 0, 0}), block);
    // Adding wind a second time is reported and changes nothing: the count stays at 7 instead of
    // growing to 11.
    mesh.AddVertexGenericAttrib(wind_, false, nullptr);
    EXPECT_EQ(1, kestle_test::CountRls(capture_, "!\"Bad usage for AddVertexGenericAttrib\""));
    EXPECT_EQ(7, mesh.GetGenericFloatsPerVertex());
    mesh.SetUsage(0);
}

TEST_F(MeshGenericAttribTest, StateOnlyAttributesAreStackedInTheStateBlock) {
    CMesh mesh;
    const float four[4] = {1, 2, 3, 4}, two[2] = {5, 6};
    mesh.AddVertexGenericAttrib(wind_, true, four);
    mesh.AddVertexGenericAttrib(tint_, true, two);
    // State-only attributes have negative offsets, which tells them from places in the vertex
    // block. The values fit -2 minus the start in the state block: wind starts at 0 and gets -2,
    // tint starts behind wind's four floats and gets -2 - 4 = -6.
    EXPECT_EQ(-2, mesh.FindGenericAttrib(wind_)->offset);
    EXPECT_EQ(-6, mesh.FindGenericAttrib(tint_)->offset);
    ASSERT_EQ(6, mesh.GetStateFloatCount());
    EXPECT_EQ((std::vector<float>{1, 2, 3, 4, 5, 6}), std::vector<float>(mesh.GetStateData(), mesh.GetStateData() + 6));
    mesh.SetUsage(0);
}

TEST_F(MeshGenericAttribTest, StateThenPerVertexAttributesRoundTripInBothForms) {
    CMesh mesh;
    TwoVertices(mesh);
    const float four[4] = {1, 2, 3, 4}, two[2] = {5, 6}, three[3] = {7, 8, 9};
    mesh.AddVertexGenericAttrib(wind_, true, four);
    mesh.AddVertexGenericAttrib(tint_, true, two);
    mesh.AddVertexGenericAttrib(tangent_, false, three);
    const std::string text = SaveMeshText(mesh);
    // The attributes stand in the order they were added, and their sizes must add up to the data
    // counts: 4 + 2 = 6 state floats, then 3 floats a vertex and 3 x 2 = 6 in all. No line end
    // follows the data, so the next keyword stands right behind the last number.
    const std::string expected =
        "GENERIC_ATTRIBS\r\n"
        "  GENERIC_ATTRIB\r\n"
        "    NAME \"wind\"\r\n"
        "    SEMANTIC GENERIC\r\n"
        "    STATE_ONLY\r\n"
        "    SIZE 4\r\n"
        "  GENERIC_ATTRIB_END\r\n"
        "  GENERIC_ATTRIB\r\n"
        "    NAME \"tint\"\r\n"
        "    SEMANTIC GENERIC\r\n"
        "    STATE_ONLY\r\n"
        "    SIZE 2\r\n"
        "  GENERIC_ATTRIB_END\r\n"
        "  GENERIC_ATTRIB\r\n"
        "    NAME \"tangent\"\r\n"
        "    SEMANTIC TANGENT\r\n"
        "    FULL_VERT_DATA\r\n"
        "    SIZE 3\r\n"
        "  GENERIC_ATTRIB_END\r\n"
        "  GEN_ATTR_STATE_DATA 6\r\n"
        "  1 2 3 4 5 6 GEN_ATTR_VERT_DATA 3 6\r\n"
        "  7 8 9 7 8 9 GENERIC_ATTRIBS_END\r\n";
    EXPECT_TRUE(Contains(text, expected)) << text;

    CMesh fromText;
    ASSERT_EQ(0, LoadMeshText(fromText, text));
    EXPECT_EQ(text, SaveMeshText(fromText));
    // The text holds no offsets, so the loader has to work out tint's place again from the sizes,
    // four floats of wind before it.
    EXPECT_EQ(-6, fromText.FindGenericAttrib(tint_)->offset);
    {
        // The inner scope destroys the writer before the same file is opened for reading below.
        binSaveStream out("mesh.bin", g_vfs);
        out.Begin("MESH");
        mesh.SaveToStream(out);
    }
    std::unique_ptr<LoadStream> in = Open("mesh.bin");
    CMesh fromBinary;
    ASSERT_EQ(0, fromBinary.LoadFromStream(*in));
    // The binary form is compared through its text, so one expected string covers both readers.
    EXPECT_EQ(text, SaveMeshText(fromBinary));
    mesh.SetUsage(0);
    fromText.SetUsage(0);
    fromBinary.SetUsage(0);
}

TEST_F(MeshGenericAttribTest, OldFormWithoutSizeIsConvertedFromFourFloatSlots) {
    CMesh mesh;
    // Without SIZE, the first number of GEN_ATTR_VERT_DATA counts attributes, not floats, and each
    // attribute fills a slot of four: 2 attributes x 4 floats x 2 vertices = 16. Loading keeps
    // only as many floats as the parameter has, 3 for tangent and 2 for tint, so the slots 1 2 3 0
    // and 4 5 0 0 become 1 2 3 4 5.
    const std::string text =
        "\"old\" FIXED_VERTEX_ATTRIBS 7 3 0 0 0 0 0 0 VERTS 2 0 0 0 1 1 1 "
        "GENERIC_ATTRIBS GENERIC_ATTRIB NAME \"tangent\" SEMANTIC TANGENT FULL_VERT_DATA GENERIC_ATTRIB_END "
        "GENERIC_ATTRIB NAME \"tint\" FULL_VERT_DATA GENERIC_ATTRIB_END "
        "GEN_ATTR_VERT_DATA 2 16 1 2 3 0 4 5 0 0 11 12 13 0 14 15 0 0 GENERIC_ATTRIBS_END END_OF_MESH \"old\"";
    ASSERT_EQ(0, LoadMeshText(mesh, text));
    ASSERT_EQ(5, mesh.GetGenericFloatsPerVertex());
    EXPECT_EQ((std::vector<float>{1, 2, 3, 4, 5, 11, 12, 13, 14, 15}),
              std::vector<float>(mesh.GetGenericVertexData(), mesh.GetGenericVertexData() + 10));
    mesh.SetUsage(0);
}

TEST_F(MeshGenericAttribTest, BrokenSectionsAreRefused) {
    // The section is left open for each case to add its own attributes and data; the two vertices
    // decide which vertex counts are right.
    const std::string head = "\"bad\" FIXED_VERTEX_ATTRIBS 7 3 0 0 0 0 0 0 VERTS 2 0 0 0 1 1 1 GENERIC_ATTRIBS ";
    const std::string tangent = "GENERIC_ATTRIB NAME \"tangent\" SEMANTIC TANGENT FULL_VERT_DATA GENERIC_ATTRIB_END ";
    // Each text goes wrong in one place. One old-form attribute needs 4 x 2 = 8 floats, not 6; a
    // count of 2000000 is followed by a single number; a tangent of size 3 needs 3 x 2 = 6 floats,
    // not 5; a state-only tint of size 2 needs 2 floats, not 3. The last two repeat the whole
    // section and name a parameter that was not registered.
    const struct {
        std::string text;
        std::string message;
    } cases[] = {
        {head + tangent + "GEN_ATTR_VERT_DATA 1 6 1 2 3 0 4 5", "old-form GEN_ATTR_VERT_DATA does not hold its attributes"},
        {head + tangent + "GEN_ATTR_VERT_DATA 1 2000000 1", "GEN_ATTR_VERT_DATA announces more than the file holds"},
        {head + "GENERIC_ATTRIB NAME \"tangent\" SEMANTIC TANGENT SIZE 3 GENERIC_ATTRIB_END GEN_ATTR_VERT_DATA 3 5 1 2 3",
         "GEN_ATTR_VERT_DATA does not match its attributes and vertices"},
        {head + "GENERIC_ATTRIB NAME \"tint\" STATE_ONLY SIZE 2 GENERIC_ATTRIB_END GEN_ATTR_STATE_DATA 3 1 2 3",
         "GEN_ATTR_STATE_DATA does not match its state-only attributes"},
        {head + "GENERIC_ATTRIB NAME \"tangent\" SEMANTIC TANGENT SIZE 3 GENERIC_ATTRIB_END GEN_ATTR_VERT_DATA 3 6 "
                "1 2 3 4 5 6 GENERIC_ATTRIBS_END GENERIC_ATTRIBS GENERIC_ATTRIBS_END",
         "generic attributes given twice"},
        {head + "GENERIC_ATTRIB NAME \"unknown\" GENERIC_ATTRIB_END", "NAME \"unknown\" is no shader parameter"},
    };
    for (const auto& c : cases) {
        // Messages pile up in the console, so without this a case could pass on the message of an
        // earlier one.
        console_.messages.clear();
        CMesh mesh;
        EXPECT_EQ(-1, LoadMeshText(mesh, c.text)) << c.text;
        EXPECT_TRUE(Contains(MessagesOf(MT_LOAD_ERROR), c.message)) << c.text << "\n" << MessagesOf(MT_LOAD_ERROR);
        mesh.SetUsage(0);
    }
}

// Both blocks refuse a parameter's attribute given again, whichever attributes stand between
// the two: the attributes are searched before they are sorted.
TEST_F(MeshGenericAttribTest, BlocksRefuseAnAttributeGivenAgainInAnyOrder) {
    const std::string tangent = "GENERIC_ATTRIB NAME \"tangent\" SEMANTIC TANGENT SIZE 3 GENERIC_ATTRIB_END ";
    const std::string tint = "GENERIC_ATTRIB NAME \"tint\" FULL_VERT_DATA SIZE 2 GENERIC_ATTRIB_END ";
    const std::string wind = "GENERIC_ATTRIB NAME \"wind\" FULL_VERT_DATA SIZE 4 GENERIC_ATTRIB_END ";
    // In each order at least one other attribute stands between the two equal ones, so comparing
    // an attribute with just the one before it would miss the repeat. No data follows the
    // attributes, which leaves the repeat as the reason for the refusal.
    const std::string orders[] = {tint + tangent + tint, tangent + tint + tangent, wind + tint + tangent + wind,
                                  tint + wind + tint};
    for (const std::string& attributes : orders) {
        for (const bool animated : {false, true}) {
            console_.messages.clear();
            // Both kinds are held as CMesh, so the same calls and checks run on the plain and the
            // animated block.
            std::unique_ptr<CMesh> mesh = animated ? std::make_unique<CMeshAnim>() : std::make_unique<CMesh>();
            const std::string text = "\"g\" FIXED_VERTEX_ATTRIBS 7 3 0 0 0 0 0 0 VERTS 2 0 0 0 1 1 1 GENERIC_ATTRIBS " +
                                     attributes + "GENERIC_ATTRIBS_END END_OF_MESH \"g\"";
            EXPECT_EQ(-1, LoadMeshText(*mesh, text)) << attributes << (animated ? ", animated" : ", plain");
            EXPECT_TRUE(Contains(MessagesOf(MT_LOAD_ERROR), "generic attribute given twice")) << attributes;
            mesh->SetUsage(0);
        }
    }
}

// An attribute given without its data, per vertex after VERTS or state-only, is written as it
// was read, without data, after the writer's report each time it is written; what is written
// reads back the same. One per vertex before VERTS gets zeros for every vertex instead, written
// with no report. In both blocks and both builds' forms.
TEST_F(MeshGenericAttribTest, AttributeWithoutDataIsWrittenAsRead) {
    // These are the texts of the reports themselves, matched as strings: a change to the reported
    // condition in the writer has to be made here too.
    const char* const kPerVertex = "(genAttribsFloatSize > 0 && genAttribsData) || (genAttribsFloatSize == 0 && !genAttribsData)";
    const char* const kState = "(genAttribs2FloatSize > 0 && genAttribs2Data) || (genAttribs2FloatSize == 0 && !genAttribs2Data)";
    const struct {
        const char* what;
        bool stateOnly, beforeVerts;
    } kCases[] = {{"per vertex after VERTS", false, false}, {"state-only", true, false}, {"per vertex before VERTS", false, true}};
    for (const bool older : {false, true}) {
        SBuildProfile profile;
        // The profile decides which form is written, so the section below leaves out SIZE when
        // this is set and gives it otherwise. It is set before the mesh is loaded and stays for
        // both the plain and the animated round.
        profile.meshBlocksWithoutSize = older;
        SetBuildProfile(profile);
        for (const bool animated : {false, true}) {
            for (const auto& c : kCases) {
                const std::string where = std::string(c.what) + (animated ? ", animated" : ", plain") + (older ? ", older" : "");
                const std::string verts = "VERTS 2 0 0 0 1 1 1 ";
                const std::string section = std::string("GENERIC_ATTRIBS GENERIC_ATTRIB NAME \"wind\" ") +
                                            (c.stateOnly ? "STATE_ONLY " : "FULL_VERT_DATA ") + (older ? "" : "SIZE 4 ") +
                                            "GENERIC_ATTRIB_END GENERIC_ATTRIBS_END ";
                const std::string text = "\"g\" FIXED_VERTEX_ATTRIBS 7 3 0 0 0 0 0 0 " +
                                         (c.beforeVerts ? section + verts : verts + section) + "END_OF_MESH \"g\"";
                const char* const report = c.beforeVerts ? nullptr : c.stateOnly ? kState : kPerVertex;
                std::unique_ptr<CMesh> mesh = animated ? std::make_unique<CMeshAnim>() : std::make_unique<CMesh>();
                // The stream is made here instead of through LoadMeshText because DroppedInput has
                // to be asked after the load, to show that nothing in the section was skipped.
                std::unique_ptr<LoadStream> s(CreateLoadStreamFromString(text.c_str()));
                ASSERT_EQ(0, mesh->LoadFromStream(*s)) << where;
                EXPECT_FALSE(s->DroppedInput()) << where;
                // The capture goes on through all the rounds, so the count before saving is kept
                // and exactly one more is expected after it.
                const int before = report != nullptr ? kestle_test::CountRls(capture_, report) : 0;
                const std::string written = SaveMeshText(*mesh);
                mesh->SetUsage(0);
                if (report != nullptr) {
                    EXPECT_EQ(before + 1, kestle_test::CountRls(capture_, report)) << where;
                }
                EXPECT_TRUE(Contains(written, "NAME \"wind\"")) << where << "\n" << written;
                // Zeros for the two vertices of the attribute before VERTS, no data otherwise.
                EXPECT_EQ(c.beforeVerts, Contains(written, "GEN_ATTR_VERT_DATA")) << where << "\n" << written;
                // This holds for the state-only case as well: having been read without data, it
                // gets no data block, not even one of zeros.
                EXPECT_FALSE(Contains(written, "GEN_ATTR_STATE_DATA")) << where << "\n" << written;
                std::unique_ptr<CMesh> again = animated ? std::make_unique<CMeshAnim>() : std::make_unique<CMesh>();
                EXPECT_EQ(0, LoadMeshText(*again, written)) << where;
                EXPECT_EQ(written, SaveMeshText(*again)) << where;
                again->SetUsage(0);
            }
        }
    }
    // The build profile outlives the test, so the default is put back for the tests that run after
    // this one.
    SetBuildProfile(SBuildProfile());
}

TEST_F(MeshGenericAttribTest, AttributeWithoutSemanticMustFeedAGenericParameter) {
    CMesh mesh;
    const std::string text =
        "\"g\" GENERIC_ATTRIBS GENERIC_ATTRIB NAME \"tangent\" FULL_VERT_DATA SIZE 3 GENERIC_ATTRIB_END "
        "GENERIC_ATTRIBS_END END_OF_MESH \"g\"";
    EXPECT_EQ(0, LoadMeshText(mesh, text));
    // An attribute without SEMANTIC is taken as generic, while the tangent parameter was
    // registered with the tangent semantic. The mismatch is reported once, yet the load still
    // returns 0.
    EXPECT_EQ(1, kestle_test::CountRls(capture_, "param->GetSemantic() == ppsem"));
    mesh.SetUsage(0);
}

}  // namespace

// A section whose attributes come in another order than their parameters is ordered at a cost
// that grows with its attributes as n log n, read and written, not with the attributes each one
// passes. Each attribute feeds a parameter of its own (of 2 or 4 floats), given from the last
// registered to the first; they come out sorted by parameter.
TEST_F(MeshGenericAttribTest, OrderingManyAttributesCostsInProportion) {
    std::vector<std::string> names;
    for (int i = 0; i < 4000; ++i) {
        // Registered in the order of their names, which the program manager keeps them in.
        char name[16];
        // The zeros in front make the order of the names the order of the numbers; without them
        // p10 would sort before p2.
        std::snprintf(name, sizeof name, "p%04d", i);
        names.push_back(name);
        Register(names.back().c_str(), CProgramManager::PPS_vertexAttribGeneric, i % 2 == 0 ? 2 : 4);
    }
    // Builds, loads and saves a mesh with this many attributes and returns the ordering steps
    // spent on each of them.
    auto stepsPerAttribute = [&](int attributes) {
        std::string text = "\"g\" FIXED_VERTEX_ATTRIBS 7 3 0 0 0 0 0 0 VERTS 2 0 0 0 1 1 1 GENERIC_ATTRIBS ";
        std::string data;
        int floats = 0;
        // Counting down puts the attributes in reverse of their registration. The data is
        // collected in the same loop, since the values have to follow the order of the attributes;
        // 500 attributes, half of 2 floats and half of 4, give 1500 floats.
        for (int i = attributes - 1; i >= 0; --i) {
            const int size = i % 2 == 0 ? 2 : 4;
            text += "GENERIC_ATTRIB NAME \"" + names[size_t(i)] + "\" SEMANTIC GENERIC STATE_ONLY SIZE " +
                    std::to_string(size) + " GENERIC_ATTRIB_END ";
            data += size == 2 ? "1 2 " : "3 4 5 6 ";
            floats += size;
        }
        text += "GEN_ATTR_STATE_DATA " + std::to_string(floats) + " " + data + "GENERIC_ATTRIBS_END END_OF_MESH \"g\"";
        // The counter is a running total, so only the difference is used, taken after both the
        // load and the save.
        const long long before = GenericAttribOrderWork();
        CMesh mesh;
        EXPECT_EQ(0, LoadMeshText(mesh, text));
        const std::string saved = SaveMeshText(mesh);
        const auto& attribs = mesh.GetGenericAttribs();
        EXPECT_EQ(size_t(attributes), attribs.Size());
        int outOfOrder = 0;
        // Using >= also counts two neighbours with the same parameter, so zero here means strictly
        // rising ids.
        for (unsigned i = 1; i < attribs.Size(); ++i) outOfOrder += attribs[i - 1].paramId >= attribs[i].paramId;
        EXPECT_EQ(0, outOfOrder) << attributes << " attributes";
        mesh.SetUsage(0);
        return double(GenericAttribOrderWork() - before) / attributes;
    };
    // At n log n the steps per attribute grow as the logarithm: about 12 / 9 = 1.33 times from 500
    // to 4000, within the limit of 1.5. At n squared they would grow 8 times.
    const double few = stepsPerAttribute(500), many = stepsPerAttribute(4000);
    // Shows that the counter ran at all, since the comparison below means something only then.
    EXPECT_GT(few, 0.0);
    EXPECT_LT(many, 1.5 * few) << few << " steps an attribute among 500, " << many << " among 4,000";
}
