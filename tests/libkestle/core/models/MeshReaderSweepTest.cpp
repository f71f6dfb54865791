// What the MESH and ANIMATED_MESH block readers replace or drop of their input is noted where
// it stands, and what is written is the mesh without it; the older build's blocks (without
// SIZE) alike.

#include <gtest/gtest.h>

#include <string>

#include "libkestle/core/app/BuildProfile.h"
#include "libkestle/core/models/MeshParams.h"
#include "libkestle/core/models/ReaderSweepSupport.h"
#include "libkestle/core/shaders/ProgramManager.h"

namespace {

using namespace sweep_test;

// Generic attributes bind to "tangent" (3 floats, tangent semantic), "wind" (4) and "tint" (2).
class MeshReaderSweepTest : public ReaderSweepTest {
protected:
    void SetUp() override {
        ReaderSweepTest::SetUp();
        Register("tangent", CProgramManager::PPS_vertexAttribTangent, 3);
        Register("wind", CProgramManager::PPS_vertexAttribGeneric, 4);
        Register("tint", CProgramManager::PPS_vertexAttribGeneric, 2);
        SetMeshProgramManager(&programs_);
    }
    void TearDown() override {
        SetMeshProgramManager(nullptr);
        SetBuildProfile(SBuildProfile());
        ReaderSweepTest::TearDown();
    }
    void Register(const char* name, int semantic, unsigned size) {
        SParamDesc desc;
        desc.Set(name, semantic, CProgramManager::PPT_float, size, nullptr);
        programs_.RegisterParam(desc);
    }
    static void UseOlderBuild() {
        SBuildProfile profile;
        profile.meshBlocksWithoutSize = true;
        SetBuildProfile(profile);
    }

    // The binary bytes of a one-group model of keyword (MESH or ANIMATED_MESH) whose group
    // count is count; *place is where its PRIMITIVE_GEOMETRY_GROUPS stands.
    std::string BinaryGroupCount(const char* keyword, int count, size_t* place);

