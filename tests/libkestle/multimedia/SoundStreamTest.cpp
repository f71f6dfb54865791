// The stream player on the null device: opening, the first fill, refills by the worker pass
// (stepped by the test), the end of a stream, looping, and the player's shutdown.

#include <AL/al.h>

#include "SoundTestSupport.h"
#include "libkestle/multimedia/HWSourcesManager.h"
#include "libkestle/multimedia/MusicFile.h"
#include "libkestle/multimedia/NewSoundEngine.h"
#include "libkestle/multimedia/SoundStream.h"

namespace {

using namespace sound_test;

// Tests the stream player against a real sound engine whose worker is normally stepped by hand.
// Each test writes a sound file, opens it to get a stream id, plays that id on the fixture's one
// registered source, and then looks at both sides: the stream's decoder, buffers and ring index,
// and the hardware entry's queue. OpenAL consumes the queued buffers in its own time, so tests
// wait for it before calling WorkerPass. The last test instead lets the worker run by itself.
class SoundStreamTest : public SoundTest {
protected:
    void SetUp() override {
        SoundTest::SetUp();
        // Must come before Start, because the mode in force when the worker starts decides whether
        // the test has to step it. The base TearDown switches it back.
        CWatcherThread::SetManualPasses(true);
        engine_ = std::make_unique<CSoundEngine>();
        ASSERT_TRUE(engine_->Init(nullptr));
        source_ = engine_->RegisterSource(true);
        player_ = std::make_unique<CSoundStream>();
        player_->Start(engine_.get(), false);
    }
    // Runs in reverse order of SetUp: the player was started with a pointer to the engine, so it
    // goes first, and the source is deregistered while its engine still exists.
    void TearDown() override {
        player_.reset();
        if (engine_) engine_->DeregisterSource(source_);
        engine_.reset();
        SoundTest::TearDown();
    }
    // The pool entry of the stream source.
    const SHWSource* Hardware() const {
        // Looked up afresh on each call, from source id to its first hardware source to the pool
        // entry. Nothing is checked for null, so the source must be registered and hold a hardware
        // source.
        return engine_->GetSourcePool()->FindEntry(engine_->FindSource(source_)->hwSources[0]);
    }
    bool SourceStopped() { return !engine_->GetSourcePool()->IsPlaying(Hardware()->id); }

