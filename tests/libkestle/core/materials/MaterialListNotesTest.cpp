// What the material-list readers leave out of the materials they register, noted on the stream
// at the place of the word left out: a keyword given again (its earlier value), a value the
// material does not use, a material equal to one before it, a data-only material of a name
// given before (it is that one, with its texture).

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "libkestle/core/materials/DummyMaterialManager.h"
#include "libkestle/core/materials/MaterialManager.h"
#include "libkestle/core/materials/MaterialTestSupport.h"
#include "libkestle/core/shaders/ProgramManager.h"
#include "support/InputNotes.h"

namespace {

using material_test::Values;

// Binary tokens as the binary form stores them.
std::string BinId(int id) { return std::string{char(id & 0xFF), char((id >> 8) & 0xFF)}; }
std::string BinInt(int v) {
    std::string bytes;
    for (int i = 0; i < 4; ++i) bytes += char((unsigned(v) >> (8 * i)) & 0xFF);
    return bytes;
}
std::string BinStr(const std::string& s) { return s + std::string(1, '\0'); }
const std::string kListBinaryHeader = "#!BIN#LIST#" + std::string(1, '\0');

class MaterialListNotesTest : public material_test::FullMaterialTest {
protected:
    void SetUp() override {
        FullMaterialTest::SetUp();
        WriteTga("a.tga");
        progMan_->AddEffect("general", false, {});
    }
    // Loads a list (header added, so that the list's first line is line 2); answers the notes.
    std::string Load(const std::string& text) {
        std::unique_ptr<LoadStream> ls = OpenText(text);
        EXPECT_EQ(0, manager_->LoadMaterialList(ls.get())) << text << Messages();
        return input_notes::InputNotes(*ls, vfs_.get(), "list.mdl");
    }
    SMaterialRecord* Loaded(unsigned position) {
        const nuk::CVector<int>& ids = *manager_->GetLoadedIds();
        return position < ids.Size() ? manager_->FindRecord(ids[position]) : nullptr;
    }
};

std::string ListTexture(const char* file) {
    return "  TEXTURE 0\n    FILE_NAME \"" + std::string(file) + "\"\n  END_OF_TEXTURE\n";
}

// A keyword whose value a later one replaces is left out at its own line, under its word; the
// last value is the material's. Keywords without a value lose nothing when given again.
TEST_F(MaterialListNotesTest, KeywordGivenAgainIsLeftOutWhereItStoodAndTheLastValueWins) {
    const struct {
        const char* body;  // the material's lines, from line 3 on
        const char* notes;
        void (*check)(const SMaterialRecord&);
    } cases[] = {
        {"  BLENDMODE BM_DEFAULT\n  ALPHATEST 1\n  BLENDMODE BM_NONE\n", "repeated BLENDMODE line 3\n",
         [](const SMaterialRecord& m) {
             EXPECT_EQ(BM_none, m.blendMode);
             EXPECT_EQ(1, m.alphaTest);
         }},
        {"  ALPHATEST 1\n  ALPHATEST 0\n  TWO_SIDED\n", "repeated ALPHATEST line 3\n",
         [](const SMaterialRecord& m) { EXPECT_EQ(0, m.alphaTest); }},
        {"  ALPHATEST 1\n  ALPHAFUNC LESS\n  ALPHAREF 0.25\n  ALPHAFUNC GEQUAL\n  ALPHAREF 0.75\n",
         "repeated ALPHAFUNC line 4\nrepeated ALPHAREF line 5\n",
         [](const SMaterialRecord& m) {
             EXPECT_EQ(MGL_GEQUAL, m.alphaFunc);
             EXPECT_EQ(0.75f, m.alphaRef);
         }},
        {"  LIGHTMAP 1\n  TWO_SIDED\n  LIGHTMAP 2\n", "repeated LIGHTMAP line 3\n",
         [](const SMaterialRecord& m) { EXPECT_EQ(2, m.lightmap); }},
        {"  BLENDMODE BM_CUSTOM\n  BLEND_PARAMS_BEGIN BLENDEQUATION MIN BLEND_PARAMS_END\n"
         "  BLEND_PARAMS_BEGIN\n    SRCRGB ONE\n    BLENDEQUATION MAX\n    SRCRGB ZERO\n  BLEND_PARAMS_END\n",
         "repeated SRCRGB line 6\nrepeated BLEND_PARAMS_BEGIN line 4\n",
         [](const SMaterialRecord& m) {
             ASSERT_NE(nullptr, m.blendParams);
             EXPECT_EQ(MGL_MAX, m.blendParams->equation);
             EXPECT_EQ(MGL_ZERO, m.blendParams->srcRGB);
         }},
        {"  TWO_SIDED\n  REQUIRES_COLOR\n  TWO_SIDED\n  REQUIRES_COLOR\n", "",
         [](const SMaterialRecord& m) {
             EXPECT_EQ(1, m.twoSided);
             EXPECT_NE(0u, m.flags & MF_requiresColor);
         }},
    };
    for (const auto& c : cases) {
        const std::string list = "MATERIAL 0 \"m\"\n" + std::string(c.body) + "END_OF_MATERIAL\nEND_OF_MATERIAL_LIST\n";
        EXPECT_EQ(c.notes, Load(list)) << list;
        ASSERT_NE(nullptr, Loaded(0)) << list;
        c.check(*Loaded(0));
        manager_->DeleteAllUnusedMaterials();
    }
    // The texture-coordinate list given again replaces the whole list.
    const std::string list = "MATERIAL 0 \"m\"\n  REQUIRED_TEXCOORDS 1 1\n  REQUIRED_TEXCOORDS 1 0\n" +
                             ListTexture("a.tga") + "END_OF_MATERIAL\nEND_OF_MATERIAL_LIST\n";
    EXPECT_EQ("repeated REQUIRED_TEXCOORDS line 3\n", Load(list));
    ASSERT_NE(nullptr, Loaded(0));
    EXPECT_EQ(std::vector<int>{0}, Values(Loaded(0)->reqTexCoords));
}

// A keyword given again with the value it held loses nothing: no note, and the material of the
// keyword given once (registration gives both one id). With another value between, only the
// places whose value goes are noted.
TEST_F(MaterialListNotesTest, KeywordGivenAgainAlikeLosesNothing) {
    const std::string texture = ListTexture("a.tga");
    const std::string blend = "  BLEND_PARAMS_BEGIN\n    SRCRGB ONE\n    SRCRGB ONE\n    BLENDCOLOR 1 0 0 1\n"
                              "  BLEND_PARAMS_END\n";
    const std::string blendOnce = "  BLEND_PARAMS_BEGIN\n    SRCRGB ONE\n    BLENDCOLOR 1 0 0 1\n  BLEND_PARAMS_END\n";
    const struct {
        std::string twice;  // the material's lines, from line 3 on
        std::string once;
        const char* notes;
    } cases[] = {
        {"  BLENDMODE BM_NONE\n  BLENDMODE BM_NONE\n", "  BLENDMODE BM_NONE\n", ""},
        {"  ALPHATEST 0\n  ALPHATEST 0\n  TWO_SIDED\n", "  ALPHATEST 0\n  TWO_SIDED\n", ""},
        {"  ALPHATEST 1\n  ALPHAFUNC LESS\n  ALPHAREF 0.25\n  ALPHAFUNC LESS\n  ALPHAREF 0.25\n",
         "  ALPHATEST 1\n  ALPHAFUNC LESS\n  ALPHAREF 0.25\n", ""},
        {"  LIGHTMAP 1\n  LIGHTMAP 1\n", "  LIGHTMAP 1\n", ""},
        {"  REQUIRED_TEXCOORDS 1 0\n  REQUIRED_TEXCOORDS 1 0\n" + texture, "  REQUIRED_TEXCOORDS 1 0\n" + texture, ""},
        {"  BLENDMODE BM_CUSTOM\n" + blend + blendOnce, "  BLENDMODE BM_CUSTOM\n" + blendOnce, ""},
        {"  TEXTURE 0\n    FILE_NAME \"a.tga\"\n    FILE_NAME \"a.tga\"\n    MODE MODULATE\n    MODE MODULATE\n"
         "    MIN_FILTER LINEAR\n    MIN_FILTER LINEAR\n  END_OF_TEXTURE\n",
         "  TEXTURE 0\n    FILE_NAME \"a.tga\"\n    MODE MODULATE\n    MIN_FILTER LINEAR\n  END_OF_TEXTURE\n", ""},
        // Another value between: it goes, the first place holds the value kept.
        {"  BLENDMODE BM_NONE\n  BLENDMODE BM_DEFAULT\n  BLENDMODE BM_NONE\n", "  BLENDMODE BM_NONE\n",
         "repeated BLENDMODE line 4\n"},
        // The same value twice before another: both places go.
        {"  LIGHTMAP 1\n  LIGHTMAP 1\n  LIGHTMAP 2\n", "  LIGHTMAP 2\n", "repeated LIGHTMAP line 3 +1\n"},
    };
    for (const auto& c : cases) {
        const std::string head = "MATERIAL 0 \"m\"\n";
        const std::string tail = "END_OF_MATERIAL\nEND_OF_MATERIAL_LIST\n";
        // A material equal to the empty one is noted so, given once or twice.
        const std::string registration = Load(head + c.once + tail);
        ASSERT_NE(nullptr, Loaded(0)) << c.once;
        const int once = (*manager_->GetLoadedIds())[0];
        EXPECT_EQ(c.notes + registration, Load(head + c.twice + tail)) << c.twice;
        ASSERT_NE(nullptr, Loaded(0)) << c.twice;
        EXPECT_EQ(once, (*manager_->GetLoadedIds())[0]) << c.twice;
        manager_->DeleteAllUnusedMaterials();
    }
}

// The alpha function and reference with the alpha test off, and a blend block under a blend
// mode other than BM_CUSTOM, are read and used by nothing: the writer leaves them out.
TEST_F(MaterialListNotesTest, ValuesTheMaterialDoesNotUseAreLeftOutWhereTheyStood) {
    const struct {
        const char* body;  // the material's lines, from line 3 on
        const char* notes;
    } cases[] = {
        {"  ALPHATEST 0\n  ALPHAFUNC NEVER\n  ALPHAREF 0.1\n  TWO_SIDED\n", "unused value ALPHAFUNC line 4\nunused value ALPHAREF line 5\n"},
        {"  ALPHAFUNC LESS\n  ALPHATEST 1\n", ""},
        {"  BLENDMODE BM_DEFAULT\n  BLEND_PARAMS_BEGIN BLENDEQUATION MIN BLEND_PARAMS_END\n",
         "unused value BLEND_PARAMS_BEGIN line 4\n"},
        {"  BLEND_PARAMS_BEGIN BLENDEQUATION MIN BLEND_PARAMS_END\n  BLENDMODE BM_CUSTOM\n", ""},
    };
    for (const auto& c : cases) {
        const std::string list = "MATERIAL 0 \"m\"\n" + std::string(c.body) + "END_OF_MATERIAL\nEND_OF_MATERIAL_LIST\n";
        EXPECT_EQ(c.notes, Load(list)) << list;
        manager_->DeleteAllUnusedMaterials();
    }
    // One texture-coordinate set per texture: a second set goes with no texture.
    EXPECT_EQ("unused value REQUIRED_TEXCOORDS line 3\n",
              Load("MATERIAL 0 \"m\"\n  REQUIRED_TEXCOORDS 2 0 1\n" + ListTexture("a.tga") +
                   "END_OF_MATERIAL\nEND_OF_MATERIAL_LIST\n"));
    manager_->DeleteAllUnusedMaterials();
    EXPECT_EQ("", Load("MATERIAL 0 \"m\"\n  REQUIRED_TEXCOORDS 1 1\n" + ListTexture("a.tga") +
                       "END_OF_MATERIAL\nEND_OF_MATERIAL_LIST\n"));
}

// Registration reuses an equal material: a later one of the list, equal to an earlier one or to
// the empty material, is written as that one, under its name. The later one is noted at its
// MATERIAL line, under its own name (or its position, without one). One equal to the empty
// material is marked so in its place, for the model: whether it is noted as the empty material
// or as unused depends on its meshes.
TEST_F(MaterialListNotesTest, EqualMaterialIsLeftOutAtItsOwnEntry) {
    const std::string list =
        "MATERIAL 0 \"a\"\n  TWO_SIDED\nEND_OF_MATERIAL\n"            // line 2
        "MATERIAL 1 \"b\"\n  TWO_SIDED\nEND_OF_MATERIAL\n"            // line 5
        "MATERIAL 2 \"c\"\n  BLENDMODE BM_DEFAULT\nEND_OF_MATERIAL\n"  // line 8
        "MATERIAL 3 \"a\"\n  TWO_SIDED\nEND_OF_MATERIAL\n"            // line 11
        "MATERIAL 4 \"plain\"\nEND_OF_MATERIAL\n"                      // line 14
        "MATERIAL 5 \"\"\n  TWO_SIDED\nEND_OF_MATERIAL\n"             // line 16
        "END_OF_MATERIAL_LIST\n";
    EXPECT_EQ("equal material b line 5\nequal material a line 11\nequal material MATERIAL 5 line 16\n", Load(list));
    const std::vector<int> ids = Values(*manager_->GetLoadedIds());
    ASSERT_EQ(6u, ids.size());
    EXPECT_EQ(ids[0], ids[1]);
    EXPECT_NE(ids[0], ids[2]);
    EXPECT_EQ(ids[0], ids[3]);
    EXPECT_EQ(0, ids[4]);
    EXPECT_EQ(ids[0], ids[5]);
    EXPECT_STREQ("a", manager_->FindRecord(ids[1])->name.GetText());
    // Where each entry stood and the name it was read under, for the notes the model makes.
    const std::vector<SLoadedMaterialPlace>& places = manager_->GetLoadedPlaces();
    ASSERT_EQ(6u, places.size());
    EXPECT_EQ(5, LineOfText(vfs_.get(), "list.mdl", places[1].offset));
    EXPECT_STREQ("b", places[1].name.GetText());
    for (size_t i = 0; i < places.size(); ++i) EXPECT_EQ(i == 4, places[i].emptyMaterial) << i;
    manager_->DeleteUnusedMaterials();
    EXPECT_TRUE(manager_->GetLoadedPlaces().empty());

    // Different materials of one name are two materials: nothing is left out.
    EXPECT_EQ("", Load("MATERIAL 0 \"a\" TWO_SIDED END_OF_MATERIAL MATERIAL 1 \"a\" BLENDMODE BM_DEFAULT "
                       "END_OF_MATERIAL END_OF_MATERIAL_LIST"));
}

// What registration or the writer replaces with its own is left out, noted where it stood: an
// alpha test other than 0 and 1 (written 1), the environment that screen and multiply blending
// give the first texture, a texture's mipmap filter without mipmaps and a level of anisotropy
// between two steps. What is written reads back with nothing left out.
TEST_F(MaterialListNotesTest, ValuesWrittenOtherwiseAreLeftOutWhereTheyStood) {
    ExpectValuesWrittenOtherwiseNoted(*manager_);
}

// A sampler given with its descriptor shares an equal texture registered before as a
// material's texture does: written as that one, another spelling or a zero's sign goes, noted
// at the parameter's NAME. A sampler whose texture is its own, or written alike, loses nothing.
TEST_F(MaterialListNotesTest, ASamplerSharingAnEqualTextureIsNotedAtItsName) {
    std::vector<SParamDesc> stone(1);
    const int unit = 0;
    stone[0].Set("stoneMap", CProgramManager::PPS_value, CProgramManager::PPT_sampler2D, 1, &unit);
    progMan_->AddEffect("stone", false, stone);
    progMan_->SetTexAnimManager(texAnimMan_.get());  // the samplers' textures come from it
    // The sampler's NAME stands at line 13, after the lines first adds.
    const auto list = [](const char* first, const char* sampler) {
        return "MATERIAL 0 \"m\"\n  TEXTURE 0\n    FILE_NAME \"a.tga\"\n" + std::string(first) +
               "  END_OF_TEXTURE\nEND_OF_MATERIAL\nMATERIAL 1 \"n\"\n  PROGRAM\n    EFFECT \"stone\"\n    ENABLED\n"
               "    PARAMETERS_BEGIN\n      PARAMETER\n        NAME \"stoneMap\"\n        SEMANTIC VALUE\n"
               "        TYPE SAMPLER_2D\n        SIZE 1\n        DATA -1 " +
               sampler + " END_OF_TEXTURE\n      END_OF_PARAMETER\n    END_OF_PARAMETERS\n  END_OF_PROGRAM\n"
               "END_OF_MATERIAL\nEND_OF_MATERIAL_LIST\n";
    };
    const struct {
        const char* first;    // what the first material's texture adds to its file name
        const char* sampler;  // the sampler's descriptor
        bool noted;
    } cases[] = {
        {"", "FILE_NAME \"A.TGA\"", true},
        {"    TEX_ENV_COLOR 1 0 0 1\n", "FILE_NAME \"a.tga\" TEX_ENV_COLOR 1 -0 0 1", true},
        {"    TEX_ENV_COLOR 1 0 0 1\n", "FILE_NAME \"a.tga\" TEX_ENV_COLOR 1 0 0 1", false},
        {"", "FILE_NAME \"a.tga\" TEX_ENV_COLOR 1 -0 0 1", false},  // a texture of its own
    };
    for (const auto& c : cases) {
        const std::string text = list(c.first, c.sampler);
        const long long line = 13 + std::count(c.first, c.first + std::strlen(c.first), '\n');
        EXPECT_EQ(c.noted ? "replaced stoneMap line " + std::to_string(line) + "\n" : "", Load(text)) << text;
        // What is written reads back with nothing left out.
        nuk::CVector<int> positions = Ids(Values(*manager_->GetLoadedIds()));
        const std::string written = Save(false, [&](SaveStream* ss) { manager_->SaveMaterialList(ss, positions); });
        std::unique_ptr<LoadStream> back = Open(written, "back.mdl");
        ASSERT_EQ(0, manager_->LoadMaterialList(back.get())) << written;
        EXPECT_EQ("", input_notes::InputNotes(*back, vfs_.get(), "back.mdl")) << written;
        manager_->DeleteAllUnusedMaterials();
    }
}

TEST_F(MaterialListNotesTest, BinaryPlacesAreTheBytesOfTheKeywordIds) {
    // MATERIAL 0 "a" TWO_SIDED END_OF_MATERIAL, MATERIAL 1 "b" ALPHATEST 1 ALPHATEST 0 TWO_SIDED
    // END_OF_MATERIAL, END_OF_MATERIAL_LIST.
    const std::string first = BinId(1) + BinInt(0) + BinStr("a") + BinId(9) + BinId(3);
    const std::string secondHead = BinId(1) + BinInt(1) + BinStr("b");
    const std::string bytes = kListBinaryHeader + first + secondHead + BinId(30) + BinInt(1) + BinId(30) + BinInt(0) + BinId(9) + BinId(3) + BinId(2);
    std::unique_ptr<LoadStream> ls = Open(bytes, "list.bin");
    ASSERT_EQ(0, manager_->LoadMaterialList(ls.get())) << Messages();
    const long long second = static_cast<long long>(kListBinaryHeader.size() + first.size());
    const long long alphaTest = second + static_cast<long long>(secondHead.size());
    EXPECT_EQ("repeated ALPHATEST byte " + std::to_string(alphaTest) + "\nequal material b byte " +
                  std::to_string(second) + "\n",
              input_notes::InputNotes(*ls, vfs_.get(), "list.bin"));
    const std::vector<SLoadedMaterialPlace>& places = manager_->GetLoadedPlaces();
    ASSERT_EQ(2u, places.size());
    EXPECT_EQ(static_cast<long long>(kListBinaryHeader.size()), places[0].offset);
    EXPECT_EQ(second, places[1].offset);
}

// ---- Data-only list -----------------------------------------------------------------------------

class DummyListNotesTest : public material_test::MaterialTest {
protected:
    void SetUp() override {
        MaterialTest::SetUp();
        WriteTga("a.tga");
        WriteTga("b.tga");
        manager_ = std::make_unique<CDummyMaterialManager>(texMan_.get());
    }
    void TearDown() override {
        manager_.reset();
        MaterialTest::TearDown();
    }
    std::string Load(const std::string& text) {
        std::unique_ptr<LoadStream> ls = OpenText(text);
        EXPECT_EQ(0, manager_->LoadMaterialList(ls.get())) << text << Messages();
        return input_notes::InputNotes(*ls, vfs_.get(), "list.mdl");
    }
    const char* TextureOf(unsigned position) {
        const nuk::CVector<int>& ids = *manager_->GetLoadedIds();
        if (position >= ids.Size()) return nullptr;
        auto* material = static_cast<SDummyMaterial*>(manager_->GetMaterial(ids[position]));
        return material != nullptr ? material->textureFile.GetText() : nullptr;
    }

