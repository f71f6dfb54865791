// A mesh feeds a shader parameter from one generic attribute: an attribute of a parameter its
// mesh gave before is refused at its GENERIC_ATTRIB, in the MESH and the ANIMATED_MESH block,
// in both builds' forms and both stream forms, with data or without, per vertex or state-only,
// before VERTS or after, in its own section or a later one. A second GENERIC_ATTRIBS section
// after one whose attributes take floats is refused at its keyword. Nothing of the mesh is
// written, so nothing is lost. A section before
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

// The floats an attribute of parameter name takes: four for every parameter the tests register
// but "bare", which has none; the older form keeps a slot of four floats for any attribute.
int FloatsOf(const std::string& name, bool older) { return older || name != "bare" ? 4 : 0; }

// The text of section, in the older build's form (no SIZE, data counted in attributes of four
// floats) or the current one, for a block of vertices.
std::string Section(const SSection& section, int vertices, bool older) {
    std::string generic = "GENERIC_ATTRIBS\n";
    int state = 0, perVertex = 0, stateFloats = 0, perVertexFloats = 0;
    for (const SAttrib& a : section.attribs) {
        const int floats = FloatsOf(a.name, older);
        generic += "GENERIC_ATTRIB\nNAME \"" + a.name + "\"\nSEMANTIC " + (a.name == "tangent" ? "TANGENT" : "GENERIC") +
                   "\n" + (a.stateOnly ? "STATE_ONLY\n" : "FULL_VERT_DATA\n") + (older ? "" : "SIZE " + N(floats) + "\n") +
                   "GENERIC_ATTRIB_END\n";
        ++(a.stateOnly ? state : perVertex);
        (a.stateOnly ? stateFloats : perVertexFloats) += floats;
    }
    if (section.withData && state > 0)
        generic += "GEN_ATTR_STATE_DATA " + N(older ? state : stateFloats) + "\n" + Floats(stateFloats);
    if (section.withData && perVertex > 0) {
        // The section before VERTS gives the data of no vertex.
        const long long floats = (long long)perVertexFloats * (section.beforeVerts ? 0 : vertices);
        generic += "GEN_ATTR_VERT_DATA " + N(older ? perVertex : perVertexFloats) + " " + N(floats) + "\n" + Floats(floats);
    }
    return generic + "GENERIC_ATTRIBS_END\n";
}

const char kBlockHead[] = "\"g\"\nFIXED_VERTEX_ATTRIBS 7 3 0 0 0 0 0 0\n";
const char kBlockGroups[] = "PRIMITIVE_GEOMETRY_GROUPS 1\nGROUP 0 TYPE_LIST\nCOUNT 3\n0 1 2\nEND_OF_GROUP 0\nEND_OF_MESH \"g\"\n";

std::string Vertices(int vertices) {
    std::string verts = "VERTS " + N(vertices) + "\n";
    for (int v = 0; v < vertices; ++v) verts += N(v) + " 0 0\n";
    return verts;
}

// A block of vertices of position only with section.
std::string Block(const SSection& section, int vertices, bool older) {
    const std::string verts = Vertices(vertices), generic = Section(section, vertices, older);
    return kBlockHead + (section.beforeVerts ? generic + verts : verts + generic) + kBlockGroups;
}

