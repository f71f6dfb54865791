// The sound engine on OpenAL Soft's null device: handles and registries, playing and the
// watcher, fades (the watcher stepped by the test), take-back, close and its callbacks.

#include <AL/al.h>

#include "SoundTestSupport.h"
#include "libkestle/multimedia/HWBuffersManager.h"
#include "libkestle/multimedia/HWSourcesManager.h"
#include "libkestle/multimedia/NewSoundEngine.h"

namespace {

using namespace sound_test;

// Fixture that makes the engine on first use, so a test can also work with one that was not
// initialised. The watcher is stepped through WatcherPass unless a test switches that off before
// Init. Tests deregister their sources at the end, as the engine's destructor reports those left
// over.
class SoundEngineTest : public SoundTest {
protected:
    void SetUp() override {
        SoundTest::SetUp();
        CWatcherThread::SetManualPasses(true);
        // Ten seconds of 8-bit mono: plays on until stopped.
        WriteTestFile("long.wav", PcmWav(1, 8000, 8, std::string(80000, '\x80')));
        // A few milliseconds: ends on its own.
        WriteTestFile("short.wav", PcmWav(1, 8000, 8, std::string(40, '\x80')));
    }
    // Deregisters what a test left and deletes the engine.
    void TearDown() override {
        engine_.reset();
        SoundTest::TearDown();
    }
    CSoundEngine& Engine() {
        if (!engine_) engine_ = std::make_unique<CSoundEngine>();
        return *engine_;
    }
    bool InitEngine() { return Engine().Init(nullptr); }

