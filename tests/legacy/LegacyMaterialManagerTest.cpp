// The older material manager without GL: its reader's required-colour flags, materials whose
// samplers name textures they do not have, parameter values registered by the material code,
// and the effect the older particle code gives its billboard materials.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "legacy/LegacyMaterialTestSupport.h"
#include "libkestle/core/particles/Particle.h"
#include "libkestle/core/particles/ParticleManager.h"
#include "libkestle/core/texanim/TexAnimManager.h"
#include "support/InputNotes.h"

namespace {

using material_test::Values;

class LegacyMaterialManagerTest : public legacy_material_test::LegacyMaterialTest {
protected:
    // Registers an effect with one sampler parameter of the given default texture index.
    int AddSamplerEffect(const char* effect, const char* sampler, int texIndex) {
        std::vector<SParamDesc> values(1);
        values[0].Set(sampler, CProgramManager::PPS_value, CProgramManager::PPT_sampler2D, 1, &texIndex);
        return progMan_->RegisterEffect(effect, values);
    }
    std::vector<int> Load(const std::string& list) {
        std::unique_ptr<LoadStream> ls = OpenText(list);
        EXPECT_EQ(0, manager_->LoadMaterialList(ls.get())) << Messages();
        return Values(*manager_->GetLoadedIds());
    }

};

TEST_F(LegacyMaterialManagerTest, RequiresColorSetsTheOlderFormsOwnFlagsAndIsWrittenBack) {
    SLegacyMaterialDesc desc(texMan_.get());
    std::unique_ptr<LoadStream> ls = OpenText("REQUIRES_COLOR TWO_SIDED END_OF_MATERIAL");
    ASSERT_EQ(0, manager_->ReadMaterial(ls.get(), desc));
    EXPECT_EQ(3, desc.requiredColor);
    EXPECT_EQ(unsigned(MF_reset), desc.flags);

    const std::vector<int> ids = Load("MATERIAL 0 \"coloured\" REQUIRES_COLOR TWO_SIDED END_OF_MATERIAL "
                                      "MATERIAL 1 \"plain\" TWO_SIDED END_OF_MATERIAL END_OF_MATERIAL_LIST");
    ASSERT_EQ(2u, ids.size());
    EXPECT_NE(ids[0], ids[1]);
    EXPECT_EQ(unsigned(MF_reset | MF_requiresColor), manager_->FindRecord(ids[0])->flags);
    EXPECT_EQ(unsigned(MF_reset), manager_->FindRecord(ids[1])->flags);
    nuk::CVector<int> written = material_test::Ids(ids);
    const std::string text = SaveText([&](SaveStream* ss) { manager_->SaveMaterialList(ss, written); });
    EXPECT_NE(std::string::npos, text.find("  MATERIAL 0 \"coloured\"\r\n    TWO_SIDED\r\n    REQUIRES_COLOR\r\n"))
        << text;
    EXPECT_EQ(text.find("REQUIRES_COLOR"), text.rfind("REQUIRES_COLOR")) << text;
}

// A gloss map whose sampler names texture 1 of a material that has only texture 0 cannot be
// resolved; the material still finds itself when the same list is read again, in the same
// manager, as read and as written.
TEST_F(LegacyMaterialManagerTest, MaterialWithAnUnresolvableSamplerIsReadAgainAsItself) {
    AddSamplerEffect("glossMap", "glossTex", 1);
    const std::string list = "MATERIAL 0 \"gloss\" TEXTURE 0 FILE_NAME \"a.tga\" END_OF_TEXTURE "
                             "PROGRAM EFFECT \"glossMap\" ENABLED END_OF_PROGRAM END_OF_MATERIAL "
                             "END_OF_MATERIAL_LIST";
    const std::vector<int> first = Load(list);
    ASSERT_EQ(1u, first.size());
    EXPECT_GE(RlsCount("invalid texAnim index: 1!\n"), 1);
    const unsigned count = manager_->GetMaterialCount();
    EXPECT_EQ(first, Load(list));
    nuk::CVector<int> ids = material_test::Ids(first);
    const std::string binary = Save(true, [&](SaveStream* ss) { manager_->SaveMaterialList(ss, ids); });
    std::unique_ptr<LoadStream> ls = Open(binary, "list.bin");
    ASSERT_EQ(0, manager_->LoadMaterialList(ls.get()));
    EXPECT_EQ(first, Values(*manager_->GetLoadedIds()));
    EXPECT_EQ(count, manager_->GetMaterialCount());
}

TEST_F(LegacyMaterialManagerTest, ValueRegisteredTwiceIsReportedAndKeepsItsId) {
    SParamDesc value;
    value.Set("shine", CProgramManager::PPS_color, CProgramManager::PPT_floatVec4, 1, nullptr);
    EXPECT_TRUE(progMan_->RegisterParamValue(value));
    const int id = value.id;
    EXPECT_NE(-1, id);
    EXPECT_EQ(0, RlsCount("pp->id == -1"));
    EXPECT_TRUE(progMan_->RegisterParamValue(value));
    EXPECT_EQ(1, RlsCount("pp->id == -1"));
    EXPECT_EQ(id, value.id);

    SParamDesc other;
    other.Set("shine", CProgramManager::PPS_color, CProgramManager::PPT_float, 1, nullptr);
    EXPECT_FALSE(progMan_->RegisterParamValue(other));  // the name is taken with other settings
    EXPECT_EQ(-1, other.id);
}

// Each texture stays at its slot, a gap before it included. What would replace or drop what
// an earlier entry of the material held fails the list: a slot given twice, side by side or
// with the PROGRAM section between the two blocks, and a parameter given again with another
// value.
TEST_F(LegacyMaterialManagerTest, TexturesStayAtTheirSlotsAndRepeatsThatWouldDropDataFail) {
    WriteTga("b.tga");
    const std::vector<int> ids = Load("MATERIAL 0 \"gap\" TEXTURE 0 FILE_NAME \"a.tga\" END_OF_TEXTURE "
                                      "TEXTURE 2 FILE_NAME \"b.tga\" END_OF_TEXTURE END_OF_MATERIAL "
                                      "END_OF_MATERIAL_LIST");
    ASSERT_EQ(1u, ids.size());
    nuk::CVector<int> written = material_test::Ids(ids);
    const std::string text = SaveText([&](SaveStream* ss) { manager_->SaveMaterialList(ss, written); });
    EXPECT_NE(std::string::npos, text.find("TEXTURE 2\r\n      FILE_NAME \"b.tga\"\r\n")) << text;
    EXPECT_EQ(std::string::npos, text.find("TEXTURE 1")) << text;

    std::vector<SParamDesc> values(1);
    const float white[4] = {1, 1, 1, 1};
    values[0].Set("shine", CProgramManager::PPS_color, CProgramManager::PPT_floatVec4, 1, white);
    progMan_->RegisterEffect("shineMap", values);
    const std::string shine = "PARAMETER NAME \"shine\" SEMANTIC COLOR TYPE FLOAT_VEC4 SIZE 1 DATA ";
    const struct {
        std::string body;
        const char* report;
    } kCases[] = {
        {"TEXTURE 0 FILE_NAME \"a.tga\" END_OF_TEXTURE TEXTURE 0 FILE_NAME \"b.tga\" END_OF_TEXTURE",
         "TEXTURE 0 given twice"},
        {"TEXTURE 0 FILE_NAME \"a.tga\" END_OF_TEXTURE PROGRAM EFFECT \"shineMap\" ENABLED END_OF_PROGRAM "
         "TEXTURE 0 FILE_NAME \"b.tga\" END_OF_TEXTURE",
         "TEXTURE 0 given twice"},
        {"PROGRAM EFFECT \"shineMap\" ENABLED PARAMETERS_BEGIN " + shine + "0.5 0.5 0.5 1 END_OF_PARAMETER " + shine +
             "0.9 0.1 0.2 1 END_OF_PARAMETER END_OF_PARAMETERS END_OF_PROGRAM",
         "parameter \"shine\" given twice with another value"},
    };
    for (const auto& c : kCases) {
        console_.messages.clear();
        std::unique_ptr<LoadStream> ls =
            OpenText("MATERIAL 0 \"twice\" " + c.body + " END_OF_MATERIAL END_OF_MATERIAL_LIST");
        EXPECT_EQ(-1, manager_->LoadMaterialList(ls.get())) << c.body;
        EXPECT_TRUE(Printed(MT_LOAD_ERROR, std::string(c.report) + " in material list\nModel: \"list.mdl\"\n"))
            << c.body << "\n" << Messages();
    }
    manager_->DeleteAllUnusedMaterials();
}

// What the older reader leaves out it notes as the engine's reader does, where the word left
// out stands: a keyword given again, a value the material does not use (one warning for each
// word, the later places counted), a material equal to one before it.
TEST_F(LegacyMaterialManagerTest, WhatTheReaderLeavesOutIsNotedWhereItStands) {
    std::unique_ptr<LoadStream> ls = OpenText(
        "MATERIAL 0 \"a\"\n  TWO_SIDED\n  ALPHATEST 1\n  ALPHATEST 0\n  ALPHAFUNC LESS\nEND_OF_MATERIAL\n"  // 2-7
        "MATERIAL 1 \"b\"\n  TWO_SIDED\n  ALPHAFUNC NEVER\nEND_OF_MATERIAL\n"                           // 8-11
        "MATERIAL 2 \"c\"\n  BLENDMODE BM_DEFAULT\n  BLENDMODE BM_CUSTOM\nEND_OF_MATERIAL\n"               // 12-15
        "END_OF_MATERIAL_LIST\n");
    ASSERT_EQ(0, manager_->LoadMaterialList(ls.get())) << Messages();
    EXPECT_EQ("repeated ALPHATEST line 4\nunused value ALPHAFUNC line 6 +1\nequal material b line 8\n"
              "repeated BLENDMODE line 13\n",
              input_notes::InputNotes(*ls, vfs_.get(), "list.mdl"));
    const std::vector<int> ids = Values(*manager_->GetLoadedIds());
    ASSERT_EQ(3u, ids.size());
    EXPECT_EQ(ids[0], ids[1]);
    EXPECT_EQ(BM_custom, manager_->FindRecord(ids[2])->blendMode);
    ASSERT_EQ(3u, manager_->GetLoadedPlaces().size());
    EXPECT_EQ(12, LineOfText(vfs_.get(), "list.mdl", manager_->GetLoadedPlaces()[2].offset));
    EXPECT_STREQ("c", manager_->GetLoadedPlaces()[2].name.GetText());
    manager_->DeleteUnusedMaterials();
}

// The older reader notes nothing of a keyword given again with the value it held.
TEST_F(LegacyMaterialManagerTest, KeywordGivenAgainAlikeIsNotNoted) {
    WriteTga("a.tga");
    std::unique_ptr<LoadStream> ls = OpenText(
        "MATERIAL 0 \"a\"\n  BLENDMODE BM_NONE\n  BLENDMODE BM_NONE\n  ALPHATEST 0\n  ALPHATEST 0\n"
        "  LIGHTMAP 1\n  LIGHTMAP 1\n  REQUIRED_TEXCOORDS 1 0\n  REQUIRED_TEXCOORDS 1 0\n"
        "  TEXTURE 0\n    FILE_NAME \"a.tga\"\n    FILE_NAME \"a.tga\"\n    MODE MODULATE\n    MODE MODULATE\n"
        "  END_OF_TEXTURE\nEND_OF_MATERIAL\nEND_OF_MATERIAL_LIST\n");
    ASSERT_EQ(0, manager_->LoadMaterialList(ls.get())) << Messages();
    EXPECT_EQ("", input_notes::InputNotes(*ls, vfs_.get(), "list.mdl"));
    ASSERT_EQ(1u, manager_->GetLoadedIds()->Size());
    const SMaterialRecord* record = manager_->FindRecord((*manager_->GetLoadedIds())[0]);
    ASSERT_NE(nullptr, record);
    EXPECT_EQ(1, record->lightmap);
    manager_->DeleteUnusedMaterials();
}

// The older reader notes what registration or the writer replaces as the engine's does.
TEST_F(LegacyMaterialManagerTest, ValuesWrittenOtherwiseAreLeftOutWhereTheyStood) {
    ExpectValuesWrittenOtherwiseNoted(*manager_);
}

// The older particle code's billboard material draws with "prtGeneric", its sampler
// "prtGenericTex0" on the material's texture; without that effect the material has none.
TEST_F(LegacyMaterialManagerTest, ParticleMaterialsGetTheGenericParticleEffect) {
    for (const bool registered : {false, true}) {
        if (registered) AddSamplerEffect("prtGeneric", "prtGenericTex0", 3);
        CParticleManager particles(nullptr);
        particles.SetServices(manager_.get(), texMan_.get(), nullptr);
        auto emitter = std::make_unique<CParticle>(nullptr, &particles);
        ASSERT_EQ(0, emitter->AddPartTexture("a.tga"));
        ASSERT_EQ(1u, emitter->PartMaterials.size());
        const SMaterialRecord* rec = manager_->FindRecord(emitter->PartMaterials[0]);
        ASSERT_NE(nullptr, rec);
        if (!registered) {
            EXPECT_TRUE(rec->togglables.empty());
            EXPECT_EQ(-1, progMan_->GetParamId("prtGenericTex0"));
        } else {
            ASSERT_EQ(1u, rec->togglables.size());
            EXPECT_EQ(progMan_->FindEffect("prtGeneric"), rec->togglables[0].effId);
            ASSERT_EQ(1u, rec->togglables[0].params.Size());
            const SProgramParam& sampler = rec->togglables[0].params[0];
            EXPECT_EQ(progMan_->GetParamId("prtGenericTex0"), sampler.id);
            ASSERT_EQ(1u, rec->texs.size());
            EXPECT_EQ(rec->texs[0], sampler.texAnim);  // slot 0, not the effect's default 3
        }
        emitter.reset();
        manager_->DeleteAllUnusedMaterials();
    }
}

// The older reader keeps its materials as the current one does: whether its list gave a
// material before is one look, not a pass over the list (n equal materials look about n times
// in all, not n * n / 2).
TEST_F(LegacyMaterialManagerTest, AMaterialGivenAgainIsFoundWithoutPassingOverTheList) {
    for (int count : {1000, 8000}) {
        std::string list;
        for (int i = 0; i < count; ++i) list += "MATERIAL " + std::to_string(i) + " \"same\" TWO_SIDED END_OF_MATERIAL\r\n";
        const long long before = LoadedMaterialLookWork();
        const std::vector<int> ids = Load(list + "END_OF_MATERIAL_LIST\r\n");
        const double perMaterial = double(LoadedMaterialLookWork() - before) / count;
        EXPECT_LE(perMaterial, 2.0) << count << " materials";
        ASSERT_EQ(size_t(count), ids.size());
        for (int id : ids) EXPECT_EQ(ids[0], id);
    }
}

}  // namespace