    std::unique_ptr<CDummyMaterialManager> manager_;
};

// A material holds one texture: the last FILE_NAME wins, in one block or over two.
TEST_F(DummyListNotesTest, FileNameGivenAgainIsLeftOutWhereItStoodAndTheLastWins) {
    EXPECT_EQ("repeated FILE_NAME line 4\n",
              Load("MATERIAL 0 \"m\"\n  TEXTURE 0\n    FILE_NAME \"a.tga\"\n    FILE_NAME \"b.tga\"\n"
                   "  END_OF_TEXTURE\nEND_OF_MATERIAL\nEND_OF_MATERIAL_LIST\n"));
    EXPECT_STREQ("b.tga", TextureOf(0));
    manager_->DeleteUnusedMaterials();
    // Over two blocks the earlier block goes whole.
    EXPECT_EQ("repeated TEXTURE line 3\n",
              Load("MATERIAL 0 \"n\"\n  TEXTURE 0\n    FILE_NAME \"b.tga\"\n  END_OF_TEXTURE\n"
                   "  TEXTURE 0\n    FILE_NAME \"a.tga\"\n  END_OF_TEXTURE\nEND_OF_MATERIAL\nEND_OF_MATERIAL_LIST\n"));
    EXPECT_STREQ("a.tga", TextureOf(0));
    manager_->DeleteUnusedMaterials();
    // A block without a FILE_NAME holds nothing the material keeps, before a name or after it.
    EXPECT_EQ("unused value TEXTURE line 3 +1\nunused value U_WRAP line 9\n",
              Load("MATERIAL 0 \"o\"\n  TEXTURE 0\n  END_OF_TEXTURE\n  TEXTURE 0\n    FILE_NAME \"a.tga\"\n"
                   "  END_OF_TEXTURE\n  TEXTURE 0\n    U_WRAP\n  END_OF_TEXTURE\nEND_OF_MATERIAL\nEND_OF_MATERIAL_LIST\n"));
    EXPECT_STREQ("a.tga", TextureOf(0));
}

// A FILE_NAME or a TEXTURE block given again with the name the material holds loses nothing.
TEST_F(DummyListNotesTest, FileNameGivenAgainAlikeLosesNothing) {
    const std::string a = "  TEXTURE 0\n    FILE_NAME \"a.tga\"\n  END_OF_TEXTURE\n";
    const struct {
        std::string body;  // the material's lines, from line 3 on
        const char* notes;
    } cases[] = {
        {"  TEXTURE 0\n    FILE_NAME \"a.tga\"\n    FILE_NAME \"a.tga\"\n  END_OF_TEXTURE\n", ""},
        {a + a, ""},
        // The second block ends with the name the first gave: only its own other name goes.
        {a + "  TEXTURE 0\n    FILE_NAME \"b.tga\"\n    FILE_NAME \"a.tga\"\n  END_OF_TEXTURE\n",
         "repeated FILE_NAME line 7\n"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.notes, Load("MATERIAL 0 \"m\"\n" + c.body + "END_OF_MATERIAL\nEND_OF_MATERIAL_LIST\n")) << c.body;
        EXPECT_STREQ("a.tga", TextureOf(0)) << c.body;
        manager_->DeleteAllUnusedMaterials();
    }
}

// The wraps and a unit other than 0 are read and kept by nothing.
TEST_F(DummyListNotesTest, WrapsAndAUnitOtherThanZeroAreLeftOut) {
    EXPECT_EQ("unused value TEXTURE line 3\nunused value U_WRAP line 5\nunused value V_WRAP line 5\n",
              Load("MATERIAL 0 \"m\"\n  TEXTURE 1\n    FILE_NAME \"a.tga\"\n    U_WRAP V_WRAP\n"
                   "  END_OF_TEXTURE\nEND_OF_MATERIAL\nEND_OF_MATERIAL_LIST\n"));
    EXPECT_STREQ("a.tga", TextureOf(0));
}

// Materials are shared by name. A later entry of a name with the same texture loses nothing
// but itself; with another texture (another spelling, or none) it is the material before it
// all the same, with that one's texture: its own goes, noted at its entry naming the texture,
// the entry and the material kept. A list before holds its materials too, and so does the
// manager its empty material.
TEST_F(DummyListNotesTest, NameGivenAgainIsTheMaterialBeforeItWithItsTexture) {
    const std::string stoneA = "MATERIAL 0 \"stone\"\n" + ListTexture("a.tga") + "END_OF_MATERIAL\n";  // line 2
    const struct {
        std::string earlier;  // a list read before, "" for none
        std::string list;
        const char* notes;
        std::vector<std::string> textures;  // of the entries, as the manager holds them
    } cases[] = {
        {"", stoneA + "MATERIAL 1 \"wood\"\nEND_OF_MATERIAL\nMATERIAL 2 \"stone\"\n" + ListTexture("a.tga") +
                 "END_OF_MATERIAL\nEND_OF_MATERIAL_LIST\n",
         "equal material stone line 9\n", {"a.tga", "", "a.tga"}},
        {"", stoneA + "MATERIAL 1 \"stone\"\n" + ListTexture("b.tga") + "END_OF_MATERIAL\nEND_OF_MATERIAL_LIST\n",
         "same name material b.tga of material 1 stone, as material 0 line 7\n", {"a.tga", "a.tga"}},
        {"", stoneA + "MATERIAL 1 \"stone\"\n" + ListTexture("A.TGA") + "END_OF_MATERIAL\nEND_OF_MATERIAL_LIST\n",
         "same name material A.TGA of material 1 stone, as material 0 line 7\n", {"a.tga", "a.tga"}},
        {"", stoneA + "MATERIAL 1 \"stone\"\nEND_OF_MATERIAL\nEND_OF_MATERIAL_LIST\n",
         "same name material no texture of material 1 stone, as material 0 line 7\n", {"a.tga", "a.tga"}},
        // The third entry is the first one again, with its texture: equal.
        {"", stoneA + "MATERIAL 1 \"stone\"\n" + ListTexture("b.tga") + "END_OF_MATERIAL\n" + "MATERIAL 2 \"stone\"\n" +
                 ListTexture("a.tga") + "END_OF_MATERIAL\nEND_OF_MATERIAL_LIST\n",
         "same name material b.tga of material 1 stone, as material 0 line 7\nequal material stone line 12\n",
         {"a.tga", "a.tga", "a.tga"}},
        {stoneA + "END_OF_MATERIAL_LIST\n", stoneA + "END_OF_MATERIAL_LIST\n", "", {"a.tga"}},
        {stoneA + "END_OF_MATERIAL_LIST\n",
         "MATERIAL 0 \"stone\"\n" + ListTexture("b.tga") + "END_OF_MATERIAL\nEND_OF_MATERIAL_LIST\n",
         "same name material b.tga of material 0 stone, as that of a list before line 2\n", {"a.tga"}},
        {"", "MATERIAL 0 \"empty material\"\nEND_OF_MATERIAL\nEND_OF_MATERIAL_LIST\n", "", {""}},
        // A texture that cannot be loaded is kept as read, named at its FILE_NAME; the entry
        // that is its material again is named as that alone.
        {"", "MATERIAL 0 \"stone\"\n" + ListTexture("nosuch.tga") + "END_OF_MATERIAL\nMATERIAL 1 \"stone\"\n" +
                 ListTexture("nosuch.tga") + "END_OF_MATERIAL\nEND_OF_MATERIAL_LIST\n",
         "kept texture nosuch.tga line 4\nequal material stone line 7\n", {"nosuch.tga", "nosuch.tga"}},
        {"", "MATERIAL 0 \"empty material\"\n" + ListTexture("a.tga") + "END_OF_MATERIAL\nEND_OF_MATERIAL_LIST\n",
         "same name material a.tga of material 0 empty material, as the empty material line 2\n", {""}},
    };
    for (const auto& c : cases) {
        std::vector<int> earlierIds;
        if (!c.earlier.empty()) {
            EXPECT_EQ("", Load(c.earlier));
            earlierIds = Values(*manager_->GetLoadedIds());
        }
        EXPECT_EQ(c.notes, Load(c.list)) << c.list;
        EXPECT_FALSE(Printed(MT_LOAD_ERROR, "both named")) << Messages();
        const std::vector<int> ids = Values(*manager_->GetLoadedIds());
        ASSERT_EQ(c.textures.size(), ids.size()) << c.list;
        for (unsigned i = 0; i < ids.size(); ++i) {
            EXPECT_STREQ(c.textures[i].c_str(), TextureOf(i)) << c.list << i;
        }
        // Every entry of a name is one material: the first of that name.
        for (unsigned i = 1; i < ids.size(); ++i) {
            const bool wood = i == 1 && c.list.find("wood") != std::string::npos;
            EXPECT_EQ(!wood, ids[0] == ids[i]) << c.list << i;
        }
        if (!earlierIds.empty()) {
            EXPECT_EQ(earlierIds[0], ids[0]) << c.list;
        }
        manager_->DeleteAllUnusedMaterials();
    }
}

TEST_F(DummyListNotesTest, BinaryPlacesAreTheBytesOfTheKeywordIds) {
    // MATERIAL 0 "a" END_OF_MATERIAL, MATERIAL 1 "a" END_OF_MATERIAL, END_OF_MATERIAL_LIST.
    const std::string entry0 = BinId(1) + BinInt(0) + BinStr("a") + BinId(3);
    const std::string entry1 = BinId(1) + BinInt(1) + BinStr("a") + BinId(3);
    std::unique_ptr<LoadStream> ls = Open(kListBinaryHeader + entry0 + entry1 + BinId(2), "list.bin");
    ASSERT_EQ(0, manager_->LoadMaterialList(ls.get())) << Messages();
    const long long second = static_cast<long long>(kListBinaryHeader.size() + entry0.size());
    EXPECT_EQ("equal material a byte " + std::to_string(second) + "\n", input_notes::InputNotes(*ls, vfs_.get(), "list.bin"));
    const std::vector<SLoadedMaterialPlace>& places = manager_->GetLoadedPlaces();
    ASSERT_EQ(2u, places.size());
    EXPECT_EQ(static_cast<long long>(kListBinaryHeader.size()), places[0].offset);
    EXPECT_EQ(second, places[1].offset);
}

}  // namespace
