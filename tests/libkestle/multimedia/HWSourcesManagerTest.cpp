// The hardware source pool: lazy sources, reuse, the 64-source limit with take-back by
// priority, invalid ids and the placeholder entry.

#include <AL/al.h>

#include "SoundTestSupport.h"
#include "libkestle/multimedia/HWSourcesManager.h"

namespace {

using namespace sound_test;

class HWSourcesManagerTest : public SoundTest {
protected:
    void SetUp() override {
        SoundTest::SetUp();
        ASSERT_TRUE(al_.Ok());
        pool_.AddPlaceholder();
    }
    ALContext al_;
    CHWSourcesManager pool_;
};

TEST_F(HWSourcesManagerTest, SourcesAreMadeOnDemandAndReused) {
    EXPECT_EQ(1, pool_.Allocate(2));
    EXPECT_EQ(2, pool_.GetEntryCount());
    const unsigned name = pool_.GetALSource(1);
    EXPECT_TRUE(alIsSource(name));
    pool_.Free(1);
    EXPECT_EQ(0, pool_.GetInUseCount());
    EXPECT_EQ(1, pool_.Allocate(2));
    EXPECT_EQ(2, pool_.GetEntryCount());
    EXPECT_EQ(name, pool_.GetALSource(1));
}

TEST_F(HWSourcesManagerTest, AFullPoolLendsOnlyToAHigherPriority) {
    for (int i = 1; i <= 64; ++i) ASSERT_EQ(i, pool_.Allocate(2));
    EXPECT_EQ(64, pool_.GetInUseCount());
    EXPECT_EQ(-1, pool_.Allocate(2));
    EXPECT_EQ(65, pool_.GetEntryCount());
    EXPECT_EQ(1, pool_.Allocate(4));
    EXPECT_EQ(4, pool_.FindEntry(1)->priority);
    EXPECT_EQ(64, pool_.GetInUseCount());
    // Entry 1 is held at priority 4 now: a second request of 4 takes entry 2.
    EXPECT_EQ(2, pool_.Allocate(4));
    // A freed priority-4 entry is lent at priority 2 and can be taken back again.
    pool_.Free(1);
    EXPECT_EQ(1, pool_.Allocate(2));
    EXPECT_EQ(2, pool_.FindEntry(1)->priority);
    EXPECT_EQ(1, pool_.Allocate(4));
}

TEST_F(HWSourcesManagerTest, StateAndBuffers) {
    const int id = pool_.Allocate(2);
    EXPECT_TRUE(pool_.IsPlaying(id));  // initial counts as playing
    EXPECT_EQ(0, pool_.GetProcessedBuffers(id));
    EXPECT_TRUE(pool_.Play(id));
    EXPECT_TRUE(pool_.Stop(id, true));
    EXPECT_FALSE(pool_.IsPlaying(id));
    EXPECT_EQ(0, pool_.GetProcessedBuffers(id));
    EXPECT_EQ(1, pool_.GetInUseCount());
    EXPECT_TRUE(pool_.Stop(id, false));
    EXPECT_EQ(0, pool_.GetInUseCount());
    EXPECT_FALSE(pool_.IsPlaying(id));  // not in use

    const int again = pool_.Allocate(2);
    ALuint buffer = 0;
    alGenBuffers(1, &buffer);
    const std::string pcm = Bytes(Sine(1, 22050, 64));
    alBufferData(buffer, AL_FORMAT_MONO16, pcm.data(), static_cast<ALsizei>(pcm.size()), 22050);
    EXPECT_TRUE(pool_.QueueBuffer(again, buffer));
    EXPECT_EQ(1, pool_.FindEntry(again)->queued);
    EXPECT_FALSE(pool_.QueueBuffer(again, 0xDEAD));
    EXPECT_EQ(1, Rls("57005: nonexisting sound buffer id\n"));
    EXPECT_TRUE(pool_.Stop(again, true));  // detaching the queue
    EXPECT_EQ(0, pool_.FindEntry(again)->queued);
    alDeleteBuffers(1, &buffer);
}

TEST_F(HWSourcesManagerTest, PlaceholderAndInvalidIds) {
    EXPECT_TRUE(pool_.SetGain(0, 0.5f));
    EXPECT_TRUE(pool_.SetPosition(0, 1, 2, 3));
    EXPECT_TRUE(pool_.SetLooping(0, true));
    EXPECT_TRUE(pool_.Play(0));
    EXPECT_FALSE(pool_.IsPlaying(0));
    EXPECT_EQ(0, pool_.GetProcessedBuffers(0));
    EXPECT_EQ(0, RlsTotal());
    EXPECT_FALSE(pool_.SetGain(7, 1.0f));
    EXPECT_FALSE(pool_.Play(-1));
    EXPECT_EQ(1, Rls("7: invalid hardware source id\n"));
    EXPECT_EQ(1, Rls("-1: invalid hardware source id\n"));
    // An OpenAL error is reported with OpenAL's text and fails the call.
    const int id = pool_.Allocate(2);
    EXPECT_FALSE(pool_.SetGain(id, -1.0f));
    EXPECT_EQ(1, RlsTotal() - 2);
}

}  // namespace
