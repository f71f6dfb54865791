// The music engine with styles set up by the test and every watcher stepped by hand: the track
// choice, looping, cross-fades, stopping, effects with their pauses and removal.

#include "SoundTestSupport.h"
#include "libkestle/multimedia/MusicEngine.h"
#include "libkestle/multimedia/NewSoundEngine.h"
#include "libkestle/multimedia/SoundStream.h"

namespace {

using namespace sound_test;

// Fixture with a music engine on top of a real sound engine. A test moves time itself: a pass of
// music_ decides what starts, stops or is forgotten, and a pass of sound_ moves the fades, so the
// order of the two kinds of pass matters.
class MusicEngineTest : public SoundTest {
protected:
    void SetUp() override {
        SoundTest::SetUp();
        // Set before both Init calls, because the watchers start there; a free-running one would
        // make the pass and tick counts below depend on timing.
        CWatcherThread::SetManualPasses(true);
        // 80000 bytes at 8000 bytes per second are ten seconds of silence (0x80 in unsigned 8-bit
        // samples), long enough that no track ends by itself within a test.
        for (int i = 0; i < 4; ++i)
            WriteTestFile("track" + std::to_string(i) + ".wav", PcmWav(1, 8000, 8, std::string(80000, '\x80')));
        sound_ = std::make_unique<CSoundEngine>();
        ASSERT_TRUE(sound_->Init(nullptr));
        music_ = std::make_unique<CMusicEngine>();
        music_->Init(sound_.get());
        ASSERT_TRUE(music_->IsInitialized());
        main_ = music_->AddMainStyle("main");
        ASSERT_TRUE(music_->SelectMainStyle(main_));
    }
    void TearDown() override {
        // The music engine goes first: it works through the sound engine, passed to Init as a raw
        // pointer, and may still have its two sources registered there.
        music_.reset();
        sound_.reset();
        SoundTest::TearDown();
    }
    // A style of n tracks.
    int Style(int tracks, bool fade) {
        const int style = music_->AddStyle(main_, "style", fade);
        for (int i = 0; i < tracks; ++i)
            EXPECT_EQ(i, music_->AddTrack(main_, style, ("track" + std::to_string(i) + ".wav").c_str()));
        return style;
    }
    bool Playing(const SMusicTrack* track) { return track != nullptr && music_->GetPlayer()->IsPlaying(track->streamId); }
    float MusicLevel() { return sound_->FindSource(music_->GetMusicSource())->level; }
    // Sound engine ticks until the music source's fade has ended.
    int FadeTicks() {
        int ticks = 0;
        // The bound turns a fade that does not end into a count of 100, which a comparison with 16
        // catches, instead of hanging the test.
        while (sound_->FindSource(music_->GetMusicSource())->fadeStep != 0.0f && ticks < 100) {
            sound_->WatcherPass();
            ++ticks;
        }
        return ticks;
    }