    CProgramManager programs_;
};

// A model of one mesh: keyword (MESH or ANIMATED_MESH), its name and block (from line 6 on).
std::string MeshModel(const std::string& keyword, const std::string& block, const std::string& name = "a") {
    return "#!TXT#MODEL#\r\nMODEL \"m\"\r\nMATERIAL_LIST\r\nEND_OF_MATERIAL_LIST\r\n" + keyword + " \"" + name + "\"\r\n" +
           block + "END_OF_MESH \"" + name + "\"\r\nEND_OF_MODEL\r\n";
}

const std::string kLayout = "FIXED_VERTEX_ATTRIBS 7 3 0 0 0 0 0 0\r\n";
const std::string kVerts = "VERTS 3\r\n0 0 0\r\n1 0 0\r\n0 1 0\r\n";
const std::string kNoGeneric = "GENERIC_ATTRIBS\r\nGENERIC_ATTRIBS_END\r\n";
const std::string kGroups = "PRIMITIVE_GEOMETRY_GROUPS 1\r\nGROUP 0 TYPE_LIST\r\nCOUNT 3\r\n0 1 2\r\nEND_OF_GROUP 0\r\n";
const std::string kPlain = kLayout + kVerts + kNoGeneric + kGroups;

std::string MeshReaderSweepTest::BinaryGroupCount(const char* keyword, int count, size_t* place) {
    WriteTestFile("plain.txt", MeshModel(keyword, kPlain));
    CBasicModelBase* model = models_.Load("plain.txt", false, false);
    EXPECT_NE(nullptr, model);
    if (model == nullptr) return std::string();
    {
        binSaveStream out("plain.bin", g_vfs);
        models_.SaveModel(model, out);
    }
    EXPECT_TRUE(models_.ReleaseModel(model, true));
    std::string bytes = ReadTestFile("plain.bin");
    // PRIMITIVE_GEOMETRY_GROUPS 1 GROUP 0: ids 4 and 5 in the mesh block, 6 and 7 in the animated one.
    const char groupsId = std::string(keyword) == "MESH" ? 4 : 6;
    const std::string once = BinId(groupsId) + BinInt(1) + BinId(groupsId + 1) + BinInt(0);
    const size_t at = bytes.find(once);
    EXPECT_NE(std::string::npos, at) << keyword;
    if (at != std::string::npos) bytes.replace(at + 2, 4, BinInt(count));
    *place = at;
    return bytes;
}

// One generic attribute of the lines given and its data, after the layout and vertices.
std::string Generic(const std::string& attribute, const std::string& data) {
    return "GENERIC_ATTRIBS\r\nGENERIC_ATTRIB\r\n" + attribute + "GENERIC_ATTRIB_END\r\n" + data + "GENERIC_ATTRIBS_END\r\n";
}

struct SMeshCase {
    std::string block;
    std::string without;
    std::string notes;
};

TEST_F(MeshReaderSweepTest, KeywordsOfBothBlocksGivenTwiceOrWrittenOtherwise) {
    const std::string windData = "GEN_ATTR_VERT_DATA 4 12\r\n1 2 3 4 5 6 7 8 9 10 11 12\r\n";
    const std::string wind = "NAME \"wind\"\r\nSEMANTIC GENERIC\r\nFULL_VERT_DATA\r\nSIZE 4\r\n";
    const SMeshCase cases[] = {
        // Groups announced but not given: the count written is that of the groups given.
        {kLayout + kVerts + kNoGeneric + "PRIMITIVE_GEOMETRY_GROUPS 3\r\nGROUP 0 TYPE_LIST\r\nCOUNT 3\r\n0 1 2\r\nEND_OF_GROUP 0\r\n",
         kPlain, "replaced PRIMITIVE_GEOMETRY_GROUPS line 13\n"},
        // The layout given last is the mesh's.
        {kLayout + kLayout + kVerts + kNoGeneric + kGroups, kPlain, ""},
        {"FIXED_VERTEX_ATTRIBS 7 3 0 0 4 0 0 0\r\n" + kPlain, kPlain, "repeated FIXED_VERTEX_ATTRIBS line 6\n"},
        {"VERTEX_TYPE 3\r\n" + kPlain, kPlain, "repeated VERTEX_TYPE line 6\n"},
        {"VERTEX_TYPE 3\r\nFIXED_VERTEX_ATTRIBS 7 3 2 3 0 0 0 0\r\n", "", ""},
        // Vertices read in another layout are written in the last one, without the floats it drops.
        {"VERTS 3\r\n0 0 0 0 0 0 0 1\r\n1 0 0 0 0 0 0 1\r\n0 1 0 0 0 0 0 1\r\n" + kLayout + kNoGeneric + kGroups, kPlain,
         "replaced VERTS line 6\n"},
        // A generic attribute's keywords: the last value is the attribute's.
        {kLayout + kVerts + Generic(wind, windData) + kGroups, kLayout + kVerts + Generic(wind, windData) + kGroups, ""},
        {kLayout + kVerts + Generic("NAME \"wind\"\r\n" + wind, windData) + kGroups,
         kLayout + kVerts + Generic(wind, windData) + kGroups, ""},
        {kLayout + kVerts + Generic("NAME \"tint\"\r\n" + wind, windData) + kGroups,
         kLayout + kVerts + Generic(wind, windData) + kGroups, "repeated NAME line 13\n"},
        {kLayout + kVerts + Generic("SEMANTIC TANGENT\r\n" + wind, windData) + kGroups,
         kLayout + kVerts + Generic(wind, windData) + kGroups, "repeated SEMANTIC line 13\n"},
        {kLayout + kVerts + Generic("STATE_ONLY\r\n" + wind, windData) + kGroups,
         kLayout + kVerts + Generic(wind, windData) + kGroups, "repeated STATE_ONLY line 13\n"},
        {kLayout + kVerts + Generic("SIZE 2\r\n" + wind, windData) + kGroups,
         kLayout + kVerts + Generic(wind, windData) + kGroups, "repeated SIZE line 13\n"},
        {kLayout + kVerts + Generic(wind + "SIZE 4\r\n", windData) + kGroups,
         kLayout + kVerts + Generic(wind, windData) + kGroups, ""},
        // The group count given last is the mesh's.
        {kLayout + kVerts + kNoGeneric + "PRIMITIVE_GEOMETRY_GROUPS 1\r\n" + kGroups, kPlain, ""},
        {kLayout + kVerts + kNoGeneric + "PRIMITIVE_GEOMETRY_GROUPS 4\r\n" + kGroups, kPlain,
         "repeated PRIMITIVE_GEOMETRY_GROUPS line 13\n"},
        // A section after one without attributes adds its own.
        {kLayout + kVerts + kNoGeneric + kNoGeneric + kGroups, kPlain, ""},
        {kLayout + kVerts + kNoGeneric + Generic(wind, windData) + kGroups,
         kLayout + kVerts + Generic(wind, windData) + kGroups, ""},
    };
    for (const char* keyword : {"MESH", "ANIMATED_MESH"})
        for (const SMeshCase& c : cases)
            EXPECT_EQ(c.notes, Sweep(MeshModel(keyword, c.block), MeshModel(keyword, c.without))) << keyword << "\n"
                                                                                                  << c.block;
    // An empty name is written as the writer's own.
    EXPECT_EQ("replaced MESH line 5\n", Sweep(MeshModel("MESH", kPlain, ""), MeshModel("MESH", kPlain, "noname mesh")));
    EXPECT_EQ("replaced ANIMATED_MESH line 5\n",
              Sweep(MeshModel("ANIMATED_MESH", kPlain, ""), MeshModel("ANIMATED_MESH", kPlain, "noname mesh")));
}

// Where the blocks part: a SIZE other than the parameter's gives way to it (the mesh block
// reads such data in the older four-float form, the animated block in the current one), the
// mesh block's text holds 16-bit indices, and the animated block takes any word in
// END_OF_GROUP's place.
TEST_F(MeshReaderSweepTest, WhereTheTwoBlocksPart) {
    const std::string tint = "NAME \"tint\"\r\nSEMANTIC GENERIC\r\nFULL_VERT_DATA\r\n";
    const std::string current = kLayout + kVerts + Generic(tint + "SIZE 2\r\n", "GEN_ATTR_VERT_DATA 2 6\r\n1 2 3 4 5 6\r\n") + kGroups;
    const std::string older = "GEN_ATTR_VERT_DATA 1 12\r\n1 2 0 0 3 4 0 0 5 6 0 0\r\n";
    // The older form: one slot of four floats per vertex, of which tint takes two.
    EXPECT_EQ("unused value GEN_ATTR_VERT_DATA line 17\n",
              Sweep(MeshModel("MESH", kLayout + kVerts + Generic(tint, older) + kGroups), MeshModel("MESH", current)));
    EXPECT_EQ("replaced SIZE line 16\nunused value GEN_ATTR_VERT_DATA line 18\n",
              Sweep(MeshModel("MESH", kLayout + kVerts + Generic(tint + "SIZE 3\r\n", older) + kGroups),
                    MeshModel("MESH", current)));
    // The animated block reads the data as the parameter's size gives it.
    EXPECT_EQ("replaced SIZE line 16\n",
              Sweep(MeshModel("ANIMATED_MESH", kLayout + kVerts +
                                                   Generic(tint + "SIZE 3\r\n", "GEN_ATTR_VERT_DATA 2 6\r\n1 2 3 4 5 6\r\n") +
                                                   kGroups),
                    MeshModel("ANIMATED_MESH", current)));
    EXPECT_EQ("", Sweep(MeshModel("ANIMATED_MESH", kLayout + kVerts +
                                                       Generic(tint, "GEN_ATTR_VERT_DATA 2 6\r\n1 2 3 4 5 6\r\n") + kGroups),
                        MeshModel("ANIMATED_MESH", current)));
    // The mesh block's text keeps the low 16 bits of an index given as a number they do not
    // hold (the animated block reads its indices as ints).
    const std::string wide = kLayout + kVerts + kNoGeneric +
                             "PRIMITIVE_GEOMETRY_GROUPS 1\r\nGROUP 0 TYPE_LIST\r\nCOUNT 3\r\n0 65537 -65534\r\nEND_OF_GROUP 0\r\n";
    EXPECT_EQ("replaced 65537 line 16\nreplaced -65534 line 16\n", Sweep(MeshModel("MESH", wide), MeshModel("MESH", kPlain)));
    const std::string strayEnd =
        kLayout + kVerts + kNoGeneric + "PRIMITIVE_GEOMETRY_GROUPS 1\r\nGROUP 0 TYPE_LIST\r\nCOUNT 3\r\n0 1 2\r\nCOUNT 0\r\n";
    EXPECT_EQ("unused value COUNT line 17\n", Sweep(MeshModel("ANIMATED_MESH", strayEnd), MeshModel("ANIMATED_MESH", kPlain)));
}

// An index the 16 bits do not hold is named by its word at its own line, wherever it stands in
// its group: each word at its first place, its other places counted. The animated block reads
// its indices as ints, so such an index is past its vertices there.
TEST_F(MeshReaderSweepTest, IndicesBeyondSixteenBitsAreNamedAtTheirLines) {
    const auto group = [](const std::string& count, const std::string& indices) {
        return kLayout + kVerts + kNoGeneric + "PRIMITIVE_GEOMETRY_GROUPS 1\r\nGROUP 0 TYPE_LIST\r\nCOUNT " + count + "\r\n" +
               indices + "END_OF_GROUP 0\r\n";
    };
    // Indices over lines, with a comment among them: 65537 keeps 1, -65534 keeps 2, 131072 keeps 0.
    EXPECT_EQ("replaced 65537 line 17 +1\nreplaced -65534 line 19\nreplaced 131072 line 19\n",
              Sweep(MeshModel("MESH", group("8", "0 1 2\r\n65537 2 ; a comment 65538\r\n65537\r\n-65534 131072\r\n")),
                    MeshModel("MESH", group("8", "0 1 2\r\n1 2\r\n1\r\n2 0\r\n"))));
    // A group long enough to be read in pieces, with such an index far into it: the first line
    // of the group's indices is line 16.
    std::string many, kept;
    for (int i = 0; i < 150000; ++i) {
        const bool far = i == 120001;
        many += far ? "65537" : std::to_string(i % 3);  // 120001 % 3 is 1
        kept += std::to_string(i % 3);
        many += i % 10 == 9 ? "\r\n" : " ";
        kept += i % 10 == 9 ? "\r\n" : " ";
    }
    EXPECT_EQ("replaced 65537 line " + std::to_string(16 + 120001 / 10) + "\n",
              Sweep(MeshModel("MESH", group("150000", many)), MeshModel("MESH", group("150000", kept))));
}

// A group count above the groups given is written as their count, in both forms, wherever the
// mesh stands (the last mesh of a file too) and however large the count: room is made only for
// what the file can hold.
TEST_F(MeshReaderSweepTest, GroupCountAboveTheGroupsGivenIsReplacedInBothForms) {
    const auto counted = [](const std::string& count) {
        return kLayout + kVerts + kNoGeneric + "PRIMITIVE_GEOMETRY_GROUPS " + count +
               "\r\nGROUP 0 TYPE_LIST\r\nCOUNT 3\r\n0 1 2\r\nEND_OF_GROUP 0\r\n";
    };
    const auto binary = [this](const char* keyword, int count, size_t* place) {
        return BinaryGroupCount(keyword, count, place);
    };
    for (const char* keyword : {"MESH", "ANIMATED_MESH"}) {
        for (int count : {2, 3, 9, 2000000000}) {
            EXPECT_EQ("replaced PRIMITIVE_GEOMETRY_GROUPS line 13\n",
                      Sweep(MeshModel(keyword, counted(std::to_string(count))), MeshModel(keyword, kPlain)))
                << keyword << " " << count;
            size_t place = 0;
            const std::string bytes = binary(keyword, count, &place);
            EXPECT_EQ("replaced PRIMITIVE_GEOMETRY_GROUPS byte " + std::to_string(place) + "\n",
                      SweepWith([this](auto&&... args) { return Load(args...); }, bytes, MeshModel(keyword, kPlain)))
                << keyword << " " << count;
        }
    }
}

// A group count below 0 is refused by its number as written, where it stands: its line in
// text, its byte in binary, in both blocks.
TEST_F(MeshReaderSweepTest, NegativeGroupCountIsNamedAsWrittenInBothForms) {
    const auto refused = [this](const std::string& name, const std::string& bytes) {
        WriteTestFile(name, bytes);
        CBasicModelBase* model = models_.Load(name.c_str(), false, false);
        EXPECT_NE(nullptr, model);
        if (model == nullptr) return SDroppedInput();
        EXPECT_NE(0, model->GetLoadResult());
        const SDroppedInput dropped = model->GetDroppedInput();
        EXPECT_TRUE(models_.ReleaseModel(model, true));
        return dropped;
    };
    for (const char* keyword : {"MESH", "ANIMATED_MESH"}) {
        const SDroppedInput text = refused(
            "neg.txt", MeshModel(keyword, kLayout + kVerts + kNoGeneric + "PRIMITIVE_GEOMETRY_GROUPS\r\n-1\r\n" +
                                              "GROUP 0 TYPE_LIST\r\nCOUNT 3\r\n0 1 2\r\nEND_OF_GROUP 0\r\n"));
        EXPECT_EQ(di_lost, text.kind) << keyword;
        EXPECT_STREQ("-1", text.word) << keyword;
        EXPECT_TRUE(text.text) << keyword;
        EXPECT_EQ(14, LineOfText(g_vfs, "neg.txt", text.offset)) << keyword;
        size_t place = 0;
        const SDroppedInput binary = refused("neg.bin", BinaryGroupCount(keyword, -1, &place));
        EXPECT_EQ(di_lost, binary.kind) << keyword;
        EXPECT_STREQ("-1", binary.word) << keyword;
        EXPECT_FALSE(binary.text) << keyword;
        EXPECT_EQ((long long)place + 2, binary.offset) << keyword;
    }
}

// A skin of one bone is written as the normal link to that bone, without the weights.
TEST_F(MeshReaderSweepTest, OneBoneSkinIsWrittenAsANormalLinkWithoutWeights) {
    const std::string identity = "PIVOT 1 0 0 0 0 1 0 0 0 0 1 0 0 0 0 1\r\n";
    const std::string skin = "LINKINFO\r\nLINK_TYPE SKIN\r\nBONES 1\r\nBONE \"b\"\r\n" + identity +
                             "END_OF_BONE\r\nEND_OF_BONES\r\nEND_OF_LINKINFO\r\n" + kLayout +
                             "WVERTS 3\r\n0 0 0 1 0.5 \"b\"\r\n1 0 0 1 1 \"b\"\r\n0 1 0 0\r\n" + kNoGeneric + kGroups;
    const std::string normal = "LINKINFO\r\nLINK_TYPE NORMAL\r\nPARENT \"b\"\r\n" + identity + "END_OF_PARENT\r\nEND_OF_LINKINFO\r\n" +
                               kLayout + kVerts + kNoGeneric + kGroups;
    EXPECT_EQ("replaced SKIN line 7\nunused value WVERTS line 15\n",
              Sweep(MeshModel("ANIMATED_MESH", skin), MeshModel("ANIMATED_MESH", normal)));
    // Weights the skin uses are written.
    const std::string twoBones = "LINKINFO\r\nLINK_TYPE SKIN\r\nBONES 2\r\nBONE \"b\"\r\n" + identity + "END_OF_BONE\r\nBONE \"c\"\r\n" +
                                 identity + "END_OF_BONE\r\nEND_OF_BONES\r\nEND_OF_LINKINFO\r\n" + kLayout +
                                 "WVERTS 3\r\n0 0 0 1 0.5 \"b\"\r\n1 0 0 1 1 \"c\"\r\n0 1 0 0\r\n" + kNoGeneric + kGroups;
    EXPECT_EQ("", Sweep(MeshModel("ANIMATED_MESH", twoBones), MeshModel("ANIMATED_MESH", twoBones)));
}

// A link information read again replaces the one before it; the same one again loses nothing.
TEST_F(MeshReaderSweepTest, LinkInformationGivenAgainReplacesTheEarlierOne) {
    const std::string identity = "PIVOT 1 0 0 0 0 1 0 0 0 0 1 0 0 0 0 1\r\n";
    const auto skin = [&](const std::string& bone) {
        return "LINKINFO\r\nLINK_TYPE SKIN\r\nBONES 2\r\nBONE \"" + bone + "\"\r\n" + identity + "END_OF_BONE\r\nBONE \"c\"\r\n" +
               identity + "END_OF_BONE\r\nEND_OF_BONES\r\nEND_OF_LINKINFO\r\n";
    };
    const std::string weighted = kLayout + "WVERTS 3\r\n0 0 0 1 0.5 \"b\"\r\n1 0 0 1 1 \"c\"\r\n0 1 0 0\r\n" + kNoGeneric + kGroups;
    const std::string once = MeshModel("ANIMATED_MESH", skin("b") + weighted);
    EXPECT_EQ("", Sweep(MeshModel("ANIMATED_MESH", skin("b") + skin("b") + weighted), once));
    EXPECT_EQ("repeated LINKINFO line 6\n", Sweep(MeshModel("ANIMATED_MESH", skin("x") + skin("b") + weighted), once));
}

// A link information given again after the WVERTS that name its bones holds: the vertices keep
// their weights and find their bones by name in it. One that lacks a bone they name would lose
// it: the block is refused.
TEST_F(MeshReaderSweepTest, LinkInformationGivenAgainAfterItsWeightsHolds) {
    const std::string identity = "PIVOT 1 0 0 0 0 1 0 0 0 0 1 0 0 0 0 1\r\n";
    const std::string moved = "PIVOT 1 0 0 2 0 1 0 0 0 0 1 0 0 0 0 1\r\n";
    const auto skin = [&](const std::string& first, const std::string& second, const std::string& pivot) {
        return "LINKINFO\r\nLINK_TYPE SKIN\r\nBONES 2\r\nBONE \"" + first + "\"\r\n" + pivot + "END_OF_BONE\r\nBONE \"" +
               second + "\"\r\n" + identity + "END_OF_BONE\r\nEND_OF_BONES\r\nEND_OF_LINKINFO\r\n";
    };
    const std::string weights = kLayout + "WVERTS 3\r\n0 0 0 1 0.5 \"b\"\r\n1 0 0 2 0.25 \"c\" 0.75 \"b\"\r\n0 1 0 0\r\n";
    const std::string rest = kNoGeneric + kGroups;
    const struct {
        const char* what;
        std::string with, without, notes;
    } cases[] = {
        {"another pivot", skin("b", "c", identity) + weights + skin("b", "c", moved) + rest,
         skin("b", "c", moved) + weights + rest, "repeated LINKINFO line 6\n"},
        {"the bones in another order", skin("b", "c", identity) + weights + skin("c", "b", identity) + rest,
         skin("c", "b", identity) + weights + rest, "repeated LINKINFO line 6\n"},
        {"the same link", skin("b", "c", identity) + weights + skin("b", "c", identity) + rest,
         skin("b", "c", identity) + weights + rest, ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.notes, Sweep(MeshModel("ANIMATED_MESH", c.with), MeshModel("ANIMATED_MESH", c.without))) << c.what;

    // A link without bone "c", which a vertex names.
    const std::string lacking = "LINKINFO\r\nLINK_TYPE SKIN\r\nBONES 2\r\nBONE \"b\"\r\n" + identity +
                                "END_OF_BONE\r\nBONE \"d\"\r\n" + identity + "END_OF_BONE\r\nEND_OF_BONES\r\nEND_OF_LINKINFO\r\n";
    console_.messages.clear();
    WriteTestFile("lacking.txt", MeshModel("ANIMATED_MESH", skin("b", "c", identity) + weights + lacking + rest));
    CBasicModelBase* model = models_.Load("lacking.txt", false, false);
    ASSERT_NE(nullptr, model);
    EXPECT_EQ(-1, model->GetLoadResult());
    EXPECT_TRUE(models_test::Contains(MessagesOf(MT_LOAD_ERROR), "LINKINFO given again lacks bone \"c\""));
    EXPECT_TRUE(models_.ReleaseModel(model, true));
}

// A group not given before one that is would be lost: the block is refused.
TEST_F(MeshReaderSweepTest, GroupMissingBeforeAGivenOneRefusesTheBlock) {
    const std::string gap = kLayout + kVerts + kNoGeneric +
                            "PRIMITIVE_GEOMETRY_GROUPS 3\r\nGROUP 2 TYPE_LIST\r\nCOUNT 3\r\n0 1 2\r\nEND_OF_GROUP 2\r\n";
    // Also where an unknown keyword ends the block early: what the mesh kept is written as a
    // block that reads back, or not at all.
    for (const std::string& block : {gap, gap + "GROUP_NEIGHBORS 1 2 3\r\n"}) {
        for (const char* keyword : {"MESH", "ANIMATED_MESH"}) {
            console_.messages.clear();
            WriteTestFile("gap.txt", MeshModel(keyword, block));
            CBasicModelBase* model = models_.Load("gap.txt", false, false);
            ASSERT_NE(nullptr, model);
            EXPECT_EQ(-1, model->GetLoadResult()) << keyword << "\n" << block;
            EXPECT_TRUE(models_test::Contains(MessagesOf(MT_LOAD_ERROR), "GROUP 0 of the 3 announced groups is not given"))
                << keyword << "\n" << block;
            EXPECT_TRUE(models_.ReleaseModel(model, true));
        }
    }
}

// The older build's blocks, whose attributes have no SIZE and keep four floats each.
TEST_F(MeshReaderSweepTest, OlderBuildsBlocks) {
    UseOlderBuild();
    const std::string wind = "NAME \"wind\"\r\nSEMANTIC GENERIC\r\nFULL_VERT_DATA\r\n";
    const std::string data = "GEN_ATTR_VERT_DATA 1 12\r\n1 2 3 4 5 6 7 8 9 10 11 12\r\n";
    const SMeshCase cases[] = {
        {kLayout + kVerts + Generic(wind, data) + kGroups, kLayout + kVerts + Generic(wind, data) + kGroups, ""},
        {kLayout + kVerts + Generic("NAME \"tint\"\r\n" + wind, data) + kGroups,
         kLayout + kVerts + Generic(wind, data) + kGroups, "repeated NAME line 13\n"},
        {kLayout + kVerts + Generic("FULL_VERT_DATA\r\nSTATE_ONLY\r\n" + wind, data) + kGroups,
         kLayout + kVerts + Generic(wind, data) + kGroups, "repeated STATE_ONLY line 14\n"},
        {kLayout + kVerts + kNoGeneric + "PRIMITIVE_GEOMETRY_GROUPS 2\r\nGROUP 0 TYPE_LIST\r\nCOUNT 3\r\n0 1 2\r\nEND_OF_GROUP 0\r\n",
         kPlain, "replaced PRIMITIVE_GEOMETRY_GROUPS line 13\n"},
    };
    for (const char* keyword : {"MESH", "ANIMATED_MESH"})
        for (const SMeshCase& c : cases)
            EXPECT_EQ(c.notes, Sweep(MeshModel(keyword, c.block), MeshModel(keyword, c.without))) << keyword << "\n"
                                                                                                  << c.block;
}

}  // namespace
