#include "libkestle/core/app/Timer.h"
#include "libkestle/core/stats/MemUsage.h"
#include "libkestle/core/texanim/TexAnimBasic.h"
#include "libkestle/core/texanim/TexAnimImage.h"
#include "libkestle/core/texanim/TexAnimManager.h"
#include "libkestle/core/texanim/TexAnimScript.h"
#include "libkestle/core/textures/RawImage.h"
#include "libkestle/core/textures/TextureManager.h"
#include "libkestle/core/textures/TextureTestSupport.h"
#include "tests/libkestle/core/texanim/TexAnimTestSupport.h"

#include <GL/gl.h>

#include <algorithm>
#include <limits>
#include <memory>
#include <string>
#include <vector>

using namespace texanim_test;

using TexAnimManagerTest = WithManagers;

// ---- Sharing and release ----------------------------------------------------------------------

TEST_F(TexAnimManagerTest, EqualImagesAreSharedAndTheLastReleaseDeletes) {
    WriteTga("tree.tga");
    auto lower = Named("tree.tga");
    auto upper = Named("TREE.TGA");
    CTexAnimBasic* a = manager_->Get(*lower, true);
    ASSERT_NE(nullptr, a);
    EXPECT_EQ(TAK_IMAGE, a->GetKind());
    EXPECT_NE(-1, a->GetTextureId());
    CTexAnimBasic* b = manager_->Get(*upper, true);
    EXPECT_EQ(a, b);
    EXPECT_EQ(2, a->GetUsage());
    EXPECT_EQ(1u, manager_->GetSharedCount());

    // Not shared: always a new animation of its own.
    CTexAnimBasic* own1 = manager_->Get(*lower, false);
    CTexAnimBasic* own2 = manager_->Get(*lower, false);
    EXPECT_NE(a, own1);
    EXPECT_NE(own1, own2);
    EXPECT_EQ(2u, manager_->GetExclusiveCount());
    EXPECT_FALSE(own1->IsShared());

    manager_->Release(b);
    EXPECT_EQ(nullptr, b);
    EXPECT_EQ(1u, manager_->GetSharedCount());
    EXPECT_EQ(1, a->GetUsage());
    manager_->Release(a);
    EXPECT_EQ(0u, manager_->GetSharedCount());
    manager_->Release(own1);
    manager_->Release(own2);
    EXPECT_EQ(0u, manager_->GetExclusiveCount());
    EXPECT_FALSE(Contains(TakeOutput(), "RLS_ASSERT"));
}

TEST_F(TexAnimManagerTest, ReleaseOfAnAnimationItDoesNotHoldIsReported) {
    WriteTga("a.tga");
    auto d = Named("a.tga");
    CTexAnimBasic* made = manager_->Create(*d, true);  // in no list
    ASSERT_NE(nullptr, made);
    CTexAnimBasic* pointer = made;
    manager_->Release(pointer);
    EXPECT_EQ(nullptr, pointer);
    EXPECT_TRUE(Contains(TakeOutput(), "texAnim not found!"));
    CTexAnimBasic* none = nullptr;
    manager_->Release(none);
    delete made;
}

// A name of no kind is reported and, like a missing image, keeps its descriptor in an
// animation that shows nothing: the material that named it keeps it.
TEST_F(TexAnimManagerTest, TheKindComesFromTheLastExtension) {
    WriteTga("tree.TGA");
    const struct {
        const char* name;
        bool loaded;
        const char* report;
    } cases[] = {
        {"tree.TGA", true, nullptr},
        {"tree.anim.bak", false, "unrecognized file ext: \"tree.anim.bak\""},
        {"tree", false, "can't extract extension from filename: \"tree\""},
        {"", false, "filename empty!"},
    };
    for (const auto& c : cases) {
        auto d = Named(c.name);
        CTexAnimBasic* anim = manager_->Get(*d, true);
        ASSERT_NE(nullptr, anim) << c.name;
        EXPECT_EQ(std::string(c.name), anim->GetDesc()->fileName.GetText());
        const std::string out = TakeOutput();
        EXPECT_EQ(!c.loaded, Contains(out, "can't be loaded, its descriptor is kept as read")) << c.name << "\n" << out;
        if (c.report != nullptr) {
            EXPECT_TRUE(Contains(out, c.report)) << c.name << "\n" << out;
        }
        manager_->Release(anim);
    }
    EXPECT_EQ(0u, manager_->GetSharedCount());
}

