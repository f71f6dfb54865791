// Where a refused model is named, as the converter's failure says it: the model's dropped input
// (its kind, word and place) is all the converter's message is made of. The same damage gives
// the same kind of note in the text and the binary form: a count whose values the file does not
// hold to its end (found before the read or while reading) at its keyword, a file that ends
// anywhere else by the innermost block it ends inside, at its end, and never a line past the
// file's end or an empty word; a texture unit out of range at its TEXTURE by the unit as
// written.

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "libkestle/core/app/BuildProfile.h"
#include "libkestle/core/materials/DummyMaterialManager.h"
#include "libkestle/core/materials/MaterialConsole.h"
#include "libkestle/core/materials/MaterialManager.h"
#include "libkestle/core/models/BasicModel.h"
#include "libkestle/core/models/LoadedModelSupport.h"
#include "libkestle/core/models/MeshManager.h"
#include "libkestle/core/models/ModelManager.h"
#include "libkestle/core/models/ModelTestSupport.h"
#include "libkestle/core/streams/DroppedInput.h"
#include "libkestle/core/texanim/TexAnimManager.h"
#include "libkestle/core/textures/RawImage.h"
#include "libkestle/core/textures/TextureManager.h"
#include "support/ModelTexts.h"

namespace {

const char kShip[] =
    "#!TXT#MODEL#\n"
    "MODEL \"ship\"\n"
    "MATERIAL_LIST\n"
    "  MATERIAL 0 \"hull\"\n"
    "    TEXTURE 0\n"
    "      FILE_NAME \"hull.tga\"\n"
    "    END_OF_TEXTURE\n"
    "  END_OF_MATERIAL\n"
    "END_OF_MATERIAL_LIST\n"
    "MATERIAL_TABLE\n"
    "MESH 0 USES 0\n"
    "END_OF_MATERIAL_TABLE\n"
    "MESH \"hull\"\n"
    "FIXED_VERTEX_ATTRIBS 7 3 0 0 0 0 0 0\n"
    "VERTS 4\n"
    "-2 0 -1\n"
    "2 0 -1\n"
    "2 0 1\n"
    "-2 0 1\n"
    "GENERIC_ATTRIBS\n"
    "GENERIC_ATTRIBS_END\n"
    "PRIMITIVE_GEOMETRY_GROUPS 1\n"
    "GROUP 0 TYPE_LIST\n"
    "COUNT 6\n"
    "0 2 1 0 3 2\n"
    "END_OF_GROUP 0\n"
    "END_OF_MESH \"hull\"\n"
    "ANIMATED_MESH \"flag\"\n"
    "LINKINFO\n"
    "  LINK_TYPE SKIN\n"
    "  BONES 2\n"
    "    BONE \"mast\"\n"
    "      PIVOT 1 0 0 0 0 1 0 0 0 0 1 0 0 0 0 1\n"
    "    END_OF_BONE\n"
    "    BONE \"boom\"\n"
    "      PIVOT 1 0 0 9.5 0 1 0 0 0 0 1 0 0 0 0 1\n"
    "    END_OF_BONE\n"
    "  END_OF_BONES\n"
    "END_OF_LINKINFO\n"
    "FIXED_VERTEX_ATTRIBS 7 3 0 3 0 0 0 0\n"
    "WVERTS 3\n"
    "7.5 0 0 0 0 1 1 1 \"mast\"\n"
    "1 0 0 0 0 1 1 1 \"boom\"\n"
    "0 1 0 0 0 1 1 1 \"mast\"\n"
    "GENERIC_ATTRIBS\n"
    "GENERIC_ATTRIBS_END\n"
    "PRIMITIVE_GEOMETRY_GROUPS 1\n"
    "GROUP 0 TYPE_LIST\n"
    "COUNT 3\n"
    "0 1 2\n"
    "END_OF_GROUP 0\n"
    "END_OF_MESH \"flag\"\n"
    "END_OF_MODEL\n";

const std::string kSign = test_support::SignModelText("board.tga");

// The line (from 1) on which text's anchor starts.
long long LineOf(const std::string& text, const std::string& anchor) {
    const size_t at = text.find(anchor);
    EXPECT_NE(std::string::npos, at) << anchor;
    long long line = 1;
    for (size_t i = 0; i < at && i < text.size(); ++i) line += text[i] == '\n';
    return line;
}

// text up to the end of anchor (whose first place is taken).
std::string CutAfter(const std::string& text, const std::string& anchor) {
    const size_t at = text.find(anchor);
    EXPECT_NE(std::string::npos, at) << anchor;
    return text.substr(0, at + anchor.size());
}

std::string Replaced(std::string text, const std::string& from, const std::string& to) {
    const size_t at = text.find(from);
    EXPECT_NE(std::string::npos, at) << from;
    return text.replace(at, from.size(), to);
}

std::string FloatBytes(std::initializer_list<float> values) {
    std::string bytes;
    for (float value : values) bytes.append(reinterpret_cast<const char*>(&value), sizeof value);
    return bytes;
}

std::string ShortBytes(std::initializer_list<short> values) {
    std::string bytes;
    for (short value : values) bytes.append(reinterpret_cast<const char*>(&value), sizeof value);
    return bytes;
}

class RefusalPlaceTest : public models_test::MaterialModelTest {
protected:
    void SetUp() override {
        MaterialModelTest::SetUp();
        textures_.Init(nullptr, 0);
    }
    void TearDown() override {
        SetBuildProfile(SBuildProfile());
        MaterialModelTest::TearDown();
    }

