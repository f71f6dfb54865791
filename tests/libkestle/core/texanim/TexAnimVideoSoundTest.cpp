// A video's sound through the main window's sound engine and the registry's stream player.

#include <atomic>
#include <memory>
#include <string>

#include "NUK/vfs_base.h"
#include "libkestle/core/render/DesktopWnd.h"
#include "libkestle/core/render/RenderTestSupport.h"
#include "libkestle/core/texanim/OggVideoManager.h"
#include "libkestle/core/texanim/TexAnimManager.h"
#include "libkestle/core/texanim/TexAnimScriptReads.h"
#include "libkestle/core/texanim/TexAnimVideoOgg.h"
#include "libkestle/gui/WndManager.h"
#include "libkestle/multimedia/NewSoundEngine.h"
#include "libkestle/multimedia/SoundStream.h"
#include "libkestle/multimedia/SoundTestSupport.h"
#include "support/WaitUntil.h"
#include "tests/libkestle/core/texanim/VideoTestSupport.h"

namespace {

std::atomic<int64_t> g_soundWall{5000000};
int64_t SoundTestWall() { return g_soundWall.load(); }

class TexAnimVideoSoundTest : public render_test::RenderTestWithFiles {
protected:
    void SetUp() override {
        RenderTestWithFiles::SetUp();
        CTexAnimVideoOgg::SetWallClock(&SoundTestWall);
        MakeApp(false);
        ASSERT_EQ(0, MakeDesktop());
        gui_ = desktop_->GetGUIWndManager();
        ASSERT_NE(nullptr, gui_);
        gui_->Init(desktop_);
        engine_ = gui_->GetSoundEngine();
        ASSERT_TRUE(engine_ != nullptr && engine_->IsInitialized());
        anims_ = desktop_->GetTexAnimManager();
        ASSERT_NE(nullptr, anims_);

        video_test::SVideoSpec spec;
        spec.frames = 4;
        WriteTestFile("v.ogv", video_test::EncodeTheora(spec));
        WriteTestFile("s.ogg", sound_test::EncodeVorbis(1, 22050, sound_test::Sine(1, 22050, 22050)));
        WriteTestFile("v.video", video_test::Description("v.ogv", "AUDIO_FILE \"s.ogg\" AUDIO_GAIN_RATIO 0.5"));
    }
    void TearDown() override {
        app_.reset();
        CTexAnimVideoOgg::SetWallClock(nullptr);
        RenderTestWithFiles::TearDown();
    }
    CTexAnimVideoOgg* Load() {
        TexAnimDesc desc(anims_->GetTextureManager());
        desc.fileName = "v.video";
        CTexAnimBasic* anim = anims_->Get(desc, false);
        return anim != nullptr && anim->GetKind() == TAK_VIDEO ? static_cast<CTexAnimVideoOgg*>(anim) : nullptr;
    }
    // Updates until the decoding thread's next frame is shown.
    bool ShowNext(CTexAnimVideoOgg* video) {
        const int before = video->GetShownFrameCount();
        return test_support::WaitUntil([&] {
            if (video->GetShownFrameCount() > before) return true;
            video->Update(10.f);
            g_soundWall += 10;
            return false;
        });
    }