TEST_F(TexAnimManagerTest, AnEmbeddedImageMakesAnImageOfItsOwnAndIsWrittenBack) {
    const char block[] =
        "RAW_IMAGE RAW_IMAGE BITS_PER_PIXEL 32 COMPONENTS 4 PACKED FALSE COMPRESSED FALSE BLOCK_SIZE 0 "
        "TEX_INTERNAL_FORMAT 32856 WIDTH 1 HEIGHT 1 ALGN_BYTE_WIDTH 4 TEX_FORMAT 6408 TEX_TYPE 5121 "
        "MIPMAPPED FALSE MAX_LEVEL 0 IMG_DATA 4 0a0b0c0d IMG_DATA_END RAW_IMAGE_END END_OF_TEXTURE";
    auto d = Desc(block);
    ASSERT_NE(nullptr, d->rawImage);
    EXPECT_EQ(TEX_IMMUTABLE_AFTER_UPLOAD, d->GetMut());

    // The image takes no part in equality.
    TexAnimDesc without(texMan_.get());
    without.SetMut(TEX_IMMUTABLE_AFTER_UPLOAD);
    EXPECT_TRUE(d->IsEqual(without));
    EXPECT_TRUE(without.IsEqual(*d));

    CTexAnimBasic* first = manager_->Get(*d, true);
    CTexAnimBasic* second = manager_->Get(*d, true);
    ASSERT_NE(nullptr, first);
    EXPECT_NE(first, second);  // two embedded images are never one
    EXPECT_NE(-1, first->GetTextureId());
    CRawImage* pixels = texMan_->GetTextureImage(first->GetTextureId());
    ASSERT_NE(nullptr, pixels);
    ASSERT_NE(nullptr, pixels->GetImageData());
    EXPECT_EQ(0x0a, pixels->GetImageData()[0]);
    EXPECT_EQ(0x0d, pixels->GetImageData()[3]);

    // The descriptor held by the animation writes the image back, and with it the mutability.
    const std::string expected = Written(false, [&](SaveStream& s) {
        s.Begin("T");
        d->SaveToStream(&s, -1, 1);
    });
    const std::string written = Written(false, [&](SaveStream& s) {
        s.Begin("T");
        first->GetDesc()->SaveToStream(&s, -1, 1);
    });
    EXPECT_EQ(expected, written);
    EXPECT_TRUE(Contains(written, "RAW_IMAGE RAW_IMAGE\r\n")) << written;
    EXPECT_TRUE(Contains(written, "0a0b0c0d")) << written;
    EXPECT_FALSE(Contains(written, "IMMUTABLE")) << written;
    std::unique_ptr<LoadStream> s = Stream(written, "back.txt");
    TexAnimDesc back(texMan_.get());
    EXPECT_EQ(0, back.LoadFromStream(s.get(), 1));
    EXPECT_EQ(TEX_IMMUTABLE_AFTER_UPLOAD, back.GetMut());
    ASSERT_NE(nullptr, back.rawImage);
    EXPECT_EQ(0x0c, back.rawImage->GetImageData()[2]);

    // A mutability given after the image is kept as well.
    auto mutableOne = Desc(std::string(block, sizeof block - 1 - std::string("END_OF_TEXTURE").size()) +
                           "MUTABLE END_OF_TEXTURE");
    const std::string mutableText = Written(false, [&](SaveStream& st) {
        st.Begin("T");
        mutableOne->SaveToStream(&st, -1, 1);
    });
    EXPECT_TRUE(Contains(mutableText, "  MUTABLE\r\n")) << mutableText;

    // Unloaded and started again, it still has its image.
    first->Stop();
    first->Unload();
    EXPECT_EQ(-1, first->GetTextureId());
    first->Start();
    EXPECT_NE(-1, first->GetTextureId());
    manager_->Release(first);
    manager_->Release(second);
}