    // Loads the file name: the model's load result, and in *dropped what it lost.
    int Load(const std::string& name, SDroppedInput* dropped) {
        CBasicModelBase* model = models_.Load(name.c_str(), false, false);
        EXPECT_NE(nullptr, model) << name;
        if (model == nullptr) return -2;
        const int result = model->GetLoadResult();
        *dropped = model->GetDroppedInput();
        models_.ReleaseModel(model, false);
        models_.DeleteUnusedModels();
        meshes_.DeleteUnusedMeshes();
        dummyMaterials_.DeleteAllUnusedMaterials();
        return result;
    }

    // The binary form of the text model text, through a load and a save.
    std::string Binary(const std::string& text) {
        WriteTestFile("whole.txt", text);
        CBasicModelBase* model = models_.Load("whole.txt", false, false);
        EXPECT_NE(nullptr, model);
        if (model == nullptr) return "";
        EXPECT_EQ(0, model->GetLoadResult());
        {
            binSaveStream out("whole.bin", g_vfs);
            models_.SaveModel(model, out);
            EXPECT_EQ(0, out.Close());
        }
        models_.ReleaseModel(model, false);
        models_.DeleteUnusedModels();
        meshes_.DeleteUnusedMeshes();
        dummyMaterials_.DeleteAllUnusedMaterials();
        return ReadTestFile("whole.bin");
    }

    // A damaged file, written as name: refused, in the text form or the binary one, with the
    // word as named at place, its line in the text form and its byte in the binary form
    // (endOfInput: the file ends inside that block, named at the file's last line or its size).
    void ExpectRefused(const std::string& what, const std::string& name, const std::string& bytes, bool text,
                       const std::string& word, long long place, bool endOfInput) {
        WriteTestFile(name, bytes);
        SDroppedInput dropped;
        EXPECT_NE(0, Load(name, &dropped)) << what;
        ASSERT_TRUE(dropped.dropped) << what;
        EXPECT_EQ(text, dropped.text) << what;
        EXPECT_EQ(endOfInput ? di_endOfInput : di_lost, dropped.kind) << what << ": " << dropped.word;
        EXPECT_EQ(word, dropped.word) << what;
        if (!text) EXPECT_EQ(endOfInput ? (long long)bytes.size() : place, dropped.offset) << what;
        else if (endOfInput) EXPECT_EQ(place, LastLineOfText(g_vfs, name.c_str())) << what;
        else EXPECT_EQ(place, LineOfText(g_vfs, name.c_str(), dropped.offset)) << what;
    }