    CGUIWndManager* gui_ = nullptr;
    CSoundEngine* engine_ = nullptr;
    CTexAnimManager* anims_ = nullptr;
};

TEST_F(TexAnimVideoSoundTest, TheSoundPlaysFromTheFirstShownFrameAndStopsWithTheVideo) {
    CTexAnimVideoOgg* video = Load();
    ASSERT_NE(nullptr, video);
    EXPECT_TRUE(video->HasSound());
    COggVideoManager* registry = anims_->GetOggVideoManager();
    EXPECT_EQ(nullptr, registry->GetSoundStream());

    video->Start();
    ASSERT_TRUE(video->IsPlaying());
    CSoundStream* player = registry->GetSoundStream();
    ASSERT_NE(nullptr, player);
    EXPECT_EQ(engine_, player->GetEngine());
    const SSoundSource* source = engine_->FindSource(video->GetSoundSource());
    ASSERT_NE(nullptr, source);
    EXPECT_FLOAT_EQ(0.5f, source->volume);
    EXPECT_TRUE(source->relative);
    EXPECT_TRUE(source->reserved);
    const SStream* stream = player->FindStream(video->GetSoundStreamId());
    ASSERT_NE(nullptr, stream);
    EXPECT_STREQ("s.ogg", stream->fileName.GetText());
    // The sound waits for the first frame shown by an update.
    EXPECT_FALSE(video->IsSoundStarted());
    EXPECT_FALSE(player->IsPlaying(video->GetSoundStreamId()));
    ASSERT_TRUE(ShowNext(video));
    EXPECT_TRUE(video->IsSoundStarted());
    EXPECT_TRUE(player->IsPlaying(video->GetSoundStreamId()));

    const int streamId = video->GetSoundStreamId();
    const int sourceHandle = video->GetSoundSource();
    video->Stop();
    EXPECT_FALSE(video->IsSoundStarted());
    EXPECT_EQ(nullptr, player->FindStream(streamId));
    EXPECT_FALSE(engine_->IsSourceValid(sourceHandle));

    // Started again, then the engine closes: the video's sound goes with it.
    video->Start();
    ASSERT_NE(0, video->GetSoundStreamId());
    engine_->Close();
    EXPECT_EQ(0, video->GetSoundStreamId());
    EXPECT_EQ(-1, video->GetSoundSource());
    ASSERT_TRUE(ShowNext(video));
    EXPECT_FALSE(video->IsSoundStarted());

    // The player goes with the last video.
    CTexAnimBasic* anim = video;
    anims_->Release(anim);
    EXPECT_EQ(nullptr, registry->GetSoundStream());
    EXPECT_EQ(0, registry->GetRegisteredCount());
}

// A video made from a description read kept while reads are kept (a model loads) is the video
// that its own read of the file makes: every field of the description, its sound too (an engine
// is here to play it). Descriptions that give every keyword, some, and none but the Ogg file.
TEST_F(TexAnimVideoSoundTest, AVideoMadeFromAKeptReadIsTheVideoItsOwnReadMakes) {
    const std::string kDescriptions[] = {
        video_test::Description("v.ogv", "AUDIO_FILE \"s.ogg\" AUDIO_GAIN_RATIO 0.5 LOOP 1 BUFFER CLEAR_AFTER_STOP",
                                "WIDTH 64 HEIGHT 32 FORMAT RGBA8 SHARED_TEXTURE \"screen\""),
        video_test::Description("v.ogv", "AUDIO_FILE \"s.ogg\" LOOP 0", "FORMAT RGB5_A1 HEIGHT 8"),
        "VIDEO_ANIMATION \"\" OGG_FILE \"v.ogv\" END_OF_VIDEO_ANIMATION\n",
    };
    for (const std::string& description : kDescriptions) {
        SCOPED_TRACE(description);
        WriteTestFile("v.video", description);
        const CTexAnimScriptReads reads;
        const long long read = TexAnimVideoFilesRead();
        CTexAnimVideoOgg* own = Load();
        CTexAnimVideoOgg* fromKept = Load();
        ASSERT_NE(nullptr, own);
        ASSERT_NE(nullptr, fromKept);
        EXPECT_NE(own, fromKept);
        // The second made from the first one's read.
        EXPECT_EQ(1, TexAnimVideoFilesRead() - read);
        EXPECT_EQ(video_test::Taken(*own), video_test::Taken(*fromKept));
        for (CTexAnimBasic* anim : {static_cast<CTexAnimBasic*>(own), static_cast<CTexAnimBasic*>(fromKept)})
            anims_->Release(anim);
    }
}

// Without a sound engine the same description plays silently.
TEST_F(TexAnimVideoSoundTest, NoEngineNoSound) {
    engine_->Close();
    CTexAnimVideoOgg* video = Load();
    ASSERT_NE(nullptr, video);
    EXPECT_FALSE(video->HasSound());
    video->Start();
    EXPECT_TRUE(video->IsPlaying());
    EXPECT_EQ(nullptr, anims_->GetOggVideoManager()->GetSoundStream());
    ASSERT_TRUE(ShowNext(video));
    EXPECT_FALSE(video->IsSoundStarted());
    CTexAnimBasic* anim = video;
    anims_->Release(anim);
}

// The window closes the sound engine before it deletes its managers: a video still playing
// its sound then loses it first, and its player goes later with the video.
TEST_F(TexAnimVideoSoundTest, TheWindowGoesWhileTheVideoPlays) {
    CTexAnimVideoOgg* video = Load();
    ASSERT_NE(nullptr, video);
    video->Start();
    ASSERT_TRUE(ShowNext(video));
    ASSERT_TRUE(video->IsSoundStarted());
    app_.reset();  // reports the animation still held, and deletes it
}

}  // namespace