// ---- A texture whose image cannot be loaded ----------------------------------------------------

TEST_F(TexAnimManagerTest, ATextureWhoseImageIsMissingKeepsItsDescriptorAndIsWrittenBackUnchanged) {
    const std::string block =
        "FILE_NAME \"textures/missing.dds\" U_WRAP V_WRAP W_CLAMP MAG_FILTER NEAREST MIN_FILTER LINEAR "
        "ANISO_LEVEL 0 MIPMAP_OFF MUTABLE TEX_GEN_S EYE_LINEAR TEX_GEN_S_KOEFS 1 2 3 4 MODE DECAL "
        "DONT_SCALE END_OF_TEXTURE";
    auto d = Desc(block);
    const std::string before = Written(false, [&](SaveStream& s) { d->SaveToStream(&s, 2, 1); });
    TakeOutput();

    EXPECT_EQ(nullptr, manager_->Create(*d, true));  // the kind itself cannot make it
    TakeOutput();
    CTexAnimBasic* anim = manager_->Get(*d, true);
    ASSERT_NE(nullptr, anim);
    EXPECT_EQ(-1, anim->GetTextureId());
    const std::string out = TakeOutput();
    EXPECT_TRUE(Contains(out, "<WARNING> texture \"textures/missing.dds\" can't be loaded, its descriptor is kept as read\n"))
        << out;

    // What a conversion writes back from the registered animation is what was read.
    const std::string after = Written(false, [&](SaveStream& s) { anim->GetDesc()->SaveToStream(&s, 2, 1); });
    EXPECT_EQ(before, after);
    EXPECT_TRUE(anim->GetDesc()->IsEqual(*d));

    // Starting it tries nothing and shows nothing; an equal descriptor shares it.
    anim->Start();
    EXPECT_EQ(-1, anim->GetTextureId());
    CTexAnimBasic* again = manager_->Get(*d, true);
    EXPECT_EQ(anim, again);
    manager_->Release(again);
    manager_->Release(anim);
    EXPECT_EQ(0u, manager_->GetSharedCount());
}

TEST_F(TexAnimManagerTest, AMissingScriptKeepsItsDescriptorToo) {
    auto d = Named("fx/fire.anim");
    CTexAnimBasic* anim = manager_->Get(*d, false);
    ASSERT_NE(nullptr, anim);
    const std::string out = TakeOutput();
    EXPECT_TRUE(Contains(out, "<LOAD_ERROR> Can't open \"fx/fire.anim\"\n")) << out;
    EXPECT_TRUE(Contains(out, "texture \"fx/fire.anim\" can't be loaded")) << out;
    EXPECT_EQ(std::string("fx/fire.anim"), anim->GetDesc()->fileName.GetText());
    manager_->Release(anim);
}

// ---- Timer, destruction, memory --------------------------------------------------------------------

TEST_F(TexAnimManagerTest, TheFrameTimerAdvancesAnimationsBoundToRealTimeEvery10Ms) {
    WriteTga("a.tga");
    WriteTga("b.tga");
    auto a = Named("a.tga");
    auto b = Named("b.tga");
    CTexAnimBasic* bound = manager_->Get(*a, true);
    CTexAnimBasic* unbound = manager_->Get(*b, false);
    ASSERT_TRUE(bound && unbound);
    unbound->SetBoundToRealTime(false);
    bound->Start();
    unbound->Start();

    app_->GetFrameTimer()->Update(35);  // three whole periods
    EXPECT_EQ(30.f, bound->GetTime());
    EXPECT_EQ(0.f, unbound->GetTime());
    for (int i = 0; i < 7; ++i) app_->GetFrameTimer()->Update(10);
    // Ten updates by 10 ms reach the default length 100: stopped, time wrapped to 0.
    EXPECT_FALSE(bound->IsPlaying());
    EXPECT_EQ(0.f, bound->GetTime());
    EXPECT_TRUE(unbound->IsPlaying());
    manager_->Release(bound);
    manager_->Release(unbound);
}