// A block of 3 vertices with the section first (before VERTS or after them, as it says), then
// the section second after VERTS; *secondAt is where the second one starts.
std::string BlockOfTwoSections(const SSection& first, const SSection& second, bool older, size_t* secondAt) {
    const std::string verts = Vertices(3), generic = Section(first, 3, older);
    const std::string before = kBlockHead + (first.beforeVerts ? generic + verts : verts + generic);
    *secondAt = before.size();
    return before + Section(second, 3, older) + kBlockGroups;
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
        // A parameter of no floats, as an effect list may declare one (after its report).
        Register("bare", CProgramManager::PPS_vertexAttribGeneric, 0);
        SetMeshProgramManager(&programs_);
    }
    void TearDown() override {
        SetMeshProgramManager(nullptr);
        SetBuildProfile(SBuildProfile());
        ModelTest::TearDown();
    }
    void Register(const char* name, int semantic, unsigned size = 4) {
        SParamDesc desc;
        desc.Set(name, semantic, CProgramManager::PPT_float, size, nullptr);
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

    // The binary form the writer gives a block of 3 vertices whose section holds attribs, each
    // with data.
    static std::string WrittenBinary(bool animated, const std::vector<SAttrib>& attribs) {
        std::unique_ptr<CMesh> mesh = NewMesh(animated);
        EXPECT_EQ(0, LoadMeshText(*mesh, Block({{}, false, false}, 3, GetBuildProfile().meshBlocksWithoutSize)));
        const float data[4] = {1, 2, 3, 4};
        for (const SAttrib& a : attribs) mesh->AddVertexGenericAttrib(FindMeshParamId(a.name.c_str()), a.stateOnly, data);
        {
            binSaveStream out("mesh.bin", g_vfs);
            out.Begin(animated ? "ANIMATED_MESH" : "MESH");
            mesh->SaveToStream(out);
        }
        mesh->SetUsage(0);
        return ReadTestFile("mesh.bin");
    }

    // The binary form of a block of 3 vertices with two sections, first and second (each
    // attribute with data), made of the writer's sections; *secondAt is where the second starts.
    static std::string BinaryOfTwoSections(bool animated, const std::vector<SAttrib>& first,
                                           const std::vector<SAttrib>& second, size_t* secondAt) {
        // The empty section is GENERIC_ATTRIBS's id and GENERIC_ATTRIBS_END's: a section of
        // attributes parts from it at its second id, after the same name, layout and vertices.
        const std::string empty = WrittenBinary(animated, {});
        const std::string one = WrittenBinary(animated, {{"wind", false}});
        size_t head = 0;
        while (head < empty.size() && head < one.size() && empty[head] == one[head]) ++head;
        head -= 2;
        const size_t tail = empty.size() - head - 4;  // the groups and the block's end
        const auto section = [&](const std::vector<SAttrib>& attribs) {
            if (attribs.empty()) return empty.substr(head, 4);
            const std::string bytes = WrittenBinary(animated, attribs);
            return bytes.substr(head, bytes.size() - head - tail);
        };
        const std::string before = empty.substr(0, head) + section(first);
        *secondAt = before.size();
        return before + section(second) + empty.substr(empty.size() - tail);
    }

    // The binary form of a block of 3 vertices whose section holds "wind" and "gust", both
    // with data, "gust" state-only when gustStateOnly, and the offset of the name written last.
    static std::string BinaryWindAndGust(bool animated, bool gustStateOnly, size_t* laterName) {
        const std::string bytes = WrittenBinary(animated, {{"wind", false}, {"gust", gustStateOnly}});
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

// What a block of two GENERIC_ATTRIBS sections makes of the second.
enum class ESecond {
    read,              // its attributes join the first's
    refusedAtSection,  // refused at its GENERIC_ATTRIBS
    refusedAtAttrib,   // refused at its GENERIC_ATTRIB, of a parameter the first gave
};

// A section after one whose attributes take floats (with their data or without, per vertex or
// state-only) is refused at its GENERIC_ATTRIBS, after the report "genAttribsFloatSize == 0 &&
// genAttribs2FloatSize == 0", whatever it holds: its data would take the place of the data
// before. One after a section without attributes adds its own. An attribute of a parameter of
// no floats leaves the next section free to add attributes, but not to give that parameter
// again (refused at its GENERIC_ATTRIB); in the older form every attribute keeps a slot of four
// floats, so a section after it is refused at its keyword. In the MESH and the ANIMATED_MESH
// block, in both builds' forms and both stream forms; what is read converts to itself.
TEST_F(GenericAttribGivenAgainTest, SectionAfterOneWhoseAttributesTakeFloats) {
    const char* const kReport = "genAttribsFloatSize == 0 && genAttribs2FloatSize == 0";
    const std::vector<SAttrib> kNone;
    const struct {
        const char* what;
        SSection first, second;
        ESecond current, older;
    } kCases[] = {
        {"the same parameter, per vertex", {{{"wind", false}}, false, true}, {{{"wind", false}}, false, true},
         ESecond::refusedAtSection, ESecond::refusedAtSection},
        {"another parameter", {{{"wind", false}}, false, true}, {{{"gust", false}}, false, true},
         ESecond::refusedAtSection, ESecond::refusedAtSection},
        {"the same parameter, state-only", {{{"wind", true}}, false, true}, {{{"wind", true}}, false, true},
         ESecond::refusedAtSection, ESecond::refusedAtSection},
        {"an empty section after a state-only attribute", {{{"gust", true}}, false, true}, {kNone, false, false},
         ESecond::refusedAtSection, ESecond::refusedAtSection},
        {"after an attribute without data before VERTS", {{{"tangent", false}}, true, false},
         {{{"gust", true}}, false, true}, ESecond::refusedAtSection, ESecond::refusedAtSection},
        {"attributes after an empty section", {kNone, false, false}, {{{"wind", false}, {"gust", true}}, false, true},
         ESecond::read, ESecond::read},
        {"two empty sections", {kNone, true, false}, {kNone, false, false}, ESecond::read, ESecond::read},
        {"a parameter of no floats again", {{{"bare", false}}, false, false}, {{{"bare", false}}, false, false},
         ESecond::refusedAtAttrib, ESecond::refusedAtSection},
        {"another parameter after one of no floats", {{{"bare", false}}, false, false}, {{{"wind", false}}, false, true},
         ESecond::read, ESecond::refusedAtSection},
    };
    // The load of text (or of the binary file "mesh.bin" when text is empty), whose second
    // section starts at secondAt, checked against what is expected of it.
    const auto expect = [&](bool animated, const std::string& text, size_t secondAt, ESecond expected, size_t attribs,
                            const std::string& where) {
        console_.messages.clear();
        const int reportsBefore = kestle_test::CountRls(capture_, kReport);
        const SLoad load = text.empty() ? Load(animated, *Open("mesh.bin")) : LoadText(animated, text);
        EXPECT_EQ(expected == ESecond::refusedAtSection ? 1 : 0, kestle_test::CountRls(capture_, kReport) - reportsBefore)
            << where;
        if (expected == ESecond::read) {
            EXPECT_EQ(0, load.result) << where << MessagesOf(MT_LOAD_ERROR);
            EXPECT_FALSE(load.dropped.dropped) << where << ": " << load.dropped.word;
            // Every attribute of both sections, written in one section that reads back the same.
            std::unique_ptr<CMesh> mesh = NewMesh(animated);
            if (text.empty()) {
                EXPECT_EQ(0, mesh->LoadFromStream(*Open("mesh.bin"))) << where;
            } else {
                EXPECT_EQ(0, LoadMeshText(*mesh, text)) << where;
            }
            EXPECT_EQ(attribs, size_t(mesh->GetGenericAttribs().Size())) << where;
            const std::string written = SaveMeshText(*mesh);
            mesh->SetUsage(0);
            std::unique_ptr<CMesh> again = NewMesh(animated);
            EXPECT_EQ(0, LoadMeshText(*again, written)) << where;
            EXPECT_EQ(written, SaveMeshText(*again)) << where;
            again->SetUsage(0);
            return;
        }
        EXPECT_EQ(-1, load.result) << where;
        const bool atSection = expected == ESecond::refusedAtSection;
        EXPECT_TRUE(Contains(MessagesOf(MT_LOAD_ERROR), atSection ? "generic attributes given twice" : "generic attribute given twice"))
            << where << MessagesOf(MT_LOAD_ERROR);
        EXPECT_STREQ(atSection ? "GENERIC_ATTRIBS" : "GENERIC_ATTRIB", load.dropped.word) << where;
        EXPECT_EQ(text.empty(), !load.dropped.text) << where;
        if (text.empty()) {
            // Binary: the section's id, or the attribute's right after it.
            EXPECT_EQ((long long)secondAt + (atSection ? 0 : 2), load.dropped.offset) << where;
        } else {
            const size_t at = atSection ? secondAt : text.find("GENERIC_ATTRIB\n", secondAt + 1);
            EXPECT_EQ(at, text.find_first_not_of(" \r\n", size_t(load.dropped.offset))) << where;
        }
    };
    InEveryBlockAndForm([&](bool animated, bool older, const std::string& form) {
        for (const auto& c : kCases) {
            const std::string where = std::string(c.what) + ", " + form;
            size_t secondAt = 0;
            const std::string text = BlockOfTwoSections(c.first, c.second, older, &secondAt);
            expect(animated, text, secondAt, older ? c.older : c.current, c.first.attribs.size() + c.second.attribs.size(),
                   where + ", text");
            // The binary form of the sections after VERTS, the writer's (every attribute with
            // its data).
            if (c.first.beforeVerts) continue;
            WriteTestFile("mesh.bin", BinaryOfTwoSections(animated, c.first.attribs, c.second.attribs, &secondAt));
            expect(animated, "", secondAt, older ? c.older : c.current, c.first.attribs.size() + c.second.attribs.size(),
                   where + ", binary");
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
