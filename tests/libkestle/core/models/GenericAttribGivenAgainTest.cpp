// A mesh feeds a shader parameter from one generic attribute: an attribute of a parameter its
// mesh gave before is refused at its GENERIC_ATTRIB, in the MESH and the ANIMATED_MESH block,
// in both builds' forms and both stream forms, with data or without, per vertex or state-only,
// before VERTS or after. Nothing of the mesh is written, so nothing is lost. A section before
// VERTS, whose attributes get zeroed floats for every vertex VERTS gives, so costs what the
// file holds: keeping every repeat gave each vertex the floats of all of them.

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "libkestle/core/app/BuildProfile.h"
#include "libkestle/core/models/Mesh.h"
#include "libkestle/core/models/MeshAnim.h"
#include "libkestle/core/models/MeshParams.h"
#include "libkestle/core/models/ModelTestSupport.h"
#include "libkestle/core/shaders/ProgramManager.h"
#include "support/HeldBytes.h"

namespace {

using models_test::Contains;

std::string N(long long v) { return std::to_string(v); }

// One attribute of a section: its parameter, and whether it is state-only.
struct SAttrib {
    std::string name;
    bool stateOnly;
};

// What a block's section holds and where it stands.
struct SSection {
    std::vector<SAttrib> attribs;
    bool beforeVerts;
    bool withData;  // GEN_ATTR_STATE_DATA and GEN_ATTR_VERT_DATA for the attributes
};

std::string Floats(long long count) {
    std::string text;
    for (long long i = 0; i < count; ++i) text += i % 4 == 3 ? "1 " : "0 ";
    return text + "\n";
}

// A block of vertices of position only with section, in the older build's form (no SIZE, data
// counted in attributes of four floats) or the current one; every parameter takes four floats.
std::string Block(const SSection& section, int vertices, bool older) {
    std::string verts = "VERTS " + N(vertices) + "\n";
    for (int v = 0; v < vertices; ++v) verts += N(v) + " 0 0\n";
    std::string generic = "GENERIC_ATTRIBS\n";
    int state = 0, perVertex = 0;
    for (const SAttrib& a : section.attribs) {
        generic += "GENERIC_ATTRIB\nNAME \"" + a.name + "\"\nSEMANTIC " + (a.name == "tangent" ? "TANGENT" : "GENERIC") +
                   "\n" + (a.stateOnly ? "STATE_ONLY\n" : "FULL_VERT_DATA\n") + (older ? "" : "SIZE 4\n") +
                   "GENERIC_ATTRIB_END\n";
        ++(a.stateOnly ? state : perVertex);
    }
    if (section.withData && state > 0)
        generic += "GEN_ATTR_STATE_DATA " + N(older ? state : 4 * state) + "\n" + Floats(4 * state);
    if (section.withData && perVertex > 0) {
        // The section before VERTS gives the data of no vertex.
        const long long floats = 4LL * perVertex * (section.beforeVerts ? 0 : vertices);
        generic += "GEN_ATTR_VERT_DATA " + N(older ? perVertex : 4 * perVertex) + " " + N(floats) + "\n" + Floats(floats);
    }
    generic += "GENERIC_ATTRIBS_END\n";
    return "\"g\"\nFIXED_VERTEX_ATTRIBS 7 3 0 0 0 0 0 0\n" + (section.beforeVerts ? generic + verts : verts + generic) +
           "PRIMITIVE_GEOMETRY_GROUPS 1\nGROUP 0 TYPE_LIST\nCOUNT 3\n0 1 2\nEND_OF_GROUP 0\nEND_OF_MESH \"g\"\n";
}

// A section of one parameter given count times, per vertex, before the vertices and without data.
SSection OneParameterGiven(int count) {
    return {std::vector<SAttrib>(size_t(count), SAttrib{"tangent", false}), true, false};
}

// What loading a block made.
struct SLoad {
    int result = 0;
    SDroppedInput dropped;
    long long heldBytes = 0;  // what the mesh holds once read
    size_t written = 0;       // bytes of the text the mesh writes, when read
};

class GenericAttribGivenAgainTest : public models_test::ModelTest {
protected:
    void SetUp() override {
        ModelTest::SetUp();
        Register("tangent", CProgramManager::PPS_vertexAttribTangent);
        Register("wind", CProgramManager::PPS_vertexAttribGeneric);
        Register("gust", CProgramManager::PPS_vertexAttribGeneric);
        SetMeshProgramManager(&programs_);
    }
    void TearDown() override {
        SetMeshProgramManager(nullptr);
        SetBuildProfile(SBuildProfile());
        ModelTest::TearDown();
    }
    void Register(const char* name, int semantic) {
        SParamDesc desc;
        desc.Set(name, semantic, CProgramManager::PPT_float, 4, nullptr);
        programs_.RegisterParam(desc);
    }
    static void UseForm(bool older) {
        SBuildProfile profile;
        profile.meshBlocksWithoutSize = older;
        SetBuildProfile(profile);
    }
    // Calls check(animated, older, where) for both blocks in both builds' forms; where names them.
    template <class Check>
    static void InEveryBlockAndForm(Check&& check) {
        for (const bool older : {false, true}) {
            UseForm(older);
            for (const bool animated : {false, true})
                check(animated, older, std::string(animated ? "animated" : "plain") + (older ? ", older form" : ", current form"));
        }
    }
    static std::unique_ptr<CMesh> NewMesh(bool animated) {
        if (animated) return std::make_unique<CMeshAnim>();
        return std::make_unique<CMesh>();
    }