TEST_F(TexAnimManagerTest, DestroyingTheManagerReportsAndDeletesWhatIsStillHeld) {
    WriteTga("held.tga");
    auto d = Named("held.tga");
    CTexAnimBasic* shared = manager_->Get(*d, true);
    manager_->Get(*d, true);
    CTexAnimBasic* own = manager_->Get(*d, false);
    ASSERT_TRUE(shared && own);
    TakeOutput();
    manager_.reset();
    const std::string out = TakeOutput();
    EXPECT_TRUE(Contains(out, "<WARNING> some shared texAnims are still used:\n<WARNING> held.tga still has usage: 2\n"))
        << out;
    EXPECT_TRUE(Contains(out, "<WARNING> some exclusive texAnims are still used:\n<WARNING> held.tga still has usage: 1\n"))
        << out;
    EXPECT_TRUE(Contains(out, "some texAnims are still used!")) << out;
    // Both animations gave their texture back.
    texMan_->DeleteUnusedTextures();
    EXPECT_EQ(nullptr, texMan_->GetTextureName(0));
}

TEST_F(TexAnimManagerTest, MemoryReportCountsTheManagerAndEachAnimation) {
    WriteTga("ab.tga");
    auto d = Named("ab.tga");
    CTexAnimBasic* a = manager_->Get(*d, true);
    CTexAnimBasic* b = manager_->Get(*d, false);
    CMemUsageList list;
    manager_->GetMemUsage(list);
    ASSERT_NE(nullptr, list.Find("TexAnimManager"));
    EXPECT_EQ(int(sizeof(CTexAnimManager) + 2 * sizeof(void*)), list.Find("TexAnimManager")->byteCount);
    ASSERT_NE(nullptr, list.Find("TexAnimImage"));
    EXPECT_EQ(2, list.Find("TexAnimImage")->objectCount);
    EXPECT_EQ(2 * (6 + 13), list.Find("TexAnimImage")->byteCount);
    EXPECT_EQ(2, list.Find("TexAnimBasic")->objectCount);
    manager_->Release(a);
    manager_->Release(b);
}

// ---- Image animation --------------------------------------------------------------------------

TEST_F(TexAnimManagerTest, ImageClockLengthAndUnload) {
    WriteTga("clock.tga");
    auto d = Named("clock.tga");
    CTexAnimBasic* anim = manager_->Get(*d, false);
    ASSERT_NE(nullptr, anim);
    anim->SetBoundToRealTime(false);
    anim->SetTime(80.f);
    EXPECT_EQ(80.f, anim->GetTime());
    anim->SetLength(50.f);
    EXPECT_EQ(50.f, anim->GetTime());  // 50 - FLT_MIN is 50 as a float
    EXPECT_EQ(50.f, anim->GetLength());

    anim->SetBoundToRealTime(true);
    anim->SetTime(10.f);  // bound: no effect
    EXPECT_EQ(50.f, anim->GetTime());

    anim->Start();
    const int id = anim->GetTextureId();
    anim->Unload();  // playing: kept
    EXPECT_EQ(id, anim->GetTextureId());
    anim->Stop();
    anim->Unload();
    EXPECT_EQ(-1, anim->GetTextureId());
    anim->Start();
    EXPECT_NE(-1, anim->GetTextureId());

    anim->SetBoundToGameTime(true);  // both flags at once
    EXPECT_TRUE(Contains(TakeOutput(), "(boundToRealTime && !boundToGameTime)"));
    manager_->Release(anim);
}

