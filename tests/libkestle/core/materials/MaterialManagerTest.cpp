/*
 * Registers material descriptions with a material manager and checks the ids, records, texture and
 * program references, and messages that come back. The fixture builds a new manager for each test
 * over a texture-animation manager and a program manager, without GL. Literal ids therefore depend
 * on the order of registration within a test: id 0 is the empty material and the first new
 * description gets 1. Registering takes no reference, so a test calls AddRefMaterial before it
 * releases a material.
 */
#include "libkestle/core/materials/MaterialManager.h"

#include <memory>
#include <string>
#include <vector>

#include "libkestle/core/materials/MaterialTestSupport.h"
#include "libkestle/core/shaders/ProgramManager.h"
#include "libkestle/core/stats/MemUsage.h"
#include "libkestle/core/texanim/TexAnimBasic.h"
#include "libkestle/core/texanim/TexAnimDesc.h"
#include "libkestle/core/texanim/TexAnimManager.h"

namespace {

class MaterialManagerTest : public material_test::FullMaterialTest {
protected:
    // A description that differs from every other number's, in a field the hash reads.
    std::unique_ptr<SMaterialDesc> Numbered(int n) {
        auto desc = Desc();
        desc->alphaTest = 1;
        // The divisor is a power of two, so the numbers used here convert exactly and no two
        // descriptions collapse into one: 1 gives 0.00006103515625 and 20000 gives 1.220703125.
        // With alphaTest set, even number 0 differs from the empty material.
        desc->alphaRef = float(n) / 16384.f;
        return desc;
    }
    // A fresh description against the texture manager.
    std::unique_ptr<SMaterialDesc> Desc(const char* name = "m") {
        auto desc = std::make_unique<SMaterialDesc>(texMan_.get());
        desc->name = name;
        return desc;
    }
    void AddTexture(SMaterialDesc& desc, const char* file) {
        // ntex is both the next free index and the count, so it is raised after the write. Nothing
        // here checks the array's capacity.
        desc.texDescs[desc.ntex].fileName = file;
        ++desc.ntex;
    }
    SMaterialRecord* Record(int id) { return manager_->FindRecord(id); }

};

TEST_F(MaterialManagerTest, TheEmptyMaterialIsIdZeroAndEqualDescriptionsShareOneMaterial) {
    ASSERT_NE(nullptr, Record(0));
    EXPECT_STREQ("empty material", Record(0)->name.GetText());
    auto desc = Desc("first");
    desc->twoSided = 1;
    EXPECT_EQ(1, manager_->AddMaterial(*desc));
    EXPECT_EQ(1, manager_->AddMaterial(*desc));
    // Two registrations leave the usage at 0: finding or making a material counts no user.
    EXPECT_EQ(0, Record(1)->usage);
    // Only the name differs: the material keeps its first name.
    auto renamed = Desc("second");
    renamed->twoSided = 1;
    EXPECT_EQ(1, manager_->AddMaterial(*renamed));
    EXPECT_STREQ("first", Record(1)->name.GetText());
    // An untouched description equals the empty material.
    auto plain = Desc("plain");
    EXPECT_EQ(0, manager_->AddMaterial(*plain));
}

TEST_F(MaterialManagerTest, NoReuseMaterialsStayPrivate) {
    auto desc = Desc();
    desc->alphaTest = 1;
    // The flag works both ways: such a description gets a new id even when an equal material
    // exists, and its material is not offered later to an equal description without the flag,
    // which is why c is new as well.
    desc->noReuse = 1;
    const int a = manager_->AddMaterial(*desc);
    const int b = manager_->AddMaterial(*desc);
    EXPECT_NE(a, b);
    desc->noReuse = 0;
    const int c = manager_->AddMaterial(*desc);
    EXPECT_NE(a, c);
    EXPECT_NE(b, c);
    EXPECT_EQ(c, manager_->AddMaterial(*desc));
}

TEST_F(MaterialManagerTest, MaterialsThatDifferInWhatIsWrittenBackStayApart) {
    WriteTga("t.tga");
    struct SCase {
        const char* what;
        void (*change)(SMaterialDesc&);
    };
    // Each case changes one thing against the base. The lambdas capture nothing, so they convert
    // to plain function pointers. The texture-coordinate case asks for set 1 for the first
    // texture, where the base has no entry.
    const SCase kCases[] = {
        {"lightmap", [](SMaterialDesc& d) { d.lightmap = 3; }},
        {"texture-coordinate sets", [](SMaterialDesc& d) { d.reqTexCoords.Insert(d.reqTexCoords.end(), 1, 1); }},
        {"colour", [](SMaterialDesc& d) { d.color.Set(1.f, 0.f, 0.f, 1.f); }},
        {"flags", [](SMaterialDesc& d) { d.flags |= MF_requiresColor; }},
        {"alpha reference", [](SMaterialDesc& d) { d.alphaRef = 0.25f; }},
        {"blend mode", [](SMaterialDesc& d) { d.blendMode = BM_default; }},
    };
    auto base = Desc();
    base->alphaTest = 1;
    AddTexture(*base, "t.tga");
    const int baseId = manager_->AddMaterial(*base);
    for (const SCase& c : kCases) {
        auto desc = Desc();
        desc->alphaTest = 1;
        AddTexture(*desc, "t.tga");
        c.change(*desc);
        const int id = manager_->AddMaterial(*desc);
        EXPECT_NE(baseId, id) << c.what;
        // Registering the same change twice must give one id; otherwise a description that never
        // matched anything would pass the check above too.
        EXPECT_EQ(id, manager_->AddMaterial(*desc)) << c.what;
    }
    // An explicit set 0 is what a missing entry means.
    auto zero = Desc();
    zero->alphaTest = 1;
    AddTexture(*zero, "t.tga");
    zero->reqTexCoords.Insert(zero->reqTexCoords.end(), 1, 0);
    EXPECT_EQ(baseId, manager_->AddMaterial(*zero));
}

TEST_F(MaterialManagerTest, ReleaseDeletesAtZeroAndFreedIdsComeBackAfterTheNeverUsedOnes) {
    EXPECT_FALSE(manager_->ReleaseMaterial(-1, true));
    // Material 0 outlives its last reference: the usage goes to 1 and back to 0, and the record
    // stays.
    manager_->AddRefMaterial(0);
    EXPECT_TRUE(manager_->ReleaseMaterial(0, true));
    EXPECT_NE(nullptr, Record(0));

    std::vector<int> ids;
    for (int i = 0; i < 3; ++i) ids.push_back(manager_->AddMaterial(*Numbered(i)));
    EXPECT_EQ((std::vector<int>{1, 2, 3}), ids);
    manager_->AddRefMaterial(2);
    // The usage drops from 1 to 0, which deletes the record at once; a second release of the now
    // free id answers false.
    EXPECT_TRUE(manager_->ReleaseMaterial(2, false));
    EXPECT_EQ(nullptr, Record(2));
    EXPECT_FALSE(manager_->ReleaseMaterial(2, false));

    int next = 0;
    // Id 2 is free during this loop but is passed over while never-used slots remain. Once 499 is
    // taken, the next registration falls back to 2.
    for (int i = 4; i < 500; ++i) next = manager_->AddMaterial(*Numbered(i));  // ids 4 .. 499
    EXPECT_EQ(499, next);
    EXPECT_EQ(2, manager_->AddMaterial(*Numbered(1000)));
    EXPECT_EQ(500u, manager_->GetSlotCount());
    // Every slot is taken now: the list grows by 100 and the next id is 500.
    EXPECT_EQ(500, manager_->AddMaterial(*Numbered(1001)));
    EXPECT_EQ(600u, manager_->GetSlotCount());
}

TEST_F(MaterialManagerTest, RegistrationPastTheLimitIsRefused) {
    // Id 0 already holds a slot, so registering numbers 1 up to the limit less one fills the
    // manager exactly, each number landing on the id of the same value. The assertion stops at the
    // first mismatch.
    for (unsigned i = 1; i < CMaterialManager::kMaxMaterials; ++i)
        ASSERT_EQ(static_cast<int>(i), manager_->AddMaterial(*Numbered(static_cast<int>(i))));
    EXPECT_EQ(CMaterialManager::kMaxMaterials, manager_->GetSlotCount());
    // The number must lie beyond those of the loop, or this would match an existing material
    // instead of asking for a new slot.
    auto extra = Numbered(20000);
    EXPECT_EQ(-1, manager_->AddMaterial(*extra));
    EXPECT_TRUE(Printed(MT_ERROR, "too many materials!\n"));
    EXPECT_EQ(CMaterialManager::kMaxMaterials, manager_->GetMaterialCount());
    // An equal material is still found.
    EXPECT_EQ(7, manager_->AddMaterial(*Numbered(7)));
    // Freeing one makes room again.
    manager_->AddRefMaterial(7);
    manager_->ReleaseMaterial(7, false);
    EXPECT_EQ(7, manager_->AddMaterial(*extra));
    // None of the materials left has a user, so all go but the empty one.
    manager_->DeleteAllUnusedMaterials();
    EXPECT_EQ(1u, manager_->GetMaterialCount());
}

TEST_F(MaterialManagerTest, QueriesAndColours) {
    auto screen = Desc();
    screen->blendMode = BM_screen;
    // Blending outranks the alpha test: with both set the transparency is 2, against 1 for the
    // alpha test alone and 0 for neither.
    screen->alphaTest = 1;
    const int id = manager_->AddMaterial(*screen);
    EXPECT_EQ(2, manager_->GetTransparency(id));
    EXPECT_EQ(BM_screen, manager_->IsBlended(id));
    // The description names just a mode; registration fills in the blend factors that belong to
    // it.
    ASSERT_NE(nullptr, Record(id)->blendParams);
    EXPECT_EQ(MGL_ONE_MINUS_DST_COLOR, Record(id)->blendParams->srcRGB);
    EXPECT_EQ(MGL_ONE, Record(id)->blendParams->dstAlpha);

    auto tested = Desc();
    tested->alphaTest = 1;
    tested->alphaFunc = MGL_LESS;
    const int testedId = manager_->AddMaterial(*tested);
    EXPECT_EQ(1, manager_->GetTransparency(testedId));
    EXPECT_TRUE(manager_->HasAlphaTest(testedId));
    EXPECT_EQ(MGL_LESS, manager_->GetAlphaFunc(testedId));
    EXPECT_EQ(0, manager_->GetTransparency(0));

    manager_->SetColor(0, 1.f, 0.f, 0.f, 1.f);
    EXPECT_EQ(1, RlsCount("Do not set color to material 0!"));
    // The refused call would have set green to 0, so a value of 1 shows that the colour was left
    // alone.
    EXPECT_EQ(1.f, manager_->GetColorPtr(0)[1]);
    manager_->SetColor(testedId, 0.5f, 0.25f, 0.f, 1.f);
    float out[4];
    manager_->GetColor(testedId, out);
    EXPECT_EQ(0.25f, out[1]);
    manager_->SetColor(77, 1.f, 1.f, 1.f, 1.f);
    EXPECT_EQ(1, RlsCount("IsMatIdValid(matId)"));

    manager_->SetMaterialName(testedId, "renamed");
    EXPECT_STREQ("renamed", Record(testedId)->name.GetText());
    manager_->SetMaterialName(77, "x");
    EXPECT_EQ(1, RlsCount("Unknown material id: 77"));

    CMemUsageList list;
    manager_->GetMemUsage(list);
    ASSERT_EQ(1u, list.Size());
}

TEST_F(MaterialManagerTest, CustomBlendingWithoutParametersBlendsWithTheDefaults) {
    auto custom = Desc();
    custom->blendMode = BM_custom;
    const int id = manager_->AddMaterial(*custom);
    ASSERT_NE(nullptr, Record(id)->blendParams);
    // Parameters exist even when the description gave none, and they equal a default-constructed
    // set.
    EXPECT_TRUE(Record(id)->blendParams->IsEqual(SBlendParams()));
}

TEST_F(MaterialManagerTest, TexturesAndDescriptionsRoundTrip) {
    WriteTga("a.tga");
    WriteTga("b.tga");
    auto desc = Desc("two");
    AddTexture(*desc, "a.tga");
    AddTexture(*desc, "b.tga");
    desc->texDescs[1].texParams.u_wrap = 1;
    desc->reqTexCoords.Insert(desc->reqTexCoords.end(), 1, 0);
    desc->reqTexCoords.Insert(desc->reqTexCoords.end(), 1, 1);
    const int id = manager_->AddMaterial(*desc);
    EXPECT_EQ(2, manager_->GetTextureCount(id));
    EXPECT_EQ(1, manager_->GetTextureUWrap(id, 1));
    EXPECT_EQ(manager_->GetTextureUWrap(id, 1), manager_->GetTextureUWrap2(id, 1));
    EXPECT_GE(manager_->GetTextureId(id, 0), 0);
    // The material has two textures, so index 5 is out of range and gives -1.
    EXPECT_EQ(-1, manager_->GetTextureId(id, 5));

    auto back = Desc();
    ASSERT_TRUE(manager_->GetMaterialDesc(*back, id));
    EXPECT_EQ(2, back->ntex);
    EXPECT_STREQ("b.tga", back->texDescs[1].fileName.GetText());
    // The rebuilt description finds the material it came from, so nothing that equality looks at
    // was lost on the way.
    EXPECT_EQ(id, manager_->AddMaterial(*back));
    EXPECT_FALSE(manager_->GetMaterialDesc(*back, 99));

    // The two textures are shared with another material and released with the last one.
    auto other = Desc("other");
    AddTexture(*other, "a.tga");
    const int otherId = manager_->AddMaterial(*other);
    // Both materials name a.tga with the same parameters and share one entry, giving 2 instead of
    // 3. Releasing the first material then frees b.tga alone, and releasing the second frees
    // a.tga.
    EXPECT_EQ(2u, texAnimMan_->GetSharedCount());
    manager_->AddRefMaterial(id);
    manager_->ReleaseMaterial(id, false);
    EXPECT_EQ(1u, texAnimMan_->GetSharedCount());
    manager_->AddRefMaterial(otherId);
    manager_->ReleaseMaterial(otherId, false);
    EXPECT_EQ(0u, texAnimMan_->GetSharedCount());
}

TEST_F(MaterialManagerTest, EffectsTakePartInEqualityAndGiveTheirProgramBack) {
    const int general = progMan_->AddEffect("general", false, {});
    const int other = progMan_->AddEffect("other", false, {});
    auto desc = Desc();
    desc->enabledEffects = {general, general};
    desc->disabledEffects = {other, general};
    // AddMaterial rewrites the caller's effect lists: {general, general} becomes {general}, and
    // {other, general} loses general because it is enabled. The two ids left over are the two
    // togglables.
    const int id = manager_->AddMaterial(*desc);
    // Normalised: sorted, unique, enabled ids removed from the disabled ones.
    EXPECT_EQ((std::vector<int>{general}), desc->enabledEffects);
    EXPECT_EQ((std::vector<int>{other}), desc->disabledEffects);
    ASSERT_NE(-1, Record(id)->programId);
    EXPECT_EQ(2u, Record(id)->togglables.size());
    EXPECT_EQ(id, manager_->AddMaterial(*desc));

    auto without = Desc();
    without->enabledEffects = {general};
    // A disabled effect counts in equality: leaving out the other effect makes a different
    // material.
    EXPECT_NE(id, manager_->AddMaterial(*without));
    auto none = Desc();
    EXPECT_EQ(0, manager_->AddMaterial(*none));

    // The program id is copied first because the record is gone after the deletion. The material
    // holds its program even while its own usage is 0, and gives it back when deleted.
    const int program = Record(id)->programId;
    EXPECT_GT(progMan_->GetProgramUsage(program), 0);
    manager_->DeleteAllUnusedMaterials();
    EXPECT_EQ(0, progMan_->GetProgramUsage(program));
}

TEST_F(MaterialManagerTest, DestructionReportsTheMaterialsStillUsed) {
    auto desc = Desc("kept");
    desc->twoSided = 1;
    const int id = manager_->AddMaterial(*desc);
    manager_->AddRefMaterial(id);
    auto unused = Desc("unused");
    unused->alphaTest = 1;
    manager_->AddMaterial(*unused);
    manager_->AddRefMaterial(0);
    // Destroying the manager here, before TearDown, lets the test read what the destructor
    // reports: the named material with its usage, and material 0 separately.
    manager_.reset();
    EXPECT_TRUE(Printed(MT_WARNING, "material: \"kept\" still has usage 1\n"));
    EXPECT_FALSE(Printed(MT_WARNING, "unused"));
    EXPECT_EQ(1, RlsCount("material 0 usage should be 0 now!\n"));
    EXPECT_EQ(1, RlsCount("some materials are still used!\n"));

    // Clearing the earlier reports makes the final count cover the second manager alone. Its one
    // material has no user, so destruction reports nothing.
    reports_.Clear();
    manager_ = std::make_unique<CMaterialManager>(texAnimMan_.get(), progMan_.get());
    manager_->AddMaterial(*unused);
    manager_.reset();
    EXPECT_EQ(0, AllRls());
}

}  // namespace
