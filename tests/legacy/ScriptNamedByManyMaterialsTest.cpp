// A model whose materials all name one frame script, in both builds' material managers: the
// script file is read once for the model, however many materials name it, and making,
// playing and releasing their textures costs a few frame steps per material and per frame,
// not one per frame of every material. The next model reads the file again, as it is then.

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "legacy/LegacyMaterialManager.h"
#include "legacy/LegacyProgramManager.h"
#include "legacy/LegacyProfile.h"
#include "libkestle/core/app/BuildProfile.h"
#include "libkestle/core/materials/DummyMaterialManager.h"
#include "libkestle/core/materials/MaterialTestSupport.h"
#include "libkestle/core/models/BasicModel.h"
#include "libkestle/core/models/MeshManager.h"
#include "libkestle/core/models/ModelManager.h"
#include "libkestle/core/texanim/TexAnimManager.h"
#include "libkestle/core/texanim/TexAnimScript.h"
#include "libkestle/core/texanim/VideoTestSupport.h"
#include "support/ModelTexts.h"

namespace {

struct SScriptsFullBuild {
    using Programs = CProgramManager;
    using Materials = CMaterialManager;
    static SBuildProfile Profile() { return SBuildProfile(); }
};
struct SScriptsLegacyBuild {
    using Programs = CLegacyProgramManager;
    using Materials = CLegacyMaterialManager;
    static SBuildProfile Profile() { return LegacyBuildProfile(); }
};

template <class Build>
class ScriptNamedByManyMaterialsTest
    : public material_test::MaterialManagerTest<typename Build::Programs, typename Build::Materials> {
protected:
    void SetUp() override {
        material_test::MaterialManagerTest<typename Build::Programs, typename Build::Materials>::SetUp();
        SetBuildProfile(Build::Profile());
        this->WriteTga("a.tga");
        this->WriteTga("b.tga");
        models_ = std::make_unique<CModelManager>(this->manager_.get(), &dummyMaterials_, &meshes_);
    }
    void TearDown() override {
        models_.reset();
        SetBuildProfile(SBuildProfile());
        material_test::MaterialManagerTest<typename Build::Programs, typename Build::Materials>::TearDown();
    }

    // A script of count frames, each naming image for 100 ms (then a word that fails it).
    void WriteScript(const std::string& header, int count, const char* image, const char* failing = "") {
        WriteScriptOf(header, count, std::string("FILE_NAME \"") + image + "\"", failing);
    }
    // A script of count frames, each a texture block of body for 100 ms (then failing).
    void WriteScriptOf(const std::string& header, int count, const std::string& body, const char* failing = "",
                       const char* name = "s.anim") {
        std::string text = "TEX_ANIMATION \"s\"\n" + header + "\nTEX_ANIMATION_DATA\n";
        for (int i = 0; i < count; ++i) text += "T_FRAME 100 TEXTURE " + body + " END_OF_TEXTURE\n";
        this->WriteTestFile(name, text + failing + "END_OF_TEX_ANIMATION_DATA\nEND_OF_TEX_ANIMATION\n");
    }
    // A model of count materials whose one texture names s.anim (each of its own colour), and
    // count meshes of a triangle, each using one of them.
    void WriteModel(int count) {
        this->WriteTestFile("m.txt", test_support::MaterialsNamingOneTextureText("s.anim", count));
    }

    CDummyMaterialManager dummyMaterials_{nullptr};
    CMeshManager meshes_;
    std::unique_ptr<CModelManager> models_;
};

using ScriptBuilds = ::testing::Types<SScriptsFullBuild, SScriptsLegacyBuild>;
TYPED_TEST_SUITE(ScriptNamedByManyMaterialsTest, ScriptBuilds);

TYPED_TEST(ScriptNamedByManyMaterialsTest, TheScriptIsReadOnceForTheModelAndItsFramesMadeOnce) {
    // Frames that are images, or scripts (each naming sub.anim, of two images).
    this->WriteTestFile("sub.anim", "TEX_ANIMATION \"u\"\nBIND_TO_REAL_TIME\nTEX_ANIMATION_DATA\n"
                                    "T_FRAME 20 TEXTURE FILE_NAME \"a.tga\" END_OF_TEXTURE\n"
                                    "T_FRAME 30 TEXTURE FILE_NAME \"a.tga\" END_OF_TEXTURE\n"
                                    "END_OF_TEX_ANIMATION_DATA\nEND_OF_TEX_ANIMATION\n");
    for (const char* frame : {"a.tga", "sub.anim"}) {
    const bool ofScripts = std::string(frame) == "sub.anim";
    for (const char* header : {"", "LOOP 1 BIND_TO_REAL_TIME"}) {
        // N materials naming one script of F frames, N = F.
        for (int count : {64, 256}) {
            this->WriteScript(header, count, frame);
            this->WriteModel(count);
            const long long read = TexAnimScriptFilesRead();
            const long long work = TexAnimScriptFrameWork();
            CBasicModelBase* model = this->models_->Load("m.txt", false, false);
            ASSERT_NE(nullptr, model) << frame << header << count;
            EXPECT_EQ(0, model->GetLoadResult()) << frame << header << count;
            EXPECT_EQ(ofScripts ? 2 : 1, TexAnimScriptFilesRead() - read) << frame << header << count;
            // The scripts, the frames they share (scripts made once) and the image.
            EXPECT_EQ(unsigned(ofScripts ? 2 * count : count) + 1, this->texAnimMan_->GetSharedCount())
                << frame << header << count;
            EXPECT_TRUE(this->models_->ReleaseModel(model, true));
            EXPECT_EQ(0u, this->texAnimMan_->GetSharedCount()) << frame << header << count;
            EXPECT_LE(TexAnimScriptFrameWork() - work, 6 * (count + count)) << frame << header << count;
        }
    }
    }
    // The file changed before the next model: read again.
    this->WriteScript("", 3, "b.tga");
    const long long read = TexAnimScriptFilesRead();
    CBasicModelBase* model = this->models_->Load("m.txt", false, false);
    ASSERT_NE(nullptr, model);
    EXPECT_EQ(1, TexAnimScriptFilesRead() - read);
    EXPECT_EQ(256u + 1, this->texAnimMan_->GetSharedCount());
    EXPECT_TRUE(this->models_->ReleaseModel(model, true));
}

// Materials naming one script each under a spelling of its own (another letter case, "./",
// "sub/..", a hard or a symbolic link), the script of images or of scripts, or failing: the
// file is read once for the model, its frames made once, and each material keeps its name.
TYPED_TEST(ScriptNamedByManyMaterialsTest, AScriptNamedUnderManySpellingsIsReadOnceForTheModel) {
    this->WriteTestFile("sub.anim", "TEX_ANIMATION \"u\"\nBIND_TO_REAL_TIME\nTEX_ANIMATION_DATA\n"
                                    "T_FRAME 20 TEXTURE FILE_NAME \"a.tga\" END_OF_TEXTURE\n"
                                    "END_OF_TEX_ANIMATION_DATA\nEND_OF_TEX_ANIMATION\n");
    std::filesystem::create_directory("dir");
    this->WriteScript("", 1, "a.tga");
    std::filesystem::create_hard_link("s.anim", "hard.anim");
    std::filesystem::create_symlink("s.anim", "soft.anim");
    const struct {
        const char* what;
        const char* frame;
        const char* failing;
        int filesRead;
    } cases[] = {
        {"images", "a.tga", "", 1},
        {"scripts", "sub.anim", "", 2},
        {"failing", "a.tga", "BAD\n", 1},
    };
    for (const auto& c : cases) {
        for (const char* header : {"", "LOOP 1 BIND_TO_REAL_TIME"}) {
            // N materials naming one script of F frames, N = F, each under a spelling of its own.
            for (int count : {64, 256}) {
                this->WriteScript(header, count, c.frame, c.failing);
                std::vector<std::string> names = {"hard.anim", "soft.anim"};
                // Spelling k: the letters upper case where the bits of k say, after "./" and
                // "dir/../" as its higher bits say.
                for (int k = 0; names.size() < size_t(count); ++k) {
                    std::string name = "s.anim";
                    for (size_t j = 0, letter = 0; j < name.size(); ++j) {
                        if (name[j] == '.') continue;
                        if ((k >> letter++ & 1) != 0) name[j] = static_cast<char>(name[j] - 'a' + 'A');
                    }
                    if ((k >> 5 & 1) != 0) name = "./" + name;
                    for (int depth = 0; depth < (k >> 6 & 3); ++depth) name = "dir/../" + name;
                    names.push_back(name);
                }
                this->WriteTestFile("m.txt", test_support::MaterialsNamingTexturesText(names));
                const long long read = TexAnimScriptFilesRead();
                const long long work = TexAnimScriptFrameWork();
                CBasicModelBase* model = this->models_->Load("m.txt", false, false);
                ASSERT_NE(nullptr, model) << c.what << header << count;
                EXPECT_EQ(c.filesRead, TexAnimScriptFilesRead() - read) << c.what << header << count;
                EXPECT_EQ(c.failing[0] != 0 ? unsigned(count) : unsigned(c.filesRead == 2 ? 2 * count : count) + 1,
                          this->texAnimMan_->GetSharedCount())
                    << c.what << header << count;
                EXPECT_TRUE(this->models_->ReleaseModel(model, true));
                EXPECT_EQ(0u, this->texAnimMan_->GetSharedCount()) << c.what << header << count;
                EXPECT_LE(TexAnimScriptFrameWork() - work, 6 * (count + count)) << c.what << header << count;
            }
        }
    }
}

// Whatever the script's frames are (videos, embedded images, scripts three and four deep) and
// whatever fails it (a frame that is a video, a script, an image that cannot be loaded or of no
// kind, after which the script fails), its file is read once for the model and its frames are
// made once: a few frame steps per material and per frame, not one per frame of every material.
TYPED_TEST(ScriptNamedByManyMaterialsTest, EveryFrameKindIsReadOnceForTheModel) {
    video_test::SVideoSpec spec;
    spec.width = spec.height = 16;
    this->WriteTestFile("v.ogv", video_test::EncodeTheora(spec));
    this->WriteTestFile("v.video", video_test::Description("v.ogv", "", "WIDTH 16 HEIGHT 16"));
    const std::string raw = "FILE_NAME \"r.tga\" RAW_IMAGE RAW_IMAGE BITS_PER_PIXEL 32 COMPONENTS 4 PACKED FALSE "
                            "COMPRESSED FALSE BLOCK_SIZE 0 TEX_INTERNAL_FORMAT 32856 WIDTH 2 HEIGHT 2 "
                            "ALGN_BYTE_WIDTH 8 TEX_FORMAT 32993 TEX_TYPE 5121 MIPMAPPED FALSE MAX_LEVEL 0 "
                            "IMG_DATA 16 ff000080ff00ff80ffff00800000ff80 IMG_DATA_END RAW_IMAGE_END";
    // Scripts nested below the one the materials name: each of four frames naming the next,
    // the last of images.
    for (int level = 1; level <= 3; ++level)
        this->WriteScriptOf("BIND_TO_REAL_TIME", 4,
                            level < 3 ? "FILE_NAME \"d" + std::to_string(level + 1) + ".anim\"" : "FILE_NAME \"a.tga\"",
                            "", ("d" + std::to_string(level) + ".anim").c_str());
    const struct {
        const char* what;
        std::string frame;    // each frame's texture block
        const char* failing;  // after the frames
        int filesRead;        // for the model
        int levels;           // of frames below the script
    } cases[] = {
        {"videos", "FILE_NAME \"v.video\"", "", 1, 1},
        {"embedded images", raw, "", 1, 1},
        {"scripts three deep", "FILE_NAME \"d2.anim\"", "", 3, 3},
        {"scripts four deep", "FILE_NAME \"d1.anim\"", "", 4, 4},
        {"failing after videos", "FILE_NAME \"v.video\"", "BAD\n", 1, 1},
        {"failing after embedded images", raw, "BAD\n", 1, 1},
        {"failing after scripts", "FILE_NAME \"d3.anim\"", "BAD\n", 2, 2},
        {"failing after images that cannot be loaded", "FILE_NAME \"gone.tga\"", "BAD\n", 1, 1},
        {"failing after images of no kind", "FILE_NAME \"a.bmp\"", "BAD\n", 1, 1},
    };
    for (const auto& c : cases) {
        for (const char* header : {"", "LOOP 1 BIND_TO_REAL_TIME"}) {
            // N materials naming one script of F frames, N = F.
            for (int count : {64, 256}) {
                this->WriteScriptOf(header, count, c.frame, c.failing);
                this->WriteModel(count);
                const long long read = TexAnimScriptFilesRead();
                const long long work = TexAnimScriptFrameWork();
                CBasicModelBase* model = this->models_->Load("m.txt", false, false);
                ASSERT_NE(nullptr, model) << c.what << header << count;
                EXPECT_EQ(c.filesRead, TexAnimScriptFilesRead() - read) << c.what << header << count;
                EXPECT_TRUE(this->models_->ReleaseModel(model, true));
                EXPECT_EQ(0u, this->texAnimMan_->GetSharedCount()) << c.what << header << count;
                EXPECT_LE(TexAnimScriptFrameWork() - work, 10 * (count + count) + 64 * c.levels)
                    << c.what << header << count;
            }
        }
    }
}

// A script that fails to load (after its frames, or at its header) is kept as its descriptor
// for every material naming it; its file is read once for the model all the same, and the
// frames it made before it failed are made once, not once per material.
TYPED_TEST(ScriptNamedByManyMaterialsTest, AScriptThatFailsIsReadOnceForTheModel) {
    for (const char* failing : {"BAD\n", ""}) {
        for (int count : {64, 256}) {
            this->WriteScript(failing[0] != 0 ? "" : "NOT_A_HEADER_WORD", count, "a.tga", failing);
            this->WriteModel(count);
            const long long read = TexAnimScriptFilesRead();
            const long long work = TexAnimScriptFrameWork();
            CBasicModelBase* model = this->models_->Load("m.txt", false, false);
            ASSERT_NE(nullptr, model) << failing << count;
            EXPECT_EQ(1, TexAnimScriptFilesRead() - read) << failing << count;
            // Each material's texture is the descriptor it names.
            EXPECT_EQ(unsigned(count), this->texAnimMan_->GetSharedCount()) << failing << count;
            EXPECT_TRUE(this->models_->ReleaseModel(model, true));
            EXPECT_EQ(0u, this->texAnimMan_->GetSharedCount()) << failing << count;
            EXPECT_LE(TexAnimScriptFrameWork() - work, 6 * (count + count)) << failing << count;
        }
    }
}

// A video's description file that many materials name, and many frames of a script they name,
// is read once for the model, each material and frame a video of its own; the next model reads
// it again, as it is then.
TYPED_TEST(ScriptNamedByManyMaterialsTest, AVideoNamedByManyMaterialsAndFramesIsReadOnceForTheModel) {
    video_test::SVideoSpec spec;
    spec.width = spec.height = 16;
    this->WriteTestFile("v.ogv", video_test::EncodeTheora(spec));
    this->WriteTestFile("v.video", video_test::Description("v.ogv", "", "WIDTH 16 HEIGHT 16"));
    constexpr int kCount = 64;
    this->WriteScriptOf("BIND_TO_REAL_TIME", kCount, "FILE_NAME \"v.video\"");
    std::vector<std::string> names;
    for (int i = 0; i < kCount; ++i) names.push_back(i % 2 == 0 ? "v.video" : "s.anim");
    this->WriteTestFile("m.txt", test_support::MaterialsNamingTexturesText(names));
    for (int load = 0; load < 2; ++load) {
        const long long read = TexAnimVideoFilesRead();
        CBasicModelBase* model = this->models_->Load("m.txt", false, false);
        ASSERT_NE(nullptr, model) << load;
        EXPECT_EQ(0, model->GetLoadResult()) << load;
        EXPECT_EQ(1, TexAnimVideoFilesRead() - read) << load;
        // The materials' videos, the script's frames, the one script read once.
        EXPECT_EQ(unsigned(kCount / 2 + kCount + kCount / 2), this->texAnimMan_->GetSharedCount()) << load;
        EXPECT_TRUE(this->models_->ReleaseModel(model, true));
        EXPECT_EQ(0u, this->texAnimMan_->GetSharedCount()) << load;
    }
}

// Scripts over the same image frames, each giving them other lengths (or none: FRAME entries,
// whose bound script is as long as what the others gave the frames), or another failing after
// them, named in turn by the materials of a model in any order, two to six of them, over all
// the frames or a part of them, with a frame of their own, or with scripts of the materials'
// own between: each material's texture gives the frames back what its script's read gave them,
// and that costs what the model and the scripts hold, not the frames again for each material.
// So too where the frames the scripts share cross in ways no runs of frames give: each frame of
// a lengthless script also named by a pair of timed scripts of its own (so every frame stands
// apart from every other), or timed scripts that each name an image and then a lengthless
// script over it, whose length is summed while each of them is read (under one name, or under
// names differing in case, which find one file, read once).
TYPED_TEST(ScriptNamedByManyMaterialsTest, ScriptsSharingImageFramesNamedInTurnCostWhatTheirFilesHold) {
    constexpr int kCount = 256;  // materials, and frames of the scripts over all of them
    // A frame naming file: an image (a.tga, each frame of its own colour) or a script; length
    // 0: FRAME.
    const auto entry = [](int length, const std::string& file, int colour = 0) {
        const std::string frame = length != 0 ? "T_FRAME " + std::to_string(length) : std::string("FRAME");
        return frame + " TEXTURE FILE_NAME \"" + file + "\"" +
               (colour != 0 ? " TEX_ENV_COLOR " + std::to_string(colour) + " 0 0 1" : "") + " END_OF_TEXTURE\n";
    };
    const auto script = [](const std::string& header, const std::string& entries, const char* failing = "") {
        return "TEX_ANIMATION \"s\"\n" + header + "\nTEX_ANIMATION_DATA\n" + entries + failing +
               "END_OF_TEX_ANIMATION_DATA\nEND_OF_TEX_ANIMATION\n";
    };
    // The materials of a model name names in order: each file they or its frames name is read
    // once (reads), and loading and releasing the model costs a few steps per material and per
    // frame the files read hold.
    const auto expectCost = [&](const std::string& what, const std::vector<std::string>& names, long long reads,
                                long long frames) {
        this->WriteTestFile("m.txt", test_support::MaterialsNamingTexturesText(names));
        const long long read = TexAnimScriptFilesRead();
        const long long work = TexAnimScriptFrameWork();
        CBasicModelBase* model = this->models_->Load("m.txt", false, false);
        ASSERT_NE(nullptr, model) << what;
        EXPECT_EQ(reads, TexAnimScriptFilesRead() - read) << what;
        EXPECT_TRUE(this->models_->ReleaseModel(model, true));
        EXPECT_EQ(0u, this->texAnimMan_->GetSharedCount()) << what;
        EXPECT_LE(TexAnimScriptFrameWork() - work, 16 * (kCount + frames)) << what;
    };
    struct SScript {
        const char* header;
        int length;
        const char* failing;
        int first = 0;        // the frames it holds: first to first + count - 1
        int count = kCount;
        bool own = false;     // a frame of its own first (an image no other script names)
    };
    const auto frames = [&](const SScript& s, int ownColour) {
        std::string entries = s.own ? entry(s.length, "a.tga", ownColour) : "";
        for (int i = s.first; i < s.first + s.count; ++i) entries += entry(s.length, "a.tga", i + 1);
        return script(s.header, entries, s.failing);
    };
    const struct {
        const char* what;
        std::vector<SScript> scripts;  // p.anim, q.anim, ...
        bool between = false;  // every other material names a script of its own instead
    } cases[] = {
        {"bound", {{"LOOP 1 BIND_TO_REAL_TIME", 100, ""}, {"BIND_TO_REAL_TIME", 40, ""}}},
        {"unbound", {{"", 100, ""}, {"", 40, ""}}},
        {"bound and unbound", {{"LOOP 1 BIND_TO_REAL_TIME", 100, ""}, {"", 40, ""}}},
        {"bound and failing", {{"BIND_TO_REAL_TIME", 100, ""}, {"BIND_TO_REAL_TIME", 40, "BAD\n"}}},
        {"lengthless bound and bound", {{"LOOP 1 BIND_TO_REAL_TIME", 0, ""}, {"BIND_TO_REAL_TIME", 40, ""}}},
        {"lengthless bound and unbound", {{"BIND_TO_REAL_TIME", 0, ""}, {"", 40, ""}}},
        {"lengthless bound twice", {{"LOOP 1 BIND_TO_REAL_TIME", 0, ""}, {"BIND_TO_REAL_TIME", 0, ""}}},
        {"lengthless bound and failing", {{"BIND_TO_REAL_TIME", 0, ""}, {"BIND_TO_REAL_TIME", 40, "BAD\n"}}},
        {"lengthless bound, bound and bound",
         {{"LOOP 1 BIND_TO_REAL_TIME", 0, ""}, {"BIND_TO_REAL_TIME", 40, ""}, {"BIND_TO_REAL_TIME", 100, ""}}},
        {"lengthless bound, bound and unbound",
         {{"BIND_TO_REAL_TIME", 0, ""}, {"BIND_TO_REAL_TIME", 40, ""}, {"", 100, ""}}},
        {"lengthless bound with a frame of its own and bound",
         {{"LOOP 1 BIND_TO_REAL_TIME", 0, "", 0, kCount, true}, {"BIND_TO_REAL_TIME", 40, ""}}},
        {"lengthless bound and bound over half of it",
         {{"LOOP 1 BIND_TO_REAL_TIME", 0, ""}, {"BIND_TO_REAL_TIME", 40, "", 0, kCount / 2}}},
        {"lengthless bound and five bound over a fifth each",
         {{"LOOP 1 BIND_TO_REAL_TIME", 0, ""},
          {"BIND_TO_REAL_TIME", 40, "", 0, kCount / 5},
          {"BIND_TO_REAL_TIME", 40, "", kCount / 5, kCount / 5},
          {"BIND_TO_REAL_TIME", 40, "", 2 * kCount / 5, kCount / 5},
          {"BIND_TO_REAL_TIME", 40, "", 3 * kCount / 5, kCount / 5},
          {"BIND_TO_REAL_TIME", 40, "", 4 * kCount / 5, kCount / 5}}},
        {"lengthless bound, bound and bound, scripts of their own between",
         {{"LOOP 1 BIND_TO_REAL_TIME", 0, ""}, {"BIND_TO_REAL_TIME", 40, ""}, {"BIND_TO_REAL_TIME", 100, ""}},
         true},
    };
    const char* const kNames[] = {"p.anim", "q.anim", "r.anim", "s.anim", "t.anim", "u.anim"};
    // The orders the materials name the scripts in, of count scripts: in turn, in pairs, the
    // first once.
    const std::function<int(int, int)> orders[] = {
        [](int i, int count) { return i % count; },
        [](int i, int count) { return i / 2 % count; },
        [](int i, int count) { return i == 0 ? 0 : 1 + i % (count - 1); },
    };
    for (const auto& c : cases) {
        const int count = static_cast<int>(c.scripts.size());
        // The frames the scripts' files hold; images past the shared ones are each of its own.
        long long entries = 0;
        for (int s = 0; s < count; ++s) {
            this->WriteTestFile(kNames[s], frames(c.scripts[s], kCount + 1 + s));
            entries += c.scripts[s].count + (c.scripts[s].own ? 1 : 0);
        }
        for (size_t order = 0; order < sizeof orders / sizeof orders[0]; ++order) {
            std::vector<std::string> names;
            int ownScripts = 0;
            for (int i = 0; i < kCount; ++i) {
                if (c.between && i % 2 == 1) {
                    // One frame of an image of its own, given no length.
                    const std::string name = "own" + std::to_string(i) + ".anim";
                    this->WriteTestFile(name, frames({"BIND_TO_REAL_TIME", 0, "", 0, 0, true}, 2 * kCount + i));
                    names.push_back(name);
                    ++ownScripts;
                    continue;
                }
                names.push_back(kNames[orders[order](i, count)]);
            }
            // Each file the materials name, once.
            expectCost(c.what + std::to_string(order), names,
                       static_cast<long long>(std::set<std::string>(names.begin(), names.end()).size()),
                       entries + ownScripts);
        }
    }

    // Pairs: frame i of the lengthless p.anim is also in the two timed scripts of the i-th pair
    // (0 1, 0 2, ..., 1 2, ...), of the fewest scripts whose pairs name every frame. The
    // materials name each pair's script once, then p.anim, or in turn p.anim and timed scripts
    // over all its frames.
    int pairs = 2;
    while (pairs * (pairs - 1) / 2 < kCount) ++pairs;
    std::vector<std::pair<int, int>> pairOf;  // of frame i
    for (int a = 0; a < pairs; ++a)
        for (int b = a + 1; b < pairs; ++b) pairOf.emplace_back(a, b);
    std::vector<std::string> lead;
    long long pairFrames = 0;
    for (int k = 0; k < pairs; ++k) {
        std::string entries;
        for (int i = 0; i < kCount; ++i) {
            if (pairOf[i].first == k || pairOf[i].second == k) {
                entries += entry(40, "a.tga", i + 1);
                ++pairFrames;
            }
        }
        lead.push_back("pair" + std::to_string(k) + ".anim");
        this->WriteTestFile(lead.back(), script("BIND_TO_REAL_TIME", entries));
    }
    ASSERT_EQ(2 * kCount, pairFrames);
    this->WriteTestFile("p.anim", frames({"BIND_TO_REAL_TIME", 0, ""}, 0));
    this->WriteTestFile("t50.anim", frames({"BIND_TO_REAL_TIME", 50, ""}, 0));
    this->WriteTestFile("t30.anim", frames({"BIND_TO_REAL_TIME", 30, ""}, 0));
    for (const std::vector<std::string>& turn :
         {std::vector<std::string>{"p.anim"}, std::vector<std::string>{"p.anim", "t50.anim", "p.anim", "t30.anim"}}) {
        std::vector<std::string> names = lead;
        for (int i = 0; names.size() < size_t(kCount); ++i) names.push_back(turn[i % turn.size()]);
        std::string what = "pairs, then in turn";
        for (const std::string& name : turn) what += " " + name;
        const long long alls = static_cast<long long>(std::set<std::string>(turn.begin(), turn.end()).size());
        expectCost(what, names, pairs + alls, pairFrames + alls * kCount);
    }

    // Chains: o<k>.anim, each a timed frame of image 1 and one naming the lengthless
    // inner.anim, of image 1 and image 2; each named by one material. The file is found
    // whatever the case of the name's letters, and read once: named in turn under the 32 names
    // the cases of "inner" make, its one read is shared by all of them.
    this->WriteTestFile("inner.anim", script("BIND_TO_REAL_TIME", entry(0, "a.tga", 1) + entry(0, "a.tga", 2)));
    for (const bool cased : {false, true}) {
        std::vector<std::string> names;
        std::set<std::string> inner;
        for (int k = 0; k < kCount; ++k) {
            // Letter j of "inner" upper case where bit j of k is set.
            std::string name = "inner.anim";
            for (int j = 0; cased && j < 5; ++j) {
                if ((k >> j & 1) != 0) name[j] = static_cast<char>(name[j] - 'a' + 'A');
            }
            inner.insert(name);
            names.push_back("o" + std::to_string(k) + ".anim");
            this->WriteTestFile(names.back(), script("BIND_TO_REAL_TIME", entry(40, "a.tga", 1) + entry(40, name)));
        }
        EXPECT_EQ(cased ? 32u : 1u, inner.size());
        const long long reads = kCount + 1;
        expectCost(cased ? "chain, under names differing in case" : "chain", names, reads, 2 * reads);
    }
}

}  // namespace
