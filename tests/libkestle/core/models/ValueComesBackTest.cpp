// A keyword given again whose last value is kept notes the places whose value is not the kept
// one, whatever the value: a value that comes back (kept, other, kept) is noted only at the
// other one, as a value given before the kept one (other, kept) is. The keywords whose values
// are whole blocks or arrays (a mesh's layout and group count, a link information) in both
// forms and both builds' mesh blocks.

#include <gtest/gtest.h>

#include <string>

#include "libkestle/core/app/BuildProfile.h"
#include "libkestle/core/models/ReaderSweepSupport.h"

namespace {

using namespace sweep_test;

const std::string kLayout = "FIXED_VERTEX_ATTRIBS 7 3 0 0 0 0 0 0\r\n";
const std::string kNoGeneric = "GENERIC_ATTRIBS\r\nGENERIC_ATTRIBS_END\r\n";
const std::string kGroup = "GROUP 0 TYPE_LIST\r\nCOUNT 3\r\n0 1 2\r\nEND_OF_GROUP 0\r\n";
const std::string kIdentityPivot = "PIVOT 1 0 0 0 0 1 0 0 0 0 1 0 0 0 0 1\r\n";
const std::string kMoved = "PIVOT 1 0 0 2 0 1 0 0 0 0 1 0 0 0 0 1\r\n";
const float kIdentityBin[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
const float kMovedBin[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 2, 0, 0, 1};

// A model of one block (MESH, ANIMATED_MESH or HELPER) named "a".
std::string Model(const std::string& keyword, const std::string& block) {
    const std::string end = keyword == "HELPER" ? "END_OF_HELPER" : "END_OF_MESH";
    return "#!TXT#MODEL#\r\nMODEL \"m\"\r\nMATERIAL_LIST\r\nEND_OF_MATERIAL_LIST\r\n" + keyword + " \"a\"\r\n" + block + end +
           " \"a\"\r\nEND_OF_MODEL\r\n";
}

// A LINKINFO of two bones b (at pivot) and c, or the normal link to b, as text and as the
// binary bytes that follow the block's LINKINFO id (LINK_TYPE 11, NORMAL 2, SKIN 3, PARENT 4,
// END_OF_PARENT 5, PIVOT 6, BONES 7, BONE 8, END_OF_BONE 9, END_OF_BONES 10, END_OF_LINKINFO 12).
std::string Skin(const std::string& pivot) {
    return "LINKINFO\r\nLINK_TYPE SKIN\r\nBONES 2\r\nBONE \"b\"\r\n" + pivot + "END_OF_BONE\r\nBONE \"c\"\r\n" + kIdentityPivot +
           "END_OF_BONE\r\nEND_OF_BONES\r\nEND_OF_LINKINFO\r\n";
}
std::string SkinBin(const float (&pivot)[16]) {
    return BinId(11) + BinId(3) + BinId(7) + BinInt(2) + BinId(8) + BinStr("b") + BinId(6) + BinMatrix(pivot) + BinId(9) +
           BinId(8) + BinStr("c") + BinId(6) + BinMatrix(kIdentityBin) + BinId(9) + BinId(10) + BinId(12);
}
const std::string kNormal = "LINKINFO\r\nLINK_TYPE NORMAL\r\nPARENT \"b\"\r\n" + kIdentityPivot + "END_OF_PARENT\r\nEND_OF_LINKINFO\r\n";
std::string NormalBin() {
    return BinId(11) + BinId(2) + BinId(4) + BinStr("b") + BinId(6) + BinMatrix(kIdentityBin) + BinId(5) + BinId(12);
}

std::string Ints(std::initializer_list<int> values) {
    std::string bytes;
    for (int v : values) bytes += BinInt(v);
    return bytes;
}

// One keyword: its block, the lines around its places, its kept and its other value in text
// and in binary bytes (the keyword's id included).
struct SKeywordRow {
    const char* block;
    const char* word;
    std::string before, after;
    std::string kept, other;
    std::string keptBin, otherBin;
};

class ValueComesBackTest : public ReaderSweepTest {
protected:
    void TearDown() override {
        SetBuildProfile(SBuildProfile());
        ReaderSweepTest::TearDown();
    }

    // The binary form of the model text, as the writer writes it.
    std::string Binary(const std::string& text) {
        WriteTestFile("plain.txt", text);
        CBasicModelBase* model = models_.Load("plain.txt", false, false);
        EXPECT_NE(nullptr, model);
        if (model == nullptr) return "";
        EXPECT_EQ(0, model->GetLoadResult()) << text;
        {
            binSaveStream out("plain.bin", g_vfs);
            models_.SaveModel(model, out);
        }
        EXPECT_TRUE(models_.ReleaseModel(model, true));
        return ReadTestFile("plain.bin");
    }

    // Checks the row in text and binary: kept, other, kept and other, kept each note the
    // other value's place alone.
    void Check(const SKeywordRow& row) {
        const std::string without = Model(row.block, row.before + row.kept + row.after);
        const auto lineAt = [](const std::string& text, size_t at) {
            return std::to_string(1 + std::count(text.begin(), text.begin() + long(at), '\n'));
        };
        // Where the places start: after the block's head and the lines before them.
        const size_t blockStart = Model(row.block, "\x01").find('\x01') + row.before.size();
        const std::string comesBack = Model(row.block, row.before + row.kept + row.other + row.kept + row.after);
        const std::string replaced = Model(row.block, row.before + row.other + row.kept + row.after);
        const std::string note = std::string("repeated ") + row.word;
        EXPECT_EQ(note + " line " + lineAt(comesBack, blockStart + row.kept.size()) + "\n", Sweep(comesBack, without))
            << row.block << "\n" << comesBack;
        EXPECT_EQ(note + " line " + lineAt(replaced, blockStart) + "\n", Sweep(replaced, without))
            << row.block << "\n" << replaced;

        const std::string bytes = Binary(without);
        const size_t at = bytes.find(row.keptBin);
        ASSERT_NE(std::string::npos, at) << row.block << " " << row.word;
        ASSERT_EQ(std::string::npos, bytes.find(row.keptBin, at + 1)) << row.block << " " << row.word;
        std::string comesBackBin = bytes, replacedBin = bytes;
        comesBackBin.replace(at, row.keptBin.size(), row.keptBin + row.otherBin + row.keptBin);
        replacedBin.replace(at, row.keptBin.size(), row.otherBin + row.keptBin);
        const auto load = [this](auto&&... args) { return Load(args...); };
        EXPECT_EQ(note + " byte " + std::to_string(at + row.keptBin.size()) + "\n", SweepWith(load, comesBackBin, without))
            << row.block << " " << row.word << " binary";
        EXPECT_EQ(note + " byte " + std::to_string(at) + "\n", SweepWith(load, replacedBin, without))
            << row.block << " " << row.word << " binary";
    }
};

std::vector<SKeywordRow> Rows() {
    const std::string weighted = "WVERTS 3\r\n0 0 0 1 0.5 \"b\"\r\n1 0 0 2 0.25 \"c\" 0.75 \"b\"\r\n0 1 0 0\r\n";
    const std::string groups = kNoGeneric + "PRIMITIVE_GEOMETRY_GROUPS 1\r\n" + kGroup;
    std::vector<SKeywordRow> rows;
    // Ids: FIXED_VERTEX_ATTRIBS 2 in both mesh blocks; PRIMITIVE_GEOMETRY_GROUPS 4 in MESH, 6
    // in ANIMATED_MESH; LINKINFO 5 in ANIMATED_MESH, 3 in HELPER.
    for (const char* block : {"MESH", "ANIMATED_MESH"}) {
        rows.push_back({block, "FIXED_VERTEX_ATTRIBS", "", "VERTS 0\r\n" + kNoGeneric + "PRIMITIVE_GEOMETRY_GROUPS 0\r\n",
                        kLayout, "FIXED_VERTEX_ATTRIBS 7 3 2 3 0 0 0 0\r\n", BinId(2) + Ints({7, 3, 0, 0, 0, 0, 0, 0}),
                        BinId(2) + Ints({7, 3, 2, 3, 0, 0, 0, 0})});
        const int groupsId = std::string(block) == "MESH" ? 4 : 6;
        rows.push_back({block, "PRIMITIVE_GEOMETRY_GROUPS", kLayout + "VERTS 3\r\n0 0 0\r\n1 0 0\r\n0 1 0\r\n" + kNoGeneric,
                        kGroup, "PRIMITIVE_GEOMETRY_GROUPS 1\r\n", "PRIMITIVE_GEOMETRY_GROUPS 3\r\n",
                        BinId(groupsId) + BinInt(1), BinId(groupsId) + BinInt(3)});
    }
    // An animated mesh's LINKINFO before its WVERTS, and after them.
    rows.push_back({"ANIMATED_MESH", "LINKINFO", "", kLayout + weighted + groups, Skin(kIdentityPivot), kNormal,
                    BinId(5) + SkinBin(kIdentityBin), BinId(5) + NormalBin()});
    rows.push_back({"ANIMATED_MESH", "LINKINFO", Skin(kIdentityPivot) + kLayout + weighted, groups, Skin(kIdentityPivot),
                    Skin(kMoved), BinId(5) + SkinBin(kIdentityBin), BinId(5) + SkinBin(kMovedBin)});
    // A helper's LINKINFO.
    rows.push_back({"HELPER", "LINKINFO", "TYPE 1\r\n" + kIdentityPivot, "", kNormal, Skin(kIdentityPivot), BinId(3) + NormalBin(),
                    BinId(3) + SkinBin(kIdentityBin)});
    return rows;
}

TEST_F(ValueComesBackTest, OnlyThePlacesOfAnotherValueThanTheKeptOneAreNoted) {
    for (const SKeywordRow& row : Rows()) Check(row);
}

// The older build's mesh blocks (without SIZE) go through the same readers.
TEST_F(ValueComesBackTest, OlderBuildsMeshBlocksAlike) {
    SBuildProfile profile;
    profile.meshBlocksWithoutSize = true;
    SetBuildProfile(profile);
    for (const SKeywordRow& row : Rows())
        if (std::string(row.block) != "HELPER") Check(row);
}

}  // namespace
