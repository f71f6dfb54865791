/*
 * Exercises the dummy material manager through its public calls: adding, reference counting,
 * loading and saving lists, limits and destruction. The fixture builds a fresh manager over the
 * base fixture's texture manager for each test. Ids run downwards from -2, the built-in empty
 * material, so the material at index n has id -2 - n and the first one added is -3. Lists enter
 * through in-memory streams and leave as text or binary, and reports are checked by counting or
 * finding their exact wording.
 */
#include "libkestle/core/materials/DummyMaterialManager.h"

#include <memory>
#include <string>
#include <vector>

#include "libkestle/core/materials/MaterialTestSupport.h"

namespace {

using material_test::Bytes;
using material_test::Ids;
using material_test::Values;

class DummyMaterialManagerTest : public material_test::MaterialTest {
protected:
    void SetUp() override {
        MaterialTest::SetUp();
        manager_ = std::make_unique<CDummyMaterialManager>(texMan_.get());
    }
    // The manager was given a raw pointer to the base fixture's texture manager, so it is
    // destroyed before the base tears down.
    void TearDown() override {
        manager_.reset();
        MaterialTest::TearDown();
    }
    // Returns the loader's own result: 0 for a list read to its end, -1 for a failed one. The
    // stream lives only for this call, so tests look at the manager afterwards, not at the stream.
    int Load(const std::string& text) {
        std::unique_ptr<LoadStream> ls = OpenText(text);
        return manager_->LoadMaterialList(ls.get());
    }
    bool Debug(const std::string& text) const { return Printed(MT_DEBUG, text); }