    SLoad Load(bool animated, LoadStream& s) {
        SLoad load;
        const long long before = test_support::HeldBytes();
        std::unique_ptr<CMesh> mesh = NewMesh(animated);
        load.result = mesh->LoadFromStream(s);
        load.heldBytes = test_support::HeldBytes() - before;
        load.dropped = s.GetDroppedInput();
        if (load.result == 0) load.written = SaveMeshText(*mesh).size();
        mesh->SetUsage(0);
        return load;
    }
    SLoad LoadText(bool animated, const std::string& text) {
        std::unique_ptr<LoadStream> s(CreateLoadStreamFromString(text.c_str()));
        return Load(animated, *s);
    }

    // The binary form of a block of 3 vertices whose section holds "wind" and "gust", both
    // with data, "gust" state-only when gustStateOnly, and the offset of the name written last.
    std::string BinaryWindAndGust(bool animated, bool gustStateOnly, size_t* laterName) {
        std::unique_ptr<CMesh> mesh = NewMesh(animated);
        EXPECT_EQ(0, LoadMeshText(*mesh, Block({{}, false, false}, 3, GetBuildProfile().meshBlocksWithoutSize)));
        const float data[4] = {1, 2, 3, 4};
        mesh->AddVertexGenericAttrib(FindMeshParamId("wind"), false, data);
        mesh->AddVertexGenericAttrib(FindMeshParamId("gust"), gustStateOnly, data);
        {
            binSaveStream out("mesh.bin", g_vfs);
            out.Begin(animated ? "ANIMATED_MESH" : "MESH");
            mesh->SaveToStream(out);
        }
        mesh->SetUsage(0);
        const std::string bytes = ReadTestFile("mesh.bin");
        const size_t wind = bytes.find(std::string("wind\0", 5)), gust = bytes.find(std::string("gust\0", 5));
        *laterName = wind == std::string::npos || gust == std::string::npos ? std::string::npos : std::max(wind, gust);
        return bytes;
    }