TEST_F(TexAnimManagerTest, DescriptorCopiesOutOfAnAnimationKeepCombineParameters) {
    WriteTga("c.tga");
    auto d = Desc("FILE_NAME \"c.tga\" MODE COMBINE COMBINE_PARAMS_BEGIN COMBINE_RGB ADD COMBINE_PARAMS_END END_OF_TEXTURE");
    CTexAnimBasic* anim = manager_->Get(*d, true);
    ASSERT_NE(nullptr, anim);
    anim->GetDesc()->texEnvMode = TEM_MODULATE;
    TexAnimDesc out(texMan_.get());
    anim->GetDescCopy(&out);
    ASSERT_NE(nullptr, out.combineParams);
    EXPECT_EQ(GL_ADD, out.combineParams->combineRGB);
    anim->GetDescCopy(nullptr);
    EXPECT_TRUE(Contains(TakeOutput(), "descOut"));
    manager_->Release(anim);
}

TEST_F(TexAnimManagerTest, NewDescriptorsTakeTheTextureManagersDefaults) {
    texMan_->SetDefaultMipmaps(false);
    texMan_->SetDefaultFilters(0, 1);
    TexAnimDesc d(texMan_.get());
    EXPECT_FALSE(d.mipmaps);
    EXPECT_EQ(0, d.texParams.mag_filter);
    EXPECT_EQ(1, d.texParams.min_filter);
    EXPECT_EQ(texMan_->GetDefaultMutability(), d.GetMut());
    d.mipmaps = true;
    d.Reset(texMan_.get());
    EXPECT_FALSE(d.mipmaps);
}

// Finding the equal shared animation costs a compare or so a descriptor, however many are
// shared: n distinct textures asked for and each asked for again (in other case) compare
// about n animations, not n * n / 2.
TEST_F(TexAnimManagerTest, FindingAnEqualSharedAnimationDoesNotPassOverEveryOne) {
    const bool named = manager_->SetKeptDescriptorsNamedByReader(true);
    auto comparesPerTexture = [&](int count) {
        std::vector<CTexAnimBasic*> anims;
        const long long before = SharedTexAnimCompareWork();
        for (int i = 0; i < count; ++i) {
            auto d = Named(("missing" + std::to_string(i) + ".tga").c_str());
            anims.push_back(manager_->Get(*d, true));
            EXPECT_NE(nullptr, anims.back());
        }
        for (int i = 0; i < count; ++i) {
            auto d = Named(("MISSING" + std::to_string(i) + ".TGA").c_str());
            CTexAnimBasic* again = manager_->Get(*d, true);
            EXPECT_EQ(anims[size_t(i)], again) << i;
        }
        const double perTexture = double(SharedTexAnimCompareWork() - before) / count;
        // In the order of the list, so that each release finds its animation first.
        for (CTexAnimBasic* anim : anims) {
            CTexAnimBasic* again = anim;
            manager_->Release(again);
            manager_->Release(anim);
        }
        EXPECT_EQ(0u, manager_->GetSharedCount());
        return perTexture;
    };
    const double small = comparesPerTexture(250);
    const double large = comparesPerTexture(2000);
    EXPECT_GE(small, 1.0);
    EXPECT_LE(large, small * 1.5) << "250 textures: " << small << " compares each, 2000: " << large;
    manager_->SetKeptDescriptorsNamedByReader(named);
    TakeOutput();
}