    // A damaged text: refused, with the word as named at line (block: the file ends inside
    // that block, named at the file's last line).
    void ExpectText(const std::string& what, const std::string& text, const std::string& word, long long line,
                    bool endOfInput) {
        ExpectRefused(what, "in.txt", text, true, word, line, endOfInput);
    }

    // A damaged binary file: refused, with the word as named at byte offset.
    void ExpectBinary(const std::string& what, const std::string& bytes, const std::string& word, long long offset,
                      bool endOfInput) {
        ExpectRefused(what, "in.bin", bytes, false, word, offset, endOfInput);
    }

    // Textures are kept as read (no image is loaded), so that the binary form writes them.
    CTextureManager textures_{false, false, 1};
    CTexAnimManager texAnims_{&textures_};
    CMaterialManager materials_{&texAnims_, nullptr};
    CDummyMaterialManager dummyMaterials_{nullptr};
    CMeshManager meshes_;
    CModelManager models_{&materials_, &dummyMaterials_, &meshes_};
};

TEST_F(RefusalPlaceTest, TheModelsAreWhole) {
    for (const std::string& text : {std::string(kShip), kSign}) {
        WriteTestFile("in.txt", text);
        SDroppedInput dropped;
        EXPECT_EQ(0, Load("in.txt", &dropped)) << dropped.word;
        EXPECT_FALSE(dropped.dropped) << dropped.word;
    }
}

// Each damage of the text form and where it is named.
TEST_F(RefusalPlaceTest, TextIsNamedAtTheCountOrByTheBlockItEndsIn) {
    const std::string ship = kShip;
    const std::string sign = kSign;
    struct SCase {
        const char* what;
        std::string text;
        std::string word;
        long long line;
        bool endOfInput;
    };
    const SCase kCases[] = {
        {"TEXTURE 16", Replaced(ship, "TEXTURE 0", "TEXTURE 16"), "16", LineOf(ship, "TEXTURE 0"), false},
        {"TEXTURE -1", Replaced(ship, "TEXTURE 0", "TEXTURE -1"), "-1", LineOf(ship, "TEXTURE 0"), false},
        {"cut after a group's indices", CutAfter(ship, "0 2 1 0 3 2\n"), "MESH \"hull\"",
         LineOf(ship, "0 2 1 0 3 2"), true},
        {"cut after a group's indices, no line end", CutAfter(ship, "0 2 1 0 3 2"), "MESH \"hull\"",
         LineOf(ship, "0 2 1 0 3 2"), true},
        {"COUNT 4000", Replaced(ship, "COUNT 6", "COUNT 4000"), "COUNT", LineOf(ship, "COUNT 6"), false},
        {"cut inside the indices", CutAfter(ship, "0 2 1 0"), "COUNT", LineOf(ship, "COUNT 6"), false},
        {"VERTS 4000", Replaced(ship, "VERTS 4", "VERTS 4000"), "VERTS", LineOf(ship, "VERTS 4"), false},
        // Cuts that leave room enough for what the count announces at its smallest: the text
        // form learns only while reading that the file ends inside it.
        {"cut inside the vertices", CutAfter(ship, "2 0 1\n-2 0"), "VERTS", LineOf(ship, "VERTS 4"), false},
        {"cut inside the bones", CutAfter(ship, "PIVOT 1 0 0 9.5"), "BONES", LineOf(ship, "BONES 2"), false},
        {"cut after a bone's name", CutAfter(ship, "BONE \"boom\"\n"), "BONES", LineOf(ship, "BONES 2"), false},
        {"cut inside the weighted vertices", CutAfter(ship, "7.5 0 0"), "WVERTS", LineOf(ship, "WVERTS 3"), false},
        {"cut before a vertex's bone name", CutAfter(ship, "1 0 0 0 0 1 1 1"), "WVERTS", LineOf(ship, "WVERTS 3"),
         false},
        {"cut before a vertex's bone count", CutAfter(ship, "0 1 0 0 0 1"), "WVERTS", LineOf(ship, "WVERTS 3"), false},
        {"cut after the bones", CutAfter(ship, "END_OF_BONES\n"), "ANIMATED_MESH \"flag\"",
         LineOf(ship, "END_OF_BONES"), true},
        {"cut inside the material's texture", CutAfter(ship, "FILE_NAME \"hull.tga\"\n"), "MATERIAL \"hull\"",
         LineOf(ship, "FILE_NAME"), true},
        {"data-only: cut inside the material's texture", CutAfter(sign, "FILE_NAME \"board.tga\"\n"),
         "MATERIAL \"board\"", LineOf(sign, "FILE_NAME"), true},
        {"data-only: cut inside the list", CutAfter(sign, "MATERIAL_LIST\n"), "MATERIAL_LIST",
         LineOf(sign, "MATERIAL_LIST"), true},
        {"data-only: cut after the list", CutAfter(sign, "END_OF_MATERIAL_LIST\n"), "DUMMY_MODEL \"sign\"",
         LineOf(sign, "END_OF_MATERIAL_LIST"), true},
        {"data-only: COUNT 4000", Replaced(sign, "COUNT 3", "COUNT 4000"), "COUNT", LineOf(sign, "COUNT 3"), false},
    };
    for (const SCase& c : kCases) ExpectText(c.what, c.text, c.word, c.line, c.endOfInput);
}

// The same damage in the binary form: the same kind of note, with the same word.
TEST_F(RefusalPlaceTest, BinaryIsNamedAsTheTextIs) {
    const std::string ship = Binary(kShip);
    const std::string sign = Binary(kSign);
    ASSERT_FALSE(ship.empty());
    ASSERT_FALSE(sign.empty());
    // Places found by their values: a keyword id (2 bytes) and its whole numbers (4 bytes
    // each) stand before them.
    const size_t vertices = ship.find(FloatBytes({-2, 0, -1, 2}));
    const size_t indices = ship.find(ShortBytes({0, 2, 1, 0, 3, 2}));
    const size_t pivot = ship.find(FloatBytes({9.5f}));
    const size_t weighted = ship.find(FloatBytes({7.5f}));
    const size_t texture = ship.find(std::string("hull.tga\0", 9));
    const size_t signTexture = sign.find(std::string("board.tga\0", 10));
    const size_t signIndices = sign.find(ShortBytes({0, 1, 2}), sign.find(std::string("board\0", 6), signTexture + 10));
    for (size_t at : {vertices, indices, pivot, weighted, texture, signTexture, signIndices})
        ASSERT_NE(std::string::npos, at);
    // TEXTURE's id, its unit and FILE_NAME's id stand before the file name.
    const size_t unit = texture - 6;
    const size_t textureWord = unit - 2;
    ASSERT_EQ(std::string(4, '\0'), ship.substr(unit, 4));
    auto withInt = [](std::string bytes, size_t at, int value) {
        std::memcpy(&bytes[at], &value, sizeof value);
        return bytes;
    };
    auto withShortCount = [&](std::string bytes, size_t at, int value) { return withInt(bytes, at - 4, value); };
    struct SCase {
        const char* what;
        std::string bytes;
        std::string word;
        long long offset;
        bool endOfInput;
    };
    const SCase kCases[] = {
        {"TEXTURE 16", withInt(ship, unit, 16), "16", (long long)textureWord, false},
        {"TEXTURE -1", withInt(ship, unit, -1), "-1", (long long)textureWord, false},
        {"cut after a group's indices", ship.substr(0, indices + 12), "MESH \"hull\"", 0, true},
        {"COUNT 4000", withShortCount(ship, indices, 4000), "COUNT", (long long)indices - 6, false},
        {"cut inside the indices", ship.substr(0, indices + 8), "COUNT", (long long)indices - 6, false},
        {"VERTS 4000", withShortCount(ship, vertices, 4000), "VERTS", (long long)vertices - 6, false},
        {"cut inside the vertices", ship.substr(0, vertices + 40), "VERTS", (long long)vertices - 6, false},
        {"cut inside the weighted vertices", ship.substr(0, weighted + 8), "WVERTS", (long long)weighted - 6, false},
        {"cut inside the material's texture", ship.substr(0, texture + 9), "MATERIAL \"hull\"", 0, true},
        {"data-only: cut inside the material's texture", sign.substr(0, signTexture + 10), "MATERIAL \"board\"", 0,
         true},
        {"data-only: COUNT 4000", withShortCount(sign, signIndices, 4000), "COUNT", (long long)signIndices - 6, false},
    };
    for (const SCase& c : kCases) ExpectBinary(c.what, c.bytes, c.word, c.offset, c.endOfInput);
    // Inside the bones: named at BONES, wherever its keyword stands.
    for (const size_t cut : {pivot - 20, pivot + 2}) {
        WriteTestFile("in.bin", ship.substr(0, cut));
        SDroppedInput dropped;
        EXPECT_NE(0, Load("in.bin", &dropped));
        EXPECT_EQ(di_lost, dropped.kind) << cut;
        EXPECT_STREQ("BONES", dropped.word) << cut;
        EXPECT_LT(dropped.offset, (long long)pivot) << cut;
    }
}

// A file that ends inside a group before its indices (after its number, its type, inside the
// word in COUNT's place or inside the group's binary record) ends inside the mesh: named by it
// at the file's end, in the mesh form of either build, never at the GROUP as a group not given.
TEST_F(RefusalPlaceTest, ACutBeforeAGroupsIndicesIsNamedByTheMesh) {
    const std::string ship = kShip;
    const long long groupLine = LineOf(ship, "GROUP 0 TYPE_LIST");
    for (const bool older : {false, true}) {
        SCOPED_TRACE(older ? "older mesh form" : "current mesh form");
        SBuildProfile profile;
        profile.meshBlocksWithoutSize = older;
        SetBuildProfile(profile);
        ExpectText("cut after the group's number", CutAfter(ship, "GROUP 0"), "MESH \"hull\"", groupLine, true);
        ExpectText("cut after the group's type", CutAfter(ship, "GROUP 0 TYPE_LIST\n"), "MESH \"hull\"", groupLine, true);
        ExpectText("cut inside COUNT", CutAfter(ship, "TYPE_LIST\nCO"), "MESH \"hull\"", groupLine + 1, true);

        // The record: GROUP's id, the group's number, the type's id, COUNT's id, the count (6),
        // then the indices (2 or 4 bytes each).
        const std::string binary = Binary(kShip);
        ASSERT_FALSE(binary.empty());
        size_t count = binary.find(std::string("\x06\0\0\0", 4) + ShortBytes({0, 2, 1, 0, 3, 2}));
        if (count == std::string::npos) {
            const int indices[] = {0, 2, 1, 0, 3, 2};
            count = binary.find(std::string("\x06\0\0\0", 4) + std::string(reinterpret_cast<const char*>(indices), sizeof indices));
        }
        ASSERT_NE(std::string::npos, count);
        const size_t record = count - 10;
        for (const size_t cut : {record + 2, record + 4, record + 7, record + 9, record + 12})
            ExpectBinary(("cut at byte " + std::to_string(cut - record) + " of the group's record").c_str(),
                         binary.substr(0, cut), "MESH \"hull\"", 0, true);
        // Cut inside the indices, the first group of the mesh's two: the rest of the file after
        // the mesh's count could not hold both, but the file ends inside this one, whose
        // count announced what it does not hold, and is named at its COUNT.
        for (const size_t cut : {count + 4, count + 5, count + 7})
            ExpectBinary(("cut at byte " + std::to_string(cut - count) + " of the group's indices").c_str(),
                         binary.substr(0, cut), "COUNT", (long long)(record + 8), false);
    }
}

// A word or quoted string longer than a read takes (65,535 bytes) is refused where it starts,
// named by its first bytes, whatever it is, wherever the file ends and whether the model ended
// before it; one of 65,535 bytes is read whole. Text and binary.
TEST_F(RefusalPlaceTest, AStringTooLongToReadIsNamedWhereItStarts) {
    const std::string ship = kShip;
    struct SCase {
        const char* what;
        std::string before;  // what of ship the string replaces, and the keyword it follows
        std::string keyword;
    };
    const SCase kCases[] = {
        {"a mesh's name", "MESH \"hull\"", "MESH"},
        {"a texture's FILE_NAME", "FILE_NAME \"hull.tga\"", "FILE_NAME"},
        {"a TIMESTAMP", "MODEL \"ship\"\n", "MODEL \"ship\"\nTIMESTAMP"},
    };
    for (const SCase& c : kCases) {
        const long long line = LineOf(ship, c.before) + (c.before.back() == '\n' ? 1 : 0);
        auto with = [&](size_t length) {
            return Replaced(ship, c.before, c.keyword + " \"" + std::string(length, 'w') + "\"" +
                                                (c.before.back() == '\n' ? "\n" : ""));
        };
        const std::string longest = with(65535);
        WriteTestFile("in.txt", longest);
        SDroppedInput dropped;
        EXPECT_EQ(0, Load("in.txt", &dropped)) << c.what;
        EXPECT_FALSE(dropped.dropped) << c.what << ": " << dropped.word;
        const std::string named = std::string(20, 'w') + "...";
        for (const size_t length : {size_t(65536), size_t(70000)}) {
            WriteTestFile("in.txt", with(length));
            EXPECT_NE(0, Load("in.txt", &dropped)) << c.what;
            EXPECT_TRUE(dropped.dropped && dropped.text) << c.what;
            EXPECT_EQ(di_tooLong, dropped.kind) << c.what << ": " << dropped.word;
            EXPECT_EQ(named, dropped.word) << c.what;
            EXPECT_EQ(line, LineOfText(g_vfs, "in.txt", dropped.offset)) << c.what << " " << length;
        }

        // The binary form of the longest, its string made one byte longer.
        std::string binary = Binary(longest);
        ASSERT_FALSE(binary.empty()) << c.what;
        const size_t at = binary.find(std::string(65535, 'w') + std::string(1, '\0'));
        ASSERT_NE(std::string::npos, at) << c.what;
        WriteTestFile("in.bin", binary);
        EXPECT_EQ(0, Load("in.bin", &dropped)) << c.what;
        EXPECT_FALSE(dropped.dropped) << c.what << ": " << dropped.word;
        binary.insert(at, "w");
        WriteTestFile("in.bin", binary);
        EXPECT_NE(0, Load("in.bin", &dropped)) << c.what;
        EXPECT_TRUE(dropped.dropped && !dropped.text) << c.what;
        EXPECT_EQ(di_tooLong, dropped.kind) << c.what << ": " << dropped.word;
        EXPECT_EQ(named, dropped.word) << c.what;
        EXPECT_EQ((long long)at, dropped.offset) << c.what;
    }

    // After END_OF_MODEL, in the mesh form of either build: such a word is named as too long
    // there too, while a shorter one is named as read (cut to a note's room).
    const long long after = LineOf(ship, "END_OF_MODEL") + 1;
    struct SAfter {
        size_t length;
        EDroppedInputKind kind;
        std::string word;
    };
    const SAfter kAfter[] = {{5, di_lost, "wwwww"},
                             {65535, di_lost, std::string(kDroppedWordSize - 1, 'w')},
                             {65536, di_tooLong, std::string(20, 'w') + "..."},
                             {70000, di_tooLong, std::string(20, 'w') + "..."}};
    for (const bool older : {false, true}) {
        SBuildProfile profile;
        profile.meshBlocksWithoutSize = older;
        SetBuildProfile(profile);
        for (const SAfter& a : kAfter) {
            const std::string what = std::string(older ? "older" : "current") + " mesh form, " +
                                     std::to_string(a.length) + " bytes after END_OF_MODEL";
            WriteTestFile("in.txt", ship + std::string(a.length, 'w') + "\n");
            // The model read may stand; what follows it is noted as lost.
            SDroppedInput dropped;
            Load("in.txt", &dropped);
            EXPECT_TRUE(dropped.dropped && dropped.text) << what;
            EXPECT_EQ(a.kind, dropped.kind) << what;
            EXPECT_EQ(a.word, dropped.word) << what;
            EXPECT_EQ(after, LineOfText(g_vfs, "in.txt", dropped.offset)) << what;
        }
    }
}

// A bone's name (of a LINKINFO BONE, or after a weighted vertex) holds at most 1,023 bytes:
// a longer one is refused where it stands, named by its first bytes as read, up to the 65,535
// bytes a read takes; past them it is named as too long, as any word is. Text and binary, in
// the mesh form of either build.
TEST_F(RefusalPlaceTest, ABoneNameLongerThanItsBufferIsRefusedWhereItStands) {
    const std::string ship = kShip;
    auto named = [&](size_t length, bool weightedOnly) {
        std::string text = ship;
        const std::string bone = "\"mast\"", name = "\"" + std::string(length, 'b') + "\"";
        for (size_t at = text.find(weightedOnly ? "1 1 \"mast\"" : bone); at != std::string::npos;
             at = weightedOnly ? std::string::npos : text.find(bone, at + name.size())) {
            if (weightedOnly) at += 4;
            text.replace(at, bone.size(), name);
        }
        return text;
    };
    auto expectNamed = [&](const std::string& what, const std::string& file, size_t length, long long place) {
        SDroppedInput dropped;
        const int result = Load(file, &dropped);
        if (length <= 1023) {
            EXPECT_EQ(0, result) << what;
            EXPECT_FALSE(dropped.dropped) << what << ": " << dropped.word;
            return;
        }
        EXPECT_NE(0, result) << what;
        EXPECT_TRUE(dropped.dropped) << what;
        EXPECT_EQ(length > 65535 ? di_tooLong : di_lost, dropped.kind) << what;
        EXPECT_EQ(length > 65535 ? std::string(20, 'b') + "..." : std::string(kDroppedWordSize - 1, 'b'), dropped.word)
            << what;
        if (dropped.text) EXPECT_EQ(place, LineOfText(g_vfs, "in.txt", dropped.offset)) << what;
        else EXPECT_EQ(place, dropped.offset) << what;
    };
    const size_t kLengths[] = {1023, 1024, 65535, 65536};
    for (const bool older : {false, true}) {
        SBuildProfile profile;
        profile.meshBlocksWithoutSize = older;
        SetBuildProfile(profile);
        const std::string form = older ? "older mesh form, " : "current mesh form, ";
        for (const size_t length : kLengths) {
            WriteTestFile("in.txt", named(length, false));
            expectNamed(form + "LINKINFO BONE of " + std::to_string(length), "in.txt", length,
                        LineOf(ship, "BONE \"mast\""));
            if (length == 1023) continue;
            WriteTestFile("in.txt", named(length, true));
            expectNamed(form + "WVERTS bone of " + std::to_string(length), "in.txt", length, LineOf(ship, "7.5 0 0"));
        }
        // The binary form of the longest name read, its name made longer.
        const std::string binary = Binary(named(1023, false));
        ASSERT_FALSE(binary.empty());
        const size_t at = binary.find(std::string(1023, 'b') + std::string(1, '\0'));
        ASSERT_NE(std::string::npos, at);
        for (const size_t length : kLengths) {
            WriteTestFile("in.bin", std::string(binary).insert(at, length - 1023, 'b'));
            expectNamed(form + "binary LINKINFO BONE of " + std::to_string(length), "in.bin", length, (long long)at);
        }
    }
}

// A material that finds no room in a registry holding all it can is named at its MATERIAL.
// Text and binary; the converter's tests give a list of that many materials.
TEST_F(RefusalPlaceTest, AMaterialPastTheRegistrysLimitIsNamedAtItsKeyword) {
    const std::string ship = kShip;
    const std::string binary = Binary(kShip);
    const size_t name = binary.find(std::string("hull\0", 5));
    ASSERT_NE(std::string::npos, name);
    // Every slot but the empty material's taken by a material of its own.
    for (unsigned i = 1; i < CMaterialManager::kMaxMaterials; ++i) {
        SMaterialDesc desc(&textures_);
        desc.alphaTest = 1;
        desc.alphaRef = float(i) / 16384.f;
        ASSERT_NE(-1, materials_.AddMaterial(desc)) << i;
    }
    ExpectText("a material past the limit", ship, "MATERIAL", LineOf(ship, "MATERIAL 0"), false);
    // MATERIAL's id and the material's number stand before its name.
    ExpectBinary("a material past the limit", binary, "MATERIAL", (long long)name - 6, false);
    materials_.DeleteUnusedMaterials();

    // A data-only list: its materials are known by their names.
    const std::string sign = kSign;
    const std::string signBinary = Binary(kSign);
    const size_t board = signBinary.find(std::string("board\0", 6));
    ASSERT_NE(std::string::npos, board);
    // Unused, they go after each load: filled again for the next.
    auto fill = [&] {
        for (unsigned i = 1; i < CDummyMaterialManager::kMaxMaterials; ++i)
            ASSERT_NE(-1, dummyMaterials_.AddDummyMaterial(("d" + std::to_string(i)).c_str(), "")) << i;
    };
    fill();
    ExpectText("a data-only material past the limit", sign, "MATERIAL", LineOf(sign, "MATERIAL 0"), false);
    fill();
    ExpectBinary("a data-only material past the limit", signBinary, "MATERIAL", (long long)board - 6, false);
    dummyMaterials_.DeleteAllUnusedMaterials();
}

// An embedded image's IMG_DATA whose bytes the file does not hold is named at IMG_DATA, found
// before the read (a size beyond the rest of the file) or while reading (the text form's bytes
// take two digits each).
TEST_F(RefusalPlaceTest, ImageDataTheFileDoesNotHoldIsNamedAtItsKeyword) {
    const std::string head =
        "#!TXT##\nRAW_IMAGE\n BITS_PER_PIXEL 8\n COMPONENTS 1\n TEX_INTERNAL_FORMAT 32828\n WIDTH 2\n HEIGHT 2\n"
        " ALGN_BYTE_WIDTH 4\n TEX_FORMAT 6409\n TEX_TYPE 5121\n";
    for (const std::string& data : {std::string(" IMG_DATA 1000000\n0001\n IMG_DATA_END\nRAW_IMAGE_END\n"),
                                    std::string(" IMG_DATA 8\n00010203")}) {
        WriteTestFile("image.txt", head + data);
        std::unique_ptr<LoadStream> s = Open("image.txt");
        ASSERT_NE(nullptr, s);
        CRawImage image;
        EXPECT_EQ(-1, image.LoadFromStream(s.get())) << data;
        const SDroppedInput& dropped = s->GetDroppedInput();
        EXPECT_TRUE(dropped.dropped) << data;
        EXPECT_EQ(di_lost, dropped.kind) << data;
        EXPECT_STREQ("IMG_DATA", dropped.word) << data;
        EXPECT_EQ(11, LineOfText(g_vfs, "image.txt", dropped.offset)) << data;
    }
}

// A place with no word after it stands on the file's last line, never on the line a final
// line feed would start.
TEST_F(RefusalPlaceTest, PlacesAtTheEndStandOnTheLastLine) {
    for (const std::string& text : {std::string("A\nB\n"), std::string("A\nB"), std::string("A\nB\n  ; c\n")}) {
        WriteTestFile("end.txt", text);
        EXPECT_EQ(LastLineOfText(g_vfs, "end.txt"), LineOfText(g_vfs, "end.txt", (long long)text.size())) << text;
        EXPECT_EQ(LastLineOfText(g_vfs, "end.txt"), LineOfText(g_vfs, "end.txt", 3)) << text;
    }
}

}  // namespace
