// A model whose materials all name one frame script, in both builds' material managers: the
// script file is read once for the model, however many materials name it, and making,
// playing and releasing their textures costs a few frame steps per material and per frame,
// not one per frame of every material. The next model reads the file again, as it is then.

#include <gtest/gtest.h>

#include <memory>
#include <string>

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

}  // namespace