    std::unique_ptr<CDummyMaterialManager> manager_;
};

TEST_F(DummyMaterialManagerTest, IdsCountDownAndMaterialsAreSharedByName) {
    EXPECT_EQ(1u, manager_->GetMaterialCount());
    EXPECT_TRUE(manager_->IsMatIdValid(-2));
    EXPECT_EQ(-3, manager_->AddDummyMaterial("stone", ""));
    EXPECT_TRUE(Debug("adding dummy material stone\n"));
    // The texture is not compared: the first material of a name is the one.
    EXPECT_EQ(-3, manager_->AddDummyMaterial("stone", "other.tga"));
    EXPECT_TRUE(Debug("reusing dummy material stone\n"));
    // Names are compared with case, so "Stone" is a new material and takes the next id down.
    EXPECT_EQ(-4, manager_->AddDummyMaterial("Stone", ""));
    // The name of the built-in material finds it again instead of adding a second one.
    EXPECT_EQ(-2, manager_->AddDummyMaterial("empty material", ""));
    EXPECT_EQ(0, manager_->GetTextureCount(-3));
    // Null is expected here even though the manager was constructed with a texture manager.
    EXPECT_EQ(nullptr, manager_->GetTextureManager());
}

TEST_F(DummyMaterialManagerTest, ReleaseDeletesOnlyWhenAskedAndNeverTheEmptyMaterial) {
    // The usage goes 0, 1, 0 (kept, because deletion was not asked for), 1, 0 (deleted). After
    // that the id is invalid and a further release fails.
    const int id = manager_->AddDummyMaterial("a", "");
    ASSERT_TRUE(manager_->AddRefMaterial(id));
    EXPECT_TRUE(manager_->ReleaseMaterial(id, false));
    EXPECT_TRUE(manager_->IsMatIdValid(id));  // usage 0, kept
    ASSERT_TRUE(manager_->AddRefMaterial(id));
    EXPECT_TRUE(manager_->ReleaseMaterial(id, true));
    EXPECT_FALSE(manager_->IsMatIdValid(id));
    EXPECT_FALSE(manager_->ReleaseMaterial(id, true));

    // Taking a use of the empty material succeeds but is reported, and a release that asks for
    // deletion still leaves it in place.
    EXPECT_TRUE(manager_->AddRefMaterial(-2));
    EXPECT_EQ(1, RlsCount("huh? dummy material 0!?! - ze by NO_MATERIAL_REF?\n"));
    EXPECT_TRUE(manager_->ReleaseMaterial(-2, true));
    EXPECT_TRUE(manager_->IsMatIdValid(-2));
    EXPECT_FALSE(manager_->ReleaseMaterial(-1, true));
    EXPECT_FALSE(manager_->ReleaseMaterial(0, true));
    EXPECT_FALSE(manager_->AddRefMaterial(-50));
    EXPECT_EQ(1, RlsCount("IsMatIdValid(matId)"));
}

TEST_F(DummyMaterialManagerTest, ColoursAreReportedAndPrepareOnlyAddsNormals) {
    const int id = manager_->AddDummyMaterial("plain", "");
    manager_->SetColor(id, 1.f, 0.f, 0.f, 1.f);
    EXPECT_EQ(nullptr, manager_->GetColorPtr(id));
    // The sentinel 7 shows that GetColor leaves the caller's array untouched.
    float out[4] = {7.f, 7.f, 7.f, 7.f};
    manager_->GetColor(id, out);
    EXPECT_EQ(7.f, out[0]);
    EXPECT_EQ(3, RlsCount("this is dummy material!\n"));

    // The state is both input and output: the position bit passed in must survive and the normal
    // bit is added. The texture set entries start at -1 so that a write to the first would show.
    unsigned state = VAS_position;
    int sets[kMaterialTextureUnits];
    for (int& s : sets) s = -1;
    EXPECT_EQ(0, manager_->PrepareMaterial(id, 0, &state, sets, nullptr));
    EXPECT_EQ(unsigned(VAS_position | VAS_normal), state);
    EXPECT_EQ(-1, sets[0]);
    EXPECT_EQ(0, manager_->UnPrepareMaterial(id, 0));
}

TEST_F(DummyMaterialManagerTest, ListIsReadWithObsoleteKeywordsAndTheLastFileNameWins) {
    // Only b.tga exists on disk, so a valid texture id below proves that the last file name was
    // the one loaded.
    WriteTga("b.tga");
    const std::string list =
        "MATERIAL 7 \"first\"\r\n"
        "  AMBIENT_COLOR 0.1 0.2 0.3\r\n"
        "  SPECULAR_LEVEL 4\r\n"
        "  TEXTURE 0\r\n"
        "    FILE_NAME \"a.tga\" U_WRAP V_WRAP FILE_NAME \"b.tga\"\r\n"
        "  END_OF_TEXTURE\r\n"
        "END_OF_MATERIAL\r\n"
        "MATERIAL 9 \"second\" END_OF_MATERIAL\r\n"
        "MATERIAL 0 \"first\" END_OF_MATERIAL\r\n"
        "END_OF_MATERIAL_LIST\r\n";
    ASSERT_EQ(0, Load(list));
    // The numbers in the file (7, 9, 0) play no part in the ids. The third record reuses "first",
    // so -3 appears twice, and its lack of a texture does not clear the one already set.
    EXPECT_EQ((std::vector<int>{-3, -4, -3}), Values(*manager_->GetLoadedIds()));
    EXPECT_EQ(2, RlsCount("obsolete format: \"list.mdl\"\n"));
    auto* first = static_cast<SDummyMaterial*>(manager_->GetMaterial(-3));
    ASSERT_NE(nullptr, first);
    EXPECT_STREQ("b.tga", first->textureFile.GetText());
    ASSERT_NE(-1, first->textureId);
    EXPECT_STREQ("b.tga", texMan_->GetTextureName(first->textureId));

    // Nothing took a use: the sweep deletes both loaded materials and the texture's use.
    EXPECT_TRUE(manager_->DeleteUnusedMaterials());
    EXPECT_EQ(1u, manager_->GetMaterialCount());
    EXPECT_EQ(0u, manager_->GetLoadedIds()->Size());
}

TEST_F(DummyMaterialManagerTest, ListIsWrittenByteForByteInBothForms) {
    WriteTga("wall.tga");
    const int wall = manager_->AddDummyMaterial("wall", "wall.tga");
    const int bare = manager_->AddDummyMaterial("bare", "");
    // A texture that cannot be loaded keeps its name in the written list.
    const int lost = manager_->AddDummyMaterial("lost", "missing.tga");
    nuk::CVector<int> ids = Ids({bare, wall, bare, -2, lost});
    const std::string text = SaveText([&](SaveStream* ss) { EXPECT_EQ(0, manager_->SaveMaterialList(ss, ids)); });
    // Saving rewrites the ids in place to positions in the written list, numbered by first
    // appearance: bare is 0, wall 1, the repeated bare 0 again, the empty material 2 and lost 3.
    // The repeat is written only once.
    EXPECT_EQ((std::vector<int>{0, 1, 0, 2, 3}), Values(ids));
    EXPECT_EQ(
        "  MATERIAL 0 \"bare\"\r\n"
        "  END_OF_MATERIAL\r\n"
        "  MATERIAL 1 \"wall\"\r\n"
        "  TEXTURE 0\r\n"
        "    FILE_NAME \"wall.tga\"\r\n"
        "  END_OF_TEXTURE\r\n"
        "  END_OF_MATERIAL\r\n"
        "  MATERIAL 2 \"empty material\"\r\n"
        "  END_OF_MATERIAL\r\n"
        "  MATERIAL 3 \"lost\"\r\n"
        "  TEXTURE 0\r\n"
        "    FILE_NAME \"missing.tga\"\r\n"
        "  END_OF_TEXTURE\r\n"
        "  END_OF_MATERIAL\r\n"
        "END_OF_MATERIAL_LIST\r\n",
        text);

    // The ids vector now holds list positions rather than material ids, so the binary save starts
    // from a new one.
    nuk::CVector<int> one = Ids({wall});
    const std::string binary = Save(true, [&](SaveStream* ss) { manager_->SaveMaterialList(ss, one); });
    EXPECT_EQ(Bytes("#!BIN#LIST#\0"
                    "\x01\x00" "\x00\x00\x00\x00" "wall\0"
                    "\x04\x00" "\x00\x00\x00\x00"
                    "\x05\x00" "wall.tga\0"
                    "\x08\x00"
                    "\x03\x00"
                    "\x02\x00"),
              binary);

    // Read back, twice: the same materials, found by name, and each read lists only its own.
    for (int pass = 0; pass < 2; ++pass) {
        std::unique_ptr<LoadStream> ls = Open(binary);
        ASSERT_EQ(0, manager_->LoadMaterialList(ls.get()));
        EXPECT_EQ((std::vector<int>{wall}), Values(*manager_->GetLoadedIds()));
    }
    EXPECT_TRUE(Debug("reusing dummy material wall\n"));
}

TEST_F(DummyMaterialManagerTest, GrammarErrorsFailTheLoadAndKeepWhatWasComplete) {
    struct SCase {
        const char* text;
        const char* report;
    };
    // Each text completes "ok" and then breaks off. The report quotes the word the reader stopped
    // at, which is empty when the input ran out, as with DIFFUSE_COLOR given two values and then
    // nothing.
    const SCase kCases[] = {
        {"MATERIAL 0 \"ok\" END_OF_MATERIAL BOGUS", "error in dummy material list before \"BOGUS\"\nModel: \"list.mdl\"\n"},
        {"MATERIAL 0 \"ok\" END_OF_MATERIAL MATERIAL 1 \"x\" TWO_SIDED",
         "error in dummy material before \"TWO_SIDED\"\nModel: \"list.mdl\"\n"},
        {"MATERIAL 0 \"ok\" END_OF_MATERIAL MATERIAL 1 \"x\" TEXTURE 0 MODE", "error in dummy material before \"MODE\"\nModel: \"list.mdl\"\n"},
        // The end of the input inside each loop.
        {"MATERIAL 0 \"ok\" END_OF_MATERIAL", "error in dummy material list before \"\"\nModel: \"list.mdl\"\n"},
        {"MATERIAL 0 \"ok\" END_OF_MATERIAL MATERIAL 1 \"x\" TEXTURE 0 FILE_NAME",
         "error in dummy material before \"\"\nModel: \"list.mdl\"\n"},
        {"MATERIAL 0 \"ok\" END_OF_MATERIAL MATERIAL 1 \"x\" DIFFUSE_COLOR 1 2",
         "error in dummy material before \"\"\nModel: \"list.mdl\"\n"},
    };
    for (const SCase& c : kCases) {
        // A new manager makes "ok" come out as -3 in each case. Reports are cleared after the
        // swap, so anything the old manager said while being destroyed is not counted.
        manager_ = std::make_unique<CDummyMaterialManager>(texMan_.get());
        reports_.Clear();
        EXPECT_EQ(-1, Load(c.text)) << c.text;
        EXPECT_EQ(1, RlsCount(c.report)) << c.text;
        // The half-read "x" is not among the loaded ids, only the finished "ok".
        EXPECT_EQ((std::vector<int>{-3}), Values(*manager_->GetLoadedIds())) << c.text;
        EXPECT_TRUE(manager_->DeleteUnusedMaterials());
    }
}

TEST_F(DummyMaterialManagerTest, TheListStopsGrowingAtItsLimit) {
    char name[16];
    int last = 0;
    // The count starts at 1 because the empty material fills one of the places. Material m1 gets
    // -3 and mN gets -2 - N, so with a limit of 4 the last would be m3 with -5.
    for (unsigned i = 1; i < CDummyMaterialManager::kMaxMaterials; ++i) {
        std::snprintf(name, sizeof name, "m%u", i);
        last = manager_->AddDummyMaterial(name, "");
    }
    EXPECT_EQ(-2 - int(CDummyMaterialManager::kMaxMaterials - 1), last);
    EXPECT_EQ(-1, manager_->AddDummyMaterial("one too many", ""));
    EXPECT_EQ(1, RlsCount("too many dummy materials!"));
    EXPECT_EQ(CDummyMaterialManager::kMaxMaterials, manager_->GetMaterialCount());
    // A list that would need another material fails instead of losing it.
    EXPECT_EQ(-1, Load("MATERIAL 0 \"new\" END_OF_MATERIAL END_OF_MATERIAL_LIST"));
    // No material here was given a use, so the sweep leaves just the empty one.
    manager_->DeleteAllUnusedMaterials();
    EXPECT_EQ(1u, manager_->GetMaterialCount());
}

TEST_F(DummyMaterialManagerTest, DestructionReportsWhatIsStillUsed) {
    const int used = manager_->AddDummyMaterial("held", "");
    manager_->AddDummyMaterial("dropped", "");
    manager_->AddRefMaterial(used);
    // This use of the empty material causes the "material 0" report at destruction, while "held"
    // accounts for the other. "dropped" has no use and adds no report of its own.
    manager_->AddRefMaterial(-2);
    manager_.reset();
    EXPECT_EQ(1, RlsCount("material 0 usage should be 0 now!\n"));
    EXPECT_EQ(1, RlsCount("some dummy materials are still used!\n"));

    // A clean shutdown reports nothing.
    reports_.Clear();
    manager_ = std::make_unique<CDummyMaterialManager>(texMan_.get());
    manager_->AddDummyMaterial("unused", "");
    manager_.reset();
    EXPECT_EQ(0, AllRls());
}

}  // namespace