    std::unique_ptr<CSoundEngine> engine_;
};

// Sources and sounds are numbered separately. Source handles start at 0, sound handles at 1,
// because RegisterSound returns 0 for failure. Deregistering leaves a gap: after sound 1 goes, the
// next is 2, so a stale handle cannot reach a newer sound.
TEST_F(SoundEngineTest, HandlesArePositionsAndAreNeverReused) {
    ASSERT_TRUE(InitEngine());
    EXPECT_EQ(0, Engine().RegisterSource(false));
    const int first = Engine().RegisterSound("long.wav", false);
    EXPECT_EQ(1, first);
    Engine().DeregisterSound(first);
    EXPECT_EQ(2, Engine().RegisterSound("long.wav", false));
    EXPECT_EQ(0, RlsTotal());
    Engine().DeregisterSound(first);
    Engine().PlaySound(0, first);
    EXPECT_EQ(2, Rls("1: invalid sound handle\n"));
    Engine().SetSourceVolume(5, 0.5f);
    EXPECT_FALSE(Engine().UpdateSource(5));
    EXPECT_EQ(2, Rls("5: invalid source handle\n"));
    EXPECT_FALSE(Engine().IsSourceValid(5));
    Engine().DeregisterSound(0);  // ignored
    Engine().DeregisterSound(2);
    Engine().DeregisterSource(0);
    EXPECT_TRUE(Logged("0: sound source registered\n"));
    EXPECT_TRUE(Logged("1: sound registered\n"));
    EXPECT_TRUE(Logged("1: sound deregistered\n"));
    EXPECT_TRUE(Logged("0: sound source deregistered\n"));
}

// Two sounds of one file share one collector with references at 2 and one cache entry. The first
// deregistration leaves the entry alone; the last removes the collector and unloads the buffer.
TEST_F(SoundEngineTest, SoundsOfOneFileShareACollectorAndItsBuffer) {
    ASSERT_TRUE(InitEngine());
    EXPECT_EQ(0, Engine().RegisterSound("missing.wav", true));
    EXPECT_EQ(0, Engine().GetSoundCount());
    EXPECT_EQ(0, Engine().GetCollectorCount());
    const int a = Engine().RegisterSound("long.wav", true);
    const int b = Engine().RegisterSound("long.wav", true);
    EXPECT_EQ(1, Engine().GetCollectorCount());
    const SSoundsCollector* collector = Engine().FindCollector(Engine().FindSound(a)->collector);
    ASSERT_NE(nullptr, collector);
    EXPECT_EQ(2, collector->references);
    // Copied because the collector is gone after the second deregistration. The id is above 0
    // before anything has played: with true the file is loaded while registering.
    const int bufferId = collector->bufferId;
    EXPECT_GT(bufferId, 0);
    EXPECT_EQ(1, Engine().GetBufferCache()->GetEntryCount());
    Engine().DeregisterSound(a);
    EXPECT_TRUE(Engine().GetBufferCache()->Contains(bufferId));
    Engine().DeregisterSound(b);
    EXPECT_EQ(0, Engine().GetCollectorCount());
    EXPECT_FALSE(Engine().GetBufferCache()->Contains(bufferId));
}

TEST_F(SoundEngineTest, AnUninitialisedEngineRegistersSourcesButNoSounds) {
    EXPECT_EQ(0, Engine().RegisterSource(true));  // no pool yet: nothing reserved
    EXPECT_EQ(0, Engine().RegisterSound("long.wav", true));
    // Without Init, PlaySound succeeds silently even for a handle that was not registered, so
    // callers need not ask first whether there is sound.
    EXPECT_TRUE(Engine().PlaySound(0, 3));
    EXPECT_EQ(0, RlsTotal());
    ASSERT_TRUE(InitEngine());
    // Init links the sources registered earlier to the new pool and cache; without that they could
    // not play later.
    EXPECT_EQ(Engine().GetSourcePool(), Engine().FindSource(0)->pool);
    EXPECT_EQ(Engine().GetBufferCache(), Engine().FindSource(0)->cache);
    // Destroyed with the source still registered.
    engine_.reset();
    EXPECT_EQ(1, Rls("there are some unregistered sources\n"));
    EXPECT_EQ(0, capture_->FatalCount());
}

TEST_F(SoundEngineTest, ANamedDeviceThatFailsFallsBackToTheDefault) {
    EXPECT_TRUE(Engine().InitHardware());
    EXPECT_EQ(2, Engine().GetMode());
    EXPECT_TRUE(Engine().IsInitialized());
    EXPECT_TRUE(Logged("Trying to open sound device \"Generic Hardware\"...FAILED\n"));
    EXPECT_TRUE(Logged("Trying to open default sound device...OK\n"));
    // The closing log line carries the requested name, while GetDeviceName gives the device really
    // opened. A second initialisation of either kind fails and leaves mode 2 in force.
    EXPECT_TRUE(Logged("Sound engine initialized (device 'Generic Hardware')\n"));
    EXPECT_STREQ("default", Engine().GetDeviceName().GetText());
    EXPECT_FALSE(Engine().Init(nullptr));  // already initialised
    EXPECT_FALSE(Engine().InitSoftware());
    EXPECT_EQ(2, Engine().GetMode());
}

TEST_F(SoundEngineTest, AFinishedSoundIsNoticedByTheWatcherAndCanPlayAgain) {
    ASSERT_TRUE(InitEngine());
    const int source = Engine().RegisterSource(false);
    const int sound = Engine().RegisterSound("short.wav", false);
    ASSERT_TRUE(Engine().PlaySound(source, sound));
    EXPECT_TRUE(Engine().FindSound(sound)->playing);
    EXPECT_EQ(1u, Engine().GetPlayingCount());
    EXPECT_FALSE(Engine().PlaySound(source, sound));  // still playing
    EXPECT_TRUE(Engine().IsSourcePlaying(source));
    const int hw = Engine().GetPlayingAt(0)->hwSource;
    // The 40 bytes last 5 ms in real time. After that OpenAL has stopped, but the sound keeps its
    // playing flag and its hardware source until a pass notices.
    ASSERT_TRUE(WaitUntil([&] { return !Engine().GetSourcePool()->IsPlaying(hw); }));
    Engine().WatcherPass();
    EXPECT_FALSE(Engine().FindSound(sound)->playing);
    EXPECT_EQ(0u, Engine().GetPlayingCount());
    EXPECT_EQ(0, Engine().GetSourcePool()->GetInUseCount());
    EXPECT_TRUE(Engine().PlaySound(source, sound));
    Engine().DeregisterSound(sound);
    Engine().DeregisterSource(source);
    EXPECT_EQ(0, RlsTotal());
}

TEST_F(SoundEngineTest, FadesAdvanceOneStepPerWatcherTick) {
    ASSERT_TRUE(InitEngine());
    const int source = Engine().RegisterSource(true);
    // A watcher tick counts as 60 ms and the number of steps is rounded down: 1000 / 60 gives 16
    // steps of -1/16 = -0.0625. That step is exact in binary, so 16 of them lead from 1.0 to 0
    // without a rounding error.
    Engine().FadeSource(source, 0.0f, 1000);
    EXPECT_FLOAT_EQ(-0.0625f, Engine().FindSource(source)->fadeStep);
    int ticks = 0;
    while (Engine().FindSource(source)->fadeStep != 0.0f && ticks < 100) {
        Engine().WatcherPass();
        ++ticks;
    }
    EXPECT_EQ(16, ticks);
    EXPECT_EQ(0.0f, Engine().FindSource(source)->level);
    EXPECT_TRUE(Engine().IsSourceAtLevel(source, 0.0f));
    float gain = -1.0f;
    alGetSourcef(Engine().GetSourcePool()->GetALSource(Engine().FindSource(source)->hwSources[0]), AL_GAIN, &gain);
    EXPECT_EQ(0.0f, gain);

    // A volume change cancels a running fade.
    Engine().FadeSource(source, 1.0f, 600);
    // 600 ms are 10 steps of 0.1, so one pass brings the level from 0 to 0.1.
    Engine().WatcherPass();
    EXPECT_FLOAT_EQ(0.1f, Engine().FindSource(source)->level);
    // Volume and level are separate: the new volume clears the step but leaves the level where the
    // fade had brought it, and the next pass does not move it.
    Engine().SetSourceVolume(source, 0.5f);
    EXPECT_EQ(0.0f, Engine().FindSource(source)->fadeStep);
    Engine().WatcherPass();
    EXPECT_FLOAT_EQ(0.1f, Engine().FindSource(source)->level);
    Engine().DeregisterSource(source);
}

TEST_F(SoundEngineTest, AFadeShorterThanOneTickEndsAtOnce) {
    ASSERT_TRUE(InitEngine());
    const int source = Engine().RegisterSource(true);
    // 59 ms are less than one 60 ms tick, so the step count is 0 and dividing by it must be
    // avoided, as with the time of 0 below. The target level and the OpenAL gain are set inside
    // the call, without a pass.
    Engine().FadeSource(source, 0.25f, 59);
    EXPECT_EQ(0.25f, Engine().FindSource(source)->level);
    EXPECT_EQ(0.0f, Engine().FindSource(source)->fadeStep);
    float gain = -1.0f;
    alGetSourcef(Engine().GetSourcePool()->GetALSource(Engine().FindSource(source)->hwSources[0]), AL_GAIN, &gain);
    EXPECT_EQ(0.25f, gain);
    Engine().FadeSource(source, 0.75f, 0);
    EXPECT_EQ(0.75f, Engine().FindSource(source)->level);
    Engine().DeregisterSource(source);
}

TEST_F(SoundEngineTest, DeregisteringASourceStopsEverySoundPlayingOnIt) {
    ASSERT_TRUE(InitEngine());
    const int source = Engine().RegisterSource(false);
    const int other = Engine().RegisterSource(false);
    const int a = Engine().RegisterSound("long.wav", false);
    const int b = Engine().RegisterSound("long.wav", false);
    const int c = Engine().RegisterSound("long.wav", false);
    // The two sounds to be stopped are started around one on another source, so clearing the
    // playing list while walking it must neither skip b nor lose c.
    ASSERT_TRUE(Engine().PlaySound(source, a));
    ASSERT_TRUE(Engine().PlaySound(other, c));
    ASSERT_TRUE(Engine().PlaySound(source, b));
    Engine().DeregisterSource(source);
    EXPECT_EQ(1u, Engine().GetPlayingCount());
    EXPECT_EQ(other, Engine().GetPlayingAt(0)->source);
    EXPECT_FALSE(Engine().FindSound(a)->playing);
    EXPECT_FALSE(Engine().FindSound(b)->playing);
    EXPECT_TRUE(Engine().FindSound(c)->playing);
    EXPECT_EQ(1, Engine().GetSourcePool()->GetInUseCount());
    Engine().WatcherPass();  // no entry points at the freed record
    Engine().DeregisterSound(a);
    Engine().DeregisterSound(b);
    Engine().DeregisterSound(c);
    Engine().DeregisterSource(other);
    EXPECT_EQ(0, RlsTotal());
}

TEST_F(SoundEngineTest, ASourceTakenBackLeavesTheRobbedSoundsRecords) {
    ASSERT_TRUE(InitEngine());
    const int source = Engine().RegisterSource(false);
    std::vector<int> sounds;
    // A source registered with false takes a hardware source per playing sound, so 64 sounds on
    // one source fill the pool.
    for (int i = 0; i < CHWSourcesManager::kMaxSources; ++i) {
        sounds.push_back(Engine().RegisterSound("long.wav", false));
        ASSERT_TRUE(Engine().PlaySound(source, sounds.back()));
    }
    const int extra = Engine().RegisterSound("long.wav", false);
    EXPECT_FALSE(Engine().PlaySound(source, extra));  // sounds never rob each other
    const int robbed = sounds[0];
    const int hw = Engine().GetPlayingAt(0)->hwSource;
    // Reserving asks with priority 4, above that of playing sounds, so the full pool hands over
    // the first sound's hardware source. The engine must drop that sound's playing entry in the
    // same call: 64 - 1 = 63 are left.
    const int reserved = Engine().RegisterSource(true);
    ASSERT_EQ(1u, Engine().FindSource(reserved)->hwSources.Size());
    EXPECT_EQ(hw, Engine().FindSource(reserved)->hwSources[0]);
    EXPECT_FALSE(Engine().FindSound(robbed)->playing);
    EXPECT_EQ(63u, Engine().GetPlayingCount());
    // Stopping the robbed sound later leaves the new holder alone.
    Engine().StopSound(robbed);
    EXPECT_TRUE(Engine().GetSourcePool()->FindEntry(hw)->inUse);
    EXPECT_EQ(4, Engine().GetSourcePool()->FindEntry(hw)->priority);
    // If the robbed sound's entry were still in the list, the pass could free a hardware source
    // that now belongs to the reserved source.
    Engine().WatcherPass();
    EXPECT_TRUE(Engine().GetSourcePool()->FindEntry(hw)->inUse);
    for (int sound : sounds) Engine().DeregisterSound(sound);
    Engine().DeregisterSound(extra);
    Engine().DeregisterSource(reserved);
    Engine().DeregisterSource(source);
    EXPECT_EQ(0, Engine().GetSourcePool()->GetInUseCount());
    EXPECT_EQ(0, RlsTotal());
}

void CountCall(void* counter) { ++*static_cast<int*>(counter); }

TEST_F(SoundEngineTest, CloseStopsTheSourcesBeforeTheBuffersGoAndKeepsTheRegistries) {
    ASSERT_TRUE(InitEngine());
    const int source = Engine().RegisterSource(false);
    const int sound = Engine().RegisterSound("long.wav", false);
    ASSERT_TRUE(Engine().PlaySound(source, sound));
    int calls = 0;
    Engine().AddCloseCallback(&CountCall, &calls);
    const int removed = Engine().AddCloseCallback(&CountCall, &calls);
    // Both callbacks share calls, so removing one leaves a count of 1 after Close; the unknown id
    // 99 is ignored without a message.
    Engine().RemoveCloseCallback(removed);
    Engine().RemoveCloseCallback(99);
    Engine().Close();
    EXPECT_EQ(1, calls);
    EXPECT_EQ(0, RlsTotal());  // no buffer was deleted under a playing source
    EXPECT_FALSE(Engine().IsInitialized());
    EXPECT_EQ(0u, Engine().GetPlayingCount());
    EXPECT_FALSE(Engine().FindSound(sound)->playing);
    // Handles outlive Close, but the collector's buffer id falls back to -1, as its cache entry is
    // gone. The file has to be loaded again after the next Init for the PlaySound below to work.
    EXPECT_TRUE(Engine().IsSourceValid(source));
    EXPECT_EQ(-1, Engine().FindCollector(0)->bufferId);
    EXPECT_TRUE(Logged("Sound engine closed\n"));
    // Init again works with the registrations kept.
    ASSERT_TRUE(InitEngine());
    EXPECT_TRUE(Engine().PlaySound(source, sound));
    Engine().DeregisterSound(sound);
    Engine().DeregisterSource(source);
    EXPECT_EQ(0, RlsTotal());
}

TEST_F(SoundEngineTest, TheWatcherThreadStartsAndIsJoined) {
    CWatcherThread::SetManualPasses(false);
    ASSERT_TRUE(InitEngine());
    EXPECT_TRUE(Engine().IsWatcherRunning());
    const int source = Engine().RegisterSource(false);
    const int sound = Engine().RegisterSound("short.wav", false);
    ASSERT_TRUE(Engine().PlaySound(source, sound));
    // No pass is called here: the thread itself has to notice the end of the sound.
    EXPECT_TRUE(WaitUntil([&] { return Engine().GetPlayingCount() == 0; }));
    Engine().Close();
    // Close returns after the thread has ended, so no pass runs while the registries are changed
    // below.
    EXPECT_FALSE(Engine().IsWatcherRunning());
    EXPECT_TRUE(Logged("SoundEngine thread started\n"));
    EXPECT_TRUE(Logged("SoundEngine thread killed\n"));
    Engine().DeregisterSound(sound);
    Engine().DeregisterSource(source);
}

TEST_F(SoundEngineTest, AnEngineThatWasNeverInitialisedClosesQuietly) {
    // Creates the engine and nothing else. Its destructor still closes it, which logs the closing
    // line but has no thread to end.
    Engine();
    engine_.reset();
    EXPECT_EQ(0, RlsTotal());
    EXPECT_EQ(0, capture_->FatalCount());
    EXPECT_TRUE(Logged("Sound engine closed\n"));
    EXPECT_FALSE(Logged("thread killed"));
}

}  // namespace