// Descriptors of one file that differ elsewhere meet only their equals: each Get compares at
// most one shared animation and each release takes its animation out of the index in a step,
// however many name the file. Animations that equal nothing (scripts, a colour that is not a
// number) are compared with none.
TEST_F(TexAnimManagerTest, DescriptorsOfOneFileMeetOnlyTheirEquals) {
    const bool named = manager_->SetKeptDescriptorsNamedByReader(true);
    WriteTestFile("s.anim", "TEX_ANIMATION \"s\" TEX_ANIMATION_DATA FRAME TEXTURE FILE_NAME \"frame.tga\" "
                            "END_OF_TEXTURE END_OF_TEX_ANIMATION_DATA END_OF_TEX_ANIMATION");
    const struct {
        const char* what;
        const char* fileName;
        void (*vary)(TexAnimDesc& d, int i);  // the i-th descriptor
        int count;
        bool shared;  // whether the second Get of each finds the first
    } cases[] = {
        {"colour", "one.tga", [](TexAnimDesc& d, int i) { d.texEnvColor.Set(float(i + 1), 0.f, 0.f, 1.f); }, 1000, true},
        {"aniso, then the matrix", "one.tga",
         [](TexAnimDesc& d, int i) {
             d.texParams.aniso = 1 + i % 2;
             CMat4 m;
             m.SetIdentity();
             m.m[12] = float(i / 2);
             d.SetTexMatrix(&m);
         },
         1000, true},
        {"a colour that is not a number", "one.tga",
         [](TexAnimDesc& d, int) { d.texEnvColor.Set(std::numeric_limits<float>::quiet_NaN(), 0.f, 0.f, 0.f); }, 1000,
         false},
        {"scripts", "s.anim", [](TexAnimDesc&, int) {}, 200, false},
    };
    for (const auto& c : cases) {
        std::vector<CTexAnimBasic*> anims;
        const long long comparedBefore = SharedTexAnimCompareWork();
        for (int pass = 0; pass < 2; ++pass) {
            for (int i = 0; i < c.count; ++i) {
                auto d = Named(c.fileName);
                c.vary(*d, i);
                anims.push_back(manager_->Get(*d, true));
                ASSERT_NE(nullptr, anims.back()) << c.what;
                if (pass == 1) {
                    EXPECT_EQ(c.shared, anims.back() == anims[size_t(i)]) << c.what << " " << i;
                }
            }
        }
        EXPECT_LE(SharedTexAnimCompareWork() - comparedBefore, 2 * c.count) << c.what;
        const long long stepsBefore = TexAnimListWork();
        for (size_t i = 0; i < anims.size(); ++i) manager_->Release(anims[i * 7919 % anims.size()]);
        EXPECT_EQ(0u, manager_->GetSharedCount()) << c.what;
        EXPECT_LE(TexAnimListWork() - stepsBefore, 8 * (long long)anims.size()) << c.what;
    }
    manager_->SetKeptDescriptorsNamedByReader(named);
    EXPECT_FALSE(Contains(TakeOutput(), "texAnim not found!"));
}

// Each release takes its animation out of its list in a step, whatever its place there: n
// animations released in any order cost about n steps, not n * n / 2.
TEST_F(TexAnimManagerTest, ReleasingAnimationsCostsAStepEachInAnyOrder) {
    const bool named = manager_->SetKeptDescriptorsNamedByReader(true);
    // The position in the list of the animation released i-th.
    const struct {
        const char* what;
        int (*order)(int i, int count);
    } orders[] = {
        {"in the order of the list", [](int i, int) { return i; }},
        {"last first", [](int i, int count) { return count - 1 - i; }},
        {"from both ends", [](int i, int count) { return i % 2 == 0 ? i / 2 : count - 1 - i / 2; }},
        {"scattered", [](int i, int count) { return int((long long)i * 7919 % count); }},
    };
    for (const auto& o : orders) {
        for (bool shared : {true, false}) {
            auto stepsPerRelease = [&](int count) {
                std::vector<CTexAnimBasic*> anims;
                for (int i = 0; i < count; ++i) {
                    auto d = Named(("missing" + std::to_string(i) + ".tga").c_str());
                    anims.push_back(manager_->Get(*d, shared));
                    EXPECT_NE(nullptr, anims.back());
                }
                const long long before = TexAnimListWork();
                for (int i = 0; i < count; ++i) {
                    CTexAnimBasic*& anim = anims[size_t(o.order(i, count))];
                    manager_->Release(anim);
                    EXPECT_EQ(nullptr, anim);
                }
                EXPECT_EQ(0u, manager_->GetSharedCount() + manager_->GetExclusiveCount());
                return double(TexAnimListWork() - before) / count;
            };
            const double small = stepsPerRelease(125);
            const double large = stepsPerRelease(1000);
            EXPECT_GE(small, 1.0) << o.what;
            EXPECT_LE(large, small * 1.5) << o.what << (shared ? ", shared" : ", exclusive") << ": 125 animations: "
                                          << small << " steps each, 1000: " << large;
        }
    }
    manager_->SetKeptDescriptorsNamedByReader(named);
    EXPECT_FALSE(Contains(TakeOutput(), "texAnim not found!"));
}