    std::unique_ptr<CSoundEngine> sound_;
    std::unique_ptr<CMusicEngine> music_;
    int main_ = -1;
};

TEST_F(MusicEngineTest, SeedOneChoosesTheThirdOfThreeTracks) {
    const int style = Style(3, false);
    // Seed before SetStyle, which already draws the next track. The first number after seed 1 is
    // 41, and 41 mod 3 = 2 agrees with the id expected here.
    music_->SetRandomSeed(1);
    ASSERT_TRUE(music_->SetStyle(style, false));
    ASSERT_NE(nullptr, music_->GetNextTrack());
    EXPECT_EQ(2, music_->GetNextTrack()->id);
    // The pass turns the next track into the current one and draws a new next track at once.
    music_->WatcherPass();
    ASSERT_NE(nullptr, music_->GetCurrentTrack());
    EXPECT_EQ(2, music_->GetCurrentTrack()->id);
    EXPECT_TRUE(Playing(music_->GetCurrentTrack()));
    EXPECT_FALSE(music_->GetPlayer()->FindStream(music_->GetCurrentTrack()->streamId)->looping);
    // The next choice excludes the track just started.
    ASSERT_NE(nullptr, music_->GetNextTrack());
    EXPECT_NE(2, music_->GetNextTrack()->id);
    EXPECT_EQ(1.0f, MusicLevel());
}

TEST_F(MusicEngineTest, TheGeneratorIsTheGUIs) {
    // Random is static although the seed is set through an object, so the generator's state does
    // not belong to one engine. Seeding restarts the sequence: 38 is the first number for seed 0,
    // whatever was drawn before.
    music_->SetRandomSeed(1);
    EXPECT_EQ(41, CMusicEngine::Random());
    music_->SetRandomSeed(0);
    EXPECT_EQ(38, CMusicEngine::Random());
}

TEST_F(MusicEngineTest, AStyleOfOneTrackLoopsItAndChoosingItAgainOnlyRestoresTheLevel) {
    const int style = Style(1, false);
    ASSERT_TRUE(music_->SetStyle(style, false));
    EXPECT_TRUE(music_->IsSingleTrack());
    music_->WatcherPass();
    const SMusicTrack* track = music_->GetCurrentTrack();
    ASSERT_NE(nullptr, track);
    EXPECT_TRUE(music_->GetPlayer()->FindStream(track->streamId)->looping);
    // Puts the source at half level so that there is something to restore. The style is set up
    // without fading, yet the return to 1.0 runs as a fade: (1.0 - 0.5) / 16 = 0.03125 a tick,
    // while the track pointer stays the same.
    sound_->SetSourceLevel(music_->GetMusicSource(), 0.5f);
    EXPECT_TRUE(music_->SetStyle(style, false));
    EXPECT_EQ(track, music_->GetCurrentTrack());
    EXPECT_EQ(16, FadeTicks());
    EXPECT_EQ(1.0f, MusicLevel());
    music_->WatcherPass();
    EXPECT_EQ(track, music_->GetCurrentTrack());
    EXPECT_TRUE(Playing(track));
}

TEST_F(MusicEngineTest, AnotherStyleCrossFadesToItsTracks) {
    const int first = Style(1, true);
    const int second = music_->AddStyle(main_, "second", true);
    music_->AddTrack(main_, second, "track3.wav");
    ASSERT_TRUE(music_->SetStyle(first, false));
    music_->WatcherPass();
    const SMusicTrack* old = music_->GetCurrentTrack();
    ASSERT_NE(nullptr, old);
    // A fade-in begins at 0.01, not at 0. No sound engine pass has run since the track started, so
    // this is the starting level.
    EXPECT_FLOAT_EQ(0.01f, MusicLevel());  // fading in
    FadeTicks();
    EXPECT_EQ(1.0f, MusicLevel());
    // The fade-out waits for the next music pass. Old and new track share one music source, so
    // they do not overlap: the old one first fades to silence, then a further pass starts the
    // other.
    ASSERT_TRUE(music_->SetStyle(second, false));
    music_->WatcherPass();  // the fade-out starts
    EXPECT_EQ(old, music_->GetCurrentTrack());
    EXPECT_EQ(16, FadeTicks());
    music_->WatcherPass();  // silent: stopped and forgotten, the next one starts
    ASSERT_NE(nullptr, music_->GetCurrentTrack());
    EXPECT_EQ("track3.wav", std::string(music_->GetCurrentTrack()->fileName.GetText()));
    EXPECT_FALSE(Playing(old));
    EXPECT_TRUE(Playing(music_->GetCurrentTrack()));
}

TEST_F(MusicEngineTest, StopTrackStopsAtOnceOrFadesByTheStyle) {
    const int plain = Style(2, false);
    ASSERT_TRUE(music_->SetStyle(plain, false));
    music_->WatcherPass();
    const SMusicTrack* track = music_->GetCurrentTrack();
    ASSERT_TRUE(Playing(track));
    music_->StopTrack(false);
    EXPECT_EQ(nullptr, music_->GetCurrentTrack());
    EXPECT_EQ(nullptr, music_->GetNextTrack());
    EXPECT_FALSE(Playing(track));

    const int fading = music_->AddStyle(main_, "fading", true);
    music_->AddTrack(main_, fading, "track2.wav");
    music_->AddTrack(main_, fading, "track3.wav");
    ASSERT_TRUE(music_->SetStyle(fading, false));
    music_->WatcherPass();
    const SMusicTrack* faded = music_->GetCurrentTrack();
    ASSERT_TRUE(Playing(faded));
    // The fade-in has not moved from 0.01 yet, and fading to 0 still takes 16 ticks: the length of
    // a fade depends on its time, not on the distance. The track stays current until a pass finds
    // the source silent.
    music_->StopTrack(false);
    EXPECT_EQ(faded, music_->GetCurrentTrack());
    EXPECT_EQ(16, FadeTicks());
    EXPECT_EQ(0.0f, MusicLevel());
    music_->WatcherPass();
    EXPECT_EQ(nullptr, music_->GetCurrentTrack());
    EXPECT_FALSE(Playing(faded));
    EXPECT_FLOAT_EQ(0.01f, MusicLevel());
}

TEST_F(MusicEngineTest, EffectsWaitForTheirPause) {
    const int style = Style(0, false);
    const int effect = music_->AddEffect(main_, style, "track0.wav");
    ASSERT_TRUE(music_->SetEffectDelay(main_, style, 100, 100));
    ASSERT_TRUE(music_->SetStyle(style, false));
    EXPECT_FALSE(music_->IsSingleEffect());  // a pause: it does not loop
    ASSERT_NE(nullptr, music_->GetNextEffect());
    EXPECT_EQ(effect, music_->GetNextEffect()->id);
    // The pause is counted in passes, not on a clock: four go by and the fifth starts the effect,
    // with no waiting in real time.
    for (int pass = 1; pass <= 4; ++pass) {
        music_->WatcherPass();
        EXPECT_EQ(nullptr, music_->GetCurrentEffect()) << pass;
    }
    music_->WatcherPass();
    ASSERT_NE(nullptr, music_->GetCurrentEffect());
    EXPECT_TRUE(Playing(music_->GetCurrentEffect()));
}

TEST_F(MusicEngineTest, RemovingThePlayingEffectFadesItOutFirst) {
    const int style = Style(0, false);
    music_->AddEffect(main_, style, "track0.wav");
    music_->AddEffect(main_, style, "track1.wav");
    ASSERT_TRUE(music_->SetStyle(style, false));
    music_->WatcherPass();
    const SMusicTrack* playing = music_->GetCurrentEffect();
    ASSERT_NE(nullptr, playing);
    const SMusicTrack* waiting = music_->GetNextEffect();
    ASSERT_NE(nullptr, waiting);
    ASSERT_NE(playing, waiting);
    const int playingId = playing->id;
    const int waitingId = waiting->id;

    music_->RemoveEffect(waitingId);  // waiting: gone at once
    EXPECT_EQ(nullptr, music_->GetNextEffect());
    EXPECT_EQ(1, music_->GetStyle(main_, style)->liveEffects);

    // A playing effect is merely marked and faded. It still counts as live until a pass finds its
    // source silent and drops it, taking liveEffects from 1 to 0.
    music_->RemoveEffect(playingId);
    EXPECT_TRUE(playing->removing);
    EXPECT_EQ(1, music_->GetStyle(main_, style)->liveEffects);
    int ticks = 0;
    while (sound_->FindSource(music_->GetEffectsSource())->fadeStep != 0.0f && ticks++ < 100) sound_->WatcherPass();
    music_->WatcherPass();
    EXPECT_EQ(nullptr, music_->GetCurrentEffect());
    EXPECT_EQ(0, music_->GetStyle(main_, style)->liveEffects);
    EXPECT_EQ(0, RlsTotal());
}

TEST_F(MusicEngineTest, NothingHappensWithoutInitOrAMainStyle) {
    CMusicEngine idle;
    idle.WatcherPass();
    EXPECT_EQ(nullptr, idle.GetCurrentTrack());
    EXPECT_FALSE(idle.SetStyle(0, false));
    EXPECT_EQ(1, Rls("can't set style; no valid mainstyle set\n"));
    EXPECT_FALSE(idle.GetFadeFlag());
    EXPECT_EQ(-1, idle.AddTrack(0, 0, "track0.wav"));

    // Initialised but without a main style, the state between idle and the fixture's engine. It is
    // a local, so it is gone before TearDown deletes the sound engine it uses.
    CMusicEngine unstyled;
    unstyled.Init(sound_.get());
    unstyled.WatcherPass();
    EXPECT_EQ(nullptr, unstyled.GetCurrentTrack());
    unstyled.RemoveEffect(0);
    EXPECT_EQ(1, Rls("can't delete effect; no main style set\n"));
    EXPECT_EQ(-1, music_->AddTrack(main_, 7, "track0.wav"));
    EXPECT_FALSE(music_->SetStyle(7, false));
    EXPECT_EQ(1, Rls("7: invalid style id\n"));
}

TEST_F(MusicEngineTest, CloseStopsTheStreamsAndReleasesTheSources) {
    const int style = Style(2, false);
    music_->AddEffect(main_, style, "track3.wav");
    ASSERT_TRUE(music_->SetStyle(style, false));
    music_->WatcherPass();
    ASSERT_NE(nullptr, music_->GetCurrentTrack());
    ASSERT_NE(nullptr, music_->GetCurrentEffect());
    music_->Stop(false);  // the effect fades and is forgotten while its stream still plays
    // Counted before Close; the two that go are the music source and the effects source.
    const int sources = sound_->GetSourceCount();
    music_->Close(true);
    EXPECT_EQ(sources - 2, sound_->GetSourceCount());
    EXPECT_EQ(nullptr, music_->GetPlayer());
    EXPECT_FALSE(music_->IsInitialized());
    EXPECT_EQ(0, RlsTotal());  // no buffer was deleted under a source
    EXPECT_TRUE(Logged("MusicEngine thread killed\n"));
}

}  // namespace
