// Registration of materials in both builds' managers: a new material is compared only with
// the registered ones its hash may find equal, and what its effects leave of its parameter
// values is reported once for it, not once for each material it is compared with; materials
// that equality finds equal are still found, however their values are written.

#include <gtest/gtest.h>

#include <limits>
#include <memory>
#include <set>
#include <string>
#include <type_traits>
#include <vector>

#include <GL/gl.h>

#include "legacy/LegacyMaterialManager.h"
#include "legacy/LegacyProgramManager.h"
#include "libkestle/core/materials/MaterialTestSupport.h"
#include "libkestle/core/shaders/SlotIndex.h"
#include "libkestle/core/texanim/TexAnimDesc.h"
#include "libkestle/core/textures/RawImage.h"

namespace {

const char kNoParamsReport[] = "material suggested params, but the effects has none!\n";

// An effect "plain" without parameters, an effect "tinted" with the colour "tint" and an
// effect "mapped" with the sampler "map" (the material's first texture).
template <class ProgramManager>
void AddTestEffects(ProgramManager& programs);

std::vector<SParamDesc> TintParams() {
    std::vector<SParamDesc> tint(1);
    const float white[4] = {1, 1, 1, 1};
    tint[0].Set("tint", CProgramManager::PPS_color, CProgramManager::PPT_floatVec4, 1, white);
    return tint;
}

std::vector<SParamDesc> MapParams() {
    std::vector<SParamDesc> map(1);
    const int first = 0;
    map[0].Set("map", CProgramManager::PPS_value, CProgramManager::PPT_sampler2D, 1, &first);
    return map;
}

template <>
void AddTestEffects(CProgramManager& programs) {
    programs.AddEffect("plain", false, {});
    programs.AddEffect("tinted", false, TintParams());
    programs.AddEffect("mapped", false, MapParams());
}

template <>
void AddTestEffects(CLegacyProgramManager& programs) {
    std::vector<SParamDesc> none;
    std::vector<SParamDesc> tint = TintParams();
    std::vector<SParamDesc> map = MapParams();
    programs.RegisterEffect("plain", none);
    programs.RegisterEffect("tinted", tint);
    programs.RegisterEffect("mapped", map);
}

template <class Build>
class MaterialRegistrationWorkTest : public material_test::MaterialManagerTest<typename Build::Programs,
                                                                               typename Build::Materials> {
protected:
    void SetUp() override {
        material_test::MaterialManagerTest<typename Build::Programs, typename Build::Materials>::SetUp();
        AddTestEffects(*this->progMan_);
    }

public:
    // The builders of the cases' descriptions.
    std::unique_ptr<SMaterialDesc> Desc(int number) {
        auto desc = std::make_unique<SMaterialDesc>(this->texMan_.get());
        desc->name = ("m" + std::to_string(number)).c_str();
        return desc;
    }
    void AddTexture(SMaterialDesc& desc, const std::string& file) {
        desc.texDescs[desc.ntex].fileName = file.c_str();
        ++desc.ntex;
    }
    void Enable(SMaterialDesc& desc, const char* effect) {
        desc.enabledEffects.push_back(this->progMan_->FindEffect(effect));
    }
    void Disable(SMaterialDesc& desc, const char* effect) {
        desc.disabledEffects.push_back(this->progMan_->FindEffect(effect));
    }
    void Tint(SMaterialDesc& desc, float red, float rest = 0.5f) {
        const float tint[4] = {red, rest, rest, 1};
        SProgramParam value;
        value.Set(this->progMan_->GetParamId("tint"), CProgramManager::PPS_color, CProgramManager::PPT_floatVec4, 1,
                  tint);
        desc.suggestedParams.push_back(value);
    }
    // The effect, and the tint it does or does not take.
    void Tinted(SMaterialDesc& desc, const char* effect, float red, float rest = 0.5f) {
        Enable(desc, effect);
        Tint(desc, red, rest);
    }
    static void TestAlpha(SMaterialDesc& desc, float reference) {
        desc.alphaTest = 1;
        desc.alphaRef = reference;
    }
    // The effect "mapped" switched on (or off), its sampler given with the descriptor of file
    // (DATA -1); vary sets the descriptor's other fields.
    void MappedInline(SMaterialDesc& desc, const std::string& file, void (*vary)(TexAnimDesc&) = nullptr,
                      bool enabled = true) {
        if (enabled) Enable(desc, "mapped");
        else Disable(desc, "mapped");
        TexAnimDesc named(this->texMan_.get());
        named.fileName = file.c_str();
        if (vary != nullptr) vary(named);
        const int inlineForm = -1;
        SProgramParam value;
        value.Set(this->progMan_->GetParamId("map"), CProgramManager::PPS_value, CProgramManager::PPT_sampler2D, 1,
                  &inlineForm, nullptr, &named);
        desc.suggestedParams.push_back(value);
    }
    // Texture kinds that equal no other texture, however alike their descriptors.
    static void NotANumber(TexAnimDesc& texture) {
        texture.texEnvColor.Set(std::numeric_limits<float>::quiet_NaN(), 0.f, 0.f, 1.f);
    }
    static void Embed(TexAnimDesc& texture) {
        auto* image = new CRawImage;
        ASSERT_EQ(0, image->Create(1, 1, 1, 4, 4, false, GL_UNSIGNED_BYTE, 0x40, GL_RGBA, GL_RGBA8, false, false, false));
        texture.SetRawImage(image);
    }
    // A script of one frame (s.anim) and a video whose Ogg file is never opened (v.video).
    void WriteScriptAndVideo() {
        this->WriteTga("frame.tga");
        this->WriteTestFile("s.anim", "TEX_ANIMATION \"s\" TEX_ANIMATION_DATA FRAME TEXTURE FILE_NAME \"frame.tga\" "
                                      "END_OF_TEXTURE END_OF_TEX_ANIMATION_DATA END_OF_TEX_ANIMATION");
        this->WriteTestFile("v.video", "VIDEO_ANIMATION \"v\" OGG_FILE \"v.ogv\" END_OF_VIDEO_ANIMATION");
    }
};

struct SFullBuild {
    using Programs = CProgramManager;
    using Materials = CMaterialManager;
};
struct SLegacyBuild {
    using Programs = CLegacyProgramManager;
    using Materials = CLegacyMaterialManager;
};
using Builds = ::testing::Types<SFullBuild, SLegacyBuild>;
TYPED_TEST_SUITE(MaterialRegistrationWorkTest, Builds);

// Materials that differ in a field the hash used to pass over, or alike but for their names
// with a texture that equals no other (a script, a video, an embedded image, a descriptor
// holding a float that is not a number, as a texture or a sampler's): every pair of them was
// compared, and each comparison built the effects again and reported again.
TYPED_TEST(MaterialRegistrationWorkTest, EachMaterialIsComparedWithFewAndReportedOnce) {
    constexpr int kLargest = 1000;
    for (int i = 0; i < kLargest; ++i) this->WriteTga("t" + std::to_string(i) + ".tga");
    this->WriteScriptAndVideo();
    using Test = MaterialRegistrationWorkTest<TypeParam>;
    struct SCase {
        const char* what;
        bool reports;  // each material reports its value left over once
        void (*make)(MaterialRegistrationWorkTest<TypeParam>&, SMaterialDesc&, int, int);
    };
    const SCase kCases[] = {
        {"a value no effect of the material takes", true,
         [](MaterialRegistrationWorkTest<TypeParam>& t, SMaterialDesc& d, int i, int) {
             t.AddTexture(d, "t" + std::to_string(i) + ".tga");
             t.Enable(d, "plain");
             t.Tint(d, 1);
         }},
        {"a parameter's value", false,
         [](MaterialRegistrationWorkTest<TypeParam>& t, SMaterialDesc& d, int i, int count) {
             t.AddTexture(d, "t0.tga");
             t.Enable(d, "tinted");
             t.Tint(d, float(i) / float(count));
         }},
        {"the textures' file names", false,
         [](MaterialRegistrationWorkTest<TypeParam>& t, SMaterialDesc& d, int i, int count) {
             t.AddTexture(d, "t" + std::to_string(i) + ".tga");
             t.AddTexture(d, "t" + std::to_string((i + count / 2) % count) + ".tga");
         }},
        {"a PROGRAM section kept as read (an effect the list lacks)", false,
         [](MaterialRegistrationWorkTest<TypeParam>&, SMaterialDesc& d, int i, int) {
             d.twoSided = 1;
             d.keptSection.keep = true;
             d.keptSection.effects.push_back({"missing" + std::to_string(i), true, -1});
         }},
        {"nothing but a script as texture", false, [](Test& t, SMaterialDesc& d, int, int) { t.AddTexture(d, "s.anim"); }},
        {"nothing but a video as texture", false, [](Test& t, SMaterialDesc& d, int, int) { t.AddTexture(d, "v.video"); }},
        {"nothing but an embedded image", false,
         [](Test& t, SMaterialDesc& d, int, int) {
             t.AddTexture(d, "t0.tga");
             Test::Embed(d.texDescs[0]);
         }},
        {"nothing but a texture colour that is not a number", false,
         [](Test& t, SMaterialDesc& d, int, int) {
             t.AddTexture(d, "t0.tga");
             Test::NotANumber(d.texDescs[0]);
         }},
        {"nothing but a sampler's descriptor holding a colour that is not a number", false,
         [](Test& t, SMaterialDesc& d, int, int) {
             t.AddTexture(d, "t0.tga");
             t.MappedInline(d, "t1.tga", &Test::NotANumber);
         }},
        {"the descriptor of a switched-off effect's sampler", false,
         [](Test& t, SMaterialDesc& d, int i, int) {
             t.AddTexture(d, "t0.tga");
             t.MappedInline(d, "t" + std::to_string(i) + ".tga", nullptr, false);
         }},
    };
    for (const SCase& c : kCases) {
        long long compared[2] = {};
        int reported[2] = {};
        for (int size = 0; size < 2; ++size) {
            const int count = size == 0 ? kLargest / 4 : kLargest;
            this->reports_.Clear();
            const long long before = MaterialComparisonWork();
            std::set<int> ids;
            for (int i = 0; i < count; ++i) {
                auto desc = this->Desc(i);
                c.make(*this, *desc, i, count);
                ids.insert(this->manager_->AddMaterial(*desc));
            }
            compared[size] = MaterialComparisonWork() - before;
            reported[size] = this->RlsCount(kNoParamsReport);
            ASSERT_EQ(size_t(count), ids.size()) << c.what << ": the materials differ";
            // With 1,597 buckets, fewer candidates than materials in all at these counts.
            EXPECT_LE(compared[size], count) << c.what << ", " << count << " materials";
            EXPECT_EQ(c.reports ? count : 0, reported[size]) << c.what << ", " << count << " materials";
            this->manager_->DeleteAllUnusedMaterials();
        }
        EXPECT_LE(compared[1], 6 * compared[0] + kLargest) << c.what;
        EXPECT_LE(reported[1], 6 * reported[0]) << c.what;
    }
}

// Descriptions that equality finds equal though their values are written otherwise are one
// material, and the first of them keeps it; values equality tells apart stay two materials.
TYPED_TEST(MaterialRegistrationWorkTest, MaterialsEqualButForHowTheirValuesAreWrittenAreOne) {
    this->WriteTga("t.tga");
    this->WriteScriptAndVideo();
    using Test = MaterialRegistrationWorkTest<TypeParam>;
    struct SCase {
        const char* what;
        void (*first)(Test&, SMaterialDesc&);
        void (*second)(Test&, SMaterialDesc&);
        bool equal;
    };
    const SCase kCases[] = {
        {"the case of a texture's file name", [](Test& t, SMaterialDesc& d) { t.AddTexture(d, "t.tga"); },
         [](Test& t, SMaterialDesc& d) { t.AddTexture(d, "T.TGA"); }, true},
        {"the case of a file name before its last twenty characters",
         [](Test& t, SMaterialDesc& d) { t.AddTexture(d, "Folder/of/textures/t.tga"); },
         [](Test& t, SMaterialDesc& d) { t.AddTexture(d, "folder/of/textures/t.tga"); }, true},
        {"a texture's colour of -0",
         [](Test& t, SMaterialDesc& d) {
             t.AddTexture(d, "t.tga");
             d.texDescs[0].texEnvColor.Set(0.f, 0.f, 0.f, 0.f);
         },
         [](Test& t, SMaterialDesc& d) {
             t.AddTexture(d, "t.tga");
             d.texDescs[0].texEnvColor.Set(-0.f, 0.f, -0.f, 0.f);
         },
         true},
        {"an alpha reference of -0",
         [](Test&, SMaterialDesc& d) { Test::TestAlpha(d, 0.f); },
         [](Test&, SMaterialDesc& d) { Test::TestAlpha(d, -0.f); },
         true},
        {"an alpha reference that is no number",
         [](Test&, SMaterialDesc& d) { Test::TestAlpha(d, std::numeric_limits<float>::quiet_NaN()); },
         [](Test&, SMaterialDesc& d) { Test::TestAlpha(d, -std::numeric_limits<float>::quiet_NaN()); },
         true},
        {"an alpha reference while the test is off", [](Test&, SMaterialDesc& d) { d.alphaRef = 0.25f; },
         [](Test&, SMaterialDesc& d) { d.alphaRef = 0.75f; }, true},
        {"a custom blend colour of -0",
         [](Test&, SMaterialDesc& d) {
             d.blendMode = BM_custom;
             d.SetBlendParams(new SBlendParams);
         },
         [](Test&, SMaterialDesc& d) {
             d.blendMode = BM_custom;
             d.SetBlendParams(new SBlendParams);
             d.blendParams->color.Set(-0.f, 0.f, 0.f, -0.f);
         },
         true},
        {"blend parameters under default blending",
         [](Test&, SMaterialDesc& d) { d.blendMode = BM_default; },
         [](Test&, SMaterialDesc& d) {
             d.blendMode = BM_default;
             d.SetBlendParams(new SBlendParams);
             d.blendParams->dstRGB = MGL_ONE;
         },
         true},
        {"a texture-coordinate set 0 given or not",
         [](Test& t, SMaterialDesc& d) { t.AddTexture(d, "t.tga"); },
         [](Test& t, SMaterialDesc& d) {
             t.AddTexture(d, "t.tga");
             d.reqTexCoords.Insert(d.reqTexCoords.end(), 1, 0);
         },
         true},
        {"a value equal to the effect's own or not given",
         [](Test& t, SMaterialDesc& d) { t.Enable(d, "tinted"); },
         [](Test& t, SMaterialDesc& d) { t.Tinted(d, "tinted", 1, 1); },
         true},
        {"a value no effect takes or none", [](Test& t, SMaterialDesc& d) { t.Enable(d, "plain"); },
         [](Test& t, SMaterialDesc& d) { t.Tinted(d, "plain", 0.25f); },
         true},
        {"a value of -0 against 0 (values compare by their bytes)",
         [](Test& t, SMaterialDesc& d) { t.Tinted(d, "tinted", 0.f); },
         [](Test& t, SMaterialDesc& d) { t.Tinted(d, "tinted", -0.f); },
         false},
        {"a parameter's value", [](Test& t, SMaterialDesc& d) { t.Enable(d, "tinted"); },
         [](Test& t, SMaterialDesc& d) { t.Tinted(d, "tinted", 0.5f); },
         false},
        // Textures that equal no other keep their materials apart (see the first test), but a
        // script the engine cannot read keeps its descriptor as an image, and a sampler
        // compares by its descriptor, which a script's equals.
        {"a script the engine cannot read (its descriptor kept)",
         [](Test& t, SMaterialDesc& d) { t.AddTexture(d, "missing.anim"); },
         [](Test& t, SMaterialDesc& d) { t.AddTexture(d, "MISSING.anim"); }, true},
        {"a sampler given with the descriptor of a script",
         [](Test& t, SMaterialDesc& d) {
             t.AddTexture(d, "t.tga");
             t.MappedInline(d, "s.anim");
         },
         [](Test& t, SMaterialDesc& d) {
             t.AddTexture(d, "t.tga");
             t.MappedInline(d, "s.anim");
         },
         true},
        {"a sampler given with the descriptor of an image, but for its case",
         [](Test& t, SMaterialDesc& d) {
             t.AddTexture(d, "t.tga");
             t.MappedInline(d, "frame.tga");
         },
         [](Test& t, SMaterialDesc& d) {
             t.AddTexture(d, "t.tga");
             t.MappedInline(d, "FRAME.TGA");
         },
         true},
    };
    for (const SCase& c : kCases) {
        // Two-sided, so that neither is the empty material.
        auto first = this->Desc(1);
        first->twoSided = 1;
        c.first(*this, *first);
        auto second = this->Desc(2);
        second->twoSided = 1;
        c.second(*this, *second);
        const int id = this->manager_->AddMaterial(*first);
        ASSERT_GT(id, 0) << c.what;
        const int again = this->manager_->AddMaterial(*second);
        EXPECT_EQ(c.equal, again == id) << c.what;
        EXPECT_STREQ("m1", this->manager_->FindRecord(id)->name.GetText()) << c.what;
        this->manager_->DeleteAllUnusedMaterials();
    }
}

// A custom blend mode read without its parameter block blends with the default parameters:
// such materials are one, with each other and with one whose block gives the defaults, found
// among few candidates and compared without a report.
TYPED_TEST(MaterialRegistrationWorkTest, CustomBlendingWithoutABlockEqualsTheDefaultBlock) {
    const auto custom = [this](int number, SBlendParams* params) {
        auto desc = this->Desc(number);
        desc->blendMode = BM_custom;
        desc->SetBlendParams(params);
        return this->manager_->AddMaterial(*desc);
    };
    this->reports_.Clear();
    constexpr int kCount = 1000;
    const long long before = MaterialComparisonWork();
    const int id = custom(0, nullptr);
    ASSERT_GT(id, 0);
    for (int i = 1; i < kCount; ++i) ASSERT_EQ(id, custom(i, nullptr)) << i;
    EXPECT_LE(MaterialComparisonWork() - before, kCount);
    EXPECT_EQ(id, custom(kCount, new SBlendParams));
    auto* other = new SBlendParams;
    other->dstAlpha = MGL_ONE;
    EXPECT_NE(id, custom(kCount + 1, other));
    EXPECT_EQ(0, this->AllRls());
    // The block of defaults first.
    this->manager_->DeleteAllUnusedMaterials();
    const int withBlock = custom(1, new SBlendParams);
    EXPECT_EQ(withBlock, custom(2, nullptr));
    EXPECT_STREQ("m1", this->manager_->FindRecord(withBlock)->name.GetText());
    EXPECT_EQ(0, this->AllRls());
}

// Registration compares a material only with those its hash may find equal, so a field that
// equality forgot would show only when two materials that differ there share a bucket: each
// field is compared here whatever the hashes.
TYPED_TEST(MaterialRegistrationWorkTest, MaterialsThatDifferInAnyComparedFieldAreApart) {
    using Test = MaterialRegistrationWorkTest<TypeParam>;
    for (const char* file : {"a.tga", "b.tga", "c.tga"}) this->WriteTga(file);
    // Every field off its default.
    const auto base = [](Test& t) {
        auto d = t.Desc(1);
        t.AddTexture(*d, "a.tga");
        t.AddTexture(*d, "b.tga");
        d->reqTexCoords.Insert(d->reqTexCoords.end(), 1, 0);
        d->reqTexCoords.Insert(d->reqTexCoords.end(), 1, 1);
        d->twoSided = 1;
        Test::TestAlpha(*d, 0.25f);
        d->alphaFunc = MGL_LESS;
        d->blendMode = BM_custom;
        auto* params = new SBlendParams;
        params->equation = MGL_MAX;
        params->srcRGB = MGL_ONE;
        params->dstRGB = MGL_ZERO;
        params->srcAlpha = MGL_DST_COLOR;
        params->dstAlpha = MGL_ONE_MINUS_DST_COLOR;
        params->color.Set(0.5f, 0.5f, 0.5f, 0.5f);
        d->SetBlendParams(params);
        d->color.Set(0.5f, 0.25f, 1.f, 1.f);
        d->flags |= MF_requiresColor;
        d->lightmap = 1;
        d->lightmap2 = 2;
        t.Tinted(*d, "tinted", 0.75f);
        t.Disable(*d, "plain");
        t.MappedInline(*d, "a.tga", nullptr, false);
        d->keptSection.keep = true;
        d->keptSection.effects.push_back({"missing", true, -1});
        const float quarter[4] = {0.25f, 0.25f, 0.25f, 1};
        SParamDesc value;
        value.Set("kept", CProgramManager::PPS_color, CProgramManager::PPT_floatVec4, 1, quarter);
        d->keptSection.values.push_back(value);
        return d;
    };
    struct SCase {
        const char* field;
        void (*change)(Test&, SMaterialDesc&);
    };
    const SCase kCases[] = {
        {"two-sided", [](Test&, SMaterialDesc& d) { d.twoSided = 0; }},
        {"alpha test", [](Test&, SMaterialDesc& d) { d.alphaTest = 0; }},
        {"alpha function", [](Test&, SMaterialDesc& d) { d.alphaFunc = MGL_GREATER; }},
        {"alpha reference", [](Test&, SMaterialDesc& d) { d.alphaRef = 0.5f; }},
        {"blend mode", [](Test&, SMaterialDesc& d) { d.blendMode = BM_default; }},
        {"blend equation", [](Test&, SMaterialDesc& d) { d.blendParams->equation = MGL_FUNC_ADD; }},
        {"blend source colour factor", [](Test&, SMaterialDesc& d) { d.blendParams->srcRGB = MGL_SRC_ALPHA; }},
        {"blend destination colour factor", [](Test&, SMaterialDesc& d) { d.blendParams->dstRGB = MGL_ONE; }},
        {"blend source alpha factor", [](Test&, SMaterialDesc& d) { d.blendParams->srcAlpha = MGL_SRC_ALPHA; }},
        {"blend destination alpha factor", [](Test&, SMaterialDesc& d) { d.blendParams->dstAlpha = MGL_ONE; }},
        {"blend colour", [](Test&, SMaterialDesc& d) { d.blendParams->color.w = 1.f; }},
        {"blend parameters not given (the defaults)", [](Test&, SMaterialDesc& d) { d.SetBlendParams(nullptr); }},
        {"colour", [](Test&, SMaterialDesc& d) { d.color.y = 1.f; }},
        {"flags", [](Test&, SMaterialDesc& d) { d.flags = MF_reset; }},
        {"lightmap", [](Test&, SMaterialDesc& d) { d.lightmap = -1; }},
        {"second lightmap", [](Test&, SMaterialDesc& d) { d.lightmap2 = -1; }},
        {"texture-coordinate set", [](Test&, SMaterialDesc& d) { d.reqTexCoords[1] = 0; }},
        {"an effect switched on", [](Test& t, SMaterialDesc& d) { t.Enable(d, "plain"); }},
        {"an effect not switched off", [](Test&, SMaterialDesc& d) { d.disabledEffects.clear(); }},
        {"an effect's parameter value",
         [](Test& t, SMaterialDesc& d) {
             d.suggestedParams.erase(d.suggestedParams.begin());
             t.Tint(d, 0.5f);
         }},
        // Written back as read: another spelling of its file name is another descriptor.
        {"a switched-off sampler's descriptor",
         [](Test&, SMaterialDesc& d) { d.suggestedParams.back().texDesc->fileName = "c.tga"; }},
        {"a switched-off sampler's descriptor but for the case of its file name",
         [](Test&, SMaterialDesc& d) { d.suggestedParams.back().texDesc->fileName = "A.TGA"; }},

        {"kept section: an effect's name", [](Test&, SMaterialDesc& d) { d.keptSection.effects[0].name = "other"; }},
        {"kept section: an effect switched off",
         [](Test&, SMaterialDesc& d) { d.keptSection.effects[0].enabled = false; }},
        {"kept section: a value's name", [](Test&, SMaterialDesc& d) { d.keptSection.values[0].name = "other"; }},
        {"kept section: a value's data",
         [](Test&, SMaterialDesc& d) { static_cast<float*>(d.keptSection.values[0].data)[0] = 0.5f; }},
        {"kept section: an effect more",
         [](Test&, SMaterialDesc& d) { d.keptSection.effects.push_back({"missing", true, -1}); }},
        {"kept section not kept", [](Test&, SMaterialDesc& d) { d.keptSection.keep = false; }},
        {"first texture", [](Test&, SMaterialDesc& d) { d.texDescs[0].fileName = "c.tga"; }},
        {"second texture", [](Test&, SMaterialDesc& d) { d.texDescs[1].fileName = "c.tga"; }},
        {"second texture's unit",
         [](Test&, SMaterialDesc& d) {
             d.texDescs[2].fileName = "b.tga";
             d.usedUnits = 0x5;
         }},
        {"a texture fewer", [](Test&, SMaterialDesc& d) { d.ntex = 1; }},
    };
    const int id = this->manager_->AddMaterial(*base(*this));
    ASSERT_GT(id, 0);
    ASSERT_EQ(2u, this->manager_->FindRecord(id)->texs.size());
    ASSERT_TRUE(this->manager_->FindRecord(id)->keptSection.keep);
    EXPECT_TRUE(this->manager_->MatchesMaterial(id, *base(*this)));
    for (const SCase& c : kCases) {
        auto desc = base(*this);
        c.change(*this, *desc);
        EXPECT_FALSE(this->manager_->MatchesMaterial(id, *desc)) << c.field;
    }
}

// An effect list of many effects and parameters, a material that names them all, and many
// materials of distinct effect sets: registering each effect, matching each value with its
// effects and finding (or making) each set's program cost a few looks each, not a pass over
// what was registered or read before.
TYPED_TEST(MaterialRegistrationWorkTest, EffectsValuesAndProgramsCostWhatTheyHold) {
    using Programs = typename TypeParam::Programs;
    constexpr bool kFullBuild = std::is_same_v<Programs, CProgramManager>;
    Programs& programs = *this->progMan_;
    constexpr int kEffects = 2000;
    const auto name = [](const char* prefix, int i) {
        std::string text(prefix);
        return text.append(std::to_string(i));
    };
    // Registered in descending order of their names.
    const long long registering = EffectRegistrationWork();
    std::vector<int> ids(kEffects);
    for (int i = kEffects; i-- > 0;) {
        std::vector<SParamDesc> params(1);
        const float white[4] = {1, 1, 1, 1};
        params[0].Set(name("p", i).c_str(), CProgramManager::PPS_color, CProgramManager::PPT_floatVec4, 1, white);
        if constexpr (kFullBuild)
            ids[size_t(i)] = programs.AddEffect(name("fx", i).c_str(), false, params);
        else
            ids[size_t(i)] = programs.RegisterEffect(name("fx", i).c_str(), params);
    }
    EXPECT_LE(EffectRegistrationWork() - registering, 4 * kEffects);
    for (int i = 0; i < kEffects; ++i) {
        ASSERT_EQ(ids[size_t(i)], programs.FindEffect(name("fx", i).c_str())) << i;
        EXPECT_STREQ(name("p", i).c_str(), programs.GetParamName(programs.GetEffect(ids[size_t(i)])->params[0].id));
    }

    // The older build combines one set, so that the materials' sets are sets never combined.
    if constexpr (!kFullBuild) programs.CombineEffects({"fx0"}, {});
    // One material switching every effect on, each with its own value, given twice.
    std::string list = "MATERIAL 0 \"all\"\n  PROGRAM\n";
    for (int i = 0; i < kEffects; ++i) list += "  EFFECT \"" + name("fx", i) + "\"\n  ENABLED\n";
    list += "  PARAMETERS_BEGIN\n";
    for (int i = 0; i < 2 * kEffects; ++i)
        list += "    PARAMETER\n      NAME \"" + name("p", i % kEffects) +
                "\"\n      SEMANTIC COLOR\n      TYPE FLOAT_VEC4\n      SIZE 1\n      DATA 0.5 0.5 0.5 1\n"
                "    END_OF_PARAMETER\n";
    list += "  END_OF_PARAMETERS\n  END_OF_PROGRAM\nEND_OF_MATERIAL\nEND_OF_MATERIAL_LIST\n";
    const long long matching = EffectValueMatchWork();
    std::unique_ptr<LoadStream> ls = this->OpenText(list);
    ASSERT_EQ(0, this->manager_->LoadMaterialList(ls.get()));
    EXPECT_LE(EffectValueMatchWork() - matching, 24 * kEffects);
    ASSERT_EQ(1u, this->manager_->GetLoadedIds()->Size());
    const SMaterialRecord* all = this->manager_->FindRecord((*this->manager_->GetLoadedIds())[0]);
    ASSERT_NE(nullptr, all);
    ASSERT_EQ(size_t(kEffects), all->togglables.size());
    for (const STogglableEffect& togglable : all->togglables)
        EXPECT_EQ(0.5f, static_cast<const float*>(togglable.params[0].data)[0]) << togglable.effId;
    EXPECT_EQ(0, this->AllRls());

    // Materials of distinct sets of twelve effects.
    constexpr int kSets = 2000;
    const long long storing = ShaderRecordWork();
    std::set<int> programIds;
    for (int set = 1; set <= kSets; ++set) {
        auto desc = this->Desc(set);
        for (int bit = 0; bit < 12; ++bit)
            if ((set >> bit) & 1) desc->enabledEffects.push_back(ids[size_t(bit)]);
        const int id = this->manager_->AddMaterial(*desc);
        ASSERT_GT(id, 0);
        programIds.insert(this->manager_->FindRecord(id)->programId);
    }
    EXPECT_EQ(size_t(kSets), programIds.size());
    // Half of them go and come back: their programs go, and the new ones take their slots.
    this->manager_->DeleteAllUnusedMaterials();
    programs.DeleteUnusedPrograms();
    for (int set = kSets; set >= 1; set -= 2) {
        auto desc = this->Desc(set);
        for (int bit = 0; bit < 12; ++bit)
            if ((set >> bit) & 1) desc->enabledEffects.push_back(ids[size_t(bit)]);
        ASSERT_GT(this->manager_->AddMaterial(*desc), 0);
    }
    EXPECT_LE(ShaderRecordWork() - storing, 4 * kSets);

    // Shaders of distinct files (the older build) or effect sets: each found again by its own.
    const long long shading = ShaderRecordWork();
    std::vector<int> shaders;
    for (int pass = 0; pass < 2; ++pass) {
        for (int set = 1; set <= kSets; ++set) {
            int shader = -1;
            if constexpr (kFullBuild) {
                std::vector<int> effects;
                for (int bit = 0; bit < 12; ++bit)
                    if ((set >> bit) & 1) effects.push_back(ids[size_t(bit)]);
                shader = programs.GetShader(1, 0, 0, effects);
            } else {
                shader = programs.GetShader(CLegacyProgramManager::SK_vertexProgram,
                                            (pass == 0 ? name("s", set) + ".vp" : name("S", set) + ".VP").c_str());
            }
            ASSERT_GE(shader, 0);
            if (pass == 0) shaders.push_back(shader);
            else EXPECT_EQ(shaders[size_t(set - 1)], shader) << set;
        }
    }
    EXPECT_LE(ShaderRecordWork() - shading, 4 * kSets);
    for (int shader : shaders) {
        for (int use = 0; use < 2; ++use) {
            if constexpr (kFullBuild) programs.ReleaseShader(shader);
            else programs.ReleaseLegacyShader(shader);
        }
    }
}

}  // namespace