// Animations released around them leave the others in the order they were made, as the
// report of those still held at the end lists them; a released one is not found again.
TEST_F(TexAnimManagerTest, ReleasesKeepTheOrderOfTheAnimationsLeft) {
    const int kept[] = {5, 17, 42, 59};
    for (bool shared : {true, false}) {
        auto manager = std::make_unique<CTexAnimManager>(texMan_.get());
        manager->SetKeptDescriptorsNamedByReader(true);
        std::vector<CTexAnimBasic*> anims;
        for (int i = 0; i < 60; ++i) anims.push_back(manager->Get(*Named(("t" + std::to_string(i) + ".tga").c_str()), shared));
        for (int i = 0; i < 60; ++i) {
            const int at = (i * 37) % 60;
            if (std::find(std::begin(kept), std::end(kept), at) == std::end(kept)) manager->Release(anims[size_t(at)]);
        }
        for (int i : kept) EXPECT_LE(0, manager->FindIndex(anims[size_t(i)], !shared)) << i;
        TakeOutput();
        manager.reset();  // deletes the animations still held
        const std::string out = TakeOutput();
        size_t listed = 0, last = 0;
        for (size_t at = out.find(" still has usage"); at != std::string::npos; at = out.find(" still has usage", at + 1))
            ++listed;
        EXPECT_EQ(4u, listed) << out;
        for (int i : kept) {
            const size_t at = out.find("t" + std::to_string(i) + ".tga still has usage");
            EXPECT_NE(std::string::npos, at) << i << "\n" << out;
            if (at == std::string::npos) continue;
            EXPECT_LT(last, at) << i << " listed out of order\n" << out;
            last = at;
        }
    }
}

// The engine never changes an animation's descriptor once it is made, but a holder may through
// GetDesc: the animation indexed for a descriptor then equals it no more, and the next request
// makes a new one, which the index answers from then on; the one changed keeps its holders,
// and its release leaves the new one indexed.
TEST_F(TexAnimManagerTest, AnAnimationWhoseDescriptorAHolderChangedIsReplacedInTheIndex) {
    WriteTga("tree.tga");
    auto desc = Named("tree.tga");
    CTexAnimBasic* changed = manager_->Get(*desc, true);
    ASSERT_NE(nullptr, changed);
    changed->GetDesc()->texEnvColor.x = 0.5f;
    CTexAnimBasic* first = manager_->Get(*desc, true);
    ASSERT_NE(nullptr, first);
    EXPECT_NE(changed, first);
    EXPECT_EQ(1, changed->GetUsage());
    const long long compared = SharedTexAnimCompareWork();
    CTexAnimBasic* again = manager_->Get(*desc, true);
    EXPECT_EQ(first, again);
    EXPECT_EQ(1, SharedTexAnimCompareWork() - compared);
    manager_->Release(changed);
    CTexAnimBasic* afterRelease = manager_->Get(*desc, true);
    EXPECT_EQ(first, afterRelease);
    EXPECT_EQ(3, first->GetUsage());
    EXPECT_EQ(1u, manager_->GetSharedCount());
    for (CTexAnimBasic* anim : {first, again, afterRelease}) manager_->Release(anim);
    EXPECT_EQ(0u, manager_->GetSharedCount());
    EXPECT_FALSE(Contains(TakeOutput(), "RLS_ASSERT"));
}