    CProgramManager programs_;
};

// Each refused block names the GENERIC_ATTRIB of the parameter given again (the count-th
// attribute of the section) and is read no further.
TEST_F(GenericAttribGivenAgainTest, AttributeOfAParameterGivenBeforeIsRefusedAtItsKeyword) {
    const struct {
        const char* what;
        SSection section;
    } kCases[] = {
        {"per vertex, before VERTS, without data", {{{"tangent", false}, {"tangent", false}}, true, false}},
        {"per vertex, before VERTS, with data", {{{"wind", false}, {"tangent", false}, {"wind", false}}, true, true}},
        {"per vertex, after VERTS, with data", {{{"tangent", false}, {"tangent", false}}, false, true}},
        {"per vertex, after VERTS, without data", {{{"tangent", false}, {"gust", false}, {"tangent", false}}, false, false}},
        {"state-only, with data", {{{"wind", true}, {"wind", true}}, false, true}},
        {"per vertex, then state-only", {{{"wind", false}, {"wind", true}}, false, true}},
        {"state-only, then per vertex", {{{"wind", true}, {"gust", false}, {"wind", false}}, true, true}},
    };
    InEveryBlockAndForm([&](bool animated, bool older, const std::string& form) {
        for (const auto& c : kCases) {
            const std::string where = std::string(c.what) + ", " + form;
            const std::string text = Block(c.section, 3, older);
            console_.messages.clear();
            const SLoad load = LoadText(animated, text);
            EXPECT_EQ(-1, load.result) << where;
            EXPECT_TRUE(Contains(MessagesOf(MT_LOAD_ERROR), "generic attribute given twice")) << where;
            EXPECT_STREQ("GENERIC_ATTRIB", load.dropped.word) << where;
            // The last attribute repeats a parameter before it.
            const size_t repeated = text.rfind("GENERIC_ATTRIB\nNAME");
            EXPECT_EQ(repeated, text.find_first_not_of(" \r\n", size_t(load.dropped.offset))) << where;
        }
        // The same sections of distinct parameters are read.
        const SSection distinct[] = {{{{"tangent", false}, {"wind", false}, {"gust", true}}, true, true},
                                     {{{"wind", true}, {"tangent", false}, {"gust", false}}, false, true}};
        for (const SSection& section : distinct) {
            const SLoad load = LoadText(animated, Block(section, 3, older));
            EXPECT_EQ(0, load.result) << form;
            EXPECT_FALSE(load.dropped.dropped) << form << ": " << load.dropped.word;
        }
    });
}

// The binary form names the repeat at the byte of its GENERIC_ATTRIB, whose id stands before
// NAME's and the name: the later of two attributes made to name one parameter.
TEST_F(GenericAttribGivenAgainTest, BinaryFormIsRefusedAtTheBytesOfTheKeyword) {
    InEveryBlockAndForm([&](bool animated, bool, const std::string& form) {
        for (const bool stateOnly : {false, true}) {
            const std::string where = form + (stateOnly ? ", state-only" : "");
            size_t later = 0;
            std::string bytes = BinaryWindAndGust(animated, stateOnly, &later);
            ASSERT_NE(std::string::npos, later) << where;
            // Read as it was written, then with "gust" named "wind".
            WriteTestFile("mesh.bin", bytes);
            EXPECT_EQ(0, Load(animated, *Open("mesh.bin")).result) << where;
            WriteTestFile("mesh.bin", bytes.replace(bytes.find(std::string("gust\0", 5)), 4, "wind"));
            const SLoad load = Load(animated, *Open("mesh.bin"));
            EXPECT_EQ(-1, load.result) << where;
            EXPECT_STREQ("GENERIC_ATTRIB", load.dropped.word) << where;
            EXPECT_FALSE(load.dropped.text) << where;
            EXPECT_EQ((long long)later - 4, load.dropped.offset) << where;
        }
    });
}

// A section before VERTS giving one parameter n times, against n vertices, read at n and 4n
// (four times the bytes): what the mesh holds and writes grows at most 6 times, where keeping
// every repeat made n × 4n floats, 16 times as many at 4n. The same section giving each
// parameter once is read as before, holding and writing in proportion to its vertices.
TEST_F(GenericAttribGivenAgainTest, SectionBeforeVerticesCostsWhatTheFileHolds) {
    // What any block holds whatever its size: its name, layout and group, the reader's note.
    const long long kFixedBytes = 4096;
    const int n = 150;
    const struct {
        const char* what;
        SSection (*section)(int n);
        bool refused;
    } kRows[] = {
        {"one parameter n times", OneParameterGiven, true},
        {"each parameter once",
         [](int) { return SSection{{{"tangent", false}, {"wind", false}, {"gust", false}}, true, false}; }, false},
    };
    InEveryBlockAndForm([&](bool animated, bool older, const std::string& form) {
        for (const auto& row : kRows) {
            const std::string where = std::string(row.what) + ", " + form;
            const std::string smallText = Block(row.section(n), n, older);
            const std::string largeText = Block(row.section(4 * n), 4 * n, older);
            ASSERT_LE(largeText.size(), 5 * smallText.size()) << where;
            const SLoad small = LoadText(animated, smallText);
            const SLoad large = LoadText(animated, largeText);
            EXPECT_EQ(row.refused ? -1 : 0, small.result) << where;
            EXPECT_EQ(row.refused ? -1 : 0, large.result) << where;
            EXPECT_LE(large.heldBytes, 6 * small.heldBytes + kFixedBytes)
                << where << ": " << small.heldBytes << " bytes held at " << n << ", " << large.heldBytes << " at " << 4 * n;
            EXPECT_LE(large.written, 6 * small.written)
                << where << ": " << small.written << " bytes written at " << n << ", " << large.written << " at " << 4 * n;
            if (!row.refused) {
                EXPECT_GT(small.written, 0u) << where;
            }
        }
    });
}

}  // namespace