    std::unique_ptr<CSoundEngine> engine_;
    std::unique_ptr<CSoundStream> player_;
    int source_ = -1;
};

TEST_F(SoundStreamTest, OpenAndIdsThatNameNoStream) {
    EXPECT_EQ(0, player_->Open("missing.ogg"));
    EXPECT_EQ(1, Rls("missing.ogg: stream file doesn't exist\n"));
    player_->Play(0, source_);
    player_->Stop(0);
    player_->Close(0);
    EXPECT_FALSE(player_->IsPlaying(0));
    // Still only the report for the missing file: id 0, which a failed Open returns, is accepted
    // silently by all four calls, whereas an unknown id such as 9 is reported.
    EXPECT_EQ(1, RlsTotal());
    player_->Stop(9);
    EXPECT_EQ(1, Rls("9: invalid stream id\n"));
    WriteTestFile("a.wav", PcmWav(1, 8000, 8, std::string(100, '\x80')));
    const int id = player_->Open("a.wav");
    EXPECT_EQ(1, id);
    ASSERT_NE(nullptr, player_->FindStream(id));
    EXPECT_TRUE(alIsBuffer(player_->FindStream(id)->buffers[9]));
    player_->Close(id);
    EXPECT_EQ(nullptr, player_->FindStream(id));
    player_->Close(id);
    EXPECT_EQ(1, Rls("1: invalid stream id\n"));
    WriteTestFile("a.mp3", "x");
    const int unknown = player_->Open("a.mp3");
    player_->Play(unknown, source_);
    EXPECT_TRUE(Logged("\"a.mp3\": unknown music file type\n"));
    EXPECT_FALSE(player_->IsPlaying(unknown));
}

TEST_F(SoundStreamTest, AShortFilePlaysOnceAndTheWorkerFinishesIt) {
    WriteTestFile("short.wav", PcmWav(1, 8000, 16, Bytes(Sine(1, 8000, 400))));
    const int id = player_->Open("short.wav");
    player_->Play(id, source_);
    EXPECT_TRUE(player_->IsPlaying(id));
    // 400 samples of 16 bits are 800 bytes, which fit in one buffer, so a stream that doesn't loop
    // queues just that one.
    EXPECT_EQ(1, Hardware()->queued);
    player_->Play(id, source_);
    EXPECT_EQ(1, Rls("short.wav: trying to reopen file\n"));
    // The sound lasts 400 / 8000 = 0.05 s. The pass has to come after the source has run dry, or
    // it would find the stream still sounding.
    ASSERT_TRUE(WaitUntil([&] { return SourceStopped(); }));
    player_->WorkerPass();
    EXPECT_FALSE(player_->IsPlaying(id));
    EXPECT_EQ(nullptr, player_->FindStream(id)->decoder);
    EXPECT_EQ(0, Hardware()->queued);
    // The stream stays and plays again.
    player_->Play(id, source_);
    EXPECT_TRUE(player_->IsPlaying(id));
    player_->Stop(id);
    EXPECT_FALSE(player_->IsPlaying(id));
    EXPECT_EQ(nullptr, player_->FindStream(id)->decoder);
    // The one report is from the Play during playback. Playing again after the end adds none,
    // since the decoder was released by then.
    EXPECT_EQ(1, RlsTotal());
}

TEST_F(SoundStreamTest, ALoopingShortFileFillsEveryBufferFromItsStart) {
    WriteTestFile("short.wav", PcmWav(1, 8000, 16, Bytes(Sine(1, 8000, 400))));
    const int id = player_->Open("short.wav");
    player_->SetLoop(id, true);
    player_->Play(id, source_);
    EXPECT_EQ(SStream::kBufferCount, Hardware()->queued);
    ALint size = 0;
    for (int i = 0; i < SStream::kBufferCount; ++i) {
        // Each buffer holds exactly one round of the file, 400 samples × 2 bytes = 800, and rounds
        // are not joined to fill a buffer.
        alGetBufferi(player_->FindStream(id)->buffers[i], AL_SIZE, &size);
        EXPECT_EQ(800, size) << i;
    }
    player_->Stop(id);
}

TEST_F(SoundStreamTest, ProcessedBuffersAreRefilledInRingOrder) {
    // 96 kHz stereo: one buffer of 131072 bytes lasts about 0.34 s, the ten queued 3.4 s.
    WriteTestFile("long.wav", PcmWav(2, 96000, 16, Bytes(Sine(2, 96000, 96000 * 8))));
    const int id = player_->Open("long.wav");
    player_->Play(id, source_);
    EXPECT_EQ(SStream::kBufferCount, Hardware()->queued);
    const unsigned alSource = engine_->GetSourcePool()->GetALSource(Hardware()->id);
    ASSERT_TRUE(WaitUntil([&] {
        ALint processed = 0;
        alGetSourcei(alSource, AL_BUFFERS_PROCESSED, &processed);
        // More buffers may finish between this poll and the pass, so the checks below use the ring
        // index reached rather than exactly 2.
        return processed >= 2;
    }));
    player_->WorkerPass();
    ASSERT_TRUE(player_->IsPlaying(id));
    ASSERT_NE(nullptr, player_->FindStream(id)->decoder);
    const int advanced = player_->FindStream(id)->ringIndex;
    EXPECT_GE(advanced, 2);
    EXPECT_EQ(SStream::kBufferCount, Hardware()->queued);  // every processed buffer came back
    // The queue holds the ring in order: the oldest queued buffer is the ring index's.
    ALint queued = 0;
    alGetSourcei(alSource, AL_BUFFERS_QUEUED, &queued);
    EXPECT_EQ(SStream::kBufferCount, queued);
    // The decoder has delivered the ten first buffers plus one for each refill. With two refills
    // that is 12 × 131072 = 1572864 bytes. The sum holds only while the ring index has not
    // wrapped.
    EXPECT_EQ(player_->FindStream(id)->decoder->GetPosition(),
              static_cast<unsigned>((SStream::kBufferCount + advanced) * CSoundStream::kBufferSize));
    player_->Stop(id);
    EXPECT_EQ(0, RlsTotal());
}

TEST_F(SoundStreamTest, ShutdownKeepingTheStreamsAndStartingAgain) {
    WriteTestFile("a.ogg", EncodeVorbis(1, 22050, Sine(1, 22050, 20000)));
    const int id = player_->Open("a.ogg");
    CWatcherThread::SetManualPasses(false);
    player_->Shutdown(false);  // the worker of SetUp was started in manual mode
    EXPECT_FALSE(player_->IsWorkerRunning());
    // The stream entry and its id outlive this shutdown, but its OpenAL buffers do not. The next
    // Start makes them again, so the old id can be played.
    EXPECT_EQ(nullptr, player_->FindStream(id)->buffers);
    EXPECT_TRUE(Logged("SoundStream thread killed\n"));
    player_->Start(engine_.get(), false);
    EXPECT_TRUE(player_->IsWorkerRunning());
    ASSERT_NE(nullptr, player_->FindStream(id)->buffers);
    player_->Play(id, source_);
    EXPECT_TRUE(player_->IsPlaying(id));
    // The worker runs on its own now and finishes the stream (about a second of sound).
    EXPECT_TRUE(WaitUntil([&] { return !player_->IsPlaying(id); }));
    EXPECT_TRUE(Logged("SoundStream thread started\n"));
    EXPECT_EQ(0, RlsTotal());
}

}  // namespace
